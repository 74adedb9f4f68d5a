// Mesh effects: the "mesh_effect" group and the "mesh effect" array; each tick a
// ring's bump replaces the previous one in the cells of its square, except cells
// touching a model, and the objects standing there are re-seated.
#include "world/mesh_effects.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectile_drawing.h"
#include "world/mesh.h"
#include "world/world_hooks.h"

namespace vask {

// The codes carry only field widths, so their order has to follow the record's layout field by
// field; a field added to or moved in the record needs the same change here.
const byte_swap_code mesh_effect_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte,
    _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 8,
    _bs_end_group};

const mesh_effect_definition default_mesh_effect_definition = {
    0, 409, 2048, 256, 102, 0, NONE, tag(NONE), NONE, 32, 512, 512, 0, 0, 0, 0};

namespace {

definition_group definitions = {
    "mesh_effect", mesh_effect_group_tag, 1, maximum_mesh_effect_definitions,
    int16(sizeof(mesh_effect_definition)), mesh_effect_dependencies, postprocess_mesh_effect, nullptr,
    &default_mesh_effect_definition, mesh_effect_definition_byte_swap, definition_group_marker, nullptr, nullptr,
    nullptr, 0, 0, nullptr};

// Starts with no storage. The functions below treat a null data pointer or a negative high_water
// as "no map ready" and do nothing then.
data_array effects = {"mesh effect", maximum_mesh_effects, int16(sizeof(mesh_effect_data)), 0, 0, 0, 0, 0, nullptr,
                      nullptr};

// One flag per definition slot, set as the last act of postprocess_mesh_effect.
// get_mesh_effect_definition answers null while it is false, so a refused definition is never
// used.
bool usable[maximum_mesh_effect_definitions];

// The radius in cells, rounded up so that a partly covered cell counts: a radius of 512 gives 1,
// 513 gives 2.
int32 square_cells(const mesh_effect_definition *d) { return (int32(d->radius) + 511) >> 9; }

// A grid vertex is shared by up to four cells: its own and those to the west, north and
// north-west. One with a model in any of them must stay put, or the ground would move under the
// model's edge.
bool touches_model(int32 x, int32 y)
{
    for (int32 dy = -1; dy <= 0; ++dy)
        for (int32 dx = -1; dx <= 0; ++dx)
            if (x + dx >= 0 && y + dy >= 0 && get_mesh_cell(x + dx, y + dy)->model != NONE)
                return true;
    return false;
}

// The bounds are inclusive, hence the - 1. The centre may lie one past the last column or row,
// because new_mesh_effect rounds to the nearest vertex.
void clamp_square(const mesh_effect_data *e, int32 reach, int32 *x0, int32 *y0, int32 *x1, int32 *y1)
{
    *x0 = max_of(int32(0), e->cell_x - reach);
    *y0 = max_of(int32(0), e->cell_y - reach);
    *x1 = min_of(int32(mesh_width) - 1, e->cell_x + reach);
    *y1 = min_of(int32(mesh_height) - 1, e->cell_y + reach);
}

// The peak of the bump for a ring of radius r: it falls linearly to 0 at R.
int32 peak(const mesh_effect_definition *d, int32 r)
{
    // A 16.16 fraction of the full height. With radius 1024, r 256 and height 100, fall is 65536 -
    // 16384 = 49152 and the peak 75. The radius must not be 0; step_mesh_effect rules that out
    // before it gets here.
    const int64 fall = 65536 - (int64(r) << 16) / d->radius;
    return int32((int64(d->height) * max_of(int64(0), fall)) >> 16);
}

// One tick of one effect; false when it ended (and was deleted).
bool step_mesh_effect(int16 index, mesh_effect_data *e)
{
    const mesh_effect_definition *d = get_mesh_effect_definition(e->definition);
    if (!d || d->radius < 1) {
        delete_datum(&effects, index);
        return false;
    }
    // The square is sized by the full radius, not the current ring, so the same vertices are
    // visited on every tick and each can have its previous bump taken off.
    const int32 reach = square_cells(d);
    const int32 r = d->start_radius + int32(d->speed) * e->step;
    int32 x0, y0, x1, y1;
    // The ring has passed its full radius. The LOD is recomputed over the same square, one cell
    // wider than the bump, that new_mesh_effect invalidated.
    if (r > d->radius) {
        clamp_square(e, reach + 1, &x0, &y0, &x1, &y1);
        update_mesh_lod_rectangle(x0, y0, x1, y1);
        delete_datum(&effects, index);
        return false;
    }
    clamp_square(e, reach, &x0, &y0, &x1, &y1);
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x) {
            if (touches_model(x, y))
                continue;
            const int64 dx = int64(x - e->cell_x) * 512, dy = int64(y - e->cell_y) * 512;
            // Distance from the centre in world units, 512 to a cell. The sum is capped before the
            // cast so that a huge square cannot wrap to a small distance.
            const int32 distance = integer_square_root(uint32(min_of(dx * dx + dy * dy, int64(UINT32_MAX))));
            // The last tick's bump is not stored but computed again from the previous radius. The
            // same inputs give the same integer, so successive deltas cancel without drift: 40
            // before and 55 now adds 15. Step 0 has nothing to take off.
            const int32 before = e->step == 0 ? 0 : mesh_effect_profile(d, r - d->speed, distance);
            const int32 now = mesh_effect_profile(d, r, distance);
            const int32 delta = (d->flags & _mesh_effect_lowers) ? before - now : now - before;
            mesh_cell *cell = get_mesh_cell(x, y);
            // Where a vertex carries media, the wave moves the media surface and leaves the ground
            // below it alone.
            if (cell->flags & (_cell_media_first | _cell_media_second))
                cell->media_height = int16(cell->media_height + delta);
            else
                cell->height = int16(cell->height + delta);
            if (delta)
                get_world_hooks().reseat_cell_objects(int16(x), int16(y));
        }
    // Advanced once per tick and only after the whole square is done, since both the current and
    // the previous radius derive from it.
    ++e->step;
    return true;
}

} // namespace

