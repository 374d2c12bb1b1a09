// The error trap, the fatal error report, the program end and the date.
#include "console/system/system.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

using test::FixedClock;
using test::TempDrives;

// The headless console, counting the pauses of the fatal error report; a
// key typed during the pause is typed ahead too.
class PausingConsole : public HeadlessConsole {
  public:
    // The key typed here joins the typed-ahead ones, so the report has to drop waiting keys after
    // the pause and not only before it.
    void pause() override {
        ++pauses;
        type_ahead("p");
    }
    int pauses = 0;
};

// Every System below draws on this one console, so lines() shows what the program printed as well
// as the fatal error report. Members are built in the order they are declared, and sys_ comes last
// because its constructor takes the console, the drives and the clock above it.
class SystemTest : public testing::Test {
  protected:
    // Needs a screen to have been shown already, since last_screen() is dereferenced unchecked.
    std::vector<std::string> lines() const { return screen_lines(*console_.last_screen()); }
    // resize cuts the list to n lines or pads it with empty ones, so an expected "" at the end
    // checks that nothing was printed below the text.
    std::vector<std::string> first_lines(size_t n) const {
        std::vector<std::string> all = lines();
        all.resize(n);
        return all;
    }
    int run(const std::function<void()>& main_sequence) { return sys_.run(main_sequence); }

    TempDrives temp_{"C"};
    PosixOs os_;
    PausingConsole console_;
    FixedClock clock_;
    System sys_{"LURAI", console_, os_, temp_.drives('C'), clock_};
};

