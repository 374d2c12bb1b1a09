// The durable replace of files (console/files/durable_files.h) as the
// programs use it, under their error trap.
#pragma once

#include "console/files/durable_files.h"
#include "console/system/system.h"

namespace lura {

void put_in_place(System& sys, int channel, const Text& draft, const Text& final_name);
void delete_durably(System& sys, const Text& name);
// Deletes an input whose output is in place, with no sync of its own: the
// next step's sync carries it, and a deletion lost in a cut only leaves the
// input beside its finished output, which the next run checks and deletes.
void delete_replaced_input(System& sys, const Text& name);
// From the handler of a run that ends on a failure: the draft it was writing
// goes, as far as it can, so that a full disk is left as the run found it.
// Nothing of this raises; the draft's name is cleared.
void discard_draft(System& sys, Text& draft);

// Clearing what an interrupted run left is no part of the work itself: what
// cannot be read or deleted there stays for a later run, and no error of it
// reaches the screen.
template <class Clearing>
void clear_leftovers(System& sys, Clearing&& clearing) {
    sys.run_with_trap([] {}, clearing);
    sys.records.close_all_files();
}

}  // namespace lura
