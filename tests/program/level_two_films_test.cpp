// The second level played headless from New Game's parameters by scripted player
// orders until its script ends the game: the force sent at the enemy's captain cuts
// him down and wins, the healer mending his column as it goes; a force that stays in
// the woods lets his column reach the camp and loses, while its scouts ride through
// the woods and the bowmen of the northern woods spread round it, and the village's
// watchmen leave as the reinforcements arrive, each with its effect; a force marched on
// the camp is seen by the lookouts, and the standing stones bring in two waves one
// after the other, and meets every kind of action the script holds. Each game's film replays to the same end, the
// simulation's state checksum (the leader's, followers', pursuers', platoons' and knot's
// records with it) equal at every tick, also with the sound switched off. The level won
// by its player's word ends its film at the win, and the film's replay stops there.
#include "level_films.h"

#include "cseries/string_utilities.h"
#include "interface/game_dialogs.h"
#include "program/main_loop.h"
#include "program/postgame_report_flow.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

#include <set>

using namespace film_test;

namespace {

constexpr int16 captain_identifier = 2101;

// Six times a second the whole force is sent at the captain.
void strike_at_the_captain(int32 update)
{
    if (update % 5 != 0 || get_game_data()->phase == _phase_pregame)
        return;
    const std::vector<int16> own = team_units(0, true);
    int16 identifier = captain_identifier, captain;
    if (own.empty() || monster_identifiers_to_indices(&identifier, &captain, 1) != 1)
        return;
    const uint8 data[2] = {};
    send_attack_command(NONE, data, int16(min_of<size_t>(own.size(), 30)), own.data(), 1, &captain);
}

// No order at all: the force waits in the woods.
void stay_in_the_woods(int32) {}

// Every ten seconds the force is sent up the road to the camp.
void march_on_the_camp(int32 update)
{
    if (update % 300 != 0 || get_game_data()->phase == _phase_pregame)
        return;
    const std::vector<int16> own = team_units(0, true);
    if (own.empty())
        return;
    const world_point2d camp = {100 * 512, 64 * 512};
    const uint8 data[8] = {};
    send_movement_command(NONE, data, int16(min_of<size_t>(own.size(), 30)), own.data(), 1, &camp);
}

// The procedures of the script's actions that have run: an action activated and run
// since, or a threshold set-up that has made its groups (it runs as a group's state,
// triggered, never activated).
std::set<uint32> procedures_run;

void watch_the_procedures()
{
    for (int16 i = 0; i < get_map_action_array()->high_water; ++i) {
        const map_action *a = get_map_action(i);
        if (!a)
            continue;
        const bool ran = (a->flags & _map_action_has_been_activated) && !(a->flags & _map_action_activated_since_execution);
        if (ran || (a->type == four_cc("spup") && find_action_parameter(nullptr, i, _search_own_only | _search_include_empty,
                                                                         four_cc("chil"), _parameter_action_identifier)))
            procedures_run.insert(a->type);
    }
}

// The first tick at which each of the script's events was seen, NONE before.
struct waystone_events {
    int32 first_wave = NONE, second_wave = NONE, healer_mends = NONE, flankers_move = NONE, scouts_ride = NONE;
    // A watchman of the village gone out of play; the first reinforcement arriving (out
    // of play while its fading copy fades in), then in play.
    int32 watchman_leaves = NONE, reinforcement_arrives = NONE, reinforcement_in = NONE;
};
waystone_events events;

const monster_data *unit_of(int16 identifier)
{
    int16 index;
    return monster_identifiers_to_indices(&identifier, &index, 1) == 1 ? get_monster_data(index) : nullptr;
}

void watch_the_waystones()
{
    const monster_data *first = unit_of(2401), *second = unit_of(2413), *healer = unit_of(2451),
                       *flanker = unit_of(2441), *scout = unit_of(2500);
    note_first(events.first_wave, first && !(first->flags & _monster_out_of_play));
    note_first(events.second_wave, second && !(second->flags & _monster_out_of_play));
    const monster_data *patient = healer && healer->target != NONE ? get_monster_data(healer->target) : nullptr;
    note_first(events.healer_mends, patient && patient->team == healer->team);
    note_first(events.flankers_move, flanker && flanker->path_point_count > 0);
    const object_data *body = scout ? get_object_data(scout->body) : nullptr;
    note_first(events.scouts_ride, body && body->position.x > 60 * 512);
    const monster_data *reinforcement = unit_of(2300);
    bool watchman_gone = false;
    for (int16 identifier = 2131; identifier < 2131 + 2 * 6; identifier += 2)
        if (const monster_data *w = unit_of(identifier); w && (w->flags & _monster_out_of_play))
            watchman_gone = true;
    note_first(events.watchman_leaves, watchman_gone);
    note_first(events.reinforcement_arrives, reinforcement && (reinforcement->flags & _monster_out_of_play) &&
                                                 (reinforcement->flags & _monster_celebrated));
    note_first(events.reinforcement_in, reinforcement && !(reinforcement->flags & _monster_out_of_play));
}

struct level_two_films : level_films {
    level_two_films() { level = four_cc("02lv"); }
};

} // namespace

