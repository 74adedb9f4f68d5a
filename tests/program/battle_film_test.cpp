// A battle on the first level from New Game's parameters: the local player's army is
// sent against the computer's every second for the first forty seconds, and the game
// runs at the fastest speed until the level's script ends it (or six minutes). Its film replays to the same end (results, tick count, every stored
// checksum and every tick's state), and a game saved mid-battle and restored goes on
// to the same end as the uninterrupted one. The film and the saved game are left in
// the build's fuzz seed folders for the film and saved-game readers, and the film in
// its films folder for the replays of every build (scripts/determinism).
#include "film_fixture.h"
#include "menu_fixture.h"

#include "program/state_trace.h"
#include "program/level_chooser.h"
#include "program/program_tables.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "simulation/monsters.h"

#include <cstring>
#include <map>

using namespace film_test;

namespace {

struct battle_trace {
    std::map<uint32, uint32> checksums;   // checksum tick -> checksum
    std::vector<uint32> tick_states;      // the simulation's state after each tick
    int32 end_time = 0;
    bool over = false;
    bool out_of_sync = false;
    uint32 final_state = 0;
    uint32 final_seed = 0;
    int16 survivors[2] = {};
    int16 starting = 0;                   // both armies' units at the start
    std::vector<uint8> results;           // the 664-byte results record
    int16 winning_team = NONE;
};

battle_trace *current = nullptr;

void trace_tick()
{
    if (!current)
        return;
    const game_data_record &g = *get_game_data();
    keep_for_tick(current->tick_states, canonical_state_checksum());
    if (g.checksum_tick != 0)
        current->checksums[g.checksum_tick] = g.checksum;
}

struct battle_film : traced_program_tables<trace_tick> {
    static constexpr int32 tick_limit = 30 * 60 * 6;   // six minutes of game time at most
    static constexpr int32 orders_until = 30 * 40;     // the attack is renewed every second until then
    static constexpr int32 save_at = orders_until + 150;

    void SetUp() override
    {
        traced_program_tables::SetUp();
        menu_test::answer_dialogs_by_script();
        menu_test::answer_save_name_dialog(_chooser_ok, "Midbattle");
    }

    void TearDown() override
    {
        dispose_current_map();
        current = nullptr;
        menu_test::stop_answering_dialogs();
        traced_program_tables::TearDown();
    }

    // Every living unit of the player's army attacks the enemy's, thirty at a time.
    static void order_the_attack()
    {
        const std::vector<int16> ours = team_units(0, true), theirs = team_units(1, true);
        if (ours.empty() || theirs.empty())
            return;
        const int16 targets = int16(std::min<size_t>(theirs.size(), maximum_command_monsters));
        for (size_t i = 0; i < ours.size(); i += maximum_command_monsters) {
            const int16 count = int16(std::min<size_t>(ours.size() - i, maximum_command_monsters));
            const uint8 flags[2] = {};
            ASSERT_TRUE(send_attack_command(NONE, flags, count, &ours[i], targets, theirs.data()));
        }
    }

    // Runs at the fastest speed until the game is over (or the limit, or the time
    // given); the player who fights renews the attack every second until the orders end.
    static void run(battle_trace &trace, int32 until = tick_limit, bool fight = false)
    {
        game_data_record &g = *get_game_data();
        bool save = fight;
        for (int32 update = 0; g.game_time < until && !(g.flags & _game_over) && update < 4 * tick_limit; ++update) {
            if (fight && update % 30 == 0 && g.game_time < orders_until)
                order_the_attack();
            g.speed_index = number_of_speeds - 1;
            update_world(1);
            trace.out_of_sync = trace.out_of_sync || (g.flags & _game_out_of_sync);
            if (save && g.game_time >= save_at) {
                ASSERT_TRUE(save_game());
                save = false;
            }
        }
    }

    static void finish(battle_trace &trace)
    {
        const game_data_record &g = *get_game_data();
        trace.end_time = g.game_time;
        trace.over = (g.flags & _game_over) != 0;
        trace.final_state = canonical_state_checksum();
        trace.final_seed = game_random_seed();
        trace.survivors[0] = int16(team_units(0, true).size());
        trace.survivors[1] = int16(team_units(1, true).size());
        trace.winning_team = int16(g.winning_team);
        const game_results *results = get_game_results();
        const uint8 *p = reinterpret_cast<const uint8 *>(results);
        trace.results.assign(p, p + sizeof(game_results));
    }

    battle_trace fight(bool save)
    {
        battle_trace trace;
        current = &trace;
        // New Game's parameters for the first level, with fixed seeds (the record starts
        // cleared: the level's set-up fills what it uses and the film stores it whole).
        new_game_parameters parameters = {};
        EXPECT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
        parameters.random_seed = 0x5EED;
        parameters.team_setup_seed = 0x77;
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        trace.starting = int16(team_units(0, true).size() + team_units(1, true).size());
        run(trace, tick_limit, save);
        finish(trace);
        dispose_current_map();
        current = nullptr;
        return trace;
    }

