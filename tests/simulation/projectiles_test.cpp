// Projectiles: making them and their groups, flight to rest, detonation into area
// damage and groups, expiry, trails, the lifetime's wrap and fade records, on the
// fixture's flat 16 x 16 map with definitions added without tags.
#include "simulation_fixture.h"

#include "world/explosions.h"
#include "world/world_hooks.h"

#include <utility>
#include <vector>

using namespace simulation_test;

namespace {

// The damage hook that reads this is a lambda without captures, so the group's index has to reach
// it through a variable at file scope. It must be set before the first detonation that calls the
// hook.
int16 answered_group = NONE;

// Each test starts with empty explosions, one body definition that plain() gives to its
// projectiles, and world hooks that let area damage find the simulation's objects. Tests take a
// definition from plain(), arrow() or bomb(), launch it, and then either step it with
// updates_until_gone() or detonate it directly.
struct projectiles : simulation {
    int16 body_definition = NONE;

    // The base fixture is set up first and torn down last, so the explosions and hooks added here
    // exist only while the simulation does.
    void SetUp() override
    {
        simulation::SetUp();
        initialize_explosions_for_new_map();
        object_definition body = {};
        body.gravity = -2;
        body.elasticity = 0;
        body.vitality = 10;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        body_definition = add_definition(get_object_definitions(), four_cc("arob"), &body);
        // Area damage reaches the simulation's objects as the program wires it.
        world_hook_procedures &h = get_world_hooks();
        h.cell_first_object = get_cell_first_object;
        // Returns false and leaves the target untouched when the index names no object. The values
        // are given by position, so they must follow the order of the fields in damage_target. The
        // last one carries the link to the next object in the cell, which continues the list that
        // cell_first_object starts.
        h.get_damage_target = [](int16 object, damage_target *target) {
            const object_data *o = get_object_data(object);
            if (!o)
                return false;
            *target = {o->identifier, o->flags, o->position, o->kind, o->owner, 0, o->next_in_cell};
            return true;
        };
    }

    void TearDown() override
    {
        dispose_explosions();
        reset_world_hooks();
        simulation::TearDown();
    }

    // Builds a projectile that refers to nothing but the shared body. It is returned by value and
    // not yet added, so a test can change the fields it cares about before add_definition.
    projectile_definition plain() const
    {
        projectile_definition d = {};
        // The zeroed definition is not yet neutral: a reference is absent only when it is NONE,
        // and an index of 0 counts as a real entry, as the launch sound of the chain test shows.
        const tag none = tag(NONE);
        d.collection_tag = d.detonation_group_tag = d.trail_tag = d.object_tag = d.lightning_tag = none;
        d.expiry_tag = d.expiry_group_tag = d.artifact_tag = d.group124_tag = d.group128_tag = none;
        d.local_group_tag = none;
        for (int16 &s : d.sequences)
            s = NONE;
        d.projectile_class = NONE;
        d.damage.type = NONE;
        d.speed_factor = 256;
        d.animation_speed = 256;
        d.maximum_trails = 32767;
        d.initial_trail_chance = 65535;
        d.impact_chance = 65535;
        d.media_chance = 65535;
        d.homing_turn_rate = 546;
        d.lifetime = 150;
        // Sets sixteen consecutive int16 fields, starting at local_group, to NONE in one run. The
        // loop relies on how the structure is laid out, so moving or inserting fields there
        // changes what it clears. Indices that should hold a value are assigned after it.
        int16 *run_time = &d.local_group;
        for (int i = 0; i < 16; ++i)
            run_time[i] = NONE;
        d.object_definition = body_definition;
        return d;
    }

    // The arrow lies down where it comes to rest; a hit does not end its flight.
    int16 arrow()
    {
        projectile_definition d = plain();
        d.flags = 0x100;
        d.impact_chance = 0;
        d.damage.type = 0;
        d.damage.damage = 10;
        return add_definition(get_projectile_definitions(), four_cc("arro"), &d);
    }

