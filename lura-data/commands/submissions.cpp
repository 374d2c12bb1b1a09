// lura-data submissions: every status cell that is not empty, of an item
// with a publisher, one line each by date.
#include <memory>
#include <regex>

#include "lura-data/commands/commands.h"
#include "lura-data/listing.h"
#include "lura-data/plain_text.h"
#include "lura-data/writers_view.h"

namespace lura {

namespace {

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

std::optional<DatePeriod> date_period(const std::string& text) {
    static const std::regex form(R"((\d{4})(?:-(\d{2})(?:-(\d{2}))?)?)");
    std::smatch parts;
    if (!std::regex_match(text, parts, form)) return std::nullopt;
    int year = std::stoi(parts[1]);
    if (!parts[2].matched) return DatePeriod{{year, 1, 1}, {year, 12, 31}};
    int month = std::stoi(parts[2]);
    if (month < 1 || month > 12) return std::nullopt;
    if (!parts[3].matched) return DatePeriod{{year, month, 1}, {year, month, 31}};
    CalendarDate day{year, month, std::stoi(parts[3])};
    if (!is_calendar_date(day)) return std::nullopt;
    return DatePeriod{day, day};
}

std::string date_period_problem(const std::string& text) {
    return date_period(text)
               ? std::string()
               : text + " is not a year, a month or a day (1994, 1994-03, 1994-03-05)";
}

bool chosen(const Submission& submission, const SubmissionsOptions& options) {
    if (options.published && !submission.published()) return false;
    if (!options.item.empty() && !holds_plainly(submission.item->title, options.item)) return false;
    if (!options.publisher.empty() &&
        !holds_plainly(submission.publisher->name, options.publisher)) {
        return false;
    }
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
    if (text) listing.columns.pop_back();
    for (const Submission& submission : view->submissions) {
        if (!chosen(submission, options)) continue;
        std::vector<Json> row = {date_json(submission.date), submission.item->title,
                                 submission.publisher->name, submission.status_text()};
        if (!text) row.emplace_back(submission.status_value);
        listing.rows.push_back(std::move(row));
    }
    print_listing(tool, options.format, listing);
}

}  // namespace

CommandLine submissions_command_line(Tool& tool) {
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
