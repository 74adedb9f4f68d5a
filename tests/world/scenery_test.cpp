// Scenery and connector definitions through the simulation's lookups, animated
// scenery stepping its frames, and the fences' panel counts.
#include "world/connectors.h"
#include "world/scenery.h"
#include "world_fixture.h"

namespace world_test {
namespace {

// Each test starts with one collection holding a single sequence, 0, of four frames, and a
// reference tag that names it. Definitions under test point at the reference, while the animation
// tests use the loaded collection's index directly.
class Scenery : public WorldTest {
protected:
    tag posts = tag(NONE);      // a collection reference of one sequence of four frames
    int16 collection = NONE;

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_scenery();
        initialize_connectors();
        built_collection c = post_collection();
        built_sequence s;
        s.name = "sway";
        s.frames_per_view = 4;
        // All four entries are alike because the tests compare frame numbers, not pictures.
        s.frames = {0, 0, 0, 0};
        c.sequences.push_back(s);
        const uint32 id = add_tag(collection_group_tag, "posts", collection_tag_bytes(c), 4);
        collection_reference r{};
        // The reference names the collection by the subgroup tag that add_tag's result yields, so
        // the collection has to be added first.
        r.collection_tag = get_tag_subgroup(id);
        r.permutation_count = 1;
        posts = get_tag_subgroup(add_tag(collection_reference_group_tag, "posts", collection_reference_tag_bytes(r)));
        initialize_scenery_for_new_map();
        initialize_connectors_for_new_map();
        collection = load_collection(get_tag_subgroup(id));
    }

    void TearDown() override
    {
        dispose_connectors();
        dispose_scenery();
        WorldTest::TearDown();
    }
};

// A definition that loads once the object hook knows "tree"; tests change one field of it at a
// time, so a failure can be laid to that field.
scenery_definition tree(tag reference)
{
    scenery_definition d = default_scenery_definition;
    d.flags = _scenery_blocks | _scenery_animated;
    d.collection_reference_tag = reference;
    d.object_tag = four_cc("tree");
    d.standing_sequence = 0;
    return d;
}

std::vector<uint8_t> scenery_bytes(const scenery_definition &d) { return scenery_tag_bytes(d); }

TEST_F(Scenery, DefinitionsNeedTheirObjectsAndSequences)
{
    // Until objects exist, no scenery definition loads.
    const tag plain = get_tag_subgroup(add_tag(scenery_group_tag, "oak", scenery_bytes(tree(posts)), 2));
    EXPECT_EQ(get_scenery_definition(get_definition(get_scenery_definitions(), plain)), nullptr);

    world_hook_procedures &hooks = get_world_hooks();
    // Each hook knows a single tag and answers NONE for others, so "gone" is never found. The
    // differing results, 3 and 7, show which lookup filled which index.
    hooks.get_object_definition = [](tag t) { return int16(t == four_cc("tree") ? 3 : NONE); };
    hooks.get_projectile_group_definition = [](tag t) { return int16(t == four_cc("chip") ? 7 : NONE); };
    new_map();
    dispose_scenery();
    initialize_scenery_for_new_map();
    scenery_definition good = tree(posts);
    good.damaged_projectile_group_tag = four_cc("chip");
    const int16 index = get_definition(get_scenery_definitions(),
                                       get_tag_subgroup(add_tag(scenery_group_tag, "elm", scenery_bytes(good), 2)));
    const scenery_definition *loaded = get_scenery_definition(index);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->object_definition_index, 3);
    EXPECT_EQ(loaded->damaged_projectile_group_index, 7);
    // A tag left at its default loads with index NONE; the cases below show that a named tag which
    // can't be found rejects the whole definition.
    EXPECT_EQ(loaded->destroyed_projectile_group_index, NONE);
    EXPECT_EQ(loaded->projectile_definition_index, NONE);

    struct damage {
        const char *name;
        void (*spoil)(scenery_definition &d);
    };
    // Sequence 9 is out of range because the collection has only sequence 0; the other cases name
    // tags that nothing provides.
    const damage cases[] = {
        {"bad sequence", [](scenery_definition &d) { d.destroyed_sequence = 9; }},
        {"missing projectile group", [](scenery_definition &d) { d.destroyed_projectile_group_tag = four_cc("gone"); }},
        {"missing projectile", [](scenery_definition &d) { d.projectile_tag = four_cc("gone"); }},
        {"missing reference", [](scenery_definition &d) { d.collection_reference_tag = four_cc("gone"); }},
    };
    for (const damage &c : cases) {
        scenery_definition d = tree(posts);
        c.spoil(d);
        const int16 i = get_definition(get_scenery_definitions(),
                                       get_tag_subgroup(add_tag(scenery_group_tag, c.name, scenery_bytes(d), 2)));
        EXPECT_EQ(get_scenery_definition(i), nullptr) << c.name;
    }
}

