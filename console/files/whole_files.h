// Whole files read and written through the Os seam by their Linux paths, for
// the copies that a backup and a restore make. A failure raises the run-time
// error of the call that failed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/files/os.h"
#include "console/text/text.h"

namespace lura {

Text read_whole_file(Os& os, const std::string& path);
// Whether the file holds the bytes and nothing more, read a part at a time
// and compared as it is read.
bool file_holds(Os& os, const std::string& path, std::string_view bytes);
// Creates the file, which must not exist yet, and makes its bytes durable;
// with `like`, it takes that file's permission bits and modification time.
void write_new_file(Os& os, const std::string& path, const Text& bytes,
                    const FileStatus* like = nullptr);
// The status of the file, or the run-time error of a failed stat.
FileStatus file_status(Os& os, const std::string& path);
// Makes the entries of the directory durable.
void sync_directory(Os& os, const std::string& path);
void remove_file(Os& os, const std::string& path);
void make_directory(Os& os, const std::string& path);
bool is_directory(Os& os, const std::string& path);

}  // namespace lura
