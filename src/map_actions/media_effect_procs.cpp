// World and media effects a script makes in one run: mesh cells marked off the map
// or given a terrain ('mece'), model animations tested and started, stopped, stepped
// or rewound ('anim'), a timed model effect ('moef'), the weather switched on
// ('part'), objects of one projectile kind revealed or hidden ('obco'), a sound at
// the nearest visible subject or everywhere ('soun') and ambient sources faded
// ('ambi'). Called through the procedure table.
#include "map_actions/action_procs.h"
#include "map_actions/map_action_hooks.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "map_actions/unit_order_procs.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/projectiles.h"
#include "simulation/visibility.h"
#include "tag_files/definitions.h"
#include "world/mesh.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/world_hooks.h"

namespace vask {

namespace {

constexpr int16 maximum_changed_cells = 64;
// This bit and the terrain mask below don't overlap, so one mask and value pair can carry both
// edits to a cell.
constexpr uint16 out_of_map_flag = 0x4000;
constexpr uint16 terrain_types_mask = 0x00FF;
constexpr int16 maximum_tested_animations = 32;
constexpr int16 maximum_revealed_objects = 16;
constexpr uint16 stays_hidden = 0x1;
constexpr int16 maximum_heard_subjects = 400;
constexpr int16 maximum_faded_sources = 20;

// Rewrites the bits named by mask in both copies of a cell's flags. Value must lie within mask,
// because the first write ORs it in uncut. The caller has already checked the coordinates against
// the mesh bounds.
void change_cell(int32 x, int32 y, uint16 mask, uint16 value)
{
    mesh_cell *cell = get_mesh_cell(x, y);
    if (!cell)
        return;
    // Bits outside the mask survive: flags 0x1234 with mask 0x00FF and value 0x0055 become 0x1255.
    cell->flags = uint16((cell->flags & ~mask) | value);
    // What the cell holds beneath any footprint changes too, so that a footprint's
    // release keeps what the script wrote.
    const uint16 base_mask = mask & cell_base_flag_mask;
    set_cell_base_flags(x, y, uint16((get_cell_base_flags(x, y) & ~base_mask) | (value & base_mask)));
    // Comes after both writes, so the hook finds the cell and its base flags already in their new
    // state.
    get_world_hooks().refresh_monsters_near_cell(int16(x), int16(y));
}

// Each limit is optional and a missing one passes. Those present must all hold, and the first two
// are strict: '___>' 5 with '___<' 10 lets frames 6 to 9 through.
bool frame_passes(int16 action, int16 frame)
{
    int32 value;
    if (read_action_parameter_long(action, four_cc("___>"), _parameter_integer, &value) && !(frame > value))
        return false;
    if (read_action_parameter_long(action, four_cc("___<"), _parameter_integer, &value) && !(frame < value))
        return false;
    if (read_action_parameter_long(action, four_cc("___="), _parameter_integer, &value) && !(frame == value))
        return false;
    return true;
}

int16 effect_duration(int32 seconds)
{
    // Seconds in 16.16 to ticks, rounded toward zero.
    const int64 ticks = int64(seconds) * 30;
    // 1.5 seconds is 98304, times 30 is 2949120, which shifts down to 45 ticks. A negative product
    // is shifted as a positive one and negated, since shifting it directly would round away from
    // zero: -30 would give -1 instead of 0.
    return int16(ticks < 0 ? -((-ticks) >> 16) : ticks >> 16);
}

} // namespace

// Gathers the edits into one mask and value, then applies them to the cell under each point.
// Points off the mesh are skipped without failing the action; only an empty point list returns 0.
int16 mesh_cells_action_proc(int16 action)
{
    world_point2d points[maximum_changed_cells];
    const int16 count =
        read_action_parameter_list(action, four_cc("pnts"), _parameter_world_point2d, points, maximum_changed_cells);
    if (count == 0)
        return 0;
    // Mask holds the bits to touch, value what they become. An absent parameter adds nothing to
    // either, so a script can change the map flag and leave the terrain, or the reverse.
    uint16 mask = 0, value = 0;
    int8 kill;
    // The parameter's presence selects the bit and its content sets it: a 'kill' of 0 puts the bit
    // in the mask alone, which clears it and returns the cell to the map.
    if (read_action_parameter_byte(action, four_cc("kill"), _parameter_flag, &kill)) {
        mask |= out_of_map_flag;
        if (kill != 0)
            value |= out_of_map_flag;
    }
    int32 terrain;
    if (read_action_parameter_long(action, four_cc("teco"), _parameter_integer, &terrain)) {
        // A terrain type is four bits, given to both triangles: a larger value is
        // cut to its type rather than spilling into the other triangle's.
        mask |= terrain_types_mask;
        // For example 0x13 is cut to 3 and stored as 0x33.
        terrain &= 0xF;
        value |= uint16(terrain | terrain << 4);
    }
    for (int16 i = 0; i < count; ++i) {
        // The shift rounds down, so a coordinate just below zero gives cell -1 and fails the
        // bounds test; a division would have placed it in cell 0.
        const int32 x = points[i].x >> cell_shift, y = points[i].y >> cell_shift;
        if (mesh_cells && x >= 0 && y >= 0 && x < mesh_width && y < mesh_height)
            change_cell(x, y, mask, value);
    }
    return _action_success;
}

// Tests each listed animation's frame and applies the commands to those that pass. One failure
// makes the result 0 but doesn't undo or prevent changes to the others. Without command parameters
// it changes no flag, frame or playing state and serves as a test of the frames.
int16 model_animation_action_proc(int16 action)
{
    int16 identifiers[maximum_tested_animations], animations[maximum_tested_animations];
    const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_model_animation_identifier,
                                                    identifiers, maximum_tested_animations);
    const int16 count = find_model_animations(identifiers, animations, listed);
    if (count == 0)
        return 0;
    bool passed = true;
    for (int16 i = 0; i < count; ++i) {
        model_animation_data *a = get_model_animation_data(animations[i]);
        if (!frame_passes(action, a->frame)) {
            passed = false;
            continue;
        }
        const model_animation_definition *d = get_model_animation_definition_data(a->definition);
        int16 sound = NONE;
        // These two flags are only ever added here; leaving the parameter out doesn't clear a flag
        // set earlier.
        if (action_has_flag(action, four_cc("back")))
            a->flags |= _model_animation_back_and_forth;
        if (action_has_flag(action, four_cc("cycl")))
            a->flags |= _model_animation_loop;
        // Takes effect only together with 'stfo' or 'stba', which decide the end to rewind to.
        const bool rewind = action_has_flag(action, four_cc("rese"));
        if (action_has_flag(action, four_cc("stfo"))) {
            a->flags |= _model_animation_forward;
            if (rewind)
                set_model_animation_frame(animations[i], 0);
            start_model_animation(animations[i]);
            // The start sound is chosen only when the run begins at frame 0, so an animation
            // resumed midway leaves sound at NONE.
            if (a->frame == 0 && d)
                sound = d->start_sound_index;
        }
        // Handled after 'stfo', so with both present the animation ends up running backward. Its
        // starting end is the last frame, 9 for a definition of 10 frames; without a definition
        // that frame is unknown and no rewind is made.
        if (action_has_flag(action, four_cc("stba"))) {
            a->flags &= ~uint16(_model_animation_forward);
            if (rewind && d)
                set_model_animation_frame(animations[i], int16(d->frame_count - 1));
            start_model_animation(animations[i]);
            if (d && a->frame == d->frame_count - 1)
                sound = d->end_sound_index;
        }
        if (action_has_flag(action, four_cc("adva")))
            step_model_animation(animations[i]);
        // Comes after the starts and the step, so it overrides them: the animation keeps the frame
        // they left it on and stands still.
        if (action_has_flag(action, four_cc("stop")))
            a->playing = 0;
        play_model_animation_sound(animations[i], sound);
    }
    return passed ? int16(_action_success) : int16(0);
}

