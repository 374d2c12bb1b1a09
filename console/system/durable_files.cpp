#include "console/system/durable_files.h"

namespace lura {

void remove_stale_file(System& sys, const Text& name) {
    if (sys.files.probe_file(name)) sys.files.delete_files(name);
}

void put_in_place(System& sys, int channel, const Text& draft, const Text& final_name) {
    sys.records.sync_record_file(channel);
    sys.records.close_files({channel});
    sys.files.rename_file(draft, final_name);
    sys.files.sync_directory_of(final_name);
}

void delete_durably(System& sys, const Text& name) {
    sys.files.delete_files(name);
    sys.files.sync_directory_of(name);
}

}  // namespace lura
