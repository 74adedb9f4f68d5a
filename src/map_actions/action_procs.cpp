// The action procedure table and what goes with it: the call of a procedure through
// a trigger, the check of the table at start-up, actions made at run time, the
// editor view of a record, and the text lines of actions and parameters.
#include "map_actions/action_procs.h"

#include "cseries/errors.h"
#include "cseries/string_utilities.h"
#include "map_actions/camera_action_proc.h"
#include "map_actions/map_actions.h"
#include "map_actions/platoon_move_proc.h"
#include "map_actions/platoons.h"
#include "map_actions/unit_control_proc.h"
#include "map_actions/wave_knots.h"
#include "tag_files/tag_files.h"
#include "world/markers.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Connects the four-character type of a map action to the procedure that runs it, and turns action
// records and their parameters into text. A trigger's call looks the type up in the table, runs
// the procedure and then clears two flags of the record. The editor pair moves a record into a
// view of plain values and texts and back, with delays in seconds on one side and ticks on the
// other. The two listing functions build each text in a local buffer and hand it to the caller's
// procedure, so a receiver that wants to keep it must copy it.
constexpr const char *source_file = "map_actions/action_procs";

// Two codes may share a procedure, as 'plmo' and 'plsc' do, but a code may stand only once,
// because the lookup stops at the first match. The array length is number_of_action_procs: a
// surplus row does not compile, while a missing one would leave a row with code 0 and a null
// procedure.
const action_proc_entry action_proc_table[number_of_action_procs] = {
    {four_cc("guar"), guard_action_proc},
    {four_cc("grou"), group_action_proc},
    {four_cc("rout"), route_action_proc},
    {four_cc("spup"), threshold_setup_action_proc},
    {four_cc("gene"), general_order_action_proc},
    {four_cc("move"), move_action_proc},
    {four_cc("atta"), attack_action_proc},
    {four_cc("plat"), platoon_action_proc},
    {four_cc("plmo"), platoon_move_action_proc},
    {four_cc("plsc"), platoon_move_action_proc},
    {four_cc("squa"), squad_action_proc},
    {four_cc("mung"), munger_action_proc},
    {four_cc("soun"), sound_action_proc},
    {four_cc("endg"), end_game_action_proc},
    {four_cc("tuni"), test_units_action_proc},
    {four_cc("ctrl"), unit_control_action_proc},
    {four_cc("wand"), wander_action_proc},
    {four_cc("acli"), activate_list_action_proc},
    {four_cc("surr"), surr_action_proc},
    {four_cc("look"), lookout_action_proc},
    {four_cc("obmo"), camera_action_proc},
    {four_cc("part"), particle_action_proc},
    {four_cc("snif"), sniff_action_proc},
    {four_cc("goal"), team_goal_action_proc},
    {four_cc("plan"), game_phase_test_action_proc},
    {four_cc("ngty"), game_type_test_action_proc},
    {four_cc("pick"), pick_up_action_proc},
    {four_cc("lead"), leader_action_proc},
    {four_cc("obco"), reveal_objects_action_proc},
    {four_cc("legi"), legion_action_proc},
    {four_cc("geom"), geometry_filter_action_proc},
    {four_cc("moef"), model_effect_action_proc},
    {four_cc("knot"), waves_action_proc},
    {four_cc("lock"), lock_action_proc},
    {four_cc("ambi"), ambient_sound_action_proc},
    {four_cc("foll"), follow_action_proc},
    {four_cc("mece"), mesh_cells_action_proc},
    {four_cc("sham"), healer_action_proc},
    {four_cc("suic"), suicide_action_proc},
    {four_cc("mele"), melee_action_proc},
    {four_cc("lpgr"), local_projectile_group_action_proc},
    {four_cc("girl"), harass_action_proc},
    {four_cc("assa"), assassin_action_proc},
    {four_cc("invi"), pursue_action_proc},
    {four_cc("mean"), meander_action_proc},
    {four_cc("ligh"), lightning_action_proc},
    {four_cc("dela"), delayed_search_action_proc},
    {four_cc("moma"), monster_manipulation_action_proc},
    {four_cc("cdau"), cd_audio_action_proc},
    {four_cc("anim"), model_animation_action_proc},
    {four_cc("miss"), mission_text_action_proc},
    {four_cc("plyc"), player_count_test_action_proc},
    {four_cc("chic"), chic_ambient_action_proc},
    {four_cc("deer"), deer_ambient_action_proc},
    {four_cc("soar"), soar_ambient_action_proc},
    {four_cc("peas"), peas_ambient_action_proc},
};

// Indexed by a marker's minimum_difficulty after describe_action_parameter has pinned it to 0..4,
// so the number of entries and that pin must change together.
const char *const difficulty_notes[] = {"", "", "", "(MAJOR DAMAGE)", "(TOTAL CARNAGE)"};

