// The selection, the numbered groups, the body marks and the game view's pointer
// states. Runs on the main thread inside the dispatch of input actions; the world
// changes only through the commands of game_view_orders.cpp, so nothing here draws
// the game's random numbers or is read by the simulation.
#include "interface/selection.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/game_view_orders.h"
#include "interface/screen_text.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_objects.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/monster_attacks.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/visibility.h"
#include "simulation/players.h"
#include "shell/new_game_parameters.h"
#include "simulation/unit_definitions.h"
#include "tag_files/string_definitions.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// Holds the units the player has picked, and the state that hangs on them, in one record that is
// allocated once, wiped for each new map and put to rest between maps by making the pointer state
// inactive. Selecting, recalling and pruning all go through change_group_member, which for the
// live selection also keeps the body marks in step and drops the waypoints. Groups store monster
// indices, so a removed monster has to be taken out of them; identifiers are used when a numbered
// group is sent or restored. The camera, name, picture and icon functions read the result, and
// selection_changed reports once that it has altered.
selection_globals *globals = nullptr;
// The body update_hover_highlight marked last, with its identifier in the next variable. Both live
// outside the record, so wiping the record does not reset them and each reset has to do so itself.
int16 hovered_object = NONE;
int16 hovered_identifier = NONE;

constexpr uint32 all_marks = _body_selected_mark | _body_targeted_mark | _body_highlighted_mark;
// The object kind whose owner field is used here as a monster index; other kinds are skipped
// before owner is read.
constexpr uint32 unit_body_kind = 2;
constexpr int16 uncommandable_class = 5;
// Tested in two places: monster_may_enter_groups refuses such units, and find_nearby_monsters can
// filter on it through flag and flag_test.
constexpr uint32 definition_flag_never_grouped = 0x80000;

bool function_held(const input_action *action, int16 function) { return test_input_action_bit(action, function); }

object_data *monster_body(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? get_object_data(m->body) : nullptr;
}

const monster_definition *definition_of(const monster_data *m) { return m ? get_monster_definition(m->definition) : nullptr; }

bool is_playback() { return get_game_data()->game_type == _game_type_playback; }

// Sets or clears one mark and leaves the body's other flag bits alone; a monster without a body is
// passed over.
void set_body_mark(int16 monster, uint32 mark, bool on)
{
    if (object_data *body = monster_body(monster))
        body->flags = on ? body->flags | mark : body->flags & ~mark;
}

// The body of a unit by object index and identifier: a reused slot is left alone.
object_data *object_by_identifier(int16 object, int16 identifier)
{
    object_data *o = get_object_data(object);
    return o && o->identifier == uint16(identifier) ? o : nullptr;
}

// Walks the slots up to the array's high-water mark and skips those without a monster. The
// procedure is a plain function pointer, so a lambda given here cannot capture and gets its state
// through data.
void for_each_monster(void (*procedure)(int16 index, monster_data *monster, void *data), void *data)
{
    const data_array *array = get_monster_array();
    for (int16 i = 0; i < array->high_water; ++i)
        if (monster_data *m = get_monster_data(i))
            procedure(i, m, data);
}

// The frame's screen items (path and turn markers) start again.
void reset_screen_items() { reset_screen_item_queue(1); }

} // namespace

selection_globals *get_selection_globals() { return globals; }
// Returns an address inside the record, so the record must be allocated; the two getters below
// also answer without one.
const selection_group *get_selection() { return &globals->selection; }
int16 get_selection_mouse_state() { return globals ? globals->mouse_state : int16(_mouse_inactive); }
int16 get_selection_command_mode() { return globals ? globals->command_mode : int16(_mode_none); }

void initialize_selection()
{
    // The early return on a second call also keeps the removal hook from being registered twice.
    // If the allocation fails the pointer stays null and no hook is added.
    if (globals)
        return;
    globals = static_cast<selection_globals *>(allocate_memory(sizeof(selection_globals)));
    if (!globals) {
        report_error(error_out_of_memory, __FILE__, __LINE__, "unable to allocate %d bytes for selection globals",
                     int(sizeof(selection_globals)));
        return;
    }
    std::memset(globals, 0, sizeof(*globals));
    globals->mouse_state = _mouse_inactive;
    globals->command_mode = _mode_none;
    add_monster_removal_hook(selection_monster_removed);
}

