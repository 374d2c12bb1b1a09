/*
 * Decodes one field of a record image by the encoding its FieldSpec names. json_value holds all
 * the decoding; text_value and json_record both go through it, so the text and JSON forms of a
 * field cannot disagree.
 */
#include "lura-data/field_values.h"

#include <nlohmann/json.hpp>

#include "console/text/cp437.h"
#include "formats/dates.h"

namespace lura {

namespace {

const Text no_count = "  ";

}  // namespace

Text field_bytes(const Text& record, const FieldSpec& field) {
    // The offset counts from 0 and middle_part from 1.
    return middle_part(record, field.offset + 1, field.width);
}

std::string hex_bytes(const Text& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, since a negative char would index before the digits; 0xE1 gives "e1".
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string text_as_utf8(const Text& text) { return cp437_to_utf8(trim_right(text)); }

Json json_value(const FieldSpec& field, const Text& record) {
    Text bytes = field_bytes(record, field);
    switch (field.encoding) {
        case Encoding::text:
            return text_as_utf8(bytes);
        case Encoding::integer:
            return decode_int16(bytes);
        case Encoding::count:
            // Tested before decoding, because two spaces are also a valid integer, 0x2020 or 8224.
            if (bytes == no_count) return nullptr;
            return decode_int16(bytes);
        case Encoding::date:
            if (bytes == no_date) return nullptr;
            if (auto date = unpacked_date(bytes)) return iso_date(*date);
            // Bytes that unpack to no date are shown raw instead of being passed off as a missing
            // date.
            return hex_bytes(bytes);
        case Encoding::reminder_date:
            // A text not of its form is shown as it is, for check to name.
            if (auto date = reminder_calendar_date(bytes)) return iso_date(*date);
            return text_as_utf8(bytes);
        case Encoding::bytes:
            return hex_bytes(bytes);
    }
    return nullptr;
}

std::string text_value(const FieldSpec& field, const Text& record) {
    Json value = json_value(field, record);
    if (value.is_null()) return "";
    if (value.is_string()) return value.get<std::string>();
    // Only the integers are left here, and dump writes them as plain digits.
    return value.dump();
}

Json json_record(const std::vector<FieldSpec>& specs, const Text& record) {
    Json fields = Json::object();
    for (const FieldSpec& field : specs)
        fields[std::string(field.name)] = json_value(field, record);
    return fields;
}

}  // namespace lura
