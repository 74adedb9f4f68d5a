// Mirror groups: the "mirror groups" array, the fade-in, steady and fade-out states
// stepped by the world tick (no random draws), the redraw of a shared group's
// particles round each mirror, and the ground marks left through mirrors.
#include "world/mirror_groups.h"

#include "world/fire.h"
#include "world/local_projectile_drawing.h"
#include "world/local_projectile_groups.h"
#include "world/mesh.h"

namespace vask {

namespace {

// Keeps a pool of mirrors, each a position, timers and an intensity that refer to a shared
// particle group by index. A new mirror starts at intensity 0; the update takes it through
// fade-in, steady and fade-out and then deletes it. Drawing and stamping never change the shared
// group: they add the mirror's position to the particle offsets. The array is allocated once and
// must be made valid for the map; until then these calls do nothing or return NONE or null.
data_array mirrors = {"mirror groups", maximum_mirror_groups, int16(sizeof(mirror_group_data)), 0, 0, 0, 0, 0,
                      nullptr, nullptr};

// Allocated storage is not enough: a negative high_water is taken as an array that is not valid
// for the current map.
bool mirrors_valid() { return mirrors.data && mirrors.high_water >= 0; }

// The fraction counter / duration as 16 bits, and 65535 x f >> 16 in unsigned 32 bits.
uint16 fade_fraction(int32 counter, int32 duration) { return uint16(((int64(counter) * 65536) / duration) & 0xFFFF); }
// The largest product, 65535 x 65535 = 4294836225, still fits 32 unsigned bits and gives 65534,
// the full intensity.
uint16 scaled_intensity(uint32 f) { return uint16((65535u * f) >> 16); }

} // namespace

void initialize_mirror_groups()
{
    if (!mirrors.data)
        allocate_data_array(&mirrors);
}

void initialize_mirror_groups_for_new_map()
{
    if (mirrors.data)
        make_data_array_valid(&mirrors);
}

void dispose_mirror_groups()
{
    if (mirrors.data)
        invalidate_data_array(&mirrors);
}

data_array *get_mirror_group_array() { return &mirrors; }

mirror_group_data *get_mirror_group(int16 index)
{
    if (!mirrors_valid() || index < 0 || index >= maximum_mirror_groups)
        return nullptr;
    return static_cast<mirror_group_data *>(get_used_datum(&mirrors, index));
}

int16 new_mirror_group(const mirror_group_request *request)
{
    if (!mirrors_valid())
        return NONE;
    const int16 index = new_datum(&mirrors);
    if (index == NONE)
        return NONE;
    mirror_group_data *m = get_mirror_group(index);
    // Every field but the salt is set, so nothing depends on what the slot held before.
    m->group = request->group;
    m->position = request->position;
    m->lifetime = request->lifetime;
    m->fade_in = request->fade_in;
    m->fade_out = request->fade_out;
    m->stamps_left = mirror_group_stamps;
    m->intensity = 0;
    m->state = _mirror_fading_in;
    m->counter = 0;
    return index;
}

int16 new_mirror_group(int16 shared_group, const world_point3d *point, int32 lifetime, int32 fade_in, int32 fade_out)
{
    // The fades are narrowed to 16 bits, so they must not exceed 32767 ticks.
    const mirror_group_request request = {shared_group, *point, lifetime, int16(fade_in), int16(fade_out)};
    return new_mirror_group(&request);
}

void update_mirror_groups()
{
    if (!mirrors_valid())
        return;
    // Mirrors are visited by index, so deleting the current one does not upset the walk.
    for (int16 i = 0; i < mirrors.high_water; ++i) {
        mirror_group_data *m = get_mirror_group(i);
        if (!m)
            continue;
        switch (m->state) {
        case _mirror_steady:
            // A lifetime of 3 counts 2, 1, 0 and starts the fade-out on the fourth steady tick,
            // which is still shown at full intensity.
            if (m->lifetime != NONE && --m->lifetime < 0) {
                m->state = _mirror_fading_out;
                m->counter = 0;
            }
            m->intensity = scaled_intensity(65535);
            break;
        case _mirror_fading_in:
            ++m->counter;
            // A fade-in of 4 shows about a quarter, a half and three quarters, then full intensity
            // on the fourth tick. A fade of 0 ends on its first tick, before any division.
            if (m->counter >= m->fade_in) {
                m->state = _mirror_steady;
                m->counter = 0;
                m->intensity = scaled_intensity(65535);
            } else {
                m->intensity = scaled_intensity(fade_fraction(m->counter, m->fade_in));
            }
            break;
        default:
            ++m->counter;
            if (m->counter >= m->fade_out) {
                // The group's flag and the position are read before delete_datum, because the
                // mirror is gone after it.
                const local_projectile_group *g = get_local_projectile_group(m->group);
                const bool fire_group = g && (g->flags & _group_stamps_ground);
                const world_point3d at = m->position;
                delete_datum(&mirrors, i);
                if (fire_group)
                    extinguish_cell(int16(at.x >> 9), int16(at.y >> 9));
            } else {
                m->intensity = scaled_intensity(65535u - fade_fraction(m->counter, m->fade_out));
            }
            break;
        }
    }
}

void draw_mirror_groups(const effect_view *view)
{
    if (!mirrors_valid())
        return;
    for (int16 i = 0; i < mirrors.high_water; ++i) {
        const mirror_group_data *m = get_mirror_group(i);
        const local_projectile_group *g = m ? get_local_projectile_group(m->group) : nullptr;
        const local_projectile_group_definition *d = g ? get_local_projectile_group_definition(g->definition) : nullptr;
        if (!d)
            continue;
        // The list belongs to the shared group and ends at NONE. A missing particle ends the walk,
        // as its next link cannot be read.
        for (int16 p = g->first_particle; p != NONE;) {
            const local_projectile *q = get_local_projectile(p);
            if (!q)
                break;
            const int32 column = (q->offset[0] + m->position.x) >> 9, row = (q->offset[1] + m->position.y) >> 9;
            if (effect_cell_visible(view, column, row) && column >= 0 && row >= 0 && column < mesh_width &&
                row < mesh_height && mesh_cells) {
                // Groups on a media surface skip the direct draw and appear only through the
                // reflected draw below.
                if (!(d->flags & _lpgr_on_media_surface))
                    draw_local_projectile(view, false, m->group, p, &m->position, g->definition, m->intensity, NONE,
                                          NONE);
                // A reflection needs three things: a view that draws them, a definition that
                // allows them and a reflecting cell.
                if (view->reflections && (d->flags & (_lpgr_reflected | _lpgr_on_media_surface)) &&
                    (get_mesh_cell(column, row)->flags & _cell_reflecting))
                    draw_local_projectile(view, true, m->group, p, &m->position, g->definition, m->intensity, NONE,
                                          NONE);
            }
            p = q->next;
        }
    }
}

void stamp_mirror_groups(int16 group, const int32 offset[3])
{
    if (!mirrors_valid())
        return;
    const local_projectile_group *g = get_local_projectile_group(group);
    const local_projectile_group_definition *d = g ? get_local_projectile_group_definition(g->definition) : nullptr;
    if (!d || d->ground_mark_sequence == NONE)
        return;
    for (int16 i = 0; i < mirrors.high_water; ++i) {
        mirror_group_data *m = get_mirror_group(i);
        // Each mirror has its own count of marks, so one that has used up its seven does not stop
        // the others.
        if (!m || m->group != group || m->stamps_left <= 0)
            continue;
        const world_point2d at = {offset[0] + m->position.x, offset[1] + m->position.y};
        stamp_mesh_texture_locally(d->collection_index, d->ground_mark_sequence, &at);
        --m->stamps_left;
    }
}

// Mirrors go at once, without a fade-out and without putting out their cells. They know their
// group only by index, so one left behind would show whatever group takes that index next.
void delete_mirror_groups_of_group(int16 group)
{
    if (!mirrors_valid())
        return;
    for (int16 i = 0; i < mirrors.high_water; ++i) {
        const mirror_group_data *m = get_mirror_group(i);
        if (m && m->group == group)
            delete_datum(&mirrors, i);
    }
}

} // namespace vask