// (The strike wins 29 of 30 games from New Game with seeds 7919 x 1 to 30; the film is
// of the second.)
TEST_F(level_two_films, TheForceSentAtTheCaptainWinsAndTheFilmReplaysTheVictory)
{
    events = {};
    watch_tick = watch_the_waystones;
    const game_end recorded = record(strike_at_the_captain, 7919 * 2);
    watch_tick = nullptr;
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    EXPECT_EQ(recorded.winning_team, 0);
    EXPECT_NE(events.healer_mends, NONE) << "the healer mended none of the column";
    EXPECT_EQ(events.first_wave, NONE) << "the lookouts saw a force that never came near the camp";
    expect_film_replays(recorded);
}

TEST_F(level_two_films, AForceThatStaysInTheWoodsLetsTheColumnReachTheCampAndTheFilmReplaysTheDefeat)
{
    events = {};
    watch_tick = watch_the_waystones;
    const game_end recorded = record(stay_in_the_woods);
    watch_tick = nullptr;
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    EXPECT_EQ(recorded.winning_team, 1);
    // The northern bowmen spreading round it pick off some from the wood's edge, and
    // its halberdiers strike back at those who come within reach; the force itself
    // never goes out to fight, and most of it (with the reinforcements) is left.
    EXPECT_GE(recorded.survivors[0], 6u) << "the force did not stay out of the fight";
    EXPECT_NE(events.scouts_ride, NONE) << "the scouts stayed where they were";
    EXPECT_NE(events.flankers_move, NONE) << "the northern bowmen did not spread round the force";
    // Three minutes in, the watchmen leave the village and the reinforcements come,
    // each shown arriving before it is in play.
    EXPECT_NE(events.watchman_leaves, NONE) << "no watchman left the village";
    ASSERT_NE(events.reinforcement_arrives, NONE) << "the reinforcements came without their arrival";
    EXPECT_LT(events.watchman_leaves, events.reinforcement_arrives);
    EXPECT_GT(events.reinforcement_in, events.reinforcement_arrives);
    expect_film_replays(recorded);
}

TEST_F(level_two_films, AForceMarchedOnTheCampIsSeenAndTheStonesBringTwoWavesAndTheFilmReplaysTheEnd)
{
    events = {};
    watch_tick = watch_the_waystones;
    const game_end recorded = record(march_on_the_camp);
    watch_tick = nullptr;
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    ASSERT_NE(events.first_wave, NONE) << "the stones brought no wave";
    ASSERT_NE(events.second_wave, NONE) << "the stones brought one wave only";
    // The second wave comes only once the first has left the ring.
    EXPECT_GT(events.second_wave, events.first_wave);
    expect_film_replays(recorded);
}

