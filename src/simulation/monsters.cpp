// Monsters: the array, creation from unit markers, owners, out of play and back,
// deletion, the per-tick update and set_monster_action. Every random draw is
// game_random, in the order the steps below make it.
#include "simulation/monsters.h"

#include "cseries/errors.h"
#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "simulation/monster_damage.h"
#include "simulation/ambient_life.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monster_initializers.h"
#include "simulation/objects.h"
#include "simulation/formations.h"
#include "simulation/general_orders.h"
#include "simulation/movement_orders.h"
#include "simulation/monster_actions.h"
#include "simulation/monster_attacks.h"
#include "simulation/target_choice.h"
#include "simulation/monster_movement.h"
#include "simulation/monster_steering.h"
#include "simulation/path.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/unit_definitions.h"
#include "simulation/visibility.h"
#include "shell/recording.h"
#include "shell/world_clock.h"
#include "tag_files/string_definitions.h"

#include <cstring>

namespace vask {

namespace {

// In world units, of which a cell has 512, so about a sixth of a cell. replan_monster_movement
// takes a goal this near as reached and starts no walk toward it.
constexpr int16 arrival_distance = 84;

// The data pointer starts null and initialize_monsters fills it; that null is also how it knows
// that nothing has been allocated yet.
data_array monster_array = {"monster", maximum_monsters, int16(sizeof(monster_data)), 0, 0, NONE, 0, 0, nullptr,
                            nullptr};

// What set_monster_action does on entering an action: the sequence to show, the camera's interest
// in the body, and how much of the earlier movement and order is thrown away.
struct action_setting {
    // Index into the definition's sequences. NONE means that set_monster_action picks the sequence
    // by another road, or falls back to the idle one.
    int16 slot;
    int16 camera_priority;
    uint16 options;
    // Drops the path points and the path record, where clears_order drops the target and the order
    // flags. Both count as true while a special ability is under way, whatever the row says.
    bool clears_movement;
    bool clears_order;
};

// Indexed by the action's number, so the rows must stand in the order of the action enumeration.
// Attacking clears the movement but keeps the order, as the blow still needs its target.
const action_setting action_settings[number_of_monster_actions] = {
    {_monster_sequence_idle, 0, 0, true, true},             // none
    {_monster_sequence_idle, 0, 3, true, true},             // idle
    {_monster_sequence_celebrating, 25, 0, true, true},
    {_monster_sequence_taunting, 25, 0, true, true},
    {_monster_sequence_moving, 25, 3, false, false},
    {_monster_sequence_turning, 25, 3, false, false},
    {_monster_sequence_ready, 25, 3, false, false},
    {_monster_sequence_moving, 75, 3, false, false},        // aiming
    {NONE, 100, 0, true, false},                            // attacking
    {_monster_sequence_parrying, 25, 0, false, false},
    {_monster_sequence_picking_up, 25, 0, false, false},
    {_monster_sequence_hit, 100, 0, false, false},          // restoring
    {_monster_sequence_hit, 100, 0, false, false},          // stunned
    {NONE, 25, 0, false, false},                            // stricken
    {_monster_sequence_hit, 100, 0, false, false},          // held
    {_monster_sequence_hit, 100, 0, false, false},          // flinching
};

// A whole number from 0 to extra - 1: with extra 5, a draw of 40000 gives 200000 >> 16 = 3.
// Nothing is drawn when extra is zero or less, so a change in a definition can shift each later
// draw of the game.
int16 random_scaled(int16 extra)
{
    return extra > 0 ? int16((int32(game_random()) * extra) >> 16) : int16(0);
}

// A monster free to choose looks around for an enemy and takes the one it finds.
void look_for_target(int16 index)
{
    // When the search finds nothing, set_monster_target is not called and the present target stays
    // as it is.
    const int16 found = find_monster_target(index, _search_around);
    if (found != NONE)
        set_monster_target(index, found, _target_alerts_comrades | 0x8);
}

} // namespace

// Changes the body's shade at once and hides the jump under a copy that still has the old shade
// and fades away over the period. The copy must be made before color_variant is written, or it
// would show the new shade too.
void fade_out_monster_body(monster_data *monster, int16 shade, int16 period)
{
    if (!get_object_data(monster->body))
        return;
    // An earlier fade may still hold the body's one carried place. It is cleared first, so that
    // the new copy can be attached there.
    drop_fading_copy(monster->body);
    // The copy shows the old shading fading away over the body in its new one, and
    // follows the body while it does (unless the body carries something else).
    const int16 copy = duplicate_object(monster->body);
    // Without a fade nothing would ever remove the copy, so it is deleted at once; the body then
    // simply changes shade without a transition.
    if (copy != NONE) {
        if (fade_object(1, copy, 0, period) == NONE)
            delete_object(copy);
        else if (get_object_data(monster->body)->carried_object == NONE)
            attach_object(monster->body, copy);
    }
    monster->interface_changes |= 0x20;
    object_data *body = get_object_data(monster->body);
    // The low three bits are the shade and the bits above them the colour table. A variant of 26
    // (table 3, shade 2) given shade 1 becomes 25, still table 3.
    body->color_variant = uint8((body->color_variant & ~7) | (shade & 7));
}

// The carried place is shared by fading copies and things really carried, so the kind is tested
// first: a carried item is left alone.
void drop_fading_copy(int16 body_index)
{
    const object_data *body = get_object_data(body_index);
    const object_data *copy = body ? get_object_data(body->carried_object) : nullptr;
    if (!copy || copy->kind != _object_is_fading_copy)
        return;
    const int16 carried = body->carried_object;
    // The fade ends before its object goes, so that it is not left working on an object that no
    // longer exists.
    end_object_fade(carried);
    delete_object(carried);
}

// May be called again at no cost: the note is set to NONE after the stop, and a monster without a
// group asks for nothing.
void end_monster_effect_group(monster_data *monster)
{
    if (monster->effect_group != NONE)
        get_simulation_world_hooks().stop_local_projectile_group(monster->effect_group);
    monster->effect_group = NONE;
}

data_array *get_monster_array() { return &monster_array; }

// Callers in this file test the result for null. They also fetch the pointer anew after calls that
// may delete the monster, and an index kept over such a call must be looked up the same way.
monster_data *get_monster_data(int16 index)
{
    return static_cast<monster_data *>(get_used_datum(&monster_array, index));
}

// Allocates once for the whole run. Later calls return at the first test, which lets
// initialize_monsters_for_new_map call it for each map.
void initialize_monsters()
{
    if (monster_array.data)
        return;
    allocate_data_array(&monster_array);
    allocate_definitions(get_monster_definitions());
    allocate_definitions(get_artifact_definitions());
    allocate_definitions(get_unit_definitions());
    initialize_paths();
    initialize_monster_initializers();
    // Stands behind the same once-only test, so the hook is not registered a second time when
    // another map is loaded.
    add_monster_removal_hook(forget_removed_monster);
}

// Allocation has to come before the arrays are made valid. The counterpart,
// dispose_monsters_for_map, only marks them invalid and does not undo the allocation, so the next
// map starts again from here.
void initialize_monsters_for_new_map()
{
    initialize_monsters();
    initialize_ambient_life();
    reset_ambient_life_pool();
    reset_monster_initializer_flags();
    make_data_array_valid(&monster_array);
    make_definitions_valid(get_monster_definitions());
    make_definitions_valid(get_artifact_definitions());
    make_definitions_valid(get_unit_definitions());
    initialize_paths_for_new_map();
    resolve_builtin_projectile_groups();
    initialize_active_squads_for_new_map();
    reset_move_group_identifiers();
}

void dispose_monsters_for_map()
{
    invalidate_data_array(&monster_array);
    invalidate_definitions(get_monster_definitions());
    invalidate_definitions(get_artifact_definitions());
    invalidate_definitions(get_unit_definitions());
    dispose_paths_for_map();
    dispose_active_squads();
}

namespace {

// The colour table a reference built for one of its permutations (table 0 when it has
// none): what a body's colour variant holds.
int16 colour_table_of_permutation(const collection_reference *reference, int16 permutation)
{
    // The bound comes from the array itself, so a permutation past its end gives table 0 instead
    // of a read outside it. An entry of NONE, a table that was not built, gives 0 as well.
    if (!reference || permutation < 0 || permutation >= int16(sizeof reference->shading_sets / sizeof reference->shading_sets[0]) ||
        reference->shading_sets[permutation] == NONE)
        return 0;
    return max_of(reference->shading_sets[permutation], int16(0));
}

} // namespace

// Works in two passes. new_monster reads the definition index that resolve_unit_marker writes into
// the palette entry, so all entries are resolved before the first marker is turned into a monster.
void place_unit_markers()
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int16 entries = world.unit_palette_count();
    for (int16 i = 0; i < entries; ++i)
        if (marker_palette_entry *entry = world.get_unit_palette_entry(i))
            resolve_unit_marker(entry);
    const int16 markers = world.unit_marker_count();
    for (int16 i = 0; i < markers; ++i)
        if (marker_data *marker = world.get_unit_marker(i))
            new_monster(marker);
}

