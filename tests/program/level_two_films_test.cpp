// The second level played headless from New Game's parameters by scripted player
// orders until its script ends the game: the force sent at the enemy's captain cuts
// him down and wins; a force that stays in the woods lets his column reach the camp
// and loses. Each game's film replays to the same end, the simulation's state checksum
// (the leader's, followers' and pursuers' records with it) equal at every tick.
#include "level_films.h"

#include "simulation/commands.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"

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

struct level_two_films : level_films {
    level_two_films() { level = four_cc("02lv"); }
};

} // namespace

// (The strike wins 27 of 30 games from New Game with seeds 7919 x 1 to 30.)
TEST_F(level_two_films, TheForceSentAtTheCaptainWinsAndTheFilmReplaysTheVictory)
{
    const game_end recorded = record(strike_at_the_captain, 7919);
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    EXPECT_EQ(recorded.winning_team, 0);
    expect_film_replays(recorded);
}

TEST_F(level_two_films, AForceThatStaysInTheWoodsLetsTheColumnReachTheCampAndTheFilmReplaysTheDefeat)
{
    const game_end recorded = record(stay_in_the_woods);
    ASSERT_NE(recorded.over_at, NONE) << "the level did not end";
    EXPECT_EQ(recorded.winning_team, 1);
    EXPECT_GE(recorded.survivors[0], 16u) << "the force did not stay out of the fight";
    expect_film_replays(recorded);
}


