// Game results and the game summary, made from the game statistics when a game
// ends: the end of game and the in-game menu build the results; the world update
// builds the summary on the way into the post-game state.
#include "simulation/game_results.h"

#include "cseries/sorting.h"
#include "shell/new_game_parameters.h"
#include "shell/world_clock.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_initializers.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

namespace vask {

const byte_swap_code game_results_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_begin_group, 16, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_end_group,
    _bs_begin_group, 16, _bs_2byte, _bs_2byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_end_group,
    _bs_end_group};

void byte_swap_game_results(game_results *results)
{
    byte_swap_records("game results", results, int32(sizeof *results), 1, game_results_byte_swap);
}

namespace {

game_results results;
game_summary_text summary;

constexpr int16 summary_rows = 32;

struct unit_summary_row {
    uint32 bits;
    uint16 definition;
    uint16 kills;
    uint16 units_lost;
    uint16 units_gained;
    uint32 damage_dealt;
    uint32 value_gained;
    uint32 value_gained_and_damage_taken;
};

const ranking_entry *find_ranking(const ranking_entry *entries, int16 index)
{
    for (int16 i = 0; i < 16; ++i)
        if (entries[i].index == uint16(index))
            return &entries[i];
    return nullptr;
}

const char *in03(int16 n) { return get_string_from_list(load_string_list(four_cc("in03")), n); }

// The kinds of the conversions in a format ('d' integers, 'f' floating, 's' strings),
// false when it holds one of another kind or too many.
bool format_conversions(const char *format, char *kinds, int32 size)
{
    int32 n = 0;
    for (const char *c = format; *c; ++c) {
        if (*c != '%')
            continue;
        ++c;
        if (*c == '%')
            continue;
        while (*c && std::strchr("-+ #0123456789.lh", *c))
            ++c;
        char kind;
        if (*c && std::strchr("diux", *c))
            kind = 'd';
        else if (*c && std::strchr("fge", *c))
            kind = 'f';
        else if (*c == 's')
            kind = 's';
        else
            return false;
        if (n + 1 >= size)
            return false;
        kinds[n++] = kind;
    }
    kinds[n] = 0;
    return true;
}

template <typename Value> constexpr char kind_of()
{
    if constexpr (std::is_floating_point_v<Value>)
        return 'f';
    else if constexpr (std::is_integral_v<Value>)
        return 'd';
    else
        return 's';
}

// A string list entry formatted printf-style into the block. The entries come from
// the data files: an entry whose conversions do not match the values is shown as
// it stands rather than formatted.
template <typename... Values> void append_formatted(const char *format, Values... values)
{
    if (!format)
        format = "";
    char line[256];
    char kinds[8];
    const char expected[] = {kind_of<Values>()..., 0};
    if (format_conversions(format, kinds, int32(sizeof kinds)) && std::strcmp(kinds, expected) == 0) {
        if constexpr (sizeof...(Values) == 0)
            std::snprintf(line, sizeof line, format, 0);
        else
            std::snprintf(line, sizeof line, format, values...);
    } else {
        std::snprintf(line, sizeof line, "%s", format);
    }
    append_summary_string(&summary, line);
}

const char *map_string(int16 n)
{
    const uint32 identifier = find_tag(mesh_group_tag, get_current_mesh_tag());
    const tag list = identifier == uint32(NONE) ? tag(NONE) : get_mesh_title_list(identifier);
    return list == tag(NONE) ? "" : get_string_from_list(load_string_list(list), n);
}

// Whether a player's units are the local team's (own) or its enemy's: every team at
// war with the local one. The units of a neutral or allied team are nobody's losses in
// this report.
bool on_side(int16 player, bool own_team)
{
    const player_data *owner = player == NONE ? nullptr : get_player_data(player);
    const bool local = owner && owner->team == local_team_index;
    const bool enemy = owner && owner->team != NONE && !local && !teams_are_allied(owner->team, int32(local_team_index));
    return own_team ? local : enemy;
}

enum out_of_play_kinds { _never_came, _walked_off, _delivered };

// Why a unit is out of play. Taking a unit out by the level's script (or making it
// out of play) marks its marker so; one still arriving is out of play and arriving
// (0x02000000) until it has come. A marked unit brought over its goal line has left
// its unit entry already (deliver_marked_monster). Any other left play by walking
// off the field, as units did in games before version 5.
out_of_play_kinds out_of_play_kind(const monster_data *m)
{
    constexpr uint32 _monster_arriving = 0x02000000;
    const marker_data *marker = find_unit_marker_by_identifier(int16(m->identifier));
    if (!marker || (marker->flags & _unit_marker_out_of_play) || (m->flags & _monster_arriving))
        return _never_came;
    if (m->order_flags & _order_marked)
        return _delivered;
    return _walked_off;
}

// Adds to *walked_off, when given, the units out of play counted as lost.
void build_unit_summary(unit_summary_row *rows, bool own_team, uint32 *walked_off = nullptr)
{
    std::memset(rows, 0, summary_rows * sizeof *rows);
    for (int16 d = 0; d < summary_rows; ++d) {
        rows[d].definition = uint16(d);
        const monster_definition *definition = get_monster_definition(d);
        if (!definition || (definition->flags & 0x800))
            continue;
        for (int16 u = 0; u < statistics_unit_entries; ++u) {
            const unit_definition *unit = get_unit_definition(u);
            const unit_statistics *s = get_unit_statistics_entry(u);
            if (!unit || !s || unit->owner == NONE || unit->monster_definition != d || s->units_gained == 0)
                continue;
            if (!on_side(unit->owner, own_team))
                continue;
            // The other side's losses count what the rankings count: neither ambient
            // life (class 5) nor class 6, whose deaths earn no kill.
            if (!own_team && (definition->monster_class == 5 || definition->monster_class == 6))
                continue;
            unit_summary_row &r = rows[d];
            r.kills = uint16(r.kills + s->kills);
            r.units_lost = uint16(r.units_lost + (s->units_gained - s->units_present));
            r.units_gained = uint16(r.units_gained + s->units_gained);
            r.damage_dealt += s->damage_dealt;
            r.value_gained += s->value_gained;
            r.value_gained_and_damage_taken += s->value_gained_and_damage_taken;
            r.bits |= (own_team ? 0x01u : 0u) | (definition->monster_class == 6 ? 0x02u : 0u);
        }
    }
    // A unit still out of play when the game ends either never came (a reinforcement
    // that never arrived or is still arriving, a band that never left its hiding place,
    // one the level's script took away): it took no part and is no unit of the side's
    // in the report, which would otherwise list more units than were lost or are left.
    // Or it came and went: it walked off the field in a game of an earlier version.
    // That one fought, and the army has it no longer: it is one of the side's losses,
    // so that the rows add up to the army that fought, each unit lost or left.
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; monsters && monsters->data && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || !(m->flags & _monster_out_of_play) || m->definition < 0 || m->definition >= summary_rows ||
            m->player < 0)
            continue;
        if (!on_side(m->player, own_team))
            continue;
        unit_summary_row &r = rows[m->definition];
        switch (out_of_play_kind(m)) {
        case _never_came:
            if (r.units_gained > 0)
                r.units_gained = uint16(r.units_gained - 1);
            break;
        case _walked_off:
            if (r.units_lost < r.units_gained) {
                r.units_lost = uint16(r.units_lost + 1);
                if (walked_off)
                    ++*walked_off;
            }
            break;
        case _delivered:
            break;
        }
    }
}