int32 mesh_effect_profile(const mesh_effect_definition *d, int32 r, int32 distance)
{
    // The squares in 64 bits: a ring and a distance far apart pass 32 bits.
    const int64 off = int64(r) - distance;
    // The bump sinks with the square of the distance from the ring's crest, on both sides alike.
    // With sharpness 256 and 64 units off, 4096 >> 9 is 8 and the sink is 8, so a peak of 75
    // leaves 67; below 0 it is cut to 0.
    const int64 sink = (int64(d->sharpness) * ((off * off) >> 9)) >> 8;
    return int32(max_of(int64(0), int64(peak(d, r)) - sink));
}

definition_group *get_mesh_effect_definitions() { return &definitions; }

void initialize_mesh_effects()
{
    if (!definitions.definitions)
        allocate_definitions(&definitions);
    if (!effects.data)
        allocate_data_array(&effects);
}

void initialize_mesh_effects_for_new_map()
{
    if (!definitions.definitions || !effects.data)
        return;
    // Cleared only while the group is not yet valid, so a repeated call keeps the flags of
    // definitions already loaded.
    if (definitions.count < 0)
        for (bool &u : usable)
            u = false;
    make_definitions_valid(&definitions);
    make_data_array_valid(&effects);
}

void dispose_mesh_effects()
{
    if (definitions.definitions)
        invalidate_definitions(&definitions);
    if (effects.data)
        invalidate_data_array(&effects);
    for (bool &u : usable)
        u = false;
}

