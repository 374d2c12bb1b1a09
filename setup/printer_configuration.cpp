// Option B: how the main program highlights publication names and the
// author's name and address when it prints submittal letters.
#include "setup/lurai.h"

namespace lura {

// Sets the printer feature code from one key. The letter itself is the code, unlike the item name,
// whose letter is translated first.
void printer_configuration(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("The LURA program with print submittal letters inserting ");
    console.print_line("a personalized");
    console.print_text("paragraph you put in a special file.  You can BOLD the ");
    console.print_line("names of publications");
    console.print_text("or enclose them in quotes.  ");
    console.print_line("In addition, your name and address at the top");
    console.print_line("of the letter can be in italics.");
    console.print_line();
    console.print_text("These features may not work with all printers in all modes.");
    console.print_line("  Select a");
    console.print_text("combination that works with your printer.");
    console.print_line("  Choose option A first.");
    console.print_line();
    console.print_text("If there are problems when LURA prints letters, rerun");
    console.print_line(" the LURAI program");
    console.print_line("and try other options.");
    console.print_line();
    console.print_line("Options");
    for (const char* choice : {"A --- Bold and Italics", "B --- Quotes and Italics ",
                               "C --- Bold and No Italics", "D --- Quotes and No Italics"}) {
        console.tab_to_column(5);
        console.print_line(choice);
    }
    console.print_line();
    console.print_line("Enter letter of choice.");
    // ESC is not among the letters, so the screen cannot be left without a choice. A typed "b"
    // arrives here as "B", because single_key_choice turns keys into upper case.
    single_key_choice_among(lurai, "ABCD");
    lurai.settings.printer_feature_code = lurai.current_key;
    // Only option B on its own writes here, and syncs after the write. In a chained run, mode 5 or
    // 6, the code waits in the settings until the categories editor writes record 1.
    if (lurai.run_mode == option_b_alone) {
        settings_writer(lurai);
        sync_settings_file(lurai);
    }
}

}  // namespace lura
