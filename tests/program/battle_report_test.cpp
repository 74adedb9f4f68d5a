// The first level played headless to its end under several kinds of orders, and the
// report shown after it read line by line against the simulation's own statistics:
// the units the player has left, each listed kind of his army (its number, kills and
// losses, its share of the damage), the enemy's losses in all and by kind (his kinds
// past the four in a row of their own, so that the rows add up, and those that were
// not the army's doing on a line under the table), and the kills per loss. The wildlife
// the army strikes down first is nobody's enemy and no loss of the enemy's.
#include "level_films.h"

#include "interface/game_dialogs.h"
#include "program/main_loop.h"
#include "simulation/commands.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

using namespace film_test;

namespace {

// The figures of one kind of unit, summed over the unit entries of one side.
struct kind_figures {
    uint32 gained = 0, lost = 0, kills = 0, damage = 0;
};

// Classes that neither count in the rankings nor earn kills: ambient life (5) and the
// class the report leaves out of the army's list (6).
bool fights(int16 definition)
{
    const monster_definition *d = get_monster_definition(definition);
    return d && d->monster_class != 5 && d->monster_class != 6 && !(d->flags & 0x800);
}

// Each side's kinds from the unit statistics: the local team's, or its enemies'.
std::map<int16, kind_figures> side_kinds(bool own)
{
    std::map<int16, kind_figures> kinds;
    for (int16 u = 0; u < statistics_unit_entries; ++u) {
        const unit_definition *unit = get_unit_definition(u);
        const unit_statistics *s = get_unit_statistics_entry(u);
        if (!unit || !s || unit->owner == NONE || s->units_gained == 0 || !fights(unit->monster_definition))
            continue;
        const player_data *owner = get_player_data(unit->owner);
        const bool local = owner && owner->team == local_team_index;
        const bool enemy = owner && owner->team != NONE && !local && !teams_are_allied(owner->team, int16(local_team_index));
        if (own ? !local : !enemy)
            continue;
        kind_figures &k = kinds[unit->monster_definition];
        k.gained += s->units_gained;
        k.lost += s->units_gained - s->units_present;
        k.kills += s->kills;
        k.damage += s->damage_dealt;
    }
    // A unit that never came into play (an ambush that never sprang) took no part.
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (m && (m->flags & _monster_out_of_play) && kinds.count(m->definition) &&
            (m->team == local_team_index) == own)
            kinds[m->definition].gained -= 1;
    }
    std::erase_if(kinds, [](const auto &entry) { return entry.second.gained == 0 && entry.second.lost == 0; });
    return kinds;
}

// The army's units still standing: in play, of a kind that counts.
uint32 units_standing()
{
    uint32 n = 0;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i);
            m && m->team == local_team_index && !(m->flags & _monster_out_of_play) && fights(m->definition))
            ++n;
    return n;
}

std::string format(const char *f, auto... values)
{
    char line[256];
    std::snprintf(line, sizeof line, f, values...);
    return line;
}

// A few of the army strike down the nearest wildlife first, then the orders given.
int32 wildlife_struck_until = 0;
void strike_the_wildlife_first(int32 update)
{
    if (update % 10 != 0 || get_game_data()->game_time > wildlife_struck_until)
        return;
    std::vector<int16> own = team_units(0, true), wild;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i)
        if (const monster_data *m = get_monster_data(i); m && m->team == 2 && !(m->flags & _monster_out_of_play))
            if (const monster_definition *d = get_monster_definition(m->definition); d && d->monster_class == 5)
                wild.push_back(i);
    if (own.size() < 4 || wild.empty())
        return;
    const uint8 data[2] = {};
    send_attack_command(NONE, data, 4, own.data(), int16(min_of<size_t>(wild.size(), 30)), wild.data());
}

void charge(int32 update)
{
    strike_the_wildlife_first(update);
    if (get_game_data()->game_time > wildlife_struck_until)
        attack_the_enemy(update);
}

void stand_and_be_hunted(int32 update) { strike_the_wildlife_first(update); }

// The level won at once, as its key does, before a blow is struck.
void win_at_once(int32)
{
    game_data_record &g = *get_game_data();
    if (g.game_time < 60 || (g.flags & _game_over))
        return;
    g.winning_team = 0;
    end_game();
    g.end_reason = 1;
}

