// lura-data upgrade against the converters themselves: on the fixtures of
// their tests, on every state that a conversion cut short leaves, and with a
// fault at every file operation of its own, it gives the files of migr5-1 and
// then migr6-0, or changes nothing, and its backup puts the start back.
#include "lura-data/commands/upgrade.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "formats/backup_record.h"
#include "formats/conversion_steps.h"
#include "lura-data/commands/restore.h"
#include "migrate51/migr51.h"
#include "tests/lura-data/lura_data_run.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"
#include "tests/support/faulty_os.h"
#include "tests/support/temporary_files_in_memory.h"

namespace lura::test {
namespace {

namespace fs = std::filesystem;
using lura_data_test::differing;

constexpr std::time_t upgrade_time = 1'800'000'000;

// The matrices below sync thousands of files.
const auto* const in_memory = ::testing::AddGlobalTestEnvironment(new TemporaryFilesInMemory);
constexpr char manifest[] = "lura-backup.json";

Files release50_set() {
    TempDrives drives;
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    return drives.snapshot('C');
}

// The files after migr5-1 and then migr6-0, each run in-process to its end.
Files converted_by_both(const Files& start) {
    migr51_test::Migr51Run migr51;
    write_files(migr51.drives, start);
    migr51.console.keys(migr51_test::keys_of_a_run);
    EXPECT_EQ(migr51.run(), 0);
    PosixOs os;
    EXPECT_EQ(run_migr60(os, migr51.drives), 0);
    return migr51.files();
}

UpgradeOptions with_yes(bool yes = true) {
    UpgradeOptions options;
    options.yes = yes;
    return options;
}

UpgradeOptions backed_up_into(const std::string& backup) {
    UpgradeOptions options = with_yes();
    options.backup_directory = backup;
    return options;
}

UpgradeOptions of_directory(const std::string& directory) {
    UpgradeOptions options = with_yes();
    options.directory = directory;
    return options;
}

struct Outcome {
    int status = 0;
    std::string out;
    std::string err;
};

// An upgrade of drive C:'s files, the backup on drive B:.
struct UpgradeRun {
    UpgradeRun() : drives("CB") {}

    std::string directory() const { return drives.root('C').string(); }
    std::string backup(int n = 1) const {
        return (drives.root('B') / ("backup-" + std::to_string(n))).string();
    }

    Outcome upgrade(Os& seam, UpgradeOptions options, const std::string& answer = "",
                    bool terminal = false) {
        if (options.directory == ".") options.directory = directory();
        if (options.backup_directory.empty()) options.backup_directory = backup();
        std::ostringstream out;
        std::ostringstream err;
        std::istringstream in(answer);
        Tool tool{seam, out, err};
        UpgradeTerminal on{in, terminal, false};
        int status = upgrade_command(tool, options, on, upgrade_time);
        return {status, out.str(), err.str()};
    }
    Outcome upgrade(UpgradeOptions options = with_yes()) { return upgrade(os, options); }

    Outcome restore(Os& seam, const std::string& from, bool force = false) {
        std::ostringstream out;
        std::ostringstream err;
        int status = restore_command(seam, {from, directory(), force}, out, err, upgrade_time);
        return {status, out.str(), err.str()};
    }
    Outcome restore(const std::string& from, bool force = false) {
        return restore(os, from, force);
    }

    // The files moved aside by restores with --force, beside the data
    // directory, by name.
    Files set_aside() const {
        Files files;
        for (const auto& entry : fs::directory_iterator(drives.root('C').parent_path())) {
            if (entry.path().filename().string().find(".set-aside-") == std::string::npos) continue;
            for (const auto& file : fs::directory_iterator(entry.path())) {
                std::ifstream in(file.path(), std::ios::binary);
                files[file.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
            }
        }
        return files;
    }

    Files backup_files(int n = 1) const {
        Files files;
        for (const auto& entry : fs::directory_iterator(backup(n))) {
            std::string name = entry.path().filename().string();
            if (name != manifest)
                files[name] = drives.read_file('B', "backup-" + std::to_string(n) + "/" + name);
        }
        return files;
    }

    TempDrives drives;
    PosixOs os;
};

struct Fixture {
    const char* name;
    Files files;
};

std::vector<Fixture> fixtures() {
    Files lower_case = release50_set();
    Files renamed = {{"NAME.DAT", std::string(240, 'D')}, {"notes.txt", "not a data file"}};
    for (auto& [name, bytes] : lower_case) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        renamed[name == "PUB.DAT" ? name : lower] = bytes;
    }
    return {{"release 5.0", release50_set()},
            {"release 5.0 in lower case, with NAME.DAT and a file of the writer's", renamed},
            {"release 5.1", Release51Set().files()}};
}

TEST(Upgrade, GivesTheFilesOfBothConvertersAndABackupOfTheStart) {
    for (const Fixture& fixture : fixtures()) {
        SCOPED_TRACE(fixture.name);
        UpgradeRun run;
        write_files(run.drives, fixture.files);
        Outcome outcome = run.upgrade();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), converted_by_both(fixture.files)), "");
        Files backed_up = fixture.files;
        backed_up.erase("notes.txt");
        EXPECT_EQ(differing(run.backup_files(), backed_up), "");
        EXPECT_NE(
            outcome.out.find("To undo: lura-data restore " + run.backup() + " " + run.directory()),
            std::string::npos)
            << outcome.out;
    }
}

TEST(Upgrade, ReportsTheCountsOfTheVerifiedSet) {
    UpgradeRun run;
    write_files(run.drives, release50_set());
    Outcome outcome = run.upgrade();
    EXPECT_NE(outcome.out.find(
                  "Verified: 2 items, 3 publishers, 3 detail records, summary marks in 1 column."),
              std::string::npos)
        << outcome.out;
}