// Finds the unit definition a palette entry stands for. With flag 0x10 it is the plain definition
// of the tag, owned by player 0; otherwise each player of the entry's team gets a unit of its own
// and the entry takes the captain's.
void resolve_unit_marker(marker_palette_entry *entry)
{
    if (unit_palette_flags(entry) & 0x10) {
        const int16 unit = get_definition(get_unit_definitions(), entry->definition_tag);
        if (unit != NONE)
            get_unit_definition(unit)->owner = 0;
        entry->definition_index = unit;
        const player_data *player = get_player_data(0);
        // Without a player 0 the team becomes NONE, and new_monster then refuses the entry's
        // markers.
        set_unit_palette_team(entry, player ? player->team : int16(NONE));
        return;
    }
    // The entry keeps the definition index it had; new_monster turns down its markers by the same
    // test of the team.
    if (unit_palette_team(entry) == NONE || !team_in_use(unit_palette_team(entry)))
        return;
    const team_data *team = get_team_data(unit_palette_team(entry));
    // The loop goes on after the captain has been served: change_monster_owner can hand a monster
    // to a player only if that player has a unit for the same monster definition.
    for (int16 p = 0; p < get_player_array()->high_water; ++p) {
        player_data *player = get_player_data(p);
        if (!player || player->team != unit_palette_team(entry))
            continue;
        // A unit made earlier is used again, so resolving a second entry with the same tag, or a
        // veteran's copy of an entry, adds no duplicate.
        int16 unit = find_player_unit(p, entry->definition_tag);
        if (unit == NONE) {
            const bool coloured = player->flags & _player_has_appearance;
            rgb_color primary = {}, secondary = {};
            primary = {player->appearance.color.red, player->appearance.color.green, player->appearance.color.blue, 0};
            secondary = {player->appearance.second_color.red, player->appearance.second_color.green,
                         player->appearance.second_color.blue, 0};
            // Null colours are passed for a player without an appearance of its own.
            unit = new_player_unit(entry->definition_tag, coloured ? &primary : nullptr, coloured ? &secondary : nullptr);
            if (unit != NONE)
                get_unit_definition(unit)->owner = p;
        }
        // If the captain's unit could not be made, the entry receives NONE, which new_monster
        // refuses.
        if (team->captain == p)
            entry->definition_index = unit;
    }
}

// The limits on scoring kind hold in network games and in films played back without keeping the
// player's view; other games ignore them.
bool monster_in_network_kind_rules()
{
    const game_data_record &g = *get_game_data();
    return g.game_type == _game_type_network || (g.game_type == _game_type_playback && !film_keeps_player_view());
}

// Each bit of the mask stands for one kind: a mask of 5 admits kinds 0 and 2.
bool game_kind_matches(uint32 mask, int32 kind)
{
    // Only kinds 0..31 have a bit; a larger kind matches no palette entry (and is not
    // used as a shift count).
    return kind >= 0 && kind < 32 && (mask & (1u << kind));
}

bool unit_palette_allowed_in_game_kind(const marker_palette_entry *entry)
{
    return !monster_in_network_kind_rules() || game_kind_matches(entry->scoring_kinds, get_game_data()->scoring_kind);
}

