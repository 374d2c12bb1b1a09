/*
 * Scans an operation log for the one whose bytes cover an offset, end excluded: 40 bytes from 0
 * hold byte 39 but not 40.
 */
#include "tests/support/fault_points.h"

namespace lura::test {

int operation_holding(const OperationLog& log, const std::string& kind, const std::string& file,
                      off_t offset) {
    for (const FaultyOs::Operation& operation : log) {
        // The slash keeps a longer file name with the same ending from matching.
        if (operation.kind != kind || !operation.path.ends_with("/" + file)) continue;
        if (operation.offset <= offset &&
            offset < operation.offset + static_cast<off_t>(operation.count)) {
            return operation.number;
        }
    }
    return 0;
}

}  // namespace lura::test
