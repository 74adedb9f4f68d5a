// Connectors: the "connector definitions" group with its collection and sequences
// checked when a definition loads, and the "connectors" array. Started at start-up,
// made valid by the map set-up, updated by the world tick.
#include "world/connectors.h"

#include "graphics/collection_references.h"
#include "graphics/shapes.h"
#include "world/local_projectile_drawing.h"
#include "world/markers.h"
#include "world/mesh_effects.h"
#include "world/mesh.h"
#include "world/models.h"
#include "world/world_hooks.h"

#include <cstring>
#include <initializer_list>

namespace vask {

// Joins world objects, the posts, into chains of stretches that mark the mesh cells beneath them
// and are drawn as rows of panels. Bit 0 of a point's flags means a stretch runs from it to the
// next point. Laying records the stretch in the laid table and settles its cells again, and
// connector_marks_cell answers from that table, so the table has to change before the cells are
// settled. The update follows the posts and drops those that are gone. Drawing works from the
// posts' present positions, not from the laid ones. Start-up has to allocate the arrays and the
// map set-up make them valid before a connector can be placed.
const byte_swap_code connector_definition_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_4byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, 6, 10, _bs_end_group};

const connector_definition default_connector_definition = {0, tag(NONE), NONE, 256, 512, NONE, 0, 0, 0, {}};

namespace {

definition_group connector_definitions = {
    "connector definitions", connector_group_tag, 1, maximum_connector_definitions,
    int16(sizeof(connector_definition)), connector_definition_dependencies, postprocess_connector_definition,
    nullptr, &default_connector_definition, connector_definition_byte_swap, definition_group_marker, nullptr,
    nullptr, nullptr, 0, 0, nullptr};

data_array connectors = {"connectors", maximum_connectors, 512, 0, 0, 0, 0, 0, nullptr, nullptr};

// Set per definition index by postprocess_connector_definition. Both definition lookups test it,
// so a definition that failed its checks is not handed out.
bool usable[maximum_connector_definitions];

// The stretches as laid: a release walks the cells its lay walked, wherever the
// posts have been pushed since. Indexed like the connectors' points.
struct laid_stretch {
    bool laid;
    world_point2d a, b;
    int32 x0, x1, y0, y1;   // the cells' bounding square
};
laid_stretch laid[maximum_connectors][maximum_connector_points];

// Gives none for an index out of range, an array not yet allocated or made valid, and a slot not
// in use, so callers need only test the pointer.
connector_data *connector(int16 index)
{
    if (index < 0 || index >= maximum_connectors || !connectors.data || connectors.high_water < 0)
        return nullptr;
    return static_cast<connector_data *>(get_used_datum(&connectors, index));
}

// A post is known by its object index together with the salt. If the object is gone and its slot
// has been taken by another, the salts differ and the post counts as gone. The outputs are written
// only on success.
bool post_position(const connector_point &p, world_point3d *position, world_object_state *out = nullptr)
{
    if (p.object == NONE)
        return false;
    world_object_state state{};
    if (!get_world_hooks().get_object_state(p.object, &state) || int16(state.salt) != p.object_salt)
        return false;
    *position = state.position;
    if (out)
        *out = state;
    return true;
}

// The cell sought and the answer, carried through the line walk's data pointer.
struct stretch_walk {
    int32 x, y;
    bool found;
};

// Answers false so that the walk goes on to the end of the line and every cell on it is settled.
bool settle_walked_cell(int32 x, int32 y, const world_point2d *, const world_point2d *, void *)
{
    settle_cell_blocking(x, y);
    return false;
}

// The result is assigned afresh at each cell, not gathered, so a hit lasts only because answering
// true ends the walk there.
bool find_walked_cell(int32 x, int32 y, const world_point2d *, const world_point2d *, void *data)
{
    stretch_walk *w = static_cast<stretch_walk *>(data);
    w->found = x == w->x && y == w->y;
    return w->found;
}

void lay_stretch(int16 index, int16 point, const world_point2d *a, const world_point2d *b)
{
    // The record is written before the walk: the cells are settled by asking which stretches cover
    // them, and this one must already be among them. Taking the smaller and larger coordinate
    // keeps x0 <= x1 and y0 <= y1 whichever way the stretch runs.
    laid_stretch &s = laid[index][point];
    s = {true, *a, *b, min_of(a->x, b->x) >> cell_shift, max_of(a->x, b->x) >> cell_shift,
         min_of(a->y, b->y) >> cell_shift, max_of(a->y, b->y) >> cell_shift};
    walk_mesh_cells_along_line(a, b, settle_walked_cell, nullptr);
}

void release_stretch(int16 index, int16 point)
{
    laid_stretch &s = laid[index][point];
    if (!s.laid)
        return;
    // Cleared before the walk, so that the cells are settled as if the stretch were not there. A
    // cell that another laid stretch also crosses stays marked by that one. A second release does
    // nothing.
    s.laid = false;
    walk_mesh_cells_along_line(&s.a, &s.b, settle_walked_cell, nullptr);
}

// Every laid stretch of the connector released (its cells settled without it).
void mark_connector_cells(int16 index, bool set)
{
    connector_data *c = connector(index);
    if (!c)
        return;
    // Releasing goes by the laid records and ignores the flags and the posts, which may be gone by
    // then. Laying needs bit 0 and both posts present, and skips a stretch that lacks either.
    for (int16 i = 0; i < c->point_count; ++i) {
        if (!set) {
            release_stretch(index, i);
            continue;
        }
        if (!(c->points[i].flags & 1))
            continue;
        const int16 next = int16(i + 1 < c->point_count ? i + 1 : 0);
        world_point3d a, b;
        if (!post_position(c->points[i], &a) || !post_position(c->points[next], &b))
            continue;
        const world_point2d a2 = {a.x, a.y}, b2 = {b.x, b.y};
        lay_stretch(index, i, &a2, &b2);
    }
}

} // namespace

