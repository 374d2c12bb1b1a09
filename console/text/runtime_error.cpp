/*
 * Turns error codes into messages, throws them, and builds the one-line report of a failure. Both
 * throwing functions end in the same exception type, whose what() comes back here for the code's
 * text. The overload that takes a failed operation attaches details, which the report uses where
 * they exist.
 */
#include "console/text/runtime_error.h"

#include <cstring>

#include "console/text/quoting.h"

namespace lura {

const char* error_text(ErrorCode code) {
    switch (code) {
        case ErrorCode::illegal_function_call:
            return "Illegal function call";
        case ErrorCode::overflow:
            return "Overflow";
        case ErrorCode::out_of_memory:
            return "Out of memory";
        case ErrorCode::device_fault:
            return "Device fault";
        case ErrorCode::field_overflow:
            return "FIELD overflow";
        case ErrorCode::bad_file_name_or_number:
            return "Bad file name or number";
        case ErrorCode::file_not_found:
            return "File not found";
        case ErrorCode::bad_file_mode:
            return "Bad file mode";
        case ErrorCode::file_already_open:
            return "File already open";
        case ErrorCode::device_io_error:
            return "Device I/O error";
        case ErrorCode::file_already_exists:
            return "File already exists";
        case ErrorCode::disk_full:
            return "Disk full";
        case ErrorCode::bad_record_number:
            return "Bad record number";
        case ErrorCode::bad_file_name:
            return "Bad file name";
        case ErrorCode::too_many_files:
            return "Too many files";
        case ErrorCode::device_unavailable:
            return "Device unavailable";
        case ErrorCode::permission_denied:
            return "Permission denied";
        case ErrorCode::disk_not_ready:
            return "Disk not ready";
        case ErrorCode::disk_media_error:
            return "Disk-media error";
        case ErrorCode::rename_across_disks:
            return "Rename across disks";
        case ErrorCode::path_file_access_error:
            return "Path/File access error";
        case ErrorCode::path_not_found:
            return "Path not found";
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new code without a text. A number cast to the enum that matches no enumerator ends
    // here.
    return "Unprintable error";
}

void raise_error(ErrorCode code) { throw RuntimeError(code); }

void raise_error(ErrorCode code, FailedOperation failure) {
    throw RuntimeError(code, std::move(failure));
}

std::string failure_line(const RuntimeError& error) {
    if (!error.failure()) return error.what();
    const FailedOperation& failure = *error.failure();
    // The most specific reason wins: the given text, then the system's text for the errno, then
    // that of the error code. A short write raised as disk_full with os_error 0 and no reason thus
    // reads "Disk full".
    std::string reason = !failure.reason.empty() ? failure.reason
                         : failure.os_error != 0 ? std::strerror(failure.os_error)
                                                 : error.what();
    // A name as typed may hold any byte, NUL too.
    std::string file = quoted_path(failure.dos_name);
    // Without a DOS name the Linux path stands alone; with both, it follows in parentheses. Each
    // is quoted by itself, so the parentheses stay outside the quotes.
    if (file.empty()) {
        file = quoted_path(failure.linux_path);
    } else if (!failure.linux_path.empty()) {
        file += " (" + quoted_path(failure.linux_path) + ")";
    }
    return failure.operation + " " + file + ": " + reason;
}

}  // namespace lura
