// Stand-ins for the simulation's spatial groups, attack AI and forced scoring pass
// until the simulation offers them; the driver calls them at its fixed rhythm.
#include "map_actions/simulation_seams.h"

#include "map_actions/map_action_hooks.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/objects.h"
#include "simulation/unit_definitions.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/scoring.h"

#include <algorithm>

namespace vask {

namespace {

constexpr int16 maximum_attack_ai_groups = 64;
constexpr int16 maximum_group_units = 30;

spatial_group groups[maximum_monsters];
int16 group_count = 0;

struct attack_ai_group {
    int16 count;
    int16 units[maximum_group_units];
    attack_ai_parameters parameters;
};
attack_ai_group attack_groups[maximum_attack_ai_groups];
int16 attack_group_count = 0;

bool in_play(const monster_data *m) { return m && !(m->flags & _monster_out_of_play); }

} // namespace

void initialize_map_action_seams() {}

void new_map_for_map_action_seams()
{
    group_count = 0;
    attack_group_count = 0;
}

void dispose_map_action_seams() { new_map_for_map_action_seams(); }

void build_spatial_groups()
{
    group_count = 0;
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; monsters->data && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        const object_data *body = in_play(m) ? get_object_data(m->body) : nullptr;
        if (body)
            groups[group_count++] = {int16(m->team), m->definition, {body->position.x, body->position.y}, 0, 1, i};
    }
}

int16 spatial_group_count() { return group_count; }
const spatial_group *get_spatial_group(int16 index)
{
    return index >= 0 && index < group_count ? &groups[index] : nullptr;
}

attack_ai_parameters default_attack_ai_parameters() { return {1, {0, 0}, 0}; }

void add_attack_ai_group(const int16 *units, int16 count, const attack_ai_parameters *parameters)
{
    if (attack_group_count >= maximum_attack_ai_groups || count <= 0)
        return;
    attack_ai_group &g = attack_groups[attack_group_count++];
    g.count = min_of(count, maximum_group_units);
    for (int16 i = 0; i < g.count; ++i)
        g.units[i] = units[i];
    g.parameters = *parameters;
}

void reset_attack_ai_groups() { attack_group_count = 0; }

// The demo game's teams fight through the same pass: all their units in play.
void add_team_to_attack_ai(int16 team)
{
    int16 units[maximum_group_units];
    int16 n = 0;
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; monsters->data && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (in_play(m) && m->team == team) {
            units[n++] = i;
            if (n == maximum_group_units) {
                add_attack_ai_group(units, n, &everywhere);
                n = 0;
            }
        }
    }
    add_attack_ai_group(units, n, &everywhere);
}

// Until the simulation's attack AI arrives, each handed unit that is not already
// attacking is sent at the nearest hostile unit in play within its limits, as an
// order without a report (issuer -2).
void update_attack_ai()
{
    for (int16 g = 0; g < attack_group_count; ++g) {
        const attack_ai_group &group = attack_groups[g];
        for (int16 u = 0; u < group.count; ++u) {
            const monster_data *m = get_monster_data(group.units[u]);
            const object_data *body = in_play(m) ? get_object_data(m->body) : nullptr;
            if (!body || (m->flags & _monster_has_target))
                continue;
            const world_point2d from = {body->position.x, body->position.y};
            int16 best = NONE;
            int32 best_distance = 0;
            for (int16 i = 0; i < group_count; ++i) {
                const spatial_group &other = groups[i];
                if (other.team == m->team || teams_are_allied(m->team, other.team))
                    continue;
                if (!(group.parameters.flags & 1) &&
                    world_distance2d(&group.parameters.point, &other.centre) >= group.parameters.radius)
                    continue;
                const int32 d = world_distance2d(&from, &other.centre);
                if (best == NONE || d < best_distance) {
                    best = other.unit;
                    best_distance = d;
                }
            }
            if (best == NONE)
                continue;
            const uint8 data[2] = {0, 0};
            send_attack_command(-2, data, 1, &group.units[u], 1, &best);
        }
    }
    attack_group_count = 0;
}
void force_score_update() { update_scoring(); }

int16 get_team_rankings(team_ranking *rankings)
{
    int16 n = 0;
    const data_array *teams = get_team_array();
    for (int16 i = 0; i < teams->high_water && n < 16; ++i)
        if (const team_data *t = get_team_data(i))
            rankings[n++] = {i, t->score, 0};
    std::stable_sort(rankings, rankings + n, [](const team_ranking &l, const team_ranking &r) { return l.score > r.score; });
    for (int16 i = 0; i < n; ++i)
        rankings[i].place = i > 0 && rankings[i].score == rankings[i - 1].score ? rankings[i - 1].place : i;
    return n;
}

// The flag module keeps no goal areas yet.
void set_flag_goal(int16, int16, const void *) {}

// The player record keeps no status field yet: every player in use counts.
bool player_counted(int16 player) { return get_player_data(player) != nullptr; }

bool monster_is_invisible(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m && (m->order_flags & _order_invisible);
}

// The definition's point value stands for its strength until the definition names one.
int16 monster_power(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    return d ? d->point_value : int16(0);
}

// Units keep no mana yet.
void monster_mana(int16, int32 *mana, int32 *maximum) { *mana = *maximum = 0; }

bool overhead_map_is_open() { return false; }

int16 map_action_sound_definition(tag sound_tag) { return get_map_action_hooks().get_sound_definition(sound_tag); }

} // namespace vask
