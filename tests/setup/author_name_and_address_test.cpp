// Option C: records 2 to 5 of NAME.DAT, alone with the stored values on
// offer and in a chained run from nothing.
#include <errno.h>
#include <gtest/gtest.h>

#include "formats/settings_file.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/fault_points.h"
#include "tests/support/faulty_os.h"

namespace lura::lurai_test {
namespace {

using test::FaultyOs;

// Drives option C with scripted keys and then compares NAME.DAT with the bytes expected. The file
// is five records of 40 bytes: the settings, then name, signature, street, and last city, state
// and ZIP together. The tests start from no stored values, from the full set put together here,
// from spaces or from a file that ends after record 1, and give the six answers; an empty answer
// keeps a value on offer. Where the writes themselves matter, a FaultyOs stands between program
// and files to log them or make one fail.
const Text stored_settings = settings_record("DSA", 1, "N0000000", "rest");
// Bytes 33-40 of record 2 are not what option C writes there: they show
// whether the record was rewritten.
const Text stored_name = fixed_text("Jane", 30) + encode_int16(37) + "XXXXXXXX";
const Text stored_signature = record("Jane Q. Poet");
const Text stored_street = record("12 Elm St");
// 28 + 2 + 10 = 40 bytes. City, state and ZIP share a record, so a change to one must carry the
// other two along.
const Text stored_address = fixed_text("Springfield", 28) + "IL" + fixed_text("62701", 10);
const Text stored_name_dat =
    stored_settings + stored_name + stored_signature + stored_street + stored_address;

// 30 bytes of name, two of column, and spaces up to 40. The columns expected in these tests fit
// (79 - length) / 2 rounded down: 36 for the 7 letters of Welcome, 38 for Ann, 24 for thirty
// letters.
Text front_screen_name_record(const Text& name, int column) {
    return record(fixed_text(name, 30) + encode_int16(static_cast<int16_t>(column)));
}

int writes_to_name_dat(const FaultyOs& os) {
    int writes = 0;
    for (const FaultyOs::Operation& operation : os.log()) {
        // The slash before the name keeps files whose names merely end in NAME.DAT out of the
        // count.
        if (operation.kind == "pwrite" && operation.path.ends_with("/NAME.DAT")) ++writes;
    }
    return writes;
}

TEST(AuthorNameAndAddress, ChainedRunWithEnterAtEveryPrompt) {
    LuraiRun lurai;
    lurai.console.keys(
        "c"
        "x"
        "b"
        "a");
    // Nothing is stored yet, so the prompt lacks the lines about current data.
    lurai.console.at_wait(screen_is({
        "Enter the way you want your name to appear on the LURA program's front screen.",
        "First names look great!  You can type up to 30 letters.",
        "Your input is:",
    }));
    // The Enters answer name, signature, street, city, state and ZIP. An empty name becomes
    // Welcome; the other fields stay empty, which leaves only the slashes of the last address
    // line.
    lurai.console.keys("\r\r\r\r\r\r")
        .at_wait(screen_is({
            "You have entered the following name and address data:",
            "",
            "Poet Name: Welcome",
            "Signature:",
            "Address:",
            "    Street:",
            "    City/State/ZIP: //",
            "",
            "Hit any key to continue.",
        }));
    lurai.console.keys(
        "x"
        "a" +
        escape + escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_TRUE(lurai.console.script_done());
    Text name_dat = lurai.drives.read_file('C', "NAME.DAT");
    EXPECT_EQ(record_of(name_dat, 2), front_screen_name_record("Welcome", 36));
    EXPECT_EQ(record_of(name_dat, 3), spaces(40));
    EXPECT_EQ(record_of(name_dat, 4), spaces(40));
    EXPECT_EQ(record_of(name_dat, 5), spaces(40));
}

TEST(AuthorNameAndAddress, AloneEnterKeepsEveryStoredValue) {
    LuraiRun lurai;
    // No failure is set: FaultyOs serves only for its log here.
    FaultyOs os(lurai.os);
    lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
    lurai.console.keys("c").at_wait(screen_is({
        "Enter the way you want your name to appear on the LURA program's front screen.",
        "First names look great!  You can type up to 30 letters.",
        "The current data is:",
        "    Jane",
        "To keep the current data just hit ENTER.",
        "Your input is:",
    }));
    // Three Enters pass name, signature and street and stop at the city. The next three pass city,
    // state and ZIP and lead to the summary.
    lurai.console.keys("\r\r\r").at_wait(screen_is({
        "Now enter your city.  You can enter up to 28 characters.",
        "The current data is:",
        "    Springfield",
        "To keep the current data just hit ENTER.",
        "Your input is:",
    }));
    lurai.console.keys("\r\r\r").at_wait(screen_is({
        "You have entered the following name and address data:",
        "",
        "Poet Name: Jane",
        "Signature: Jane Q. Poet",
        "Address:",
        "    Street: 12 Elm St",
        "    City/State/ZIP: Springfield/IL/62701",
        "",
        "Hit any key to continue.",
    }));
    lurai.console.keys("x").at_wait(screen_is(main_menu_screen)).keys(escape);

    EXPECT_EQ(lurai.run_on(os), 0);
    // This includes the X bytes of record 2, which would be spaces had the name been written
    // again.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored_name_dat);
    // Record 5 and record 1 only.
    EXPECT_EQ(writes_to_name_dat(os), 2);
}

TEST(AuthorNameAndAddress, AloneTypedAnswersReplaceTheStoredOnes) {
    struct Case {
        const char* what;
        Text keys;  // the six answers
        Text records_2_to_5;
    };
    // Exactly 30 and 40 characters, the room for name and street, so the "xyz" and "!" typed after
    // them below must be dropped.
    const Text thirty = "Annabel Lee Montgomery-Smithso";
    const Text forty = "1234 Long Street Name Avenue, Apt. 56789";
    // A bare \r keeps the stored value, so each case shows that the fields it leaves alone
    // survive. The state is stored in capitals and filled to two bytes: "ny" becomes "NY" and "n"
    // becomes "N ".
    const Case cases[] = {
        {"three letters", "Ann\r\r\r\r\r\r",
         front_screen_name_record("Ann", 38) + stored_signature + stored_street + stored_address},
        {"thirty and more", thirty + "xyz\r" + thirty + "\r" + forty + "!\r\r\r\r",
         record(thirty + encode_int16(24)) + record(thirty) + forty + stored_address},
        {"city", "\r\r\rSalem\r\r\r",
         stored_name + stored_signature + stored_street + fixed_text("Salem", 28) + "IL" +
             fixed_text("62701", 10)},
        {"state and ZIP", "\r\r\r\rny\r97301-1234\r",
         stored_name + stored_signature + stored_street + fixed_text("Springfield", 28) + "NY" +
             "97301-1234"},
        {"one letter state", "\r\r\r\rn\r\r",
         stored_name + stored_signature + stored_street + fixed_text("Springfield", 28) + "N " +
             fixed_text("62701", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LuraiRun lurai;
        lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
        // The x answers the summary's "Hit any key", and the main menu must follow.
        lurai.console.keys("c" + c.keys + "x").at_wait(screen_is(main_menu_screen)).keys(escape);

        EXPECT_EQ(lurai.run(), 0);
        EXPECT_TRUE(lurai.console.script_done());
        EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored_settings + c.records_2_to_5);
    }
}

// Only spaces stored: nothing is offered, so Enter is an empty answer.
TEST(AuthorNameAndAddress, StoredSpacesAreNotOffered) {
    LuraiRun lurai;
    lurai.drives.write_file('C', "NAME.DAT",
                            stored_settings + record("") + record("") + record("") + record(""));
    lurai.console.keys("c").at_wait(screen_is({
        "Enter the way you want your name to appear on the LURA program's front screen.",
        "First names look great!  You can type up to 30 letters.",
        "Your input is:",
    }));
    lurai.console.keys(
        "\r\r\r\r\r\r"
        "x" +
        escape);

    EXPECT_EQ(lurai.run(), 0);
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"), stored_settings +
                                                           front_screen_name_record("Welcome", 36) +
                                                           record("") + record("") + record(""));
}

// A NAME.DAT of record 1 only: the missing records read as NUL bytes, which
// are offered and kept.
TEST(AuthorNameAndAddress, RecordsNotYetWrittenAreOfferedAsNulBytes) {
    LuraiRun lurai;
    lurai.drives.write_file('C', "NAME.DAT", stored_settings);
    lurai.console.keys("c").at_wait([](const Screen& screen) {
        // Only the third line is compared: it reads this way when a value is on offer and "Your
        // input is:" when there is none.
        EXPECT_EQ(screen_lines(screen)[2], "The current data is:") << screen_dump(screen);
    });
    lurai.console.keys(
        "\r\r\r\r\r\r"
        "x" +
        escape);

    EXPECT_EQ(lurai.run(), 0);
    // The file grows from 40 to 200 bytes. Once record 5 is written beyond the old end, records 2
    // to 4 read as NUL bytes even if nothing is written to them.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              stored_settings + Text(3 * 40, '\0') + Text(40, '\0'));
}

TEST(AuthorNameAndAddress, WriteFailureOnRecord3EndsTheProgram) {
    // The answers up to the write that is to fail. Both runs begin with them on the same stored
    // file, so that their operations are numbered alike.
    const Text answers =
        "c"
        "Ann\r"
        "Ann Author\r";
    int record_3_write = 0;
    {
        LuraiRun lurai;
        FaultyOs os(lurai.os);
        lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
        // This first run goes through without a failure, only to learn from the log which
        // operation writes record 3.
        lurai.console.keys(answers +
                           "\r\r\r\r"
                           "x" +
                           escape);
        ASSERT_EQ(lurai.run_on(os), 0);
        record_3_write = test::write_holding(os.log(), "NAME.DAT",
                                             test::record_offset(3, SettingsFile::record_length));
        // A number of 0 would mean that no such write was found, and the second run would then
        // have nothing to fail.
        ASSERT_GT(record_3_write, 0) << os.log_text();
    }
    LuraiRun lurai;
    FaultyOs os(lurai.os);
    // The second run meets a full disk at just that write.
    os.fail_at(record_3_write, ENOSPC);
    lurai.drives.write_file('C', "NAME.DAT", stored_name_dat);
    lurai.console.keys(answers).at_wait(screen_is(write_failure_screen));
    lurai.console.keys("x");

    EXPECT_EQ(lurai.run_on(os), 1);
    // Makes sure that the planned failure took place, so that the status 1 is not put down to it
    // wrongly.
    EXPECT_TRUE(os.hit());
    EXPECT_TRUE(lurai.console.script_done());
    EXPECT_EQ(lurai.final_screen, screen_of({}));
    // What was written before the failure stays: record 2 already holds Ann, while record 3 keeps
    // the old signature and the records after it are untouched.
    EXPECT_EQ(lurai.drives.read_file('C', "NAME.DAT"),
              stored_settings + front_screen_name_record("Ann", 38) + stored_signature +
                  stored_street + stored_address);
}

}  // namespace
}  // namespace lura::lurai_test
