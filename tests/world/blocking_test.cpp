// Blocked ground shared by footprints, fence stretches and blocking scenery: lays
// and releases in every order against a recomputation from the cells' base and the
// live blockers; scenery's radius rule; fences built from posts, opening when a post
// dies; scenery placed, damaged into wrecks or vanishing.
#include "shell/world_clock.h"
#include "world/connectors.h"
#include "world/local_projectile_drawing.h"
#include "world/world_hooks.h"
#include "world/mesh.h"
#include "world/scenery.h"
#include "world_fixture.h"

#include <algorithm>
#include <random>
#include <set>

namespace world_test {
namespace {

// The objects the hooks answer for: posts and scenery made by the tests.
struct fake_object {
    bool alive;
    // Connectors refer to a post by index and salt together, so connector_of copies this value
    // into each point.
    uint16 salt;
    int16 kind;
    uint32 flags;
    world_point3d position;
    int16 sequence;
    int16 vitality, maximum_vitality;
};
// An object's index is its position here. Deleted objects stay in place with alive cleared, so the
// other indexes keep their meaning during a test.
std::vector<fake_object> objects;
// Cells handed to the refresh hook, in order of the calls, so a test can check which ones were
// announced.
std::vector<std::pair<int16, int16>> refreshed;
// Reported as the collection of every object; SetUp fills it in once the posts' collection is
// loaded.
int16 sequence_radius_collection = NONE;

// The salt is 0x8000 plus the index, so object 3 gets 0x8003. Each object starts with kind 1, no
// flags, sequence 0 and vitality 10 of 10.
int16 add_object(int32 x, int32 y)
{
    objects.push_back({true, uint16(0x8000 + objects.size()), 1, 0, {x, y, 0}, 0, 10, 10});
    return int16(objects.size() - 1);
}

// Gives null for a negative index, one past the end or a dead object. The pointer goes into the
// vector, so it must not be kept across an add_object call.
fake_object *object(int16 i) { return i >= 0 && size_t(i) < objects.size() && objects[size_t(i)].alive ? &objects[size_t(i)] : nullptr; }

void install_object_hooks()
{
    world_hook_procedures &hooks = get_world_hooks();
    // Returning false for a dead object is how the code under test learns that a post is gone. The
    // 100 near the end of the state reappears as the panels' top height in the drawing tests.
    hooks.get_object_state = [](int16 i, world_object_state *state) {
        const fake_object *o = object(i);
        if (!o)
            return false;
        *state = {o->salt, o->kind, o->flags, o->position, sequence_radius_collection, o->sequence, 256,
                  o->vitality, o->maximum_vitality, {100, 0}};
        return true;
    };
    hooks.new_object = [](const world_object_placement *p) { return add_object(p->position.x, p->position.y); };
    // Only marks the object dead; erasing it would shift the indexes of those behind it.
    hooks.delete_object = [](int16 i) {
        if (fake_object *o = object(i))
            o->alive = false;
    };
    hooks.set_object_sequence = [](int16 i, int16 sequence, int16, int16, int16, uint16) {
        if (fake_object *o = object(i))
            o->sequence = sequence;
    };
    // Bits are set first and cleared second, so a bit named in both masks ends up clear.
    hooks.change_object = [](int16 i, int16 kind, uint32 set, uint32 clear) {
        if (fake_object *o = object(i))
            o->kind = kind, o->flags = (o->flags | set) & ~clear;
    };
    hooks.get_object_definition = [](tag) { return int16(2); };
    // Size and variance add up to 256, and the radius is the sequence's extent times that sum,
    // shifted right by 8. An extent of 600 gives 600 * 256 >> 8 = 600, so the extent passes
    // through unchanged.
    hooks.get_object_definition_size = [](int16, int16 *size, int16 *variance) {
        *size = 200, *variance = 56;   // blocks with the sequence's radius
        return true;
    };
    // Returns true once vitality is used up: a hit of 4 leaves 6 of 10 and gives false, a
    // following hit of 20 leaves -14 and gives true. The index must name a live object, since the
    // pointer is used without a test.
    hooks.damage_object = [](int16 i, const void *, int16 damage, uint16 *) {
        fake_object *o = object(i);
        o->vitality = int16(o->vitality - damage);
        return o->vitality <= 0;
    };
    hooks.refresh_monsters_near_cell = [](int16 x, int16 y) { refreshed.emplace_back(x, y); };
}

class Blocking : public WorldTest {
protected:
    // The mesh works directly on this storage once SetUp hands it over, so tests can prepare
    // ground and read results through cell() without a mesh call.
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;
    tag posts = tag(NONE);
    int16 fence = NONE;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_mesh();
        initialize_scenery();
        initialize_connectors();
        // The low byte of a cell's flags holds its terrain type in both halves, so 0x66 is type 6
        // and a blocked cell of type 14 reads 0xEE. Every test starts with this same ground.
        cells.assign(64 * 64, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(32 * 32, 0);
        use_mesh_grid(cells.data(), 2, 2, lod.data());
        // These vectors are shared by all tests in the process and would otherwise carry objects
        // over from the previous one.
        objects.clear();
        refreshed.clear();
        install_object_hooks();

        // Posts: a sequence whose radius is 600 at natural size (standing) and a wreck.
        built_collection c = post_collection();
        built_sequence standing;
        standing.name = "standing";
        standing.frames = {0};
        standing.extents[0] = 600;
        built_sequence wreck = standing;
        wreck.name = "wreck";
        // The order fixes the indexes the definitions use: 0 is the standing sequence, 1 the
        // wreck. Both carry the same extent because the wreck is copied from the standing one.
        c.sequences = {standing, wreck};
        const uint32 id = add_tag(collection_group_tag, "posts", collection_tag_bytes(c), 4);
        collection_reference r{};
        r.collection_tag = get_tag_subgroup(id);
        r.permutation_count = 1;
        posts = get_tag_subgroup(add_tag(collection_reference_group_tag, "posts", collection_reference_tag_bytes(r)));
        initialize_scenery_for_new_map();
        initialize_connectors_for_new_map();
        // Kept in the global so that the object state hook can name the collection, and tests can
        // reach its sequences.
        sequence_radius_collection = load_collection(get_tag_subgroup(id));
        connector_definition d = default_connector_definition;
        d.collection_reference_tag = posts;
        d.panel_sequence = 0;
        fence = get_connector_definition(get_tag_subgroup(add_tag(connector_group_tag, "fence", connector_tag_bytes(d))));
        // An assertion here, because without a fence definition each connector test would fail
        // further on for a less obvious reason.
        ASSERT_NE(fence, NONE);
    }

