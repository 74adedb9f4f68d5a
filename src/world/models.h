// Placed models: instances of model definitions standing on the terrain (buildings,
// bridges, rocks, the frames of animated models), each with its position,
// orientation, per-axis scale and the matrices between the world and its geometry's
// space; and the collision questions the simulation asks of them (a moving point, a
// line of fire). Map markers, model animations and model effects create and delete
// them; object physics and the units' attacks query them.
#pragma once

#include "cseries/data.h"
#include "cseries/world_math.h"
#include "world/geometry_definitions.h"

namespace vask {

struct marker_palette_entry;
struct marker_data;

constexpr int16 maximum_models = 128;
constexpr int32 model_normal_count = 2599;

enum : uint16 {
    _model_reflected = 1,   // stands on a reflecting cell or has a reflecting face: drawn mirrored too
};

struct model_data {
    uint16 salt;             // also the model's identifier (markers give theirs)
    uint16 flags;
    int16 definition;        // model definition index
    int16 permutation;       // drawn with the blend below while a change runs
    world_point3d origin;    // where the geometry's pivot stands
    world_vector3d up;       // third column of the orientation, 16384 = 1.0
    world_vector3d forward;  // first column
    int16 scale[3];          // 512 = 1.0
    int32 footprint[4];      // cell x0, x1, y0, y1 (written by linking)
    int16 references[2];     // NONE at creation
    int16 target_permutation;
    uint16 blend;            // transparency of `permutation` during a change
    uint16 facing;
    uint16 elevation;
    uint16 transparency;     // 0 opaque .. 65535 invisible
    int16 animation;         // the model animation whose frame this is, NONE otherwise
    world_point3d bounds[2]; // the geometry's two corners carried to the world
    geometry_matrix matrix;  // local to world, 512 = 1.0
    geometry_matrix inverse; // world to local
};

// What new_model is asked for.
struct model_request {
    uint16 definition;       // 65535: none
    uint16 permutation;
    world_point3d origin;
    uint16 facing;
    uint16 elevation;
    uint16 animation;
};

// Start-up: the "model" array, the model and geometry groups, the normal table.
void initialize_models();
// Map set-up: the array emptied, both groups made valid for the new map.
void initialize_models_for_new_map();
// Map end: the array invalidated, then the model definitions and the geometries
// disposed of. The cells' links are not cleared (the mesh goes with the map).
void dispose_models();

data_array *get_model_array();
// A new placed model standing on the terrain, linked to its cells, its footprint
// laid and the ground fitted to it; NONE without a definition, with the array full,
// or when its bounds share a cell with another model (then nothing is written).
int16 new_model(const model_request *request);
// Unlinks the model from its cells, releases its footprint and frees the record;
// also the instance procedure of model markers.
void delete_model(int16 model);
// Links (true) or unlinks (false) the model; false when some cell of its bounds
// already held another model (that cell keeps it). The footprint laid by a link is
// the one its unlink releases, wherever the model has turned since.
bool link_model_to_cells(int16 model, bool link);
// The ground heights of the cell corners that the model's fitting vertices sit on.
void fit_ground_to_model(int16 model);
// The model linked to a cell, NONE when none or outside the map.
int16 get_cell_model(int32 x, int32 y);
// What a cell holds with no footprint on it: its terrain types and model-ground
// flag as loaded (the cell's own flags where no footprint was ever laid).
uint16 get_cell_base_flags(int32 x, int32 y);
// Map actions that set a cell's terrain set its base too, so that a release
// restores what they wrote.
void set_cell_base_flags(int32 x, int32 y, uint16 flags);
constexpr uint16 cell_base_flag_mask = 0x40FF;
// A blocker (footprint, fence stretch, blocking scenery) was laid on or released
// from the cell: the cell becomes its base with every live blocker laid again
// (footprints with their ground flag, type 15 over 14; stretches; scenery except
// on model ground), the same whatever order blockers came and went in. Units near
// it are refreshed when its terrain types change.
void settle_cell_blocking(int32 x, int32 y);

// The model marker type's procedures: the palette entry's definition resolved
// (an option of 0 becomes NONE); a model placed where the marker stands.
void model_palette_proc(marker_palette_entry *entry);
int16 new_model_from_marker(marker_data *marker);

// A live model, none for anything else.
model_data *get_model_data(int16 model);
// Steps 2 and 3 of a new model: orientation, scale 512, matrices and bounds from the
// request (no cells touched).
void set_up_model_record(model_data *model, const model_request *request);
void update_model_bounds(model_data *model);
// The live model whose salt is the identifier, -1 when none.
int16 find_model(int16 identifier);
// For each identifier in order, the first live model bearing it; the count found.
int16 find_models(const int16 *identifiers, int16 *indices, int16 count);
// The model's origin plus its geometry's pivot, in x and y.
void get_model_position(int16 model, world_point2d *point);

// The table of 2599 unit normals (16384 = 1.0) and the nearest entry to a vector.
void build_model_normal_table();
const world_vector3d *get_model_normal_table();
int16 find_nearest_model_normal(const world_vector3d *v);

// ---- Collision queries.

// A point moving from start to end against one model: true on a hit, end then the
// hit point and normal the world surface normal; a bounce pushes the hit point out
// of steep faces.
bool model_collision(int16 model, const world_point3d *start, world_point3d *end, world_vector3d *normal,
                     int16 bounce);
// The same against the model linked to the start's cell, then the one linked to
// the end's cell; the model hit goes to *model.
bool model_collision_at_cell(const world_point3d *start, world_point3d *end, world_vector3d *normal, int16 *model,
                             int16 bounce);
// A line of fire from start to end rising by its angle: whether its first and its
// last 2048 units cross a model (one walk gives both up to 2047 units).
void line_hits_model(const world_point3d *start, const world_point3d *end, uint16 angle, bool *first, bool *last);
// The cell walk's callback: the 3-D segment walked comes as data (a world_point3d[2]).
bool cell_model_collision(int32 cell_x, int32 cell_y, const world_point2d *start, const world_point2d *end,
                          void *data);
// The face of the geometry first crossed going from b to a (local points), NONE
// when none; hit gets the crossing.
int16 find_model_face(int16 geometry, const int16 a[3], const int16 b[3], int16 hit[3]);
bool point_in_model_face(int16 geometry, const int16 point[3], const geometry_face *face);
// The slab test of the segment against the model's world bounds.
bool model_bounds_contain(const model_data *model, const world_point3d *start, const world_point3d *end);
bool model_axis_clip(int32 p, int32 q, int32 *t0, int32 *t1);
// Through which side a 2-D segment enters the rectangle: 1 through y0 or y1, 0
// through x0 or x1, -1 when it does not (or has no length).
int16 segment_enters_rectangle2d(int32 x0, int32 x1, int32 y0, int32 y1, const world_point2d *start,
                                 const world_point2d *end, world_point2d *entry);

} // namespace vask
