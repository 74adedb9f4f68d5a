/*
 * Runs the world clock with recorders in place of the modules it calls, and checks how many ticks
 * an update runs, in which order the calls come and how the game moves from phase to phase. The
 * fixture installs the recorders, sets default parameters and starts a map; a test then adjusts
 * the game data and calls update_world. Changed parameters take effect only through another start,
 * which also empties the shared list of calls. Ticks need a supply: in single player the clock
 * adds its own, in a network game the update_network_game hook does.
 */
#include "shell/commands.h"
#include "shell/new_game_parameters.h"
#include "shell/world_clock.h"

#include "cseries/world_math.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vask;

namespace {

// Every call the clock makes into the modules above it, in order.
std::vector<std::string> calls;
// Answers for the hooks, kept at file level because the lambdas capture nothing. They are read at
// call time, so a test may change them after start.
int16 local_team_players = 1;
bool local_captain = false;
bool host = true;

void record(const std::string &call) { calls.push_back(call); }

#define RECORDER(name) [] { record(#name); }
// The position is the slot number that SetUp installs each entry under, so the order here must
// match the order of the slots or the first test fails.
const world_tick_procedure recorders[number_of_world_tick_updates] = {
    RECORDER(update_lightning), RECORDER(update_projectiles), RECORDER(update_monsters),
    RECORDER(update_mesh_effects), RECORDER(update_map_actions), RECORDER(update_explosions),
    RECORDER(update_particle_system_state), RECORDER(update_scoring), RECORDER(update_model_effects),
    RECORDER(update_fire_cells), RECORDER(update_mirror_groups),
    RECORDER(choose_automatic_camera_target_if_enabled), RECORDER(update_map_action_camera_if_enabled),
    RECORDER(update_connectors), RECORDER(update_animated_scenery), RECORDER(update_wind),
    RECORDER(update_model_animations),
};

// Starts from an empty table and fills in hooks that record their arguments or answer from the
// variables above. Each call builds a fresh table, so a test can change one entry before
// installing it.
world_clock_hooks make_recording_procedures()
{
    world_clock_hooks p = {};
    p.execute_commands_for_tick = [](int32 tick) { record("execute_commands_for_tick " + std::to_string(tick)); };
    p.send_starting_formation = RECORDER(send_starting_formation);
    p.end_pregame_trading = RECORDER(end_pregame_trading);
    p.send_sync_check_command = [] { record("send_sync_check_command " + std::to_string(get_game_data()->game_time)); };
    p.build_game_results = [](int16) { record("build_game_results"); };
    p.set_winning_team = RECORDER(set_winning_team);
    p.save_veteran_monsters = RECORDER(save_veteran_monsters);
    p.build_game_summary_text = RECORDER(build_game_summary_text);
    p.local_team_player_count = [] { return local_team_players; };
    p.local_player_is_team_captain = [] { return local_captain; };
    p.set_screen_notice = [](int16 notice) { record("set_screen_notice " + std::to_string(notice)); };
    p.display_caption = [](const char *title, const char *, int16 ticks) {
        record(std::string("display_caption ") + title + " " + std::to_string(ticks));
    };
    p.set_game_outcome = [](int16 reason) { record("set_game_outcome " + std::to_string(reason)); };
    p.update_particles = [](int16 ticks) { record("update_particles " + std::to_string(ticks)); };
    p.update_network_game = [](int16 ticks) {
        record("update_network_game");
        // Plays the host's part: the elapsed ticks become available, as the clock itself arranges
        // in single player.
        get_game_data()->ticks_available += ticks;
    };
    p.is_network_host = [] { return host; };
    p.get_network_message = [](int16 index) { return index == 34 ? "captain" : "?"; };
    p.set_sounds_muted = [](bool muted) { record(muted ? "mute" : "unmute"); };
    p.queue_interface_sound = [](int16 sound) { record("queue_interface_sound " + std::to_string(sound)); };
    return p;
}

struct world_clock : ::testing::Test {
    new_game_parameters parameters = {};

