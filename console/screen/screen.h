// The 80x25 text screen as a model of cells: the single truth that the
// terminal and the headless console both show.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "console/text/text.h"

namespace lura {

struct Cell {
    uint8_t ch = ' ';
    uint8_t foreground = 7;  // 0-15, plus 16 when blinking
    uint8_t background = 0;  // 0-7
    bool operator==(const Cell&) const = default;
};
// Cells compare as their bytes.
static_assert(std::has_unique_object_representations_v<Cell>);

class Screen {
  public:
    static constexpr int rows = 25;
    static constexpr int columns = 80;
    static constexpr int window_rows = 24;  // printing and scrolling stay above row 25

    void clear_screen();
    void move_cursor(std::optional<int> row, std::optional<int> column,
                     std::optional<int> visible = std::nullopt);
    int cursor_row() const { return row_; }
    int cursor_column() const { return column_; }  // 81 is the pending wrap
    // The row on which the next printed character appears: in the pending
    // wrap, the next line's.
    int print_row() const;
    bool cursor_visible() const { return visible_; }
    void print_text(const Text& text);
    void print_line(const Text& text = {});
    void tab_to_column(int n);
    void print_number_field(int16_t value, int width);
    void set_colours(int foreground, int background);
    int foreground() const { return foreground_; }
    int background() const { return background_; }

    // Rows and columns from 1.
    const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }

    // The columns of a row whose cells changed since the damage was last
    // cleared; none when first > last.
    struct RowDamage {
        int first = columns + 1;
        int last = 0;
        bool any() const { return first <= last; }
    };
    const RowDamage& damage(int row) const { return damage_[row - 1]; }
    void clear_damage() { damage_.fill(RowDamage{}); }
    bool damaged() const;
    // Takes the other screen's cells where its damage says they changed
    // (adding that to this screen's damage), and its cursor, colours and
    // bells: a copy at the cost of the changes.
    void take_changes(const Screen& changed);
    Text row_text(int row) const;  // the 80 CP437 bytes of a row
    int bells() const { return bells_; }

  private:
    void print_item(const Text& item);
    void output_char(uint8_t ch);
    void put_glyph(uint8_t ch);
    void line_end();
    void scroll_window();
    void clear_window();
    void set_cell(int row, int column, const Cell& cell);
    void damage_cells(int row, int first, int last);

    std::array<std::array<Cell, columns>, rows> cells_{};
    std::array<RowDamage, rows> damage_{};
    int row_ = 1;
    int column_ = 1;
    bool visible_ = false;
    int foreground_ = 7;
    int background_ = 0;
    int bells_ = 0;
};

}  // namespace lura
