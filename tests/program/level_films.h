// A campaign level played headless from New Game's parameters by scripted player
// orders, at the fastest speed, until its script ends the game; and its film played
// back to the same end, the canonical state's checksum (the map actions' records and
// parameters with it) equal at every tick.
#pragma once

#include "film_fixture.h"

#include "map_actions/map_actions.h"
#include "program/level_chooser.h"
#include "program/program_tables.h"
#include "program/state_trace.h"
#include "simulation/monster_initializers.h"

#include <cstring>
#include <vector>

namespace film_test {

struct game_end {
    int32 over_at = NONE;            // the game time at which the game was over
    int16 winning_team = NONE;
    int16 end_reason = 0;
    size_t survivors[2] = {};          // each side's units in play when the game was over
    std::vector<uint32> tick_states;   // the canonical state's checksum after each tick
};

inline game_end *current_end = nullptr;
// What a test watches of the game after each tick, none by default.
inline void (*watch_tick)() = nullptr;

// The flags of the level script's action of that name, 0 when it has none.
inline uint32 script_action_flags(const char *name)
{
    for (int16 i = 0; i < get_map_action_array()->high_water; ++i)
        if (const map_action *a = get_map_action(i); a && std::strcmp(get_map_action_name(i), name) == 0)
            return a->flags;
    return 0;
}

// Notes the game time at which something was first seen.
inline void note_first(int32 &when, bool seen)
{
    if (seen && when == NONE)
        when = get_game_data()->game_time;
}

// After the last update of every tick: the state once the tick is done.
inline void trace_game_end()
{
    if (!current_end)
        return;
    if (watch_tick)
        watch_tick();
    const game_data_record &g = *get_game_data();
    keep_for_tick(current_end->tick_states, canonical_state_checksum());
    if ((g.flags & _game_over) && current_end->over_at == NONE) {
        current_end->over_at = g.game_time;
        current_end->winning_team = g.winning_team;
        current_end->end_reason = g.end_reason;
        for (int16 team = 0; team < 2; ++team)
            current_end->survivors[team] = team_units(team, true).size();
    }
}

// The player's orders, given before each update (the update's number).
using order_script = void (*)(int32 update);

// Six times a second the whole army is sent at the enemy, each unit at all of them
// (the first 30 of each side).
inline void attack_the_enemy(int32 update)
{
    if (update % 5 != 0)
        return;
    const std::vector<int16> own = team_units(0, true), enemy = team_units(1, true);
    if (own.empty() || enemy.empty())
        return;
    const uint8 data[2] = {};
    send_attack_command(NONE, data, int16(min_of<size_t>(own.size(), 30)), own.data(),
                        int16(min_of<size_t>(enemy.size(), 30)), enemy.data());
}

struct level_films : traced_program_tables<trace_game_end> {
    static constexpr int32 longest_game = 30 * 60 * 20;
    tag level = sample_level;

    void TearDown() override
    {
        current_end = nullptr;
        watch_tick = nullptr;
        // A level that ran to the end of its postgame kept its survivors as veterans
        // for the next level: they are not left to the next test's games.
        clear_monster_initializers();
        traced_program_tables::TearDown();
    }

    // New Game's parameters for the level, with a fixed seed.
    new_game_parameters new_game(uint32 seed) const
    {
        new_game_parameters parameters;
        EXPECT_TRUE(new_game_parameters_for_level(&parameters, level));
        parameters.random_seed = seed;
        parameters.team_setup_seed = 0x77;
        return parameters;
    }

    // Plays from New Game at the fastest speed, the orders given each update, until
    // the game is over and a few seconds beyond.
    game_end record(order_script orders, uint32 seed = 0x5EED1)
    {
        game_end end;
        current_end = &end;
        new_game_parameters parameters = new_game(seed);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < longest_game && (end.over_at == NONE || g.game_time < end.over_at + 90);
             ++update) {
            orders(update);
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
        EXPECT_EQ(dispose_current_map(), 0);
        current_end = nullptr;
        return end;
    }

    game_end play(tag film, int32 until)
    {
        game_end end;
        current_end = &end;
        new_game_parameters parameters;
        EXPECT_TRUE(open_film(film, &parameters, true));
        dispose_current_map();
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < until && update < 4 * longest_game; ++update) {
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
        dispose_current_map();
        current_end = nullptr;
        return end;
    }

    static void expect_same_end(const game_end &recorded, const game_end &played)
    {
        EXPECT_EQ(played.over_at, recorded.over_at);
        EXPECT_EQ(played.winning_team, recorded.winning_team);
        EXPECT_EQ(played.end_reason, recorded.end_reason);
        const int32 ticks = recorded.over_at + 1;
        ASSERT_GE(played.tick_states.size(), size_t(ticks));
        EXPECT_EQ(first_differing_tick(played.tick_states, recorded.tick_states, ticks), NONE)
            << "the simulation's states part at this tick";
    }

    // The recorded game's film played back to a second beyond its end: the same end.
    void expect_film_replays(const game_end &recorded)
    {
        expect_same_end(recorded, play(get_tag_subgroup(find_working_film()), recorded.over_at + 30));
    }
};

} // namespace film_test
