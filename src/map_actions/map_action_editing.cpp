// The editing interface of map actions for an editing front end: every value is
// stored through the parameter operations, every text is that of the parameter
// descriptions. No caller in the game itself.
#include "map_actions/map_action_editing.h"

#include "cseries/string_utilities.h"
#include "map_actions/action_procs.h"
#include "tag_files/tag_files.h"
#include "world/markers.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Reads and changes single map actions, their parameters and the elements inside them, addressed
// by action index, parameter position k and element position j. Most calls refresh a
// map_action_parameter_ref or locate the header, check the positions, and then resize or overwrite
// elements at the width given by the type table. Element descriptions share one static text
// buffer, so a returned text lasts until the next description. Listing the possible values and
// storing a choice belong together: both count two fixed rows before the first real entry.
const char *const condition_names[number_of_deactivation_conditions] = {
    "on trigger", "on execution", "on successful execution", "never", "on failed execution"};
// Caps both the listing and the lookup by position, so a row shown by list_group_tags is also one
// that get_group_tag_at accepts.
constexpr int16 maximum_group_tags = 1000;
constexpr int32 maximum_element_text = 4096;
char element_text[maximum_element_text];

// Null when the parameter is missing or j lies outside 0 to count - 1. The type is written on
// success alone, so callers test the pointer before they read it. The address points into the
// shared parameter buffer and goes stale with the next resize.
uint8 *element_address(int16 action, int16 k, int16 j, int16 *type)
{
    map_action_parameter *h = locate_action_parameter(action, k);
    if (!h || j < 0 || j >= h->count)
        return nullptr;
    *type = h->type;
    return reinterpret_cast<uint8 *>(h) + map_action_parameter_header_size +
           j * get_map_action_parameter_type_info(h->type)->element_size;
}

// NONE means that the type is not picked from a tag list; the listing and the choice of values
// both test for it.
tag group_of_type(int16 type)
{
    switch (type) {
    case _parameter_projectile_group: return four_cc("prgr");
    case _parameter_string_list: return four_cc("stli");
    case _parameter_sound: return four_cc("soun");
    case _parameter_projectile: return four_cc("proj");
    default: return tag(NONE);
    }
}

void collect_text(const char *, void *data, const char *text)
{
    int16 *wanted = static_cast<int16 *>(data);
    // A countdown: asked for element 2 it goes 2, 1, 0 and the third text is kept. It then turns
    // negative, so the texts after it leave the buffer as it is.
    if (wanted[0]-- == 0)
        std::snprintf(element_text, sizeof element_text, "%s", text);
}

int32 clamp_coordinate(int32 value, int16 cells)
{
    // With 64 cells the limit is 64 * 512 - 513 = 32255, one unit short of the last cell's start
    // at 32256. For 0 or 1 cells the result would be negative, so max_of lifts it to 0 and the
    // range is not reversed.
    return pin<int32>(value, 0, max_of<int32>(int32(cells) * 512 - 513, 0));
}

} // namespace

int16 get_map_action_indent(int16 action)
{
    const map_action *a = get_map_action(action);
    return a ? a->indent : int16(0);
}

void set_map_action_indent(int16 action, int16 value)
{
    if (map_action *a = get_map_action(action))
        a->indent = value;
}

void step_map_action_indent(int16 action, bool out)
{
    // The sum is pinned to 0 to 5, so a step out at 0 or a step in at 5 changes nothing.
    if (map_action *a = get_map_action(action))
        a->indent = pin<int16>(int16(a->indent + (out ? -1 : 1)), 0, 5);
}

int16 move_map_action(int16 action, bool up)
{
    data_array *array = get_map_action_array();
    const int16 other = int16(action + (up ? -1 : 1));
    if (!get_map_action(action) || other < 0 || other >= array->high_water || !get_map_action(other))
        return NONE;
    // Whole records change places, identifier and parameter_offset included. Lists refer to
    // actions by identifier and the parameter bytes stay where they are, so neither needs an
    // update. Indices and refs held by the caller, however, now mean the other action.
    map_action swap;
    std::memcpy(&swap, get_map_action(action), sizeof swap);
    std::memcpy(get_map_action(action), get_map_action(other), sizeof swap);
    std::memcpy(get_map_action(other), &swap, sizeof swap);
    return other;
}

