// Game statistics and scoring on a small world of two (or three) one-player teams:
// the damage and kill arithmetic, the results carried through a series, teams put
// out of the game, the winner and the kinds that end or never end.
#include "simulation_fixture.h"

#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/scoring.h"

#include <cstring>
#include <string>
#include <vector>

using namespace simulation_test;

namespace {

// Fixture with one unit kind and one placed monster for each of two teams, so the damage value of
// a hit can be worked out by hand. Tests change the definitions, flags and rankings in place, then
// run a pass with force_score_update or update_scoring and read the result from the global
// records.
struct scoring : simulation {
    // Definition indexes, where the subscript is also the owning team. first and second are
    // monster indexes instead, so the two sorts must not be mixed.
    int16 unit[3] = {NONE, NONE, NONE};
    int16 first = NONE, second = NONE;

    void SetUp() override
    {
        simulation::SetUp();
        get_game_data()->flags = 0;
        // The wipe-out tests expect winning_team to be filled in by the scoring pass alone, so the
        // hook has to be set before any pass runs.
        get_world_clock_hooks().set_winning_team = set_winning_team;
        two_players();
        unit[0] = add_unit_definitions(0);
        unit[1] = add_unit_definitions(1);
        // The base fixture leaves point_value at zero, which would make every hit worth nothing.
        get_monster_definition(get_unit_definition(unit[0])->monster_definition)->point_value = 3;
        get_monster_definition(get_unit_definition(unit[1])->monster_definition)->point_value = 3;
        // two_players creates these palette entries with a definition index of NONE. They have to
        // point at real units before place_monster uses them.
        the_world.palette[0].definition_index = unit[0];
        the_world.palette[1].definition_index = unit[1];
        // place_monster hands new_monster the address of the marker it has just pushed. The
        // reserved room keeps earlier markers where they are when the next one is added.
        the_world.markers.reserve(8);
        initialize_game_statistics();
        initialize_game_statistics_for_new_map();
        first = place_monster(0, 100, 2000, 2000);
        second = place_monster(1, 200, 6000, 2000);
        ASSERT_NE(second, NONE);
    }

    void TearDown() override
    {
        // The base TearDown resets the simulation hooks but not these. The game data also outlives
        // a test, and the base SetUp does not clear its flags, so a finished game would otherwise
        // leak into the next test.
        get_world_clock_hooks() = world_clock_hooks{};
        get_game_data()->flags = 0;
        simulation::TearDown();
    }

    // Sets only the flag. The statistics and the team's state follow at the next scoring pass, so
    // callers run force_score_update afterwards.
    static void take_out_of_play(int16 monster) { get_monster_data(monster)->flags |= _monster_out_of_play; }
    // A row belongs to the attacker's team, with row 16 for hits that have no attacker. Columns
    // hold the value of damage by the victim's team, and column 16 counts kills.
    static const uint32 *totals_row(int16 row) { return get_score_totals()->rows[row]; }
};

} // namespace

// The share is counted in 256ths and cut to a whole number before the cost is applied: 30 x 256 =
// 7680, 7680 / 100 = 76, 76 x 3 = 228. Multiplying by the cost first would give 230.
TEST_F(scoring, DamageValueIsCostTimesTheShareOfMaximumVitality)
{
    // cost 3, maximum vitality 100: 30 points are 3 x (7680 / 100).
    EXPECT_EQ(damage_value(unit[0], 30), 3u * 76u);
    EXPECT_EQ(damage_value(unit[0], 0), 0u);
    get_object_definition(get_monster_definition(get_unit_definition(unit[0])->monster_definition)->object_definition)
        ->vitality = 0;
    EXPECT_EQ(damage_value(unit[0], 30), 0u) << "no maximum vitality: worth nothing, no division";
    get_object_definition(get_monster_definition(get_unit_definition(unit[0])->monster_definition)->object_definition)
        ->vitality = 1;
    // With vitality 1 the product is 32767 x 256 x 32767, about 2.7e11 and far beyond 32 bits, so
    // a plain multiplication would wrap.
    get_monster_definition(get_unit_definition(unit[0])->monster_definition)->point_value = 32767;
    EXPECT_EQ(damage_value(unit[0], 32767), 0xFFFFFFFFu)
        << "saturates at the largest u32";
}

