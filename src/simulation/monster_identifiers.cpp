// Monster identifiers, lists, names and removal hooks.
#include "simulation/monster_identifiers.h"

#include "cseries/errors.h"
#include "simulation/monster_damage.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/target_choice.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

namespace vask {

namespace {

// Lets the rest of the simulation name monsters by a lasting identifier and cleans up when one
// goes. List helpers turn indices into identifiers and back, or drop unwanted entries in place.
// Registered hooks hear of removals, while another routine makes the survivors give up a lost
// target and choose a new one. The built-in effect groups are shared tables that hold NONE until
// they have been resolved, and starting one before then does nothing.
monster_removal_hook removal_hooks[maximum_monster_removal_hooks];
int16 removal_hook_count = 0;

// Pairs a group's tag with its definition index, which is NONE until resolved and stays so when
// the data lacks the group.
struct builtin_group {
    tag group_tag;
    int16 definition;
};

// The local group a killed monster leaves where it fell while the game preferences'
// parental lock is on; it follows the body and belongs to the local machine alone.
constexpr tag no_body_group_tag = four_cc("nobd");
// While this is NONE, leave_no_body_group does nothing.
int16 no_body_group = NONE;

// Callers name a group by its row number, so the order matters. Rows 11 and 12 carry the same tag
// and resolve to the same definition.
builtin_group builtin_groups[number_of_builtin_projectile_groups] = {
    {four_cc("inhs"), NONE}, {four_cc("inhe"), NONE}, {four_cc("inps"), NONE}, {four_cc("inpe"), NONE},
    {four_cc("inpd"), NONE}, {four_cc("inss"), NONE}, {four_cc("inse"), NONE}, {four_cc("insi"), NONE},
    {four_cc("insd"), NONE}, {four_cc("inti"), NONE}, {four_cc("into"), NONE}, {four_cc("inte"), NONE},
    {four_cc("inte"), NONE}, {four_cc("in01"), NONE},
};

constexpr uint16 palette_single_player_form = 0x10;

} // namespace

// Output has one entry per input, so positions match; an index without a monster gives 0, which
// the reverse lookup skips.
void monster_indices_to_identifiers(const int16 *indices, int16 *identifiers, int16 count)
{
    for (int16 i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(indices[i]);
        identifiers[i] = monster ? int16(monster->identifier) : int16(0);
    }
}

// Returns how many were found, which can be fewer than count. Zero and unknown identifiers are
// left out and the rest close up, so positions need not match the input: {5, 0, 9} with no monster
// 9 gives one index.
int16 monster_identifiers_to_indices(const int16 *identifiers, int16 *indices, int16 count)
{
    // Searched up to the high-water mark: after deletions, monsters in use can lie
    // above the array's element count.
    // A free element's identifier is 0, which is never looked for: the records are
    // read in place.
    const data_array *array = get_monster_array();
    const monster_data *records = static_cast<const monster_data *>(array->data);
    int16 written = 0;
    for (int16 i = 0; i < count && records; ++i) {
        // Fresh identifiers start at 0x8000 and are negative as int16. Casting back is needed for
        // the comparison with the unsigned field to match.
        const uint16 wanted = uint16(identifiers[i]);
        if (wanted == 0)
            continue;
        for (int16 j = 0; j < array->high_water; ++j) {
            if (records[j].identifier == wanted) {
                indices[written++] = j;
                break;
            }
        }
    }
    return written;
}

// Gives the monster the lowest identifier from 0x8000 up that no other monster holds. After a
// clash the whole array is scanned again, since an element already passed may hold the next
// number. With 0x8001 at element 2 and 0x8000 at element 5, the passes reject 0x8000, then 0x8001,
// and settle on 0x8002.
void assign_fresh_monster_identifier(int16 index)
{
    monster_data *monster = get_monster_data(index);
    if (!monster)
        return;
    const data_array *array = get_monster_array();
    // Wider than the identifier so that it can go past 0xFFFF and end the loop; 16 bits would wrap
    // to 0.
    uint32 candidate = 0x8000;
    bool held = true;
    while (held && candidate <= 0xFFFF) {
        held = false;
        for (int16 j = 0; j < array->high_water; ++j) {
            const monster_data *other = get_monster_data(j);
            // The monster's own present identifier does not count as a clash.
            if (other && j != index && other->identifier == candidate) {
                held = true;
                ++candidate;
                break;
            }
        }
    }
    monster->identifier = uint16(candidate);
}

// Packs the list in place, keeping its order, and returns the new length. Entries with no monster
// go as well. Places past the returned length still hold old values and must not be read.
int16 remove_monsters_with_flags(int16 *list, int16 count, uint32 mask)
{
    int16 kept = 0;
    for (int16 i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(list[i]);
        if (monster && !(monster->flags & mask))
            list[kept++] = list[i];
    }
    return kept;
}

int16 remove_player_ordered_monsters(int16 *list, int16 count)
{
    return remove_monsters_with_flags(list, count, _monster_player_order);
}

int16 remove_removed_monsters(int16 *list, int16 count)
{
    return remove_monsters_with_flags(list, count, _monster_out_of_play);
}

// Death is recorded as an action and not as a flag, so the shared filter cannot serve here.
// Missing monsters are dropped too.
int16 remove_dead_monsters(int16 *list, int16 count)
{
    int16 kept = 0;
    for (int16 i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(list[i]);
        if (monster && monster->action != _action_stricken)
            list[kept++] = list[i];
    }
    return kept;
}

bool add_monster_removal_hook(monster_removal_hook hook)
{
    // Eight places: a ninth registration is refused, not written past the table.
    if (removal_hook_count >= maximum_monster_removal_hooks) {
        report_error(error_array_full, __FILE__, __LINE__, "couldn't add monster removal hook #%d.",
                     int(removal_hook_count));
        return false;
    }
    // Duplicates are not looked for: a hook added twice is called twice.
    removal_hooks[removal_hook_count++] = hook;
    return true;
}

void call_monster_removal_hooks(int16 monster, int16 reason)
{
    // Hooks run in the order they were added. The count is read on each turn, so a hook added
    // during the round is called in it as well.
    for (int16 i = 0; i < removal_hook_count; ++i)
        removal_hooks[i](monster, reason);
}

void clear_monster_removal_hooks_for_testing() { removal_hook_count = 0; }

// Entry 0 serves a count of one and entry 1 other counts, zero included. A list with a single
// entry uses entry 0 throughout, which avoids reading past its end.
const char *monster_definition_name(int16 definition, int16 count)
{
    const monster_definition *d = get_monster_definition(definition);
    if (!d)
        return "";
    const int16 list = d->type_names;
    return get_string_from_list(list, count == 1 || string_list_count(list) == 1 ? 0 : 1);
}

// The monster's own name wins, then its entry in the definition's individual names. With neither,
// the own name is returned, which is empty by then.
const char *get_monster_name(int16 index)
{
    const monster_data *monster = get_monster_data(index);
    if (!monster)
        return "";
    if (monster->name[0])
        return monster->name;
    const monster_definition *d = get_monster_definition(monster->definition);
    if (d && d->individual_names != NONE)
        return get_string_from_list(d->individual_names, monster->name_index);
    return monster->name;
}

// Builds a bit set: 0x2 allied, 0x4 owned by the local player, 0x1 open to the local player's
// commands. An owned monster gives 7, a teammate's gives 2, or 3 when the local player leads the
// team. An unallied or missing monster gives 0.
uint16 monster_relation_to_local_player(int16 index)
{
    const monster_data *monster = get_monster_data(index);
    if (!monster || !teams_are_allied(local_team_index, monster->team))
        return 0;
    uint16 relation = 0x2;
    if (monster->player == local_player_index)
        relation |= 0x4;
    if (monster->player == local_player_index || local_player_leads_team)
        relation |= 0x1;
    // Takes away just the command bit, so an owned monster drops from 7 to 6 and still shows as
    // owned.
    if ((monster->flags & _monster_not_commandable) || get_game_data()->game_type == _game_type_playback)
        relation &= uint16(~0x1);
    return relation;
}

void set_monster_invisibility(int16 index, bool on)
{
    monster_data *monster = get_monster_data(index);
    object_data *body = monster ? get_object_data(monster->body) : nullptr;
    if (!monster || !body)
        return;
    // Both side bits go first, so a monster that changed teams since the last call does not keep
    // the old one.
    body->flags &= ~uint32(0x10000000 | 0x20000000);
    if (on) {
        body->flags |= 0x200000;
        monster->order_flags |= _order_invisible | _order_invisible_or_confused | _order_invisible_only;
        // Chosen by comparison with the local team, so machines playing different sides set
        // different bits for the same monster.
        body->flags |= monster->team == local_team_index ? 0x10000000u : 0x20000000u;
    } else {
        body->flags &= ~uint32(0x200000);
        monster->order_flags &= uint16(~(_order_invisible | _order_invisible_or_confused | _order_invisible_only));
    }
}

void kill_team_monsters(int16 team)
{
    const data_array *array = get_monster_array();
    for (int16 i = 0; i < array->high_water; ++i) {
        const monster_data *monster = get_monster_data(i);
        // The monster is looked up afresh at each step, so elements freed by earlier deaths are
        // passed over.
        if (!monster || monster->team != team)
            continue;
        marker_data *marker = find_unit_marker_by_identifier(int16(monster->identifier));
        const marker_palette_entry *entry =
            marker ? get_simulation_world_hooks().get_unit_palette_entry(marker->palette_index) : nullptr;
        // A monster whose identifier names no marker (it changed sides or panicked)
        // belongs to the eliminated side all the same, and vanishes with it.
        if (entry && (unit_palette_flags(entry) & palette_single_player_form))
            continue;
        kill_monster(i, nullptr, nullptr, _death_vanishing);
        if (marker) {
            // Index and salt are cleared together once the monster has been killed, so the marker
            // no longer refers to it.
            marker->instance = NONE;
            marker->instance_salt = NONE;
        }
    }
}

// Has to run before built-in groups are started. It overwrites each row, so running it again picks
// up the current data.
void resolve_builtin_projectile_groups()
{
    no_body_group = get_simulation_world_hooks().load_local_projectile_group(no_body_group_tag);
    // A group the data does not hold is simply absent: it is looked up before loading.
    for (builtin_group &row : builtin_groups)
        row.definition = row.group_tag == tag(NONE) || find_tag(projectile_group_definition_group_tag, row.group_tag) == uint32(NONE)
                             ? int16(NONE)
                             : get_definition(get_projectile_group_definitions(), row.group_tag);
}

// Rows outside the table give NONE, the same answer as an absent group, so callers need a single
// test.
int16 builtin_projectile_group(int16 row)
{
    return row >= 0 && row < number_of_builtin_projectile_groups ? builtin_groups[row].definition : int16(NONE);
}

// Starts the group at the body's position with the monster as its source. A missing monster, body
// or group makes the call do nothing.
void start_builtin_projectile_group(int16 monster_index, int16 row)
{
    const int16 definition = builtin_projectile_group(row);
    const monster_data *monster = get_monster_data(monster_index);
    const object_data *body = monster ? get_object_data(monster->body) : nullptr;
    if (definition == NONE || !body)
        return;
    // Zeroed first, so fields not set below hold zero and not leftover stack contents.
    projectile_group_request request = {};
    request.flags = 0;
    request.group = definition;
    request.color_object = request.spawn_object = monster->body;
    request.source_monster = monster_index;
    request.point = body->position;
    request.push_length = 0;
    new_projectile_group(&request);
}

namespace {

// Leaves the group only for a monster that was killed, with the parental lock on, the group loaded
// and definition flag 0x80000 clear. The caller must pass a monster whose record and body can
// still be read.
void leave_no_body_group(const monster_data *gone, int16 reason)
{
    const monster_definition *definition = get_monster_definition(gone->definition);
    const object_data *body = get_object_data(gone->body);
    if (reason != _monster_killed || !definition || !body || (definition->flags & 0x80000) ||
        !get_simulation_hooks().parental_lock_on() || no_body_group == NONE)
        return;
    local_group_request request = {};
    request.definition = no_body_group;
    request.position = body->position;
    // The body is both centre and target; its identifier goes along with the index in each role.
    request.central_object = request.target_object = gone->body;
    request.central_identifier = request.target_identifier = int16(body->identifier);
    request.source_object = NONE;
    request.flags = 0;
    request.color_variant = NONE;
    get_simulation_world_hooks().new_local_projectile_group(&request);
}

} // namespace

// Call it while the removed monster's record still exists: its marker, definition and body are
// read first. Then the other monsters in play drop it as last attacker and as target, and those
// that were targeting it get a new enemy or stand down.
void forget_removed_monster(int16 removed, int16 reason)
{
    const monster_data *gone = get_monster_data(removed);
    if (gone) {
        const marker_data *marker = find_unit_marker_by_identifier(int16(gone->identifier));
        // A monster whose marker starts out of play counts as removed even if it was killed, so no
        // group is left for it.
        if (marker && (marker->flags & _unit_marker_starts_out_of_play))
            reason = _monster_removed;
        leave_no_body_group(gone, reason);
    }
    const data_array *array = get_monster_array();
    for (int16 i = 0; i < array->high_water; ++i) {
        monster_data *m = get_monster_data(i);
        if (!m || i == removed || (m->flags & _monster_out_of_play))
            continue;
        if (m->last_attacker == removed)
            m->last_attacker = NONE;
        if ((m->flags & _monster_has_target) && m->target == removed) {
            // Those that fought it look for another enemy, near them or near it.
            int16 next = find_monster_target(i, _search_for_another);
            // The wider fallback runs only when the first search finds nobody. Both searches come
            // before the target is cleared, because this one is centred on the old target.
            if (next == NONE)
                next = find_monster_target(i, _search_around_target);
            uint32 cleared = _monster_order_in_progress | _monster_engaged | _monster_has_target |
                             _monster_attack_flag_10000 | _monster_attack_flag_200000 | _monster_special_order |
                             _monster_retaliating;
            // A monster whose target is a location keeps its pursuing flag.
            if (!(m->flags & _monster_target_is_location))
                cleared |= _monster_pursuing;
            m->flags &= ~cleared;
            m->flags |= _monster_order_cleared;
            m->order_flags &= uint16(~(_order_action_flag_20 | _order_action_flag_8000));
            m->target = NONE;
            if (next != NONE) {
                // If the new target is refused, the panicked flag is dropped; if it is accepted,
                // the flag stays as it was.
                if (!set_monster_target(i, next, 0))
                    m->order_flags &= uint16(~_order_panicked);
                // Skips the standing down below, which is for monsters that found nobody.
                continue;
            }
            // An attack, or an action from picking up through flinching, is left to run its
            // course; others go back to idle. The test relies on the order of the action values.
            if (m->action != _action_attacking && (m->action < _action_picking_up || m->action > _action_flinching))
                set_monster_action(i, _action_idle, 0);
            // The path led to the lost target, so its points and the turn planned for its end are
            // dropped together.
            m->path_point_count = 0;
            m->flags &= ~uint32(_monster_turn_at_end);
            m->order_flags &= uint16(~_order_panicked);
        }
    }
}

} // namespace vask