// Wiping the record also empties the numbered groups, so a saved game's groups must be put back
// with set_selection_group after this call, not before.
void initialize_selection_for_new_map()
{
    if (!globals)
        return;
    reset_player_formations();
    std::memset(globals, 0, sizeof(*globals));
    globals->mouse_state = _mouse_idle;
    globals->command_mode = _mode_none;
    // Zero is a valid monster or group index, so after the wipe the fields that mean "nothing" by
    // NONE have to be set one by one.
    globals->pending_single_selection = NONE;
    globals->typed_group = NONE;
    globals->last_attack_target = NONE;
    globals->highlighted_object = NONE;
    globals->highlighted_object_identifier = NONE;
    globals->last_chosen_unit = NONE;
    globals->still_counter = NONE;
    globals->hint_list = load_string_list(four_cc("insm"));
    globals->caption_list = load_string_list(four_cc("insp"));
    set_selection_command_mode(_mode_none);
    globals->current_formation = get_default_formation();
    globals->last_click_kind = NONE;
    globals->last_hover_time = 0;
    hovered_object = hovered_identifier = NONE;
}

// The record stays allocated for the next map. The inactive state is what makes the removal
// functions below return early, and it makes a second call here do nothing.
void dispose_selection_for_map()
{
    if (!globals || globals->mouse_state == _mouse_inactive)
        return;
    clear_player_formations_flag();
    globals->mouse_state = _mouse_inactive;
}

// ---- Groups.

bool monster_may_enter_groups(int16 monster)
{
    // A monster without a record or definition is refused as well. Since change_group_member asks
    // this before removing too, a unit must be taken out of its groups while its record can still
    // be read.
    const monster_definition *d = definition_of(get_monster_data(monster));
    return d && d->monster_class != uncommandable_class && !(d->flags & definition_flag_never_grouped);
}

int16 find_in_group(const selection_group *group, int16 monster)
{
    for (int16 i = 0; i < group->count; ++i)
        if (group->monsters[i] == monster)
            return i;
    return NONE;
}

int16 find_in_selection(int16 monster) { return find_in_group(&globals->selection, monster); }

// The single gate for membership. Toggle adds an absent unit and removes a present one; adding a
// present unit or removing an absent one changes nothing and leaves the changed flag alone. A unit
// is therefore never listed twice, which the size comparison in find_group_matching_selection
// relies on.
void change_group_member(selection_group *group, int16 monster, int16 mode)
{
    if (!monster_may_enter_groups(monster))
        return;
    const int16 at = find_in_group(group, monster);
    const bool add = at == NONE && (mode == _group_add || mode == _group_toggle);
    const bool remove = at != NONE && (mode == _group_remove || mode == _group_toggle);
    if (!add && !remove)
        return;
    group->flags |= _group_changed;
    if (add) {
        if (group->count >= maximum_group_units)
            return;
        group->monsters[group->count++] = monster;
    } else {
        // Closes the gap and keeps the order of the rest: with 5 units and the one at index 1
        // leaving, 5 - 1 - 1 = 3 entries move down.
        std::memmove(&group->monsters[at], &group->monsters[at + 1], sizeof(int16) * size_t(group->count - at - 1));
        --group->count;
    }
    // Only the live selection shows on the bodies; numbered groups and the other lists change
    // without touching a mark. The waypoints gathered so far belonged to the old set of units, so
    // they are dropped.
    if (group == &globals->selection) {
        set_body_mark(monster, _body_selected_mark, add);
        globals->waypoint_count = 0;
        reset_screen_items();
    }
}

// Applies the mode to each source unit in turn. With toggle the destination is normally cleared
// first, so that every unit is added; units already present would be taken out instead.
void merge_group(selection_group *destination, const selection_group *source, int16 mode)
{
    // A copy: the source may be the destination's own record.
    const selection_group from = *source;
    for (int16 i = 0; i < from.count; ++i)
        change_group_member(destination, from.monsters[i], mode);
}

void clear_hover() { hovered_object = hovered_identifier = NONE; }