TEST_F(scoring, HitsFillTheMatrixAndTheUnitEntriesByTheirRules)
{
    const uint32 v = damage_value(unit[0], 30);
    struct row {
        const char *what;
        int16 attacker, victim;
        bool killed, unscored;
        // An unscored kill leaves the matrix alone but still changes both units' entries, so the
        // two records can differ on purpose.
        int16 matrix_row;            // NONE: matrix untouched
        uint32 attacker_dealt;       // the attacker entry's damage dealt afterwards
        uint32 victim_present;       // the victim entry's units present afterwards
    };
    // A hit within one team lands on the matrix diagonal, yet earns the attacker's entry no damage
    // dealt.
    const row rows[] = {
        {"an enemy hit", unit[1], unit[0], false, false, 1, v, 1},
        {"a hit within one team", unit[0], unit[0], false, false, 0, 0, 1},
        {"a hit without attacker", NONE, unit[0], false, false, 16, 0, 1},
        {"an unscored kill", unit[1], unit[0], true, true, NONE, v, 0},
        {"a scored kill", unit[1], unit[0], true, false, 1, v, 0},
    };
    for (const row &r : rows) {
        // Each row starts from empty statistics. Unit 0 is then entered as one unit present with a
        // value of 100, which is the base of the sum checked at the end of the loop.
        initialize_game_statistics_for_new_map();
        add_unit_statistics(unit[0], 1, 100);
        record_damage_statistics(r.attacker, r.victim, 30, r.killed, false, r.unscored, 0);
        for (int16 m = 0; m < 17; ++m) {
            EXPECT_EQ(totals_row(m)[0], m == r.matrix_row ? v : 0u) << r.what << " row " << m;
            EXPECT_EQ(totals_row(m)[16], m == r.matrix_row && r.killed ? 1u : 0u) << r.what << " row " << m;
        }
        // Without an attacker there is no entry to look up. When the attacker is unit 0 itself, it
        // is also the victim, and only its dealt damage is checked here.
        if (r.attacker != NONE && r.attacker != unit[0]) {
            EXPECT_EQ(get_unit_statistics_entry(r.attacker)->damage_dealt, r.attacker_dealt) << r.what;
            EXPECT_EQ(get_unit_statistics_entry(r.attacker)->kills, r.killed ? 1u : 0u) << r.what;
        } else if (r.attacker == unit[0]) {
            EXPECT_EQ(get_unit_statistics_entry(unit[0])->damage_dealt, 0u) << r.what;
        }
        EXPECT_EQ(get_unit_statistics_entry(unit[0])->units_present, r.victim_present) << r.what;
        // The victim's side is charged in every row, whoever attacked and whether scored or not:
        // 100 + 228 = 328.
        EXPECT_EQ(get_unit_statistics_entry(unit[0])->value_gained_and_damage_taken, 100 + v) << r.what;
    }
}

TEST_F(scoring, NothingIsRecordedOnceTheGameIsOver)
{
    // The same kill in a running game would put 228 into row 1, column 0.
    get_game_data()->flags = _game_over;
    record_damage_statistics(unit[1], unit[0], 30, true, false, false, 0);
    EXPECT_EQ(totals_row(1)[0], 0u);
}

// A game is worth 65536 divided by the team's place counted from one: 65536 for first, 32768 for
// second, 21845 for third. Player 11 is first twice and gets 131072; player 10 is second and then
// third and gets 54613. The carried list is ordered by points, so 11 stands before 10.
TEST_F(scoring, CarriedPointsFollowTheTeamRankAndANewPlayerStartsAtZero)
{
    game_statistics &s = *get_game_statistics();
    ASSERT_EQ(s.carried_count, 2);
    // Team 1 first, team 0 second; then the same again with team 0 third.
    for (const uint16 second_rank : {uint16(1), uint16(2)}) {
        s.team_rankings[0] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
        s.team_rankings[1] = {0, second_rank, 0, 0, 0, 0, 0, 0, 0};
        // The other teams get their own index and a lower rank, so teams 0 and 1 appear just once
        // in the table.
        for (int16 t = 2; t < 16; ++t)
            s.team_rankings[t] = {uint16(t), 3, 0, 0, 0, 0, 0, 0, 0};
        for (int16 p = 0; p < 16; ++p)
            s.player_rankings[p] = {uint16(p), 0, 1, 0, 0, 0, 2, 0, 0};
        accumulate_carried_player_results();
    }
    EXPECT_EQ(s.carried[0].identifier, 11);
    EXPECT_EQ(s.carried[0].points, 2u * 65536u);
    EXPECT_EQ(s.carried[0].places[0], 2);
    EXPECT_EQ(s.carried[0].kills, 4u);
    EXPECT_EQ(s.carried[1].identifier, 10);
    EXPECT_EQ(s.carried[1].points, 32768u + 21845u);
    EXPECT_EQ(s.carried[1].places[1], 1);
    EXPECT_EQ(s.carried[1].places[2], 1);

    // The next game of the series: player 11 comes back as player 0, 12 is new.
    player_entry entries[2] = {};
    for (int16 i = 0; i < 2; ++i) {
        entries[i].desired_team = i;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = 11 + i;
    }
    build_players_and_teams(2, entries, 0);
    // Must follow build_players_and_teams, since carried results are matched to the new players by
    // identifier. Player 11 keeps its points under its new player index, and player 10, who is not
    // in this game, gives way to player 12.
    initialize_game_statistics_for_new_map();
    EXPECT_EQ(s.carried[0].identifier, 11);
    EXPECT_EQ(s.carried[0].player, 0);
    EXPECT_EQ(s.carried[0].points, 2u * 65536u);
    EXPECT_EQ(s.carried[1].identifier, 12);
    EXPECT_EQ(s.carried[1].player, 1);
    EXPECT_EQ(s.carried[1].points, 0u);
    clear_carried_player_results();
    EXPECT_EQ(s.carried_count, 0);
}