    void TearDown() override
    {
        // The modules are shut down in the reverse of the order SetUp started them, and the grid
        // is released while the cells it points to still exist.
        dispose_connectors();
        dispose_scenery();
        release_mesh_grid();
        WorldTest::TearDown();
    }

    // Rows of 64 lie one after another, so cell (41, 40) is element 40 * 64 + 41 = 2601.
    mesh_cell &cell(int32 x, int32 y) { return cells[size_t(y) * 64 + size_t(x)]; }

    // Builds a placement from object indexes in order along the fence. NONE stands for a missing
    // post and gets NONE as its salt too; any other index must exist in objects, because its salt
    // is read from there.
    int16 connector_of(const std::vector<int16> &posts_used)
    {
        connector_placement p{};
        p.definition = uint16(fence);
        p.point_count = int16(posts_used.size());
        for (size_t i = 0; i < posts_used.size(); ++i)
            p.points[i] = {posts_used[i], posts_used[i] == NONE ? int16(NONE) : int16(objects[size_t(posts_used[i])].salt)};
        return new_connector(&p);
    }

    // Sends the definition through its tag form and looks it up by subgroup, so the tests use what
    // the loader produced and not the struct they filled in.
    int16 scenery_definition_of(const scenery_definition &d, const char *name)
    {
        return get_definition(get_scenery_definitions(),
                              get_tag_subgroup(add_tag(scenery_group_tag, name, scenery_tag_bytes(d), 2)));
    }
};

// A cell is 512 world units wide, and the model goes to the corner of the given cell, not its
// middle: cell 40 gives 20480.
int16 model_of(WorldTest &, int16 definition, int32 cx, int32 cy)
{
    const model_request request{uint16(definition), 0, {cx * 512, cy * 512, 0}, 16384, 49152, 0xFFFF};
    return new_model(&request);
}

TEST_F(Blocking, SceneryRadiusMarksItsSquareOrTheCellsItsCornersReach)
{
    // For radius 255 the square spans x 5365 to 5875, which is cells 10 and 11, and y 5121 to
    // 5631, which stays in cell 10. For radius 700 around (5140, 5140), cell (11, 11) counts
    // because its corner at (5632, 5632) is about 696 away, while cell (8, 8) is left out, its
    // nearest corner being about 752 away.
    const struct {
        const char *name;
        world_point2d centre;
        int32 radius;
        std::set<std::pair<int32, int32>> marked;
    } cases[] = {
        {"radius 200 mid-cell: that cell", {10 * 512 + 256, 10 * 512 + 256}, 200, {{10, 10}}},
        {"radius 255 near an edge: its square", {10 * 512 + 500, 10 * 512 + 256}, 255, {{10, 10}, {11, 10}}},
        {"radius 700 by a corner: the cells whose corners come within it",
         {10 * 512 + 20, 10 * 512 + 20},
         700,
         {{8, 9}, {8, 10}, {9, 8}, {9, 9}, {9, 10}, {9, 11}, {10, 8}, {10, 9}, {10, 10}, {10, 11}, {11, 9}, {11, 10},
          {11, 11}}},
        {"clamped at the map's corner", {100, 100}, 200, {{0, 0}}},
    };
    for (const auto &c : cases) {
        std::set<std::pair<int32, int32>> marked;
        // Every cell of the map is asked, so a cell marked by mistake far from the centre fails
        // the comparison as well as a missing one.
        for (int32 y = 0; y < 64; ++y)
            for (int32 x = 0; x < 64; ++x)
                if (scenery_radius_marks_cell(&c.centre, c.radius, x, y, 64, 64))
                    marked.insert({x, y});
        EXPECT_EQ(marked, c.marked) << c.name;
    }
}

// Two footprint models, two blocking scenery (one on a model's ground) and a fence
// stretch sharing cells, laid and released in shuffled orders: after every step
// each cell equals its base with the live blockers laid on it.
TEST_F(Blocking, BlockersLaidAndReleasedInAnyOrderMatchARecomputation)
{
    // The two odd cells are set before the base is copied below; set later, they would look like
    // changes made by a blocker.
    cell(41, 40).flags = 0x33;   // loaded as type 3: a release must give back 3, not 6
    cell(44, 41).flags = 0x22;
    const std::vector<uint16> base = [&] {
        std::vector<uint16> b;
        for (const mesh_cell &c : cells)
            b.push_back(c.flags);
        return b;
    }();
    // Makes a model whose footprint is the given list. The box geometry only satisfies the model's
    // need for one; the blocking comes from the footprint entries.
    auto box = [&](const std::vector<model_footprint_entry> &footprint, const char *name) {
        const built_geometry g = box_geometry(256, 256, 256, stone);
        built_model m = plain_model(add_geometry(name, g), g.vertices.size());
        m.footprint = footprint;
        return get_model_definition(add_model(name, m));
    };
    // The field model doubles as the state of the piece: NONE means it is not laid at the moment.
    struct model_piece {
        int16 definition;
        int32 cx, cy;
        std::vector<model_footprint_entry> footprint;
        int16 model = NONE;
    };
    // Offsets are relative to the model's cell, so the first covers (40, 40), (41, 40) and (42,
    // 41), the second (43, 42) and (42, 42). Cell (41, 40) is one with ground of type 3, and (42,
    // 41) also lies on the fence's row.
    std::vector<model_piece> models = {
        {NONE, 40, 40, {{0, 0, 4, {}}, {1, 0, 2, {}}, {2, 1, 2, {}}}},
        {NONE, 43, 42, {{0, 0, 1, {}}, {-1, 0, 1 | 4, {}}}},
    };
    for (size_t i = 0; i < models.size(); ++i)
        models[i].definition = box(models[i].footprint, i ? "b" : "a");
    struct scenery_piece {
        world_point2d centre;
        int32 radius;
        bool laid = false;
    };
    // The first piece reaches cells around (41, 41), shared with the first model and the fence;
    // the second sits on the second model's own cell (43, 42).
    std::vector<scenery_piece> scenery = {{{41 * 512 + 100, 41 * 512 + 100}, 600}, {{43 * 512 + 256, 42 * 512 + 256}, 200}};
    // The posts stand mid-cell at (39, 41) and (45, 41), so the stretch between them covers the
    // seven cells from x 39 to 45 on row 41.
    const int16 a = add_object(39 * 512 + 256, 41 * 512 + 256), b = add_object(45 * 512 + 256, 41 * 512 + 256);
    int16 stretch = NONE;

    // Works out a cell from scratch out of its base and the blockers now laid, where the highest
    // type wins. A type of -1 means nothing lies on the cell, and the base comes back untouched.
    auto expected = [&](int32 x, int32 y) {
        uint16 flags = base[size_t(y) * 64 + size_t(x)];
        int type = -1;
        for (const model_piece &m : models)
            if (m.model != NONE)
                for (const model_footprint_entry &e : m.footprint)
                    if (m.cx + e.x == x && m.cy + e.y == y) {
                        // Bit 1 of an entry also marks the cell with 0x4000. The entry 1 | 4 shows
                        // both rules at once: the mark is set here, then bit 4 raises the type
                        // from 14 to 15.
                        if (e.flags & 1)
                            flags |= 0x4000, type = std::max(type, 14);
                        if (e.flags & 6)
                            type = std::max(type, (e.flags & 4) ? 15 : 14);
                    }
        if (stretch != NONE && y == 41 && x >= 39 && x <= 45)
            type = std::max(type, 14);
        // Scenery is not laid on cells carrying 0x4000. Here that mark comes only from a model,
        // which has already given the cell at least type 14.
        if (!(flags & 0x4000))
            for (const scenery_piece &s : scenery)
                if (s.laid && scenery_radius_marks_cell(&s.centre, s.radius, x, y, 64, 64))
                    type = std::max(type, 14);
        // Replaces the low byte alone, with the type in both halves: type 14 on a cell marked
        // 0x4000 over 0x66 gives 0x40EE.
        if (type >= 0)
            flags = uint16((flags & ~0xFF) | (type << 4) | type);
        return flags;
    };
    // The fixed seed repeats the same orders with the same standard library, so a failing round
    // can be reproduced.
    std::mt19937 generator(11);
    for (int round = 0; round < 30; ++round) {
        // Each number toggles one blocker: 0 and 1 the models, 2 and 3 the scenery, 4 the fence.
        // Every round touches each once, so one round lays all five and the next releases them in
        // another order; after 30 rounds nothing is left laid.
        std::vector<int> order = {0, 1, 2, 3, 4};
        std::shuffle(order.begin(), order.end(), generator);
        for (int i : order) {
            if (i < 2) {
                model_piece &m = models[size_t(i)];
                if (m.model == NONE) {
                    m.model = model_of(*this, m.definition, m.cx, m.cy);
                    ASSERT_NE(m.model, NONE);
                } else {
                    delete_model(m.model);
                    m.model = NONE;
                }
            } else if (i < 4) {
                scenery_piece &s = scenery[size_t(i - 2)];
                // Flipped before the call, so the new value tells set_scenery_cells whether to lay
                // or to release.
                s.laid = !s.laid;
                set_scenery_cells(&s.centre, s.radius, s.laid);
            } else if (stretch == NONE) {
                stretch = connector_of({a, b});
                ASSERT_NE(stretch, NONE);
            } else {
                delete_connector(stretch);
                stretch = NONE;
            }
            // This window holds every cell the five blockers can touch plus a margin around them,
            // so marks that spill over the edge are caught too.
            for (int32 y = 38; y < 45; ++y)
                for (int32 x = 37; x < 47; ++x)
                    ASSERT_EQ(cell(x, y).flags, expected(x, y)) << "round " << round << " step " << i << " cell " << x
                                                                << ", " << y;
        }
    }
}

// Only connectors in use are asked whether they mark a cell: one above a deleted one
// (its slot below it free, the array's high water past it) still marks its cells, and
// a deleted one, at the top or below another, marks none.
TEST_F(Blocking, AConnectorAboveADeletedOneStillMarksItsCellsAndADeletedOneNone)
{
    const int16 a = add_object(39 * 512 + 256, 41 * 512 + 256), b = add_object(45 * 512 + 256, 41 * 512 + 256);
    const int16 c = add_object(39 * 512 + 256, 44 * 512 + 256), d = add_object(45 * 512 + 256, 44 * 512 + 256);
    // Slots are handed out from 0 upwards, and the two assertions pin that down because the rest
    // of the test depends on which connector lies above the other.
    const int16 low = connector_of({a, b});
    const int16 high = connector_of({c, d});
    ASSERT_EQ(low, 0);
    ASSERT_EQ(high, 1);
    EXPECT_TRUE(connector_marks_cell(42, 41));
    EXPECT_TRUE(connector_marks_cell(42, 44));
    EXPECT_FALSE(connector_marks_cell(42, 42));

    delete_connector(low);
    EXPECT_FALSE(connector_marks_cell(42, 41));
    EXPECT_TRUE(connector_marks_cell(42, 44)) << "the connector above the deleted one";
    // Deleting the lower connector must open only its own row: 41 returns to type 6 while 44 keeps
    // type 14.
    EXPECT_EQ(cell(42, 44).flags & 0xFF, 0xEE);
    EXPECT_EQ(cell(42, 41).flags & 0xFF, 0x66);

    delete_connector(high);
    EXPECT_FALSE(connector_marks_cell(42, 44));
    EXPECT_EQ(cell(42, 44).flags & 0xFF, 0x66);
    // A slot taken again marks its own cells.
    EXPECT_EQ(connector_of({c, d}), 0);
    // Slot 0 belonged to the fence on row 41 before. It must now answer for row 44 and keep
    // nothing of its former posts.
    EXPECT_TRUE(connector_marks_cell(42, 44));
    EXPECT_FALSE(connector_marks_cell(42, 41));
}

TEST_F(Blocking, FenceLinksItsPostsAndOpensWhenAPostDies)
{
    // A missing second post: the first two points are not linked, the rest are.
    const int16 p0 = add_object(2 * 512, 2 * 512), p2 = add_object(6 * 512, 2 * 512), p3 = add_object(9 * 512, 2 * 512);
    // Bit 1 on a point says that it is linked to the next one. Of the three gaps only p2 to p3 has
    // a post at both ends, so point 2 alone carries the bit; the last point has no next one.
    const connector_data *c = get_connector_data(connector_of({p0, NONE, p2, p3}));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->points[0].flags & 1, 0u);
    EXPECT_EQ(c->points[1].flags & 1, 0u);
    EXPECT_EQ(c->points[2].flags & 1, 1u);
    EXPECT_EQ(c->points[3].flags & 1, 0u);
    EXPECT_EQ(connector_of({NONE, NONE}), NONE);   // no post at all

