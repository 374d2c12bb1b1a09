/*
 * Output gathers in the buffer and goes out when it is full or the stream is flushed; the first
 * failure is kept and ends all further writing. The destructor writes nothing, so what has not
 * been flushed by then is lost.
 */
#include "lura-data/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lura {

bool CheckedOutput::write_buffer() {
    const char* next = pbase();
    while (error_ == 0 && next < pptr()) {
        ssize_t n = ::write(fd_, next, static_cast<size_t>(pptr() - next));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error_ = errno;
        if (n == 0) error_ = EIO;
        if (n > 0) next += n;
    }
    // Emptied after a failure too: the unwritten bytes are dropped, and the space for new ones is
    // whole again.
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
}

CheckedOutput::int_type CheckedOutput::overflow(int_type c) {
    if (!write_buffer()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int CheckedOutput::sync() { return write_buffer() ? 0 : -1; }

void open_standard_descriptors(Os& os) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened read-only, writes to it fail with EBADF. Lower descriptors
        // are open, so the new one is fd.
        os.open("/dev/null", O_RDONLY, 0);
    }
}

}  // namespace lura
