// Objects: placement, cell lists, the physics step, animation and damage.
#include "simulation_fixture.h"

using namespace simulation_test;

namespace {

// Drives the object code one small scene at a time, mostly by placing objects, taking a single
// step and reading the record back. The fixture registers one definition before each test, and
// make places objects of it, so a test that needs other physics or damage rules edits that shared
// definition first. Positions are in world units with 512 to a cell, so a coordinate shifted right
// by 9 gives the cell whose list and counts are checked. Expected values follow from the fixture's
// numbers: gravity -2, vitality 100, radius 32.
struct objects : simulation {
    // Index of the definition that SetUp registers; make puts it into each placement, so it must
    // be set before the first call.
    int16 definition = NONE;
    void SetUp() override
    {
        simulation::SetUp();
        object_definition d = {};
        d.gravity = -2;
        d.elasticity = 128;
        d.vitality = 100;
        d.scale = 256;
        // A modifier of 256 leaves damage unscaled: the damage test deals 31 and expects exactly
        // 31 to be applied.
        for (int16 &m : d.damage_modifiers)
            m = 256;
        definition = add_definition(get_object_definitions(), four_cc("rock"), &d);
    }

    // Places one object and returns its index. The size is written to the finished record, since
    // the placement filled in here carries none; if no record comes back that step is skipped and
    // the index is returned as it is.
    int16 make(int32 x, int32 y, int32 z, int16 vx = 0, int16 vy = 0, int16 vz = 0, uint16 flags = 0)
    {
        object_placement p = {};
        p.flags = flags;
        p.definition = definition;
        p.kind = _object_is_resting_projectile;
        p.scale = 256;
        p.position = {x, y, z};
        p.velocity[0] = vx, p.velocity[1] = vy, p.velocity[2] = vz;
        p.collection = 0;
        const int16 o = new_object(&p);
        if (object_data *data = get_object_data(o)) {
            data->radius = 32;
            data->top = 64;
        }
        return o;
    }
};

} // namespace

TEST_F(objects, PlacementsAreClampedIntoTheMap)
{
    struct {
        // The map is 16 cells wide, so x runs from 0 to 16 * 512 - 1 = 8191; 8192 is the first
        // value outside and comes back as 8191.
        int32 x, expected;
    } cases[] = {{-5, 0}, {16 * 512, 16 * 512 - 1}, {700, 700}};
    for (const auto &c : cases) {
        const int16 o = make(c.x, 1000, 0);
        EXPECT_EQ(get_object_data(o)->position.x, c.expected) << c.x;
    }
}

TEST_F(objects, TheIdentifierIsTheNegatedSaltAndNamesTheObject)
{
    const int16 o = make(1000, 1000, 0);
    const uint16 identifier = get_object_data(o)->identifier;
    EXPECT_GE(identifier, 1);
    EXPECT_LE(identifier, 0x8000);
    // The lookup takes signed identifiers, so the top value 0x8000 is passed as -32768.
    const int16 id = int16(identifier);
    int16 index = NONE;
    EXPECT_EQ(object_identifiers_to_indices(&id, &index, 1), 1);
    EXPECT_EQ(index, o);
    // Hiding alone makes the same identifier resolve to nothing, though the object still exists.
    get_object_data(o)->flags |= _object_hidden;
    EXPECT_EQ(object_identifiers_to_indices(&id, &index, 1), 0);
}

TEST_F(objects, CellListsFollowTheObjects)
{
    const int16 a = make(1100, 1100, 0);
    const int16 b = make(1200, 1100, 0);
    // Both x values fall in cell 2 (1024 to 1535). A new object is linked at the head, so the
    // later b comes before a.
    EXPECT_EQ(get_cell_first_object(2, 2), b);
    EXPECT_EQ(get_object_data(b)->next_in_cell, a);
    const int16 copy = duplicate_object(b);
    // A copy is linked right behind its original, not at the head, and shares its identifier.
    EXPECT_EQ(get_object_data(b)->next_in_cell, copy);
    EXPECT_EQ(get_object_data(copy)->identifier, get_object_data(b)->identifier);
    delete_object(copy);
    delete_object(b);
    EXPECT_EQ(get_cell_first_object(2, 2), a);
    // The step takes x from 1100 to 1612, and 1612 >> 9 is 3. The height of 100 keeps the object
    // clear of the ground on the way.
    get_object_data(a)->velocity[0] = 512;
    get_object_data(a)->position.z = 100;
    EXPECT_TRUE(move_object(a) & _move_changed_cell);
    EXPECT_EQ(get_cell_first_object(2, 2), NONE);
    EXPECT_EQ(get_cell_first_object(3, 2), a);
}

