// Players and teams built from player entries, colours and the sort by team.
#include "simulation_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace simulation_test;

namespace {

player_entry entry(int32 id, int32 captain = NONE, int16 desired = NONE, uint16 flags = 0)
{
    player_entry e = {};
    e.player_identifier = id;
    e.captain_identifier = captain;
    e.desired_team = desired;
    e.flags = flags;
    e.appearance.color = {uint16(id * 9000), uint16(65535 - id * 7000), uint16(id * 3000), 0};
    return e;
}

struct players : simulation {
    void palette_of_teams(int16 teams)
    {
        for (int16 t = 0; t < teams; ++t)
            the_world.palette.push_back(palette_entry(four_cc("unt0"), t));
    }
};

} // namespace

TEST_F(players, PlayerEntriesKeepTheirStoredLayout)
{
    EXPECT_EQ(byte_swap_definition_size(player_entry_definition), 124);
    EXPECT_EQ(offsetof(player_entry, appearance.second_color), 116u);
}

TEST_F(players, DesiredTeamsArePlacedAndTheLocalTeamFollows)
{
    palette_of_teams(2);
    player_entry entries[2] = {entry(1, NONE, 1), entry(2, NONE, 0)};
    build_players_and_teams(2, entries, 0);
    EXPECT_EQ(get_player_data(0)->team, 1);
    EXPECT_EQ(get_player_data(1)->team, 0);
    EXPECT_EQ(local_team_index, 1);
    EXPECT_EQ(local_player_leads_team, 1);
    EXPECT_EQ(teams_in_play, 2);
    EXPECT_EQ(get_team_data(1)->captain, 0);
}

TEST_F(players, TheTeamCountIsClampedToTheSixteenTeamRecords)
{
    // A palette team of 20 names no team record; the map's teams stay those below 16.
    palette_of_teams(2);
    the_world.palette.push_back(palette_entry(four_cc("unt0"), 20));
    player_entry entries[1] = {entry(1)};
    build_players_and_teams(1, entries, 0);
    EXPECT_EQ(get_team_array()->count, 2);
    EXPECT_FALSE(team_in_use(20));
    EXPECT_FALSE(team_in_use(16));
}

TEST_F(players, AUnitOfAPaletteTeamOfSixteenOrMoreIsNeverPlaced)
{
    palette_of_teams(1);
    the_world.palette.push_back(palette_entry(four_cc("unt0"), 16));
    player_entry entries[1] = {entry(1, NONE, 0)};
    build_players_and_teams(1, entries, 0);
    the_world.palette[1].definition_index = add_unit_definitions();
    EXPECT_EQ(place_monster(1, 100, 3000, 3000), NONE);
}

TEST_F(players, ASpectatorAndItsMembersMoveBehindEveryoneAndTakeNoTeam)
{
    palette_of_teams(4);
    player_entry entries[4] = {entry(1), entry(7, NONE, NONE, _player_entry_spectator), entry(8, 7), entry(9, 7)};
    build_players_and_teams(4, entries, 2);
    EXPECT_EQ(entries[0].player_identifier, 1);
    for (int16 i = 1; i < 4; ++i) {
        EXPECT_TRUE(get_player_data(i)->flags & _player_absent) << i;
        EXPECT_EQ(get_player_data(i)->team, NONE) << i;
    }
    EXPECT_EQ(local_player_index, NONE);
    EXPECT_EQ(local_team_index, NONE);
}

TEST_F(players, FivePlayersOnFourTeamsFormAtMostFourTeams)
{
    palette_of_teams(4);
    player_entry entries[5] = {entry(1), entry(2), entry(3), entry(4), entry(5)};
    build_players_and_teams(5, entries, 0);
    int16 teams = 0, placed = 0;
    for (int16 t = 0; t < 4; ++t)
        teams += get_team_data(t)->member_count > 0;
    for (int16 p = 0; p < 5; ++p)
        placed += get_player_data(p)->team != NONE;
    EXPECT_LE(teams, 4);
    EXPECT_EQ(placed, 5);
}

TEST_F(players, SinglePlayerRulesTakeCaptainsFromTheEntriesUnchanged)
{
    get_game_data()->options |= 0x80;
    palette_of_teams(4);
    player_entry entries[3] = {entry(1, 1), entry(2, 1), entry(3)};
    build_players_and_teams(3, entries, 0);
    EXPECT_EQ(get_player_data(1)->team, get_player_data(0)->team);
    EXPECT_EQ(get_team_data(get_player_data(0)->team)->member_count, 2);
}

