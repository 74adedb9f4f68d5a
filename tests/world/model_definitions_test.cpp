// Model and model animation definitions: loading 'mode' and 'anim' tags over a box
// geometry, their permutations and shadow maps, and refusing damaged ones.
#include "world_fixture.h"

namespace world_test {
namespace {

// Each test builds tags in memory, loads them through the definition getters and checks either the
// loaded data or a NONE index. The shared box gives models a geometry that resolves, so a refusal
// comes from the damage a test makes.
class ModelDefinitions : public WorldTest {
protected:
    tag box = tag(NONE);
    void SetUp() override
    {
        // The base set-up runs first, because the box is then added among the tags it prepares.
        WorldTest::SetUp();
        box = add_geometry("box", box_geometry(1024, 1024, 512, stone));
    }
};

TEST_F(ModelDefinitions, ModelLoadsItsSectionsAndPermutations)
{
    // Eight vertex flags match the box's eight vertices; the last argument asks for three
    // permutations.
    built_model m = plain_model(box, 8, 3);
    // Only vertex 4 is flagged, so the check below also shows that the flags keep their order.
    m.vertex_flags[4] = _model_vertex_fits_ground;
    m.footprint = {{0, 0, _footprint_replaces_ground, {}}, {1, 0, _footprint_blocks | _footprint_blocks_sight, {}}};
    const int16 index = get_model_definition(add_model("house", m));
    ASSERT_NE(index, NONE);
    const model_definition *d = get_model_definition_data(index);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->geometry_index, NONE);
    EXPECT_EQ(get_model_vertex_flags(index)[4], _model_vertex_fits_ground);
    EXPECT_EQ(get_model_footprint(index)[1].flags, _footprint_blocks | _footprint_blocks_sight);
    EXPECT_EQ(get_model_footprint(index)[1].x, 1);
    // Permutations are taken modulo their count; each has the reference's
    // collection and the shading set its selector names (modulo the 2 of the reference).
    EXPECT_EQ(get_model_permutation(index, 4), get_model_permutation(index, 1));
    // A plain C++ remainder would give -1 % 3 = -1, an index before the array; the getter has to
    // wrap it to 2, just as 4 wraps to 1.
    EXPECT_EQ(get_model_permutation(index, -1), get_model_permutation(index, 2));
    const model_permutation *p0 = get_model_permutation(index, 0), *p2 = get_model_permutation(index, 2);
    EXPECT_NE(p0->collection, NONE);
    EXPECT_NE(p0->shading_set, NONE);
    // With two shading sets, selectors 0 and 2 both fall on set 0 and selector 1 on the other.
    EXPECT_EQ(p2->shading_set, p0->shading_set);
    EXPECT_NE(get_model_permutation(index, 1)->shading_set, p0->shading_set);
    EXPECT_EQ(p2->texture_frames[57], 2);
    EXPECT_EQ(count_model_definitions(), 1);
}

TEST_F(ModelDefinitions, DamagedModelsAreRefused)
{
    struct damage {
        const char *name;
        built_model model;
    };
    // Each case departs from a loadable model in one respect: zero permutations, seven flags for
    // eight vertices, or a geometry tag that was never added.
    built_model no_permutation = plain_model(box, 8, 0);
    built_model few_flags = plain_model(box, 7);
    built_model missing_geometry = plain_model(four_cc("none"), 8);
    std::vector<damage> cases = {{"no permutation", no_permutation},
                                 {"a flag short", few_flags},
                                 {"missing geometry", missing_geometry}};
    for (const damage &c : cases) {
        // An error left by the previous case would satisfy the pending error check below, so each
        // case starts with none.
        clear_pending_error();
        EXPECT_EQ(get_model_definition(add_model(c.name, c.model)), NONE) << c.name;
        EXPECT_NE(pending_error_kind(), error_none) << c.name;
    }
    // A footprint that runs past the data block.
    std::vector<uint8_t> bytes = model_tag_bytes(plain_model(box, 8));
    // Only the two bytes at offset 14 change in an otherwise loadable tag, so the refusal has to
    // come from them.
    write_big_endian<int16>(&bytes[14], 40);
    EXPECT_EQ(get_model_definition(get_tag_subgroup(add_tag(model_group_tag, "overrun", bytes, 4))), NONE);
    // An older version is not converted.
    EXPECT_EQ(get_model_definition(get_tag_subgroup(add_tag(model_group_tag, "old", model_tag_bytes(plain_model(box, 8)), 3))),
              NONE);
}

TEST_F(ModelDefinitions, AnimationResolvesFramesAndReadsShadows)
{
    const tag model = add_model("sails", plain_model(box, 8, 2));
    built_model_animation a;
    a.flags = _animation_loops;
    a.ticks_per_frame = 3;
    a.frames = {{model, 0}, {model, 1}, {model, 0}};
    // Rows are 4 bytes long but only 3 are shown, so a frame's map takes 4 * 2 = 8 bytes and three
    // frames take 24.
    a.shadow_width = 3;
    a.shadow_height = 2;
    a.shadow_row_length = 4;
    // Byte i of frame f holds f * 10 + i, so a value read back tells both its frame and its place.
    for (int f = 0; f < 3; ++f)
        for (int i = 0; i < 8; ++i)
            a.shadow_maps.push_back(uint8_t(f * 10 + i));
    const int16 index = get_model_animation_definition(add_animation("mill", a));
    ASSERT_NE(index, NONE);
    const model_animation_definition *d = get_model_animation_definition_data(index);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->frames[2].model_index, get_model_definition(model));
    // Naming no sound is allowed and leaves NONE; naming one that can't be found refuses the
    // animation, as the damaged cases show.
    EXPECT_EQ(d->start_sound_index, NONE);
    EXPECT_EQ(d->shadow_maps_address, 0u);
    // Frame 2 starts at byte 16, and its byte 5 holds 2 * 10 + 5 = 25. Stepping by the shown
    // width, 3 * 2 = 6 bytes a frame, would read byte 17 and give 21.
    EXPECT_EQ(get_model_animation_shadow_map(index, 2)[5], 25);
    // The frames are 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(get_model_animation_shadow_map(index, 3), nullptr);
}

