// The upgrade's baseline as a process of its own, beside a whole run of
// lura-data upgrade:
//   lura_data_baseline DATA BACKUP OUTPUTS [-r NAME]... [-d NAME]...
// reads the inputs named with -r from DATA and copies them into the new
// directory BACKUP with the record OUTPUTS/lura-backup.json, writes the
// other files of OUTPUTS into DATA, and deletes the inputs named with -d.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/upgrade_baseline.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 4) {
        std::cerr << "usage: lura_data_baseline DATA BACKUP OUTPUTS [-r NAME]... [-d NAME]...\n";
        return 2;
    }
    lura::bench::UpgradeBaseline work;
    for (int i = 4; i + 1 < argc; i += 2) {
        std::string flag = argv[i];
        if (flag == "-r") work.inputs.push_back(argv[i + 1]);
        if (flag == "-d") work.deletes.push_back(argv[i + 1]);
    }
    try {
        std::vector<std::unique_ptr<lura::bench::ReadFile>> outputs;
        for (const auto& entry : fs::directory_iterator(argv[3])) {
            outputs.push_back(std::make_unique<lura::bench::ReadFile>(entry.path()));
            std::string name = entry.path().filename().string();
            if (name == "lura-backup.json") {
                work.record = outputs.back()->bytes();
            } else {
                work.converted[name] = outputs.back()->bytes();
            }
        }
        lura::bench::Files read;
        lura::bench::do_upgrade_baseline(work, argv[1], argv[2], read);
    } catch (const std::exception& failure) {
        std::cerr << "lura_data_baseline: " << failure.what() << "\n";
        return 1;
    }
    return 0;
}
