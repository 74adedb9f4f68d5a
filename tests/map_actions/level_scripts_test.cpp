// The sample levels' scripts, read from the level's mesh tag as the mesh loader hands
// them over and run by the driver over the simulation's test world: the first level
// ends in victory when the enemy's army is gone and in defeat when the player's is,
// posts its objective and a message at half the enemy's losses, its enemy holds the
// ford as a legion, harasses, sends assassins and watches its camp, and its storm
// breaks five minutes in; the second level's
// captain leads his column and flees to its escort, and his death or arrival ends it;
// the tutorial waits for each lesson in turn.
#include "behaviour_fixture.h"

#include "map_actions/harass_proc.h"
#include "map_actions/legion_proc.h"

#include "cseries/files.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/simulation_seams.h"
#include "map_actions/sniffing.h"
#include "input/action_queue.h"
#include "shell/commands.h"
#include "simulation/commands.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstring>
#include <string>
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
    run_until(1000);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 1);
}

// The first level on a map of its own size, its enemy where the level places it: the
// soldiers at the ford's eastern bank, the archers on the hill behind them, the
// skirmishers in the south-eastern woods and the assassins' markers in the rocks to the
// north, held out of play; the player's army far off to the west.
struct the_ford : behaviour_world {
    static constexpr int32 cell = 512, ford_y = 62 * cell;
    std::vector<int16> soldiers, archers, skirmishers, players;
    std::vector<int16> assassins;   // marker identifiers
    std::vector<int16> casters;     // the enemy's four
    int16 own = NONE;

    the_ford() { map_cells = 128; }

    void SetUp() override
    {
        behaviour_world::SetUp();
        load_level_script(four_cc("01lv"));
        own = kind(0, 10);
        const int16 enemy = kind(1, 10), enemy_bowmen = kind(1, 20, 2, 1);
        for (int16 i = 0; i < 8; ++i)
            soldiers.push_back(place_monster(enemy, int16(1001 + 2 * i), (80 + 2 * (i / 4)) * cell,
                                             ford_y + (i % 4 * 2 - 3) * cell));
        for (int16 i = 0; i < 4; ++i)
            archers.push_back(place_monster(enemy_bowmen, int16(1017 + 2 * i), 86 * cell, ford_y + (i * 3 - 5) * cell));
        // Each side's four casters south of its line.
        for (int16 i = 0; i < 4; ++i) {
            casters.push_back(place_monster(enemy, int16(1150 + i), (88 - 2 * i) * cell, ford_y + 8 * cell));
            players.push_back(place_monster(own, int16(1140 + i), (36 + 2 * i) * cell, ford_y + 8 * cell));
        }
        skirmishers.push_back(place_monster(enemy_bowmen, 1101, 98 * cell, 90 * cell));
        for (int16 i = 0; i < 6; ++i) {
            next_identifier = int16(1121 + 2 * i);
            assassins.push_back(marker_out_of_play(enemy, (90 + 2 * i) * cell, (34 + i) * cell));
        }
        // The soldiers, the archers and the halberdiers.
        for (int16 i = 0; i < 16; ++i)
            players.push_back(place_monster(own, int16(i < 12 ? 1000 + 2 * i : 1030 + 2 * (i - 12)), (20 + i / 6) * cell,
                                            ford_y + (i % 6 - 3) * cell));
        get_game_data()->options |= _game_option_single_player_rules;
        pages_turned = 0;
        get_map_action_hooks().page_text = [] { ++pages_turned; };
    }

    void TearDown() override
    {
        get_map_action_hooks().page_text.reset();
        dispose_tag_files();
        behaviour_world::TearDown();
    }

    legion_globals line() { return read_record<legion_globals>(named_action("hold the line"), "#glo", legion_globals_byte_swap); }
};

TEST_F(the_ford, TheObjectiveComesFirstAndTheMessageWhenMoreThanHalfTheEnemyHasFallen)
{
    run_until(40);
    EXPECT_EQ(pages_turned, 1);
    // The seventeen in the field (the assassins wait out of play): eight fallen is not
    // yet half.
    for (int16 i = 0; i < 7; ++i)
        delete_monster(soldiers[size_t(i)], _monster_killed);
    delete_monster(skirmishers[0], _monster_killed);
    run_until(40 + 32 * 3);
    EXPECT_EQ(pages_turned, 1);
    delete_monster(casters[0], _monster_killed);
    run_until(40 + 32 * 6);
    EXPECT_EQ(pages_turned, 2);
    // Said once only.
    delete_monster(casters[1], _monster_killed);
    run_until(40 + 32 * 9);
    EXPECT_EQ(pages_turned, 2);
    EXPECT_FALSE(get_game_data()->flags & _game_over);
}