// A series of games with damage scores near the top of the range: the carried sum
// stops at the largest score rather than wrapping to a loss.
TEST_F(scoring, CarriedDamageScoresStopAtTheLargestScore)
{
    game_statistics &s = *get_game_statistics();
    ASSERT_EQ(s.carried_count, 2);
    // The first game leaves the sum at 0x7FFFFFF0, only 15 below INT32_MAX, so the second addition
    // must be clamped.
    for (int game = 0; game < 2; ++game) {
        s.team_rankings[0] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        s.team_rankings[1] = {1, 1, 0, 0, 0, 0, 0, 0, 0};
        for (int16 p = 0; p < 16; ++p)
            s.player_rankings[p] = {uint16(p), 0, 0, 0, 0, 0, 0, 0x7FFFFFF0, 0};
        accumulate_carried_player_results();
    }
    for (int16 c = 0; c < s.carried_count; ++c)
        EXPECT_EQ(s.carried[c].damage_score, INT32_MAX) << c;
}

TEST_F(scoring, ATeamWipedOutIsEliminatedAndTheOtherWins)
{
    add_unit_statistics(unit[0], 1, 100);
    add_unit_statistics(unit[1], 1, 100);
    record_damage_statistics(unit[0], unit[1], 100, true, false, false, 1);
    force_score_update();
    // A recorded kill alone does not eliminate a team. Its monster is still in play here, and
    // elimination follows only after the flag is set and another pass has run.
    EXPECT_FALSE(get_game_data()->flags & _game_over);
    take_out_of_play(second);
    force_score_update();
    EXPECT_TRUE(get_team_data(1)->flags & _team_eliminated);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    EXPECT_EQ(get_game_data()->winning_team, 0);
    EXPECT_EQ(get_team_ranking_entries()[0].index, 0);
    // The final pass runs once the game is over, and only once.
    const uint16 passes = get_score_update_count();
    // The game is already over, so this call leaves final_pass at 1 without adding to the update
    // count read just before.
    update_scoring();
    EXPECT_EQ(get_game_statistics()->final_pass, 1u);
    EXPECT_EQ(get_score_update_count(), passes);
}

TEST_F(scoring, EqualTeamsTieAndNobodyWins)
{
    force_score_update();
    EXPECT_EQ(get_team_ranking_entries()[0].rank, get_team_ranking_entries()[1].rank);
    // Called directly because the game is still running. Two teams sharing the top rank give NONE,
    // not the first one in the list.
    set_winning_team();
    EXPECT_EQ(get_game_data()->winning_team, NONE);
    // A score breaks the tie.
    add_team_score(1, 0);
    // Worth 690 to team 1: 90 x 256 / 100 is 230 after truncation, times 3.
    record_damage_statistics(unit[1], unit[0], 90, false, false, false, 0);
    force_score_update();
    EXPECT_EQ(get_team_ranking_entries()[0].index, 1);
    EXPECT_NE(get_team_ranking_entries()[0].rank, get_team_ranking_entries()[1].rank);
    set_winning_team();
    EXPECT_EQ(get_game_data()->winning_team, 1);
}