    // The bomb bursts on impact into a spreading explosion.
    int16 bomb(uint16 dud_chance = 0, tag name = four_cc("bomb"), uint32 flags = 0)
    {
        projectile_definition d = plain();
        // The flags and the tag are parameters because some tests need a bomb that detonates when
        // made, or two bombs with different dud chances in one test.
        d.flags = flags;
        d.damage.type = 1;
        // With this flag the damage becomes an explosion record that takes over the radius and the
        // front speed set below, which the impact test reads back.
        d.damage.flags = _damage_spreading_explosion;
        d.damage.damage = 40;
        d.damage.radius = 768;
        d.damage.front_speed = 64;
        d.dud_chance = dud_chance;
        return add_definition(get_projectile_definitions(), name, &d);
    }

    // Launches with no source, no spawning object and no target. The result is NONE for a
    // projectile that detonates as it is made, even though it did its work, so callers that expect
    // a flight check the result first.
    static int16 launch(int16 definition, world_point3d at, int16 vx, int16 vy, int16 vz)
    {
        projectile_request r = {};
        r.definition = definition;
        r.position = at;
        r.velocity[0] = vx, r.velocity[1] = vy, r.velocity[2] = vz;
        r.damage_scale = 256;
        r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
        return new_projectile(&r);
    }

    // Walks up to high_water rather than count, because deleted objects leave gaps among the live
    // ones; get_object_data gives null for those.
    static int16 count_objects_of_kind(uint8 kind)
    {
        int16 n = 0;
        for (int16 i = 0; i < get_object_array()->high_water; ++i)
            if (const object_data *o = get_object_data(i))
                n += o->kind == kind;
        return n;
    }

    // Returns the number of the update that removed the projectile, counting from 1, or NONE if it
    // outlived the limit. Game time moves on with each update, as it would in play. The count is
    // returned as an int16, so a caller with a limit above 32767 should be expecting NONE or an
    // early end.
    static int16 updates_until_gone(int16 projectile, int32 limit)
    {
        for (int32 tick = 1; tick <= limit; ++tick) {
            update_projectiles();
            ++get_game_data()->game_time;
            if (!get_projectile_data(projectile))
                return int16(tick);
        }
        return NONE;
    }
};

} // namespace

TEST_F(projectiles, AnArrowFliesFallsAndLiesDownWhereItLands)
{
    const int16 definition = arrow();
    const int16 p = launch(definition, {4000, 4000, 200}, 20, 0, 10);
    ASSERT_NE(p, NONE);
    // The body's index is read now because the projectile's record is gone after landing, while
    // the body stays behind as an object of another kind.
    const int16 body = get_projectile_data(p)->object;
    EXPECT_EQ(get_object_data(body)->kind, _object_is_projectile);
    EXPECT_EQ(get_projectile_data(p)->lifetime, 150);

    const int16 ticks = updates_until_gone(p, 150);
    ASSERT_NE(ticks, NONE) << "the arrow lands well inside its lifetime";
    const object_data *o = get_object_data(body);
    ASSERT_NE(o, nullptr) << "its body stays on the ground";
    EXPECT_EQ(o->kind, _object_is_resting_projectile);
    // With the projectile's record gone, the resting body's owner holds the definition index, so
    // the body still tells what it was.
    EXPECT_EQ(o->owner, definition);
    EXPECT_TRUE(o->flags & _object_at_rest);
    EXPECT_EQ(o->position.z, 0);
    // At a forward velocity of 20 this asks for more than ten ticks of flight, which rules out an
    // arrow that drops where it was launched.
    EXPECT_GT(o->position.x, 4000 + 20 * 10) << "it flew forward before it fell";
    EXPECT_EQ(get_explosion_array()->count, 0);
}

TEST_F(projectiles, ABombBurstsOnImpactIntoASpreadingExplosion)
{
    const int16 p = launch(bomb(), {4000, 4000, 100}, 10, 0, 0);
    ASSERT_NE(p, NONE);
    // Read before the flight, since the record that leads to the body does not survive the
    // detonation.
    const int16 body = get_projectile_data(p)->object;
    ASSERT_NE(updates_until_gone(p, 100), NONE);
    EXPECT_EQ(get_object_data(body), nullptr) << "a detonation removes the body";
    ASSERT_EQ(get_explosion_array()->count, 1);
    // The explosions were emptied in SetUp, so the only one made is at index 0.
    const explosion_data *e = get_explosion_data(0);
    EXPECT_EQ(e->radius, 768);
    EXPECT_EQ(e->definition.front_speed, 64);
    EXPECT_EQ(e->context.point.z, 0);
    EXPECT_EQ(e->context.source_monster, NONE);
    EXPECT_EQ(e->context.reaction_group, NONE);
}

