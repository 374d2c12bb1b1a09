// LURAI, the setup program: its program-wide state and the frame of start-up,
// main menu, run modes and option entry. Each option is a unit of its own.
#pragma once

#include <array>

#include "console/system/system.h"

namespace lura {

constexpr char escape_key = 27;

// Run modes: how the current option was reached.
enum RunMode : int {
    no_option = 0,
    option_a_alone = 1,
    option_b_alone = 2,
    option_c_alone = 3,
    option_d_alone = 4,
    data_files_pass = 5,  // key E or F: ends in the data-file initialization
    chained_to_menu = 6,  // NAME.DAT was missing: A to D, then the main menu
};

// Record 1 of NAME.DAT as held in memory.
struct Settings {
    Text computer_configuration_code;
    Text item_name_code;
    Text printer_feature_code;
    Text category_count_text;  // bytes 4-5 exactly as read
    Text category_deletion_flag = "N";
    Text settings_remainder;  // bytes 7-40 exactly as read
};

struct CategorySlot {
    Text name = "     ";  // five spaces: an empty slot
    int slot = 0;         // 1 to 7
};

struct Lurai {
    explicit Lurai(System& system) : sys(system) {}

    System& sys;

    // Frame.
    int run_mode = no_option;
    int menu_shown = 0;
    Text current_key;

    // Input routines.
    Text typed_text;
    int input_limit = 0;
    int character_count = 0;
    int editor_row = 0;
    Text current_value;
    int keep_flag = 0;

    // NAME.DAT: the settings and the record field of channel 1.
    Settings settings;
    Field record_field;

    // Author's name and address.
    Text front_screen_name;
    int front_screen_column = 0;
    Text signature;
    Text street;
    Text city;
    Text state;
    Text zip_code;
    bool stored_address_present = false;

    // Publisher categories.
    std::array<CategorySlot, 7> slot_list{};
    int category_count = 0;
    Text changed_mark = "N";
    Text slot_deletion_marks = "0000000";
    std::array<CategorySlot, 7> sorted_view{};
    int last_position = -1;
    Text list_action;
    Text action_title;
};

// The whole program, from the banner to its end.
void start_up(Lurai& lurai);

// Frame.
void main_menu(Lurai& lurai);
void single_key_choice(Lurai& lurai);
// Single-key choices until the key is one of the letters; others are ignored.
void single_key_choice_among(Lurai& lurai, const Text& letters);
void put_write_failure_trap(Lurai& lurai);
[[noreturn]] void write_failure_screen(Lurai& lurai);
// exit_failed when the program ends on a failure.
[[noreturn]] void program_end(Lurai& lurai, ExitStatus status = exit_done);

// NAME.DAT.
void open_settings_file(Lurai& lurai);
void settings_reader(Lurai& lurai);
void settings_writer(Lurai& lurai);
// Makes what the option wrote to NAME.DAT durable.
void sync_settings_file(Lurai& lurai);

// Input routines.
void continue_prompt(Lurai& lurai);
void line_editor(Lurai& lurai);
void current_data_prompt(Lurai& lurai);

// The options' first screens. Each runs to its end and returns; in a chained
// run it writes nothing of record 1 and the frame goes on to the next option.
void computer_configuration(Lurai& lurai);
void printer_configuration(Lurai& lurai);
void author_name_and_address(Lurai& lurai);
void item_name_selection(Lurai& lurai);  // goes on into the categories editor
void publisher_categories_editor(Lurai& lurai);
// From its step 3; never returns.
[[noreturn]] void data_file_initialization(Lurai& lurai);

}  // namespace lura