void clear_selection()
{
    selection_group &s = globals->selection;
    // Taking the last unit each time means nothing has to be moved down, and going through
    // change_group_member clears each selected mark.
    while (s.count > 0)
        change_group_member(&s, s.monsters[s.count - 1], _group_remove);
    s.count = 0;
    // Assigned rather than or-ed, so the foreign flag goes too. The changed flag is set even if
    // the selection was already empty, which makes selection_changed report it.
    s.flags = _group_changed;
    // Covers every monster's body, not just the former members, so target and highlight marks left
    // on other units go as well. The hover pair is reset after it because its mark has just been
    // wiped.
    for_each_monster([](int16, monster_data *m, void *) {
        if (object_data *body = get_object_data(m->body))
            body->flags &= ~all_marks;
    }, nullptr);
    clear_hover();
    set_selection_command_mode(_mode_none);
}

void select_single_monster(int16 monster)
{
    clear_selection();
    // Toggle acts as add here because the selection was emptied just above. A unit that may not
    // enter groups leaves the selection empty.
    change_group_member(&globals->selection, monster, _group_toggle);
    play_order_response(&monster, 1, _response_selection);
}

// Takes the unit out of the selection and of each temporary list that is in use at the moment. The
// numbered groups are left alone; selection_monster_removed handles those for a monster that is
// gone.
void remove_monster_from_selection(int16 monster)
{
    if (!globals || globals->mouse_state == _mouse_inactive)
        return;
    change_group_member(&globals->selection, monster, _group_remove);
    // A command mode waits for a target for the selected units, so it ends when the last of them
    // goes.
    if (globals->selection.count == 0 && globals->command_mode != _mode_none)
        set_selection_command_mode(_mode_none);
    // The units held at the start of a box drag are kept apart in box_base; without this the
    // removed unit would stay in that list.
    if (globals->mouse_state == _mouse_box_drag)
        change_group_member(&globals->box_base, monster, _group_remove);
    if (globals->target_highlight_countdown)
        change_group_member(&globals->highlighted_targets, monster, _group_remove);
    if (globals->pending_single_selection == monster)
        globals->pending_single_selection = NONE;
    // The remembered click is either an attack (0), with its group and target, or a chosen unit
    // (1). Losing the target or the chosen unit forgets the click; losing an attacker only
    // shortens its group.
    if (globals->last_click_kind == 0) {
        change_group_member(&globals->last_attack_group, monster, _group_remove);
        if (globals->last_attack_target == monster)
            globals->last_click_kind = NONE;
    } else if (globals->last_click_kind == 1 && globals->last_chosen_unit == monster) {
        globals->last_click_kind = NONE;
    }
}

void selection_monster_removed(int16 monster, int16)
{
    if (!globals || globals->mouse_state == _mouse_inactive)
        return;
    remove_monster_from_selection(monster);
    // These lists hold bare indices, so an entry left behind would be read as whatever monster
    // takes that slot later.
    for (selection_group &g : globals->numbered_groups)
        change_group_member(&g, monster, _group_remove);
}

void selection_monster_changed(int16) {}

// Restores one numbered group from identifiers, the reverse of the conversion in
// store_numbered_group. The count is clamped to the group's capacity, and a count of zero or less
// leaves the group empty without reading the identifiers. A group number out of range is ignored.
void set_selection_group(int16 group, int16 count, const int16 *identifiers)
{
    if (!globals || group < 0 || group >= number_of_numbered_groups)
        return;
    selection_group &g = globals->numbered_groups[group];
    g.count = 0;
    g.flags = 0;
    const int16 n = std::clamp<int16>(count, 0, maximum_group_units);
    g.count = n ? monster_identifiers_to_indices(identifiers, g.monsters, n) : int16(0);
}

void get_selected_monster_name(char *buffer, int32 size)
{
    const selection_group &s = globals->selection;
    std::snprintf(buffer, size_t(size), "%s", s.count == 1 ? get_monster_name(s.monsters[0]) : "");
}

// Writes texts such as "3 X, 2 Y": one entry for each definition present, in definition order
// rather than selection order. An empty selection gives an empty string.
void get_selection_description_counts(char *buffer, int32 size)
{
    buffer[0] = 0;
    const selection_group &s = globals->selection;
    const int16 definitions = int16(get_monster_definitions()->count);
    int32 used = 0;
    for (int16 d = 0; d < definitions; ++d) {
        int16 c = 0;
        for (int16 i = 0; i < s.count; ++i) {
            const monster_data *m = get_monster_data(s.monsters[i]);
            c += m && m->definition == d;
        }
        if (!c)
            continue;
        const int written = std::snprintf(buffer + used, size_t(size - used), "%s%d %s", used ? ", " : "", c,
                                          monster_definition_name(d, c));
        // snprintf returns the length it needed, so a result reaching size means this entry was
        // cut short. Stopping here keeps size - used positive for the next call.
        if (written < 0 || used + written >= size)
            break;
        used += written;
    }
}

