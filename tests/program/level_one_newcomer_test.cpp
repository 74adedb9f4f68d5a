// The first level played headless, at full speed, from New Game's parameters with the
// seeds of many games: a newcomer who does what the tips say (draws a box round his
// whole army, clicks the enemy nearest to it, and does so again whenever his army stands
// idle) wins at least seven games in ten; a player who never moves loses every game;
// and the level's message that half of the enemy has fallen turns its page only once
// half of the enemy has fallen; and a battle still undecided at nightfall says that
// the night fell before it ends in defeat. The sanitizer build plays a tenth of the games.
#include "film_fixture.h"

#include "interface/game_dialogs.h"
#include "interface/game_view_orders.h"
#include "interface/selection.h"
#include "interface/screen_text.h"
#include "program/level_chooser.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"

#include <algorithm>
#include <cstdint>
#include <string>

using namespace film_test;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int games = 10;
#else
constexpr int games = 100;
#endif
#elif defined(__SANITIZE_ADDRESS__)
constexpr int games = 10;
#else
constexpr int games = 100;
#endif

constexpr int32 game_limit = 30 * 60 * 12;   // twelve minutes of game time

struct level_one_newcomer : program_tables_folder {
    void SetUp() override
    {
        program_tables_folder::SetUp();
        // The game view's selection, through which the newcomer orders, as the
        // program's start-up makes it (once).
        initialize_selection();
        // The level's text pages, whose turn to the half-fallen message is watched:
        // without them no page ever turns.
        initialize_screen_text();
    }
    void TearDown() override
    {
        // A game that ran into its postgame kept its survivors as veterans for the next
        // level: they are not left to the next test's games.
        clear_monster_initializers();
        program_tables_folder::TearDown();
    }
};

bool idle(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return !(m->flags & _monster_has_target) && (m->action == _action_idle || m->action == _action_standing_ready);
}

// The newcomer's move: every unit of his army boxed, and a click on the enemy nearest
// to the army's middle (an attack, spread over the enemies round the one clicked, as a
// press on an enemy makes it).
void attack_the_nearest_enemy()
{
    const std::vector<int16> ours = team_units(0, true), theirs = team_units(1, true);
    if (ours.empty() || theirs.empty())
        return;
    clear_selection();
    int64 x = 0, y = 0;
    for (int16 m : ours) {
        change_group_member(&get_selection_globals()->selection, m, _group_add);
        const world_point2d p = body_position(m);
        x += p.x, y += p.y;
    }
    const world_point2d middle = {int32(x / int64(ours.size())), int32(y / int64(ours.size()))};
    int16 nearest = NONE;
    int64 best = INT64_MAX;
    for (int16 m : theirs) {
        const world_point2d p = body_position(m);
        const int64 d = int64(p.x - middle.x) * (p.x - middle.x) + int64(p.y - middle.y) * (p.y - middle.y);
        if (d < best)
            best = d, nearest = m;
    }
    const selection_group *s = get_selection();
    attack_monster(s->count, s->monsters, nearest, 0, true);
}

struct outcome {
    bool over = false;
    int16 winner = NONE;
    int32 end_time = 0;
    int32 half_fallen_page_at = NONE;   // game time the page turned to the half-fallen message
    size_t enemy_left_then = 0;
};

// One game from New Game's parameters with the seeds given; the player either plays
// as the newcomer or never moves.
outcome play(uint32 seed, bool newcomer)
{
    new_game_parameters parameters = {};
    EXPECT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    parameters.random_seed = seed;
    parameters.team_setup_seed = uint16(seed >> 16);
    *get_new_game_parameters() = parameters;
    EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
    // The whole enemy, with those who come into play later (the assassins, spares).
    size_t enemy_at_start = 0;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team == 1)
            ++enemy_at_start;
    outcome o;
    game_data_record &g = *get_game_data();
    int32 last_order = -100000;
    for (int32 update = 0; g.game_time < game_limit && !(g.flags & _game_over) && update < 4 * game_limit; ++update) {
        if (newcomer && g.phase != _phase_pregame) {
            const std::vector<int16> ours = team_units(0, true);
            const bool all_idle = std::all_of(ours.begin(), ours.end(), idle);
            // The first order at once, then again once the army stands idle (looked at
            // every second, as a player glancing at the screen would).
            if (g.game_time - last_order >= 30 && (last_order < 0 || all_idle)) {
                attack_the_nearest_enemy();
                last_order = g.game_time;
            }
        }
        g.speed_index = number_of_speeds - 1;
        update_world(1);
        if (o.half_fallen_page_at == NONE && current_text_page_index() == 2) {
            o.half_fallen_page_at = g.game_time;
            o.enemy_left_then = team_units(1, true).size();
        }
    }
    o.over = g.flags & _game_over;
    o.winner = g.winning_team;
    o.end_time = g.game_time;
    EXPECT_TRUE(o.half_fallen_page_at == NONE || 2 * o.enemy_left_then <= enemy_at_start)
        << "the page that half of the enemy has fallen turned with " << o.enemy_left_then << " of "
        << enemy_at_start << " left";
    // A game won has seen the whole enemy fall, and so the page turn.
    EXPECT_TRUE(!(o.over && o.winner == 0) || o.half_fallen_page_at != NONE) << "won without the half-fallen page";
    dispose_current_map();
    return o;
}

} // namespace