// Turns a marker into a monster and returns its index, or NONE when the marker is refused, a slot
// or body can't be had, or the monster is killed at creation. The order is fixed: refusals, slot,
// body, record, then the marker's special states. The draws are made in that order too, so moving
// a step changes the random sequence.
int16 new_monster(marker_data *marker)
{
    // Cleared before the first test, so that each refusal below leaves a marker that names no
    // monster.
    marker->instance = NONE;
    const simulation_world_hooks &world = get_simulation_world_hooks();
    marker_palette_entry *entry = world.get_unit_palette_entry(marker->palette_index);
    if (!entry || entry->type != _marker_unit)
        return NONE;
    const uint16 palette_flags = unit_palette_flags(entry);
    const int16 team_index = unit_palette_team(entry);
    const game_data_record &g = *get_game_data();
    int16 unit = entry->definition_index;
    // A marker that is out of play is passed over unless palette flag 8 asks for a veteran;
    // bring_in_marker_monster clears the marker's flag before it calls here.
    if ((marker->flags & _unit_marker_out_of_play) && !(palette_flags & 0x8))
        return NONE;
    if (monster_in_network_kind_rules() && !game_kind_matches(entry->scoring_kinds, g.scoring_kind))
        return NONE;
    // A veteran is asked for with palette flag 4, or flag 8 on a marker out of play;
    // one of another unit kind is made from a copy of the entry naming its kind, and
    // without one flag 8 creates nothing.
    const bool out_of_play = marker->flags & _unit_marker_out_of_play;
    const monster_initializer *veteran = nullptr;
    if ((palette_flags & 0x4) || ((palette_flags & 0x8) && out_of_play)) {
        veteran = claim_veteran_for_unit(unit);
        if (veteran && veteran->unit_tag != entry->definition_tag) {
            // resolve_unit_marker writes its result into the entry it is given. Working on a copy
            // keeps the palette entry unchanged for the other markers that share it.
            marker_palette_entry copy = *entry;
            copy.definition_tag = veteran->unit_tag;
            copy.definition_index = NONE;
            resolve_unit_marker(&copy);
            unit = copy.definition_index;
        }
        if (!veteran && (palette_flags & 0x8))
            return NONE;
    }
    // A marker's minimum difficulty lets it appear at that level and above: with a minimum of 2 it
    // is refused at 0 and 1.
    if (int16(g.difficulty) < marker->minimum_difficulty || unit == NONE || team_index == NONE ||
        !team_in_use(team_index))
        return NONE;
    const unit_definition *unit_def = get_unit_definition(unit);
    monster_definition *definition = unit_def ? get_monster_definition(unit_def->monster_definition) : nullptr;
    const object_definition *body_definition = definition ? get_object_definition(definition->object_definition) : nullptr;
    if (!definition || !body_definition)
        return NONE;

    // The slot is taken before the body is made, because the body's placement names the monster's
    // index as its owner.
    const int16 index = new_datum(&monster_array);
    if (index == NONE)
        return NONE;
    // The marker's identifier becomes the monster's, and this is how bring_in_marker_monster and
    // remove_marker_monster later find the monster that belongs to a marker.
    set_unique_datum_salt(&monster_array, index, marker->identifier);

    object_placement placement = {};
    placement.flags = 1;
    placement.definition = definition->object_definition;
    placement.kind = _object_is_monster_body;
    placement.owner = index;
    placement.camera_priority = 25;
    placement.position = marker->position;
    placement.facing = unit_marker_facing(marker);
    placement.collection = definition->collection;
    // The colour variant: one of the reference's permutations (the veteran's, or drawn
    // at random), given to the body as the colour table its reference built for it. A
    // player's copy of the reference holds one permutation, in the player's colours.
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), unit_def->collection_reference));
    // A veteran keeps its colouring, pinned to what the reference offers: variant 6 among four
    // permutations becomes 3. Only a monster that is no veteran draws a number here, and only if
    // there are permutations.
    int16 permutation = 0;
    if (veteran)
        permutation = pin<int16>(veteran->color_variant, 0, reference ? max_of(int16(reference->permutation_count - 1), int16(0)) : int16(0));
    else if (reference && reference->permutation_count > 0)
        permutation = int16(game_random() % uint16(reference->permutation_count));
    placement.color_variant = colour_table_of_permutation(reference, permutation);
    // The extra is a random part of scale_extra, added to the base: an extra of 64 and a draw of
    // 32768 add 32. Without an extra no number is drawn.
    int32 scale = body_definition->scale;
    if (body_definition->scale_extra > 0)
        scale += (int32(game_random()) * body_definition->scale_extra) >> 16;
    placement.scale = int16(scale);
    const int16 body = new_object(&placement);
    // The slot taken above has to be given back, or it would stay in use by a monster without a
    // body.
    if (body == NONE) {
        delete_datum(&monster_array, index);
        return NONE;
    }

    // The datum was made above and is in use.
    monster_data *monster = static_cast<monster_data *>(datum_pointer(&monster_array, index));
    // The identifier lies inside the record that is about to be zeroed, so it is saved over the
    // clear; the marker's link to its monster depends on it.
    const uint16 identifier = monster->identifier;
    std::memset(monster, 0, sizeof *monster);
    monster->identifier = identifier;
    monster->definition = int8(unit_def->monster_definition);
    // All bits set, so that each part the interface watches counts as changed for a new monster.
    monster->interface_changes = 0xFF;
    monster->unit = unit;
    monster->body = body;
    // Zero is a valid index, so after the clear the fields that hold an index are set to NONE by
    // hand. A new index field in monster_data needs the same.
    monster->path = NONE;
    monster->carried_object = NONE;
    monster->target = NONE;
    monster->pick_up_object = NONE;
    monster->last_attacker = NONE;
    monster->issuer = NONE;
    monster->ammunition = int8(definition->starting_ammunition + random_scaled(definition->random_ammunition));
    monster->artifact = NONE;
    monster->impassable_terrain = definition->impassable_terrain;
    // The triangles round where the body stands: the motion step reads them from the
    // first step on (left clear, a unit placed beside a cliff has its first steps across
    // the cliff's edge refused outright instead of sliding along it).
    const world_point2d placed_at = {marker->position.x, marker->position.y};
    monster->blocked_directions = get_impassable_triangles(monster->impassable_terrain, &placed_at);
    monster->energy = definition->maximum_energy;
    const int32 d = (int32(definition->speed) * 7) >> 8;
    // The speed varies by about 2.7 percent either way. For a speed of 1024, d is 28 and the
    // result runs from 996 to 1051. Below a speed of 37, d is 0 and no number is drawn.
    monster->speed = int16(definition->speed - d + (2 * d > 0 ? (int32(game_random()) * 2 * d) >> 16 : 0));
    monster->team = uint8(team_index);
    const team_data *team = get_team_data(team_index);
    // A new monster belongs to the captain of its team; change_monster_owner can give it to
    // another player later.
    monster->player = int8(team ? team->captain & 0xFF : NONE);
    monster->formation = NONE;
    monster->move_group = next_move_group_identifier();
    monster->effect_group = NONE;

    // A negative counter means that no monster of this kind has been named yet. It then starts at
    // a random place, so that the names do not begin with the same one each time.
    if (definition->name_counter < 0)
        definition->name_counter = int16(game_random() & 0x7FFF);
    const int16 names = definition->individual_names;
    const int16 name_count = names == NONE ? int16(0) : string_list_count(names);
    // Units made one after another take names one after another: with 10 names, a counter of 23
    // gives name 3 and the next unit name 4. A kind without a list keeps the counter's low seven
    // bits.
    monster->name_index = uint8(name_count > 0 ? definition->name_counter % name_count : definition->name_counter & 127);
    // The mask turns 32768 into 0. Without it the counter would become negative, which the test
    // above reads as not yet started.
    definition->name_counter = int16((definition->name_counter + 1) & 0x7FFF);
    // The veteran's name index replaces the one just chosen, but the counter has moved on all the
    // same, so later units of the kind skip a name.
    if (veteran) {
        monster->experience = veteran->experience;
        monster->battles_survived = uint8(veteran->battles_survived);
        monster->name_index = uint8(veteran->name_index);
        std::memcpy(monster->name, veteran->name, sizeof monster->name);
        // Ends the copied name whatever the source holds in its last byte.
        monster->name[sizeof monster->name - 1] = 0;
    }

    if (palette_flags & 0x1) {
        monster->flags |= _monster_not_commandable;
        monster->order_flags |= _order_no_visibility;
    }
    // Goes through set_monster_action rather than setting the field, so that the body gets its
    // idle sequence. This needs monster->body and the definition to be set already, and it draws
    // one number for the idle rate.
    set_monster_action(index, _action_idle, 0);
    if (marker->flags & _unit_marker_marked)
        monster->order_flags |= _order_marked;
    if (palette_flags & 0x10)
        monster->order_flags |= _order_unscored;
    if (palette_flags & 0x20)
        monster->order_flags |= _order_prize;

    object_data *o = get_object_data(body);
    // Adds one unit and its vitality to the unit's count; change_monster_owner later moves the
    // same two amounts between units.
    add_unit_statistics(unit, 1, o->vitality);
    o->flags |= _object_monster_body;
    set_object_solid(body, true);
    if (definition->flags & 0x10000)
        o->flags |= _object_special_body;
    // Works the other way round from its neighbours: the body is marked when the definition's flag
    // is absent.
    if (!(definition->flags & 0x2000))
        o->flags |= _object_seen_only;
    if (definition->flags & 0x10)
        o->flags |= _object_soft;
    if (definition->flags & 0x4)
        o->flags |= _object_bobs | _object_floats;
    // The number is drawn whatever the chance is. A chance of 0 never mirrors, and one of 16384
    // mirrors about one body in four.
    if (game_random() < definition->mirror_chance)
        o->flags |= _object_mirrored;
    if (definition->flags & 0x800)
        monster->order_flags |= _order_invisible_only;
    // Both zero and NONE mean that the kind has no ambient life.
    if (definition->ambient_life_tag != 0 && definition->ambient_life_tag != tag(NONE))
        new_ambient_life_monster(index, definition->ambient_life_tag);

    marker->instance_salt = int16(monster->identifier);
    look_for_target(index);
    // The effect that follows each monster of the kind: tied to the body, it ends with
    // it, and the monster keeps no note of it.
    if (definition->following_group != NONE) {
        local_group_request request = {};
        request.definition = definition->following_group;
        request.position = o->position;
        request.central_object = body;
        request.central_identifier = int16(o->identifier);
        request.target_object = request.source_object = request.color_variant = NONE;
        get_simulation_world_hooks().new_local_projectile_group(&request);
    }
    // Counts what was placed, so a monster that is killed or taken out of play just below is
    // counted as well.
    ++entry->placed_count;
    int16 result = index;
    if (marker->flags & _unit_marker_killed_at_creation) {
        // Placed dead: its death leaves its effects (a corpse) where it stands.
        damage_record record = {};
        // Zero would name a real unit or monster as the cause of death; NONE leaves the death
        // without an author.
        record.source_unit = record.source_monster = record.source_identifier = NONE;
        record.reaction_group = NONE;
        record.point = get_object_data(body)->position;
        record.push = 40;
        kill_monster(index, nullptr, &record, _death_by_gib_group);
        result = NONE;
    }
    if (result != NONE && (marker->flags & _unit_marker_starts_out_of_play)) {
        // Must be set before the call, as remove_marker_monster returns at once for a marker
        // without an instance. The NONE departure makes the monster vanish without an effect.
        marker->instance = result;
        remove_marker_monster(marker->identifier, NONE);
    }
    marker->instance = result;
    return result;
}

// The hooks run first, while the record and the body can still be read, and the slot is freed last
// because the steps between take their indices from it. After the return the index may belong to
// nobody or to a new monster.
void delete_monster(int16 index, int16 reason)
{
    monster_data *monster = get_monster_data(index);
    if (!monster)
        return;
    call_monster_removal_hooks(index, reason);
    end_monster_effect_group(monster);
    delete_path(&monster->path);
    delete_object(monster->body);
    delete_datum(&monster_array, index);
}

