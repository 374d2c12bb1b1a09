// The standard output of lura-data: written in blocks, and every write
// checked, so that a command can tell at its end whether its output arrived.
#pragma once

#include <streambuf>

#include "console/files/os.h"

namespace lura {

class CheckedOutput : public std::streambuf {
  public:
    explicit CheckedOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    ~CheckedOutput() override = default;
    CheckedOutput(const CheckedOutput&) = delete;
    CheckedOutput& operator=(const CheckedOutput&) = delete;

    // The errno of the first write that failed, 0 while none has; after it
    // the output is dropped and the stream writing into it goes bad.
    int error() const { return error_; }

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    bool write_buffer();

    int fd_;
    int error_ = 0;
    char buffer_[65536];
};

// Makes sure that descriptors 0, 1 and 2 are open, so that no file the tool
// opens takes their place: a closed standard output becomes one on which
// every write fails, as writing to the closed one would.
void open_standard_descriptors(Os& os);

}  // namespace lura