    // start comes last because it reads the parameters and clears the calls recorded during
    // set-up. A time limit of 0 lets a test run on without an ending; the tests of the phases set
    // their own.
    void SetUp() override
    {
        allocate_game_data();
        allocate_command_queues();
        reset_command_queues();
        for (int16 slot = 0; slot < number_of_world_tick_updates; ++slot)
            set_world_tick_update(slot, recorders[slot]);
        const world_clock_hooks procedures = make_recording_procedures();
        get_world_clock_hooks() = procedures;
        get_game_flow_hooks().end_current_game.set(RECORDER(end_current_game));
        set_default_new_game_parameters(&parameters, _game_type_single_player, four_cc("test"));
        parameters.time_limit = 0;
        local_team_players = 1;
        local_captain = false;
        host = true;
        start(_game_type_single_player);
    }

    // The hook tables and tick updates are global, and would otherwise go on recording in whatever
    // test runs next.
    void TearDown() override
    {
        get_world_clock_hooks() = world_clock_hooks{};
        get_game_flow_hooks() = game_flow_hooks{};
        reset_world_tick_updates();
    }

    // Begins a fresh map of the given type, also between the cases of one test. The fraction is
    // zeroed so that half a tick left by one case cannot add to the next, and the first-tick flag
    // is cleared to keep the unmute and the starting formation out of the records. Calls are
    // cleared last, to drop anything recorded by the start itself.
    void start(int16 type)
    {
        parameters.game_type = uint16(type);
        initialize_game_data_for_new_map(&parameters);
        get_game_data()->tick_fraction = 0;
        set_first_tick_of_map(false);
        calls.clear();
    }

    // Compares whole strings, so the argument must match too: "queue_interface_sound 2" does not
    // count "queue_interface_sound 25".
    int32 count(const std::string &call) const
    {
        int32 n = 0;
        for (const std::string &c : calls)
            n += c == call;
        return n;
    }
};

} // namespace

TEST_F(world_clock, OneTickRunsCommandsThenTheUpdatesInTheirFixedOrder)
{
    get_game_data()->ticks_available = 1;
    update_world(1);   // single player: the intake adds a tick, the world may run one
    // Commands are given tick 0, the number before the tick runs; game_time is 1 only afterwards.
    // The closing update_particles carries the number of ticks the update ran, here 1.
    const std::vector<std::string> expected = {
        "execute_commands_for_tick 0", "update_lightning", "update_projectiles", "update_monsters",
        "update_mesh_effects", "update_map_actions", "update_explosions", "update_particle_system_state",
        "update_scoring", "update_model_effects", "update_fire_cells", "update_mirror_groups",
        "choose_automatic_camera_target_if_enabled", "update_map_action_camera_if_enabled",
        "update_connectors", "update_animated_scenery", "update_wind", "update_model_animations",
        "update_particles 1",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(get_game_data()->game_time, 1);
}

TEST_F(world_clock, SpeedTableScalesElapsedTimeAndKeepsTheFraction)
{
    struct speed_case {
        int16 speed_index;
        int16 elapsed;
        int32 updates;
        int32 ticks_expected;
    };
    // At speed 9 the first update can run only the 5 ticks in hand and the next two run 16 each: 5
    // + 16 + 16 = 37, not 48. At speed 3, eight quarter ticks make 2.
    const speed_case cases[] = {
        {5, 1, 10, 10},   // normal speed: a tick per elapsed tick
        {4, 1, 10, 5},    // half speed: a tick every second update, the fraction carries
        {3, 1, 8, 2},
        {0, 3, 10, 0},    // stopped
        {6, 1, 10, 20},
        {9, 1, 3, 37},    // 16 ticks per elapsed tick (under the cap of 4 x 16), after the allowance
    };
    for (const speed_case &c : cases) {
        SCOPED_TRACE(c.speed_index);
        start(_game_type_single_player);
        game_data_record &g = *get_game_data();
        g.ticks_available = g.lag_allowance;   // the allowance in hand, as in steady play
        g.speed_index = c.speed_index;
        for (int32 i = 0; i < c.updates; ++i)
            update_world(c.elapsed);
        EXPECT_EQ(g.game_time, c.ticks_expected);
    }
}

TEST_F(world_clock, TicksAreCappedByTheGameTypeAndTheSpeed)
{
    struct cap_case {
        int16 type;
        int16 speed_index;
        int32 cap;
    };
    const cap_case cases[] = {
        {_game_type_playback, 5, 4}, {_game_type_network, 5, 30}, {_game_type_single_player, 5, 4},
        {_game_type_demo, 5, 4},     {_game_type_single_player, 9, 64}, {_game_type_playback, 7, 16},
    };
    for (const cap_case &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.speed_index);
        start(c.type);
        game_data_record &g = *get_game_data();
        // Far more ticks than any cap, with 100 elapsed ticks below, so that only the cap decides.
        // At speed 9 it is 4 x 16 = 64, at speed 7 it is 4 x 4 = 16.
        g.ticks_available = 100000;
        g.speed_index = c.speed_index;
        update_world(100);
        EXPECT_EQ(g.game_time, c.cap);
    }
}

