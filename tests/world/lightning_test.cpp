// Lightning bolts: growth, holding and ending by their clocks; ends that follow or
// lose their objects; damage points 128 units apart; the same control points from
// the same seed; systems that fail to load.
#include "cseries/world_math.h"
#include "world/lightning.h"
#include "world/local_projectile_drawing.h"
#include "world/world_hooks.h"
#include "world_fixture.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>

namespace world_test {
namespace {

// Damage points in the order the bolt dealt them. It lives outside the fixture because the hook
// lambdas capture nothing and can reach only objects like this one.
std::vector<world_point3d> hits;
// While true, the state hook reports object 7 as present; a test clears it to make the target
// vanish between two updates.
bool target_alive = true;

// Builds the smallest art a lightning system accepts, one bitmap in one frame shared by three
// sequences, and hooks that record damage and play a single target object, number 7.
class Lightning : public WorldTest {
protected:
    // Tag of the collection reference made in SetUp. Systems name the reference, and the reference
    // in turn names the collection.
    tag bolt_art = tag(NONE);

    void SetUp() override
    {
        WorldTest::SetUp();
        initialize_lightning();
        built_collection c;
        // Multiplying by 257 spreads 0..255 evenly over the 16-bit colour range: 255 * 257 =
        // 65535.
        for (int i = 0; i < 256; ++i)
            c.colors.push_back(rgb_color{uint16(i * 257), uint16(i * 257), uint16(i * 257), 0});
        // Pixels run from 1 to 1 + 3 + 7 = 11, so index 0 does not occur in the bitmap.
        c.bitmaps.push_back(pattern_bitmap("bolt", 4, 8, [](int x, int y) { return uint8(1 + x + y); }));
        built_frame frame;
        frame.bitmap_index = 0;
        c.frames.push_back(frame);
        // The order matters: it fixes the sequence indexes 0, 1 and 2 that system() writes into
        // its definitions.
        for (const char *name : {"branch", "bolt", "scorch"}) {
            built_sequence s;
            s.name = name;
            s.frames = {0};
            c.sequences.push_back(s);
        }
        const uint32 id = add_tag(collection_group_tag, "bolt", collection_tag_bytes(c), 4);
        collection_reference r{};
        r.collection_tag = get_tag_subgroup(id);
        r.permutation_count = 1;
        bolt_art = get_tag_subgroup(add_tag(collection_reference_group_tag, "bolt", collection_reference_tag_bytes(r)));
        initialize_lightning_for_new_map();
        // These two outlive a test, so they are reset here; otherwise one test's hits or lost
        // target would leak into the next.
        hits.clear();
        target_alive = true;
        world_hook_procedures &hooks = get_world_hooks();
        hooks.cause_damage_at = [](const int16 *, const int16 *, const world_point3d *p) { hits.push_back(*p); };
        // Returning false is how an object is reported as gone. That happens for any number but 7,
        // and for 7 once target_alive is cleared.
        hooks.get_object_state = [](int16 object, world_object_state *state) {
            if (object != 7 || !target_alive)
                return false;
            *state = {};
            // The same salt on each call, so the target looks like one and the same object from
            // update to update.
            state->salt = 0x8123;
            return true;
        };
        // Ignores which object is asked about: a bolt with a target ends at (4000, 0, 0), whatever
        // end point its request gave.
        hooks.get_object_point = [](int16, int16, world_point3d *p) { *p = {4000, 0, 0}; };
        // Bolts draw random numbers for their shape, so a fixed seed makes each run repeat.
        seed_game_random(77);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse: lightning goes first, while the world it was built on still
        // stands.
        dispose_lightning();
        WorldTest::TearDown();
    }

