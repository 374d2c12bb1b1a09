#include "migrate60/migr60.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/system/durable_files.h"
#include "formats/conversion_steps.h"
#include "formats/conversions.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

namespace {

constexpr int old_channel = 1;
constexpr int new_channel = 2;
constexpr int publisher_channel = 3;

// Each output is written under a name of its own and takes its release-6
// name only when it is complete and durable, so that a run cut short leaves
// the old file or the whole new one, never a part of it.
constexpr const char* details_in_progress =
    conversion_step_to(PublisherDetailRecord::file_name).draft;
constexpr const char* items_in_progress = conversion_step_to(ItemRecord::file_name).draft;

constexpr const char* publishers = PublisherRecord::file_name;
constexpr const char* old_details = PublisherDetailRecord51::file_name;
constexpr const char* new_details = PublisherDetailRecord::file_name;
constexpr const char* old_items = ItemRecord51::file_name;
constexpr const char* new_items = ItemRecord::file_name;

// A record file mapped as one field over the whole record.
Field open_whole_records(RecordFiles& records, int channel, const Text& name, int record_length) {
    records.open_record_file(channel, name, record_length);
    return records.map_fields(channel, {record_length})[0];
}

// The record's bytes in the channel's buffer, until the channel's next read.
std::string_view read_whole_record(RecordFiles& records, const Field& field,
                                   int32_t record_number) {
    records.read_record(field.channel, record_number);
    return records.field_view(field);
}

void read_last_publisher_index(Migr60& migr60) {
    RecordFiles& records = migr60.sys.records;
    Field header =
        open_whole_records(records, publisher_channel, publishers, PublisherRecord::record_length);
    migr60.last_publisher_index = HeaderRecord::decode(read_whole_record(records, header, 1)).value;
}

using DetailConversion = ImageConversion<append_release6_detail>;
using ItemConversion = ImageConversion<append_release6_item>;

Text release6_header_image(std::string_view old_header) {
    return widened_header(old_header, ItemRecord::record_length);
}

// A draft left by an earlier run goes only now that this run writes its
// output; one that cannot go, an entry of the user's under its name or a
// directory of that name, ends on the writing problem, not on the
// missing-files ending of a set that is all there. The new draft is open on
// the new channel. `contents` makes what the whole draft holds, read only
// where a leftover is there to compare.
Field start_draft(Migr60& migr60, const char* draft, int record_length,
                  const std::function<Text()>& contents) {
    System& sys = migr60.sys;
    sys.set_error_trap([&migr60] { writing_problem_ending(migr60); });
    clear_draft_name(sys.files, draft, [&](const std::string& path) {
        Text whole = contents();
        sys.records.close_all_files();
        return holds_start_of(sys.files.os(), path, whole);
    });
    sys.records.create_record_file(new_channel, draft, record_length);
    Field field = sys.records.map_fields(new_channel, {record_length})[0];
    migr60.draft_in_progress = draft;
    sys.set_error_trap([&migr60] { missing_files_ending(migr60); });
    return field;
}

Text converted_details(Migr60& migr60) {
    RecordFiles& records = migr60.sys.records;
    read_last_publisher_index(migr60);
    Field old_detail = open_whole_records(records, old_channel, old_details,
                                          PublisherDetailRecord51::record_length);
    DetailConversion details;
    Text whole;
    for (int r = 1; r <= migr60.last_publisher_index + 1; ++r) {
        whole += details.converted_image(read_whole_record(records, old_detail, r));
    }
    return whole;
}

Text converted_items(Migr60& migr60) {
    RecordFiles& records = migr60.sys.records;
    Field old_item =
        open_whole_records(records, old_channel, old_items, ItemRecord51::record_length);
    std::string_view header = read_whole_record(records, old_item, 1);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    Text whole = release6_header_image(header);
    ItemConversion items;
    for (int r = 2; r <= last_item_index + 2; ++r) {
        whole += items.converted_image(read_whole_record(records, old_item, r));
    }
    return whole;
}

void convert_publisher_details(Migr60& migr60) {
    System& sys = migr60.sys;
    RecordFiles& records = sys.records;
    records.close_all_files();
    sys.set_error_trap([&migr60] { missing_files_ending(migr60); });
    if (!sys.files.probe_file(publishers)) missing_files_ending(migr60);
    // Opening a missing PUBSAMP.DAT would create it and convert nothing.
    if (!sys.files.probe_file(old_details)) missing_files_ending(migr60);
    Field new_detail =
        start_draft(migr60, details_in_progress, PublisherDetailRecord::record_length,
                    [&migr60] { return converted_details(migr60); });
    read_last_publisher_index(migr60);
    Field old_detail = open_whole_records(records, old_channel, old_details,
                                          PublisherDetailRecord51::record_length);
    DetailConversion details;
    for (int r = 1; r <= migr60.last_publisher_index + 1; ++r) {
        records.set_field(new_detail,
                          details.converted_image(read_whole_record(records, old_detail, r)));
        records.write_record(new_channel, r);
    }
    records.close_files({old_channel, publisher_channel});
    put_in_place(sys, new_channel, details_in_progress, new_details);
    migr60.draft_in_progress.clear();
    delete_replaced_input(sys, old_details);
    sys.console.print_line();
    sys.console.print_text("The PUBSAMP.DAT file has been converted to the ");
    sys.console.print_line("PUBAMP6.DAT file for use");
    sys.console.print_line("with LURA, version 6.0.");
}

bool holds_converted_details(Migr60& migr60) {
    RecordFiles& records = migr60.sys.records;
    read_last_publisher_index(migr60);
    Field old_detail = open_whole_records(records, old_channel, old_details,
                                          PublisherDetailRecord51::record_length);
    Field new_detail =
        open_whole_records(records, new_channel, new_details, PublisherDetailRecord::record_length);
    // Exactly the records a conversion writes, no more.
    int64_t written = std::max(0, migr60.last_publisher_index + 1);
    if (records.file_length(new_channel) != written * PublisherDetailRecord::record_length) {
        return false;
    }
    DetailConversion details;
    for (int r = 1; r <= migr60.last_publisher_index + 1; ++r) {
        std::string_view expected =
            details.converted_image(read_whole_record(records, old_detail, r));
        if (read_whole_record(records, new_detail, r) != expected) return false;
    }
    return true;
}

// A run cut short between the rename and the delete leaves the old file
// beside its finished conversion. It goes only when the new file holds all
// of it: a PUBAMP6.DAT made some other way keeps the old file beside it.
void remove_converted_details(Migr60& migr60) {
    System& sys = migr60.sys;
    clear_leftovers(sys, [&] {
        if (!sys.files.probe_file(publishers) || !sys.files.probe_file(old_details)) return;
        bool converted = holds_converted_details(migr60);
        sys.records.close_all_files();
        if (!converted) return;
        sys.files.sync_directory_of(new_details);
        delete_durably(sys, old_details);
    });
}

void convert_items(Migr60& migr60) {
    System& sys = migr60.sys;
    RecordFiles& records = sys.records;
    records.close_all_files();
    sys.set_error_trap([&migr60] { missing_files_ending(migr60); });
    if (!sys.files.probe_file(old_items)) missing_files_ending(migr60);
    records.close_all_files();
    Field new_item = start_draft(migr60, items_in_progress, ItemRecord::record_length,
                                 [&migr60] { return converted_items(migr60); });
    Field old_item =
        open_whole_records(records, old_channel, old_items, ItemRecord51::record_length);
    std::string_view header = read_whole_record(records, old_item, 1);
    migr60.last_item_index = HeaderRecord::decode(header).value;
    records.set_field(new_item, release6_header_image(header));
    records.write_record(new_channel, 1);
    ItemConversion items;
    for (int r = 2; r <= migr60.last_item_index + 2; ++r) {
        records.set_field(new_item, items.converted_image(read_whole_record(records, old_item, r)));
        records.write_record(new_channel, r);
    }
    records.close_files({old_channel});
    put_in_place(sys, new_channel, items_in_progress, new_items);
    migr60.draft_in_progress.clear();
    // As PUBSAMP.DAT, POEMS.DAT needs no sync of its deletion: the set is
    // durable with POEM6.DAT's name.
    delete_replaced_input(sys, old_items);
    sys.console.print_line();
    sys.console.print_text("The POEMS.DAT file has been converted to the ");
    sys.console.print_line("POEM6.DAT file for use");
    sys.console.print_line("with LURA, version 6.0.");
}

bool holds_converted_items(Migr60& migr60) {
    RecordFiles& records = migr60.sys.records;
    Field old_item =
        open_whole_records(records, old_channel, old_items, ItemRecord51::record_length);
    Field new_item = open_whole_records(records, new_channel, new_items, ItemRecord::record_length);
    std::string_view header = read_whole_record(records, old_item, 1);
    if (read_whole_record(records, new_item, 1) != release6_header_image(header)) return false;
    migr60.last_item_index = HeaderRecord::decode(header).value;
    // The header and exactly the item records a conversion writes.
    int64_t written = std::max(1, migr60.last_item_index + 2);
    if (records.file_length(new_channel) != written * ItemRecord::record_length) return false;
    ItemConversion items;
    for (int r = 2; r <= migr60.last_item_index + 2; ++r) {
        std::string_view expected = items.converted_image(read_whole_record(records, old_item, r));
        if (read_whole_record(records, new_item, r) != expected) return false;
    }
    return true;
}

// As for the detail file.
void remove_converted_items(Migr60& migr60) {
    System& sys = migr60.sys;
    clear_leftovers(sys, [&] {
        if (!sys.files.probe_file(old_items)) return;
        bool converted = holds_converted_items(migr60);
        sys.records.close_all_files();
        if (!converted) return;
        sys.files.sync_directory_of(new_items);
        delete_durably(sys, old_items);
    });
}

}  // namespace

