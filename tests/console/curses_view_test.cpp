/*
 * Checks how PC screen cells become curses attributes and colour pairs, and which terminal type is
 * chosen for background erasing. The counts of colours and pairs go through colour_depth to a
 * ColourDepth, and that depth decides what colour_pair and cell_style give. No test starts a
 * curses screen: counts and cells are passed in as plain values. The terminal type is tested apart
 * from this, with the values of TERM, TMUX and STY given as arguments, so the environment of the
 * test run plays no part.
 */
#include "console/screen/curses_view.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/screen/background_erase.h"

namespace lura {
namespace {

// Lets a failed comparison show the depth as a word. The "?" is reached only by a value that is
// none of the three enumerators.
std::string depth_name(ColourDepth depth) {
    switch (depth) {
        case ColourDepth::none:
            return "none";
        case ColourDepth::eight:
            return "eight";
        case ColourDepth::sixteen:
            return "sixteen";
    }
    return "?";
}

TEST(CursesViewTest, ColourDepthFromTheColoursAndPairsOffered) {
    struct Case {
        int colours;
        int pairs;
        ColourDepth depth;
    };
    // Both counts must suffice, with 8 backgrounds for each foreground: sixteen needs 16 * 8 = 128
    // pairs and eight needs 8 * 8 = 64. So 16 colours with 127 pairs fall back to eight, and 8
    // colours with 63 pairs to none. Negative counts give none too.
    const Case cases[] = {
        {256, 65536, ColourDepth::sixteen}, {16, 128, ColourDepth::sixteen},
        {16, 127, ColourDepth::eight},      {8, 64, ColourDepth::eight},
        {256, 64, ColourDepth::eight},      {8, 63, ColourDepth::none},
        {2, 2, ColourDepth::none},          {0, 0, ColourDepth::none},
        {-1, -1, ColourDepth::none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(depth_name(colour_depth(c.colours, c.pairs)), depth_name(c.depth))
            << c.colours << " colours, " << c.pairs << " pairs";
    }
}

TEST(CursesViewTest, PcColoursAsCursesColours) {
    // The PC has blue in bit 0 and red in bit 2, curses the other way round: PC 1 (blue) is curses
    // 4, and PC 4 (red) is curses 1. Bright colours keep their 8, so PC 12 becomes COLOR_RED + 8.
    const short expected[16] = {
        COLOR_BLACK,     COLOR_BLUE,        COLOR_GREEN,      COLOR_CYAN,
        COLOR_RED,       COLOR_MAGENTA,     COLOR_YELLOW,     COLOR_WHITE,
        COLOR_BLACK + 8, COLOR_BLUE + 8,    COLOR_GREEN + 8,  COLOR_CYAN + 8,
        COLOR_RED + 8,   COLOR_MAGENTA + 8, COLOR_YELLOW + 8, COLOR_WHITE + 8,
    };
    for (int pc = 0; pc < 16; ++pc)
        EXPECT_EQ(curses_colour(pc), expected[pc]) << "PC colour " << pc;
}

// Every colour has its own pair, within the pairs the depth needs, and the
// start colours are pair 0, the one curses cannot redefine.
TEST(CursesViewTest, ColourPairsAreDistinctAndWhiteOnBlackIsPairZero) {
    for (auto [depth, foregrounds] :
         {std::pair{ColourDepth::eight, 8}, {ColourDepth::sixteen, 16}}) {
        SCOPED_TRACE(depth_name(depth));
        EXPECT_EQ(colour_pair(7, 0, depth), 0);
        std::set<short> pairs;
        for (int background = 0; background < 8; ++background) {
            for (int foreground = 0; foreground < foregrounds; ++foreground) {
                short pair = colour_pair(foreground, background, depth);
                EXPECT_GE(pair, 0);
                EXPECT_LT(pair, foregrounds * 8);
                pairs.insert(pair);
            }
        }
        // A pair used twice would make the set smaller. Together with the range checks, the full
        // size means that the pairs 0 to 63, or 0 to 127, are each used exactly once.
        EXPECT_EQ(pairs.size(), static_cast<size_t>(foregrounds * 8));
    }
}

TEST(CursesViewTest, CellStyles) {
    struct Case {
        const char* name;
        Cell cell;
        ColourDepth depth;
        CellStyle style;
    };
    auto cell = [](uint8_t foreground, uint8_t background) {
        return Cell{'A', foreground, background};
    };
    // Expected pairs come from colour_pair itself, so these cases test which colours and
    // attributes are chosen; the numbering of the pairs has its own test above.
    auto eight = [](int foreground, int background) {
        return colour_pair(foreground, background, ColourDepth::eight);
    };
    auto sixteen = [](int foreground, int background) {
        return colour_pair(foreground, background, ColourDepth::sixteen);
    };
    // A foreground holds the colour in 0 to 15, and 16 more for blinking. At depth eight the 8 of
    // a bright colour turns into bold: 16 + 9 gives A_BLINK, A_BOLD and colour 1. At sixteen it
    // stays in the colour, so 14 is used whole and without bold. At none the pair stays 0 and a
    // background other than black shows as reverse. A background loses its 8, so 9 becomes 1.
    const Case cases[] = {
        {"start colours, sixteen", cell(7, 0), ColourDepth::sixteen, {A_NORMAL, 0}},
        {"bright on a colour, sixteen",
         cell(14, 1),
         ColourDepth::sixteen,
         {A_NORMAL, sixteen(14, 1)}},
        {"blinking, sixteen", cell(16 + 15, 4), ColourDepth::sixteen, {A_BLINK, sixteen(15, 4)}},
        {"start colours, eight", cell(7, 0), ColourDepth::eight, {A_NORMAL, 0}},
        {"bright is bold, eight", cell(12, 0), ColourDepth::eight, {A_BOLD, eight(4, 0)}},
        {"dark, eight", cell(3, 6), ColourDepth::eight, {A_NORMAL, eight(3, 6)}},
        {"blinking bright, eight",
         cell(16 + 9, 2),
         ColourDepth::eight,
         {A_BLINK | A_BOLD, eight(1, 2)}},
        {"start colours, none", cell(7, 0), ColourDepth::none, {A_NORMAL, 0}},
        {"bright is bold, none", cell(15, 0), ColourDepth::none, {A_BOLD, 0}},
        {"a background is reverse, none", cell(0, 7), ColourDepth::none, {A_REVERSE, 0}},
        {"all at once, none",
         cell(16 + 10, 1),
         ColourDepth::none,
         {A_BLINK | A_BOLD | A_REVERSE, 0}},
        {"background 8-15 shows as 0-7",
         cell(7, 9),
         ColourDepth::sixteen,
         {A_NORMAL, sixteen(7, 1)}},
    };
    for (const auto& c : cases) {
        CellStyle style = cell_style(c.cell, c.depth);
        EXPECT_EQ(style.attributes, c.style.attributes) << c.name;
        EXPECT_EQ(style.pair, c.style.pair) << c.name;
    }
}

// tmux's own types, and the screen types in a tmux pane that is not GNU
// screen's, are taken in their forms that erase in the current background
// colour; GNU screen, any other terminal, or a type with no such form keeps
// TERM's.
TEST(BackgroundErase, TypeFollowsTheTerminalThatRuns) {
    // A null pointer stands for a variable that is not set, as against one set to an empty text.
    // An empty type means that TERM is kept.
    struct Case {
        const char* term;
        const char* tmux;
        const char* sty;
        std::string type;
    };
    const char* pane = "/tmp/tmux-0/default,1234,0";
    const char* screen_session = "5678.pts-0.host";
    // The tmux types need no TMUX, which is not passed on over ssh. The screen types are
    // ambiguous, so they count as tmux only with a non-empty TMUX and no STY; with both set, STY
    // wins. Names are matched whole: "screen.xterm-256color" and "tmux-direct" get no "-bce" form
    // although they begin like names that do.
    const Case cases[] = {
        {"tmux-256color", pane, nullptr, "tmux-256color-bce"},
        {"tmux-256color", nullptr, nullptr, "tmux-256color-bce"},  // over ssh
        {"tmux", pane, nullptr, "tmux-bce"},
        {"screen", pane, nullptr, "screen-bce"},
        {"screen-256color", pane, nullptr, "screen-256color-bce"},
        {"screen", nullptr, nullptr, ""},                  // GNU screen
        {"screen-256color", nullptr, screen_session, ""},  // GNU screen
        {"screen", pane, screen_session, ""},              // GNU screen in tmux
        {"screen", "", nullptr, ""},
        {"xterm-256color", pane, nullptr, ""},
        {"screen.xterm-256color", pane, nullptr, ""},
        {"tmux-direct", pane, nullptr, ""},
        {nullptr, pane, nullptr, ""},
    };
    for (const Case& c : cases) {
        // A null TERM needs the substitute text, since a std::string cannot be made from a null
        // pointer.
        SCOPED_TRACE(std::string(c.term ? c.term : "(no TERM)") + (c.tmux ? " TMUX" : "") +
                     (c.sty ? " STY" : ""));
        EXPECT_EQ(background_erasing_type(c.term, c.tmux, c.sty), c.type);
    }
}

}  // namespace
}  // namespace lura