TEST_F(objects, TheMapEdgeHoldsAnObjectAndTurnsItBack)
{
    const int16 o = make(1000, 4000, 500, -40);
    EXPECT_TRUE(move_object(o) & _move_hit_edge);
    EXPECT_EQ(get_object_data(o)->position.x, 992);
    // The speed comes back whole, 40 for -40, although the definition's elasticity is only 128.
    EXPECT_EQ(get_object_data(o)->velocity[0], 40);
}

TEST_F(objects, TerminalVelocityStopsTheFall)
{
    object_definition *d = get_object_definition(definition);
    d->terminal_velocity = -100;
    // Starts one unit short of the limit: -99 is still above -100, so gravity is added once more
    // and gives -101. The next step finds the limit passed and adds nothing, so the speed may
    // overshoot by part of one gravity step.
    const int16 o = make(4000, 4000, 30000, 0, 0, -99);
    move_object(o);
    EXPECT_EQ(get_object_data(o)->velocity[2], -101);
    move_object(o);
    EXPECT_EQ(get_object_data(o)->velocity[2], -101);
}

TEST_F(objects, ASlowLandingComesToRest)
{
    const int16 o = make(4000, 4000, 1, 1, 0, 0);
    const uint32 result = move_object(o);
    EXPECT_TRUE(result & _move_hit_surface);
    const object_data *data = get_object_data(o);
    EXPECT_TRUE(data->flags & _object_at_rest);
    EXPECT_TRUE(data->flags & _object_on_ground);
    // The bitwise or is zero only when all three components are zero.
    EXPECT_EQ(data->velocity[0] | data->velocity[1] | data->velocity[2], 0);
    EXPECT_EQ(data->position.z, 0);
}

TEST_F(objects, AFastLandingBounces)
{
    const int16 o = make(4000, 4000, 10, 0, 0, -60);
    move_object(o);
    EXPECT_GT(get_object_data(o)->velocity[2], 0);
    EXPECT_FALSE(get_object_data(o)->flags & _object_at_rest);
}

TEST_F(objects, ASecondObjectHitStopsTheMoverWhereItStood)
{
    // The two solid objects stand at y 3980 and 4020, evenly either side of the mover's line, so
    // avoiding one still leaves the other in its way.
    const int16 mover = make(4000, 4000, 0, 40, 0, 0);
    for (int32 dy : {-20, 20}) {
        const int16 wall = make(4040, 4000 + dy, 0);
        set_object_solid(wall, true);
    }
    const uint32 result = move_object(mover);
    EXPECT_TRUE(result & _move_hit_second_object);
    EXPECT_EQ(get_object_data(mover)->position.x, 4000);
    EXPECT_EQ(get_object_data(mover)->velocity[0], 0);
}