// The marker of a kind with an identifier, or none.
const marker_data *find_marker(int16 kind, int16 identifier)
{
    int32 count = 0;
    const marker_data *markers = get_markers(&count);
    // The test of markers covers a map without a marker array. If two markers share kind and
    // identifier, the first one is returned, as a pointer into the array and not a copy.
    for (int32 i = 0; markers && i < count; ++i)
        if (markers[i].type == kind && markers[i].identifier == identifier)
            return &markers[i];
    return nullptr;
}

// Gives printable text in every case: a null marker and a marker without a palette entry both
// become "<unknown type>", so callers can pass the result of find_marker unchecked.
const char *marker_definition_name(const marker_data *marker)
{
    if (!marker)
        return "<unknown type>";
    const marker_palette_entry *entry = get_marker_palette_entry(marker->type, marker->palette_index);
    if (!entry)
        return "<unknown type>";
    // Indexed by marker type, so the order must follow the marker type values; type 3, for
    // example, looks its definition up in the 'unit' group.
    static const tag kind_groups[number_of_marker_types] = {0, 0, 0, four_cc("unit"), 0, four_cc("amso"),
                                                            four_cc("mode"), 0, 0, four_cc("proj"),
                                                            four_cc("lpgr"), four_cc("anim")};
    // When the tag is not found, its four-character code stands in for the name.
    const uint32 identifier = find_tag(kind_groups[marker->type], entry->definition_tag);
    return identifier == uint32(NONE) ? tag_to_string(entry->definition_tag) : get_tag_name(identifier);
}

// Turns a world distance, 512 units to a cell, into cells for printing with three decimals; 100
// becomes 0.1953125 + 0.0005 and prints as 0.196.
double cells(int32 value) { return double(value) / 512.0 + 0.0005; }

} // namespace

const action_proc_entry *get_action_proc_table() { return action_proc_table; }

// A scan in table order that returns the first match, which is why check_action_proc_table insists
// on unique codes.
action_proc find_action_proc(uint32 code)
{
    for (const action_proc_entry &entry : action_proc_table)
        if (entry.code == code)
            return entry.procedure;
    return nullptr;
}

void check_action_proc_table()
{
    for (int16 i = 0; i < number_of_action_procs; ++i) {
        // Starting at i + 1 compares each pair once and keeps a row from matching itself.
        for (int16 j = int16(i + 1); j < number_of_action_procs; ++j) {
            if (action_proc_table[i].code == action_proc_table[j].code) {
                report_error(error_assertion, source_file, __LINE__, "duplicate action tag '%s'",
                             tag_to_string(action_proc_table[i].code));
                break;
            }
        }
    }
}

// A missing action, one without a type and one whose type has no row all return 0 and keep their
// flags. Otherwise the procedure's result bits are passed on unchanged.
int16 execute_map_action(int16 index)
{
    map_action *a = get_map_action(index);
    if (!a || a->type == uint32(NONE))
        return 0;
    const action_proc procedure = find_action_proc(a->type);
    if (!procedure)
        return 0;
    const int16 result = procedure(index);
    // The record is looked up again instead of reusing the pointer from before the call, so an
    // action that no longer exists after its procedure has run is left alone. Clearing comes last
    // so that the procedure can still read both flags.
    if ((a = get_map_action(index)))
        a->flags &= ~uint32(_map_action_succeeded | _map_action_activated_since_execution);
    return result;
}

// With NONE as source the new action gets a default name; with a real source the name is left as
// copy_map_action made it. A failed copy returns NONE, which callers must check.
int16 new_map_action(int16 source)
{
    const int16 index = copy_map_action(source);
    if (index != NONE && source == NONE)
        set_map_action_name(index, "new action");
    return index;
}

// Leaves the view untouched when the index has no action, so the caller must not read it without
// knowing that the action exists.
void get_map_action_editor_fields(int16 index, map_action_editor_view *view)
{
    const map_action *a = get_map_action(index);
    if (!a)
        return;
    view->deactivation_condition = a->deactivation_condition;
    view->only_once = a->flags & _map_action_only_once ? 1 : 0;
    view->initially_active = a->flags & _map_action_initially_active ? 1 : 0;
    view->no_delay_on_activation = a->flags & _map_action_no_delay_on_activation ? 1 : 0;
    view->no_delay_on_rescheduling = a->flags & _map_action_no_delay_on_rescheduling ? 1 : 0;
    std::snprintf(view->name, sizeof view->name, "%s", get_map_action_name(index));
    std::snprintf(view->type, sizeof view->type, "%s", a->type == uint32(NONE) ? "" : tag_to_string(a->type));
    // Delays are kept in ticks, 30 to a second. A delay of 45 with a random part of 30 shows as
    // 1.50 and 2.50: the second text is the sum, not the random part. Adding as doubles keeps two
    // large values from overflowing.
    std::snprintf(view->delay, sizeof view->delay, "%3.2f", double(a->delay) / 30.0);
    std::snprintf(view->delay_plus_random, sizeof view->delay_plus_random, "%3.2f",
                  (double(a->delay) + double(a->random_delay)) / 30.0);
}