// Rows of equal damage (or equal losses) go larger kind first, then by definition: a
// battle won before a blow was struck lists the bulk of the army, not whichever kinds
// the sort left in front.
int32 by_size_then_definition(const unit_summary_row &x, const unit_summary_row &y)
{
    if (x.units_gained != y.units_gained)
        return x.units_gained > y.units_gained ? -1 : 1;
    return x.definition < y.definition ? -1 : x.definition > y.definition ? 1 : 0;
}

int32 by_damage_dealt(const void *a, const void *b)
{
    const unit_summary_row &x = *static_cast<const unit_summary_row *>(a);
    const unit_summary_row &y = *static_cast<const unit_summary_row *>(b);
    if (x.damage_dealt != y.damage_dealt)
        return x.damage_dealt > y.damage_dealt ? -1 : 1;
    return by_size_then_definition(x, y);
}

int32 by_units_lost(const void *a, const void *b)
{
    const unit_summary_row &x = *static_cast<const unit_summary_row *>(a);
    const unit_summary_row &y = *static_cast<const unit_summary_row *>(b);
    if (x.units_lost != y.units_lost)
        return x.units_lost > y.units_lost ? -1 : 1;
    return by_size_then_definition(x, y);
}

// The enemy's losses that were not the local team's doing: kills of the enemy's units
// by their own side, by a third side, or without an attacker (the level's script, the
// field), from the kill counts of the damage totals.
uint32 enemy_losses_by_other_causes(const game_statistics *s)
{
    uint32 other = 0;
    for (int16 victim = 0; victim < statistics_players; ++victim) {
        if (!get_player_data(victim) || !on_side(victim, false))
            continue;
        for (int16 row = 0; row < score_sample_rows; ++row) {
            const player_data *attacker = row < statistics_players ? get_player_data(row) : nullptr;
            if (attacker && attacker->team == local_team_index)
                continue;
            other += s->totals.rows[row][statistics_players + victim];
        }
    }
    return other;
}

