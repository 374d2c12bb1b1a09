#include "console/files/file_services.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

namespace lura {

ErrorCode error_for_errno(int err, FileOperation operation) {
    using Op = FileOperation;
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            switch (operation) {
                case Op::open:
                case Op::probe:
                case Op::delete_file:
                case Op::rename:
                    return ErrorCode::file_not_found;
                default:
                    return ErrorCode::path_not_found;
            }
        case EACCES:
        case EPERM:
            switch (operation) {
                case Op::write:
                case Op::sync:
                    return ErrorCode::permission_denied;
                case Op::rename:
                    return ErrorCode::file_already_exists;
                default:
                    return ErrorCode::path_file_access_error;
            }
        case EROFS:
            return ErrorCode::permission_denied;
        case ENOSPC:
        case EDQUOT:
            switch (operation) {
                case Op::create:
                    return ErrorCode::too_many_files;
                case Op::make_directory:
                    return ErrorCode::path_file_access_error;
                default:
                    return ErrorCode::disk_full;
            }
        case EFBIG:
            return ErrorCode::disk_full;
        case EIO:
            return ErrorCode::device_io_error;
        // A write on a channel that the disk let open only for reading.
        case EBADF:
            return operation == Op::write ? ErrorCode::permission_denied
                                          : ErrorCode::device_io_error;
        case EEXIST:
            return operation == Op::rename ? ErrorCode::file_already_exists
                                           : ErrorCode::path_file_access_error;
        case EMFILE:
        case ENFILE:
            return ErrorCode::too_many_files;
        case EXDEV:
            return ErrorCode::rename_across_disks;
        case ENAMETOOLONG:
            return ErrorCode::bad_file_name;
        case ENOMEM:
            return ErrorCode::out_of_memory;
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return ErrorCode::path_file_access_error;
        case ENXIO:
        case ENODEV:
            return ErrorCode::disk_not_ready;
        default:
            switch (operation) {
                case Op::open:
                case Op::create:
                case Op::delete_file:
                    return ErrorCode::path_file_access_error;
                case Op::rename:
                    return ErrorCode::illegal_function_call;
                default:
                    return ErrorCode::device_io_error;
            }
    }
}

void raise_os_error(int err, FileOperation operation) {
    raise_error(error_for_errno(err, operation));
}

namespace {

constexpr size_t longest_path = 128;

bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool is_forbidden(char c) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32) return true;
    switch (c) {
        case '"':
        case '+':
        case ',':
        case ':':
        case ';':
        case '<':
        case '=':
        case '>':
        case '[':
        case ']':
        case '|':
            return true;
        default:
            return false;
    }
}

bool is_hidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// Base and extension of a DOS name, split at its first dot.
std::pair<std::string, std::string> split_name(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return {name, ""};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

bool part_matches(const std::string& pattern, const std::string& part, size_t width) {
    std::string expanded;
    for (char c : pattern) {
        if (c == '*') {
            expanded.resize(std::max(expanded.size(), width), '?');
            break;
        }
        expanded.push_back(c);
    }
    // Both sides padded with spaces to the width, as DOS compares names.
    for (size_t i = 0; i < std::max({expanded.size(), part.size(), width}); ++i) {
        char p = i < expanded.size() ? expanded[i] : ' ';
        char c = i < part.size() ? part[i] : ' ';
        if (p != '?' && p != c) return false;
    }
    return true;
}

bool pattern_matches(const std::string& pattern, const std::string& dos_name) {
    auto [pattern_base, pattern_ext] = split_name(pattern);
    auto [base, ext] = split_name(dos_name);
    return part_matches(pattern_base, base, 8) && part_matches(pattern_ext, ext, 3);
}

}  // namespace