TEST_F(projectiles, TheDudChanceDecidesBetweenDetonationAndExpiry)
{
    // A dud chance of 0 never duds, whatever number is drawn; the largest always does.
    const struct {
        uint16 dud_chance;
        int16 explosions;
        tag name;
    } cases[] = {{0, 1, four_cc("bom0")}, {65535, 0, four_cc("bom1")}};
    // Each of the two chances is tried with three seeds, so a result that depended on the number
    // drawn would have a chance to show.
    for (const auto &c : cases) {
        const int16 definition = bomb(c.dud_chance, c.name);
        for (uint32 seed : {1u, 7u, 12345u}) {
            // Emptied every round, so the count afterwards is that of this one detonation: 1 for a
            // burst, 0 for a dud.
            dispose_explosions();
            initialize_explosions_for_new_map();
            seed_game_random(seed);
            const int16 p = launch(definition, {4000, 4000, 0}, 0, 0, 0);
            ASSERT_NE(p, NONE);
            // Detonated by a direct call with no object hit, so flight and ground contact play no
            // part. The record goes in both outcomes; only the explosion tells them apart.
            detonate_projectile(nullptr, 0, p, NONE, false);
            EXPECT_EQ(get_projectile_data(p), nullptr);
            EXPECT_EQ(get_explosion_array()->count, c.explosions) << "dud chance " << c.dud_chance << " seed " << seed;
        }
    }
}

// The lifetime is counted down before it is tested, so 0 wraps to 65535 on the first update and
// reaches 0 again on update 65536. The projectile is therefore still there after 65535 updates and
// gone after one more.
TEST_F(projectiles, ALifetimeOfZeroLastsThroughTheWholeCounter)
{
    projectile_definition d = plain();
    d.lifetime = 0;
    const int16 definition = add_definition(get_projectile_definitions(), four_cc("slow"), &d);
    const int16 p = launch(definition, {4000, 4000, 0}, 0, 0, 0);
    ASSERT_NE(p, NONE);
    // A body at rest keeps contact with the ground from ending the projectile, so the lifetime
    // alone decides.
    get_object_data(get_projectile_data(p)->object)->flags |= _object_at_rest;
    EXPECT_EQ(updates_until_gone(p, 65535), NONE);
    EXPECT_EQ(updates_until_gone(p, 1), 1);
}

TEST_F(projectiles, InstantProjectilesLeaveNoRecord)
{
    const int16 definition = bomb(0, four_cc("inst"), 0x80000000u);
    // NONE is the expected answer here and not a failure: by the time new_projectile returns, the
    // record and body are already gone, and only the explosion remains.
    EXPECT_EQ(launch(definition, {4000, 4000, 0}, 0, 0, 0), NONE);
    EXPECT_EQ(get_projectile_array()->count, 0);
    EXPECT_EQ(count_objects_of_kind(_object_is_projectile), 0);
    EXPECT_EQ(get_explosion_array()->count, 1) << "it detonated when made";
}

TEST_F(projectiles, ATrailFollowsEverySecondTickUpToItsMaximum)
{
    projectile_definition spark = plain();
    spark.lifetime = 1000;
    const int16 spark_definition = add_definition(get_projectile_definitions(), four_cc("sprk"), &spark);
    projectile_definition d = plain();
    d.trail = spark_definition;
    // An interval of 0 still skips a tick: the trails come on updates 2, 4 and 6, and the maximum
    // of 3 then holds the count, which gives 0, 1, 1, 2, 2, 3 and then 3 to the end.
    d.trail_interval = 0;
    d.maximum_trails = 3;
    d.lifetime = 1000;
    const int16 definition = add_definition(get_projectile_definitions(), four_cc("trld"), &d);
    // Starting 3000 up leaves the projectile in the air for all ten updates. The loop reads its
    // record without a null check, so it must not land or expire before then.
    const int16 p = launch(definition, {4000, 4000, 3000}, 0, 0, 0);
    ASSERT_NE(p, NONE);
    std::vector<int16> trails;
    for (int tick = 0; tick < 10; ++tick) {
        update_projectiles();
        trails.push_back(get_projectile_data(p)->trails_made);
    }
    EXPECT_EQ(trails, (std::vector<int16>{0, 1, 1, 2, 2, 3, 3, 3, 3, 3}));
}