definition_group *get_connector_definitions() { return &connector_definitions; }
data_array *get_connector_array() { return &connectors; }

void initialize_connectors()
{
    if (!connector_definitions.definitions)
        allocate_definitions(&connector_definitions);
    if (!connectors.data)
        allocate_data_array(&connectors);
}

bool initialize_connectors_for_new_map()
{
    // A set-up before start-up ran (some tools and tests) has nothing to make valid.
    if (!connector_definitions.definitions || !connectors.data)
        return true;
    // The usable marks are dropped only while the group is not valid, so this test has to read the
    // count before the group is made valid below. Otherwise the marks of definitions already
    // loaded stand.
    if (connector_definitions.count < 0)
        for (bool &u : usable)
            u = false;
    make_data_array_valid(&connectors);
    make_definitions_valid(&connector_definitions);
    // The stretches are forgotten without settling their cells.
    std::memset(laid, 0, sizeof laid);
    return true;
}

void update_connectors()
{
    if (!connectors.data || connectors.high_water < 0)
        return;
    for (int16 index = 0; index < connectors.high_water; ++index) {
        connector_data *c = connector(index);
        if (!c)
            continue;
        // Runs from the last point to the first, because a removal moves the later points down by
        // one: those have been visited already, so none is skipped.
        for (int16 i = int16(c->point_count - 1); i >= 0; --i) {
            connector_point &p = c->points[i];
            world_point3d position;
            if (post_position(p, &position)) {
                p.x = position.x;
                p.y = position.y;
                continue;
            }
            // The post is gone: the stretches that end at it open again (the cells
            // they were laid on), and the point leaves the list.
            const int16 previous = int16(i > 0 ? i - 1 : c->point_count - 1);
            // Both stretches touching the lost post go, and its neighbours are not joined to each
            // other. With posts A, B, C and B gone, the flags of A and B are cleared and the list
            // becomes A, C with no stretch between them.
            if (c->points[previous].flags & 1) {
                c->points[previous].flags &= ~1u;
                release_stretch(index, previous);
            }
            if (p.flags & 1) {
                p.flags &= ~1u;
                release_stretch(index, i);
            }
            // The laid records move together with the points, since both are found by the same
            // index; otherwise a later release would open the wrong cells.
            for (int16 k = i; k + 1 < c->point_count; ++k) {
                c->points[k] = c->points[k + 1];
                laid[index][k] = laid[index][k + 1];
            }
            --c->point_count;
            // After the move the last record is still a copy of the one before it.
            // connector_marks_cell looks at every record, even beyond the point count, so a copy
            // left here would keep its cells marked.
            laid[index][c->point_count] = {};
        }
    }
}