TEST_F(world_clock, TheWorldKeepsTheLagAllowanceInHand)
{
    start(_game_type_network);
    game_data_record &g = *get_game_data();
    // 20 ticks available for 1 elapsed tick: the world catches up to 20 - 5.
    g.ticks_available = 20;
    update_world(1);
    EXPECT_EQ(g.game_time, 15);
    // The intake added a tick: 6 are left, one more than the allowance.
    update_world(1);
    EXPECT_EQ(g.game_time, 16);
}

TEST_F(world_clock, AStalledNetworkGameGrowsItsLagAllowance)
{
    start(_game_type_network);
    game_data_record &g = *get_game_data();
    world_clock_hooks procedures = make_recording_procedures();
    procedures.update_network_game.reset();   // the host sends nothing
    get_world_clock_hooks() = procedures;
    // Eleven stalls leave the allowance at 5; the twelfth raises it to 7 and sets the count back
    // to 0. The counter moves 10 per stall, 120 in all, so the stalls fall within one window.
    for (int stall = 0; stall < 12; ++stall) {
        EXPECT_EQ(g.lag_allowance, 5);
        update_world(1);   // a stall: nothing available
        EXPECT_EQ(g.lag_state, 1);
        // Commands arrive again, enough to refill the allowance: the lag state ends on the next update.
        g.ticks_available = g.game_time + g.lag_allowance;
        g.real_time_counter.fetch_add(10);
        update_world(1);
        EXPECT_EQ(g.lag_state, 0);
        g.ticks_available = g.game_time;
    }
    EXPECT_EQ(g.lag_allowance, 7);
    EXPECT_EQ(g.stall_count, 0);
}

TEST_F(world_clock, StallsAreCountedAgainstTheWholeRealTimeCounter)
{
    // After more than half an hour of play the counter no longer fits 16 bits; stalls
    // within one window must still count up rather than restart every time.
    start(_game_type_network);
    game_data_record &g = *get_game_data();
    world_clock_hooks procedures = make_recording_procedures();
    procedures.update_network_game.reset();
    get_world_clock_hooks() = procedures;
    // 70000 cut to 16 bits would be 4464, so a window start kept that way would lie far from the
    // counter and each stall would open a new window.
    g.real_time_counter.store(70000);
    for (int stall = 0; stall < 3; ++stall) {
        // Ending the lag state by hand makes the next update a new stall instead of the same one
        // going on.
        g.lag_state = 0;
        update_world(1);
        g.real_time_counter.fetch_add(5);
    }
    EXPECT_EQ(g.stall_count, 3);
    EXPECT_EQ(g.stall_window_start, 70000);
    // The counter stood at 70015 after the loop, so it is now 616 past the window start.
    g.real_time_counter.fetch_add(601);
    g.lag_state = 0;
    update_world(1);
    EXPECT_EQ(g.stall_count, 1);   // the window started anew
}

