// Option D's second half: up to seven publisher categories in the slots of
// record 6 of NAME.DAT. A slot is a category's identity: changing renames it
// in place, deleting empties it and marks the slot, so that the main program
// can carry both over to its publisher file.
#include <optional>
#include <utility>

#include "formats/settings_file.h"
#include "setup/lurai.h"

namespace lura {

namespace {

const Text empty_slot_name = spaces(CategoryRecord::slot_width);

void start_with_empty_list(Lurai& lurai) {
    lurai.category_count = 0;
    for (int slot = 1; slot <= SettingsFile::category_slots; ++slot) {
        lurai.slot_list[slot - 1] = {empty_slot_name, slot};
    }
}

void read_category_record(Lurai& lurai) {
    lurai.category_count = decode_int16(lurai.settings.category_count_text);
    lurai.sys.records.read_record(1, CategoryRecord::record_number);
    Text image = lurai.sys.records.field_text(lurai.record_field);
    // A NAME.DAT that never got a category record holds no categories, not
    // seven of NUL bytes.
    if (image == Text(CategoryRecord::record_length, '\0'))
        image = spaces(CategoryRecord::record_length);
    CategoryRecord record = CategoryRecord::decode(image);
    int named_slots = 0;
    for (int slot = 1; slot <= SettingsFile::category_slots; ++slot) {
        lurai.slot_list[slot - 1] = {record.slot(slot), slot};
        if (lurai.slot_list[slot - 1].name != empty_slot_name) ++named_slots;
    }
    if (named_slots != lurai.category_count) {
        lurai.category_count = named_slots;
        lurai.changed_mark = "Y";
    }
}

void loading(Lurai& lurai) {
    lurai.slot_deletion_marks = "0000000";
    // The load trap, in force until the editor is left: whatever fails, the
    // list is taken as empty.
    lurai.sys.set_error_trap([&lurai] { lurai.settings.category_count_text = "  "; });
    if (lurai.settings.category_count_text == "  " ||
        !lurai.sys.run_protected([&] { read_category_record(lurai); })) {
        start_with_empty_list(lurai);
    }
}

// The sort key: the name as stored, then the slot number as a 16-bit integer
// low byte first; compared byte by byte as unsigned values, as std::string
// compares.
Text sort_key(const CategorySlot& entry) {
    return entry.name + encode_int16(static_cast<int16_t>(entry.slot - 1));
}

// A Shell sort of positions 0 to the last position, the gap halved down to
// 0, each gap pass repeated over the range up to its last exchange.
void sort_operation(Lurai& lurai) {
    auto& view = lurai.sorted_view;
    int m = lurai.last_position;
    int gap = (m + 1) / 2;
    while (gap > 0) {
        int limit = m - gap + 1;
        int last_exchange;
        do {
            last_exchange = 0;
            for (int r = 0; r <= limit - 1; ++r) {
                if (sort_key(view[r]) > sort_key(view[r + gap])) {
                    std::swap(view[r], view[r + gap]);
                    last_exchange = r + 1;
                }
            }
            limit = last_exchange;
        } while (last_exchange != 0);
        gap /= 2;
    }
}

void build_sorted_view(Lurai& lurai) {
    int position = 0;
    for (const CategorySlot& entry : lurai.slot_list) {
        if (entry.name != empty_slot_name) lurai.sorted_view[position++] = entry;
    }
    lurai.last_position = position - 1;
    if (lurai.last_position > 0) sort_operation(lurai);
}

// The position chosen in the sorted view; none after ESC.
std::optional<int> selection_screen(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("OPTIONS FOR ");
    console.print_text(lurai.action_title);
    console.print_line(" PUBLISHER CATEGORIES");
    console.print_line();
    for (int k = 0; k <= lurai.last_position; ++k) {
        console.tab_to_column(5);
        console.print_text(character(65 + k));
        console.print_text(" --- ");
        console.print_line(lurai.sorted_view[k].name);
    }
    console.print_line("ESC Key - None");
    console.print_line();
    console.print_text("Enter letter of publisher category you want to ");
    console.print_text(lurai.list_action);
    int k;
    do {
        single_key_choice(lurai);
        if (lurai.current_key == Text(1, escape_key)) return std::nullopt;
        k = character_code(lurai.current_key) - 65;
    } while (k < 0 || k > lurai.last_position);
    if (lurai.list_action == "delete.") lurai.settings.category_deletion_flag = "Y";
    return k;
}

void add_category(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    if (lurai.category_count == SettingsFile::category_slots) {
        console.print_line("You already have the maximum nunber of Publisher Categories (7).");
        continue_prompt(lurai);
        return;
    }
    console.print_line("Enter the publisher category you want to add (up to 5 characters).");
    lurai.input_limit = CategoryRecord::slot_width;
    line_editor(lurai);
    Text name = fixed_text(lurai.typed_text, CategoryRecord::slot_width);
    ++lurai.category_count;
    lurai.changed_mark = "Y";
    for (CategorySlot& entry : lurai.slot_list) {
        if (entry.name == empty_slot_name) {
            entry.name = name;
            return;
        }
    }
}

// The slot the user picks for the list action; none when there is nothing
// to pick or the user pressed ESC.
std::optional<int> chosen_slot(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    if (lurai.category_count == 0) {
        console.print_line();
        console.print_text("There are no publisher categories in the database to ");
        console.print_line(lurai.list_action);
        continue_prompt(lurai);
        return std::nullopt;
    }
    build_sorted_view(lurai);
    std::optional<int> position = selection_screen(lurai);
    if (!position) return std::nullopt;
    return lurai.sorted_view[*position].slot;
}

void change_category(Lurai& lurai) {
    lurai.list_action = "change.";
    lurai.action_title = "CHANGING";
    std::optional<int> slot = chosen_slot(lurai);
    if (!slot) return;
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("Enter the changed publisher category (up to 5 characters).");
    lurai.changed_mark = "Y";
    lurai.input_limit = CategoryRecord::slot_width;
    line_editor(lurai);
    lurai.slot_list[*slot - 1].name = fixed_text(lurai.typed_text, CategoryRecord::slot_width);
}

// No confirmation: the deletion flag was set on the selection screen.
void delete_category(Lurai& lurai) {
    lurai.list_action = "delete.";
    lurai.action_title = "DELETING";
    std::optional<int> slot = chosen_slot(lurai);
    if (!slot) return;
    lurai.slot_list[*slot - 1].name = empty_slot_name;
    --lurai.category_count;
    lurai.slot_deletion_marks[*slot - 1] = '1';
}

void display_categories(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_line("LIST OF PUBLISHER CATEGORIES");
    console.print_line();
    if (lurai.category_count == 0) {
        console.print_line("None");
    } else {
        build_sorted_view(lurai);
        for (int k = 0; k <= lurai.last_position; ++k) {
            console.print_line(lurai.sorted_view[k].name);
        }
    }
    continue_prompt(lurai);
}

void draw_categories_menu(Lurai& lurai) {
    Console& console = lurai.sys.console;
    console.clear_screen();
    console.print_text("You can specify up to 7 publisher categories (e.g. feminist, ");
    console.print_line("prestige.)");
    console.print_text("Anything you want!  You can then assign any number of these (0 to 7) ");
    console.print_line("to the ");
    console.print_text("publishers you put in your LURA database.  ");
    console.print_line("The LURA program will allow you to");
    console.print_line("query on these categories.");
    console.print_line();
    console.print_text("CAUTION!  If you change a category, the new name will be applied to");
    console.print_line(" all items");
    console.print_text("in the LURA publisher database with the older category.  ");
    console.print_line("If you delete a");
    console.print_text("category, the LURA program will automatically delete the associated");
    console.print_line(" data in");
    console.print_line("the LURA publisher file the next time LURA is run.");
    console.print_line();
    console.print_line("OPTIONS");
    console.print_line();
    for (const char* choice :
         {"A --- Add Publisher Category", "B --- Change Publisher Category",
          "C --- Delete Publisher Category", "D --- Display Publisher Categories"}) {
        console.tab_to_column(5);
        console.print_line(choice);
    }
    console.print_line("ESC key - Publisher Categories OK");
    console.print_line();
    console.print_line("Input letter of option");
}

// Until ESC.
void categories_menu(Lurai& lurai) {
    for (;;) {
        draw_categories_menu(lurai);
        single_key_choice_among(lurai, Text("ABCD") + escape_key);
        switch (lurai.current_key[0]) {
            case 'A':
                add_category(lurai);
                break;
            case 'B':
                change_category(lurai);
                break;
            case 'C':
                delete_category(lurai);
                break;
            case 'D':
                display_categories(lurai);
                break;
            default:
                return;
        }
    }
}

void leave_editor(Lurai& lurai) {
    put_write_failure_trap(lurai);
    const Settings& settings = lurai.settings;
    RecordFiles& records = lurai.sys.records;
    SettingsRecord record;
    record.computer_configuration_code = settings.computer_configuration_code;
    record.item_name_code = settings.item_name_code;
    record.printer_feature_code = settings.printer_feature_code;
    record.category_count = encode_int16(static_cast<int16_t>(lurai.category_count));
    record.category_deletion_flag = settings.category_deletion_flag;
    record.slot_deletion_marks = lurai.slot_deletion_marks;
    records.set_field(lurai.record_field, record.encode());
    records.write_record(1, SettingsRecord::record_number);
    if (lurai.changed_mark == "Y" || settings.category_deletion_flag == "Y") {
        CategoryRecord categories;
        for (int slot = 1; slot <= SettingsFile::category_slots; ++slot) {
            categories.slot(slot) = lurai.slot_list[slot - 1].name;
        }
        records.set_field(lurai.record_field, categories.encode());
        records.write_record(1, CategoryRecord::record_number);
    }
    sync_settings_file(lurai);
}

}  // namespace

void publisher_categories_editor(Lurai& lurai) {
    loading(lurai);
    // The load trap covers the menu too: a failure there empties the list.
    while (!lurai.sys.run_protected([&] { categories_menu(lurai); })) {
        start_with_empty_list(lurai);
    }
    leave_editor(lurai);
}

}  // namespace lura