// The army charges, and the level is won as soon as the enemy has lost a unit: the
// report's count of his losses is a single one.
void win_after_the_first_enemy_falls(int32 update)
{
    charge(update);
    uint32 lost = 0;
    for (const auto &[definition, k] : side_kinds(false))
        lost += k.lost;
    if (lost > 0)
        win_at_once(update);
}

struct battle_report : level_films {
    // Plays to the moment the report is made, and reads it.
    std::vector<std::string> play_to_the_report(order_script orders)
    {
        new_game_parameters parameters = new_game(0x5EED1);
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        wildlife_struck_until = 30 * 40;
        for (int32 update = 0; g.game_time < longest_game && get_game_summary_text()->sections == 0; ++update) {
            orders(update);
            g.speed_index = int16(number_of_speeds - 1);
            update_world(1);
        }
        const game_summary_text *summary = get_game_summary_text();
        std::vector<std::string> lines;
        int32 offset = 0;
        for (int16 i = 0; i < summary->string_count; ++i)
            lines.emplace_back(next_game_summary_string(summary, &offset));
        return lines;
    }
};

const char *in03(int16 n) { return get_string_from_list(load_string_list(four_cc("in03")), n); }

// A share of the army's damage reads as none only for a kind that dealt none.
void expect_share(const std::string &share, uint32 damage)
{
    EXPECT_EQ(share == format(in03(17), 0.0), damage == 0) << share << " for " << damage << " damage dealt";
}

} // namespace

