// What the benchmarks on the sample data start before a level: the tag database over
// the sample data in a scratch working folder (removed at exit) with the program's
// tables, and the modules every map set-up reaches, started as the program's
// start-up starts them.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "program/program_tables.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/shading_tables.h"
#include "shell/commands.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace bench_support {

// The tag database and the program's tables; the log goes nowhere.
inline void start_sample_data_database(const char *name)
{
    static std::string scratch_folder;
    char pattern[] = "/tmp/vask_bench_XXXXXX";
    scratch_folder = mkdtemp(pattern);
    if (chdir(scratch_folder.c_str()) != 0)
        std::abort();
    vask::initialize_error_handling(name);
    vask::set_log_stream(std::fopen("/dev/null", "w"));
    vask::set_file_data_root(VASK_TEST_DATA_DIR);
    vask::initialize_tag_files();
    vask::create_tag_folders();
    vask::reload_plugins();
    vask::load_tag_files(nullptr, 0, vask::NONE);
    vask::allocate_game_data();
    vask::allocate_command_queues();
    vask::initialize_recording();
    vask::register_vask_tables();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(scratch_folder, error);
    });
}

// The database, then the modules a level's set-up reaches.
inline void start_level_modules(const char *name)
{
    using namespace vask;
    start_sample_data_database(name);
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
    initialize_fire_cells();
}

} // namespace bench_support