// A twin in lower case is the writer's: the conversion leaves it, and the
// upgrade verifies the files it converted, not the twin.
TEST(Upgrade, LeavesATwinInAnotherCaseAloneAndNamesIt) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    write_files(run.drives, {{"poem.dat", "my other file"}});
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("Left alone: poem.dat, a file of yours"), std::string::npos)
        << outcome.out;
    Files converted = converted_by_both(start);
    converted["poem.dat"] = "my other file";
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted), "");
}

// A name longer than DOS allows stands for none of the data files or drafts
// it starts with: the programs never open it, so every subcommand passes
// over it and the upgrade converts the set beside it.
TEST(Upgrade, PassesOverNamesThatAreNoDosName) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    Files others = {{"POEM6.TMPX", "mine"}, {"STAT.TMP.old", "mine"}, {"poem6.datx", "mine"}};
    write_files(run.drives, others);
    lura_data_test::ToolResult check = lura_data_test::run_lura_data({"check"}, run.directory());
    EXPECT_EQ(check.out.find("left alone"), std::string::npos) << check.out;
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    Files converted = converted_by_both(start);
    converted.insert(others.begin(), others.end());
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted), "");
}

// A release-5.1 set with the draft that a run of migr6-0 cut short while it
// wrote PUBAMP6.DAT leaves: info, check, the upgrade and the restore all
// see the release-5.1 set and the conversion cut short.
TEST(Upgrade, ReleaseOfASetWithADraftIsOneForEveryCommand) {
    migr51_test::Migr51Run migr51;
    write_files(migr51.drives, release50_set());
    migr51.console.keys(migr51_test::keys_of_a_run);
    ASSERT_EQ(migr51.run(), 0);
    Files cut_short = migr51.files();
    // What a run cut short leaves: the start of the conversion.
    cut_short["PUBAMP6.TMP"] = converted_by_both(release50_set())["PUBAMP6.DAT"].substr(0, 235);
    UpgradeRun run;
    write_files(run.drives, cut_short);

    lura_data_test::ToolResult info =
        lura_data_test::run_lura_data({"info", "--json"}, run.directory());
    nlohmann::json document = nlohmann::json::parse(info.out);
    EXPECT_EQ(document["release"], "5.1");
    EXPECT_NE(document["meaning"].get<std::string>().find(
                  "A conversion by migr6-0 was cut short while it wrote PUBAMP6.DAT"),
              std::string::npos);
    lura_data_test::ToolResult check = lura_data_test::run_lura_data({"check"}, run.directory());
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out,
              "PUBAMP6.TMP: note: the unfinished draft of PUBAMP6.DAT that migr6-0 left when it "
              "was cut short; run migr6-0 again to finish the conversion\n");

    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(", whose conversion had been cut short, is of release 6 now."),
              std::string::npos)
        << outcome.out;
    Outcome restored = run.restore(run.backup());
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_NE(restored.out.find("(release 5.1)"), std::string::npos) << restored.out;
    EXPECT_EQ(differing(run.drives.snapshot('C'), cut_short), "");
}

// A set that migr5-1 left between its item and its detail conversion.
TEST(Upgrade, SaysThatItCompletedAConversionCutShort) {
    Files start = release50_set();
    Files cut_short = start;
    migr51_test::DataSet set = migr51_test::sample_data_set();
    cut_short.erase("POEM.DAT");
    cut_short["POEMS.DAT"] = migr51_test::poems_dat(set);
    UpgradeRun run;
    write_files(run.drives, cut_short);
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("The data set in " + run.directory() +
                               ", whose conversion had been cut short, is of release 6 now."),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(outcome.out.find("POEM.DAT converted"), std::string::npos) << outcome.out;
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted_by_both(start)), "");
}

TEST(Upgrade, ReleaseSixSetIsLeftAlone) {
    UpgradeRun run;
    Files converted = converted_by_both(release50_set());
    write_files(run.drives, converted);
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("is of release 6 already; nothing to do."), std::string::npos);
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted), "");
    EXPECT_FALSE(fs::exists(run.backup()));
}

// A file under a draft's name that no conversion left there (its input is
// gone, or it holds other bytes) is the writer's: a set of release 6 beside
// it is of release 6, with nothing to do, and the file stays.
TEST(Upgrade, ReleaseSixSetBesideAStrayDraftIsLeftAlone) {
    Files converted = converted_by_both(release50_set());
    for (const char* draft : {"POEMS.TMP", "PUBSAMP.TMP", "STAT.TMP", "PUBAMP6.TMP", "POEM6.TMP"}) {
        SCOPED_TRACE(draft);
        UpgradeRun run;
        Files files = converted;
        files[draft] = "a stray draft";
        write_files(run.drives, files);
        Outcome outcome = run.upgrade();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("is of release 6 already; nothing to do."), std::string::npos)
            << outcome.out;
        EXPECT_NE(outcome.out.find(std::string("Left alone: ") + draft), std::string::npos)
            << outcome.out;
        EXPECT_EQ(differing(run.drives.snapshot('C'), files), "");
    }
}

