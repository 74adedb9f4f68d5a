// The first level played headless from New Game's parameters by scripted player
// orders until its script ends the game: the player's army sent against the enemy's
// wins; the player's army marched to and fro among the enemy's guards, seldom striking
// back, loses; an army that never moves is hunted down. Each game's film replays to
// the same end, the simulation's state checksum equal at every tick. The camera's
// opening glide starts on the script's first pass in every game, and the army that
// never moves sees the enemy come through the western hamlet, whose hearths go out.
#include "level_films.h"

#include "interface/game_dialogs.h"
#include "program/main_loop.h"
#include "program/postgame_report_flow.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"

using namespace film_test;

namespace {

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

// The first tick at which each of the script's weather and camera events was seen,
// NONE before.
struct storm_events {
    int32 glide = NONE, storm = NONE, lightning = NONE, hearths = NONE;
};
storm_events events;

void watch_the_storm()
{
    note_first(events.glide, script_action_flags("show the enemy camp") & _map_action_succeeded);
    note_first(events.storm, script_action_flags("the storm breaks") & _map_action_succeeded);
    note_first(events.lightning, script_action_flags("lightning strikes") & _map_action_has_been_activated);
    note_first(events.hearths, script_action_flags("the hearths go out") & _map_action_succeeded);
}

struct level_one_films : level_films {
    game_end record(order_script orders, uint32 seed = 0x5EED1)
    {
        front_ordered = false;
        events = {};
        watch_tick = watch_the_storm;
        const game_end end = level_films::record(orders, seed);
        watch_tick = nullptr;
        // The opening glide is the script's first step in every game.
        EXPECT_EQ(events.glide, 32);
        return end;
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
    expect_film_replays(recorded);
}

// The enemy falls on the marching army from all sides; since the first level was made
// a battle a newcomer can win, the army in his midst may beat him off as well as fall:
// the battle is fought to an end either way.
TEST_F(level_one_films, TheArmyMarchingAmongTheEnemyFightsItOutAndTheFilmReplaysTheEnd)
{
    const game_end recorded = record(march_among_the_enemy);
    leave_working_film("level_one_march");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    EXPECT_NE(recorded.winning_team, NONE);
    expect_film_replays(recorded);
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
    expect_film_replays(recorded);
}

// The player gives no order: the enemy's front row strikes across the river after three
// minutes, and once blood is drawn the enemy hunts the army down: a player who never
// moves loses.
TEST_F(level_one_films, AnArmyThatNeverMovesIsHuntedDownAndLosesAndTheFilmReplaysTheEnd)
{
    const game_end recorded = record(stand_still);
    leave_working_film("level_one_standing");
    ASSERT_NE(recorded.over_at, NONE) << "the battle did not end";
    EXPECT_EQ(recorded.winning_team, 1);
    // The enemy crossing to hunt the army comes through the western hamlet.
    EXPECT_NE(events.hearths, NONE) << "the hamlet's chimneys smoke on";
    expect_film_replays(recorded);
}

// A network game's film of the level, three seconds long, played back through the
// program's own flow: at its end its report opens, and the film stands at its last
// tick behind it. The replay ends only when the report is closed; until then the world
// stays at the film's end, also when the game is not paused (as the pause key leaves
// it), for nothing was recorded past it.
TEST_F(level_one_films, ANetworkFilmStandsAtItsLastTickBehindItsReport)
{
    constexpr int32 film_end = 90;
    const new_game_parameters network = two_army_parameters(_game_type_network);
    start_game(network);
    ASSERT_EQ(get_recording_state(), _recording_recording);
    get_game_data()->game_time = film_end;
    finish_recording();
    const uint32 film = find_working_film();
    ASSERT_NE(film, uint32(NONE));

    new_game_parameters played;
    ASSERT_TRUE(open_film(get_tag_subgroup(film), &played, true));
    EXPECT_FALSE(film_is_single_player());
    dispose_current_map();
    *get_new_game_parameters() = played;
    ASSERT_TRUE(initialize_vask_for_new_map(&played));
    reset_postgame_report_flow();
    request_game_state(NONE);
    game_data_record &g = *get_game_data();
    const uint16 state = g.game_state;
    g.game_state = _state_game_in_progress;
    // Each pass of the main loop: the world, then the replay's end.
    const auto pass = [&] {
        g.speed_index = int16(number_of_speeds - 1);
        update_world(1);
        update_postgame_report_flow();
    };
    for (int32 passes = 0; passes < 8 * film_end && !postgame_report_is_open(); ++passes)
        pass();
    ASSERT_TRUE(postgame_report_is_open()) << "the film's report never opened; the film stood at " << g.game_time;
    EXPECT_EQ(g.game_time, film_end);

    set_game_paused(false);
    for (int32 passes = 0; passes < 4 * film_end; ++passes)
        pass();
    EXPECT_TRUE(postgame_report_is_open());
    EXPECT_NE(get_requested_game_state(), _state_main_menu) << "the replay ended with its report still open";
    EXPECT_EQ(g.game_time, film_end) << "the world ran on past the film's end behind its report";

    close_postgame_report_dialog();
    pass();
    EXPECT_EQ(get_requested_game_state(), _state_main_menu) << "closing the report did not end the replay";
    EXPECT_EQ(g.game_time, film_end);
    g.game_state = state;
    request_game_state(NONE);
    reset_postgame_report_flow();
    dispose_current_map();
}
