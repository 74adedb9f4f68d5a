// Films in a scratch per-user folder over the sample data: the recorder and the
// player started, the world clock with the simulation's stand-in handlers (which take
// commands at their tick and draw the synchronised generator once per command), the
// log captured, and small builders of commands and parameters.
#pragma once

#include "shell/shell_test_folder.h"
#include "support/level_modules.h"

#include "cseries/machine.h"
#include "cseries/world_math.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "interface/interface.h"
#include "render/shading_tables.h"
#include "render/observer.h"
#include "render/render.h"
#include "shell/commands.h"
#include "program/film_choosers.h"
#include "program/main_loop.h"
#include "program/program_tables.h"
#include "program/sound_hooks.h"
#include "program/world_hooks.h"
#include "shell/new_game_parameters.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "sound/sound_definitions.h"
#include "sound/sound_sources.h"
#include "tag_files/local_tags.h"
#include "tag_files/string_definitions.h"
#include "world/connectors.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/local_physics.h"
#include "world/markers.h"
#include "world/media.h"
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace film_test {

using namespace vask;

using bytes = std::vector<uint8>;

inline bytes make_command(int16 type, int32 payload_size, uint8 fill = 0x5A)
{
    bytes command(size_t(command_header_size + payload_size));
    command_cursor cursor;
    start_command(&cursor, command.data(), int32(command.size()), type);
    const bytes payload(size_t(payload_size), fill);
    if (payload_size > 0)
        append_command_data(&cursor, payload_size, payload.data());
    return command;
}

inline bytes stamped(bytes command, int32 time)
{
    set_command_time(command.data(), time);
    set_command_player(command.data(), 0);
    return command;
}

// For the program's own tables: the modules every level's set-up reaches, started
// once, and, when a name is given, an empty mesh tag of that name in the per-user
// folder (which a set-up refuses as damaged).
inline void start_modules_of_program_tables(const char *mesh_name = "tst1")
{
    start_level_modules_once();
    if (mesh_name)
        new_local_tag(four_cc("mesh"), mesh_name, 1);
}

// The sample data's first level, on which the program's own tables set up games.
constexpr tag sample_level = four_cc("01lv");

inline new_game_parameters level_parameters(int16 type, tag map_tag = four_cc("tst1"), uint32 seed = 0x1234567)
{
    return one_player_game(type, map_tag, seed);
}

// A game on the level (the sample level unless named) with both of its armies: the
// local player leads team 0 and a computer player team 1.
inline new_game_parameters two_army_parameters(int16 type, uint32 seed = 0x1234567, tag level = sample_level)
{
    return two_army_game(type, level, seed);
}

// Every byte of a tag.
inline bytes tag_bytes(uint32 identifier)
{
    bytes data(size_t(get_tag_size(identifier)));
    if (!data.empty()) {
        EXPECT_TRUE(tag_file_read(identifier, 0, int32(data.size()), data.data()));
    }
    return data;
}

inline uint32 read_u32(const bytes &data, size_t offset)
{
    return (uint32(data[offset]) << 24) | (uint32(data[offset + 1]) << 16) | (uint32(data[offset + 2]) << 8) |
           uint32(data[offset + 3]);
}

inline uint16 read_u16(const bytes &data, size_t offset) { return uint16((data[offset] << 8) | data[offset + 1]); }

inline void write_u16(bytes &data, size_t offset, uint16 value)
{
    data[offset] = uint8(value >> 8);
    data[offset + 1] = uint8(value);
}

inline void write_u32(bytes &data, size_t offset, uint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + size_t(i)] = uint8(value >> (24 - 8 * i));
}

struct stored_block {
    uint32 flags;
    bytes commands;
    uint16 command_count;
};

// The blocks of a stored film from its first-block offset on.
inline std::vector<stored_block> film_blocks(const bytes &film)
{
    std::vector<stored_block> blocks;
    size_t position = read_u32(film, 4);
    while (position + 8 <= film.size()) {
        stored_block block;
        block.flags = read_u32(film, position);
        const uint16 count = read_u16(film, position + 4);
        block.command_count = read_u16(film, position + 6);
        block.commands.assign(film.begin() + long(position + 8), film.begin() + long(position + 8 + count));
        blocks.push_back(block);
        position += 8 + count;
    }
    return blocks;
}

// A file this build's later steps take from its tests: the fuzz targets' seeds
// (build/<kind>/fuzz-seeds/<target>/) and the films every build replays
// (build/<kind>/films/, scripts/determinism).
inline void leave_build_file(const char *folder, const char *name, const bytes &data)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = fs::path(VASK_TEST_DATA_DIR).parent_path() / folder;
    fs::create_directories(path, error);
    if (!error)
        std::ofstream(path / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()), std::streamsize(data.size()));
}

// The film just recorded, left for the replays of every build (scripts/determinism).
inline void leave_working_film(const char *name)
{
    const uint32 film = find_working_film();
    if (film != uint32(NONE))
        leave_build_file("films", name, tag_bytes(film));
}

// A new local tag of the group holding exactly these bytes.
inline tag write_tag(tag group, const char *name, const bytes &data)
{
    uint32 identifier = new_local_tag(group, name, recording_version);
    EXPECT_NE(identifier, uint32(NONE));
    if (identifier == uint32(NONE))
        return tag(NONE);
    if (!data.empty()) {
        EXPECT_TRUE(tag_file_write(&identifier, 0, int32(data.size()), data.data()));
    }
    EXPECT_TRUE(finish_local_tag(identifier));
    return get_tag_subgroup(identifier);
}

class film_folder : public shell_test::shell_folder {
protected:
    FILE *log = nullptr;