// Fills in a request from the parameters and hands it over with the action's identifier. The
// result is 0 even when the effect is made, so success is not claimed here on its behalf.
int16 model_effect_action_proc(int16 action)
{
    int16 identifier, model = NONE;
    if (read_action_parameter_short(action, four_cc("anim"), _parameter_model_animation_identifier, &identifier))
        if (const model_animation_data *a = get_model_animation_data(find_model_animation(identifier)))
            model = a->model;
    // The model of the named animation takes precedence; 'mode' is consulted only when 'anim' is
    // absent or leads to no model.
    if (model == NONE && read_action_parameter_short(action, four_cc("mode"), _parameter_model_identifier, &identifier))
        model = find_model(identifier);
    if (model == NONE || !get_model_data(model))
        return 0;
    // Zeroing gives absent turn rates, scales and flags a neutral 0. The permutations and the part
    // are set to NONE explicitly, as 0 could be a real value there.
    model_effect_request r = {};
    int32 value;
    // Without a duration the effect is refused and reports an error to the action.
    r.duration = read_action_parameter_long(action, four_cc("dura"), _parameter_fixed, &value) ? effect_duration(value)
                                                                                              : int16(-1);
    int16 rate;
    if (read_action_parameter_short(action, four_cc("dyaw"), _parameter_angle, &rate))
        r.facing_rate = rate;
    if (read_action_parameter_short(action, four_cc("dpit"), _parameter_angle, &rate))
        r.elevation_rate = rate;
    r.final_permutation = read_action_parameter_long(action, four_cc("newp"), _parameter_integer, &value) ? uint32(value)
                                                                                                         : uint32(NONE);
    r.start_permutation = read_action_parameter_long(action, four_cc("perm"), _parameter_integer, &value) ? uint32(value)
                                                                                                         : uint32(NONE);
    if (action_has_flag(action, four_cc("fain")))
        r.flags |= _model_effect_fade_in;
    if (action_has_flag(action, four_cc("faou")))
        r.flags |= _model_effect_fade_out;
    if (action_has_flag(action, four_cc("dele")))
        r.flags |= _model_effect_deletes_model;
    if (action_has_flag(action, four_cc("peon")))
        r.flags |= _model_effect_retargets;
    r.part = NONE;
    int32 material, fraction;
    // The part is set only when both values are present; one alone leaves it at NONE.
    if (read_action_parameter_long(action, four_cc("mate"), _parameter_integer, &material) &&
        read_action_parameter_long(action, four_cc("mafi"), _parameter_fixed, &fraction)) {
        r.part = int16(material);
        // The fraction is inverted and kept as a 16-bit pattern: 0 gives 0xFFFF, 0.25 (16384)
        // gives 0xBFFF and 1.0 gives 0. Pinning comes first because 1.0 is 65536, one past the
        // range.
        r.end_value = int16(65535 - pin<int32>(fraction, 0, 65535));
    }
    // The scale runs from the first value of 'insc' to the second; one value is no scaling.
    int32 first_scale, final_scale;
    if (read_action_parameter_long(action, four_cc("insc"), _parameter_fixed, &first_scale, 0) &&
        read_action_parameter_long(action, four_cc("insc"), _parameter_fixed, &final_scale, 1)) {
        r.flags |= _model_effect_scales;
        // Turns 16.16 into 512 steps per unit: 1.0 becomes 512 and 1.5 becomes 768.
        r.start_scale = int16(first_scale / 128);
        r.end_scale = int16(final_scale / 128);
    }
    int32 projectile;
    world_point3d origin;
    // A projectile needs its launch point as well; if either is missing, neither the flag nor the
    // fields are set.
    if (read_action_parameter_long(action, four_cc("proj"), _parameter_field_name, &projectile) &&
        read_action_parameter_point3d(action, four_cc("orig"), &origin)) {
        r.flags |= _model_effect_launches_projectile;
        r.projectile_tag = tag(projectile);
        r.projectile_point = origin;
    }
    new_model_effect(model, get_map_action_identifier(action), &r);
    return 0;
}