// Hands a monster to another player, its place in the unit counts included. Nothing changes if the
// player is absent or already the owner, or has no unit for this monster definition.
void change_monster_owner(int16 index, int16 player, bool quiet)
{
    monster_data *monster = get_monster_data(index);
    const player_data *new_owner = player == NONE ? nullptr : get_player_data(player);
    if (!monster || monster->player == player || !new_owner || (new_owner->flags & _player_absent))
        return;
    // The search goes by monster definition, as each player has its own unit for the same kind of
    // monster.
    const int16 unit = find_player_unit_for_monster_definition(player, monster->definition);
    if (unit == NONE || unit == monster->unit)
        return;
    int16 sound = NONE;
    // At most one of the two tests can hold, since the new owner differs from the old: sound 20
    // marks a gain for the local player and 19 a loss.
    if (player == local_player_index) {
        get_simulation_hooks().selection_monster_changed(index);
        sound = 20;
    }
    if (monster->player == local_player_index) {
        get_simulation_hooks().selection_monster_removed(index);
        sound = 19;
    }
    if (object_data *body = get_object_data(monster->body)) {
        // The count and the vitality leave the old unit and join the new one. This has to happen
        // while monster->unit still names the old unit.
        add_unit_statistics(monster->unit, -1, -int32(body->vitality));
        add_unit_statistics(unit, 1, body->vitality);
        // A player with colours of its own recolours the units it is given: the body's
        // colour table, found among the old entry's permutations, becomes the new
        // entry's table of the same permutation; the shade bits stay.
        if (new_owner->flags & _player_has_appearance) {
            const unit_definition *old_entry = get_unit_definition(monster->unit);
            const unit_definition *new_entry = get_unit_definition(unit);
            if (old_entry && new_entry) {
                const int16 permutation =
                    collection_reference_instance_index(old_entry->collection_reference, int16(body->color_variant >> 3));
                const collection_reference *reference = static_cast<const collection_reference *>(
                    get_definition_data(get_collection_reference_definitions(), new_entry->collection_reference));
                body->color_variant =
                    uint8((colour_table_of_permutation(reference, permutation) << 3) | (body->color_variant & 7));
            }
        }
    }
    // A player with colours of its own dresses the body in them: the same place among
    // the new unit entry's colourings as the body had among the old one's.
    if (object_data *body = get_object_data(monster->body); body && (new_owner->flags & _player_has_appearance)) {
        const unit_definition *old_unit = get_unit_definition(monster->unit);
        const unit_definition *new_unit = get_unit_definition(unit);
        const collection_reference *reference = new_unit ? static_cast<const collection_reference *>(get_definition_data(
                                                               get_collection_reference_definitions(), new_unit->collection_reference))
                                                         : nullptr;
        if (old_unit && reference) {
            const int16 position =
                collection_reference_instance_index(old_unit->collection_reference, int16(body->color_variant >> 3));
            const int16 table = position < reference->permutation_count ? reference->shading_sets[position] : int16(NONE);
            if (table != NONE)
                body->color_variant = uint8((uint32(table) << 3) | (body->color_variant & 7));
        }
    }
    // Written only now because the steps above still read the old unit and the old owner from the
    // record.
    monster->unit = unit;
    monster->player = int8(player);
    monster->team = uint8(new_owner->team);
    // The quiet flag silences the sound alone; the selection hooks above have been called either
    // way.
    if (!quiet && sound != NONE)
        get_simulation_hooks().queue_interface_sound(sound);
}

namespace {

// Indexed by the appearance less one: appearance 1 takes row 9 and appearance 2 takes row 11. The
// departure table is read the same way for departures 1 and 2.
constexpr int16 appearance_built_in_rows[2] = {9, 11};   // 'inti', the first 'inte'
constexpr int16 departure_built_in_rows[2] = {10, 12};   // 'into', the second 'inte'

// A group of a monster's coming or going, spawned from its body at the marker.
void spawn_marker_group(int16 group, int16 index, const marker_data *marker)
{
    const monster_data *monster = get_monster_data(index);
    // Accepting NONE here lets both callers pass their group on without a test, also when they
    // chose a fade instead of a group.
    if (group == NONE || !monster)
        return;
    projectile_group_request request = {};
    request.group = group;
    request.color_object = request.spawn_object = monster->body;
    request.source_monster = index;
    request.point = marker->position;
    new_projectile_group(&request);
}

} // namespace

// Brings a marker's monster into play: one that was hidden is shown again, and a marker that has
// none yet gets a new one. The appearance adds an effect, 0 for the kind's arrival group and 1 or
// 2 for a short or long fade. Returns the monster's index, or NONE.
int16 bring_in_marker_monster(int16 marker_identifier, int16 appearance)
{
    marker_data *marker = find_unit_marker_by_identifier(marker_identifier);
    if (!marker)
        return NONE;
    // Comes before new_monster, which would otherwise refuse the marker for being out of play.
    marker->flags &= ~uint32(_unit_marker_out_of_play);
    int16 index = NONE;
    if (marker->instance != NONE) {
        for (int16 i = 0; i < monster_array.high_water; ++i) {
            monster_data *monster = get_monster_data(i);
            // The monster is known by its identifier and not by the slot in marker->instance, so
            // another monster that has since taken that slot is not mistaken for it.
            if (monster && monster->identifier == uint16(marker->identifier)) {
                monster->flags &= ~uint32(_monster_out_of_play);
                if (object_data *body = get_object_data(monster->body))
                    body->flags &= ~uint32(_object_hidden);
                index = i;
                break;
            }
        }
    } else {
        index = new_monster(marker);
    }
    monster_data *monster = get_monster_data(index);
    // Without an appearance the monster simply stands there, in play and visible.
    if (!monster || appearance == NONE || (marker->flags & _unit_marker_starts_out_of_play))
        return index;
    const monster_definition *definition = get_monster_definition(monster->definition);
    int16 group = NONE;
    if (appearance == 0) {
        group = definition ? definition->arrival_group : int16(NONE);
    } else if (appearance == 1 || appearance == 2) {
        // A copy fades in where the body will stand; the monster comes into play
        // when it has.
        const int16 copy = duplicate_object(monster->body);
        // A failed copy or fade costs only the effect: the function returns before the body is
        // hidden, so the monster is in play at once.
        if (copy == NONE)
            return index;
        // A delay of 0 to 59, so that several monsters brought in together do not all appear at
        // the same moment.
        const int16 delay = int16((int32(game_random()) * 60) >> 16);
        const int16 fade = fade_object(0, copy, delay, appearance == 1 ? 30 : 60);
        if (fade == NONE) {
            delete_object(copy);
            return index;
        }
        // The index fade_object returns is that of a projectile record, which carries the monster
        // and the group to set off after the delay.
        projectile_data *record = get_projectile_data(fade);
        record->source_monster = index;
        record->group_after_delay = builtin_projectile_group(appearance_built_in_rows[appearance - 1]);
    } else {
        return index;
    }
    spawn_marker_group(group, index, marker);
    // Fetched again because the group just spawned may have changed or removed the monster.
    monster = get_monster_data(index);
    object_data *body = monster ? get_object_data(monster->body) : nullptr;
    if (!body)
        return index;
    // Undoes the showing done above: until the effect has run its course the monster is hidden and
    // out of play.
    body->flags |= _object_hidden | _object_at_rest;
    // The celebrated flag also keeps update_monsters from sending the monster into a victory
    // celebration.
    monster->flags |= _monster_out_of_play | _monster_celebrated;
    const world_point2d at = {body->position.x, body->position.y};
    // Sets the body on the ground at its own place, whatever height the marker gave it.
    body->position.z = get_simulation_world_hooks().mesh_height_at_point(&at, 1);
    body->height_above_ground = 0;
    return index;
}