// An entry under the name a conversion writes its draft under, that no
// conversion left there: a second spelling, other bytes, a link to nothing or
// to a file. The upgrade refuses before it backs anything up, naming the
// draft, and the directory is as it was.
TEST(Upgrade, RefusesWhereAnEntryOfTheWritersHasADraftsName) {
    Files start = release50_set();
    Files converted = converted_by_both(start);
    struct Draft {
        const char* name;
        const char* output;
        Files set;
    };
    const Draft drafts[] = {{"POEMS.TMP", "POEMS.DAT", start},
                            {"PUBSAMP.TMP", "PUBSAMP.DAT", start},
                            {"STAT.TMP", "STAT.DAT", start},
                            {"PUBAMP6.TMP", "PUBAMP6.DAT", Release51Set().files()},
                            {"POEM6.TMP", "POEM6.DAT", Release51Set().files()}};
    const std::function<void(const fs::path&, const std::string&)> entries[] = {
        [](const fs::path& d, const std::string& name) {
            std::string lower = name;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            std::ofstream(d / lower) << "the writer's";
        },
        [](const fs::path& d, const std::string& name) {
            std::ofstream(d / name) << "the writer's";
        },
        [](const fs::path& d, const std::string& name) {
            fs::create_symlink(d.parent_path() / "elsewhere" / name, d / name);
        },
        [](const fs::path& d, const std::string& name) {
            std::ofstream(d.parent_path() / "kept") << "";
            fs::create_symlink(d.parent_path() / "kept", d / name);
        },
    };
    for (const Draft& draft : drafts) {
        for (const auto& make : entries) {
            SCOPED_TRACE(std::string(draft.name) + ", entry " + std::to_string(&make - entries));
            UpgradeRun run;
            write_files(run.drives, draft.set);
            fs::path directory = run.drives.root('C');
            make(directory, draft.name);
            std::set<std::string> names_before;
            for (const auto& entry : fs::directory_iterator(directory)) {
                names_before.insert(entry.path().filename().string());
            }
            Files before = run.drives.snapshot('C');
            Outcome outcome = run.upgrade();
            EXPECT_EQ(outcome.status, 1);
            EXPECT_NE(outcome.err.find(std::string("under the name ") + draft.name),
                      std::string::npos)
                << outcome.err;
            EXPECT_EQ(differing(run.drives.snapshot('C'), before), "");
            std::set<std::string> names_after;
            for (const auto& entry : fs::directory_iterator(directory)) {
                names_after.insert(entry.path().filename().string());
            }
            EXPECT_EQ(names_after, names_before);
            EXPECT_FALSE(fs::exists(directory.parent_path() / "elsewhere"));
            EXPECT_FALSE(fs::exists(run.backup()));
        }
    }
}

// Sets that no run of the converters would complete, and sets of no release.
TEST(Upgrade, RefusesWhatItCannotCompleteAndChangesNothing) {
    Files start = release50_set();
    Files converted = converted_by_both(start);
    Files poems_of_elsewhere = start;
    poems_of_elsewhere["POEMS.DAT"] = std::string(140, 'x');
    Files status_beside_other_stat = start;
    status_beside_other_stat["STAT.DAT"] = start["STATUS.DAT"];
    Files details_beside_other_details = Release51Set().files();
    details_beside_other_details["PUBAMP6.DAT"] = std::string(235, 'y');
    Files no_status = start;
    no_status.erase("STATUS.DAT");
    const struct {
        const char* name;
        Files files;
        const char* message;
    } cases[] = {
        {"no files", {}, "There is no LURA data set here."},
        {"NAME.DAT only", {{"NAME.DAT", std::string(240, 'D')}}, "There is no LURA data set here."},
        {"PUB.DAT only",
         {{"PUB.DAT", start["PUB.DAT"]}},
         "make no data set of release 5.0, 5.1 or 6"},
        {"POEM.DAT beside a POEMS.DAT of elsewhere", poems_of_elsewhere,
         "POEM.DAT and POEMS.DAT are both there, and POEMS.DAT is not the conversion of POEM.DAT"},
        {"STATUS.DAT beside an unmarked STAT.DAT", status_beside_other_stat,
         "STATUS.DAT and STAT.DAT are both there"},
        {"PUBSAMP.DAT beside a PUBAMP6.DAT of elsewhere", details_beside_other_details,
         "PUBSAMP.DAT and PUBAMP6.DAT are both there"},
        {"no STATUS.DAT", no_status, "There is no STATUS.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRun run;
        write_files(run.drives, c.files);
        Files before = run.drives.snapshot('C');
        Outcome outcome = run.upgrade();
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), before), "");
        EXPECT_FALSE(fs::exists(run.backup()));
    }
}

TEST(Upgrade, RefusesAFileLargerThanAnyOfADataSet) {
    UpgradeRun run;
    write_files(run.drives, release50_set());
    fs::resize_file(run.drives.root('C') / "STATUS.DAT", 64 * 1024 * 1024);
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("STATUS.DAT is larger than any file of a data set can be"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(run.backup()));
}

// A set that check finds wrong in a way a conversion loses data over stops
// the upgrade; --force converts it as the converters would.
TEST(Upgrade, StopsOnTheFindingsOfCheckUnlessForced) {
    migr51_test::DataSet set = migr51_test::sample_data_set();
    set.last_item_index = 3;  // two items more than POEM.DAT holds
    UpgradeRun stopped;
    migr51_test::write_data_set(stopped.drives, set);
    Files start = stopped.drives.snapshot('C');
    Outcome outcome = stopped.upgrade();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("  POEM.DAT record 1: last index 3 describes records 2 to 5, but "
                               "the file has 3 records"),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(differing(stopped.drives.snapshot('C'), start), "");
    EXPECT_FALSE(fs::exists(stopped.backup()));

    UpgradeRun forced;
    write_files(forced.drives, start);
    UpgradeOptions force = with_yes();
    force.force = true;
    outcome = forced.upgrade(force);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(differing(forced.drives.snapshot('C'), converted_by_both(start)), "");
}