// The two settings are independent, and either one makes the action succeed. With both, the system
// is started before its intensity is set.
int16 particle_action_proc(int16 action)
{
    bool done = false;
    if (action_has_flag(action, four_cc("swit"))) {
        start_particle_system_state();
        done = true;
    }
    int32 multiplier;
    if (read_action_parameter_long(action, four_cc("mult"), _parameter_fixed, &multiplier)) {
        // Goes from 16 fraction bits to 8: 1.0 becomes 256, 0.5 becomes 128.
        set_particle_intensity(int16(multiplier >> 8));
        done = true;
    }
    return done ? int16(_action_success) : int16(0);
}

// Collects matching objects in index order, then reveals them all ('real') or one at random while
// hiding the rest ('rera'). 'real' wins if both are present; with neither, nothing changes and the
// result is 0.
int16 reveal_objects_action_proc(int16 action)
{
    int32 kind;
    if (!read_action_parameter_long(action, four_cc("type"), _parameter_field_name, &kind))
        return 0;
    int16 objects[maximum_revealed_objects];
    int16 count = 0;
    const data_array *array = get_object_array();
    // The scan stops once the array is full, so matches beyond the first 16 are neither revealed
    // nor hidden.
    for (int16 i = 0; i < array->high_water && count < maximum_revealed_objects; ++i) {
        const object_data *o = get_object_data(i);
        // The kind is checked before the owner is used, because the owner is read as a projectile
        // definition index here, whereas for a unit's body it is a monster.
        if (o && o->kind == _object_is_resting_projectile &&
            get_definition_subgroup(get_projectile_definitions(), o->owner) == tag(kind))
            objects[count++] = i;
    }
    if (count == 0)
        return 0;
    // Both forms keep hidden what is to stay hidden (bit 0 of the object's hold flags).
    if (action_has_flag(action, four_cc("real"))) {
        for (int16 i = 0; i < count; ++i)
            if (object_data *o = get_object_data(objects[i]); o && !(o->hold_flags & stays_hidden))
                o->flags &= ~uint32(_object_hidden);
        return _action_success;
    }
    if (action_has_flag(action, four_cc("rera"))) {
        // Scales a 16-bit draw to an index below count: with 5 objects and a draw of 40000, 200000
        // >> 16 picks index 3.
        const int16 chosen = int16((int32(count) * game_random()) >> 16);
        for (int16 i = 0; i < count; ++i) {
            object_data *o = get_object_data(objects[i]);
            // If the chosen object is held hidden, no other is picked in its place, so all of them
            // may end up hidden.
            if (i != chosen)
                o->flags |= _object_hidden;
            else if (!(o->hold_flags & stays_hidden))
                o->flags &= ~uint32(_object_hidden);
        }
        return _action_success;
    }
    return 0;
}

