// Replacing a file so that a run cut short at any moment leaves either the
// old file or the finished new one: the new file is written under another
// name, made durable, given its final name durably, and only then is the old
// file deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "console/files/file_services.h"
#include "console/files/record_files.h"

namespace lura {

// A draft is always a new file of this run's (RecordFiles::create_record_file).
// Before it is made, its name may hold what an earlier run left: that is
// proved only by the only entry of the draft's DOS name, a plain file (no
// link) under the draft's own upper-case spelling, that holds the start of
// what this run writes there. A run cut short leaves nothing, a part or all
// of its draft, made from the same inputs, which stay until the output is in
// place. Such a leftover goes; any other entry of that name is the user's,
// and ends the run as a create that fails, naming it.
void clear_draft_name(FileServices& files, const Text& draft,
                      const std::function<bool(const std::string& path)>& holds_start_of_draft);
// Whether the file at the path, a regular file reached through no link,
// holds the first bytes of `head` followed by those of the file at tail_path
// from head's end up to `length` (head's own length when there is no tail).
bool holds_start_of(Os& os, const std::string& path, std::string_view head,
                    const std::string& tail_path = {}, int64_t length = -1);
// Makes the file written on the channel durable, closes it and gives it its
// final name, durably too.
void put_in_place(FileServices& files, RecordFiles& records, int channel, const Text& draft,
                  const Text& final_name);
// Deletes the file and makes the deletion durable.
void delete_durably(FileServices& files, const Text& name);

}  // namespace lura