// Each cell counts its solid objects so that the collision step passes over cells of
// none: the count follows the solid flag, copies, moves to another cell and deletion,
// and a solid object below a crowd of others in its cell's list is still hit.
TEST_F(objects, CellsCountTheirSolidObjectsAndTheStepStillFindsThem)
{
    const int16 wall = make(4040, 4000, 0);
    EXPECT_FALSE(cell_holds_solid_object(7, 7));
    set_object_solid(wall, true);
    EXPECT_TRUE(cell_holds_solid_object(7, 7));
    for (int i = 0; i < 200; ++i)
        make(4100, 4100, 0);   // linked at the head of the same list
    const int16 copy = duplicate_object(wall);
    ASSERT_NE(copy, NONE);
    // The copy took over the solid flag and is counted by itself, so clearing the original's flag
    // must not empty the cell's count.
    set_object_solid(wall, false);
    EXPECT_TRUE(cell_holds_solid_object(7, 7)) << "the copy is solid";
    delete_object(copy);
    EXPECT_FALSE(cell_holds_solid_object(7, 7));

    set_object_solid(wall, true);
    const int16 mover = make(4000, 4000, 0, 40, 0, 0);
    EXPECT_TRUE(move_object(mover) & _move_hit_object);

    // The object is unlinked while it still has its old position and linked again after the
    // change, so cell 7 loses it and cell 11 (6000 >> 9) gains it.
    unlink_object_from_cell(wall);
    get_object_data(wall)->position.x = 6000;
    link_object_to_cell(wall);
    EXPECT_FALSE(cell_holds_solid_object(7, 7));
    EXPECT_TRUE(cell_holds_solid_object(11, 7));
}

// Each cell counts its monster bodies too, so that the target searches pass over cells
// of none: the count follows an object's kind (set through set_object_kind while it
// lies in a list), copies of a body, moves to another cell, deletion, a carried body
// and the lists made anew.
TEST_F(objects, CellsCountTheirMonsterBodiesThroughEveryChangeOfTheirLists)
{
    const int16 body = make(4040, 4000, 0);
    for (int i = 0; i < 50; ++i)
        make(4100, 4100, 0);   // other objects in the same list, before and after it
    EXPECT_FALSE(cell_holds_monster_body(7, 7));
    set_object_kind(body, _object_is_monster_body);
    EXPECT_TRUE(cell_holds_monster_body(7, 7));
    // Setting the same kind again must not count the body twice, or the single change back below
    // would leave the cell's count at one.
    set_object_kind(body, _object_is_monster_body);
    set_object_kind(body, _object_is_resting_projectile);
    EXPECT_FALSE(cell_holds_monster_body(7, 7)) << "counted once however often the kind is set";
    set_object_kind(body, _object_is_monster_body);

    const int16 copy = duplicate_object(body);
    ASSERT_NE(copy, NONE);
    EXPECT_EQ(get_object_data(copy)->kind, _object_is_monster_body);
    delete_object(body);
    EXPECT_TRUE(cell_holds_monster_body(7, 7)) << "the copy is a body";
    delete_object(copy);
    EXPECT_FALSE(cell_holds_monster_body(7, 7));

    // A speed of 600 is more than a cell's width, so the step leaves cell 7. The new cell is read
    // from the resulting position, and the assertion after it guards against a step that went
    // nowhere.
    const int16 mover = make(4040, 4000, 0, 600, 0, 0);
    set_object_kind(mover, _object_is_monster_body);
    move_object(mover);
    const int32 moved_to = get_object_data(mover)->position.x >> 9;
    ASSERT_NE(moved_to, 7);
    EXPECT_FALSE(cell_holds_monster_body(7, 7));
    EXPECT_TRUE(cell_holds_monster_body(moved_to, 7));

    const int16 carrier = make(1000, 1000, 0);
    attach_object(carrier, mover);
    EXPECT_FALSE(cell_holds_monster_body(moved_to, 7)) << "a carried body is in no list";

    const int16 standing = make(6000, 6000, 0);
    // Writing the field directly bypasses the count, so only the rebuild, which counts from the
    // records, can find this body.
    get_object_data(standing)->kind = _object_is_monster_body;   // as a restored record would hold it
    rebuild_object_cell_lists();
    EXPECT_TRUE(cell_holds_monster_body(11, 11));
    // The rebuild must also leave the carried body out, as it still belongs to no list.
    EXPECT_FALSE(cell_holds_monster_body(moved_to, 7));
    delete_object(standing);
    EXPECT_FALSE(cell_holds_monster_body(11, 11));
    EXPECT_FALSE(cell_holds_monster_body(-1, 7)) << "outside the map";
    // Cells run from 0 to 15, so 16 is the first one past the end.
    EXPECT_FALSE(cell_holds_monster_body(7, 16));
}

