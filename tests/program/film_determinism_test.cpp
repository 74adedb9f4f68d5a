// A game on the sample level with both armies, driven by a script of player commands
// (real orders to its units and damaged commands), is recorded, then its film is
// played back: every tick's synchronised generator state and checksum of the
// simulation's state (monsters, objects, projectiles, players and teams), every stored
// checksum and the final state must agree, at any game speed and however the frames
// fall. The world runs whatever the program's tables register, so this test keeps its
// meaning as modules arrive.
#include "film_fixture.h"
#include "menu_fixture.h"

#include "program/state_trace.h"
#include "program/program_tables.h"
#include "simulation/commands.h"
#include "simulation/monsters.h"

#include <map>

using namespace film_test;

namespace {

// A small generator of the script's own, apart from the game's two.
struct script_random {
    uint32 state;
    uint32 next(uint32 range)
    {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % range;
    }
};

struct game_trace {
    std::map<uint32, uint32> checksums;   // checksum tick -> checksum
    std::vector<uint32> tick_seeds;       // the generator after each tick, by game time
    std::vector<uint32> tick_states;      // the simulation's state checksum after each tick
    int32 end_time = 0;
    uint32 final_seed = 0;
    bool out_of_sync = false;
};

game_trace *current_trace = nullptr;

// After the last update of every tick: the generator's state once the tick is done.
void trace_film_tick()
{
    if (!current_trace)
        return;
    const game_data_record &g = *get_game_data();
    keep_for_tick(current_trace->tick_seeds, game_random_seed());
    keep_for_tick(current_trace->tick_states, canonical_state_checksum());
    if (g.checksum_tick != 0)
        current_trace->checksums[g.checksum_tick] = g.checksum;
}

using speed_schedule = int16 (*)(int32 update);

int16 normal_speed(int32) { return normal_speed_index; }
int16 fastest_speed(int32) { return number_of_speeds - 1; }
int16 slow_speed(int32) { return 1; }
// Every speed in turn, stopped now and then (films may be stopped).
int16 changing_speed(int32 update) { return int16((update / 37) % number_of_speeds); }
// A single-player game's speeds: never below half.
int16 changing_player_speed(int32 update) { return int16(4 + (update / 53) % 6); }

struct film_determinism : traced_program_tables<trace_film_tick> {
    static constexpr int32 game_ticks = 3000;
    static inline tag saved_subgroup = tag(NONE);

    void SetUp() override
    {
        traced_program_tables::SetUp();
        // The saved-game name dialog is answered OK with the name "Midgame".
        menu_test::answer_dialogs_by_script();
        menu_test::answer_save_name_dialog(_chooser_ok, "Midgame");
    }

    void TearDown() override
    {
        current_trace = nullptr;
        menu_test::stop_answering_dialogs();
        traced_program_tables::TearDown();
    }

    // The player's commands of one update: now and then a few, sometimes a burst that
    // fills more than a block.
    static void issue_commands(script_random &script, int32 update, bool busy = false)
    {
        int32 count = script.next(3) == 0 ? int32(1 + script.next(3)) : 0;
        if (update % 97 == 50)
            count = 12;
        if (busy)
            count = max_of(count, int32(2));
        for (int32 i = 0; i < count; ++i) {
            if (script.next(2) == 0) {
                issue_real_order(script);
                continue;
            }
            // A damaged command: a type with a payload of arbitrary length and bytes.
            int16 type = int16(2 + script.next(15));
            const int32 payload = int32(script.next(180));
            bytes command = make_command(type, payload, uint8(script.next(256)));
            enqueue_outgoing_command(command.data());
        }
    }