void delete_map_action_and_compact(int16 action)
{
    // Compaction can give the remaining records other indices, so an index held across this call
    // has to be looked up again by identifier.
    delete_map_action(action);
    compact_data_array(get_map_action_array());
}

map_action *get_map_action_record(int16 identifier) { return get_map_action(find_map_action(identifier)); }

int16 list_action_parameters(int16 action, editing_reference_procedure procedure, void *data)
{
    const map_action *a = get_map_action(action);
    if (!a)
        return 0;
    for (int16 k = 0; k < a->parameter_count; ++k) {
        map_action_parameter_ref ref;
        refresh_action_parameter_ref(&ref, action, k);
        procedure(data, &ref);
    }
    return a->parameter_count;
}

bool get_action_parameter_header_text(int16 action, int16 k, action_parameter_header_view *view)
{
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k))
        return false;
    view->type = uint16(ref.type);
    std::snprintf(view->name, sizeof view->name, "%s", tag_to_string(ref.name));
    return true;
}

bool set_action_parameter_header_text(int16 action, int16 k, const action_parameter_header_view *view)
{
    map_action_parameter_ref ref;
    // One byte longer than the view's name and zero beforehand, so a name that fills all 8
    // characters still ends in a zero for name_to_tag.
    char name[sizeof view->name + 1] = {};
    std::memcpy(name, view->name, sizeof view->name);
    // The type goes first: changing it empties the parameter, and when that is refused the name is
    // left alone too.
    return refresh_action_parameter_ref(&ref, action, k) && retype_action_parameter(&ref, int16(view->type)) &&
           rename_action_parameter(&ref, name_to_tag(name));
}

int16 add_null_action_parameter(int16 action)
{
    map_action_parameter_ref ref;
    return add_action_parameter(&ref, action, four_cc("null"), _parameter_flag) ? ref.parameter : int16(NONE);
}

void delete_action_parameter_at(int16 action, int16 k)
{
    map_action_parameter_ref ref;
    if (refresh_action_parameter_ref(&ref, action, k))
        delete_action_parameter(&ref);
}

int16 get_action_parameter_editor_kind(int16 action, int16 k)
{
    const map_action_parameter *h = locate_action_parameter(action, k);
    return h ? get_map_action_parameter_type_info(h->type)->editor_kind : int16(NONE);
}

int16 append_action_parameter_element(int16 action, int16 k, const void *value)
{
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k))
        return NONE;
    const map_action_parameter_type_info *info = get_map_action_parameter_type_info(ref.type);
    // 16 bytes hold the widest element of the type table, a world_rectangle2d. The zeros are what
    // flags, points and marker identifiers get when no value is passed.
    uint8 element[16] = {};
    if (value) {
        std::memcpy(element, value, size_t(info->element_size));
    } else if (ref.type == _parameter_action_identifier) {
        // Without a value the new element names the action itself, instead of taking the table's
        // default.
        const int16 own = get_map_action_identifier(action);
        std::memcpy(element, &own, 2);
    } else if (info->element_size == 4) {
        // The table's default, such as -1 for a sound or the tag null for a field name.
        std::memcpy(element, &info->default_element, 4);
    }
    return grow_action_parameter(&ref, 1, element) ? int16(ref.count - 1) : int16(NONE);
}

void remove_action_parameter_element(int16 action, int16 k, int16 j)
{
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k) || j < 0 || j >= ref.count)
        return;
    const int32 width = get_map_action_parameter_type_info(ref.type)->element_size;
    // The elements are edited in a copy, because set_action_parameter_data resizes the parameter
    // and may move the buffer its source would lie in. An area holds at most 32767 bytes, so they
    // fit.
    static uint8 rest[32768];
    uint8 *elements = static_cast<uint8 *>(action_parameter_data(&ref));
    std::memcpy(rest, elements, size_t(ref.count * width));
    // Removing j = 1 of 4 shorts moves 4 bytes from offset 4 to offset 2; the ranges overlap,
    // hence memmove.
    std::memmove(rest + j * width, rest + (j + 1) * width, size_t((ref.count - j - 1) * width));
    set_action_parameter_data(&ref, int16(ref.count - 1), rest);
}

