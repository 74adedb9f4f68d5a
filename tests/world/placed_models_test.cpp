// Placed models on a 64 x 64 cell terrain: linking to cells, the footprint's
// blocked ground and its release in any order against a recomputation from the
// cells' base, refusal of overlapping models, ground fitting, and the line-of-fire
// walk along the cells.
#include "world/mesh.h"
#include "world/model_animations.h"
#include "world_fixture.h"

#include <algorithm>
#include <random>

namespace world_test {
namespace {

class PlacedModels : public WorldTest {
protected:
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;
    std::vector<int16> changed_cells;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_mesh();
        cells.assign(64 * 64, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(32 * 32, 0);
        use_mesh_grid(cells.data(), 2, 2, lod.data());
    }

    void TearDown() override
    {
        release_mesh_grid();
        WorldTest::TearDown();
    }

    mesh_cell &cell(int32 x, int32 y) { return cells[size_t(y) * 64 + size_t(x)]; }

    // A box model with the given footprint and fitting vertices, its definition index.
    int16 definition(int16 w, int16 d, int16 h, const std::vector<model_footprint_entry> &footprint,
                     const std::vector<int> &fitting = {})
    {
        static int serial = 0;
        const std::string name = "box" + std::to_string(serial++);
        const built_geometry g = box_geometry(w, d, h, stone);
        built_model m = plain_model(add_geometry(name.c_str(), g), g.vertices.size());
        m.footprint = footprint;
        for (int v : fitting)
            m.vertex_flags[size_t(v)] = _model_vertex_fits_ground;
        const int16 index = get_model_definition(add_model(name.c_str(), m));
        EXPECT_NE(index, NONE);
        return index;
    }

