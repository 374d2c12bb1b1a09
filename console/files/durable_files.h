// Replacing a file so that a run cut short at any moment leaves either the
// old file or the finished new one: the new file is written under another
// name, made durable, given its final name durably, and only then is the old
// file deleted.
#pragma once

#include "console/files/file_services.h"
#include "console/files/record_files.h"

namespace lura {

// A file left by an interrupted run is deleted, not written over: an opened
// record file is never shortened.
void remove_stale_file(FileServices& files, const Text& name);
// Makes the file written on the channel durable, closes it and gives it its
// final name, durably too.
void put_in_place(FileServices& files, RecordFiles& records, int channel, const Text& draft,
                  const Text& final_name);
// Deletes the file and makes the deletion durable.
void delete_durably(FileServices& files, const Text& name);

}  // namespace lura
