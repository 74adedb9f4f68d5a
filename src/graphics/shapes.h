// Collections: the game's sprite and texture sets ('.256' tags) with their colour
// tables, colour ranges, bitmaps, frames and sequences; the shading tables built
// from them and the two transparency tables; the bitmap and submesh caches of the
// streaming configuration and the bitmap preload data. Every drawn picture comes
// from here. The shell drives the lifecycle; the program registers the renderer's
// table builders among the shapes hooks at start-up.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/hooks.h"
#include "tag_files/definitions.h"
#include "cseries/lru_cache.h"
#include "graphics/drawing.h"

namespace vask {

constexpr tag collection_group_tag = four_cc(".256");
constexpr int16 maximum_collections = 64;
constexpr int16 maximum_shading_table_sets = 64;

enum collection_section_slot : int16 {
    _section_color_table = 0,
    _section_color_ranges = 1,
    _section_bitmaps = 2,
    _section_frames = 3,
    _section_sequences = 4,
    _section_auxiliary = 5,
    _section_first_optional = 6,
    _section_remap = 7,
    number_of_collection_sections = 8
};

// Bytes of one record of each of the first six sections.
extern const int32 collection_section_record_sizes[6];

struct collection_section {
    int32 count;
    int32 offset;        // from the start of the collection data
    int32 size;          // bytes, for the two optional sections
    uint32 address;      // run time in the stored layout; unused here
};
static_assert(sizeof(collection_section) == 16);

enum collection_flags : uint32 {
    _collection_terrain = 0x100,   // colour 0 keeps its stored value; submesh textures
};

enum collection_state : uint32 {
    _collection_prepared = 0x1,
};

// The 320-byte definition of a collection tag. The stored run-time words (section
// addresses, shading_tables, data) are never used as addresses: the module keeps
// native pointers beside the definitions.
struct collection_definition {
    uint32 state;
    uint32 flags;
    uint8 reserved0[56];
    collection_section sections[number_of_collection_sections];
    int32 shading_table_count;
    uint32 shading_tables;
    uint8 reserved1[48];
    int32 data_offset;   // within the tag's data
    int32 data_size;
    uint8 reserved2[4];
    uint32 data;
    uint8 reserved3[56];
};
static_assert(sizeof(collection_definition) == 320);
extern const byte_swap_code collection_definition_byte_swap[];

struct color_range {
    char name[64];
    uint16 hue_start;
    uint16 hue_end;
    uint8 color_mask[32];   // bit i (byte i / 8, bit i % 8) for colour i
    uint16 minimum_saturation;
    uint16 reference_hue;
    uint16 range_flags;
    uint8 reserved[22];
};
static_assert(sizeof(color_range) == 128);
extern const byte_swap_code color_range_byte_swap[];

enum color_range_flags : uint16 {
    _range_primary_color = 0x1,
    _range_secondary_color = 0x2,
};

// Replacement colour flags.
enum : uint16 {
    _replacement_reverses_hue = 0x1,
    _replacement_uses_global_tint = 0x2,
    _replacement_disabled = 0x4,
};

struct bitmap_entry {
    char name[64];
    uint32 offset;    // of the stored header and pixels, within the collection data
    uint32 size;
    uint32 bitmap;    // run time in the stored layout
    int16 width;
    int16 height;
    uint8 reserved0[12];
    int16 dirty;      // streaming only
    int16 slot;       // streaming only
    uint32 pixels;    // run time in the stored layout
    uint8 reserved1[28];
};
static_assert(sizeof(bitmap_entry) == 128);
extern const byte_swap_code bitmap_entry_byte_swap[];

struct collection_frame {
    uint32 frame_flags;   // 0x1 mirrored
    uint8 reserved0[8];
    point2d key_point;
    int16 extent_above;
    int16 extent_left;
    int16 extent_right;
    int16 extent_below;
    point2d second_point;
    int16 bitmap_index;   // -1 none
    uint8 reserved1[34];
};
static_assert(sizeof(collection_frame) == 64);
extern const byte_swap_code collection_frame_byte_swap[];

enum : uint32 {
    _frame_mirrored = 0x1,
};

struct sequence_entry {
    char name[64];
    uint32 offset;    // of the sequence data within the collection data
    uint8 reserved0[4];
    uint32 data;      // run time in the stored layout
    uint8 reserved1[52];
};
static_assert(sizeof(sequence_entry) == 128);
extern const byte_swap_code sequence_entry_byte_swap[];

enum sequence_flags : uint32 {
    _sequence_mirrored = 0x1,     // the later views mirror the first ones
    _sequence_no_rotation = 0x4,
};

// The head of a sequence's data; frames_per_view frame entries of 46 + 2 x
// view_count bytes follow it.
struct sequence_data {
    uint32 sequence_flags;
    uint32 scale;                 // the frame scale is 10 x this, a 16.16 multiplier
    int16 view_count;
    int16 frames_per_view;
    int16 ticks_per_frame;
    int16 key_frame;
    int16 loop_frame;
    int16 sound_indices[3];
    tag sound_tags[3];
    uint8 reserved0[4];
    int32 sound_values[3];        // 16.16
    uint16 scaled_sound_values[3];
    uint8 reserved[6];
};
static_assert(sizeof(sequence_data) == 64);
extern const byte_swap_code sequence_data_byte_swap[];

constexpr int32 sequence_frame_entry_own_size = 46;
constexpr int32 sequence_frame_entry_size(int16 view_count) { return sequence_frame_entry_own_size + 2 * view_count; }

// Auxiliary (slot 5) records, read by the world and the renderer.
constexpr int32 collection_auxiliary_record_size = 32;
extern const byte_swap_code collection_auxiliary_byte_swap[];

// The current map's terrain lighting, from which lit sets are built.
struct map_lighting {
    int16 dark_amount;
    rgb_color dark_color;
    int32 pivot;          // 16.16 fraction of the shades
    int16 bright_amount;
    rgb_color bright_color;
};
// What the shapes module reaches above itself, registered by the program at start-up.
// A "sound" definition loaded by tag for a sequence, NONE when it cannot be.
inline int16 no_sequence_sound(tag) { return NONE; }

struct shapes_hooks {
    // The terrain: the current map's lighting; until registered lit sets are untinted.
    hook<void(map_lighting *lighting)> current_map_lighting{"current_map_lighting"};
    // The renderer's table builders. Until they are registered the tables stay as
    // allocated; the program registers them before initialize_shapes, and
    // build_transparency_tables fills the transparency tables again when they arrive later.
    hook<void(int16 kind, uint8 *table)> build_transparency_table{"build_transparency_table"};
    hook<void(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors, void *destination,
              int16 tint_kind, int16 tint_amount, const rgb_color *tint_color, int16 second_amount,
              const rgb_color *second_color)>
        build_shading_table{"build_shading_table"};
    hook<void(int16 depth, int16 pixel_format, int16 shade_count, const color_table *colors, void *destination,
              int16 dark_amount, const rgb_color *dark_color, int32 pivot, int16 bright_amount,
              const rgb_color *bright_color)>
        build_lit_shading_table{"build_lit_shading_table"};
    // The screen's depth and pixel format, which the tables follow; until registered
    // (with the renderer's builders) no screen is known: depth 0, 1-5-5-5.
    hook<void(int16 *depth, int16 *pixel_format)> screen_format{"screen_format"};
    // The sound manager: a sequence's sound loaded as the collection is prepared;
    // until registered every sequence sound is missing.
    hook<int16(tag sound_tag)> load_sequence_sound{"load_sequence_sound", no_sequence_sound};
};
shapes_hooks &get_shapes_hooks();

// ---- Lifecycle.

// Start-up: the globals, the "collection" and "collection reference" groups, the
// transparency tables (built once the renderer's builders are registered).
void initialize_shapes();
// Fills the two transparency tables through the builders; called again when the
// builders are registered after initialize_shapes.
void build_transparency_tables();
// Each new map, before any collection builds a table.
void initialize_shapes_for_new_map();
// When the map ends: frees every collection's data and tables.
void dispose_shapes();

// ---- Loading (3.104).

definition_group *get_collection_definitions();
int16 load_collection(tag collection_tag);
void unload_collection(int16 collection);
// Reads, converts and checks a collection's data (the postprocess and the preloader).
bool read_collection_data(uint32 tag_identifier, int16 collection, bool read_ahead);
bool collection_is_valid(int16 collection);

// ---- Accessors; none of them loads anything.

collection_definition *get_collection_definition(int16 collection);
const char *get_collection_name(int16 collection);
color_table *get_collection_color_table(int16 collection);
int16 get_collection_sequence_count(int16 collection);
sequence_entry *get_collection_sequence(int16 collection, int16 sequence);
sequence_entry *get_collection_sequence_record(int16 collection, int16 sequence);
sequence_data *get_sequence_data(int16 collection, int16 sequence);
// Frame entry n: its 23 words of own data, then one frame index per view.
int16 *get_sequence_frame(sequence_data *sequence, int16 n);
collection_frame *get_collection_frame(int16 collection, int16 n);
void *get_collection_table4_entry(int16 collection, int16 n);
void *get_collection_first_section(int16 collection);
void *get_collection_remap_section(int16 collection);

enum sequence_frame_count_kind : int16 {
    _count_all_frames = 0,
    _count_frames_per_view = 1,
    _count_views = 2,
};
int16 get_sequence_frame_count(int16 collection, int16 sequence, int16 kind);
// View -1: frame counts through all frames view by view.
int16 get_sequence_frame_bitmap_index(int16 collection, int16 sequence, int16 view, int16 frame, point2d *key_point,
                                      point2d *second_point);
bitmap_data *get_collection_bitmap(int16 collection, int16 bitmap_index);
bitmap_data *get_shape_bitmap(int16 collection, int16 sequence, int16 view, int16 frame, point2d *key_point,
                              point2d *second_point);
void get_sequence_swatch_color(int16 collection, int16 sequence, int16 n, rgb_color *color);
// The name is lower-cased in place before it is compared.
int16 find_collection_bitmap_by_name(int16 collection, char *name);
int16 find_collection_sequence_by_name(int16 collection, char *name);
bool sequence_index_valid(int16 collection, int16 sequence);
bool bitmap_index_valid(int16 collection, int16 bitmap_index);
void load_sequence_bitmaps(int16 collection, int16 sequence, bool *error);
void check_collection_bitmap_transparency(int16 collection, int16 bitmap_index, bool read_ahead, bool *error);
void copy_sequence_sound_settings(int16 collection, int16 from_sequence, int16 to_sequence);
int16 get_collection_bitmap_count(int16 collection);

// ---- Colour ranges, shading and transparency tables (3.105).

enum shading_table_kind : int16 {
    _shading_lit_set = 0,       // a full set of lit shades (the terrain)
    _shading_set_of_five = 1,   // units and objects: plain plus four media tints
};

struct shading_parameters {
    int16 depth;            // 16 or 32
    int16 pixel_format;
    int16 log2_shade_count;
    int16 shade_count;
    uint32 table_size;      // one table of 256 pixels
    uint32 full_set_size;   // shade_count tables
    uint32 set_of_five_size;
};
const shading_parameters *get_shading_parameters();

// Each new map: the depth and pixel format of the screen.
void set_shading_parameters();
int16 get_shading_pixel_format();
transparency_table get_transparency_table(int16 index);

// Whether colour i of a colour table belongs to the range by its hue and saturation.
void build_color_range_mask(const color_table *table, color_range *range);
void remap_color_table_hues(const color_table *source, color_table *destination, const color_range *ranges,
                            const rgb_color *replacements, int32 range_count);
void set_shading_tint(int16 entry, int16 kind, int16 amount, const rgb_color *color);

// Each returns the index of the new table set, or -1.
int16 add_collection_color_table(int16 collection, int16 dark_amount, const rgb_color *dark_color, int32 pivot,
                                 int16 bright_amount, const rgb_color *bright_color);
int16 build_collection_shading_tables(int16 collection, const rgb_color *replacements, int16 kind, int16 tint_amount,
                                      const rgb_color *tint_color, int32 size);
// defaults holds one colour for each colour range (maximum_replacement_colors).
int16 build_collection_shading_tables_for_colors(int16 collection, const rgb_color *defaults,
                                                 const rgb_color *primary, const rgb_color *secondary, int16 kind,
                                                 bool use_reference_tint);
// The colour ranges a recoloured collection may have. Replacement colours (of the
// table builders, interface tables and shape drawing) are given one per range, this
// many; ranges past it keep their colours. Collection references supply the first 8.
constexpr int32 maximum_replacement_colors = 11;

// Shade NONE gives the set's first table; null when the set or shade is not there.
const void *get_collection_shading_table(int16 collection, int16 table_set, int16 shade);
const void *get_collection_brightest_shading_table(int16 collection, int16 table_set);
int16 get_collection_shading_table_count(int16 collection);

// A single 1024-byte table of the collection's colours; free it with
// dispose_interface_shading_table.
constexpr uint32 interface_shading_table_size = 1024;
void *build_interface_shading_table(int16 collection, const rgb_color *replacements, bool screen_format);
// The same table built into the caller's 1024 bytes (the shape drawers' own buffer).
bool fill_interface_shading_table(int16 collection, const rgb_color *replacements, bool screen_format, void *table);
void dispose_interface_shading_table(void *table);

// ---- Bitmap and submesh caches, bitmap preload data (3.106).

// The caches of the streaming configuration, none while collections are held whole
// (the memory pool never enables streaming).
block_cache *get_bitmap_cache();
slot_cache *get_submesh_cache();
bitmap_data *load_collection_bitmap(int16 collection, int16 bitmap_index, bool read_ahead, bool *purged);
uint8 *load_submesh_texture(int16 collection, int16 bitmap_index, bool mark_dirty);
void preload_submesh_textures_near_camera();
// Writes the bitmaps loaded during the map into its 'prel' tag (the preload list's
// saving calls it, through the writer registered at start-up).
void save_bitmap_preload_data(tag map_tag, tag preload_subgroup_tag);
bool write_collection_bitmap_data(int16 collection, int16 bitmap_index, const void *buffer);
// Appends a report of the loaded collections to the file "shapes memory dump".
void dump_shapes_memory(const char *map_name = "");
int32 get_bitmap_load_log_count();

// The preload list reads a listed collection's data ahead, and writes the map's
// bitmap preload data when it is saved (both registered by the program).
void preload_collection_data(definition_group *group, int16 index);
void write_map_bitmap_preload_data(tag map_tag);

} // namespace vask