    void SetUp() override
    {
        shell_test::shell_folder::SetUp();
        log = std::tmpfile();
        set_log_stream(log);
        initialize_recording();
        get_recording_hooks() = recording_hooks{};
        register_upward_hooks();
        world_clock_hooks clock = {};
        clock.execute_commands_for_tick = execute_commands_for_tick;
        clock.send_sync_check_command = send_sync_check_command;
        get_world_clock_hooks() = clock;
        reset_world_tick_updates();
        set_restoring_saved_game(false);
        // A film carries the units an earlier game left to the next (section 2, which
        // moves its blocks): none are left from another test.
        clear_monster_initializers();
    }

    void TearDown() override
    {
        finish_recording();
        clear_monster_initializers();
        get_world_clock_hooks() = world_clock_hooks{};
        get_recording_hooks() = recording_hooks{};
        register_upward_hooks();
        set_log_stream(stderr);
        std::fclose(log);
        shell_test::shell_folder::TearDown();
    }

    // What the log said since the last call.
    std::string logged()
    {
        std::fflush(log);
        std::string text;
        std::rewind(log);
        int c;
        while ((c = std::fgetc(log)) != EOF)
            text.push_back(char(c));
        std::fclose(log);
        log = std::tmpfile();
        set_log_stream(log);
        return text;
    }

    // A game in progress of the type, with its working film started.
    void start_game(const new_game_parameters &parameters)
    {
        *get_new_game_parameters() = parameters;
        seed_game_random(parameters.random_seed);
        initialize_game_data_for_new_map(&parameters);
        reset_command_queues();
        start_recording(&parameters);
    }

    // Plays the film of that subgroup as a new map would: opened, the map disposed, set up.
    bool begin_playback(tag subgroup, bool is_film, new_game_parameters *parameters)
    {
        if (!open_film(subgroup, parameters, is_film))
            return false;
        dispose_recording_for_map();
        *get_new_game_parameters() = *parameters;
        seed_game_random(parameters->random_seed);
        initialize_game_data_for_new_map(parameters);
        reset_command_queues();
        return true;
    }

    // Every command on the incoming queue, whatever its time.
    static std::vector<bytes> incoming_commands()
    {
        std::vector<bytes> commands;
        while (const void *command = dequeue_incoming_command(latest_command_time)) {
            const uint8 *p = static_cast<const uint8 *>(command);
            commands.emplace_back(p, p + command_size(command));
        }
        return commands;
    }
};

// Games set up by the program's own tables over the sample data: the map a test
// starts is disposed after it, and the screen state it set is put back.
class program_tables_folder : public film_folder {
protected:
    screen_state saved_screen = {};

    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables(nullptr);
        get_recording_hooks() = recording_hooks{};
        register_upward_hooks();
        saved_screen = *get_screen_state();
    }

    void TearDown() override
    {
        dispose_current_map();
        *get_screen_state() = saved_screen;
        film_folder::TearDown();
    }
};

// A team's units as monster indices: all of them, or only those still in play.
inline std::vector<int16> team_units(int16 team, bool in_play_only = false)
{
    std::vector<int16> units;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i);
            m && m->team == team && !(in_play_only && (m->flags & _monster_out_of_play)))
            units.push_back(i);
    return units;
}

// Where a unit's body stands on the ground.
inline world_point2d body_position(int16 monster)
{
    const object_data *body = get_object_data(get_monster_data(monster)->body);
    return {body->position.x, body->position.y};
}

// Every one of our units sent at the enemy in groups of 30, each group given the 30
// enemies across from it to share out.
inline bool send_units_at_enemy(const std::vector<int16> &ours, const std::vector<int16> &theirs)
{
    const uint8 flags[2] = {};
    for (size_t first = 0; first < ours.size(); first += maximum_command_monsters) {
        const int16 count = int16(min_of(ours.size() - first, size_t(maximum_command_monsters)));
        std::vector<int16> targets;
        for (int16 k = 0; k < maximum_command_monsters; ++k)
            targets.push_back(theirs[(first + size_t(k)) % theirs.size()]);
        if (!send_attack_command(NONE, flags, count, &ours[first], int16(targets.size()), targets.data()))
            return false;
    }
    return true;
}

// A trace indexed by game time: the value kept as the current tick's entry.
inline void keep_for_tick(std::vector<uint32> &trace, uint32 value)
{
    const size_t time = size_t(get_game_data()->game_time);
    if (trace.size() <= time)
        trace.resize(time + 1);
    trace[time] = value;
}

// The first tick from `from` up to `end` at which two traces indexed by game time
// differ, NONE when they agree throughout.
inline int32 first_differing_tick(const std::vector<uint32> &a, const std::vector<uint32> &b, int32 end,
                                  int32 from = 0)
{
    for (int32 tick = from; tick < end; ++tick)
        if (a[size_t(tick)] != b[size_t(tick)])
            return tick;
    return NONE;
}

// Games set up by the program's own tables over the sample data, with `trace` run
// after the last update of every world tick (the model animations) to look at the
// tick's end.
template <void (*trace)()>
class traced_program_tables : public film_folder {
protected:
    static inline world_tick_procedure wrapped_update = nullptr;

    void SetUp() override
    {
        film_folder::SetUp();
        register_vask_tables();
        start_modules_of_program_tables(nullptr);
        wrapped_update = get_world_tick_update(_update_model_animations);
        set_world_tick_update(_update_model_animations, [] {
            if (wrapped_update)
                wrapped_update();
            trace();
        });
        get_recording_hooks() = recording_hooks{};
        register_upward_hooks();
    }

    void TearDown() override
    {
        set_world_tick_update(_update_model_animations, wrapped_update);
        film_folder::TearDown();
    }
};

} // namespace film_test
