// The records of a file of a data set as lura-data shows them: each with its
// number, what it stands for (an entry, a publisher index, a cell) and its
// fields by the layout of its file.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/files/os.h"
#include "lura-data/data_set.h"
#include "lura-data/field_values.h"

namespace lura {

struct ShownRecord {
    int32_t number = 0;
    Json place;  // what the record stands for: entry, publisher_index, row and column
    const std::vector<FieldSpec>* fields = nullptr;
    Text image;
};

// Every whole record of a readable file in record order; of a status matrix
// only the cells that are not empty (is_empty_cell) unless all_cells.
void for_each_record(const FoundFile& file, bool all_cells,
                     const std::function<void(const ShownRecord&)>& visit);

// A file that could not be opened or read to its end; what() says why.
class ReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What the records of a file stand for, shown one after the other from the
// first, which is the header where the file has one.
class RecordShower {
  public:
    RecordShower(const FoundFile& file, bool all_cells) : file_(file), all_cells_(all_cells) {}
    // The record as shown; nothing for an empty cell left out.
    std::optional<ShownRecord> show(int32_t number, Text image);

  private:
    const std::vector<FieldSpec>* fields_of(int32_t number);

    const FoundFile& file_;
    bool all_cells_;
    std::map<int, std::vector<FieldSpec>> specs_;  // by record number, 0 for every other
    int16_t header_value_ = 0;
};

// The records of a readable file as for_each_record shows them, read from
// the file a block at a time: what is held stays small whatever the file's
// size. Raises ReadError.
class RecordStream {
  public:
    // Opens the file; a FIFO put in its place is not waited for.
    RecordStream(Os& os, const FoundFile& file, bool all_cells);
    ~RecordStream();
    RecordStream(const RecordStream&) = delete;
    RecordStream& operator=(const RecordStream&) = delete;

    // The next record shown; nothing after the last whole one.
    std::optional<ShownRecord> next();

  private:
    // Reads the block after the one held; false at the end of the file.
    bool read_block();

    Os& os_;
    const FoundFile& file_;
    RecordShower shower_;
    int fd_;
    Text block_;
    size_t used_ = 0;     // bytes of the block handed out
    int64_t offset_ = 0;  // of the block after the one held
    int32_t number_ = 0;  // of the last record handed out
};

}  // namespace lura
