// The registrations a game needs whether it is drawn or not: what the world, the
// simulation and the map actions ask of each other (the terrain and models for the
// simulation's movement and collisions, the markers that make the armies, models,
// scenery and effects, the definitions and damage the world asks the simulation for,
// the map actions' storage in the mesh) and their steps of map set-up and disposal.
// The game tables register them (program/game_tables.h); the program's own
// registrations add what it draws, hears and shows.
#pragma once

#include "shell/world_clock.h"

namespace vask {

// The simulation's calls to the world's terrain, models and markers, the unit marker
// type's procedures and the definitions and damage the world asks of the simulation;
// the wild monsters' map actions and a completed order's report to its map action.
void register_simulation_world_hooks();
// The world's own: the effects' objects and definitions, media and marker types,
// the mesh's map actions and connectors, and the models', scenery's and objects' calls
// into the simulation.
void register_world_game_hooks();
// The world's calls into the simulation's objects (part of register_world_game_hooks;
// the model start-up registers them again).
void register_world_object_hooks();
// The world's and the map actions' steps of map set-up and disposal.
void add_world_map_setup(map_setup_hooks *m);
void add_world_map_dispose(map_dispose_hooks *d);
void add_map_action_map_setup(map_setup_hooks *m);
void add_map_action_map_dispose(map_dispose_hooks *d);

} // namespace vask
