// The lists that lura-data prints for a writer (submissions, items,
// publishers) in the three formats: text in columns fitted to the width of
// the output, JSON (an array of objects) and CSV (a header line, then a
// line per row).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "formats/dates.h"
#include "lura-data/field_values.h"
#include "lura-data/tool.h"

namespace lura {

struct ListColumn {
    std::string key;       // of JSON and CSV
    std::string heading;   // of text
    bool shrinks = false;  // may be cut to fit the width
};

// A value is a string, an integer, null (shown as nothing) or an array of
// strings (joined by "; " in text and CSV).
struct Listing {
    std::vector<ListColumn> columns;
    std::vector<std::vector<Json>> rows;
};

void print_listing(Tool& tool, const std::string& format, const Listing& listing);

// A date as a cell of a listing: ISO, or null where there is none.
Json date_json(const std::optional<CalendarDate>& date);

// The width to fit text into: the terminal's when the output is one, else
// COLUMNS when set, else none.
std::optional<int> output_width();

// The formats, for --format.
CommandOption format_option(std::string& format);

std::string csv_line(const std::vector<std::string>& cells);

}  // namespace lura
