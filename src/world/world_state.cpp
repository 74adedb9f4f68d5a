// The world's run-time records in the canonical state form, for the program's state
// trace. A size check beside each record's list fails the build when the record grows.
#include "world/world_state.h"

#include "cseries/data.h"
#include "graphics/shapes.h"
#include "tag_files/definitions.h"
#include "world/connectors.h"
#include "world/explosions.h"
#include "world/fire.h"
#include "world/lightning.h"
#include "world/mesh.h"
#include "world/mesh_effects.h"
#include "world/mirror_groups.h"
#include "world/model_animation_definitions.h"
#include "world/model_animations.h"
#include "world/model_definitions.h"
#include "world/model_effects.h"
#include "world/models.h"
#include "world/particle_systems.h"
#include "world/scenery.h"
#include "world/wind.h"

namespace vask {

namespace {

using encoder = state_encoder;

// Walks the world's live records and hands them to a state encoder one named field at a time, in
// the order set by encode_world_state. A record's encoder opens an element with
// begin_state_element and then sends its fields through this template. Records kept in a
// data_array go through encode_array, which skips free slots; bolts and mesh effects are looked up
// slot by slot. Wind, weather and terrain have no array and write nothing when the map lacks them.
// The order of elements and fields is part of the output, so moving a line changes the trace even
// when the world is the same.
template <typename T> void field(encoder *e, const char *name, const T &value) { encode_state_field(e, name, value); }

// Each used element of the array, in index order, with the array's counters first.
template <typename T, typename Procedure>
void encode_array(encoder *e, data_array *array, Procedure encode_element)
{
    // An array without storage or with a negative high_water writes nothing, not even its
    // counters.
    if (!array->data || array->high_water < 0)
        return;
    encode_state_data_array(e, array);
    // Free slots are passed over but the index is kept: with slots 0 and 2 in use, the elements
    // are numbered 0 and 2.
    for (int16 i = 0; i < array->high_water; ++i)
        if (const T *element = static_cast<const T *>(get_used_datum(array, i)))
            encode_element(i, element);
}

// The 8 stands for the fields ahead of the nested records. A field added to damage_definition,
// damage_context or explosion_hit changes both sides of the sum alike, so it has to be entered in
// the encoder by hand.
static_assert(sizeof(explosion_data) == 8 + sizeof(damage_definition) + sizeof(damage_context) +
                                            maximum_explosion_hits * sizeof(explosion_hit),
              "a new explosion field must enter encode_explosion");
void encode_explosion(encoder *e, int16 index, const explosion_data *x)
{
    begin_state_element(e, "explosion", index);
    field(e, "salt", x->salt);
    field(e, "count", x->count);
    field(e, "front", x->front);
    field(e, "radius", x->radius);
    const damage_definition &d = x->definition;
    field(e, "definition.type", d.type);
    field(e, "definition.flags", d.flags);
    field(e, "definition.damage", d.damage);
    field(e, "definition.delta", d.delta);
    field(e, "definition.radius", d.radius);
    field(e, "definition.radius_delta", d.radius_delta);
    field(e, "definition.front_speed", d.front_speed);
    field(e, "definition.push_factor", d.push_factor);
    const damage_context &c = x->context;
    field(e, "context.source_unit", c.source_unit);
    field(e, "context.source_monster", c.source_monster);
    field(e, "context.source_identifier", c.source_identifier);
    field(e, "context.reaction_group", c.reaction_group);
    field(e, "context.point", c.point);
    field(e, "context.direction", c.direction);
    field(e, "context.falloff", c.falloff);
    field(e, "context.push", c.push);
    field(e, "context.damage", c.damage);
    field(e, "context.flags", c.flags);
    field(e, "context.duration", c.duration);
    field(e, "context.target_identifier", c.target_identifier);
    field(e, "context.drained_energy", c.drained_energy);
    // Only the first count entries belong to the explosion, and count itself has been written
    // above, so the number of hits that follow is known. The second test keeps the loop inside the
    // hits array whatever count holds.
    for (int16 k = 0; k < x->count && k < maximum_explosion_hits; ++k) {
        field(e, "hit.object", x->hits[k].object);
        field(e, "hit.identifier", x->hits[k].identifier);
        field(e, "hit.distance", x->hits[k].distance);
    }
}

static_assert(sizeof(fire_cell_data) == 24, "a new fire cell field must enter encode_fire_cell");
void encode_fire_cell(encoder *e, int16 index, const fire_cell_data *f)
{
    begin_state_element(e, "fire cell", index);
    field(e, "salt", f->salt);
    field(e, "x", f->x);
    field(e, "y", f->y);
    field(e, "strength", f->strength);
    field(e, "flame", f->flame);
    field(e, "cause", f->cause);
    field(e, "smoke", f->smoke);
    field(e, "ticks_left", f->ticks_left);
}

static_assert(sizeof(lightning_bolt) == 104, "a new bolt field must enter encode_bolt");
void encode_bolt(encoder *e, int16 index, const lightning_bolt *b)
{
    begin_state_element(e, "lightning bolt", index);
    field(e, "salt", b->salt);
    // An index has a meaning only within its definition group, so the group is passed with it
    // instead of the bare number going through field.
    encode_state_definition(e, "system", get_lightning_definitions(), b->system);
    // shading_set: a table set of this process's, drawing alone.
    field(e, "source", b->source);
    field(e, "source_salt", b->source_salt);
    field(e, "target", b->target);
    field(e, "target_salt", b->target_salt);
    field(e, "origin", b->origin);
    field(e, "target_point", b->target_point);
    field(e, "control0", b->control[0]);
    field(e, "control1", b->control[1]);
    field(e, "last_point", b->last_point);
    field(e, "age", b->age);
    field(e, "state_clock", b->state_clock);
    field(e, "duration", b->duration);
    field(e, "segments", b->segments);
    field(e, "state", b->state);
    field(e, "tip", b->tip);
}

static_assert(sizeof(mesh_effect_data) == 20, "a new shock wave field must enter encode_mesh_effect");
void encode_mesh_effect(encoder *e, int16 index, const mesh_effect_data *m)
{
    begin_state_element(e, "mesh effect", index);
    field(e, "salt", m->salt);
    encode_state_definition(e, "definition", get_mesh_effect_definitions(), m->definition);
    field(e, "cell_x", m->cell_x);
    field(e, "cell_y", m->cell_y);
    field(e, "ground_height", m->ground_height);
    field(e, "step", m->step);
    field(e, "ring_frame", m->ring_frame);
    field(e, "frame_ticks", m->frame_ticks);
}

// The 32 bytes are the whole record, stamps_left included. When the size changes, settle whether
// the new field follows the game or only the drawing before adding it to the list.
static_assert(sizeof(mirror_group_data) == 32, "a new mirror group field must enter encode_mirror_group");
void encode_mirror_group(encoder *e, int16 index, const mirror_group_data *m)
{
    begin_state_element(e, "mirror group", index);
    field(e, "salt", m->salt);
    field(e, "group", m->group);
    field(e, "position", m->position);
    field(e, "lifetime", m->lifetime);
    field(e, "fade_in", m->fade_in);
    field(e, "fade_out", m->fade_out);
    // Left out: stamps_left, which the local projectile groups' ground marks spend as
    // they are drawn.
    field(e, "intensity", m->intensity);
    field(e, "state", m->state);
    field(e, "counter", m->counter);
}

static_assert(sizeof(model_animation_data) == 40, "a new model animation field must enter encode_model_animation");
void encode_model_animation(encoder *e, int16 index, const model_animation_data *a)
{
    begin_state_element(e, "model animation", index);
    field(e, "salt", a->salt);
    field(e, "flags", a->flags);
    encode_state_definition(e, "definition", get_model_animation_definitions(), a->definition);
    field(e, "playing", a->playing);
    field(e, "location", a->location);
    field(e, "frame_clock", a->frame_clock);
    field(e, "frame", a->frame);
    field(e, "model", a->model);
}

static_assert(sizeof(model_effect_data) == 36, "a new model effect field must enter encode_model_effect");
void encode_model_effect(encoder *e, int16 index, const model_effect_data *m)
{
    begin_state_element(e, "model effect", index);
    field(e, "salt", m->salt);
    field(e, "model", m->model);
    field(e, "map_action", m->map_action);
    field(e, "elapsed", m->elapsed);
    field(e, "flags", m->flags);
    field(e, "duration", m->duration);
    field(e, "facing_rate", m->facing_rate);
    field(e, "elevation_rate", m->elevation_rate);
    field(e, "final_permutation", m->final_permutation);
    field(e, "part", m->part);
    field(e, "start_value", m->start_value);
    field(e, "end_value", m->end_value);
    field(e, "start_scale", m->start_scale);
    field(e, "end_scale", m->end_scale);
    field(e, "model_identifier", m->model_identifier);
}

// The footprint, the bounds and both matrices are made again from the fields below
// whenever they change.
static_assert(sizeof(model_data) == 132, "a new model field must enter encode_model");
// A member may be left out only as long as it can be rebuilt from the fields written here; one
// that starts to carry state of its own needs its own line.
void encode_model(encoder *e, int16 index, const model_data *m)
{
    begin_state_element(e, "model", index);
    field(e, "salt", m->salt);
    field(e, "flags", m->flags);
    encode_state_definition(e, "definition", get_model_definitions(), m->definition);
    field(e, "permutation", m->permutation);
    field(e, "origin", m->origin);
    field(e, "up", m->up);
    field(e, "forward", m->forward);
    field(e, "scale", m->scale);
    field(e, "references", m->references);
    field(e, "target_permutation", m->target_permutation);
    field(e, "blend", m->blend);
    field(e, "facing", m->facing);
    field(e, "elevation", m->elevation);
    field(e, "transparency", m->transparency);
    field(e, "animation", m->animation);
}

void encode_connector(encoder *e, int16 index, const connector_data *c)
{
    begin_state_element(e, "connector", index);
    field(e, "salt", c->salt);
    encode_state_definition(e, "definition", get_connector_definitions(), c->definition);
    field(e, "color_table", c->color_table);
    field(e, "point_count", c->point_count);
    // The field names repeat for each point, so order alone tells the points apart: two points
    // give flags, object, object_salt, x and y of the first, then the same five of the second.
    // Entries past point_count are not written.
    for (int16 k = 0; k < c->point_count && k < maximum_connector_points; ++k) {
        const connector_point &p = c->points[k];
        field(e, "point.flags", p.flags);
        field(e, "point.object", p.object);
        // An object index looks the same after its slot has gone to another object; the salt shows
        // the difference.
        field(e, "point.object_salt", p.object_salt);
        field(e, "point.x", p.x);
        field(e, "point.y", p.y);
    }
}

static_assert(sizeof(animated_scenery_data) == 16, "a new animated scenery field must enter encode_animated_scenery");
void encode_animated_scenery(encoder *e, int16 index, const animated_scenery_data *a)
{
    begin_state_element(e, "animated scenery", index);
    field(e, "salt", a->salt);
    field(e, "flags", a->flags);
    field(e, "object", a->object);
    // The record keeps the collection in one byte, where NONE appears as 0xFF. Without this step
    // it would be taken for collection 255.
    encode_state_definition(e, "collection", get_collection_definitions(), a->collection == 0xFF ? NONE : a->collection);
    field(e, "sequence", a->sequence);
    field(e, "frame", a->frame);
    field(e, "tick_counter", a->tick_counter);
    field(e, "frame_delay", a->frame_delay);
    field(e, "age", a->age);
}

void encode_wind(encoder *e)
{
    // The wind is asked for first because its group is valid only between
    // initialize_wind_for_new_map and dispose_wind; the definition may not be read outside that
    // span.
    if (!get_wind_velocity())
        return;
    // Slot 0 is the same record that wind.cpp steps, so these are the live values. Only its
    // run-time fields are written; the periods, rate, bases and ranges are read by the wind code
    // but not changed by it.
    const wind_definition *w = static_cast<const wind_definition *>(get_definition_data(get_wind_definitions(), 0));
    if (!w)
        return;
    begin_state_element(e, "wind");
    field(e, "countdown", w->countdown);
    field(e, "current", w->current);
    field(e, "target", w->target);
}

// The weather's cycle, drawn with game_random; the splash timer and its group only draw.
void encode_weather(encoder *e)
{
    const particle_system_globals *g = get_particle_system_globals();
    // Without weather globals the element is left out altogether, not written as zeros.
    if (!g)
        return;
    begin_state_element(e, "weather");
    field(e, "state", g->state);
    field(e, "countdown", g->countdown);
    field(e, "phase", g->phase);
    field(e, "change_length", g->change_length);
    field(e, "old_density", g->old_density);
    field(e, "density", g->density);
    field(e, "intensity", g->intensity);
}

// The terrain's heights, flags and water heights, which shock waves, fire and models
// change. Every tick takes them all, so the cells enter the part as four 64-bit lanes
// (column by column modulo four) rather than byte by byte: each cell's three words
// are folded in by a multiply, a step that is one to one for any earlier lane value,
// so that a change to any one cell always shows. A dump lists every cell.
void encode_terrain(encoder *e)
{
    if (mesh_width <= 0 || mesh_height <= 0)
        return;
    begin_state_element(e, "terrain");
    field(e, "width", mesh_width);
    field(e, "height", mesh_height);
    // The multiplier has to be odd: multiplying by an odd number modulo 2 to the 64th can be
    // undone, while an even one would push high bits out and let two different terrains fold to
    // the same lane.
    constexpr uint64 multiplier = 0x9E3779B97F4A7C15ull;
    // The starts must not be 0: a cell whose three words are all zero would leave a lane at 0
    // however many such cells were folded in. Being different, they also keep four identical
    // columns from giving four equal lanes.
    uint64 lanes[4] = {1, 2, 3, 4};
    for (int32 y = 0; y < mesh_height; ++y) {
        // The row is fetched once and then indexed by x, which relies on the cells of a row lying
        // side by side in memory.
        const mesh_cell *row = get_mesh_cell(0, y);
        for (int32 x = 0; x < mesh_width; ++x) {
            const mesh_cell &cell = row[x];
            // Height takes bits 32 to 47, flags start at bit 16 and media_height fills the low 16:
            // height -1, flags 2 and media_height 5 give 0xFFFF00020005. The uint16 casts stop the
            // sign of a negative height from spreading; a media_height of -1 would otherwise
            // overwrite the flags and the height.
            const uint64 words = uint64(uint16(cell.height)) << 32 | uint64(cell.flags) << 16 | uint16(cell.media_height);
            // Column 5 goes to lane 1 and column 6 to lane 2. The lanes carry on from row to row,
            // so a cell's effect also depends on what was folded in before it.
            uint64 &lane = lanes[x & 3];
            lane = (lane ^ words) * multiplier;
            if (e->dump) {
                // Cells are numbered row by row: on a mesh 64 wide, the cell at x 3, y 2 is number
                // 131.
                name_state_element(e, "terrain cell", y * mesh_width + x);
                dump_state_field(e, "height", NONE, cell.height);
                dump_state_field(e, "flags", NONE, cell.flags);
                dump_state_field(e, "media_height", NONE, cell.media_height);
            }
        }
    }
    // The dump above names elements of its own, so the terrain is opened again before the lanes
    // are written. This stands outside the dump test, so the encoder gets the same terrain
    // elements and fields with or without a dump.
    begin_state_element(e, "terrain");
    field(e, "cells", lanes);
}

} // namespace

// Each kind of record has its fixed place in this sequence. A new kind needs both an encoder and a
// call here; the size checks only guard the records that already have one.
void encode_world_state(state_encoder *e)
{
    // encode_array passes on just the index and the element, so the lambda captures the encoder
    // and supplies it.
    encode_array<explosion_data>(e, get_explosion_array(), [e](int16 i, const explosion_data *x) { encode_explosion(e, i, x); });
    encode_array<fire_cell_data>(e, get_fire_cell_array(), [e](int16 i, const fire_cell_data *f) { encode_fire_cell(e, i, f); });
    // The countdown belongs to fire as a whole and not to a single cell, so it gets an element of
    // its own, and only while fire is enabled.
    if (fire_enabled()) {
        begin_state_element(e, "fire");
        field(e, "spread_countdown", get_fire_spread_countdown());
    }
    // Bolts and mesh effects are reached through a lookup that gives null for a slot with nothing
    // to write. No array counters go ahead of them, unlike the records sent through encode_array.
    for (int16 i = 0; i < maximum_lightning_bolts; ++i)
        if (const lightning_bolt *b = get_lightning_bolt(i))
            encode_bolt(e, i, b);
    for (int16 i = 0; i < maximum_mesh_effects; ++i)
        if (const mesh_effect_data *m = get_mesh_effect(i))
            encode_mesh_effect(e, i, m);
    encode_array<mirror_group_data>(e, get_mirror_group_array(),
                                    [e](int16 i, const mirror_group_data *m) { encode_mirror_group(e, i, m); });
    encode_array<model_animation_data>(e, get_model_animation_array(),
                                       [e](int16 i, const model_animation_data *a) { encode_model_animation(e, i, a); });
    encode_array<model_effect_data>(e, get_model_effect_array(),
                                    [e](int16 i, const model_effect_data *m) { encode_model_effect(e, i, m); });
    encode_array<model_data>(e, get_model_array(), [e](int16 i, const model_data *m) { encode_model(e, i, m); });
    encode_array<connector_data>(e, get_connector_array(), [e](int16 i, const connector_data *c) { encode_connector(e, i, c); });
    encode_array<animated_scenery_data>(e, get_animated_scenery_array(),
                                        [e](int16 i, const animated_scenery_data *a) { encode_animated_scenery(e, i, a); });
    encode_wind(e);
    encode_weather(e);
    encode_terrain(e);
}

} // namespace vask