TEST_F(players, AReservedDesiredTeamCountsAsNoDesiredTeam)
{
    get_simulation_hooks().reserved_teams_for_game_kind = [](int16) { return uint16(0x1); };
    palette_of_teams(3);
    player_entry entries[1] = {entry(1, NONE, 0)};
    build_players_and_teams(1, entries, 0);
    EXPECT_NE(get_player_data(0)->team, 0);
    EXPECT_NE(get_player_data(0)->team, NONE);
}

TEST_F(players, EntriesFromFilmsAreChecked)
{
    palette_of_teams(2);
    player_entry entries[maximum_players] = {entry(1, NONE, 300), entry(2, 99, -7)};
    std::memset(entries[0].appearance.name, 'x', sizeof entries[0].appearance.name);
    build_players_and_teams(2, entries, 5);
    EXPECT_EQ(entries[0].appearance.name[31], 0);
    EXPECT_EQ(entries[0].desired_team, NONE);
    EXPECT_EQ(entries[1].desired_team, NONE);
    EXPECT_EQ(local_player_index, NONE);
    build_players_and_teams(99, entries, 0);   // a count beyond the 16 entries is cut
    EXPECT_LE(get_player_array()->count, maximum_players);
}

TEST_F(players, EqualColoursAreSeparatedStartingAtTheRowOfTheIdentifier)
{
    player_entry entries[2] = {entry(3), entry(4)};
    entries[0].appearance.color = entries[1].appearance.color = {30000, 30000, 30000, 0};
    assign_player_colors(entries, 2);
    // Player 4 (last) is compared first and takes row 46 x 4 mod 20 = 4.
    EXPECT_EQ(entries[1].appearance.color.red, player_color_table[4].red);
    EXPECT_EQ(entries[0].appearance.color.red, 30000);
    player_entry alone[2] = {entry(3), entry(5)};
    alone[1].appearance.color = alone[0].appearance.color = {100, 100, 100, 0};
    alone[1].player_identifier = 3;   // both id 3: the last one takes row 138 mod 20 = 18
    assign_player_colors(alone, 2);
    EXPECT_EQ(alone[1].appearance.color.blue, player_color_table[18].blue);
}

TEST_F(players, AMemberTakesItsCaptainsColourAndKeepsItsOwnAsSecond)
{
    player_entry entries[2] = {entry(1, 1), entry(2, 1)};
    entries[0].appearance.color = {60000, 0, 0, 0};
    entries[1].appearance.color = {0, 0, 60000, 0};
    const player_color own = entries[1].appearance.color;
    assign_player_colors(entries, 2);
    EXPECT_EQ(entries[1].appearance.second_color.red, own.red);
    EXPECT_EQ(entries[1].appearance.color.red, entries[0].appearance.color.red);
}