// run_protected tells its caller which way the step went: true when it ran to its end, false when
// the trap's handler took an error. Either way the main sequence goes on with the statement after
// the step.
TEST_F(SystemTest, TheHandlerRunsAndTheProgramGoesOnAfterTheStep) {
    sys_.set_error_trap([&] { sys_.console.print_line("trapped"); });
    int status = run([&] {
        sys_.console.print_line("before");
        bool done = sys_.run_protected([&] {
            // Channel 1 was never opened, so the read raises an error and the rest of this step is
            // skipped.
            sys_.records.read_record(1, 1);
            sys_.console.print_line("not reached");
        });
        sys_.console.print_line(done ? "done" : "resumed");
        done = sys_.run_protected([&] { sys_.console.print_line("fine"); });
        sys_.console.print_line(done ? "done" : "resumed");
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(first_lines(6),
              (std::vector<std::string>{"before", "trapped", "resumed", "fine", "done", ""}));
}

TEST_F(SystemTest, ATrapStaysInForceUntilReplaced) {
    std::vector<std::string> handled;
    run([&] {
        sys_.set_error_trap([&] { handled.push_back("first"); });
        sys_.set_error_trap([&] { handled.push_back("second"); });
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
        sys_.set_error_trap([&] {
            handled.push_back("third");
            // Replacing the trap from inside its own handler counts from the next error on: the
            // third error still yields "third" alone, the fourth "set by third".
            sys_.set_error_trap([&] { handled.push_back("set by third"); });
        });
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
    });
    EXPECT_EQ(handled, (std::vector<std::string>{"second", "second", "third", "set by third"}));
}

TEST_F(SystemTest, ATemporaryTrapPutsBackTheOneBefore) {
    std::vector<std::string> handled;
    run([&] {
        // Without a trap before, none is in force after.
        sys_.run_with_trap([&] { handled.push_back("temporary"); },
                           [&] { raise_error(ErrorCode::disk_full); });
        sys_.set_error_trap([&] { handled.push_back("step"); });
        // A step without an error returns true and leaves its temporary handler unused, so
        // "temporary" stands only once in the expected list.
        bool done = sys_.run_with_trap([&] { handled.push_back("temporary"); }, [] {});
        EXPECT_TRUE(done);
        // The "step" trap answers here, which shows that it came back even though the temporary
        // one was never needed.
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
        // Nested: the innermost protected step is where the program goes on.
        sys_.run_with_trap(
            [&] { handled.push_back("outer"); },
            [&] {
                // The inner handler takes the error and the call returns false, so the outer step
                // is still running and reaches "after inner".
                EXPECT_FALSE(sys_.run_with_trap([&] { handled.push_back("inner"); },
                                                [&] { raise_error(ErrorCode::disk_full); }));
                handled.push_back("after inner");
                // The inner trap is gone by now, so this second error goes to "outer" and ends the
                // outer step.
                raise_error(ErrorCode::disk_full);
            });
        sys_.run_protected([&] { raise_error(ErrorCode::disk_full); });
    });
    EXPECT_EQ(handled, (std::vector<std::string>{"temporary", "step", "inner", "after inner",
                                                 "outer", "step"}));
}

TEST_F(SystemTest, WithoutATrapBeforeATemporaryOneLeavesNoneInForce) {
    // The key that answers the wait of the fatal error report.
    console_.keys("k");
    run([&] {
        sys_.run_with_trap([] {}, [&] { raise_error(ErrorCode::disk_full); });
        // Raised outside any protected step with no trap in force, so it must end in the report.
        // Had the empty temporary handler stayed, it would have swallowed the error and no report
        // would show.
        raise_error(ErrorCode::path_not_found);
    });
    EXPECT_EQ(lines()[1], "Path not found in LURAI");
}

// The report gives changes in the order they were made and then the failure that ended the run,
// each with the program's name for the file and the real path in brackets.
TEST_F(SystemTest, TheEndReportListsEveryChangeAndWhatFailed) {
    const std::string c = temp_.root('C').string();
    sys_.set_error_trap([&] { sys_.end_program(exit_failed); });
    int status = run([&] {
        sys_.records.open_record_file(1, "NAME.DAT", 6);
        sys_.records.write_record(1, 1);
        sys_.records.close_all_files();
        // STAT.TMP does not exist, so the rename fails and the trap ends the program with
        // exit_failed while the failure is still the latest one.
        sys_.run_protected([&] { sys_.files.rename_file("STAT.TMP", "STAT.DAT"); });
    });
    EXPECT_EQ(status, exit_failed);
    EXPECT_EQ(sys_.end_report(status),
              (std::vector<std::string>{
                  "created C:\\NAME.DAT (" + c + "/NAME.DAT)",
                  "renaming C:\\STAT.TMP (" + c + "/STAT.TMP): No such file or directory",
              }));
}

// Both the failed deletion and the missing file were dealt with by the program, so with the status
// exit_done neither may appear in the report.
TEST_F(SystemTest, TheEndReportOfARunThatWentOnHasNoFailure) {
    sys_.set_error_trap([] {});
    int status = run([&] {
        sys_.run_protected([&] { sys_.files.delete_files("STAT.TMP"); });
        EXPECT_FALSE(sys_.files.probe_file("PUB.DAT"));
    });
    EXPECT_EQ(status, exit_done);
    EXPECT_TRUE(sys_.end_report(status).empty());
}

// A directory's name may hold an escape sequence (this one sets the
// terminal's title): the report prints it quoted, never as it is.
TEST(EndReport, QuotesEveryNameThatHoldsAControlByte) {
    TempDrives temp{"C"};
    // The hex escape \x1b stops at the bracket because that is no hex digit, so the name holds the
    // bytes ESC and BEL around plain text.
    const std::string c = (temp.root('C') / "set\x1b]0;pwned\x07").string();
    std::filesystem::create_directory(c);
    // Shell quoting in pieces: plain runs stand in '...', control bytes in $'...', so ESC becomes
    // $'\033' and BEL $'\a'. The name continues after BEL, which is why the expected lines below
    // open a new quoted piece for "/NAME.DAT".
    const std::string shown_c = "'" + temp.root('C').string() + "/set'$'\\033'']0;pwned'$'\\a'";
    PosixOs os;
    HeadlessConsole console;
    FixedClock clock;
    System sys{"LURAI", console, os, Drives::with_roots({{'C', c}}, 'C'), clock};
    sys.set_error_trap([&] { sys.end_program(exit_failed); });
    int status = sys.run([&] {
        sys.records.open_record_file(1, "NAME.DAT", 6);
        sys.records.write_record(1, 1);
        sys.records.close_all_files();
        sys.files.rename_file("NAME.DAT", "NAME.BAK");
        // Nothing by this name exists, so the deletion fails and the trap ends the run. The two
        // changes before it must still be listed.
        sys.files.delete_files("STAT.TMP");
    });
    EXPECT_EQ(status, exit_failed);
    EXPECT_EQ(sys.end_report(status),
              (std::vector<std::string>{
                  "created C:\\NAME.DAT (" + shown_c + "'/NAME.DAT')",
                  "renamed C:\\NAME.DAT (" + shown_c + "'/NAME.DAT') to C:\\NAME.BAK (" + shown_c +
                      "'/NAME.BAK')",
                  "deleting C:\\STAT.TMP (" + shown_c + "'/STAT.TMP'): No such file or directory",
              }));
}

// A run that ends because a file is missing names the file it looked for.
TEST_F(SystemTest, TheEndReportOfAMissingFileNamesIt) {
    const std::string c = temp_.root('C').string();
    int status = run([&] {
        // A missing file only makes probe_file return false and raises no error, yet the failed
        // lookup is remembered and becomes the reason given for the exit_failed status.
        if (!sys_.files.probe_file("PUB.DAT")) sys_.end_program(exit_failed);
    });
    EXPECT_EQ(sys_.end_report(status),
              (std::vector<std::string>{"finding C:\\PUB.DAT (" + c +
                                        "/PUB.DAT): No such file or directory"}));
}

TEST_F(SystemTest, WithoutATrapTheFatalErrorReportEndsTheProgram) {
    console_.type_ahead("abc");
    bool closed_before_the_wait = false;
    int pauses_before_the_wait = 0;
    // The callback runs when the console begins to wait for a key, the one moment to see what the
    // report did before the wait. After run() returns the channels would be closed in any case.
    console_
        .at_wait([&](const Screen&) {
            closed_before_the_wait = !test::is_open(sys_.records, 1);
            pauses_before_the_wait = console_.pauses;
        })
        .keys("k");
    bool went_on = false;
    int status = run([&] {
        sys_.records.open_record_file(1, "NAME.DAT", 6);
        sys_.console.print_text("Working");
        // Record numbers start at 1, so 0 raises the bad record number error. No trap is set, so
        // the report follows at once.
        sys_.records.read_record(1, 0);
        went_on = true;
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(went_on);
    // "Working" was printed without a line end, and the report begins with one, so its message
    // stands directly below. After a finished line the same line end leaves an empty row, as in
    // the tests that print with print_line first.
    EXPECT_EQ(first_lines(6),
              (std::vector<std::string>{"Working", "Bad record number in LURAI", "",
                                        "Hit any key to return to system", "", ""}));
    EXPECT_EQ(console_.last_screen()->cursor_row(), 5);
    EXPECT_EQ(console_.last_screen()->cursor_column(), 1);
    EXPECT_TRUE(closed_before_the_wait);
    EXPECT_EQ(pauses_before_the_wait, 1);
    EXPECT_TRUE(console_.script_done());  // the typed-ahead keys dropped, one key read
    // A single wait, answered by "k": neither "abc" nor the "p" from the pause was taken for the
    // key.
    EXPECT_EQ(console_.waits(), 1);
}

TEST_F(SystemTest, AnErrorInsideAHandlerEndsTheProgramWithTheReport) {
    console_.keys("k");
    sys_.set_error_trap([&] {
        sys_.console.print_line("Cannot open the file");
        // Channel 3 is not open, so the handler itself fails. The trap is not called again for
        // this error, which would repeat without end. The report names this error and not the path
        // error that started the handler.
        sys_.records.read_record(3, 1);
    });
    bool went_on = false;
    int status = run([&] {
        sys_.run_protected([&] { raise_error(ErrorCode::path_not_found); });
        went_on = true;
    });
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(first_lines(5), (std::vector<std::string>{"Cannot open the file", "",
                                                        "Bad file name or number in LURAI", "",
                                                        "Hit any key to return to system"}));
}

TEST_F(SystemTest, AProtectedStepInsideAHandlerStillEndsWithTheReport) {
    console_.keys("k");
    // The protected step would normally send its error to the trap, but the trap's handler is
    // already running, so the error ends the program instead.
    sys_.set_error_trap([&] { sys_.run_protected([&] { raise_error(ErrorCode::disk_full); }); });
    run([&] { sys_.run_protected([&] { raise_error(ErrorCode::path_not_found); }); });
    EXPECT_EQ(lines()[1], "Disk full in LURAI");
}

// With no protected step around the error there is nowhere to go on. The handler runs once, then
// the run ends with status 0 and its channels closed, as if the main sequence had finished.
TEST_F(SystemTest, AnErrorEscapingTheMainSequenceGoesToTheTrap) {
    std::vector<std::string> handled;
    sys_.set_error_trap([&] { handled.push_back("handled"); });
    bool went_on = false;
    int status = run([&] {
        sys_.records.open_record_file(2, "PUB.DAT", 6);
        raise_error(ErrorCode::disk_full);
        went_on = true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(went_on);
    EXPECT_EQ(handled, (std::vector<std::string>{"handled"}));
    EXPECT_FALSE(test::is_open(sys_.records, 2));
}

TEST_F(SystemTest, EndProgramClosesEveryChannelAndKeepsTheScreen) {
    bool went_on = false;
    bool handler_ran = false;
    sys_.set_error_trap([&] { handler_ran = true; });
    int status = run([&] {
        sys_.records.open_record_file(1, "NAME.DAT", 6);
        sys_.records.open_record_file(3, "PUB.DAT", 6);
        sys_.console.print_line("Goodbye");
        // The end has to pass through the protected step: run_protected must neither call the trap
        // for it nor return to the main sequence.
        sys_.run_protected([&] { sys_.end_program(); });
        went_on = true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(went_on);
    EXPECT_FALSE(handler_ran);  // ending is no error
    EXPECT_FALSE(test::is_open(sys_.records, 1));
    EXPECT_FALSE(test::is_open(sys_.records, 3));
    EXPECT_EQ(lines()[0], "Goodbye");
}

TEST_F(SystemTest, AHandlerMayEndTheProgram) {
    sys_.set_error_trap([&] {
        sys_.console.print_line("The file cannot be written.");
        sys_.end_program();
    });
    bool went_on = false;
    int status = run([&] {
        sys_.records.open_record_file(1, "NAME.DAT", 6);
        // The write to record 0 fails inside a protected step, which would normally resume after
        // it. The handler's end_program takes precedence, so went_on stays false.
        sys_.run_protected([&] { sys_.records.write_record(1, 0); });
        went_on = true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(went_on);
    EXPECT_FALSE(test::is_open(sys_.records, 1));
    EXPECT_EQ(lines()[0], "The file cannot be written.");
}

TEST_F(SystemTest, TheEndOfTheMainSequenceClosesEveryChannel) {
    // A high channel number, so that closing only the low ones would fail here.
    EXPECT_EQ(run([&] { sys_.records.open_record_file(255, "NAME.DAT", 6); }), 0);
    EXPECT_FALSE(test::is_open(sys_.records, 255));
}

TEST_F(SystemTest, AnExhaustedScriptIsNotTakenForTheProgramsEnd) {
    // No key is scripted, so the read throws ScriptExhausted. run() must let it out: turned into a
    // status, a test whose script is too short would pass as a normal end.
    EXPECT_THROW(run([&] { sys_.console.read_key_char(); }), ScriptExhausted);
}

TEST(CurrentDateText, MonthDayYearWithLeadingZeros) {
    struct Case {
        Date date;
        const char* text;
    };
    const Case cases[] = {
        {{1992, 3, 7}, "03-07-1992"},
        {{2027, 12, 31}, "12-31-2027"},
        {{2000, 1, 1}, "01-01-2000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TempDrives temp("C");
        PosixOs os;
        HeadlessConsole console;
        FixedClock clock(c.date);
        // The clock's date is fixed when it is built, so each case gets a System of its own.
        System sys("LURAI", console, os, temp.drives('C'), clock);
        EXPECT_EQ(sys.current_date_text(), c.text);
    }
}

// A disk on which no write finds room.
class FullDisk : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    // Only this call fails, in the way the system call does, with -1 and errno set. The other
    // calls are forwarded, so a file can still be opened and the error first arises when records
    // are sent to it.
    ssize_t pwrite(int, const void*, size_t, off_t) override {
        errno = ENOSPC;
        return -1;
    }
};

// Record writes are gathered and sent later, but a failing one is handled as
// if it had failed where it was written.
class GatheredWriteTest : public SystemTest {
  protected:
    // Hides the function of the same name in SystemTest, which is not virtual and would run the
    // main sequence on that class's own System with the working disk.
    int run(const std::function<void()>& main_sequence) { return sys_.run(main_sequence); }
    // Returns with the channel open and the failure not yet raised, so each test decides what
    // comes next and brings it out.
    void write_to_full_disk() {
        sys_.records.open_record_file(1, "FULL.DAT", 6);
        sys_.records.write_record(1, 1);
    }

    FullDisk full_disk_{os_};
    // Hides the System of SystemTest but uses the same console, so lines() and first_lines() also
    // serve here. It must follow full_disk_, which it is given.
    System sys_{"LURAI", console_, full_disk_, temp_.drives('C'), clock_};
};

TEST_F(GatheredWriteTest, AFailureGoesToTheTrapBeforeAnythingPrintedAfterTheWriteShows) {
    sys_.set_error_trap([&] { sys_.console.print_line("trapped"); });
    run([&] {
        sys_.run_protected([&] {
            write_to_full_disk();
            // This text must never show: the failing write came before it, so the trap's output
            // takes its place.
            sys_.console.print_line("after the write");
        });
        sys_.console.print_line("resumed");
    });
    EXPECT_EQ(first_lines(3), (std::vector<std::string>{"trapped", "resumed", ""}));
}

TEST_F(GatheredWriteTest, AFailureGoesToTheTrapThatWasInForceAtTheWrite) {
    std::vector<std::string> handled;
    run([&] {
        sys_.set_error_trap([&] { handled.push_back("at the write"); });
        sys_.run_protected([&] {
            write_to_full_disk();
            // Changing the trap must first settle the pending write, otherwise its failure would
            // reach the new handler, which was not in force when the record was written.
            sys_.set_error_trap([&] { handled.push_back("after it"); });
        });
    });
    EXPECT_EQ(handled, (std::vector<std::string>{"at the write"}));
}

TEST_F(GatheredWriteTest, AFailureComesBeforeTheFailureOfALaterOperation) {
    console_.keys("k");
    run([&] {
        write_to_full_disk();
        // Channel 2 is not open, so this read would fail by itself with a bad file number. The
        // report must name the full disk, because the write came first.
        sys_.records.read_record(2, 1);
    });
    EXPECT_EQ(first_lines(2), (std::vector<std::string>{"", "Disk full in LURAI"}));
}

TEST_F(GatheredWriteTest, AFailureAtTheEndOfTheMainSequenceGoesToTheTrap) {
    sys_.set_error_trap([&] { sys_.console.print_line("trapped"); });
    // Nothing follows the write, so its failure comes out only as the run ends. It still reaches
    // the trap, and the status stays 0.
    EXPECT_EQ(run([&] { write_to_full_disk(); }), 0);
    EXPECT_EQ(first_lines(2), (std::vector<std::string>{"trapped", ""}));
}

}  // namespace
}  // namespace lura
