// lura-data dump writes each format as it reads the records: a file of any
// size is dumped in little memory, the JSON document laid out as the whole
// document would be, and a file that cannot be read fails the dump after
// what could be written.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/lura-data/writers_set.h"
#include "tests/migrate51/data_set50.h"
#include "tests/setup/fresh_data_set.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

// An item file of the given length: a header describing the first 32,768
// items, then items titled by their record number.
void write_item_file(const fs::path& path, int64_t bytes) {
    constexpr int length = 92;
    std::ofstream out(path, std::ios::binary);
    out << encode_int16(32767) + spaces(length - 2);
    for (int64_t record = 2; record * length <= bytes; ++record) {
        out << fixed_text("Item " + std::to_string(record), 60) + encode_int16(0) +
                   spaces(length - 62);
    }
}

size_t occurrences(std::string_view text, std::string_view part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// What a test reads of an output too large to keep, block by block as it
// comes: how often a part occurs in it, and its last 300 bytes.
class OutputTally {
  public:
    explicit OutputTally(std::string part) : part_(std::move(part)) {}

    void take(std::string_view block) {
        // An occurrence that starts in the blocks before and ends in this one.
        size_t before = std::min(end_.size(), part_.size() - 1);
        std::string across = end_.substr(end_.size() - before);
        across += block.substr(0, part_.size() - 1);
        count_ += occurrences(across, part_) + occurrences(block, part_);
        end_ += block;
        if (end_.size() > 300) end_.erase(0, end_.size() - 300);
    }
    size_t count() const { return count_; }
    const std::string& end() const { return end_; }

  private:
    std::string part_;
    size_t count_ = 0;
    std::string end_;
};

class StreamedDump : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(set_); }
    void TearDown() override { fs::remove_all(base_); }

    fs::path base_ = fs::temp_directory_path() / ("lura-data-dump-" + std::to_string(getpid()));
    fs::path set_ = base_ / "set";
};

// Written a record at a time, the document is laid out byte for byte as
// nlohmann-json lays out the whole of it: files with records, with none, a
// file that cannot be read, a directory with no file at all.
TEST_F(StreamedDump, JsonIsLaidOutAsTheWholeDocument) {
    test::TempDrives drives;
    migr51_test::write_data_set(drives, migr51_test::sample_data_set());
    fs::create_directories(base_ / "empty");
    std::ofstream(set_ / "POEM.DAT");
    fs::create_directory(set_ / "PUB.DAT");
    struct Case {
        fs::path directory;
        int status;
    };
    for (const Case& c : {Case{drives.root('C'), 0}, Case{base_ / "empty", 0}, Case{set_, 2}}) {
        ToolResult dump = run_lura_data({"dump", "--format", "json"}, c.directory);
        EXPECT_EQ(dump.status, c.status) << c.directory << dump.err;
        ASSERT_TRUE(OrderedJson::accept(dump.out)) << dump.out;
        EXPECT_EQ(dump.out, OrderedJson::parse(dump.out).dump(2) + "\n");
    }
}

// A file far larger than any a program writes is dumped whole in every
// format in an address space no larger than the file: the memory held is
// that of one record, not of the file or of the document. The program
// itself runs in about 10 MiB.
TEST_F(StreamedDump, EveryFormatDumpsAFileOfAnySizeInLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
    constexpr int64_t file_bytes = 24 << 20;
    write_item_file(set_ / "POEM6.DAT", file_bytes);
    const size_t records = file_bytes / 92;
    struct Case {
        const char* format;
        std::string per_record;  // once in the output for each record
        std::string last;        // the last record's part of the output
    };
    for (const Case& c : {
             Case{"json", "\"record\": ", "\"item_title\": \"Item " + std::to_string(records)},
             Case{"text", "\nrecord ", "item_title        Item " + std::to_string(records)},
             Case{"csv", ",Item ", std::to_string(records) + ",,Item " + std::to_string(records)},
         }) {
        OutputTally tally(c.per_record);
        ToolResult dump =
            run_lura_data({"dump", "POEM6.DAT", "--format", c.format}, set_,
                          {.address_space_kib = file_bytes >> 10,
                           .take_output = [&](std::string_view block) { tally.take(block); }});
        EXPECT_EQ(dump.status, 0) << c.format;
        EXPECT_EQ(dump.err, "") << c.format;
        EXPECT_EQ(tally.count(), c.format == std::string("csv") ? records - 1 : records)
            << c.format;
        EXPECT_NE(tally.end().find(c.last), std::string::npos) << c.format << ": " << tally.end();
    }
}