// The object the animated scenery takes over.
world_object_animation animated_object;
// Starts at a value of its own so the test can see the hook overwrite it with the new record's
// index.
int16 object_animation_byte = 77;

TEST_F(Scenery, AnimatedSceneryStepsEveryDelayPlusOneTicks)
{
    world_hook_procedures &hooks = get_world_hooks();
    // The state is filled in for any object, so only the false result turns object 4 away.
    hooks.get_object_animation = [](int16 object, world_object_animation *state) {
        *state = animated_object;
        return object == 5;
    };
    hooks.set_object_animation = [](int16, int16 a) { object_animation_byte = a; };
    animated_object = {collection, 0, 0, 0, 2, 0};
    EXPECT_EQ(new_animated_scenery(4, 0), NONE);   // no such object
    const int16 record = new_animated_scenery(5, 0);
    ASSERT_NE(record, NONE);
    EXPECT_EQ(object_animation_byte, record);
    std::vector<int16> frames;
    // The frame is read after each update, so frame 0 appears just twice at first: the third
    // update already moves on. Changes fall on updates 3, 6, 9 and 12, the last being the wrap to
    // 0.
    for (int tick = 0; tick < 13; ++tick) {
        update_animated_scenery();
        int16 sequence, frame;
        ASSERT_TRUE(get_animated_scenery_frame(record, &sequence, &frame));
        frames.push_back(frame);
    }
    // A delay of 2 shows each frame for 3 ticks; after the last frame the loop frame (0).
    EXPECT_EQ(frames, (std::vector<int16>{0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0}));
    int16 sequence, frame;
    EXPECT_FALSE(get_animated_scenery_frame(NONE, &sequence, &frame));

    // Backwards (object flag 0x80000) at frame 0 goes to the last frame.
    animated_object = {collection, 0, 0, 0, 0, 0x80000};
    // With a delay of 1 a frame lasts two steps, so the two calls below make exactly one move,
    // from 0 back to 3.
    animated_object.frame_delay = 1;
    const int16 backwards = new_animated_scenery(5, 0);
    animated_scenery_data *r = static_cast<animated_scenery_data *>(get_used_datum(get_animated_scenery_array(), backwards));
    step_animated_scenery(r);
    step_animated_scenery(r);
    EXPECT_EQ(r->frame, 3);
    // A delay below 1 never moves.
    r->frame_delay = 0;
    // Delay plus one would give a move on every step here, so staying on 3 shows that 0 is a
    // special case.
    for (int tick = 0; tick < 5; ++tick)
        step_animated_scenery(r);
    EXPECT_EQ(r->frame, 3);
}

// Here the lookup by tag itself reports a bad definition, returning NONE, where scenery gives a
// null definition for its index.
TEST_F(Scenery, ConnectorDefinitionsAndPanels)
{
    connector_definition fence = default_connector_definition;
    fence.collection_reference_tag = posts;
    fence.panel_sequence = 0;
    std::vector<uint8_t> bytes = connector_tag_bytes(fence);
    const int16 index = get_connector_definition(get_tag_subgroup(add_tag(connector_group_tag, "fence", bytes)));
    ASSERT_NE(index, NONE);
    EXPECT_EQ(get_connector_definition_data(index)->collection_index, collection);
    // The panel sequence stays valid, so the out-of-range second sequence alone causes the
    // refusal.
    fence.second_sequence = 4;
    bytes = connector_tag_bytes(fence);
    EXPECT_EQ(get_connector_definition(get_tag_subgroup(add_tag(connector_group_tag, "broken", bytes))), NONE);
    // With spacing 512, posts 1500 apart carry 2 panels, 300 apart 1.
    EXPECT_EQ(connector_panel_count(1500, 512), 2);
    // 1500 / 512 is 2.9, cut to 2; 300 / 512 would be 0, but a fence keeps at least one panel.
    EXPECT_EQ(connector_panel_count(300, 512), 1);
    // A spacing of zero also gives one panel instead of a division by zero.
    EXPECT_EQ(connector_panel_count(1500, 0), 1);
}

} // namespace
} // namespace world_test