void get_selection_description(char *buffer, int32 size)
{
    // The status bar's static texts hold 255 characters.
    const int32 limit = std::min(size, maximum_selection_text + 1);
    buffer[0] = 0;
    const selection_group &s = globals->selection;
    if (s.count != 1) {
        get_selection_description_counts(buffer, limit);
        return;
    }
    const monster_data *m = get_monster_data(s.monsters[0]);
    if (!m)
        return;
    const game_data_record &game = *get_game_data();
    const player_data *owner = get_player_data(m->player);
    // A name is added only for another player's unit, and not when option bit 0x80 is set and the
    // unit's team is 1 or 2.
    const bool named = m->player != local_player_index && owner &&
                       !((game.options & 0x80) && (m->team == 1 || m->team == 2));
    if (named)
        std::snprintf(buffer, size_t(limit), "(%s) %.*s", monster_definition_name(m->definition, 1),
                      int(sizeof(owner->appearance.name)), owner->appearance.name);
    else
        std::snprintf(buffer, size_t(limit), "(%s)", monster_definition_name(m->definition, 1));
}

void get_selection_names(char *buffer, int32 size)
{
    const int32 limit = std::min(size, maximum_selection_text + 1);
    buffer[0] = 0;
    const selection_group &s = globals->selection;
    int32 used = 0;
    for (int16 i = 0; i < s.count && used + 1 < limit; ++i) {
        const char *name = get_monster_name(s.monsters[i]);
        if (!name[0])
            continue;
        const int written = std::snprintf(buffer + used, size_t(limit - used), "%s%s", used ? ", " : "", name);
        // Clamped because snprintf reports the full length even when it cuts the text: with a
        // limit of 256, 250 used and 20 needed, used becomes 255 and the loop ends.
        used = std::min(limit - 1, used + std::max(written, 0));
    }
    // The closing full stop needs room for itself and the NUL, so a list that filled the buffer
    // goes without one.
    if (used > 0 && used + 1 < limit) {
        buffer[used++] = '.';
        buffer[used] = 0;
    }
}

// Copies the selection into group n, shows a brief caption with the unit's name or the counts, and
// sends the group as a command. A foreign selection is refused, so a numbered group cannot be made
// from one.
void store_numbered_group(int16 n)
{
    if (n < 0 || n >= number_of_numbered_groups || (globals->selection.flags & _group_foreign))
        return;
    char text[256];
    if (globals->selection.count == 1)
        get_selected_monster_name(text, sizeof(text));
    else
        get_selection_description_counts(text, sizeof(text));
    display_caption(get_string_from_list(globals->caption_list, 0), text, 15);
    globals->numbered_groups[n] = globals->selection;
    const selection_group &g = globals->numbered_groups[n];
    int16 identifiers[maximum_group_units];
    // Indices are translated to identifiers before sending, the form set_selection_group takes
    // when it restores a group.
    monster_indices_to_identifiers(g.monsters, identifiers, g.count);
    uint16 wire[maximum_group_units];
    for (int16 i = 0; i < g.count; ++i)
        wire[i] = uint16(identifiers[i]);
    // The group number goes high byte first in the last two bytes: group 3 gives 0, 0, 0, 3.
    const uint8 payload[4] = {0, 0, uint8(uint16(n) >> 8), uint8(n)};
    send_selection_command(payload, g.count, wire);
}

void recall_numbered_group(int16 n)
{
    if (n < 0 || n >= number_of_numbered_groups)
        return;
    clear_selection();
    merge_group(&globals->selection, &globals->numbered_groups[n], _group_toggle);
}