TEST_F(projectiles, AGroupMakesItsEntriesAndAnEmptyEntryDrawsNothing)
{
    projectile_definition spark = plain();
    const int16 spark_definition = add_definition(get_projectile_definitions(), four_cc("sprk"), &spark);
    projectile_group_definition g = {};
    g.entry_count = 2;
    g.mesh_effect = g.sound = g.local_group = NONE;
    g.entries[0].projectile = spark_definition;
    g.entries[0].count = 0;
    g.entries[1].projectile = spark_definition;
    g.entries[1].count = 3;
    g.entries[1].chance = 65535;
    g.entries[1].flags = 2;
    const int16 group = add_definition(get_projectile_group_definitions(), four_cc("grp0"), &g);

    projectile_group_request r = {};
    r.group = group;
    r.color_object = r.spawn_object = r.source_monster = NONE;
    r.point = {4000, 4000, 500};
    r.push_length = 16;
    // With both entries empty nothing is drawn.
    get_projectile_group_definition(group)->entries[1].count = 0;
    // Any draw from the game's random numbers would change the seed, so an equal seed before and
    // after shows that empty entries consume none. An extra draw would shift every later random
    // result.
    const uint32 seed = game_random_seed();
    new_projectile_group(&r);
    EXPECT_EQ(game_random_seed(), seed);
    EXPECT_EQ(get_projectile_array()->count, 0);

    // The stored definition is edited in place, so the same request now asks for three
    // projectiles.
    get_projectile_group_definition(group)->entries[1].count = 3;
    new_projectile_group(&r);
    EXPECT_EQ(get_projectile_array()->count, 3);
    for (int16 i = 0; i < get_projectile_array()->high_water; ++i) {
        if (const projectile_data *p = get_projectile_data(i)) {
            EXPECT_EQ(get_object_data(p->object)->position.z, 0) << "entry flag 2 puts it on the ground";
        }
    }

    // A group larger than the room left fills the array and stops there: once it is
    // full, no more is drawn, for this group or the next.
    get_projectile_group_definition(group)->entries[1].count = maximum_projectiles;
    // Three places are already taken, so a request for maximum_projectiles cannot be met in full
    // and the last three are not made.
    new_projectile_group(&r);
    EXPECT_EQ(get_projectile_array()->count, maximum_projectiles);
    const uint32 full_seed = game_random_seed();
    new_projectile_group(&r);
    EXPECT_EQ(game_random_seed(), full_seed);
    EXPECT_EQ(get_projectile_array()->count, maximum_projectiles);
}

// Filled by a hook without captures, hence at file scope. It outlives a test, so it is cleared
// before each use.
std::vector<std::pair<int16, world_point3d>> shock_waves;

