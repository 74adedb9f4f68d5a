// Area damage and explosions on a 32 x 32 cell map whose objects are the test's own
// table: the falloff, the kinds an area hits, the spreading front, the full hit list,
// the full explosion array and the map's last row and column.
#include "mesh_grid_fixture.h"

#include "world/explosions.h"
#include "world/world_hooks.h"

#include <vector>

namespace {

using namespace vask;

// One entry of the test's object table. Its position in objects is the index that heads,
// next_in_cell and the hooks all use, so entries are only appended, or cleared all together along
// with heads.
struct fake_object {
    damage_target target;
    // Makes get_damage_target answer false while heads and the links still name the object, so a
    // test can remove a target after an explosion has listed it.
    bool gone;
};

// The kind tells which hook fired, not what the object was: a kind 4 object arrives through the
// same hook as kind 3 and is stored as 3.
struct recorded_hit {
    uint8 kind;
    int16 index;        // the object, or the monster / flag for those kinds
    int16 damage;
    int16 push;
    int16 falloff;
};

// The hook lambdas capture nothing, so the state they share with the tests sits at namespace
// scope. It outlasts each test, and SetUp has to reset it.
std::vector<fake_object> objects;
// The first object of each cell or NONE, row by row: cell (x, y) is at y * mesh_width + x.
std::vector<int16> heads;
std::vector<recorded_hit> hits;
// Index of the explosion that record deletes from inside a hit, or NONE to leave the explosions
// alone.
int16 delete_explosion_on_hit = NONE;

// Copies the numbers out of the context during the call. The hit is stored before the delete, so a
// hit that ends its own explosion is still counted.
void record(uint8 kind, int16 index, const damage_context *context)
{
    hits.push_back({kind, index, context->damage, context->push, context->falloff});
    if (delete_explosion_on_hit != NONE)
        delete_datum(get_explosion_array(), delete_explosion_on_hit);
}

class ExplosionsTest : public mesh_test::MeshGridTest {
protected:
    void SetUp() override
    {
        MeshGridTest::SetUp();
        objects.clear();
        hits.clear();
        delete_explosion_on_hit = NONE;
        // Every cell starts empty. add follows a cell's list until it meets NONE, so a stale index
        // here would lead it into objects that were cleared.
        heads.assign(size_t(mesh_width) * size_t(mesh_height), int16(NONE));
        seed_game_random(1234);
        initialize_explosions_for_new_map();
        world_hook_procedures &h = get_world_hooks();
        // Cells off the map answer NONE, so a search box that runs past an edge finds nothing
        // there instead of indexing outside heads.
        h.cell_first_object = [](int32 x, int32 y) {
            return x >= 0 && y >= 0 && x < mesh_width && y < mesh_height ? heads[size_t(y) * size_t(mesh_width) + size_t(x)]
                                                                         : int16(NONE);
        };
        // The sign is tested before the cast to size_t, since a negative index such as NONE would
        // turn into a huge one. The copied target carries next_in_cell, the link add made to the
        // next object of the cell.
        h.get_damage_target = [](int16 object, damage_target *target) {
            if (object < 0 || size_t(object) >= objects.size() || objects[size_t(object)].gone)
                return false;
            *target = objects[size_t(object)].target;
            return true;
        };
        // Scenery is the world's own: its handler reads the object first, and the test
        // counts that read as the hit.
        h.get_object_state = [](int16 o, world_object_state *) {
            // Only the index is known at this point, so damage, push and falloff are stored as 0
            // for this kind.
            hits.push_back({1, o, 0, 0, 0});
            return false;
        };
        h.damage_monster = [](const damage_definition *, damage_context *c, int16 m) { record(2, m, c); };
        h.damage_projectile_object = [](const damage_definition *, damage_context *c, int16 o) { record(3, o, c); };
        h.hit_flag = [](const damage_definition *, damage_context *c, int16 f) { record(6, f, c); };
    }