// Looks for a numbered group that contains every selected unit. With any_size the group may hold
// more; without it the counts must agree too, which makes the two sets equal. An empty or foreign
// selection matches nothing.
int16 find_group_matching_selection(bool any_size)
{
    const selection_group &s = globals->selection;
    if (s.count == 0 || (s.flags & _group_foreign))
        return NONE;
    const int16 last = globals->last_group_found;
    // The search begins just after the group found last and comes to that one last, so when
    // several groups match, repeated calls take turns among them.
    for (int16 step = 1; step <= number_of_numbered_groups; ++step) {
        const int16 g = int16((last + step) % number_of_numbered_groups);
        const selection_group &group = globals->numbered_groups[g];
        if (!any_size && group.count != s.count)
            continue;
        bool all = true;
        for (int16 i = 0; i < s.count && all; ++i)
            all = find_in_group(&group, s.monsters[i]) != NONE;
        if (all) {
            globals->last_group_found = g;
            return g;
        }
    }
    return NONE;
}

// Moves from the matching group to the next one that has units, or to the previous one while the
// shift modifier is held. With no match it goes to group 0, even if that is empty.
void cycle_numbered_group(const input_action *action)
{
    const int16 found = find_group_matching_selection(true);
    int16 g = 0;
    if (found != NONE) {
        const int16 step = function_held(action, _function_shift_modifier) ? -1 : 1;
        g = found;
        do {
            // The number of groups is added so that stepping back from 0 gives the last group
            // rather than a negative index. The loop stops at the starting group when all the
            // others are empty.
            g = int16((g + step + number_of_numbered_groups) % number_of_numbered_groups);
        } while (g != found && globals->numbered_groups[g].count == 0);
    }
    clear_selection();
    merge_group(&globals->selection, &globals->numbered_groups[g], _group_toggle);
    center_camera_on_selection();
}

// Needs an exact match, so a selection that is only part of a numbered group deletes nothing.
void delete_group_matching_selection()
{
    const int16 g = find_group_matching_selection(false);
    if (g == NONE)
        return;
    globals->numbered_groups[g].count = 0;
    clear_selection();
}

void center_camera_on_group(const selection_group *group)
{
    // The sums are 64-bit so that adding many positions cannot overflow before the division. Units
    // without a body are left out of the average, and if none has one the camera stays put.
    int64 x = 0, y = 0;
    int16 n = 0;
    for (int16 i = 0; i < group->count; ++i)
        if (const object_data *body = monster_body(group->monsters[i])) {
            x += body->position.x;
            y += body->position.y;
            ++n;
        }
    if (!n)
        return;
    observer_location location;
    // The current location is read first so that only x and y change and its other fields go back
    // as they were.
    get_observer_location(&location);
    location.x = int32(x / n);
    location.y = int32(y / n);
    move_observer_to_point(&location);
}

void center_camera_on_selection() { center_camera_on_group(&globals->selection); }

void select_all_visible_units()
{
    if (is_playback())
        return;
    pick_request pick;
    // The rectangle spans the whole 16-bit coordinate range, so it covers the entire view whatever
    // its size.
    initialize_rectangle_pick(&pick, -32768, -32768, 32767, 32767, _pick_object);
    int16 candidates[maximum_group_units];
    int16 count = 0;
    bool any_new = false;
    while (count < maximum_group_units && find_next_pick_hit(&pick)) {
        const object_data *o = get_object_data(pick.object);
        if (!o || o->kind != unit_body_kind)
            continue;
        const monster_data *m = get_monster_data(o->owner);
        // A unit that never enters a group is no candidate: counted, it would keep the
        // key's second press from clearing the selection.
        if (!m || m->player != local_player_index || (m->flags & _monster_not_commandable) ||
            !monster_may_enter_groups(o->owner))
            continue;
        if (find_in_group(&globals->selection, o->owner) == NONE)
            any_new = true;
        candidates[count++] = o->owner;
    }
    clear_selection();
    // If every candidate was already selected nothing is added back, which is how a second press
    // clears the selection. The comparison with the old selection must be finished before
    // clear_selection empties it.
    if (any_new)
        for (int16 i = 0; i < count; ++i)
            change_group_member(&globals->selection, candidates[i], _group_toggle);
}