TEST_F(projectiles, AGroupStartsItsShockWaveAtTheSpawnObjectUnlessQuiet)
{
    simulation_world_hooks &w = get_simulation_world_hooks();
    // Only one tag resolves, to index 5; any other gives NONE, which stands for a mesh effect that
    // the data lacks.
    w.load_mesh_effect = [](tag t) { return t == four_cc("shok") ? int16(5) : int16(NONE); };
    w.new_mesh_effect = [](int16 definition, const world_point3d *at) { shock_waves.emplace_back(definition, *at); };
    shock_waves.clear();
    // Loading resolves the mesh effect; one the data lacks leaves the group without.
    projectile_group_definition g = {};
    g.mesh_effect_tag = four_cc("shok");
    g.sound_tag = g.local_group_tag = tag(NONE);
    ASSERT_TRUE(postprocess_projectile_group_definition(nullptr, 0, 0, &g));
    EXPECT_EQ(g.mesh_effect, 5);
    // Copied after g was resolved, so mesh_effect already holds 5. Getting NONE afterwards proves
    // that postprocessing overwrites an old index instead of leaving it.
    projectile_group_definition missing = g;
    missing.mesh_effect_tag = four_cc("gone");
    ASSERT_TRUE(postprocess_projectile_group_definition(nullptr, 0, 0, &missing));
    EXPECT_EQ(missing.mesh_effect, NONE);
    projectile_group_definition none = g;
    none.mesh_effect_tag = tag(NONE);
    ASSERT_TRUE(postprocess_projectile_group_definition(nullptr, 0, 0, &none));
    EXPECT_EQ(none.mesh_effect, NONE);

    g.sound = NONE;
    const int16 group = add_definition(get_projectile_group_definitions(), four_cc("grp0"), &g);
    projectile_definition d = plain();
    // The spawn object stands at 4200, 3900 while the requests below name the point 1000, 1000, so
    // the position recorded shows which of the two the shock wave used.
    const int16 body = get_projectile_data(launch(add_definition(get_projectile_definitions(), four_cc("shot"), &d),
                                                  {4200, 3900, 40}, 0, 0, 0))
                           ->object;
    // The wave needs both a spawn object and a request that is not quiet. Without a spawn object
    // there is none, even though the request has a point.
    const struct {
        uint32 flags;
        int16 spawn;
        size_t waves;
    } cases[] = {{0, body, 1}, {_group_request_quiet, body, 0}, {0, int16(NONE), 0}};
    for (const auto &c : cases) {
        shock_waves.clear();
        projectile_group_request r = {};
        r.flags = c.flags;
        r.group = group;
        r.color_object = r.source_monster = NONE;
        r.spawn_object = c.spawn;
        r.point = {1000, 1000, 0};
        new_projectile_group(&r);
        ASSERT_EQ(shock_waves.size(), c.waves) << c.flags << " " << c.spawn;
        if (c.waves) {
            EXPECT_EQ(shock_waves[0].first, 5);
            EXPECT_EQ(shock_waves[0].second.x, 4200);
            EXPECT_EQ(shock_waves[0].second.y, 3900);
        }
    }
}

TEST_F(projectiles, ADetonationWhoseHitObjectIsGoneSpawnsItsGroupAtTheBody)
{
    projectile_definition spark = plain();
    const int16 spark_definition = add_definition(get_projectile_definitions(), four_cc("sprk"), &spark);
    projectile_group_definition g = {};
    g.entry_count = 1;
    g.mesh_effect = g.sound = g.local_group = NONE;
    g.entries[0].projectile = spark_definition;
    g.entries[0].count = 1;
    g.entries[0].chance = 65535;
    g.entries[0].flags = 1;
    const int16 group = add_definition(get_projectile_group_definitions(), four_cc("grp0"), &g);
    answered_group = group;
    projectile_definition d = plain();
    d.detonation_group = group;
    d.damage.type = 0;
    d.damage.damage = 5;
    const int16 definition = add_definition(get_projectile_definitions(), four_cc("shot"), &d);
    // Every hit answers with the group, as a unit's reaction would.
    get_world_hooks().damage_projectile_object = [](const damage_definition *, damage_context *c, int16) {
        c->reaction_group = answered_group;
        c->flags |= 0x1;
    };

    // The first round leaves the hit object in place and expects the spark at its x of 6000. The
    // second deletes it before the detonation and expects the spark at the detonating body's x of
    // 4000.
    for (bool gone : {false, true}) {
        const int16 target = launch(definition, {6000, 4000, 0}, 0, 0, 0);
        const int16 target_body = get_projectile_data(target)->object;
        // Bodies without a collection are hidden, and hidden objects are never hit.
        get_object_data(target_body)->flags = (get_object_data(target_body)->flags | _object_at_rest) & ~_object_hidden;
        const int16 p = launch(definition, {4000, 4000, 0}, 0, 0, 0);
        if (gone)
            delete_object(target_body);
        const int16 before = get_projectile_array()->high_water;
        // In the second round target_body is an index whose object no longer exists, which is the
        // case under test: it must be looked up and found missing, not followed.
        detonate_projectile(nullptr, 0, p, target_body, false);
        const projectile_data *made = nullptr;
        // The spark is recognised by its definition, because the target is a projectile too and
        // may still be in the array.
        for (int16 i = 0; i < get_projectile_array()->high_water; ++i)
            if (const projectile_data *q = get_projectile_data(i); q && q->definition == spark_definition)
                made = q;
        ASSERT_NE(made, nullptr) << "gone " << gone << " before " << before;
        EXPECT_EQ(get_object_data(made->object)->position.x, gone ? 4000 : 6000) << "gone " << gone;
        // Clears the records of this round, so that the next one cannot mistake the earlier spark
        // for its own.
        for (int16 i = 0; i < get_projectile_array()->high_water; ++i)
            if (get_projectile_data(i))
                delete_datum(get_projectile_array(), i);
    }
}