    // The explosions and the hooks are global, so both are put back before the base class takes
    // its own part down.
    void TearDown() override
    {
        dispose_explosions();
        reset_world_hooks();
        MeshGridTest::TearDown();
    }

    // Appended at the end of its cell's list, so lists run in the order of adding.
    static int16 add(uint8 kind, int32 x, int32 y, uint32 flags = 0, int16 owner = NONE)
    {
        // The index is taken before the push_back, so it equals the place the object is about to
        // get.
        const int16 index = int16(objects.size());
        fake_object o = {};
        o.target.identifier = uint16(0x8000 + index);
        o.target.flags = flags;
        o.target.position = {x, y, 0};
        o.target.kind = kind;
        // Without an owner the object owns itself. Kinds 2 and 6 are reported by owner, which is
        // why the tests give those objects small owner numbers to look for.
        o.target.owner = owner == NONE ? index : owner;
        // Built from the owner, not the index, so a test can name the matching cause: owner 4
        // gives 0x9004.
        o.target.owner_identifier = uint16(0x9000 + o.target.owner);
        o.target.next_in_cell = NONE;
        objects.push_back(o);
        // A cell is 512 units wide, so a shift by 9 turns a position into a cell: 5000 >> 9 is 9,
        // and that cell covers 4608 to 5119.
        int16 *link = &heads[size_t(y >> 9) * size_t(mesh_width) + size_t(x >> 9)];
        while (*link != NONE)
            link = &objects[size_t(*link)].target.next_in_cell;
        *link = index;
        return index;
    }

    // A cause with no source at all, so nothing is spared on its account unless a test fills in
    // the source fields.
    static damage_context context_at(int32 x, int32 y)
    {
        damage_context c = {};
        c.source_unit = c.source_monster = c.source_identifier = c.reaction_group = NONE;
        c.target_identifier = NONE;
        c.point = {x, y, 0};
        return c;
    }

    // With damage 100 and push factor 64 the push is 6400 >> 12 = 1, small but not 0, so a push
    // that was worked out can be told from one that was not.
    static damage_definition area(uint16 flags, int16 radius, int16 front_speed = 64)
    {
        damage_definition d = {};
        d.flags = flags;
        d.damage = 100;
        d.radius = radius;
        d.front_speed = front_speed;
        d.push_factor = 64;
        return d;
    }
};

TEST_F(ExplosionsTest, FalloffRunsFromFullAtTheCentreToAQuarterAtTheRim)
{
    const struct {
        int32 distance, radius;
        // The values fit 64 + 192 * (radius - distance) / radius with the fraction dropped: 384 of
        // 768 gives 64 + 96 = 160, and 767 of 768 gives 64 + 0. The radius of 1 shows that the
        // smallest one still gives the full 256.
        int16 expected;
    } cases[] = {{0, 768, 256}, {384, 768, 160}, {767, 768, 64}, {0, 1, 256}, {2048, 4096, 160}};
    for (const auto &c : cases)
        EXPECT_EQ(damage_falloff(c.distance, c.radius), c.expected) << c.distance << " of " << c.radius;
}

TEST_F(ExplosionsTest, SingleHitsSkipNoneAndHiddenObjects)
{
    const int16 seen = add(3, 5000, 5000);
    const int16 hidden = add(3, 5100, 5000, _damage_target_hidden);
    damage_definition d = area(0, 0);
    damage_context c = context_at(5000, 5000);
    // With no area flag set, NONE as the target means there is nothing to hit, even though an
    // object stands exactly at the point.
    cause_damage(NONE, &d, &c);
    cause_damage(hidden, &d, &c);
    EXPECT_TRUE(hits.empty());
    cause_damage(seen, &d, &c);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].index, seen);
    EXPECT_EQ(hits[0].falloff, 256);
    EXPECT_EQ(hits[0].damage, 100);
    EXPECT_EQ(hits[0].push, (100 * 64) >> 12);
}

