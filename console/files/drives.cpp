/*
 * Turns the LURA_DRIVE_ variables into a table of 26 slots, one for each letter, that holds a root
 * and the components of a current directory below it. from_environment makes the starting
 * directory canonical first, because relative roots and the choice of the starting drive both
 * depend on it. Roots that exist are made canonical as well, so that they can be compared with it
 * component by component. The accessors index the table unchecked: the letter must be A to Z in
 * either case, and root() needs a drive for which is_mapped is true.
 */
#include "console/files/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "console/text/quoting.h"

namespace lura {

namespace {

// Clearing bit 0x20 folds an ASCII letter to upper case: 'c' (0x63) becomes 'C' (0x43) and gives
// 2. Anything but a letter gives an index outside 0 to 25.
int index_of(char letter) { return (letter & ~0x20) - 'A'; }

bool is_drive_letter(char letter) {
    char upper = static_cast<char>(letter & ~0x20);
    return upper >= 'A' && upper <= 'Z';
}

std::string normal_path(const std::filesystem::path& path) {
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The components of `path` below `root`, or nullopt when it is not inside.
std::optional<std::vector<std::string>> components_below(const std::string& root,
                                                         const std::string& path) {
    // With the root /home/w, the path /home/w/docs gives "docs", /home/w gives "." and so an empty
    // list, and /home/x gives "../x", which the loop refuses. The result is empty when one path is
    // absolute and the other is not.
    std::filesystem::path relative = std::filesystem::path(path).lexically_relative(root);
    if (relative.empty()) return std::nullopt;
    std::vector<std::string> components;
    for (const auto& part : relative) {
        if (part == "..") return std::nullopt;
        if (part != "." && !part.empty()) components.push_back(part.string());
    }
    return components;
}

// The directory as a canonical path, or the reason it cannot be used.
std::string usable_directory(const std::string& path, const std::string& what) {
    std::error_code error;
    std::filesystem::path canonical = std::filesystem::canonical(path, error);
    if (error) throw DriveConfigurationError(what + " cannot be used: " + error.message());
    if (::access(canonical.c_str(), X_OK) != 0) {
        throw DriveConfigurationError(what + " cannot be entered: " + std::strerror(errno));
    }
    return normal_path(canonical);
}

// The root that a drive variable names: a directory, or a note that it
// names none.
std::string drive_root(const std::string& variable, const std::string& path,
                       std::vector<std::string>& notes) {
    struct stat info {};
    // stat follows links, so a link to a directory counts as one. Anything else that exists is
    // given ENOTDIR, to share the branch for a missing name.
    int err = ::stat(path.c_str(), &info) == 0 ? (S_ISDIR(info.st_mode) ? 0 : ENOTDIR) : errno;
    if (err == ENOENT || err == ENOTDIR) {
        notes.push_back(variable + " names no directory: " + quoted_path(path) + " (" +
                        std::strerror(err) + ")");
        return path;
    }
    if (err != 0) {
        throw DriveConfigurationError(variable + " names " + quoted_path(path) +
                                      ", which cannot be used: " + std::strerror(err));
    }
    return usable_directory(path, variable + " names " + quoted_path(path) + ", which");
}

}  // namespace

std::string Drives::starting_directory() {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (!error) return current.string();
    const char* shell_directory = std::getenv("PWD");
    // PWD only makes the message clearer; it is not used as the directory.
    throw DriveConfigurationError("the current directory" +
                                  (shell_directory ? " " + quoted_path(shell_directory) : "") +
                                  " cannot be found: " + error.message());
}

Drives Drives::from_environment(const std::string& starting_directory) {
    namespace fs = std::filesystem;
    Drives drives;
    std::string start = usable_directory(
        starting_directory, "the current directory " + quoted_path(starting_directory) + ", which");
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        std::string variable = std::string("LURA_DRIVE_") + letter;
        const char* value = std::getenv(variable.c_str());
        // An empty value counts as unset, so an empty LURA_DRIVE_C still leaves C: on the starting
        // directory.
        if (value && *value) {
            fs::path root = value;
            if (root.is_relative()) root = fs::path(start) / root;
            drives.drive(letter).root = drive_root(variable, normal_path(root), drives.notes_);
        } else if (letter == 'C') {
            drives.drive(letter).root = start;
        }
    }
    // The deepest root that holds the starting directory; on equal depth the
    // first letter.
    std::optional<char> best;
    size_t best_depth = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        const auto& root = drives.drive(letter).root;
        if (!root) continue;
        auto below = components_below(*root, start);
        if (!below) continue;
        fs::path root_path = *root;  // one path: iterators of two temporaries do not meet
        // The leading / counts as a component: /home has depth 2 and /home/w depth 3, so with both
        // mapped /home/w/docs starts on the drive of /home/w.
        size_t depth = std::distance(root_path.begin(), root_path.end());
        if (!best || depth > best_depth) {
            best = letter;
            best_depth = depth;
        }
    }
    if (!best) {
        // This needs LURA_DRIVE_C to be set, since otherwise C: has the starting directory itself
        // as its root.
        throw DriveConfigurationError(
            "the directory " + start +
            " is not on any drive mapped by LURA_DRIVE_A to LURA_DRIVE_Z");
    }
    drives.current_ = *best;
    drives.drive(*best).directory = *components_below(*drives.drive(*best).root, start);
    return drives;
}

Drives Drives::with_roots(const std::vector<std::pair<char, std::string>>& roots, char start) {
    Drives drives;
    for (const auto& [letter, root] : roots) drives.drive(letter).root = normal_path(root);
    drives.current_ = static_cast<char>(start & ~0x20);
    return drives;
}

Drives::Drive& Drives::drive(char letter) { return drives_[index_of(letter)]; }
const Drives::Drive& Drives::drive(char letter) const { return drives_[index_of(letter)]; }

bool Drives::is_mapped(char letter) const {
    // The letter is tested first, since drive() would index outside the table for other
    // characters.
    return is_drive_letter(letter) && drive(letter).root.has_value();
}

const std::string& Drives::root(char letter) const { return *drive(letter).root; }

void Drives::set_current_drive(char letter) { current_ = static_cast<char>(letter & ~0x20); }

const std::vector<std::string>& Drives::current_directory(char letter) const {
    return drive(letter).directory;
}

void Drives::set_current_directory(char letter, std::vector<std::string> components) {
    drive(letter).directory = std::move(components);
}

}  // namespace lura
