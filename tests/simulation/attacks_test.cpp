// Attacks between an archer and a swordsman of a small world: the choice of an attack
// by range, the aims (pinned, so that every build aims alike), hold-back, a swing
// broken off before and after its blow, friends and objects in the line of fire, the
// blast check, skill and spread, and the alliance an attack on an ally ends.
#include "fighting_fixture.h"

#include "simulation/monster_damage.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/path.h"
#include "simulation/unit_definitions.h"

using namespace simulation_test;

namespace {

std::vector<int16> *sounds_played = nullptr;

struct attacks : fighting {
    int16 soldier = NONE, bowman = NONE;
    int16 blow = NONE, arrow = NONE;
    int16 sword = NONE, bow = NONE;
    std::vector<int16> played;

    void SetUp() override
    {
        fighting::SetUp();
        soldier = add_kind(0);
        bowman = add_kind(2);
        blow = add_projectile(_projectile_instant);
        arrow = add_projectile(0);
        sword = add_attack(soldier, blow, 0, 300);
        bow = add_attack(bowman, arrow, 1024, 6144, 120);
        sounds_played = &played;
        get_simulation_hooks().play_object_sound = [](int16 sound, int16) { sounds_played->push_back(sound); };
    }

    void TearDown() override
    {
        sounds_played = nullptr;
        fighting::TearDown();
    }

    // A body with the extents of the sample units: the line of fire meets it.
    void stand_tall(int16 m)
    {
        body(m)->radius = 64;
        body(m)->bottom = 0;
        body(m)->top = 180;
    }
};

} // namespace

TEST_F(attacks, EachKindChoosesItsAttackByRange)
{
    const int16 archer = place(bowman, 0, 1000, 4000);
    const int16 swordsman = place(soldier, 0, 1000, 5000);
    const int16 enemy = place(soldier, 1, 1200, 4500);
    forget_targets();
    target(archer, enemy);
    target(swordsman, enemy);
    const struct {
        int32 x, y;
        int16 archer_now, archer_for_range, sword_now;
    } cases[] = {
        {1200, 4200, -1, 0, -1},   // too close to shoot, the bow is still its weapon
        {3000, 4000, 0, 0, -1},
        {1100, 5000, -1, 0, 0},    // beside the swordsman
        {8000, 4000, -1, 0, -1},   // beyond the bow
    };
    for (const auto &c : cases) {
        body(enemy)->position = {c.x, c.y, 0};
        EXPECT_EQ(choose_monster_attack(archer, _choose_usable_now), c.archer_now) << c.x;
        EXPECT_EQ(choose_monster_attack(archer, _choose_for_range), c.archer_for_range) << c.x;
        EXPECT_EQ(choose_monster_attack(swordsman, _choose_usable_now), c.sword_now) << c.x;
    }
    // Ammunition, energy and a carried object are asked for before the range.
    monster_definition *d = definition_of_kind(bowman);
    d->attacks[bow].flags |= _attack_uses_ammunition;
    monster(archer)->ammunition = 0;
    body(enemy)->position = {3000, 4000, 0};
    EXPECT_EQ(choose_monster_attack(archer, _choose_usable_now), -1);
    monster(archer)->ammunition = 1;
    d->attacks[bow].energy_cost = 10;
    monster(archer)->energy = 9;
    EXPECT_EQ(choose_monster_attack(archer, _choose_usable_now), -1);
    monster(archer)->energy = 10;
    EXPECT_EQ(choose_monster_attack(archer, _choose_usable_now), 0);
}

TEST_F(attacks, AimsArePinned)
{
    // Flights and elevations every machine must agree on: low and high arcs, up and
    // down hill, and a shot out of reach (half way up, the point pulled back).
    const struct {
        int32 distance, height;
        bool high;
        bool reached;
        int16 flight;
        angle elevation;
    } cases[] = {
        {4000, 0, false, true, 34, 3072},
        {4000, 0, true, true, 114, 13312},
        {2000, 500, false, true, 18, 4096},
        {2000, -800, false, true, 17, 62976},
        {9000, 0, false, false, 0, 8192},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.distance * 10 + c.height);
        const world_point3d origin = {1000, 1000, 100};
        world_point3d target = {1000 + c.distance, 1000, 100 + c.height};
        int16 flight = -1;
        angle elevation = 0;
        EXPECT_EQ(aim_projectile(arrow, &origin, &target, 120, &flight, &elevation, c.high), c.reached);
        EXPECT_EQ(flight, c.flight);
        EXPECT_EQ(elevation, c.elevation);
        if (c.reached) {
            // The flight covers the distance at the speed along that elevation.
            const int32 covered = (120 * angle_cosine(elevation) >> 14) * flight;
            EXPECT_NEAR(covered, c.distance, 240);   // a tick's flight lost to truncation
        } else {
            // Pulled back to the reach of 120 at 45 degrees against gravity 2: 7200.
            EXPECT_NEAR(target.x - origin.x, 7200, 80);
        }
    }
    // Without gravity the aim is straight at the point.
    const int16 bolt = add_projectile(0, 0);
    const world_point3d origin = {0, 0, 0};
    world_point3d target = {3000, 0, 0};
    int16 flight = 0;
    angle elevation = 1;
    EXPECT_TRUE(aim_projectile(bolt, &origin, &target, 100, &flight, &elevation, false));
    EXPECT_EQ(flight, 30);
    EXPECT_EQ(elevation, 0);
}

