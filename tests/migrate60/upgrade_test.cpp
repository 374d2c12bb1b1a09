// The whole upgrade: MIGR5-1 and then MIGR6-0 in the directory of a
// release-5.0 data set leave a release-6 data set.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "formats/release6.h"
#include "migrate51/migr51.h"
#include "tests/migrate60/release51_set.h"
#include "tests/support/headless_console.h"

namespace lura::test {
namespace {

// Builds a release-5.0 data set in memory, runs both conversions on it in temporary drives and
// compares the files left behind with bytes worked out here. Release50Set is the single source: it
// gives the input files, and expected_poem6, expected_pubamp6 and marked_columns derive the result
// from the same titles, dates and statuses. The first test compares whole files, the second
// decodes records with the release-6 types. MIGR5-1 has to run before MIGR6-0 on the same drives.
// Text fields come from filled, which cuts or pads to an exact width, so that record lengths hold.
std::string filled(const std::string& start, size_t width, char fill) {
    std::string text = start.substr(0, width);
    text.resize(width, fill);
    return text;
}

// The date must be exactly four bytes, as "NONE" is: with the two-byte value it makes a cell of 6,
// and another length would shift the cells behind it.
std::string cell(int16_t status_value, const std::string& cell_date) {
    return encode_int16(status_value) + cell_date;
}

// Records count from 1 and a row has columns 0 to 162: row 198, column 7 is record 163 * 198 + 7 +
// 1 = 32282.
int cell_record(int row, int column) { return 163 * row + column + 1; }

// Rows 0 to 200 of 163 columns each.
constexpr int matrix_cells = 32763;
constexpr int summary_row = 198;

struct Status {
    int row;
    int column;
    int16_t value;
};

// A writer's release-5.0 data set: 120 items whose rows of the status matrix
// are scattered over rows 0 to 197, 161 publishers, a few publications (6)
// among other status values, and summary cells that already hold values.
struct Release50Set {
    int16_t last_publisher_index = 160;
    std::vector<int16_t> item_rows;
    std::vector<Status> statuses = {
        {11, 0, 6},                                             // column 0
        {48, 7, 6},          {85, 7, 6},           {35, 7, 6},  // three in one column
        {72, 160, 6},                                           // the last publisher
        {2, 20, 6},     // a row of no item, within rows 0 to N
        {109, 161, 6},  // a column of no publisher
        {122, 12, 6},   // an item's row beyond row N
        {11, 1, 3},          {48, 2, 1},           {85, 3, 7},
        {22, 4, 16},         {35, 5, 5},           {60, 6, 2},
        {summary_row, 7, 3}, {summary_row, 12, 4}, {summary_row, 20, -5},
        {199, 0, 9},         {200, 162, 1},
    };

    Release50Set() {
        // 37 and 198 have no common factor, so the 120 rows all differ: 11, 48, 85, 122, 159, 196,
        // then 233 % 198 = 35.
        for (int e = 0; e < 120; ++e)
            item_rows.push_back(static_cast<int16_t>((e * 37 + 11) % 198));
    }

    int16_t last_item_index() const { return static_cast<int16_t>(item_rows.size() - 1); }

    std::string title(int e) const { return filled("Poem number " + std::to_string(e), 60, '~'); }

    // The cell date of item e's date cell: a packed date, "NONE" for every
    // tenth item.
    std::string item_date(int e) const {
        if (e % 10 == 9) return "NONE";
        // Item 13 gets the bytes 2 and 14 and the number 1988.
        return std::string{static_cast<char>(e % 12 + 1), static_cast<char>(e % 28 + 1)} +
               encode_int16(static_cast<int16_t>(1985 + e % 10));
    }

    // The date in column 7 lets the tests see that a mark changes a cell's value and leaves its
    // date alone.
    std::string summary_date(int column) const { return column == 7 ? "\x0b\x02\xc6\x07" : "NONE"; }

    // r counts from 1, field from 0. The widths add up to 170 bytes, and each field has its own
    // fill letter, so that a misplaced field shows.
    std::string detail(int r, int field) const {
        static const int widths[] = {40, 40, 30, 30, 30};
        return filled("D" + std::to_string(field + 1) + " of " + std::to_string(r), widths[field],
                      static_cast<char>('a' + field));
    }

