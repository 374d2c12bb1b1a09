#include "console/screen/terminal_restore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace lura {
namespace {

// A signal that gives the terminal back while the watcher thread draws
// waits for the frame, so that no frame's bytes follow the way out.
TEST(TerminalRestoreDeathTest, AnEndingSignalWaitsForTheWatchersFrame) {
    // Forked, not run again: the child writes into this test's pipe.
    GTEST_FLAG_SET(death_test_style, "fast");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    EXPECT_EXIT(
        {
            TerminalModes modes;
            modes.tty_in = out[0];
            modes.tty_out = out[1];
            modes.leave_sequence = "<left>";
            TerminalRestore restore(modes);
            restore.install_signal_handlers();
            restore.take_over();
            modes.watcher_drawing = true;
            std::thread watcher([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                write_all(out[1], "<frame>", 7);
                modes.watcher_drawing = false;
                std::this_thread::sleep_for(std::chrono::seconds(5));
            });
            raise(SIGTERM);
            watcher.join();
        },
        testing::KilledBySignal(SIGTERM), "");
    close(out[1]);
    std::string written;
    char buffer[64];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
    close(out[0]);
    EXPECT_EQ(written, "<frame><left>");
}

}  // namespace
}  // namespace lura