TEST_F(attacks, ALobFindsItsSpeedOrGivesUp)
{
    const world_point3d origin = {0, 0, 0};
    const world_point3d target = {3000, 0, 0};
    const struct {
        int32 speed;
        angle elevation;
        bool able;
    } cases[] = {
        {120, 8192, true},    // 45 degrees: sqrt (3000 x 2) ~ 77 is enough
        {60, 8192, false},    // too slow
        {1000, 8192, false},  // more than ten times what it needs
        {120, 0, false},      // a level throw never comes down on a level target
    };
    for (const auto &c : cases) {
        int32 speed = c.speed;
        int16 flight = 0;
        EXPECT_EQ(aim_lob(arrow, &origin, &target, &speed, &flight, c.elevation), c.able) << c.speed;
        if (c.able) {
            EXPECT_NEAR(speed, 77, 2);
            EXPECT_NEAR(flight, 54, 2);
        }
    }
    // A body that falls upward never comes down on its target: refused, with speed
    // and flight untouched.
    object_definition *body = get_object_definition(get_projectile_definition(arrow)->object_definition);
    const int16 gravity = body->gravity;
    body->gravity = 2;
    int32 speed = 120;
    int16 flight = 7;
    EXPECT_FALSE(aim_lob(arrow, &origin, &target, &speed, &flight, 8192));
    EXPECT_EQ(speed, 120);
    EXPECT_EQ(flight, 7);
    body->gravity = gravity;
}

TEST_F(attacks, HoldBackDecidesWhetherTheBlowLeaves)
{
    const int16 swordsman = place(soldier, 0, 1000, 1000);
    monster_definition *d = definition_of_kind(soldier);
    d->attacks[sword].flags |= _attack_needs_no_target;
    const struct {
        uint16 hold_back;
        int expected;
    } cases[] = {{0, 20}, {65535, 0}};
    for (const auto &c : cases) {
        d->attacks[sword].hold_back = c.hold_back;
        int released = 0;
        for (int i = 0; i < 20; ++i) {
            monster(swordsman)->flags &= ~uint32(_monster_attack_flag_2000);
            perform_monster_attack(swordsman, sword, _attack_release);
            released += (monster(swordsman)->flags & _monster_attack_flag_2000) != 0;
        }
        EXPECT_EQ(released, c.expected) << c.hold_back;
    }
}

TEST_F(attacks, ASwingBrokenOffLetsAWildBlowGoOnlyIfNoneLeftYet)
{
    const int16 swordsman = place(soldier, 0, 1000, 1000);
    const int16 enemy = place(soldier, 1, 1200, 1000);
    forget_targets();
    target(swordsman, enemy);
    definition_of_kind(soldier)->attacks[sword].flags |= _attack_uses_ammunition;
    monster(swordsman)->ammunition = 3;
    set_monster_action(swordsman, _action_attacking, sword);
    monster(swordsman)->attack_repeats = 2;
    break_off_monster_attack(swordsman);
    EXPECT_EQ(monster(swordsman)->ammunition, 2);
    EXPECT_TRUE(monster(swordsman)->flags & _monster_attack_flag_2000);
    EXPECT_EQ(monster(swordsman)->attack_repeats, 0);
    // The blow has left: a second break-off draws nothing and spends nothing.
    const uint32 seed = game_random_seed();
    break_off_monster_attack(swordsman);
    EXPECT_EQ(monster(swordsman)->ammunition, 2);
    EXPECT_EQ(game_random_seed(), seed);
}

