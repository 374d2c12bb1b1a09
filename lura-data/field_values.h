// The value of one field of a record, decoded by its encoding: text from code
// page 437 to UTF-8 without its padding, integers as numbers, dates and
// reminder dates as ISO dates or none for "NONE", bytes of unknown meaning
// as hex.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "console/text/text.h"
#include "formats/record_layout.h"

namespace lura {

// Declared only: the units that build JSON include nlohmann/json.hpp.
using Json = nlohmann::ordered_json;

// The field's bytes within a record image.
Text field_bytes(const Text& record, const FieldSpec& field);

// A JSON null for "NONE" and for a count of two spaces.
Json json_value(const FieldSpec& field, const Text& record);
// As text for a terminal or a CSV cell: empty where JSON has null.
std::string text_value(const FieldSpec& field, const Text& record);

// The fields of a record as one JSON object, in record order.
Json json_record(const std::vector<FieldSpec>& specs, const Text& record);

std::string hex_bytes(const Text& bytes);
// Text without its padding, as UTF-8.
std::string text_as_utf8(const Text& text);

}  // namespace lura
