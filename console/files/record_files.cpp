#include "console/files/record_files.h"

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

namespace lura {

namespace {

bool valid_channel(int channel) { return channel >= 1 && channel <= RecordFiles::max_channel; }

// A file scanned whole comes in reads of this size: larger ones would save
// little, as every new page of memory costs a fault, about as much as a read.
constexpr size_t read_ahead_size = 64 * 1024;
// A file read out of order reads ahead up to this much, a status matrix whole.
constexpr size_t widest_read_ahead = 256 * 1024;

}  // namespace

RecordFiles::RecordFiles(FileServices& files) : files_(files), os_(files.unsettled_os()) {}

// A program that ends without closing its files never wrote what it had
// gathered.
RecordFiles::~RecordFiles() {
    gathered_channel_ = 0;
    for (Channel& channel : channels_) close_channel(channel);
}

int RecordFiles::open_or_create(const ResolvedName& file, bool& created) {
    std::string path = file.path();
    created = false;
    // A file the lookup found missing is made at once, where its name
    // stands. A name that has come since goes the way of a name that is
    // there; a link to nothing is in the way, never followed to make a file.
    if (!file.exists) {
        int fd = os_.open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            created = true;
            return fd;
        }
        if (errno != EEXIST) raise_os_error(errno, FileOperation::create, file);
    }
    int fd = os_.open(path, O_RDWR, 0);
    if (fd < 0 && errno == ENOENT) files_.raise_in_the_way(file, file.name);
    // A file that may not be written is still opened, as the disk allows.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = os_.open(path, O_WRONLY, 0);
        if (fd < 0) fd = os_.open(path, O_RDONLY, 0);
    }
    return fd;
}

void RecordFiles::open_record_file(int channel, const Text& name, int record_length) {
    check_opening(channel, record_length);
    ResolvedName file = files_.resolve(name, FileOperation::open);
    if (file.is_directory) raise_os_error(EISDIR, FileOperation::open, file);
    bool created = false;
    int fd = open_or_create(file, created);
    if (fd < 0) raise_os_error(errno, FileOperation::open, file);
    install(channel, fd, file, created, record_length);
}

