// Game statistics: one record for the whole program, reset at every new map but for
// the results carried through a series. record_damage_statistics is called by the
// damage code and the map actions; add_unit_statistics by unit creation and owner
// changes; the scoring pass fills the rankings.
#include "simulation/game_statistics.h"

#include "cseries/sorting.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "simulation/monster_definitions.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/scoring.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"

#include <cstring>
#include <memory>

namespace vask {

namespace {

// Turns hits, unit changes and extra points into numbers kept in one heap record. A hit is first
// priced by damage_value, then added to the current sample, to the totals and to the unit entries
// of attacker and victim. initialize_game_statistics_for_new_map has to run before hits are
// recorded, because it makes sample_number 1 and the current sample is found at sample_number - 1.
// The carried results outlive that reset: accumulate_carried_player_results adds a finished game's
// rankings to them, and rebuild_carried_player_results matches them to the next game's players.
std::unique_ptr<game_statistics> statistics;

constexpr int16 no_attacker_row = 16;
constexpr int16 announcement_unit_lost = 7;

int16 unit_owner(int16 unit)
{
    const unit_definition *u = unit == NONE ? nullptr : get_unit_definition(unit);
    return u ? u->owner : int16(NONE);
}

const monster_definition *unit_monster_definition(int16 unit)
{
    const unit_definition *u = unit == NONE ? nullptr : get_unit_definition(unit);
    return u ? get_monster_definition(u->monster_definition) : nullptr;
}

int16 player_team(int16 player)
{
    const player_data *p = player == NONE ? nullptr : get_player_data(player);
    return p ? p->team : int16(NONE);
}

// Writes the current sample and the totals together, so reading the totals needs no walk over the
// history. Samples are counted from 1, hence the - 1; a sample_number of 0 would index before the
// array. Row and column are not checked here.
void add_to_samples(int16 row, int16 column, uint32 value)
{
    statistics->samples[statistics->sample_number - 1].rows[row][column] += value;
    statistics->totals.rows[row][column] += value;
}

} // namespace

void initialize_game_statistics()
{
    // Assigning a new record frees an earlier one, so pointers handed out by the getters do not
    // survive this call.
    statistics = std::make_unique<game_statistics>();
    std::memset(statistics.get(), 0, sizeof *statistics);
    statistics->carried_count = 0;
    statistics->results_handled = 0;
    // The string lists start as NONE, not as the zero the memset left, until a new map loads them.
    statistics->game_kind_names = statistics->phase_texts = statistics->game_kind_descriptions = NONE;
}

game_statistics *get_game_statistics() { return statistics.get(); }

void initialize_game_statistics_for_new_map()
{
    if (!statistics)
        initialize_game_statistics();
    game_statistics &s = *statistics;
    s.results_handled = 1;
    s.sample_period = 300;
    s.sample_ticks = 0;
    s.sample_number = 1;
    // Only the first sample is cleared here; the later ones keep their contents while
    // sample_number is 1.
    clear_score_sample(&s.samples[0]);
    clear_score_sample(&s.totals);
    std::memset(s.units, 0, sizeof s.units);
    std::memset(s.player_rankings, 0, sizeof s.player_rankings);
    std::memset(s.team_rankings, 0, sizeof s.team_rankings);
    s.score_update_count = 0;
    s.score_countdown = -1;
    s.marked_monsters_seen = 0;
    s.game_kind_names = load_string_list(four_cc("innn"));
    s.phase_texts = load_string_list(four_cc("inne"));
    s.game_kind_descriptions = load_string_list(four_cc("innr"));
    // Needs the new map's players in place, and carried_count still as the last game left it.
    rebuild_carried_player_results();
    s.final_pass = 0;
    clear_game_results();
}

void dispose_game_statistics_for_map()
{
    // The record stays allocated, so the carried results are still there for the next map.
    if (statistics)
        statistics->results_handled = 0;
}

// Prices a hit by the share of the body's maximum vitality it takes, in 256ths, times the cost.
// With cost 4, damage 128 and vitality 512 the share is 128 * 256 / 512 = 64 and the value 256.
uint32 damage_value(int16 unit, int32 damage)
{
    const monster_definition *definition = unit_monster_definition(unit);
    const object_definition *body = definition ? get_object_definition(definition->object_definition) : nullptr;
    // A body without maximum vitality has no measure of damage: its hits are worth 0.
    if (!body || body->vitality <= 0 || damage <= 0 || definition->point_value <= 0)
        return 0;
    // The division comes before the multiplication, so a share under 1/256 is dropped: damage 1 on
    // vitality 512 is worth 0 at whatever cost. The 64-bit product is then capped instead of
    // wrapping.
    const int64 value = int64(definition->point_value) * ((int64(damage) * 256) / body->vitality);
    return value > int64(0xFFFFFFFFu) ? 0xFFFFFFFFu : uint32(value);
}

void record_damage_statistics(int16 attacker_unit, int16 victim_unit, int16 damage, bool killed, bool marked,
                              bool unscored, int16 victim_player_argument)
{
    // Hits that land after the game is over leave the numbers as they were.
    if (!statistics || (get_game_data()->flags & _game_over))
        return;
    unit_statistics *victim_entry = get_unit_statistics_entry(victim_unit);
    if (!victim_entry)
        return;
    const int16 victim_player = unit_owner(victim_unit);
    const int16 attacker_player = attacker_unit == NONE ? int16(NONE) : unit_owner(attacker_unit);
    const bool victim_exists = victim_player >= 0 && victim_player < statistics_players && get_player_data(victim_player);
    const bool attacker_exists =
        attacker_player >= 0 && attacker_player < statistics_players && get_player_data(attacker_player);
    // Needs both players to exist, so a hit from or on a unit without a player is not counted as
    // friendly fire.
    const bool same_team = victim_exists && attacker_exists && player_team(victim_player) == player_team(attacker_player);
    const uint32 value = damage_value(victim_unit, damage);
    const monster_definition *victim_definition = unit_monster_definition(victim_unit);
    const int16 victim_class = victim_definition ? victim_definition->monster_class : int16(NONE);

    // The row is the attacker and the column the victim; a kill goes 16 columns further right.
    // Player 2 killing a unit of player 5 adds the value at row 2, column 5 and 1 at row 2, column
    // 21. An unscored hit skips this table but still reaches the unit entries below.
    if (victim_exists && !unscored) {
        const int16 row = attacker_exists ? attacker_player : no_attacker_row;
        add_to_samples(row, victim_player, value);
        if (killed)
            add_to_samples(row, int16(16 + victim_player), 1);
    }
    // The attacker's entry gets no credit for friendly fire or for victims of class 5, although
    // the table above has counted both.
    if (unit_statistics *attacker_entry = get_unit_statistics_entry(attacker_unit);
        attacker_entry && !same_team && victim_class != 5) {
        attacker_entry->damage_dealt += value;
        if (killed)
            attacker_entry->kills += 1;
    }
    // The same field also collects the value of units gained in add_unit_statistics.
    victim_entry->value_gained_and_damage_taken += value;
    if (!killed)
        return;
    victim_entry->units_present -= 1;
    // Only the local player hears of a loss. Class 6 is silent, and classes 2 and 5 are silent
    // when their own team killed them.
    if (victim_exists && victim_player == local_player_index && !unscored && victim_class != 6 &&
        !((victim_class == 2 || victim_class == 5) && same_team))
        get_simulation_hooks().queue_interface_sound(announcement_unit_lost);

    if (attacker_exists) {
        const int16 attacker_team = player_team(attacker_player);
        // A victim entry without an owner takes its team from the argument, so the own-team test
        // below still works.
        const int16 victim_team = player_team(victim_player != NONE ? victim_player : victim_player_argument);
        const uint16 kind = get_game_data()->scoring_kind;
        // In kind 11 a marked kill is worth 1, or -1 against the attacker's own team, and unscored
        // kills are left out. Kind 12 gives 1 for a marked kill whoever owned it, and ignores
        // unscored.
        if (kind == 11 && marked && !unscored)
            add_team_score(attacker_team, attacker_team == victim_team ? -1 : 1);
        else if (kind == 12 && marked)
            add_team_score(attacker_team, 1);
    }
}

void add_unit_statistics(int16 unit, int16 count, int32 value)
{
    unit_statistics *entry = statistics ? get_unit_statistics_entry(unit) : nullptr;
    if (!entry)
        return;
    // A negative count or value becomes a large unsigned number, and the wrapping sum subtracts
    // it: 5 plus uint32(-1) gives 4.
    entry->units_gained += uint32(count);
    entry->units_present += uint32(count);
    entry->value_gained += uint32(value);
    entry->value_gained_and_damage_taken += uint32(value);
}

void add_player_extra_points(int16 player, int32 points)
{
    if (!statistics)
        return;
    // Points for a player outside 0..15 are kept in the row without an attacker.
    const int16 row = player >= 0 && player < statistics_players ? player : no_attacker_row;
    add_to_samples(row, score_extra_points_column, uint32(points));
}

score_sample *get_score_history(int16 *sample_number, int16 *period, int16 *ticks)
{
    *sample_number = statistics->sample_number;
    *period = statistics->sample_period;
    *ticks = statistics->sample_ticks;
    return statistics->samples;
}

score_sample *get_score_totals() { return &statistics->totals; }
ranking_entry *get_player_rankings() { return statistics->player_rankings; }
ranking_entry *get_team_ranking_entries() { return statistics->team_rankings; }
unit_statistics *get_unit_statistics() { return statistics->units; }
uint16 get_score_update_count() { return statistics ? statistics->score_update_count : uint16(0); }

// Gives null before the record exists and for units outside 0..511, which lets callers pass NONE
// straight in.
unit_statistics *get_unit_statistics_entry(int16 unit)
{
    return statistics && unit >= 0 && unit < statistics_unit_entries ? &statistics->units[unit] : nullptr;
}

void clear_score_sample(score_sample *sample) { std::memset(sample, 0, sizeof *sample); }

// Each cell is read before it is written, so out may be a or b; merge_score_samples depends on
// that.
void add_score_samples(const score_sample *a, const score_sample *b, score_sample *out)
{
    for (int16 r = 0; r < score_sample_rows; ++r)
        for (int16 c = 0; c < score_sample_columns; ++c)
            out->rows[r][c] = a->rows[r][c] + b->rows[r][c];
}

// Halves the history in place by adding neighbours: with 20 samples, 0 and 1 go to 0, 2 and 3 to
// 1, and 18 and 19 to 9. The target never runs ahead of the unread pairs. An odd last sample is
// not merged, and entries from count / 2 on keep their old contents.
void merge_score_samples(score_sample *first, int16 count)
{
    for (int16 k = 0; k < count / 2; ++k)
        add_score_samples(&first[2 * k], &first[2 * k + 1], &first[k]);
}

void clear_team_ranking_counts(int16 team)
{
    if (!statistics || team < 0 || team >= statistics_players)
        return;
    // Entries are addressed by team and player number here, not through their index field.
    statistics->team_rankings[team].units_present = 0;
    statistics->team_rankings[team].value_present = 0;
    for (int16 p = 0; p < statistics_players; ++p)
        if (player_team(p) == team) {
            statistics->player_rankings[p].units_present = 0;
            statistics->player_rankings[p].value_present = 0;
        }
}

void clear_carried_player_results()
{
    if (statistics)
        statistics->carried_count = 0;
}

carried_player_results *get_carried_player_results() { return statistics->carried; }

namespace {

int32 compare_carried_points(const void *a, const void *b)
{
    // Most points first. The values are compared, not subtracted, since an unsigned difference
    // need not fit the signed answer.
    const uint32 pa = static_cast<const carried_player_results *>(a)->points;
    const uint32 pb = static_cast<const carried_player_results *>(b)->points;
    return pa > pb ? -1 : pa < pb ? 1 : 0;
}

} // namespace

// Adds to what is already carried, so it should run once per game, after the rankings are final.
void accumulate_carried_player_results()
{
    if (!statistics)
        return;
    game_statistics &s = *statistics;
    for (const ranking_entry &team : s.team_rankings) {
        for (const ranking_entry &player : s.player_rankings) {
            if (player.index >= statistics_players || player_team(int16(player.index)) != int16(team.index))
                continue;
            for (int16 c = 0; c < s.carried_count; ++c) {
                carried_player_results &r = s.carried[c];
                if (r.player != player.index)
                    continue;
                // Rank counts from 0: the first team's players get 65536 points, the second's
                // 32768, the third's 21845. Teams of equal rank get the same.
                r.points += 65536u / (uint32(team.rank) + 1);
                if (team.rank < 3)
                    r.places[team.rank] += 1;
                r.units_lost += player.units_lost;
                r.kills += player.kills;
                r.damage_score = saturating_add(r.damage_score, player.damage_score);
            }
        }
    }
    // Sorting moves the entries, so afterwards the player field, not the position, tells whose
    // entry it is.
    heap_sort(s.carried, s.carried_count, sizeof(carried_player_results), compare_carried_points);
}

void rebuild_carried_player_results()
{
    game_statistics &s = *statistics;
    carried_player_results earlier[statistics_players];
    const int16 earlier_count = int16(min_of<int32>(s.carried_count, statistics_players));
    // The loop below overwrites s.carried in player order, so the old entries are searched in a
    // copy.
    std::memcpy(earlier, s.carried, sizeof earlier);
    int16 count = 0;
    const data_array *players = get_player_array();
    for (int16 p = 0; players && players->data && p < players->high_water && p < statistics_players; ++p) {
        const player_data *player = get_player_data(p);
        if (!player)
            continue;
        carried_player_results r = {};
        r.identifier = uint16(player->identifier);
        // Players are matched by identifier because their index may differ from the last game. A
        // newcomer keeps the zeroed entry; someone no longer in the game is dropped.
        for (int16 e = 0; e < earlier_count; ++e)
            if (earlier[e].identifier == r.identifier) {
                r = earlier[e];
                break;
            }
        // Set after the copy, which brought the old index along.
        r.player = uint16(p);
        s.carried[count++] = r;
    }
    s.carried_count = uint16(count);
}

} // namespace vask
