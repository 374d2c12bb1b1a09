// Takes the fields of a record image apart from left to right, by the same
// rules as a field over a record buffer.
#pragma once

#include <cstdint>

#include "console/text/text.h"

namespace lura {

class FieldReader {
  public:
    explicit FieldReader(const Text& record) : record_(record) {}

    Text text(int width) {
        Text field = fixed_text(middle_part(record_, position_, width), width);
        position_ += width;
        return field;
    }
    int16_t integer() { return decode_int16(text(2)); }

  private:
    const Text& record_;
    int position_ = 1;
};

}  // namespace lura