TEST_F(scoring, KindsThatNeverEndThroughThePass)
{
    struct row {
        const char *what;
        uint16 kind;
        uint32 options;
        bool wipe_out;
    };
    // The wipe-out row has to stay last: the loop resets the flags, kind and options, but not the
    // monster taken out of play.
    const row rows[] = {
        {"kind 10 without marked units", 10, 0, false},
        {"flag kinds without flags", 7, 0, false},
        {"capture kinds without flag owners", 3, 0, false},
        {"single-player rules eliminate nobody", 0, _game_option_single_player_rules, true},
    };
    for (const row &r : rows) {
        get_game_data()->flags = 0;
        get_game_data()->scoring_kind = r.kind;
        get_game_data()->options = r.options;
        if (r.wipe_out)
            take_out_of_play(second);
        // Several passes are run so that an end that comes later than the first pass would show
        // too.
        for (int i = 0; i < 3; ++i)
            force_score_update();
        EXPECT_FALSE(get_game_data()->flags & _game_over) << r.what;
        EXPECT_FALSE(get_team_data(1)->flags & _team_eliminated) << r.what;
    }
}

TEST_F(scoring, KindTenEndsWhenTheMarkedUnitsAreGone)
{
    get_game_data()->scoring_kind = 10;
    // A kind 10 game that never had a marked unit does not end. This one has a marked unit in play
    // for the first pass and loses it before the second.
    get_monster_data(first)->order_flags |= _order_marked;
    force_score_update();
    EXPECT_FALSE(get_game_data()->flags & _game_over);
    take_out_of_play(first);
    force_score_update();
    EXPECT_TRUE(get_game_data()->flags & _game_over);
}

TEST_F(scoring, HistoryMergesItsSamplesWhenTheTwentyAreUsed)
{
    game_statistics &s = *get_game_statistics();
    // One tick per sample makes 40 updates enough to outgrow the twenty samples. A merge halves
    // the samples in use and doubles the period, so a period of 2 shows that exactly one merge
    // took place.
    s.sample_period = 1;
    for (int i = 0; i < 2 * 20; ++i)
        update_scoring();
    EXPECT_EQ(s.sample_number, 11);
    EXPECT_EQ(s.sample_period, 2);
    EXPECT_EQ(s.sample_ticks, 0);
}

