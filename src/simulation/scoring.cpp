// Scoring by game kind. update_scoring runs in the world tick's scoring slot: a pass
// every 16 ticks while the game runs and one final pass once it is over. The pass
// reads the monsters, the unit statistics and the flags, writes the rankings of the
// game statistics and the teams' records, and ends the game by the kind's rule.
#include "simulation/scoring.h"

#include "cseries/sorting.h"
#include "shell/world_clock.h"
#include "simulation/flags.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <bit>
#include <cstring>

namespace vask {

namespace {

// The countdown restarts at this value and a pass runs when it falls below zero, so 15, 14, ... 0,
// -1 takes 16 ticks.
constexpr int16 score_pass_ticks = 15;
constexpr int16 announcement_team_eliminated = 9;
constexpr int16 announcement_side_eliminated = 10;
// Monsters that are out of play but carry this flag still count among the marked and prize
// monsters; count_player_sums ignores the flag and skips them.
constexpr uint32 _monster_counts_out_of_play = 0x02000000;

// The flag options of the kinds 0..13.
constexpr uint16 kind_flag_options[number_of_scoring_kinds] = {8, 26, 26, 8, 8, 14, 14, 8, 8, 10, 9, 8, 8, 8};

struct player_sums {
    uint32 units_present, value_present, units_lost, value_lost, kills, damage;
};

// A missing definition is excluded too, so both sweeps of count_player_sums need no null test of
// their own.
bool excluded_class(const monster_definition *d) { return !d || d->monster_class == 5 || d->monster_class == 6; }

uint16 current_kind()
{
    // An out-of-range kind is scored as kind 0, which keeps the index into kind_flag_options
    // within the table.
    const uint16 kind = get_game_data()->scoring_kind;
    return kind < number_of_scoring_kinds ? kind : uint16(0);
}

// NONE and a team without a record count as eliminated, so the units of a player without a team
// add nothing to the sums.
bool team_eliminated(int16 team)
{
    const team_data *t = team == NONE ? nullptr : get_team_data(team);
    return !t || (t->flags & _team_eliminated);
}

// count_alive_units, count_lost_units, count_player_kills and count_player_damage in
// one sweep of the monsters and one of the unit entries.
void count_player_sums(player_sums *sums)
{
    // The caller's array must hold statistics_players elements; all of them are cleared, whether
    // or not the player exists.
    std::memset(sums, 0, statistics_players * sizeof *sums);
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; monsters->data && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || (m->flags & _monster_out_of_play) || m->player < 0 || m->player >= statistics_players)
            continue;
        const player_data *owner = get_player_data(m->player);
        if (!owner || team_eliminated(owner->team) || excluded_class(get_monster_definition(m->definition)))
            continue;
        const object_data *body = get_object_data(m->body);
        sums[m->player].units_present += 1;
        // A monster without a body still counts as a unit present, but with no value.
        sums[m->player].value_present += body ? damage_value(m->unit, body->vitality) : 0;
    }
    for (int16 u = 0; u < statistics_unit_entries; ++u) {
        const unit_definition *unit = get_unit_definition(u);
        // Here the owner comes from the unit definition, not from a monster, and the team is not
        // tested: a player whose team is eliminated keeps losses, kills and damage, while the
        // sweep above drops that player's present units.
        if (!unit || unit->owner < 0 || unit->owner >= statistics_players ||
            excluded_class(get_monster_definition(unit->monster_definition)))
            continue;
        const unit_statistics &s = *get_unit_statistics_entry(u);
        player_sums &p = sums[unit->owner];
        p.units_lost += s.units_gained - s.units_present;
        // The first total is gained value and damage taken together, so subtracting the gained
        // value leaves the damage taken: 900 - 600 gives 300 lost.
        p.value_lost += s.value_gained_and_damage_taken - s.value_gained;
        p.kills += s.kills;
        p.damage += s.damage_dealt;
    }
}

void end_game_decided()
{
    set_game_undecided(false);
    end_game();
}