// Plays the sound at the subject in full sight that is nearest the listener, or without a position
// if no subjects are listed. It succeeds even when nothing is played.
int16 sound_action_proc(int16 action)
{
    // What this plays is heard on this machine alone: nothing here touches the game.
    int16 identifiers[maximum_heard_subjects], units[maximum_heard_subjects];
    // The raw count is kept apart from the units found below, to tell a script that names no
    // subjects from one whose subjects are gone or out of sight.
    const int16 listed = read_action_parameter_list(action, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                                    maximum_heard_subjects);
    int16 count = read_live_subjects(action, four_cc("subj"), units, maximum_heard_subjects);
    if (!action_has_flag(action, four_cc("over")))
        count = remove_player_ordered_monsters(units, count);
    world_point3d ear = {0, 0, 0};
    get_map_action_hooks().get_sound_listener(&ear);
    int16 heard = NONE;
    int32 nearest = 0;
    for (int16 i = 0; i < count; ++i) {
        const object_data *body = unit_body(units[i]);
        if (!body ||
            !(cell_visibility(front_visibility_buffer, body->position.x >> cell_shift, body->position.y >> cell_shift) &
              _cell_in_full_sight))
            continue;
        const int32 d = world_distance3d(&body->position, &ear);
        // The strict comparison keeps the earlier unit on equal distances.
        if (heard == NONE || d < nearest) {
            heard = units[i];
            nearest = d;
        }
    }
    int32 sound;
    // No listed subjects plays the sound with NONE as its object; listed subjects with none heard
    // play nothing.
    if ((listed == 0 || heard != NONE) && read_action_parameter_long(action, four_cc("soun"), _parameter_sound, &sound) &&
        sound != NONE)
        get_map_action_hooks().play_sound(int16(sound), heard == NONE ? int16(NONE) : get_monster_data(heard)->body);
    return _action_success;
}

int16 ambient_sound_action_proc(int16 action)
{
    int16 sources[maximum_faded_sources];
    const int16 count = read_action_parameter_list(action, four_cc("subj"), _parameter_sound_source_identifier, sources,
                                                   maximum_faded_sources);
    int32 volume, seconds;
    if (!find_action_parameter(nullptr, action, 0, four_cc("subj"), _parameter_sound_source_identifier) ||
        !read_action_parameter_long(action, four_cc("volu"), _parameter_fixed, &volume) ||
        !read_action_parameter_long(action, four_cc("dura"), _parameter_fixed, &seconds))
        return 0;
    // The product needs 64 bits, as 30 times a 16.16 value passes the 32-bit range at about 1093
    // seconds. 2.5 seconds (163840) gives 75 ticks.
    const int32 ticks = int32((int64(seconds) * 30) >> 16);
    // The hook gets the listed identifiers as they are, with no lookup to indices here. Volume is
    // cut to 8 fraction bits, so 1.0 is passed as 256.
    for (int16 i = 0; i < count; ++i)
        get_map_action_hooks().set_sound_source_target(sources[i], int16(volume >> 8), ticks);
    return 0;
}

} // namespace vask
