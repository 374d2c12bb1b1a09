#include "console/system/durable_files.h"

namespace lura {

void put_in_place(System& sys, int channel, const Text& draft, const Text& final_name) {
    put_in_place(sys.files, sys.records, channel, draft, final_name);
}

void delete_durably(System& sys, const Text& name) { delete_durably(sys.files, name); }

void delete_replaced_input(System& sys, const Text& name) { sys.files.delete_files(name); }

void discard_draft(System& sys, Text& draft) {
    if (draft.empty()) return;
    sys.records.close_all_files();
    // A handler may not raise: an error here would end in the fatal report.
    try {
        delete_durably(sys.files, draft);
    } catch (const RuntimeError&) {
    }
    draft.clear();
}

}  // namespace lura