void add_to_entry(ranking_entry &to, const ranking_entry &from)
{
    to.units_lost += from.units_lost;
    to.value_lost += from.value_lost;
    to.units_present += from.units_present;
    to.value_present += from.value_present;
    to.kills += from.kills;
    // The two signed scores stop at the limits of their type instead of wrapping, since a wrapped
    // score would turn the ranking around.
    to.damage_score = saturating_add(to.damage_score, from.damage_score);
    to.score = saturating_add(to.score, from.score);
}

} // namespace

uint16 scoring_kind_flag_options(uint16 kind) { return kind < number_of_scoring_kinds ? kind_flag_options[kind] : 0; }

void add_team_score(int16 team, int32 points)
{
    team_data *t = team == NONE ? nullptr : get_team_data(team);
    if (!t)
        return;
    t->score = int16(t->score + points);
    // Only a gain moves the time; a deduction leaves it alone. In kinds 10 and 11
    // compare_team_rankings breaks equal scores by it, the earlier time first.
    if (points > 0)
        t->last_score_time = uint32(get_game_data()->game_time);
}

void update_scoring()
{
    game_statistics *s = get_game_statistics();
    if (!s)
        return;
    game_data_record &g = *get_game_data();
    if (!(g.flags & _game_over)) {
        if (--s->score_countdown < 0) {
            s->score_countdown = score_pass_ticks;
            s->score_update_count += 1;
            compute_scores();
        }
        // The counter is raised before the test, so a sample spans sample_period + 1 ticks.
        if (++s->sample_ticks > s->sample_period) {
            // sample_number counts from 1. When the array is full, the samples are merged,
            // recording resumes just past the first half and the period doubles, so a game of any
            // length fits the same array. With 8 slots the next sample would go to number 5, index
            // 4.
            if (++s->sample_number > score_sample_count) {
                merge_score_samples(s->samples, score_sample_count);
                s->sample_number = score_sample_count / 2 + 1;
                s->sample_period = int16(s->sample_period * 2);
            }
            s->sample_ticks = 0;
            clear_score_sample(&s->samples[s->sample_number - 1]);
        }
        return;
    }
    // The game-over flag stays set while ticks go on, so final_pass is what limits this branch to
    // one run. The rankings are computed before the carried results are accumulated.
    if (!s->final_pass) {
        compute_scores();
        accumulate_carried_player_results();
        s->final_pass = 1;
        if (g.game_type == _game_type_playback)
            get_simulation_hooks().playback_game_decided();
    }
}

void force_score_update()
{
    // Zero is enough: update_scoring decrements before it tests, so the pass runs in this same
    // call. Once the game is over the countdown plays no part, and the call can only make the
    // final pass if that is still due.
    if (game_statistics *s = get_game_statistics())
        s->score_countdown = 0;
    update_scoring();
}