TEST_F(scoring, TheResultsRecordKeepsItsBigEndianLayout)
{
    get_team_data(1)->initial_member_count = 0;      // a team absent from the start
    force_score_update();
    // The ranking is changed after the pass and before build_game_results, which copies from it.
    // Setting the index to 0 makes this row belong to player 0 whatever order the pass left.
    get_game_statistics()->player_rankings[0].damage_score = -256;
    get_game_statistics()->player_rankings[0].index = 0;
    build_game_results(2);
    game_results stored = *get_game_results();
    EXPECT_EQ(stored.teams[0].present, 1);
    EXPECT_EQ(stored.teams[1].present, 0);
    EXPECT_EQ(stored.teams[1].rank, 0) << "an absent team's block stays zero";
    EXPECT_EQ(stored.players[0].damage_score, -1) << "-256 shifted arithmetically";
    byte_swap_game_results(&stored);
    const uint8 *bytes = reinterpret_cast<const uint8 *>(&stored);
    const uint8 header[] = {0, 2, 0, 0, 0, 0, 0x01, 0x02};
    EXPECT_EQ(std::memcmp(bytes, header, sizeof header), 0) << "end kind 2, game kind 0, 256 + difficulty 2";
    EXPECT_EQ(bytes[20 + 1], 2) << "two players";
    // Team blocks start at byte 24 and are 12 bytes long. Present is a 16-bit field at offset 4,
    // so its low byte comes second in big-endian order.
    EXPECT_EQ(bytes[24 + 4 + 1], 1) << "team 0 present";
    const uint8 minus_one[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(std::memcmp(bytes + 216 + 16, minus_one, 4), 0);
    byte_swap_game_results(&stored);
    EXPECT_EQ(std::memcmp(&stored, get_game_results(), sizeof stored), 0) << "the swap is its own inverse";
}

TEST_F(scoring, EqualTeamsShareTheirRankInTheResults)
{
    force_score_update();
    build_game_results(0);
    EXPECT_EQ(get_game_results()->teams[0].rank, get_game_results()->teams[1].rank);
    EXPECT_EQ(get_game_results()->teams[0].present, 1);
}

TEST_F(scoring, ASummaryThatOverflowsDropsTheLinesThatDoNotFit)
{
    game_summary_text text = {};
    // 99 characters and the terminator take 100 bytes. Ten lines fill 1000 bytes, and an eleventh
    // would pass 1024, so it is dropped whole and not cut short.
    const std::string line(99, 'x');
    for (int i = 0; i < 12; ++i)
        append_summary_string(&text, line.c_str());
    EXPECT_EQ(text.string_count, 10);
    EXPECT_EQ(text.bytes_used, 1000u);
    int32 offset = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(std::string(next_game_summary_string(&text, &offset)), line);
    EXPECT_EQ(offset, 1000);
    // The summary of a real game stays inside its block and counts its sections.
    force_score_update();
    build_game_summary_text();
    const game_summary_text *summary = get_game_summary_text();
    EXPECT_LT(summary->bytes_used, 1024u);
    // The mask tests bits 0, 4 and 5 only, so other sections may be present as well.
    EXPECT_EQ(summary->sections & 0x31u, 0x31u) << "title, damage ratio and kills per loss";
}

TEST_F(scoring, TheResultsRecordIsStoredByteForByteAsItsFieldTableSays)
{
    // Team 1 is wiped out: team 0 wins, ranked first; each player's results and entry
    // word are distinct so that a field in the wrong place shows.
    game_data_record &g = *get_game_data();
    g.difficulty = 3;
    g.time_limit = 0x00012345;
    g.game_time = 0x00023456;
    new_game_parameters *parameters = get_new_game_parameters();
    // The parameters are global and the fixture does not reset them, so a copy is kept to be put
    // back after the results are built.
    const new_game_parameters saved = *parameters;
    parameters->player_count = 2;
    parameters->players[0].unknown24 = 0x0A0B0C0D;
    parameters->players[1].unknown24 = -1;
    add_unit_statistics(unit[0], 1, 100);
    add_unit_statistics(unit[1], 1, 100);
    record_damage_statistics(unit[0], unit[1], 100, true, false, false, 1);
    take_out_of_play(second);
    force_score_update();
    ASSERT_EQ(g.winning_team, 0);
    game_statistics &s = *get_game_statistics();
    // Rows are in ranking order, not player order, so each is matched by its index. The edit has
    // to come after the pass and before the results are built.
    for (ranking_entry &r : s.player_rankings) {
        if (r.index == 0)
            r.kills = 5, r.units_lost = 3, r.damage_score = 0x12345, r.value_lost = 77;
        else if (r.index == 1)
            r.kills = 1, r.units_lost = 4, r.damage_score = -256, r.value_lost = 9;
    }
    build_game_results(0);
    game_results stored = *get_game_results();
    byte_swap_game_results(&stored);
    *parameters = saved;

    // 664 bytes are a 24-byte header, sixteen team blocks of 12 bytes up to 216, and sixteen
    // player blocks of 28. Bytes not written below stay zero and are compared too, which covers
    // the unused blocks.
    std::vector<uint8> expected(664, 0);
    // Writes the high byte first by shifting, so the expected bytes do not depend on the host's
    // byte order or on the swap under test.
    const auto put16 = [&](size_t at, uint16 v) { expected[at] = uint8(v >> 8), expected[at + 1] = uint8(v); };
    const auto put32 = [&](size_t at, uint32 v) { put16(at, uint16(v >> 16)), put16(at + 2, uint16(v)); };
    put16(0, 0);             // end kind
    put16(2, 0);             // game kind
    put32(4, 256 + 3);
    put32(8, 0x00012345);
    put32(12, 0x00023456);
    put32(16, 0x0A0B0C0D);   // the local player's entry word
    put16(20, 2);
    put16(22, 2);
    // Team blocks: rank, captain, present, eliminated, reserved word.
    put16(24 + 0, 0), put16(24 + 2, 0), put16(24 + 4, 1), put16(24 + 6, 0), put32(24 + 8, 0xFFFFFFFF);
    // Team 1 is both present and eliminated: present tells that it took part from the start, not
    // that it survived.
    put16(36 + 0, 1), put16(36 + 2, 1), put16(36 + 4, 1), put16(36 + 6, 1), put32(36 + 8, 0xFFFFFFFF);
    // Player blocks: team, present, reserved, kills, lost, damage score >> 8, value lost, entry word.
    const uint32 player0[] = {5, 3, 0x123, 77, 0x0A0B0C0D};
    const uint32 player1[] = {1, 4, 0xFFFFFFFF, 9, 0xFFFFFFFF};
    put16(216, 0), put16(218, 1), put32(220, 0);
    put16(244, 1), put16(246, 1), put32(248, 0);
    // The five words begin 8 bytes into each block, after team, present and the reserved word: 216
    // + 8 = 224 and 244 + 8 = 252.
    for (size_t i = 0; i < 5; ++i) {
        put32(224 + 4 * i, player0[i]);
        put32(252 + 4 * i, player1[i]);
    }
    // Stops the test on a size mismatch, since the loop below reads as many bytes of the record as
    // the table holds.
    ASSERT_EQ(sizeof stored, expected.size());
    const uint8 *bytes = reinterpret_cast<const uint8 *>(&stored);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}
