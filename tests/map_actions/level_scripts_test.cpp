// The sample levels' scripts, read from the level's mesh tag as the mesh loader hands
// them over and run by the driver over the simulation's test world: the first level
// ends in victory when the enemy's army is gone and in defeat when the player's is,
// posts its objective and a message at half the enemy's losses, and its enemy guards
// the ford and strikes; the tutorial waits for each lesson in turn.
#include "map_action_fixture.h"

#include "cseries/files.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/sniffing.h"
#include "input/action_queue.h"
#include "shell/commands.h"
#include "simulation/commands.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstring>
#include <vector>

using namespace map_action_test;

namespace {

// Reads a sample level's script into the map actions, as the mesh loader does.
void load_level_script(tag level)
{
    static bool tags_started = false;
    if (!tags_started) {
        initialize_tag_files();
        tags_started = true;
    }
    set_file_data_root(VASK_TEST_DATA_DIR);
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    mesh_header header;
    ASSERT_TRUE(read_mesh_header(level, &header));
    ASSERT_GT(header.map_action_count, 0);
    std::vector<uint8> block(size_t(header.map_actions_size));
    ASSERT_TRUE(tag_file_read(find_tag(mesh_group_tag, level), header.data_offset + header.map_actions_offset,
                              header.map_actions_size, block.data()));
    ASSERT_TRUE(read_map_actions(header.map_action_count, header.map_actions_size, block.data(), true));
    preload_map_action_tags();
}

// The action of the script with that name.
int16 named_action(const char *name)
{
    for (int16 i = 0; i < get_map_action_array()->high_water; ++i)
        if (get_map_action(i) && std::strcmp(get_map_action_name(i), name) == 0)
            return i;
    ADD_FAILURE() << "no action named " << name;
    return NONE;
}

int32 guard_state(const char *guard)
{
    int32 state = NONE;
    read_action_parameter_long(named_action(guard), four_cc("subs"), _parameter_integer, &state);
    return state;
}

int pages_turned = 0;

struct level_scripts : map_actions_fixture {
    std::vector<int16> armies[2];

    void SetUp() override
    {
        map_actions_fixture::SetUp();
        load_level_script(four_cc("01lv"));
        for (int16 team = 0; team < 2; ++team)
            for (int16 i = 0; i < 6; ++i)
                armies[team].push_back(place_monster(team, int16(500 + team * 10 + i), 2000 + 600 * i, 2000 + 4000 * team));
        get_game_data()->options |= _game_option_single_player_rules;
    }

    void TearDown() override
    {
        dispose_tag_files();
        map_actions_fixture::TearDown();
    }

    void kill(int16 team)
    {
        for (int16 unit : armies[team])
            delete_monster(unit, _monster_killed);
    }
};

TEST_F(level_scripts, TheFordEndsInVictoryWhenTheEnemyArmyIsGone)
{
    run_until(200);
    EXPECT_FALSE(get_game_data()->flags & _game_over);
    kill(1);
    run_until(300);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 0);
    EXPECT_EQ(get_game_data()->end_reason, 1);
    // The player's army falling afterwards changes nothing.
    kill(0);
    run_until(400);
    EXPECT_EQ(get_game_data()->winning_team, 0);
}

TEST_F(level_scripts, TheFordEndsInDefeatWhenThePlayersArmyIsGone)
{
    kill(0);
    run_until(100);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 1);
}

// The first level on a map of its own size, its enemy where the level places it: the
// soldiers at the ford's eastern bank, the archers on the hill behind them; the
// player's army far off to the west.
struct the_ford : map_actions_fixture {
    static constexpr int32 cell = 512, ford_y = 62 * cell;
    std::vector<int16> soldiers, archers, casters, players;

    void SetUp() override
    {
        map_actions_fixture::SetUp();
        the_world.width = the_world.height = 128;
        load_level_script(four_cc("01lv"));
        for (int16 i = 0; i < 8; ++i)
            soldiers.push_back(place_monster(1, int16(1001 + 2 * i), (80 + 2 * (i / 4)) * cell, ford_y + (i % 4 * 2 - 3) * cell));
        for (int16 i = 0; i < 4; ++i)
            archers.push_back(place_monster(1, int16(1017 + 2 * i), 86 * cell, ford_y + (i * 3 - 5) * cell));
        // The four casters south of the enemy's line.
        for (int16 i = 0; i < 4; ++i)
            casters.push_back(place_monster(1, int16(1120 + i), (88 - 2 * i) * cell, ford_y + 8 * cell));
        for (int16 i = 0; i < 6; ++i)
            players.push_back(place_monster(0, int16(1000 + 2 * i), 20 * cell, ford_y + (i - 3) * cell));
        get_game_data()->options |= _game_option_single_player_rules;
        pages_turned = 0;
        get_map_action_hooks().page_text = [] { ++pages_turned; };
    }

    void TearDown() override
    {
        get_map_action_hooks().page_text.reset();
        dispose_tag_files();
        map_actions_fixture::TearDown();
    }
};

TEST_F(the_ford, TheObjectiveComesFirstAndTheMessageAtHalfTheEnemysLosses)
{
    run_until(40);
    EXPECT_EQ(pages_turned, 1);
    // Seven of the sixteen fallen: not yet half.
    for (int16 i = 0; i < 7; ++i)
        delete_monster(soldiers[size_t(i)], _monster_killed);
    run_until(200);
    EXPECT_EQ(pages_turned, 1);
    delete_monster(soldiers[7], _monster_killed);
    run_until(300);
    EXPECT_EQ(pages_turned, 2);
    // Said once only.
    delete_monster(archers[0], _monster_killed);
    run_until(400);
    EXPECT_EQ(pages_turned, 2);
    EXPECT_FALSE(get_game_data()->flags & _game_over);
}