TEST_F(the_ford, TheLineHoldsTheFordThenFallsBackToItsCampForItsLastStand)
{
    run_until(40);
    legion_globals g = line();
    EXPECT_EQ(g.group_count, 3);
    EXPECT_EQ(g.anchor.x, 80 * cell);
    EXPECT_EQ(g.anchor.y, ford_y);
    EXPECT_EQ(g.groups[1].guards, 2) << "the second row guards the archers";
    EXPECT_EQ(g.groups[2].unit_count, 4);
    EXPECT_TRUE(active(named_action("hold the line")));
    // An army whose reach covers the camp pushes the line back to it.
    const int16 siege = kind(0, 10);
    get_monster_definition(get_unit_definition(the_world.palette[size_t(siege)].definition_index)->monster_definition)
        ->keep_away_distance = 4096;
    unit_at(siege, 98 * cell, 64 * cell);
    unit_at(siege, 98 * cell, 64 * cell + 200);
    run_until(40 + 32);
    EXPECT_EQ(line().anchor.x, 98 * cell);
    EXPECT_FALSE(active(named_action("hold the line")));
    EXPECT_TRUE(get_map_action(named_action("the last stand"))->flags & _map_action_succeeded);
}

TEST_F(the_ford, TheSkirmisherRalliesTheAssassinsComeLateAndTheCampNamesItsRaiders)
{
    run_until(40);
    // Too far from the player's army, the skirmishers go to the wood's edge.
    const harass_globals h =
        read_record<harass_globals>(named_action("harass from the woods"), "#glo", harass_globals_byte_swap);
    EXPECT_EQ(h.unit_count, 1);
    EXPECT_EQ(h.units[0].state, _harasser_rallying);
    // The assassins wait out of play until the enemy loses patience, three minutes in;
    // within ten runs of it every one is in play.
    const auto in_play = [](int16 identifier) {
        int16 index;
        return monster_identifiers_to_indices(&identifier, &index, 1) == 1 &&
               !(get_monster_data(index)->flags & _monster_out_of_play);
    };
    run_until(40 + 32 * 10);
    for (int16 identifier : assassins)
        EXPECT_FALSE(in_play(identifier)) << identifier;
    // A player's unit in the camp is named as the archers' target.
    const int16 raider = players[7];
    move_unit(raider, 102 * cell, 55 * cell);
    run_until(40 + 32 * 13);
    int16 targets[4];
    ASSERT_EQ(read_action_parameter_list(named_action("drive the raiders out"), four_cc("obje"),
                                         _parameter_monster_identifier, targets, 4),
              1);
    EXPECT_EQ(targets[0], identifier_of(raider));
    EXPECT_EQ(get_monster_data(archers[0])->target, raider);
    // The enemy loses patience at 5400; the assassins' action first runs at the next
    // pass of the script after it, and each waits a random part of ten passes of 32
    // ticks before entering: two passes more than ten cover every draw.
    run_until(5400 + 32 * 12);
    EXPECT_TRUE(active(named_action("send the assassins")));
    for (int16 identifier : assassins)
        EXPECT_TRUE(in_play(identifier)) << identifier;
}

TEST_F(the_ford, ThePlayersFirstLossBringsTheLastAssault)
{
    run_until(100);
    EXPECT_FALSE(active(named_action("the last assault")));
    delete_monster(players[0], _monster_killed);
    run_until(200);
    EXPECT_TRUE(active(named_action("the last assault")));
    // Its first orders, five seconds on, give up the line and the harassing.
    run_until(400);
    EXPECT_FALSE(active(named_action("hold the line")));
    EXPECT_FALSE(active(named_action("harass from the woods")));
}