    // The length 10 is given because the text holds a NUL, at which the string would otherwise
    // end. With the index before it the header takes 63 bytes, as an item record does.
    std::string header_rest() const { return filled(std::string("LURA 5.0\0\x7f", 10), 61, '='); }

    std::string poem_dat() const {
        std::string file = encode_int16(last_item_index()) + header_rest();
        for (size_t e = 0; e < item_rows.size(); ++e) {
            // 60 + 1 + 2 = 63 bytes. The letter after the title has no place in the expected
            // POEM6.DAT.
            file += title(static_cast<int>(e)) + static_cast<char>('A' + e % 26) +
                    encode_int16(item_rows[e]);
        }
        return file;
    }

    std::string pub_dat() const {
        std::string file = encode_int16(last_publisher_index) + spaces(61);
        for (int e = 0; e <= last_publisher_index; ++e) {
            file += filled("Publisher " + std::to_string(e), 60, ' ') + (e % 2 ? "Y" : "N") +
                    encode_int16(static_cast<int16_t>(e * 3));
        }
        return file;
    }

    std::string pubamp_dat() const {
        std::string file;
        // One record more than there are publishers: record 162 must not reach PUBAMP6.DAT.
        for (int r = 1; r <= 162; ++r) {
            for (int field = 0; field < 5; ++field) file += detail(r, field);
        }
        return file;
    }

    // The status values of the cells, summary marks given for some columns.
    std::string status_matrix(const std::set<int>& marked_columns) const {
        std::string matrix;
        for (int record = 1; record <= matrix_cells; ++record) matrix += cell(0, "NONE");
        auto put = [&](int row, int column, int16_t value, const std::string& date) {
            // Records count from 1 and offsets from 0, hence the - 1. Putting 6 bytes in place of
            // 6 keeps the other cells where they are.
            matrix.replace(static_cast<size_t>(cell_record(row, column) - 1) * 6, 6,
                           cell(value, date));
        };
        for (size_t e = 0; e < item_rows.size(); ++e) {
            // An item's date stands in column 162 of the item's row; the upgrade has to fetch it
            // from there for POEM6.DAT.
            put(item_rows[e], 162, 0, item_date(static_cast<int>(e)));
        }
        for (const Status& s : statuses) {
            std::string date = s.row == summary_row ? summary_date(s.column) : "NONE";
            int16_t value = s.value;
            // A mark adds 10 to the value: column 7 goes from 3 to 13, column 20 from -5 to 5, and
            // the unmarked column 12 stays at 4.
            if (s.row == summary_row && marked_columns.count(s.column)) value += 10;
            put(s.row, s.column, value, date);
        }
        for (int column : marked_columns) {
            bool given = false;
            for (const Status& s : statuses) given |= s.row == summary_row && s.column == column;
            // Columns 0 and 160 have no summary value of their own and become 10. Without the
            // check this would overwrite the sums made above.
            if (!given) put(summary_row, column, 10, summary_date(column));
        }
        return matrix;
    }

