// Damage and death of monsters between two units of a small world: the hit fraction,
// parrying, stricken and stunned units, the difficulty, retaliation, experience and
// death, and the respawn at the marker.
#include "simulation_fixture.h"

#include "simulation/monster_damage.h"

using namespace simulation_test;

namespace {

// Victim and friend stand on team 0 and the attacker on team 1, all within 600 units of the
// victim. The three share one unit definition, so a change made through definition() applies to
// each of them.
struct damage : simulation {
    int16 unit = NONE;
    int16 victim = NONE, attacker = NONE, friend_of_victim = NONE;

    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = unit;
        the_world.palette[1].definition_index = unit;
        // Room for all the markers a test adds, so the vector does not move and a reference into
        // it, as the respawn test holds, stays valid.
        the_world.markers.reserve(8);
        victim = place_monster(0, 100, 2000, 2000);
        attacker = place_monster(1, 200, 2600, 2000);
        friend_of_victim = place_monster(0, 101, 2000, 2600);
        ASSERT_NE(friend_of_victim, NONE);
    }

    monster_definition *definition() { return get_monster_definition(get_monster_data(victim)->definition); }
    object_data *body(int16 m) { return get_object_data(get_monster_data(m)->body); }

    // A record of a hit by the source, which may be NONE; its unit and identifier are then NONE
    // too, without a lookup. The point is the victim's position even when a test goes on to hit
    // another monster. The reaction group starts as NONE, so a group chosen by the damage code can
    // be seen.
    damage_record hit_from(int16 source, int16 amount)
    {
        damage_record r = {};
        r.source_unit = source == NONE ? int16(NONE) : get_monster_data(source)->unit;
        r.source_monster = source;
        r.source_identifier = source == NONE ? int16(NONE) : int16(get_monster_data(source)->identifier);
        r.reaction_group = NONE;
        r.damage = amount;
        r.point = body(victim)->position;
        return r;
    }

    // All fields zero except type and flags, so no other property of the damage affects the
    // figures expected.
    static damage_definition plain(int16 type = 4, uint16 flags = 0)
    {
        damage_definition d = {};
        d.type = type;
        d.flags = flags;
        return d;
    }
};

} // namespace

TEST_F(damage, AnEnemyHitCostsVitalityAndTheVictimStrikesBack)
{
    const damage_definition d = plain();
    damage_record r = hit_from(attacker, 30);
    damage_monster(&d, &r, victim);
    const monster_data *m = get_monster_data(victim);
    EXPECT_EQ(body(victim)->vitality, 70);
    EXPECT_EQ(m->last_attacker, attacker);
    EXPECT_EQ(m->target, attacker);
    EXPECT_EQ(m->action, _action_flinching);
    // Class 0 without the retaliation rules counts as retaliating.
    EXPECT_TRUE(m->flags & _monster_retaliating);
}

// The parry counts against the attacker because it is the victim's target. Of 30 points, flags 0
// let nothing through, and 0x40 lets half through: 100 - 15 = 85.
TEST_F(damage, ParryingTheTargetsBlowShowsTheParryGroupAndHalvesOrStopsIt)
{
    const struct {
        uint16 flags;
        int16 vitality_after;
    } cases[] = {{0, 100}, {0x40, 85}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        // The same victim is used for both cases, so vitality, action and target are set afresh;
        // the first blow would otherwise leak into the second.
        body(victim)->vitality = 100;
        definition()->parried_group = 5;
        monster_data *m = get_monster_data(victim);
        set_monster_action(victim, _action_parrying, 10);
        m->flags |= _monster_has_target;
        m->target = attacker;
        const damage_definition d = plain(4, c.flags);
        damage_record r = hit_from(attacker, 30);
        damage_monster(&d, &r, victim);
        EXPECT_EQ(body(victim)->vitality, c.vitality_after);
        EXPECT_EQ(r.reaction_group, 5);
        EXPECT_TRUE(r.flags & _damage_record_reaction_chosen);
    }
}

// The stun costs no vitality: it replaces the attack, clears the repeats still to come and starts
// the action timer.
TEST_F(damage, AStunWhileAttackingBreaksItOffAndASecondStunDoesNothing)
{
    set_monster_action(victim, _action_attacking, 0);
    get_monster_data(victim)->attack_repeats = 3;
    const damage_definition stun = plain(2);
    damage_record r = hit_from(attacker, 64);
    damage_monster(&stun, &r, victim);
    monster_data *m = get_monster_data(victim);
    EXPECT_EQ(m->action, _action_stunned);
    EXPECT_EQ(m->attack_repeats, 0);
    EXPECT_EQ(m->action_timer, 7);
    EXPECT_EQ(body(victim)->vitality, 100);
    // A value the first stun did not give. The second is ten times as strong, so if it counted at
    // all the timer would not stay at 2.
    m->action_timer = 2;
    r = hit_from(attacker, 640);
    damage_monster(&stun, &r, victim);
    EXPECT_EQ(m->action_timer, 2);
}