void begin_section(int16 section, uint16 rows)
{
    summary.sections |= 1u << section;
    summary.rows[section] = rows;
}

// The rows' shares of the damage in whole hundredths that add up as the shares do
// (to 100 when the rows dealt it all): each share's whole part, then the hundredths
// left over to the largest fractions, the earlier row first where two are alike.
// Rounded each alone, shares of 41.6, 25.6, 21.6, 6 and 5.2 read 101 in all.
void apportion_damage_shares(const uint32 *damage, int16 count, uint32 total_damage, int32 *percent)
{
    uint64 rows_damage = 0;
    int32 given = 0;
    for (int16 i = 0; i < count; ++i) {
        rows_damage += damage[i];
        percent[i] = total_damage ? int32(uint64(damage[i]) * 100 / total_damage) : 0;
        given += percent[i];
    }
    if (!total_damage)
        return;
    const int32 wanted = int32((rows_damage * 200 + total_damage) / (uint64(total_damage) * 2));
    bool raised[game_summary_unit_rows + 1] = {};
    for (; given < wanted; ++given) {
        int16 largest = NONE;
        uint64 largest_fraction = 0;
        for (int16 i = 0; i < count; ++i) {
            const uint64 fraction = uint64(damage[i]) * 100 % total_damage;
            if (!raised[i] && (largest == NONE || fraction > largest_fraction)) {
                largest = i;
                largest_fraction = fraction;
            }
        }
        if (largest == NONE)
            break;
        raised[largest] = true;
        ++percent[largest];
    }
}

// A kind's share of the army's damage, in whole hundredths. A share that rounds to none
// though the kind dealt some reads as less than one in a hundred: "0%" beside a kill
// would say the kind struck no blow.
void append_damage_share(uint32 damage, int32 percent)
{
    if (damage > 0 && percent == 0 && in03(26))
        append_formatted(in03(26));
    else
        append_formatted(in03(17), double(percent));
}

} // namespace

void clear_game_results()
{
    std::memset(&results, 0, sizeof results);
    std::memset(&summary, 0, sizeof summary);
}

game_results *get_game_results() { return &results; }
game_summary_text *get_game_summary_text() { return &summary; }

void mark_game_results_sent()
{
    if (game_statistics *s = get_game_statistics())
        s->results_handled = 1;
}