void conversion_run(Migr60& migr60) {
    introduction_screen(migr60);
    running_notice(migr60);
    publisher_detail_conversion(migr60);
    item_conversion(migr60);
    finish(migr60);
}

void introduction_screen(Migr60& migr60) {
    Console& console = migr60.sys.console;
    console.clear_screen();
    console.print_text("This program changes the format of 2 files used by the LURA");
    console.print_line(" program, version");
    console.print_line("5.1 to those needed by version 6.0.");
    console.print_line();
    console.print_text("Put the LURA data disk in the default drive (flopy) or ");
    console.print_line("make the LURA");
    console.print_line("subdirectory the default (hard drive).");
    console.print_line();
    console.print_line("Then hit any key to continue.");
    console.wait_for_any_key();
}

void running_notice(Migr60& migr60) {
    migr60.sys.console.clear_screen();
    migr60.sys.console.print_line("The MIGR-6 program is now running.  Please wait.");
}

void publisher_detail_conversion(Migr60& migr60) {
    System& sys = migr60.sys;
    bool converted_before = false;
    sys.records.close_all_files();
    // A failed test counts as not yet converted.
    sys.run_with_trap([] {}, [&] { converted_before = sys.files.probe_file(new_details); });
    if (!converted_before) {
        // Protected, so that the trap's handler runs while the state lives.
        sys.run_protected([&] { convert_publisher_details(migr60); });
        return;
    }
    sys.console.print_line();
    sys.console.print_text("The version 5.1 PUBAMPS.DAT file has already been converted ");
    sys.console.print_line("for use");
    sys.console.print_line("with version 6.0.");
    remove_converted_details(migr60);
}

