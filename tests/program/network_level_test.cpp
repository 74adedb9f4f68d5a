// The sample data's network level set up by the program's own tables as a network
// game: every gathered player, up to sixteen, gets a team of its own with its squad
// and a camera start; the level names itself as both of its successors. On a map whose
// teams are not all sides (the ford's wildlife is a team of its own) every player is
// put on a side, whatever the team seed.
#include "film_fixture.h"

#include "networking/game_packets.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "world/markers.h"

#include <set>
#include <vector>

using namespace film_test;

namespace {

struct network_level : program_tables_folder {};

constexpr tag crossroads = four_cc("nw01");

new_game_parameters network_game_of(int16 players, tag map = crossroads)
{
    new_game_parameters parameters = level_parameters(_game_type_network, map);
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

// A network game of this version names it in its option bits 18 and 19.
new_game_parameters of_this_version(new_game_parameters parameters)
{
    parameters.options = options_of_local_game_version(parameters.options);
    return parameters;
}

// The Ford gives units to two sides; its wildlife, which nobody commands, is a third
// team. Two players each lead one of the two sides, for every team seed; with a third
// player in a team, the team's side is commanded by its captain and the member.
TEST_F(network_level, OnTheFordEveryPlayerIsPutOnASideThatHasAnArmy)
{
    constexpr tag ford = four_cc("01lv");
    const struct {
        const char *name;
        int16 players;
        int32 captain_of_last;   // the last player's captain, NONE for none
    } cases[] = {{"two players", 2, NONE}, {"three, two of them a team", 3, 1}};
    for (const auto &c : cases)
        for (uint16 seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << c.name << ", team seed " << seed);
            new_game_parameters parameters = of_this_version(network_game_of(c.players, ford));
            parameters.options &= ~uint32(0x80);
            parameters.team_setup_seed = seed;
            if (c.captain_of_last != NONE) {
                parameters.players[c.captain_of_last].captain_identifier = c.captain_of_last;
                parameters.players[c.players - 1].captain_identifier = c.captain_of_last;
            }
            *get_new_game_parameters() = parameters;
            ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
            std::vector<int16> commandable(maximum_teams, 0);
            for (int16 i = 0; i < get_monster_array()->high_water; ++i)
                if (const monster_data *m = get_monster_data(i);
                    m && !(m->flags & _monster_not_commandable) && m->team < maximum_teams)
                    ++commandable[m->team];
            std::set<int16> teams;
            for (int16 p = 0; p < c.players; ++p) {
                const int16 team = get_player_data(p)->team;
                ASSERT_NE(team, NONE) << "player " << p;
                EXPECT_GT(commandable[size_t(team)], 0) << "player " << p << " is on team " << team << ", which has no army";
                teams.insert(team);
            }
            EXPECT_EQ(teams.size(), 2u);
            EXPECT_EQ(dispose_current_map(), 0);
        }
}

// A film of a network game played before version 4 on The Ford replays with the teams
// that game was played with, its wildlife's team among them where a team seed put a
// player there: with the teams of this version it would replay another battle.
TEST_F(network_level, AFilmOfAnEarlierVersionsGameKeepsTheTeamsItWasPlayedWith)
{
    constexpr tag ford = four_cc("01lv");
    std::vector<int16> teams_of_the_second;
    for (uint16 seed = 0; seed < 6; ++seed) {
        new_game_parameters parameters = network_game_of(2, ford);
        // Version 3's parameters dialog set bit 18 in every game it announced.
        parameters.options = (parameters.options & ~game_version_options) | 0x40000u;
        parameters.options &= ~uint32(0x80);
        parameters.team_setup_seed = seed;
        *get_new_game_parameters() = parameters;
        ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
        teams_of_the_second.push_back(get_player_data(1)->team);
        EXPECT_EQ(dispose_current_map(), 0);
    }
    EXPECT_EQ(teams_of_the_second, (std::vector<int16>{0, 2, 0, 2, 0, 1}));
}

TEST_F(network_level, TheLevelFollowsItselfWhoeverWins)
{
    mesh_header header;
    ASSERT_TRUE(read_mesh_header(crossroads, &header));
    EXPECT_EQ(header.unread_tags1[0], crossroads);
    EXPECT_EQ(header.unread_tags1[1], crossroads);
    EXPECT_TRUE(header.flags & 0x1);
}
