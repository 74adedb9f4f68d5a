// Model effects: the "model_effects" array and its per-tick step. An effect keeps
// its model's identifier as well as its index, so that an effect whose model was
// deleted under it (a frame change, another effect) ends without touching the
// record that may now hold another model, and reports failure to its map action.
#include "world/model_effects.h"

#include "world/geometry_definitions.h"
#include "world/model_definitions.h"
#include "world/models.h"
#include "world/world_hooks.h"

namespace vask {

namespace {

// Plays timed changes on placed models one world tick at a time. new_model_effect takes a slot and
// records the start and end values; update_model_effects then interpolates between them by elapsed
// ticks, writing straight into the model's record and the geometry's faces, and relinks the model
// to the mesh cells when it was turned or resized. At the end it sets the exact final values,
// tells the map action and frees the slot. The array must be allocated and then made valid for a
// map before an effect can start.
data_array effects = {"model_effects", maximum_model_effects, int16(sizeof(model_effect_data)), 0, 0, 0, 0, 0, nullptr,
                      nullptr};

// The effect's model while it is the same model the effect started on.
model_data *effect_model(const model_effect_data *e)
{
    if (int16(e->model) == NONE)
        return nullptr;
    model_data *m = get_model_data(int16(e->model));
    return m && m->salt == e->model_identifier ? m : nullptr;
}

// Follows model, definition and geometry in turn; a break in that chain gives null and a count of
// 0. The faces themselves can still be null beside a real count, so both callers test the pointer
// in their loops.
geometry_face *model_faces(int16 model, int32 *count)
{
    const model_data *m = get_model_data(model);
    const model_definition *d = m ? get_model_definition_data(m->definition) : nullptr;
    const geometry_definition *g = d ? get_geometry_definition(d->geometry_index) : nullptr;
    if (!g) {
        *count = 0;
        return nullptr;
    }
    *count = g->face_count;
    // The faces' part values are the geometry's own run-time state, changed here.
    return const_cast<geometry_face *>(get_geometry_faces(d->geometry_index));
}

// A turned or resized model is taken out of its cells under its old bounds, given its
// new matrices and bounds, and laid in the cells of those: collisions and lines of
// fire then test the model as it now stands.
void rebuild(int16 index, model_data *m)
{
    link_model_to_cells(index, false);
    // The matrices come from forward, up and scale, so callers write those first; the bounds come
    // from the new matrix, so they follow it.
    build_geometry_transform(&m->forward, &m->up, m->scale, &m->matrix, &m->inverse);
    update_model_bounds(m);
    link_model_to_cells(index, true);
}

// An action of NONE is dropped here, so callers pass theirs on unchecked.
void report_error(int16 action)
{
    if (action != NONE)
        get_world_hooks().map_action_error(action);
}

} // namespace

data_array *get_model_effect_array() { return &effects; }

void initialize_model_effects()
{
    if (!effects.data)
        allocate_data_array(&effects);
}

void initialize_model_effects_for_new_map()
{
    if (effects.data)
        make_data_array_valid(&effects);
}

void dispose_model_effects()
{
    if (effects.data)
        invalidate_data_array(&effects);
}

model_effect_data *get_model_effect(int16 index)
{
    if (index < 0 || index >= maximum_model_effects || !effects.data || effects.high_water < 0)
        return nullptr;
    return static_cast<model_effect_data *>(get_used_datum(&effects, index));
}

int16 find_model_effect(int16 model)
{
    int16 found = NONE;
    // The loop runs on after a match, so effects in slots 2 and 5 on one model give 5.
    for (int16 i = 0; i < maximum_model_effects; ++i)
        if (const model_effect_data *e = get_model_effect(i); e && int16(e->model) == model)
            found = i;
    return found;
}

void set_model_part_value(int16 model, int16 part, int16 value)
{
    int32 count;
    geometry_face *faces = model_faces(model, &count);
    for (int32 i = 0; faces && i < count; ++i)
        if (faces[i].part_identifier == part)
            faces[i].part_value = value;
}

int16 get_model_part_value(int16 model, int16 part)
{
    int32 count;
    const geometry_face *faces = model_faces(model, &count);
    for (int32 i = 0; faces && i < count; ++i)
        if (faces[i].part_identifier == part)
            return faces[i].part_value;
    return 0;
}

bool new_model_effect(int16 model, int16 action_identifier, const model_effect_request *request)
{
    world_hook_procedures &hooks = get_world_hooks();
    const int16 action = action_identifier == NONE ? int16(NONE) : hooks.find_map_action(action_identifier);
    model_data *m = get_model_data(model);
    if (request->flags & _model_effect_retargets) {
        const int16 running = find_model_effect(model);
        // With no running effect, or no model, the request goes on below as one for a fresh
        // effect.
        if (model_effect_data *e = get_model_effect(running); e && m) {
            if (request->final_permutation == uint32(NONE))
                return false;
            // The change runs back from where it stands toward the new permutation.
            m->permutation = e->final_permutation;
            e->final_permutation = m->target_permutation = int16(request->final_permutation);
            // At 10 of 30 ticks the old start permutation still shows at two thirds. The ends have
            // just been swapped, so elapsed becomes 20: heading back to that permutation, it shows
            // at two thirds as before, with 10 ticks left.
            e->elapsed = int16(e->duration - e->elapsed);
            return false;
        }
    }
    if (!effects.data || effects.high_water < 0) {
        report_error(action);
        return false;
    }
    const int16 index = new_datum(&effects);
    if (index == NONE) {
        report_error(action);
        return false;
    }
    // The slot is already taken here, so a refusal gives it back. A duration of 0 is accepted: the
    // first update counts elapsed to 1, skips the interpolation that divides by the duration, and
    // finishes the effect.
    if (!m || request->duration < 0) {
        report_error(action);
        delete_datum(&effects, index);
        return false;
    }
    model_effect_data *e = get_model_effect(index);
    e->elapsed = 0;
    e->map_action = action_identifier;
    e->model = model;
    e->model_identifier = m->salt;
    e->flags = request->flags;
    e->duration = request->duration;
    e->facing_rate = request->facing_rate;
    e->elevation_rate = request->elevation_rate;
    const int16 start =
        request->start_permutation == uint32(NONE) ? m->permutation : int16(request->start_permutation & 0xFFFF);
    m->permutation = m->target_permutation = start;
    e->final_permutation =
        request->final_permutation == uint32(NONE) ? start : int16(request->final_permutation & 0xFFFF);
    m->target_permutation = e->final_permutation;
    e->part = request->part;
    // Read from the faces now, so that the part moves on from where it stands.
    e->start_value = get_model_part_value(model, request->part);
    e->end_value = request->end_value;
    const bool scales = request->flags & _model_effect_scales;
    e->start_scale = scales ? request->start_scale : int16(512);
    e->end_scale = scales ? request->end_scale : int16(512);
    if (request->flags & _model_effect_launches_projectile) {
        // By now the effect has started: a projectile that can't be found is reported but leaves
        // it running.
        const int16 projectile = hooks.get_projectile_definition(request->projectile_tag);
        if (projectile == NONE)
            report_error(action);
        else
            hooks.launch_projectile(projectile, &request->projectile_point);
    }
    return true;
}

void update_model_effects()
{
    if (!effects.data || effects.high_water < 0)
        return;
    world_hook_procedures &hooks = get_world_hooks();
    for (int16 i = 0; i < effects.high_water; ++i) {
        model_effect_data *e = get_model_effect(i);
        if (!e || int16(e->model) == NONE)
            continue;
        model_data *m = effect_model(e);
        const int16 action = e->map_action == NONE ? int16(NONE) : hooks.find_map_action(int16(e->map_action));
        if (!m) {
            // Its model is gone: nothing is touched, and the map action hears it failed.
            report_error(action);
            delete_datum(&effects, i);
            continue;
        }
        // Counted before the test, so a duration of 30 interpolates at 1 to 29 and closes at 30.
        ++e->elapsed;
        bool renew = false;
        if (e->duration == -1 || e->elapsed < e->duration) {
            if (e->facing_rate || e->elevation_rate) {
                // Angles are 16 bits to a full turn and wrap: 65000 plus 1000 gives 464.
                m->facing = uint16(m->facing + e->facing_rate);
                m->elevation = uint16(m->elevation + e->elevation_rate);
                matrix3x3 orientation;
                build_orientation_matrix(&orientation, m->facing, m->elevation);
                m->forward = {orientation.m[0][0], orientation.m[1][0], orientation.m[2][0]};
                m->up = {orientation.m[0][2], orientation.m[1][2], orientation.m[2][2]};
                renew = true;
            }
            if (e->duration != -1) {
                // Fits 32 bits, as 32767 * 65535 stays below 2^31. At 15 of 30 ticks the fraction
                // is 32767.
                const int32 fraction = int32(e->elapsed) * 65535 / e->duration;
                m->blend = uint16(fraction);
                if (e->flags & _model_effect_fade_in)
                    m->transparency = uint16(65535 - fraction);
                if (e->flags & _model_effect_fade_out)
                    m->transparency = uint16(fraction);
                if (e->part != NONE)
                    set_model_part_value(int16(e->model), e->part,
                                         int16(e->start_value + int32(e->elapsed) * (e->end_value - e->start_value) /
                                                                    e->duration));
                if (e->flags & _model_effect_scales) {
                    // From 512 to 1024, tick 15 of 30 gives 512 + 512 * 15 / 30 = 768, one and a
                    // half times full size.
                    const int16 s = int16(e->start_scale + int32(e->end_scale - e->start_scale) * e->elapsed / e->duration);
                    m->scale[0] = m->scale[1] = m->scale[2] = s;
                    renew = true;
                }
            }
        }
        // The interpolation above was skipped on this tick, so the end values are written
        // outright, free of its rounding.
        if (e->duration != -1 && e->elapsed >= e->duration) {
            if (action != NONE)
                hooks.map_action_succeeded(action);
            if (e->flags & _model_effect_fade_in)
                m->transparency = 0;
            if (e->flags & _model_effect_fade_out)
                m->transparency = 65535;
            m->blend = 0;
            // With both permutations equal and no blend, nothing is left to cross-fade.
            m->permutation = m->target_permutation = e->final_permutation;
            if (e->part != NONE)
                set_model_part_value(int16(e->model), e->part, e->end_value);
            if (e->flags & _model_effect_scales) {
                m->scale[0] = m->scale[1] = m->scale[2] = e->end_scale;
                renew = true;
            }
            // Relinking comes before deletion, while the record still exists. Clearing renew
            // afterwards keeps the rebuild below from running on a model just deleted.
            if (renew)
                rebuild(int16(e->model), m);
            renew = false;
            if (e->flags & _model_effect_deletes_model)
                delete_model(int16(e->model));
            delete_datum(&effects, i);
        }
        if (renew)
            rebuild(int16(e->model), m);
    }
}

} // namespace vask
