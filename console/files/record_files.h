// Record files on channels 1-255: fixed-length records read and written
// whole through a record buffer, split into fields.
//
// Records written one after another are gathered and sent to the file in one
// write, and a file scanned is read ahead of the records asked for. The
// gathered writes reach the file before anything else can see them or depend
// on them: a read of that file on any channel, its length, its sync or close,
// a write to another place or file, an open, and whatever the owner of the
// record files does outside them (write_gathered_records): the program's run
// (System) does it at one point, before every console call, change of the
// error trap, file service and command, and at the end of every protected
// step. So a failing write raises its error where nothing outside the program
// has seen what came after it, and the files are those that one write per
// record would have left at that moment. A failed gathered write drops the
// rest, as a run stopped at that record. What was read ahead of a file is
// forgotten whenever the file is written.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "console/files/file_services.h"
#include "console/text/text.h"

namespace lura {

// A named view of consecutive bytes of one channel's record buffer.
struct Field {
    int channel = 0;
    int start = 0;  // from 0
    int width = 0;
    unsigned opening = 0;  // which opening of the channel it belongs to
};

class RecordFiles {
  public:
    static constexpr int max_channel = 255;

    explicit RecordFiles(FileServices& files);
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    void open_record_file(int channel, const Text& name, int record_length);
    // Opens a new file that this run makes, as a draft is: made where its
    // name stands, with O_EXCL and never through a link; any entry of that
    // DOS name ends the run as a create that fails, naming it.
    void create_record_file(int channel, const Text& name, int record_length);
    std::vector<Field> map_fields(int channel, const std::vector<int>& widths);
    // As fixed_text, straight into the buffer.
    void set_field(const Field& field, std::string_view text) {
        if (!field_channel(field)) return;  // the field of a closed channel holds nothing
        char* into = channels_[static_cast<size_t>(field.channel)].buffer.data() + field.start;
        size_t width = static_cast<size_t>(field.width);
        size_t n = std::min(text.size(), width);
        std::memcpy(into, text.data(), n);
        if (n < width) std::memset(into + n, ' ', width - n);
    }
    Text field_text(const Field& field) const;
    // The field's bytes in the record buffer, valid until the channel's next
    // read, set_field or close: for loops that must not copy each record.
    std::string_view field_view(const Field& field) const {
        const Channel* channel = field_channel(field);
        if (!channel) return {};
        return std::string_view(channel->buffer.data() + field.start,
                                static_cast<size_t>(field.width));
    }
    // A record of a file scanned whole, or one that continues the records
    // just written, costs one copy here; every other goes the long way.
    void read_record(int channel, int32_t record_number) {
        if (!read_ahead_holds(channel, record_number)) {
            read_record_from_file(channel, record_number);
        }
    }
    void write_record(int channel, int32_t record_number) {
        if (!gather_continued(channel, record_number)) {
            write_record_elsewhere(channel, record_number);
        }
    }
    // As write_record on count records from the first on, each holding the
    // record buffer: a run of one record written many times.
    void write_records(int channel, int32_t first, int count);
    // Writes `images`, the records from the first on, straight from them:
    // a file written whole from bytes already made costs no copy into the
    // record buffer.
    void write_record_images(int channel, int32_t first, std::string_view images);
    // The length of the channel's file in bytes.
    int64_t file_length(int channel);
    // Makes what was written on the channel durable (fsync).
    void sync_record_file(int channel);
    void close_files(std::initializer_list<int> channels);
    void close_all_files();
    // Sends the gathered record writes to their file: for the owner, before
    // anything that is no record file operation.
    void write_gathered_records();