    // Three posts on row 20 across five cells, over ground loaded as type 2.
    for (int32 x = 10; x <= 14; ++x)
        cell(x, 20).flags = 0x22;
    const int16 a = add_object(10 * 512 + 256, 20 * 512 + 256), m = add_object(12 * 512 + 256, 20 * 512 + 256),
                b = add_object(14 * 512 + 256, 20 * 512 + 256);
    const int16 fence_index = connector_of({a, m, b});
    for (int32 x = 10; x <= 14; ++x)
        EXPECT_EQ(cell(x, 20).flags, 0xEE) << x;
    // An update with all posts alive must change nothing, which ties the lower count further down
    // to the dead post.
    update_connectors();
    EXPECT_EQ(get_connector_data(fence_index)->point_count, 3);
    // Laying the fence may have recorded cells already; clearing the list leaves only those
    // announced by the opening.
    refreshed.clear();
    // The object is marked dead behind the connector's back, so nothing changes until
    // update_connectors asks for its state and gets false.
    objects[size_t(m)].alive = false;   // the middle post is destroyed
    update_connectors();
    // The dead post's point is removed, but the two remaining posts are not joined across the gap:
    // all five cells open, and return to the loaded 0x22 and not to the common 0x66.
    EXPECT_EQ(get_connector_data(fence_index)->point_count, 2);
    for (int32 x = 10; x <= 14; ++x) {
        EXPECT_EQ(cell(x, 20).flags, 0x22) << x;
        EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), std::pair<int16, int16>(int16(x), int16(20))),
                  refreshed.end())
            << "units near " << x << " refreshed";
    }
    // Posts pushed after the fence was laid: the release still opens the cells it laid.
    const int16 q0 = add_object(30 * 512 + 256, 30 * 512 + 256), q1 = add_object(33 * 512 + 256, 30 * 512 + 256);
    connector_of({q0, q1});
    // The push takes the second post from row 30 to row 34, and the update after it lets the
    // connector see the move. Releasing by the posts' present positions would miss the cells laid
    // along row 30.
    objects[size_t(q1)].position.y += 4 * 512;
    update_connectors();
    objects[size_t(q0)].alive = false;
    update_connectors();
    for (int32 x = 30; x <= 33; ++x)
        EXPECT_EQ(cell(x, 30).flags, 0x66) << x;
}