// Spreads outward from the first unit: each unit found joins the list and later serves as a centre
// itself, so a chain of units is followed well beyond one radius. For each property a test of 0
// demands equality and 1 demands difference; team test 2 leaves out allied teams, and -1 switches
// a test off. The first unit is listed without being tested.
int16 find_nearby_monsters(int16 first, int16 *list, int16 maximum, int16 radius, int16 player, int16 player_test,
                           int16 team, int16 team_test, int16 kind, int16 kind_test, int16 flag, int16 flag_test)
{
    if (maximum < 1)
        return 0;
    list[0] = first;
    int16 count = 1;
    const int32 width = get_simulation_world_hooks().map_width();
    const int32 height = get_simulation_world_hooks().map_height();
    const int32 side = 2 * int32(radius) + 1;
    for (int16 at = 0; at < count; ++at) {
        const object_data *body = monster_body(list[at]);
        if (!body)
            continue;
        // The square is moved inside the map; on a map narrower than the square it
        // starts at 0 and is cut at the map's edge.
        const int32 x0 = std::max(0, std::min((body->position.x >> 9) - radius, width - side));
        const int32 y0 = std::max(0, std::min((body->position.y >> 9) - radius, height - side));
        const int32 x1 = std::min(x0 + side, width), y1 = std::min(y0 + side, height);
        for (int32 y = y0; y < y1; ++y)
            for (int32 x = x0; x < x1; ++x)
                for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                    const object_data *object = get_object_data(o);
                    if (!object)
                        break;
                    // Advanced before the filters so that each continue below moves on to the next
                    // object in the cell.
                    o = object->next_in_cell;
                    if ((object->flags & 0x200) || object->kind != unit_body_kind)
                        continue;
                    const int16 u = object->owner;
                    const monster_data *m = get_monster_data(u);
                    const monster_definition *d = definition_of(m);
                    if (!m || !d)
                        continue;
                    if ((player_test == 0 && m->player != player) || (player_test == 1 && m->player == player))
                        continue;
                    if ((team_test == 0 && m->team != team) || (team_test == 1 && m->team == team) ||
                        (team_test == 2 && teams_are_allied(team, m->team)))
                        continue;
                    if ((kind_test == 0 && d->collection != kind) || (kind_test == 1 && d->collection == kind))
                        continue;
                    const int16 has_flag = (d->flags & definition_flag_never_grouped) ? 1 : 0;
                    if ((flag_test == 0 && has_flag != flag) || (flag_test == 1 && has_flag == flag))
                        continue;
                    bool listed = false;
                    // The duplicate check also ends the spread: overlapping squares meet the same
                    // units again, and without it the list would fill with repeats.
                    for (int16 i = 0; i < count && !listed; ++i)
                        listed = list[i] == u;
                    if (!listed && count < maximum)
                        list[count++] = u;
                }
    }
    return count;
}

void select_similar_nearby(int16 monster, bool additive)
{
    const monster_data *m = get_monster_data(monster);
    const monster_definition *d = definition_of(m);
    if (!m || !d)
        return;
    int16 list[maximum_group_units];
    // Radius 4, same player and same collection; the team and flag tests are switched off with -1.
    int16 count = find_nearby_monsters(monster, list, maximum_group_units, 4, m->player, 0, 0, -1, d->collection, 0, 0, -1);
    count = remove_monsters_with_flags(list, count, _monster_not_commandable);
    bool all_selected = true;
    for (int16 i = 0; i < count && all_selected; ++i)
        all_selected = find_in_selection(list[i]) != NONE;
    // When the whole cluster is selected already, the action narrows instead: additive toggles
    // just the given unit, otherwise that unit alone stays selected.
    if (all_selected) {
        if (additive) {
            change_group_member(&globals->selection, monster, _group_toggle);
        } else {
            clear_selection();
            change_group_member(&globals->selection, monster, _group_add);
        }
        return;
    }
    if (!additive)
        clear_selection();
    for (int16 i = 0; i < count; ++i)
        if (find_in_selection(list[i]) == NONE)
            change_group_member(&globals->selection, list[i], _group_add);
}

// Applies only to a group with the foreign flag. Each of its units stays only while it has a body,
// without flag 0x80, standing in a cell now marked as seen.
void prune_invisible_from_group(selection_group *group)
{
    if (!(group->flags & _group_foreign))
        return;
    // Removed one at a time: each removal moves the rest down.
    for (int16 i = group->count - 1; i >= 0; --i) {
        const object_data *body = monster_body(group->monsters[i]);
        if (!body || (body->flags & 0x80) ||
            !(cell_visibility(front_visibility_buffer, body->position.x >> 9, body->position.y >> 9) & _cell_seen))
            change_group_member(group, group->monsters[i], _group_remove);
    }
}

