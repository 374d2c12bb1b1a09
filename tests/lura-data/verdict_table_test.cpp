// One verdict on each set from every subcommand: on every state that MIGR5-1,
// MIGR6-0 or lura-data upgrade leaves when a failed call, a kill or a power
// cut stops it at one of its file operations, and on complete sets beside the entries
// of the hostile table under the drafts' names and second spellings of their
// files, info, check, upgrade, the backup's name and restore say what the
// classifier says of the entries there.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "console/files/writer_lock.h"
#include "lura-data/commands/upgrade.h"
#include "lura-data/data_set.h"
#include "lura-data/upgrade_plan.h"
#include "migrate51/migr51.h"
#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"
#include "tests/support/faulty_os.h"
#include "tests/support/test_system.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;
using lura_data_test::differing;
using lura_data_test::run_lura_data_on;
using lura_data_test::ToolResult;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A run on drive C: of the directory, to its end or to the fault.
using Writer = std::function<void(Os&, const TempDrives&)>;

void run_migr60_on(Os& os, const TempDrives& drives) { run_migr60(os, drives); }

// The upgrade itself, without the lock that the command line takes around
// it, whose removal a simulated crash would stop.
void run_upgrade_on(Os& os, const TempDrives& drives) {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in;
    Tool tool{os, out, err};
    UpgradeTerminal terminal{in, false, false};
    UpgradeOptions options;
    options.directory = drives.root('C').string();
    options.backup_directory = (drives.root('B') / "b").string();
    options.yes = true;
    upgrade_command(tool, options, terminal, 1'800'000'000);
}

Files release50_set() {
    TempDrives drives;
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    return drives.snapshot('C');
}

Files after(const Files& start, const Writer& writer) {
    TempDrives drives("CB");
    write_files(drives, start);
    PosixOs os;
    writer(os, drives);
    return drives.snapshot('C');
}

enum class Stop { failure, kill, power_cut };

// The files that the writer leaves, stopped by a failure or killed at each
// of its operations, or by a power cut after each of its syncs (which keeps
// only what was synced: no draft's name, which takes a sync of the
// directory).
std::set<Files> states_cut_short(const Files& start, const Writer& writer) {
    std::vector<FaultyOs::Operation> log;
    {
        TempDrives drives("CB");
        write_files(drives, start);
        PosixOs os;
        FaultyOs counting(os);
        writer(counting, drives);
        log = counting.log();
    }
    std::set<Files> states;
    for (const FaultyOs::Operation& operation : log) {
        for (Stop stop : {Stop::failure, Stop::kill, Stop::power_cut}) {
            if (stop == Stop::power_cut && operation.kind != "fsync") continue;
            TempDrives drives("CB");
            write_files(drives, start);
            PosixOs os;
            FaultyOs faulty(os);
            if (stop == Stop::failure) faulty.fail_at(operation.number, EIO);
            // A crash that puts back only drive B: (the upgrade's backups)
            // leaves the data directory as the run left it.
            if (stop == Stop::kill) faulty.crash_at(operation.number, {drives.root('B')});
            if (stop == Stop::power_cut) faulty.crash_at(operation.number + 1, {drives.root('C')});
            try {
                writer(faulty, drives);
            } catch (const SimulatedCrash&) {
            }
            Files files = drives.snapshot('C');
            // The lock of a run that was cut short is no file of the set.
            files.erase(WriterLock::file_name);
            states.insert(files);
        }
    }
    return states;
}

// The regular files below the directory, links not followed: a link loop
// among them is no file.
Files files_there(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        if (!fs::is_regular_file(entry.symlink_status())) continue;
        files[entry.path().lexically_relative(directory).string()] = file_bytes(entry.path());
    }
    return files;
}