// Takes a marker's monster out of play without deleting it: the slot and the body remain, so
// bring_in_marker_monster can show it again. Departure 0 spawns the kind's departure group, 1 to 3
// leave a fading copy, and other values show nothing.
void remove_marker_monster(int16 marker_identifier, int16 departure)
{
    marker_data *marker = find_unit_marker_by_identifier(marker_identifier);
    if (!marker || marker->instance == NONE)
        return;
    marker->flags |= _unit_marker_out_of_play;
    for (int16 i = 0; i < monster_array.high_water; ++i) {
        monster_data *monster = get_monster_data(i);
        if (!monster || monster->identifier != uint16(marker->identifier))
            continue;
        const monster_definition *definition = get_monster_definition(monster->definition);
        int16 group = NONE;
        if (departure == 0) {
            group = definition ? definition->departure_group : int16(NONE);
        } else if (departure >= 1 && departure <= 3) {
            // A copy of the body stands still where it was and fades away.
            const int16 copy = duplicate_object(monster->body);
            if (copy != NONE) {
                int16 delay = 0, period;
                if (departure == 3) {
                    // Departure 3 fades over 30 to 59 with no delay. The other two have a fixed
                    // period and a random delay of 0 to 29; the shift by 15 instead of 16 doubles
                    // the range of 15.
                    period = int16(30 + ((int32(game_random()) * 30) >> 16));
                } else {
                    period = departure == 1 ? 30 : 60;
                    delay = int16((int32(game_random()) * 15) >> 15);
                }
                get_object_data(copy)->ticks_per_frame = 0;
                const int16 fade = fade_object(1, copy, delay, period);
                if (fade == NONE) {
                    // Departure 3 sets off no group, and departure_built_in_rows has no entry for
                    // it.
                    delete_object(copy);
                } else if (departure != 3) {
                    get_projectile_data(fade)->group_after_delay =
                        builtin_projectile_group(departure_built_in_rows[departure - 1]);
                }
            }
        }
        // Spawned before the body is hidden, as the group takes its place and colours from the
        // body. The monster is then fetched again in case the group removed it.
        spawn_marker_group(group, i, marker);
        if (!(monster = get_monster_data(i)))
            return;
        end_monster_effect_group(monster);
        monster->flags |= _monster_out_of_play;
        // Once out of play the monster must hold no target, or it would take up the old chase when
        // it is brought back.
        monster->flags &= ~uint32(_monster_pursuing | _monster_has_target);
        if (object_data *body = get_object_data(monster->body))
            body->flags |= _object_hidden;
        // Others drop their references to the monster here, just as they do when it is deleted,
        // though its record lives on.
        call_monster_removal_hooks(i, _monster_removed);
        return;
    }
}

void preload_monster_collections()
{
    definition_group *group = get_monster_definitions();
    static const int16 slots[] = {0, 1, 4, 10, 11};
    for (int16 i = 0; i < group->count; ++i) {
        const monster_definition *d = get_monster_definition(i);
        if (!d || d->collection == NONE)
            continue;
        for (int16 slot : slots) {
            if (d->sequences[slot] == NONE)
                continue;
            // The loader can set this flag; the whole preload then ends, not just the present
            // collection.
            bool stop = false;
            load_sequence_bitmaps(d->collection, d->sequences[slot], &stop);
            if (stop)
                return;
        }
    }
}

// Forgets the order and the target but leaves the action, the path and the path points alone;
// set_monster_action clears the movement separately.
void clear_monster_order_state(monster_data *monster)
{
    monster->flags &= ~uint32(_monster_pursuing | _monster_order_in_progress | _monster_engaged | _monster_has_target |
                              _monster_target_is_location | _monster_attack_flag_10000 | _monster_special_order |
                              _monster_special_under_way | _monster_retaliating);
    monster->order_flags &= uint16(~(_order_action_flag_20 | _order_attack_location_kept | _order_action_flag_8000));
    monster->flags |= _monster_order_cleared;
    monster->target = NONE;
}

// Picks one of the attack's sequences that suits the aiming angle, at random among equals, and
// falls back to the level ones if none suits.
int16 choose_attack_sequence(const void *attack_record, uint16 aiming_angle)
{
    const monster_attack *attack = static_cast<const monster_attack *>(attack_record);
    // A full turn is 65536. Angles of 4096 to 32767 aim up, 32768 to 64511 aim down, and the rest
    // is level, so 8192 is up, 50000 is down and 65000 is level.
    const uint16 band = aiming_angle < 4096 || aiming_angle > 64511 ? _attack_band_level
                        : aiming_angle > 32767                      ? _attack_band_down
                                                                    : _attack_band_up;
    // Has room for four, so an attack must not list more sequences than that.
    int16 chosen[4];
    int16 count = 0;
    for (const monster_attack_sequence &s : attack->sequences)
        if (s.band_mask & band)
            chosen[count++] = s.sequence;
    if (count == 0)
        for (const monster_attack_sequence &s : attack->sequences)
            if (s.band_mask & _attack_band_level)
                chosen[count++] = s.sequence;
    // An attack without a level sequence has nothing to choose among: its first
    // sequence, and no number drawn.
    if (count == 0)
        return attack->sequences[0].sequence;
    // The draw is made even when there is a single candidate, so the number of sequences does not
    // change how many numbers are used.
    return chosen[game_random() % uint16(count)];
}

// The one place where a monster's action changes: it adjusts the request, drops what the new
// action makes void, picks the sequence and timer, and sets body, shade and effects to match. The
// old action is read until it is overwritten near the end, so that order matters.
void set_monster_action(int16 index, int16 action, int16 parameter)
{
    monster_data *monster = get_monster_data(index);
    // Action 0 is refused along with numbers out of range: its row in the table is never entered
    // through here.
    if (!monster || action <= 0 || action >= number_of_monster_actions)
        return;
    object_data *body = get_object_data(monster->body);
    // A monster told to stand its ground never starts to walk. The exchange is made first, so that
    // the tests and the table row below see the action really taken.
    if (action == _action_moving && (monster->flags & _monster_stand_ground))
        action = (monster->flags & _monster_has_target) ? _action_standing_ready : _action_idle;
    // A bumping body can't start to walk until the bump is over; any other action ends the bump.
    if (body && (body->flags & _object_bumping)) {
        if (action == _action_moving)
            return;
        body->flags &= ~uint32(_object_bumping);
    }
    const monster_definition *definition = get_monster_definition(monster->definition);
    const action_setting &setting = action_settings[action];
    bool clears_movement = setting.clears_movement, clears_order = setting.clears_order;
    // Read before clear_monster_order_state runs, because that call resets this very flag.
    if (monster->flags & _monster_special_under_way)
        clears_movement = clears_order = true;
    monster->flags &= ~uint32(_monster_attack_flag_20000);
    if (clears_movement) {
        monster->path_point_count = 0;
        monster->flags &= ~uint32(_monster_replan | _monster_no_arrival_test);
        // The record goes back to the path array: one merely forgotten would stay in use
        // for ever, and once the array is full no unit can be given a route.
        delete_path(&monster->path);
    }
    if (clears_order)
        clear_monster_order_state(monster);

    int16 sequence = NONE, rate = 256;
    switch (action) {
    case _action_idle:
        rate = int16(768 + (game_random() >> 9));
        // Replaces whatever parameter the caller passed for idling.
        parameter = 26;
        break;
    case _action_celebrating:
        rate = int16(256 + (game_random() >> 8));
        monster->flags |= _monster_celebrated;
        break;
    case _action_taunting: rate = int16(256 + (game_random() >> 8)); break;
    case _action_restoring:
        monster->flags &= ~uint32(_monster_restoring_unshaded);
        if (definition && definition->restoration_fraction == 0)
            monster->flags |= _monster_restoring_unshaded;
        // This timer, like the three below, counts down by one on each update_monsters call.
        monster->action_timer = 75;
        break;
    case _action_stunned: monster->action_timer = 1590; break;
    case _action_stricken: monster->action_timer = 45; break;
    case _action_held: monster->action_timer = 30; break;
    default: break;
    }
    if (definition) {
        if (action == _action_attacking) {
            if (const monster_attack *a = get_monster_attack(index, parameter)) {
                sequence = choose_attack_sequence(a, monster->aiming_angle);
                monster->attack_repeats = int16(a->repetitions);
            }
        } else if (action == _action_stricken || (action == _action_restoring && monster->action == _action_stricken)) {
            // A stricken body keeps the sequence it was in, and so does one being restored from
            // that state. The second case relies on monster->action still holding the old action
            // here.
            sequence = body ? int16(body->sequence) : int16(NONE);
        } else if (setting.slot != NONE) {
            int16 slot = setting.slot;
            // Parameter 19 asks for running and 20 for gliding; a kind that lacks the sequence
            // keeps the table's moving one.
            if ((action == _action_moving || action == _action_aiming) && parameter == 19 &&
                definition->sequences[_monster_sequence_running] != NONE)
                slot = _monster_sequence_running;
            if ((action == _action_moving || action == _action_aiming) && parameter == 20 &&
                definition->sequences[_monster_sequence_gliding] != NONE)
                slot = _monster_sequence_gliding;
            sequence = definition->sequences[slot];
        }
        // Also serves an attack that was not found. If the idle sequence is missing too, the body
        // keeps the sequence it shows.
        if (sequence == NONE)
            sequence = definition->sequences[_monster_sequence_idle];
    }
    monster->action_parameter = int8(parameter);
    monster->action = uint8(action);
    if (body) {
        // Each change of action stops the body's present motion.
        body->velocity[0] = body->velocity[1] = body->velocity[2] = 0;
        if (sequence != NONE)
            set_object_sequence(monster->body, sequence, rate, 0, 0, setting.options);
        body->camera_priority = uint8(setting.camera_priority);
        get_simulation_hooks().offer_object_to_camera(monster->body, monster->player);
        // Kinds with this flag are solid only while they neither walk nor turn. Steering gathers
        // only solid objects, so other monsters do not steer round them on the move.
        if (definition && (definition->flags & 0x4000)) {
            set_object_solid(monster->body, action != _action_moving && action != _action_turning);
        }
        if (action == _action_stricken) {
            // Holds the body in its pose, so it has to follow set_object_sequence above. The fades
            // here last 45, 30 and 75, the same as the action timers set earlier, so shade and
            // state end together.
            body->ticks_per_frame = 0;
            fade_out_monster_body(monster, 1, 45);
        } else if (action == _action_held) {
            fade_out_monster_body(monster, 2, 30);
        } else if (action == _action_restoring && (body->color_variant & 7) != 0) {
            // Only a body that still has a shade needs one faded away.
            monster->flags |= _monster_restoring_unshaded;
            fade_out_monster_body(monster, 0, 75);
        }
    }
    // The effects that mark entering a state of the body.
    if (action == _action_restoring)
        start_builtin_projectile_group(index, 0);
    else if (action == _action_stricken)
        start_builtin_projectile_group(index, 5);
    else if (action == _action_held)
        start_builtin_projectile_group(index, 2);
}

