// NAME.DAT, the configuration file: six records of 40 bytes, each its own
// record type. Records that were never written read as NUL bytes.
#pragma once

#include "console/text/text.h"
#include "formats/record_layout.h"

namespace lura {

// Record n starts at byte offset 40 x (n - 1), so record 6 starts at 200 and a complete file has
// 240 bytes.
struct SettingsFile {
    static constexpr char file_name[] = "NAME.DAT";
    static constexpr int record_length = 40;
    static constexpr int record_count = 6;
    // Sets the width of the deletion marks in record 1. The slots of record 6 are separate
    // members, so a change here has to be matched there by hand.
    static constexpr int category_slots = 7;
};

// Record 1, the settings record.
struct SettingsRecord {
    static constexpr int record_number = 1;
    static constexpr int record_length = SettingsFile::record_length;

    Text computer_configuration_code;  // "A" to "D"
    Text item_name_code;               // "P", "S" or "M"
    Text printer_feature_code;         // "A" to "D"
    // Text, not a number, keeps two spaces distinct from a stored 0.
    Text category_count;  // an integer 0 to 7 as option D writes it; two spaces: none stored
    Text category_deletion_flag;  // "Y" or "N"
    Text slot_deletion_marks;     // "1" or "0" per category slot
    // Bytes 14 to 40. Without this field the widths would add up to 13 and the length check below
    // would fail.
    Text remainder;

    // The one table drives both encode() and decode(), so writing and reading cannot disagree on
    // the layout.
    static const FieldTable<SettingsRecord, 7> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static SettingsRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

// The order of the rows is the order of the bytes: three codes at 1 to 3, the count at 4 and 5,
// the deletion flag at 6, the slot marks at 7 to 13, then the remainder. Moving a row shifts
// fields in files already written.
inline constexpr FieldTable<SettingsRecord, 7> SettingsRecord::fields{{
    {"computer_configuration_code", 1, Encoding::text,
     &SettingsRecord::computer_configuration_code},
    {"item_name_code", 1, Encoding::text, &SettingsRecord::item_name_code},
    {"printer_feature_code", 1, Encoding::text, &SettingsRecord::printer_feature_code},
    {"category_count", 2, Encoding::count, &SettingsRecord::category_count},
    {"category_deletion_flag", 1, Encoding::text, &SettingsRecord::category_deletion_flag},
    {"slot_deletion_marks", SettingsFile::category_slots, Encoding::text,
     &SettingsRecord::slot_deletion_marks},
    {"remainder", 27, Encoding::text, &SettingsRecord::remainder},
}};
// 1 + 1 + 1 + 2 + 1 + 7 + 27 = 40. Only the sum is checked: two rows swapped still compile.
static_assert(total_width(SettingsRecord::fields) == SettingsRecord::record_length);

// Record 2, the front-screen name record.
struct FrontScreenNameRecord {
    static constexpr int record_number = 2;
    static constexpr int record_length = SettingsFile::record_length;
    static constexpr int name_width = 30;

    Text front_screen_name;
    // A plain field that does not follow the name: after a change of name it has to be set again
    // from front_screen_column_of().
    int16_t front_screen_column = 0;  // 39 minus half the name's length
    Text spare;

    static const FieldTable<FrontScreenNameRecord, 3> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static FrontScreenNameRecord decode(std::string_view record) {
        return decode_fields(record, fields);
    }
};

// The name is at bytes 1 to 30, the column at 31 and 32, the spare at 33 to 40. The column's row
// gives no width, as its int16_t member settles it.
inline constexpr FieldTable<FrontScreenNameRecord, 3> FrontScreenNameRecord::fields{{
    {"front_screen_name", FrontScreenNameRecord::name_width, Encoding::text,
     &FrontScreenNameRecord::front_screen_name},
    {"front_screen_column", &FrontScreenNameRecord::front_screen_column},
    {"spare", 8, Encoding::text, &FrontScreenNameRecord::spare},
}};
static_assert(total_width(FrontScreenNameRecord::fields) == FrontScreenNameRecord::record_length);

// The column at which the main program centres the front-screen name.
int front_screen_column_of(const Text& name);

// Record 3, the signature record.
struct SignatureRecord {
    static constexpr int record_number = 3;
    static constexpr int record_length = SettingsFile::record_length;

