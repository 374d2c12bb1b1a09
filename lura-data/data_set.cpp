#include "lura-data/data_set.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/files/directory_listings.h"
#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "console/text/runtime_error.h"

namespace lura {

Text FoundFile::record(int32_t record_number) const {
    return bytes.substr(static_cast<size_t>(record_number - 1) * record_length(),
                        static_cast<size_t>(record_length()));
}

std::string FoundFile::state_text() const {
    switch (state) {
        case State::readable:
            return "readable";
        case State::directory:
            return "is a directory, not a file";
        case State::not_regular:
            return "is not a regular file";
        case State::too_large:
            return "is " + std::to_string(size) + " bytes long, larger than any LURA file";
        case State::unreadable:
            return "cannot be read: " + problem;
    }
    return "";
}

const FoundFile* DataSet::find(std::string_view dos_name) const {
    for (const FoundFile& file : files) {
        if (file.name() == dos_name) return &file;
    }
    return nullptr;
}

const FoundFile* DataSet::find(FileRole role) const {
    // The newest release's file first: the catalogue lists them oldest first.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (file->layout->role == role) return &*file;
    }
    return nullptr;
}

namespace {

// Reads the whole of a regular file; a FIFO put in its place after the
// check is not waited for.
void read_bytes(Os& os, const std::string& path, FoundFile& file) {
    int fd = os.open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0) {
        file.state = FoundFile::State::unreadable;
        file.problem = std::strerror(errno);
        return;
    }
    file.bytes.resize(static_cast<size_t>(file.size));
    size_t done = 0;
    while (done < file.bytes.size()) {
        ssize_t n = os.pread(fd, file.bytes.data() + done, file.bytes.size() - done,
                             static_cast<off_t>(done));
        if (n < 0) {
            file.state = FoundFile::State::unreadable;
            file.problem = std::strerror(errno);
            break;
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    os.close(fd);
    file.bytes.resize(done);
    file.size = static_cast<int64_t>(done);
}

void examine(Os& os, const ResolvedName& resolved, FoundFile::Contents contents, FoundFile& file) {
    file.linux_name = resolved.name;
    file.path = resolved.path();
    FileStatus status;
    if (os.stat(resolved.path(), status) != 0) {
        file.state = FoundFile::State::unreadable;
        file.problem = std::strerror(errno);
        return;
    }
    file.size = status.size;
    if (status.is_directory) {
        file.state = FoundFile::State::directory;
    } else if (!status.is_regular) {
        file.state = FoundFile::State::not_regular;
    } else if (status.size > largest_file_read && contents != FoundFile::Contents::left_on_disk) {
        file.state = FoundFile::State::too_large;
    } else if (contents == FoundFile::Contents::left_on_disk ||
               (contents == FoundFile::Contents::item_file_on_disk &&
                file.layout->role == FileRole::items)) {
        file.on_disk = true;
    } else {
        read_bytes(os, resolved.path(), file);
    }
}

// A draft there under its own spelling, whose bytes the verdict weighs.
bool is_plain_draft(const NamedEntry& entry) {
    return entry.plain_file && !data_file_layout(entry.dos_name) &&
           entry.linux_name == entry.dos_name;
}

}  // namespace

DataDirectory::DataDirectory(Os& os_in, const std::string& path)
    : drives(Drives::with_roots({{'C', path}}, 'C')),
      files(os_in, drives),
      records(files),
      os(files.os()),
      path_(path) {
    // As in a program's System: what is gathered reaches its file before a
    // file service or a call through the files' seam can rename, delete or
    // read it.
    files.before_each_service([this] { records.write_gathered_records(); });
}

std::vector<NamedEntry> DataDirectory::entries() {
    std::vector<std::string> names;
    if (os.list_names(path_, names) != 0) {
        raise_os_error(errno, FileOperation::list_directory, path_);
    }
    std::sort(names.begin(), names.end());
    std::vector<NamedEntry> entries;
    for (const std::string& name : names) {
        // As the programs look names up: STAT.TMP.old or POEM6.DATX stands
        // for no DOS name.
        std::string dos_name = entry_dos_name(name);
        if (dos_name.empty() || !is_data_file_name(dos_name)) continue;
        std::string path = path_ + "/" + name;
        std::string target;
        FileStatus status;
        NamedEntry entry{
            dos_name, name,
            os.read_link(path, target) != 0 && os.stat(path, status) == 0 && status.is_regular};
        try {
            ResolvedName found = files.resolve(Text(dos_name));
            entry.opened = found.exists && found.name == name;
        } catch (const RuntimeError&) {
            // A name that cannot be looked up is opened by no program.
            entry.opened = false;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// The bytes of the drafts there under their own spelling and of the files
// read whole, which tell whether a draft holds the start of its conversion;
// none where no draft is there.
DataFiles bytes_beside_drafts(Os& os, const std::string& path, const DataSet& set) {
    DataFiles bytes;
    for (const NamedEntry& entry : set.entries) {
        if (!is_plain_draft(entry)) continue;
        FoundFile draft;
        FileStatus status;
        std::string file = path + "/" + entry.linux_name;
        if (os.stat(file, status) != 0 || status.size > largest_file_read) continue;
        draft.size = status.size;
        read_bytes(os, file, draft);
        if (draft.state == FoundFile::State::readable) bytes[entry.dos_name] = draft.bytes;
    }
    if (bytes.empty()) return bytes;
    for (const FoundFile& file : set.files) {
        if (file.is_readable() && static_cast<int64_t>(file.bytes.size()) == file.size) {
            bytes[std::string(file.name())] = file.bytes;
        }
    }
    return bytes;
}

}  // namespace

DataSet DataDirectory::data_set(FoundFile::Contents contents) {
    DataSet set{path_, {}, entries(), {}};
    if (contents == FoundFile::Contents::item_file_on_disk &&
        std::any_of(set.entries.begin(), set.entries.end(), is_plain_draft)) {
        contents = FoundFile::Contents::whole;
    }
    for (const DataFileLayout& layout : data_file_layouts()) {
        FoundFile file;
        file.layout = &layout;
        try {
            ResolvedName resolved = files.resolve(Text(layout.name));
            if (!resolved.exists) continue;
            examine(os, resolved, contents, file);
        } catch (const RuntimeError& error) {
            file.state = FoundFile::State::unreadable;
            file.problem = error.what();
        }
        set.files.push_back(std::move(file));
    }
    if (contents == FoundFile::Contents::item_file_on_disk) {
        // Only the item file the set is checked by stays on disk.
        const FoundFile* item_file = set.find(FileRole::items);
        for (FoundFile& file : set.files) {
            if (!file.on_disk || &file == item_file) continue;
            file.on_disk = false;
            read_bytes(os, file.path, file);
        }
    }
    set.verdict = classify_data_set(set.entries, bytes_beside_drafts(os, path_, set));
    return set;
}

std::map<std::string, std::string> DataDirectory::linux_names() {
    std::map<std::string, std::string> names;
    for (const ResolvedName& file : files.matching_files("*.*")) {
        std::string dos_name = dos_component(file.name);
        // Of two names that differ only in case, the one the programs open.
        if (is_data_file_name(dos_name) && !names.count(dos_name)) {
            names[dos_name] = files.resolve(dos_name).name;
        }
    }
    return names;
}

DataFiles DataDirectory::read_data_files() {
    DataFiles data;
    for (const auto& [dos_name, linux_name] : linux_names()) {
        std::string path = path_ + "/" + linux_name;
        FileStatus status;
        if (os.stat(path, status) == 0 && status.size > largest_file_read) {
            throw DirectoryError(quoted_path(path) +
                                 " is larger than any file of a data set can be");
        }
        data[dos_name] = read_whole_file(os, path);
    }
    return data;
}

DataSet read_data_set(Os& os, const std::string& directory, FoundFile::Contents contents) {
    std::string root = std::filesystem::absolute(directory).lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    DataDirectory data(os, root);
    // The set is read in one go, which nothing of this program acts on
    // meanwhile: one listing answers every lookup of a name that is not there.
    data.files.hold_listings();
    try {
        DataSet set = data.data_set(contents);
        set.directory = directory;
        return set;
    } catch (const RuntimeError& error) {
        int err = error.failure() ? error.failure()->os_error : EIO;
        throw DirectoryError(quoted_path(directory) + ": " + std::strerror(err));
    }
}

namespace {

bool same_file(Os& os, const FileStatus& status, const std::string& path) {
    FileStatus other;
    return os.stat(path, other) == 0 && other.device == status.device &&
           other.inode == status.inode;
}

}  // namespace

bool writes_into_data_set(Os& os, const std::string& path, const std::string& directory) {
    FileStatus output;
    if (os.stat(path, output) == 0) {
        try {
            for (const FoundFile& file :
                 read_data_set(os, directory, FoundFile::Contents::left_on_disk).files) {
                if (same_file(os, output, file.path)) return true;
            }
        } catch (const DirectoryError&) {
            // No set can be read there: the command that reads it says why.
        }
    }
    std::string name = std::filesystem::path(path).filename().string();
    if (!data_file_layout(dos_component(name))) return false;
    FileStatus data_directory;
    return os.stat(directory, data_directory) == 0 &&
           same_file(os, data_directory, std::filesystem::absolute(path).parent_path().string());
}

}  // namespace lura