std::string lower_case(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// An entry of the hostile table put in a directory under a name.
struct Hostile {
    const char* what;
    std::function<void(const fs::path& directory, const std::string& name)> make;
};

const Hostile hostile_entries[] = {
    {"a second spelling",
     [](const fs::path& d, const std::string& name) {
         std::ofstream(d / lower_case(name), std::ios::binary) << "t";
     }},
    {"a dangling link",
     [](const fs::path& d, const std::string& name) {
         fs::create_symlink("NOWHERE.DAT", d / name);
     }},
    {"a link loop",
     [](const fs::path& d, const std::string& name) {
         fs::create_symlink("LOOP.DAT", d / name);
         fs::create_symlink(name, d / "LOOP.DAT");
     }},
    {"a FIFO",
     [](const fs::path& d, const std::string& name) { ::mkfifo((d / name).c_str(), 0666); }},
    {"a directory",
     [](const fs::path& d, const std::string& name) { fs::create_directory(d / name); }},
    {"a file no conversion left",
     [](const fs::path& d, const std::string& name) {
         std::ofstream(d / name, std::ios::binary) << "stray";
     }},
    // The start of any conversion: a draft wherever its step's files are.
    {"a file of 0 bytes",
     [](const fs::path& d, const std::string& name) { std::ofstream(d / name, std::ios::binary); }},
};

struct State {
    std::string name;
    Files files;
    // The entry of the hostile table, and the name it has.
    const Hostile* hostile = nullptr;
    std::string under;
    bool cut_short_by_a_run = false;
};

fs::path backup_beside(const fs::path& directory) {
    for (const auto& entry : fs::directory_iterator(directory.parent_path())) {
        if (has(entry.path().filename().string(), "-backup-")) return entry.path();
    }
    return {};
}

// The planner borrows the files it is given: it gives them back as they
// were, and plans as it does from a copy of them.
void expect_files_given_back_by_the_planner(Os& os, const std::string& dir) {
    DataDirectory directory(os, dir);
    DataFiles files;
    try {
        files = directory.read_data_files();
    } catch (const DirectoryError&) {
        return;  // the upgrade refuses the set before it plans
    }
    std::vector<NamedEntry> entries = directory.entries();
    const DataFiles copy = files;
    UpgradePlan lent = plan_upgrade_of_lent(files, entries);
    UpgradePlan copied = plan_upgrade(copy, entries);
    EXPECT_TRUE(files == copy);
    EXPECT_EQ(lent.refusal, copied.refusal);
    EXPECT_TRUE(lent.result == copied.result);
    EXPECT_EQ(lent.drafts_left_alone, copied.drafts_left_alone);
    ASSERT_EQ(lent.steps.size(), copied.steps.size());
    for (size_t i = 0; i < lent.steps.size(); ++i) {
        EXPECT_EQ(step_description(lent.steps[i]), step_description(copied.steps[i]));
        EXPECT_TRUE(output_bytes(lent, lent.steps[i]) == output_bytes(copied, copied.steps[i]));
    }
}

void expect_one_verdict(const State& state) {
    SCOPED_TRACE(state.name);
    TempDrives drives("C");
    const fs::path directory = drives.root('C');
    write_files(drives, state.files);
    if (state.hostile) state.hostile->make(directory, state.under);
    const std::string dir = directory.string();
    Files before = files_there(directory);
    PosixOs os;
    SetVerdict verdict = read_data_set(os, dir).verdict;
    expect_files_given_back_by_the_planner(os, dir);

    ToolResult info = run_lura_data_on(os, {"info", "--json", dir});
    nlohmann::json document = nlohmann::json::parse(info.out);
    EXPECT_EQ(document["release"], verdict.release);
    EXPECT_EQ(document["meaning"].is_null() ? "" : document["meaning"].get<std::string>(),
              verdict.meaning);

    ToolResult check = run_lura_data_on(os, {"check", dir});
    for (const ConversionStep* step : verdict.drafts) {
        EXPECT_TRUE(has(check.out, std::string(step->draft) + ": note: the unfinished draft"))
            << check.out;
    }
    for (const std::string& draft : verdict.drafts_left_alone) {
        EXPECT_TRUE(has(check.out, draft + ": note: left alone")) << check.out;
        EXPECT_FALSE(has(check.out, draft + ": note: the unfinished draft")) << check.out;
    }
    for (const auto& [linux_name, dos_name] : verdict.twins) {
        EXPECT_TRUE(
            has(check.out, linux_name + ": note: left alone: a second spelling of " + dos_name))
            << check.out;
    }
    if (state.cut_short_by_a_run) {
        EXPECT_TRUE(verdict.drafts_left_alone.empty() && verdict.twins.empty()) << verdict.meaning;
    }

    ToolResult upgrade = run_lura_data_on(os, {"upgrade", "--yes", dir});
    if (is_release6_set(verdict)) {
        EXPECT_EQ(upgrade.status, 0) << upgrade.err;
        EXPECT_TRUE(has(upgrade.out, "is of release 6 already")) << upgrade.out;
        for (const std::string& draft : verdict.drafts_left_alone) {
            EXPECT_TRUE(has(upgrade.out, "Left alone: " + draft + ", which no conversion"))
                << upgrade.out;
        }
        EXPECT_EQ(differing(files_there(directory), before), "");
        return;
    }
    if (upgrade.status != 0) {
        // Only an entry in the way of the conversion stops it.
        EXPECT_FALSE(state.cut_short_by_a_run) << upgrade.err;
        EXPECT_TRUE(has(upgrade.err, "Nothing was changed")) << upgrade.err;
        // A draft that every other command takes for a conversion's is no
        // entry of the writer's to the upgrade.
        for (const ConversionStep* step : verdict.drafts) {
            EXPECT_FALSE(has(upgrade.err, std::string("under the name ") + step->draft))
                << upgrade.err;
        }
        EXPECT_EQ(differing(files_there(directory), before), "");
        return;
    }
    EXPECT_TRUE(has(upgrade.out, verdict.is_cut_short()
                                     ? "whose conversion had been cut short"
                                     : "release-" + verdict.release + " data set in"))
        << upgrade.out;
    fs::path backup = backup_beside(directory);
    EXPECT_TRUE(has(backup.filename().string(), ".release-" + verdict.release + "-backup-"))
        << backup;
    ToolResult restore = run_lura_data_on(os, {"restore", backup.string(), dir});
    EXPECT_EQ(restore.status, 0) << restore.err;
    EXPECT_TRUE(has(restore.out, "(release " + verdict.release + ")")) << restore.out;
    EXPECT_EQ(differing(files_there(directory), before), "");
}

struct Sets {
    Files release50 = release50_set();
    Files release51 = after(release50, migr51_test::run_migr51);
    Files release6 = after(release51, run_migr60_on);
};

// `drafts`: the writer's drafts, each of which some state holds (MIGR6-0's
// PUBAMP6.TMP beside the release-5.1 set among them).
void expect_one_verdict_on_every_state(const char* name, const Files& start, const Writer& writer,
                                       const std::set<std::string>& drafts) {
    int n = 0;
    std::set<std::string> drafts_seen;
    for (const Files& files : states_cut_short(start, writer)) {
        for (const std::string& draft : drafts) {
            if (files.count(draft)) drafts_seen.insert(draft);
        }
        expect_one_verdict(
            {std::string(name) + " state " + std::to_string(++n), files, nullptr, "", true});
        if (testing::Test::HasFailure()) return;
    }
    EXPECT_EQ(drafts_seen, drafts);
}

TEST(OneVerdict, OnEveryStateOfARunOfMigr51CutShort) {
    expect_one_verdict_on_every_state("migr5-1", Sets().release50, migr51_test::run_migr51,
                                      {"POEMS.TMP", "PUBSAMP.TMP", "STAT.TMP"});
}

TEST(OneVerdict, OnEveryStateOfARunOfMigr60CutShort) {
    expect_one_verdict_on_every_state("migr6-0", Sets().release51, run_migr60_on,
                                      {"PUBAMP6.TMP", "POEM6.TMP"});
}

TEST(OneVerdict, OnEveryStateOfAnUpgradeCutShort) {
    expect_one_verdict_on_every_state("upgrade", Sets().release50, run_upgrade_on,
                                      {"POEM6.TMP", "STAT.TMP", "PUBAMP6.TMP"});
}

// Under each draft's name an entry of the hostile table, a file of 5 bytes
// that starts no conversion or an empty one; and a second spelling of each
// file of the set.
TEST(OneVerdict, BesideTheHostileEntriesUnderTheDraftsNamesAndSecondSpellings) {
    Sets sets;
    for (const auto& [release, set] :
         {std::pair{"5.0", &sets.release50}, std::pair{"5.1", &sets.release51},
          std::pair{"6", &sets.release6}}) {
        for (const Hostile& hostile : hostile_entries) {
            for (const ConversionStep& step : conversion_steps) {
                expect_one_verdict(
                    {std::string("release ") + release + ", " + step.draft + " is " + hostile.what,
                     *set, &hostile, step.draft});
            }
        }
        for (const auto& [name, bytes] : *set) {
            expect_one_verdict(
                {std::string("release ") + release + ", a second spelling of " + name, *set,
                 &hostile_entries[0], name});
        }
    }
}

}  // namespace
}  // namespace lura::test
