/*
 * Builds the two stored date forms from "MM-DD-YYYY" text and reads them back as calendar dates.
 * The builders take their text as it comes, while the readers check both form and calendar and
 * return nothing for a field that fails.
 */
#include "formats/dates.h"

#include <cstdio>

namespace lura {

Text packed_date(const Text& date_text) {
    int month = static_cast<int>(number_value(middle_part(date_text, 1, 2)));
    int day = static_cast<int>(number_value(middle_part(date_text, 4, 2)));
    // The year goes low byte first: 2027 is 7 * 256 + 235, stored as EB 07.
    auto year = static_cast<int16_t>(number_value(middle_part(date_text, 7, 4)));
    return character(month) + character(day) + encode_int16(year);
}

Text reminder_date(const Text& date_text) {
    // For "03-05-2027" this joins "2027" and "03-05" into "202703-05".
    return middle_part(date_text, 7, 4) + left_part(date_text, 5);
}

namespace {

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so it must be 1 to 12; is_calendar_date tests that before
    // calling.
    return month == 2 && is_leap_year(year) ? 29 : days[month - 1];
}

}  // namespace

bool is_calendar_date(const CalendarDate& date) {
    if (date.year < 1 || date.month < 1 || date.month > 12) return false;
    return date.day >= 1 && date.day <= days_in_month(date.year, date.month);
}

std::optional<CalendarDate> unpacked_date(std::string_view field) {
    if (field.size() != date_field_width || is_no_date(field)) return std::nullopt;
    // The casts keep bytes above 127 from turning negative where char is signed.
    CalendarDate date{decode_int16(field.substr(2)), static_cast<unsigned char>(field[0]),
                      static_cast<unsigned char>(field[1])};
    if (!is_calendar_date(date)) return std::nullopt;
    return date;
}

std::optional<CalendarDate> reminder_calendar_date(const Text& field) {
    static constexpr char form[] = "dddddd-dd";
    if (field.size() != reminder_date_width) return std::nullopt;
    for (int i = 0; i < reminder_date_width; ++i) {
        bool digit = field[i] >= '0' && field[i] <= '9';
        // Each character is checked before std::stoi sees it, because stoi would accept leading
        // spaces or a sign and throws where it finds no number.
        if (form[i] == 'd' ? !digit : field[i] != form[i]) return std::nullopt;
    }
    CalendarDate date{std::stoi(field.substr(0, 4)), std::stoi(field.substr(4, 2)),
                      std::stoi(field.substr(7, 2))};
    if (!is_calendar_date(date)) return std::nullopt;
    return date;
}

bool is_valid_date_field(std::string_view field) {
    return is_no_date(field) || unpacked_date(field);
}

std::string iso_date(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
    return text;
}

}  // namespace lura