bool get_drag_rectangle(int16 *left, int16 *top, int16 *right, int16 *bottom)
{
    if (!globals || globals->mouse_state != _mouse_box_drag)
        return false;
    *left = globals->drag_left;
    *top = globals->drag_top;
    *right = globals->drag_right;
    *bottom = globals->drag_bottom;
    return true;
}

void mark_local_team_monsters(bool on)
{
    struct mark { bool on; } data{on};
    // Switching on also clears the highlight from the other teams' bodies, so the result does not
    // depend on what was marked before; switching off clears it from all.
    for_each_monster([](int16, monster_data *m, void *p) {
        object_data *body = get_object_data(m->body);
        if (!body)
            return;
        const bool set = static_cast<mark *>(p)->on && m->team == local_team_index;
        body->flags = set ? body->flags | _body_highlighted_mark : body->flags & ~_body_highlighted_mark;
    }, &data);
}

void update_hover_highlight(const input_action *action)
{
    const uint32 now = machine_tick_count();
    // The pick runs at most once in 250 ticks of the machine counter. Unsigned subtraction keeps
    // the interval right when the counter wraps.
    if (now - globals->last_hover_time <= 250)
        return;
    globals->last_hover_time = now;
    if (!get_last_render_view())
        return;
    pick_request pick;
    initialize_point_pick(&pick, action->pointer_x, action->pointer_y, _pick_object);
    int16 found = NONE, found_identifier = NONE;
    if (find_next_pick_hit(&pick) == _pick_object) {
        object_data *o = get_object_data(pick.object);
        // A selected unit does not count as hovered, so one that is selected under the pointer
        // loses its highlight at the next update.
        if (o && o->kind == unit_body_kind && !(o->flags & _body_selected_mark) && monster_may_enter_groups(o->owner)) {
            found = pick.object;
            found_identifier = int16(o->identifier);
        }
    }
    // The old mark is cleared before the new one is set, so this function keeps one hovered body
    // at a time. The identifier is compared too, because a new object may have taken the same
    // index.
    if (found == NONE || found != hovered_object || found_identifier != hovered_identifier) {
        if (object_data *previous = object_by_identifier(hovered_object, hovered_identifier))
            previous->flags &= ~_body_highlighted_mark;
        clear_hover();
    }
    if (found != NONE) {
        get_object_data(found)->flags |= _body_highlighted_mark;
        hovered_object = found;
        hovered_identifier = found_identifier;
    }
}

// Hides the selected marks and starts the countdown; the units stay in the selection, and its
// changed flag is not touched.
void start_order_blink()
{
    const selection_group &s = globals->selection;
    for (int16 i = 0; i < s.count; ++i)
        set_body_mark(s.monsters[i], _body_selected_mark, false);
    globals->order_blink_countdown = 7;
}

// Reports and clears in one go, so a second call returns false until something changes again and
// one caller should act on the answer. It covers changes of membership and changes noted on the
// selected units themselves.
bool selection_changed()
{
    if (!globals)
        return false;
    bool changed = (globals->selection.flags & _group_changed) != 0;
    globals->selection.flags &= uint16(~_group_changed);
    // Runs through all units even once a change is found, because each unit's pending changes have
    // to be cleared.
    for (int16 i = 0; i < globals->selection.count; ++i)
        if (monster_data *m = get_monster_data(globals->selection.monsters[i])) {
            changed |= m->interface_changes != 0;
            m->interface_changes = 0;
        }
    return changed;
}

} // namespace vask

