// The modules every level's set-up reaches (collections, fonts, string lists, the
// interface appearance, the terrain with its ambient sound and sound sources (the
// units' frames name sounds), media, markers, the models the levels' markers place
// and the wind their meshes name, the scenery and fences they place, fire, lightning,
// shock waves and the world's effects), started once a process as the program's start-up starts
// them: for the film tests and the benchmarks on the sample data.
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
}