std::string dos_component(const std::string& component) {
    auto [base, ext] = split_name(component);
    auto trim = [](std::string text) {
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    base = trim(base.substr(0, 8));
    ext = trim(ext.substr(0, 3));
    // A dot inside the kept extension is not a name DOS can hold.
    if (base.empty() || ext.find('.') != std::string::npos) return {};
    std::string name = base;
    if (!ext.empty()) name += "." + ext;
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return name;
}

namespace {

// The DOS name of a directory entry: only a Linux name that is a DOS name
// already, but for case. Longer names are not cut to one, so that
// POEM.DAT.bak or a long name never stands for POEM.DAT or VERYLONG.DAT.
std::string entry_dos_name(const std::string& name) {
    if (is_hidden(name)) return {};
    std::string dos_name = dos_component(name);
    return dos_name == upper_case(name) ? dos_name : std::string{};
}

}  // namespace

std::string FileServices::directory_path(char drive,
                                         const std::vector<std::string>& components) const {
    std::string path = drives_.root(drive);
    for (const std::string& component : components) path += "/" + component;
    return path;
}

ResolvedName FileServices::resolve(const Text& name, bool wildcards_allowed) {
    ResolvedName result;
    std::string rest = name;
    result.drive = drives_.current_drive();
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = static_cast<char>(rest[0] & ~0x20);
        if (letter < 'A' || letter > 'Z') raise_error(ErrorCode::bad_file_name);
        result.drive = letter;
        rest = rest.substr(2);
    }
    for (char c : rest) {
        if (is_forbidden(c) || (is_wildcard(c) && !wildcards_allowed)) {
            raise_error(ErrorCode::bad_file_name);
        }
    }
    if (!drives_.is_mapped(result.drive)) raise_error(ErrorCode::device_unavailable);

    std::vector<std::string> parts;
    bool from_root = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    size_t start = from_root ? 1 : 0;
    for (size_t i = start; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    // A trailing backslash names the directory itself.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();

    std::vector<std::string> directory =
        from_root ? std::vector<std::string>{} : drives_.current_directory(result.drive);
    std::vector<std::string> dos_path = {};
    auto entries_of = [&](const std::vector<std::string>& components) {
        std::vector<DirEntry> entries;
        if (os_.list_directory(directory_path(result.drive, components), entries) != 0) {
            raise_os_error(errno, FileOperation::list_directory);
        }
        return entries;
    };
    // The entry whose DOS name is `wanted`: an exact upper-case spelling
    // first, then the byte-wise smallest Linux name, so that two names that
    // differ only in case always resolve the same way.
    auto find_entry = [&](const std::vector<DirEntry>& entries,
                          const std::string& wanted) -> const DirEntry* {
        const DirEntry* best = nullptr;
        for (const DirEntry& entry : entries) {
            if (entry_dos_name(entry.name) != wanted) continue;
            bool exact = entry.name == wanted;
            bool best_exact = best && best->name == wanted;
            if (!best || (exact && !best_exact) ||
                (exact == best_exact && entry.name < best->name)) {
                best = &entry;
            }
        }
        return best;
    };

    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part == ".") {
            if (last) result.is_directory = result.exists = true;
            continue;
        }
        if (part == "..") {
            if (!directory.empty()) directory.pop_back();
            if (last) result.is_directory = result.exists = true;
            continue;
        }
        if (part.empty()) {
            if (last && parts.size() == 1) {
                result.is_directory = result.exists = true;  // the root or current directory
                continue;
            }
            raise_error(last ? ErrorCode::bad_file_name : ErrorCode::path_not_found);
        }
        if (last && wildcards_allowed && std::any_of(part.begin(), part.end(), is_wildcard)) {
            auto [base, ext] = split_name(part);
            result.name = upper_case(ext.empty() ? base.substr(0, 8)
                                                 : base.substr(0, 8) + "." + ext.substr(0, 3));
            break;
        }
        std::string wanted = dos_component(part);
        if (wanted.empty())
            raise_error(last ? ErrorCode::bad_file_name : ErrorCode::path_not_found);
        auto entries = entries_of(directory);
        const DirEntry* entry = find_entry(entries, wanted);
        if (!last) {
            if (!entry || !entry->is_directory) raise_error(ErrorCode::path_not_found);
            directory.push_back(entry->name);
            continue;
        }
        result.name = entry ? entry->name : wanted;
        result.exists = entry != nullptr;
        result.is_directory = entry && entry->is_directory;
    }

    size_t dos_length = 3;  // "X:\"
    for (const std::string& component : directory)
        dos_length += dos_component(component).size() + 1;
    // An existing entry counts by its DOS name, not its (longer) Linux name.
    dos_length += dos_component(result.name).size();
    if (dos_length > longest_path) raise_error(ErrorCode::bad_file_name);

    result.directory = directory;
    result.directory_path = directory_path(result.drive, directory);
    return result;
}