TEST_F(ExplosionsTest, ImmediateAreaHitsTheKindsItShould)
{
    add(1, 5000, 5000);
    add(2, 5010, 5000, 0, 7);
    add(3, 5020, 5000);
    add(4, 5030, 5000);
    add(5, 5040, 5000);                                        // a fading copy: never hit
    add(6, 5050, 5000, 0, 3);
    add(2, 5060, 5000, _damage_target_no_collisions, 8);      // never hit by area damage
    add(2, 9000, 5000, 0, 9);                                  // outside the radius

    damage_definition d = area(_damage_immediate_area, 512);
    damage_context c = context_at(5000, 5000);
    cause_damage(NONE, &d, &c);
    std::vector<uint8> kinds;
    for (const recorded_hit &h : hits)
        kinds.push_back(h.kind);
    // The order is that of the cell's list, which is the order of adding. The second 3 is the kind
    // 4 object.
    EXPECT_EQ(kinds, (std::vector<uint8>{1, 2, 3, 3, 6}));
    for (const recorded_hit &h : hits)
        EXPECT_EQ(h.push, 0) << "an immediate area hit computes no push";

    hits.clear();
    // Damage of type 10 passes over everything here but the monster, although the other objects
    // are still in range. The hit is reported by its owner, 7.
    d.type = 10;
    cause_damage(NONE, &d, &c);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].kind, 2);
    EXPECT_EQ(hits[0].index, 7);
}

TEST_F(ExplosionsTest, TheCauseSparesItsOwnBodyOnlyWhenAsked)
{
    add(2, 5000, 5000, 0, 4);
    damage_definition d = area(_damage_immediate_area, 512);
    damage_context c = context_at(5000, 5000);
    c.source_monster = 4;
    // Monster number and identifier both match the body's owner, 4 and 0x9004. The first call
    // shows that this match alone spares nothing; the flag has to be set too.
    c.source_identifier = int16(0x9004);
    cause_damage(NONE, &d, &c);
    EXPECT_EQ(hits.size(), 1u);
    hits.clear();
    d.flags |= _damage_spares_cause_body;
    cause_damage(NONE, &d, &c);
    EXPECT_TRUE(hits.empty());
}

TEST_F(ExplosionsTest, TheLastRowAndColumnOfTheMapAreSearched)
{
    // With 32 cells this is 16284, which lies in cell 31, the last one. Points 300 units nearer
    // the middle have exactly one object within 1024, so each pass expects one hit.
    const int32 edge = int32(mesh_width) * 512 - 100;
    add(2, edge, 5000, 0, 1);          // last column
    add(2, 5000, edge, 0, 2);          // last row
    add(2, edge, edge, 0, 3);          // the corner
    damage_definition d = area(_damage_immediate_area, 1024);
    for (const world_point2d p : {world_point2d{edge - 300, 5000}, world_point2d{5000, edge - 300},
                                  world_point2d{edge - 300, edge - 300}}) {
        hits.clear();
        damage_context c = context_at(p.x, p.y);
        cause_damage(NONE, &d, &c);
        EXPECT_EQ(hits.size(), 1u) << "at " << p.x << ", " << p.y;
    }
}

TEST_F(ExplosionsTest, NegativeDamageIsNoneAndThePushStopsAt256)
{
    const int16 target = add(3, 5000, 5000);
    damage_definition d = area(0, 0);
    damage_context c = context_at(5000, 5000);
    // Damage below 0 is raised to 0, yet the hit is still delivered, so the hook runs and both
    // calls are counted.
    d.damage = -40;
    cause_damage(target, &d, &c);
    d.damage = 30000;
    // Unlimited, the push would be 30000 * 4096 >> 12 = 30000. The limit of 256 applies to the
    // push alone and leaves the damage as it is.
    d.push_factor = 4096;
    cause_damage(target, &d, &c);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].damage, 0);
    EXPECT_EQ(hits[0].push, 0);
    EXPECT_EQ(hits[1].damage, 30000);
    EXPECT_EQ(hits[1].push, 256);
}

