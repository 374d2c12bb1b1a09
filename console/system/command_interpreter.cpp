// The command interpreter built into the programs: it understands only the
// drive change and the copy of a floppy's files that installation needs, and
// never hands a line to a shell.
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "console/system/system.h"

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

// The whole block at the offset; false when the disk takes less.
bool write_block(Os& os, int fd, const char* block, size_t count, off_t offset) {
    size_t written = 0;
    while (written < count) {
        ssize_t n =
            os.pwrite(fd, block + written, count - written, offset + static_cast<off_t>(written));
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// Copies one file; false, with the interpreter's message printed, when the
// copy fails.
bool copy_one_file(Console& console, FileServices& files, const ResolvedName& source,
                   const Text& dos_name) {
    ResolvedName target;
    try {
        target = files.resolve(dos_name);
    } catch (const RuntimeError&) {
        console.print_line("File creation error");
        return false;
    }
    Os& os = files.os();
    int in = os.open(source.path(), O_RDONLY, 0);
    if (in < 0) {
        console.print_line("File not found - " + source.name);
        return false;
    }
    int out = os.open(target.path(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        os.close(in);
        console.print_line("File creation error");
        return false;
    }
    // One block at a time: the copy's memory does not grow with the file.
    char block[8192];
    off_t offset = 0;
    ssize_t n = 0;
    bool written = true;
    while (written && (n = os.pread(in, block, sizeof block, offset)) > 0) {
        written = write_block(os, out, block, static_cast<size_t>(n), offset);
        offset += n;
    }
    os.close(in);
    if (n < 0) {
        os.close(out);
        target.exists ? files.note_changed(target) : files.note_created(target);
        console.print_line("Read fault error reading drive " + Text(1, source.drive));
        return false;
    }
    bool complete = written && os.fsync(out) == 0;
    os.close(out);
    if (complete) {
        files.note_copied(source, target, target.exists);
    } else {
        target.exists ? files.note_changed(target) : files.note_created(target);
        console.print_line("Insufficient disk space");
    }
    return complete;
}

}  // namespace

void System::run_command(const Text& line) {
    records.write_gathered_records();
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
        return;
    }
    if (sources.empty()) {
        console.print_line("File not found - " + upper_case(source));
    }
    int copied = 0;
    for (const ResolvedName& file : sources) {
        Text dos_name = dos_component(file.name);
        if (file.directory_path == target_directory.directory_path) {
            console.print_line("File cannot be copied onto itself");
            break;
        }
        console.print_line(Text(1, file.drive) + ":" + dos_name);
        if (!copy_one_file(console, files, file, dos_name)) break;
        ++copied;
    }
    console.print_line("        " + std::to_string(copied) + " file(s) copied");
}

}  // namespace lura