bool postprocess_mesh_effect(definition_group *, int16 index, uint32, void *record)
{
    mesh_effect_definition *d = resolve_definition_pictures(record, index, usable, &mesh_effect_definition::shading_set);
    if (!d)
        return false;
    // NONE is allowed here, as an effect need not draw a ring.
    if (d->ring_sequence != NONE && !sequence_index_valid(d->collection_index, d->ring_sequence))
        return false;
    // A ring that never widens past its radius (a speed of zero or below, started
    // inside it) would run for the rest of the map, its step counting on until the
    // ring's radius wraps: such a definition is refused.
    if (d->radius >= 1 && d->speed < 1 && d->start_radius <= d->radius)
        return false;
    // The ring is cut into at most 47 segments.
    d->ring_segments = pin(d->ring_segments, int16(1), int16(47));
    usable[index] = true;
    return true;
}

void mesh_effect_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    mesh_effect_definition *d = static_cast<mesh_effect_definition *>(record);
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

mesh_effect_definition *get_mesh_effect_definition(int16 index)
{
    // The range test comes first because usable is indexed with the same number.
    if (index < 0 || index >= maximum_mesh_effect_definitions || !usable[index])
        return nullptr;
    return static_cast<mesh_effect_definition *>(get_definition_data(&definitions, index));
}

mesh_effect_data *get_mesh_effect(int16 index)
{
    if (index < 0 || index >= maximum_mesh_effects || !effects.data || effects.high_water < 0)
        return nullptr;
    return static_cast<mesh_effect_data *>(get_used_datum(&effects, index));
}

int16 new_mesh_effect(int16 definition, int32 x, int32 y)
{
    const mesh_effect_definition *d = get_mesh_effect_definition(definition);
    if (!d || !mesh_cells || !effects.data || effects.high_water < 0)
        return NONE;
    const int16 index = new_datum(&effects);
    if (index == NONE)
        return NONE;
    mesh_effect_data *e = get_mesh_effect(index);
    e->definition = definition;
    // Adding half a cell picks the nearest vertex rather than the cell's north-west corner: x =
    // 700 gives 1, x = 800 gives 2.
    e->cell_x = int16((x + 256) >> cell_shift);
    e->cell_y = int16((y + 256) >> cell_shift);
    const world_point2d at = {x, y};
    // Sampled once, before the first bump, so the drawn ring keeps a level height while the ground
    // beneath it moves.
    e->ground_height = get_mesh_height_at_point(&at, _height_surface);
    e->step = 0;
    e->ring_frame = e->frame_ticks = 0;
    if (d->camera_shake != NONE)
        get_world_hooks().start_camera_shake(d->camera_shake);
    // An effect without a radius is deleted on its first tick without touching the LOD, so nothing
    // is invalidated for it. The extra cell takes in neighbours that share the outermost moved
    // vertices.
    if (d->radius >= 1) {
        int32 x0, y0, x1, y1;
        clamp_square(e, square_cells(d) + 1, &x0, &y0, &x1, &y1);
        invalidate_mesh_lod_rectangle(x0, y0, x1, y1);
    }
    return index;
}

void update_mesh_effects()
{
    if (!effects.data || effects.high_water < 0 || !mesh_cells)
        return;
    for (int16 i = 0; i < effects.high_water; ++i) {
        mesh_effect_data *e = get_mesh_effect(i);
        // A false return means the slot has been deleted, so e must not be used after it. A true
        // return also proves the definition exists, which is why the next lookup is not tested.
        if (!e || !step_mesh_effect(i, e))
            continue;
        const mesh_effect_definition *d = get_mesh_effect_definition(e->definition);
        if (!(d->flags & _mesh_effect_draws_ring))
            continue;
        const sequence_data *sequence = get_sequence_data(d->collection_index, d->ring_sequence);
        const int16 frames = get_sequence_frame_count(d->collection_index, d->ring_sequence, _count_frames_per_view);
        if (!sequence || frames < 1)
            continue;
        // The tick count is compared before it is raised: with ticks_per_frame 2, two updates
        // count up and the third moves to the next frame, wrapping to 0 after the last.
        if (e->frame_ticks >= sequence->ticks_per_frame) {
            e->ring_frame = int16(e->ring_frame + 1 >= frames ? 0 : e->ring_frame + 1);
            e->frame_ticks = 0;
        } else {
            ++e->frame_ticks;
        }
    }
}