TEST_F(Blocking, StretchesDrawOnePanelPerSpacingAndTwiceOverReflections)
{
    // A post distance of 1500 gives two panels and 300 still gives one, so a short stretch is not
    // left empty. Reflection does not alter the panel count; it only sets the row's flag.
    const struct {
        int32 apart;
        int32 panels;
        bool reflecting;
    } cases[] = {{1500, 2, false}, {300, 1, false}, {1500, 2, true}};
    for (const auto &c : cases) {
        const int16 a = add_object(40 * 512, 10 * 512 + 256), b = add_object(40 * 512 + c.apart, 10 * 512 + 256);
        // The bit 0x2000 on the first post's cell is what makes the stretch reflect. The cell is
        // rewritten for each case, so the bit does not carry over.
        cell(40, 10).flags = uint16(c.reflecting ? 0x2066 : 0x66);
        const int16 index = connector_of({a, b});
        connector_panel_row row;
        ASSERT_TRUE(get_connector_stretch(index, 0, &row));
        EXPECT_EQ(row.panel_count, c.panels) << c.apart;
        EXPECT_EQ(row.reflects, c.reflecting);
        EXPECT_EQ(row.a.z, 100);   // the post's full height
        world_point3d p, q;
        // The panel numbered panel_count must end exactly at the second post, whatever the
        // distance between the posts.
        get_connector_panel(&row, row.panel_count, &p, &q);
        EXPECT_EQ(q.x, row.b.x);
        delete_connector(index);
    }
}

