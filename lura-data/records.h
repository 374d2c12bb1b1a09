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
    // Of a status cell, when its names are known: item_title, the title of
    // its row's item, and publisher_name, the name of its column's
    // publisher, each null where there is none.
    Json joined = Json::object();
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

// What the status cells join: the title of the item of each item row (the
// first item, where two share a row) and the name of each publisher, by
// its index.
struct CellNames {
    std::map<int, std::string> item_of_row;
    std::vector<std::string> publisher_of_column;
};

// The names from the item and publisher files of the set, read from the
// files themselves; what cannot be read names nothing.
CellNames read_cell_names(Os& os, const DataSet& set);

// The keys of place and joined that an entry of the file has, in order:
// entry, reminder, publisher_index, or row, column, item_title and
// publisher_name; none for NAME.DAT.
std::vector<std::string> entry_keys(const DataFileLayout& layout);

// What the records of a file stand for, shown one after the other from the
// first, which is the header where the file has one.
class RecordShower {
  public:
    RecordShower(const FoundFile& file, bool all_cells, const CellNames* names = nullptr)
        : file_(file), all_cells_(all_cells), names_(names) {}
    // The record as shown; nothing for an empty cell left out.
    std::optional<ShownRecord> show(int32_t number, Text image);

  private:
    const std::vector<FieldSpec>* fields_of(int32_t number);
    Json joined_by(int row, int column) const;

    const FoundFile& file_;
    bool all_cells_;
    const CellNames* names_;
    std::map<int, std::vector<FieldSpec>> specs_;  // by record number, 0 for every other
    int16_t header_value_ = 0;
};

// The records of a readable file as for_each_record shows them, read from
// the file a block at a time: what is held stays small whatever the file's
// size. Raises ReadError.
class RecordStream {
  public:
    // Opens the file; a FIFO put in its place is not waited for.
    RecordStream(Os& os, const FoundFile& file, bool all_cells, const CellNames* names = nullptr);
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
