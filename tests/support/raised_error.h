// The run-time error a step raises, for tables of error cases.
#pragma once

#include <functional>
#include <optional>

#include "console/text/runtime_error.h"

namespace lura::test {

// The code of the run-time error the step raised; nullopt when it raised none.
inline std::optional<ErrorCode> raised_error(const std::function<void()>& step) {
    try {
        step();
    } catch (const RuntimeError& error) {
        return error.code();
    }
    return std::nullopt;
}

}  // namespace lura::test
