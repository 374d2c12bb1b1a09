// Replacing a file so that a run cut short at any moment leaves either the
// old file or the finished new one: the new file is written under another
// name, made durable, given its final name durably, and only then is the old
// file deleted.
#pragma once

#include "console/system/system.h"

namespace lura {

// A file left by an interrupted run is deleted, not written over: an opened
// record file is never shortened.
void remove_stale_file(System& sys, const Text& name);
// Makes the file written on the channel durable, closes it and gives it its
// final name, durably too.
void put_in_place(System& sys, int channel, const Text& draft, const Text& final_name);
// Deletes the file and makes the deletion durable.
void delete_durably(System& sys, const Text& name);

// Clearing what an interrupted run left is no part of the work itself: what
// cannot be read or deleted there stays for a later run, and no error of it
// reaches the screen.
template <class Clearing>
void clear_leftovers(System& sys, Clearing&& clearing) {
    sys.set_error_trap([] {});
    sys.run_protected(clearing);
    sys.records.close_all_files();
}

}  // namespace lura