// A last index of -1 is no entry at all: nothing to lose.
// A release-5.0 set goes straight to release 6: nothing of 5.1 is written,
// and each file is synced once before its rename and each directory after,
// the data directory once before any input goes and once after.
TEST(Upgrade, WritesNothingOfRelease51AndSyncsWhatSafetyNeedsOnly) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    FaultyOs logged(run.os);
    Outcome outcome = run.upgrade(logged, with_yes());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::multiset<std::string> synced;
    for (const FaultyOs::Operation& operation : logged.log()) {
        fs::path path(operation.path);
        std::string name = path.filename().string();
        bool writes = operation.kind == "pwrite" || operation.kind == "rename";
        if (!writes && operation.kind != "fsync") continue;
        EXPECT_EQ(name.find("POEMS"), std::string::npos) << operation.kind << " " << path;
        EXPECT_EQ(name.find("PUBSAMP"), std::string::npos) << operation.kind << " " << path;
        if (operation.kind == "fsync") synced.insert(path.lexically_normal().string());
    }
    std::string data = run.directory();
    std::string backup = run.backup();
    std::multiset<std::string> expected = {data + "/POEM6.TMP",
                                           data + "/STAT.TMP",
                                           data + "/PUBAMP6.TMP",
                                           data,
                                           data,
                                           backup + "/" + manifest + ".new",
                                           backup,
                                           run.drives.root('B').string()};
    for (const auto& [name, bytes] : start) expected.insert(backup + "/" + name);
    EXPECT_EQ(synced, expected);
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted_by_both(start)), "");
}

// The findings are printed as check prints them: one rule broken in record
// after record is one line.
TEST(Upgrade, SummarisesARuleBrokenInManyRecords) {
    migr51_test::DataSet set = migr51_test::sample_data_set();
    for (int i = 0; i < 6; ++i) set.items.push_back({"Again", 0});
    UpgradeRun run;
    migr51_test::write_data_set(run.drives, set);
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(":\n  POEM.DAT records 4 to 9: item row is also the row of an "
                               "earlier record (6 records; lura-data check --all shows each)\n"
                               "Nothing was changed."),
              std::string::npos)
        << outcome.err;
}

TEST(Upgrade, ConvertsASetWithoutItems) {
    migr51_test::DataSet set = migr51_test::sample_data_set();
    set.items.clear();
    UpgradeRun run;
    migr51_test::write_data_set(run.drives, set);
    Files start = run.drives.snapshot('C');
    Outcome outcome = run.upgrade();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Verified: 0 items"), std::string::npos) << outcome.out;
    EXPECT_EQ(differing(run.drives.snapshot('C'), converted_by_both(start)), "");
}

using Arm = std::function<void(FaultyOs&, int k, const TempDrives&)>;

struct Fault {
    const char* name;
    // A crash leaves the same durable state anywhere between two syncs, so
    // crashes are tried at the syncs only; failures at every operation.
    const char* only_at;
    Arm arm;
};

const Fault failure{"failure", nullptr,
                    [](FaultyOs& os, int k, const TempDrives&) { os.fail_at(k, EIO); }};
const Fault crash{"crash", "fsync", [](FaultyOs& os, int k, const TempDrives& drives) {
                      os.crash_at(k, {drives.root('C'), drives.root('B')});
                  }};

// Runs the step with the fault at each operation of a clean run of it that
// the fault is tried at, and then the check, which is given the operation.
void at_every_operation(const Fault& fault, const Files& start,
                        const std::function<void(Os&, UpgradeRun&)>& step,
                        const std::function<void(UpgradeRun&, const FaultyOs&)>& check) {
    std::vector<FaultyOs::Operation> operations;
    {
        UpgradeRun clean;
        write_files(clean.drives, start);
        FaultyOs counting(clean.os);
        step(counting, clean);
        operations = counting.log();
    }
    for (const FaultyOs::Operation& operation : operations) {
        if (fault.only_at && operation.kind != fault.only_at) continue;
        SCOPED_TRACE(std::string(fault.name) + " at operation " + std::to_string(operation.number) +
                     ": " + operation.kind + " " + operation.path);
        UpgradeRun run;
        write_files(run.drives, start);
        FaultyOs faulty(run.os);
        fault.arm(faulty, operation.number, run.drives);
        try {
            step(faulty, run);
        } catch (const SimulatedCrash&) {
        }
        check(run, faulty);
        if (::testing::Test::HasFailure()) return;
    }
}

// Every state that migr5-1 or migr6-0 cut short at one of its file
// operations or after its end leaves: the upgrade completes it to the files of a clean run,
// and its backup holds the state as it was.
void expect_every_state_completed(const Fault& fault, bool of_migr60) {
    Files start = release50_set();
    Files converted = converted_by_both(start);
    Files release51 = start;
    if (of_migr60) {
        UpgradeRun migr51;
        write_files(migr51.drives, start);
        migr51_test::run_migr51(migr51.os, migr51.drives);
        release51 = migr51.drives.snapshot('C');
    }
    std::set<Files> states;
    auto step = [&](Os& os, UpgradeRun& run) {
        if (of_migr60) {
            run_migr60(os, run.drives);
        } else {
            migr51_test::run_migr51(os, run.drives);
        }
    };
    auto check = [&](UpgradeRun& run, const FaultyOs&) {
        Files cut_short = run.drives.snapshot('C');
        if (!states.insert(cut_short).second) return;
        lura_data_test::ToolResult info =
            lura_data_test::run_lura_data({"info", "--json"}, run.directory());
        std::string release = nlohmann::json::parse(info.out)["release"];
        Outcome outcome = run.upgrade();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), converted), "");
        if (cut_short != converted) {
            EXPECT_EQ(differing(run.backup_files(), cut_short), "");
            // The release that info saw is the one the backup records.
            Outcome restored = run.restore(run.backup());
            EXPECT_NE(restored.out.find("(release " + release + ")"), std::string::npos)
                << restored.out;
        }
    };
    at_every_operation(fault, release51, step, check);
    if (&fault == &crash) {
        // A cut after the end: what the last sync left.
        UpgradeRun clean;
        write_files(clean.drives, release51);
        FaultyOs counting(clean.os);
        step(counting, clean);
        UpgradeRun run;
        write_files(run.drives, release51);
        FaultyOs faulty(run.os);
        fault.arm(faulty, counting.operations() + 1, run.drives);
        step(faulty, run);
        FileStatus status;
        EXPECT_THROW(faulty.stat(run.drives.root('C').string(), status), SimulatedCrash);
        check(run, faulty);
    }
    // At least the untouched set and each output beside its input.
    EXPECT_GE(states.size(), 3u);
}

