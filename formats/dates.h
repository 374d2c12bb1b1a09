// The two date forms of the data files, both built from today's date as
// current_date_text gives it, "MM-DD-YYYY".
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "console/text/text.h"

namespace lura {

// A date field is 4 bytes: a packed date or "NONE".
inline constexpr char no_date[] = "NONE";
constexpr int date_field_width = 4;

// Inline, and compared as 4 bytes at once: the scans of a matrix or an item
// file ask it of every field.
inline bool is_no_date(std::string_view field) {
    return field.size() == date_field_width &&
           std::memcmp(field.data(), no_date, date_field_width) == 0;
}
// Whether two fields hold the same bytes; two date fields compared alike.
inline bool same_date_field(std::string_view field, std::string_view other) {
    if (field.size() != date_field_width || other.size() != date_field_width) {
        return field == other;
    }
    return std::memcmp(field.data(), other.data(), date_field_width) == 0;
}

// Packed: month byte, day byte, the year as a 16-bit integer (03 05 EB 07).
Text packed_date(const Text& date_text);
// Reminder: year, month, "-", day (202703-05).
Text reminder_date(const Text& date_text);
constexpr int reminder_date_width = 9;

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The date a packed date field holds; none for "NONE" or for bytes that are
// no date of the calendar.
std::optional<CalendarDate> unpacked_date(std::string_view field);
bool is_valid_date_field(std::string_view field);
// Whether the month of the year (from 1) has the day.
bool is_calendar_date(const CalendarDate& date);
// The date a reminder date holds; none for text not of the form YYYYMM-DD
// or no date of the calendar.
std::optional<CalendarDate> reminder_calendar_date(const Text& field);
// YYYY-MM-DD.
std::string iso_date(const CalendarDate& date);

}  // namespace lura
