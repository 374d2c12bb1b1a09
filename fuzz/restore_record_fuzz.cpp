// lura-data restore of a backup whose record (lura-backup.json) and files
// are cut from the fuzzer's bytes, over a data directory cut from them too,
// without and then with --force. "@DIR@" in the record stands for the data
// directory's path. Whatever the record names, restore reads and writes only
// the data directory and the backup, and a side directory beside the data
// directory; it changes the data directory only when it succeeds, and then
// the data files there are exactly those of the record, as it recorded them.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/backup_record.h"
#include "fuzz/fuzz_checks.h"
#include "lura-data/commands/commands.h"
#include "lura-data/tool.h"

namespace lura::fuzz {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> names = {
    "backup/lura-backup.json",
    "backup/POEM6.DAT",
    "backup/PUB.DAT",
    "backup/NAME.DAT",
    "backup/POEM.DAT",
    "data/POEM6.DAT",
    "data/PUB.DAT",
    "data/STAT.DAT",
    "data/poem.dat",
    "backup/x",
    "x",
};

// The files below data/, the writer lock aside.
Files data_files(const Files& tree) {
    Files files;
    for (const auto& [name, bytes] : tree) {
        if (name.starts_with("data/") && name != "data/" && name != "data/lura-writer.lock") {
            files[name.substr(5)] = bytes;
        }
    }
    return files;
}

int restore(Os& os, const fs::path& drive_c, bool force) {
    std::ostringstream out;
    std::ostringstream err;
    Tool tool{os, out, err};
    std::vector<std::string> arguments = {"lura-data", "restore", (drive_c / "backup").string(),
                                          (drive_c / "data").string()};
    if (force) arguments.push_back("--force");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    return run_tool(tool, static_cast<int>(argv.size()), argv.data());
}

// The record with the data directory's path put in for "@DIR@".
std::string record_for(std::string record, const fs::path& drive_c) {
    std::string directory = (drive_c / "data").string();
    for (size_t at = record.find("@DIR@"); at != std::string::npos;
         at = record.find("@DIR@", at + directory.size())) {
        record.replace(at, 5, directory);
    }
    return record;
}

void check_restore(const Files& before, bool force) {
    int status = -1;
    std::string record_text;
    Files after = run_on_drive_c(
        before,
        [&](Os& os, const fs::path& drive_c) {
            record_text = record_for(before.at("backup/lura-backup.json"), drive_c);
            std::ofstream(drive_c / "backup/lura-backup.json", std::ios::binary) << record_text;
            status = restore(os, drive_c, force);
            return status;
        },
        2);
    require(after.count("x") && after.at("x") == before.at("x"), "x beside the backup stays");
    require(after.count("backup/lura-backup.json") > 0, "the backup stays");
    for (const auto& [name, bytes] : after) {
        bool inside = name.starts_with("data/") || name.starts_with("backup/") ||
                      name.find(".set-aside-") != std::string::npos || name == "x";
        require(inside, "nothing is made outside the data directory and the backup (" + name + ")");
    }
    if (status != 0) {
        require(data_files(after) == data_files(before), "a refused restore changes nothing");
        return;
    }
    BackupRecord record = decode_backup_record(record_text);
    Files restored = data_files(after);
    for (const auto& [dos_name, file] : record.files) {
        auto there = restored.find(file.name);
        require(
            there != restored.end() && checksum_like(file.checksum, there->second) == file.checksum,
            file.name + " is as the record has it");
    }
}

}  // namespace
}  // namespace lura::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lura::fuzz;
    Files before = cut_files(data, size, names);
    // Always there: a directory for the data, and a file beside the backup
    // that a record naming "../x" would reach.
    before.try_emplace("data/NOTES.TXT", "notes");
    before.try_emplace("x", "beside");
    before.try_emplace("backup/lura-backup.json", "");
    for (bool force : {false, true}) check_restore(before, force);
    return 0;
}