namespace vask {

namespace {

// The monster definition's picture and item sequences (words 24 and 36 of 'mons').
constexpr int16 picture_sequence_slot = 8;
constexpr int16 item_sequence_slot = 14;

// Returns null unless exactly one unit is selected, which is why the icons, pips and view number
// below stay at their empty values for none or several.
const monster_data *single_selected_monster()
{
    if (!globals)
        return nullptr;
    const selection_group &s = globals->selection;
    return s.count == 1 ? get_monster_data(s.monsters[0]) : nullptr;
}

int16 definition_sequence(const monster_data *m, int16 slot)
{
    const monster_definition *d = get_monster_definition(m->definition);
    return d ? d->sequences[slot] : int16(NONE);
}

} // namespace

void get_selection_title(char *buffer, int32 size)
{
    const int32 limit = std::min(size, maximum_selection_text + 1);
    buffer[0] = 0;
    if (!globals)
        return;
    if (globals->selection.count == 1)
        get_selected_monster_name(buffer, limit);
    else
        get_selection_names(buffer, limit);
}

// Shows the kind of unit that is most numerous in the selection, taking the body of its first
// selected member.
void get_selection_picture(selection_picture *picture)
{
    *picture = {int16(NONE), int16(NONE), int16(NONE), 0};
    if (!globals)
        return;
    const selection_group &s = globals->selection;
    int16 best_unit = NONE, best_count = 0, best_monster = NONE;
    for (int16 i = 0; i < s.count; ++i) {
        const monster_data *m = get_monster_data(s.monsters[i]);
        if (!m)
            continue;
        int16 count = 0;
        for (int16 j = 0; j < s.count; ++j) {
            const monster_data *other = get_monster_data(s.monsters[j]);
            count += other && other->unit == m->unit;
        }
        // A tie goes to the lower unit number whatever the selection order: one of unit 7 and one
        // of unit 4 gives 4. Each unit counts itself, so the first valid one always beats the
        // starting count of 0.
        if (count > best_count || (count == best_count && m->unit < best_unit)) {
            best_unit = m->unit;
            best_count = count;
            best_monster = s.monsters[i];
        }
    }
    const monster_data *m = best_monster == NONE ? nullptr : get_monster_data(best_monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body)
        return;
    picture->collection = body->collection;
    picture->sequence = definition_sequence(m, picture_sequence_slot);
    // Only a single unit passes on its own colours; a mixed selection keeps the defaults. The
    // variant packs both values: 21 gives table 2 and shade 5.
    if (s.count == 1) {
        picture->color_table = int16(body->color_variant >> 3);
        picture->shade = int16(body->color_variant & 7);
    }
}

// Filled only for a single unit of the local team that has ammunition left; otherwise the icon
// keeps its empty values.
void get_selection_icon_1(selection_icon *icon)
{
    *icon = {int16(NONE), int16(NONE), 0, 0};
    const monster_data *m = single_selected_monster();
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body || int32(m->team) != local_team_index || m->ammunition <= 0)
        return;
    icon->number = m->ammunition;
    icon->collection = body->collection;
    icon->sequence = definition_sequence(m, item_sequence_slot);
    icon->variant = body->color_variant;
}

// The carried object of a single local unit. An artifact brings its own picture and charge count,
// while anything else uses the unit's item sequence and colours and leaves the number at 0.
void get_selection_icon_2(selection_icon *icon)
{
    *icon = {int16(NONE), int16(NONE), 0, 0};
    const monster_data *m = single_selected_monster();
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!body || int32(m->team) != local_team_index || m->carried_object == NONE)
        return;
    const artifact_definition *artifact = m->artifact == NONE ? nullptr : get_artifact_definition(m->artifact);
    if (artifact) {
        icon->collection = artifact->collection;
        icon->sequence = artifact->sequence;
        // Its charges left (those it will have until it is first counted).
        const object_data *held = get_object_data(m->carried_object);
        // Until the held object has a count of its own, the number comes from the artifact's
        // definition.
        icon->number = held && held->charges != uncounted_charges ? int16(held->charges) : artifact->charges;
    } else {
        icon->collection = body->collection;
        icon->sequence = definition_sequence(m, item_sequence_slot);
        icon->variant = body->color_variant;
    }
}

void get_selection_pips(int16 *count1, int16 *count2, int16 *kind)
{
    *count1 = 0;
    *count2 = 0;
    *kind = NONE;
    const monster_data *m = single_selected_monster();
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    if (!d)
        return;
    // The unit's standing: its skill and the battles it has come through.
    *count1 = monster_skill_level(globals->selection.monsters[0]);
    *count2 = int16(m->battles_survived);
    *kind = d->interface_word;
}

// The unit's variant byte: which of its kind's names it bears.
int16 get_selection_view()
{
    const monster_data *m = single_selected_monster();
    return m ? int16(m->name_index) : int16(-1);
}

} // namespace vask
