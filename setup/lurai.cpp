/*
 * Runs the setup program's frame: the banner, then a menu loop that is left only by ending the
 * program. Each menu key sets the run mode, and option entry checks NAME.DAT before any option
 * runs. With no usable file, or for key F, options A to D run in a chain; otherwise the stored
 * settings are read and one option runs. The last key and the run mode travel in the shared Lurai
 * state, where the option screens look them up.
 */
#include "setup/lurai.h"

#include "formats/settings_file.h"

namespace lura {

namespace {

void banner(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("This is the LURA Initializaiton Program, Version 6.1,");
    console.print_text(" written by TPX.");
    console.print_line();
    console.print_line("It initializes the files needed by the LURA Program, Version 6.1");
    console.print_line("The first time you must do a full initialization.");
    console.print_line();
}

void missing_file_screen(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.print_line();
    console.print_text("The file NAME.DAT in not in the default directory. ");
    console.print_line("This file is required by the LURA program.");
    console.print_text("You must initialize the Configuration, Name/Address Data, and ");
    console.print_text("Tailor the");
    console.print_line();
    console.print_line("LURA Screens (Options A, B, C, and D).");
    // Mode 5 is kept, so that the chain goes on into the data files. Modes 1 to 4 become 6:
    // printer_configuration then no longer sees option_b_alone and leaves the writing to the end
    // of the chain.
    if (lurai.run_mode == data_files_pass) {
        console.print_line("You then will be able to initialize the data files.");
    } else {
        lurai.run_mode = chained_to_menu;
    }
    console.print_line("Hit any key to proceed through these options.");
    single_key_choice(lurai);
}

// A NAME.DAT of 0 bytes, left by a first run cut short before anything was
// written, holds no configuration: it counts as missing.
bool holds_configuration(Lurai& lurai) {
    System& sys = lurai.sys;
    if (!sys.files.probe_file(SettingsFile::file_name)) return false;
    int64_t length = 0;
    // The trap does nothing itself: a failed open or length shows no screen, and the file counts
    // as missing.
    bool measured = sys.run_with_trap([] {},
                                      [&] {
                                          sys.records.open_record_file(1, SettingsFile::file_name,
                                                                       SettingsFile::record_length);
                                          length = sys.records.file_length(1);
                                      });
    sys.records.close_all_files();
    return measured && length > 0;
}

// Whether NAME.DAT is in the current directory; when it is not, the user is
// told so and the run becomes a chained run.
bool configuration_probe(Lurai& lurai) {
    lurai.sys.records.close_all_files();
    bool found = holds_configuration(lurai);
    if (!found) missing_file_screen(lurai);
    // Set on both outcomes, before any option runs, since the options write NAME.DAT.
    put_write_failure_trap(lurai);
    return found;
}

// Options A to D one after the other; in run mode 5 the data files follow.
void chained_run(Lurai& lurai) {
    // Option D comes last because its categories editor writes record 1, with the codes the
    // earlier options only left in the settings.
    computer_configuration(lurai);
    printer_configuration(lurai);
    author_name_and_address(lurai);
    item_name_selection(lurai);
    // Never returns: mode 5 ends the program here, mode 6 goes back to the menu.
    if (lurai.run_mode == data_files_pass) data_file_initialization(lurai);
}

void option_entry(Lurai& lurai, char option) {
    if (!configuration_probe(lurai)) {
        chained_run(lurai);
        return;
    }
    if (option == 'F') {
        chained_run(lurai);
        return;
    }
    // Option D rewrites the whole of record 1, so the codes it does not ask for must be in memory
    // first.
    settings_reader(lurai);
    switch (option) {
        case 'A':
            computer_configuration(lurai);
            break;
        case 'B':
            printer_configuration(lurai);
            break;
        case 'C':
            author_name_and_address(lurai);
            break;
        case 'D':
            item_name_selection(lurai);
            break;
        case 'E':
            data_file_initialization(lurai);
    }
}

}  // namespace

void single_key_choice(Lurai& lurai) {
    lurai.current_key = upper_case(lurai.sys.console.wait_for_any_key());
}

// The size is tested first, so a key text that is empty or longer than one byte is refused without
// indexing it.
void single_key_choice_among(Lurai& lurai, const Text& letters) {
    do {
        single_key_choice(lurai);
    } while (lurai.current_key.size() != 1 || letters.find(lurai.current_key[0]) == Text::npos);
}

void put_write_failure_trap(Lurai& lurai) {
    lurai.sys.set_error_trap([&lurai] { write_failure_screen(lurai); });
}

void write_failure_screen(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("There is a problem.  You cannot write the file to the disk.");
    console.print_line("Hit any key to exit this program.");
    single_key_choice(lurai);
    program_end(lurai, exit_failed);
}

void program_end(Lurai& lurai, ExitStatus status) {
    lurai.sys.console.clear_screen();
    lurai.sys.end_program(status);
}

void main_menu(Lurai& lurai) {
    Console& console = lurai.sys.console;
    for (;;) {
        // The first menu stands below the banner; later ones start on a cleared screen.
        if (lurai.menu_shown == 1) {
            console.clear_screen();
        } else {
            lurai.menu_shown = 1;
        }
        console.print_line("Select an initialization option.  Your choices are:");
        for (const char* choice :
             {"A --- Computer Configuration", "B --- Printer Configuration",
              "C --- Author's Name and Address", "D --- Tailor LURA Screens to Your Needs",
              "E --- Data Files", "F --- Full Initialization"}) {
            console.tab_to_column(5);
            console.print_line(choice);
        }
        console.print_line("ESC Key - Exit");
        console.print_line();
        console.print_line("Enter letter of choice.");
        single_key_choice_among(lurai, Text("ABCDEF") + escape_key);
        char option = lurai.current_key[0];
        if (option == escape_key) program_end(lurai);
        // 'C' gives 'C' - 'A' + 1 = 3; E and F both give 5, so option_entry also needs the letter
        // to tell them apart.
        lurai.run_mode = option <= 'D' ? option - 'A' + 1 : data_files_pass;
        option_entry(lurai, option);
    }
}

void start_up(Lurai& lurai) {
    // The categories editor writes its category record only when one of these two is "Y".
    lurai.settings.category_deletion_flag = "N";
    lurai.changed_mark = "N";
    banner(lurai);
    main_menu(lurai);
}

}  // namespace lura
