// Option A: the configuration code, and the installation on a hard drive
// through the built-in command interpreter.
#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "tests/setup/lurai_run.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;

// The letters BPA change during the tests: option A is expected to put the configuration key in
// the first place, so choosing D turns BPA into DPA, while the 2, the N0100000 and the last field
// come back as they were.
const Text stored_settings = settings_record("BPA", 2, "N0100000", "kept as read");

const std::map<std::string, std::string> program_disk = {
    {"LURA.EXE", "MZ the main program"},
    {"HELP.TXT", "help text"},
};

// Drive C: holds NAME.DAT, the floppy in drive A: the program disk, and the
// hard drive D: is empty.
struct Installation : LuraiRun {
    // Drive C: is listed first and is where the run starts. That is why NAME.DAT goes there, and
    // why a test can tell from its contents whether record 1 was written back to C: or into the
    // new directory.
    Installation() : LuraiRun("CAD") {
        drives.write_file('C', "NAME.DAT", stored_settings);
        for (const auto& [name, bytes] : program_disk) drives.write_file('A', name, bytes);
    }
};

// Option A alone: hard drive, not the defaults, drive D:, the name typed.
Text hard_drive_keys(const Text& typed_name) { return "adnd" + typed_name + enter; }

// The floppy in drive A, then the key that starts the copy.
const Text copy_keys = "ax";

const std::vector<std::string> configuration_screen = {
    "You will be asked to define the computer configuration you will use with",
    "the LURA program.  If you want to run LURA from floppies and your disks",
    "only have a capacity for 360k bytes, you will need a separate data disk.",
    "",
    "Select your computer configuration from the list below.",
    "    A --- One floppy disk drive (360k bytes capacity)",
    "    B --- One or more floppy disk drives (>=720k bytes capacity)",
    "    C --- Two floppy disk drive(s) (360k bytes capacity)",
    "    D --- A hard drive",
    "",
    "Type the letter defining your configuration you will use with LURA.",
    "If you do not know whether to choose A or B, choose A.",
};

// Builds names in the form that a drive snapshot uses, with forward slashes below the root:
// HELP.TXT in directory LURA becomes LURA/HELP.TXT. Tests then add NAME.DAT themselves, because
// the copied disk normally has none.
std::map<std::string, std::string> in_directory(const std::string& directory,
                                                std::map<std::string, std::string> files) {
    std::map<std::string, std::string> result;
    for (auto& [name, bytes] : files) result[directory + "/" + name] = bytes;
    return result;
}

// Files and directories below a directory.
std::set<std::string> every_entry(const std::filesystem::path& directory) {
    std::set<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        entries.insert(entry.path().lexically_relative(directory).string());
    }
    return entries;
}

// Walks through the whole dialogue with a wrong key ahead of most right ones. The checks attached
// with at_wait run while the program waits for its next key, so the script has to be complete
// before run() is called.
TEST(ComputerConfiguration, HardDriveInstallationScreensAndCopy) {
    Installation lurai;
    HeadlessConsole& console = lurai.console;
    console.keys("a").at_wait(screen_is(configuration_screen));
    console.keys("xd");
    // The q is no answer to a Y or N question, so the same screen must still stand. The e at the
    // drive question and the c at the floppy question below are wrong keys of the same sort.
    console.keys("q").at_wait(screen_is({
        "Are the hard drive and Lura subdirectory the defaults? (Y or N)",
        "If unsure, enter N.",
    }));
    console.keys("n");
    console.keys("e").at_wait(screen_is({
        "Are the hard drive and Lura subdirectory the defaults? (Y or N)",
        "If unsure, enter N.",
        "",
        "Enter the letter of the hard drive (C or D).",
    }));
    console.keys("d").at_wait(screen_is({
        "Are the hard drive and Lura subdirectory the defaults? (Y or N)",
        "If unsure, enter N.",
        "",
        "Enter the letter of the hard drive (C or D).  D",
        "",
        "Enter the name you want for the Lura subdirectory.",
        "To made the name of the subdirectory LURA, justhit enter.",
        "Your input is:",
    }));
    // Enter with nothing typed takes the offered name LURA. The floppy question then starts on a
    // cleared screen, without the lines of the earlier questions.
    console.keys(enter).at_wait(screen_is({
        "Enter the letter of the floppy drive containing the LURA Program Disk",
        "(A or B).",
    }));
    // C is refused here although a drive C: exists, because just A and B can hold the program
    // disk.
    console.keys("c");
    console.keys("a").at_wait(screen_is({
        "Enter the letter of the floppy drive containing the LURA Program Disk",
        "(A or B).",
        "",
        "The LURA programs will now be copied to the hard drive.",
        "Hit any key to continue.",
    }));
    console.keys("x").at_wait(screen_is(main_menu_screen));
    // The drive and directory stay current: option B finds NAME.DAT there.
    console.keys("bc").at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(console.script_done());
    auto installed = in_directory("LURA", program_disk);
    // The D comes from option A and the C from the answer given to option B afterwards. Finding
    // both in LURA/NAME.DAT, with the file on C: unchanged, shows that both options wrote to the
    // new directory.
    installed["LURA/NAME.DAT"] = settings_record("DPC", 2, "N0100000", "kept as read");
    EXPECT_EQ(lurai.drives.snapshot('D'), installed);
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored_settings);
}