    // Adds a lightning tag and returns its definition index, or NONE if it fails to load. The hold
    // of 5 ticks and the end of 7 are the numbers the clock tests count on. Systems that differ
    // within one test need names of their own.
    int16 system(uint32 flags, int16 speed = 102, const char *name = "zap")
    {
        lightning_system_definition d = default_lightning_system_definition;
        d.flags = flags;
        d.collection_reference_tag = bolt_art;
        d.branch_sequence = 0, d.bolt_sequence = 1, d.scorch_sequence = 2;
        d.speed = speed;
        d.hold_time = 5;
        d.end_time = 7;
        d.damage[0] = 3;
        return get_definition(get_lightning_definitions(),
                              get_tag_subgroup(add_tag(lightning_group_tag, name, lightning_tag_bytes(d))));
    }

    // The second field of the request stays NONE, so a target is the one object a test can tie a
    // bolt to.
    static int16 bolt(int16 system, world_point3d from, world_point3d to, int16 target = NONE)
    {
        const lightning_request r = {system, NONE, target, from, to};
        return new_lightning(&r);
    }
};

TEST_F(Lightning, ABoltGrowsHoldsEndsAndIsDeletedByItsClocks)
{
    const int16 s = system(0);
    ASSERT_NE(s, NONE);
    const int16 b = bolt(s, {512, 5000, 0}, {1792, 5000, 0});
    ASSERT_NE(b, NONE);
    // The bolt is 1792 - 512 = 1280 units long. At speed 102 that is 1280 / 102 = 12 whole ticks,
    // and at 128 units a segment it is 10 segments.
    EXPECT_EQ(get_lightning_bolt(b)->duration, 12);
    EXPECT_EQ(get_lightning_bolt(b)->segments, 10);
    std::vector<int16> states;
    // The state is read after the update, so the tick that deletes the bolt still adds a final
    // NONE before the loop condition ends the run. The limit of 30 only stops a bolt that would
    // not die; 27 readings are expected.
    for (int t = 0; t < 30 && get_lightning_bolt(b); ++t) {
        update_lightning();
        states.push_back(get_lightning_state(b));
    }
    // 12 growing ticks, holding from the 13th for 5 more, ended for 7 more, then gone.
    std::vector<int16> expected(12, 0);
    // The counts are the hold time 5 and the end time 7, each with one more for the tick on which
    // the state is entered.
    expected.insert(expected.end(), 6, 1);
    expected.insert(expected.end(), 8, 2);
    expected.push_back(NONE);
    EXPECT_EQ(states, expected);
}

TEST_F(Lightning, DamageFallsEvery128UnitsAndSlowTipsStillCount)
{
    // The tip's stretches since the last point count in whole 128-unit steps, the
    // rest dropped; a stretch under 128 waits for the tip to go further.
    const struct {
        const char *name;
        int16 speed;
        int32 length;
        // Bounds rather than exact counts, since the tip's path bends with random control points.
        // At speed 102 a stretch reaches 128 after two ticks, at 204 units, and 1280 / 204 is
        // about 6. At speed 50 it takes three ticks, 150 units, and 1280 / 150 is about 8.
        size_t least, most;
    } cases[] = {
        {"default speed (102, two ticks a step)", 102, 1280, 5, 7},
        {"fast tip (400: three steps a tick)", 400, 1280, 6, 10},
        {"slow tip (50: three ticks a step)", 50, 1280, 7, 9},
        {"zero length", 102, 0, 0, 0},
        {"speed 0: the tip stays home", 0, 1280, 0, 0},
    };
    // At most four systems load: one per speed.
    std::map<int16, int16> systems;
    // The zero-length case shares speed 102 with the first, so five cases need four systems, kept
    // in the map by speed.
    for (const auto &c : cases) {
        hits.clear();
        if (!systems.count(c.speed)) {
            char name[8];
            std::snprintf(name, sizeof name, "d%d", int(c.speed));
            systems[c.speed] = system(_lightning_damages, c.speed, name);
        }
        const int16 s = systems[c.speed];
        ASSERT_NE(s, NONE) << c.name;
        const int16 b = bolt(s, {0, 0, 0}, {c.length, 0, 0});
        ASSERT_NE(b, NONE);
        // Sixty ticks leave room for the slowest moving tip: 1280 / 50 is about 25 ticks of
        // growth, then 5 of holding and 7 of ending. The bolt must be gone afterwards, even at
        // speed 0, where the tip makes no headway.
        for (int t = 0; t < 60 && get_lightning_bolt(b); ++t)
            update_lightning();
        EXPECT_EQ(get_lightning_bolt(b), nullptr) << c.name;
        EXPECT_LE(hits.size(), c.most) << c.name;
        EXPECT_GE(hits.size(), c.least) << c.name;
        // Straight distance between neighbouring points can fall a little short of the 128
        // measured along the path, hence 100. Starting at 1 also lets the cases without hits pass
        // through.
        for (size_t i = 1; i < hits.size(); ++i)
            EXPECT_GE(world_distance3d(&hits[i - 1], &hits[i]), 100) << c.name;
    }
}

TEST_F(Lightning, ALostTargetEndsTheBoltAndAFollowedOneMovesItsEnd)
{
    const int16 s = system(0);
    // The request says x = 1000, but target 7 is given too, and its point at 4000 wins from the
    // moment the bolt is made.
    const int16 b = bolt(s, {0, 0, 0}, {1000, 0, 0}, 7);
    ASSERT_NE(b, NONE);
    EXPECT_EQ(get_lightning_bolt(b)->target_point.x, 4000);   // the target's centre
    update_lightning();
    EXPECT_EQ(get_lightning_state(b), 0);
    target_alive = false;
    // At 4000 units and speed 102 the bolt would grow for 39 ticks, so it is still growing here.
    // Losing the target takes it straight from state 0 to state 2, with no holding between.
    update_lightning();
    EXPECT_EQ(get_lightning_state(b), 2);
    // The ended state shows for 8 readings, the first of them above, so the bolt goes on the
    // eighth of these nine updates.
    for (int t = 0; t < 9; ++t)
        update_lightning();
    EXPECT_EQ(get_lightning_bolt(b), nullptr);
}

TEST_F(Lightning, TheSameSeedMakesTheSameControlPoints)
{
    const int16 s = system(0);
    // The seed is set again directly before each bolt, because any draw in between would shift the
    // numbers the second one gets.
    seed_game_random(5);
    // Copied by value, so the comparison does not depend on what happens to the first bolt's slot
    // when the second is made.
    const lightning_bolt first = *get_lightning_bolt(bolt(s, {0, 0, 0}, {3000, 1000, 200}));
    seed_game_random(5);
    const lightning_bolt second = *get_lightning_bolt(bolt(s, {0, 0, 0}, {3000, 1000, 200}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(first.control[i].x, second.control[i].x);
        EXPECT_EQ(first.control[i].y, second.control[i].y);
        EXPECT_EQ(first.control[i].z, second.control[i].z);
    }
    world_point3d end;
    // Position 256 is the far end of the curve. There the control points no longer pull, so the
    // target must come out exactly.
    lightning_curve_point(&first, 256, &end);
    EXPECT_EQ(end.x, 3000);
    EXPECT_EQ(end.y, 1000);
    EXPECT_EQ(end.z, 200);
}

TEST_F(Lightning, SystemsWithoutArtOrSequencesFailAndMakeNoBolts)
{
    lightning_system_definition d = default_lightning_system_definition;
    d.collection_reference_tag = bolt_art;
    // The art has three sequences, 0 to 2, so 9 names none; the branch and bolt sequences are
    // good, which leaves the scorch as the reason for the failure.
    d.branch_sequence = 0, d.bolt_sequence = 1, d.scorch_sequence = 9;
    const int16 bad = get_definition(get_lightning_definitions(),
                                     get_tag_subgroup(add_tag(lightning_group_tag, "bad", lightning_tag_bytes(d))));
    EXPECT_EQ(get_lightning_system(bad), nullptr);
    EXPECT_EQ(bolt(bad, {0, 0, 0}, {100, 0, 0}), NONE);
    EXPECT_EQ(bolt(NONE, {0, 0, 0}, {100, 0, 0}), NONE);
    // Drops the error left by the refused system before a good one is loaded.
    clear_pending_error();
    const int16 s = system(0);
    // Nothing is updated in this loop, so no bolt ends and the slots fill up one by one. The
    // request after the last free slot must get NONE rather than push an older bolt out.
    for (int i = 0; i < maximum_lightning_bolts; ++i)
        EXPECT_NE(bolt(s, {0, 0, 0}, {100, 0, 0}), NONE);
    EXPECT_EQ(bolt(s, {0, 0, 0}, {100, 0, 0}), NONE);
    // TearDown disposes again after this, so disposing twice in a row has to work.
    dispose_lightning();
    EXPECT_EQ(bolt(s, {0, 0, 0}, {100, 0, 0}), NONE);
}

} // namespace
} // namespace world_test

namespace world_test {
namespace {

// Images in the order they were drawn, copied out by the hook so they can be examined after the
// draw call returns.
std::vector<effect_image> bolt_images;

TEST_F(Lightning, AGrownBoltIsDrawnAsAChainOfSpritesWithNarrowMainSegmentsAndWideBranches)
{
    bolt_images.clear();
    get_world_hooks().draw_effect_image = [](void *, void *, const effect_image *i) { bolt_images.push_back(*i); };
    // A camera south of the bolt looking north, seeing cells 0 .. 63.
    effect_view view{};
    view.camera = {640, 2000, 0};
    const int16 m[9] = {16384, 0, 0, 0, 0, -16384, 0, 16384, 0};
    std::copy(std::begin(m), std::end(m), view.matrix);
    view.end_row = 64;
    // Every row from 0 to 63 shows columns 0 to 63. At 512 units a cell the bolt lies in row 9,
    // columns 1 to 3, well inside.
    for (auto &s : view.spans)
        s = {0, 64};
    const int16 s = system(0);
    const int16 b = bolt(s, {512, 5000, 0}, {1792, 5000, 0});
    ASSERT_NE(b, NONE);
    draw_lightning(&view);
    EXPECT_TRUE(bolt_images.empty()) << "nothing has grown yet";
    // Twelve ticks of growth and one to enter the hold, so the whole length is there to be drawn.
    for (int t = 0; t < 13; ++t)
        update_lightning();
    draw_lightning(&view);
    std::vector<effect_image> main;
    // Branches are drawn in the same call, so the strands are told apart by height scale: 128 for
    // a main segment, 256 for a branch. Main segments keep their drawing order.
    for (const effect_image &i : bolt_images) {
        EXPECT_TRUE(i.sprite);
        EXPECT_EQ(i.width_scale, 256);
        EXPECT_LT(i.depth, -34);
        if (i.height_scale == 128)
            main.push_back(i);
        else
            EXPECT_EQ(i.height_scale, 256) << "a branch";
    }
    // Ten segments from the origin to the target, each starting where the last ended.
    ASSERT_EQ(main.size(), 10u);
    EXPECT_EQ(main[0].position.x, 512);
    EXPECT_EQ(main[0].position.y, 5000);
    for (size_t k = 1; k < main.size(); ++k) {
        // The direction runs from a segment's far end back to its start, so taking it from the
        // position gives the far end. That must be exactly where the next segment begins, or the
        // chain would show gaps.
        EXPECT_EQ(main[k].position.x, main[k - 1].position.x - main[k - 1].direction[0]) << k;
        EXPECT_EQ(main[k].position.y, main[k - 1].position.y - main[k - 1].direction[1]) << k;
    }
    // The last far end meets the target exactly, so no rounding may build up over the ten
    // segments.
    EXPECT_EQ(main.back().position.x - main.back().direction[0], 1792);
    EXPECT_EQ(main.back().position.z - main.back().direction[2], 0);
    EXPECT_EQ(main[0].transparency, main[9].transparency) << "one flicker per strand";

    // Nothing for a bolt of no length or one out of sight.
    bolt_images.clear();
    bolt(s, {3000, 5000, 0}, {3000, 5000, 0});
    // With no rows in view the first bolt, still holding at this point, is hidden as well; the
    // bolt just added has no length to draw.
    view.end_row = 0;
    draw_lightning(&view);
    EXPECT_TRUE(bolt_images.empty());
}

} // namespace
} // namespace world_test