// Decides afresh where a monster goes and starts it on the way. The first reason that holds wins:
// an object to pick up, a target to chase, the next path point, the final turn. With none of them
// the action stays NONE and the monster goes on as it was.
void replan_monster_movement(int16 index)
{
    monster_data *monster = get_monster_data(index);
    const object_data *body = monster ? get_object_data(monster->body) : nullptr;
    if (!monster || !body)
        return;
    const monster_definition *definition = get_monster_definition(monster->definition);
    world_point2d goal = {body->position.x, body->position.y};
    int16 action = NONE;
    // A unit without a turning sequence turns to its final facing by "walking" to where
    // it stands: it keeps that facing and is not taken as arrived before it has turned.
    bool turns_where_it_stands = false;
    // Walking to pick something up: toward the object while it may still be taken.
    bool to_pick_up = false;
    if (monster->flags & _monster_walking_to_pick_up) {
        const object_data *object = get_object_data(monster->pick_up_object);
        // The identifier is checked along with the index, so that another object which has since
        // taken the slot is not walked to.
        if (object && monster_can_pick_up_object(index, monster->pick_up_object, monster->pick_up_identifier) != 0) {
            goal = {object->position.x, object->position.y};
            action = _action_moving;
            to_pick_up = true;
        } else {
            // The object is gone or can't be taken any more. The monster chooses something else,
            // which may remove it, hence the new fetch; planning then goes on with whatever that
            // choice left.
            monster->flags &= ~uint32(_monster_walking_to_pick_up);
            choose_next_monster_action(index);
            if (!(monster = get_monster_data(index)) || !(body = get_object_data(monster->body)))
                return;
        }
    }
    if (to_pick_up) {
        // The goal and the walk are chosen: on to the path.
    } else if (monster->flags & _monster_pursuing) {
        // Chasing a target: toward where it will be met, or away while too close.
        const int32 status = get_target_range_status(index);
        const monster_data *target = get_monster_data(monster->target);
        const object_data *target_body = target ? get_object_data(target->body) : nullptr;
        bool moves_away = false;
        if (monster->flags & _monster_target_is_location) {
            goal = monster->target_location;
        } else if (target_body) {
            // When no meeting point can be worked out, the monster heads for where the target is
            // now.
            if (!predict_interception_point(index, monster->target, &goal))
                goal = {target_body->position.x, target_body->position.y};
            moves_away = target->action == _action_moving && angular_distance(target->facing, monster->facing) > 16383;
        }
        const world_point2d here = {body->position.x, body->position.y};
        action = _action_moving;
        // A negative status means that the target is too close. The target's place becomes the
        // threat, and goal is overwritten with a point to retreat to.
        if (status < 0) {
            const world_point2d threat = goal;
            angle away = 0;
            find_retreat_point(index, &threat, &goal, &away);
            monster->flags |= _monster_target_out_of_reach;
        } else {
            monster->facing = direction_angle2d(pin(goal.x - here.x, -131071, 131071), pin(goal.y - here.y, -131071, 131071));
            const bool class_one = definition && definition->monster_class == 1;
            // A class 1 monster in range keeps walking only if its attack flag 10000 is set and
            // moves_away is false; otherwise it stands ready.
            if (status == 0 && class_one)
                action = !(monster->flags & _monster_attack_flag_10000) || moves_away ? _action_standing_ready
                                                                                       : _action_moving;
            // Overrides the choice above: while not engaged, this class stands ready at any range.
            if (!(monster->flags & _monster_engaged) && class_one)
                action = _action_standing_ready;
            // The monster only turns to the target, so the pursuit is dropped here; otherwise the
            // next re-plan would start the chase again.
            if (monster->flags & _monster_hold_on_target) {
                action = definition && definition->sequences[_monster_sequence_turning] != NONE ? _action_turning
                                                                                                : _action_moving;
                monster->flags &= ~uint32(_monster_pursuing | _monster_has_target | _monster_target_is_location |
                                          _monster_patrol);
            }
            monster->flags &= ~uint32(_monster_hold_on_target | _monster_target_out_of_reach);
        }
    } else if (monster->path_point_index >= 0 && monster->path_point_index < monster->path_point_count) {
        goal = monster->path_points[monster->path_point_index];
        action = _action_moving;
    } else if (monster->flags & _monster_turn_at_end) {
        // Cleared at once, so that the final turn is made a single time.
        monster->flags &= ~uint32(_monster_turn_at_end);
        monster->facing = monster->final_facing;
        action = definition && definition->sequences[_monster_sequence_turning] != NONE ? _action_turning
                                                                                        : _action_moving;
        turns_where_it_stands = action == _action_moving;
    }
    // Cleared before the path search, which may have to set it again when the search budget is
    // spent.
    monster->flags &= ~uint32(_monster_replan);
    // A goal past the world's margin (an order to the edge, a retreat or a chase toward
    // it) is walked to the margin's inner edge, where the walk ends.
    if (action == _action_moving && keeps_to_the_field_of(definition))
        keep_inside_the_field(&goal);
    int16 parameter = 0;
    if (action == _action_moving) {
        // A monster already on the move keeps its way of moving, such as running or gliding; one
        // that starts from rest begins with the plain walk unless ordered to run.
        parameter = monster->action == _action_moving ? monster->action_parameter : int16(0);
        if (monster->order_flags & _order_run)
            parameter = 19;
        monster->flags &= ~uint32(_monster_new_path);
        monster->goal = goal;
        const world_point2d here = {body->position.x, body->position.y};
        // Gives the old record back before a new one is asked for, so that a monster does not hold
        // two at a time.
        delete_path(&monster->path);
        path_request request = {};
        request.impassable_terrain = monster->impassable_terrain;
        request.start = here;
        request.goal = goal;
        int16 path = new_path(index, &request);
        // No route out of the start: the request's goal is now the start, which always
        // makes a path.
        if (path == -2)
            path = new_path(index, &request);
        if (path == -3) {
            // This tick's search budget is spent: the same re-plan runs next tick.
            monster->flags |= _monster_replan;
            return;
        }
        monster->path = path;
        // Replaces monster->goal with a nearer one: the path's waypoint, led round obstacles.
        // Without a path the goal becomes the place where the monster stands, a distance of 0.
        steer_monster(index);
        // The field has 16 bits, so longer distances are held at 32767 instead of turning
        // negative.
        monster->goal_distance = int16(min_of(world_distance2d(&here, &monster->goal), int32(32767)));
        if (!turns_where_it_stands)
            monster->facing = direction_angle2d(pin(monster->goal.x - here.x, -131071, 131071),
                                                pin(monster->goal.y - here.y, -131071, 131071));
        // Steering sets the no-arrival flag while it leads round an obstacle; without that test a
        // detour point close by would be taken for the end of the walk.
        if (monster->goal_distance <= arrival_distance && !(monster->flags & _monster_no_arrival_test) &&
            !turns_where_it_stands) {
            monster_reached_goal(index);
            return;
        }
    }
    // Moving and turning do not clear the movement in the action table, so the path stored above
    // survives this call.
    if (action != NONE)
        set_monster_action(index, action, parameter);
}

