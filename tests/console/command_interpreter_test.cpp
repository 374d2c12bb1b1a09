// The built-in command interpreter: the drive change, copy X:*.*, and every
// other line refused without reaching a shell.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/system/system.h"
#include "tests/support/faulty_os.h"
#include "tests/support/headless_console.h"
#include "tests/support/raised_error.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

namespace fs = std::filesystem;
using test::FixedClock;
using test::raised_error;
using test::TempDrives;

using Files = std::map<std::string, std::string>;

// Gives each test its own temporary drives C, A and D, with C: current at the start. Tests put
// files on the drives, run a command line through sys_, then compare the screen, the drive
// contents and the change report.
class CommandInterpreterTest : public testing::Test {
  protected:
    // The resize cuts the screen to n lines, or fills up with empty ones. A trailing "" in an
    // expected list therefore checks that nothing was printed after the message.
    std::vector<std::string> first_lines(size_t n) const {
        std::vector<std::string> all = screen_lines(sys_.console.screen());
        all.resize(n);
        return all;
    }

    TempDrives temp_{"CAD"};
    PosixOs os_;
    HeadlessConsole console_;
    FixedClock clock_;
    // Declared last because it is built from the console, the OS, the drives and the clock above;
    // it is also destroyed before them.
    System sys_{"LURAI", console_, os_, temp_.drives('C'), clock_};
};

TEST_F(CommandInterpreterTest, ADriveChangeChangesTheCurrentDrive) {
    sys_.run_command("D:");
    EXPECT_EQ(sys_.drives.current_drive(), 'D');
    // Lower case and surrounding spaces are accepted in a drive change.
    sys_.run_command(" a: ");
    EXPECT_EQ(sys_.drives.current_drive(), 'A');
    sys_.records.open_record_file(1, "NAME.DAT", 6);  // names now resolve on A:
    sys_.records.close_all_files();
    EXPECT_TRUE(temp_.exists('A', "NAME.DAT"));
    // Q: is not among the mapped drives, so the current drive must stay A:. The message stands on
    // the first screen line, which shows that the two successful changes printed nothing.
    sys_.run_command("Q:");
    EXPECT_EQ(sys_.drives.current_drive(), 'A');
    EXPECT_EQ(first_lines(2), (std::vector<std::string>{"Invalid drive specification", ""}));
}

TEST_F(CommandInterpreterTest, CopyCopiesEveryNormalFileOfTheDrivesCurrentDirectory) {
    temp_.write_file('A', "lura.exe", "program");
    temp_.write_file('A', "DATA.DAT", "new data");
    temp_.write_file('A', "Help.txt", "help");
    temp_.write_file('A', ".hidden", "hidden");
    temp_.write_file('A', "SUB/INNER.DAT", "inner");
    // Longer than its replacement, so leftover bytes would show if the old contents were not cut
    // off. Its lower-case name differs from the source's DATA.DAT but is the same DOS name.
    temp_.write_file('C', "data.dat", "old data, longer than the new");
    temp_.write_file('C', "KEEP.DAT", "keep");
    sys_.run_command("copy A:*.*");
    // The report gives names in upper case and in sorted order. The hidden file and the one in the
    // subdirectory are neither listed nor counted.
    EXPECT_EQ(first_lines(5), (std::vector<std::string>{"A:DATA.DAT", "A:HELP.TXT", "A:LURA.EXE",
                                                        "        3 file(s) copied", ""}));
    // A file already on the target keeps its own spelling, data.dat, while new ones are created in
    // upper case.
    EXPECT_EQ(temp_.snapshot('C'), (Files{{"data.dat", "new data"},
                                          {"KEEP.DAT", "keep"},
                                          {"HELP.TXT", "help"},
                                          {"LURA.EXE", "program"}}));
    EXPECT_EQ(temp_.snapshot('A').size(), 5u);  // the source is left as it was
}

