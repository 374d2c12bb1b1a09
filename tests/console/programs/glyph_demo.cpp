// A small console program for the terminal tests: shows every code page 437
// glyph and the colours, then echoes each key as [code.scan] until q, with
// commands for the ways a program can end.
//
// Keys: q ends normally; f raises a run-time error with no trap (the fatal
// error report); a aborts; e calls exit(3); s writes to a page it may not
// touch; p prints a progress line of three steps, the next at each SIGUSR1;
// w does the same and then ends, without reading the keys typed meanwhile;
// b rings the bell. Every
// key is echoed first.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "console/system/system.h"
#include "console/text/runtime_error.h"

namespace {

// Codes the console acts on instead of showing their glyph.
bool is_action_code(int code) {
    switch (code) {
        case 7:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 28:
        case 29:
        case 30:
        case 31:
            return true;
        default:
            return false;
    }
}

void show_glyphs(lura::Console& console) {
    console.print_line("GLYPHS PID " + std::to_string(getpid()));
    for (int row = 0; row < 8; ++row) {
        std::string line;
        for (int code = row * 32; code < row * 32 + 32; ++code) {
            line += is_action_code(code) ? ' ' : static_cast<char>(code);
        }
        console.print_line(line);
    }
}

// One row per background, the sixteen foregrounds as hex digits, then a
// blinking star.
void show_colours(lura::Console& console) {
    for (int background = 0; background < 8; ++background) {
        for (int foreground = 0; foreground < 16; ++foreground) {
            console.set_colours(foreground, background);
            console.print_text(std::string(1, "0123456789ABCDEF"[foreground]));
        }
        console.set_colours(16 + 15, background);
        console.print_text("*");
        console.set_colours(7, 0);
        console.print_line();
    }
}

// Three steps of a progress line; between two, the program waits for a
// SIGUSR1 and for nothing else, so no key wait brings the screen up to date.
void progress(lura::Console& console) {
    sigset_t next_step;
    sigemptyset(&next_step);
    sigaddset(&next_step, SIGUSR1);
    sigprocmask(SIG_BLOCK, &next_step, nullptr);
    for (int step = 1; step <= 3; ++step) {
        console.move_cursor(24, 1);
        console.print_text("STEP " + std::to_string(step) + " ");
        if (step < 3) {
            int signal_number = 0;
            sigwait(&next_step, &signal_number);
        }
    }
}

void run(lura::System& system) {
    lura::Console& console = system.console;
    console.clear_screen();
    show_glyphs(console);
    show_colours(console);
    console.print_line("KEYS:");
    for (;;) {
        // Straight from the backend, so that keys typed ahead are all seen.
        std::optional<lura::Key> key = console.backend().take_key(true);
        if (!key) continue;
        console.print_text("[" + std::to_string(key->code) + "." + std::to_string(key->scan) + "]");
        switch (key->code) {
            case 'q':
                return;
            case 'f':
                lura::raise_error(lura::ErrorCode::device_fault);
            case 'a':
                std::abort();
            case 'e':
                std::exit(3);
            case 's': {
                // A real fault, on a page that may not be touched.
                void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                *static_cast<volatile int*>(page) = 1;
                break;
            }
            case 'p':
                progress(console);
                break;
            case 'w':
                progress(console);
                return;
            case 'b':
                console.print_text("\a");
                break;
            default:
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    return lura::run_on_terminal(
        {"GLYPHS", "glyph_demo", "GLYPHS", "Shows the glyphs and colours of the console.", false},
        {argc, argv}, [](lura::System& system) { return system.run([&] { run(system); }); });
}