void build_game_results(int16 end_kind)
{
    std::memset(&results, 0, sizeof results);
    const player_data *local = local_player_index == NONE ? nullptr : get_player_data(int16(local_player_index));
    const game_statistics *s = get_game_statistics();
    if (!local || !s)
        return;
    const game_data_record &g = *get_game_data();
    const new_game_parameters *parameters = get_new_game_parameters();
    const auto entry_word = [&](int16 player) {
        return parameters && player >= 0 && player < parameters->player_count ? uint32(parameters->players[player].unknown24)
                                                                              : 0u;
    };
    results.end_kind = uint16(end_kind);
    results.game_kind = g.scoring_kind;
    results.difficulty = 256u + g.difficulty;
    results.time_limit = uint32(g.time_limit);
    results.game_time = uint32(g.game_time);
    results.local_entry_word = entry_word(int16(local_player_index));
    const data_array *players = get_player_array();
    const data_array *teams = get_team_array();
    results.player_count = uint16(min_of<int16>(players->high_water, 16));
    results.team_count = uint16(min_of<int16>(teams->high_water, 16));
    for (int16 t = 0; t < int16(results.team_count); ++t) {
        const team_data *team = get_team_data(t);
        if (!team || team->initial_member_count <= 0)
            continue;
        game_results_team &block = results.teams[t];
        const ranking_entry *ranking = find_ranking(s->team_rankings, t);
        block.rank = ranking ? ranking->rank : uint16(NONE);
        block.captain = uint16(team->captain);
        block.present = 1;
        block.eliminated = (team->flags & _team_eliminated) ? 1 : 0;
        block.reserved = uint32(team->reserved);
    }
    for (int16 p = 0; p < int16(results.player_count); ++p) {
        const player_data *player = get_player_data(p);
        if (!player)
            continue;
        game_results_player &block = results.players[p];
        block.team = uint16(player->team);
        block.present = (player->flags & _player_absent) ? 0 : 1;
        block.reserved = player->reserved;
        if (const ranking_entry *ranking = find_ranking(s->player_rankings, p)) {
            block.kills = ranking->kills;
            block.units_lost = ranking->units_lost;
            block.damage_score = ranking->damage_score >> 8;
            block.value_lost = ranking->value_lost;
        }
        block.entry_word = entry_word(p);
    }
}

void append_summary_string(game_summary_text *text, const char *string)
{
    const uint32 length = uint32(std::strlen(string));
    if (text->bytes_used + length + 1 >= uint32(game_summary_string_bytes))
        return;
    std::memcpy(text->strings + text->bytes_used, string, length + 1);
    text->bytes_used += length + 1;
    text->string_count += 1;
}

const char *next_game_summary_string(const game_summary_text *text, int32 *offset)
{
    if (*offset < 0 || *offset >= game_summary_string_bytes)
        return "";
    const char *string = text->strings + *offset;
    const int32 next = *offset + int32(strnlen(string, size_t(game_summary_string_bytes - *offset))) + 1;
    if (next < game_summary_string_bytes)
        *offset = next;
    return string;
}