// The largest extent a sequence stores times the largest size an object definition
// gives passes 32 bits: the radius is still the product scaled down, not a wrapped one.
TEST_F(Blocking, TheLargestExtentAndSizeGiveTheirWholeRadius)
{
    scenery_definition d = default_scenery_definition;
    d.flags = _scenery_blocks;
    d.collection_reference_tag = posts;
    d.object_tag = four_cc("tree");
    d.standing_sequence = 0;
    const int16 giant = scenery_definition_of(d, "giant");
    ASSERT_NE(get_scenery_definition(giant), nullptr);
    // A reference into the loaded sequence, so writing to it changes the extent the radius is
    // computed from without building another collection.
    uint16 &extent = get_sequence_data(sequence_radius_collection, 0)->scaled_sound_values[0];
    const uint16 kept = extent;
    extent = 65535;
    world_hook_procedures &hooks = get_world_hooks();
    const auto size = hooks.get_object_definition_size;
    // Size and variance now add up to 65534, the largest sum two int16 values can give.
    hooks.get_object_definition_size = [](int16, int16 *size, int16 *variance) {
        *size = 32767, *variance = 32767;
        return true;
    };
    // The product is 4294770690, beyond a signed 32-bit integer, so it needs 64 bits before the
    // shift; the result, 16776448, fits again.
    EXPECT_EQ(scenery_blocking_radius(giant), int32((int64(65535) * 65534) >> 8));
    // The hook table and the sequence are shared state, so both go back to what they held before
    // the test.
    hooks.get_object_definition_size = size;
    extent = kept;
}