// Named, a file that cannot be read fails the dump in every format.
TEST_F(StreamedDump, ANamedFileThatCannotBeReadIsStatus2) {
    fs::create_directory(set_ / "poem6.dat");
    for (const char* format : {"text", "json", "csv"}) {
        ToolResult dump = run_lura_data({"dump", ".", "POEM6.DAT", "--format", format}, set_);
        EXPECT_EQ(dump.status, 2) << format;
        EXPECT_EQ(dump.err, "lura-data: POEM6.DAT is a directory, not a file\n") << format;
    }
}

// A disk that cannot read past the first 64 KiB of its files.
class BadSectors : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override {
        constexpr off_t readable = 65536;
        if (offset >= readable) {
            errno = EIO;
            return -1;
        }
        return next_.pread(fd, buffer, std::min<size_t>(count, readable - offset), offset);
    }
};

TEST_F(StreamedDump, AFileThatCannotBeReadToItsEndFailsDumpAndExport) {
    write_item_file(set_ / "POEM6.DAT", 2000 * 92);
    PosixOs posix;
    BadSectors os(posix);
    const std::string failed = "lura-data: POEM6.DAT cannot be read: Input/output error";
    for (const char* format : {"text", "json", "csv"}) {
        ToolResult dump = run_lura_data_on(os, {"dump", set_.string(), "--format", format});
        EXPECT_EQ(dump.status, 2) << format;
        EXPECT_EQ(dump.err, failed + "\n") << format;
        // What could be read is there: the records of the first 64 KiB.
        EXPECT_NE(dump.out.find("Item 712"), std::string::npos) << format;
        EXPECT_EQ(dump.out.find("Item 713"), std::string::npos) << format;
        if (format == std::string("json")) {
            OrderedJson file = OrderedJson::parse(dump.out)["files"][0];
            EXPECT_EQ(file["records"].size(), 712u);
            EXPECT_EQ(file["state"], "cannot be read: Input/output error");
        }
    }
    fs::path database = base_ / "out.db";
    ToolResult exported = run_lura_data_on(os, {"export", set_.string(), "--sqlite", database});
    EXPECT_EQ(exported.status, 2);
    EXPECT_EQ(exported.err, failed + "; no database written\n");
    EXPECT_FALSE(fs::exists(database));
}

// A status cell says what it joins: the title of its row's item and the
// name of its column's publisher, nothing where the row is no item's or the
// column no publisher's; every format alike.
TEST(Dump, AStatusCellNamesItsItemAndItsPublisher) {
    test::TempDrives drives;
    write_writers_set(drives);
    fs::path dir = drives.root('C');
    ToolResult text = run_lura_data({"dump", "STATUS.DAT"}, dir);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("record 2 (row 0, column 1)\n"
                            "  item_title      The Raven Again\n"
                            "  publisher_name  Ploughshares\n"
                            "  status_value    6\n"
                            "  cell_date       1994-03-05\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("record 818 (row 5, column 2)\n"
                            "  item_title      \n"
                            "  publisher_name  Revue Élan\n"),
              std::string::npos)
        << text.out;

    ToolResult json = run_lura_data({"dump", "STATUS.DAT", "--format", "json"}, dir);
    EXPECT_EQ(json.status, 0) << json.err;
    OrderedJson cells = OrderedJson::parse(json.out)["files"][0]["records"];
    auto cell = [&](int row, int column) {
        for (const OrderedJson& record : cells) {
            if (record["row"] == row && record["column"] == column) return record;
        }
        return OrderedJson();
    };
    EXPECT_EQ(cell(7, 2).dump(),
              R"({"record":1144,"row":7,"column":2,"item_title":"Café Nocturne",)"
              R"("publisher_name":"Revue Élan","status_value":6,"cell_date":"1995-04-10"})");
    EXPECT_TRUE(cell(12, 4)["publisher_name"].is_null()) << "column 4 is no publisher's";
    EXPECT_EQ(cell(12, 162)["item_title"], "Winter Letters") << "the date cell";
    EXPECT_TRUE(cell(12, 162)["publisher_name"].is_null());

    ToolResult csv = run_lura_data({"dump", "STATUS.DAT", "--format", "csv"}, dir);
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n', csv.out.find('\n') + 1) + 1),
              "record,row,column,item_title,publisher_name,status_value,cell_date\n"
              "1,0,0,The Raven Again,The Paris Review,3,1993-11-20\n");
    EXPECT_NE(csv.out.find("\n1961,12,4,Winter Letters,,6,1995-03-01\n"), std::string::npos)
        << csv.out;
}