TEST_F(level_one_newcomer, ANewcomerWhoFollowsTheTipsWinsSevenGamesInTen)
{
    int won = 0;
    std::string record;
    for (int i = 0; i < games; ++i) {
        const uint32 seed = 0x9E3779B9u * uint32(i + 1);
        const outcome o = play(seed, true);
        won += o.over && o.winner == 0;
        record += o.over ? (o.winner == 0 ? "W" : "L") : "-";
    }
    EXPECT_GE(won * 10, games * 7) << won << " of " << games << " won: " << record;
    std::printf("%d of %d won: %s\n", won, games, record.c_str());
}

TEST_F(level_one_newcomer, APlayerWhoNeverMovesLoses)
{
    for (const uint32 seed : {0x1111u, 0x2222u, 0x3333u}) {
        SCOPED_TRACE(seed);
        const outcome o = play(seed, false);
        EXPECT_TRUE(o.over) << "the game did not end in " << game_limit / 30 << " s";
        EXPECT_EQ(o.winner, 1);
    }
}

TEST_F(level_one_newcomer, ABattleStillFoughtAtNightfallSaysTheTimeRanOutAndIsLost)
{
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, sample_level));
    parameters.random_seed = 0x4444u;
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    game_data_record &g = *get_game_data();
    const int32 nightfall = 30 * 60 * 10;
    int32 said_at = NONE;
    // Nobody falls: every unit is healed after each update, so the battle lasts until the
    // level's clock ends it.
    for (int32 update = 0; g.game_time < game_limit && !(g.flags & _game_over) && update < 4 * game_limit; ++update) {
        g.speed_index = number_of_speeds - 1;
        update_world(1);
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i); m && m->body != NONE)
                if (object_data *body = get_object_data(m->body))
                    body->vitality = body->maximum_vitality;
        if (said_at == NONE && std::string(current_text_page()).find("Night fell") != std::string::npos)
            said_at = g.game_time;
    }
    EXPECT_TRUE(g.flags & _game_over) << "the game did not end in " << game_limit / 30 << " s";
    EXPECT_EQ(g.winning_team, 1);
    EXPECT_EQ(g.end_reason, 3) << "lost, not won";
    ASSERT_NE(said_at, NONE) << "nothing said that night had fallen; the game ended at " << g.game_time << " with \"" << current_text_page() << "\"";
    EXPECT_GE(said_at, nightfall);
    // The page is up for a few seconds before the battle ends, and still up at its end.
    EXPECT_GE(g.game_time - said_at, 4 * 30);
    EXPECT_STREQ(current_text_page(), "Night fell before the enemy was beaten: he holds the ford, and the battle is lost.");
    EXPECT_TRUE(text_page_visible());
    // The tips list what was said: the orders and the night, not the fall of half the
    // enemy, which the script turned past and which never happened.
    level_objective rows[16];
    const int16 listed = get_level_objectives(rows, 16);
    ASSERT_GE(listed, 2);
    for (int16 i = 0; i < listed; ++i) {
        const std::string row = get_string_from_list(get_mesh_header()->text_list_index, rows[i].string);
        EXPECT_EQ(row.find("Half of the enemy"), std::string::npos) << "a page never shown is listed";
        EXPECT_EQ(row.find("Night fell") != std::string::npos, i == listed - 1) << row;
        EXPECT_EQ(rows[i].done, i != listed - 1) << row;
    }
    dispose_current_map();
}