// Two spellings of one DOS name on the floppy: the one a lookup finds is
// copied, once, and the copy is noted for the report.
TEST_F(CommandInterpreterTest, CopyTakesOneFileOfCaseTwins) {
    temp_.write_file('A', "LURA.COM", "upper");
    temp_.write_file('A', "lura.com", "lower");
    temp_.write_file('C', "Keep.dat", "kept");
    temp_.write_file('A', "KEEP.DAT", "new");
    sys_.run_command("copy A:*.*");
    // The twins count as one file, so three files on the floppy give a count of 2.
    EXPECT_EQ(first_lines(4), (std::vector<std::string>{"A:KEEP.DAT", "A:LURA.COM",
                                                        "        2 file(s) copied", ""}));
    // The contents "upper" show which twin was taken. Keep.dat gets the new contents under its old
    // spelling.
    EXPECT_EQ(temp_.snapshot('C'), (Files{{"Keep.dat", "new"}, {"LURA.COM", "upper"}}));
    const std::string a = temp_.root('A').string();
    const std::string c = temp_.root('C').string();
    // The change list says "over" where an existing file was replaced and "to" where a new one was
    // made. Each DOS path is followed by the host path in parentheses, with the host's spelling.
    EXPECT_EQ(sys_.files.changes(),
              (std::vector<std::string>{
                  "copied A:\\KEEP.DAT (" + a + "/KEEP.DAT) over C:\\KEEP.DAT (" + c + "/Keep.dat)",
                  "copied A:\\LURA.COM (" + a + "/LURA.COM) to C:\\LURA.COM (" + c + "/LURA.COM)",
              }));
}

TEST_F(CommandInterpreterTest, CopyReadsTheSourceDrivesCurrentDirectoryIntoTheCurrentOne) {
    temp_.write_file('A', "DISK1/LURA.EXE", "program");
    temp_.write_file('A', "OTHER.DAT", "not this one");
    fs::create_directory(temp_.root('C') / "LURA");
    // Each drive has its own current directory. This sets the one of A: while C: stays the current
    // drive; the next call names no drive and so moves C: into LURA.
    sys_.files.change_directory("A:\\DISK1");
    sys_.files.change_directory("LURA");
    sys_.run_command("COPY A:*.*");
    EXPECT_EQ(temp_.snapshot('C'), (Files{{"LURA/LURA.EXE", "program"}}));
    EXPECT_EQ(first_lines(2), (std::vector<std::string>{"A:LURA.EXE", "        1 file(s) copied"}));
}

