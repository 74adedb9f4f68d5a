// The program's tests share one error state and the program's upward hooks (as the
// program does): set up once, with the log going to standard error.
#include "cseries/errors.h"
#include "program/program_tables.h"

#include <gtest/gtest.h>

namespace {

struct program_test_environment : ::testing::Environment {
    void SetUp() override
    {
        vask::initialize_error_handling("program tests");
        // The hooks through which the lower subsystems reach the game flow, as the
        // program registers them before anything starts.
        vask::register_upward_hooks();
    }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new program_test_environment);

} // namespace