// Five minutes in, the first level's drizzle turns to a storm: the gusts die down, the
// thunder (silent until then) rolls, and lightning starts to strike.
TEST_F(level_scripts, TheFordsStormBreaksAfterFiveMinutes)
{
    static std::vector<std::string> faded;
    faded.clear();
    const map_action_hook_procedures saved = get_map_action_hooks();
    get_map_action_hooks().set_sound_source_target = [](int16 source, int16 volume, int32 ticks) {
        faded.push_back(std::to_string(source) + " to " + std::to_string(volume) + " over " + std::to_string(ticks));
    };
    run_until(8990);
    EXPECT_EQ(faded, (std::vector<std::string>{"2701 to 0 over 0"})) << "the thunder is silent at the start";
    EXPECT_FALSE(get_map_action(named_action("the storm breaks"))->flags & _map_action_succeeded);
    run_until(9100);
    get_map_action_hooks() = saved;
    EXPECT_TRUE(get_map_action(named_action("the storm breaks"))->flags & _map_action_succeeded);
    EXPECT_EQ(faded, (std::vector<std::string>{"2701 to 0 over 0", "2700 to 64 over 450", "2701 to 256 over 300"}));
    EXPECT_TRUE(active(named_action("lightning strikes")));
}

// The second level: the captain at the head of his column on the road, his bowmen
// behind, the watchmen in the village with the player's scout, the player's force in
// the southern woods.
struct the_valley_road : behaviour_world {
    static constexpr int32 cell = 512, road_y = 64 * cell;
    int16 captain = NONE, scout = NONE;
    std::vector<int16> column, watchmen, force;

    the_valley_road() { map_cells = 128; }

    void SetUp() override
    {
        behaviour_world::SetUp();
        load_level_script(four_cc("02lv"));
        const int16 own = kind(0, 10), enemy = kind(1, 10), bowmen = kind(1, 20, 2);
        captain = place_monster(enemy, 2101, 16 * cell, road_y);
        for (int16 i = 0; i < 8; ++i)
            column.push_back(place_monster(enemy, int16(2103 + 2 * i), (14 - 2 * (i / 2)) * cell,
                                           road_y + (2 * (i % 2) - 1) * cell));
        for (int16 i = 0; i < 4; ++i)
            place_monster(bowmen, int16(2121 + 2 * i), (5 - i % 2) * cell, road_y + (2 * (i / 2) - 1) * cell);
        for (int16 i = 0; i < 6; ++i)
            watchmen.push_back(place_monster(enemy, int16(2131 + 2 * i), (18 + 3 * (i % 3)) * cell,
                                             (59 + 10 * (i / 3)) * cell));
        scout = place_monster(own, 2000, 24 * cell, 66 * cell);
        for (int16 i = 0; i < 12; ++i)
            force.push_back(place_monster(own, int16(2002 + 2 * i), (52 + 2 * (i % 4)) * cell, (86 + 2 * (i / 4)) * cell));
        get_game_data()->options |= _game_option_single_player_rules;
    }

    void TearDown() override
    {
        dispose_tag_files();
        behaviour_world::TearDown();
    }
};

TEST_F(the_valley_road, TheCaptainLeadsHisColumnUpTheRoadAndTheVillageFallsOnTheScout)
{
    // Three minutes in the column sets out.
    run_until(5380);
    EXPECT_EQ(get_monster_data(captain)->path_point_count, 0);
    run_until(5440);
    // Led ahead of the column's nearest man toward the first stage, the column and the
    // bowmen behind him.
    EXPECT_GT(get_monster_data(captain)->path_point_count, 0);
    EXPECT_GT(destination(captain).x, 16 * cell);
    EXPECT_GT(get_monster_data(column[0])->path_point_count, 0);
    // The spell hides the scout: the watchmen hunt for him and have not fallen on him.
    EXPECT_TRUE(monster_is_invisible(scout));
    EXPECT_TRUE(active(named_action("hunt the scout")));
    for (int16 w : watchmen)
        EXPECT_NE(get_monster_data(w)->target, scout);
}

TEST_F(the_valley_road, TheCaptainFleesFromTheForceAndCallsHisEscort)
{
    run_until(40);
    for (size_t i = 0; i < force.size(); ++i)
        move_unit(force[i], (20 + int32(i % 4)) * cell, road_y + (2 + int32(i / 4)) * cell);
    run_until(5440);
    EXPECT_LT(destination(captain).x, 16 * cell) << "he runs back behind his column";
    EXPECT_TRUE(get_map_action(named_action("the escort strikes"))->flags & _map_action_succeeded);
}

TEST_F(the_valley_road, TheCaptainsDeathWinsTheLevel)
{
    run_until(40);
    delete_monster(captain, _monster_killed);
    run_until(100);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 0);
}

