#include "console/files/record_files.h"

#include <fcntl.h>

#include <cerrno>
#include <numeric>

namespace lura {

namespace {

bool valid_channel(int channel) { return channel >= 1 && channel <= RecordFiles::max_channel; }

}  // namespace

RecordFiles::~RecordFiles() {
    for (Channel& channel : channels_) close_channel(channel);
}

int RecordFiles::open_or_create(const ResolvedName& file, bool& created) {
    Os& os = files_.os();
    std::string path = file.path();
    created = false;
    int fd = os.open(path, O_RDWR, 0);
    if (fd < 0 && errno == ENOENT) {
        fd = os.open(path, O_RDWR | O_CREAT, 0666);
        if (fd < 0) raise_os_error(errno, FileOperation::create, file);
        created = true;
    }
    // A file that may not be written is still opened, as the disk allows.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = os.open(path, O_WRONLY, 0);
        if (fd < 0) fd = os.open(path, O_RDONLY, 0);
    }
    return fd;
}

void RecordFiles::open_record_file(int channel, const Text& name, int record_length) {
    if (!valid_channel(channel)) raise_error(ErrorCode::bad_file_name_or_number);
    if (channels_[channel].fd >= 0) raise_error(ErrorCode::file_already_open);
    if (record_length <= 0) raise_error(ErrorCode::illegal_function_call);
    ResolvedName file = files_.resolve(name);
    if (file.is_directory) raise_os_error(EISDIR, FileOperation::open, file);
    bool created = false;
    int fd = open_or_create(file, created);
    if (fd < 0) raise_os_error(errno, FileOperation::open, file);
    // A FIFO, a socket or a device that has the name is no file to use.
    FileStatus status;
    if (files_.os().fstat(fd, status) != 0 || !status.is_regular) {
        files_.os().close(fd);
        raise_error(
            ErrorCode::path_file_access_error,
            FailedOperation{operation_text(FileOperation::open), file.dos_path(), file.path(), 0});
    }
    if (created) files_.note_created(file);
    Channel& opened = channels_[channel];
    opened.fd = fd;
    opened.file = file;
    opened.noted = created;
    opened.record_length = record_length;
    opened.buffer.assign(static_cast<size_t>(record_length), '\0');
    opened.opening = ++openings_;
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

const RecordFiles::Channel* RecordFiles::field_channel(const Field& field) const {
    if (!valid_channel(field.channel)) return nullptr;
    const Channel& channel = channels_[field.channel];
    if (channel.fd < 0 || channel.opening != field.opening) return nullptr;
    return &channel;
}

void RecordFiles::set_field(const Field& field, const Text& text) {
    if (!field_channel(field)) return;  // the field of a closed channel holds nothing
    channels_[field.channel].buffer.replace(static_cast<size_t>(field.start),
                                            static_cast<size_t>(field.width),
                                            fixed_text(text, field.width));
}

Text RecordFiles::field_text(const Field& field) const {
    const Channel* channel = field_channel(field);
    if (!channel) return {};
    return channel->buffer.substr(static_cast<size_t>(field.start),
                                  static_cast<size_t>(field.width));
}

void RecordFiles::read_record(int channel, int32_t record_number) {
    Channel& opened = open_channel(channel);
    if (record_number < 1) raise_error(ErrorCode::bad_record_number);
    off_t offset = static_cast<off_t>(record_number - 1) * opened.record_length;
    size_t length = static_cast<size_t>(opened.record_length);
    size_t got = 0;
    while (got < length) {
        ssize_t n = files_.os().pread(opened.fd, opened.buffer.data() + got, length - got,
                                      offset + static_cast<off_t>(got));
        if (n < 0) {
            if (errno == EINTR) continue;
            raise_os_error(errno, FileOperation::read, opened.file);
        }
        if (n == 0) break;  // the end of the file: the rest reads as zero bytes
        got += static_cast<size_t>(n);
    }
    std::fill(opened.buffer.begin() + static_cast<std::ptrdiff_t>(got), opened.buffer.end(), '\0');
}

void RecordFiles::write_record(int channel, int32_t record_number) {
    Channel& opened = open_channel(channel);
    if (record_number < 1) raise_error(ErrorCode::bad_record_number);
    off_t offset = static_cast<off_t>(record_number - 1) * opened.record_length;
    ssize_t n;
    do {
        n = files_.os().pwrite(opened.fd, opened.buffer.data(), opened.buffer.size(), offset);
    } while (n < 0 && errno == EINTR);
    if (n > 0 && !opened.noted) {
        files_.note_changed(opened.file);
        opened.noted = true;
    }
    if (n < 0) raise_os_error(errno, FileOperation::write, opened.file);
    if (static_cast<size_t>(n) < opened.buffer.size()) {
        raise_error(ErrorCode::disk_full,
                    FailedOperation{operation_text(FileOperation::write), opened.file.dos_path(),
                                    opened.file.path(), 0});
    }
}

int64_t RecordFiles::file_length(int channel) {
    Channel& opened = open_channel(channel);
    FileStatus status;
    if (files_.os().fstat(opened.fd, status) != 0) {
        raise_os_error(errno, FileOperation::read, opened.file);
    }
    return status.size;
}

void RecordFiles::sync_record_file(int channel) {
    Channel& opened = open_channel(channel);
    if (files_.os().fsync(opened.fd) != 0) raise_os_error(errno, FileOperation::sync, opened.file);
}

void RecordFiles::close_channel(Channel& channel) {
    if (channel.fd < 0) return;
    files_.os().close(channel.fd);
    channel.fd = -1;
    channel.buffer.clear();
}

void RecordFiles::close_files(std::initializer_list<int> channels) {
    for (int channel : channels) {
        if (valid_channel(channel)) close_channel(channels_[channel]);
    }
}

void RecordFiles::close_all_files() {
    for (Channel& channel : channels_) close_channel(channel);
}

bool RecordFiles::is_open(int channel) const {
    return valid_channel(channel) && channels_[channel].fd >= 0;
}

}  // namespace lura