TEST_F(CommandInterpreterTest, AnUnmappedOrEmptySourceGivesAMessageAndReturns) {
    struct Case {
        const char* line;
        std::vector<std::string> lines;
    };
    // Q: is not mapped, while A: is mapped but holds no files. The last case shows that the
    // message prints the drive letter in upper case however it was typed.
    const Case cases[] = {
        {"copy Q:*.*", {"Invalid drive specification", "        0 file(s) copied", ""}},
        {"copy A:*.*", {"File not found - A:*.*", "        0 file(s) copied", ""}},
        {"copy a:*.*", {"File not found - A:*.*", "        0 file(s) copied", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // All cases share one System, so the screen is cleared to keep an earlier message out of
        // the comparison.
        sys_.console.clear_screen();
        EXPECT_EQ(raised_error([&] { sys_.run_command(c.line); }), std::nullopt);
        EXPECT_EQ(first_lines(3), c.lines);
    }
    EXPECT_TRUE(temp_.snapshot('C').empty());
}

// A name that DOS forbids stops nothing: the files after it are copied, and
// the report says which ones were not and why; the run has failed.
TEST_F(CommandInterpreterTest, CopyCopiesEveryFileThatCanBeCopiedAndReportsTheOthers) {
    temp_.write_file('A', "A+B.TXT", "plus");
    temp_.write_file('A', "B.DAT", "b");
    // Byte 9B is accepted in a DOS name, unlike the "+" above and the control character 1B below.
    temp_.write_file('A', "CENT\x9B.TXT", "cent");
    temp_.write_file('A', "LURA.EXE", "program");
    temp_.write_file('A', "X\x1B.DAT", "escape");
    temp_.write_file('A', "Z.DAT", "z");
    // run() turns the failures noted during the copy into the exit status; run_command itself goes
    // on to the last file.
    int status = sys_.run([&] { sys_.run_command("copy A:*.*"); });
    EXPECT_EQ(status, exit_failed);
    EXPECT_EQ(
        temp_.snapshot('C'),
        (Files{{"B.DAT", "b"}, {"CENT\x9B.TXT", "cent"}, {"LURA.EXE", "program"}, {"Z.DAT", "z"}}));
    EXPECT_EQ(first_lines(3),
              (std::vector<std::string>{"A:A+B.TXT", "File creation error", "A:B.DAT"}));
    EXPECT_EQ(screen_lines(sys_.console.screen())[8], "        4 file(s) copied");
    const std::string a = temp_.root('A').string();
    const std::string c = temp_.root('C').string();
    // Fits only names that are printed plainly. CENT\x9B.TXT is spelled out below because the
    // report quotes it in shell style, with the byte in octal: 9B is \233 and 1B is \033.
    auto copied = [&](const std::string& name) {
        return "copied A:\\" + name + " (" + a + "/" + name + ") to C:\\" + name + " (" + c + "/" +
               name + ")";
    };
    // The finished copies come first, in copying order, then the failures with their reasons.
    EXPECT_EQ(
        sys_.end_report(status),
        (std::vector<std::string>{
            copied("B.DAT"),
            "copied 'A:\\CENT'$'\\233''.TXT' ('" + a +
                "/CENT'$'\\233''.TXT') to "
                "'C:\\CENT'$'\\233''.TXT' ('" +
                c + "/CENT'$'\\233''.TXT')",
            copied("LURA.EXE"),
            copied("Z.DAT"),
            "copying A:\\A+B.TXT (" + a + "/A+B.TXT): Bad file name: a DOS name cannot hold \"+\"",
            "copying 'A:\\X'$'\\033''.DAT' ('" + a +
                "/X'$'\\033''.DAT'): Bad file name: a DOS name cannot hold $'\\033'",
        }));
}

// A copy that copies nothing says why below the last screen; the screens
// stay as they were.
TEST_F(CommandInterpreterTest, ACopyOfNothingIsAFailureThatTheReportNames) {
    struct Case {
        const char* line;
        std::string report;
    };
    // One case for each way to copy nothing: B: is not mapped, A: is mapped but empty, and C: is
    // both source and target.
    const Case cases[] = {
        {"copy B:*.*", "copying B:*.*: drive B: is not mapped (LURA_DRIVE_B is not set)"},
        {"copy a:*.*", "copying A:*.*: no file there, in A:\\ (" + temp_.root('A').string() + ")"},
        {"copy C:*.*", "copying C:*.* to C:\\ (" + temp_.root('C').string() +
                           "): File cannot be copied onto itself"},
    };
    temp_.write_file('C', "NAME.DAT", "settings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new System for each case keeps the failures of earlier cases out of its report. The
        // drives are shared, and the copies leave them unchanged.
        PosixOs os;
        HeadlessConsole console;
        System sys{"LURAI", console, os, temp_.drives('C'), clock_};
        // The run goes on to its end, as LURAI's does.
        int status = sys.run([&] { sys.run_command(c.line); });
        EXPECT_EQ(status, exit_failed);
        EXPECT_EQ(sys.end_report(status), std::vector<std::string>{c.report});
    }
}

TEST_F(CommandInterpreterTest, AFileIsNeverCopiedOntoItself) {
    temp_.write_file('C', "NAME.DAT", "settings");
    sys_.run_command("copy C:*.*");
    // The refusal comes before any file name is listed, and the contents checked below must
    // survive it.
    EXPECT_EQ(first_lines(3), (std::vector<std::string>{"File cannot be copied onto itself",
                                                        "        0 file(s) copied", ""}));
    EXPECT_EQ(temp_.read_file('C', "NAME.DAT"), "settings");
}

// A copy of A:'s two files over the fault seam.
struct CopyRun {
    // Two files, so that a fault while copying the first shows whether the second is still tried.
    CopyRun() {
        temp.write_file('A', "A.DAT", "first");
        temp.write_file('A', "B.DAT", "second");
    }
    // The order of the members matters: os wraps real, and sys is built from the console, os,
    // drives and clock, so each must exist before it.
    TempDrives temp{"CA"};
    PosixOs real;
    test::FaultyOs os{real};
    HeadlessConsole console;
    FixedClock clock;
    System sys{"LURAI", console, os, temp.drives('C'), clock};
};

TEST(CommandInterpreter, AFullTargetDiskStopsTheCopyWithAMessage) {
    // A dry run finds the number of the first write. The second CopyRun starts from the same files
    // and repeats the same operations, so that number hits the same write there. Zero means that
    // no write has been found yet.
    int first_write = 0;
    {
        CopyRun dry;
        dry.sys.run_command("copy A:*.*");
        for (const auto& operation : dry.os.log()) {
            if (operation.kind == "pwrite" && first_write == 0) first_write = operation.number;
        }
    }
    ASSERT_GT(first_write, 0);
    CopyRun run;
    run.os.fail_at(first_write, ENOSPC);
    EXPECT_EQ(raised_error([&] { run.sys.run_command("copy A:*.*"); }), std::nullopt);
    std::vector<std::string> lines = screen_lines(run.sys.console.screen());
    lines.resize(4);
    // A full disk ends the whole copy, unlike a forbidden name, which only skips its file: B.DAT
    // is neither listed nor created.
    EXPECT_EQ(lines, (std::vector<std::string>{"A:A.DAT", "Insufficient disk space",
                                               "        0 file(s) copied", ""}));
    EXPECT_FALSE(run.temp.exists('C', "B.DAT"));
    const std::string a = run.temp.root('A').string();
    const std::string c = run.temp.root('C').string();
    // The target was created before its first write failed, so the report names it as created as
    // well as giving the failure. The status is passed by hand because the command ran outside
    // run().
    EXPECT_EQ(run.sys.end_report(exit_failed),
              (std::vector<std::string>{"created C:\\A.DAT (" + c + "/A.DAT)",
                                        "copying A:\\A.DAT (" + a + "/A.DAT) to C:\\A.DAT (" + c +
                                            "/A.DAT): No space left on device"}));
}

TEST_F(CommandInterpreterTest, AnythingElseIsABadCommandAndNeverReachesAShell) {
    temp_.write_file('A', "LURA.EXE", "program");
    temp_.write_file('C', "KEEP.DAT", "keep");
    // Shell substitutions, separators, pipes and redirections, some after a valid copy or drive
    // change. Such a valid beginning must not be carried out either.
    const char* lines[] = {
        "dir",
        "format c:",
        "$(touch x)",
        "`touch x`",
        "copy A:*.* ; touch x",
        "copy A:*.* && rm -rf /",
        "copy A:*.* | touch x",
        "C: & touch x",
        "del *.*",
        "copy A:*.* > x",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        sys_.console.clear_screen();
        EXPECT_EQ(raised_error([&] { sys_.run_command(line); }), std::nullopt);
        // True if the line starts with "copy". Those lines are recognised as copies and refused
        // for their extra words; the others are refused as unknown commands.
        bool copy = std::string(line).rfind("copy", 0) == 0;
        EXPECT_EQ(first_lines(2),
                  (std::vector<std::string>{
                      copy ? "Too many parameters" : "Bad command or file name", ""}));
        // Not even the copy the line starts with is run.
        EXPECT_EQ(temp_.snapshot('C'), (Files{{"KEEP.DAT", "keep"}}));
        EXPECT_EQ(temp_.snapshot('A'), (Files{{"LURA.EXE", "program"}}));
        // A shell started from here would leave x in the test's working directory; the next check
        // covers the root of C:.
        EXPECT_FALSE(fs::exists("x"));
        EXPECT_FALSE(fs::exists(temp_.root('C') / "x"));
        EXPECT_EQ(sys_.drives.current_drive(), 'C');
    }
}

TEST_F(CommandInterpreterTest, ALineOver124CharactersIsAnIllegalFunctionCall) {
    EXPECT_EQ(raised_error([&] { sys_.run_command(Text(125, ' ')); }),
              ErrorCode::illegal_function_call);
    // Trailing spaces count towards the limit: 2 + 123 = 125 characters are refused, although the
    // command is only "C:". The next line has 2 + 122 = 124 and is still carried out.
    EXPECT_EQ(raised_error([&] { sys_.run_command("C:" + Text(123, ' ')); }),
              ErrorCode::illegal_function_call);
    EXPECT_EQ(raised_error([&] { sys_.run_command("D:" + Text(122, ' ')); }), std::nullopt);
    EXPECT_EQ(sys_.drives.current_drive(), 'D');
}

}  // namespace
}  // namespace lura

