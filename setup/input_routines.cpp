// The continue prompt, the line editor and the current-data prompt: with the
// single-key choice, the only ways LURAI takes input.
#include "setup/lurai.h"

namespace lura {

namespace {

constexpr char enter_key = 13;
constexpr char backspace_key = 8;
constexpr int text_area_column = 15;

// Blanks the text area and prints what is left of the typed text.
void redraw_typed_text(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.move_cursor(lurai.editor_row, text_area_column);
    console.print_line(spaces(65));
    console.move_cursor(lurai.editor_row, text_area_column);
    console.print_text(lurai.typed_text);
}

}  // namespace

void continue_prompt(Lurai& lurai) {
    lurai.sys.console.print_line();
    lurai.sys.console.print_line("Hit any key to continue.");
    single_key_choice(lurai);
}

void line_editor(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.print_line("Your input is: ");
    console.tab_to_column(text_area_column);
    lurai.character_count = 0;
    lurai.current_key.clear();
    lurai.typed_text.clear();
    lurai.editor_row = console.cursor_row();
    for (;;) {
        lurai.current_key = console.read_key_char();
        char key = lurai.current_key[0];
        if (key == enter_key) {
            console.print_line();
            return;
        }
        if (key == ' ' && lurai.character_count == 0) continue;
        if (key == backspace_key) {
            if (lurai.character_count == 0) continue;
            --lurai.character_count;
            lurai.typed_text = left_part(lurai.typed_text, lurai.character_count);
            redraw_typed_text(lurai);
            continue;
        }
        if (lurai.character_count == lurai.input_limit) continue;
        ++lurai.character_count;
        lurai.typed_text += lurai.current_key;
        console.print_text(lurai.current_key);
    }
}

void current_data_prompt(Lurai& lurai) {
    // Only spaces count as blank: a value of NUL bytes is shown.
    if (trim_right(lurai.current_value).empty()) {
        lurai.keep_flag = 0;
        return;
    }
    Console& console = lurai.sys.console;
    console.print_line("The current data is: ");
    console.tab_to_column(5);
    console.print_line(lurai.current_value);
    console.print_line("To keep the current data just hit ENTER.");
    lurai.keep_flag = 1;
}

}  // namespace lura
