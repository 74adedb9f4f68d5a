// Formations: where each unit of a group sent to a point stands and which way it faces,
// from one of ten layouts and the player's 40-byte formation record. Owns the
// "formations" definition group ('form'), the player formation table and the move-group
// counter. Called by movement orders, the formation command and the map set-up.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"

namespace vask {

constexpr tag formation_definition_group_tag = four_cc("form");
constexpr tag formation_names_tag = four_cc("infn");
constexpr int16 number_of_formations = 10;
constexpr int16 maximum_formation_players = 16;

// The player's formation record: the payload of the formation command and the 'form'
// definition, big-endian when stored or sent.
struct formation_definition {
    int16 rows0_width;          // 0
    int16 rows0_spacing;        // 2
    int16 rows1_width;          // 4
    int16 rows1_spacing;        // 6
    int16 rows2_width;          // 8
    int16 rows2_spacing;        // 10
    int16 staggered_width;      // 12
    int16 staggered_spacing;    // 14
    int16 block_spacing;        // 16
    int16 scatter_distance;     // 18
    int16 scatter_second;       // 20: not read
    int16 arc_minimum_radius;   // 22
    int16 arc_spacing;          // 24
    int16 arc6_angle;           // 26
    int16 arc7_angle;           // 28
    int16 wedge_half_offset;    // 30
    int16 wedge_step;           // 32
    int16 wedge_depth;          // 34
    int16 circle_spacing;       // 36
    int16 unused38;             // 38
};
static_assert(sizeof(formation_definition) == 40);
extern const byte_swap_code formation_definition_byte_swap[];

definition_group *get_formation_definitions();

// Start-up: the definition group and the player table.
void initialize_formations();
// New map (after players and teams): the map's definition loaded, every player's
// record reset to it (or to the default) and the names list loaded.
bool initialize_formations_for_new_map(tag formation_tag);
// Map end.
void invalidate_formations();
// First tick of a map that is not a playback: the formation command with the map's record.
void send_starting_formation();

const formation_definition &default_formation_record();
// The stored (big-endian) record read and checked: false when a width, the scatter
// distance, an arc angle or the minimum radius is below 1 (the layouts cannot place
// units by it), or when a spacing, step or depth is negative.
bool read_formation_record(const uint8 bytes[40], formation_definition *record);
void write_formation_record(const formation_definition &record, uint8 bytes[40]);
bool formation_record_is_usable(const formation_definition &record);

void reset_player_formations();
void clear_player_formations_flag();
// The formation command: the player's record replaced when it is usable.
void set_player_formation(int16 player, const formation_definition &record);
const formation_definition &get_player_formation(int16 player);

const char *get_formation_name(int16 formation);
bool formation_has_layout(int16 formation);
int16 get_default_formation();
bool formation_is_single_line(int16 player, int16 formation, int16 count);
void place_in_formation(int16 player, int16 formation, const world_point2d *goal, world_point2d *points,
                        angle *facings, angle facing, int16 count);

int16 next_move_group_identifier();
void reset_move_group_identifiers();
// The state trace (globals part): each player's record, the map's formation and the
// move-group counter.
struct state_encoder;
void encode_formation_state(state_encoder *encoder);

// The group's postprocess: a record the layouts cannot use fails to load.
bool postprocess_formation_definition(definition_group *group, int16 index, uint32 tag_identifier, void *record);

} // namespace vask
