// The modules every level's set-up reaches (collections, fonts, string lists, the
// interface appearance, the terrain with its ambient sound and sound sources (the
// units' frames name sounds), media, markers, the models the levels' markers place
// and the wind their meshes name, the scenery and fences they place, fire, lightning,
// shock waves, the model effects and the world's effects), started once a process as the program's
// start-up starts them, and the parameters of a game with both of a level's armies:
// for the film tests and the benchmarks on the sample data.
#pragma once

#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/shading_tables.h"
#include "shell/new_game_parameters.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/string_definitions.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"

inline void start_level_modules_once()
{
    using namespace vask;
    static bool started = false;
    if (started)
        return;
    started = true;
    register_shading_table_builders();
    initialize_shapes();
    initialize_string_definitions();
    initialize_fonts();
    initialize_interface();
    if (!sine_table)
        initialize_world_math();
    initialize_mesh();
    allocate_media_definitions();
    initialize_markers();
    register_world_hooks();
    initialize_sound_definitions();
    initialize_sound_sources();
    register_sound_hooks();
    initialize_render();
    initialize_observer();
    initialize_models();
    initialize_model_animations();
    initialize_wind();
    initialize_scenery();
    initialize_connectors();
    initialize_lightning();
    initialize_mesh_effects();
    initialize_fire_cells();
    initialize_local_physics();
    initialize_particle_systems();
    initialize_model_effects();
}

// A game of the type on the level with no time limit and one player, the local one,
// leading team 0. The defaults cover the header only: the player entries start cleared.
inline vask::new_game_parameters one_player_game(vask::int16 type, vask::tag level, vask::uint32 seed)
{
    using namespace vask;
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, type, level);
    parameters.time_limit = 0;
    parameters.random_seed = seed;
    parameters.local_player_index = 0;
    parameters.player_count = 1;
    return parameters;
}

// A game of the type on the level with both of its armies and no time limit: the local
// player leads team 0 and a computer player team 1.
inline vask::new_game_parameters two_army_game(vask::int16 type, vask::tag level, vask::uint32 seed)
{
    using namespace vask;
    new_game_parameters parameters = one_player_game(type, level, seed);
    parameters.player_count = 2;
    for (int16 i = 0; i < 2; ++i) {
        player_entry &entry = parameters.players[i];
        entry = {};
        entry.desired_team = i;
        entry.computer = i;
        entry.captain_identifier = NONE;
        entry.player_identifier = 1 + i;
    }
    return parameters;
}