TEST_F(ModelDefinitions, DamagedAnimationsAreRefused)
{
    const tag model = add_model("frame", plain_model(box, 8));
    // The sound base of the cases: two frames of 2 * 2 bytes need exactly the 8 shadow bytes
    // assigned. Each case copies it afresh, so damage doesn't add up.
    built_model_animation good;
    good.frames = {{model, 0}, {model, 0}};
    good.shadow_width = 2;
    good.shadow_height = 2;
    good.shadow_row_length = 2;
    good.shadow_maps.assign(8, 100);
    struct damage {
        const char *name;
        built_model_animation animation;
    };
    std::vector<damage> cases;
    built_model_animation a = good;
    a.frames.clear();
    cases.push_back({"no frames", a});
    a = good;
    a.frames.assign(32, {model, 0});
    a.shadow_maps.clear();
    cases.push_back({"32 frames", a});
    a = good;
    // One byte less than the 8 that two frames need.
    a.shadow_maps.resize(7);
    cases.push_back({"shadow block short", a});
    a = good;
    // The block still has the 8 bytes that the row length and height ask for, so only the
    // comparison of width 3 with row length 2 can refuse it.
    a.shadow_width = 3;
    cases.push_back({"shadow wider than rows", a});
    a = good;
    // The first frame stays good, so checking that frame alone would let this one through.
    a.frames[1].first = four_cc("gone");
    cases.push_back({"missing frame model", a});
    a = good;
    a.end_sound = four_cc("boom");
    cases.push_back({"missing sound", a});
    for (const damage &c : cases)
        EXPECT_EQ(get_model_animation_definition(add_animation(c.name, c.animation)), NONE) << c.name;
    // The undamaged base must load, or the refusals above would prove nothing about their damage.
    EXPECT_NE(get_model_animation_definition(add_animation("good", good)), NONE);
}

TEST_F(ModelDefinitions, SoundsResolveThroughTheRegisteredLookup)
{
    // The lookup knows one sound, so 5 can only come from asking it for "bell".
    get_world_hooks().get_sound_definition = [](tag t) { return int16(t == four_cc("bell") ? 5 : NONE); };
    const tag model = add_model("frame", plain_model(box, 8));
    built_model_animation a;
    a.frames = {{model, 0}};
    a.start_sound = four_cc("bell");
    const int16 index = get_model_animation_definition(add_animation("bell", a));
    ASSERT_NE(index, NONE);
    EXPECT_EQ(get_model_animation_definition_data(index)->start_sound_index, 5);
    EXPECT_EQ(get_model_animation_definition_data(index)->end_sound_index, NONE);
}

// Map end frees every data block; the next map loads them again.
TEST_F(ModelDefinitions, DefinitionsComeBackAfterTheMapEnds)
{
    const tag model = add_model("rock", plain_model(box, 8));
    ASSERT_NE(get_model_definition(model), NONE);
    new_map();
    EXPECT_EQ(count_model_definitions(), 0);
    EXPECT_EQ(count_geometry_definitions(), 0);
    // The index isn't compared with the earlier one; what must hold is that the same tag loads
    // again.
    const int16 again = get_model_definition(model);
    ASSERT_NE(again, NONE);
    // The geometry was freed as well, so loading the model has to bring back the vertices it
    // refers to.
    EXPECT_NE(get_geometry_vertices(get_model_definition_data(again)->geometry_index), nullptr);
}

} // namespace
} // namespace world_test