const char *describe_action_parameter_element(int16 action, int16 k, int16 j)
{
    std::snprintf(element_text, sizeof element_text, "<error>");
    int16 wanted = j;
    const map_action_parameter *h = locate_action_parameter(action, k);
    // Whichever character j names, a string asks for the first text.
    if (h && h->type == _parameter_string)
        wanted = 0;
    if (h && j >= 0 && j < h->count)
        describe_action_parameter(action, k, collect_text, &wanted);
    return element_text;
}

void set_action_parameter_element_text(int16 action, int16 k, int16 j, const char *text)
{
    int16 type;
    uint8 *e = element_address(action, k, j, &type);
    if (!e)
        return;
    switch (type) {
    case _parameter_flag:
        // The first character decides; any other character leaves the flag as it was.
        if (text[0] == 'T' || text[0] == 't' || text[0] == '1')
            *e = 1;
        else if (text[0] == 'F' || text[0] == 'f' || text[0] == '0')
            *e = 0;
        break;
    case _parameter_angle: {
        // A full circle is 65536: 90 gives 16384, and -90 gives -16384, which wraps to 49152. The
        // step through int64 is needed because converting a negative double straight to uint16 is
        // undefined.
        const uint16 value = uint16(int64(std::strtod(text, nullptr) * 65536.0 / 360.0));
        std::memcpy(e, &value, 2);
        break;
    }
    case _parameter_integer: {
        const int32 value = int32(std::strtol(text, nullptr, 10));
        std::memcpy(e, &value, 4);
        break;
    }
    case _parameter_world_distance:
    case _parameter_fixed: {
        // 1.5 becomes 98304 as a fixed and 768 as a world distance. The product is pinned as a
        // double before the cast, since a value outside int32 has no defined conversion.
        const double scale = type == _parameter_fixed ? 65536.0 : 512.0;
        const int32 value = int32(pin(std::strtod(text, nullptr) * scale, -2147483648.0, 2147483647.0));
        std::memcpy(e, &value, 4);
        break;
    }
    case _parameter_field_name: {
        const tag value = name_to_tag(text);
        std::memcpy(e, &value, 4);
        break;
    }
    default: break;
    }
}

namespace {

struct list_state {
    editing_text_procedure procedure;
    void *data;
};

} // namespace

int16 list_action_parameter_values(int16 action, int16 k, int16 j, editing_text_procedure procedure, void *data)
{
    int16 type;
    const uint8 *e = element_address(action, k, j, &type);
    // These two rows are passed even when the element does not exist, so real entries start at row
    // 2.
    procedure(data, "<none>");
    procedure(data, "-");
    if (!e)
        return 0;
    if (type == _parameter_action_identifier) {
        int16 identifier;
        std::memcpy(&identifier, e, 2);
        list_state state = {procedure, data};
        list_map_actions([](void *d, const char *line) {
            const list_state *s = static_cast<const list_state *>(d);
            s->procedure(s->data, line);
        }, &state);
        // The action at index 0 answers row 2; an identifier that no live action carries answers
        // row 0.
        const int16 index = find_map_action(identifier);
        return index == NONE ? int16(0) : int16(index + 2);
    }
    const tag group = group_of_type(type);
    if (group == tag(NONE))
        return 0;
    tag current;
    std::memcpy(&current, e, 4);
    const int16 position = list_group_tags(group, current, procedure, data);
    return position == NONE ? int16(0) : int16(position + 2);
}

void set_action_parameter_element_choice(int16 action, int16 k, int16 j, int16 choice)
{
    int16 type;
    uint8 *e = element_address(action, k, j, &type);
    if (!e)
        return;
    if (type == _parameter_action_identifier) {
        // Rows 0 and 1 both store NONE; row 5 stores the identifier of the action at index 3.
        const int16 identifier = choice < 2 ? int16(NONE) : get_map_action_identifier(int16(choice - 2));
        std::memcpy(e, &identifier, 2);
    } else if (group_of_type(type) != tag(NONE)) {
        const tag value = choice < 2 ? tag(NONE) : get_group_tag_at(group_of_type(type), int16(choice - 2));
        std::memcpy(e, &value, 4);
    }
}

