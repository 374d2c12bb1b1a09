// lura-data publishers: each publisher, how many items went there and how
// many it published.
#include <memory>

#include "lura-data/commands/commands.h"
#include "lura-data/listing.h"
#include "lura-data/writers_view.h"

namespace lura {

namespace {

// Lists the publishers of a data set with their submissions, how many of these were published, and
// the latest date among them. run_publishers makes one pass over all submissions for each
// publisher and gives the rows to print_listing. A submission belongs to a publisher when it
// points at that very object in the view, whatever the name.
struct PublishersOptions {
    std::string directory;
    bool never_used = false;
    std::string format;
};

void run_publishers(Tool& tool, const PublishersOptions& options) {
    std::optional<WritersView> view = read_writers_view_or_report(tool, options.directory);
    if (!view) return;
    Listing listing{{{"name", "PUBLISHER", true},
                     {"items", "ITEMS"},
                     {"published", "PUBLISHED"},
                     {"last_date", "LAST DATE"}},
                    {}};
    for (const WritersPublisher& publisher : view->publishers) {
        int items = 0;
        int published = 0;
        std::optional<CalendarDate> last;
        for (const Submission& submission : view->submissions) {
            if (submission.publisher != &publisher) continue;
            ++items;
            if (submission.published()) ++published;
            // A submission without a date is counted above but leaves the latest date alone. The
            // first dated one is taken as it is, and later ones replace it only if they are newer,
            // so the order of the submissions does not matter.
            if (submission.date && (!last || date_before(*last, *submission.date))) {
                last = submission.date;
            }
        }
        if (options.never_used && items > 0) continue;
        listing.rows.push_back(
            {publisher.name, items, published, last ? Json(iso_date(*last)) : Json()});
    }
    print_listing(tool, options.format, listing);
}

}  // namespace

CommandLine publishers_command_line(Tool& tool) {
    // The lambda's copy of this pointer keeps the option values alive until the command runs.
    auto options = std::make_shared<PublishersOptions>();
    return {.footer =
                "Prints one line for each publisher of the data set in DIR, by publisher index:\n"
                "its name, the number of items whose cell in its column is not empty, how many\n"
                "of them it published (a 6), and the latest cell date among them. Reads a data\n"
                "set of release 5.0, 5.1 or 6 as it is and changes nothing.",
            .options = {directory_argument(options->directory),
                        {.names = "--never-used",
                         .help = "Only the publishers with no cell of any item.",
                         .value = &options->never_used},
                        format_option(options->format)},
            .run = [&tool, options] { run_publishers(tool, *options); }};
}

}  // namespace lura