TEST_F(attacks, AnArcherHoldsFireForFriendsInTheLine)
{
    const int16 archer = place(bowman, 0, 1000, 4000);
    const int16 enemy = place(soldier, 1, 5000, 4000);
    const int16 friend_in_line = place(soldier, 0, 2000, 4000);
    for (int16 m : {archer, enemy, friend_in_line})
        stand_tall(m);
    definition_of_kind(bowman)->sound_kinds[0] = 9;
    definition_of_kind(bowman)->sounds[0] = 77;
    const struct {
        const char *name;
        bool friend_moves;
        bool sidesteps, shouts;
    } cases[] = {{"standing friend", false, true, false}, {"moving friend", true, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        forget_targets();
        played.clear();
        set_monster_action(archer, _action_standing_ready, 0);
        set_monster_action(friend_in_line, c.friend_moves ? _action_moving : _action_idle, 0);
        target(archer, enemy);
        EXPECT_FALSE(perform_monster_attack(archer, bow, _attack_decide));
        EXPECT_NE(monster(archer)->action, _action_aiming);
        EXPECT_EQ(bool(monster(archer)->flags & _monster_attack_flag_20000), c.sidesteps);
        EXPECT_EQ(played.size() == 1 && played[0] == 77, c.shouts);
    }
    // With the friend out of the way, the archer aims.
    body(friend_in_line)->position.y = 6000;
    forget_targets();
    set_monster_action(archer, _action_standing_ready, 0);
    target(archer, enemy);
    EXPECT_TRUE(perform_monster_attack(archer, bow, _attack_decide));
    EXPECT_EQ(monster(archer)->action, _action_aiming);
    EXPECT_EQ(monster(archer)->action_parameter, bow);
    // Aimed at three quarters of the target's height: a tick longer than at its feet.
    EXPECT_EQ(monster(archer)->attack_state0, 35);
}

TEST_F(attacks, AnAttackOnAnAlliesUnitEndsThatTeamsAlliance)
{
    get_game_data()->options |= 0x2000;
    const int16 archer = place(bowman, 0, 1000, 4000);
    const int16 ally = place(soldier, 1, 4000, 4000);
    const struct {
        const char *name;
        bool beneficial;
        uint32 difficulty_steps;   // option bits 18-19: the level above 2
        bool still_allied;
    } cases[] = {{"an arrow", false, 1, false},
                 {"a blessing at difficulty 3", true, 1, true},
                 {"a blessing at difficulty 2", true, 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        set_team_alliance(0, 1, true);
        set_team_alliance(1, 0, true);
        get_game_data()->options = (get_game_data()->options & ~uint32(0xC0000)) | (c.difficulty_steps << 18);
        monster_attack &a = definition_of_kind(bowman)->attacks[bow];
        a.flags = c.beneficial ? uint16(_attack_special_ability) : uint16(0);
        a.marked = c.beneficial ? 1 : 0;
        // Allies are friends: the target is given as an order would give it.
        monster_data *m = monster(archer);
        m->target = ally;
        m->flags |= _monster_has_target | _monster_pursuing;
        set_monster_action(archer, _action_standing_ready, 0);
        EXPECT_TRUE(perform_monster_attack(archer, bow, _attack_decide));
        EXPECT_EQ(teams_are_allied(1, 0), c.still_allied);
        EXPECT_TRUE(teams_are_allied(0, 1));
    }
}

TEST_F(attacks, SkillCancelsSpread)
{
    const int16 archer = place(bowman, 0, 1000, 1000);
    monster_attack &a = definition_of_kind(bowman)->attacks[bow];
    a.flags = _attack_needs_no_target;
    a.velocity_spread = 50;
    a.spread_saved_per_skill = 10;
    // Spread draws three numbers more at the release: count the draws.
    auto draws_at_release = [&](int8 experience) {
        monster(archer)->experience = experience;
        monster(archer)->flags &= ~uint32(_monster_attack_flag_2000);
        seed_game_random(99);
        perform_monster_attack(archer, bow, _attack_release);
        const uint32 after = game_random_seed();
        seed_game_random(99);
        int n = 0;
        while (game_random_seed() != after && n < 20) {
            game_random();
            ++n;
        }
        return n;
    };
    EXPECT_EQ(monster_skill_level(archer), 0);
    const int spread = draws_at_release(0);
    const int veteran = draws_at_release(5);
    EXPECT_EQ(monster_skill_level(archer), 5);
    EXPECT_EQ(spread - veteran, 3);
    monster(archer)->experience = 60;
    EXPECT_EQ(monster_skill_level(archer), 5);

    // Skill that widens the spread (a negative saving) past what 32 bits hold times a
    // draw: the release goes as usual, its product taken in 64 bits.
    a.velocity_spread = 32767;
    a.spread_saved_per_skill = -32768;
    EXPECT_EQ(draws_at_release(5), spread);
}

TEST_F(attacks, ASwordsmanChasesItsTargetAndStrikesWhenInReach)
{
    definition_of_kind(soldier)->flags |= 0x1;   // glides: moves every tick without frames
    const int16 swordsman = place(soldier, 0, 2000, 4000);
    const int16 enemy = place(soldier, 1, 4000, 4000);
    forget_targets();
    target(swordsman, enemy);
    bool struck = false;
    for (int32 tick = 0; tick < 600 && !struck; ++tick) {
        get_game_data()->game_time = uint32(tick);
        update_monsters();
        struck = monster(swordsman)->action == _action_aiming || monster(swordsman)->action == _action_attacking;
    }
    EXPECT_TRUE(struck);
    world_point2d a = {body(swordsman)->position.x, body(swordsman)->position.y};
    world_point2d b = {body(enemy)->position.x, body(enemy)->position.y};
    EXPECT_LE(world_distance2d(&a, &b), 300 + 64);
}

// A bowman whose target stands inside its minimum range walks off to where it can
// shoot, and shoots. It has first been given many routes, each dropped by a change of
// action: every dropped route must go back to the path array, or the array fills and
// the bowman, given no route out, stands ready beside its target for ever.
TEST_F(attacks, ABowmanTooCloseToItsTargetBacksOffAndShootsAfterManyDroppedRoutes)
{
    // A bowman of the class that does not keep its distance by itself: only the bow's
    // minimum range sends it back. It glides: it moves every tick, without frames.
    const int16 shooter = add_kind(0, 0x1);
    add_attack(shooter, arrow, 1024, 6144, 120);
    const int16 post = add_kind(0);   // a target that neither moves nor strikes
    definition_of_kind(post)->speed = 0;
    const int16 archer = place(shooter, 0, 6000, 6000);
    const int16 enemy = place(post, 1, 6500, 6000);
    forget_targets();
    monster(enemy)->speed = 0;
    for (int32 i = 0; i < 500; ++i) {
        path_request request = {};
        request.start = {body(archer)->position.x, body(archer)->position.y};
        request.goal = {request.start.x + 100, request.start.y};   // the same cell: no search
        monster(archer)->path = new_path(archer, &request);
        ASSERT_NE(monster(archer)->path, NONE) << "the path array filled after " << i << " dropped routes";
        set_monster_action(archer, _action_idle, 0);
        EXPECT_EQ(monster(archer)->path, NONE);
    }
    target(archer, enemy);
    const world_point2d at = {body(enemy)->position.x, body(enemy)->position.y};
    int32 farthest = 0;
    bool shot = false;
    for (int32 tick = 0; tick < 900 && !shot; ++tick) {
        get_game_data()->game_time = uint32(tick);
        update_monsters();
        const world_point2d here = {body(archer)->position.x, body(archer)->position.y};
        farthest = max_of(farthest, world_distance2d(&here, &at));
        shot = monster(archer)->action == _action_aiming || monster(archer)->action == _action_attacking;
    }
    EXPECT_GE(farthest, 1024) << "the bowman never backed off beyond its minimum range";
    EXPECT_TRUE(shot) << "the bowman never shot";
}

int16 shooter_to_kill = NONE;

TEST_F(attacks, AShooterKilledByItsOwnReleaseIsNotTouchedAfterwards)
{
    // The pot's launch ends the shooter (as a blast at the muzzle would: this small world
    // has no ground for an area search), between the projectile's making and the
    // spending of ammunition and energy.
    const int16 pot = add_projectile(0x80000000u);
    get_projectile_definition(pot)->launch_sound = 5;
    get_simulation_hooks().play_object_sound = [](int16, int16) {
        if (shooter_to_kill != NONE)
            kill_monster(shooter_to_kill, nullptr, nullptr, _death_by_death_group);
        shooter_to_kill = NONE;
    };
    const int16 throw_pot = add_attack(bowman, pot, 0, 4096, 60, _attack_uses_ammunition | _attack_needs_no_target);
    definition_of_kind(bowman)->attacks[throw_pot].energy_cost = 10;
    definition_of_kind(bowman)->starting_ammunition = 5;
    definition_of_kind(bowman)->maximum_energy = 50;
    const struct {
        const char *name;
        uint32 options;   // with the respawn option, a new unit comes back at once at the marker
    } cases[] = {{"no respawn", 0}, {"respawn", 0x40000 | 0x100000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        get_game_data()->options = c.options;
        const int16 shooter = place(bowman, 0, 3000 + 4000 * int32(&c - cases), 3000);
        ASSERT_NE(shooter, NONE);
        marker_data &marker = the_world.markers.back();
        ASSERT_EQ(monster(shooter)->ammunition, 5);
        shooter_to_kill = shooter;
        perform_monster_attack(shooter, throw_pot, _attack_release);
        EXPECT_EQ(shooter_to_kill, NONE) << "the pot was not launched";
        const monster_data *reborn = get_monster_data(marker.instance);
        if (c.options == 0) {
            EXPECT_EQ(reborn, nullptr);
            continue;
        }
        // The unit that came back (in the same slot, under the same identifier) keeps
        // what it was made with.
        ASSERT_NE(reborn, nullptr);
        EXPECT_EQ(reborn->ammunition, 5);
        EXPECT_EQ(reborn->energy, 50);
    }
    shooter_to_kill = NONE;
}

TEST_F(attacks, UnitsPickUpTheirAmmunitionAndCarryWhatTheyMayAndDropItWhenTheyDie)
{
    const int16 pot = add_projectile(0);
    monster_definition *d = definition_of_kind(bowman);
    d->ammunition_projectile = pot;
    d->maximum_ammunition = 1;
    d->carriable_kind = NONE;
    const int16 archer = place(bowman, 0, 3000, 3000);
    monster(archer)->ammunition = 0;
    // Pots lying at rest by the archer.
    auto lying_pot = [&](int32 x) {
        projectile_request r = {};
        r.definition = pot;
        r.position = {x, 3200, 0};
        r.damage_scale = 256;
        r.source_monster = r.source_projectile = r.source_object = r.target_monster = NONE;
        const int16 p = new_projectile(&r);
        EXPECT_NE(p, NONE);
        const int16 object = get_projectile_data(p)->object;
        delete_projectile(p);
        EXPECT_EQ(get_object_data(object)->kind, _object_is_resting_projectile);
        return object;
    };
    const int16 first = lying_pot(3000), second = lying_pot(3100), third = lying_pot(3200);
    auto id = [](int16 object) { return int16(get_object_data(object)->identifier); };

    EXPECT_EQ(monster_can_pick_up_object(archer, first, int16(id(first) + 1)), 0) << "another identifier";
    EXPECT_EQ(monster_can_pick_up_object(archer, first, id(first)), 0x5);
    EXPECT_EQ(monster_pick_up_object(archer, first), 0x5);
    EXPECT_EQ(monster(archer)->ammunition, 1);
    EXPECT_EQ(get_object_data(first), nullptr) << "ammunition taken is used up";
    // Full: a pot is no longer ammunition, and the archer carries no kind of thing.
    EXPECT_EQ(monster_can_pick_up_object(archer, second, id(second)), 0);

    // Once the kinds match the pot is carried, hidden, and nothing more is taken.
    d->carriable_kind = 7;
    get_projectile_definition(pot)->carriable_kind = 7;
    const uint16 second_identifier = get_object_data(second)->identifier;
    EXPECT_EQ(monster_pick_up_object(archer, second), 0x1);
    EXPECT_EQ(monster(archer)->carried_object, second);
    EXPECT_TRUE(get_object_data(second)->flags & _object_hidden);
    EXPECT_EQ(monster_can_pick_up_object(archer, second, id(second)), 0) << "hidden";
    EXPECT_EQ(monster_can_pick_up_object(archer, third, id(third)), 0) << "hands full";
    // A flag answers 3.
    get_object_data(third)->flags |= _object_flag_projectile;
    EXPECT_EQ(monster_can_pick_up_object(archer, third, id(third)), 3);

    // The archer falls: the carried pot flies off as itself.
    kill_monster(archer, nullptr, nullptr, _death_by_death_group);
    const object_data *dropped = get_object_data(second);
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(dropped->identifier, second_identifier);
    EXPECT_EQ(dropped->kind, _object_is_projectile);
    EXPECT_FALSE(dropped->flags & _object_hidden);
    const projectile_data *flying = get_projectile_data(dropped->owner);
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->object, second);
    EXPECT_EQ(flying->definition, pot);
}