TEST_F(ExplosionsTest, TheFrontHitsEachObjectWhenItPassesAndThenEnds)
{
    add(3, 5000, 5000);     // distance 0
    add(3, 5100, 5000);     // 100
    add(3, 5300, 5000);     // 300
    damage_definition d = area(_damage_spreading_explosion, 320, 64);
    damage_context c = context_at(5000, 5000);
    cause_damage(NONE, &d, &c);
    EXPECT_TRUE(hits.empty()) << "an explosion does no damage when made";
    EXPECT_EQ(get_explosion_array()->count, 1);

    // The front moves 64 units a tick. The object at 100 is passed when the front goes from 64 to
    // 128, the one at 300 only by the last step, from 256 to 320.
    const size_t expected_after[] = {1, 2, 2, 2, 3};   // fronts 64, 128, 192, 256, 320
    for (size_t tick = 0; tick < 5; ++tick) {
        update_explosions();
        EXPECT_EQ(hits.size(), expected_after[tick]) << "tick " << tick;
    }
    EXPECT_EQ(get_explosion_array()->count, 0) << "the explosion ends when its front reaches its radius";
    EXPECT_EQ(hits[0].falloff, 256);
    EXPECT_EQ(hits[1].falloff, damage_falloff(100, 320));
    EXPECT_EQ(hits[2].falloff, damage_falloff(300, 320));
}

TEST_F(ExplosionsTest, SpecialFrontsAndRadii)
{
    add(3, 5000, 5000);
    damage_context c = context_at(5000, 5000);
    // The object stands at distance 0 and a resting front is at 0 too, so the front must move
    // before it hits even what is at the centre.
    damage_definition still = area(_damage_spreading_explosion, 512, 0);
    cause_damage(NONE, &still, &c);
    for (int tick = 0; tick < 50; ++tick)
        update_explosions();
    EXPECT_TRUE(hits.empty()) << "a front that does not move never hits";
    EXPECT_EQ(get_explosion_array()->count, 1) << "and never ends by itself";

    dispose_explosions();
    // Starting again empties the array, so the next explosion gets slot 0, which the checks below
    // read.
    initialize_explosions_for_new_map();
    damage_definition point = area(_damage_spreading_explosion, 0, 64);
    cause_damage(NONE, &point, &c);
    EXPECT_EQ(get_explosion_data(0)->count, 0) << "a radius of 0 collects nothing";
    update_explosions();
    EXPECT_EQ(get_explosion_array()->count, 0);
    EXPECT_TRUE(hits.empty());
}

TEST_F(ExplosionsTest, AnObjectGoneBeforeTheFrontIsSkipped)
{
    const int16 gone = add(3, 5200, 5000);
    damage_definition d = area(_damage_spreading_explosion, 512, 64);
    damage_context c = context_at(5000, 5000);
    cause_damage(NONE, &d, &c);
    // The object was listed when the explosion was made, so it has to be looked up again at the
    // moment of the hit. Its turn, at distance 200, comes with the fourth step, and eight steps
    // bring the front to its full 512.
    objects[size_t(gone)].gone = true;
    for (int tick = 0; tick < 8; ++tick)
        update_explosions();
    EXPECT_TRUE(hits.empty());
}

TEST_F(ExplosionsTest, AHandlerEndingItsExplosionStopsItsStep)
{
    add(3, 5000, 5000);
    add(3, 5001, 5000);
    damage_definition d = area(_damage_spreading_explosion, 512, 64);
    damage_context c = context_at(5000, 5000);
    cause_damage(NONE, &d, &c);
    // Slot 0 is the explosion just made. Both objects lie within the first step's 64 units, so
    // going on after the first hit would reach the second through a record that has been deleted.
    delete_explosion_on_hit = 0;
    update_explosions();
    EXPECT_EQ(hits.size(), 1u);
    EXPECT_EQ(get_explosion_array()->count, 0);
}