// Sums and flags are gathered first, then entries are filled, teams without units eliminated,
// scores set by kind, survivors checked, and the rankings sorted; the kind's own end rule comes
// last. Until the sort, team_rankings[t] belongs to team t, so anything that adjusts a team's
// entry by its number must stay ahead of it. The game statistics must exist.
void compute_scores()
{
    game_statistics &s = *get_game_statistics();
    game_data_record &g = *get_game_data();
    const uint16 kind = current_kind();
    const bool single_player_rules = g.options & _game_option_single_player_rules;

    player_sums sums[statistics_players];
    count_player_sums(sums);

    int16 flags_held[maximum_teams];
    // The answer is kept for the end: kinds 1 to 8 mark the game undecided while it is false.
    const bool settled = update_flag_holders(kind_flag_options[kind], score_pass_ticks, flags_held);

    for (int16 t = 0; t < maximum_teams; ++t) {
        ranking_entry &entry = s.team_rankings[t];
        // Slots without a team are cleared and numbered as well, because the sort covers the whole
        // array and finds the team through index.
        std::memset(&entry, 0, sizeof entry);
        entry.index = uint16(t);
        team_data *team = get_team_data(t);
        if (!team)
            continue;
        // The credit is the same however many flags the team holds.
        if (flags_held[t] > 0)
            team->flag_holding_time += score_pass_ticks;
        team->flags_held = flags_held[t];
        // Equality also refreshes the time, so it records the latest pass at the maximum: holding
        // 2, 3, 1, 3 leaves the time of the second 3. Kinds 7 and 8 break ties by it.
        if (flags_held[t] >= team->most_flags_held) {
            team->most_flags_held = flags_held[t];
            team->flags_maximum_time = g.game_time;
        }
        entry.score = team->score;
    }

    bool alive[maximum_teams] = {};
    int16 candidate = NONE;
    for (int16 p = 0; p < statistics_players; ++p) {
        ranking_entry &entry = s.player_rankings[p];
        std::memset(&entry, 0, sizeof entry);
        entry.index = uint16(p);
        const player_data *player = get_player_data(p);
        if (!player)
            continue;
        const player_sums &sum = sums[p];
        entry.units_lost = sum.units_lost;
        entry.value_lost = sum.value_lost;
        entry.units_present = sum.units_present;
        entry.value_present = sum.value_present;
        entry.kills = sum.kills;
        // Column p of the player's own row and of row 16 is taken off the damage dealt. The
        // subtraction is unsigned and then cast to signed, so 300 dealt against 500 gives -200.
        const uint32 taken = s.totals.rows[p][p] + s.totals.rows[16][p];
        entry.damage_score = int32(sum.damage - taken);
        entry.score = int32(s.totals.rows[p][score_extra_points_column]);
        const int16 initial = player->initial_team;
        if (initial >= 0 && initial < maximum_teams) {
            // Results go to the team the player started in, even if the player now belongs to
            // another.
            add_to_entry(s.team_rankings[initial], entry);
            if (player->team != NONE && sum.units_present > 0 && !team_eliminated(initial)) {
                alive[initial] = true;
                // The first living team met in player order, not team order. When the survivor
                // rule below fires with a team left, this is that team.
                if (candidate == NONE)
                    candidate = initial;
            }
        }
    }

    int16 teams_alive = 0;
    for (int16 t = 0; t < maximum_teams; ++t) {
        team_data *team = get_team_data(t);
        if (!team || team->member_count <= 0)
            continue;
        // In the final pass this has no effect, since eliminate_team returns once the game is
        // over.
        if (!alive[t] && !single_player_rules)
            eliminate_team(t);
        if (alive[t])
            ++teams_alive;
    }
    for (int16 t = 0; t < maximum_teams; ++t) {
        ranking_entry &entry = s.team_rankings[t];
        const team_data *team = get_team_data(t);
        if (!team)
            continue;
        // This replaces the sum of team score and players' extra points built above, except in
        // kinds 10 to 12, which keep it. Kind 0 divides whole numbers, so 250 gives 2; kinds 3 and
        // 4 count the set bits of the mask, so 1011 in binary gives 3.
        switch (kind) {
        case 0: entry.score = entry.damage_score / 100; break;
        case 3:
        case 4: entry.score = std::popcount(team->flag_owners_taken); break;
        case 9: entry.score = team->flag_holding_time; break;
        case 10:
        case 11:
        case 12: break;
        default: entry.score = team->flags_held; break;
        }
    }

    int16 prize_count = 0;
    int16 marked_count[maximum_teams] = {};
    int16 marked_total = 0;
    if (kind >= 10 && kind <= 12) {
        const data_array *monsters = get_monster_array();
        for (int16 i = 0; monsters->data && i < monsters->high_water; ++i) {
            const monster_data *m = get_monster_data(i);
            if (!m || ((m->flags & _monster_out_of_play) && !(m->flags & _monster_counts_out_of_play)))
                continue;
            if (m->order_flags & _order_prize)
                ++prize_count;
            if ((m->order_flags & _order_marked) && m->team < maximum_teams && get_team_data(m->team)) {
                ++marked_count[m->team];
                ++marked_total;
                // Remembered across passes so that kind 10 ends only after marked monsters have
                // existed, not in a game where none has appeared yet.
                s.marked_monsters_seen = 1;
            }
        }
    }

    bool ended = false;
    if (!(g.flags & _game_over) && !single_player_rules) {
        if (teams_alive == 2)
            break_all_alliances();
        // A game of several teams ends when at most one is alive; a game with a single team goes
        // on until that one is gone too.
        if ((teams_in_play > 1 && teams_alive < 2) || (teams_in_play == 1 && teams_alive == 0)) {
            team_data *winner = candidate == NONE ? nullptr : get_team_data(candidate);
            switch (kind) {
            case 9:
                if (winner) {
                    // The survivor is credited with the time left in the phase. The entry was
                    // already filled from the record in this pass, so both must be raised or the
                    // ranking would miss the bonus.
                    winner->flag_holding_time += g.phase_countdown;
                    s.team_rankings[candidate].score += g.phase_countdown;
                }
                break;
            case 10:
            case 12: {
                // In kind 10 the survivor gains one point for each of its own marked monsters, in
                // kind 12 one for each prize left in the game, whoever has it.
                const int16 bonus = kind == 10 ? marked_count[candidate == NONE ? 0 : candidate] : prize_count;
                if (winner) {
                    winner->score = int16(winner->score + bonus);
                    s.team_rankings[candidate].score += bonus;
                }
                break;
            }
            case 0:
            case 11: break;
            // The candidate is NONE when nobody survived, which leaves the game without a winner
            // here.
            default: g.winning_team = candidate; break;
            }
            ended = true;
        }
    }

    // Sorting waits until the survivor's bonus is in; from here on a position in the array is a
    // place, not a team or player number.
    heap_sort(s.player_rankings, statistics_players, sizeof(ranking_entry), compare_player_rankings);
    heap_sort(s.team_rankings, maximum_teams, sizeof(ranking_entry), compare_team_rankings);
    // Teams that compare equal share a rank and the next rank follows without a gap: two tied
    // leaders and a third team get 0, 0, 1.
    for (int16 i = 0; i < maximum_teams; ++i)
        s.team_rankings[i].rank =
            i == 0 ? uint16(0)
                   : uint16(s.team_rankings[i - 1].rank +
                            (compare_team_rankings(&s.team_rankings[i - 1], &s.team_rankings[i]) != 0));

    if (ended) {
        end_game_decided();
        return;
    }
    // The final pass stops here: the rankings are refreshed, but no rule may end the game or
    // eliminate a team again.
    if (g.flags & _game_over)
        return;
    switch (kind) {
    case 1:
    case 2: set_game_undecided(!settled); break;
    case 3:
    case 4: {
        set_game_undecided(!settled);
        const int16 owners = count_flag_owning_teams();
        // Without flag-owning teams there is nothing to take and nothing ends the game.
        if (owners <= 0)
            break;
        for (int16 t = 0; t < maximum_teams; ++t) {
            const team_data *team = get_team_data(t);
            if (!team)
                continue;
            const int16 taken = int16(std::popcount(team->flag_owners_taken));
            // With four flag-owning teams, a team that has taken from three is reported as one
            // short, and one that has taken from all four ends the game.
            if (taken == owners - 1)
                mark_team_one_short(t);
            else if (taken == owners) {
                end_game_decided();
                return;
            }
        }
        break;
    }
    case 5:
    case 6:
        set_game_undecided(!settled);
        // Eliminating a team does not end the game in this pass; the survivor check of a later
        // pass does, once too few teams have units.
        for (int16 t = 0; t < maximum_teams; ++t)
            if (const team_data *team = get_team_data(t); team && team->member_count > 0 && flags_held[t] == 0)
                eliminate_team(t);
        break;
    case 7:
    case 8: {
        set_game_undecided(!settled);
        const int16 neutral = count_neutral_flags();
        // Without neutral flags the loop does not run; otherwise a team holding none would already
        // satisfy the test.
        for (int16 t = 0; neutral > 0 && t < maximum_teams; ++t)
            if (get_team_data(t) && flags_held[t] >= neutral) {
                end_game_decided();
                return;
            }
        break;
    }
    case 10:
        if (marked_total == 0 && s.marked_monsters_seen)
            end_game_decided();
        break;
    case 11:
        for (int16 t = 0; t < maximum_teams; ++t)
            if (const team_data *team = get_team_data(t); team && team->member_count > 0 && marked_count[t] == 0)
                eliminate_team(t);
        break;
    case 12:
        if (prize_count == 0)
            end_game_decided();
        break;
    default: break;
    }
}