void place_mesh_connectors()
{
    const mesh_header *h = get_mesh_header();
    const int16 *records = static_cast<const int16 *>(get_mesh_connectors());
    if (!h || !records || h->connector_definition_index == NONE)
        return;
    for (int32 r = 0; r < h->connector_count; ++r) {
        // Each record is 32 int16 values: marker identifiers from the front and their count in the
        // last, at index 31. Record 2 thus starts at value 64.
        const int16 *record = records + r * 32;
        new_connector_from_markers(h->connector_definition_index, record, record[31]);
    }
}

int16 new_connector_from_markers(int16 definition, const int16 *identifiers, int16 count)
{
    connector_placement placement{};
    placement.definition = uint16(definition);
    // A count from the map outside 0 .. 31 is held to the record's size.
    placement.point_count = pin(count, int16(0), maximum_connector_points);
    for (int16 i = 0; i < placement.point_count; ++i) {
        const marker_data *marker = find_marker_by_identifier(_marker_scenery, identifiers[i]);
        // A marker that is not found keeps its place in the list as an empty point, so it leaves a
        // gap and its neighbours are not joined across it.
        placement.points[i].object = marker ? marker->instance : int16(NONE);
        placement.points[i].salt = marker ? marker->instance_salt : int16(NONE);
    }
    return new_connector(&placement);
}

// Answers NONE when the definition is not usable, when no point names an object, or when no record
// can be had. One named object is enough, though a single post gives no stretch.
int16 new_connector(const connector_placement *placement)
{
    const connector_definition *d = get_connector_definition_data(int16(placement->definition));
    if (placement->definition == uint16(NONE) || !d)
        return NONE;
    const int16 count = pin(placement->point_count, int16(0), maximum_connector_points);
    bool any = false;
    for (int16 i = 0; i < count; ++i)
        any = any || placement->points[i].object != NONE;
    if (!any || !connectors.data)
        return NONE;
    const int16 index = new_datum(&connectors);
    if (index == NONE)
        return NONE;
    connector_data *c = connector(index);
    c->definition = int16(placement->definition);
    // The colour table is copied into the connector, and drawing reads it from there, not from the
    // definition.
    c->color_table = uint16(d->color_table);
    c->point_count = count;
    for (int16 i = 0; i < count; ++i) {
        connector_point &p = c->points[i];
        p = {};
        p.object = placement->points[i].object;
        p.object_salt = placement->points[i].salt;
        laid[index][i] = {};
        if (p.object != NONE) {
            // Set on the assumption that a post follows; the next point takes it back if it is
            // empty. For A, empty, C, D the flag of A is cleared at the second point and that of D
            // after the loop, which leaves only the stretch from C to D.
            p.flags |= 1;
            world_point3d position;
            if (post_position(p, &position))
                p.x = position.x, p.y = position.y;
        } else {
            p.object_salt = NONE;
            if (i > 0)
                c->points[i - 1].flags &= ~1u;
        }
    }
    // The chain is open. With the flag left on, the last point's next would wrap round to point 0
    // and a closing stretch would be laid.
    if (count > 0)
        c->points[count - 1].flags &= ~1u;
    // Laid only once every flag is final, since a later point can still clear the flag of the one
    // before it.
    mark_connector_cells(index, true);
    return index;
}

void delete_connector(int16 index)
{
    if (!connector(index))
        return;
    // The stretches are released while the record is still in use; after the deletion the lookup
    // would find no connector and the cells would stay marked.
    mark_connector_cells(index, false);
    delete_datum(&connectors, index);
}

connector_data *get_connector_data(int16 index) { return connector(index); }

bool connector_marks_cell(int32 x, int32 y)
{
    // Only a connector in use has stretches laid (a deleted one released them first),
    // and every one in use lies below the array's high water: a level without
    // connectors asks nothing here, and the map set-up asks for every cell it settles.
    const int16 in_use = connectors.data ? max_of<int16>(connectors.high_water, 0) : int16(0);
    for (int16 index = 0; index < in_use; ++index)
        for (int16 i = 0; i < maximum_connector_points; ++i) {
            const laid_stretch &s = laid[index][i];
            // The bounding square cheaply rejects most cells, but a slanting stretch does not
            // enter every cell of its square, so the walk below decides.
            if (!s.laid || x < s.x0 || x > s.x1 || y < s.y0 || y > s.y1)
                continue;
            stretch_walk w = {x, y, false};
            walk_mesh_cells_along_line(&s.a, &s.b, find_walked_cell, &w);
            if (w.found)
                return true;
        }
    return false;
}