TEST(Upgrade, CompletesEveryFailedRunOfMigr51) { expect_every_state_completed(failure, false); }
TEST(Upgrade, CompletesEveryCrashedRunOfMigr51) { expect_every_state_completed(crash, false); }
TEST(Upgrade, CompletesEveryFailedRunOfMigr60) { expect_every_state_completed(failure, true); }
TEST(Upgrade, CompletesEveryCrashedRunOfMigr60) { expect_every_state_completed(crash, true); }

// A fault at a file operation of the upgrade itself: the restore puts the
// start back, and an upgrade afterwards completes.
void expect_nothing_lost(const Fault& fault) {
    Files start = release50_set();
    Files converted = converted_by_both(start);
    at_every_operation(
        fault, start, [&](Os& os, UpgradeRun& run) { run.upgrade(os, with_yes()); },
        [&](UpgradeRun& run, const FaultyOs& faulty) {
            if (fs::exists(fs::path(run.backup()) / manifest)) {
                Outcome restored = run.restore(run.backup());
                EXPECT_EQ(restored.status, 0) << restored.err;
            }
            EXPECT_EQ(differing(run.drives.snapshot('C'), start), "") << faulty.log_text();
            Outcome again = run.upgrade(backed_up_into(run.backup(2)));
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(differing(run.drives.snapshot('C'), converted), "");
        });
}

TEST(Upgrade, FailureAtEveryOperationLosesNothing) { expect_nothing_lost(failure); }
TEST(Upgrade, CrashAtEverySyncLosesNothing) { expect_nothing_lost(crash); }

std::string with_one_byte_changed(std::string bytes) {
    bytes[bytes.size() / 2] ^= 0x20;
    return bytes;
}

// An upgrade cut short at a file operation, and LURA used on what it left:
// neither its backup nor the backup of the rerun that completed it is put
// back over that work, and nothing is changed.
void expect_work_kept_after_a_cut(const Fault& fault, bool completed_by_a_rerun) {
    Files start = release50_set();
    at_every_operation(
        fault, start, [&](Os& os, UpgradeRun& run) { run.upgrade(os, with_yes()); },
        [&](UpgradeRun& run, const FaultyOs&) {
            if (completed_by_a_rerun) {
                Outcome rerun = run.upgrade(backed_up_into(run.backup(2)));
                ASSERT_EQ(rerun.status, 0) << rerun.err;
            }
            if (!run.drives.exists('C', "POEM6.DAT")) return;
            run.drives.write_file('C', "POEM6.DAT",
                                  with_one_byte_changed(run.drives.read_file('C', "POEM6.DAT")));
            Files used = run.drives.snapshot('C');
            for (int n : {1, 2}) {
                if (!fs::exists(fs::path(run.backup(n)) / manifest)) continue;
                Outcome refused = run.restore(run.backup(n));
                EXPECT_EQ(refused.status, 1) << refused.out;
                EXPECT_NE(refused.err.find("POEM6.DAT in " + run.directory() + " has changed"),
                          std::string::npos)
                    << refused.err;
                EXPECT_EQ(differing(run.drives.snapshot('C'), used), "");
            }
        });
}

TEST(Restore, RefusesOverWorkAfterAFailedUpgrade) { expect_work_kept_after_a_cut(failure, false); }
TEST(Restore, RefusesOverWorkAfterACrashedUpgrade) { expect_work_kept_after_a_cut(crash, false); }
TEST(Restore, RefusesOverWorkAfterAnUpgradeCompletedByARerun) {
    expect_work_kept_after_a_cut(failure, true);
    expect_work_kept_after_a_cut(crash, true);
}

// A restore cut short at each of its file operations, after an upgrade (and,
// forced, after LURA changed POEM6.DAT): the same restore run again puts the
// backup's bytes back, deleting nothing of the writer's.
void expect_every_restore_finished(const Fault& fault, bool forced) {
    Files start = release50_set();
    start["poem.dat"] = "the writer's own file";
    start[".lura-restore-POEM.DAT"] = "";
    std::string changed;
    auto prepare = [&](UpgradeRun& run) {
        write_files(run.drives, start);
        ASSERT_EQ(run.upgrade().status, 0);
        if (forced) {
            changed = with_one_byte_changed(run.drives.read_file('C', "POEM6.DAT"));
            run.drives.write_file('C', "POEM6.DAT", changed);
        }
    };
    std::vector<FaultyOs::Operation> operations;
    {
        UpgradeRun clean;
        prepare(clean);
        FaultyOs counting(clean.os);
        ASSERT_EQ(clean.restore(counting, clean.backup(), forced).status, 0);
        operations = counting.log();
    }
    for (const FaultyOs::Operation& operation : operations) {
        if (fault.only_at && operation.kind != fault.only_at) continue;
        SCOPED_TRACE(std::string(fault.name) + " at operation " + std::to_string(operation.number) +
                     ": " + operation.kind + " " + operation.path);
        UpgradeRun run;
        prepare(run);
        FaultyOs faulty(run.os);
        if (fault.only_at) {
            faulty.crash_at(operation.number, {run.drives.root('C').parent_path()});
        } else {
            fault.arm(faulty, operation.number, run.drives);
        }
        try {
            run.restore(faulty, run.backup(), forced);
        } catch (const SimulatedCrash&) {
        }
        Outcome again = run.restore(run.backup(), forced);
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), start), "") << faulty.log_text();
        if (forced) {
            EXPECT_EQ(run.set_aside()["POEM6.DAT"], changed);
        }
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(Restore, FinishesEveryFailedRestore) { expect_every_restore_finished(failure, false); }
TEST(Restore, FinishesEveryCrashedRestore) { expect_every_restore_finished(crash, false); }
TEST(Restore, FinishesEveryFailedForcedRestore) { expect_every_restore_finished(failure, true); }
TEST(Restore, FinishesEveryCrashedForcedRestore) { expect_every_restore_finished(crash, true); }