// A negative result places a first. Teams that started without members, or have no record, go last
// and equal one another. After that a winner already set beats any score, then the score decides,
// and a tie falls to the kind's own rule.
int32 compare_team_rankings(const void *a, const void *b)
{
    const ranking_entry &ea = *static_cast<const ranking_entry *>(a);
    const ranking_entry &eb = *static_cast<const ranking_entry *>(b);
    const team_data *ta = get_team_data(int16(ea.index));
    const team_data *tb = get_team_data(int16(eb.index));
    const bool ma = ta && ta->initial_member_count > 0;
    const bool mb = tb && tb->initial_member_count > 0;
    if (!ma || !mb)
        return ma == mb ? 0 : ma ? -1 : 1;
    const int16 winner = get_game_data()->winning_team;
    if (winner != NONE && (winner == int16(ea.index)) != (winner == int16(eb.index)))
        return winner == int16(ea.index) ? -1 : 1;
    if (ea.score != eb.score)
        return ea.score > eb.score ? -1 : 1;
    // Puts the larger value first; negated, it puts the smaller first. So kinds 1 and 2 favour the
    // later flag change, kinds 3 and 4 the earlier one.
    const auto first_higher = [](int64 x, int64 y) { return x > y ? -1 : x < y ? 1 : 0; };
    switch (current_kind()) {
    case 1:
    case 2: return first_higher(ta->flag_change_time, tb->flag_change_time);
    case 3:
    case 4: return -first_higher(ta->flag_change_time, tb->flag_change_time);
    case 7:
    case 8:
        if (ta->most_flags_held != tb->most_flags_held)
            return first_higher(ta->most_flags_held, tb->most_flags_held);
        return first_higher(ta->flags_maximum_time, tb->flags_maximum_time);
    case 10:
    case 11: return -first_higher(ta->last_score_time, tb->last_score_time);
    default: return 0;
    }
}

