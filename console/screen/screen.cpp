/*
 * Holds the 80x25 grid of cells and notes for each row the span of columns that changed, so a
 * viewer can redraw just those. Printed text goes through print_item, which may start a new line
 * first, then output_char, which obeys control codes, then put_glyph, which stores a cell and
 * steps the cursor. Everything shares the cursor and the current colours. Damage gathers until
 * clear_damage, and take_changes relies on it to copy another screen cheaply.
 */
#include "console/screen/screen.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/text/runtime_error.h"

namespace lura {

namespace {

// A glyph put in column 80 leaves the cursor here; the line ends only when another glyph comes, so
// filling row 24 does not scroll by itself.
constexpr int pending_wrap = Screen::columns + 1;

void require(bool condition) {
    if (!condition) raise_error(ErrorCode::illegal_function_call);
}

}  // namespace

// The span only widens: changes in columns 3 and 70 give 3 to 70, untouched cells between
// included.
void Screen::damage_cells(int row, int first, int last) {
    RowDamage& damage = damage_[row - 1];
    damage.first = std::min(damage.first, first);
    damage.last = std::max(damage.last, last);
}

void Screen::set_cell(int row, int column, const Cell& cell) {
    Cell& old = cells_[row - 1][column - 1];
    // An equal cell adds no damage, so take_changes can walk a wide span and still mark only real
    // differences.
    if (old == cell) return;
    old = cell;
    damage_cells(row, column, column);
}

bool Screen::damaged() const {
    for (const RowDamage& row : damage_) {
        if (row.any()) return true;
    }
    return false;
}

void Screen::take_changes(const Screen& changed) {
    for (int row = 1; row <= rows; ++row) {
        const RowDamage& damage = changed.damage(row);
        // An undamaged row has first 81 and last 0, so the loop does not run.
        for (int column = damage.first; column <= damage.last; ++column) {
            set_cell(row, column, changed.cell(row, column));
        }
    }
    row_ = changed.row_;
    column_ = changed.column_;
    visible_ = changed.visible_;
    foreground_ = changed.foreground_;
    background_ = changed.background_;
    bells_ = changed.bells_;
}

// Row by row: the cells from the first to the last that differ from a blank
// are filled and damaged at once, as setting each in turn would damage them.
// Most rows are blank already: one comparison of their bytes tells.
void Screen::clear_window() {
    // Backgrounds up to 15 are accepted but a cell holds 0 to 7: 12 is stored as 4.
    Cell blank{' ', static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_ & 7)};
    auto not_blank = [&](const Cell& cell) { return !(cell == blank); };
    std::array<Cell, columns> blank_line;
    blank_line.fill(blank);
    for (int r = 1; r <= window_rows; ++r) {
        std::array<Cell, columns>& line = cells_[r - 1];
        if (std::memcmp(line.data(), blank_line.data(), sizeof line) == 0) continue;
        auto first = std::find_if(line.begin(), line.end(), not_blank);
        if (first == line.end()) continue;
        // base() points one past the last differing cell, so its offset is already that cell's
        // column counted from 1.
        auto last = std::find_if(line.rbegin(), line.rend(), not_blank).base();
        std::fill(first, last, blank);
        damage_cells(r, static_cast<int>(first - line.begin()) + 1,
                     static_cast<int>(last - line.begin()));
    }
}

// Row 25 keeps its contents.
void Screen::clear_screen() {
    clear_window();
    row_ = 1;
    column_ = 1;
}

void Screen::move_cursor(std::optional<int> row, std::optional<int> column,
                         std::optional<int> visible) {
    // All arguments are checked before any is stored. Row 25 is allowed here, though printing
    // never advances into it.
    require(!row || (*row >= 1 && *row <= rows));
    require(!column || (*column >= 1 && *column <= columns));
    require(!visible || *visible == 0 || *visible == 1);
    if (row) row_ = *row;
    if (column) column_ = *column;
    if (visible) visible_ = *visible == 1;
}

