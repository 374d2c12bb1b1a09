// Record files on channels 1-255: fixed-length records read and written
// whole through a record buffer, split into fields.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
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

    explicit RecordFiles(FileServices& files) : files_(files) {}
    ~RecordFiles();
    RecordFiles(const RecordFiles&) = delete;
    RecordFiles& operator=(const RecordFiles&) = delete;

    void open_record_file(int channel, const Text& name, int record_length);
    std::vector<Field> map_fields(int channel, const std::vector<int>& widths);
    void set_field(const Field& field, const Text& text);
    Text field_text(const Field& field) const;
    void read_record(int channel, int32_t record_number);
    void write_record(int channel, int32_t record_number);
    // The length of the channel's file in bytes.
    int64_t file_length(int channel);
    // Makes what was written on the channel durable (fsync).
    void sync_record_file(int channel);
    void close_files(std::initializer_list<int> channels);
    void close_all_files();
    bool is_open(int channel) const;

  private:
    struct Channel {
        int fd = -1;
        ResolvedName file;
        bool noted = false;  // its creation or first write is in the changes
        int record_length = 0;
        Text buffer;
        unsigned opening = 0;
    };
    Channel& open_channel(int channel);
    // Opens an existing file as the disk allows, else creates it; -1 with
    // errno set when neither works.
    int open_or_create(const ResolvedName& file, bool& created);
    const Channel* field_channel(const Field& field) const;
    void close_channel(Channel& channel);

    FileServices& files_;
    std::array<Channel, max_channel + 1> channels_{};
    unsigned openings_ = 0;
};

}  // namespace lura
