// Option A: the computer configuration and, for a hard drive, the
// installation of LURA into its program directory.
#include "setup/lurai.h"

namespace lura {

namespace {

void configuration_screen(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("You will be asked to define the computer configuration you will");
    console.print_line(" use with");
    console.print_text("the LURA program.  If you want to run LURA from floppies and ");
    console.print_line("your disks");
    console.print_text("only have a capacity for 360k bytes, you will need a separate");
    console.print_line(" data disk.");
    console.print_line();
    console.print_line("Select your computer configuration from the list below.");
    for (const char* choice :
         {"A --- One floppy disk drive (360k bytes capacity)",
          "B --- One or more floppy disk drives (>=720k bytes capacity)",
          "C --- Two floppy disk drive(s) (360k bytes capacity)", "D --- A hard drive"}) {
        console.tab_to_column(5);
        console.print_line(choice);
    }
    console.print_line();
    console.print_line("Type the letter defining your configuration you will use with LURA.");
    console.print_line("If you do not know whether to choose A or B, choose A.");
    single_key_choice_among(lurai, "ABCD");
    lurai.settings.computer_configuration_code = lurai.current_key;
}

// The program directory from the root of the chosen drive, as typed.
Text program_directory_path(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.print_line();
    console.print_line("Enter the name you want for the Lura subdirectory.");
    console.print_line("To made the name of the subdirectory LURA, justhit enter.");
    lurai.input_limit = 50;
    line_editor(lurai);
    Text path = lurai.typed_text.empty() ? Text("LURA") : lurai.typed_text;
    // "/" is a separator too, as a Linux user types it.
    if (left_part(path, 1) != "\\" && left_part(path, 1) != "/") path = "\\" + path;
    return path;
}

// Enters the program directory, creating it when it cannot be entered;
// whether it was created.
bool enter_program_directory(Lurai& lurai, const Text& path) {
    System& sys = lurai.sys;
    // A directory that cannot be entered is to be made.
    if (sys.run_with_trap([] {}, [&] { sys.files.change_directory(path); })) return false;
    // One that can neither be entered nor made ends the run.
    put_write_failure_trap(lurai);
    sys.files.make_directory(path);
    sys.files.change_directory(path);
    return true;
}

// Whether the program directory was created by these questions.
bool hard_drive_questions(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Are the hard drive and Lura subdirectory the defaults? (Y or N)");
    console.print_line("If unsure, enter N.");
    single_key_choice_among(lurai, "YN");
    if (lurai.current_key == "Y") {
        console.print_line();
        return false;
    }
    console.print_line();
    console.print_text("Enter the letter of the hard drive (C or D).  ");
    single_key_choice_among(lurai, "CD");
    console.print_line(lurai.current_key);
    lurai.sys.run_command(lurai.current_key + ":");
    return enter_program_directory(lurai, program_directory_path(lurai));
}

// Whether LURA.EXE is in the current directory.
bool program_check(Lurai& lurai) {
    System& sys = lurai.sys;
    // Whatever keeps LURA.EXE from opening, the copy follows.
    bool present = false;
    bool probed = sys.run_with_trap([] {}, [&] { present = sys.files.probe_file("LURA.EXE"); });
    return probed && present;
}

void copy_step(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Enter the letter of the floppy drive containing the LURA");
    console.print_line(" Program Disk");
    console.print_line("(A or B).  ");
    single_key_choice_among(lurai, "AB");
    Text floppy_drive_letter = lurai.current_key;
    console.print_line();
    console.print_line("The LURA programs will now be copied to the hard drive.");
    console.print_line("Hit any key to continue.");
    console.print_line();
    single_key_choice(lurai);
    put_write_failure_trap(lurai);
    lurai.sys.records.close_all_files();
    lurai.sys.run_command("copy " + floppy_drive_letter + ":*.*");
    console.clear_screen();
    open_settings_file(lurai);
}

// Whether the program files were copied, which leaves NAME.DAT open in the
// program directory.
bool hard_drive_installation(Lurai& lurai) {
    bool created = hard_drive_questions(lurai);
    if (!created && program_check(lurai)) return false;
    copy_step(lurai);
    return true;
}

void end_step(Lurai& lurai, bool copied) {
    if (lurai.run_mode == option_a_alone) {
        // Into the NAME.DAT that is open, even if the directory changed since.
        settings_writer(lurai);
        sync_settings_file(lurai);
        return;
    }
    if (!copied) {
        put_write_failure_trap(lurai);
        open_settings_file(lurai);
    }
}

}  // namespace

void computer_configuration(Lurai& lurai) {
    configuration_screen(lurai);
    bool copied =
        lurai.settings.computer_configuration_code == "D" && hard_drive_installation(lurai);
    end_step(lurai, copied);
}

}  // namespace lura
