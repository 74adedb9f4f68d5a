// The input tests share one error state, as the program does: set up once.
#include "cseries/errors.h"

#include <gtest/gtest.h>

namespace {

struct input_test_environment : ::testing::Environment {
    void SetUp() override { vask::initialize_error_handling("input tests"); }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new input_test_environment);

} // namespace
