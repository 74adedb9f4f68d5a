// The shell's tests share one error state (as the program does): set up once, with
// the log going to standard error.
#include "cseries/errors.h"

#include <gtest/gtest.h>

namespace {

struct shell_test_environment : ::testing::Environment {
    void SetUp() override { vask::initialize_error_handling("shell tests"); }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new shell_test_environment);

} // namespace
