/*
 * Centres the front-screen name and gives access by number to the seven separate slot members.
 */
#include "formats/settings_file.h"

namespace lura {

// Half the length is rounded down: a name of 9 characters gives 39 - 4 = 35.
int front_screen_column_of(const Text& name) { return 39 - static_cast<int>(name.size()) / 2; }

namespace {

// The slot members in slot order.
constexpr Text CategoryRecord::*slot_members[] = {
    &CategoryRecord::slot_1, &CategoryRecord::slot_2, &CategoryRecord::slot_3,
    &CategoryRecord::slot_4, &CategoryRecord::slot_5, &CategoryRecord::slot_6,
    &CategoryRecord::slot_7,
};

}  // namespace

// Slot 1 is element 0, so 0 or 8 would index outside the array.
Text& CategoryRecord::slot(int number) { return this->*slot_members[number - 1]; }

const Text& CategoryRecord::slot(int number) const { return this->*slot_members[number - 1]; }

}  // namespace lura
