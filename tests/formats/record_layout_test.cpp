/*
 * Checks the field descriptions of the record types against their record lengths, then uses those
 * descriptions to test decoding and encoding. Templates walk a type's table of fields, so one
 * piece of code serves each type named in the two lists of calls, and a new record type has to be
 * added to both lists by hand. Further tests fix exact byte images for short input, settings,
 * category slots and packed dates. The last ones apply the end-to-end check to the layouts of
 * whole files and match those files to releases.
 */
#include "formats/record_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "formats/data_sets.h"
#include "formats/dates.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "formats/settings_file.h"

namespace lura {
namespace {

// The description of a record type covers its bytes end to end, once, and
// each field's name finds its place: no two fields share a name.
template <class Record>
void expect_fields_tile_the_record() {
    // Holds where the coming field has to start. A gap makes the offset larger than this and an
    // overlap makes it smaller, while the comparison after the loop catches a missing or surplus
    // tail. For StatusCell it runs 0, 2, 6.
    int next = 0;
    for (const FieldSpec& field : field_specs<Record>()) {
        EXPECT_EQ(field.offset, next) << field.name;
        // A lookup by name gives one place, so if two fields shared a name, at least one of them
        // would be compared with the other's place and fail.
        EXPECT_EQ(field_place(Record::fields, field.name), (FieldPlace{field.offset, field.width}))
            << field.name;
        next += field.width;
    }
    EXPECT_EQ(next, Record::record_length);
}

TEST(RecordLayout, EveryRecordTypeIsDescribedByteForByte) {
    expect_fields_tile_the_record<ItemRecord>();
    expect_fields_tile_the_record<PublisherRecord>();
    expect_fields_tile_the_record<PublisherDetailRecord>();
    expect_fields_tile_the_record<StatusCell>();
    expect_fields_tile_the_record<ReminderRecord>();
    expect_fields_tile_the_record<ItemRecord50>();
    expect_fields_tile_the_record<ItemRecord51>();
    expect_fields_tile_the_record<PublisherDetailRecord50>();
    expect_fields_tile_the_record<PublisherDetailRecord51>();
    expect_fields_tile_the_record<SettingsRecord>();
    expect_fields_tile_the_record<FrontScreenNameRecord>();
    expect_fields_tile_the_record<SignatureRecord>();
    expect_fields_tile_the_record<StreetRecord>();
    expect_fields_tile_the_record<CityStateZipRecord>();
    expect_fields_tile_the_record<CategoryRecord>();
}

// A record whose every member is set to what no decode gives: texts far
// longer than their fields, integers of -1.
template <class Record>
Record record_of_long_texts() {
    Record record;
    for (const RecordField<Record>& field : Record::fields) {
        // The entry holds pointers to members. A null integer pointer marks a text field, so this
        // test has to come before either pointer is used.
        if (field.integer) {
            record.*field.integer = -1;
        } else {
            record.*field.text = Text(300, 'x');
        }
    }
    return record;
}

template <class Record>
void expect_same_members(const Record& actual, const Record& expected) {
    for (const RecordField<Record>& field : Record::fields) {
        if (field.integer) {
            EXPECT_EQ(actual.*field.integer, expected.*field.integer) << field.name;
        } else {
            EXPECT_EQ(actual.*field.text, expected.*field.text) << field.name;
        }
    }
}

// Images of the record length, of half of it, of none and of more.
template <class Record>
std::vector<Text> images_of_every_length() {
    Text full;
    for (int byte = 0; byte < Record::record_length; ++byte) {
        // Neighbouring bytes differ by 37 modulo 256 (11, 48, 85 and so on), so no two-byte
        // integer in these images is FF FF. A -1 left over from record_of_long_texts therefore
        // shows as a difference.
        full += static_cast<char>((byte * 37 + 11) % 256);
    }
    // The half image can end inside a field: the six bytes of a StatusCell become three, its
    // integer and the first byte of its date.
    return {full, full.substr(0, Record::record_length / 2), Text{}, full + "tail"};
}

// Storage reused from record to record gives the bytes and members of a
// fresh record, whatever it held before.
template <class Record>
void expect_reused_storage_gives_fresh_results() {
    Record reused = record_of_long_texts<Record>();
    // Starts out longer than a record, such as the 235 bytes of PublisherDetailRecord, so an
    // encoder that only overwrote the front would leave z bytes behind.
    Text image(500, 'z');
    encode_fields(reused, Record::fields, image);
    EXPECT_EQ(image, encode_fields(record_of_long_texts<Record>(), Record::fields));
    for (const Text& old_image : images_of_every_length<Record>()) {
        SCOPED_TRACE(testing::PrintToString(old_image));
        Record fresh = decode_fields(old_image, Record::fields);
        decode_fields(old_image, Record::fields, reused);
        // Members are compared as well as bytes because encoding pads and cuts texts: "Ode" with
        // and without trailing spaces would give the same image.
        expect_same_members(reused, fresh);
        encode_fields(reused, Record::fields, image);
        EXPECT_EQ(image, encode_fields(fresh, Record::fields));
        EXPECT_EQ(image.size(), static_cast<size_t>(Record::record_length));
        // Fills the storage with overlong values again. Without this the next pass would start
        // from texts already at field width, and leftovers would be harder to notice.
        reused = record_of_long_texts<Record>();
    }
}

TEST(RecordLayout, ReusedStorageDecodesAndEncodesAsAFreshRecordOfEveryType) {
    expect_reused_storage_gives_fresh_results<ItemRecord>();
    expect_reused_storage_gives_fresh_results<PublisherRecord>();
    expect_reused_storage_gives_fresh_results<PublisherDetailRecord>();
    expect_reused_storage_gives_fresh_results<StatusCell>();
    expect_reused_storage_gives_fresh_results<ReminderRecord>();
    expect_reused_storage_gives_fresh_results<ItemRecord50>();
    expect_reused_storage_gives_fresh_results<ItemRecord51>();
    expect_reused_storage_gives_fresh_results<PublisherDetailRecord50>();
    expect_reused_storage_gives_fresh_results<PublisherDetailRecord51>();
    expect_reused_storage_gives_fresh_results<SettingsRecord>();
    expect_reused_storage_gives_fresh_results<FrontScreenNameRecord>();
    expect_reused_storage_gives_fresh_results<SignatureRecord>();
    expect_reused_storage_gives_fresh_results<StreetRecord>();
    expect_reused_storage_gives_fresh_results<CityStateZipRecord>();
    expect_reused_storage_gives_fresh_results<CategoryRecord>();
}

// A field past the end of a short image reads as spaces, an integer as two.
TEST(RecordLayout, AShortImageReadsAsIfPaddedWithSpaces) {
    ItemRecord51 item = ItemRecord51::decode("Ode");
    EXPECT_EQ(item.title, fixed_text("Ode", 60));
    EXPECT_EQ(item.item_date, spaces(4));
    EXPECT_EQ(item.item_row, 0x2020);
    // The image ends inside the integer. Its low byte is 06 and the missing high byte reads as a
    // space, 20 hex, which gives 0x2006.
    StatusCell cell = StatusCell::decode(Text("\x06", 1));
    EXPECT_EQ(cell.status_value, 0x2006);
    EXPECT_EQ(cell.cell_date, spaces(4));
}

TEST(SettingsRecord, KeepsTheCategoryCountAsItsTwoBytes) {
    Text image = "DSA" + spaces(2) + "Y0100000" + spaces(27);
    SettingsRecord record = SettingsRecord::decode(image);
    EXPECT_EQ(record.computer_configuration_code, "D");
    // The count is a text member, so two spaces stay two spaces; read as an integer they would be
    // 0x2020.
    EXPECT_EQ(record.category_count, "  ");
    EXPECT_EQ(record.slot_deletion_marks, "0100000");
    EXPECT_EQ(record.encode(), image);
}

TEST(CategoryRecord, SlotsAreFiveBytesEachInSlotOrder) {
    // The two adjacent literals join into ten bytes before the additions, making 40 bytes in all,
    // or eight slots. Slots are numbered from 1.
    CategoryRecord record = CategoryRecord::decode(
        "Poems"
        "Short" +
        spaces(5) + "Haiku" + spaces(20));
    EXPECT_EQ(record.slot(1), "Poems");
    EXPECT_EQ(record.slot(2), "Short");
    EXPECT_EQ(record.slot(3), spaces(5));
    EXPECT_EQ(record.slot(4), "Haiku");
    // slot gives access to the record itself, so the assignment reaches encode. Slot 7 starts at
    // byte (7 - 1) * 5 = 30, and the four letters are padded to five.
    record.slot(7) = "Odes";
    EXPECT_EQ(record.encode().substr(30), "Odes " + spaces(5));
}

TEST(DateField, PackedDatesOfTheCalendarOnly) {
    struct Case {
        Text field;
        bool valid;
    };
    // A packed date is month, day, then the year with its low byte first: 0C 14 EA 07 is month 12,
    // day 20, year 0x07EA = 2026. The explicit length of 4 matters for the zero bytes, where a
    // plain literal would end at once. The word for no date counts in capitals only.
    for (const Case& c : {Case{"NONE", true}, Case{Text("\x0C\x14\xEA\x07", 4), true},
                          Case{Text("\x02\x1D\xD0\x07", 4), true},   // 29 February 2000
                          Case{Text("\x02\x1D\x6C\x07", 4), false},  // 29 February 1900
                          Case{Text("\x0D\x01\xEA\x07", 4), false},  // month 13
                          Case{Text("\x04\x1F\xEA\x07", 4), false},  // 31 April
                          Case{Text("\x00\x00\x00\x00", 4), false},  // zero bytes
                          Case{"none", false}, Case{"    ", false}}) {
        EXPECT_EQ(is_valid_date_field(c.field), c.valid) << testing::PrintToString(c.field);
    }
    EXPECT_EQ(iso_date(*unpacked_date(Text("\x03\x05\xEB\x07", 4))), "2027-03-05");
}

// Every record a tool may show, header and entries, NAME.DAT's seven kinds
// of record included, is described byte for byte.
TEST(DataFileLayouts, DescribeEveryRecordOfEveryFile) {
    for (const DataFileLayout& layout : data_file_layouts()) {
        // The fields are asked for by record number, but the length belongs to the file, so each
        // kind of record has to fill the same number of bytes.
        for (int record = 1; record <= 7; ++record) {
            int next = 0;
            for (const FieldSpec& field : layout.record_fields(record)) {
                EXPECT_EQ(field.offset, next) << layout.name << " record " << record;
                next += field.width;
            }
            EXPECT_EQ(next, layout.record_length) << layout.name << " record " << record;
        }
    }
}

TEST(DataFileLayouts, EachReleaseHasItsFourFilesOfAKind) {
    for (Release release : {Release::release50, Release::release51, Release::release6}) {
        std::vector<FileRole> roles;
        for (const DataFileLayout& layout : data_file_layouts()) {
            if (layout.belongs_to(release)) roles.push_back(layout.role);
        }
        for (FileRole role : {FileRole::items, FileRole::publishers, FileRole::publisher_details,
                              FileRole::status_matrix}) {
            // Exactly one: none would leave the release without that file, and two would make the
            // role ambiguous. Files of other roles are collected but not checked here.
            EXPECT_EQ(std::count(roles.begin(), roles.end(), role), 1)
                << release_name(release) << " role " << static_cast<int>(role);
        }
    }
}

}  // namespace
}  // namespace lura