// A tmpfs of the given size, unmounted at the end.
class SmallDisk {
  public:
    SmallDisk(const fs::path& where, const std::string& size) : where_(where) {
        fs::create_directories(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        // Detached, not unmounted: a child of a test may still hold a file
        // there for a moment, and a plain unmount would leave the mount
        // behind for good.
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    fs::path where_;
    bool mounted_ = false;
};

// The backup goes into a new directory outside the data directory, where the
// programs' view of DOS names can never meet it.
TEST(Upgrade, RefusesABackupInsideTheDataDirectoryOrInOneThatExists) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    fs::create_directory(run.backup());
    const struct {
        std::string backup;
        const char* message;
    } cases[] = {
        {run.directory() + "/backup", "The backup cannot be inside the data directory"},
        {run.directory() + "/.", "The backup cannot be inside the data directory"},
        {run.backup(), "exists already; choose a new directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.backup);
        Outcome outcome = run.upgrade(backed_up_into(c.backup));
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(".."), std::string::npos) << outcome.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), start), "");
    }
}

// A disk that garbles one byte of what is written into the file of that
// name, as the conversion writes it.
class GarblingOs : public ForwardingOs {
  public:
    GarblingOs(Os& next, std::string name, off_t at)
        : ForwardingOs(next), name_(std::move(name)), at_(at) {}
    int open(const std::string& path, int flags, mode_t mode) override {
        int fd = ForwardingOs::open(path, flags, mode);
        if (fd >= 0 && fs::path(path).filename() == name_) garbled_ = fd;
        return fd;
    }
    int close(int fd) override {
        if (fd == garbled_) garbled_ = -1;
        return ForwardingOs::close(fd);
    }
    ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) override {
        if (fd != garbled_ || at_ < offset || at_ >= offset + static_cast<off_t>(count)) {
            return ForwardingOs::pwrite(fd, buffer, count, offset);
        }
        std::string bytes(static_cast<const char*>(buffer), count);
        bytes[static_cast<size_t>(at_ - offset)] ^= 1;
        return ForwardingOs::pwrite(fd, bytes.data(), count, offset);
    }

  private:
    std::string name_;
    off_t at_;
    int garbled_ = -1;
};

// The verification reads back every converted file: one that is not the
// conversion of the backup stops the upgrade, naming its first record that
// differs, and the restore it names puts the start back. Restore takes that
// file for work done since, so the command it names is forced.
TEST(Upgrade, StopsOnAConvertedFileThatDoesNotVerify) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    GarblingOs garbling(run.os, "STAT.TMP", 10 * StatusCell::record_length + 3);
    Outcome outcome = run.upgrade(garbling, with_yes());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the upgrade stopped: the converted files do not verify:\n"
                               "  STAT.DAT record 11 differs from the conversion of the backup.\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("To put the data set back as it was: lura-data restore --force "),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(run.restore(run.backup()).status, 1);
    Outcome restored = run.restore(run.backup(), true);
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), start), "") << restored.out << restored.err;
}

// A writer who changes a data file after the upgrade has read the set and
// before its backup is made.
class ChangingOs : public ForwardingOs {
  public:
    ChangingOs(Os& next, std::function<void()> change)
        : ForwardingOs(next), change_(std::move(change)) {}
    int mkdir(const std::string& path, mode_t mode) override {
        if (change_) std::exchange(change_, nullptr)();
        return ForwardingOs::mkdir(path, mode);
    }

  private:
    std::function<void()> change_;
};

// The backup holds the files as they are when it is made, and the
// conversion is theirs; where they cannot be converted any more, nothing is.
TEST(Upgrade, ConvertsTheFilesAsTheBackupHoldsThem) {
    Files start = release50_set();
    Files details_changed = start;
    details_changed["PUBAMP.DAT"][0] ^= 0x20;  // the first publisher's details
    Files row_broken = start;
    put_int16(row_broken["POEM.DAT"].data() + ItemRecord50::record_length + 61, -3);
    const struct {
        const char* name;
        const Files& changed;
        int status;
    } cases[] = {
        {"a file that still converts", details_changed, 0},
        {"a file that converts no more", row_broken, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRun run;
        write_files(run.drives, start);
        ChangingOs changing(run.os, [&] { write_files(run.drives, c.changed); });
        Outcome outcome = run.upgrade(changing, with_yes());
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (c.status != 0) {
            EXPECT_NE(outcome.err.find("the backup failed: the data files changed while they were "
                                       "backed up: The files cannot be converted"),
                      std::string::npos)
                << outcome.err;
            EXPECT_EQ(differing(run.drives.snapshot('C'), c.changed), "");
            EXPECT_FALSE(fs::exists(run.backup()));
            continue;
        }
        EXPECT_EQ(differing(run.backup_files(), c.changed), "");
        EXPECT_EQ(differing(run.drives.snapshot('C'), converted_by_both(c.changed)), "");
        EXPECT_EQ(run.restore(run.backup()).status, 0);
        EXPECT_EQ(differing(run.drives.snapshot('C'), c.changed), "");
    }
}

TEST(Upgrade, FullDiskDuringTheBackupConvertsNothing) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    SmallDisk disk(run.drives.root('B') / "small", "64k");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    fs::path backup = run.drives.root('B') / "small" / "backup";
    Outcome outcome = run.upgrade(backed_up_into(backup.string()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the backup failed: Disk full"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Nothing was converted"), std::string::npos) << outcome.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), start), "");
    EXPECT_FALSE(fs::exists(backup)) << "the half-made backup is left behind";
}

