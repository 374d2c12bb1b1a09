/*
 * Builds a release-5.1 data set as byte strings and works out from it the files MIGR6-0 must leave
 * behind. The expected files come from plain string cuts on the generated ones, not from the
 * converter, so a test can compare the two results byte by byte. The same set object has to supply
 * both the input and the expectation, since its two fields decide the record counts. The run
 * helpers put the converter on a headless console, and screen_of pads expected screens to full
 * height.
 */
#include "tests/migrate60/release51_set.h"

#include "console/screen/screen.h"
#include "console/text/text.h"
#include "migrate60/migr60.h"

namespace lura::test {

namespace {

// The start, then the fill character up to the width.
std::string filled(const std::string& start, int width, char fill) {
    // A start longer than the width is cut, so a long text cannot shift the fields after it.
    std::string text = start.substr(0, static_cast<size_t>(width));
    text.resize(static_cast<size_t>(width), fill);
    return text;
}

// Four bytes, the same width as the "NONE" that stands in for an absent date.
std::string packed(int month, int day, int year) {
    return std::string{static_cast<char>(month), static_cast<char>(day)} +
           encode_int16(static_cast<int16_t>(year));
}

// Each case gives five bytes, one character and four more. Record 1 gets "2" and a date of
// 4/2/2026, record 2 "9XYZ!", record 3 "0NONE".
std::string detail_field_6(int r) {
    switch (r % 3) {
        case 0:
            return "0NONE";
        case 1:
            return "2" + packed(4, r % 28 + 1, 2026);
        default:
            return "9XYZ!";
    }
}

}  // namespace

std::string Release51Set::pub_dat() const {
    // The header holds the last index, not the count: 3 means four records follow. Its 2 + 61
    // bytes equal a record's 60 + 1 + 2.
    std::string file = encode_int16(last_publisher_index) + spaces(61);
    for (int e = 0; e <= last_publisher_index; ++e) {
        file += filled("Publisher " + std::to_string(e), 60, '.') + "Y" +
                encode_int16(static_cast<int16_t>(e));
    }
    return file;
}

std::string Release51Set::pubsamp_dat() const {
    std::string file;
    for (int r = 1; r <= 162; ++r) {
        std::string n = std::to_string(r);
        // 65 + 40 + 30 + 30 + 30 + 5 = 200 bytes. expected_pubamp6 cuts after the first two
        // fields, at 105.
        file += filled("Editor " + n, 65, 'a') + filled("Street " + n, 40, 'b') +
                filled("City " + n, 30, 'c') + filled("Phone " + n, 30, 'd') +
                filled("Notes " + n, 30, 'e') + detail_field_6(r);
    }
    return file;
}

std::string Release51Set::poems_dat() const {
    // The explicit length 15 keeps the text after the zero byte; without it the string would end
    // at "Header".
    std::string header_rest = filled(std::string("Header\0\x01 of 5.0", 15), 61, 'h');
    std::string file = encode_int16(last_item_index()) + header_rest + spaces(7);
    for (size_t e = 0; e < item_rows.size(); ++e) {
        int i = static_cast<int>(e);
        // With the five default rows, items 0 and 3 have only the first date, item 2 has both, and
        // items 1 and 4 have neither.
        std::string item_date = i % 3 == 1 ? "NONE" : packed(i % 12 + 1, i % 28 + 1, 2020 + i % 7);
        std::string second_item_date = i % 4 == 2 ? packed(12, 20, 2026) : "NONE";
        file += filled("Poem " + std::to_string(i), 60, 't') + item_date + second_item_date +
                encode_int16(item_rows[e]);
    }
    return file;
}

std::string Release51Set::stat_dat() const {
    std::string file;
    for (int c = 0; c < 163; ++c) file += encode_int16(static_cast<int16_t>(c % 7)) + "NONE";
    return file;
}

Files Release51Set::files() const {
    return {{"PUB.DAT", pub_dat()},
            {"PUBSAMP.DAT", pubsamp_dat()},
            {"POEMS.DAT", poems_dat()},
            {"STAT.DAT", stat_dat()}};
}

void Release51Set::write(const TempDrives& drives) const { write_files(drives, files()); }

std::string record_of(const std::string& file, int record_length, int r) {
    // substr throws when the start lies past the end, so the offset is clamped; the resize below
    // then supplies the zero bytes.
    std::string record =
        file.substr(std::min(file.size(), static_cast<size_t>((r - 1) * record_length)),
                    static_cast<size_t>(record_length));
    record.resize(static_cast<size_t>(record_length), '\0');
    return record;
}

std::string expected_pubamp6(const std::string& pubsamp, int last_publisher_index) {
    std::string file;
    // Only records up to the last publisher are expected: index 3 takes 4 of the 162, each growing
    // from 200 to 235 bytes.
    for (int r = 1; r <= last_publisher_index + 1; ++r) {
        std::string old = record_of(pubsamp, 200, r);
        file += old.substr(0, 105) + spaces(20) + old.substr(105, 95) + "0NONE" + spaces(10);
    }
    return file;
}

std::string expected_poem6(const std::string& poems) {
    std::string header = record_of(poems, 70, 1);
    int last_item_index = decode_int16(header.substr(0, 2));
    std::string file = header + spaces(22);
    // Record 1 is the header, so item 0 is record 2; a last index of 4 reads records 2 to 6.
    for (int r = 2; r <= last_item_index + 2; ++r) {
        std::string old = record_of(poems, 70, r);
        // The row number moves from offset 68 to 90, behind two zero bytes and 20 spaces, which
        // makes 92 bytes like the widened header.
        file += old.substr(0, 68) + std::string(2, '\0') + spaces(20) + old.substr(68, 2);
    }
    return file;
}

// PUBSAMP.DAT and POEMS.DAT are absent here, so comparing a whole directory with this map also
// checks that they were deleted.
Files converted_files(const Release51Set& set) {
    return {{"PUB.DAT", set.pub_dat()},
            {"PUBAMP6.DAT", expected_pubamp6(set.pubsamp_dat(), set.last_publisher_index)},
            {"POEM6.DAT", expected_poem6(set.poems_dat())},
            {"STAT.DAT", set.stat_dat()}};
}

void write_files(const TempDrives& drives, const Files& files) {
    for (const auto& [name, bytes] : files) drives.write_file('C', name, bytes);
}

int run_migr60(Os& os, const TempDrives& drives, HeadlessConsole& console) {
    FixedClock clock;
    System sys("MIGR6-0", console, os, drives.drives('C'), clock);
    return sys.run([&] {
        Migr60 migr(sys);
        conversion_run(migr);
    });
}

int run_migr60(Os& os, const TempDrives& drives) {
    HeadlessConsole console;
    // The key is supplied before the run because the introduction waits for one.
    console.keys(" ");
    return run_migr60(os, drives, console);
}

std::vector<std::string> screen_of(std::vector<std::string> lines) {
    lines.resize(Screen::rows);
    return lines;
}

}  // namespace lura::test