void list_action_parameter_points(int16 action, int16 k, editing_point_procedure procedure, void *data)
{
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k) || ref.type != _parameter_world_point2d)
        return;
    for (int16 j = 0; j < ref.count; ++j) {
        world_point2d p;
        std::memcpy(&p, static_cast<const uint8 *>(action_parameter_data(&ref)) + j * 8, 8);
        // Clamped in the local copy alone: the stored point keeps its value, while the height
        // lookup gets a point inside the mesh.
        p = {clamp_coordinate(p.x, mesh_width), clamp_coordinate(p.y, mesh_height)};
        const world_point3d q = {p.x, p.y, mesh_cells ? get_mesh_height_at_point(&p, 0) : 0};
        procedure(data, j, &q);
    }
}

int16 pick_action_parameter_point(int16 action, int16 k, int16 j, const world_point2d *point, bool replace)
{
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k) || ref.type != _parameter_world_point2d)
        return NONE;
    for (int16 i = 0; i < ref.count; ++i) {
        world_point2d p;
        std::memcpy(&p, static_cast<const uint8 *>(action_parameter_data(&ref)) + i * 8, 8);
        // A pick closer than 51 units to a stored point, about a tenth of 512, answers that point
        // and changes nothing, whether or not replace is set.
        if (world_distance2d(&p, point) < 51)
            return i;
    }
    if (!replace)
        return grow_action_parameter(&ref, 1, point) ? int16(ref.count - 1) : int16(NONE);
    if (j < 0 || j >= ref.count)
        return NONE;
    std::memcpy(static_cast<uint8 *>(action_parameter_data(&ref)) + j * 8, point, 8);
    return j;
}

int16 set_action_parameter_short(int16 action, int16 k, int16 j, int16 value, bool replace)
{
    // The width is checked and not the type, so this serves angles as well as identifiers.
    // Appending ignores j, which is why the marker calls pass NONE.
    map_action_parameter_ref ref;
    if (!refresh_action_parameter_ref(&ref, action, k) ||
        get_map_action_parameter_type_info(ref.type)->element_size != 2)
        return NONE;
    if (!replace)
        return grow_action_parameter(&ref, 1, &value) ? int16(ref.count - 1) : int16(NONE);
    if (j < 0 || j >= ref.count)
        return NONE;
    std::memcpy(static_cast<uint8 *>(action_parameter_data(&ref)) + j * 2, &value, 2);
    return j;
}

marker_data *get_action_parameter_marker(int16 action, int16 k, int16 j)
{
    int16 type;
    const uint8 *e = element_address(action, k, j, &type);
    // In the type table the types with a marker kind are all 2-byte identifiers, so two bytes are
    // read below.
    const int16 kind = e ? get_map_action_parameter_type_info(type)->marker_kind : int16(NONE);
    if (kind == NONE)
        return nullptr;
    int16 identifier;
    std::memcpy(&identifier, e, 2);
    return find_marker_by_identifier(kind, identifier);
}

void list_action_parameter_markers(int16 action, int16 k, editing_instance_procedure procedure, void *data)
{
    const map_action_parameter *h = locate_action_parameter(action, k);
    for (int16 j = 0; h && j < h->count; ++j)
        if (const marker_data *m = get_action_parameter_marker(action, k, j))
            procedure(data, j, m->instance);
}

int16 append_marker_identifier(int16 action, int16 k, int16 identifier)
{
    const map_action_parameter *h = locate_action_parameter(action, k);
    const int16 kind = h ? get_map_action_parameter_type_info(h->type)->marker_kind : int16(NONE);
    if (kind == NONE || !find_marker_by_identifier(kind, identifier))
        return NONE;
    return set_action_parameter_short(action, k, NONE, identifier, false);
}