// The force marched on the camp meets every kind of action the script holds: the music
// and the mill at the battle's start, the foragers, the tower guard, the camp's alarm
// (the lookouts' run, the wider watch, the stones' turn and bare ring, the slingers'
// sally, the foragers scattering), the second wave's melee and, three minutes in, the
// reinforcements coming beside the force. Its film, played with the sound switched off
// (which cannot be switched on again in the process), gives the same state at every tick.
TEST_F(level_two_films, EveryKindOfScriptedActionRunsAndTheFilmReplaysWithoutSoundOwnProcess)
{
    procedures_run.clear();
    watch_tick = watch_the_procedures;
    const game_end recorded = record(march_on_the_camp);
    watch_tick = nullptr;
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    for (const tag code : {four_cc("anim"), four_cc("cdau"), four_cc("mean"), four_cc("wand"), four_cc("mece"),
                           four_cc("mele"), four_cc("suic"), four_cc("moef"), four_cc("moma"), four_cc("obco"),
                           four_cc("pick"), four_cc("rout"), four_cc("mung"), four_cc("spup"), four_cc("plan")})
        EXPECT_TRUE(procedures_run.count(code)) << "no '" << tag_to_string(code) << "' action ran";
    set_sound_switched_off();
    expect_film_replays(recorded);
}

// The last level won at about 2:50 by its player's word, as the level-end keys win it
// (no order in the film decides it): the program ends the game on the way to the
// level's end, and the film ends at the tick of the win. Played back through the
// program's own flow, the replay stands still there and returns to the films: the
// world never runs on past the win without the orders that were never given.
TEST_F(level_two_films, AWonLastLevelsFilmEndsAtTheTickOfTheWin)
{
    new_game_parameters parameters = new_game(0x5EED1);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    game_data_record &g = *get_game_data();
    request_game_state(NONE);
    constexpr int32 win_at = 30 * 170;
    for (int32 update = 0; g.game_time < longest_game && get_requested_game_state() != _state_level_finished;
         ++update) {
        if (g.game_time >= win_at && !(g.flags & _game_over)) {
            g.winning_team = 0;
            end_game();
            g.end_reason = 1;
        }
        g.speed_index = int16(number_of_speeds - 1);
        update_world(1);
    }
    ASSERT_EQ(get_requested_game_state(), _state_level_finished) << "the level never ended";
    EXPECT_EQ(get_game_outcome(), 1) << "won";
    const int32 won_at = g.game_time;
    // The level-end state disposes of the game, which ends the film.
    request_game_state(NONE);
    EXPECT_EQ(dispose_current_map(), 0);
    const uint32 film = find_working_film();
    ASSERT_NE(film, uint32(NONE));
    recording_header header;
    ASSERT_TRUE(read_film_header(film, &header));
    EXPECT_EQ(int32(header.end_time), won_at) << "the film's end";

    new_game_parameters played;
    ASSERT_TRUE(open_film(get_tag_subgroup(film), &played, true));
    dispose_current_map();
    *get_new_game_parameters() = played;
    ASSERT_TRUE(initialize_vask_for_new_map(&played));
    reset_postgame_report_flow();
    const uint16 state = g.game_state;
    g.game_state = _state_game_in_progress;
    // Each pass of the main loop: the world, then the replay's end. A replay that stands
    // still at the win without returning to the films would loop for ever: the passes
    // are bounded (many more than a replay run to the win and a minute past it needs).
    const int32 most_passes = 8 * (won_at + 30 * 60);
    int32 passes = 0;
    for (; passes < most_passes && g.game_time <= won_at + 30 * 60 &&
           get_requested_game_state() != _state_main_menu;
         ++passes) {
        g.speed_index = int16(number_of_speeds - 1);
        update_world(1);
        update_postgame_report_flow();
    }
    EXPECT_LT(passes, most_passes) << "the replay stood still at " << g.game_time
                                   << " ticks and never returned to the films";
    EXPECT_EQ(get_requested_game_state(), _state_main_menu) << "the replay never returned to the films";
    EXPECT_EQ(g.game_time, won_at) << "the replay ran on past the win";
    g.game_state = state;
    request_game_state(NONE);
    reset_postgame_report_flow();
    dispose_current_map();
}
