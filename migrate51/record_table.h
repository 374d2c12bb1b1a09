// The record table: the record images of one step, slot 1 first, all of one
// length, end to end in one text. Refilled from step to step, it keeps its
// capacity, and no slot is an allocation of its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/text/text.h"

namespace lura {

class RecordTable {
  public:
    // Empties the table for records of the length, with room for the slots.
    void start(int record_length, int32_t slots) {
        record_length_ = record_length;
        images_.clear();
        images_.reserve(static_cast<size_t>(std::max(slots, 0)) *
                        static_cast<size_t>(record_length));
    }
    // The next slot, with the image padded or cut to the record length.
    void add(std::string_view image) { append_fixed_text(images_, image, record_length_); }
    // The next slot, appended by a byte-level rule from old images: a record
    // of the table's length.
    template <class Rule, class... Images>
    void add_converted(Rule rule, Images... images) {
        rule(images..., images_);
    }
    // Every slot end to end: the bytes of the slots written one after
    // another, valid until the table changes.
    std::string_view all_slots() const { return images_; }
    int record_length() const { return record_length_; }

  private:
    int record_length_ = 1;
    Text images_;
};

}  // namespace lura
