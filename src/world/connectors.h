// Connectors: fences strung between scenery posts. This module holds the
// "connector definitions" group ('conn': the panels' collection, sequence, height
// and spacing) and the "connectors" array; the map set-up makes them valid, the
// mesh resolves its connector definition through them, the world tick updates them.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/data.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"

namespace vask {

struct effect_view;

constexpr tag connector_group_tag = four_cc("conn");
constexpr int16 maximum_connector_definitions = 4;
constexpr int16 maximum_connectors = 32;
constexpr int16 maximum_connector_points = 31;

struct connector_definition {
    uint32 flags;
    tag collection_reference_tag;   // 'core'
    int16 panel_sequence;
    int16 height_factor;            // 256 = the posts' full height
    int16 panel_spacing;            // world units
    int16 second_sequence;          // checked at load, NONE allowed
    int16 collection_reference_index;   // run time
    int16 collection_index;             // run time
    int16 color_table;                  // run time
    uint8 unswapped[10];
};
static_assert(sizeof(connector_definition) == 32);
extern const byte_swap_code connector_definition_byte_swap[];
extern const connector_definition default_connector_definition;

struct connector_point {
    uint32 flags;     // bit 0: joined to the next point
    int16 object;
    int16 object_salt;
    int32 x, y;
};

struct connector_data {
    int16 salt;
    int16 definition;
    uint16 color_table;
    int16 point_count;
    connector_point points[maximum_connector_points];
};
static_assert(sizeof(connector_data) <= 512);

// Start-up: the group and the array.
void initialize_connectors();
// Map set-up: both made valid; true.
bool initialize_connectors_for_new_map();
// Per world tick.
void update_connectors();
// Map end.
void dispose_connectors();
definition_group *get_connector_definitions();
data_array *get_connector_array();

bool postprocess_connector_definition(definition_group *group, int16 index, uint32 tag_identifier,
                                      void *definition);
void connector_definition_dependencies(definition_group *group, int16 index, void *definition,
                                       definition_reference_report report);
// The definition of a tag, loaded on demand; NONE when missing or unusable (the
// mesh that names it then fails to load).
int16 get_connector_definition(tag connector_tag);
connector_definition *get_connector_definition_data(int16 index);
// Panels drawn per stretch between two posts this far apart.
int32 connector_panel_count(int32 distance, int16 spacing);

// What a connector is built from: the definition and, per point, a post object.
struct connector_placement {
    uint16 definition;
    struct {
        int16 object;
        int16 salt;
    } points[maximum_connector_points];
    int16 point_count;
};

// Map set-up, after the markers are placed: one connector per mesh record when the
// mesh names a connector definition.
void place_mesh_connectors();
// A connector of the definition whose posts are the record's scenery markers
// (identifiers; one that names no scenery marker leaves its point unlinked).
int16 new_connector_from_markers(int16 definition, const int16 *identifiers, int16 count);
// NONE without a definition, without any post or with the array full; else every
// stretch between two posts blocks the cells it crosses.
int16 new_connector(const connector_placement *placement);
// Unmarks its stretches' cells and frees it.
void delete_connector(int16 index);
connector_data *get_connector_data(int16 index);
// Whether a laid stretch crosses the cell (read when a cell is settled).
bool connector_marks_cell(int32 x, int32 y);
// True when the cell under a or under b lies in the map and reflects.
bool connector_segment_reflects(const world_point2d *a, const world_point2d *b);

// The drawing data of one stretch: its two ends raised to the posts' height and
// the panel ends between them, one panel every `spacing` units (at least one).
struct connector_panel_row {
    world_point3d a, b;
    int16 collection, sequence, color_table;
    int32 panel_count;
    bool reflects;
};
// The stretch from point i (linked) to the next: false when either post is gone.
bool get_connector_stretch(int16 connector, int16 point, connector_panel_row *row);
// Panel k (1 .. count) of a stretch: from P(k-1) to P(k).
void get_connector_panel(const connector_panel_row *row, int32 k, world_point3d *p, world_point3d *q);
// The scene build of every view: each stretch's panels with an end in a visible
// cell, as textured quads, once more mirrored where the stretch reflects.
void draw_connectors(const effect_view *view);

} // namespace vask