TEST_F(Blocking, DestroyedSceneryVanishesOrLeavesAWreckAndKeepsItsNeighboursBlocked)
{
    scenery_definition d = default_scenery_definition;
    d.flags = _scenery_blocks;
    d.collection_reference_tag = posts;
    d.object_tag = four_cc("tree");
    d.standing_sequence = 0;
    const int16 vanishing = scenery_definition_of(d, "oak");
    // The same definition is used again with this one field changed, so any difference between the
    // two pieces when destroyed comes from having a destroyed sequence.
    d.destroyed_sequence = 1;
    const int16 wrecking = scenery_definition_of(d, "stump");
    ASSERT_NE(get_scenery_definition(vanishing), nullptr);
    ASSERT_NE(get_scenery_definition(wrecking), nullptr);
    EXPECT_EQ(scenery_blocking_radius(vanishing),
              get_sequence_data(sequence_radius_collection, 0)->scaled_sound_values[0]);
    // Radii up to 255 mark a square; a larger one makes the test go through the rule on cell
    // corners.
    EXPECT_GT(scenery_blocking_radius(vanishing), 255);

    marker_data marker{};
    marker.position = {20 * 512 + 256, 20 * 512 + 256, 0};
    const int16 first = new_scenery(vanishing, &marker);
    // With a radius of 600 the first piece covers columns 19 to 21 on this row and the second 20
    // to 22. Column 19 is thus blocked by the first alone, 22 by the second alone, and the two
    // between by both.
    marker.position.x += 512;   // the neighbour's radius reaches the first one's cell
    const int16 second = new_scenery(wrecking, &marker);
    ASSERT_NE(first, NONE);
    ASSERT_NE(second, NONE);
    // Placing scenery and blocking its ground are separate calls in these tests: new_scenery gives
    // the object, and this lays its cells.
    lay_scenery_blocking(first);
    lay_scenery_blocking(second);
    EXPECT_EQ(cell(19, 20).flags, 0xEE);
    EXPECT_EQ(cell(20, 20).flags, 0xEE);
    EXPECT_EQ(cell(22, 20).flags, 0xEE);

    // Hit but whole: no group (none defined), no change.
    uint16 flags = 0;
    int16 result = NONE;
    // A hit of 4 takes the vitality from 10 to 6, so the object survives. Flags and result are
    // passed as pointers so that the test can see whether the call touched them.
    scenery_hit hit = {nullptr, 4, 0, {0, 0, 0}, &flags, &result};
    damage_scenery(&hit, first);
    EXPECT_TRUE(objects[size_t(first)].alive);
    EXPECT_EQ(flags, 0);
    // Destroyed without a destroyed sequence: it vanishes, the cells only it blocked
    // open, its neighbour's stay blocked.
    hit.damage = 20;
    // The earlier hit still counts: 6 - 20 = -14, so the object is destroyed.
    damage_scenery(&hit, first);
    EXPECT_FALSE(objects[size_t(first)].alive);
    EXPECT_EQ(cell(19, 20).flags, 0x66);
    EXPECT_EQ(cell(20, 20).flags, 0xEE);   // within the neighbour's radius
    EXPECT_EQ(cell(21, 20).flags, 0xEE);
    // A third one removed through its marker gives its cells back too.
    marker.position = {30 * 512 + 256, 30 * 512 + 256, 0};
    const int16 third = new_scenery(vanishing, &marker);
    lay_scenery_blocking(third);
    EXPECT_EQ(cell(30, 30).flags, 0xEE);
    // One call must do both halves, releasing the ground and deleting the object.
    delete_scenery_object(third);
    EXPECT_EQ(cell(30, 30).flags, 0x66);
    EXPECT_FALSE(objects[size_t(third)].alive);
    // Destroyed with a destroyed sequence: a wreck, no longer scenery nor solid.
    objects[size_t(second)].flags |= 0x400;
    // The bit 0x400 was set by hand just above because add_object makes objects without flags;
    // otherwise the last check would hold even if nothing had cleared it.
    damage_scenery(&hit, second);
    ASSERT_TRUE(objects[size_t(second)].alive);
    // The object keeps its index when it becomes a wreck: its sequence switches to the destroyed
    // one, its kind drops from 1 to 0 and the bit 0x400 is cleared.
    EXPECT_EQ(objects[size_t(second)].sequence, 1);
    EXPECT_EQ(objects[size_t(second)].kind, 0);
    EXPECT_EQ(objects[size_t(second)].flags & 0x400, 0u);
}