    Files files() const {
        return {{"POEM.DAT", poem_dat()},
                {"PUB.DAT", pub_dat()},
                {"PUBAMP.DAT", pubamp_dat()},
                {"STATUS.DAT", status_matrix({})}};
    }
};

// A publisher column gets its summary mark when one of the rows 0 to the
// last item index holds a 6 in it; columns beyond the last publisher are not
// scanned.
std::set<int> marked_columns(const Release50Set& set) {
    std::set<int> columns;
    for (const Status& s : set.statuses) {
        // The 6 in row 122 is beyond item index 119 and the one in column 161 beyond publisher
        // index 160. Row 2 counts although no item has it, and the three in column 7 give one
        // entry.
        if (s.value == 6 && s.column <= set.last_publisher_index &&
            s.row <= set.last_item_index()) {
            columns.insert(s.column);
        }
    }
    return columns;
}

std::string expected_poem6(const Release50Set& set) {
    // The 29 spaces bring the header from 63 to 92 bytes, the length of a release-6 item record.
    std::string file = encode_int16(set.last_item_index()) + set.header_rest() + spaces(7 + 22);
    for (size_t e = 0; e < set.item_rows.size(); ++e) {
        int i = static_cast<int>(e);
        file += set.title(i) + set.item_date(i) + "NONE" + std::string(2, '\0') + spaces(20) +
                encode_int16(set.item_rows[e]);
    }
    return file;
}

std::string expected_pubamp6(const Release50Set& set) {
    std::string file;
    // Publisher index 160 has detail record 161. The 170 old bytes grow by 25 + 20 + 5 + 5 + 10 to
    // 235.
    for (int r = 1; r <= set.last_publisher_index + 1; ++r) {
        file += set.detail(r, 0) + spaces(25) + set.detail(r, 1) + spaces(20) + set.detail(r, 2) +
                set.detail(r, 3) + set.detail(r, 4) + "0NONE" + "0NONE" + spaces(10);
    }
    return file;
}

int run_migr51(const TempDrives& drives) {
    PosixOs os;
    HeadlessConsole console;
    console.keys(" ");
    FixedClock clock;
    System sys("MIGR5-1", console, os, drives.drives('C'), clock);
    return sys.run([&] {
        Migr51 migr51(sys);
        conversion_run(migr51);
    });
}

TEST(Upgrade, Release50SetBecomesARelease6Set) {
    Release50Set set;
    // Checks the data set itself, so that a change to its statuses or rows that marks other
    // columns is reported here and not just as differing bytes.
    EXPECT_EQ(marked_columns(set), (std::set<int>{0, 7, 20, 160}));
    TempDrives drives;
    write_files(drives, set.files());

    EXPECT_EQ(run_migr51(drives), 0);
    PosixOs os;
    HeadlessConsole console;
    console.keys(" ");
    EXPECT_EQ(run_migr60(os, drives, console), 0);
    EXPECT_EQ(screen_lines(*console.last_screen()), both_converted);

    Files files = drives.snapshot('C');
    std::set<std::string> names;
    for (const auto& [name, bytes] : files) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"POEM6.DAT", "PUB.DAT", "PUBAMP6.DAT", "STAT.DAT"}));
    EXPECT_EQ(files["PUB.DAT"], set.pub_dat());
    EXPECT_EQ(files["POEM6.DAT"], expected_poem6(set));
    EXPECT_EQ(files["PUBAMP6.DAT"], expected_pubamp6(set));
    EXPECT_EQ(files["STAT.DAT"], set.status_matrix(marked_columns(set)));
}

// The files read as LURAI's own release-6 types read them.
TEST(Upgrade, ResultHasTheLayoutOfARelease6Set) {
    Release50Set set;
    TempDrives drives;
    write_files(drives, set.files());
    run_migr51(drives);
    PosixOs os;
    run_migr60(os, drives);

    std::string items = drives.read_file('C', "POEM6.DAT");
    ASSERT_EQ(items.size(), 121u * ItemRecord::record_length);
    EXPECT_EQ(HeaderRecord::decode(items.substr(0, 92)).value, 119);
    for (int e = 0; e < 120; ++e) {
        SCOPED_TRACE(e);
        // Record 1 is the header, so item 0 is record 2.
        ItemRecord item = ItemRecord::decode(record_of(items, 92, e + 2));
        EXPECT_EQ(item.title, set.title(e));
        EXPECT_EQ(item.item_date, set.item_date(e));
        EXPECT_EQ(item.second_item_date, "NONE");
        EXPECT_EQ(item.item_value, 0);
        EXPECT_EQ(item.item_row, set.item_rows[e]);
    }
    std::string details = drives.read_file('C', "PUBAMP6.DAT");
    ASSERT_EQ(details.size(), 161u * PublisherDetailRecord::record_length);
    PublisherDetailRecord last = PublisherDetailRecord::decode(record_of(details, 235, 161));
    EXPECT_EQ(last.detail_field_2, set.detail(161, 1) + spaces(20));
    EXPECT_EQ(last.detail_field_6, "0NONE");
    EXPECT_EQ(last.detail_field_7, "0NONE");
    std::string matrix = drives.read_file('C', "STAT.DAT");
    ASSERT_EQ(matrix.size(), 32763u * StatusCell::record_length);
    StatusCell summary = StatusCell::decode(record_of(matrix, 6, status_cell_record(198, 7)));
    // The 3 of the data set plus 10 for the mark.
    EXPECT_EQ(summary.status_value, 13);
    EXPECT_EQ(summary.cell_date, set.summary_date(7));
}

}  // namespace
}  // namespace lura::test
