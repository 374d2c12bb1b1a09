#include "console/files/durable_files.h"

namespace lura {

void remove_stale_file(FileServices& files, const Text& name) {
    if (files.probe_file(name)) files.delete_files(name);
}

void put_in_place(FileServices& files, RecordFiles& records, int channel, const Text& draft,
                  const Text& final_name) {
    records.sync_record_file(channel);
    records.close_files({channel});
    files.rename_file(draft, final_name);
    files.sync_directory_of(final_name);
}

void delete_durably(FileServices& files, const Text& name) {
    files.delete_files(name);
    files.sync_directory_of(name);
}

}  // namespace lura