    Text signature;

    static const FieldTable<SignatureRecord, 1> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static SignatureRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

// The one field fills the record, so it cannot grow without a longer record for the whole file.
inline constexpr FieldTable<SignatureRecord, 1> SignatureRecord::fields{{
    {"signature", 40, Encoding::text, &SignatureRecord::signature},
}};
static_assert(total_width(SignatureRecord::fields) == SignatureRecord::record_length);

// Record 4, the street record.
struct StreetRecord {
    static constexpr int record_number = 4;
    static constexpr int record_length = SettingsFile::record_length;

    Text street;

    static const FieldTable<StreetRecord, 1> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static StreetRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

// The same layout as the signature record; the record number alone tells the two apart in the
// file.
inline constexpr FieldTable<StreetRecord, 1> StreetRecord::fields{{
    {"street", 40, Encoding::text, &StreetRecord::street},
}};
static_assert(total_width(StreetRecord::fields) == StreetRecord::record_length);

// Record 5, the city-state-ZIP record.
struct CityStateZipRecord {
    static constexpr int record_number = 5;
    static constexpr int record_length = SettingsFile::record_length;
    static constexpr int city_width = 28;
    static constexpr int state_width = 2;
    static constexpr int zip_code_width = 10;

    Text city;
    Text state;
    Text zip_code;

    static const FieldTable<CityStateZipRecord, 3> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static CityStateZipRecord decode(std::string_view record) {
        return decode_fields(record, fields);
    }
};

// The city is at bytes 1 to 28, the state at 29 and 30, the ZIP code at 31 to 40, enough for a
// ZIP+4 code with its hyphen.
inline constexpr FieldTable<CityStateZipRecord, 3> CityStateZipRecord::fields{{
    {"city", CityStateZipRecord::city_width, Encoding::text, &CityStateZipRecord::city},
    {"state", CityStateZipRecord::state_width, Encoding::text, &CityStateZipRecord::state},
    {"zip_code", CityStateZipRecord::zip_code_width, Encoding::text, &CityStateZipRecord::zip_code},
}};
// 28 + 2 + 10 = 40 leaves no spare: a wider city has to take its bytes from another field.
static_assert(total_width(CityStateZipRecord::fields) == CityStateZipRecord::record_length);

// Record 6, the category record: one slot of 5 bytes per category slot 1 to
// 7; an empty slot is 5 spaces.
struct CategoryRecord {
    static constexpr int record_number = 6;
    static constexpr int record_length = SettingsFile::record_length;
    static constexpr int slot_width = 5;

    // Separate members, since each row of the table points to one member; slot() reaches them by
    // number.
    Text slot_1;
    Text slot_2;
    Text slot_3;
    Text slot_4;
    Text slot_5;
    Text slot_6;
    Text slot_7;
    Text spare;

    // Slot 1 to 7.
    Text& slot(int number);
    const Text& slot(int number) const;

    static const FieldTable<CategoryRecord, 8> fields;
    Text encode() const { return encode_fields(*this, fields); }
    static CategoryRecord decode(std::string_view record) { return decode_fields(record, fields); }
};

// Slot n takes bytes 5n - 4 to 5n, so slot 3 is at 11 to 15. The rows fix the place in the file
// while slot() goes by member, so both have to keep the same order.
inline constexpr FieldTable<CategoryRecord, 8> CategoryRecord::fields{{
    {"slot_1", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_1},
    {"slot_2", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_2},
    {"slot_3", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_3},
    {"slot_4", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_4},
    {"slot_5", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_5},
    {"slot_6", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_6},
    {"slot_7", CategoryRecord::slot_width, Encoding::text, &CategoryRecord::slot_7},
    {"spare", 5, Encoding::text, &CategoryRecord::spare},
}};
static_assert(total_width(CategoryRecord::fields) == CategoryRecord::record_length);

}  // namespace lura
