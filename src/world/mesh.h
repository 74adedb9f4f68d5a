// The terrain mesh: the 'mesh' tag with its 1024-byte header (the one definition
// of the "mesh" group) and its data block of sections; the cells with their
// triangles, heights, normals and flags; the terrain queries the whole world uses;
// the mesh LOD data; the submesh textures and the ground marks stamped into them.
// The map set-up calls load_mesh after the "media" group is valid and before the
// markers are placed; dispose_mesh runs when the map ends.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/hooks.h"
#include "cseries/cseries.h"
#include "tag_files/definitions.h"
#include "cseries/world_math.h"
#include "graphics/shapes.h"

namespace vask {

constexpr tag mesh_group_tag = four_cc("mesh");
constexpr int32 mesh_header_version = 11;
constexpr int32 mesh_header_size = 1024;
constexpr int32 mesh_data_offset = 1024;

// 512 world units to a cell, 32 x 32 cells to a submesh, 64 units to a texel.
constexpr int32 cell_shift = 9;
constexpr int32 cell_size = 512;
constexpr int32 cells_per_submesh = 32;
constexpr int32 submesh_shift = 14;
constexpr int32 texel_shift = 6;
constexpr int32 submesh_texture_side = 256;
constexpr int32 maximum_submeshes_per_side = 255;   // coverage positions are u16

// A terrain height where a placed model replaces the ground.
constexpr int16 no_ground_height = -4096;

struct rgb_color;
struct marker_palette_entry;
struct marker_data;

// The stored header. The run-time address slots (+20, +32, +48, +64, +200, +212,
// +296) always hold 0 here: the addresses are kept by the module.
struct mesh_header {
    tag landscape_collection_tag;   // '.256'
    tag media_tag;                  // 'medi'
    int16 width;                    // in submeshes
    int16 height;
    int32 cells_offset;
    int32 cells_size;
    uint32 cells_address;           // run time, 0
    int32 data_offset;              // within the tag's data: 1024
    int32 data_size;
    uint32 data_address;            // run time, 0
    int32 marker_palette_count;
    int32 marker_palette_offset;
    int32 marker_palette_size;
    uint32 marker_palette_address;  // run time, 0
    int32 marker_count;
    int32 markers_offset;
    int32 markers_size;
    uint32 markers_address;         // run time, 0
    tag ground_code;                // 'gras' in a blank mesh; unread
    tag connector_definition_tag;   // 'conn'
    uint32 flags;
    tag particle_system_tag;        // 'part'
    int32 teams_in_use;             // when last written; unread
    int16 darkening_amount;
    int16 brightening_amount;
    uint16 darkening_color[4];
    uint16 brightening_color[4];
    int32 pivot;
    int16 ceiling_height;
    uint8 padding0[2];
    int16 top_inset, left_inset, bottom_inset, right_inset;   // playable area, in cells
    tag ambient_sound_tag;          // 'amso'
    int32 map_action_count;
    int32 map_actions_offset;
    int32 map_actions_size;
    tag text_list_tag;              // 'stli': the level's title list
    tag unread_tags0[2];
    tag overhead_picture_tag;       // '.256'
    tag unread_tags1[9];
    int32 media_coverage_offset;
    int32 media_coverage_size;
    uint32 media_coverage_address;  // run time, 0
    int32 lod_offset;
    int32 lod_size;
    uint32 lod_address;             // run time, 0
    uint16 tint_color[4];           // collection references' global tint: red, green, blue, flags
    int16 tint_amount;
    uint8 padding1[2];
    tag wind_tag;                   // 'wind'
    int32 unread0[3];
    int16 unread1[4];
    int32 unread2[4];
    int32 unread3;
    float unread_floats[3];
    int32 connector_count;
    int32 connectors_offset;
    int32 connectors_size;
    uint32 connectors_address;      // run time, 0
    uint8 added_in_version_10[192];
    tag hint_list_tag;              // 'stli'
    int16 unread4[4];
    float unread5;
    int32 unread6;
    uint8 reserved0[482];
    int16 connector_definition_index;   // run time
    int16 text_list_index;              // run time
    int16 overhead_picture_index;       // run time
    int16 landscape_collection_index;   // run time
    int16 ambient_sound_index;          // run time
    int16 media_index;                  // run time
    int16 hint_list_index;              // run time
    uint8 reserved1[16];
};
static_assert(sizeof(mesh_header) == mesh_header_size);
static_assert(offsetof(mesh_header, ambient_sound_tag) == 124);
static_assert(offsetof(mesh_header, media_coverage_offset) == 192);
static_assert(offsetof(mesh_header, wind_tag) == 228);
static_assert(offsetof(mesh_header, connector_count) == 284);
static_assert(offsetof(mesh_header, hint_list_tag) == 492);
static_assert(offsetof(mesh_header, connector_definition_index) == 994);
extern const byte_swap_code mesh_header_byte_swap[];

enum mesh_flags : uint32 {
    _mesh_speed_locked = 0x00800000,   // also hides the map in the tips dialog
    _mesh_status_panel_flag = 0x00400000,
    _mesh_fire_allowed = 0x01000000,
    _mesh_ceiling = 0x02000000,
    _mesh_view_builder_flag = 0x04000000,
    _mesh_overhead_map_flag = 0x08000000,
    _mesh_single_player = 0x00010000,
    _mesh_listed = 0x00100000,
};

// One grid vertex and the square cell whose north-west corner it is.
struct mesh_cell {
    int16 height;           // ground height of the vertex
    uint8 first_normal;     // index into the precalculated normal table
    uint8 second_normal;
    uint16 flags;
    int16 first_object;     // run time: the cell's object list, NONE when empty
    int16 media_height;
    int16 model;            // run time: the placed model linked to it, NONE when none
};
static_assert(sizeof(mesh_cell) == 12);
extern const byte_swap_code mesh_cell_byte_swap[];
// The cells' conversion by that definition, unrolled (a map holds up to 8 million
// cells); nothing on a big-endian machine.
void byte_swap_mesh_cells(void *cells, int32 count);

enum mesh_cell_flags : uint16 {
    _cell_second_terrain_mask = 0x000F,
    _cell_first_terrain_mask = 0x00F0,
    _cell_touches_media = 0x0100,
    _cell_burned = 0x0200,
    _cell_surrounded_by_media = 0x0400,
    _cell_media_first = 0x0800,
    _cell_media_second = 0x1000,
    _cell_reflecting = 0x2000,
    _cell_model_ground = 0x4000,
};

constexpr int16 open_ground_terrain = 6;

struct precalculated_normal {
    int16 x, y, z;
    uint16 azimuth;
    uint16 tilt;
    uint8 padding[6];
};
static_assert(sizeof(precalculated_normal) == 16);
constexpr int32 precalculated_normal_count = 256;
extern precalculated_normal *precalculated_normals;

// The LOD entry bits.
enum mesh_lod_bits : uint16 {
    _lod_north_edge = 1, _lod_east_edge = 2, _lod_south_edge = 4, _lod_west_edge = 8,
    _lod_edges = 15,
    _lod_terrain_north_west = 16, _lod_terrain_north_east = 32,
    _lod_terrain_south_east = 64, _lod_terrain_south_west = 128,
};

// The map size globals, valid while a mesh is loaded; mesh_cells is null otherwise.
extern mesh_cell *mesh_cells;
extern int16 mesh_width;            // cells per row
extern int16 mesh_height;           // cells per column
extern int16 mesh_submesh_columns;
extern int16 mesh_submesh_rows;

// What the terrain calls in the subsystems above it (the renderer, the map actions,
// the simulation, sound) and in the world modules it must not wait for: named
// hooks registered from the top at start-up; every entry left out does nothing (or
// answers the quiet value).
struct mesh_stamp_request {
    int8 collection;
    int8 sequence;
    uint16 random;
    int16 tx, ty;
};
// Until the map actions are built, the mesh's own section is written back as it
// was read (the default of write_map_actions). A block is always given, empty when
// there are no actions; null only when memory runs out, which fails the save.
void *write_loaded_map_actions(int32 *count, int32 *size);
inline int16 no_mesh_definition(tag) { return NONE; }

struct mesh_hooks {
    // The renderer: the media coverage rows, built after each load and forgotten
    // when the map ends; whether a texel lies under media; the terrain changed; a
    // ground mark stamped into a submesh's textures.
    hook<void(const uint16 *region, int32 size)> build_media_coverage_rows{"build_media_coverage_rows"};
    hook<void()> dispose_media_coverage{"dispose_media_coverage"};
    hook<bool(int32 tx, int32 ty)> point_in_media{"point_in_media"};
    hook<void()> set_terrain_changed{"set_terrain_changed"};
    hook<bool(const mesh_stamp_request *request)> build_shadow_map_from_sequence{"build_shadow_map_from_sequence"};
    // The map actions: read from the mesh's section at load, disposed with the map,
    // their tags preloaded; collected into one new block when the mesh is saved
    // (freed by the mesh writer with free_memory).
    hook<bool(int32 count, int32 size, const void *data, bool byte_swap)> read_map_actions{
        "read_map_actions", [](int32, int32, const void *, bool) { return true; }};
    hook<void()> dispose_map_actions{"dispose_map_actions"};
    hook<void()> preload_map_action_tags{"preload_map_action_tags"};
    hook<void *(int32 *count, int32 *size)> write_map_actions{"write_map_actions", write_loaded_map_actions};
    // Definitions the header names: the ambient sound and the connector definitions
    // (index, NONE when it cannot be had).
    hook<int16(tag subgroup_tag)> get_ambient_sound_definition{"get_ambient_sound_definition", no_mesh_definition};
    hook<int16(tag subgroup_tag)> get_connector_definition{"get_connector_definition", no_mesh_definition};
    // The simulation: teams in use and the object lists, when a mesh is written.
    hook<int32()> count_teams_in_use{"count_teams_in_use"};
    hook<void()> rebuild_object_cell_lists{"rebuild_object_cell_lists"};
};
// The table in effect; the program registers into it at start-up.
mesh_hooks &get_mesh_hooks();
// Every entry back to its default (tests).
void reset_mesh_hooks();

// ---- The mesh tag and header.

// Start-up: the "mesh" group and the precalculated normal table.
void initialize_mesh();
definition_group *get_mesh_definitions();
// The current map's lighting (the lit shading sets take it) and a mesh tag's title
// string list (the level lists take it; NONE when its header cannot be read).
void get_current_mesh_lighting(map_lighting *lighting);
tag get_mesh_title_list(uint32 tag_identifier);
// Each new map, from the map set-up; false stops the set-up (already reported).
bool load_mesh(tag mesh_subgroup_tag);
bool read_mesh_data(tag mesh_subgroup_tag, bool read_ahead);
// The first 1024 bytes of a mesh tag, converted to this machine's order, without
// loading anything; false when the tag is not found, cannot be read or is damaged.
bool read_mesh_header(tag mesh_subgroup_tag, mesh_header *header);
// The marker palette and markers of a mesh tag, converted to this machine's order,
// without loading the mesh: in memory of the caller's, freed with free_memory. False
// (and nothing kept) when the tag is not found, cannot be read or its sections do not
// fit its data block. The network set-up counts a map's sides from them.
bool read_mesh_markers(tag mesh_subgroup_tag, marker_palette_entry **palette, int32 *palette_count,
                       marker_data **markers, int32 *marker_count);
// The map's end.
void dispose_mesh();
// The loaded mesh's header (none while no mesh is loaded) and its flags (0 then).
mesh_header *get_mesh_header();
uint32 get_current_mesh_flags();
tag get_current_mesh_tag();
bool mesh_is_loaded();

// The group's procedures.
bool postprocess_mesh_definition(definition_group *group, int16 index, uint32 tag_identifier, void *definition);
void mesh_definition_dependencies(definition_group *group, int16 index, void *definition,
                                  definition_reference_report report);
bool convert_mesh_definition(definition_group *group, uint32 tag_identifier, int32 stored_version,
                             void *stored_copy, void *definition);

const void *get_landscape_shading_table();
void *get_landscape_first_section();

// The sections of the loaded mesh, in this machine's order (none when empty).
void *get_mesh_marker_palette();
void *get_mesh_markers();
void *get_mesh_connectors();
const uint16 *get_mesh_media_coverage(int32 *size);
uint16 *get_mesh_lod_data();
const void *get_mesh_map_actions(int32 *size);

// Checks a mesh tag's header and data block (big-endian, as stored) and converts the
// block's sections to this machine's order: false, after a kind 10 report, when a
// section lies outside the block or is inconsistent. Used by load_mesh and the tools.
bool check_and_convert_mesh_data(const mesh_header *header, void *data, const char *name);

// Tools and tests: the terrain operations on cells the caller holds (no tag, no
// header), with an optional LOD block of (columns x 16) x (rows x 16) entries.
// release_mesh_grid forgets them; neither frees anything of the caller's.
void use_mesh_grid(mesh_cell *cells, int16 submesh_columns, int16 submesh_rows, uint16 *lod);
void release_mesh_grid();

// ---- Cells and terrain queries. Points outside the map are taken to the nearest
// cell inside it.

mesh_cell *get_mesh_cell(int32 x, int32 y);
void mesh_cell_coordinates(const mesh_cell *cell, int32 *x, int32 *y);
mesh_cell *get_mesh_cell_corners(const world_point2d *point, world_point2d corners[4]);
void get_mesh_triangle_corners(const world_point2d *point, world_point2d corners[3]);
enum mesh_height_mode : int16 {
    _height_surface = 0,
    _height_ground = 1,
    _height_media = 2,
};
int16 get_mesh_height_at_point(const world_point2d *point, int16 mode);
const precalculated_normal *get_mesh_normal_at_point(const world_point2d *point);
int16 get_mesh_terrain_type_at_point(const world_point2d *point);
int16 find_nearest_mesh_normal(const world_vector3d *v);
// The callback returns true to stop the walk; only cells inside the map are passed.
using mesh_cell_walk_callback = bool (*)(int32 cell_x, int32 cell_y, const world_point2d *start,
                                         const world_point2d *end, void *data);
bool walk_mesh_cells_along_line(const world_point2d *start, const world_point2d *end,
                                mesh_cell_walk_callback callback, void *data);

// Updates over the rectangle x0 <= x < x1, y0 <= y < y1 (clamped to the map).
void clear_mesh_cell_links(int32 x0, int32 y0, int32 x1, int32 y1);
void recompute_mesh_cell_flags(int32 x0, int32 y0, int32 x1, int32 y1);
void update_mesh_cell_normals(int32 x, int32 y);
void update_mesh_normals_rectangle(int32 x0, int32 y0, int32 x1, int32 y1);
void update_mesh_rectangle(int32 x0, int32 y0, int32 x1, int32 y1);
void reset_mesh_terrain_types(int32 x0, int32 y0, int32 x1, int32 y1);
void build_mesh_normal_table();

// LOD: cell rectangles with corners in any order, inclusive.
void invalidate_mesh_lod_rectangle(int32 x0, int32 y0, int32 x1, int32 y1);
void update_mesh_lod_rectangle(int32 x0, int32 y0, int32 x1, int32 y1);
void update_mesh_lod_entry(int32 lx, int32 ly, uint16 *entry);
void propagate_mesh_lod_edges(int32 lx, int32 ly, uint16 *lod, int32 entries_per_row);
// The LOD of the whole loaded map into lod ((mesh_width / 2) x (mesh_height / 2) entries).
void compute_mesh_lod(uint16 *lod);

// ---- Submesh textures and ground marks.

uint8 *get_submesh_color_texture(int32 n, bool mark_dirty);
uint8 *get_submesh_shadow_map(int32 n, bool mark_dirty);
// 0 for a texel outside the map or a texture that cannot be had.
uint8 get_mesh_color_texel(int32 tx, int32 ty);
uint8 get_mesh_shadow_texel(int32 tx, int32 ty);
void scorch_mesh_texture(const world_point2d *point);
// A footprint: the shadow texel under the point darkened a little when it is light.
void darken_mesh_footprint(const world_point2d *point);
bool stamp_mesh_texture(int16 collection, int16 sequence, const world_point2d *point);
bool stamp_mesh_texture_locally(int16 collection, int16 sequence, const world_point2d *point);

// The preload list reads a listed mesh's data ahead (registered by the program).
void preload_mesh_data(definition_group *group, int16 index);

} // namespace vask