void item_conversion(Migr60& migr60) {
    System& sys = migr60.sys;
    bool converted_before = false;
    sys.records.close_all_files();
    // A failed test counts as not yet converted.
    sys.run_with_trap([] {}, [&] { converted_before = sys.files.probe_file(new_items); });
    if (!converted_before) {
        sys.run_protected([&] { convert_items(migr60); });
        return;
    }
    sys.console.print_line();
    sys.console.print_text("The version 5.1 POEMS.DAT file has already been converted ");
    sys.console.print_line("for use");
    sys.console.print_line("with version 6.0");
    remove_converted_items(migr60);
}

void finish(Migr60& migr60) {
    migr60.sys.console.print_line();
    migr60.sys.console.print_line("You are now ready to run LURA, version 6.0.");
    migr60.sys.console.print_line();
    migr60.sys.end_program();
}

void missing_files_ending(Migr60& migr60) {
    discard_draft(migr60.sys, migr60.draft_in_progress);
    Console& console = migr60.sys.console;
    console.clear_screen();
    console.print_line("The required LURA version 5.1 files are not in the directory.");
    console.print_line("Please correct the problem and rerun MIGR6-0.");
    console.print_line();
    migr60.sys.end_program(exit_failed);
}

void writing_problem_ending(Migr60& migr60) {
    Console& console = migr60.sys.console;
    console.clear_screen();
    console.print_line("There is a problem writing to the default directory.");
    console.print_line("Please correct the problem and rerun MIGR6-0.");
    console.print_line();
    migr60.sys.end_program(exit_failed);
}

}  // namespace lura