// One end over a reflecting cell is enough. The cells between the ends are not looked at.
bool connector_segment_reflects(const world_point2d *a, const world_point2d *b)
{
    for (const world_point2d *p : {a, b}) {
        const mesh_cell *cell = mesh_cells ? get_mesh_cell(p->x >> cell_shift, p->y >> cell_shift) : nullptr;
        if (cell && (cell->flags & _cell_reflecting))
            return true;
    }
    return false;
}

// Fills the row from where the posts stand now. The row may be partly written when the answer is
// false, as when the first post is found and the second is not, so use it only on true.
bool get_connector_stretch(int16 index, int16 point, connector_panel_row *row)
{
    const connector_data *c = connector(index);
    if (!c || point < 0 || point >= c->point_count || !(c->points[point].flags & 1))
        return false;
    const connector_definition *d = get_connector_definition_data(c->definition);
    const int16 next = int16(point + 1 < c->point_count ? point + 1 : 0);
    world_object_state sa{}, sb{};
    if (!d || !post_position(c->points[point], &row->a, &sa) || !post_position(c->points[next], &row->b, &sb))
        return false;
    // Each end rises to the post's height scaled by the height factor.
    row->a.z += (int32(d->height_factor) * (sa.sprite_extents[0] + sa.sprite_extents[1])) >> 8;
    row->b.z += (int32(d->height_factor) * (sb.sprite_extents[0] + sb.sprite_extents[1])) >> 8;
    row->collection = d->collection_index;
    row->sequence = d->panel_sequence;
    row->color_table = int16(c->color_table);
    // Measured after the ends are raised, so a difference in the posts' heights counts towards the
    // number of panels.
    row->panel_count = connector_panel_count(world_distance3d(&row->a, &row->b), d->panel_spacing);
    const world_point2d a2 = {row->a.x, row->a.y}, b2 = {row->b.x, row->b.y};
    row->reflects = connector_segment_reflects(&a2, &b2);
    return true;
}

// Panel k, counted from 1, runs from division k - 1 to division k of the row. Both ends are
// reckoned from the row's start, so neighbouring panels share exactly the same point and rounding
// leaves no gaps.
void get_connector_panel(const connector_panel_row *row, int32 k, world_point3d *p, world_point3d *q)
{
    auto at = [row](int32 n, world_point3d *out) {
        // The fraction is in 256ths. Three panels give 0, 85, 170 and 256, so for x from 0 to 600
        // the points are 0, 199, 398 and 600: the last one meets the far end exactly. The panel
        // count must not be 0, which connector_panel_count ensures.
        const int64 t = (int64(n) * 256) / row->panel_count;
        out->x = row->a.x + int32((t * (int64(row->b.x) - row->a.x)) >> 8);
        out->y = row->a.y + int32((t * (int64(row->b.y) - row->a.y)) >> 8);
        out->z = row->a.z + int32((t * (int64(row->b.z) - row->a.z)) >> 8);
    };
    at(k - 1, p);
    at(k, q);
}

void dispose_connectors()
{
    invalidate_data_array(&connectors);
    invalidate_definitions(&connector_definitions);
    std::memset(laid, 0, sizeof laid);
    for (bool &u : usable)
        u = false;
}

// Marks the definition usable only if its pictures resolve and both sequences exist in its
// collection. A sequence of NONE is accepted as absent.
bool postprocess_connector_definition(definition_group *, int16 index, uint32, void *record)
{
    connector_definition *d = resolve_definition_pictures(record, index, usable, &connector_definition::color_table);
    if (!d)
        return false;
    bool valid = true;
    for (int16 sequence : {d->panel_sequence, d->second_sequence})
        if (sequence != NONE && !sequence_index_valid(d->collection_index, sequence))
            valid = false;
    usable[index] = valid;
    return valid;
}

void connector_definition_dependencies(definition_group *, int16, void *record, definition_reference_report report)
{
    connector_definition *d = static_cast<connector_definition *>(record);
    // Passes the address of the index field along with the tag, so that the reference can be
    // filled in within the record itself.
    report(collection_reference_group_tag, d->collection_reference_tag, &d->collection_reference_index, 2);
}

