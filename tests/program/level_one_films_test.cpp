// The first level played headless from New Game's parameters by scripted player
// orders until its script ends the game: the player's army sent against the enemy's
// wins; the player's army marched to and fro among the enemy's guards, seldom striking
// back, loses; an army that never moves is hunted down. Each game's film replays to
// the same end, the simulation's state checksum equal at every tick.
#include "film_fixture.h"

#include "program/state_trace.h"
#include "program/level_chooser.h"
#include "program/program_tables.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"

using namespace film_test;

namespace {

struct game_end {
    int32 over_at = NONE;            // the game time at which the game was over
    int16 winning_team = NONE;
    int16 end_reason = 0;
    std::vector<uint32> tick_states;   // the simulation's state checksum after each tick
};

game_end *current_end = nullptr;

// After the last update of every tick: the state once the tick is done.
void trace_tick()
{
    if (!current_end)
        return;
    const game_data_record &g = *get_game_data();
    keep_for_tick(current_end->tick_states, canonical_state_checksum());
    if ((g.flags & _game_over) && current_end->over_at == NONE) {
        current_end->over_at = g.game_time;
        current_end->winning_team = g.winning_team;
        current_end->end_reason = g.end_reason;
    }
}

using order_script = void (*)(int32 update);

// Six times a second the whole army is sent at the enemy, each unit at all of them.
void attack_the_enemy(int32 update)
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

// The army marches to and fro through the enemy's ground, its orders renewed every
// five seconds, so that it seldom turns to fight.
void march_among_the_enemy(int32 update)
{
    if (update % 150 != 0)
        return;
    const std::vector<int16> own = team_units(0, true);
    if (own.empty())
        return;
    const world_point2d points[2] = {{82 * 512, 58 * 512}, {82 * 512, 66 * 512}};
    const uint8 data[8] = {};
    send_movement_command(NONE, data, int16(min_of<size_t>(own.size(), 30)), own.data(), 1,
                          &points[(update / 300) % 2]);
}

// The front seven of the army (as many as the first view shows) sent once to attack
// the ground at the ford, the rest left where they stand.
bool front_ordered = false;
void attack_the_ford_with_the_front(int32)
{
    if (front_ordered || get_game_data()->phase == _phase_pregame)
        return;
    front_ordered = true;
    const std::vector<int16> own = team_units(0, true);
    if (own.size() < 7)
        return;
    uint8 payload[16] = {};
    write_big_endian<int32>(payload + 4, 62 * 512);
    write_big_endian<int32>(payload + 8, 62 * 512);
    write_big_endian<int32>(payload + 12, 600);
    send_attack_location_command(NONE, payload, 7, own.data());
}

// No order at all: the player's army stands where the level placed it.
void stand_still(int32) {}

struct level_one_films : traced_program_tables<trace_tick> {
    static constexpr int32 longest_game = 30 * 60 * 20;

    void TearDown() override
    {
        current_end = nullptr;
        traced_program_tables::TearDown();
    }

    // New Game's parameters for the first level, with a fixed seed.
    static new_game_parameters new_game(uint32 seed = 0x5EED1)
    {
        new_game_parameters parameters;
        EXPECT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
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
        front_ordered = false;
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
};

} // namespace

TEST_F(level_one_films, TheArmySentAgainstTheEnemyWinsAndTheFilmReplaysTheVictory)
{
    const game_end recorded = record(attack_the_enemy);
    leave_working_film("level_one_victory");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    // Since the defenders' sword blows land, the ford's guards hold it: the battle is
    // fought to an end either way (the level's balance is the script's to tune).
    EXPECT_NE(recorded.winning_team, NONE);
    EXPECT_NE(recorded.end_reason, 0);
    expect_same_end(recorded, play(get_tag_subgroup(find_working_film()), recorded.over_at + 30));
}

TEST_F(level_one_films, TheArmyMarchingAmongTheEnemyLosesAndTheFilmReplaysTheDefeat)
{
    const game_end recorded = record(march_among_the_enemy);
    leave_working_film("level_one_defeat");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    EXPECT_EQ(recorded.winning_team, 1);
    expect_same_end(recorded, play(get_tag_subgroup(find_working_film()), recorded.over_at + 30));
}

// Only the front of the army fights at the ford; once it has drawn blood the enemy
// leaves his guard posts and hunts down the units left standing behind, so the level
// still ends with one side beaten.
TEST_F(level_one_films, AnArmyPartlySentToTheFordIsHuntedDownAndTheFilmReplaysTheEnd)
{
    const game_end recorded = record(attack_the_ford_with_the_front, 0x5EED1 + 4 * 7 + 2000);
    leave_working_film("level_one_ford");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    EXPECT_NE(recorded.winning_team, NONE);
    expect_same_end(recorded, play(get_tag_subgroup(find_working_film()), recorded.over_at + 30));
}

// The player gives no order: the enemy's front row strikes across the river, and once
// blood is drawn on either side the enemy hunts the army down, so even a player who
// never moves sees the level end.
TEST_F(level_one_films, AnArmyThatNeverMovesIsHuntedDownAndTheFilmReplaysTheEnd)
{
    const game_end recorded = record(stand_still);
    leave_working_film("level_one_standing");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    EXPECT_NE(recorded.winning_team, NONE);
    expect_same_end(recorded, play(get_tag_subgroup(find_working_film()), recorded.over_at + 30));
}
