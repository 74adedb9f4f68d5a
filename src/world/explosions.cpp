// Explosions and damage: cause_damage and its three forms (one object, an immediate
// area hit, a spreading explosion), the per-object step and the explosions' update.
// Projectiles, lightning and fire call cause_damage; the world tick runs the update.
// Every random draw is game_random, in cell, list and entry order, so that every
// machine of a network game computes the same hits.
#include "world/explosions.h"

#include "world/mesh.h"
#include "world/scenery.h"
#include "world/world_hooks.h"

namespace vask {

namespace {

data_array explosion_array = {"explosion", maximum_explosions, int16(sizeof(explosion_data)), 0, 0, NONE, 0, 0,
                              nullptr, nullptr};

uint32 area_kind_set(const damage_definition *definition, bool immediate)
{
    if (immediate && definition->type == 10)
        return 1u << _damage_target_monster_body;
    return (1u << _damage_target_scenery) | (1u << _damage_target_monster_body) | (1u << _damage_target_projectile) |
           (1u << _damage_target_resting_projectile) | (1u << _damage_target_flag);
}

int32 random_extra(int32 delta) { return delta > 0 ? (delta * int32(game_random())) >> 16 : 0; }

int16 map_cells_wide() { return mesh_cells ? mesh_width : int16(0); }
int16 map_cells_high() { return mesh_cells ? mesh_height : int16(0); }

// One candidate of an area search.
struct area_candidate {
    int16 object;
    uint16 identifier;
    uint32 flags;
    int16 distance;
};

// Walks the cells of the square around the context's point in row, column and list
// order and hands every candidate within the clamped radius to visit. The next object
// of a list is read before the visit, so a visit may move or remove its object.
template <typename Visit>
void search_area(const damage_definition *definition, const damage_context *context, int32 radius, uint32 kinds,
                 Visit visit)
{
    const int32 clamped = pin(radius, int32(0), int32(maximum_explosion_radius));
    const int32 x = context->point.x, y = context->point.y;
    const int32 first_row = max_of((y - radius) >> 9, int32(0));
    const int32 last_row = min_of((y + radius + 511) >> 9, int32(map_cells_high()) - 1);
    const int32 first_column = max_of((x - radius) >> 9, int32(0));
    // Bounded by the width, not the width less one: the last column is searched like
    // the last row.
    const int32 end_column = min_of((x + radius + 511) >> 9, int32(map_cells_wide()));
    world_hook_procedures &hooks = get_world_hooks();
    for (int32 row = first_row; row <= last_row; ++row) {
        for (int32 column = first_column; column < end_column; ++column) {
            int16 object = hooks.cell_first_object(column, row);
            // A list never holds more objects than the object array.
            for (int32 guard = 0; object != NONE && guard < 32768; ++guard) {
                damage_target target;
                if (!hooks.get_damage_target(object, &target))
                    break;
                const int16 current = object;
                object = target.next_in_cell;
                if (target.flags & (_damage_target_hidden | _damage_target_no_collisions))
                    continue;
                if (target.kind >= 32 || !(kinds & (1u << target.kind)))
                    continue;
                if ((definition->flags & _damage_spares_cause_body) && target.kind == _damage_target_monster_body &&
                    target.owner == context->source_monster &&
                    target.owner_identifier == uint16(context->source_identifier))
                    continue;
                const int32 distance = world_distance3d(&context->point, &target.position);
                if (distance >= clamped)
                    continue;
                visit(area_candidate{current, target.identifier, target.flags, int16(distance)});
            }
        }
    }
}

void start_explosion(const damage_definition *definition, const damage_context *context)
{
    int16 index = new_datum(&explosion_array);
    if (index == NONE) {
        end_most_advanced_explosion();
        index = new_datum(&explosion_array);
    }
    // An array that is not valid (no map) has no record to end.
    if (index == NONE)
        return;
    explosion_data *e = get_explosion_data(index);
    const int32 radius = int32(definition->radius) + random_extra(definition->radius_delta);

    bool preferred[maximum_explosion_hits] = {};
    int16 count = 0;
    int16 search_position = 0;
    bool replacing_stopped = false;
    search_area(definition, context, radius, area_kind_set(definition, false), [&](const area_candidate &c) {
        const bool is_preferred = (c.flags & _damage_target_preferred) != 0;
        if (count < maximum_explosion_hits) {
            e->hits[count] = {c.object, int16(c.identifier), c.distance};
            preferred[count] = is_preferred;
            ++count;
            return;
        }
        if (!is_preferred || replacing_stopped)
            return;
        while (search_position < maximum_explosion_hits && preferred[search_position])
            ++search_position;
        if (search_position >= maximum_explosion_hits) {
            replacing_stopped = true;
            return;
        }
        e->hits[search_position] = {c.object, int16(c.identifier), c.distance};
        preferred[search_position] = true;
    });
    e->count = count;
    e->front = 0;
    e->radius = int16(pin(radius, int32(0), int32(maximum_explosion_radius)));
    e->definition = *definition;
    e->context = *context;
}

} // namespace

data_array *get_explosion_array() { return &explosion_array; }

explosion_data *get_explosion_data(int16 index)
{
    return static_cast<explosion_data *>(get_used_datum(&explosion_array, index));
}

void initialize_explosions()
{
    if (!explosion_array.data)
        allocate_data_array(&explosion_array);
}

void initialize_explosions_for_new_map()
{
    initialize_explosions();
    make_data_array_valid(&explosion_array);
}

void dispose_explosions() { invalidate_data_array(&explosion_array); }

int16 damage_falloff(int32 distance, int32 radius)
{
    if (radius <= 0)
        return 256;
    const int16 reduced = int16(distance - (distance >> 2));
    return int16(256 - ((int32(reduced) << 8) / radius));
}

void cause_damage(int16 object, const damage_definition *definition, damage_context *context)
{
    if (definition->flags & _damage_immediate_area) {
        const int32 radius = int32(definition->radius) + random_extra(definition->radius_delta);
        const int32 clamped = pin(radius, int32(0), int32(maximum_explosion_radius));
        search_area(definition, context, radius, area_kind_set(definition, true), [&](const area_candidate &c) {
            context->falloff = damage_falloff(c.distance, clamped);
            inflict_damage_on_object(c.object, definition, context);
        });
    } else if (definition->flags & _damage_spreading_explosion) {
        start_explosion(definition, context);
    } else if (object != NONE) {
        damage_target target;
        if (!get_world_hooks().get_damage_target(object, &target) || (target.flags & _damage_target_hidden))
            return;
        context->falloff = 256;
        inflict_damage_on_object(object, definition, context);
    }
}

void inflict_damage_on_object(int16 object, const damage_definition *definition, damage_context *context)
{
    world_hook_procedures &hooks = get_world_hooks();
    const int32 base = int32(definition->damage) + random_extra(definition->delta);
    int32 scale = context->falloff;
    if (definition->flags & _damage_scaled_by_impact) {
        const world_vector3d impact = {context->direction[0], context->direction[1], context->direction[2]};
        scale = (int32(vector3d_magnitude(&impact)) * scale) >> 8;
    }
    int16 damage = int16((base * scale) >> 8);
    if (damage < 0)
        damage = 0;
    context->damage = damage;
    if (!(definition->flags & _damage_immediate_area))
        context->push = int16(pin((int32(damage) * definition->push_factor) >> 12, int32(0), int32(256)));

    damage_target target;
    if (!hooks.get_damage_target(object, &target))
        return;
    switch (target.kind) {
    case _damage_target_scenery: {
        scenery_hit hit = {definition, context->damage, context->push, context->point, &context->flags,
                           &context->reaction_group};
        damage_scenery(&hit, object);
        break;
    }
    case _damage_target_monster_body:
        if (!(definition->flags & _damage_units_unharmed))
            hooks.damage_monster(definition, context, target.owner);
        break;
    case _damage_target_projectile:
    case _damage_target_resting_projectile:
        hooks.damage_projectile_object(definition, context, object);
        break;
    case _damage_target_flag:
        hooks.hit_flag(definition, context, target.owner);
        break;
    default:
        break;
    }
}

void update_explosions()
{
    world_hook_procedures &hooks = get_world_hooks();
    for (int16 index = 0; index < explosion_array.high_water; ++index) {
        explosion_data *e = get_explosion_data(index);
        if (!e)
            continue;
        const uint16 salt = e->salt;
        e->front = int16(uint16(e->front) + uint16(e->definition.front_speed));
        bool deleted = false;
        for (int16 i = 0; i < e->count && !deleted; ++i) {
            explosion_hit &hit = e->hits[i];
            if (hit.distance >= e->front)
                continue;
            const int16 distance = hit.distance;
            hit.distance = explosion_entry_already_hit;
            damage_target target;
            if (!hooks.get_damage_target(hit.object, &target) || target.identifier != uint16(hit.identifier))
                continue;
            e->context.falloff = max_of(damage_falloff(distance, e->radius), int16(0));
            inflict_damage_on_object(hit.object, &e->definition, &e->context);
            // A handler may have ended this explosion (or the array may hold a new one
            // in its place): leave it at once.
            deleted = get_datum(&explosion_array, index, int16(salt)) == nullptr;
        }
        if (!deleted && e->radius <= e->front)
            delete_datum(&explosion_array, index);
    }
}

void end_most_advanced_explosion()
{
    int16 chosen = NONE;
    int64 chosen_share = -1;
    for (int16 index = 0; index < explosion_array.high_water; ++index) {
        const explosion_data *e = get_explosion_data(index);
        if (!e)
            continue;
        const int64 share = e->radius <= 0 ? INT64_MAX : (int64(e->front) * 65536) / e->radius;
        // A front that ran backwards (a negative speed) has a share below zero: the
        // first live explosion is still chosen, or a full array would never free a
        // record and its new explosion would wait for ever.
        if (chosen == NONE || share > chosen_share) {
            chosen_share = share;
            chosen = index;
        }
    }
    if (chosen != NONE)
        delete_datum(&explosion_array, chosen);
}

} // namespace vask