TEST(ComputerConfiguration, TypedNameIsADirectoryFromTheRootOfTheDrive) {
    struct Case {
        Text typed_name;
        std::string directory;  // below the root of D:
    };
    // The rows cover an empty name, a nested one, one with a leading backslash and one that
    // climbs. For the last, the two steps upward stop at the root of D:, and the small x is made a
    // capital, so the directory is X.
    const Case cases[] = {
        {"", "LURA"},
        {"LURA\\DATA", "LURA/DATA"},
        {"\\TOOLS", "TOOLS"},
        {"..\\..\\x", "X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed_name);
        Installation lurai;
        // LURA\DATA needs its parent, since a missing parent is not created. In the other rows the
        // directory stays empty or is the target itself, and an empty one does not appear in the
        // snapshot of files compared below.
        std::filesystem::create_directory(lurai.drives.root('D') / "LURA");
        lurai.console.keys(hard_drive_keys(c.typed_name) + copy_keys + escape);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_TRUE(lurai.console.script_done());
        auto installed = in_directory(c.directory, program_disk);
        installed[c.directory + "/NAME.DAT"] =
            settings_record("DPA", 2, "N0100000", "kept as read");
        EXPECT_EQ(lurai.drives.snapshot('D'), installed);
        // Nothing beside the drives' own directories.
        std::set<std::string> beside;
        // The drives are sibling directories on the host. If the upward steps were passed on to
        // the host as typed, the X directory would appear beside A, C and D instead of under D.
        for (const auto& entry :
             std::filesystem::directory_iterator(lurai.drives.root('D').parent_path())) {
            beside.insert(entry.path().filename().string());
        }
        EXPECT_EQ(beside, (std::set<std::string>{"A", "C", "D"}));
    }
}

TEST(ComputerConfiguration, TypedNameCountsFromTheRootWhereverTheDriveStands) {
    Installation lurai;
    // LURA.EXE makes the first pass skip the copy and go back to the menu, which is why its keys
    // carry no floppy answer. NAME.DAT is put beside it so that the second pass, starting in
    // D:\LURA, has its settings there.
    lurai.drives.write_file('D', "LURA/LURA.EXE", "installed before");
    lurai.drives.write_file('D', "LURA/NAME.DAT", stored_settings);
    // The first pass leaves D:\LURA current, the second names DATA.
    lurai.console.keys(hard_drive_keys("") + hard_drive_keys("DATA") + copy_keys + escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.console.script_done());
    EXPECT_TRUE(lurai.drives.exists('D', "DATA/LURA.EXE"));
    // This is where DATA would land if the name were taken from the current directory, which is
    // D:\LURA by the second pass.
    EXPECT_FALSE(lurai.drives.exists('D', "LURA/DATA"));
}

TEST(ComputerConfiguration, ExistingDirectoryWithLuraExeCopiesNothing) {
    Installation lurai;
    lurai.drives.write_file('D', "LURA/LURA.EXE", "installed before");
    // No floppy drive is asked for: the menu follows the name at once.
    lurai.console.keys(hard_drive_keys("")).at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    // The exact comparison proves two things: the old LURA.EXE was not overwritten, and no
    // NAME.DAT was made beside it. When files are copied it is the other way round, and record 1
    // goes into the program directory.
    EXPECT_EQ(lurai.drives.snapshot('D'),
              (std::map<std::string, std::string>{{"LURA/LURA.EXE", "installed before"}}));
    // Record 1 goes to the NAME.DAT the option started with.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              settings_record("DPA", 2, "N0100000", "kept as read"));
}

TEST(ComputerConfiguration, ExistingDirectoryWithoutLuraExeGetsTheCopy) {
    Installation lurai;
    // A directory that merely exists does not count as an installation; LURA.EXE has to be in it.
    // The unrelated file must survive the copy.
    lurai.drives.write_file('D', "LURA/OTHER.TXT", "other");
    lurai.console.keys(hard_drive_keys("") + copy_keys + escape);

    EXPECT_EQ(lurai.run(), 0);
    auto installed = in_directory("LURA", program_disk);
    installed["LURA/OTHER.TXT"] = "other";
    installed["LURA/NAME.DAT"] = settings_record("DPA", 2, "N0100000", "kept as read");
    EXPECT_EQ(lurai.drives.snapshot('D'), installed);
}

// The defaults: the current directory of the current drive.
TEST(ComputerConfiguration, DefaultsCheckTheCurrentDirectory) {
    for (bool installed_before : {false, true}) {
        SCOPED_TRACE(installed_before);
        LuraiRun lurai("CB");
        lurai.drives.write_file('C', "NAME.DAT", stored_settings);
        for (const auto& [name, bytes] : program_disk) lurai.drives.write_file('B', name, bytes);
        if (installed_before) lurai.drives.write_file('C', "LURA.EXE", "installed before");
        // The y skips both the drive letter and the name, so the next question is already the one
        // for the floppy drive.
        lurai.console.keys("ady");
        // These keys may be scripted just for the case that copies. With LURA.EXE present nobody
        // asks for a floppy, and the extra b would be taken by the main menu as option B.
        if (!installed_before) lurai.console.keys("bx");
        lurai.console.at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run(), 0);
        auto expected = installed_before
                            ? std::map<std::string, std::string>{{"LURA.EXE", "installed before"}}
                            : program_disk;
        // The program directory is the starting directory here, so record 1 ends up in the same
        // NAME.DAT whether or not a copy was made.
        expected["NAME.DAT"] = settings_record("DPA", 2, "N0100000", "kept as read");
        EXPECT_EQ(lurai.drives.snapshot('C'), expected);
    }
}