void set_map_action_editor_fields(int16 index, const map_action_editor_view *view)
{
    if (!get_map_action(index))
        return;
    set_map_action_name(index, view->name);
    // Fetched only after the name has been set, so no record pointer is held across that call.
    map_action *a = get_map_action(index);
    a->deactivation_condition = pin<int16>(view->deactivation_condition, 0, 4);
    // Any nonzero view value sets the flag, and the other bits of the record's flags are kept.
    const auto set_flag = [a](uint32 on, uint32 flag) { a->flags = on ? a->flags | flag : a->flags & ~flag; };
    set_flag(view->only_once, _map_action_only_once);
    set_flag(view->initially_active, _map_action_initially_active);
    set_flag(view->no_delay_on_activation, _map_action_no_delay_on_activation);
    set_flag(view->no_delay_on_rescheduling, _map_action_no_delay_on_rescheduling);
    char type[256];
    std::snprintf(type, sizeof type, "%s", view->type);
    // The codes in the table are lower case, so a type typed as "GUAR" must be lowered to be
    // found. The cast to uint8 matters because tolower is undefined for negative char values.
    for (char *c = type; *c; ++c)
        *c = char(std::tolower(uint8(*c)));
    a->type = name_to_tag(type);
    // Out-of-range texts are held to the field's range rather than wrapped.
    const double delay = pin(std::strtod(view->delay, nullptr) * 30.0, -2147483648.0, 2147483647.0);
    const double total = pin(std::strtod(view->delay_plus_random, nullptr) * 30.0, -2147483648.0, 2147483647.0);
    a->delay = int32(delay);
    // The view holds the total, so the random part is the difference: 1.50 and 2.50 give 45 and 75
    // ticks, hence 30. The wrapping subtraction stays defined even when the two values lie at
    // opposite ends of the range.
    a->random_delay = wrap_sub(int32(total), a->delay);
}

// Calls the procedure once for each slot below high_water, with an empty line for a free slot, so
// the position of a line equals the action's index. The return value is the number of lines sent.
int16 list_map_actions(map_action_line_procedure procedure, void *data)
{
    const data_array *array = get_map_action_array();
    for (int16 i = 0; i < array->high_water; ++i) {
        const map_action *a = get_map_action(i);
        char line[512] = "";
        if (a) {
            if (a->flags & _map_action_initially_active) {
                // The mark takes the place of the indentation, so an initially active action
                // starts at the left whatever its indent.
                std::strcat(line, "\xA5");
            } else if (a->indent >= 0) {
                // An indent of 0 gives one pair of spaces, 2 gives three pairs, and 5 or more
                // gives six, which bounds the space used in the line. A negative indent gives
                // none.
                for (int16 r = 0; r < min_of<int16>(a->indent, 5) + 1; ++r)
                    std::strcat(line, "  ");
            }
            if (a->type != uint32(NONE)) {
                std::strcat(line, tag_to_string(a->type));
                std::strcat(line, ".");
                // Runs before the name is appended, so only the type is raised to upper case and
                // the name keeps its own spelling.
                for (char *c = line; *c; ++c)
                    *c = char(std::toupper(uint8(*c)));
            }
            const size_t length = std::strlen(line);
            std::snprintf(line + length, sizeof line - length, "%s", get_map_action_name(i));
        }
        procedure(data, line);
    }
    return array->high_water;
}