// 20 points count as 40, which leaves 60 of 100.
TEST_F(damage, AStrickenUnitTakesDoubleDamage)
{
    set_monster_action(victim, _action_stricken, 22);
    const damage_definition d = plain();
    damage_record r = hit_from(attacker, 20);
    damage_monster(&d, &r, victim);
    EXPECT_EQ(body(victim)->vitality, 60);
}

// Of 30 points, level 0 lets half through (15, leaving 85), level 1 three quarters (22.5, cut to
// 22, leaving 78) and level 2 all of them. Without option 0x80, level 0 spares nothing.
TEST_F(damage, TheEasyLevelsSpareThePlayersOwnUnitsInSinglePlayerRules)
{
    const struct {
        uint16 difficulty;
        uint32 options;
        int16 vitality_after;
    } cases[] = {{0, 0x80, 85}, {1, 0x80, 78}, {2, 0x80, 70}, {0, 0, 70}};
    for (const auto &c : cases) {
        // Gives each case its own number in a failure message: 128, 1128, 2128 and 0.
        SCOPED_TRACE(c.difficulty * 1000 + c.options);
        get_game_data()->difficulty = c.difficulty;
        get_game_data()->options = c.options;
        body(victim)->vitality = 100;
        const damage_definition d = plain();
        damage_record r = hit_from(attacker, 30);
        damage_monster(&d, &r, victim);
        EXPECT_EQ(body(victim)->vitality, c.vitality_after);
    }
}

// The value is negative in the definition, yet the enemy killer gains a positive 12; a killer from
// the target's own team stays at 0.
TEST_F(damage, AnEnemyKillGivesExperienceAndATeammatesKillGivesNone)
{
    definition()->experience_value = -12;
    const struct {
        bool teammate;
        int8 experience;
    } cases[] = {{false, 12}, {true, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.teammate);
        const int16 killer = c.teammate ? friend_of_victim : attacker;
        get_monster_data(killer)->experience = 0;
        // A new target for each round, since the blow of 500 removes it and the lookup afterwards
        // must give null.
        const int16 target = place_monster(0, 0, 4000, 4000);
        const damage_definition d = plain();
        damage_record r = hit_from(killer, 500);
        damage_monster(&d, &r, target);
        EXPECT_EQ(get_monster_data(target), nullptr);
        EXPECT_EQ(get_monster_data(killer)->experience, c.experience);
    }
}

// Against a maximum of 100, a hit of 1 would be a hundredth and far below the threshold. With a
// maximum of 0 there is nothing to divide by, and the hit has to count as a full one to cause the
// panic.
TEST_F(damage, ABodyWithoutMaximumVitalityTakesEveryHitAsAWholeOne)
{
    definition()->panic_hit_threshold = 65534;
    body(victim)->maximum_vitality = 0;
    const damage_definition d = plain();
    damage_record r = hit_from(attacker, 1);
    damage_monster(&d, &r, victim);
    EXPECT_TRUE(get_monster_data(victim)->order_flags & _order_panicked);
}

TEST_F(damage, WithTheRespawnOptionAKilledUnitComesBackAtItsMarkerForTheSamePlayer)
{
    get_game_data()->options |= 0x40000 | 0x100000;   // difficulty level 3, respawn
    const struct {
        uint16 palette_flags;
        bool back;
    } cases[] = {{0, true}, {_unit_palette_unscored, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.palette_flags);
        // The palette flags are read from the entry's option0, so the case is set there before the
        // unit is placed.
        the_world.palette[0].option0 = int16(c.palette_flags);
        const int16 m = place_monster(0, 0, 5000, 5000);
        ASSERT_NE(m, NONE);
        // The last marker belongs to the unit just placed. After the kill its instance leads to
        // the unit that came back.
        marker_data &marker = the_world.markers.back();
        // Read before the kill, after which the old monster can no longer be asked.
        const int16 player = get_monster_data(m)->player;
        kill_monster(m, nullptr, nullptr, _death_by_death_group);
        const monster_data *reborn = get_monster_data(marker.instance);
        if (!c.back) {
            EXPECT_EQ(reborn, nullptr);
            // Without a respawn there is nothing more to look at, and the checks below would
            // dereference null.
            continue;
        }
        ASSERT_NE(reborn, nullptr);
        EXPECT_EQ(reborn->player, player);
        EXPECT_EQ(get_object_data(reborn->body)->position.x, 5000);
    }
}
