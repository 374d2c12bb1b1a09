// Fault points named by what the operation carries, found in the log of a
// rehearsal run: "the write that holds record 3 of NAME.DAT", whatever the
// record files gather into one write or read ahead in one read.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/faulty_os.h"

namespace lura::test {

using OperationLog = std::vector<FaultyOs::Operation>;

// The number of the first operation of the kind ("pwrite", "pread") on the
// file (the last part of its path) whose bytes take in the offset; 0 when
// none does.
int operation_holding(const OperationLog& log, const std::string& kind, const std::string& file,
                      off_t offset);
inline int write_holding(const OperationLog& log, const std::string& file, off_t offset) {
    return operation_holding(log, "pwrite", file, offset);
}
inline int read_holding(const OperationLog& log, const std::string& file, off_t offset) {
    return operation_holding(log, "pread", file, offset);
}
// Where record n (from 1) of a file of records of that length starts.
inline off_t record_offset(int record_number, int record_length) {
    return static_cast<off_t>(record_number - 1) * record_length;
}

}  // namespace lura::test
