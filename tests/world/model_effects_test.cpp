// Model effects on a placed box: fades, cross-fades turned back halfway, refusals
// reported to the waiting map action, the model deleted after success is told, and
// an effect whose model was deleted under it.
#include "world/mesh.h"
#include "world/model_effects.h"
#include "world_fixture.h"

namespace world_test {
namespace {

// Kept at namespace scope because the hook lambdas capture nothing. It outlives a test, so SetUp
// empties it.
std::vector<std::string> told;

// Every test starts with one box model on a flat grid and no effects. A test starts an effect,
// advances it with update_model_effects and checks the model record, the cells and the messages
// that the hooks write to told.
class ModelEffects : public WorldTest {
protected:
    // The mesh is given a pointer to this storage, so the vector must not be resized while the
    // grid is in use.
    std::vector<mesh_cell> cells;
    std::vector<uint16> lod;
    int16 model = NONE;
    int16 definition = NONE;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_mesh();
        cells.assign(64 * 64, mesh_cell{0, 0, 0, 0x66, NONE, 0, NONE});
        lod.assign(32 * 32, 0);
        use_mesh_grid(cells.data(), 2, 2, lod.data());
        initialize_model_effects();
        initialize_model_effects_for_new_map();
        told.clear();
        world_hook_procedures &hooks = get_world_hooks();
        // Identifiers are the action index plus 100, so 105 is reported as action 5. A message
        // with the raw identifier would show that the lookup was skipped.
        hooks.find_map_action = [](int16 identifier) { return int16(identifier - 100); };
        hooks.map_action_succeeded = [](int16 a) { told.push_back("succeeded " + std::to_string(a)); };
        hooks.map_action_error = [](int16 a) { told.push_back("error " + std::to_string(a)); };
        const built_geometry g = box_geometry(256, 256, 256, stone);
        // Three permutations give the cross-fade test a start and two different goals.
        definition = get_model_definition(add_model("box", plain_model(add_geometry("box", g), 8, 3)));
        // A cell is 512 units wide, so the model stands at the corner of cell (10, 10).
        const model_request request{uint16(definition), 0, {10 * 512, 10 * 512, 0}, 16384, 49152, 0xFFFF};
        model = new_model(&request);
        ASSERT_NE(model, NONE);
    }

    void TearDown() override
    {
        // Effects go first, while the grid their models stand on is still in place.
        dispose_model_effects();
        release_mesh_grid();
        WorldTest::TearDown();
    }