TEST_F(ExplosionsTest, TheEightyNinthCandidateTakesAPlaceOnlyWhenPreferred)
{
    const struct {
        uint32 last_flags;
        bool first_preferred;
        bool taken;
        // The place in the hit list that the late candidate takes. A preferred one pushes out the
        // first entry that is not preferred, so a preferred entry in place 0 moves the loss to
        // place 1.
        int16 replaced;
    } cases[] = {
        {0, false, false, NONE},
        {_damage_target_preferred, false, true, 0},
        {_damage_target_preferred, true, true, 1},
    };
    for (const auto &k : cases) {
        dispose_explosions();
        initialize_explosions_for_new_map();
        objects.clear();
        // Must go together with objects.clear(), because the old heads would name objects that no
        // longer exist.
        heads.assign(heads.size(), int16(NONE));
        add(3, 5000, 5000, k.first_preferred ? uint32(_damage_target_preferred) : 0u);
        // With the first object this fills the list exactly. All of them, and the late one at
        // 5100, share one cell, so the late one is found last.
        for (int i = 1; i < maximum_explosion_hits; ++i)
            add(3, 5000 + i, 5000);
        const int16 last = add(3, 5100, 5000, k.last_flags);
        damage_definition d = area(_damage_spreading_explosion, 1024, 64);
        damage_context c = context_at(5000, 5000);
        cause_damage(NONE, &d, &c);
        const explosion_data *e = get_explosion_data(0);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->count, maximum_explosion_hits);
        bool found = false;
        for (int i = 0; i < e->count; ++i)
            found |= e->hits[i].object == last;
        EXPECT_EQ(found, k.taken);
        if (k.replaced != NONE) {
            EXPECT_EQ(e->hits[k.replaced].object, last);
        }
    }
}

TEST_F(ExplosionsTest, ASeventeenthExplosionEndsTheMostAdvancedOne)
{
    damage_context c = context_at(5000, 5000);
    for (int i = 0; i < maximum_explosions; ++i) {
        // After one step the explosion in slot 5 has its front at 50 and the others at 10. It
        // leads both in distance and as a share of its radius, 50 of 1500 against at most 10 of
        // 1000.
        damage_definition d = area(_damage_spreading_explosion, int16(1000 + 100 * i), int16(10 + (i == 5 ? 40 : 0)));
        cause_damage(NONE, &d, &c);
    }
    update_explosions();
    EXPECT_EQ(get_explosion_array()->count, maximum_explosions);
    damage_definition d = area(_damage_spreading_explosion, 2000, 10);
    cause_damage(NONE, &d, &c);
    EXPECT_EQ(get_explosion_array()->count, maximum_explosions);
    const explosion_data *replaced = get_explosion_data(5);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->front, 0) << "slot 5 held the explosion furthest along and now holds the new one";
    EXPECT_EQ(replaced->radius, 2000);
}

// Fronts that run backwards (a negative speed) have covered less than nothing: a full
// array of them still gives up its first record to a new explosion, where the start
// once waited for ever.
TEST_F(ExplosionsTest, AFullArrayOfBackwardFrontsStillTakesANewExplosion)
{
    damage_context c = context_at(5000, 5000);
    for (int i = 0; i < maximum_explosions; ++i) {
        damage_definition d = area(_damage_spreading_explosion, 1000, -20);
        cause_damage(NONE, &d, &c);
    }
    // One step takes every front from 0 to -20, so no record has a front above 0 when the new
    // explosion needs a place.
    update_explosions();
    ASSERT_LT(get_explosion_data(0)->front, 0);
    damage_definition d = area(_damage_spreading_explosion, 2000, 10);
    cause_damage(NONE, &d, &c);
    EXPECT_EQ(get_explosion_array()->count, maximum_explosions);
    EXPECT_EQ(get_explosion_data(0)->radius, 2000) << "the first record holds the new explosion";
    EXPECT_EQ(get_explosion_data(0)->front, 0);
}

} // namespace
