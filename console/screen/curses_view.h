// The screen model drawn through ncursesw: cells as Unicode glyphs, the PC
// colours as curses colour pairs and attributes, and the notice shown while
// the window is too small.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "console/screen/screen.h"

namespace lura {

// How many colours the terminal can show in the pairs it offers.
enum class ColourDepth { none, eight, sixteen };

ColourDepth colour_depth(int colours, int colour_pairs);

// The curses colour of a PC colour 0-15.
short curses_colour(int pc_colour);

// The pair of a foreground and background at the given depth (not none);
// numbered so that white on black, the colours the programs start with, is
// pair 0.
short colour_pair(int foreground, int background, ColourDepth depth);

struct CellStyle {
    attr_t attributes = A_NORMAL;
    short pair = 0;
    bool operator==(const CellStyle&) const = default;
};

// How a cell's colours show at the depth: without colours bright is bold and
// any background reverse; with eight the bright colours are the bold forms,
// as on most terminals of that kind.
CellStyle cell_style(const Cell& cell, ColourDepth depth);

class CursesView {
  public:
    // With ncurses started: the colour pairs the terminal offers.
    void set_up_colours();
    // Draws the cells that the screen's damage names and that differ from
    // what was drawn (all of them after a redraw was asked for) and places
    // the cursor; for doupdate.
    void draw(const Screen& screen);
    // The next draw clears the terminal and draws every cell.
    void ask_for_redraw() { full_redraw_ = true; }
    // Instead of the screen, while the window has fewer than 80 columns or
    // 25 rows.
    void draw_notice();
    // After the terminal was used for anything else meanwhile: the next
    // doupdate clears it and sends everything again, the cursor's look
    // included.
    void redraw_from_scratch();

  private:
    void place_cursor(const Screen& screen);
    void draw_cell(int row, int column, const Cell& cell);
    void hide_cursor();

    ColourDepth depth_ = ColourDepth::none;
    bool full_redraw_ = true;
    bool cursor_shown_ = false;
    Screen drawn_;  // what the terminal shows
};

}  // namespace lura
