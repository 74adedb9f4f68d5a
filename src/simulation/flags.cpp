// Flags: the "flag" array, made from flag scenery at map set-up, driven by the
// scoring pass every 16 ticks (holders, counts, goals), kicked by the movement step,
// hit through area damage and restored when a flying flag comes to rest.
#include "simulation/flags.h"

#include "graphics/bitmaps.h"
#include "graphics/collection_references.h"
#include "shell/world_clock.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/scoring.h"
#include "simulation/simulation_hooks.h"
#include "world/explosions.h"
#include "world/markers.h"
#include "world/scenery.h"

#include <cstring>

namespace vask {

namespace {

// Each record is tied to a world object in both directions: the record holds the object's index,
// and the object's owner holds the flag's index while its kind is flag. The scoring pass asks
// find_flag_holder who stands near, and set_flag_owner stores and colours the answer. A kick or
// hit turns a portable flag's object back into a projectile, so the link from object to flag is
// lost until restore_flag_object finds it again through the record. Going home deletes the record
// and lets the marker's scenery build a new one. initialize_flags_for_new_map must run before a
// map's first flag, because that flag builds the shared colour table.
data_array flag_array = {"flag", maximum_flags, int16(sizeof(flag_data)), int16(sizeof(flag_globals)), 0, NONE, 0, 0,
                         nullptr, nullptr};

// Map cells are 512 units wide (the shifts by 9 below), so this is four cells and flag_radius is
// five.
constexpr int32 kind_10_radius = 2048;
constexpr int32 flag_radius = 2560;
// Compared with ticks_held. With a pass every 16 ticks a new holder has 176 ticks after eleven
// further passes and 192 after twelve, so the flag settles on the twelfth.
constexpr uint32 settle_ticks = 180;
constexpr uint32 _object_flag_portable = 0x500000;
constexpr int16 kick_damage_type = 4;

// Announcements (the interface's sound list).
enum : int16 {
    _announce_taken = 11,
    _announce_lost_hold = 12,
    _announce_taken_from_us = 13,
    _announce_portable_taken = 14,
    _announce_portable_lost_hold = 15,
    _announce_portable_taken_from_us = 16,
    _announce_we_scored = 23,
    _announce_they_scored = 24,
};

// Needs the array's globals to be allocated. Functions that may be called earlier, such as
// set_flag_goal, test the pointer first.
flag_globals &globals() { return *static_cast<flag_globals *>(flag_array.globals); }

int32 game_time() { return get_game_data() ? get_game_data()->game_time : 0; }

bool valid_team(int16 team) { return team >= 0 && team < maximum_teams && get_team_data(team); }

// A team of NONE stamps nothing, so a flag that merely loses its holder leaves all change times as
// they were.
void note_flag_change_time(int16 team)
{
    if (team_data *t = valid_team(team) ? get_team_data(team) : nullptr)
        t->flag_change_time = game_time();
}

// The colour variants of a map's flags: the scenery's own for no holder, and a
// copy of its reference in each team captain's two colours.
void build_flag_color_variants(const scenery_definition *scenery)
{
    // Runs once per map, for the first flag made with a scenery definition. The unheld variant
    // always leaves here as a real number, 0 at worst, because NONE is the mark for "not built
    // yet".
    flag_globals &g = globals();
    const collection_reference *reference = static_cast<const collection_reference *>(
        get_definition_data(get_collection_reference_definitions(), scenery->collection_reference_index));
    g.unheld_color_variant = reference && reference->shading_sets[0] != NONE ? reference->shading_sets[0] : int16(0);
    for (int16 t = 0; t < maximum_teams; ++t) {
        // Set before the captain is looked up, so a team without a captain still has a usable
        // variant: its flags look unheld.
        g.team_color_variants[t] = g.unheld_color_variant;
        const team_data *team = get_team_data(t);
        const player_data *captain = team ? get_player_data(team->captain) : nullptr;
        if (!captain || !reference)
            continue;
        const player_color &a = captain->appearance.color, &b = captain->appearance.second_color;
        const rgb_color primary = {a.red, a.green, a.blue, 0}, secondary = {b.red, b.green, b.blue, 0};
        const int16 copy = new_collection_reference_instance(scenery->collection_reference_tag, &primary, &secondary,
                                                             false);
        const collection_reference *coloured = static_cast<const collection_reference *>(
            get_definition_data(get_collection_reference_definitions(), copy));
        if (coloured && coloured->shading_sets[0] != NONE)
            g.team_color_variants[t] = coloured->shading_sets[0];
    }
}

// The marked unit is delivered: out of play, one unit fewer in its entry, a point
// for its team.
void deliver_marked_monster(int16 index, monster_data *m)
{
    // This bit also prevents a second delivery, since find_flag_holder skips marked units that
    // carry it. Hiding the body keeps the unit from counting as near a flag in later passes.
    m->flags |= _monster_out_of_play;
    m->flags &= ~uint32(_monster_pursuing | _monster_has_target);
    if (object_data *body = get_object_data(m->body))
        body->flags |= _object_hidden;
    add_unit_statistics(m->unit, -1, 0);
    add_team_score(int16(m->team), 1);
    call_monster_removal_hooks(index, _monster_removed);
}

// The flag's object, when it is still one of the flag's kinds.
object_data *flag_object(const flag_data *f)
{
    // The record keeps a bare index, so the kind is tested too: an object of another kind under
    // that index is treated as a lost flag.
    object_data *o = get_object_data(f->object);
    if (!o || (o->kind != _object_is_flag && o->kind != _object_is_projectile &&
               o->kind != _object_is_resting_projectile))
        return nullptr;
    return o;
}

// Searches from the record's side, because the object's owner field does not hold the flag index
// while the flag is a projectile.
int16 flag_with_object(int16 object)
{
    for (int16 i = 0; i < flag_array.high_water; ++i)
        if (const flag_data *f = get_flag_data(i); f && f->object == object)
            return i;
    return NONE;
}

// The portable flag's object as a resting projectile pushed from a point.
void push_portable_flag(int16 flag, const damage_definition *definition, damage_context *context)
{
    // A flag already in flight is left alone, so it cannot be pushed a second time before it comes
    // to rest.
    flag_data *f = get_flag_data(flag);
    object_data *o = f ? get_object_data(f->object) : nullptr;
    if (!o || f->kind != _flag_portable || o->kind == _object_is_projectile)
        return;
    // Puts the object back as new_flag_at_object found it, a resting projectile whose owner is its
    // projectile definition. Both fields must be set before the damage call, as the owner still
    // holds the flag index until then.
    o->kind = _object_is_resting_projectile;
    o->owner = f->projectile_definition;
    damage_projectile_object(definition, context, f->object);
}

// The goal lines of other teams the portable flag's holder carried it across.
bool flag_scored(int16 index, flag_data *f)
{
    // Expects a valid team in f->holder, which the caller checks. True means the record has been
    // deleted, so f must not be used afterwards.
    const object_data *o = get_object_data(f->object);
    if (!o)
        return false;
    const int32 x = o->position.x, y = o->position.y;
    for (int16 t = 0; t < maximum_teams; ++t) {
        const goal_line &g = globals().goals[t];
        if (t == f->holder || !(g.flags & _goal_line_set))
            continue;
        // The sign of the cross product tells the side of the line, measured in whole cells. For a
        // goal from (0, 0) to (5120, 0), a flag at y = -1024 gives 10 * -2 = -20 and scores, while
        // y = 1024 gives 20 and does not. Swapping the two points swaps the scoring side.
        const int64 cross = int64((g.x1 - g.x0) >> 9) * ((y - g.y0) >> 9) - int64((g.y1 - g.y0) >> 9) * ((x - g.x0) >> 9);
        if (cross >= 0)
            continue;
        const int16 holder = f->holder;
        add_team_score(holder, 1);
        note_flag_change_time(holder);
        get_simulation_hooks().queue_interface_sound(holder == local_team_index ? _announce_we_scored
                                                                                : _announce_they_scored);
        // Comes last because it deletes the record that f points to.
        return_flag_to_marker(index);
        return true;
    }
    return false;
}

} // namespace

data_array *get_flag_array() { return &flag_array; }
flag_data *get_flag_data(int16 index) { return static_cast<flag_data *>(get_used_datum(&flag_array, index)); }
flag_globals *get_flag_globals() { return static_cast<flag_globals *>(flag_array.globals); }

void initialize_flags()
{
    if (!flag_array.data)
        allocate_data_array(&flag_array);
}

void initialize_flags_for_new_map()
{
    initialize_flags();
    make_data_array_valid(&flag_array);
    std::memset(&globals(), 0, sizeof(flag_globals));
    // Zero is a valid variant, so the cleared globals need NONE here to make the first flag build
    // the colours.
    globals().unheld_color_variant = NONE;
}

void dispose_flags() { invalidate_data_array(&flag_array); }

// False comes back in one case, a starting team that exists but has no members. Where no flag can
// be made for another reason, such as a missing palette entry or a full array, the answer is true
// and the scenery stays as plain scenery.
bool new_flag(marker_data *marker, int16 owner)
{
    const marker_palette_entry *entry = get_marker_palette_entry(_marker_scenery, marker->palette_index);
    if (!entry)
        return true;
    const int16 starting_team = entry->option1;
    const team_data *team = starting_team >= 0 && starting_team < maximum_teams ? get_team_data(starting_team) : nullptr;
    if (team && team->member_count <= 0)
        return false;
    if (!get_object_data(marker->instance))
        return true;
    int32 marker_count = 0;
    const marker_data *markers = get_markers(&marker_count);
    // A marker outside the map's own array gets NONE, and then return_flag_to_marker has nothing
    // to rebuild the flag from.
    const int16 marker_index =
        markers && marker >= markers && marker < markers + marker_count ? int16(marker - markers) : int16(NONE);
    new_flag_at_object(marker->instance, starting_team, owner, marker_index, (marker->flags & 0x2) != 0,
                       get_scenery_definition(entry->definition_index));
    return true;
}

int16 new_flag_at_object(int16 object, int16 starting_team, int16 owner, int16 marker, bool never_changes_holder,
                         const scenery_definition *scenery)
{
    object_data *o = get_object_data(object);
    if (!o)
        return NONE;
    const int16 index = new_datum(&flag_array);
    if (index == NONE)
        return NONE;
    flag_globals &g = globals();
    if (g.unheld_color_variant == NONE && scenery)
        build_flag_color_variants(scenery);
    // Without scenery the variant becomes 0, which also counts as built: a later flag that does
    // have scenery will not build the table.
    if (g.unheld_color_variant == NONE)
        g.unheld_color_variant = 0;

    flag_data *f = get_flag_data(index);
    // The salt was given by the data array when the slot was taken, so it is carried over the
    // clearing.
    const uint16 salt = f->salt;
    std::memset(f, 0, sizeof *f);
    f->salt = salt;
    if (o->kind == _object_is_resting_projectile) {
        f->kind = _flag_portable;
        // For a resting projectile the owner is its definition. It has to be saved here, before
        // the owner is overwritten with the flag index below.
        f->projectile_definition = o->owner;
        o->flags |= _object_flag_portable;
    } else {
        f->kind = _flag_fixed;
        f->projectile_definition = NONE;
    }
    f->owner = owner >= 0 && owner < maximum_teams ? owner : int16(NONE);
    // The mask lets each owning team count once: flags owned by teams 2, 2 and 5 give the mask
    // 0x24 and a count of 2.
    if (f->owner != NONE && !(g.owner_team_mask & (1u << f->owner))) {
        g.owner_team_mask |= 1u << f->owner;
        ++g.owner_team_count;
    } else if (f->owner == NONE) {
        ++g.neutral_count;
    }
    f->marker = marker;
    f->object = object;
    f->starting_team = starting_team >= 0 && starting_team < maximum_teams ? starting_team : int16(NONE);
    // Cleared memory would read as team 0, so both are set to NONE before set_flag_owner stores
    // the starting team.
    f->holder = f->last_holder = NONE;
    if (never_changes_holder)
        f->flags |= _flag_never_changes_holder;
    // Must follow the assignment of f->object, through which the colour is applied.
    set_flag_owner(index, f->starting_team);
    o->owner = index;
    o->kind = _object_is_flag;
    return index;
}

// Restarts the holding time even when the team is the same as before. last_holder changes only for
// a valid team, so it survives a spell with no holder.
void set_flag_owner(int16 flag, int16 team)
{
    flag_data *f = get_flag_data(flag);
    if (!f)
        return;
    f->holder = team;
    if (valid_team(team))
        f->last_holder = team;
    f->ticks_held = 0;
    const flag_globals &g = globals();
    const int16 variant = team >= 0 && team < maximum_teams ? g.team_color_variants[team] : g.unheld_color_variant;
    // The object stores eight times the variant in one byte: variant 3 becomes 24, and 31 is the
    // largest that fits without wrapping.
    if (object_data *o = get_object_data(f->object))
        o->color_variant = uint8(8 * max_of(variant, int16(0)));
}

// Besides finding the holder this can deliver marked units, so a call with goal scoring set
// changes scores and must not be repeated within a pass. When the object or the map size is
// missing, the present holder is kept.
int16 find_flag_holder(int16 flag, uint16 options, uint32 *teams_near)
{
    *teams_near = 0;
    flag_data *f = get_flag_data(flag);
    const object_data *o = f ? get_object_data(f->object) : nullptr;
    if (!o)
        return f ? f->holder : int16(NONE);
    const game_data_record *game = get_game_data();
    const int32 r = game && game->scoring_kind == 10 ? kind_10_radius : flag_radius;
    const int32 x = o->position.x, y = o->position.y;
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int32 columns = world.map_width(), rows = world.map_height();
    if (columns <= 0 || rows <= 0)
        return f->holder;
    // The cells that the radius can touch, held to the map. At x = 5000 with radius 2560 the
    // columns run from 4 up to but not including 15. The row loop includes its last value, hence
    // the limit of rows - 1 there.
    const int32 x0 = pin((x - r) >> 9, int32(0), columns - 1), x1 = pin((x + r + 511) >> 9, int32(0), columns);
    const int32 y0 = pin((y - r) >> 9, int32(0), rows - 1), y1 = pin((y + r + 511) >> 9, int32(0), rows - 1);
    const world_point2d at = {x, y};
    uint32 mask = 0;
    int16 count = 0, only = NONE;
    for (int32 cy = y0; cy <= y1; ++cy)
        for (int32 cx = x0; cx < x1; ++cx) {
            int32 guard = 0;
            // The guard bounds the walk, so a damaged cell chain that loops cannot hang the game.
            for (int16 i = get_cell_first_object(cx, cy); i != NONE && guard < maximum_objects; ++guard) {
                const object_data *body = get_object_data(i);
                if (!body)
                    break;
                // The next index is read before the unit can be delivered, so the walk does not
                // depend on this body afterwards.
                i = body->next_in_cell;
                monster_data *m = body->kind == _object_is_monster_body ? get_monster_data(body->owner) : nullptr;
                // Also keeps the team shifts below inside the mask.
                if (!m || m->team >= maximum_teams)
                    continue;
                const monster_definition *d = get_monster_definition(m->definition);
                const world_point2d p = {body->position.x, body->position.y};
                // A team already in the mask is skipped, so count is the number of teams near and
                // not of units. The distance must be strictly less than the radius.
                if (!(body->flags & (_object_hidden | _object_submerged)) && d && d->monster_class != 5 &&
                    d->monster_class != 6 && !(mask & (1u << m->team)) && world_distance2d(&at, &p) < r) {
                    mask |= 1u << m->team;
                    ++count;
                    only = int16(m->team);
                }
                // f->holder is still the holder from before this pass. A unit can be delivered at
                // an unheld flag or at one its own team already holds.
                if ((options & _flag_goal_scoring) && (m->order_flags & _order_marked) &&
                    !(m->flags & _monster_out_of_play) && (f->holder == NONE || f->holder == m->team))
                    deliver_marked_monster(body->owner, m);
            }
        }
    *teams_near = mask;
    // Nobody near keeps the old holder and a single team takes the flag. With teams 1 and 3 near
    // the mask is 0xA and the result NONE, so the caller can tell a contested flag from an
    // abandoned one.
    return count == 0 ? f->holder : count == 1 ? only : int16(NONE);
}

// Works in two ways. A neutral flag counts for its holder on each pass, while an owned flag counts
// for a team once, in the pass it is taken. The result starts true and any flag can turn it false.
bool update_flag_holders(uint16 options, int16 elapsed, int16 *flags_held)
{
    std::memset(flags_held, 0, maximum_teams * sizeof *flags_held);
    bool settled = true;
    for (int16 i = 0; flag_array.data && i < flag_array.high_water; ++i) {
        flag_data *f = get_flag_data(i);
        if (!f)
            continue;
        // A flag whose object is gone (a flight that ended in a blast) goes home.
        if (!flag_object(f)) {
            return_flag_to_marker(i);
            continue;
        }
        uint32 near = 0;
        int16 holder = find_flag_holder(i, options, &near);
        // Added before a change of holder is stored, so a flag that changes hands in this pass
        // goes on with 0 ticks.
        f->ticks_held += uint32(max_of(elapsed, int16(0)));
        const bool portable = f->kind == _flag_portable;
        int16 announcement = NONE;
        if (f->owner == NONE) {
            if (holder == NONE && near == 0 && (options & _flag_unheld_counts_for_last_holder))
                holder = f->last_holder;
            // A contested flag is unsettled in each mode. One that nobody holds or stands near
            // matters only when every flag has to be held.
            if (holder == NONE && ((options & _flag_every_flag_held) || near != 0))
                settled = false;
            // With teams 0 and 2 near, the mask is 5 and both get one flag, yet the contest keeps
            // the game unsettled. With nobody near, the holder counts as usual.
            if ((options & _flag_every_team_near_counts) && near != 0) {
                for (int16 t = 0; t < maximum_teams; ++t)
                    if (near & (1u << t))
                        ++flags_held[t];
                if (holder == NONE)
                    settled = false;
            } else if (valid_team(holder)) {
                ++flags_held[holder];
            }
            if (holder != f->holder) {
                if (!(f->flags & _flag_never_changes_holder)) {
                    if (holder == NONE)
                        announcement = portable ? _announce_portable_lost_hold : _announce_lost_hold;
                    else if (holder != f->last_holder)
                        announcement = f->last_holder == local_team_index && f->last_holder != NONE
                                           ? (portable ? _announce_portable_taken_from_us : _announce_taken_from_us)
                                           : (portable ? _announce_portable_taken : _announce_taken);
                    set_flag_owner(i, holder);
                    note_flag_change_time(holder);
                } else if (portable && valid_team(holder)) {
                    // A portable flag that may not change holder goes home when another team
                    // reaches it. The record is gone after this call, so the loop must move on.
                    return_flag_to_marker(i);
                    continue;
                }
            }
            if ((options & _flag_holder_must_keep) && f->ticks_held < settle_ticks)
                settled = false;
        } else {
            team_data *t = valid_team(holder) ? get_team_data(holder) : nullptr;
            // Each team has one bit per flag owner. When team 1 takes a flag of owner 3 it gets
            // bit 0x8 and one point in the count. On the next pass the bit is already set, so the
            // flag falls back to no holder.
            if (t && !(t->flag_owners_taken & (1u << f->owner))) {
                t->flag_owners_taken |= 1u << f->owner;
                ++t->flag_owner_count;
                ++flags_held[holder];
                announcement = portable ? _announce_portable_taken : _announce_taken;
            } else if (t) {
                // Taken once already: it counts no more.
                holder = NONE;
            }
            if (holder != f->holder) {
                note_flag_change_time(holder);
                set_flag_owner(i, holder);
            }
            // Unsettled while a team near the flag has not yet taken one from this owner.
            for (int16 n = 0; n < maximum_teams; ++n)
                if ((near & (1u << n)) && valid_team(n) && !(get_team_data(n)->flag_owners_taken & (1u << f->owner)))
                    settled = false;
        }
        // Comes after the holder is updated, so the point goes to the present holder. A score
        // plays its own sound and deletes the record, so the pending announcement is dropped.
        if ((options & _flag_goal_scoring) && portable && valid_team(f->holder) && flag_scored(i, f))
            continue;
        if (announcement != NONE)
            get_simulation_hooks().queue_interface_sound(announcement);
    }
    return settled;
}

// The same flag index may be free or reused on return, so callers must drop their pointer to the
// record.
void return_flag_to_marker(int16 flag)
{
    flag_data *f = get_flag_data(flag);
    if (!f)
        return;
    const int16 object = f->object;
    const int16 marker_index = f->marker;
    if (object_data *o = get_object_data(object)) {
        // In flight the object's owner is a projectile index, and that projectile must go along
        // with the object.
        if (o->kind == _object_is_projectile)
            delete_datum(get_projectile_array(), o->owner);
        o->flags &= ~uint32(_object_flag_portable);
        // If the fade cannot be started the object is deleted at once, so it does not stay behind
        // beside the new flag.
        if (fade_object(1, object, 0, 30) == NONE)
            delete_object(object);
    }
    // Deleted before the scenery is placed again, which frees a slot for the new record even when
    // all 32 were in use.
    delete_datum(&flag_array, flag);
    int32 count = 0;
    marker_data *markers = get_markers(&count);
    if (markers && marker_index >= 0 && marker_index < count) {
        markers[marker_index].instance = markers[marker_index].instance_salt = NONE;
        new_scenery_from_marker(&markers[marker_index]);
    }
}

bool kick_flag(int16 monster, int16 object, int16 strength)
{
    const object_data *o = get_object_data(object);
    // The owner is a flag index only while the kind is flag, so the kind is tested first. A flag
    // in flight therefore cannot be kicked.
    const flag_data *f = o && o->kind == _object_is_flag ? get_flag_data(o->owner) : nullptr;
    const monster_data *m = get_monster_data(monster);
    const object_data *body = m ? get_object_data(m->body) : nullptr;
    if (!f || f->kind != _flag_portable || !body)
        return false;
    const damage_definition kick = {kick_damage_type, 0, 0, 0, 0, 0, 0, 0};
    damage_context context = {};
    context.source_unit = m->unit;
    context.source_monster = monster;
    context.source_identifier = int16(m->identifier);
    context.reaction_group = NONE;
    context.target_identifier = NONE;
    context.point = body->position;
    context.falloff = 256;
    // At least 1, so a zero or negative strength still pushes the flag.
    context.push = pin<int16>(strength, 1, 32767);
    // The index is passed by value, which matters because the push overwrites o->owner.
    push_portable_flag(o->owner, &kick, &context);
    return true;
}

void hit_flag(const damage_definition *definition, damage_context *context, int16 flag)
{
    const flag_data *f = get_flag_data(flag);
    if (f && f->kind == _flag_portable)
        push_portable_flag(flag, definition, context);
}

// Harmless for an object that belongs to no flag, as the search then finds nothing and the object
// is left unchanged.
void restore_flag_object(int16 object)
{
    const int16 flag = flag_with_object(object);
    object_data *o = get_object_data(object);
    if (flag == NONE || !o)
        return;
    o->kind = _object_is_flag;
    set_object_solid(object, true);
    o->owner = flag;
}

// Fewer than two points leave the old line in place. The order of the points matters, since
// flag_scored reads the scoring side from it.
void set_flag_goal(int16 team, int16 count, const world_point2d *points)
{
    if (team < 0 || team >= maximum_teams || count < 2 || !flag_array.globals)
        return;
    goal_line &g = globals().goals[team];
    g.x0 = points[0].x, g.y0 = points[0].y;
    g.x1 = points[1].x, g.y1 = points[1].y;
    // Needed because a line at the map's origin is legal, so the coordinates cannot show whether a
    // goal was given.
    g.flags |= _goal_line_set;
}

int16 count_flag_owning_teams() { return flag_array.globals ? globals().owner_team_count : int16(0); }
int16 count_neutral_flags() { return flag_array.globals ? globals().neutral_count : int16(0); }

} // namespace vask
