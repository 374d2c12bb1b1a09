#include <unistd.h>

#include <iostream>

#include "lura-data/commands/commands.h"
#include "lura-data/output.h"
#include "lura-data/tool.h"

int main(int argc, char** argv) {
    lura::PosixOs os;
    lura::open_standard_descriptors(os);
    lura::CheckedOutput standard_output(STDOUT_FILENO);
    std::ostream out(&standard_output);
    // A message or a question on standard error comes after what was printed.
    std::cerr.tie(&out);
    std::cin.tie(&out);
    lura::Tool tool{os, out, std::cerr};
    int status = lura::run_tool(tool, argc, argv);
    // The standard streams are flushed once more at exit, after `out` is
    // gone: they must not be tied to it then.
    std::cerr.tie(nullptr);
    std::cin.tie(nullptr);
    return status;
}