TEST_F(projectiles, AFadeRecordEndsWithItsTransferAndTakesTheObject)
{
    projectile_definition d = plain();
    const int16 definition = add_definition(get_projectile_definitions(), four_cc("fade"), &d);
    const int16 p = launch(definition, {4000, 4000, 0}, 0, 0, 0);
    // The fade works on a copy, so the projectile keeps its own body and the deletion checked at
    // the end concerns the copy alone.
    const int16 object = duplicate_object(get_projectile_data(p)->object);
    get_object_data(object)->flags &= ~_object_hidden;   // hidden objects do not animate
    const int16 fade = fade_object(1, object, 0, 4);
    ASSERT_NE(fade, NONE);
    EXPECT_EQ(get_object_data(object)->kind, _object_is_fading_copy);
    EXPECT_EQ(get_object_data(object)->transfer_mode, 1);
    int ticks = 0;
    // The bound of 20 ends the loop if the record never goes away; the exact count is checked
    // below.
    while (get_projectile_data(fade) && ticks < 20) {
        update_projectiles();
        ++ticks;
    }
    // A last argument of 4 gives five updates: the record is removed on the update after the
    // transfer's fourth.
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(get_object_data(object), nullptr);
}

namespace {
// Counts projectiles made through their launch sounds, since these projectiles leave no record to
// count afterwards.
int32 chain_launches = 0;
} // namespace

// Projectiles that detonate as they are made, into a group of themselves: each level
// of the chain detonates the one below it as deep as groups nest. A chain that feeds
// itself stops once it has drawn for as many projectiles as the array holds, which a
// chain of a few projectiles a level never reaches; the chain that follows draws afresh.
TEST_F(projectiles, AChainOfDetonationsIntoGroupsDrawsForNoMoreThanTheArrayHolds)
{
    get_simulation_hooks().play_object_sound = [](int16, int16) { ++chain_launches; };
    // Eight levels of four would draw 4 + 16 + ... + 65,536 = 87,380, so the first case is cut at
    // the array's size. The second sums to 510 and the third to 3 x 300 = 900, both below the
    // limit. They run after the capped case, so a count carried over from it would show as too few
    // launches.
    const struct {
        const char *name;
        int16 count, entries;
        bool into_itself;
        int32 launches;
    } cases[] = {
        {"four a level, eight levels deep (87,380 unbounded)", 4, 1, true, maximum_projectiles},
        {"two a level, eight levels deep", 2, 1, true, 2 + 4 + 8 + 16 + 32 + 64 + 128 + 256},
        {"three entries of 300 alone", 300, 3, false, 900},
    };
    for (const auto &c : cases) {
        projectile_definition d = plain();
        d.flags = 0x80000000u;   // detonates when made
        d.launch_sound = 0;      // counts each projectile made
        const int16 definition = add_definition(get_projectile_definitions(), four_cc("chai"), &d);
        projectile_group_definition g = {};
        g.entry_count = c.entries;
        g.mesh_effect = g.sound = g.local_group = NONE;
        for (int16 e = 0; e < c.entries; ++e) {
            g.entries[e].projectile = definition;
            g.entries[e].count = c.count;
            g.entries[e].chance = 65535;
        }
        const int16 group = add_definition(get_projectile_group_definitions(), four_cc("chgr"), &g);
        // Definition and group refer to each other, so one link can only be closed once both have
        // been added and their indices are known.
        get_projectile_definition(definition)->detonation_group = c.into_itself ? group : int16(NONE);

        projectile_group_request r = {};
        r.group = group;
        r.color_object = r.spawn_object = r.source_monster = NONE;
        r.point = {4000, 4000, 500};
        chain_launches = 0;
        new_projectile_group(&r);
        EXPECT_EQ(chain_launches, c.launches) << c.name;
        // Each projectile frees its place as it detonates, so the array ends empty even in the
        // capped case. The limit therefore counts projectiles drawn over the whole chain, not
        // places in use.
        EXPECT_EQ(get_projectile_array()->count, 0) << c.name;
        EXPECT_EQ(count_objects_of_kind(_object_is_projectile), 0) << c.name;
    }
}
