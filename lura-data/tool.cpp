/*
 * Holds the checks and messages that commands share. The helpers that can refuse print the reason
 * on the tool's error stream and set its exit status, so a caller has only to stop on false or an
 * empty result. check_output belongs after a command's last output, because it flushes the stream
 * and then judges it. note_writer_at_work only warns and leaves the status alone.
 */
#include "lura-data/tool.h"

#include <cerrno>
#include <cstring>
#include <ostream>

#include "console/text/quoting.h"
#include "lura-data/output.h"

namespace lura {

// A write that failed is trouble; a pipe closed by its reader quietly so, as
// for grep and git.
void check_output(Tool& tool) {
    // Output may still be waiting in the buffer, and its failure shows only once it is written.
    tool.out.flush();
    if (tool.out) return;
    tool.exit_status = exit_trouble;
    auto* output = dynamic_cast<const CheckedOutput*>(tool.out.rdbuf());
    // Only a CheckedOutput remembers its errno; for another buffer the general EIO is reported.
    int error = output ? output->error() : EIO;
    // The exit status is already set, so a closed pipe gives no message but still ends in
    // exit_trouble.
    if (error == EPIPE) return;
    report_trouble(tool, std::string("write error on standard output: ") + std::strerror(error));
}

void report_trouble(Tool& tool, const std::string& message) {
    tool.err << "lura-data: " << message << "\n";
    tool.exit_status = exit_trouble;
}

std::optional<DataSet> read_data_set_or_report(Tool& tool, const std::string& directory,
                                               FoundFile::Contents contents) {
    note_writer_at_work(tool, directory);
    try {
        return read_data_set(tool.os, directory, contents);
    } catch (const DirectoryError& error) {
        // Only a DirectoryError becomes a message; other exceptions pass on to the caller.
        report_trouble(tool, error.what());
        return std::nullopt;
    }
}

bool may_write_output(Tool& tool, const std::string& path, const std::string& directory,
                      bool force) {
    // Comes before force is looked at, so --force cannot open the way into the data set.
    if (writes_into_data_set(tool.os, path, directory)) {
        report_trouble(tool, quoted_path(path) +
                                 ": a file of the data set; lura-data never writes into the "
                                 "data set");
        return false;
    }
    FileStatus status;
    if (tool.os.stat(path, status) == 0 && !force) {
        report_trouble(tool, quoted_path(path) + " exists; give --force to replace it");
        return false;
    }
    return true;
}

bool all_files_readable(Tool& tool, const DataSet& set, const std::string& consequence) {
    bool readable = true;
    for (const FoundFile& file : set.files) {
        // Goes on after the first unreadable file, so that one run reports them all.
        if (file.is_readable()) continue;
        report_trouble(tool, std::string(file.name()) + " " + file.state_text() + consequence);
        readable = false;
    }
    return readable;
}

bool lock_for_writing(Tool& tool, WriterLock& lock, const std::string& directory,
                      const std::string& command) {
    FileStatus status;
    // Where there is no directory there is nothing to lock: the command goes on, with the lock not
    // taken.
    if (tool.os.stat(directory, status) != 0 || !status.is_directory) return true;
    std::string holder;
    // What take leaves in holder depends on the outcome: who has the lock when it is held, the
    // reason when taking it failed.
    switch (lock.take(directory, command, holder)) {
        case WriterLock::Outcome::taken:
            return true;
        case WriterLock::Outcome::held:
            tool.err << command << ": " << quoted_path(directory) << " is being changed by "
                     << holder << "; run this again when it has ended. Nothing was changed.\n";
            break;
        case WriterLock::Outcome::failed:
            tool.err << command << ": the lock of " << quoted_path(directory)
                     << " cannot be taken: " << holder << ". Nothing was changed.\n";
            break;
    }
    // Set here and not through report_trouble, which would give exit_trouble and begin the message
    // with lura-data instead of the command.
    tool.exit_status = exit_findings;
    return false;
}

void note_writer_at_work(Tool& tool, const std::string& directory) {
    std::string holder = writer_at_work(tool.os, directory);
    if (holder.empty()) return;
    tool.err << "lura-data: note: " << quoted_path(directory) << " is being changed by " << holder
             << " now; what is read may be of a set cut short\n";
}

CommandOption directory_argument(std::string& directory) {
    // The default is written at once, over whatever the string held. The option keeps a pointer to
    // the string, which must therefore outlive it.
    directory = ".";
    return {.names = "DIR",
            .help =
                "The LURA data directory (default: the current\n"
                "directory).",
            .value = &directory};
}

}  // namespace lura
