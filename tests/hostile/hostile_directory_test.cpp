// Each program in a directory where one data-file name is taken by an entry
// a hostile user or a damaged disk may leave there: a second spelling, a
// dangling link (one leading out of the directory too), a link loop, a FIFO, a directory, an
// unreadable file, a file of 0 or 1 bytes or ending inside a record, or a header of -32768, -1 or
// 32767. Whatever the entry, the run ends (no crash, no hang) on one of its screens, the entry is
// left as it was, and no file goes unless the file that replaces it is there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "migrate51/migr51.h"
#include "migrate60/migr60.h"
#include "setup/lurai.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/headless_console.h"
#include "tests/support/temporary_files_in_memory.h"
#include "tests/support/test_system.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;

// Each run syncs its files, over a hundred directories.
const auto* const in_memory = ::testing::AddGlobalTestEnvironment(new TemporaryFilesInMemory);

struct DataFile {
    const char* name;
    int record_length;
};

struct Program {
    const char* name;
    std::vector<DataFile> data_files;
    Files starting_set;
    // A file of the starting set may go only where this one is there; a
    // draft's name, only where its output is (it was a leftover of a run).
    std::map<std::string, std::string> successors;
    Text keys;
    std::function<int(System&)> run;
};

std::vector<Program> programs() {
    const Text settings = lurai_test::settings_record("BPA", 0, "N0000000");
    migr51_test::DataSet set50 = migr51_test::sample_data_set();
    return {
        {"LURAI option E",
         {{"POEM6.DAT", 92},
          {"PUB.DAT", 63},
          {"PUBAMP6.DAT", 235},
          {"STAT.DAT", 6},
          {"REMIND.DAT", 69}},
         {{"NAME.DAT", settings}},
         {},
         "EYxx",
         [](System& sys) {
             Lurai lurai(sys);
             return sys.run([&] { start_up(lurai); });
         }},
        {"MIGR5-1",
         {{"POEM.DAT", 63},
          {"PUB.DAT", 63},
          {"PUBAMP.DAT", 170},
          {"STATUS.DAT", 6},
          {"POEMS.TMP", 70},
          {"PUBSAMP.TMP", 200},
          {"STAT.TMP", 6},
          {"PUBSAMP.DAT", 200}},
         {{"POEM.DAT", migr51_test::poem_dat(set50)},
          {"PUB.DAT", migr51_test::pub_dat(set50)},
          {"PUBAMP.DAT", migr51_test::pubamp_dat(set50)},
          {"STATUS.DAT", migr51_test::status_dat(set50)}},
         {{"POEM.DAT", "POEMS.DAT"},
          {"PUBAMP.DAT", "PUBSAMP.DAT"},
          {"STATUS.DAT", "STAT.DAT"},
          {"POEMS.TMP", "POEMS.DAT"},
          {"PUBSAMP.TMP", "PUBSAMP.DAT"},
          {"STAT.TMP", "STAT.DAT"}},
         "    ",
         [](System& sys) {
             Migr51 migr51(sys);
             return sys.run([&] { conversion_run(migr51); });
         }},
        {"MIGR6-0",
         {{"PUB.DAT", 63},
          {"PUBSAMP.DAT", 200},
          {"POEMS.DAT", 70},
          {"STAT.DAT", 6},
          {"PUBAMP6.TMP", 235},
          {"POEM6.TMP", 92},
          {"PUBAMP6.DAT", 235},
          {"POEM6.DAT", 92}},
         Release51Set().files(),
         {{"PUBSAMP.DAT", "PUBAMP6.DAT"},
          {"POEMS.DAT", "POEM6.DAT"},
          {"PUBAMP6.TMP", "PUBAMP6.DAT"},
          {"POEM6.TMP", "POEM6.DAT"}},
         "    ",
         [](System& sys) {
             Migr60 migr60(sys);
             return sys.run([&] { conversion_run(migr60); });
         }},
    };
}

// Opens of one path fail as a file the user may not read does: as root,
// the permission bits cannot say so.
class UnreadableFile : public ForwardingOs {
  public:
    UnreadableFile(Os& next, std::string path) : ForwardingOs(next), path_(std::move(path)) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        if (path != path_) return ForwardingOs::open(path, flags, mode);
        errno = EACCES;
        return -1;
    }

  private:
    std::string path_;
};

// What is at a path, enough to tell that it was left as it was.
std::string fingerprint(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return "nothing";
    if (S_ISLNK(info.st_mode)) return "link to " + fs::read_symlink(path).string();
    if (S_ISFIFO(info.st_mode)) return "fifo";
    if (S_ISDIR(info.st_mode)) {
        std::string entries = "directory:";
        for (const auto& entry : fs::directory_iterator(path)) {
            entries += " " + entry.path().filename().string();
        }
        return entries;
    }
    return "file of " + std::to_string(info.st_size) + " bytes";
}

