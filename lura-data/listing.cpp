/*
 * Writes a table of JSON cells as aligned text, JSON or CSV, as print_listing chooses. Text and
 * CSV flatten each cell with cell_text, while JSON keeps the values' types. For text, all lines
 * are measured first, column_widths then shrinks columns to the output's width, and fitted cuts
 * the cells to match. Cells belong to columns by position, so a row must not have more cells than
 * the listing has columns.
 */
#include "lura-data/listing.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

namespace lura {

namespace {

// Strings are taken without JSON quotes, and an array is joined in one cell: [1, "a"] becomes "1;
// a".
std::string cell_text(const Json& value) {
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string text;
        for (const Json& part : value) text += (text.empty() ? "" : "; ") + cell_text(part);
        return text;
    }
    return value.dump();
}

// Characters, not bytes: every glyph of the PC character set is one column.
size_t columns_of(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte
        // "é" is one column.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The text cut to the columns, its last one an ellipsis when anything was
// cut.
std::string fitted(const std::string& text, size_t width) {
    if (columns_of(text) <= width) return text;
    if (width == 0) return "";
    std::string cut;
    size_t shown = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // Stops at the first byte of a character, so none is split. With width 5, "abcdefg" stops
        // at "e" and becomes "abcd…".
        if (starts && ++shown == width) break;
        cut += text[i];
    }
    return cut + "…";
}

// Cutting stops at this width; a column that is already as narrow is left alone.
constexpr size_t narrowest_cut = 8;
constexpr size_t column_gap = 2;

// The width of each column: the widest cell, the shrinking columns cut,
// widest first, while the line is wider than the output.
std::vector<size_t> column_widths(const std::vector<std::vector<std::string>>& lines,
                                  const std::vector<ListColumn>& columns,
                                  std::optional<int> width) {
    std::vector<size_t> widths(columns.size(), 0);
    for (const auto& line : lines) {
        for (size_t i = 0; i < line.size(); ++i)
            widths[i] = std::max(widths[i], columns_of(line[i]));
    }
    // With no known width nothing is cut.
    if (!width) return widths;
    size_t total = column_gap * (columns.size() - 1);
    for (size_t w : widths) total += w;
    // Takes one column at a time from the widest, the leftmost on a tie, so that wide columns
    // level out. Widths 30 and 20 with a gap of 2 make 52; for an output of 40 they become 20 and
    // 20, then 19 and 19.
    while (total > static_cast<size_t>(*width)) {
        size_t widest = columns.size();
        for (size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].shrinks || widths[i] <= narrowest_cut) continue;
            if (widest == columns.size() || widths[i] > widths[widest]) widest = i;
        }
        // Nothing more may shrink, so the lines stay wider than the output.
        if (widest == columns.size()) break;
        --widths[widest];
        --total;
    }
    return widths;
}

void print_text(Tool& tool, const Listing& listing) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> headings;
    for (const ListColumn& column : listing.columns) headings.push_back(column.heading);
    // The headings are measured and cut like any other line.
    lines.push_back(headings);
    for (const auto& row : listing.rows) {
        std::vector<std::string> line;
        for (const Json& value : row) line.push_back(cell_text(value));
        lines.push_back(line);
    }
    std::vector<size_t> widths = column_widths(lines, listing.columns, output_width());
    for (const auto& line : lines) {
        std::string text;
        for (size_t i = 0; i < line.size(); ++i) {
            std::string cell = fitted(line[i], widths[i]);
            // Padding counts columns, since bytes would misalign accented text. The subtraction
            // cannot wrap, because fitted never returns more than the width.
            if (i + 1 < line.size()) cell.append(widths[i] - columns_of(cell) + column_gap, ' ');
            text += cell;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        tool.out << text << "\n";
    }
}

void print_json(Tool& tool, const Listing& listing) {
    Json document = Json::array();
    for (const auto& row : listing.rows) {
        Json object = Json::object();
        for (size_t i = 0; i < row.size(); ++i) object[listing.columns[i].key] = row[i];
        document.push_back(object);
    }
    // Invalid UTF-8 is replaced; the default handler would throw.
    tool.out << document.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

void print_csv(Tool& tool, const Listing& listing) {
    std::vector<std::string> keys;
    // The header line carries the keys used in JSON, not the headings of the text form.
    for (const ListColumn& column : listing.columns) keys.push_back(column.key);
    tool.out << csv_line(keys);
    for (const auto& row : listing.rows) {
        std::vector<std::string> cells;
        for (const Json& value : row) cells.push_back(cell_text(value));
        tool.out << csv_line(cells);
    }
}

std::string csv_cell(const std::string& value) {
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string quoted = "\"";
    // A quote inside a quoted cell is doubled: 6" disk becomes "6"" disk".
    for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

}  // namespace

std::string csv_line(const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + csv_cell(cells[i]);
    return line + "\n";
}

// The terminal's own width comes first, then COLUMNS, which also applies when the output is no
// terminal. atoi gives 0 for text that is no number, which counts as unset.
std::optional<int> output_width() {
    winsize size{};
    if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    if (const char* columns = std::getenv("COLUMNS")) {
        int width = std::atoi(columns);
        if (width > 0) return width;
    }
    return std::nullopt;
}

void print_listing(Tool& tool, const std::string& format, const Listing& listing) {
    if (format == "json") {
        print_json(tool, listing);
    } else if (format == "csv") {
        print_csv(tool, listing);
    } else {
        print_text(tool, listing);
    }
}

// Sets the default at once and keeps a pointer to the string, which must therefore outlive the
// option.
CommandOption format_option(std::string& format) {
    format = "text";
    return {.names = "--format",
            .help =
                "text (in columns fitted to the terminal's width),\n"
                "json (an array of objects) or csv (a header line,\n"
                "then one line per row).",
            .value = &format,
            .choices = {"text", "json", "csv"}};
}

// No date becomes JSON null, which cell_text turns into an empty cell.
Json date_json(const std::optional<CalendarDate>& date) {
    return date ? Json(iso_date(*date)) : Json();
}

}  // namespace lura