int Screen::print_row() const {
    // In row 24 the wrap scrolls, so the next character appears in row 24 again.
    return column_ == pending_wrap ? std::min(row_ + 1, window_rows) : row_;
}

void Screen::set_colours(int foreground, int background) {
    require(foreground >= 0 && foreground <= 31 && background >= 0 && background <= 15);
    foreground_ = foreground;
    background_ = background;
}

void Screen::scroll_window() {
    std::copy(cells_.begin() + 1, cells_.begin() + window_rows, cells_.begin());
    Cell blank{' ', static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_ & 7)};
    cells_[window_rows - 1].fill(blank);
    for (int r = 1; r <= window_rows; ++r) damage_cells(r, 1, columns);
}

void Screen::line_end() {
    column_ = 1;
    // From row 25 this also scrolls the window and lands in row 24.
    if (row_ < window_rows) {
        ++row_;
    } else {
        scroll_window();
        row_ = window_rows;
    }
}

void Screen::put_glyph(uint8_t ch) {
    // Wrapping first keeps the column within 1 to 80 for set_cell.
    if (column_ == pending_wrap) line_end();
    set_cell(row_, column_,
             Cell{ch, static_cast<uint8_t>(foreground_), static_cast<uint8_t>(background_ & 7)});
    ++column_;
}

void Screen::output_char(uint8_t ch) {
    switch (ch) {
        case 7:
            ++bells_;
            break;
        case 9:
            // At least one space is written: from column 9 a tab goes on to 17, and from 73 it
            // stops at the pending wrap.
            do {
                put_glyph(' ');
            } while ((column_ - 1) % 8 != 0);
            break;
        // Either code ends a line, so a pair of them ends two.
        case 10:
        case 13:
            line_end();
            break;
        case 11:
            row_ = 1;
            column_ = 1;
            break;
        case 12:
            clear_screen();
            break;
        case 28:  // right
            if (column_ < columns) {
                ++column_;
            } else if (row_ < window_rows) {
                ++row_;
                column_ = 1;
            }
            break;
        case 29:  // left
            // The pending wrap counts as column 80, so left goes to 79.
            if (column_ > columns) {
                column_ = columns - 1;
            } else if (column_ > 1) {
                --column_;
            } else if (row_ > 1) {
                --row_;
                column_ = columns;
            }
            break;
        case 30:  // up
            if (row_ > 1) --row_;
            break;
        case 31:  // down
            if (row_ < window_rows) ++row_;
            break;
        default:
            put_glyph(ch);
    }
}

void Screen::print_item(const Text& item) {
    int length = static_cast<int>(item.size());
    // From column 71 ten characters fit; eleven start on a new line. Control codes count as
    // characters too.
    if (column_ > 1 && length > pending_wrap - column_) line_end();
    for (char c : item) output_char(static_cast<uint8_t>(c));
}

void Screen::print_text(const Text& text) { print_item(text); }

void Screen::print_line(const Text& text) {
    print_item(text);
    line_end();
}

void Screen::tab_to_column(int n) {
    // Columns past 80 wrap round, 85 becoming 5, and anything below 1 becomes 1.
    int target = (std::max(n, 1) - 1) % columns + 1;
    if (column_ > target) line_end();
    while (column_ < target) put_glyph(' ');
}

void Screen::print_number_field(int16_t value, int width) {
    std::string digits = std::to_string(value);
    // With width 4, -5 gives two spaces and -5, while 12345 gives %12345, wider than the field.
    if (static_cast<int>(digits.size()) > width) {
        digits = "%" + digits;
    } else {
        digits.insert(0, static_cast<size_t>(width) - digits.size(), ' ');
    }
    for (char c : digits) output_char(static_cast<uint8_t>(c));
    line_end();
}

Text Screen::row_text(int row) const {
    Text text;
    for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.ch));
    return text;
}

}  // namespace lura