int16 get_connector_definition(tag connector_tag)
{
    const int16 index = get_definition(&connector_definitions, connector_tag);
    // A definition can have an index and still have failed its checks; it is then answered as
    // NONE.
    return index >= 0 && index < maximum_connector_definitions && usable[index] ? index : int16(NONE);
}

connector_definition *get_connector_definition_data(int16 index)
{
    if (index < 0 || index >= maximum_connector_definitions || !usable[index])
        return nullptr;
    return static_cast<connector_definition *>(get_definition_data(&connector_definitions, index));
}

// The division rounds down, and the panels are stretched to fill the distance: 1000 at a spacing
// of 300 gives 3 panels of about 333 each. A distance shorter than the spacing still gives one.
int32 connector_panel_count(int32 distance, int16 spacing)
{
    // A spacing of 0 or less would divide by nothing: the stretch is one panel.
    const int32 n = spacing > 0 ? distance / spacing : 1;
    return n < 1 ? 1 : n;
}

namespace {

// One panel from p to q: the sequence's first frame stretched between the two ends,
// from z - its height above the key point to z + its (negative) extent below; a
// mirror image is reflected about the water of each corner's cell and dimmed by the
// media's reflection shading.
void draw_connector_panel(const effect_view *view, const world_point3d *p, const world_point3d *q,
                          const connector_panel_row *row, bool mirror)
{
    const int16 frame_index = mesh_effect_ring_frame(row->collection, row->sequence, 0);
    const collection_frame *frame = frame_index != NONE ? get_collection_frame(row->collection, frame_index) : nullptr;
    if (!frame)
        return;
    effect_quad quad{};
    // Corners 0 and 1 take the q end and 2 and 3 the p end, in the order top, bottom, bottom, top,
    // which goes round the quad without crossing.
    const world_point3d ends[2] = {*q, *p};
    for (int k = 0; k < 4; ++k) {
        const world_point3d &e = ends[k < 2 ? 0 : 1];
        // With e.z at 1000, an extent above of 40 and one below of -200, the panel reaches from
        // 960 down to 800. Taking the larger as the top holds whatever the signs of the extents.
        const int32 z1 = e.z - frame->extent_above, z2 = e.z + frame->extent_below;
        const bool top = k == 0 || k == 3;
        world_point3d c = {e.x, e.y, top ? max_of(z1, z2) : min_of(z1, z2)};
        if (mirror) {
            // A corner can lie outside the mesh, so its cell is held to the nearest edge cell
            // before it is read.
            const int32 x = pin(c.x >> 9, int32(0), int32(mesh_width - 1)), y = pin(c.y >> 9, int32(0), int32(mesh_height - 1));
            // With the media at 100, a top at 160 goes to 40 and a bottom at 110 goes to 90, so
            // the image hangs upside down below the surface.
            c.z = 2 * get_mesh_cell(x, y)->media_height - c.z;
        }
        quad.corners[k] = c;
    }
    quad.collection = row->collection;
    quad.shading_set = row->color_table;
    quad.frame = frame_index;
    quad.transparency = mirror ? media_reflection_shading() : uint16(0);
    quad.reflection = mirror;
    get_world_hooks().draw_effect_quad(view->view, view->items, &quad);
}

} // namespace

void draw_connectors(const effect_view *view)
{
    if (!connectors.data || connectors.high_water < 0 || !mesh_cells)
        return;
    for (int16 i = 0; i < connectors.high_water; ++i) {
        const connector_data *c = connector(i);
        if (!c)
            continue;
        for (int16 point = 0; point < c->point_count; ++point) {
            connector_panel_row row{};
            if (!get_connector_stretch(i, point, &row))
                continue;
            for (int32 k = 1; k <= row.panel_count; ++k) {
                world_point3d p, q;
                get_connector_panel(&row, k, &p, &q);
                // A panel is skipped only when neither end's cell is visible, so one that crosses
                // the edge of the view is still drawn.
                if (!effect_cell_visible(view, p.x >> 9, p.y >> 9) && !effect_cell_visible(view, q.x >> 9, q.y >> 9))
                    continue;
                draw_connector_panel(view, &p, &q, &row, false);
                if (row.reflects && view->reflections)
                    draw_connector_panel(view, &p, &q, &row, true);
            }
        }
    }
}

} // namespace vask
