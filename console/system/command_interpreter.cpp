// The command interpreter built into the programs: it understands only the
// drive change and the copy of a floppy's files that installation needs, and
// never hands a line to a shell.
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "console/system/system.h"
#include "console/text/quoting.h"

namespace lura {

namespace {

constexpr size_t longest_command = 124;

Text trimmed(const Text& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == Text::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool is_drive_change(const Text& line) {
    return line.size() == 2 && line[1] == ':' && ((line[0] & ~0x20) >= 'A') &&
           ((line[0] & ~0x20) <= 'Z');
}

// The whole block at the offset; else the errno of the write that failed,
// ENOSPC for one that took nothing.
int write_block(Os& os, int fd, const char* block, size_t count, off_t offset) {
    size_t written = 0;
    while (written < count) {
        ssize_t n =
            os.pwrite(fd, block + written, count - written, offset + static_cast<off_t>(written));
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        written += static_cast<size_t>(n);
    }
    return 0;
}

// Why a file was not copied, for the report, and whether the copy stops:
// it stops only where the target disk takes no more.
struct CopyFailure {
    std::string line;
    bool stops_the_copy = false;
};

std::string why_no_dos_name(const RuntimeError& error, const Text& dos_name) {
    std::string why = error.what();
    for (char c : dos_name) {
        if (is_forbidden_in_names(c)) {
            std::string shown = quoted_path(std::string(1, c));
            return why + ": a DOS name cannot hold " +
                   (shown.size() == 1 ? "\"" + shown + "\"" : shown);
        }
    }
    return why;
}

// Copies one file; the failure, with the interpreter's message printed, when
// the copy fails.
std::optional<CopyFailure> copy_one_file(Console& console, FileServices& files,
                                         const ResolvedName& source, const Text& dos_name) {
    std::string copying = "copying " + source.shown();
    ResolvedName target;
    try {
        target = files.resolve(dos_name);
    } catch (const RuntimeError& error) {
        console.print_line("File creation error");
        return CopyFailure{copying + ": " + why_no_dos_name(error, dos_name)};
    }
    Os& os = files.os();
    int in = os.open(source.path(), O_RDONLY, 0);
    if (in < 0) {
        int err = errno;
        console.print_line("File not found - " + source.name);
        return CopyFailure{copying + ": " + std::strerror(err)};
    }
    copying += " to " + target.shown();
    // A new file is made where its name stands, never through a link to
    // nothing; a file that is there (a link to one too) is written over.
    int out = os.open(target.path(),
                      target.exists ? O_WRONLY | O_TRUNC : O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                      0666);
    if (out < 0) {
        int err = errno;
        os.close(in);
        console.print_line("File creation error");
        std::string link;
        if (err == EEXIST && os.read_link(target.path(), link) == 0) {
            return CopyFailure{
                copying + ": it is a link to " + quoted_path(link) +
                ", which leads nowhere, and a new file is never made through a link"};
        }
        return CopyFailure{copying + ": " + std::strerror(err)};
    }
    // One block at a time: the copy's memory does not grow with the file.
    char block[8192];
    off_t offset = 0;
    ssize_t n = 0;
    int write_error = 0;
    while (write_error == 0 && (n = os.pread(in, block, sizeof block, offset)) > 0) {
        write_error = write_block(os, out, block, static_cast<size_t>(n), offset);
        offset += n;
    }
    int read_error = errno;
    os.close(in);
    if (n < 0) {
        os.close(out);
        target.exists ? files.note_changed(target) : files.note_created(target);
        console.print_line("Read fault error reading drive " + Text(1, source.drive));
        return CopyFailure{copying + ": reading: " + std::strerror(read_error)};
    }
    if (write_error == 0 && os.fsync(out) != 0) write_error = errno;
    os.close(out);
    if (write_error == 0) {
        files.note_copied(source, target, target.exists);
        return std::nullopt;
    }
    target.exists ? files.note_changed(target) : files.note_created(target);
    console.print_line("Insufficient disk space");
    return CopyFailure{copying + ": " + std::strerror(write_error), true};
}

// Why the files of a drive could not be listed.
std::string why_no_listing(const RuntimeError& error, const Text& source) {
    if (error.code() == ErrorCode::device_unavailable && source.size() >= 2 && source[1] == ':') {
        char letter = static_cast<char>(source[0] & ~0x20);
        return std::string("drive ") + letter + ": is not mapped (LURA_DRIVE_" + letter +
               " is not set)";
    }
    return failure_line(error);
}

}  // namespace

void System::run_command(const Text& line) {
    settle_records();
    files.forget_listings();
    if (line.size() > longest_command) raise_error(ErrorCode::illegal_function_call);
    Text command = trimmed(line);
    Text upper = upper_case(command);
    if (is_drive_change(upper)) {
        if (drives.is_mapped(upper[0])) {
            drives.set_current_drive(upper[0]);
        } else {
            console.print_line("Invalid drive specification");
        }
        return;
    }
    if (upper.rfind("COPY ", 0) != 0) {
        console.print_line("Bad command or file name");
        return;
    }
    Text source = trimmed(command.substr(5));
    // Only the copy of one drive's files into the current directory.
    if (source.find(' ') != Text::npos) {
        console.print_line("Too many parameters");
        return;
    }
    std::vector<ResolvedName> sources;
    ResolvedName target_directory;
    try {
        sources = files.matching_files(source);
        target_directory = files.resolve(".");
    } catch (const RuntimeError& error) {
        console.print_line(error.code() == ErrorCode::device_unavailable
                               ? "Invalid drive specification"
                               : "Path not found");
        console.print_line("        0 file(s) copied");
        command_failures_.push_back("copying " + quoted_path(upper_case(source)) + ": " +
                                    why_no_listing(error, source));
        return;
    }
    if (sources.empty()) {
        console.print_line("File not found - " + upper_case(source));
        ResolvedName where = files.resolve(source, true);
        where.name.clear();
        command_failures_.push_back("copying " + quoted_path(upper_case(source)) +
                                    ": no file there, in " + where.shown());
    }
    int copied = 0;
    // Every file that can be copied is, whatever becomes of one before it.
    for (const ResolvedName& file : sources) {
        Text dos_name = dos_component(file.name);
        if (file.directory_path == target_directory.directory_path) {
            console.print_line("File cannot be copied onto itself");
            command_failures_.push_back("copying " + quoted_path(upper_case(source)) + " to " +
                                        target_directory.shown() +
                                        ": File cannot be copied onto itself");
            break;
        }
        console.print_line(Text(1, file.drive) + ":" + dos_name);
        std::optional<CopyFailure> failure = copy_one_file(console, files, file, dos_name);
        if (!failure) {
            ++copied;
            continue;
        }
        command_failures_.push_back(failure->line);
        if (failure->stops_the_copy) break;
    }
    console.print_line("        " + std::to_string(copied) + " file(s) copied");
}

}  // namespace lura
