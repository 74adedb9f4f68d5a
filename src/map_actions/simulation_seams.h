// The few services of the simulation the map actions need in their own form: the
// team ranking, the start-up and new-map steps of the spatial groups and the attack
// AI, and small stand-ins for what the simulation does not offer yet.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "simulation/attack_ai.h"
#include "simulation/scoring.h"
#include "simulation/spatial_groups.h"

namespace vask {

// Start-up, each new map and the end of a map (with the map actions' own steps).
void initialize_map_action_seams();
void new_map_for_map_action_seams();
void dispose_map_action_seams();

// One entry of the team ranking: a team, its score and its place (0 first; equal places tie).
struct team_ranking {
    int16 team;
    int16 score;
    int16 place;
};
// The teams in use ranked by score; the number of entries (at most 16).
int16 get_team_rankings(team_ranking *rankings);
// Stores the first two points as the team's goal area (team 0..15, at least two points).
void set_flag_goal(int16 team, int16 count, const void *points);
// Whether a player counts for 'plyc' (its status field is 0).
bool player_counted(int16 player);
// A unit's invisibility, its strength value and its mana (maximum 0: the unit has none).
bool monster_is_invisible(int16 monster);
int16 monster_power(int16 monster);
void monster_mana(int16 monster, int32 *mana, int32 *maximum);

// The sound definition of a tag for a parameter at load (through the map actions' hooks).
int16 map_action_sound_definition(tag sound_tag);

} // namespace vask