TEST_F(the_ford, TheGuardsRestUntilThePlayerComesNearThenFight)
{
    run_until(40);
    EXPECT_EQ(guard_state("guard the ford"), 0);
    EXPECT_EQ(guard_state("guard the hill"), 0);
    // Resting, the guards were handed their units: all eight soldiers.
    int16 resting[8];
    EXPECT_EQ(read_action_parameter_list(named_action("ford guards rest"), four_cc("subj"),
                                         _parameter_monster_identifier, resting, 8),
              8);
    EXPECT_EQ(resting[0], 1001);

    // A scout walks up to the ford's eastern bank: the ford's guards fight, the
    // hill's, further off, may or may not yet.
    players.push_back(place_monster(0, 1100, 73 * cell, ford_y));
    run_until(40 + 32 * 8);
    EXPECT_EQ(guard_state("guard the ford"), 1);
    EXPECT_FALSE(get_game_data()->flags & _game_over);
}

TEST_F(the_ford, TheFrontRowStrikesAfterAMinuteAndAHalfOrAtOnceWhenThePlayerReachesTheFord)
{
    const int16 later = named_action("strike across the river");
    const int16 at_once = named_action("strike at the ford");
    run_until(2600);
    EXPECT_TRUE(active(later));
    EXPECT_FALSE(active(at_once));
    run_until(2800);
    // The strike was ordered and is over; the ford's watch is called off with it.
    EXPECT_FALSE(active(later));
    EXPECT_TRUE(get_map_action(later)->flags & _map_action_succeeded);
    EXPECT_FALSE(active(named_action("watch the ford")));
}

TEST_F(the_ford, ThePlayerAtTheFordBringsTheWholeStrikeForward)
{
    const int16 later = named_action("strike across the river");
    const int16 at_once = named_action("strike at the ford");
    run_until(100);
    EXPECT_FALSE(active(at_once));
    players.push_back(place_monster(0, 1100, 62 * cell, ford_y));
    run_until(200);
    EXPECT_TRUE(get_map_action(at_once)->flags & _map_action_succeeded);
    EXPECT_FALSE(active(at_once));
    EXPECT_FALSE(active(later));
}

// The tutorial: the camera's scroll keys, its zoom keys, a movement order and an
// attack order, each answered with the next page; the targets gone end the lesson in
// victory.
struct the_training_field : map_actions_fixture {
    std::vector<int16> targets;

    void SetUp() override
    {
        map_actions_fixture::SetUp();
        load_level_script(four_cc("00tm"));
        initialize_sniffing();
        place_monster(0, 1000, 2000, 2000);
        for (int16 i = 0; i < 3; ++i)
            targets.push_back(place_monster(1, int16(1001 + i), 6000, 2000 + 800 * i));
        get_game_data()->options |= _game_option_single_player_rules;
        pages_turned = 0;
        get_map_action_hooks().page_text = [] { ++pages_turned; };
    }

    void TearDown() override
    {
        get_map_action_hooks().page_text.reset();
        dispose_sniffing();
        dispose_tag_files();
        map_actions_fixture::TearDown();
    }

    // A local player's order of a type, as the command intake hands it to the watch.
    static bool order(int16 type)
    {
        std::vector<uint8> buffer(256);
        command_cursor cursor;
        start_command(&cursor, buffer.data(), int32(buffer.size()), type);
        const uint8 payload[8] = {};
        append_command_data(&cursor, int32(sizeof payload), payload);
        const int16 none[1] = {};
        append_command_array(&cursor, 0, 2, none);
        if (type == _attack_command)
            append_command_array(&cursor, 0, 2, none);
        if (type == _movement_command) {
            const uint8 point[8] = {};
            append_command_array(&cursor, 1, 8, point);
        }
        return sniff_player_command(buffer.data()) != 0;
    }

    // A key press of a function; false when the watch swallowed it.
    static bool key(int16 function)
    {
        input_action a = {};
        a.bits[0] = 1u << function;
        a.character = 'x';
        a.key_code = NONE;
        sniff_input_keys(&a);
        return a.bits[0] != 0;
    }
};

TEST_F(the_training_field, EachLessonWaitsForItsInputAndTheLastEndsTheGame)
{
    run_until(100);
    EXPECT_EQ(pages_turned, 1);
    // Scrolling: a zoom key is swallowed, a scroll key goes through and turns the page.
    EXPECT_FALSE(key(8));
    EXPECT_TRUE(key(2));
    run_until(200);
    EXPECT_EQ(pages_turned, 2);
    EXPECT_TRUE(key(9));
    run_until(300);
    EXPECT_EQ(pages_turned, 3);
    // Marching: an attack order is held back, the move goes through.
    EXPECT_FALSE(order(_attack_command));
    EXPECT_TRUE(order(_movement_command));
    run_until(400);
    EXPECT_EQ(pages_turned, 4);
    EXPECT_FALSE(order(_movement_command));
    EXPECT_TRUE(order(_attack_command));
    run_until(500);
    EXPECT_EQ(pages_turned, 4);
    EXPECT_FALSE(get_game_data()->flags & _game_over);
    // With the watch cleared, every order passes again.
    EXPECT_TRUE(order(_movement_command));
    for (int16 t : targets)
        delete_monster(t, _monster_killed);
    run_until(800);
    EXPECT_EQ(pages_turned, 5);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 0);
}
} // namespace
