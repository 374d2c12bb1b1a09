/*
 * Translates DOS file names into Linux paths and carries out directory and file operations on
 * them. A name goes through resolve, which picks the drive, walks the directories on disk and
 * settles the spelling of the last part; the operation then acts on the resulting path, and a
 * failed system call is turned from errno into an ErrorCode. Lookups share the buffer spellings_,
 * which the next lookup overwrites. Changes made to the disk are recorded as lines in changes_,
 * while written_ holds the paths already reported, so that repeated writes to one file add no
 * further lines.
 */
#include "console/files/file_services.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "console/text/quoting.h"

namespace lura {

// The operation matters as much as the errno: ENOENT is file_not_found for an open but
// path_not_found for a create, and EACCES is permission_denied for a write but file_already_exists
// for a rename.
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
            // An errno without a case of its own still gets a code that fits the operation, so a
            // caller need not handle an unknown one.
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

const char* operation_text(FileOperation operation) {
    using Op = FileOperation;
    switch (operation) {
        case Op::open:
            return "opening";
        case Op::create:
            return "creating";
        case Op::read:
            return "reading";
        case Op::write:
            return "writing";
        case Op::sync:
            return "syncing";
        case Op::probe:
            return "finding";
        case Op::delete_file:
            return "deleting";
        case Op::rename:
            return "renaming";
        case Op::make_directory:
            return "making the directory";
        case Op::change_directory:
            return "entering the directory";
        case Op::list_directory:
            return "reading the directory";
    }
    // Reached only by a value that no case names. The switch has no default label, which lets a
    // compiler warn when a new operation is left out.
    return "using";
}

void raise_os_error(int err, FileOperation operation, const std::string& linux_path,
                    const std::string& dos_name) {
    raise_error(error_for_errno(err, operation),
                FailedOperation{operation_text(operation), dos_name, linux_path, err});
}

// err is taken by value before path() and dos_path() build their strings, so nothing they do to
// errno can change the reported reason.
void raise_os_error(int err, FileOperation operation, const ResolvedName& file) {
    raise_os_error(err, operation, file.path(), file.dos_path());
}

namespace {

constexpr size_t longest_path = 128;

bool is_wildcard(char c) { return c == '*' || c == '?'; }

bool is_forbidden(char c) {
    // Where char is signed, a byte above 127 would be negative and fall under the test for control
    // characters; the cast keeps such bytes allowed.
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

// Base and extension of a DOS name, split at its first dot.
std::pair<std::string, std::string> split_name(const std::string& name) {
    // Later dots stay in the extension: "A.B.C" gives "A" and "B.C".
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
    // The extension is compared even when the pattern has none: "*.*" matches "README", whose
    // extension is all padding, but "*" does not match "A.TXT".
    return part_matches(pattern_base, base, 8) && part_matches(pattern_ext, ext, 3);
}

}  // namespace

bool is_forbidden_in_names(char c) { return is_forbidden(c); }

// Cuts the name to eight and three characters, drops trailing spaces and raises ASCII letters:
// "letters2024.text" gives "LETTERS2.TEX". An empty result means that no DOS name can be made, as
// for ".profile", which has no base, or "a.b.c".
std::string dos_component(const std::string& component) {
    auto [base, ext] = split_name(component);
    auto trim = [](std::string text) {
        // For a text of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole
        // text is erased.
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

std::string ResolvedName::shown() const {
    return quoted_path(dos_path()) + " (" + quoted_path(path()) + ")";
}

std::string ResolvedName::dos_path() const {
    // A directory below the drive's root that has no DOS name keeps its own.
    auto dos_form = [](const std::string& component) {
        std::string dos_name = entry_dos_name(component);
        return dos_name.empty() ? component : dos_name;
    };
    std::string text = std::string(1, drive) + ":";
    for (const std::string& component : directory) text += "\\" + dos_form(component);
    if (!name.empty()) text += "\\" + dos_form(name);
    // The root needs its backslash, since "C:" alone means the current directory of the drive in
    // DOS.
    if (directory.empty() && name.empty()) text += "\\";
    return text;
}

std::string FileServices::directory_path(char drive,
                                         const std::vector<std::string>& components) const {
    std::string path = drives_.root(drive);
    for (const std::string& component : components) path += "/" + component;
    return path;
}

ResolvedName FileServices::resolve(const Text& name, bool wildcards_allowed) {
    return resolve(name, wildcards_allowed, LastPart::looked_up);
}

// Directories before the last part must exist and are looked up one by one, each below the one
// found before it. The last part may be missing: exists and is_directory tell what was found. When
// the name stands for a directory by way of ".", ".." or a bare root, name stays empty and
// directory holds the whole path.
ResolvedName FileServices::resolve(const Text& name, bool wildcards_allowed, LastPart last_part) {
    ResolvedName result;
    std::string rest = name;
    result.drive = drives_.current_drive();
    if (rest.size() >= 2 && rest[1] == ':') {
        char letter = static_cast<char>(rest[0] & ~0x20);
        if (letter < 'A' || letter > 'Z') raise_error(ErrorCode::bad_file_name);
        result.drive = letter;
        rest = rest.substr(2);
    }
    // The drive prefix is gone by now, so a colon found here is a second or misplaced one and
    // makes the name bad.
    for (char c : rest) {
        if (is_forbidden(c) || (is_wildcard(c) && !wildcards_allowed)) {
            raise_error(ErrorCode::bad_file_name);
        }
    }
    // Must come before the directory is looked at: directory_path reads the root of the drive,
    // which an unmapped one does not have.
    if (!drives_.is_mapped(result.drive)) raise_error(ErrorCode::device_unavailable);

    std::vector<std::string> parts;
    bool from_root = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');
    size_t start = from_root ? 1 : 0;
    // The loop runs one step past the end so that the text after the last separator becomes a part
    // too. An empty rest, or a lone backslash, gives a single empty part.
    for (size_t i = start; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '\\' || rest[i] == '/') {
            parts.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    // A trailing backslash names the directory itself.
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();

    // This is a copy, so ".." and the directories walked below do not move the drive's own current
    // directory.
    std::vector<std::string> directory =
        from_root ? std::vector<std::string>{} : drives_.current_directory(result.drive);
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        bool last = i + 1 == parts.size();
        if (part == ".") {
            if (last) result.is_directory = result.exists = true;
            continue;
        }
        if (part == "..") {
            // At the root ".." changes nothing, so it cannot lead above the drive's root.
            if (!directory.empty()) directory.pop_back();
            if (last) result.is_directory = result.exists = true;
            continue;
        }
        // A lone empty part is the root or the current directory. Others come from doubled
        // separators: "A\\B" has one in the middle and is path_not_found, while "A\\" keeps one at
        // the end and is bad_file_name.
        if (part.empty()) {
            if (last && parts.size() == 1) {
                result.is_directory = result.exists = true;  // the root or current directory
                continue;
            }
            raise_error(last ? ErrorCode::bad_file_name : ErrorCode::path_not_found);
        }
        // A pattern is cut to eight and three characters without a lookup: "longname12.t*" gives
        // "LONGNAME.T*". exists stays false, by which files_matching knows to use the name as it
        // stands.
        if (last && wildcards_allowed && std::any_of(part.begin(), part.end(), is_wildcard)) {
            auto [base, ext] = split_name(part);
            result.name = upper_case(ext.empty() ? base.substr(0, 8)
                                                 : base.substr(0, 8) + "." + ext.substr(0, 3));
            break;
        }
        std::string wanted = dos_component(part);
        if (wanted.empty())
            raise_error(last ? ErrorCode::bad_file_name : ErrorCode::path_not_found);
        // Without a lookup exists stays false whatever the disk holds, so a caller that asks for
        // read_only must not take it as an answer.
        if (last && last_part == LastPart::read_only) {
            result.name = wanted;
            break;
        }
        std::optional<DirEntry> entry = find_entry(directory_path(result.drive, directory), wanted);
        if (!last) {
            if (!entry || !entry->is_directory) raise_error(ErrorCode::path_not_found);
            // The Linux spelling is kept, since the next lookup and the final path need the name
            // as it is on disk.
            directory.push_back(entry->name);
            continue;
        }
        // A missing name takes its upper-case DOS form, which is then the spelling a new file or
        // directory gets.
        result.name = entry ? entry->name : wanted;
        result.exists = entry.has_value();
        result.is_directory = entry && entry->is_directory;
    }

    // "C:\DOCS\A.TXT" counts 3 for the drive and root, 5 for "DOCS" with its separator and 5 for
    // the name, 13 in all.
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

// The entry of that name if it is a file or a directory. An entry that
// cannot be stat'ed (a dangling link, a link loop) or is no file or directory
// (a FIFO, a socket, a device) is no DOS file.
std::optional<DirEntry> FileServices::file_or_directory(const std::string& directory,
                                                        const std::string& name) {
    FileStatus status;
    if (os_.stat(directory + "/" + name, status) != 0) {
        // These mean that the name leads to nothing, and the search may go on. Other errors, such
        // as a refused permission, leave the answer unknown and are raised instead of being taken
        // for absence.
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return std::nullopt;
        raise_os_error(errno, FileOperation::list_directory, directory);
    }
    if (!status.is_regular && !status.is_directory) return std::nullopt;
    return DirEntry{name, status.is_directory, status.is_regular};
}

// The exact upper-case spelling is one lookup and wins over every other
// spelling; only when it is missing do the other spellings count, the
// byte-wise smallest first, so that two names that differ only in case
// always resolve the same way. A held listing that lacks the name spares
// the lookup; the upper-case spelling is the smallest of its spellings.
std::optional<DirEntry> FileServices::find_entry(const std::string& directory,
                                                 const std::string& wanted) {
    bool held = listings_.holds_listing_of(directory);
    if (!held) {
        if (std::optional<DirEntry> exact = file_or_directory(directory, wanted)) return exact;
    }
    if (listings_.spellings(directory, wanted, spellings_) != 0) {
        raise_os_error(errno, FileOperation::list_directory, directory);
    }
    for (const std::string& name : spellings_) {
        // Without a held listing this spelling was already tried above and found unusable. With
        // one that lookup was skipped, so it has to be tried here.
        if (name == wanted && !held) continue;
        // A spelling that turns out to be a dangling link or a device is passed over, and the next
        // one gets its chance.
        if (std::optional<DirEntry> entry = file_or_directory(directory, name)) return entry;
    }
    return std::nullopt;
}

ResolvedName FileServices::resolve(const Text& name, FileOperation operation,
                                   bool wildcards_allowed) {
    return resolve(name, operation, wildcards_allowed, LastPart::looked_up);
}

ResolvedName FileServices::resolve(const Text& name, FileOperation operation,
                                   bool wildcards_allowed, LastPart last_part) {
    try {
        return resolve(name, wildcards_allowed, last_part);
    } catch (const RuntimeError& error) {
        // An error that already names its failed operation passes unchanged. The bare codes raised
        // while a name is taken apart get the operation and the name as typed, in upper case, with
        // no Linux path because none was settled.
        if (error.failure()) throw;
        raise_error(error.code(),
                    FailedOperation{operation_text(operation), upper_case(name), "", 0});
    }
}

// The directories must exist, but the last part is only put into DOS form. The result therefore
// does not show whether the name is taken; entries_named tells that.
ResolvedName FileServices::resolve_new(const Text& name) {
    return resolve(name, FileOperation::create, false, LastPart::read_only);
}

std::vector<std::string> FileServices::entries_named(const ResolvedName& file) {
    // Lists spellings without the stat that find_entry makes, so links that lead nowhere are
    // included. The caller gets a copy, because the next lookup reuses spellings_.
    if (listings_.spellings(file.directory_path, dos_component(file.name), spellings_) != 0) {
        raise_os_error(errno, FileOperation::list_directory, file.directory_path);
    }
    return spellings_;
}

void FileServices::raise_in_the_way(const ResolvedName& file, const std::string& linux_name) {
    ResolvedName entry = file;
    // path() and dos_path() are built from name, so replacing it makes the message point to the
    // entry found and not to the name asked for.
    entry.name = linux_name;
    std::string target;
    std::string reason = "File exists";
    if (os_.read_link(entry.path(), target) == 0) {
        FileStatus status;
        // stat follows the link, so its failure means that the target cannot be reached.
        bool leads_nowhere = os_.stat(entry.path(), status) != 0;
        reason = "it is a link to " + quoted_path(target) +
                 (leads_nowhere ? ", which leads nowhere" : "") +
                 ", and a new file is never made through a link";
    }
    raise_error(ErrorCode::path_file_access_error,
                FailedOperation{operation_text(FileOperation::create), entry.dos_path(),
                                entry.path(), EEXIST, reason});
}

std::string FileServices::linux_path_written(const std::string& path) {
    std::string target;
    if (os_.read_link(path, target) != 0) return quoted_path(path);
    // A relative link leads from its own directory.
    if (target.empty() || target[0] != '/') target = path.substr(0, path.rfind('/') + 1) + target;
    return quoted_path(path) + ", a link to " + quoted_path(target);
}

bool FileServices::probe_file(const Text& name) {
    begin_service();
    try {
        ResolvedName file = resolve(name, FileOperation::probe);
        // Absence is a common answer, kept without a throw: that costs more
        // than the lookup itself.
        if (!file.exists || file.is_directory) {
            last_absence_ =
                RuntimeError(ErrorCode::file_not_found,
                             FailedOperation{operation_text(FileOperation::probe), file.dos_path(),
                                             file.path(), file.is_directory ? EISDIR : ENOENT});
            return false;
        }
        // Opening the file shows that it can be read, which its presence alone does not. A refusal
        // is raised here and caught below, so it also ends as false.
        int fd = os_.open(file.path(), O_RDONLY, 0);
        if (fd < 0) raise_os_error(errno, FileOperation::probe, file);
        os_.close(fd);
        return true;
    } catch (const RuntimeError& error) {
        // A bad name, an unmapped drive or an unreadable file counts as absent too; the reason is
        // kept in last_absence_.
        last_absence_ = error;
        return false;
    }
}

std::vector<ResolvedName> FileServices::matching_files(const Text& pattern) {
    begin_service();
    // Asks for one entry per DOS name, so "A.TXT" and "a.txt" side by side give a single result,
    // the upper-case one.
    return files_matching(resolve(pattern, true), true);
}

std::vector<ResolvedName> FileServices::files_matching(const ResolvedName& where,
                                                       bool one_per_dos_name) {
    // A name found on the disk is matched by its DOS form, not its Linux spelling.
    std::string wanted = where.name.empty() ? "*.*"
                         : where.exists     ? dos_component(where.name)
                                            : where.name;
    std::vector<DirEntry> entries;
    if (os_.list_directory(where.directory_path, entries) != 0) {
        raise_os_error(errno, FileOperation::list_directory, where.directory_path);
    }
    // In byte order the upper-case spelling of a DOS name comes first, as a
    // lookup of that name finds it.
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    std::vector<ResolvedName> files;
    std::set<std::string> dos_names;
    for (const DirEntry& entry : entries) {
        if (!entry.is_regular) continue;
        std::string dos_name = entry_dos_name(entry.name);
        if (dos_name.empty() || !pattern_matches(wanted, dos_name)) continue;
        // The insertion comes first in the condition, so the name is recorded in either mode, but
        // a repeated name is skipped only when the caller wants one entry each.
        if (!dos_names.insert(dos_name).second && one_per_dos_name) continue;
        ResolvedName file = where;
        file.name = entry.name;
        file.exists = true;
        files.push_back(file);
    }
    return files;
}

void FileServices::delete_files(const Text& name) {
    begin_service();
    // Patterns are allowed here, and the plain name and the pattern part ways below.
    ResolvedName where = resolve(name, FileOperation::delete_file, true);
    // A directory alone names no file: it must not stand for all of its files.
    if (where.name.empty()) raise_error(ErrorCode::bad_file_name);
    // A plain name deletes the one file that a lookup finds, never another
    // spelling of it; a pattern every file it matches.
    bool pattern = std::any_of(where.name.begin(), where.name.end(), is_wildcard);
    std::vector<ResolvedName> files;
    if (pattern) {
        files = files_matching(where, false);
    } else if (where.exists && !where.is_directory) {
        files.push_back(where);
    }
    // A missing file, a pattern without a match and the name of a directory all end here.
    if (files.empty()) {
        raise_error(ErrorCode::file_not_found,
                    FailedOperation{operation_text(FileOperation::delete_file), where.dos_path(),
                                    where.path(), ENOENT});
    }
    for (const ResolvedName& file : files) {
        // A failure stops the loop: files deleted before it stay deleted and have their notes, and
        // those after it are untouched.
        if (os_.unlink(file.path()) != 0) raise_os_error(errno, FileOperation::delete_file, file);
        // A file made later under the same path is a new one, and its changes must be noted again.
        forget_written(file);
        note("deleted " + file.shown());
    }
}

void FileServices::rename_file(const Text& old_name, const Text& new_name) {
    begin_service();
    ResolvedName from = resolve(old_name, FileOperation::rename);
    ResolvedName to = resolve(new_name, FileOperation::rename);
    // Letters are compared, not file systems: two drives whose roots lie on the same disk still
    // count as different. A drive that spans file systems can fail later with EXDEV, which gives
    // the same code.
    if (from.drive != to.drive) raise_error(ErrorCode::rename_across_disks);
    if (!from.exists) {
        raise_error(ErrorCode::file_not_found,
                    FailedOperation{operation_text(FileOperation::rename), from.dos_path(),
                                    from.path(), ENOENT});
    }
    // This also refuses a new name that is only another spelling of the old one, since both
    // resolve to the same entry.
    if (to.exists) {
        raise_error(ErrorCode::file_already_exists,
                    FailedOperation{operation_text(FileOperation::rename), to.dos_path(), to.path(),
                                    EEXIST});
    }
    // Nor is a link to nothing under the new name replaced: it is the user's.
    std::vector<std::string> entries = entries_named(to);
    if (std::find(entries.begin(), entries.end(), to.name) != entries.end()) {
        raise_error(ErrorCode::file_already_exists,
                    FailedOperation{operation_text(FileOperation::rename), to.dos_path(), to.path(),
                                    EEXIST});
    }
    // rename replaces an existing file without a word on Linux, so both checks above have to come
    // before it.
    if (os_.rename(from.path(), to.path()) != 0) {
        raise_os_error(errno, FileOperation::rename, from);
    }
    // The new path is not added to written_, so a later write to the file under its new name can
    // be noted as a change.
    forget_written(from);
    note("renamed " + from.shown() + " to " + to.shown());
}

void FileServices::make_directory(const Text& path) {
    begin_service();
    ResolvedName directory = resolve(path, FileOperation::make_directory);
    // A plain file of that name is refused here as well as a directory.
    if (directory.exists) {
        raise_error(ErrorCode::path_file_access_error,
                    FailedOperation{operation_text(FileOperation::make_directory),
                                    directory.dos_path(), directory.path(), EEXIST});
    }
    // The mode is the widest one; the umask of the process takes its bits away.
    if (os_.mkdir(directory.path(), 0777) != 0) {
        raise_os_error(errno, FileOperation::make_directory, directory);
    }
    note("created directory " + directory.shown());
}

void FileServices::change_directory(const Text& path) {
    begin_service();
    ResolvedName directory = resolve(path, FileOperation::change_directory);
    if (!directory.exists || !directory.is_directory) {
        raise_error(
            ErrorCode::path_not_found,
            FailedOperation{operation_text(FileOperation::change_directory), directory.dos_path(),
                            directory.path(), directory.exists ? ENOTDIR : ENOENT});
    }
    std::vector<std::string> components = directory.directory;
    // name is empty for the root, "." and "..", where directory already holds the whole path;
    // otherwise the last part is still missing from it.
    if (!directory.name.empty()) components.push_back(directory.name);
    // Checked before the drive is touched, so a failure leaves its current directory as it was.
    if (os_.check_enterable_directory(directory_path(directory.drive, components)) != 0) {
        raise_os_error(errno, FileOperation::change_directory, directory);
    }
    // Only the directory of the named drive changes: "D:\WORK" given while on C: leaves C: the
    // current drive.
    drives_.set_current_directory(directory.drive, components);
}

void FileServices::sync_directory_of(const Text& name) {
    begin_service();
    // The file itself may be gone: a delete is made durable here too.
    ResolvedName file = resolve(name, FileOperation::sync, false, LastPart::read_only);
    int fd = os_.open(file.directory_path, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) raise_os_error(errno, FileOperation::sync, file.directory_path);
    int result = os_.fsync(fd);
    // Saved before close, which may set errno itself. It has a meaning only when result is not 0.
    int err = errno;
    os_.close(fd);
    // Network and shared folders refuse to sync a directory: there is
    // nothing to do there, as careful writers treat it.
    if (result != 0 && err != EINVAL && err != ENOTSUP) {
        raise_os_error(err, FileOperation::sync, file.directory_path);
    }
}

void FileServices::note(const std::string& line) { changes_.push_back(line); }

// Entering the path in written_ keeps note_changed silent for it, so a file that is created and
// then written gives one line.
void FileServices::note_created(const ResolvedName& file) {
    written_.insert(file.path());
    note("created " + file.shown());
}

void FileServices::note_changed(const ResolvedName& file) {
    // insert reports false for a path already present, so only the first change is noted.
    if (!written_.insert(file.path()).second) return;
    note("changed " + quoted_path(file.dos_path()) + " (" + linux_path_written(file.path()) + ")");
}

void FileServices::note_copied(const ResolvedName& from, const ResolvedName& to, bool replaced) {
    // The target counts as written from here on, and later writes to it add no "changed" line.
    // When a file was replaced, the note also shows where a link under that name leads.
    written_.insert(to.path());
    note("copied " + from.shown() + (replaced ? " over " : " to ") +
         (replaced ? quoted_path(to.dos_path()) + " (" + linux_path_written(to.path()) + ")"
                   : to.shown()));
}

void FileServices::forget_written(const ResolvedName& file) { written_.erase(file.path()); }

}  // namespace lura