namespace lura {
namespace {

// The copy goes through one block at a time: a block is written before the
// next is read, so its memory does not grow with the file.
TEST(CommandInterpreterCopy, CopiesThroughOneBlockAtATime) {
    test::TempDrives temp("CA");
    std::string big;
    // The pattern repeats every 253 bytes, which is no power of two, so neighbouring blocks of a
    // power-of-two size differ and a block written twice or out of place would show.
    for (int i = 0; i < 100000; ++i) big.push_back(static_cast<char>(i % 253));
    temp.write_file('A', "BIG.DAT", big);
    PosixOs real;
    test::FaultyOs counting(real);
    HeadlessConsole console;
    test::FixedClock clock;
    System sys("LURAI", console, counting, temp.drives('C'), clock);
    sys.run_command("copy A:*.*");
    EXPECT_EQ(temp.read_file('C', "BIG.DAT"), big);
    int first_write = 0;
    int last_read = 0;
    for (const test::FaultyOs::Operation& operation : counting.log()) {
        // Keeps the first write only, while the line below overwrites its value and so ends with
        // the last read.
        if (operation.kind == "pwrite" && first_write == 0) first_write = operation.number;
        if (operation.kind == "pread") last_read = operation.number;
    }
    EXPECT_GT(first_write, 0);
    // If the whole file were read before any of it was written, the first write would have a
    // higher number than the last read. The log is printed when the check fails.
    EXPECT_LT(first_write, last_read) << counting.log_text();
}

}  // namespace
}  // namespace lura
