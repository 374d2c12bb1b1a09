#include "tests/support/test_system.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace lura::test {

namespace fs = std::filesystem;

TempDrives::TempDrives(const std::string& letters, const fs::path& parent) : letters_(letters) {
    fs::path in = parent.empty() ? fs::temp_directory_path() : parent;
    std::string pattern = (in / "lura-test-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    if (!made) throw std::runtime_error("mkdtemp failed");
    base_ = made;
    for (char letter : letters_) fs::create_directory(base_ / std::string(1, letter));
}

TempDrives::~TempDrives() {
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

fs::path TempDrives::root(char letter) const { return base_ / std::string(1, letter); }

Drives TempDrives::drives(char start) const {
    std::vector<std::pair<char, std::string>> roots;
    for (char letter : letters_) roots.emplace_back(letter, root(letter).string());
    return Drives::with_roots(roots, start);
}

void TempDrives::write_file(char letter, const std::string& relative,
                            const std::string& bytes) const {
    fs::path path = root(letter) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDrives::read_file(char letter, const std::string& relative) const {
    std::ifstream in(root(letter) / relative, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool TempDrives::exists(char letter, const std::string& relative) const {
    return fs::exists(root(letter) / relative);
}

std::map<std::string, std::string> TempDrives::snapshot(char letter) const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root(letter))) {
        if (!entry.is_regular_file()) continue;
        std::string relative = entry.path().lexically_relative(root(letter)).string();
        files[relative] = read_file(letter, relative);
    }
    return files;
}

bool is_open(RecordFiles& records, int channel) {
    try {
        records.map_fields(channel, {});
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

}  // namespace lura::test
