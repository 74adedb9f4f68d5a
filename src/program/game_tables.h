// The tables of a game that nothing draws and nobody hears: the start-up of the
// modules the world, the simulation and the map actions need, the world tick's updates
// but the camera's, and every registration through which the shell, the world, the
// simulation and the map actions reach each other. The program registers these first
// and adds what it draws, hears and shows (program_tables.h); the replay tool and a
// headless player register these alone, so that a film plays the same in all of them.
#pragma once

#include "program/program_tables.h"
#include "tag_files/definitions.h"

namespace vask {

// The world's and the simulation's module initialisers from the markers to the model
// animations: a run that the game's start-up and the program's share, in this order.
constexpr int16 number_of_world_startup_steps = 21;
extern const std::array<startup_step, number_of_world_startup_steps> world_startup_steps;

// The game's module initialisers, in the order the program's start-up runs them.
constexpr int16 number_of_game_startup_steps = 31;
extern const std::array<startup_step, number_of_game_startup_steps> game_startup_steps;
// Runs them once.
void initialize_game_modules();

// Registers the game's tables (each entry it does not name keeps its default).
void register_game_tables();
// The films' and saved games' calls into the simulation (the veterans they carry), part
// of the game's tables; the program's upward hooks register them too.
void register_game_recording_hooks();

// The preload list's readers of the game's groups (collections, geometries, models,
// meshes); false for a group it does not read.
bool read_game_preloaded_definition_data(definition_group *group, int16 index);

} // namespace vask
