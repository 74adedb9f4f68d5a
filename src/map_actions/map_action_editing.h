// The editing interface of map actions: records and parameters as texts and value
// lists, texts and picks turned back into values, and actions, parameters and
// elements rearranged. The game itself does not call it; it serves an editing front end.
#pragma once

#include "cseries/cseries.h"
#include "cseries/world_math.h"
#include "map_actions/map_actions.h"

namespace vask {

// Declares what an editing front end can do to map actions, from whole actions through parameters
// down to single elements. Actions are given by array index, parameters by k and elements by j,
// and these positions hold until something is moved, deleted or compacted. Lists are delivered one
// entry at a time to a callback, which gets the caller's data pointer back.
struct marker_data;

// Carries type and name together, so that one call can write both back; a changed type costs the
// parameter its elements.
struct action_parameter_header_view {
    uint16 type;
    char name[8];
};

using editing_text_procedure = void (*)(void *data, const char *text);
using editing_reference_procedure = void (*)(void *data, const map_action_parameter_ref *ref);
using editing_point_procedure = void (*)(void *data, int16 j, const world_point3d *point);
using editing_instance_procedure = void (*)(void *data, int16 j, int16 instance);

int16 get_map_action_indent(int16 action);
void set_map_action_indent(int16 action, int16 value);
void step_map_action_indent(int16 action, bool out);
int16 move_map_action(int16 action, bool up);
void delete_map_action_and_compact(int16 action);
map_action *get_map_action_record(int16 identifier);
int16 list_action_parameters(int16 action, editing_reference_procedure procedure, void *data);
bool get_action_parameter_header_text(int16 action, int16 k, action_parameter_header_view *view);
bool set_action_parameter_header_text(int16 action, int16 k, const action_parameter_header_view *view);
int16 add_null_action_parameter(int16 action);
void delete_action_parameter_at(int16 action, int16 k);
int16 get_action_parameter_editor_kind(int16 action, int16 k);
int16 append_action_parameter_element(int16 action, int16 k, const void *value);
void remove_action_parameter_element(int16 action, int16 k, int16 j);
// The text lies in a static buffer that the next call overwrites, so copy it to keep it.
const char *describe_action_parameter_element(int16 action, int16 k, int16 j);
void set_action_parameter_element_text(int16 action, int16 k, int16 j, const char *text);
// Returns the row of the current value, counted from the first text passed out;
// set_action_parameter_element_choice takes the same count.
int16 list_action_parameter_values(int16 action, int16 k, int16 j, editing_text_procedure procedure, void *data);
void set_action_parameter_element_choice(int16 action, int16 k, int16 j, int16 choice);
void list_action_parameter_points(int16 action, int16 k, editing_point_procedure procedure, void *data);
// Without replace the point is appended and j is not used; with it, element j is overwritten.
int16 pick_action_parameter_point(int16 action, int16 k, int16 j, const world_point2d *point, bool replace);
int16 set_action_parameter_short(int16 action, int16 k, int16 j, int16 value, bool replace);
marker_data *get_action_parameter_marker(int16 action, int16 k, int16 j);
void list_action_parameter_markers(int16 action, int16 k, editing_instance_procedure procedure, void *data);
int16 append_marker_identifier(int16 action, int16 k, int16 identifier);
// Answers NONE when there was nothing to remove or nothing could be added.
int16 toggle_marker_identifier(int16 action, int16 k, int16 instance, bool remove);
int16 get_marker_definition_index(int16 marker_kind, int16 identifier);
void list_deactivation_conditions(editing_text_procedure procedure, void *data);
void list_action_parameter_types(editing_text_procedure procedure, void *data);
const char *get_action_parameter_type_name(int16 type);
int16 get_action_parameter_type_row(int16 type);
int16 parameter_type_tag_group(int16 type);
const char *describe_tag(tag group, tag subgroup);
int16 list_group_tags(tag group, tag current, editing_text_procedure procedure, void *data);
tag get_group_tag_at(tag group, int16 position);
void offset_map_action_points(int32 dx, int32 dy);

} // namespace vask
