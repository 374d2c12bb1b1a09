// Without libFuzzer: runs a target on each file named, and on each file in
// each directory named, so that the seeds and the inputs of every crash
// found are tests of the ordinary build.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fs = std::filesystem;

namespace {

void run_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        fs::path named = argv[i];
        if (!fs::is_directory(named)) {
            if (!fs::exists(named)) continue;
            run_file(named);
            ++inputs;
            continue;
        }
        std::set<fs::path> files;
        for (const auto& entry : fs::directory_iterator(named)) {
            if (entry.is_regular_file()) files.insert(entry.path());
        }
        for (const fs::path& file : files) {
            run_file(file);
            ++inputs;
        }
    }
    std::printf("%d inputs, no rule broken\n", inputs);
    return inputs > 0 ? 0 : 1;
}