TEST(ComputerConfiguration, FloppyConfigurationsNeitherMoveNorCopy) {
    // The capital C checks that the question takes either case. The stored letter is a capital in
    // each case, so the key a gives APA.
    for (const Text key : {"a", "b", "C"}) {
        SCOPED_TRACE(key);
        Installation lurai;
        lurai.console.keys("a" + key).at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
                  settings_record(upper_case(key) + "PA", 2, "N0100000", "kept as read"));
        EXPECT_TRUE(lurai.drives.snapshot('D').empty());
        // The single file left on C: is NAME.DAT, so nothing was copied into the current directory
        // either.
        EXPECT_EQ(lurai.drives.snapshot('C').size(), 1u);
    }
}

// The copy may bring a NAME.DAT along: record 1 is written into it, the
// other records stay as they came.
TEST(ComputerConfiguration, NameDatFromTheProgramDiskGetsRecord1) {
    Installation lurai;
    // The floppy's record 1 differs on purpose from the one on C:. The result must hold the
    // settings read from C: before the copy, with the new D, so record 1 has to be written after
    // the copy; written earlier, it would be replaced by the floppy's file.
    Text floppy_name_dat = record("old settings") + record("Floppy Name") + record("Floppy");
    lurai.drives.write_file('A', "NAME.DAT", floppy_name_dat);
    lurai.console.keys(hard_drive_keys("") + copy_keys + escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_EQ(lurai.drives.read_file('D', "LURA/NAME.DAT"),
              settings_record("DPA", 2, "N0100000", "kept as read") + record("Floppy Name") +
                  record("Floppy"));
}

// A directory that can neither be entered nor made ends the run at once.
TEST(ComputerConfiguration, UnusableProgramDirectoryEndsOnTheWriteFailureScreen) {
    struct Case {
        const char* what;
        Text typed_name;
        bool file_named_lura;
    };
    // Each row blocks the directory in a different way. NOPE does not exist and is not made on the
    // way to DEEPER, a plain file called LURA can be neither entered nor replaced, and a plus sign
    // is not allowed in a DOS file name.
    const Case cases[] = {
        {"parent missing", "NOPE\\DEEPER", false},
        {"a file in the way", "", true},
        {"not a name", "A+B", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation lurai;
        if (c.file_named_lura) lurai.drives.write_file('D', "LURA", "a file");
        // Directories are listed as well as files, because a half-made path such as an empty NOPE
        // would not show in a snapshot of files.
        auto before = every_entry(lurai.drives.root('D'));
        lurai.console.keys(hard_drive_keys(c.typed_name));
        lurai.console.at_wait(screen_is(write_failure_screen)).keys("x");

        // Exit code 1 and a cleared screen follow the key that dismisses the failure screen.
        // Record 1 on C: is still the old one, so the choice of D was not saved ahead of the
        // directory.
        EXPECT_EQ(lurai.run(), 1);
        EXPECT_TRUE(lurai.console.script_done());
        EXPECT_EQ(lurai.final_screen, screen_of({}));
        EXPECT_EQ(every_entry(lurai.drives.root('D')), before);
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored_settings);
    }
}

// A first run that installs: NAME.DAT is made in the program directory, and
// the run stays there.
TEST(ComputerConfiguration, ChainedRunLeavesNameDatInTheProgramDirectory) {
    LuraiRun lurai("CAD");
    for (const auto& [name, bytes] : program_disk) lurai.drives.write_file('A', name, bytes);
    // There is no key for option A in this script. Option C finds no NAME.DAT, x leaves the screen
    // that says so, and the run goes into the configuration questions by itself: d, n, d, Enter
    // for LURA, then a and x for the floppy.
    lurai.console.keys(
        "c"
        "x"
        "dnd"
        "\r"
        "ax");
    lurai.console.at_wait([&](const Screen& screen) {
        EXPECT_EQ(screen_lines(screen)[0],
                  "The LURA program with print submittal letters inserting a personalized");
        // Read during the run, at the first question after the copy: the file has already been
        // created in the program directory but holds no records yet. The existence check below
        // tells an empty file from an absent one.
        EXPECT_EQ(lurai.drives.read_file('D', "LURA/NAME.DAT"), "");
        EXPECT_TRUE(lurai.drives.exists('D', "LURA/NAME.DAT"));
    });
    lurai.console.keys(
        "a"
        "\r\r\r\r\r\r"
        "x"
        "a" +
        escape);
    lurai.console.at_wait(screen_is(main_menu_screen));
    // NAME.DAT is found there: no missing-file screen.
    lurai.console.keys("b").at_wait([](const Screen& screen) {
        EXPECT_EQ(screen_lines(screen)[0],
                  "The LURA program with print submittal letters inserting a personalized");
    });
    lurai.console.keys("d").keys(escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.console.script_done());
    // The run started on C:, so a NAME.DAT there would mean that the change of drive was lost
    // between two of the chained options.
    EXPECT_FALSE(lurai.drives.exists('C', "NAME.DAT"));
    Text name_dat = lurai.drives.read_file('D', "LURA/NAME.DAT");
    // The first D is the hard drive configuration, the last D the answer given to option B on its
    // second visit. The file ends up with five records of 40 bytes, 200 bytes in all.
    EXPECT_EQ(record_of(name_dat, 1), settings_record("DPD", 0, "N0000000"));
    EXPECT_EQ(name_dat.size(), 5u * 40);
}

// A first run whose NAME.DAT cannot be made ends before option B.
TEST(ComputerConfiguration, ChainedRunThatCannotCreateNameDatEnds) {
    const Text first_run_keys = "bx" + plain_answers_a_to_d + escape;
    int name_dat_create = 0;
    {
        // The rehearsal runs without a fault to learn the number of the operation that creates
        // NAME.DAT. That number holds for the second run because both go through the same steps up
        // to that point.
        LuraiRun rehearsal;
        FaultyOs counting(rehearsal.os);
        rehearsal.console.keys(first_run_keys);
        ASSERT_EQ(rehearsal.run_on(counting), 0);
        for (const FaultyOs::Operation& operation : counting.log()) {
            if (operation.kind == "open" && operation.path.ends_with("/NAME.DAT")) {
                name_dat_create = operation.number;
                break;
            }
        }
        // Zero means that no such open was logged. Stopping here keeps the second run from being
        // judged with a fault that was never placed.
        ASSERT_GT(name_dat_create, 0) << counting.log_text();
    }
    LuraiRun lurai;
    FaultyOs os(lurai.os);
    os.fail_at(name_dat_create, ENOSPC);
    // The last b answers the configuration question. The failure screen must follow at once, in
    // place of the first question of option B.
    lurai.console.keys("bxb").at_wait(screen_is(write_failure_screen)).keys("x");

    EXPECT_EQ(lurai.run_on(os), 1);
    // Confirms that the planned fault was really reached, so the failure screen came from the
    // refused creation and not from something else.
    EXPECT_TRUE(os.hit());
    EXPECT_TRUE(lurai.console.script_done());
    EXPECT_EQ(lurai.final_screen, screen_of({}));
    EXPECT_FALSE(lurai.drives.exists('C', "NAME.DAT"));
}

}  // namespace
}  // namespace lura::lurai_test
