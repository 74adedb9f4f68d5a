// The few services of the simulation the map actions need that the simulation does
// not offer yet: the spatial groups, the attack AI pass and the team ranking. Each
// is a small stand-in here, named as the simulation will name it, to be replaced
// by a direct call when the simulation has it.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"

namespace vask {

// Start-up, each new map and the end of a map (with the map actions' own steps).
void initialize_map_action_seams();
void new_map_for_map_action_seams();
void dispose_map_action_seams();

// The driver's rhythm: groups rebuilt before any procedure runs, the attack AI's
// list emptied, teams added to it in a demo game, and its pass after the procedures.
void build_spatial_groups();
void reset_attack_ai_groups();
void add_team_to_attack_ai(int16 team);
void update_attack_ai();

// A spatial group as the procedures read it. Until the simulation groups its units,
// each unit in play is a group of its own (radius 0, centred on its body).
struct spatial_group {
    int16 team;
    int16 definition;
    world_point2d centre;
    int16 radius;
    int16 unit_count;
    int16 unit;
};
int16 spatial_group_count();
const spatial_group *get_spatial_group(int16 index);

// Units handed to the attack AI for its pass at the end of the update. Flags bit 0:
// no distance limit; otherwise targets lie within radius of the point.
struct attack_ai_parameters {
    uint32 flags;
    world_point2d point;
    int32 radius;
};
attack_ai_parameters default_attack_ai_parameters();
void add_attack_ai_group(const int16 *units, int16 count, const attack_ai_parameters *parameters);

// A scoring pass forced before 'endg' ends the game.
void force_score_update();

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

// Whether the renderer's overhead map is fully open ('snif' case 1); the renderer
// does not say yet, so never.
bool overhead_map_is_open();

// The sound definition of a tag for a parameter at load (through the map actions' hooks).
int16 map_action_sound_definition(tag sound_tag);

} // namespace vask
