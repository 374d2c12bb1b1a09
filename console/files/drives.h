// Drive letters mapped onto Linux directories, and the current drive and the
// current directory of each drive.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lura {

// A drive configuration the program cannot start with.
class DriveConfigurationError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class Drives {
  public:
    // LURA_DRIVE_A to LURA_DRIVE_Z from the environment (relative roots count
    // from the starting directory); C: is the starting directory when
    // LURA_DRIVE_C is unset. The starting drive is the one whose root holds
    // the starting directory most deeply.
    // A variable that names no directory (a floppy directory mistyped, say)
    // still maps its drive and leaves a note; one that names a directory
    // that cannot be used (a link loop, a path too long, no permission to
    // enter it) is a DriveConfigurationError.
    static Drives from_environment(const std::string& starting_directory);
    // The process's current directory; a DriveConfigurationError when it
    // cannot be found (deleted since the shell entered it).
    static std::string starting_directory();
    // For tests: the given roots (absolute Linux paths), starting on drive
    // `start` at its root.
    static Drives with_roots(const std::vector<std::pair<char, std::string>>& roots, char start);

    bool is_mapped(char letter) const;
    const std::string& root(char letter) const;  // no trailing slash
    char current_drive() const { return current_; }
    void set_current_drive(char letter);
    // The current directory of a drive: the Linux names of its components
    // below the root.
    const std::vector<std::string>& current_directory(char letter) const;
    void set_current_directory(char letter, std::vector<std::string> components);
    // "LURA_DRIVE_A names no directory: /home/writer/flopy (No such file or
    // directory)", one line per such variable.
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    struct Drive {
        std::optional<std::string> root;
        std::vector<std::string> directory;
    };
    Drive& drive(char letter);
    const Drive& drive(char letter) const;

    std::array<Drive, 26> drives_{};
    char current_ = 'C';
    std::vector<std::string> notes_;
};

}  // namespace lura
