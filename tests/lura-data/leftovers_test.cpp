// What killed exports and dry runs leave is removed by the next run where
// its name, its process (gone) and its contents prove it to be such a
// leftover; a file or directory that only looks like one stays.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;

// Plants leftovers of killed runs among look-alikes, runs the program once, and checks which names
// are gone. In both tests a table pairs each name and its contents with whether it must be
// removed. The process number in a name is that of a child already ended or of the running test
// itself, which stands for a run still at work.
void write(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The number of a process that has ended.
std::string gone_pid() {
    pid_t child = fork();
    // _exit leaves the child without running the exit handlers or flushing the buffers it copied
    // from the test.
    if (child == 0) _exit(0);
    // Until it is waited for, the ended child stays a zombie whose number still counts as a
    // process.
    waitpid(child, nullptr, 0);
    return std::to_string(child);
}

// The length is given because the text ends in a zero byte that belongs to it; without the length
// the string would stop at 15 bytes.
const std::string database_start("SQLite format 3\0", 16);
const std::string journal_start("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

TEST(Leftovers, AnExportRemovesTheDraftsOfKilledExports) {
    auto set = option_e_set();
    test::TempDrives out("B");
    fs::path database = out.root('B') / "lura.db";
    std::string gone = gone_pid();
    std::string also_gone = gone_pid();
    std::string alive = std::to_string(getpid());
    struct Case {
        std::string name;
        std::string bytes;
        bool removed;
    };
    // An empty draft is removed as well. A journal with other contents stays even though the draft
    // it is named after goes, and so does a draft of a database other than the one exported.
    const std::vector<Case> cases = {
        {"lura.db.part-" + gone, database_start + "pages", true},
        {"lura.db.part-" + gone + "-journal", journal_start + "records", true},
        {"lura.db.part-" + also_gone, "", true},
        {"lura.db.part-" + alive, database_start, false},
        {"lura.db.part-" + also_gone + "-journal", "the writer's notes", false},
        {"lura.db.part-x" + gone, database_start, false},
        {"other.db.part-" + gone, database_start, false},
    };
    for (const Case& c : cases) write(out.root('B') / c.name, c.bytes);
    ToolResult exported = run_lura_data(
        {"export", set->drives.root('C').string(), "--sqlite", database.string()}, out.root('B'));
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_TRUE(fs::exists(database));
    for (const Case& c : cases) EXPECT_EQ(fs::exists(out.root('B') / c.name), !c.removed) << c.name;
}

TEST(Leftovers, ADryRunRemovesTheDirectoriesOfKilledDryRuns) {
    test::TempDrives drives("CT");
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    fs::path temporary = drives.root('T');
    std::string gone = gone_pid();
    std::string alive = std::to_string(getpid());
    struct Case {
        std::string name;
        std::vector<std::string> files;
        bool removed;
    };
    // One unexpected file, or an unexpected subdirectory, keeps the whole directory. The last
    // numbers differ so that directories with the same process number do not share a name.
    const std::vector<Case> cases = {
        {"lura-data-dry-run-" + gone + "-1700000000",
         {"data/POEM.DAT", "data/poems.tmp", "backup/lura-backup.json.new", "backup/POEM.DAT"},
         true},
        {"lura-data-dry-run-" + gone + "-1700000000-2", {}, true},
        {"lura-data-dry-run-" + alive + "-1700000000", {"data/POEM.DAT"}, false},
        {"lura-data-dry-run-" + gone + "-1700000001", {"data/NOTES.TXT"}, false},
        {"lura-data-dry-run-" + gone + "-1700000002", {"work/POEM.DAT"}, false},
        {"lura-data-dry-run-" + gone + "-soon", {}, false},
    };
    for (const Case& c : cases) {
        fs::create_directories(temporary / c.name);
        for (const std::string& file : c.files) write(temporary / c.name / file, "bytes");
    }
    const char* before = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the text getenv returned; afterwards the pointer
    // only tells whether TMPDIR was set.
    std::string kept = before ? before : "";
    setenv("TMPDIR", temporary.c_str(), 1);
    ToolResult dry =
        run_lura_data({"upgrade", "--dry-run", drives.root('C').string()}, drives.root('C'));
    // Restored before the checks, so later tests in this process see the environment as it was,
    // with an unset TMPDIR unset again, not empty.
    if (before) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    EXPECT_EQ(dry.status, 0) << dry.err;
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temporary / c.name), !c.removed) << c.name;
}

}  // namespace
}  // namespace lura::lura_data_test