// Sends one text per element, numbered from 1 where a number is shown, except that a string
// parameter is sent whole as one text. The return value is the number of texts sent, and 0 also
// stands for a parameter that was not found.
int16 describe_action_parameter(int16 index, int16 k, parameter_text_procedure procedure, void *data)
{
    const map_action_parameter *h = locate_action_parameter(index, k);
    if (!h)
        return 0;
    const uint8 *elements = reinterpret_cast<const uint8 *>(h) + map_action_parameter_header_size;
    const int16 type = h->type, count = h->count;
    const char *name = tag_to_string(h->name);
    char name_copy[8];
    // A copy of its own keeps the name valid through the later tag_to_string calls in the loop.
    std::snprintf(name_copy, sizeof name_copy, "%s", name);
    if (type == _parameter_string) {
        char text[4096];
        // For a string the count is its length in bytes. At most 4095 are copied, which leaves
        // room for the terminator; a string of 5000 bytes is cut to 4095.
        const int32 n = min_of<int32>(count, int32(sizeof text) - 1);
        std::memcpy(text, elements, size_t(n));
        text[n] = 0;
        procedure(name_copy, data, text);
        return 1;
    }
    const int16 width = get_map_action_parameter_type_info(type)->element_size;
    for (int16 j = 0; j < count; ++j) {
        const uint8 *e = elements + j * width;
        char text[256];
        int16 v16;
        int32 v32[4];
        std::memcpy(&v16, e, 2 <= width ? 2 : 1);
        // Elements are packed width bytes apart behind the header, so they are copied out rather
        // than read through a cast pointer that might be misaligned. The limit of 16 bytes is the
        // size of v32, enough for the four values of a rectangle.
        std::memcpy(v32, e, size_t(min_of<int16>(width, 16)));
        switch (type) {
        case _parameter_flag: std::snprintf(text, sizeof text, "%s", *e ? "true" : "false"); break;
        case _parameter_monster_identifier: {
            const marker_data *m = find_marker(_marker_unit, v16);
            // The marker may be missing, hence the test before its difficulty is read; the pin
            // keeps a stray difficulty inside difficulty_notes.
            std::snprintf(text, sizeof text, "#%d %s %s", j + 1, marker_definition_name(m),
                          m ? difficulty_notes[pin<int16>(m->minimum_difficulty, 0, 4)] : "");
            break;
        }
        case _parameter_action_identifier: {
            // The parameter stores an action's identifier, not its index, so it has to be resolved
            // first; an identifier that no longer resolves is shown as deleted.
            const int16 action = find_map_action(v16);
            std::snprintf(text, sizeof text, "%s", action == NONE ? "<deleted action>" : get_map_action_name(action));
            break;
        }
        // A full turn is 65536. The cast to uint16 keeps the upper half of the circle positive, so
        // 0xC000 prints as 270.00 and not as -90.00.
        case _parameter_angle: std::snprintf(text, sizeof text, "%3.2f", double(uint16(v16)) * 360.0 / 65536.0); break;
        case _parameter_integer: std::snprintf(text, sizeof text, "%d", int(v32[0])); break;
        case _parameter_world_distance: std::snprintf(text, sizeof text, "%3.3f", cells(v32[0])); break;
        case _parameter_field_name: std::snprintf(text, sizeof text, "%s", tag_to_string(uint32(v32[0]))); break;
        case _parameter_fixed: std::snprintf(text, sizeof text, "%3.5f", double(v32[0]) / 65536.0 + 0.000005); break;
        case _parameter_projectile_group:
        case _parameter_string_list:
        case _parameter_sound:
        case _parameter_projectile: {
            // Indexed by the distance from _parameter_projectile_group, so the four parameter
            // types must stay consecutive and in this order: projectile group, string list, sound,
            // projectile.
            static const tag groups[] = {four_cc("prgr"), four_cc("stli"), four_cc("soun"), four_cc("proj")};
            if (v32[0] == NONE) {
                std::snprintf(text, sizeof text, "<none>");
            } else {
                const uint32 id = find_tag(groups[type - _parameter_projectile_group], uint32(v32[0]));
                std::snprintf(text, sizeof text, "%s", id == uint32(NONE) ? "<invalid>" : get_tag_name(id));
            }
            break;
        }
        case _parameter_world_point2d:
            std::snprintf(text, sizeof text, "#%d (%3.3f,%3.3f)", j + 1, cells(v32[0]), cells(v32[1]));
            break;
        case _parameter_world_rectangle2d:
            std::snprintf(text, sizeof text, "(%3.3f,%3.3f,%3.3f,%3.3f)", cells(v32[0]), cells(v32[1]), cells(v32[2]),
                          cells(v32[3]));
            break;
        case _parameter_world_point3d:
            std::snprintf(text, sizeof text, "#%d (%3.3f,%3.3f,%3.3f)", j + 1, cells(v32[0]), cells(v32[1]),
                          cells(v32[2]));
            break;
        default: {
            // Types without a case of their own are taken as marker identifiers, and the type's
            // info tells which kind of marker to search. A new parameter type that is not a marker
            // therefore needs its own case above.
            const int16 kind = get_map_action_parameter_type_info(type)->marker_kind;
            std::snprintf(text, sizeof text, "#%d %s", j + 1, marker_definition_name(find_marker(kind, v16)));
            break;
        }
        }
        procedure(name_copy, data, text);
    }
    return count;
}

// Mode 0 turns debugging on, 1 turns it off and 2 toggles it; other modes change nothing. The
// accessor returns a const pointer, so the const is cast away to write the shared globals.
void set_map_action_debugging(int16 mode)
{
    map_action_globals *g = const_cast<map_action_globals *>(get_map_action_globals());
    if (mode == 0)
        g->debugging = 1;
    else if (mode == 1)
        g->debugging = 0;
    else if (mode == 2)
        g->debugging = !g->debugging;
}

} // namespace vask