    // Facing a quarter turn and elevation three quarters keep the local axes along
    // the world's: a local cell (x, y) lands on the world cell (cx + x, cy + y).
    static int16 place(int16 definition, int32 cx, int32 cy, int32 offset = 0)
    {
        const model_request request{uint16(definition), 0, {cx * 512 + offset, cy * 512 + offset, 0}, 16384, 49152,
                                    0xFFFF};
        return new_model(&request);
    }
};

model_footprint_entry entry(int16 x, int16 y, uint16 flags) { return model_footprint_entry{x, y, flags, {}}; }

TEST_F(PlacedModels, NoFootprintLinksItsBoundsAndChangesNoTerrain)
{
    const int16 model = place(definition(700, 300, 200, {}), 10, 10, 100);
    ASSERT_NE(model, NONE);
    const model_data *m = get_model_data(model);
    EXPECT_EQ(m->footprint[0], 10);
    EXPECT_EQ(m->footprint[1], 11);
    EXPECT_EQ(m->footprint[2], 10);
    EXPECT_EQ(m->footprint[3], 11);
    EXPECT_EQ(m->references[0], NONE);
    EXPECT_EQ(m->target_permutation, m->permutation);
    // Bounds from (5220, 5220) to (5920, 5520): cells 10 and 11 in x, 10 in y.
    EXPECT_EQ(get_cell_model(10, 10), model);
    EXPECT_EQ(get_cell_model(11, 10), model);
    EXPECT_EQ(get_cell_model(10, 11), NONE);
    for (const mesh_cell &c : cells)
        EXPECT_EQ(c.flags, 0x66);
    delete_model(model);
    EXPECT_EQ(get_cell_model(10, 10), NONE);
    EXPECT_EQ(get_cell_model(11, 10), NONE);
    EXPECT_EQ(get_model_data(model), nullptr);
}

TEST_F(PlacedModels, FootprintFlagsSetTerrainAndUnlinkingRestoresTheBase)
{
    const struct {
        uint16 flags;
        uint16 laid;
    } cases[] = {
        {0, 0x66},
        {_footprint_replaces_ground, 0x40EE},
        {_footprint_blocks, 0xEE},
        {_footprint_blocks_sight, 0xFF},
        {_footprint_replaces_ground | _footprint_blocks_sight, 0x40FF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        std::vector<uint16> refreshed;
        static std::vector<uint16> *seen;
        seen = &refreshed;
        get_world_hooks().refresh_monsters_near_cell = [](int16 x, int16 y) { seen->push_back(uint16(x + y * 64)); };
        const int16 model = place(definition(256, 256, 256, {entry(0, 0, 0), entry(3, 2, c.flags)}), 20, 20);
        ASSERT_NE(model, NONE);
        EXPECT_EQ(cell(23, 22).flags, c.laid);
        EXPECT_EQ(get_model_data(model)->footprint[1], 23);
        EXPECT_EQ(get_model_data(model)->footprint[3], 22);
        delete_model(model);
        EXPECT_EQ(cell(23, 22).flags, 0x66);
        EXPECT_EQ(refreshed.size(), c.laid == 0x66 ? 0u : 2u);
        reset_world_hooks();
    }
}

TEST_F(PlacedModels, ModelSharingACellWithAnotherIsRefusedAndChangesNothing)
{
    const int16 first = place(definition(700, 256, 256, {entry(0, 0, _footprint_blocks)}), 30, 30);
    ASSERT_NE(first, NONE);
    const std::vector<mesh_cell> before = cells;
    // Its bounds reach into cell (31, 30); its footprint would block cells free of both.
    const int16 second =
        place(definition(256, 256, 256, {entry(0, 0, _footprint_replaces_ground), entry(0, 3, 4)}), 31, 30);
    EXPECT_EQ(second, NONE);
    EXPECT_EQ(std::memcmp(before.data(), cells.data(), cells.size() * sizeof(mesh_cell)), 0);
    EXPECT_EQ(get_cell_model(31, 30), first);
}

// Footprints of models on cells of their own (bounds never shared) reaching into
// each other's cells, laid and released in shuffled orders; after each step every
// cell must equal its base with the live footprints laid on it, 15 over 14.
TEST_F(PlacedModels, FootprintsLaidAndReleasedInAnyOrderMatchARecomputation)
{
    // Cell (41, 40) starts as type 3 ground with the model-ground flag as loaded.
    cell(41, 40).flags = 0x4033;
    const std::vector<uint16> base = [&] {
        std::vector<uint16> b;
        for (const mesh_cell &c : cells)
            b.push_back(c.flags);
        return b;
    }();
    struct piece {
        int32 cx, cy;
        std::vector<model_footprint_entry> footprint;
        int16 definition = NONE, model = NONE;
    };
    std::vector<piece> pieces = {
        {40, 40, {entry(0, 0, 2), entry(1, 0, 2), entry(2, 0, 2)}},
        {43, 40, {entry(-1, 0, 4), entry(-2, 0, 1), entry(0, 0, 0)}},
        {41, 41, {entry(0, -1, 1 | 4), entry(1, -1, 2)}},
        {42, 42, {entry(0, -2, 2), entry(-2, -2, 4)}},
    };
    for (piece &p : pieces)
        p.definition = definition(256, 256, 256, p.footprint);
    auto expected = [&](int32 x, int32 y) {
        uint16 flags = base[size_t(y) * 64 + size_t(x)];
        int type = -1;
        bool ground = false;
        for (const piece &p : pieces)
            if (p.model != NONE)
                for (const model_footprint_entry &e : p.footprint)
                    if (p.cx + e.x == x && p.cy + e.y == y) {
                        if (e.flags & 1)
                            ground = true, type = std::max(type, 14);
                        if (e.flags & 6)
                            type = std::max(type, (e.flags & 4) ? 15 : 14);
                    }
        if (ground)
            flags |= 0x4000;
        if (type >= 0)
            flags = uint16((flags & ~0xFF) | (type << 4) | type);
        return flags;
    };
    std::mt19937 generator(7);
    for (int round = 0; round < 40; ++round) {
        std::vector<size_t> order = {0, 1, 2, 3};
        std::shuffle(order.begin(), order.end(), generator);
        for (size_t i : order) {
            piece &p = pieces[i];
            if (p.model == NONE) {
                p.model = place(p.definition, p.cx, p.cy);
                ASSERT_NE(p.model, NONE);
            } else {
                delete_model(p.model);
                p.model = NONE;
            }
            for (int32 y = 38; y < 44; ++y)
                for (int32 x = 38; x < 45; ++x)
                    ASSERT_EQ(cell(x, y).flags, expected(x, y)) << "round " << round << " cell " << x << ", " << y;
        }
    }
}

TEST_F(PlacedModels, GroundFitsOnlyToFlaggedVerticesOnCellCorners)
{
    // Vertex 4 (0, 0, 300) sits on the corner of cell (12, 12); vertex 6
    // (512, 400, 300) does not; vertex 2 (512, 400, 0) is not flagged.
    const int16 model = place(definition(512, 400, 300, {}, {4, 6}), 12, 12);
    ASSERT_NE(model, NONE);
    EXPECT_EQ(cell(12, 12).height, 300);
    EXPECT_EQ(cell(13, 12).height, 0);
    EXPECT_EQ(cell(13, 13).height, 0);
}

TEST_F(PlacedModels, ReflectingCellMarksTheModel)
{
    cell(5, 5).flags |= _cell_reflecting;
    const int16 reflected = place(definition(256, 256, 256, {}), 5, 5);
    const int16 plain = place(definition(256, 256, 256, {}), 7, 5);
    ASSERT_NE(reflected, NONE);
    ASSERT_NE(plain, NONE);
    EXPECT_TRUE(get_model_data(reflected)->flags & _model_reflected);
    EXPECT_FALSE(get_model_data(plain)->flags & _model_reflected);
}

TEST_F(PlacedModels, LinesOfFireTestTheirFirstAndLastStretches)
{
    // A 1024-unit cube on cells (30..31, 30..31), from z 0 to 1024.
    ASSERT_NE(place(definition(1024, 1024, 1024, {}), 30, 30), NONE);
    const int32 y = 30 * 512 + 512;
    struct line_case {
        const char *name;
        int32 x0, x1;
        bool first, last;
    } cases[] = {
        // 2047 units crossing the cube in the middle: one walk answers both.
        {"short through", 15360 - 1000, 15360 + 1047, true, true},
        // 2048 and more: only the two 2048-unit ends are walked.
        {"long past", 15360 - 2800, 15360 + 2800 + 1024, false, false},
        {"long from the cube", 15360 + 200, 15360 + 5000, true, false},
        {"long into the cube", 15360 - 5000, 15360 + 200, false, true},
        {"short clear", 10000, 12047, false, false},
    };
    for (const line_case &c : cases) {
        SCOPED_TRACE(c.name);
        const world_point3d start{c.x0, y, 500}, end{c.x1, y, 500};
        bool first = true, last = true;
        line_hits_model(&start, &end, 0, &first, &last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
    // Level, the first stretch meets the cube's side; rising at half a quarter turn
    // per unit it passes over it, and a half turn (no cosine) rises steepest of all.
    const world_point3d start{15360 - 1500, y, 500}, end{15360 + 4000, y, 500};
    for (const auto &[angle, hits] : {std::pair<uint16, bool>{0, true}, {16384, false}, {32768, false}}) {
        bool first = !hits, last = true;
        line_hits_model(&start, &end, angle, &first, &last);
        EXPECT_EQ(first, hits) << angle;
        EXPECT_FALSE(last) << angle;
    }
    // The start's and the end's cell models.
    world_point3d to{15360 + 500, y, 500};
    const world_point3d from{15360 - 600, y, 500};
    world_vector3d normal;
    int16 hit = NONE;
    EXPECT_TRUE(model_collision_at_cell(&from, &to, &normal, &hit, 0));
    EXPECT_EQ(hit, get_cell_model(30, 30));
    EXPECT_NEAR(to.x, 15360, 1);
}

// Animations of frame models: the frames shown while stepping, the sounds at the
// turning points, a permutation-only change keeping its model, and the random start.
class ModelAnimations : public PlacedModels {
protected:
    tag model_a = tag(NONE), model_b = tag(NONE);

    void SetUp() override
    {
        PlacedModels::SetUp();
        const built_geometry g = box_geometry(256, 256, 256, stone);
        model_a = add_model("fa", plain_model(add_geometry("fa", g), g.vertices.size(), 2));
        model_b = add_model("fb", plain_model(add_geometry("fb", g), g.vertices.size(), 2));
    }

    int16 animation(const char *name, uint32 flags, const std::vector<std::pair<tag, int16>> &frames,
                    bool sounds = false)
    {
        built_model_animation a;
        a.flags = flags;
        a.frames = frames;
        if (sounds)
            a.start_sound = four_cc("strt"), a.end_sound = four_cc("endd");
        const int16 definition = get_model_animation_definition(add_animation(name, a));
        EXPECT_NE(definition, NONE);
        const int32 location[6] = {10 * 512, 10 * 512, 0, 0, 0, 49152};
        return new_model_animation(definition, location);
    }
};

TEST_F(ModelAnimations, StepsShowTheirFramesAndTurnWithSounds)
{
    static std::vector<int16> sounds;
    sounds.clear();
    get_world_hooks().play_sound = [](int16 sound, int16, const int32 *, int16) { sounds.push_back(sound); };
    get_world_hooks().get_sound_definition = [](tag t) { return int16(t == four_cc("strt") ? 5 : 6); };
    const struct {
        const char *name;
        uint32 flags;
        std::vector<int16> frames;   // shown after each step, the first at creation
        std::vector<int16> sounds;   // 5 start, 6 end
    } cases[] = {
        {"bounce", _animation_back_and_forth, {0, 1, 2, 2, 1, 0, 0, 1}, {6, 5}},
        {"loop", _animation_loops, {0, 1, 2, 0, 1, 2, 0}, {5, 5}},
        {"once", 0, {0, 1, 2, 2, 2}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sounds.clear();
        const int16 a = animation(c.name, c.flags, {{model_a, 0}, {model_b, 0}, {model_a, 1}}, true);
        ASSERT_NE(a, NONE);
        const model_animation_data *data = get_model_animation_data(a);
        for (size_t i = 0; i < c.frames.size(); ++i) {
            if (i)
                step_model_animation(a);
            EXPECT_EQ(data->frame, c.frames[i]) << "step " << i;
            ASSERT_NE(data->model, NONE);
            EXPECT_EQ(get_model_data(data->model)->animation, a);
        }
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(data->playing, 0);
        delete_model_animation(a);
        EXPECT_EQ(get_model_animation_data(a), nullptr);
    }
}

TEST_F(ModelAnimations, PermutationOnlyChangeKeepsTheModelAndOneShotStops)
{
    const int16 a = animation("perm", _animation_plays_from_start, {{model_a, 0}, {model_a, 1}, {model_b, 1}});
    ASSERT_NE(a, NONE);
    model_animation_data *data = get_model_animation_data(a);
    EXPECT_EQ(data->playing, 1);
    const int16 first = data->model;
    ASSERT_NE(first, NONE);
    model_data *model = get_model_data(first);
    model->transparency = 77;   // a mark only a kept model carries
    // Ticks per frame 1: a frame shows for two ticks.
    update_model_animations();
    EXPECT_EQ(data->frame, 0);
    update_model_animations();
    EXPECT_EQ(data->frame, 1);
    EXPECT_EQ(data->model, first);
    EXPECT_EQ(model->transparency, 77);
    EXPECT_EQ(model->permutation, 1);
    EXPECT_EQ(model->target_permutation, 1);
    update_model_animations();
    update_model_animations();
    EXPECT_EQ(data->frame, 2);
    EXPECT_EQ(get_model_data(data->model)->transparency, 0);
    for (int i = 0; i < 6; ++i)
        update_model_animations();
    EXPECT_EQ(data->frame, 2);
    EXPECT_EQ(data->playing, 0);
    const model_data *shown = get_model_data(data->model);
    EXPECT_EQ(get_cell_model(std::min(shown->bounds[0].x, shown->bounds[1].x) >> 9,
                             std::min(shown->bounds[0].y, shown->bounds[1].y) >> 9),
              data->model);
}

TEST_F(ModelAnimations, RandomStartDrawsOnceFromTheGameGenerator)
{
    for (uint32 seed : {1u, 77u, 4242u}) {
        seed_game_random(seed);
        const int32 r = game_random();
        seed_game_random(seed);
        const int16 a = animation(("rs" + std::to_string(seed)).c_str(), _animation_random_start | _animation_loops,
                                  {{model_a, 0}, {model_b, 0}, {model_a, 1}, {model_b, 1}});
        ASSERT_NE(a, NONE);
        EXPECT_EQ(get_model_animation_data(a)->frame, int16(3 * r / 65536));
        const uint16 next = game_random();
        seed_game_random(seed);
        game_random();
        EXPECT_EQ(game_random(), next);
        delete_model_animation(a);
    }
}

} // namespace
} // namespace world_test
