// Option C: the author's name for the front screen and for letters, and the
// postal address, in records 2 to 5 of NAME.DAT.
#include "formats/settings_file.h"
#include "setup/lurai.h"

namespace lura {

namespace {

// Tells a run of this option by itself from a chained one. The prompts read stored records only
// when it is true, so a chained run never shows old values.
bool alone(const Lurai& lurai) { return lurai.run_mode == option_c_alone; }

// NAME.DAT must already be open on channel 1 with record_field mapped over its record, since
// nothing here opens it. The read fills the channel's buffer, and the text is then taken from that
// field.
Text read_settings_record(Lurai& lurai, int record_number) {
    lurai.sys.records.read_record(1, record_number);
    return lurai.sys.records.field_text(lurai.record_field);
}

// Setting the field only fills the buffer; write_record then puts it under the given number, so
// the two calls must stay in this order.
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

// The limit is passed through the shared state, so it has to be set before the editor starts. The
// callers then find the answer in typed_text.
void take_answer(Lurai& lurai, int input_limit) {
    lurai.input_limit = input_limit;
    line_editor(lurai);
}

// An empty answer alone is not enough to keep a value: with keep_flag at 0, as in a chained run,
// it is a real, empty answer and goes on to be stored.
bool stored_value_kept(const Lurai& lurai) {
    return lurai.keep_flag == 1 && lurai.typed_text.empty();
}

void front_screen_name_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Enter the way you want your name to appear on the LURA program's");
    console.print_line(" front screen.");
    console.print_line("First names look great!  You can type up to 30 letters.");
    if (alone(lurai)) {
        lurai.front_screen_name =
            FrontScreenNameRecord::decode(
                read_settings_record(lurai, FrontScreenNameRecord::record_number))
                .front_screen_name;
    }
    offer_stored_value(lurai, lurai.front_screen_name);
    take_answer(lurai, 30);
    // A kept name leaves before the write, so its record stays untouched.
    if (stored_value_kept(lurai)) return;
    Text name = lurai.typed_text.empty() ? Text("Welcome") : lurai.typed_text;
    lurai.front_screen_name = fixed_text(name, FrontScreenNameRecord::name_width);
    // Worked out from the name as entered, or from "Welcome", and not from the fixed-width field
    // text, whose length would no longer be that of the name.
    lurai.front_screen_column = front_screen_column_of(name);
    console.print_line();
    FrontScreenNameRecord record;
    record.front_screen_name = lurai.front_screen_name;
    record.front_screen_column = static_cast<int16_t>(lurai.front_screen_column);
    write_settings_record(lurai, FrontScreenNameRecord::record_number, record.encode());
}

// Unlike the front screen name, an empty signature has no substitute: in a chained run, pressing
// enter alone stores an empty one.
void signature_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("Enter the way you want your name to appear on the letters that ");
    console.print_line("the LURA");
    console.print_line("program generates.  You can type up to 30 letters.");
    if (alone(lurai)) {
        lurai.signature =
            SignatureRecord::decode(read_settings_record(lurai, SignatureRecord::record_number))
                .signature;
    }
    offer_stored_value(lurai, lurai.signature);
    take_answer(lurai, 30);
    if (stored_value_kept(lurai)) return;
    write_settings_record(lurai, SignatureRecord::record_number,
                          SignatureRecord{lurai.typed_text}.encode());
    lurai.signature = lurai.typed_text;
}

// Works as the signature prompt does, with a limit of 40, and writes its own record at once.
void street_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Enter your address for the letters.");
    console.print_line("First your street address.  You can enter up to 40 characters.");
    if (alone(lurai)) {
        lurai.street =
            StreetRecord::decode(read_settings_record(lurai, StreetRecord::record_number)).street;
    }
    offer_stored_value(lurai, lurai.street);
    take_answer(lurai, 40);
    if (stored_value_kept(lurai)) return;
    write_settings_record(lurai, StreetRecord::record_number,
                          StreetRecord{lurai.typed_text}.encode());
    lurai.street = lurai.typed_text;
}

// City, state and ZIP code are offered only when record 5 was read.
void offer_stored_address_part(Lurai& lurai, const Text& stored_value) {
    // Tests the flag that city_prompt sets and not the run mode, so city_prompt must have run
    // before any part is offered.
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
    // City, state and ZIP code share one record, so this first prompt loads all three and the next
    // two offer what it loaded. In a chained run nothing is loaded and the flag is false.
    lurai.stored_address_present = alone(lurai);
    if (lurai.stored_address_present) {
        CityStateZipRecord record = CityStateZipRecord::decode(
            read_settings_record(lurai, CityStateZipRecord::record_number));
        lurai.city = record.city;
        lurai.state = record.state;
        lurai.zip_code = record.zip_code;
    }
    console.print_line("Now enter your city.  You can enter up to 28 characters.");
    offer_stored_address_part(lurai, lurai.city);
    take_answer(lurai, 28);
    // Only the member changes here; the record waits until the ZIP code is known. A kept city
    // stays as it was decoded.
    if (!stored_value_kept(lurai))
        lurai.city = fixed_text(lurai.typed_text, CityStateZipRecord::city_width);
}

void state_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Now enter the 2 letter abbreviation of your state.");
    offer_stored_address_part(lurai, lurai.state);
    take_answer(lurai, 2);
    // Upper case is applied to a new answer only, so "ny" is stored as "NY", while a kept state is
    // left as it was read.
    if (!stored_value_kept(lurai))
        lurai.state = fixed_text(upper_case(lurai.typed_text), CityStateZipRecord::state_width);
}

void zip_code_prompt(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Enter your ZIP code.  Enter up to 10 characters including the -.");
    offer_stored_address_part(lurai, lurai.zip_code);
    take_answer(lurai, 10);
    // The record below is built from all three members, so the city and state prompts must have
    // come first, or it would hold stale parts.
    if (!stored_value_kept(lurai))
        lurai.zip_code = fixed_text(lurai.typed_text, CityStateZipRecord::zip_code_width);
    // Always written, also when all three parts were kept.
    write_settings_record(lurai, CityStateZipRecord::record_number,
                          CityStateZipRecord{lurai.city, lurai.state, lurai.zip_code}.encode());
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
    // The three parts are held at their field widths, so trailing blanks are cut to keep the
    // slashes close: Troy/NY/12180.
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

// The city prompt has to precede the state and ZIP code prompts, which use what it loads, and the
// ZIP code prompt writes the record for all three. The settings are written here only when the
// option runs alone, but the sync follows in both modes and comes last, so that it covers every
// record written before it.
void author_name_and_address(Lurai& lurai) {
    front_screen_name_prompt(lurai);
    signature_prompt(lurai);
    street_prompt(lurai);
    city_prompt(lurai);
    state_prompt(lurai);
    zip_code_prompt(lurai);
    name_and_address_summary(lurai);
    if (alone(lurai)) settings_writer(lurai);
    sync_settings_file(lurai);
}

}  // namespace lura
