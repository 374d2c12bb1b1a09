/*
 * Copies, moves and replaces files through Os, in an order that keeps the old bytes until the new
 * ones are in place. The copying functions share write_checked_copy, which reads each copy back.
 * move_or_copy_into tries a rename first and falls back to copy_into, and replace_file goes
 * through a draft beside the target.
 */
#include "console/files/backup_files.h"

#include <cerrno>
#include <filesystem>

#include "console/files/file_services.h"
#include "console/files/whole_files.h"

namespace lura {

namespace {

std::string file_name_of(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string directory_of(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

}  // namespace

// Tries mkdir itself instead of looking first, so finding a free name and taking it are one step.
// With "save" and "save-2" taken, n reaches 3 and "save-3" is made.
std::string make_new_directory(Os& os, const std::string& path, bool suffix_when_taken) {
    for (int n = 1;; ++n) {
        std::string candidate = n == 1 ? path : path + "-" + std::to_string(n);
        if (os.mkdir(candidate, 0777) == 0) return candidate;
        // Only a taken name is worth another number: any other error, such as a missing parent,
        // would come back for each one.
        if (errno != EEXIST || !suffix_when_taken) {
            raise_os_error(errno, FileOperation::make_directory, candidate);
        }
    }
}

namespace {

void write_checked_copy(Os& os, const std::string& file, const std::string& directory,
                        const Text& bytes, const FileStatus& status) {
    std::string copy = directory + "/" + file_name_of(file);
    write_new_file(os, copy, bytes, &status);
    if (!file_holds(os, copy, bytes)) raise_error(ErrorCode::device_io_error);
}

}  // namespace

Text copy_into(Os& os, const std::string& file, const std::string& directory) {
    FileStatus status = file_status(os, file);
    Text original = read_whole_file(os, file);
    write_checked_copy(os, file, directory, original, status);
    return original;
}

bool copy_as_read_into(Os& os, const std::string& file, const std::string& directory,
                       Text& as_read) {
    FileStatus status = file_status(os, file);
    // When the file has changed, copy_into starts afresh with a new status and new bytes, so the
    // status taken above goes unused.
    if (!file_holds(os, file, as_read)) {
        as_read = copy_into(os, file, directory);
        return false;
    }
    write_checked_copy(os, file, directory, as_read, status);
    return true;
}

bool move_into(Os& os, const std::string& file, const std::string& directory) {
    if (os.rename(file, directory + "/" + file_name_of(file)) == 0) return true;
    // These errors mean that a rename is not possible here though a copy may be; others are
    // raised.
    if (errno == EXDEV || errno == EACCES || errno == EPERM) return false;
    raise_os_error(errno, FileOperation::rename, file);
}

void move_or_copy_into(Os& os, const std::string& file, const std::string& directory) {
    if (!move_into(os, file, directory)) {
        copy_into(os, file, directory);
        // The copy's name must be durable before the original is deleted, or a crash could lose
        // both.
        sync_directory(os, directory);
        remove_file(os, file);
        return;
    }
    // The new name is durable before the old one's loss can be.
    sync_directory(os, directory);
}

void replace_file(Os& os, const std::string& path, const Text& bytes) {
    std::string draft = path + ".new";
    // Clears a draft left from before; having none is the usual case.
    if (os.unlink(draft) != 0 && errno != ENOENT) {
        raise_os_error(errno, FileOperation::delete_file, draft);
    }
    write_new_file(os, draft, bytes);
    // The draft lies in the target's directory, so the rename stays within it and swaps old for
    // new in one step.
    if (os.rename(draft, path) != 0) raise_os_error(errno, FileOperation::rename, path);
    sync_directory(os, directory_of(path));
}

}  // namespace lura