// Four players who all kept a new player's first colour gather and form teams, as four
// copies on a network did: every side (a team, or a player alone) keeps a colour of its
// own, and a member's own colour, which marks him within his team, matches no other
// side's. (The fourth player, joining the third's team, kept the colour the host had
// kept; another joiner took a teal beside the fourth's team's.) The same entries give
// the same colours, as on every copy.
TEST_F(players, AMembersOwnColourMatchesNoOtherSides)
{
    const player_color first_colour = {22936, 2291, 12107, 0};
    const auto too_close = [](const player_color &a, const player_color &b) {
        const int32 red = (int32(a.red) - int32(b.red)) >> 4, green = (int32(a.green) - int32(b.green)) >> 4,
                    blue = (int32(a.blue) - int32(b.blue)) >> 4;
        return red * red + green * green + 2 * blue * blue < 1849600;
    };
    const struct {
        const char *what;
        int32 captains[4];
    } gatherings[] = {
        {"the fourth joins the third", {NONE, NONE, 2, 2}},
        {"the second joins the host, the fourth the third", {0, 0, 2, 2}},
        {"the second and the fourth join the third", {NONE, 2, 2, 2}},
        {"the host joins the second, the fourth the third", {1, 1, 2, 2}},
    };
    for (const auto &g : gatherings) {
        SCOPED_TRACE(g.what);
        player_entry entries[4];
        for (int16 i = 0; i < 4; ++i) {
            entries[i] = entry(i, g.captains[i]);
            entries[i].appearance.color = entries[i].appearance.second_color = first_colour;
        }
        player_entry again[4];
        std::copy(std::begin(entries), std::end(entries), again);
        assign_player_colors(entries, 4);
        assign_player_colors(again, 4);
        for (int16 i = 0; i < 4; ++i)
            EXPECT_EQ(std::memcmp(&entries[i].appearance, &again[i].appearance, sizeof entries[i].appearance), 0);
        // A side's colour is its leader's; a member's own is his second colour.
        const auto side_of = [&](int16 i) { return entries[i].captain_identifier == NONE ? i : entries[i].captain_identifier; };
        for (int16 i = 0; i < 4; ++i) {
            const bool member = entries[i].captain_identifier != NONE && entries[i].captain_identifier != i;
            for (int16 j = 0; j < 4; ++j) {
                const bool leads = entries[j].captain_identifier == NONE || entries[j].captain_identifier == j;
                if (!leads || side_of(j) == side_of(i))
                    continue;
                EXPECT_FALSE(too_close(entries[i].appearance.color, entries[j].appearance.color))
                    << "the sides of players " << i << " and " << j << " share a colour";
                if (member) {
                    EXPECT_FALSE(too_close(entries[i].appearance.second_color, entries[j].appearance.color))
                        << "member " << i << " wears the colour of player " << j << "'s side";
                }
            }
        }
    }
}

// A film or saved game begun before version 5 keeps the colours its players had: the
// fourth player, joining the third's team, wears the host's colour as his own there, as
// he did when it was played; a game of version 5 gives him one of his own. Sides stay
// apart in either.
TEST_F(players, AGameBegunBeforeVersionFiveKeepsItsMembersColours)
{
    palette_of_teams(4);
    const player_color first_colour = {22936, 2291, 12107, 0};
    const auto same = [](const player_color &a, const player_color &b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (const int16 version : {int16(0), int16(5)}) {
        SCOPED_TRACE(version);
        player_entry entries[4];
        const int32 captains[4] = {NONE, NONE, 2, 2};
        for (int16 i = 0; i < 4; ++i) {
            entries[i] = entry(i, captains[i]);
            entries[i].appearance.color = entries[i].appearance.second_color = first_colour;
        }
        get_game_data()->game_version = version;
        build_players_and_teams(4, entries, 0);
        const player_appearance_data &host = get_player_data(0)->appearance, &fourth = get_player_data(3)->appearance;
        EXPECT_EQ(same(fourth.second_color, host.color), version < 5);
        for (int16 side : {0, 1})
            EXPECT_FALSE(same(get_player_data(side)->appearance.color, get_player_data(2)->appearance.color));
    }
}

TEST_F(players, TheSortKeepsAMemberRightBehindItsCaptain)
{
    player_entry entries[4] = {entry(1), entry(2), entry(3, 1), entry(4, 99)};
    entries[2].appearance.second_icon = 50;   // sorts first on its own
    sort_player_entries_by_team(entries, 4, true);
    EXPECT_EQ(entries[0].player_identifier, 1);
    EXPECT_EQ(entries[1].player_identifier, 3);
    EXPECT_EQ(entries[2].player_identifier, 2);
    EXPECT_EQ(entries[3].player_identifier, 4);
    EXPECT_EQ(entries[3].captain_identifier, NONE);   // an orphan dropped its captain
    EXPECT_TRUE(entries[3].flags & _player_entry_leader_without_captain);
}

// Entries from a damaged or hostile list: sixteen sides without a captain, the first of
// them without an identifier either (NONE, as the others' captains): each side stands in
// the first one's colour group once, not once as a side and again as its member, past
// the group's sixteen places.
TEST_F(players, SidesWithoutIdentifiersAreColouredWithoutOverflowingTheirGroup)
{
    player_entry entries[maximum_players] = {};
    for (int16 i = 0; i < maximum_players; ++i) {
        entries[i].player_identifier = i == 0 ? int32(NONE) : int32(i);
        entries[i].captain_identifier = int32(NONE);
    }
    assign_player_colors(entries, maximum_players);
    for (const player_entry &entry : entries)
        EXPECT_EQ(entry.captain_identifier, int32(NONE));
}
