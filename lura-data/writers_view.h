// A data set as the writer sees it: the items, the publishers, and the
// status cells that join them, each cell that is not empty in the row of an
// item and the column of a publisher being a submission. Every release
// reads the same way: a release-5.0 item has its date in its date cell.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/dates.h"
#include "lura-data/data_set.h"

namespace lura {

struct WritersItem {
    int entry = 0;
    std::string title;  // UTF-8, without its padding
    std::optional<CalendarDate> item_date;
    std::optional<CalendarDate> second_item_date;
    int16_t item_row = 0;
};

struct WritersPublisher {
    int index = 0;
    std::string name;
};

struct Submission {
    const WritersItem* item = nullptr;
    const WritersPublisher* publisher = nullptr;
    int16_t status_value = 0;
    std::optional<CalendarDate> date;  // none for "NONE", or bytes that are no date
    int32_t record = 0;                // of the status matrix

    bool published() const;
    // "published", or the value: "status 3".
    std::string status_text() const;
};

// The submissions point into the items and publishers: the view moves but
// is never copied.
struct WritersView {
    WritersView() = default;
    WritersView(WritersView&&) = default;
    WritersView& operator=(WritersView&&) = default;
    WritersView(const WritersView&) = delete;
    WritersView& operator=(const WritersView&) = delete;

    std::string release;                       // as info names it: "5.0", "5.1", "6", "mixed"
    std::vector<WritersItem> items;            // in entry order
    std::vector<WritersPublisher> publishers;  // in index order
    std::vector<Submission> submissions;       // by date (undated last), then title
};

// The view of the set, or why there is none: a file it needs that is
// missing or cannot be read.
struct WritersViewOrProblem {
    std::optional<WritersView> view;
    std::string problem;
};
WritersViewOrProblem writers_view(const DataSet& set);

struct Tool;
// The view of the data set in the directory, or nothing when the directory
// or a file the view needs cannot be read, which is reported as trouble.
std::optional<WritersView> read_writers_view_or_report(Tool& tool, const std::string& directory);

// Dates compare as the calendar orders them.
bool date_before(const CalendarDate& a, const CalendarDate& b);
// YYYY-MM-DD, or empty for none.
std::string shown_date(const std::optional<CalendarDate>& date);

}  // namespace lura
