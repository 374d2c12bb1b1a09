// NAME.DAT: the settings file on channel 1 with its one record field, and
// record 1, the settings record, read into the settings and written back.
#include "formats/settings_file.h"

#include "setup/lurai.h"

namespace lura {

void open_settings_file(Lurai& lurai) {
    RecordFiles& records = lurai.sys.records;
    records.close_all_files();
    records.open_record_file(1, SettingsFile::file_name, SettingsFile::record_length);
    lurai.record_field = records.map_fields(1, {SettingsFile::record_length})[0];
}

void settings_reader(Lurai& lurai) {
    put_write_failure_trap(lurai);
    open_settings_file(lurai);
    lurai.sys.records.read_record(1, SettingsRecord::record_number);
    SettingsRecord record =
        SettingsRecord::decode(lurai.sys.records.field_text(lurai.record_field));
    Settings& settings = lurai.settings;
    settings.computer_configuration_code = record.computer_configuration_code;
    settings.item_name_code = record.item_name_code;
    settings.printer_feature_code = record.printer_feature_code;
    settings.category_count_text = record.category_count;
    settings.category_deletion_flag = record.category_deletion_flag;
    settings.settings_remainder = record.slot_deletion_marks + record.remainder;
}

// The option's own byte changes; all others go back as they were read.
void settings_writer(Lurai& lurai) {
    put_write_failure_trap(lurai);
    const Settings& settings = lurai.settings;
    SettingsRecord record;
    record.computer_configuration_code = settings.computer_configuration_code;
    record.item_name_code = settings.item_name_code;
    record.printer_feature_code = settings.printer_feature_code;
    record.category_count = settings.category_count_text;
    record.category_deletion_flag = settings.category_deletion_flag;
    record.slot_deletion_marks =
        left_part(settings.settings_remainder, SettingsFile::category_slots);
    record.remainder = middle_part(settings.settings_remainder, SettingsFile::category_slots + 1,
                                   SettingsRecord::record_length);
    lurai.sys.records.set_field(lurai.record_field, record.encode());
    lurai.sys.records.write_record(1, SettingsRecord::record_number);
}

// Once an option's writing is done: a write error that only the sync reports
// still reaches the write-failure screen, and a power cut after the option
// keeps what it wrote.
void sync_settings_file(Lurai& lurai) {
    put_write_failure_trap(lurai);
    lurai.sys.records.sync_record_file(1);
}

}  // namespace lura
