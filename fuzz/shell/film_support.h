// The film readers' fuzz targets share this: a scratch per-user folder with the tag
// database started in it, the shell's recorder and queues, and a playback that runs
// the world clock itself (whose arithmetic takes the film's ticks), each tick taking
// its commands off the incoming queue and reading each one through as a handler would.
#pragma once

#include "cseries/errors.h"
#include "cseries/files.h"
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace film_fuzz {

inline void start()
{
    static std::string root;
    char pattern[] = "/tmp/vask_fuzz_films_XXXXXX";
    root = mkdtemp(pattern);
    std::filesystem::create_directories(root + "/data/tags");
    if (chdir(root.c_str()) != 0)
        abort();
    vask::initialize_error_handling("fuzz");
    vask::set_log_stream(std::fopen("/dev/null", "w"));
    static std::string data = root + "/data";
    vask::set_file_data_root(data.c_str());
    vask::initialize_tag_files();
    vask::create_tag_folders();
    vask::load_tag_files(nullptr, 0, vask::NONE);
    vask::allocate_game_data();
    vask::allocate_command_queues();
    vask::initialize_recording();
    std::atexit([] {
        std::error_code error;
        std::filesystem::remove_all(root, error);
    });
}

// The bytes as the data of a new local tag of the group; its subgroup, or NONE.
inline vask::tag write_recording(vask::tag group, const uint8_t *data, size_t size)
{
    vask::uint32 identifier = vask::new_local_tag(group, "fuzzed", vask::recording_version);
    if (identifier == vask::uint32(vask::NONE))
        return vask::tag(vask::NONE);
    if (size > 0 && !vask::tag_file_write(&identifier, 0, vask::int32(size), data)) {
        vask::abandon_local_tag(identifier);
        return vask::tag(vask::NONE);
    }
    if (!vask::finish_local_tag(identifier))
        return vask::tag(vask::NONE);
    return vask::get_tag_subgroup(identifier);
}

// The simulation's step of a tick: every command whose tick has come, read through to its end.
inline void execute_commands_for_tick(vask::int32 tick)
{
    while (const void *command = vask::dequeue_incoming_command(tick)) {
        if (!vask::command_is_well_formed(command, vask::command_size(command)))
            abort();   // the reader let a damaged command through
        vask::command_cursor cursor;
        vask::begin_reading_command(&cursor, command);
        const vask::int32 payload = vask::command_size(command) - vask::command_header_size;
        if (payload > 0 && !vask::read_command_data(&cursor, payload))
            abort();
    }
}

// Plays an opened film or saved game for a bounded number of world updates, each of
// up to ticks_per_update ticks.
inline void play(const vask::new_game_parameters &parameters, vask::int16 ticks_per_update)
{
    vask::dispose_recording_for_map();
    vask::reset_command_queues();
    vask::initialize_game_data_for_new_map(&parameters);
    vask::world_clock_procedures clock = {};
    clock.execute_commands_for_tick = execute_commands_for_tick;
    vask::set_world_clock_procedures(&clock);
    vask::set_max_ticks_per_update(ticks_per_update);
    for (int update = 0; update < 64 && !vask::film_playback_done(); ++update)
        vask::update_world(ticks_per_update);
    vask::finish_recording();
    vask::dispose_recording_for_map();
    vask::clear_pending_error();
}

} // namespace film_fuzz
