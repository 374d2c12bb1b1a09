// NAME.DAT: the settings file on channel 1 with its one record field, and
// record 1, the settings record, read into the settings and written back.
#include "setup/lurai.h"

namespace lura {

void open_settings_file(Lurai& lurai) {
    RecordFiles& records = lurai.sys.records;
    records.close_all_files();
    records.open_record_file(1, "NAME.DAT", 40);
    lurai.record_field = records.map_fields(1, {40})[0];
}

void settings_reader(Lurai& lurai) {
    put_write_failure_trap(lurai);
    open_settings_file(lurai);
    lurai.sys.records.read_record(1, 1);
    Text record = lurai.sys.records.field_text(lurai.record_field);
    Settings& settings = lurai.settings;
    settings.computer_configuration_code = middle_part(record, 1, 1);
    settings.item_name_code = middle_part(record, 2, 1);
    settings.printer_feature_code = middle_part(record, 3, 1);
    settings.category_count_text = middle_part(record, 4, 2);
    settings.category_deletion_flag = middle_part(record, 6, 1);
    settings.settings_remainder = middle_part(record, 7, 34);
}

void settings_writer(Lurai& lurai) {
    put_write_failure_trap(lurai);
    const Settings& settings = lurai.settings;
    lurai.sys.records.set_field(lurai.record_field,
                                settings.computer_configuration_code + settings.item_name_code +
                                    settings.printer_feature_code + settings.category_count_text +
                                    settings.category_deletion_flag + settings.settings_remainder);
    lurai.sys.records.write_record(1, 1);
}

}  // namespace lura
