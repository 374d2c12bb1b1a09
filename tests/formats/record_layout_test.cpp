#include "formats/record_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "formats/data_sets.h"
#include "formats/dates.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "formats/settings_file.h"

namespace lura {
namespace {

// The description of a record type covers its bytes end to end, once.
template <class Record>
void expect_fields_tile_the_record() {
    int next = 0;
    for (const FieldSpec& spec : field_specs<Record>()) {
        EXPECT_EQ(spec.offset, next) << spec.name;
        next += spec.width;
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

TEST(SettingsRecord, KeepsTheCategoryCountAsItsTwoBytes) {
    Text image = "DSA" + spaces(2) + "Y0100000" + spaces(27);
    SettingsRecord record = SettingsRecord::decode(image);
    EXPECT_EQ(record.computer_configuration_code, "D");
    EXPECT_EQ(record.category_count, "  ");
    EXPECT_EQ(record.slot_deletion_marks, "0100000");
    EXPECT_EQ(record.encode(), image);
}

TEST(CategoryRecord, SlotsAreFiveBytesEachInSlotOrder) {
    CategoryRecord record = CategoryRecord::decode(
        "Poems"
        "Short" +
        spaces(5) + "Haiku" + spaces(20));
    EXPECT_EQ(record.slot(1), "Poems");
    EXPECT_EQ(record.slot(2), "Short");
    EXPECT_EQ(record.slot(3), spaces(5));
    EXPECT_EQ(record.slot(4), "Haiku");
    record.slot(7) = "Odes";
    EXPECT_EQ(record.encode().substr(30), "Odes " + spaces(5));
}

TEST(DateField, PackedDatesOfTheCalendarOnly) {
    struct Case {
        Text field;
        bool valid;
    };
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
        for (int record = 1; record <= 7; ++record) {
            int next = 0;
            for (const FieldSpec& spec : layout.record_fields(record)) {
                EXPECT_EQ(spec.offset, next) << layout.name << " record " << record;
                next += spec.width;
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
            EXPECT_EQ(std::count(roles.begin(), roles.end(), role), 1)
                << release_name(release) << " role " << static_cast<int>(role);
        }
    }
}

}  // namespace
}  // namespace lura
