// Option C: the author's name for the front screen and for letters, and the
// postal address, in records 2 to 5 of NAME.DAT.
#include "setup/lurai.h"

namespace lura {

namespace {

bool alone(const Lurai& lurai) { return lurai.run_mode == option_c_alone; }

Text read_settings_record(Lurai& lurai, int record_number) {
    lurai.sys.records.read_record(1, record_number);
    return lurai.sys.records.field_text(lurai.record_field);
}

void write_settings_record(Lurai& lurai, int record_number, const Text& record) {
    lurai.sys.records.set_field(lurai.record_field, record);
    lurai.sys.records.write_record(1, record_number);
}

// Offers the stored value when the option runs alone; a chained run offers
// nothing, so that an empty answer counts as an answer.
void offer_stored_value(Lurai& lurai, const Text& stored_value) {
    if (alone(lurai)) {
        lurai.current_value = stored_value;
        current_data_prompt(lurai);
    } else {
        lurai.keep_flag = 0;
    }
}

void take_answer(Lurai& lurai, int input_limit) {
    lurai.input_limit = input_limit;
    line_editor(lurai);
}

bool stored_value_kept(const Lurai& lurai) {
    return lurai.keep_flag == 1 && lurai.typed_text.empty();
}

void front_screen_name_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Enter the way you want your name to appear on the LURA program's");
    console.print_line(" front screen.");
    console.print_line("First names look great!  You can type up to 30 letters.");
    if (alone(lurai)) lurai.front_screen_name = left_part(read_settings_record(lurai, 2), 30);
    offer_stored_value(lurai, lurai.front_screen_name);
    take_answer(lurai, 30);
    if (stored_value_kept(lurai)) return;
    Text name = lurai.typed_text.empty() ? Text("Welcome") : lurai.typed_text;
    lurai.front_screen_name = fixed_text(name, 30);
    lurai.front_screen_column = 39 - static_cast<int>(name.size()) / 2;
    console.print_line();
    write_settings_record(
        lurai, 2,
        lurai.front_screen_name + encode_int16(static_cast<int16_t>(lurai.front_screen_column)));
}

void signature_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Enter the way you want your name to appear on the letters that ");
    console.print_line("the LURA");
    console.print_line("program generates.  You can type up to 30 letters.");
    if (alone(lurai)) lurai.signature = read_settings_record(lurai, 3);
    offer_stored_value(lurai, lurai.signature);
    take_answer(lurai, 30);
    if (stored_value_kept(lurai)) return;
    write_settings_record(lurai, 3, lurai.typed_text);
    lurai.signature = lurai.typed_text;
}

void street_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Enter your address for the letters.");
    console.print_line("First your street address.  You can enter up to 40 characters.");
    if (alone(lurai)) lurai.street = read_settings_record(lurai, 4);
    offer_stored_value(lurai, lurai.street);
    take_answer(lurai, 40);
    if (stored_value_kept(lurai)) return;
    write_settings_record(lurai, 4, lurai.typed_text);
    lurai.street = lurai.typed_text;
}

// City, state and ZIP code are offered only when record 5 was read.
void offer_stored_address_part(Lurai& lurai, const Text& stored_value) {
    if (lurai.stored_address_present) {
        lurai.current_value = stored_value;
        current_data_prompt(lurai);
    } else {
        lurai.keep_flag = 0;
    }
}

void city_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    lurai.stored_address_present = alone(lurai);
    if (lurai.stored_address_present) {
        Text record = read_settings_record(lurai, 5);
        lurai.city = middle_part(record, 1, 28);
        lurai.state = middle_part(record, 29, 2);
        lurai.zip_code = middle_part(record, 31, 10);
    }
    console.print_line("Now enter your city.  You can enter up to 28 characters.");
    offer_stored_address_part(lurai, lurai.city);
    take_answer(lurai, 28);
    if (!stored_value_kept(lurai)) lurai.city = fixed_text(lurai.typed_text, 28);
}

void state_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Now enter the 2 letter abbreviation of your state.");
    offer_stored_address_part(lurai, lurai.state);
    take_answer(lurai, 2);
    if (!stored_value_kept(lurai)) lurai.state = fixed_text(upper_case(lurai.typed_text), 2);
}

void zip_code_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Enter your ZIP code.  Enter up to 10 characters including the -.");
    offer_stored_address_part(lurai, lurai.zip_code);
    take_answer(lurai, 10);
    if (!stored_value_kept(lurai)) lurai.zip_code = fixed_text(lurai.typed_text, 10);
    // Always written, also when all three parts were kept.
    write_settings_record(lurai, 5, lurai.city + lurai.state + lurai.zip_code);
}

void name_and_address_summary(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("You have entered the following name and address data:");
    console.print_line();
    console.print_text("Poet Name: ");
    console.print_line(lurai.front_screen_name);
    console.print_text("Signature: ");
    console.print_line(lurai.signature);
    console.print_line("Address: ");
    console.tab_to_column(5);
    console.print_text("Street: ");
    console.print_line(lurai.street);
    console.tab_to_column(5);
    console.print_text("City/State/ZIP: ");
    console.print_text(trim_right(lurai.city));
    console.print_text("/");
    console.print_text(trim_right(lurai.state));
    console.print_text("/");
    console.print_line(trim_right(lurai.zip_code));
    console.print_line();
    console.print_line("Hit any key to continue.");
    single_key_choice(lurai);
}

}  // namespace

void author_name_and_address(Lurai& lurai) {
    front_screen_name_prompt(lurai);
    signature_prompt(lurai);
    street_prompt(lurai);
    city_prompt(lurai);
    state_prompt(lurai);
    zip_code_prompt(lurai);
    name_and_address_summary(lurai);
    if (alone(lurai)) settings_writer(lurai);
}

}  // namespace lura