TEST_F(Blocking, SceneryMarkersFollowDifficultyAndTheScoringKindsMask)
{
    allocate_game_data();
    game_data_record &game = *get_game_data();
    marker_palette_entry entry{};
    // All scoring kinds are allowed except 5. The mask has 32 bits, so kind 40 has no place in it
    // and must be refused without shifting that far.
    entry.scoring_kinds = ~(1u << 5);
    marker_data marker{};
    // The minimum difficulty counts in both game types, the mask only in network games: the third
    // case is placed in single player although its kind 5 is missing from the mask.
    const struct {
        const char *name;
        int16 game_type;
        uint16 difficulty, scoring_kind;
        int16 minimum_difficulty;
        bool placed;
    } cases[] = {
        {"difficulty 1 under a minimum of 2, single player", _game_type_single_player, 1, 0, 2, false},
        {"difficulty 1 under a minimum of 2, network", _game_type_network, 1, 0, 2, false},
        {"difficulty 2 reaches 2", _game_type_single_player, 2, 5, 2, true},
        {"network kind 5 missing from the mask", _game_type_network, 2, 5, 0, false},
        {"network kind 4 in the mask", _game_type_network, 2, 4, 0, true},
        {"network kind 40 has no bit", _game_type_network, 2, 40, 0, false},
    };
    for (const auto &c : cases) {
        // The game record is changed in place, since scenery_marker_allowed is given only the
        // entry and the marker and has to take the rest from there.
        game.game_type = uint16(c.game_type);
        game.difficulty = c.difficulty;
        game.scoring_kind = c.scoring_kind;
        marker.minimum_difficulty = c.minimum_difficulty;
        EXPECT_EQ(scenery_marker_allowed(&entry, &marker), c.placed) << c.name;
    }
}

} // namespace
} // namespace world_test