TEST(Upgrade, FullDiskDuringTheConversionLosesNothing) {
    Files start = release50_set();
    size_t size = 0;
    for (const auto& [name, bytes] : start) size += bytes.size();
    UpgradeRun run;
    fs::path small = run.drives.root('C') / "small";
    // Room for the set and its new item and detail files, not for a second
    // status matrix.
    SmallDisk disk(small, std::to_string(size + 64 * 1024));
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    for (const auto& [name, bytes] : start) run.drives.write_file('C', "small/" + name, bytes);
    Outcome outcome = run.upgrade(of_directory(small.string()));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("the upgrade stopped: Disk full"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("lura-data restore " + run.backup() + " " + small.string()),
              std::string::npos)
        << outcome.err;
    std::ostringstream out, err;
    EXPECT_EQ(restore_command(run.os, {run.backup(), small.string()}, out, err), 0) << err.str();
    Files after;
    for (const auto& entry : fs::directory_iterator(small)) {
        after[entry.path().filename().string()] =
            run.drives.read_file('C', "small/" + entry.path().filename().string());
    }
    EXPECT_EQ(differing(after, start), "");
}

TEST(Upgrade, DryRunChangesNothing) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    UpgradeOptions dry_run;
    dry_run.dry_run = true;
    Outcome outcome = run.upgrade(dry_run);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("Dry run: the release-5.0 data set in " + run.directory() +
                               " would be of release 6 now."),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("Verified: 2 items"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("A real run would back up to " + run.backup()), std::string::npos)
        << outcome.out;
    EXPECT_EQ(differing(run.drives.snapshot('C'), start), "");
    EXPECT_FALSE(fs::exists(run.backup()));
}

TEST(Upgrade, AsksOnATerminalOnly) {
    const struct {
        const char* name;
        bool terminal;
        bool yes;
        std::string answer;
        int status;
        bool asked;
    } cases[] = {
        {"no on a terminal", true, false, "n\n", 1, true},
        {"nothing typed on a terminal", true, false, "\n", 1, true},
        {"yes on a terminal", true, false, "y\n", 0, true},
        {"--yes on a terminal", true, true, "", 0, false},
        {"no terminal", false, false, "n\n", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRun run;
        write_files(run.drives, release50_set());
        Outcome outcome = run.upgrade(run.os, with_yes(c.yes), c.answer, c.terminal);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(outcome.err.find("[y/N]") != std::string::npos, c.asked) << outcome.err;
        EXPECT_EQ(run.drives.exists('C', "POEM6.DAT"), c.status == 0);
    }
}

TEST(Restore, PutsBackTheStartByteForByte) {
    UpgradeRun run;
    Files start = fixtures()[1].files;
    write_files(run.drives, start);
    ASSERT_EQ(run.upgrade().status, 0);
    Outcome restored = run.restore(run.backup());
    EXPECT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), start), "");
    EXPECT_NE(restored.out.find("Deleted: POEM6.DAT, PUBAMP6.DAT, STAT.DAT"), std::string::npos)
        << restored.out;
}

TEST(Restore, RefusesOverWorkDoneSinceTheUpgradeUnlessForced) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    ASSERT_EQ(run.upgrade().status, 0);
    std::string items = run.drives.read_file('C', "POEM6.DAT");
    run.drives.write_file('C', "POEM6.DAT", items + items.substr(92, 92));
    Files changed = run.drives.snapshot('C');
    Outcome refused = run.restore(run.backup());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.err.find("POEM6.DAT in " + run.directory() + " has changed since the upgrade"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), changed), "");
    Outcome forced = run.restore(run.backup(), true);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), start), "");
    EXPECT_NE(forced.out.find("Set aside, as they were changed since the backup: POEM6.DAT"),
              std::string::npos)
        << forced.out;
    EXPECT_EQ(run.set_aside()["POEM6.DAT"], changed["POEM6.DAT"]);
}

// A file that the upgrade left alone, and one under the name of a restore's
// copy, are the writer's: a restore with --force deletes neither.
TEST(Restore, DeletesOnlyTheFilesItCanProveItMade) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    write_files(run.drives, {{"poem.dat", "my other file"}, {".lura-restore-POEM.DAT", "mine"}});
    ASSERT_EQ(run.upgrade().status, 0);
    run.drives.write_file('C', "STAT.DAT", "LURA's work");
    Outcome forced = run.restore(run.backup(), true);
    EXPECT_EQ(forced.status, 0) << forced.err;
    Files expected = start;
    expected["poem.dat"] = "my other file";
    expected[".lura-restore-POEM.DAT"] = "mine";
    EXPECT_EQ(differing(run.drives.snapshot('C'), expected), "");
    EXPECT_EQ(run.set_aside()["STAT.DAT"], "LURA's work");
}