  private:
    struct Channel {
        int fd = -1;
        ResolvedName file;
        std::string path;    // its Linux path
        bool noted = false;  // its creation or first write is in the changes
        int record_length = 0;
        Text buffer;
        unsigned opening = 0;
        // Bytes read ahead of the records asked for: read_ahead_length of
        // them from read_ahead_offset, in storage that only grows and is
        // touched only by the reads, so that a short file costs the memory
        // of its bytes; kept for the channel's next file, which then costs
        // no new memory. And where the file was last found to end.
        std::unique_ptr<char[]> read_ahead;
        size_t read_ahead_capacity = 0;
        size_t read_ahead_length = 0;
        size_t read_ahead_window = 0;  // how much a read ahead reads
        off_t read_ahead_offset = 0;
        off_t known_end = -1;
        bool read_before = false;
    };
    const Channel* field_channel(const Field& field) const {
        if (field.channel < 1 || field.channel > max_channel) return nullptr;
        const Channel& channel = channels_[static_cast<size_t>(field.channel)];
        if (channel.fd < 0 || channel.opening != field.opening) return nullptr;
        return &channel;
    }
    // Nothing gathered stands between the read and what was read ahead.
    bool read_ahead_holds(int channel, int32_t record_number) {
        if (gathered_channel_ != 0 || channel < 1 || channel > max_channel || record_number < 1) {
            return false;
        }
        Channel& opened = channels_[static_cast<size_t>(channel)];
        if (opened.fd < 0) return false;
        off_t from =
            static_cast<off_t>(record_number - 1) * opened.record_length - opened.read_ahead_offset;
        size_t length = opened.buffer.size();
        if (from < 0 || static_cast<size_t>(from) + length > opened.read_ahead_length) return false;
        std::memcpy(opened.buffer.data(), opened.read_ahead.get() + from, length);
        return true;
    }
    bool gather_continued(int channel, int32_t record_number) {
        if (channel != gathered_channel_ || channel == 0 || record_number < 1) return false;
        const Channel& opened = channels_[static_cast<size_t>(channel)];
        size_t length = opened.buffer.size();
        off_t offset = static_cast<off_t>(record_number - 1) * opened.record_length;
        if (offset != gathered_offset_ + static_cast<off_t>(gathered_length_) ||
            gathered_length_ >= gathered_limit || gathered_length_ + length > gathered_capacity_) {
            return false;
        }
        std::memcpy(gathered_.get() + gathered_length_, opened.buffer.data(), length);
        gathered_length_ += length;
        return true;
    }
    void read_record_from_file(int channel, int32_t record_number);
    void write_record_elsewhere(int channel, int32_t record_number);
    Channel& open_channel(int channel);
    // Opens an existing file as the disk allows, else creates it; -1 with
    // errno set when neither works.
    int open_or_create(const ResolvedName& file, bool& created);
    void check_opening(int channel, int record_length);
    void install(int channel, int fd, const ResolvedName& file, bool created, int record_length);
    void close_channel(Channel& channel);
    bool gathered_on(const std::string& path) const;
    void gather(int channel, off_t offset);
    int repeat_gathered_record(int channel, int count);
    void grow_gathered(size_t capacity);
    // Gathered writes go out at least at this size.
    static constexpr size_t gathered_limit = 1024 * 1024;
    void forget_read_ahead(const std::string& path);
    void read_bytes(Channel& channel, off_t offset, char* into, size_t length);
    // A record this long is read and written straight from the record
    // buffer: it is a scan by itself, and a copy through other storage would
    // only add to its cost.
    static constexpr size_t straight_length = 64 * 1024;
    size_t read_straight(Channel& channel, off_t offset, char* into, size_t length);
    size_t read_through_read_ahead(Channel& channel, off_t offset, char* into, size_t length);
    // Writes the bytes at the offset of the channel's file, as one record write.
    void send(Channel& opened, const char* bytes, size_t length, off_t offset);
    size_t read_ahead_at(Channel& channel, off_t offset, size_t wanted);

    FileServices& files_;
    Os& os_;  // its own calls, which the gathered writes need not precede
    std::array<Channel, max_channel + 1> channels_{};
    Text spare_buffer_;  // a closed channel's, for the next opening
    unsigned openings_ = 0;
    int last_channel_opened_ = 0;  // the highest channel number ever opened
    // The gathered writes: one run of consecutive bytes on one channel, the
    // first gathered_length_ bytes of gathered_ (of gathered_capacity_).
    int gathered_channel_ = 0;
    off_t gathered_offset_ = 0;
    std::unique_ptr<char[]> gathered_;
    size_t gathered_capacity_ = 0;
    size_t gathered_length_ = 0;
};

}  // namespace lura