TEST_F(objects, MediaIsEnteredAndLeft)
{
    the_world.media_height = 300;
    // Falling 150 from 400 ends near 250, under the media surface at 300 but still above the
    // ground.
    const int16 o = make(1200, 4000, 400, 0, 0, -150);
    EXPECT_TRUE(move_object(o) & _move_entered_media);
    EXPECT_TRUE(get_object_data(o)->flags & _object_in_media);
}

TEST_F(objects, DamageFollowsTypesAndTheThreshold)
{
    const int16 o = make(4000, 4000, 0);
    damage_definition damage = {};
    uint16 flags = 0;
    int16 applied = 0;
    // A hit of 500 would use up the vitality of 100 five times over, yet type 11 takes nothing.
    damage.type = 11;
    EXPECT_FALSE(damage_object(o, &damage, 500, 0, &flags, &applied));
    EXPECT_EQ(get_object_data(o)->vitality, 100);
    // Damage equal to the threshold is dropped and reported through flag 0x2. One point more is
    // applied in full, 31 and not the excess of 1.
    get_object_definition(definition)->damage_threshold = 30;
    damage.type = 0;
    damage_object(o, &damage, 30, 0, &flags, &applied);
    EXPECT_EQ(applied, 0);
    EXPECT_TRUE(flags & 0x2);
    damage_object(o, &damage, 31, 0, &flags, &applied);
    EXPECT_EQ(applied, 31);
    // A general type draws one number even with no immunity.
    damage.type = 3;
    const uint32 seed = game_random_seed();
    EXPECT_TRUE(damage_object(o, &damage, 200, 0, &flags, &applied));
    EXPECT_NE(game_random_seed(), seed);
    // Applied damage is cut to the vitality left: 100 - 31 = 69, not 200.
    EXPECT_EQ(applied, 69);
}

TEST_F(objects, AHiddenObjectDoesNotAnimate)
{
    const int16 o = make(4000, 4000, 0);
    object_data *data = get_object_data(o);
    data->transfer_mode = 5;
    // With a period of 1, two calls are enough to finish mode 5, which gives way to mode 7 and
    // raises the event flag.
    data->transfer_period = 1;
    animate_object(o);
    animate_object(o);
    EXPECT_EQ(data->transfer_mode, 7);
    EXPECT_TRUE(data->flags & _object_event_transfer);
    data->flags |= _object_hidden;
    const uint8 phase = data->transfer_phase;
    animate_object(o);
    EXPECT_EQ(data->transfer_phase, phase);
}

TEST_F(objects, WhereTheMeshHasNoGroundASurfaceFollowerRidesTheModelTop)
{
    get_object_definition(definition)->flags |= _object_definition_follows_surface;
    // The mesh has no ground left of x = 4096 (a placed model stands there); a model
    // top at 300 only over cells below y = 4096.
    simulation_world_hooks &w = get_simulation_world_hooks();
    w.mesh_height_at_point = [](const world_point2d *p, int16) { return p->x < 4096 ? int32(-4096) : int32(0); };
    // The height is written even where the answer is false, so the caller must go by the return
    // value; the second case would climb towards 300 otherwise.
    w.model_height_at_point = [](const world_point2d *p, int32 *height) {
        *height = 300;
        return p->y < 4096;
    };
    const struct {
        int32 x, y;
        int32 after_one, after_twenty;
    } cases[] = {
        {2000, 2000, 132, 300},   // over the model: climbs 32 a tick to its top
        {2000, 6000, 100, 100},   // no ground, no model: keeps its height
        {6000, 6000, 100, 100},   // on the mesh: keeps its height above the ground
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.y);
        const int16 o = make(c.x, c.y, 100);
        move_object(o);
        EXPECT_EQ(get_object_data(o)->position.z, c.after_one);
        // Counts from 1 because one step is already done, making 20 in all. The climb from 100 to
        // 300 at 32 a tick takes 7, so the remaining steps show that the object stays on the top
        // without rising past it.
        for (int16 tick = 1; tick < 20; ++tick)
            move_object(o);
        EXPECT_EQ(get_object_data(o)->position.z, c.after_twenty);
        delete_object(o);
    }
}