    // A well-formed order of one of the player's types.
    static void issue_real_order(script_random &script)
    {
        int16 monsters[maximum_command_monsters];
        int16 count = 0;
        for (int16 i = 0; i < get_monster_array()->high_water && count < maximum_command_monsters; ++i)
            if (get_monster_data(i) && script.next(3) == 0)
                monsters[count++] = i;
        uint8 data[16] = {};
        switch (script.next(10)) {
        case 0: {
            const world_point2d point = {int32(script.next(8192)), int32(script.next(8192))};
            send_movement_command(NONE, data, count, monsters, 1, &point);
            break;
        }
        case 6: {
            // A formation move across the map, facing the ordered way, sometimes running.
            const uint16 flags = uint16(0x8 | 0x10 | (script.next(2) ? 0x20 : 0));
            write_big_endian<uint16>(data, flags);
            write_big_endian<uint16>(data + 2, uint16(script.next(12)));
            write_big_endian<uint16>(data + 4, uint16(script.next(65536)));
            const world_point2d point = {int32(2048 + script.next(40000)), int32(2048 + script.next(40000))};
            send_movement_command(NONE, data, count, monsters, 1, &point);
            break;
        }
        case 7: {
            // A patrol over up to four points, looping or back and forth.
            write_big_endian<uint16>(data, uint16(0x1 | (script.next(2) ? 0x2 : 0) | (script.next(2) ? 0x40 : 0)));
            world_point2d points[4];
            const int16 n = int16(2 + script.next(3));
            for (int16 k = 0; k < n; ++k)
                points[k] = {int32(script.next(40000)), int32(script.next(40000))};
            send_movement_command(NONE, data, count, monsters, n, points);
            break;
        }
        case 8:
            write_big_endian<uint16>(data + 2, uint16(script.next(65536)));
            write_big_endian<uint32>(data + 4, script.next(30000));
            write_big_endian<uint32>(data + 8, script.next(30000));
            send_rotation_command(NONE, data, count, monsters);
            break;
        case 9: {
            // A formation record, now and then one the layouts cannot use.
            uint8 record[formation_record_size] = {};
            for (int32 k = 0; k < formation_record_size; k += 2)
                write_big_endian<uint16>(record + k, uint16(script.next(4) == 0 ? 0 : 1 + script.next(2000)));
            send_formation_command(NONE, record);
            break;
        }
        case 1:
            data[3] = uint8(script.next(7));
            send_general_order_command(NONE, data, count, monsters);
            break;
        case 2:
            send_rename_command(NONE, data, count, monsters, "Hrothgar the Unready");
            break;
        case 3:
            data[5] = 1;
            send_alliance_command(NONE, data);
            break;
        case 4:
            send_chat_command(0, "hold the ford");
            break;
        default:
            write_big_endian<uint32>(data + 4, script.next(4096));
            send_attack_location_command(NONE, data, count, monsters);
            break;
        }
    }

    // Frames fall unevenly: most passes take one input action, some none, some several.
    static int16 elapsed_for(script_random &frames)
    {
        const uint32 roll = frames.next(10);
        return roll == 0 ? int16(0) : roll < 8 ? int16(1) : int16(2 + frames.next(3));
    }

    static void observe(game_trace &trace)
    {
        trace.out_of_sync = trace.out_of_sync || (get_game_data()->flags & _game_out_of_sync);
    }

    static void finish(game_trace &trace)
    {
        trace.end_time = get_game_data()->game_time;
        trace.final_seed = game_random_seed();
        observe(trace);
    }

    // Plays the script from update `first` until the game time reaches `until`; saves the
    // game once when the time passes `save_at`.
    static void play_script(game_trace &trace, speed_schedule speed, int32 first, int32 until, int32 save_at = -1,
                            int32 *saved_update = nullptr)
    {
        script_random script = {0xC0FFEEu + uint32(first)};
        script_random frames = {0xF00Du + uint32(first)};
        game_data_record &g = *get_game_data();
        for (int32 update = first; g.game_time < until && update < first + 20 * until; ++update) {
            // Orders given just before saving are taken in but not yet run when it saves.
            issue_commands(script, update, save_at >= 0 && g.game_time + 8 >= save_at);
            g.speed_index = speed(update);
            update_world(elapsed_for(frames));
            observe(trace);
            if (save_at >= 0 && g.game_time >= save_at) {
                ASSERT_TRUE(save_game());
                saved_subgroup = get_tag_subgroup(get_nth_tag_of_group(saved_game_group_tag, 0));
                if (saved_update)
                    *saved_update = update;
                save_at = -1;
            }
        }
    }

    game_trace record(speed_schedule speed, int32 save_at = -1, int32 *saved_update = nullptr)
    {
        game_trace trace;
        current_trace = &trace;
        new_game_parameters parameters = two_army_parameters(_game_type_single_player);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        expect_both_armies();
        play_script(trace, speed, 0, game_ticks, save_at, saved_update);
        finish(trace);
        EXPECT_EQ(dispose_current_map(), 0);
        current_trace = nullptr;
        return trace;
    }

    game_trace play(tag subgroup, int32 end_time, speed_schedule speed)
    {
        game_trace trace;
        current_trace = &trace;
        new_game_parameters parameters;
        EXPECT_TRUE(open_film(subgroup, &parameters, true));
        dispose_current_map();
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        expect_both_armies();
        script_random frames = {0xBEEFu};
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < end_time && update < 100000; ++update) {
            g.speed_index = speed(update);
            update_world(elapsed_for(frames));
            observe(trace);
        }
        finish(trace);
        dispose_current_map();
        current_trace = nullptr;
        return trace;
    }