    // Builds a request that changes nothing but what its arguments name. Fields left at zero by
    // the initialiser would name permutation 0, so the unused ones are set to NONE explicitly.
    static model_effect_request request(uint16 flags, int16 duration, uint32 final_permutation = uint32(NONE))
    {
        model_effect_request r{};
        r.flags = flags;
        r.duration = duration;
        r.final_permutation = final_permutation;
        r.start_permutation = uint32(NONE);
        r.part = NONE;
        r.projectile_tag = tag(NONE);
        return r;
    }
};

TEST_F(ModelEffects, FadeInOverTenTicksThenTheDeletionAfterSuccessIsTold)
{
    const model_effect_request r = request(_model_effect_fade_in | _model_effect_deletes_model, 10);
    ASSERT_TRUE(new_model_effect(model, 105, &r));
    update_model_effects();
    // One tick of ten takes off 65535 / 10 = 6553 in whole numbers, leaving 58982: a fade in
    // starts fully transparent.
    EXPECT_EQ(get_model_data(model)->transparency, 65535 - 6553);
    // Eight more updates make nine, one short of the end, so the model must still exist and
    // nothing may have been told.
    for (int t = 1; t < 9; ++t)
        update_model_effects();
    EXPECT_NE(get_model_data(model), nullptr);
    EXPECT_TRUE(told.empty());
    update_model_effects();
    EXPECT_EQ(told, std::vector<std::string>{"succeeded 5"});
    EXPECT_EQ(get_model_data(model), nullptr);   // deleted once the action was told
    EXPECT_EQ(find_model_effect(model), NONE);
}

// A model grown eight times by an effect stands in the cells of its new bounds, so
// that collisions and lines of fire meet it there; shrunk back, it leaves them.
TEST_F(ModelEffects, AResizedModelTakesTheBoundsAndCellsOfItsNewSize)
{
    const model_data *m = get_model_data(model);
    // Either corner may hold the lower coordinate, hence the absolute width here and the minimum
    // below.
    const int32 small_width = std::abs(m->bounds[1].x - m->bounds[0].x);
    model_effect_request grow = request(_model_effect_scales, 2);
    // 4096 / 512 = 8, the growth expected of the bounds.
    grow.start_scale = 512;
    grow.end_scale = 4096;
    ASSERT_TRUE(new_model_effect(model, NONE, &grow));
    for (int t = 0; t < 2; ++t)
        update_model_effects();
    const int32 left = std::min(m->bounds[0].x, m->bounds[1].x), bottom = std::min(m->bounds[0].y, m->bounds[1].y);
    EXPECT_NEAR(std::abs(m->bounds[1].x - m->bounds[0].x), 8 * small_width, 16);
    // Seven old widths, about 1792 units, lie inside the grown 2048 but well outside the old 256.
    // The shift by 9 turns units into cells.
    const int32 far_x = (left + 7 * small_width) >> 9, far_y = (bottom + 7 * small_width) >> 9;
    EXPECT_EQ(get_cell_model(far_x, far_y), model) << "the grown model is not in its far cell";

    // The growth has finished its two ticks, so this effect starts on a model without a running
    // one.
    model_effect_request shrink = request(_model_effect_scales, 1);
    shrink.start_scale = 4096;
    shrink.end_scale = 512;
    ASSERT_TRUE(new_model_effect(model, NONE, &shrink));
    update_model_effects();
    EXPECT_NEAR(std::abs(m->bounds[1].x - m->bounds[0].x), small_width, 2);
    EXPECT_EQ(get_cell_model(far_x, far_y), NONE) << "the shrunk model still holds its far cell";
}

TEST_F(ModelEffects, ARetargetHalfwayRunsTheChangeBack)
{
    const model_effect_request r = request(0, 30, 2);
    ASSERT_TRUE(new_model_effect(model, NONE, &r));
    // Stops at 20 of 30 ticks, past the middle, so that turning back gives a different elapsed
    // count.
    for (int t = 0; t < 20; ++t)
        update_model_effects();
    const model_effect_request none = request(_model_effect_retargets, 30);
    EXPECT_FALSE(new_model_effect(model, NONE, &none));   // no final permutation: nothing changes
    EXPECT_EQ(get_model_effect(find_model_effect(model))->elapsed, 20);
    const model_effect_request back = request(_model_effect_retargets, 30, 1);
    // False here doesn't mean that nothing happened: no new effect is made, but the running one is
    // turned round.
    EXPECT_FALSE(new_model_effect(model, NONE, &back));
    const model_effect_data *e = get_model_effect(find_model_effect(model));
    // 30 - 20 = 10: the old goal, permutation 2, becomes the start, and the change to 1 begins a
    // third of the way along. That leaves the 20 ticks run below.
    EXPECT_EQ(e->elapsed, 10);
    EXPECT_EQ(get_model_data(model)->permutation, 2);
    EXPECT_EQ(get_model_data(model)->target_permutation, 1);
    for (int t = 0; t < 20; ++t)
        update_model_effects();
    EXPECT_EQ(get_model_data(model)->permutation, 1);
    EXPECT_EQ(get_model_data(model)->blend, 0);
}

TEST_F(ModelEffects, RefusalsAndALostModelAreReportedToTheMapAction)
{
    // The model column is only a switch: NONE is passed on, while 0 stands for the fixture's
    // model, not for record 0.
    const struct {
        const char *name;
        int16 model;
        int16 duration;
    } refused[] = {{"negative duration", 0, -1}, {"no model", NONE, 5}};
    for (const auto &c : refused) {
        told.clear();
        const model_effect_request r = request(0, c.duration);
        EXPECT_FALSE(new_model_effect(c.model == NONE ? int16(NONE) : model, 107, &r)) << c.name;
        EXPECT_EQ(told, std::vector<std::string>{"error 7"}) << c.name;
    }
    EXPECT_EQ(get_model_part_value(model, 3), 0);   // the box has no such part

    told.clear();
    const model_effect_request r = request(_model_effect_fade_out, 10);
    ASSERT_TRUE(new_model_effect(model, 108, &r));
    // One tick makes the effect touch its model before the model is deleted.
    update_model_effects();
    delete_model(model);
    // Another model takes the freed record: the effect must leave it alone.
    const model_request again{uint16(definition), 0, {20 * 512, 20 * 512, 0}, 16384, 49152, 0xFFFF};
    const int16 other = new_model(&again);
    // The test needs the record to be reused; with a different index the effect would simply find
    // its model gone.
    ASSERT_EQ(other, model);
    update_model_effects();
    EXPECT_EQ(told, std::vector<std::string>{"error 8"});
    // A fade out still acting through the old index would have raised this above 0.
    EXPECT_EQ(get_model_data(other)->transparency, 0);
    EXPECT_EQ(find_model_effect(model), NONE);
}

} // namespace
} // namespace world_test