TEST_F(battle_report, EveryLineOfTheReportAgreesWithTheBattlesStatistics)
{
    const struct {
        const char *name;
        order_script orders;
    } battles[] = {
        {"the army charges the enemy", charge},
        {"the army stands and is hunted down", stand_and_be_hunted},
        {"the level won before a blow is struck", win_at_once},
        {"the level won as the enemy's first unit falls", win_after_the_first_enemy_falls},
    };
    for (const auto &battle : battles) {
        SCOPED_TRACE(battle.name);
        const std::vector<std::string> lines = play_to_the_report(battle.orders);
        const game_summary_text *summary = get_game_summary_text();
        ASSERT_EQ(summary->sections & 0x33u, 0x33u) << "title, army and both ratios";
        const std::map<int16, kind_figures> own = side_kinds(true), enemy = side_kinds(false);
        size_t at = 1;   // past the title
        const auto next = [&] { return at < lines.size() ? lines[at++] : std::string("(none)"); };

        // The army: what stands, then up to four kinds, most damage first.
        const uint32 standing = units_standing();
        EXPECT_EQ(next(), standing == 1   ? std::string(in03(0))
                          : standing == 0 ? std::string(in03(2))
                                          : format(in03(1), int(standing)));
        at += 4;   // the column headings
        uint32 kills = 0, lost = 0, listed_damage = UINT32_MAX, listed_gained = UINT32_MAX;
        std::set<int16> listed;
        for (const auto &[definition, k] : own) {
            kills += k.kills;
            lost += k.lost;
        }
        ASSERT_GE(summary->rows[1], 2);
        uint32 kills_shown = 0, other_kinds_row = 0;
        for (int16 row = 1; row < summary->rows[1]; ++row) {
            const std::string kind = next();
            if (const char *other = in03(24); other && kind == other) {
                // The kinds past the four, together, after them.
                EXPECT_EQ(row, summary->rows[1] - 1) << "the row of other kinds comes last";
                other_kinds_row = 1;
                kind_figures rest;
                for (const auto &[definition, k] : own)
                    if (!listed.count(definition)) {
                        rest.kills += k.kills;
                        rest.lost += k.lost;
                        rest.gained += k.gained;
                        rest.damage += k.damage;
                    }
                expect_share(next(), rest.damage);
                EXPECT_EQ(next(), format(in03(19), int(rest.kills)));
                EXPECT_EQ(next(), format(in03(20), int(rest.lost), int(rest.gained)));
                kills_shown += rest.kills;
                continue;
            }
            const auto found = std::find_if(own.begin(), own.end(), [&](const auto &entry) {
                return kind == format(in03(18), int(entry.second.gained),
                                      monster_definition_name(entry.first, int16(entry.second.gained)));
            });
            ASSERT_NE(found, own.end()) << "listed as the army's but none of its kinds: " << kind;
            listed.insert(found->first);
            const kind_figures &k = found->second;
            EXPECT_LE(k.damage, listed_damage) << kind << ": listed after a kind that dealt less";
            if (k.damage == listed_damage) {
                EXPECT_LE(k.gained, listed_gained) << kind << ": listed after a smaller kind that dealt as much";
            }
            listed_damage = k.damage;
            listed_gained = k.gained;
            expect_share(next(), k.damage);
            EXPECT_EQ(next(), format(in03(19), int(k.kills))) << kind;
            EXPECT_EQ(next(), format(in03(20), int(k.lost), int(k.gained))) << kind;
            kills_shown += k.kills;
        }
        EXPECT_EQ(summary->rows[1] - 1 - other_kinds_row, min_of<int16>(int16(own.size()), game_summary_unit_rows));
        EXPECT_EQ(other_kinds_row != 0, own.size() > size_t(game_summary_unit_rows));
        EXPECT_EQ(kills_shown, kills) << "the kills the rows show are the army's";
        // A kind left out ranks below the last one listed: none dealt more, and none of
        // as much is larger.
        for (const auto &[definition, k] : own)
            if (!listed.count(definition)) {
                EXPECT_TRUE(std::pair(k.damage, k.gained) <= std::pair(listed_damage, listed_gained))
                    << monster_definition_name(definition, 2) << " left out of the army's list";
            }

        // The enemy's losses: in all, then the kinds that lost most, his kinds past the
        // four together in a row after them, as in the army's table; the losses that
        // were not the army's doing on a line of their own under the table.
        uint32 enemy_lost = 0;
        size_t kinds_that_lost = 0;
        for (const auto &[definition, k] : enemy) {
            enemy_lost += k.lost;
            kinds_that_lost += k.lost > 0 ? 1 : 0;
        }
        EXPECT_EQ((summary->sections & 0x08u) != 0, enemy_lost > 0);
        if (enemy_lost > 0) {
            EXPECT_EQ(next(), enemy_lost == 1 ? std::string(in03(25)) : format(in03(6), int(enemy_lost)));
            at += 2;   // the column headings
        }
        uint32 listed_lost = UINT32_MAX, listed_size = UINT32_MAX, lost_shown = 0, enemy_other_kinds_row = 0;
        std::set<int16> enemy_listed;
        for (int16 row = 1; row < summary->rows[3]; ++row) {
            const std::string kind = next();
            ASSERT_STRNE(kind.c_str(), in03(23)) << "a cause listed as a kind of the enemy's";
            if (const char *other = in03(24); other && kind == other) {
                EXPECT_EQ(row, summary->rows[3] - 1) << "the row of other kinds comes last";
                enemy_other_kinds_row = 1;
                uint32 rest = 0;
                for (const auto &[definition, k] : enemy)
                    if (!enemy_listed.count(definition))
                        rest += k.lost;
                EXPECT_EQ(next(), format(in03(19), int(rest))) << kind;
                lost_shown += rest;
                continue;
            }
            const auto found = std::find_if(enemy.begin(), enemy.end(), [&](const auto &entry) {
                return kind == format(in03(18), int(entry.second.gained),
                                      monster_definition_name(entry.first, int16(entry.second.gained)));
            });
            ASSERT_NE(found, enemy.end()) << "listed among the enemy's losses but none of his kinds: " << kind;
            enemy_listed.insert(found->first);
            EXPECT_LE(found->second.lost, listed_lost) << kind;
            if (found->second.lost == listed_lost) {
                EXPECT_LE(found->second.gained, listed_size) << kind;
            }
            listed_lost = found->second.lost;
            listed_size = found->second.gained;
            EXPECT_EQ(next(), format(in03(19), int(found->second.lost))) << kind;
            lost_shown += found->second.lost;
        }
        if (enemy_lost > 0) {
            EXPECT_EQ(summary->rows[3] - 1 - enemy_other_kinds_row,
                      min_of<int16>(int16(kinds_that_lost), game_summary_unit_rows));
            EXPECT_EQ(enemy_other_kinds_row != 0, kinds_that_lost > size_t(game_summary_unit_rows));
            EXPECT_EQ(lost_shown, enemy_lost) << "the rows of the enemy's kinds add up to his losses in all";
        }
        uint32 other_causes = 0;
        if (summary->sections & (1u << game_summary_enemy_note_section)) {
            EXPECT_GT(enemy_lost, 0u) << "losses to other causes without losses";
            EXPECT_EQ(summary->rows[game_summary_enemy_note_section], 1);
            const std::string line = next();
            int count = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), in03(23), &count), 1) << line;
            EXPECT_EQ(line, format(in03(23), count));
            other_causes = uint32(count);
            EXPECT_GT(other_causes, 0u);
        }
        // The army's kills and the losses of other causes make up the enemy's losses.
        if (enemy_lost > 0) {
            EXPECT_EQ(kills + other_causes, enemy_lost)
                << "the army's kills, " << kills << ", and " << other_causes << " of other causes";
        }

        // The damage ratio, then kills per loss over the whole army. The ratio's figure
        // is what its label says: the damage the army dealt the other sides, less what
        // it took from its own side's fire and from no attacker (mishaps), for the damage
        // it took, from the battle's damage totals; nothing below 0.
        const score_sample *totals = get_score_totals();
        double dealt = 0, own_harm = 0, taken = 0;
        for (int16 victim = 0; victim < statistics_players; ++victim)
            for (int16 attacker = 0; attacker < score_sample_rows; ++attacker) {
                const player_data *a = attacker < statistics_players ? get_player_data(attacker) : nullptr;
                const player_data *v = get_player_data(victim);
                const bool own_attacker = a && a->team == local_team_index, own_victim = v && v->team == local_team_index;
                const double value = totals->rows[attacker][victim];
                if (own_victim)
                    taken += value;
                if (own_victim && (own_attacker || !a))
                    own_harm += value;
                if (own_attacker && !own_victim)
                    dealt += value;
            }
        const std::string ratio = next();
        if (taken == 0) {
            EXPECT_EQ(ratio, in03(21));
        } else {
            EXPECT_EQ(ratio, format(in03(13), std::max(0.0, (dealt - own_harm) / taken)));
            EXPECT_NE(ratio.find("own fire"), std::string::npos)
                << "the label says that the army's own fire is taken off the damage it dealt: " << ratio;
        }
        EXPECT_EQ(next(), lost ? format(in03(14), double(kills) / double(lost)) : std::string(in03(22)));
        EXPECT_EQ(at, lines.size());
        dispose_current_map();
    }
}