TEST_F(world_clock, ChecksumEvery512TicksAndSyncCheckEvery170)
{
    // The monsters draw once per tick: the checksum of tick 1024 is the seed after 1024 draws.
    seed_game_random(1234);
    for (int i = 0; i < 1024; ++i)
        game_random();
    const uint32 seed_at_1024 = game_random_seed();
    // Puts the generator back to where the 1024 draws began, so that the draws made by the world
    // repeat them.
    seed_game_random(1234);
    set_world_tick_update(_update_monsters, [] { game_random(); });
    game_data_record &g = *get_game_data();
    g.ticks_available = g.lag_allowance;
    for (int i = 0; i < 1100; ++i)
        update_world(1);
    EXPECT_EQ(g.game_time, 1100);
    EXPECT_EQ(g.checksum_tick, 1024u);
    EXPECT_EQ(g.checksum, seed_at_1024);
    std::vector<std::string> sync_checks;
    for (const std::string &c : calls)
        if (c.rfind("send_sync_check_command", 0) == 0)
            sync_checks.push_back(c);
    // The countdown starts at 170 and sends when it falls below 0, then restarts at 170.
    ASSERT_GE(sync_checks.size(), 3u);
    // Each update here runs one tick. Going from 170 to -1 takes 171 steps, which gives 171, 342
    // and so on; 1100 / 171 is 6 in whole numbers, the last at 1026.
    EXPECT_EQ(sync_checks[0], "send_sync_check_command 171");
    EXPECT_EQ(sync_checks[1], "send_sync_check_command 342");
    EXPECT_EQ(int32(sync_checks.size()), 1100 / 171);
}

TEST_F(world_clock, SyncChecksInANetworkGameComeFromTheHostOnly)
{
    for (bool is_host : {true, false}) {
        start(_game_type_network);
        host = is_host;
        get_game_data()->ticks_available = 1000;
        for (int i = 0; i < 200; ++i)
            update_world(1);
        int32 sent = 0;
        for (const std::string &c : calls)
            sent += c.rfind("send_sync_check_command", 0) == 0;
        EXPECT_EQ(sent, is_host ? 1 : 0);
    }
}

TEST_F(world_clock, ALocalCommandRunsInTheNextUpdateAtItsStampedTick)
{
    game_data_record &g = *get_game_data();
    g.ticks_available = g.lag_allowance;
    update_world(1);   // tick 0 runs; the intake makes 6 available
    EXPECT_EQ(g.game_time, 1);

    uint8 buffer[16];
    command_cursor cursor;
    start_command(&cursor, buffer, sizeof buffer, 3);
    ASSERT_TRUE(enqueue_outgoing_command(buffer));
    update_world(1);   // tick 1 runs, then the command is taken in, stamped with ticks available (6)
    EXPECT_EQ(g.game_time, 2);
    // The stamp is 6 while the game has run only to 2, so the command waits for a tick that is
    // still ahead; asking for tick 5 finds nothing.
    EXPECT_EQ(dequeue_incoming_command(5), nullptr);
    const void *taken = dequeue_incoming_command(6);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(command_time(taken), 6);
    EXPECT_EQ(command_player(taken), get_new_game_parameters()->local_player_index);
}

TEST_F(world_clock, RunningPastTheAvailableTicksDeclaresOutOfSyncOnce)
{
    start(_game_type_network);
    world_clock_hooks procedures = make_recording_procedures();
    // The stream withdraws ticks it had made available: the world has already planned to run them.
    procedures.update_network_game = [](int16) { get_game_data()->ticks_available = get_game_data()->game_time + 2; };
    get_world_clock_hooks() = procedures;
    game_data_record &g = *get_game_data();
    // With 10 available and an allowance of 5 the first update plans 5 ticks, but the hook then
    // leaves only 2. The second update must not give the notice again.
    g.ticks_available = 10;
    update_world(1);
    update_world(1);
    EXPECT_TRUE(g.flags & _game_out_of_sync);
    EXPECT_EQ(count("set_screen_notice 0"), 1);
}

