/*
 * Clears the name of a draft, compares a leftover with what is about to be written, and moves a
 * finished draft to its final name. clear_draft_name belongs before the draft is made and
 * put_in_place after its last write. A rename or a deletion is followed by a sync of the
 * directory, because the name is kept there and not in the file.
 */
#include "console/files/durable_files.h"

#include <fcntl.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace lura {

void clear_draft_name(FileServices& files, const Text& draft,
                      const std::function<bool(const std::string& path)>& holds_start_of_draft) {
    ResolvedName where = files.resolve_new(draft);
    std::vector<std::string> entries = files.entries_named(where);
    if (entries.empty()) return;
    for (const std::string& entry : entries) {
        // Other spellings are refused before the contents are looked at, so the deletion below is
        // reached with one entry alone.
        if (entry != where.name) files.raise_in_the_way(where, entry);
    }
    if (!holds_start_of_draft(where.path())) files.raise_in_the_way(where, where.name);
    delete_durably(files, draft);
}

namespace {

// Closes the descriptor at the end of the scope.
struct ReadOnlyFile {
    ReadOnlyFile(Os& os, const std::string& path, int flags)
        : os(os), fd(os.open(path, O_RDONLY | O_NOCTTY | flags, 0)) {}
    ~ReadOnlyFile() {
        if (fd >= 0) os.close(fd);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    Os& os;
    int fd;
};

// The bytes at the offset, as many as the file has there; false on a
// failed read.
bool read_at(Os& os, int fd, int64_t offset, std::string& into, size_t wanted) {
    into.resize(wanted);
    size_t got = 0;
    while (got < wanted) {
        // pread may return fewer bytes than asked for, so the loop goes on until the piece is full
        // or 0 marks the end of the file.
        ssize_t n = os.pread(fd, into.data() + got, wanted - got, offset + static_cast<off_t>(got));
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    into.resize(got);
    return true;
}

}  // namespace

bool holds_start_of(Os& os, const std::string& path, std::string_view head,
                    const std::string& tail_path, int64_t length) {
    if (length < 0) length = static_cast<int64_t>(head.size());
    ReadOnlyFile file(os, path, O_NOFOLLOW);
    FileStatus status;
    // A shorter file can still be a beginning, and an empty one passes without a comparison; a
    // longer one cannot.
    if (file.fd < 0 || os.fstat(file.fd, status) != 0 || !status.is_regular ||
        status.size > length) {
        return false;
    }
    std::optional<ReadOnlyFile> tail;
    if (!tail_path.empty()) tail.emplace(os, tail_path, 0);
    constexpr size_t piece = 64 * 1024;
    std::string bytes;
    std::string expected;
    for (int64_t offset = 0; offset < status.size; offset += piece) {
        size_t wanted = static_cast<size_t>(std::min<int64_t>(piece, status.size - offset));
        if (!read_at(os, file.fd, offset, bytes, wanted) || bytes.size() != wanted) return false;
        for (size_t i = 0; i < wanted; ++i) {
            // Positions are the same in both files: with a head of 100 bytes and a file of 150,
            // bytes 0 to 99 are compared with head and bytes 100 to 149 with bytes 100 to 149 of
            // the tail file.
            size_t at = static_cast<size_t>(offset) + i;
            if (at < head.size()) {
                if (bytes[i] != head[at]) return false;
                continue;
            }
            // The rest of the piece comes from the tail file.
            if (!tail || tail->fd < 0 ||
                !read_at(os, tail->fd, static_cast<int64_t>(at), expected, wanted - i) ||
                bytes.compare(i, std::string::npos, expected) != 0) {
                return false;
            }
            break;
        }
    }
    return true;
}

void put_in_place(FileServices& files, RecordFiles& records, int channel, const Text& draft,
                  const Text& final_name) {
    // The sync needs the channel still open, and the contents must be on disk before the final
    // name leads to them.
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