int16 toggle_marker_identifier(int16 action, int16 k, int16 instance, bool remove)
{
    const map_action_parameter *h = locate_action_parameter(action, k);
    const int16 kind = h ? get_map_action_parameter_type_info(h->type)->marker_kind : int16(NONE);
    if (kind == NONE)
        return NONE;
    // The parameter stores identifiers but the caller gives an instance, so elements are resolved
    // to their markers for the comparison. An instance already listed is not added again; with
    // remove, the position it had is returned.
    for (int16 j = 0; j < h->count; ++j) {
        const marker_data *m = get_action_parameter_marker(action, k, j);
        if (m && m->instance == instance) {
            if (!remove)
                return j;
            remove_action_parameter_element(action, k, j);
            return j;
        }
    }
    if (remove)
        return NONE;
    const marker_data *m = find_marker_by_instance(kind, instance);
    return m ? set_action_parameter_short(action, k, NONE, m->identifier, false) : int16(NONE);
}

int16 get_marker_definition_index(int16 marker_kind, int16 identifier)
{
    const marker_data *m = find_marker_by_identifier(marker_kind, identifier);
    const marker_palette_entry *entry = m ? get_marker_palette_entry(m->type, m->palette_index) : nullptr;
    return entry ? entry->definition_index : int16(NONE);
}

void list_deactivation_conditions(editing_text_procedure procedure, void *data)
{
    for (const char *name : condition_names)
        procedure(data, name);
}

void list_action_parameter_types(editing_text_procedure procedure, void *data)
{
    for (int16 t = 0; t < number_of_map_action_parameter_types; ++t)
        procedure(data, get_map_action_parameter_type_info(t)->name);
}

const char *get_action_parameter_type_name(int16 type)
{
    const map_action_parameter_type_info *info = get_map_action_parameter_type_info(type);
    return info ? info->name : "";
}

int16 get_action_parameter_type_row(int16 type) { return get_map_action_parameter_type_info(type) ? type : int16(NONE); }

int16 parameter_type_tag_group(int16 type)
{
    const map_action_parameter_type_info *info = get_map_action_parameter_type_info(type);
    // Answers the marker kind of the type table, for instance 3 for monster_identifier, and NONE
    // for types without one.
    return info ? info->marker_kind : int16(NONE);
}

const char *describe_tag(tag group, tag subgroup)
{
    if (subgroup == tag(NONE))
        return "<none>";
    // A subgroup of NONE means no tag was set, while an invalid one was set but cannot be found.
    const uint32 identifier = find_tag(group, subgroup);
    return identifier == uint32(NONE) ? "<invalid>" : get_tag_name(identifier);
}

int16 list_group_tags(tag group, tag current, editing_text_procedure procedure, void *data)
{
    const int16 count = min_of<int16>(count_tags_of_group(group), maximum_group_tags);
    int16 position = NONE;
    for (int16 n = 0; n < count; ++n) {
        const uint32 identifier = get_nth_tag_of_group(group, n);
        procedure(data, get_tag_name(identifier));
        if (position == NONE && get_tag_subgroup(identifier) == current)
            position = n;
    }
    return position;
}

tag get_group_tag_at(tag group, int16 position)
{
    if (position < 0 || position >= min_of<int16>(count_tags_of_group(group), maximum_group_tags))
        return tag(NONE);
    return get_tag_subgroup(get_nth_tag_of_group(group, position));
}

void offset_map_action_points(int32 dx, int32 dy)
{
    const data_array *array = get_map_action_array();
    for (int16 i = 0; i < array->high_water; ++i) {
        const map_action *a = get_map_action(i);
        for (int16 k = 0; a && k < a->parameter_count; ++k) {
            map_action_parameter *h = locate_action_parameter(i, k);
            if (h->type != _parameter_world_point2d)
                continue;
            // Points are overwritten at their old size, so nothing is resized and the header
            // address holds for the whole loop.
            uint8 *elements = reinterpret_cast<uint8 *>(h) + map_action_parameter_header_size;
            for (int16 j = 0; j < h->count; ++j) {
                world_point2d p;
                std::memcpy(&p, elements + j * 8, 8);
                // A point pushed past an edge stops there: x = 300 with dx = -1000 gives 0.
                // Offsetting by the opposite amount therefore need not restore it.
                p = {clamp_coordinate(wrap_add(p.x, dx), mesh_width), clamp_coordinate(wrap_add(p.y, dy), mesh_height)};
                std::memcpy(elements + j * 8, &p, 8);
            }
        }
    }
}

} // namespace vask