    // The orders have units to move: both of the level's armies are on the map.
    static void expect_both_armies()
    {
        int16 per_team[2] = {};
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *monster = get_monster_data(i); monster && monster->team < 2)
                ++per_team[monster->team];
        EXPECT_GT(per_team[0], 0);
        EXPECT_GT(per_team[1], 0);
    }

    static void expect_same_game(const game_trace &recorded, const game_trace &played)
    {
        EXPECT_FALSE(recorded.out_of_sync);
        EXPECT_FALSE(played.out_of_sync);
        EXPECT_EQ(played.end_time, recorded.end_time);
        EXPECT_EQ(played.final_seed, recorded.final_seed);
        EXPECT_EQ(played.checksums, recorded.checksums);
        ASSERT_GE(played.tick_seeds.size(), size_t(recorded.end_time));
        ASSERT_GE(recorded.tick_seeds.size(), size_t(recorded.end_time));
        EXPECT_EQ(first_differing_tick(played.tick_seeds, recorded.tick_seeds, recorded.end_time), NONE)
            << "the generators part at this tick";
        ASSERT_GE(played.tick_states.size(), size_t(recorded.end_time));
        EXPECT_EQ(first_differing_tick(played.tick_states, recorded.tick_states, recorded.end_time), NONE)
            << "the simulation's states part at this tick";
    }
};

} // namespace

TEST_F(film_determinism, AFilmReplaysToTheSameGameAtEverySpeed)
{
    const game_trace recorded = record(normal_speed);
    ASSERT_GE(recorded.end_time, game_ticks);
    ASSERT_GE(recorded.checksums.size(), 5u);
    const tag film = get_tag_subgroup(find_working_film());
    ASSERT_GT(film_blocks(tag_bytes(find_working_film())).size(), 10u);

    const struct {
        const char *name;
        speed_schedule speed;
    } speeds[] = {{"normal", normal_speed}, {"fastest", fastest_speed}, {"slow", slow_speed},
                  {"changing and stopping", changing_speed}};
    for (const auto &s : speeds) {
        SCOPED_TRACE(s.name);
        expect_same_game(recorded, play(film, recorded.end_time, s.speed));
    }
}

TEST_F(film_determinism, AGamePlayedAtChangingSpeedsReplaysTheSame)
{
    const game_trace recorded = record(changing_player_speed);
    const tag film = get_tag_subgroup(find_working_film());
    expect_same_game(recorded, play(film, recorded.end_time, normal_speed));
    expect_same_game(recorded, play(film, recorded.end_time, fastest_speed));
}

TEST_F(film_determinism, ARestoredGameReachesTheSavedTickAndItsNewFilmReplaysTheGameThatWentOn)
{
    int32 saved_update = NONE;
    const game_trace original = record(normal_speed, 1700, &saved_update);
    ASSERT_NE(saved_subgroup, tag(NONE));
    ASSERT_NE(saved_update, NONE);

    // Restore as the game-state machine does: read, end the map, set up, replay.
    game_trace continued;
    current_trace = &continued;
    new_game_parameters parameters;
    int32 saved_tick = 0;
    ASSERT_TRUE(read_saved_game(saved_subgroup, &parameters, &saved_tick, nullptr));
    EXPECT_GE(saved_tick, 1700);
    dispose_current_map();
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    set_restoring_saved_game(true);
    EXPECT_TRUE(restore_saved_game());
    EXPECT_FALSE(is_restoring_saved_game());

    game_data_record &g = *get_game_data();
    EXPECT_EQ(g.game_time, saved_tick);
    EXPECT_EQ(g.game_type, _game_type_single_player);
    EXPECT_EQ(take_ticks_run_since_last_view(), 0) << "the first view after the restore takes the replay's ticks";
    EXPECT_EQ(get_recording_state(), _recording_recording);
    ASSERT_GE(continued.tick_seeds.size(), size_t(saved_tick));
    for (int32 tick = 0; tick < saved_tick; ++tick)
        ASSERT_EQ(continued.tick_seeds[size_t(tick)], original.tick_seeds[size_t(tick)]) << "tick " << tick;
    for (const auto &[tick, checksum] : original.checksums) {
        if (int32(tick) >= saved_tick)
            continue;
        const auto found = continued.checksums.find(tick);
        ASSERT_NE(found, continued.checksums.end()) << "checksum at " << tick;
        EXPECT_EQ(found->second, checksum) << "checksum at " << tick;
    }

    // The player goes on; the new working film holds the saved game's commands and his new ones.
    play_script(continued, normal_speed, saved_update + 1, saved_tick + 1200);
    finish(continued);
    EXPECT_FALSE(continued.out_of_sync);
    EXPECT_EQ(dispose_current_map(), 0);
    current_trace = nullptr;

    const tag film = get_tag_subgroup(find_working_film());
    expect_same_game(continued, play(film, continued.end_time, fastest_speed));
    expect_same_game(continued, play(film, continued.end_time, changing_speed));
}
