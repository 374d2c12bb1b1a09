// Temporary: the options not built yet. Each is removed from here as its unit lands.
#include "lurai.h"

namespace lura {

void data_file_initialization(Lurai& lurai) { program_end(lurai); }

}  // namespace lura
