// The team ranking as the map actions read it, the spatial groups' and attack AI's
// lifecycle steps, and stand-ins for what the simulation does not offer yet.
#include "map_actions/simulation_seams.h"

#include "map_actions/map_action_hooks.h"
#include "simulation/commands.h"
#include "simulation/flags.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/objects.h"
#include "simulation/monsters.h"
#include "simulation/players.h"
#include "simulation/scoring.h"
#include "simulation/unit_definitions.h"

#include <algorithm>
#include <cstring>

namespace vask {

void initialize_map_action_seams()
{
    allocate_spatial_groups();
    allocate_attack_ai();
}

void new_map_for_map_action_seams()
{
    clear_spatial_groups();
    invalidate_attack_ai();
}

void dispose_map_action_seams()
{
    dispose_spatial_groups();
    dispose_attack_ai();
}

// The last scoring pass's team rankings, in rank order, of the teams in use.
int16 get_team_rankings(team_ranking *rankings)
{
    const game_statistics *statistics = get_game_statistics();
    int16 n = 0;
    if (!statistics || statistics->score_update_count == 0) {
        // Before the first pass: the teams in use by their scores.
        const data_array *teams = get_team_array();
        for (int16 i = 0; i < teams->high_water && n < 16; ++i)
            if (const team_data *t = get_team_data(i))
                rankings[n++] = {i, t->score, 0};
        std::stable_sort(rankings, rankings + n,
                         [](const team_ranking &l, const team_ranking &r) { return l.score > r.score; });
        for (int16 i = 0; i < n; ++i)
            rankings[i].place = i > 0 && rankings[i].score == rankings[i - 1].score ? rankings[i - 1].place : i;
        return n;
    }
    for (const ranking_entry &entry : statistics->team_rankings)
        if (get_team_data(int16(entry.index)))
            rankings[n++] = {int16(entry.index), int16(entry.score), int16(entry.rank)};
    return n;
}

// The parameter's points may sit anywhere in the action's block: the two the goal
// line uses are copied out first.
void set_flag_goal(int16 team, int16 count, const void *points)
{
    if (count < 2 || !points)
        return;
    world_point2d line[2];
    std::memcpy(line, points, sizeof line);
    set_flag_goal(team, count, static_cast<const world_point2d *>(line));
}

// A player in use whose status word (from its entry in the game's parameters) is 0.
bool player_counted(int16 player)
{
    const player_data *p = get_player_data(player);
    return p && p->status == 0;
}

bool monster_is_invisible(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m && (m->order_flags & _order_invisible);
}

// The definition's power, the strength the attack AI and the spatial groups use too.
int16 monster_power(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    return d ? d->power : int16(0);
}

// A unit's mana is the energy its attacks spend, its maximum the definition's
// (0: the unit has none).
void monster_mana(int16 monster, int32 *mana, int32 *maximum)
{
    const monster_data *m = get_monster_data(monster);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    *mana = m ? m->energy : 0;
    *maximum = d ? d->maximum_energy : 0;
}

int16 map_action_sound_definition(tag sound_tag) { return get_map_action_hooks().get_sound_definition(sound_tag); }

} // namespace vask