void RecordFiles::create_record_file(int channel, const Text& name, int record_length) {
    check_opening(channel, record_length);
    ResolvedName file = files_.resolve_new(name);
    for (const std::string& entry : files_.entries_named(file))
        files_.raise_in_the_way(file, entry);
    int fd = os_.open(file.path(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) files_.raise_in_the_way(file, file.name);
    if (fd < 0) raise_os_error(errno, FileOperation::create, file);
    install(channel, fd, file, true, record_length);
}

void RecordFiles::check_opening(int channel, int record_length) {
    if (!valid_channel(channel)) raise_error(ErrorCode::bad_file_name_or_number);
    if (channels_[channel].fd >= 0) raise_error(ErrorCode::file_already_open);
    if (record_length <= 0) raise_error(ErrorCode::illegal_function_call);
    write_gathered_records();
}

void RecordFiles::install(int channel, int fd, const ResolvedName& file, bool created,
                          int record_length) {
    // A FIFO, a socket or a device that has the name is no file to use.
    FileStatus status;
    if (os_.fstat(fd, status) != 0 || !status.is_regular) {
        os_.close(fd);
        raise_error(
            ErrorCode::path_file_access_error,
            FailedOperation{operation_text(FileOperation::open), file.dos_path(), file.path(), 0});
    }
    if (created) files_.note_created(file);
    Channel& opened = channels_[channel];
    opened.fd = fd;
    opened.file = file;
    opened.path = file.path();
    opened.noted = created;
    opened.record_length = record_length;
    size_t length = static_cast<size_t>(record_length);
    if (opened.buffer.capacity() < length && spare_buffer_.capacity() >= length) {
        std::swap(opened.buffer, spare_buffer_);
    }
    opened.buffer.assign(length, '\0');
    opened.read_ahead_window = read_ahead_size;
    opened.opening = ++openings_;
    last_channel_opened_ = std::max(last_channel_opened_, channel);
}

RecordFiles::Channel& RecordFiles::open_channel(int channel) {
    if (!valid_channel(channel) || channels_[channel].fd < 0) {
        raise_error(ErrorCode::bad_file_name_or_number);
    }
    return channels_[channel];
}

std::vector<Field> RecordFiles::map_fields(int channel, const std::vector<int>& widths) {
    if (!valid_channel(channel) || channels_[channel].fd < 0) raise_error(ErrorCode::bad_file_mode);
    Channel& opened = channels_[channel];
    for (int width : widths) {
        if (width < 0) raise_error(ErrorCode::illegal_function_call);
    }
    if (std::accumulate(widths.begin(), widths.end(), 0L) > opened.record_length) {
        raise_error(ErrorCode::field_overflow);
    }
    std::vector<Field> fields;
    int start = 0;
    for (int width : widths) {
        fields.push_back(Field{channel, start, width, opened.opening});
        start += width;
    }
    return fields;
}

Text RecordFiles::field_text(const Field& field) const { return Text(field_view(field)); }

void RecordFiles::read_record_from_file(int channel, int32_t record_number) {
    Channel& opened = open_channel(channel);
    if (record_number < 1) raise_error(ErrorCode::bad_record_number);
    if (gathered_on(opened.path)) write_gathered_records();
    off_t offset = static_cast<off_t>(record_number - 1) * opened.record_length;
    read_bytes(opened, offset, opened.buffer.data(), opened.buffer.size());
}

// Past the end of the file the rest reads as zero bytes.
void RecordFiles::read_bytes(Channel& channel, off_t offset, char* into, size_t length) {
    size_t got = length >= straight_length ? read_straight(channel, offset, into, length)
                                           : read_through_read_ahead(channel, offset, into, length);
    std::fill(into + got, into + length, '\0');
}

size_t RecordFiles::read_straight(Channel& channel, off_t offset, char* into, size_t length) {
    size_t got = 0;
    while (got < length) {
        ssize_t n =
            os_.pread(channel.fd, into + got, length - got, offset + static_cast<off_t>(got));
        if (n < 0) raise_os_error(errno, FileOperation::read, channel.file);
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

size_t RecordFiles::read_through_read_ahead(Channel& channel, off_t offset, char* into,
                                            size_t length) {
    size_t got = 0;
    while (got < length) {
        off_t at = offset + static_cast<off_t>(got);
        if (channel.known_end >= 0 && at >= channel.known_end) break;
        size_t available = read_ahead_at(channel, at, length - got);
        if (available == 0) break;
        size_t n = std::min(available, length - got);
        std::memcpy(into + got, channel.read_ahead.get() + (at - channel.read_ahead_offset), n);
        got += n;
    }
    return got;
}

// The number of bytes read ahead from the offset on, reading them first
// when they are not there; 0 at the end of the file. The first read of a
// channel reads only what it needs: a file of which only the header is read
// costs one small read, and one that is scanned reads ahead from its second
// record on.
size_t RecordFiles::read_ahead_at(Channel& channel, off_t offset, size_t wanted) {
    off_t end = channel.read_ahead_offset + static_cast<off_t>(channel.read_ahead_length);
    if (offset >= channel.read_ahead_offset && offset < end) {
        return static_cast<size_t>(end - offset);
    }
    // A read behind what was read ahead finds the file read out of order
    // (the date cells of a matrix, item after item): a wider read ahead then
    // serves more of its reads.
    if (channel.read_ahead_length > 0 && offset < channel.read_ahead_offset) {
        channel.read_ahead_window = std::min(2 * channel.read_ahead_window, widest_read_ahead);
    }
    size_t size = channel.read_before ? std::max(wanted, channel.read_ahead_window) : wanted;
    channel.read_before = true;
    if (channel.read_ahead_capacity < size) {
        channel.read_ahead = std::make_unique_for_overwrite<char[]>(size);
        channel.read_ahead_capacity = size;
    }
    channel.read_ahead_length = 0;
    ssize_t n = os_.pread(channel.fd, channel.read_ahead.get(), size, offset);
    if (n < 0) raise_os_error(errno, FileOperation::read, channel.file);
    channel.read_ahead_length = static_cast<size_t>(n);
    channel.read_ahead_offset = offset;
    if (n == 0) channel.known_end = offset;
    return static_cast<size_t>(n);
}

void RecordFiles::write_record_elsewhere(int channel, int32_t record_number) {
    Channel& opened = open_channel(channel);
    if (record_number < 1) raise_error(ErrorCode::bad_record_number);
    gather(channel, static_cast<off_t>(record_number - 1) * opened.record_length);
}

// A record that continues the gathered run joins it; any other is preceded
// by the writing of the run.
void RecordFiles::gather(int channel, off_t offset) {
    const Text& record = channels_[channel].buffer;
    if (record.size() >= straight_length) {
        write_gathered_records();
        send(channels_[channel], record.data(), record.size(), offset);
        return;
    }
    bool continues = gathered_channel_ == channel &&
                     gathered_offset_ + static_cast<off_t>(gathered_length_) == offset;
    if (!continues || gathered_length_ >= gathered_limit) write_gathered_records();
    if (gathered_channel_ == 0) {
        gathered_channel_ = channel;
        gathered_offset_ = offset;
    }
    size_t end = gathered_length_ + record.size();
    if (gathered_capacity_ < end) grow_gathered(std::max(end, 2 * gathered_capacity_));
    std::memcpy(gathered_.get() + gathered_length_, record.data(), record.size());
    gathered_length_ = end;
}

void RecordFiles::write_record_images(int channel, int32_t first, std::string_view images) {
    Channel& opened = open_channel(channel);
    if (first < 1) raise_error(ErrorCode::bad_record_number);
    write_gathered_records();
    send(opened, images.data(), images.size(),
         static_cast<off_t>(first - 1) * opened.record_length);
}

void RecordFiles::write_records(int channel, int32_t first, int count) {
    int64_t end = int64_t{first} + count;
    for (int64_t record = first; record < end;) {
        write_record(channel, static_cast<int32_t>(record++));
        record += repeat_gathered_record(channel, static_cast<int>(end - record));
    }
}

// The record just gathered on the channel, repeated up to count times where
// gather would put it; how many times. The copies double the part copied.
int RecordFiles::repeat_gathered_record(int channel, int count) {
    if (channel != gathered_channel_ || count <= 0 || gathered_length_ >= gathered_limit) return 0;
    size_t length = channels_[channel].buffer.size();
    // gather takes a continuing record while the run is below the limit.
    size_t below_limit = (gathered_limit - gathered_length_ + length - 1) / length;
    size_t repeats = std::min(static_cast<size_t>(count), below_limit);
    size_t start = gathered_length_ - length;
    size_t end = gathered_length_ + repeats * length;
    if (gathered_capacity_ < end) grow_gathered(std::max(end, 2 * gathered_capacity_));
    char* run = gathered_.get() + start;
    for (size_t copied = length; start + copied < end;) {
        size_t part = std::min(copied, end - start - copied);
        std::memcpy(run + copied, run, part);
        copied += part;
    }
    gathered_length_ = end;
    return static_cast<int>(repeats);
}

// Every byte gathered is copied in before it is sent: none is cleared.
void RecordFiles::grow_gathered(size_t capacity) {
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    if (gathered_length_ > 0) std::memcpy(larger.get(), gathered_.get(), gathered_length_);
    gathered_ = std::move(larger);
    gathered_capacity_ = capacity;
}

void RecordFiles::write_gathered_records() {
    if (gathered_channel_ == 0) return;
    Channel& opened = channels_[gathered_channel_];
    gathered_channel_ = 0;
    size_t length = gathered_length_;
    gathered_length_ = 0;
    send(opened, gathered_.get(), length, gathered_offset_);
}

namespace {

bool reaches_file_size_limit(off_t end) {
    rlimit limit{};
    return getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
           static_cast<rlim_t>(end) >= limit.rlim_cur;
}

}  // namespace

void RecordFiles::send(Channel& opened, const char* bytes, size_t length, off_t offset) {
    // Every read of the file comes after this write: none can see what was
    // read ahead before it.
    forget_read_ahead(opened.path);
    ssize_t n = os_.pwrite(opened.fd, bytes, length, offset);
    int err = errno;
    if (n > 0 && !opened.noted) {
        files_.note_changed(opened.file);
        opened.noted = true;
    }
    if (n < 0) raise_os_error(err, FileOperation::write, opened.file);
    if (static_cast<size_t>(n) < length) {
        // A write cut short at the file-size limit (ulimit -f) is no full
        // disk.
        if (reaches_file_size_limit(offset + n)) {
            raise_os_error(EFBIG, FileOperation::write, opened.file);
        }
        raise_error(ErrorCode::disk_full,
                    FailedOperation{operation_text(FileOperation::write), opened.file.dos_path(),
                                    opened.file.path(), 0});
    }
}

bool RecordFiles::gathered_on(const std::string& path) const {
    return gathered_channel_ != 0 && channels_[gathered_channel_].path == path;
}

// What was read ahead of a file that is written no longer holds.
void RecordFiles::forget_read_ahead(const std::string& path) {
    for (int number = 1; number <= last_channel_opened_; ++number) {
        Channel& channel = channels_[static_cast<size_t>(number)];
        if (channel.fd < 0 || channel.path != path) continue;
        channel.read_ahead_length = 0;
        channel.known_end = -1;
    }
}

int64_t RecordFiles::file_length(int channel) {
    Channel& opened = open_channel(channel);
    if (gathered_on(opened.path)) write_gathered_records();
    FileStatus status;
    if (os_.fstat(opened.fd, status) != 0) {
        raise_os_error(errno, FileOperation::read, opened.file);
    }
    return status.size;
}

void RecordFiles::sync_record_file(int channel) {
    Channel& opened = open_channel(channel);
    if (gathered_on(opened.path)) write_gathered_records();
    if (os_.fsync(opened.fd) != 0) raise_os_error(errno, FileOperation::sync, opened.file);
}

void RecordFiles::close_channel(Channel& channel) {
    if (channel.fd < 0) return;
    os_.close(channel.fd);
    channel.fd = -1;
    // The largest buffer of a closed channel serves the next opening that
    // needs one as large: a status matrix costs its memory once.
    if (channel.buffer.capacity() > spare_buffer_.capacity()) {
        std::swap(channel.buffer, spare_buffer_);
    }
    channel.buffer.clear();
    channel.read_ahead_length = 0;
    channel.known_end = -1;
    channel.read_before = false;
}

void RecordFiles::close_files(std::initializer_list<int> channels) {
    for (int channel : channels) {
        if (!valid_channel(channel)) continue;
        if (gathered_channel_ == channel) write_gathered_records();
        close_channel(channels_[channel]);
    }
}

void RecordFiles::close_all_files() {
    write_gathered_records();
    // The programs close all files at every step: only the channels ever
    // opened are looked at.
    for (int number = 1; number <= last_channel_opened_; ++number) {
        close_channel(channels_[static_cast<size_t>(number)]);
    }
}

}  // namespace lura
