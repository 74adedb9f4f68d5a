// Media: the liquid surface of a map (water and the like). A 'medi' definition,
// named by the mesh header, gives its collection reference, shading tint, the
// projectile groups of things falling in, and the small effects (ripples) that a
// local projectile group makes at random over the media in view.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"

namespace vask {

constexpr tag media_group_tag = four_cc("medi");
constexpr int16 media_projectile_group_slots = 16;

struct media_definition {
    uint32 flags;                    // bit 0: read by the view builder
    tag collection_reference_tag;    // 'core'
    uint8 unread0[16];
    tag projectile_group_tags[media_projectile_group_slots];   // 'prgr', NONE for an empty slot
    int16 tint_strength;
    uint16 tint_color[3];
    int16 renderer_value;
    uint16 effect_chance;            // a try succeeds when a 16-bit local random number is below this
    tag local_projectile_group_tag;  // 'lpgr'; 0 or NONE for none
    int16 drawing_parameters[6];
    int16 effect_tries;              // per covered cell
    int16 effect_period;             // ticks of view time
    int16 reflection_shading;
    uint8 unread1[96];
    int16 local_projectile_group;            // run time: the map-wide instance
    int16 local_projectile_group_index;      // run time
    int16 collection_reference_index;        // run time
    int16 projectile_groups[media_projectile_group_slots];   // run time
};
static_assert(sizeof(media_definition) == 256);
extern const byte_swap_code media_definition_byte_swap[];

// What media takes from the renderer, the simulation and the local projectile
// groups: named hooks registered from the top; entries left out do nothing and
// look-ups answer NONE.
inline int16 no_media_definition(tag) { return NONE; }
inline int16 no_media_group(int16, const world_point3d *) { return NONE; }

struct media_hooks {
    hook<int16(tag subgroup_tag)> get_collection_reference{"get_collection_reference", no_media_definition};
    hook<int16(tag subgroup_tag)> get_projectile_group{"get_projectile_group", no_media_definition};
    hook<int16(tag subgroup_tag)> get_local_projectile_group_definition{"get_local_projectile_group_definition",
                                                                         no_media_definition};
    // A map-wide group of the definition at the point (NONE when none could be made),
    // made to create no particles by itself.
    hook<int16(int16 definition, const world_point3d *point)> new_local_projectile_group{
        "new_local_projectile_group", no_media_group};
    hook<void(int16 group, const world_point3d *point)> add_local_projectile{"add_local_projectile"};
};
// The table in effect; the program registers into it at start-up.
media_hooks &get_media_hooks();
// Every entry back to its default (tests).
void reset_media_hooks();

// The rows of cells a view sees: for each row from first_row to end_row (exclusive)
// the [start, end) span of visible cells.
struct media_visible_rows {
    int32 first_row, end_row;
    const int16 (*spans)[2];
};

// Start-up step: the "media" group.
void allocate_media_definitions();
definition_group *get_media_definitions();
// Each new map, before the mesh is loaded.
void validate_media_definitions();
// When the map ends.
void invalidate_media_definitions();
media_definition *get_media_definition(int16 index);
bool postprocess_media_definition(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
// From load_mesh.
void new_media_local_projectile_group(int16 media_index);
// Once per view by the scene builder.
void spawn_visible_media_effects(int32 elapsed_ticks, const media_visible_rows *region);
int16 get_media_projectile_group(int16 slot);
// The media effect timer (ticks of view time; NONE after a new map).
int32 get_media_effect_timer();

// ---- Media coverage: which texels of the map lie under media, per texel row (8 per
// cell row) an ascending list of x boundaries in texels, ended by the first value at
// least 8 x the map's width. The simulation asks it whether a point is in water, the
// renderer whether a texel is.
// Map load (from the mesh's block of `size` bytes, for a map of width x height cells),
// or, without a block, rows holding only their end marker. Rows that run past the
// block are refused (kind 10) and the map counts as dry.
void build_media_coverage_rows(const uint16 *region, int32 size, int32 width, int32 height);
// Map end: the rows released.
void dispose_media_coverage();
// Whether a texel lies under media: the count of its row's boundaries strictly less
// than x is odd. Rows outside the map answer no.
bool point_in_media(int32 x, int32 y);
// The same count taken over boundaries at or below x (the decal stamping's test).
bool point_in_media_inclusive(int32 x, int32 y);

} // namespace vask
