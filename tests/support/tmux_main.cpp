// The main of the tests that run the real programs in tmux: where tmux is
// missing they are skipped, saying why, instead of failing one by one.
#include <gtest/gtest.h>

#include "tests/support/tmux_session.h"

namespace {

class TmuxRequired : public testing::Environment {
  public:
    void SetUp() override {
        if (!lura::test::tmux_installed()) {
            GTEST_SKIP() << "tmux is not installed: the tests in a real terminal are skipped";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new TmuxRequired);
    return RUN_ALL_TESTS();
}