TEST_F(world_clock, PhasesWarnAndEndTheGame)
{
    // The limit lies just above 9000, so play passes the 5-minute mark soon after it starts. With
    // no pregame the map opens in timed play.
    parameters.time_limit = 9002;
    parameters.pregame_time = 0;
    start(_game_type_single_player);
    game_data_record &g = *get_game_data();
    EXPECT_EQ(g.phase, _phase_timed_play);
    set_max_ticks_per_update(30);
    for (int i = 0; i < 1000 && count("end_current_game") == 0; ++i)
        update_world(30);
    EXPECT_EQ(count("queue_interface_sound 0"), 1);   // 5 minutes left
    EXPECT_EQ(count("queue_interface_sound 1"), 1);
    EXPECT_EQ(count("queue_interface_sound 2"), 1);
    EXPECT_EQ(count("build_game_results"), 1);
    EXPECT_EQ(count("queue_interface_sound 6"), 1);
    EXPECT_EQ(count("set_game_outcome 3"), 1);   // the postgame ended: 300 ticks later
    EXPECT_EQ(g.game_time, 9002 + 300);
    EXPECT_EQ(count("end_current_game"), 1);
}

TEST_F(world_clock, APregameCountdownOf9000GivesNoWarning)
{
    parameters.time_limit = 100;
    // One tick above the 9000 mark that gives a warning in timed play, so the countdown crosses it
    // and must stay silent.
    parameters.pregame_time = 9001;
    start(_game_type_single_player);
    game_data_record &g = *get_game_data();
    EXPECT_EQ(g.phase, _phase_pregame);
    set_max_ticks_per_update(30);
    for (int i = 0; i < 1000 && g.phase == _phase_pregame; ++i)
        update_world(30);
    EXPECT_EQ(count("queue_interface_sound 0"), 0);
    EXPECT_EQ(count("end_pregame_trading"), 1);
    EXPECT_EQ(count("queue_interface_sound 25"), 1);
    EXPECT_EQ(g.phase, _phase_timed_play);
}

TEST_F(world_clock, AnUndecidedOutcomeGoesIntoOvertimeUntilDecided)
{
    parameters.time_limit = 10;
    start(_game_type_single_player);
    game_data_record &g = *get_game_data();
    g.ticks_available = g.lag_allowance;
    // Has to be set before the limit of 10 is reached; the 15 updates of one tick then run past
    // it.
    set_game_undecided(true);
    for (int i = 0; i < 15; ++i)
        update_world(1);
    EXPECT_EQ(g.phase, _phase_overtime);
    EXPECT_TRUE(g.flags & _game_overtime_entered);
    EXPECT_EQ(count("queue_interface_sound 5"), 1);
    set_game_undecided(false);
    update_world(1);
    EXPECT_EQ(g.phase, _phase_postgame);
    EXPECT_EQ(g.end_reason, 3);
}

TEST_F(world_clock, ChangingTheSpeed)
{
    struct speed_change {
        int16 type;
        int16 from;
        bool faster, to_the_limit;
        int16 to;
    };
    // Single player moves between 5 and 9 and playback goes down to 0, while network and demo
    // games stay at 5 when asked to go faster. A single-player speed already below 5, such as 4,
    // is left alone when slowing down, not raised to 5.
    const speed_change cases[] = {
        {_game_type_single_player, 5, true, false, 6},  {_game_type_single_player, 5, true, true, 9},
        {_game_type_single_player, 4, false, false, 4}, {_game_type_single_player, 8, false, true, 5},
        {_game_type_playback, 5, false, true, 0},       {_game_type_playback, 0, false, false, 0},
        {_game_type_network, 5, true, false, 5},        {_game_type_demo, 5, true, false, 5},
    };
    for (const speed_change &c : cases) {
        SCOPED_TRACE(c.type * 100 + c.from);
        start(c.type);
        get_game_data()->speed_index = c.from;
        change_game_speed(c.faster, c.to_the_limit);
        EXPECT_EQ(get_game_data()->speed_index, c.to);
        // Counts captions lasting 15 ticks by their ending; the space keeps out 115. A real change
        // shows one caption, a request that changes nothing shows none.
        int32 captions = 0;
        for (const std::string &call : calls)
            captions += call.rfind("display_caption", 0) == 0 && call.size() > 3 && call.substr(call.size() - 3) == " 15";
        EXPECT_EQ(captions, c.from != c.to ? 1 : 0);
    }
}