// Runs once a tick in two passes. The first does the costly thinking, such as steering and looking
// for targets, for a share of the slots; the second moves each monster in play through its
// animation, timers, action and energy.
void update_monsters()
{
    const game_data_record &g = *get_game_data();
    // Spreads the slots over the period: if it were 8, time 19 would give phase 3 and take slots
    // 3, 11, 19 and so on. Each slot has its turn once in a period.
    const int32 phase = int32(uint32(g.game_time) % monster_update_period);
    // A new visibility period starts before its first views are marked.
    if (phase == 0)
        swap_visibility_buffers();
    for (int32 i = phase; i < monster_array.high_water; i += monster_update_period) {
        monster_data *monster = get_monster_data(int16(i));
        if (!monster)
            continue;
        // Done before the out-of-play test, so it is called for monsters out of play as well.
        mark_monster_view(int16(i));
        if (monster->flags & _monster_out_of_play)
            continue;
        if (object_data *body = get_object_data(monster->body))
            body->flags &= ~uint32(_object_targeted);
        const monster_definition *definition = get_monster_definition(monster->definition);
        // Celebration interrupts only a monster that is idle, moving, turning or standing ready,
        // not one in a fight, and the celebrated flag keeps it from starting over each period.
        if (definition && g.winning_team != NONE && monster->team == g.winning_team && definition->monster_class != 5 &&
            !(monster->flags & _monster_celebrated) &&
            (monster->action == _action_idle || (monster->action >= _action_moving && monster->action <= _action_standing_ready)))
            set_monster_action(int16(i), _action_celebrating, int16(30 + ((int32(game_random()) * 20) >> 16)));
        object_data *body = get_object_data(monster->body);
        if (body && (monster->action == _action_moving || monster->action == _action_standing_ready)) {
            if (monster->flags & _monster_pursuing) {
                // At status 0 the chaser is in range and its present plan still serves, so no new
                // path is searched for.
                if (get_target_range_status(int16(i)) != 0)
                    monster->flags |= _monster_replan;
            } else if (monster->flags & _monster_walking_to_pick_up) {
                // The object may have moved or been taken, so the way to it is planned anew in
                // each period.
                monster->flags |= _monster_replan;
            } else {
                // An ordinary walker keeps its path and merely steers anew, since the obstacles
                // round it may have changed; this costs no path search.
                steer_monster(int16(i));
                const world_point2d here = {body->position.x, body->position.y};
                monster->goal_distance = int16(min_of(world_distance2d(&here, &monster->goal), int32(32767)));
                monster->facing = direction_angle2d(pin(monster->goal.x - here.x, -131071, 131071),
                                                    pin(monster->goal.y - here.y, -131071, 131071));
            }
        }
        // Read only now, because the celebration above may have changed the action. Celebrating
        // and taunting lie between idle and moving, so the test below leaves them out.
        const uint8 action = monster->action;
        if ((action <= _action_idle || (action >= _action_moving && action != _action_aiming)) &&
            !(monster->flags & (_monster_order_in_progress | _monster_engaged | _monster_target_out_of_reach |
                                _monster_stop_order | _monster_special_order | _monster_special_under_way)) &&
            !(monster->order_flags & _order_invisible_or_confused))
            look_for_target(int16(i));
    }
    for (int16 i = 0; i < monster_array.high_water; ++i) {
        monster_data *monster = get_monster_data(i);
        if (!monster || (monster->flags & _monster_out_of_play))
            continue;
        if (monster->target == NONE)
            monster->flags &= ~uint32(_monster_has_target);
        animate_object(monster->body);
        // Re-planning waits while the monster attacks or is in a later action such as stunned or
        // held; the replan flag stays set until then.
        if (monster->action < _action_attacking) {
            if (monster->flags & _monster_replan)
                replan_monster_movement(i);
            if (monster->flags & _monster_fall_idle) {
                // Setting the idle action clears the special order, so it is noted first and put
                // back before the ability is used.
                const bool special = monster->flags & _monster_special_order;
                set_monster_action(i, _action_idle, 0);
                monster->flags &= ~uint32(_monster_turn_at_end | _monster_fall_idle);
                monster->path_point_count = 0;
                if (special) {
                    monster->flags |= _monster_special_order;
                    use_special_ability(i);
                    if (!(monster = get_monster_data(i)))
                        continue;
                }
            }
        }
        // The timer stands still while the monster aims, attacks or picks something up, and
        // otherwise runs down to -1 and stays there.
        const uint8 a = monster->action;
        if (a != _action_aiming && a != _action_attacking && a != _action_picking_up && monster->action_timer >= 0)
            --monster->action_timer;
        if (monster->order_flags & _order_confused) {
            // A timer of 1 becomes 0 and ends the confusion in the same tick. The monster then
            // chooses an action and, if it still exists, loses its effect group.
            if (--monster->confusion_timer < 1) {
                monster->order_flags &= uint16(~(_order_confused | _order_invisible_or_confused));
                monster->flags &= ~uint32(_monster_not_commandable);
                choose_next_monster_action(i);
                if (!(monster = get_monster_data(i)))
                    continue;
                end_monster_effect_group(monster);
            } else if (monster->action == _action_idle) {
                wander_confused_monster(i);
                if (!(monster = get_monster_data(i)))
                    continue;
            }
        }
        update_monster_action(i);
        // The action may have deleted the monster or taken it out of play, so both are tested
        // again.
        monster = get_monster_data(i);
        if (!monster || (monster->flags & _monster_out_of_play))
            continue;
        const monster_definition *definition = get_monster_definition(monster->definition);
        // The sum is made in 32 bits and capped, so it can't overflow the 16-bit field. A maximum
        // of 0 means that the kind has no energy to regain.
        if (definition && definition->maximum_energy != 0 && monster->energy < definition->maximum_energy)
            monster->energy = int16(min_of(int32(monster->energy) + definition->energy_regeneration,
                                           int32(definition->maximum_energy)));
    }
}

void wander_confused_monster(int16 index)
{
    monster_data *m = get_monster_data(index);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    if (!body || !d)
        return;
    if (m->flags & _monster_has_target)
        clear_monster_order_state(m);
    // Half the time a weapon that strikes where it is aimed lashes out at the ground.
    bool strikes_ground = false;
    // The number is drawn even for a kind without attacks. One instant projectile among the
    // attacks is enough to choose the blow at the ground.
    if (game_random() < 32768)
        for (int16 i = 0; i < d->attack_count && i < maximum_monster_attacks && !strikes_ground; ++i)
            if (const projectile_definition *p = get_projectile_definition(d->attacks[i].projectile))
                strikes_ground = p->flags & _projectile_instant;
    const angle direction = angle(game_random());
    // Sine and cosine are scaled to 16384, so dividing by 32 gives a point 512 units away, the
    // width of one cell.
    const world_point2d point = {body->position.x + angle_cosine(direction) / 32,
                                 body->position.y + angle_sine(direction) / 32};
    if (strikes_ground) {
        const world_point3d ground = {point.x, point.y, get_simulation_world_hooks().mesh_height_at_point(&point, 1)};
        order_monster_to_attack_location(index, &ground, 0);
    } else {
        set_monster_movement_goal(index, 1, &point, 0, direction);
    }
}