// Every name of the record is checked before anything is changed.
TEST(Restore, RefusesARecordThatNamesAnythingButAFileOfTheBackup) {
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } cases[] = {
        {"a path out of the backup", "\"name\": \"PUB.DAT\"", "\"name\": \"../x\""},
        {"a path under a DOS name", "\"PUB.DAT\": {", "\"../X\": {"},
        {"another file's name", "\"name\": \"PUB.DAT\"", "\"name\": \"POEM.DAT\""},
        {"no data file", "\"PUB.DAT\": {", "\"NOTES.TXT\": {"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRun run;
        write_files(run.drives, release50_set());
        ASSERT_EQ(run.upgrade().status, 0);
        run.drives.write_file('B', "x", "outside the backup");
        std::string record = run.drives.read_file('B', std::string("backup-1/") + manifest);
        size_t at = record.find(c.from);
        ASSERT_NE(at, std::string::npos) << record;
        record.replace(at, std::strlen(c.from), c.to);
        run.drives.write_file('B', std::string("backup-1/") + manifest, record);
        Files upgraded = run.drives.snapshot('C');
        Outcome refused = run.restore(run.backup());
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find("cannot be read"), std::string::npos) << refused.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), upgraded), "");
    }
}

TEST(Restore, RefusesAnotherDirectoryUnlessForced) {
    UpgradeRun run;
    Files start = release50_set();
    write_files(run.drives, start);
    ASSERT_EQ(run.upgrade().status, 0);
    fs::path elsewhere = run.drives.root('B') / "elsewhere";
    fs::create_directory(elsewhere);
    std::ostringstream out, err;
    EXPECT_EQ(restore_command(run.os, {run.backup(), elsewhere.string()}, out, err), 1);
    EXPECT_NE(err.str().find("is of " + run.directory() + ", not of " + elsewhere.string()),
              std::string::npos)
        << err.str();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(restore_command(run.os, {run.backup(), elsewhere.string(), true}, out, err), 0);
    EXPECT_EQ(run.drives.read_file('B', "elsewhere/POEM.DAT"), start["POEM.DAT"]);
}

// The record as a lura-data before XXH3 wrote it: FNV-1a checksums of the
// copies and of the files the upgrade left.
void record_as_an_earlier_version(UpgradeRun& run) {
    std::string path = std::string("backup-1/") + manifest;
    BackupRecord record = decode_backup_record(run.drives.read_file('B', path));
    ASSERT_EQ(checksum_kind(record), ChecksumKind::xxh3);
    for (auto& [dos_name, file] : record.files) {
        file.checksum =
            checksum(run.drives.read_file('B', "backup-1/" + file.name), ChecksumKind::fnv1a);
    }
    for (auto& [dos_name, file] : *record.result) {
        file.checksum = checksum(run.drives.read_file('C', file.name), ChecksumKind::fnv1a);
    }
    run.drives.write_file('B', path, encode_backup_record(record));
}

// The checksums of a backup made by an earlier lura-data are of its kind:
// the files an upgrade passes through are told from the writer's work by
// them, as the backup's own.
TEST(Restore, TakesTheBackupOfAnEarlierLuraData) {
    Files release50 = release50_set();
    // MIGR5-1 cut short after POEMS.DAT: the upgrade writes PUBSAMP.DAT on
    // its way, which neither the backup nor the result holds.
    Files begun = release50;
    begun["POEMS.DAT"] = release51_item_file(release50);
    const struct {
        const char* name;
        const Files& start;
        std::function<void(UpgradeRun&)> since;  // after the upgrade
        int status;
    } cases[] = {
        {"the upgrade's files", release50, [](UpgradeRun&) {}, 0},
        {"the outputs beside the inputs, as a cut upgrade leaves them", release50,
         [](UpgradeRun& run) { write_files(run.drives, run.backup_files()); }, 0},
        {"a file between, as a cut upgrade leaves it", begun,
         [&](UpgradeRun& run) {
             for (const char* output : {"POEM6.DAT", "PUBAMP6.DAT", "STAT.DAT"}) {
                 fs::remove(run.drives.root('C') / output);
             }
             write_files(run.drives, run.backup_files());
             run.drives.write_file('C', "PUBSAMP.DAT", release51_detail_file(begun));
         },
         0},
        {"the writer's work since", release50,
         [](UpgradeRun& run) {
             run.drives.write_file('C', "POEM6.DAT",
                                   with_one_byte_changed(run.drives.read_file('C', "POEM6.DAT")));
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpgradeRun run;
        write_files(run.drives, c.start);
        ASSERT_EQ(run.upgrade().status, 0);
        record_as_an_earlier_version(run);
        c.since(run);
        Files before = run.drives.snapshot('C');
        Outcome restored = run.restore(run.backup());
        EXPECT_EQ(restored.status, c.status) << restored.err;
        EXPECT_EQ(differing(run.drives.snapshot('C'), c.status == 0 ? c.start : before), "");
        if (c.status != 0) {
            EXPECT_NE(restored.err.find("POEM6.DAT in " + run.directory() + " has changed"),
                      std::string::npos)
                << restored.err;
        }
    }
}

TEST(Restore, RefusesADamagedBackup) {
    UpgradeRun run;
    write_files(run.drives, release50_set());
    ASSERT_EQ(run.upgrade().status, 0);
    Files upgraded = run.drives.snapshot('C');
    run.drives.write_file('B', "backup-1/PUB.DAT", "changed");
    Outcome refused = run.restore(run.backup());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("The backup's PUB.DAT is not the file that was backed up"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(differing(run.drives.snapshot('C'), upgraded), "");
}

}  // namespace
}  // namespace lura::test
