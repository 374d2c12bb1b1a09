// The temporary files of a test program on a tmpfs of its own, for the
// matrices that make, sync and delete thousands of files: there a sync
// costs nothing, and no test waits for a disk that others keep busy. Where
// no tmpfs can be mounted the files stay where they are. A program
// registers it once:
//
//     const auto* const in_memory =
//         ::testing::AddGlobalTestEnvironment(new test::TemporaryFilesInMemory);
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace lura::test {

class TemporaryFilesInMemory : public ::testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

  private:
    std::string where_;
    bool mounted_ = false;
};

}  // namespace lura::test
