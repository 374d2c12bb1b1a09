// lura-data report: the data set as one page for a browser, with nothing
// outside it, that a writer can search, read on a phone and print.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>

#include "console/files/whole_files.h"
#include "console/text/runtime_error.h"
#include "lura-data/commands/commands.h"
#include "lura-data/writers_view.h"

namespace lura {

namespace {

// Builds one HTML page from the view of a data set and puts it in place under the name asked for.
// run_report checks that the page may be written, reads the view, has report_page join the
// summary, the grid and three lists into one string, and passes that to write_page. The small
// builders at the top do the escaping and the tags; the larger ones loop over the view and match
// submissions to items and publishers by address. The style and the script depend on the ids and
// class names which the builders write.
struct ReportOptions {
    std::string directory;
    std::string page;
    bool force = false;
};

// Text as HTML: nothing in a title or a name can open an element, end an
// attribute or start an entity.
std::string escaped(const std::string& text) {
    // Each character is looked at once and the result is never read again, so the ampersand of an
    // entity just added is not escaped a second time. Both kinds of quote are covered, so the
    // result fits an attribute quoted either way.
    std::string html;
    for (char c : text) {
        switch (c) {
            case '&':
                html += "&amp;";
                break;
            case '<':
                html += "&lt;";
                break;
            case '>':
                html += "&gt;";
                break;
            case '"':
                html += "&quot;";
                break;
            case '\'':
                html += "&#39;";
                break;
            default:
                // Other bytes pass unchanged, so UTF-8 letters stay whole, in keeping with the
                // charset the page declares.
                html += c;
        }
    }
    return html;
}

// Text and attributes go in as they are, which lets calls be nested. Whatever comes from the data
// set must be escaped by the caller first.
std::string element(const std::string& tag, const std::string& text,
                    const std::string& attributes = "") {
    return "<" + tag + (attributes.empty() ? "" : " " + attributes) + ">" + text + "</" + tag + ">";
}

// Takes plain text and escapes it; markup given here would show on the page as text.
std::string cell(const std::string& text) { return element("td", escaped(text)); }

// The page allows no request at all: styles and script are inline.
const char* const page_head = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
)";

// The class names must match those the table builders write. Rows that a search has hidden stay
// hidden in print too, as the rule for them is not limited to the screen. In print, published
// cells change from a dark fill to a thick border, which still stands out where a browser leaves
// out backgrounds.
const char* const page_style = R"(<style>
body { font-family: system-ui, sans-serif; margin: 1em; color: #111; background: #fff; line-height: 1.35; }
h1 { font-size: 1.4em; margin: 0 0 .5em; }
h2 { font-size: 1.15em; margin: 1.5em 0 .5em; }
dl.summary { display: grid; grid-template-columns: max-content 1fr; gap: .2em 1em; }
dl.summary dt { font-weight: bold; }
dl.summary dd { margin: 0; }
.search { position: sticky; top: 0; background: #fff; padding: .5em 0; }
.search input { font-size: 1em; padding: .4em; width: 100%; max-width: 30em; box-sizing: border-box; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: .25em .5em; text-align: left; vertical-align: top; }
thead th { background: #eee; }
table.grid th, table.grid td { font-size: .85em; white-space: nowrap; }
table.grid td.cell { background: #f4f4f4; }
table.grid td.cell.published { background: #1b5e20; color: #fff; font-weight: bold; }
table.grid td.cell .date { display: block; font-weight: normal; }
td.number { text-align: right; }
tr[hidden] { display: none; }
@media (max-width: 40em) {
  body { margin: .5em; }
  th, td { padding: .2em .3em; }
}
@media print {
  .search { display: none; }
  body { margin: 0; font-size: 10pt; }
  .scroll { overflow: visible; }
  table { page-break-inside: auto; }
  tr { page-break-inside: avoid; }
  table.grid td.cell.published { background: #fff; color: #000; border: 2px solid #000; }
  h2 { page-break-after: avoid; }
}
</style>
)";

// Hides the rows of every table that do not hold the search text, in
// either case, letters with accents matching their plain form; the page's
// address may carry a search (#search=raven).
const char* const page_script = R"(<script>
(function () {
  var box = document.getElementById('search');
  var counter = document.getElementById('shown');
  function plain(text) {
    return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
  }
  function filter() {
    var wanted = plain(box.value.trim());
    var shown = 0;
    var rows = document.querySelectorAll('tbody tr');
    for (var i = 0; i < rows.length; i++) {
      var keep = wanted === '' || plain(rows[i].textContent).indexOf(wanted) >= 0;
      rows[i].hidden = !keep;
      if (keep && rows[i].closest('#submissions')) shown++;
    }
    counter.textContent = wanted === '' ? '' : shown + ' submissions shown';
  }
  var asked = /^#search=(.*)$/.exec(location.hash);
  if (asked) box.value = decodeURIComponent(asked[1]);
  box.addEventListener('input', filter);
  filter();
})();
</script>
)";

// Headings are plain text and are escaped here, while rows must arrive as finished markup. The
// split into head and body matters to the script, which filters only body rows: a heading row in
// the body would vanish during a search. The wrapper lets a wide table scroll by itself.
std::string table(const std::string& id, const std::string& classes,
                  const std::vector<std::string>& headings, const std::string& rows) {
    std::string head;
    for (const std::string& heading : headings) head += element("th", escaped(heading));
    return "<div class=\"scroll\"><table id=\"" + id + "\"" +
           (classes.empty() ? "" : " class=\"" + classes + "\"") + ">\n<thead>" +
           element("tr", head) + "</thead>\n<tbody>\n" + rows + "</tbody>\n</table></div>\n";
}

// Needs no escaping, as the text is only digits and perhaps a sign.
std::string number_cell(long number) {
    return element("td", std::to_string(number), "class=\"number\"");
}

std::string summary(const WritersView& view, const std::string& directory) {
    size_t published = 0;
    std::optional<CalendarDate> first;
    std::optional<CalendarDate> last;
    for (const Submission& submission : view.submissions) {
        if (submission.published()) ++published;
        // Undated submissions still count as submissions and as published; they only stay out of
        // the two dates.
        if (!submission.date) continue;
        // The first dated submission sets both ends, and each later one can move either. Dates of
        // 1991, 1989 and 1993 in that order end as 1989 and 1993, so no sorting is needed.
        if (!first || date_before(*submission.date, *first)) first = submission.date;
        if (!last || date_before(*last, *submission.date)) last = submission.date;
    }
    auto entry = [](const std::string& term, const std::string& value) {
        return element("dt", escaped(term)) + element("dd", escaped(value)) + "\n";
    };
    return "<dl class=\"summary\">\n" + entry("Data directory", directory) +
           entry("Release", view.release) + entry("Items", std::to_string(view.items.size())) +
           entry("Publishers", std::to_string(view.publishers.size())) +
           entry("Submissions", std::to_string(view.submissions.size())) +
           entry("Published", std::to_string(published)) +
           entry("First date", first ? iso_date(*first) : "none") +
           entry("Last date", last ? iso_date(*last) : "none") + "</dl>\n";
}

// Makes a row for each item and a column for each publisher. Every pair scans the whole list of
// submissions, so the work is the product of the three counts: 100 items, 20 publishers and 500
// submissions take a million comparisons.
std::string grid(const WritersView& view) {
    std::vector<std::string> headings = {"Item"};
    // The columns follow the order of view.publishers, and the cells of each row are added in that
    // same order; the two loops must stay in step.
    for (const WritersPublisher& publisher : view.publishers) headings.push_back(publisher.name);
    std::string rows;
    for (const WritersItem& item : view.items) {
        std::string row = element("th", escaped(item.title));
        for (const WritersPublisher& publisher : view.publishers) {
            const Submission* found = nullptr;
            for (const Submission& submission : view.submissions) {
                if (submission.item == &item && submission.publisher == &publisher) {
                    // The scan goes on after a match, so if a pair had several submissions the
                    // last one would be shown.
                    found = &submission;
                }
            }
            if (!found) {
                // An empty cell is still written, or the cells after it would slide under the
                // wrong publisher.
                row += "<td></td>";
                continue;
            }
            std::string classes = found->published() ? "cell published" : "cell";
            // Status and date share one cell; the style makes the date a block, which puts it on a
            // line of its own. Both parts are escaped separately, since the cell as a whole
            // already holds markup.
            row += element("td",
                           escaped(found->status_text()) +
                               element("span", escaped(shown_date(found->date)), "class=\"date\""),
                           "class=\"" + classes + "\"");
        }
        rows += element("tr", row) + "\n";
    }
    return table("grid", "grid", headings, rows);
}

// Keeps the order of the view. Item and publisher are followed without a test, so each submission
// must point at both.
std::string submissions_table(const WritersView& view) {
    std::string rows;
    for (const Submission& submission : view.submissions) {
        rows +=
            element("tr", cell(shown_date(submission.date)) + cell(submission.item->title) +
                              cell(submission.publisher->name) + cell(submission.status_text())) +
            "\n";
    }
    // The script counts the visible rows of the table with this id for its "submissions shown"
    // message; renaming it here alone would leave that count at 0.
    return table("submissions", "", {"Date", "Item", "Publisher", "Status"}, rows);
}

std::string items_table(const WritersView& view) {
    std::string rows;
    for (const WritersItem& item : view.items) {
        long sent = 0;
        std::string published_by;
        for (const Submission& submission : view.submissions) {
            if (submission.item != &item) continue;
            ++sent;
            if (!submission.published()) continue;
            // Names are joined with a semicolon, as in "Alpha; Beta". An item nobody published
            // gets an empty cell.
            published_by += (published_by.empty() ? "" : "; ") + submission.publisher->name;
        }
        rows += element("tr", cell(item.title) + cell(shown_date(item.item_date)) +
                                  cell(shown_date(item.second_item_date)) + number_cell(sent) +
                                  cell(published_by)) +
                "\n";
    }
    return table("items", "", {"Item", "Date", "Second date", "Sent to", "Published by"}, rows);
}

std::string publishers_table(const WritersView& view) {
    std::string rows;
    for (const WritersPublisher& publisher : view.publishers) {
        long items = 0;
        long published = 0;
        std::optional<CalendarDate> last;
        for (const Submission& submission : view.submissions) {
            if (submission.publisher != &publisher) continue;
            ++items;
            if (submission.published()) ++published;
            // Only dated submissions take part, and a later date replaces an earlier one; with no
            // date at all the optional stays empty and is passed to shown_date like that.
            if (submission.date && (!last || date_before(*last, *submission.date))) {
                last = submission.date;
            }
        }
        rows += element("tr", cell(publisher.name) + number_cell(items) + number_cell(published) +
                                  cell(shown_date(last))) +
                "\n";
    }
    return table("publishers", "", {"Publisher", "Items", "Published", "Last date"}, rows);
}

// The parts must come in this order: page_head leaves the head element open for the title and
// style, and it is closed here. The script runs as soon as the browser reaches it and looks up the
// search box and counter by id, so it has to follow them and the tables it filters.
std::string report_page(const WritersView& view, const std::string& directory) {
    std::string title = "LURA data set " + directory;
    return std::string(page_head) + element("title", escaped(title)) + "\n" + page_style +
           "</head>\n<body>\n" + element("h1", escaped(title)) + "\n" + summary(view, directory) +
           "<div class=\"search\"><input type=\"search\" id=\"search\" "
           "placeholder=\"Search titles and names\" aria-label=\"Search titles and names\"> "
           "<span id=\"shown\"></span></div>\n" +
           element("h2", "Items by publishers") + "\n" + grid(view) + element("h2", "Submissions") +
           "\n" + submissions_table(view) + element("h2", "Items") + "\n" + items_table(view) +
           element("h2", "Publishers") + "\n" + publishers_table(view) + page_script +
           "</body>\n</html>\n";
}

// Written whole under a name of its own beside the page, then renamed into
// place: a reader never sees half a page.
void write_page(Tool& tool, const std::string& path, const std::string& page) {
    // The process id keeps two runs at the same time from sharing a draft. Being in the same
    // directory as the page, the draft can be renamed without crossing file systems: page.html
    // written by process 4711 starts as page.html.part-4711.
    std::string draft = path + ".part-" + std::to_string(getpid());
    FileStatus status;
    // A file already under the draft's name is reported and left alone, since it was not made by
    // this call.
    if (tool.os.stat(draft, status) == 0) {
        report_trouble(tool, draft + " is in the way; remove it first");
        return;
    }
    try {
        write_new_file(tool.os, draft, page);
    } catch (const RuntimeError& error) {
        // A failed write may leave part of a draft behind, so it is removed before the error is
        // reported; the page itself has not been touched.
        tool.os.unlink(draft);
        report_trouble(tool, path + ": " + error.what());
        return;
    }
    if (tool.os.rename(draft, path) != 0) {
        // Saved at once, because the unlink that follows may change errno and the message would
        // then give the wrong reason.
        int err = errno;
        tool.os.unlink(draft);
        report_trouble(tool, path + ": " + std::strerror(err));
        return;
    }
    // Made absolute first, because a bare name such as page.html has an empty parent path, which
    // is no directory to sync.
    std::string parent = std::filesystem::absolute(path).parent_path().string();
    try {
        // Syncing the directory makes the rename itself last through a crash. By now the new page
        // is in place, so a failure is reported but nothing is undone.
        sync_directory(tool.os, parent);
    } catch (const RuntimeError& error) {
        report_trouble(tool, path + ": " + error.what());
    }
}

void run_report(Tool& tool, const ReportOptions& options) {
    // Asked before the data set is read, so a refused output path ends the command without that
    // work.
    if (!may_write_output(tool, options.page, options.directory, options.force)) return;
    std::optional<WritersView> view = read_writers_view_or_report(tool, options.directory);
    if (!view) return;
    // The whole page is built in memory before write_page begins, so no draft exists while the
    // view is being turned into HTML.
    write_page(tool, options.page, report_page(*view, options.directory));
}

}  // namespace

CommandLine report_command_line(Tool& tool) {
    // Parsing fills this object through the pointers in the table below, and the captured copy of
    // the shared pointer keeps it alive for run_report.
    auto options = std::make_shared<ReportOptions>();
    return {.footer =
                "Writes OUT.html, one page that needs nothing outside it (no file, no address):\n"
                "a summary of the data set in DIR (release, counts, first and last dates), the\n"
                "grid of items by publishers with each cell that is not empty shown by its\n"
                "status and date (published ones stand out), and the lists of submissions, items\n"
                "and publishers. A search box hides the rows that do not hold what is typed.\n"
                "The page reads on a phone and prints. An existing OUT.html is not replaced\n"
                "unless --force; the page is written whole or not at all.",
            .options = {directory_argument(options->directory),
                        {.names = "--html",
                         .help = "The page to write (OUT.html).",
                         .value = &options->page,
                         .required = true},
                        {.names = "--force",
                         .help = "Replace OUT.html if it exists.",
                         .value = &options->force}},
            .run = [&tool, options] { run_report(tool, *options); }};
}

}  // namespace lura