// Answers 0 if the ability can be used without a target, 1 if it needs one, and -1 if it can't be
// used now. The text list is filled in even for lack of ammunition, energy or a carried object,
// and stays NONE only when there is no such attack or no text.
int16 monster_can_use_special_ability(int16 index, int16 *text_list)
{
    *text_list = NONE;
    const monster_data *m = get_monster_data(index);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    const int16 attack = d ? choose_monster_attack(index, _choose_special) : int16(NONE);
    const monster_attack *a = attack == NONE ? nullptr : get_monster_attack(index, attack);
    if (!a)
        return -1;
    int16 answer = (a->flags & _attack_needs_no_target) ? 0 : 1;
    if (((a->flags & _attack_throws_carried_object) && m->carried_object == NONE) ||
        ((a->flags & _attack_uses_ammunition) && m->ammunition <= 0) ||
        (a->energy_cost > 0 && a->energy_cost > m->energy))
        answer = -1;
    // An attack that comes from a carried artifact is described by the artifact's own text, not by
    // that of the monster's kind.
    const artifact_definition *artifact = attack == artifact_attack_index ? get_artifact_definition(m->artifact) : nullptr;
    *text_list = artifact ? artifact->string_list : d->special_ability_text;
    return answer;
}

// Gives the group's mean position and returns how far it reaches from there along either axis.
// Three units at x 100, 400 and 1000 on one y have their centre at 500 and give 500. An empty
// group, or one without bodies, gives (-1, -1) and 0.
int32 get_monster_group_center(int16 count, const int16 *monsters, world_point2d *centre)
{
    if (count <= 0) {
        *centre = {-1, -1};
        return 0;
    }
    // Summed in 64 bits, so that many large coordinates do not overflow.
    int64 sx = 0, sy = 0;
    int32 x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    int16 n = 0;
    for (int16 i = 0; i < count; ++i) {
        const monster_data *monster = get_monster_data(monsters[i]);
        const object_data *body = monster ? get_object_data(monster->body) : nullptr;
        if (!body)
            continue;
        const int32 x = body->position.x, y = body->position.y;
        // The first body found starts the box; starting from zero would stretch it to the map's
        // corner.
        if (n == 0) {
            x0 = x1 = x;
            y0 = y1 = y;
        }
        x0 = min_of(x0, x), x1 = max_of(x1, x), y0 = min_of(y0, y), y1 = max_of(y1, y);
        sx += x, sy += y, ++n;
    }
    if (n == 0) {
        *centre = {-1, -1};
        return 0;
    }
    centre->x = int32(sx / count);
    centre->y = int32(sy / count);
    return max_of(max_of(centre->x - x0, x1 - centre->x), max_of(centre->y - y0, y1 - centre->y));
}

// Lets the most numerous kind in the group answer an order; on a tie the kind with the lower
// definition index speaks.
void play_order_response(const int16 *monsters, int16 count, int16 kind)
{
    int16 counts[maximum_monster_definitions] = {};
    for (int16 i = 0; i < count; ++i)
        if (const monster_data *m = get_monster_data(monsters[i]))
            if (m->definition >= 0 && m->definition < maximum_monster_definitions)
                ++counts[m->definition];
    int16 best = 0;
    for (int16 d = 1; d < maximum_monster_definitions; ++d)
        if (counts[d] > counts[best])
            best = d;
    if (counts[best] == 0)
        return;
    // Kinds 0, 3 and 5 have a form for several speakers right after them: three monsters asked for
    // kind 3 answer with kind 4, while two still use 3.
    if (counts[best] > 2 && (kind == 0 || kind == 3 || kind == 5))
        ++kind;
    const monster_definition *definition = get_monster_definition(best);
    if (!definition)
        return;
    int16 sound = NONE;
    // The search goes on past a matching entry whose sound is NONE.
    for (int32 s = 0; s < number_of_monster_sounds && sound == NONE; ++s)
        if (definition->sound_kinds[s] == kind)
            sound = definition->sounds[s];
    if (sound == NONE)
        return;
    for (int16 i = 0; i < count; ++i)
        if (const monster_data *m = get_monster_data(monsters[i]))
            if (m->definition == best)
                play_object_sound(m->body, sound);
}

namespace {

// The projectile definition an object is taken by: its own when it lies at rest, its
// projectile's when it flies; NONE for other objects.
int16 pick_up_definition(const object_data *o)
{
    if (o->kind == _object_is_resting_projectile)
        return o->owner;
    // The object's owner must point back at this very object; otherwise the slot belongs to
    // another projectile and says nothing about this one.
    if (o->kind == _object_is_projectile)
        if (const projectile_data *p = get_projectile_data(o->owner); p && p->object >= 0 &&
                                                                       get_object_data(p->object) == o)
            return p->definition;
    return NONE;
}

} // namespace

// The data names no alternate projectile definition nor an artifact's monster kind:
// an object qualifies through its own definition only, and any artifact may be
// carried.
uint16 monster_can_pick_up_object(int16 monster, int16 object, int16 identifier)
{
    // Bit 1 of the answer means that the object can be taken, and 4 that it becomes ammunition,
    // hence 5. The value 3 marks an object that monster_pick_up_object reports back without
    // touching it.
    const monster_data *m = get_monster_data(monster);
    const monster_definition *md = m ? get_monster_definition(m->definition) : nullptr;
    const object_data *o = get_object_data(object);
    if (!md || !o || o->identifier != uint16(identifier) || (o->flags & _object_hidden))
        return 0;
    if (o->flags & _object_flag_projectile)
        return 3;
    const int16 definition = pick_up_definition(o);
    const projectile_definition *d = get_projectile_definition(definition);
    if (!d)
        return 0;
    // Tried before carrying, so matching ammunition fills the stock first. With a full stock the
    // object may still be carried if the test below allows it.
    if (definition == md->ammunition_projectile && (o->color_variant & 7) != 1 &&
        m->ammunition < md->maximum_ammunition)
        return 0x5;
    // The monster's hands must be empty. The test for NONE keeps a kind that carries nothing from
    // matching an object that has no carriable kind.
    if (m->carried_object == NONE &&
        ((md->carriable_kind != NONE && md->carriable_kind == d->carriable_kind) || d->artifact != NONE))
        return 0x1;
    return 0;
}

// Takes an object into the stock or into the monster's hands and returns
// monster_can_pick_up_object's answer. An answer of 0 or 3 means that nothing was changed.
uint16 monster_pick_up_object(int16 monster, int16 object)
{
    monster_data *m = get_monster_data(monster);
    object_data *o = get_object_data(object);
    const uint16 answer = o ? monster_can_pick_up_object(monster, object, int16(o->identifier)) : uint16(0);
    if (answer == 0 || answer == 3)
        return answer;
    // A projectile in flight is ended first, so that it does not go on moving something already
    // taken. That may delete the object too, hence the new fetch.
    if (o->kind == _object_is_projectile)
        delete_projectile(o->owner);
    o = get_object_data(object);
    if (!o)
        return 0;
    if (answer & 0x4) {
        // The answer had 4 in it only with the stock below its maximum, so one more still fits.
        m->ammunition = int8(m->ammunition + 1);
        m->interface_changes |= 0x80;
        delete_object(object);
        return answer;
    }
    m->carried_object = object;
    m->interface_changes |= 0x08;
    // Only a resting object holds a projectile definition in its owner field; for any other kind
    // the artifact becomes NONE.
    const projectile_definition *d = o->kind == _object_is_resting_projectile ? get_projectile_definition(o->owner)
                                                                               : nullptr;
    m->artifact = d ? d->artifact : int16(NONE);
    // The first carrier counts the artifact's charges; later carriers find what is left.
    if (const artifact_definition *artifact = get_artifact_definition(m->artifact);
        artifact && o->charges == uncounted_charges) {
        const int32 extra = artifact->charges_extra > 0 ? (int32(game_random()) * artifact->charges_extra) >> 16 : 0;
        // Pinned one below the mark for uncounted charges, so a counted artifact is never counted
        // again. With 3 charges and an extra of 4 the result is 3 to 6.
        o->charges = uint8(pin(int32(artifact->charges) + extra, int32(0), int32(uncounted_charges - 1)));
    }
    // A carried object is hidden, not deleted, and its remaining charges stay with it for the next
    // carrier.
    o->flags = (o->flags | _object_hidden) & ~uint32(_object_overlays);
    return answer;
}

} // namespace vask