TEST_F(world_clock, PausingIsRefusedInANetworkGame)
{
    start(_game_type_network);
    set_game_paused(true);
    EXPECT_FALSE(get_game_data()->flags & _game_paused);
    start(_game_type_single_player);
    set_game_paused(true);
    get_game_data()->ticks_available = 100;
    update_world(3);
    EXPECT_EQ(get_game_data()->game_time, 0);
    set_game_paused(false);
}

TEST_F(world_clock, TheFirstTickOfAMapUnmutesAndSendsTheStartingFormation)
{
    for (int16 type : {_game_type_single_player, _game_type_playback}) {
        start(type);
        set_first_tick_of_map(true);
        get_game_data()->ticks_available = 10;
        update_world(1);
        // A second update has ticks to run too, so a repeated unmute or formation would show.
        // Playback unmutes but sends no formation.
        update_world(1);
        EXPECT_EQ(count("unmute"), 1);
        EXPECT_EQ(count("send_starting_formation"), type == _game_type_playback ? 0 : 1);
    }
}

TEST_F(world_clock, ANetworkTeamCaptainIsToldAtTheFirstTick)
{
    start(_game_type_network);
    // start left the first-tick flag off, so this caption does not depend on it.
    local_team_players = 2;
    local_captain = true;
    get_game_data()->ticks_available = 10;
    update_world(1);
    EXPECT_EQ(count("display_caption captain 150"), 1);
}

TEST_F(world_clock, TheTicksRunSinceTheLastViewAreCountedUntilAViewTakesThem)
{
    game_data_record &g = *get_game_data();
    g.ticks_available = 100000;
    // Every tick run counts, across updates, until a view takes the count.
    update_world(2);
    update_world(3);
    // One update runs at most 4 ticks here, so more than 4 proves that both updates ran ticks.
    EXPECT_GT(g.game_time, 4);
    EXPECT_EQ(take_ticks_run_since_last_view(), g.game_time);
    EXPECT_EQ(take_ticks_run_since_last_view(), 0) << "the count is the view's only once";
    // Ticks that do not run do not count: paused, or capped by the game type.
    set_game_paused(true);
    update_world(4);
    set_game_paused(false);
    EXPECT_EQ(take_ticks_run_since_last_view(), 0);
    const int32 before = g.game_time;
    update_world(100);
    EXPECT_EQ(g.game_time - before, 4);
    EXPECT_EQ(take_ticks_run_since_last_view(), 4);
    // A long time without a view gives at most 32767.
    g.ticks_run_since_last_view = 100000;
    EXPECT_EQ(take_ticks_run_since_last_view(), 32767);
    // A new map starts counting from 0.
    update_world(1);
    // The update above left ticks that no view took, so a 0 afterwards shows that the new start
    // dropped them.
    start(_game_type_single_player);
    EXPECT_EQ(take_ticks_run_since_last_view(), 0);
}

TEST_F(world_clock, APostgameEndingMidUpdateCountsOnlyTheTicksThatRan)
{
    parameters.time_limit = 2;
    parameters.pregame_time = 0;
    start(_game_type_single_player);
    game_data_record &g = *get_game_data();
    g.ticks_available = 100000;
    // The usual single-player cap of 4 would be too low for updates of 29.
    set_max_ticks_per_update(30);
    // Two ticks of play, then the 300 of the postgame; the last update stops at its end.
    while (count("end_current_game") == 0 && g.game_time < 1000)
        update_world(29);
    EXPECT_EQ(g.game_time, 302);
    EXPECT_EQ(take_ticks_run_since_last_view(), 302) << "11 updates of 29 were asked, 302 ticks ran";
}
