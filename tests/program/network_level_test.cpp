// The sample data's network level set up by the program's own tables as a network
// game: every gathered player, up to sixteen, gets a team of its own with its squad
// and a camera start; the level names itself as both of its successors.
#include "film_fixture.h"

#include "simulation/monsters.h"
#include "simulation/players.h"
#include "world/markers.h"

using namespace film_test;

namespace {

struct network_level : program_tables_folder {};

constexpr tag crossroads = four_cc("nw01");

new_game_parameters network_game_of(int16 players)
{
    new_game_parameters parameters = level_parameters(_game_type_network, crossroads);
    parameters.player_count = players;
    for (int16 i = 0; i < players; ++i) {
        player_entry &entry = parameters.players[i];
        entry = {};
        entry.desired_team = NONE;
        entry.captain_identifier = NONE;
        entry.player_identifier = i;
        std::snprintf(entry.appearance.name, sizeof entry.appearance.name, "Player %d", int(i));
    }
    return parameters;
}

} // namespace

TEST_F(network_level, EveryPlayerOfSixteenLeadsASquadOfItsOwn)
{
    for (int16 players : {int16(3), int16(16)}) {
        SCOPED_TRACE(players);
        new_game_parameters parameters = network_game_of(players);
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        std::vector<int16> units(size_t(players), 0);
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i)) {
                ASSERT_GE(m->player, 0);
                ASSERT_LT(m->player, players);
                ++units[size_t(m->player)];
            }
        for (int16 p = 0; p < players; ++p) {
            EXPECT_EQ(units[size_t(p)], 6) << "player " << p;
            EXPECT_NE(get_player_data(p)->team, NONE);
        }
        EXPECT_EQ(dispose_current_map(), 0);
    }
}

TEST_F(network_level, TheLevelFollowsItselfWhoeverWins)
{
    mesh_header header;
    ASSERT_TRUE(read_mesh_header(crossroads, &header));
    EXPECT_EQ(header.unread_tags1[0], crossroads);
    EXPECT_EQ(header.unread_tags1[1], crossroads);
    EXPECT_TRUE(header.flags & 0x1);
}
