// Release-5.0 data sets written from a compact description, the release-5.1
// files a conversion must make of them, and MIGR5-1 run in-process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "migrate51/migr51.h"
#include "tests/support/test_system.h"

namespace lura::migr51_test {

using test::FixedClock;
using test::TempDrives;

struct Item {
    Text title;
    int16_t item_row = 0;
};

struct Cell {
    int row = 0;
    int column = 0;
    int16_t status_value = 0;
    Text cell_date = "NONE";
};

struct DataSet {
    std::vector<Item> items;
    // The header's last item index when it is not the count of items less one.
    std::optional<int16_t> last_item_index;
    int16_t last_publisher_index = 2;
    // Every other cell of the matrix holds status value 0 and "NONE".
    std::vector<Cell> cells;
    int detail_records = 162;  // records in PUBAMP.DAT
};

// A small set: two items in rows 0 and 1 with their dates, three publishers,
// a 6 in column 1 of row 1 and one in column 2 of row 2, which is no item's.
DataSet sample_data_set();

Text bytes(std::initializer_list<int> codes);
Text cell_bytes(int16_t status_value, const Text& cell_date);
// The matrix with one cell replaced.
Text with_cell(Text matrix, int row, int column, int16_t status_value, const Text& cell_date);

// The release-5.0 files, byte by byte.
Text poem_dat(const DataSet& set);
Text pub_dat(const DataSet& set);
Text pubamp_dat(const DataSet& set);
Text status_dat(const DataSet& set);
// The release-5.1 files made of them (STAT.DAT is STATUS.DAT with its marks,
// which each test states).
Text poems_dat(const DataSet& set);
Text pubsamp_dat(const DataSet& set);

// POEM.DAT, PUB.DAT, PUBAMP.DAT and STATUS.DAT in the root of drive C.
void write_data_set(const TempDrives& drives, const DataSet& set);

// Every key the program may wait for in one run: the opening screen and an
// end screen.
inline const Text keys_of_a_run = "  ";

// Keeps every screen shown, as lines, and passes everything on.
class RecordingConsole : public ConsoleBackend {
  public:
    explicit RecordingConsole(HeadlessConsole& inner) : inner_(inner) {}
    void show(const Screen& screen) override {
        shows.push_back(screen_lines(screen));
        inner_.show(screen);
    }
    std::optional<Key> take_key(bool wait) override { return inner_.take_key(wait); }

    // The field at row 15, columns 18-19, whenever it changed while the
    // progress line stood there.
    std::vector<std::string> progress_values() const;

    std::vector<std::vector<std::string>> shows;

  private:
    HeadlessConsole& inner_;
};

// A run of MIGR5-1 on drive C: through the seam, to its end or to the
// fault, with the keys of a whole run.
int run_migr51(Os& os, const TempDrives& drives);

// One run of MIGR5-1 from its opening screen on drive C:, keys from the
// console's script.
struct Migr51Run {
    Migr51Run() : recorder(console) {}

    int run() { return run_on(os); }
    int run_on(Os& seam) {
        System sys("MIGR5-1", recorder, seam, drives.drives('C'), clock);
        Migr51 migr51(sys);
        int status = sys.run([&] { conversion_run(migr51); });
        final_screen = screen_lines(sys.console.screen());
        report = sys.end_report(status);
        return status;
    }
    std::map<std::string, std::string> files() const { return drives.snapshot('C'); }

    TempDrives drives;
    PosixOs os;
    HeadlessConsole console;
    RecordingConsole recorder;
    FixedClock clock;
    std::vector<std::string> final_screen;  // as the program left it
    std::vector<std::string> report;        // what the shell is told
};

// A whole screen from its first lines; the rest are empty.
std::vector<std::string> screen_of(std::vector<std::string> lines);
HeadlessConsole::Check screen_is(std::vector<std::string> first_lines);

inline const std::vector<std::string> opening_screen_lines = {
    "This program changes the format of 3 files used by the LURA program, version",
    "5.0 to those needed by version 5.1.",
    "",
    "Put the LURA data disk in the default drive (flopy) or make the LURA",
    "subdirectory the default (hard drive).",
    "",
    "Then hit any key to continue.",
};

inline const std::vector<std::string> converted_screen_lines = {
    "The STATUS.DAT file has been converted to the STAT.DAT file.",
    "",
    "The conversion has been completed.  You can now run version 5.1 of LURA.",
};

}  // namespace lura::migr51_test
