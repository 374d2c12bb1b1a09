// The file work of a backup, for every program that makes or puts back one:
// a new directory for it, copies that keep their originals' permission bits
// and modification times, moves that fall back to copies, and a file
// replaced whole. A failure raises the run-time error of the call that
// failed.
#pragma once

#include <string>

#include "console/files/os.h"
#include "console/text/text.h"

namespace lura {

// Makes a new directory at the path; where that name is taken and
// `suffix_when_taken`, at the path followed by -2, -3, ... instead. The
// path made.
std::string make_new_directory(Os& os, const std::string& path, bool suffix_when_taken);

// Copies the file into the directory under the same name, keeping its
// permission bits and modification time; the copy is durable, read back and
// compared with the original. The bytes copied.
Text copy_into(Os& os, const std::string& file, const std::string& directory);
// The same, made from `as_read`, the bytes the file was read as before,
// where it holds them still: it is compared with them as it is read, not
// read whole again. Whether it held them; where it did not, `as_read`
// becomes the bytes copied.
bool copy_as_read_into(Os& os, const std::string& file, const std::string& directory,
                       Text& as_read);

// Moves the file into the directory under the same name. False, with
// nothing changed, where a move cannot be made there (another file system,
// no permission): the caller copies instead.
bool move_into(Os& os, const std::string& file, const std::string& directory);

// Moves the file, or where it cannot be moved copies it and then deletes the
// original.
void move_or_copy_into(Os& os, const std::string& file, const std::string& directory);

// Replaces the file whole: the bytes are made durable under another name,
// renamed over it and the rename made durable.
void replace_file(Os& os, const std::string& path, const Text& bytes);

}  // namespace lura