// Players without a current team go last. Among the rest team captains come first, whatever their
// results, then more kills, then the higher damage score; players equal in all of these compare as
// 0.
int32 compare_player_rankings(const void *a, const void *b)
{
    const ranking_entry &ea = *static_cast<const ranking_entry *>(a);
    const ranking_entry &eb = *static_cast<const ranking_entry *>(b);
    const player_data *pa = get_player_data(int16(ea.index));
    const player_data *pb = get_player_data(int16(eb.index));
    const bool ha = pa && pa->team != NONE;
    const bool hb = pb && pb->team != NONE;
    if (!ha || !hb)
        return ha == hb ? 0 : ha ? -1 : 1;
    const team_data *team_a = get_team_data(pa->team);
    const team_data *team_b = get_team_data(pb->team);
    const bool ca = team_a && team_a->captain == int16(ea.index);
    const bool cb = team_b && team_b->captain == int16(eb.index);
    if (ca != cb)
        return ca ? -1 : 1;
    if (ea.kills != eb.kills)
        return ea.kills > eb.kills ? -1 : 1;
    if (ea.damage_score != eb.damage_score)
        return ea.damage_score > eb.damage_score ? -1 : 1;
    return 0;
}

void eliminate_team(int16 team)
{
    team_data *t = team == NONE ? nullptr : get_team_data(team);
    // These tests make repeated calls harmless, which matters because compute_scores calls this in
    // each pass for a team that stays without units.
    if ((get_game_data()->flags & _game_over) || !t || (t->flags & _team_eliminated) || t->member_count <= 0)
        return;
    // Set before the monsters are killed, so a call for the same team made during the killing
    // returns at the test above.
    t->flags |= _team_eliminated;
    get_simulation_hooks().queue_interface_sound(t->member_count == 1 ? announcement_team_eliminated
                                                                      : announcement_side_eliminated);
    kill_team_monsters(team);
    if (team == local_team_index) {
        get_simulation_hooks().local_team_eliminated();
        lift_visibility_limit();
    }
}

// Relies on team_rankings as sorted and ranked by the last pass, so at least one pass must have
// run. A winner already chosen is kept, and a tie for first place leaves none; with fewer than two
// teams in play the first entry wins without that comparison.
void set_winning_team()
{
    game_data_record &g = *get_game_data();
    const game_statistics *s = get_game_statistics();
    if (!s || g.winning_team != NONE || s->score_update_count == 0)
        return;
    const ranking_entry *r = s->team_rankings;
    if (teams_in_play < 2 || r[0].rank != r[1].rank)
        g.winning_team = int16(r[0].index);
}

} // namespace vask