// The regular files of the directory (links followed) with their bytes;
// entries that cannot be stat'ed are not files.
Files regular_files(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::error_code error;
        if (!fs::is_regular_file(entry.path(), error)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

Text with_header(Text bytes, int16_t header) {
    bytes.resize(std::max<size_t>(bytes.size(), 2), '\0');
    return encode_int16(header) + bytes.substr(2);
}

struct Hostile {
    const char* what;
    // Puts the entry in place of the file (its bytes, when it is in the set);
    // the path whose entry must be left as it was, if any.
    std::function<std::string(const fs::path& directory, const DataFile& file, const Text* bytes)>
        make;
    bool unreadable = false;
};

// Writes the file; no entry of its own to keep.
std::string write(const fs::path& path, const Text& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return {};
}

std::string lower_case(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

const std::vector<Hostile> hostile_entries = {
    {"a second spelling",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         write(d / f.name, bytes ? *bytes : Text(2 * f.record_length, 'u'));
         std::string twin = lower_case(f.name);
         write(d / twin, Text(3 * f.record_length, 't'));
         return twin;
     }},
    {"a dangling link",
     [](const fs::path& d, const DataFile& f, const Text*) {
         fs::create_symlink("NOWHERE.DAT", d / f.name);
         return std::string(f.name);
     }},
    {"a link to nothing outside the directory",
     [](const fs::path& d, const DataFile& f, const Text*) {
         fs::create_symlink(d.parent_path() / "outside" / f.name, d / f.name);
         return std::string(f.name);
     }},
    {"a link loop",
     [](const fs::path& d, const DataFile& f, const Text*) {
         fs::create_symlink("LOOP.DAT", d / f.name);
         fs::create_symlink(f.name, d / "LOOP.DAT");
         return std::string(f.name);
     }},
    {"a FIFO",
     [](const fs::path& d, const DataFile& f, const Text*) {
         ::mkfifo((d / f.name).c_str(), 0666);
         return std::string(f.name);
     }},
    {"a directory",
     [](const fs::path& d, const DataFile& f, const Text*) {
         fs::create_directory(d / f.name);
         write(d / f.name / "INSIDE.DAT", "inside");
         return std::string(f.name);
     }},
    {"an unreadable file",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         write(d / f.name, bytes ? *bytes : Text(f.record_length, 'r'));
         return std::string(f.name);
     },
     true},
    {"a file of 0 bytes",
     [](const fs::path& d, const DataFile& f, const Text*) { return write(d / f.name, ""); }},
    {"a file of 1 byte",
     [](const fs::path& d, const DataFile& f, const Text*) { return write(d / f.name, "\x01"); }},
    {"a file ending inside a record",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         Text cut = bytes ? *bytes : Text(3 * f.record_length, 'm');
         cut.resize(cut.size() > static_cast<size_t>(f.record_length / 2)
                        ? cut.size() - static_cast<size_t>(f.record_length / 2)
                        : 1);
         return write(d / f.name, cut);
     }},
    {"a header of -32768",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         return write(d / f.name, with_header(bytes ? *bytes : Text(f.record_length, ' '), -32768));
     }},
    {"a header of -1",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         return write(d / f.name, with_header(bytes ? *bytes : Text(f.record_length, ' '), -1));
     }},
    {"a header of 32767",
     [](const fs::path& d, const DataFile& f, const Text* bytes) {
         return write(d / f.name, with_header(bytes ? *bytes : Text(f.record_length, ' '), 32767));
     }},
};

void PrintTo(const Program& program, std::ostream* out) { *out << program.name; }

// The program run on drive C: at the directory, with its keys; the named
// file unreadable when asked.
int run_in(const Program& program, const fs::path& directory, bool unreadable_file,
           const std::string& name = {}) {
    PosixOs real;
    UnreadableFile unreadable(real, (directory / name).string());
    Os& os = unreadable_file ? static_cast<Os&>(unreadable) : real;
    HeadlessConsole console;
    console.keys(program.keys);
    FixedClock clock;
    System sys(program.name, console, os, Drives::with_roots({{'C', directory.string()}}, 'C'),
               clock);
    return program.run(sys);
}

class HostileDirectoryTest : public testing::TestWithParam<Program> {};

TEST_P(HostileDirectoryTest, TheRunEndsAndLeavesTheEntryAndLosesNoFile) {
    const Program& program = GetParam();
    {
        SCOPED_TRACE("the starting set as it is");
        TempDrives drives("C");
        for (const auto& [name, contents] : program.starting_set) {
            drives.write_file('C', name, contents);
        }
        EXPECT_EQ(run_in(program, drives.root('C'), false), 0);
        EXPECT_NE(regular_files(drives.root('C')), program.starting_set);
    }
    for (const DataFile& file : program.data_files) {
        for (const Hostile& hostile : hostile_entries) {
            SCOPED_TRACE(std::string(file.name) + " is " + hostile.what);
            TempDrives drives("C");
            const fs::path directory = drives.root('C');
            Files start = program.starting_set;
            auto in_set = start.find(file.name);
            const Text* bytes = in_set == start.end() ? nullptr : &in_set->second;
            Text kept = bytes ? *bytes : Text{};
            for (const auto& [name, contents] : start) {
                if (name != file.name) drives.write_file('C', name, contents);
            }
            std::string left_alone = hostile.make(directory, file, bytes ? &kept : nullptr);
            std::string before = left_alone.empty() ? "" : fingerprint(directory / left_alone);
            Files files_before = regular_files(directory);

            int status = run_in(program, directory, hostile.unreadable, file.name);

            EXPECT_TRUE(status == 0 || status == 1) << status;
            if (!left_alone.empty()) {
                EXPECT_EQ(fingerprint(directory / left_alone), before) << left_alone;
                if (files_before.count(left_alone)) {
                    EXPECT_EQ(regular_files(directory)[left_alone], files_before[left_alone]);
                }
            }
            EXPECT_FALSE(fs::exists(directory.parent_path() / "outside"));
            Files after = regular_files(directory);
            for (const auto& [name, contents] : files_before) {
                if (after.count(name) || name == left_alone) continue;
                auto successor = program.successors.find(name);
                EXPECT_TRUE(successor != program.successors.end() && after.count(successor->second))
                    << name << " is gone without a file in its place";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, HostileDirectoryTest, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<Program>& info) {
                             std::string name;
                             for (char c : std::string(info.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace lura::test