    // A demo game on the first level: both sides are computer players, driven by the
    // attack AI in turn, scored by the kind that ends when a side is wiped out.
    battle_trace demo()
    {
        battle_trace trace;
        current = &trace;
        new_game_parameters parameters = two_army_parameters(_game_type_demo, 0xDE31);
        parameters.players[0].computer = 1;
        parameters.scoring_kind = 0;
        parameters.options &= ~uint32(_game_option_single_player_rules);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        trace.starting = int16(team_units(0, true).size() + team_units(1, true).size());
        run(trace, demo_tick_limit);
        finish(trace);
        dispose_current_map();
        current = nullptr;
        return trace;
    }
    static constexpr int32 demo_tick_limit = 30 * 60 * 8;

    battle_trace replay(tag film, int32 end_time)
    {
        battle_trace trace;
        current = &trace;
        new_game_parameters parameters;
        EXPECT_TRUE(open_film(film, &parameters, true));
        dispose_current_map();
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        run(trace, end_time);
        finish(trace);
        dispose_current_map();
        current = nullptr;
        return trace;
    }

    static void expect_same_end(const battle_trace &expected, const battle_trace &got, int32 from_tick = 0)
    {
        EXPECT_FALSE(got.out_of_sync);
        EXPECT_EQ(got.end_time, expected.end_time);
        EXPECT_EQ(got.over, expected.over);
        EXPECT_EQ(got.final_state, expected.final_state);
        EXPECT_EQ(got.final_seed, expected.final_seed);
        EXPECT_EQ(got.survivors[0], expected.survivors[0]);
        EXPECT_EQ(got.survivors[1], expected.survivors[1]);
        EXPECT_EQ(got.results, expected.results);
        for (const auto &[tick, checksum] : expected.checksums) {
            if (int32(tick) < from_tick)
                continue;
            const auto found = got.checksums.find(tick);
            ASSERT_NE(found, got.checksums.end()) << "no checksum at " << tick;
            EXPECT_EQ(found->second, checksum) << "checksum at " << tick;
        }
        ASSERT_GE(got.tick_states.size(), size_t(expected.end_time));
        EXPECT_EQ(first_differing_tick(got.tick_states, expected.tick_states, expected.end_time, from_tick), NONE)
            << "the states part at this tick";
    }
};

} // namespace

TEST_F(battle_film, ALevelOneBattleFoughtToItsEndReplaysAndRestoresToTheSameEnd)
{
    const battle_trace fought = fight(true);
    EXPECT_FALSE(fought.out_of_sync);
    ASSERT_GT(fought.end_time, save_at);
    // A checksum is stored every 512 ticks: the battle lasts long enough to compare several.
    EXPECT_GE(fought.checksums.size(), 3u);
    // Blows and arrows landed: one army or the other lost units.
    EXPECT_LT(fought.survivors[0] + fought.survivors[1], fought.starting);
    const uint32 film_identifier = find_working_film();
    ASSERT_NE(film_identifier, uint32(NONE));
    const tag film = get_tag_subgroup(film_identifier);
    const bytes film_data = tag_bytes(film_identifier);
    leave_build_file("fuzz-seeds/film", "level_one_battle", film_data);
    leave_build_file("films", "level_one_battle", film_data);
    const uint32 saved_identifier = get_nth_tag_of_group(saved_game_group_tag, 0);
    ASSERT_NE(saved_identifier, uint32(NONE));
    const tag saved = get_tag_subgroup(saved_identifier);
    leave_build_file("fuzz-seeds/saved_game", "level_one_midbattle", tag_bytes(saved_identifier));

    // The saved game restored as the game-state machine does it, then left to run.
    SCOPED_TRACE("the saved game restored");
    battle_trace restored;
    current = &restored;
    new_game_parameters parameters;
    int32 saved_tick = 0;
    ASSERT_TRUE(read_saved_game(saved, &parameters, &saved_tick, nullptr));
    EXPECT_GE(saved_tick, save_at);
    dispose_current_map();
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    set_restoring_saved_game(true);
    EXPECT_TRUE(restore_saved_game());
    EXPECT_EQ(get_game_data()->game_time, saved_tick) << logged();
    EXPECT_EQ(get_recording_state(), _recording_recording);
    run(restored, fought.end_time);
    finish(restored);
    current = nullptr;
    expect_same_end(fought, restored);

    {
        SCOPED_TRACE("the film replayed");
        expect_same_end(fought, replay(film, fought.end_time));
    }
}

TEST_F(battle_film, ADemoGameFoughtByTheAttackAIEndsWithAWinnerAndItsFilmReplaysTheEnd)
{
    const battle_trace fought = demo();
    EXPECT_FALSE(fought.out_of_sync);
    ASSERT_TRUE(fought.over) << "still fighting at " << fought.end_time;
    EXPECT_GT(fought.starting, 0);
    // The scoring pass ended it: one side has no unit left and the other won, or
    // neither has and nobody did.
    EXPECT_TRUE(fought.survivors[0] == 0 || fought.survivors[1] == 0);
    const int16 expected_winner = fought.survivors[0] > 0 ? int16(0) : fought.survivors[1] > 0 ? int16(1) : int16(NONE);
    EXPECT_EQ(fought.winning_team, expected_winner);
    ASSERT_EQ(fought.results.size(), sizeof(game_results));

    const uint32 film_identifier = find_working_film();
    ASSERT_NE(film_identifier, uint32(NONE));
    leave_working_film("level_one_demo");
    const battle_trace replayed = replay(get_tag_subgroup(film_identifier), fought.end_time);
    expect_same_end(fought, replayed);
    EXPECT_EQ(replayed.winning_team, fought.winning_team);
}
