// lura-data items: each item, where it went and who published it.
#include <memory>

#include "lura-data/commands/commands.h"
#include "lura-data/listing.h"
#include "lura-data/writers_view.h"

namespace lura {

namespace {

// Lists the items of a data set with the number of submissions of each and the names of those who
// published it. run_items reads the view, walks all submissions once for each item, and hands the
// finished rows to print_listing. Submissions are tied to items by address, so the view has to
// stay in place while the rows are built.
struct ItemsOptions {
    std::string directory;
    bool never_sent = false;
    std::string format;
};

void run_items(Tool& tool, const ItemsOptions& options) {
    std::optional<WritersView> view = read_writers_view_or_report(tool, options.directory);
    if (!view) return;
    // Each row pushed below must give its values in the order of these columns.
    Listing listing{{{"title", "ITEM", true},
                     {"item_date", "DATE"},
                     {"second_item_date", "SECOND DATE"},
                     {"publishers", "SENT TO"},
                     {"published_by", "PUBLISHED BY", true}},
                    {}};
    for (const WritersItem& item : view->items) {
        int publishers = 0;
        Json published_by = Json::array();
        for (const Submission& submission : view->submissions) {
            // Compares addresses, not titles, so two items with the same title keep separate
            // counts.
            if (submission.item != &item) continue;
            ++publishers;
            if (submission.published()) published_by.push_back(submission.publisher->name);
        }
        // The filter can only act after the inner loop, when the count is complete.
        if (options.never_sent && publishers > 0) continue;
        listing.rows.push_back({item.title, date_json(item.item_date),
                                date_json(item.second_item_date), publishers, published_by});
    }
    print_listing(tool, options.format, listing);
}

}  // namespace

CommandLine items_command_line(Tool& tool) {
    // Shared with the run function, which reads the parsed options after this function has
    // returned.
    auto options = std::make_shared<ItemsOptions>();
    return {.footer =
                "Prints one line for each item of the data set in DIR, in the order of its file:\n"
                "its title, its item dates, the number of publishers whose cell in its row is not\n"
                "empty, and the publishers that published it (a 6). Reads a data set of release\n"
                "5.0, 5.1 or 6 as it is and changes nothing.",
            .options = {directory_argument(options->directory),
                        {.names = "--never-sent",
                         .help = "Only the items with no cell at any publisher.",
                         .value = &options->never_sent},
                        format_option(options->format)},
            .run = [&tool, options] { run_items(tool, *options); }};
}

}  // namespace lura