// The frame index of view 0 of a sequence's frame n; NONE when missing.
int16 mesh_effect_ring_frame(int16 collection, int16 sequence, int16 n)
{
    sequence_data *s = collection_is_valid(collection) ? get_sequence_data(collection, sequence) : nullptr;
    if (!s || s->view_count <= 0 || n < 0 || n >= s->frames_per_view)
        return NONE;
    const int16 *entry = get_sequence_frame(s, n);
    // The view's frame index follows the entry's own fields. Their size is in bytes and the entry
    // is read as int16, hence the halving.
    return entry ? entry[sequence_frame_entry_own_size / 2] : int16(NONE);
}

void draw_mesh_effects(const effect_view *view)
{
    if (!effects.data || effects.high_water < 0 || !mesh_cells)
        return;
    const int32 map_x = mesh_width * 512 - 1, map_y = mesh_height * 512 - 1;
    for (int16 i = 0; i < effects.high_water; ++i) {
        const mesh_effect_data *e = get_mesh_effect(i);
        const mesh_effect_definition *d = e ? get_mesh_effect_definition(e->definition) : nullptr;
        if (!d || !(d->flags & _mesh_effect_draws_ring) || d->radius < 1 ||
            !effect_cell_visible(view, e->cell_x, e->cell_y))
            continue;
        const int16 frame = mesh_effect_ring_frame(d->collection_index, d->ring_sequence, e->ring_frame);
        if (frame == NONE)
            continue;
        // The fade below counts the radius in 256ths: halfway out, 128 * 128 + 32768 = 49152. At
        // the full radius the sum is 65536, which the pin must bring to 65535 to fit the quad's
        // uint16.
        const int64 r = int64(d->start_radius) + int64(d->speed) * e->step;
        // 32768 at the start, 65535 at the full radius.
        const int64 fade = pin(int64(int16((r * 256) / d->radius)) * 128 + 32768, int64(0), int64(65535));
        const int64 outer = r + d->ring_width;
        const int32 cx = int32(e->cell_x) * 512, cy = int32(e->cell_y) * 512;
        const int32 z = e->ground_height + d->ring_height;
        // Pinned again at the point of use because corner divides by it.
        const int32 count = pin(int32(d->ring_segments), int32(1), int32(47));
        // A full turn is 65536, so with 4 segments corner 1 is at 16384. The modulo makes the last
        // segment end exactly on corner 0 and closes the ring. Points past the map's edge are
        // pulled back onto it, which flattens the ring there.
        auto corner = [&](int32 k, int64 radius) {
            const int32 a = int32((int64(k % count) * 65536) / count);
            const int64 x = cx + ((radius * angle_cosine(a)) >> trig_shift);
            const int64 y = cy + ((radius * angle_sine(a)) >> trig_shift);
            return world_point3d{int32(pin(x, int64(0), int64(map_x))), int32(pin(y, int64(0), int64(map_y))), z};
        };
        for (int32 k = 0; k < count; ++k) {
            effect_quad quad{};
            // The corners run round the quad's outline, inner, outer, next outer, next inner;
            // neighbouring segments share an edge and leave no gap.
            quad.corners[0] = corner(k, r);
            quad.corners[1] = corner(k, outer);
            quad.corners[2] = corner(k + 1, outer);
            quad.corners[3] = corner(k + 1, r);
            quad.collection = d->collection_index;
            quad.shading_set = d->shading_set;
            quad.frame = frame;
            quad.transparency = uint16(fade);
            get_world_hooks().draw_effect_quad(view->view, view->items, &quad);
        }
    }
}

} // namespace vask
