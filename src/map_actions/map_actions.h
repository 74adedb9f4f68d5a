// Map actions: a level's script. Owns the "map action" array, the parameter buffer
// of the running map with its typed parameters, the stored block in the mesh tag,
// parameter search and access, and the driver that activates, triggers and reports
// actions. Called by the mesh loader and writer (through the mesh procedures), the
// world tick (the driver), the map set-up and disposal, and the action procedures.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"
#include "cseries/data.h"
#include "cseries/world_math.h"

#include <cstddef>

namespace vask {

struct world_rectangle2d {
    world_distance x0, y0, x1, y1;
};

constexpr int16 maximum_map_actions = 1024;
constexpr int32 map_action_record_size = 64;
constexpr int32 map_action_parameter_buffer_size = 65536;
constexpr int32 map_action_parameter_header_size = 8;
constexpr int16 number_of_map_action_parameter_types = 21;
constexpr int16 number_of_deactivation_conditions = 5;
constexpr int16 maximum_trigger_depth = 5;
// Identifiers a map action never carries: read as i16 they are the command issuers
// -1 (queued player order) and -2 (order without a report).
constexpr uint16 first_reserved_map_action_identifier = 0xFFFE;

enum map_action_flags : uint32 {
    _map_action_initially_active = 0x01,
    _map_action_only_once = 0x02,
    _map_action_no_delay_on_activation = 0x04,
    _map_action_no_delay_on_rescheduling = 0x08,
    _map_action_active = 0x10,
    _map_action_succeeded = 0x20,
    _map_action_has_been_activated = 0x40,
    _map_action_activated_since_execution = 0x80,
};

enum map_action_deactivation_condition : int16 {
    _deactivate_on_trigger = 0,
    _deactivate_on_execution = 1,
    _deactivate_on_successful_execution = 2,
    _deactivate_never = 3,
    _deactivate_on_failed_execution = 4,
};

enum map_action_parameter_type : int16 {
    _parameter_flag = 0,
    _parameter_string = 1,
    _parameter_monster_identifier = 2,
    _parameter_action_identifier = 3,
    _parameter_angle = 4,
    _parameter_integer = 5,
    _parameter_world_distance = 6,
    _parameter_field_name = 7,
    _parameter_fixed = 8,
    _parameter_projectile_group = 9,
    _parameter_string_list = 10,
    _parameter_sound = 11,
    _parameter_projectile = 12,
    _parameter_world_point2d = 13,
    _parameter_world_rectangle2d = 14,
    _parameter_object_identifier = 15,
    _parameter_model_identifier = 16,
    _parameter_sound_source_identifier = 17,
    _parameter_world_point3d = 18,
    _parameter_local_projectile_group_identifier = 19,
    _parameter_model_animation_identifier = 20,
};

// Action procedure results; the trigger adds the executed bit.
enum : int16 {
    _action_executed = 1,
    _action_success = 2,
    _action_finished = 4,
};

// One element of the "map action" array; stored the same way in the block.
struct map_action {
    int16 identifier;               // the element's salt; 0 free
    int16 deactivation_condition;   // 0..4
    uint32 type;                    // procedure code; NONE untyped
    uint32 flags;
    int32 delay;                    // ticks
    int32 random_delay;             // ticks
    int16 parameter_count;
    int16 parameter_bytes;
    int32 parameter_offset;         // into the parameter buffer
    int16 indent;                   // editing only
    uint8 reserved[30];
    int32 next_time;                // game time of the next execution
};
static_assert(sizeof(map_action) == map_action_record_size);
static_assert(offsetof(map_action, parameter_offset) == 24 && offsetof(map_action, indent) == 28 &&
              offsetof(map_action, next_time) == 60);
extern const byte_swap_code map_action_byte_swap[];

struct map_action_parameter {
    int16 type;
    int16 count;
    uint32 name;
    // then count elements, padded to a multiple of 4
};
static_assert(sizeof(map_action_parameter) == map_action_parameter_header_size);
extern const byte_swap_code map_action_parameter_header_byte_swap[];

// The type table: the text, element size, default element of an editor and the editor kind.
struct map_action_parameter_type_info {
    const char *name;
    int16 element_size;
    int32 default_element;          // -2: the action's own identifier
    int16 editor_kind;
    int16 marker_kind;              // NONE when the elements are not markers
};
const map_action_parameter_type_info *get_map_action_parameter_type_info(int16 type);

struct map_action_globals {
    uint32 initialised;
    uint32 debugging;
    uint32 started;
    uint32 bytes_used;
    uint32 capacity;
    uint8 *buffer;
    int16 trigger_depth;
    int16 trigger_stack[maximum_trigger_depth];
};
const map_action_globals *get_map_action_globals();

// ---- Lifecycle.

// Start-up (the start-up table): the "map action" array; checks the procedure table.
void initialize_map_actions();
// New map, before the mesh is loaded: an empty buffer and array.
void new_map_action_parameter_buffer();
// When the mesh and when the map is disposed; the second call does nothing.
void dispose_map_actions();
// The mesh loader: the block as stored (big-endian). False refuses a damaged block
// (already reported) and leaves no actions.
bool read_map_actions(int32 count, int32 size, const void *data, bool byte_swap);
// The block of the current actions in stored order, one allocation the caller frees; null when out of memory.
void *write_map_actions(int32 *count, int32 *size);
// The mesh loader, right after read_map_actions: tags into definition indices.
void preload_map_action_tags();

// ---- Records and parameter storage.

data_array *get_map_action_array();
map_action *get_map_action(int16 index);          // null for a free element or -1
int16 copy_map_action(int16 source);              // -1: array full or no room for the copy
void delete_map_action(int16 index);
bool resize_map_action_parameters(int16 index, int32 new_bytes);
bool resize_action_parameter(int16 index, int16 k, int16 new_count);
map_action_parameter *locate_action_parameter(int16 index, int16 k);
int32 action_parameter_bytes(int16 type, int32 n, bool round);
int16 get_map_action_identifier(int16 index);
uint32 get_map_action_type(int16 index);
void set_map_action_type(int16 index, uint32 code);
int16 find_map_action(int16 identifier);

// ---- Parameter access.

enum : uint32 {
    _search_own_only = 0x1,
    _search_include_empty = 0x2,
    _search_skip_single = 0x4,
};
constexpr int16 maximum_search_actions = 64;
constexpr int16 maximum_applied_identifiers = 30;

struct map_action_parameter_ref {
    uint32 name;
    int16 type;
    int16 count;
    int16 action;
    int16 parameter;
};

struct map_action_parameter_iterator {
    uint32 flags;
    uint32 name;
    int16 type;
    int16 position;
    int16 action_count;
    struct entry {
        int16 action;
        int16 next_parameter;
    } list[maximum_search_actions];
};

void init_action_parameter_iterator(map_action_parameter_iterator *iterator, int16 action, uint32 flags, uint32 name,
                                    int16 type);
bool next_action_parameter(map_action_parameter_iterator *iterator, map_action_parameter_ref *ref);
bool find_action_parameter(map_action_parameter_ref *ref, int16 action, uint32 flags, uint32 name, int16 type);

bool read_action_parameter_byte(int16 action, uint32 name, int16 type, int8 *out, int16 k = 0);
bool read_action_parameter_short(int16 action, uint32 name, int16 type, int16 *out, int16 k = 0);
bool read_action_parameter_long(int16 action, uint32 name, int16 type, int32 *out, int16 k = 0);
bool read_action_parameter_point2d(int16 action, uint32 name, world_point2d *out, int16 k = 0);
bool read_action_parameter_rectangle(int16 action, uint32 name, world_rectangle2d *out, int16 k = 0);
bool read_action_parameter_point3d(int16 action, uint32 name, world_point3d *out, int16 k = 0);
int16 read_action_parameter_list(int16 action, uint32 name, int16 type, void *out, int16 maximum);
bool read_action_parameter_block(int16 action, uint32 name, int16 size, void *out);
void *action_parameter_data(const map_action_parameter_ref *ref);
const char *get_map_action_name(int16 index);

bool add_action_parameter(map_action_parameter_ref *ref, int16 action, uint32 name, int16 type);
bool set_action_parameter(int16 action, uint32 name, int16 type, int16 count, const void *data);
bool grow_action_parameter(map_action_parameter_ref *ref, int16 n, const void *data);
bool set_action_parameter_data(map_action_parameter_ref *ref, int16 count, const void *data);
bool copy_action_parameter_data(const map_action_parameter_ref *source, map_action_parameter_ref *destination);
bool delete_action_parameter(map_action_parameter_ref *ref);
bool refresh_action_parameter_ref(map_action_parameter_ref *ref, int16 action, int16 k);
bool rename_action_parameter(map_action_parameter_ref *ref, uint32 name);
bool retype_action_parameter(map_action_parameter_ref *ref, int16 type);
bool set_map_action_name(int16 index, const char *text);

// A presence test in which an empty parameter counts (search flags 2).
bool action_has_flag(int16 action, uint32 name);

int16 test_action_list_success(const int16 *identifiers, int16 n, int16 want);
using map_action_list_procedure = void (*)(int16 index);
void apply_to_action_list(map_action_list_procedure procedure, const int16 *identifiers, int16 n);
bool for_each_listed_action(map_action_list_procedure procedure, int16 action, uint32 name);

// ---- Activation, triggering and the driver.

// The world tick, every tick (works on every 32nd), and once at the end of a map's set-up.
void update_map_actions();
void activate_initial_map_actions();
void activate_map_action(int16 index);
void deactivate_map_action(int16 index);
int16 trigger_map_action(int16 index);
void schedule_map_action(int16 index, bool on_activation);
void map_action_succeeded(int16 index);
void map_action_failed(int16 index);
void map_action_error(int16 index);

// Diagnostics about an action; no output.
void map_action_log(int16 index, const char *format, ...) __attribute__((format(printf, 2, 3)));
void map_action_warning(int16 index, const char *format, ...) __attribute__((format(printf, 2, 3)));

} // namespace vask
