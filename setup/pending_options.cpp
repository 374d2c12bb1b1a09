// Temporary: the options not built yet. Each is removed from here as its unit lands.
#include "lurai.h"

namespace lura {

void open_settings_file(Lurai&) {}
void settings_reader(Lurai&) {}
void settings_writer(Lurai&) {}
void continue_prompt(Lurai&) {}
void line_editor(Lurai&) {}
void current_data_prompt(Lurai&) {}
void computer_configuration(Lurai&) {}
void printer_configuration(Lurai&) {}
void author_name_and_address(Lurai&) {}
void item_name_selection(Lurai&) {}
void publisher_categories_editor(Lurai&) {}
void data_file_initialization(Lurai& lurai) { program_end(lurai); }

}  // namespace lura