void build_game_summary_text()
{
    std::memset(&summary, 0, sizeof summary);
    const team_data *team = local_team_index == NONE ? nullptr : get_team_data(int16(local_team_index));
    const game_statistics *s = get_game_statistics();
    if (!team || team->captain == NONE || !s)
        return;
    const ranking_entry *own = find_ranking(s->team_rankings, int16(local_team_index));
    append_formatted(map_string(0));
    begin_section(0, 0);

    unit_summary_row rows[summary_rows];
    build_unit_summary(rows, true);
    heap_sort(rows, summary_rows, sizeof *rows, by_damage_dealt);
    uint32 total_damage = 0;
    int64 damage_taken = 0;
    for (const unit_summary_row &r : rows) {
        total_damage += r.damage_dealt;
        damage_taken += int64(r.value_gained_and_damage_taken) - int64(r.value_gained);
    }
    // The shares the rows show, which add up as the damage does: the top four kinds,
    // then the others together.
    const auto in_army_table = [](const unit_summary_row &r) {
        return (r.bits & 0x01) && !(r.bits & 0x02) && r.units_gained != 0;
    };
    uint32 row_damage[game_summary_unit_rows + 1] = {};
    int16 table_rows = 0;
    for (const unit_summary_row &r : rows)
        if (in_army_table(r)) {
            row_damage[min_of<int16>(table_rows, game_summary_unit_rows)] += r.damage_dealt;
            table_rows = min_of<int16>(int16(table_rows + 1), game_summary_unit_rows + 1);
        }
    int32 row_percent[game_summary_unit_rows + 1] = {};
    apportion_damage_shares(row_damage, table_rows, total_damage, row_percent);
    int16 shown = 0;
    unit_summary_row left_out = {};
    // The army's kills and losses as its rows give them, for the kills per loss.
    uint32 army_kills = 0, army_lost = 0;
    for (const unit_summary_row &r : rows) {
        if (!in_army_table(r))
            continue;
        army_kills += r.kills;
        army_lost += r.units_lost;
        if (shown == game_summary_unit_rows) {
            left_out.damage_dealt += r.damage_dealt;
            left_out.kills += r.kills;
            left_out.units_lost += r.units_lost;
            left_out.units_gained += r.units_gained;
            continue;
        }
        if (shown == 0) {
            const uint32 present = own ? own->units_present : 0;
            if (present == 1)
                append_formatted(in03(0));
            else if (present == 0)
                append_formatted(in03(2));   // the data's own line for an army wholly lost
            else
                append_formatted(in03(1), int(present));
            for (const int16 n : {7, 3, 4, 5})
                append_formatted(in03(n));
            begin_section(1, 1);
        }
        append_formatted(in03(18), int(r.units_gained), monster_definition_name(int16(r.definition), int16(r.units_gained)));
        append_damage_share(r.damage_dealt, row_percent[shown]);
        append_formatted(in03(19), int(r.kills));
        append_formatted(in03(20), int(r.units_lost), int(r.units_gained));
        summary.rows[1] += 1;
        ++shown;
    }
    // The kinds past the four, together in a row after them, so that the army's kills
    // and losses add up for the player. Data without the row's heading leaves it out.
    if (left_out.units_gained > 0 && in03(24)) {
        append_formatted(in03(24));
        append_damage_share(left_out.damage_dealt, row_percent[game_summary_unit_rows]);
        append_formatted(in03(19), int(left_out.kills));
        append_formatted(in03(20), int(left_out.units_lost), int(left_out.units_gained));
        summary.rows[1] += 1;
    }

    // Veterans of a level ended by its script: the experienced units that carry on.
    int16 records = 0;
    const monster_initializer *veterans = get_monster_initializer_data(&records);
    const int16 end_reason = get_game_data()->end_reason;
    shown = 0;
    for (int16 i = 0; veterans && (end_reason == 1 || end_reason == 2) && records > 1 && i < records; ++i) {
        const monster_initializer &v = veterans[i];
        const int16 definition = find_definition(get_monster_definitions(), v.monster_tag);
        if (definition == NONE || int32(v.experience) + v.battles_survived <= 5 || shown == game_summary_unit_rows)
            continue;
        if (shown == 0) {
            for (const int16 n : {9, 10, 11, 12})
                append_formatted(in03(n));
            begin_section(2, 1);
        }
        char name[sizeof v.name + 1] = {};
        std::memcpy(name, v.name, sizeof v.name);
        const monster_definition *d = get_monster_definition(definition);
        const char *own_name = name[0] ? name
                               : d && d->individual_names != NONE
                                   ? get_string_from_list(d->individual_names, int16(uint8(v.name_index)))
                                   : "";
        append_formatted(in03(16), own_name ? own_name : "", monster_definition_name(definition, 1));
        append_formatted(in03(19), int(v.battles_survived));
        append_formatted(in03(19), int(v.experience));
        summary.rows[2] += 1;
        ++shown;
    }

    // The enemy's units that walked off the field (in a game of an earlier version) are
    // among his losses but no kill of the army's: their own cause.
    uint32 enemy_walked_off = 0;
    build_unit_summary(rows, false, &enemy_walked_off);
    heap_sort(rows, summary_rows, sizeof *rows, by_units_lost);
    const auto counts = [](const unit_summary_row &r) {
        const monster_definition *d = get_monster_definition(int16(r.definition));
        return r.units_gained > 0 && r.units_lost > 0 && d && !(d->flags & 0x800);
    };
    uint32 total_lost = 0;
    for (const unit_summary_row &r : rows)
        if (counts(r))
            total_lost += r.units_lost;
    shown = 0;
    unit_summary_row enemy_left_out = {};
    for (const unit_summary_row &r : rows) {
        if (!counts(r))
            continue;
        if (shown == game_summary_unit_rows) {
            enemy_left_out.units_lost += r.units_lost;
            enemy_left_out.units_gained += r.units_gained;
            continue;
        }
        if (shown == 0) {
            // One unit lost has a line of its own, as one unit left has.
            append_formatted(total_lost == 1 && in03(25) ? in03(25) : in03(6), int(total_lost));
            append_formatted(in03(7));
            append_formatted(in03(8));
            begin_section(3, 1);
        }
        append_formatted(in03(18), int(r.units_gained), monster_definition_name(int16(r.definition), int16(r.units_gained)));
        append_formatted(in03(19), int(r.units_lost));
        summary.rows[3] += 1;
        ++shown;
    }
    // The kinds past the four, together in a row after them, as in the army's table:
    // the rows add up to the enemy's losses in all. Data without the row's heading
    // leaves it out.
    if (enemy_left_out.units_lost > 0 && in03(24)) {
        append_formatted(in03(24));
        append_formatted(in03(19), int(enemy_left_out.units_lost));
        summary.rows[3] += 1;
    }
    // How many of the losses were not the army's doing is no kind of unit: it stands
    // on a line of its own under the table, so that the army's kills and the enemy's
    // losses add up for the player. Data without the line leaves it out.
    const uint32 other_causes = min_of(enemy_losses_by_other_causes(s) + enemy_walked_off, total_lost);
    if (shown > 0 && other_causes > 0 && in03(23)) {
        append_formatted(in03(23), int(other_causes));
        begin_section(game_summary_enemy_note_section, 1);
    }

    // The damage value the team's units took, as a positive amount: the ratio of
    // damage dealt to damage taken reads the right way round.
    const int32 damage_score = own ? own->damage_score : 0;
    if (damage_taken == 0)
        append_formatted(in03(21));
    else if (damage_score < 0)
        append_formatted(in03(13), 0.0);
    else
        append_formatted(in03(13), double(damage_score) / double(damage_taken));
    begin_section(4, 0);
    // Kills per loss from the rows above: a unit that walked off the field in a game of
    // an earlier version is a loss there, which the rankings do not count.
    if (army_lost == 0)
        append_formatted(in03(22));
    else
        append_formatted(in03(14), double(army_kills) / double(army_lost));
    begin_section(5, 0);
}

const char *game_type_name()
{
    const uint16 kind = get_game_data()->scoring_kind;
    if (kind == 13)
        return map_string(0);
    const game_statistics *s = get_game_statistics();
    return get_string_from_list(s ? s->game_kind_names : int16(NONE), int16(kind));
}

const char *game_type_description()
{
    const uint16 kind = get_game_data()->scoring_kind;
    if (kind == 13)
        return map_string(1);
    const game_statistics *s = get_game_statistics();
    return get_string_from_list(s ? s->game_kind_descriptions : int16(NONE), int16(kind));
}

} // namespace vask
