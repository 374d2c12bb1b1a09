#include "console/screen/background_erase.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace lura {

namespace {

bool set(const char* variable) { return variable != nullptr && *variable != '\0'; }

// Beside the directory of the binary: share/lura/terminfo.
std::string own_terminal_types() {
    std::error_code error;
    std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return (binary.parent_path().parent_path() / "share/lura/terminfo").string();
}

// TERMINFO_DIRS with the program's own types before the others, for the
// start of curses only: commands the program runs see the user's.
class OwnTypesFirst {
  public:
    OwnTypesFirst() {
        const char* before = std::getenv("TERMINFO_DIRS");
        if (before != nullptr) before_ = before;
        // An empty part stands for the system's own directories.
        std::string dirs = own_terminal_types() + ":" + before_.value_or("");
        setenv("TERMINFO_DIRS", dirs.c_str(), 1);
    }
    ~OwnTypesFirst() {
        if (before_) {
            setenv("TERMINFO_DIRS", before_->c_str(), 1);
        } else {
            unsetenv("TERMINFO_DIRS");
        }
    }
    OwnTypesFirst(const OwnTypesFirst&) = delete;
    OwnTypesFirst& operator=(const OwnTypesFirst&) = delete;

  private:
    std::optional<std::string> before_;
};

}  // namespace

std::string background_erasing_type(const char* term, const char* tmux, const char* sty) {
    if (term == nullptr) return {};
    std::string_view type = term;
    bool in_tmux = type.starts_with("tmux") || (set(tmux) && !set(sty));
    if (!in_tmux) return {};
    for (std::string_view known : {"tmux", "tmux-256color", "screen", "screen-256color"}) {
        if (type == known) return std::string(type) + "-bce";
    }
    return {};
}

SCREEN* new_background_erasing_terminal() {
    std::string type =
        background_erasing_type(std::getenv("TERM"), std::getenv("TMUX"), std::getenv("STY"));
    if (type.empty()) return nullptr;
    OwnTypesFirst own_types;
    return newterm(type.c_str(), stdout, stdin);
}

}  // namespace lura