TEST_F(the_valley_road, TheColumnAtTheCampLosesTheLevel)
{
    run_until(5400);
    const int32 last = 5;
    ASSERT_TRUE(set_action_parameter(named_action("lead the column"), four_cc("#way"), _parameter_integer, 1, &last));
    move_unit(captain, 112 * cell, 63 * cell);
    for (size_t i = 0; i < column.size(); ++i)
        move_unit(column[i], (110 - 2 * int32(i / 2)) * cell, (62 + int32(i % 2)) * cell);
    run_until(5500);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 1);
}

// The reinforcements are made only as they come: each arrives with its effect (out of
// play and arriving until its fading copy has faded in, which the world's update
// times), and the village's watchmen leave with theirs (a visible copy of each body
// stays where it stood while the watchman is out of play).
TEST_F(the_valley_road, TheCampGuardMarchesRoundTheCampAndReinforcementsComeAfterThreeMinutes)
{
    const int16 enemy = kind(1, 10), own = kind(0, 10);
    std::vector<int16> guard;
    for (int16 i = 0; i < 12; ++i)
        guard.push_back(place_monster(enemy, int16(2201 + 2 * i), (106 + 5 * (i / 4) + 2 * (i % 2)) * cell,
                                      (61 + 2 * ((i % 4) / 2)) * cell));
    std::vector<int16> reinforcements;
    for (int16 i = 0; i < 6; ++i) {
        next_identifier = int16(2300 + 2 * i);
        reinforcements.push_back(marker_out_of_play(own, (48 + 2 * (i % 3)) * cell, (92 + 2 * (i / 3)) * cell, false));
    }
    run_until(40);
    // Each squad is sent in formation toward the route's nearest step, told as its own.
    std::vector<int16> squads;
    for (const char *name : {"the camp guard's left squad", "the camp guard's centre squad", "the camp guard's right squad"})
        squads.push_back(get_map_action_identifier(named_action(name)));
    for (size_t i = 0; i < guard.size(); ++i) {
        EXPECT_GT(get_monster_data(guard[i])->path_point_count, 0) << i;
        EXPECT_EQ(get_monster_data(guard[i])->issuer, squads[i / 4]) << i;
    }
    const auto unit_of = [](int16 identifier) {
        int16 index = NONE;
        monster_identifiers_to_indices(&identifier, &index, 1);
        return index;
    };
    const auto copies_where_it_stood = [](int16 unit, const world_point3d &at) {
        int32 copies = 0;
        for (int16 i = 0; i < get_object_array()->high_water; ++i)
            if (const object_data *o = get_object_data(i); o && i != get_monster_data(unit)->body &&
                                                           !(o->flags & _object_hidden) && o->position.x == at.x &&
                                                           o->position.y == at.y)
                ++copies;
        return copies;
    };
    std::vector<world_point3d> watchmen_at;
    for (int16 w : watchmen)
        watchmen_at.push_back(unit_body(w)->position);
    run_until(5300);
    for (int16 identifier : reinforcements)
        EXPECT_EQ(unit_of(identifier), NONE) << "made before it comes";
    for (int16 w : watchmen)
        EXPECT_FALSE(get_monster_data(w)->flags & _monster_out_of_play);
    std::vector<bool> left_a_copy(watchmen.size());
    std::vector<bool> arrived(reinforcements.size());
    for (int32 t = 5300; t < 5600; t += 2) {
        run_until(t);
        for (size_t i = 0; i < watchmen.size(); ++i)
            if (get_monster_data(watchmen[i])->flags & _monster_out_of_play)
                left_a_copy[i] = left_a_copy[i] || copies_where_it_stood(watchmen[i], watchmen_at[i]) > 0;
        for (size_t i = 0; i < reinforcements.size(); ++i) {
            const monster_data *m = get_monster_data(unit_of(reinforcements[i]));
            if (!m)
                continue;
            if ((m->flags & _monster_out_of_play) && (m->flags & _monster_celebrated))
                arrived[i] = true;
        }
    }
    for (size_t i = 0; i < watchmen.size(); ++i) {
        EXPECT_TRUE(get_monster_data(watchmen[i])->flags & _monster_out_of_play) << "watchman " << i << " stays";
        EXPECT_TRUE(left_a_copy[i]) << "watchman " << i << " left without his effect";
    }
    for (size_t i = 0; i < reinforcements.size(); ++i)
        EXPECT_TRUE(arrived[i]) << "reinforcement " << i << " came without its effect";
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
