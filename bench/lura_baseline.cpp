// The baseline as a process of its own, beside a program's whole run:
//   lura_baseline ROOT OUTPUTS [-r NAME]... [-d NAME]...
// reads the inputs named with -r, writes every file of the directory
// OUTPUTS into ROOT, and deletes the inputs named with -d.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/baseline_work.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 3) {
        std::cerr << "usage: lura_baseline ROOT OUTPUTS [-r NAME]... [-d NAME]...\n";
        return 2;
    }
    lura::bench::Work work;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "-r") work.reads.push_back(argv[i + 1]);
        if (flag == "-d") work.deletes.push_back(argv[i + 1]);
    }
    for (const auto& entry : fs::directory_iterator(argv[2])) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        work.writes[entry.path().filename().string()] = bytes.str();
    }
    try {
        lura::bench::do_baseline_work(work, argv[1]);
    } catch (const std::exception& failure) {
        std::cerr << "lura_baseline: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