// The last blow of a won battle, the game's end its script declares, and the level-end
// state the game then asks for: the dialog follows within a second of the game's end,
// with nothing given in between.
TEST_F(battle_report, TheLevelEndFollowsTheLastBlowWithinASecondOfTheGamesEnd)
{
    new_game_parameters parameters = new_game(0x5EED1);
    *get_new_game_parameters() = parameters;
    ASSERT_TRUE(initialize_vask_for_new_map(&parameters));
    game_data_record &g = *get_game_data();
    wildlife_struck_until = 0;
    request_game_state(NONE);
    uint32 enemy_lost = 0;
    int32 last_blow = NONE, game_over = NONE, level_end = NONE;
    for (int32 update = 0; g.game_time < longest_game && level_end == NONE; ++update) {
        if (game_over == NONE)
            attack_the_enemy(update);
        g.speed_index = 5;   // normal speed: one tick an update
        update_world(1);
        uint32 lost = 0;
        for (const auto &[definition, k] : side_kinds(false))
            lost += k.lost;
        if (lost != enemy_lost)
            last_blow = g.game_time;
        enemy_lost = lost;
        if ((g.flags & _game_over) && game_over == NONE)
            game_over = g.game_time;
        if (get_requested_game_state() == _state_level_finished)
            level_end = g.game_time;
    }
    ASSERT_NE(level_end, NONE) << "the level never ended";
    ASSERT_NE(last_blow, NONE);
    EXPECT_EQ(get_game_outcome(), 1) << "won";
    EXPECT_LE(level_end - game_over, 30) << "ticks from the game's end to the level-end dialog";
    // The script looks at the armies on its passes, every 32 ticks.
    EXPECT_LE(level_end - last_blow, 32 + 30) << "ticks from the last blow to the level-end dialog";
    request_game_state(NONE);
    dispose_current_map();
}
