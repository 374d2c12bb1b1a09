// The run-time errors: the one way every console, record-file and file
// service reports a failure.
#pragma once

#include <exception>
#include <optional>
#include <string>

namespace lura {

enum class ErrorCode : int {
    illegal_function_call = 5,
    overflow = 6,
    out_of_memory = 7,
    device_fault = 25,
    field_overflow = 50,
    bad_file_name_or_number = 52,
    file_not_found = 53,
    bad_file_mode = 54,
    file_already_open = 55,
    device_io_error = 57,
    file_already_exists = 58,
    disk_full = 61,
    bad_record_number = 63,
    bad_file_name = 64,
    too_many_files = 67,
    device_unavailable = 68,
    permission_denied = 70,
    disk_not_ready = 71,
    disk_media_error = 72,
    rename_across_disks = 74,
    path_file_access_error = 75,
    path_not_found = 76,
};

const char* error_text(ErrorCode code);

// What a failed file operation was and what the system said. The programs
// never look at it; the report at the end of a failed run names it.
struct FailedOperation {
    std::string operation;  // "writing", "deleting", ...
    std::string dos_name;   // "C:\LURA\STAT.DAT"
    std::string linux_path;
    int os_error = 0;         // errno; 0 when no system call failed (a short write)
    std::string reason = {};  // said instead of the errno's text, when set
};

class RuntimeError : public std::exception {
  public:
    explicit RuntimeError(ErrorCode code, std::optional<FailedOperation> failure = {})
        : code_(code), failure_(std::move(failure)) {}
    ErrorCode code() const { return code_; }
    int number() const { return static_cast<int>(code_); }
    const char* what() const noexcept override { return error_text(code_); }
    const std::optional<FailedOperation>& failure() const { return failure_; }

  private:
    ErrorCode code_;
    std::optional<FailedOperation> failure_;
};

[[noreturn]] void raise_error(ErrorCode code);
[[noreturn]] void raise_error(ErrorCode code, FailedOperation failure);

// "writing C:\LURA\STAT.DAT (/home/writer/lura/STAT.DAT): No space left on
// device"; the error's own text where no system call failed.
std::string failure_line(const RuntimeError& error);

}  // namespace lura
