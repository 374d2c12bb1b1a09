// A record layout written once, as a table of fields in record order: each
// record type's encode and decode, and every description of its bytes, come
// from its table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text/field_reader.h"
#include "console/text/text.h"

namespace lura {

// How a field's bytes are to be read.
enum class Encoding {
    text,           // code page 437, left-justified and padded with spaces
    integer,        // 16-bit two's complement, low byte first
    count,          // an integer, or two spaces where none was stored
    date,           // a packed date or "NONE"
    reminder_date,  // text of the form YYYYMM-DD
    bytes,          // of a meaning no program of ours knows
};

// One field of a record type, bound to the member that holds its value:
// a text member for every encoding but integer.
template <class Record>
struct RecordField {
    std::string_view name;
    int width = 0;
    Encoding encoding = Encoding::text;
    Text Record::*text = nullptr;
    int16_t Record::*integer = nullptr;

    constexpr RecordField(std::string_view field_name, int field_width, Encoding field_encoding,
                          Text Record::*member)
        : name(field_name), width(field_width), encoding(field_encoding), text(member) {}
    constexpr RecordField(std::string_view field_name, int16_t Record::*member)
        : name(field_name), width(2), encoding(Encoding::integer), integer(member) {}
};

template <class Record, size_t N>
using FieldTable = std::array<RecordField<Record>, N>;

template <class Record, size_t N>
constexpr int total_width(const FieldTable<Record, N>& fields) {
    int width = 0;
    for (const RecordField<Record>& field : fields) width += field.width;
    return width;
}

// Where a field lies in the image of its record.
struct FieldPlace {
    int offset = 0;  // from 0
    int width = 0;
    bool operator==(const FieldPlace&) const = default;
};

// The place of the named field. Byte-level rules take their places from the
// tables by name in constant expressions, where a name not in the table
// fails to compile.
template <class Record, size_t N>
constexpr FieldPlace field_place(const FieldTable<Record, N>& fields, std::string_view name) {
    int offset = 0;
    for (const RecordField<Record>& field : fields) {
        if (field.name == name) return {offset, field.width};
        offset += field.width;
    }
    throw std::invalid_argument("no field of that name");
}

// A field's bytes in an image; a short image gives what it holds of them.
constexpr std::string_view field_bytes(std::string_view image, FieldPlace place) {
    return image.substr(std::min(static_cast<size_t>(place.offset), image.size()),
                        static_cast<size_t>(place.width));
}

// A field of an old record type carried into the field of the same name of
// a new one.
struct CarriedField {
    FieldPlace from;
    FieldPlace to;
};

// The places of the named fields in both tables, for constant expressions.
template <class Old, size_t M, class New, size_t N, size_t K>
constexpr std::array<CarriedField, K> carried_fields(const FieldTable<Old, M>& old_fields,
                                                     const FieldTable<New, N>& new_fields,
                                                     const std::array<std::string_view, K>& names) {
    std::array<CarriedField, K> carried{};
    for (size_t i = 0; i < K; ++i) {
        carried[i] = {field_place(old_fields, names[i]), field_place(new_fields, names[i])};
    }
    return carried;
}

// Whether the image holds the whole field. Byte-level rules inline to copies
// of a fixed size for the whole images that record files give.
constexpr bool holds_field(std::string_view image, FieldPlace place) {
    return image.size() >= static_cast<size_t>(place.offset) + place.width;
}

// An integer field read as decode_fields reads it: padded with spaces.
inline int16_t field_integer(std::string_view image, FieldPlace place) {
    char bytes[2] = {' ', ' '};
    if (holds_field(image, place)) {
        std::memcpy(bytes, image.data() + place.offset, sizeof bytes);
    } else {
        field_bytes(image, place).copy(bytes, sizeof bytes);
    }
    return decode_int16(std::string_view(bytes, sizeof bytes));
}

// A field of one image carried into a field of a new image that is spaces
// where nothing was put yet: cut to the new width, and what the old image
// lacks stays spaces. These are the bytes of decoding, carrying the member
// over and encoding, for a text or an integer alike.
inline void carry_field(std::string_view from_image, FieldPlace from, char* image, FieldPlace to) {
    FieldPlace carried{from.offset, std::min(from.width, to.width)};
    if (holds_field(from_image, carried)) {
        std::memcpy(image + to.offset, from_image.data() + carried.offset,
                    static_cast<size_t>(carried.width));
        return;
    }
    std::string_view bytes = field_bytes(from_image, carried);
    std::memcpy(image + to.offset, bytes.data(), bytes.size());
}

template <size_t K, size_t... I>
void carry_each_field(std::string_view from_image, const std::array<CarriedField, K>& fields,
                      char* image, std::index_sequence<I...>) {
    (carry_field(from_image, fields[I].from, image, fields[I].to), ...);
}

// Field by field, unrolled, so that each copy of a constant table has the
// fixed size of its field.
template <size_t K>
void carry_fields(std::string_view from_image, const std::array<CarriedField, K>& fields,
                  char* image) {
    carry_each_field(from_image, fields, image, std::make_index_sequence<K>{});
}

// A text put into a field of an image of spaces, cut to its width.
inline void put_field_text(char* image, FieldPlace place, std::string_view text) {
    std::memcpy(image + place.offset, text.data(),
                std::min(text.size(), static_cast<size_t>(place.width)));
}

// Room for one more image at the end of the text, as spaces: what byte-level
// rules fill. The images before it stay as they were.
inline char* appended_spaces(Text& images, int record_length) {
    size_t at = images.size();
    images.resize(at + static_cast<size_t>(record_length), ' ');
    return images.data() + at;
}

// Text fields are padded or cut to their width, integers low byte first.
// The record's image goes after what the text holds: a loop that encodes
// record after record into one text allocates nothing per record. The
// image starts as spaces, so a short text field is padded as it is copied.
template <class Record, size_t N>
void append_fields(const Record& record, const FieldTable<Record, N>& fields, Text& images) {
    char* into = appended_spaces(images, total_width(fields));
    for (const RecordField<Record>& field : fields) {
        if (field.integer) {
            put_int16(into, record.*field.integer);
        } else {
            const Text& text = record.*field.text;
            std::memcpy(into, text.data(), std::min(text.size(), static_cast<size_t>(field.width)));
        }
        into += field.width;
    }
}

// Overwrites the image, which keeps its capacity.
template <class Record, size_t N>
void encode_fields(const Record& record, const FieldTable<Record, N>& fields, Text& image) {
    image.clear();
    append_fields(record, fields, image);
}

template <class Record, size_t N>
Text encode_fields(const Record& record, const FieldTable<Record, N>& fields) {
    Text image;
    encode_fields(record, fields, image);
    return image;
}

// A short image reads as if padded with spaces, as a field over it would.
// Every member in the table is set; its texts keep their capacity.
template <class Record, size_t N>
void decode_fields(std::string_view image, const FieldTable<Record, N>& fields, Record& record) {
    FieldReader reader(image);
    for (const RecordField<Record>& field : fields) {
        if (field.integer) {
            record.*field.integer = reader.integer();
        } else {
            reader.text(field.width, record.*field.text);
        }
    }
}

template <class Record, size_t N>
Record decode_fields(std::string_view image, const FieldTable<Record, N>& fields) {
    Record record;
    decode_fields(image, fields, record);
    return record;
}

// A field as a description of bytes, for tools that show a record.
struct FieldSpec {
    std::string_view name;
    int offset = 0;  // from 0
    int width = 0;
    Encoding encoding = Encoding::text;
};

template <class Record>
std::vector<FieldSpec> field_specs() {
    std::vector<FieldSpec> specs;
    int offset = 0;
    for (const RecordField<Record>& field : Record::fields) {
        specs.push_back({field.name, offset, field.width, field.encoding});
        offset += field.width;
    }
    return specs;
}

}  // namespace lura