namespace world_test {
namespace {

// Filled by the drawing hook, which copies each quad so it can be examined after draw_connectors
// has returned.
std::vector<effect_quad> drawn_quads;

TEST_F(Blocking, PanelsAreHandedOnAsQuadsHangingFromThePostsAndMirroredOverWater)
{
    drawn_quads.clear();
    get_world_hooks().draw_effect_quad = [](void *, void *, const effect_quad *q) { drawn_quads.push_back(*q); };
    // A camera south of the posts looking north over every cell.
    effect_view view{};
    view.camera = {40 * 512, 0, 100};
    view.reflections = true;
    // Read row by row, this keeps x, takes the negated z second and y third, so depth grows with
    // y, towards the posts on row 10.
    const int16 m[9] = {16384, 0, 0, 0, 0, -16384, 0, 16384, 0};
    std::copy(std::begin(m), std::end(m), view.matrix);
    // The end row and the spans together admit every cell of the 64 by 64 map, so nothing is left
    // out in the first cases.
    view.end_row = 64;
    for (auto &s : view.spans)
        s = {0, 64};
    // One quad is expected per panel, and twice as many over a reflecting cell: two panels give 4.
    const struct {
        int32 apart;
        bool reflecting;
        size_t quads;
    } cases[] = {{1500, false, 2}, {300, false, 1}, {1500, true, 4}};
    for (const auto &c : cases) {
        drawn_quads.clear();
        const int16 a = add_object(40 * 512, 10 * 512 + 256), b = add_object(40 * 512 + c.apart, 10 * 512 + 256);
        cell(40, 10).flags = uint16(c.reflecting ? 0x2066 : 0x66);
        const int16 index = connector_of({a, b});
        draw_connectors(&view);
        // Has to stop the test on a mismatch, because the code below indexes quads 0 and 1.
        ASSERT_EQ(drawn_quads.size(), c.quads) << c.apart;
        const effect_quad &first = drawn_quads[0];
        // The frame hangs from the post's top (key point at its top edge) down by its height.
        EXPECT_EQ(first.corners[3].x, 40 * 512);
        EXPECT_EQ(first.corners[3].z, 100);
        // Corners 3 and 0 form the upper edge at the post's height, and corner 2 lies on the lower
        // edge.
        EXPECT_LT(first.corners[2].z, first.corners[3].z);
        EXPECT_EQ(first.corners[0].z, first.corners[3].z);
        EXPECT_FALSE(first.reflection);
        EXPECT_EQ(first.transparency, 0);
        if (c.reflecting) {
            // Each mirrored quad comes straight after its original, so quad 1 is the reflection of
            // quad 0 and not the second panel. A height of 100 about water at 0 becomes -100.
            const effect_quad &mirror = drawn_quads[1];
            EXPECT_TRUE(mirror.reflection);
            EXPECT_EQ(mirror.corners[3].z, -100) << "reflected about the water at height 0";
        }
        delete_connector(index);
    }
    // A stretch whose cells are out of the view is not drawn.
    drawn_quads.clear();
    // Only the row limit changes: the posts stand on row 10, past the end row 5, while the spans
    // still admit every column.
    view.end_row = 5;
    const int16 a = add_object(40 * 512, 10 * 512 + 256), b = add_object(40 * 512 + 1500, 10 * 512 + 256);
    connector_of({a, b});
    draw_connectors(&view);
    EXPECT_TRUE(drawn_quads.empty());
}

} // namespace
} // namespace world_test
