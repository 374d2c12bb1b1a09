#include "lura-data/data_set.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/text/quoting.h"
#include "console/text/runtime_error.h"

namespace lura {

int32_t FoundFile::record_count() const { return static_cast<int32_t>(size / record_length()); }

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

SetVerdict DataSet::verdict() const {
    std::vector<std::string> names = drafts;
    for (const FoundFile& file : files) names.emplace_back(file.name());
    return classify_data_set(names);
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
    } else if (contents == FoundFile::Contents::left_on_disk) {
        return;
    } else if (status.size > largest_file_read) {
        file.state = FoundFile::State::too_large;
    } else {
        read_bytes(os, resolved.path(), file);
    }
}

}  // namespace

DataSet read_data_set(Os& os, const std::string& directory, FoundFile::Contents contents) {
    std::string root = std::filesystem::absolute(directory).lexically_normal().string();
    if (root.size() > 1 && root.back() == '/') root.pop_back();
    std::vector<DirEntry> entries;
    if (os.list_directory(root, entries) != 0) {
        throw DirectoryError(quoted_path(directory) + ": " + std::strerror(errno));
    }
    Drives drives = Drives::with_roots({{'C', root}}, 'C');
    FileServices files(os, drives);
    DataSet set{directory, {}, {}};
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
    for (const ConversionStep& step : conversion_steps) {
        try {
            if (files.resolve(step.draft).exists) set.drafts.emplace_back(step.draft);
        } catch (const RuntimeError&) {
            // A name that cannot be looked up is no draft the converters left.
        }
    }
    return set;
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
