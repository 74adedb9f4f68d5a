// The sample levels' scripts, read from the level's mesh tag as the mesh loader hands
// them over and run by the driver over the simulation's test world: the first level
// ends in victory when the enemy's army is gone and in defeat when the player's is.
#include "map_action_fixture.h"

#include "cseries/files.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <vector>

using namespace map_action_test;

namespace {

struct level_scripts : map_actions_fixture {
    std::vector<int16> armies[2];

    void SetUp() override
    {
        map_actions_fixture::SetUp();
        static bool tags_started = false;
        if (!tags_started) {
            initialize_tag_files();
            tags_started = true;
        }
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        mesh_header header;
        ASSERT_TRUE(read_mesh_header(four_cc("01lv"), &header));
        ASSERT_GT(header.map_action_count, 0);
        std::vector<uint8> block(size_t(header.map_actions_size));
        ASSERT_TRUE(tag_file_read(find_tag(mesh_group_tag, four_cc("01lv")),
                                  header.data_offset + header.map_actions_offset, header.map_actions_size,
                                  block.data()));
        ASSERT_TRUE(read_map_actions(header.map_action_count, header.map_actions_size, block.data(), true));
        preload_map_action_tags();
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

} // namespace