bool FileServices::probe_file(const Text& name) {
    try {
        ResolvedName file = resolve(name);
        if (!file.exists || file.is_directory) return false;
        int fd = os_.open(file.path(), O_RDONLY, 0);
        if (fd < 0) return false;
        os_.close(fd);
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

std::vector<ResolvedName> FileServices::matching_files(const Text& pattern) {
    return files_matching(resolve(pattern, true));
}

std::vector<ResolvedName> FileServices::files_matching(const ResolvedName& where) {
    // A name found on the disk is matched by its DOS form, not its Linux spelling.
    std::string wanted = where.name.empty() ? "*.*"
                         : where.exists     ? dos_component(where.name)
                                            : where.name;
    std::vector<DirEntry> entries;
    if (os_.list_directory(where.directory_path, entries) != 0) {
        raise_os_error(errno, FileOperation::list_directory);
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    std::vector<ResolvedName> files;
    for (const DirEntry& entry : entries) {
        if (!entry.is_regular) continue;
        std::string dos_name = entry_dos_name(entry.name);
        if (dos_name.empty() || !pattern_matches(wanted, dos_name)) continue;
        ResolvedName file = where;
        file.name = entry.name;
        file.exists = true;
        files.push_back(file);
    }
    return files;
}

void FileServices::delete_files(const Text& name) {
    ResolvedName where = resolve(name, true);
    // A directory alone names no file: it must not stand for all of its files.
    if (where.name.empty()) raise_error(ErrorCode::bad_file_name);
    std::vector<ResolvedName> files = files_matching(where);
    if (files.empty()) raise_error(ErrorCode::file_not_found);
    for (const ResolvedName& file : files) {
        if (os_.unlink(file.path()) != 0) raise_os_error(errno, FileOperation::delete_file);
    }
}

void FileServices::rename_file(const Text& old_name, const Text& new_name) {
    ResolvedName from = resolve(old_name);
    ResolvedName to = resolve(new_name);
    if (from.drive != to.drive) raise_error(ErrorCode::rename_across_disks);
    if (!from.exists) raise_error(ErrorCode::file_not_found);
    if (to.exists) raise_error(ErrorCode::file_already_exists);
    if (os_.rename(from.path(), to.path()) != 0) raise_os_error(errno, FileOperation::rename);
}

void FileServices::make_directory(const Text& path) {
    ResolvedName directory = resolve(path);
    if (directory.exists) raise_error(ErrorCode::path_file_access_error);
    if (os_.mkdir(directory.path(), 0777) != 0) {
        raise_os_error(errno, FileOperation::make_directory);
    }
}

void FileServices::change_directory(const Text& path) {
    ResolvedName directory = resolve(path);
    if (!directory.exists || !directory.is_directory) raise_error(ErrorCode::path_not_found);
    std::vector<std::string> components = directory.directory;
    if (!directory.name.empty()) components.push_back(directory.name);
    if (os_.check_enterable_directory(directory_path(directory.drive, components)) != 0) {
        raise_os_error(errno, FileOperation::change_directory);
    }
    drives_.set_current_directory(directory.drive, components);
}

void FileServices::sync_directory_of(const Text& name) {
    ResolvedName file = resolve(name);
    int fd = os_.open(file.directory_path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) raise_os_error(errno, FileOperation::sync);
    int result = os_.fsync(fd);
    int err = errno;
    os_.close(fd);
    if (result != 0) raise_os_error(err, FileOperation::sync);
}

}  // namespace lura
