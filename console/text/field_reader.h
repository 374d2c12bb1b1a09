// Takes the fields of a record image apart from left to right, by the same
// rules as a field over a record buffer: where the image is short, a field
// reads as if padded with spaces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text/text.h"

namespace lura {

class FieldReader {
  public:
    // The image must outlive the reader.
    explicit FieldReader(std::string_view record) : record_(record) {}

    // A text field, into a text that keeps its capacity from record to
    // record.
    void text(int width, Text& field) {
        std::string_view bytes = next(width);
        field.resize(static_cast<size_t>(width));
        bytes.copy(field.data(), bytes.size());
        std::fill(field.begin() + static_cast<std::ptrdiff_t>(bytes.size()), field.end(), ' ');
    }
    int16_t integer() {
        char bytes[2] = {' ', ' '};
        next(2).copy(bytes, sizeof bytes);
        return decode_int16(std::string_view(bytes, sizeof bytes));
    }
    // The bytes after the fields read so far, as they are.
    std::string_view rest() const { return record_.substr(std::min(position_, record_.size())); }

  private:
    std::string_view next(int width) {
        std::string_view field =
            record_.substr(std::min(position_, record_.size()), static_cast<size_t>(width));
        position_ += static_cast<size_t>(width);
        return field;
    }

    std::string_view record_;
    size_t position_ = 0;
};

}  // namespace lura