// The header line of CSV comes from the file's fields, whatever records
// follow: a file of no entries has it alone, and a record past those the
// header describes leaves the entry empty instead of heading a column.
TEST(Dump, CsvHeaderComesFromTheFieldsOfTheFile) {
    const std::string items_header =
        "record,entry,item_title,item_date,second_item_date,item_value,spare,item_row\n";
    const Text no_entries = encode_int16(-1) + spaces(90);
    const Text leftover =
        fixed_text("Deleted", 60) + "NONENONE" + encode_int16(0) + spaces(20) + encode_int16(4);
    struct Case {
        const char* name;
        const char* file;
        Text bytes;
        std::string csv;
    };
    for (const Case& c : {
             Case{"NoEntries", "POEM6.DAT", no_entries, items_header},
             Case{"ALeftoverRecord", "POEM6.DAT", no_entries + leftover,
                  items_header + "2,,Deleted,,,0,,4\n"},
             Case{"NoReminders", "REMIND.DAT", encode_int16(0) + spaces(67),
                  "record,reminder,reminder_date,reminder_text\n"},
             Case{"NoCells", "STAT.DAT", "",
                  "record,row,column,item_title,publisher_name,status_value,cell_date\n"},
             Case{"NoDetails", "PUBAMP6.DAT", "",
                  "record,publisher_index,detail_field_1,detail_field_2,detail_field_3,"
                  "detail_field_4,detail_field_5,detail_field_6,detail_field_7,"
                  "category_marks\n"},
         }) {
        SCOPED_TRACE(c.name);
        test::TempDrives drives;
        drives.write_file('C', c.file, c.bytes);
        ToolResult csv = run_lura_data({"dump", c.file, "--format", "csv"}, drives.root('C'));
        EXPECT_EQ(csv.status, 0) << csv.err;
        EXPECT_EQ(csv.out, c.csv);
    }
}

TEST(Dump, ReminderDatesAsIsoDates) {
    test::TempDrives drives;
    fresh_data_set::RunDates dates = fresh_data_set::dates_of("03-05-2027");
    Text reminders = fresh_data_set::reminder_file(dates);
    reminders += fixed_text("2027-03-0", 69);  // not of the form: shown as it is
    reminders.replace(0, 2, encode_int16(2));
    drives.write_file('C', "REMIND.DAT", reminders);
    ToolResult csv = run_lura_data({"dump", "REMIND.DAT", "--format", "csv"}, drives.root('C'));
    EXPECT_EQ(csv.status, 0) << csv.err;
    std::istringstream lines(csv.out);
    std::string line;
    std::vector<std::string> dates_shown;
    while (std::getline(lines, line)) {
        size_t third_comma = line.find(',', line.find(',', line.find(',') + 1) + 1);
        dates_shown.push_back(line.substr(0, third_comma));
    }
    EXPECT_EQ(dates_shown, (std::vector<std::string>{"record,reminder,reminder_date",
                                                     "2,1,2027-03-05", "3,2,2027-03-0"}));
}

}  // namespace
}  // namespace lura::lura_data_test
