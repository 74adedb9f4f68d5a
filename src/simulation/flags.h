// Flags: scenery objects the flag game kinds fight over. A flag scenery marker of
// the current game kind becomes a flag record; every scoring pass finds which team
// holds each flag, recolours it, announces changes and counts flags per team.
// Portable flags lie on the ground as resting projectiles: kicked or hit they fly,
// and carried over another team's goal line they score and go back to their marker.
#pragma once

#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

namespace vask {

struct marker_data;
struct scenery_definition;
struct damage_definition;
struct damage_context;

constexpr int16 maximum_flags = 32;

// The options the scoring pass gives per game kind.
enum : uint16 {
    _flag_goal_scoring = 0x1,
    _flag_every_team_near_counts = 0x2,
    _flag_unheld_counts_for_last_holder = 0x4,
    _flag_holder_must_keep = 0x8,
    _flag_every_flag_held = 0x10,
};

enum : int16 {
    _flag_fixed = 0,
    _flag_portable = 1,
};

enum : uint32 {
    _flag_never_changes_holder = 0x1,
};

struct flag_data {
    uint16 salt;
    int16 kind;
    uint32 flags;
    int16 object;
    int16 projectile_definition;   // portable flags; NONE for fixed ones
    int16 holder;                  // team, NONE for none
    int16 last_holder;             // the last holder that was a team
    int16 starting_team;           // the scenery palette entry's team
    int16 owner;                   // whose flag it is, NONE for a neutral flag
    int16 marker;                  // index of the scenery marker it was made from
    uint32 ticks_held;             // since the holder last changed
};
static_assert(sizeof(flag_data) == 28);

enum : uint16 {
    _goal_line_set = 0x1,
};

struct goal_line {
    uint16 flags;
    int32 x0, y0, x1, y1;
};

struct flag_globals {
    int16 neutral_count;
    int16 owner_team_count;
    uint32 owner_team_mask;
    int16 unheld_color_variant;    // NONE until the map's first flag is made
    int16 team_color_variants[16];
    goal_line goals[16];
};

// Start-up: the "flag" array (32 records) and its globals.
void initialize_flags();
// New map (after the players and teams, before the scenery): the array made valid,
// the globals cleared. Map end: the array invalidated.
void initialize_flags_for_new_map();
void dispose_flags();
data_array *get_flag_array();
flag_data *get_flag_data(int16 index);
flag_globals *get_flag_globals();

// From the scenery placement when the scenery definition marks a flag of the
// current game kind: false when the scenery must be removed.
bool new_flag(marker_data *marker, int16 owner);
// The flag made of a placed object (the part of new_flag after the marker's checks;
// tests make flags this way): NONE when the array is full or the object is gone. A
// resting projectile makes a portable flag. The scenery gives the colour variants
// when this is the map's first flag (none: variant 0).
int16 new_flag_at_object(int16 object, int16 starting_team, int16 owner, int16 marker, bool never_changes_holder,
                         const scenery_definition *scenery);
// The scoring pass: the flags held per team (16 entries) after the elapsed ticks;
// true when every flag is settled.
bool update_flag_holders(uint16 options, int16 elapsed, int16 *flags_held);
// The team holding the flag by who stands near it (NONE when two or more teams are
// near); the mask of the teams near.
int16 find_flag_holder(int16 flag, uint16 options, uint32 *teams_near);
void set_flag_owner(int16 flag, int16 team);
void return_flag_to_marker(int16 flag);
// The movement step's collision with a flag object: true when the flag was
// portable and flies off pushed by the strength.
bool kick_flag(int16 monster, int16 object, int16 strength);
// Area damage reaching a flag object (its flag index); fixed flags ignore it.
void hit_flag(const damage_definition *definition, damage_context *context, int16 flag);
// A flying flag object came to rest: it is a flag again.
void restore_flag_object(int16 object);
// A team's goal line from the first two of the points (world x, y pairs).
void set_flag_goal(int16 team, int16 count, const world_point2d *points);
int16 count_flag_owning_teams();
int16 count_neutral_flags();

} // namespace vask
