// lura-data submissions: every status cell that is not empty, of an item
// with a publisher, one line each by date.
#include <memory>

#include "lura-data/commands/commands.h"
#include "lura-data/listing.h"
#include "lura-data/plain_text.h"
#include "lura-data/writers_view.h"

namespace lura {

namespace {

// An empty text leaves its filter off. A since or until that is not empty must be one date_period
// accepts, because chosen uses the parsed period without testing it; the problem check on the two
// options sees to that.
struct SubmissionsOptions {
    std::string directory;
    std::string item;
    std::string publisher;
    std::string since;
    std::string until;
    bool published = false;
    std::string format;
};

// A year, a month or a day, as its first and last day.
struct DatePeriod {
    CalendarDate first;
    CalendarDate last;
};

// The number the digits of text[from, from + count) spell, or nothing.
std::optional<int> digits_at(const std::string& text, size_t from, size_t count) {
    // All count places must be digits, so a sign, a space or the end of the text gives nothing.
    // Callers ask for two or four digits, which cannot overflow an int.
    int number = 0;
    for (size_t n = from; n < from + count; ++n) {
        if (n >= text.size() || text[n] < '0' || text[n] > '9') return std::nullopt;
        number = number * 10 + (text[n] - '0');
    }
    return number;
}

// YYYY, YYYY-MM or YYYY-MM-DD.
std::optional<DatePeriod> date_period(const std::string& text) {
    // The size is tested first so that text[4] and, below, text[7] exist.
    bool month_given = text.size() >= 7 && text[4] == '-';
    bool day_given = month_given && text.size() == 10 && text[7] == '-';
    // The dashes found decide the one length allowed. 1994-03-5 has a month but is not 10 long, so
    // it would have to be 7 long and is turned down.
    if (text.size() != (day_given ? 10u : month_given ? 7u : 4u)) return std::nullopt;
    std::optional<int> year = digits_at(text, 0, 4);
    if (!year) return std::nullopt;
    if (!month_given) return DatePeriod{{*year, 1, 1}, {*year, 12, 31}};
    std::optional<int> month = digits_at(text, 5, 2);
    if (!month || *month < 1 || *month > 12) return std::nullopt;
    // The 31st serves for every month because the period is only compared, never printed. For
    // 1994-02 the last day is 1994-02-31: no day of February comes after it, and the first of
    // March does.
    if (!day_given) return DatePeriod{{*year, *month, 1}, {*year, *month, 31}};
    std::optional<int> day_of_month = digits_at(text, 8, 2);
    if (!day_of_month) return std::nullopt;
    CalendarDate day{*year, *month, *day_of_month};
    // The month is already known to be 1 to 12, but the day has had no check beyond being two
    // digits.
    if (!is_calendar_date(day)) return std::nullopt;
    return DatePeriod{day, day};
}

// An empty answer means that the text is fine. The parsed period is thrown away here, and chosen
// works it out again from the same text.
std::string date_period_problem(const std::string& text) {
    return date_period(text)
               ? std::string()
               : text + " is not a year, a month or a day (1994, 1994-03, 1994-03-05)";
}

// A submission must pass every filter that is set. The cheap test for a publication comes first.
bool chosen(const Submission& submission, const SubmissionsOptions& options) {
    if (options.published && !submission.published()) return false;
    if (!options.item.empty() && !holds_plainly(submission.item->title, options.item)) return false;
    if (!options.publisher.empty() &&
        !holds_plainly(submission.publisher->name, options.publisher)) {
        return false;
    }
    // Compares with the first day of the period, and the test for --until with its last, so both
    // ends are included: 1994 given for both keeps everything from 1 January to 31 December 1994.
    // A submission without a date fails as soon as either option is given.
    if (!options.since.empty() &&
        (!submission.date || date_before(*submission.date, date_period(options.since)->first))) {
        return false;
    }
    if (!options.until.empty() &&
        (!submission.date || date_before(date_period(options.until)->last, *submission.date))) {
        return false;
    }
    return true;
}

// Rows come out in the order the view holds its submissions, since nothing is sorted here. If the
// view cannot be read, reporting that is left to the reader and nothing is printed.
void run_submissions(Tool& tool, const SubmissionsOptions& options) {
    std::optional<WritersView> view = read_writers_view_or_report(tool, options.directory);
    if (!view) return;
    Listing listing{{{"date", "DATE"},
                     {"item", "ITEM", true},
                     {"publisher", "PUBLISHER", true},
                     {"status", "STATUS"},
                     {"status_value", "VALUE"}},
                    {}};
    bool text = options.format == "text";
    // In text the status column already spells out the value, as in "status 3", so the separate
    // number is left to the other formats. This drops the last column, so status_value must stay
    // last in the list above.
    if (text) listing.columns.pop_back();
    for (const Submission& submission : view->submissions) {
        if (!chosen(submission, options)) continue;
        // The cells must follow the order of the columns, and the fifth is added under the same
        // condition that keeps its column.
        std::vector<Json> row = {date_json(submission.date), submission.item->title,
                                 submission.publisher->name, submission.status_text()};
        if (!text) row.emplace_back(submission.status_value);
        listing.rows.push_back(std::move(row));
    }
    print_listing(tool, options.format, listing);
}

}  // namespace

CommandLine submissions_command_line(Tool& tool) {
    // Shared with the run function, since the option entries point into it and are filled in after
    // this function has returned.
    auto options = std::make_shared<SubmissionsOptions>();
    return {.footer =
                "Prints one line for every status cell of the data set in DIR that is not empty\n"
                "and lies in the row of an item and the column of a publisher: the cell date, the\n"
                "item's title, the publisher's name and the status (published for a 6, otherwise\n"
                "the status value, as \"status 3\"), sorted by date, then title; cells without a\n"
                "date come last. Reads a data set of release 5.0, 5.1 or 6 as it is and changes\n"
                "nothing. --item and --publisher match any part of the title or name, in either\n"
                "case, letters with accents matching their plain form (cafe finds Café).",
            .options = {directory_argument(options->directory),
                        {.names = "--item",
                         .help = "Only the items whose title holds TEXT.",
                         .value = &options->item},
                        {.names = "--publisher",
                         .help = "Only the publishers whose name holds TEXT.",
                         .value = &options->publisher},
                        {.names = "--since",
                         .help = "Only cells dated in or after the year, month\n"
                                 "or day (1994, 1994-03, 1994-03-05).",
                         .value = &options->since,
                         .problem = date_period_problem,
                         .value_name = "DATE"},
                        {.names = "--until",
                         .help = "Only cells dated in or before the year, month\n"
                                 "or day.",
                         .value = &options->until,
                         .problem = date_period_problem,
                         .value_name = "DATE"},
                        {.names = "--published",
                         .help = "Only the cells of a 6 (published).",
                         .value = &options->published},
                        format_option(options->format)},
            .run = [&tool, options] { run_submissions(tool, *options); }};
}

}  // namespace lura
