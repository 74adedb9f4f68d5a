// The world's canonical state, traces and dumps: the parts in their fixed order, each
// written by the modules that own its records.
#include "program/state_trace.h"

#include "cseries/world_math.h"
#include "map_actions/ambient_wildlife_procs.h"
#include "map_actions/map_action_state.h"
#include "shell/world_clock.h"
#include "simulation/simulation_state.h"
#include "world/world_state.h"

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vask {

// The order of the parts, and of the encoders inside each, is part of the result: moving one
// changes the CRCs, and earlier traces no longer compare equal. Ambient life is counted in the
// monsters' part. The game generator's seed closes the last part, so a run that has drawn a
// different number of random values can show up before any record differs.
state_crcs take_state_crcs(FILE *dump)
{
    state_encoder encoder;
    state_encoder *e = &encoder;
    begin_state_encoding(e, dump);
    begin_state_part(e, _state_monsters);
    encode_monster_state(e);
    encode_ambient_life_states(e);
    begin_state_part(e, _state_objects);
    encode_object_state(e);
    begin_state_part(e, _state_projectiles);
    encode_projectile_state(e);
    begin_state_part(e, _state_paths);
    encode_path_state(e);
    begin_state_part(e, _state_players_and_teams);
    encode_player_and_team_state(e);
    begin_state_part(e, _state_map_actions);
    encode_map_action_state(e);
    begin_state_part(e, _state_world_effects);
    encode_world_state(e);
    begin_state_part(e, _state_globals_and_generator);
    encode_game_globals_state(e);
    encode_simulation_globals(e);
    begin_state_element(e, "game random");
    encode_state_field(e, "seed", game_random_seed());
    return finish_state_encoding(e);
}

uint32 canonical_state_checksum() { return take_state_crcs().whole; }

void write_state_trace_header(FILE *trace)
{
    std::fputs("tick whole", trace);
    for (const char *name : state_part_names) {
        std::fputc(' ', trace);
        // Names of more than one word are joined, so that every column is one word.
        for (const char *c = name; *c; ++c)
            std::fputc(*c == ' ' ? '_' : *c, trace);
    }
    std::fputc('\n', trace);
}

void write_state_trace_line(FILE *trace, int32 tick, const state_crcs &crcs)
{
    std::fprintf(trace, "%" PRId32 " %08" PRIx32, tick, crcs.whole);
    for (uint32 part : crcs.parts)
        std::fprintf(trace, " %08" PRIx32, part);
    std::fputc('\n', trace);
}

// A line that does not start with a number is skipped, wherever it stands. The outputs are written
// only once the whole line has been parsed, so a false return leaves them as they were.
bool read_state_trace_line(FILE *trace, int32 *tick, state_crcs *crcs)
{
    // Room for 254 characters and the line feed. A longer line arrives without its line feed and
    // is refused below like a cut one.
    char line[256];
    while (std::fgets(line, sizeof line, trace)) {
        // Only a whole line is read: a process killed as it wrote leaves its last one
        // cut, perhaps inside a CRC, which would read as a parting.
        if (!std::strchr(line, '\n'))
            return false;
        const char *p = line;
        char *end = nullptr;
        const long long t = std::strtoll(p, &end, 10);
        if (end == p)
            continue;   // the header
        p = end;
        uint32 values[1 + number_of_state_parts];
        int n = 0;
        for (; n < 1 + number_of_state_parts; ++n) {
            const unsigned long v = std::strtoul(p, &end, 16);
            if (end == p)
                break;
            values[n] = uint32(v);
            p = end;
        }
        // Too few columns or a tick outside 0 to INT32_MAX means a damaged line; columns beyond
        // the expected ones are not looked at.
        if (n != 1 + number_of_state_parts || t < 0 || t > INT32_MAX)
            return false;
        *tick = int32(t);
        crcs->whole = values[0];
        for (int16 i = 0; i < number_of_state_parts; ++i)
            crcs->parts[i] = values[1 + i];
        return true;
    }
    return false;
}

bool write_state_dump(const char *path, int32 tick)
{
    FILE *file = std::fopen(path, "w");
    if (!file)
        return false;
    std::fprintf(file, "tick %" PRId32 "\n", tick);
    take_state_crcs(file);
    // Closing flushes what is still buffered, so a failure to write that remainder appears only
    // here.
    return std::fclose(file) == 0;
}

// Game data must exist, since the tick is read from it directly. A failed dump leaves dump_written
// false, and another call at the same tick tries again.
void trace_world_tick(state_trace_writer *writer)
{
    const int32 tick = get_game_data()->game_time;
    if (writer->dump_path && !writer->dump_written && tick == writer->dump_tick)
        writer->dump_written = write_state_dump(writer->dump_path, tick);
    if (!writer->trace)
        return;
    writer->last = take_state_crcs();
    write_state_trace_line(writer->trace, tick, writer->last);
}

namespace {

// The wrapper installed by start_state_trace captures nothing, so it reaches its writer and the
// update it wraps through these two variables.
state_trace_writer *active_writer = nullptr;
world_tick_procedure traced_update = nullptr;

} // namespace

// The writer is borrowed, not copied: it must stay alive until stop_state_trace.
void start_state_trace(state_trace_writer *writer)
{
    // An earlier wrapper has to come off first; otherwise it would be saved as traced_update and
    // would call itself without end.
    stop_state_trace();
    active_writer = writer;
    traced_update = get_world_tick_update(_update_model_animations);
    set_world_tick_update(_update_model_animations, [] {
        traced_update();
        trace_world_tick(active_writer);
    });
}

void stop_state_trace()
{
    // Without an active writer there is no saved update, and restoring would put a null procedure
    // in the table.
    if (!active_writer)
        return;
    set_world_tick_update(_update_model_animations, traced_update);
    active_writer = nullptr;
    traced_update = nullptr;
}

} // namespace vask
