// The program's start-up tables: the start-up steps in their fixed order, and the
// registration of every table and hook through which the subsystems below reach the
// program and each other upward. main registers them before anything starts.
#pragma once

#include "cseries/cseries.h"

#include <algorithm>
#include <array>

namespace vask {

// One module initialiser of the start-up, by name.
struct startup_step {
    const char *name;
    void (*procedure)();
};

// Runs of steps joined into one table, in the order given.
template <size_t... sizes>
constexpr std::array<startup_step, (sizes + ...)> join_startup_steps(const std::array<startup_step, sizes> &...runs)
{
    std::array<startup_step, (sizes + ...)> steps{};
    auto next = steps.begin();
    ((next = std::copy(runs.begin(), runs.end(), next)), ...);
    return steps;
}

constexpr int16 number_of_startup_steps = 57;
extern const std::array<startup_step, number_of_startup_steps> vask_startup_steps;

// Runs each step once, in order.
void run_startup_steps(const startup_step *steps, int16 count);
// The start-up: every step of vask_startup_steps.
void initialize_vask();

// The platform layer's hooks in the file layer, registered before the shell starts.
void register_platform_hooks();
// The text layer's tests of double-byte characters and escapes, registered when the
// fonts start (the initialize_fonts step).
void register_text_hooks();

// Registers every table and hook with the subsystems below.
void register_vask_tables();
// The hooks alone through which the subsystems below reach the program's own game
// flow, menus and dialogs (register_vask_tables registers them too).
void register_upward_hooks();

// Every registration that main and the start-up steps make, in their order, with
// nothing started: what the check that no hook is left at its default runs.
void register_every_program_hook();

} // namespace vask
