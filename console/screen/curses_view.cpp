/*
 * Draws the screen model into curses' stdscr, cell by cell, and leaves the sending to the caller's
 * doupdate. The colour depth found by set_up_colours decides both how pairs are numbered and how
 * each cell's style is made, so it must be set before the first draw. A copy of the last drawn
 * screen lets draw skip cells that have not changed. The notice and a redraw from scratch make
 * that copy useless and set full_redraw_, after which the next draw writes every cell.
 */
#include "console/screen/curses_view.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "console/text/cp437.h"

namespace lura {

namespace {

// PC colour numbers in curses' order of red, green and blue bits.
constexpr std::array<short, 8> curses_colours = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                                 COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                                 COLOR_YELLOW, COLOR_WHITE};

// Also the distance between the pair numbers of one background and the next.
int foreground_count(ColourDepth depth) { return depth == ColourDepth::sixteen ? 16 : 8; }

}  // namespace

// The pairs count as much as the colours: a terminal with 256 colours but only 64 pairs gets
// eight.
ColourDepth colour_depth(int colours, int colour_pairs) {
    if (colours >= 16 && colour_pairs >= 16 * 8) return ColourDepth::sixteen;
    if (colours >= 8 && colour_pairs >= 8 * 8) return ColourDepth::eight;
    return ColourDepth::none;
}

// The PC has blue as bit 1 and red as bit 4, curses the reverse: PC 12, bright red, is entry 4,
// COLOR_RED (1), plus 8, so 9.
short curses_colour(int pc_colour) {
    short colour = curses_colours[pc_colour & 7];
    return pc_colour >= 8 ? static_cast<short>(colour + 8) : colour;
}

// The XOR swaps 7 with 0 and keeps every foreground distinct within its background's run. White on
// black is 0 * 16 + (7 ^ 7) = 0; bright white on blue at sixteen is 1 * 16 + (15 ^ 7) = 24. The
// highest number is 63 at eight and 127 at sixteen, just within the pairs colour_depth asks for.
short colour_pair(int foreground, int background, ColourDepth depth) {
    return static_cast<short>(background * foreground_count(depth) + (foreground ^ 7));
}

CellStyle cell_style(const Cell& cell, ColourDepth depth) {
    int foreground = cell.foreground & 15;
    int background = cell.background & 7;
    CellStyle style;
    // Bit 16 of the foreground is blinking, apart from the colour in the low four bits, and is
    // kept at every depth.
    if ((cell.foreground & 16) != 0) style.attributes = A_BLINK;
    switch (depth) {
        case ColourDepth::none:
            if (foreground >= 8) style.attributes |= A_BOLD;
            if (background != 0) style.attributes |= A_REVERSE;
            break;
        case ColourDepth::eight:
            if (foreground >= 8) style.attributes |= A_BOLD;
            // Brightness is already in the bold attribute; left in the number, it would reach into
            // the next background's run of eight pairs.
            style.pair = colour_pair(foreground & 7, background, depth);
            break;
        case ColourDepth::sixteen:
            style.pair = colour_pair(foreground, background, depth);
            break;
    }
    return style;
}

void CursesView::set_up_colours() {
    // On this return depth_ stays none, and cells are told apart by attributes alone.
    if (!has_colors() || start_color() == ERR) return;
    depth_ = colour_depth(COLORS, COLOR_PAIRS);
    if (depth_ == ColourDepth::none) return;
    // Pair 0 cannot be redefined; it is made white on black, whatever the
    // terminal's own default.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < foreground_count(depth_); ++foreground) {
            short pair = colour_pair(foreground, background, depth_);
            if (pair == 0) continue;
            init_pair(pair, curses_colour(foreground), curses_colour(background));
        }
    }
}

void CursesView::draw(const Screen& screen) {
    if (full_redraw_) {
        werase(stdscr);
        for (int row = 1; row <= Screen::rows; ++row) {
            for (int column = 1; column <= Screen::columns; ++column) {
                draw_cell(row, column, screen.cell(row, column));
            }
        }
        drawn_ = screen;
        drawn_.clear_damage();
    } else {
        for (int row = 1; row <= Screen::rows; ++row) {
            const Screen::RowDamage& damage = screen.damage(row);
            for (int column = damage.first; column <= damage.last; ++column) {
                const Cell& cell = screen.cell(row, column);
                // Damage is one span of columns per row, so it can take in cells that look as they
                // did; these are not written again.
                if (cell != drawn_.cell(row, column)) draw_cell(row, column, cell);
            }
        }
        drawn_.take_changes(screen);
    }
    full_redraw_ = false;
    // After the cells, since writing each one moves the curses cursor.
    place_cursor(screen);
    wnoutrefresh(stdscr);
}

void CursesView::draw_cell(int row, int column, const Cell& cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437_code_point(cell.ch)), L'\0'};
    CellStyle look = cell_style(cell, depth_);
    cchar_t shown;
    setcchar(&shown, text, look.attributes, look.pair, nullptr);
    // The bottom right cell reports an error, the cursor having no place to
    // go, but is written.
    mvwadd_wch(stdscr, row - 1, column - 1, &shown);
}

void CursesView::place_cursor(const Screen& screen) {
    bool visible = screen.cursor_visible();
    // The terminal is told only of a change. With leaveok on, curses may leave the hidden cursor
    // wherever the output ends.
    if (visible != cursor_shown_) {
        curs_set(visible ? 1 : 0);
        leaveok(stdscr, visible ? FALSE : TRUE);
        cursor_shown_ = visible;
    }
    if (visible) {
        // In the pending wrap the cursor shows in column 80.
        int column = std::min(screen.cursor_column(), Screen::columns);
        // The model counts rows and columns from 1, curses from 0.
        wmove(stdscr, screen.cursor_row() - 1, column - 1);
    }
}

void CursesView::hide_cursor() {
    if (!cursor_shown_) return;
    curs_set(0);
    leaveok(stdscr, TRUE);
    cursor_shown_ = false;
}

void CursesView::draw_notice() {
    std::vector<std::string> notice = {
        "The window is too small.",
        "It needs 80 columns and 25 rows;",
        "it has " + std::to_string(COLS) + " columns and " + std::to_string(LINES) + " rows.",
        "",
        "Make the window larger, or press ESC or Ctrl+C to leave.",
    };
    werase(stdscr);
    // Centred, but never above the top row: with 24 lines the five rows start at (24 - 5) / 2 = 9,
    // with 3 lines at 0, and the loop stops at the last line.
    int top = std::max(0, (LINES - static_cast<int>(notice.size())) / 2);
    for (size_t i = 0; i < notice.size(); ++i) {
        int row = top + static_cast<int>(i);
        if (row >= LINES) break;
        int left = std::max(0, (COLS - static_cast<int>(notice[i].size())) / 2);
        // Cut at the right edge, so that a long line does not wrap onto the next row.
        mvwaddnstr(stdscr, row, left, notice[i].c_str(), COLS - left);
    }
    hide_cursor();
    wnoutrefresh(stdscr);
    // The notice has overwritten stdscr, so drawn_ no longer tells what is there.
    full_redraw_ = true;
}

void CursesView::redraw_from_scratch() {
    clearok(curscr, TRUE);
    if (cursor_shown_) {
        // curses sends nothing when asked for the visibility it believes is set; switching off and
        // on makes it send the cursor's look again.
        curs_set(0);
        curs_set(1);
    }
    full_redraw_ = true;
}

}  // namespace lura
