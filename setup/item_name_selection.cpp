// Option D's first screen: the word the main program uses for the items
// written. The categories editor that follows writes it to NAME.DAT.
#include "setup/lurai.h"

namespace lura {

namespace {

Text item_name_code_for(const Text& key) {
    if (key == "A") return "P";
    if (key == "B") return "S";
    return "M";
}

}  // namespace

void item_name_selection(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Select the name you want used in the LURA program for the");
    console.print_line(" items you write.");
    console.print_line("Your choices are:");
    for (const char* choice : {"A --- Poems", "B --- Stories", "C --- Manuscripts"}) {
        console.tab_to_column(5);
        console.print_line(choice);
    }
    console.print_line();
    console.print_line("Enter letter of choice.");
    // Every key chooses: any but A and B means Manuscripts.
    single_key_choice(lurai);
    console.clear_screen();
    lurai.settings.item_name_code = item_name_code_for(lurai.current_key);
    publisher_categories_editor(lurai);
}

}  // namespace lura
