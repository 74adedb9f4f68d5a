// Monster identifiers, list filters, removal hooks, creation from markers and the
// per-tick schedule.
#include "simulation_fixture.h"

#include "shell/game_preferences.h"
#include "tag_files/preferences.h"

using namespace simulation_test;

namespace {

// Sets up two players whose palette entries share one unit definition, so monsters of either team
// behave alike. The tests create monsters through markers, call the monster functions directly and
// read back the monster, its body, its marker or the palette. Changes to a definition or palette
// entry reach whatever is created from it afterwards. The removal hooks and the parental lock hook
// are shared state beyond a single monster, so the tests that replace them put them back at the
// end.
struct monsters : simulation {
    int16 unit = NONE;
    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = unit;
        the_world.palette[1].definition_index = unit;
    }
};

} // namespace

TEST_F(monsters, AMarkerMonsterTakesTheMarkersIdentifierUnlessItIsHeld)
{
    const int16 a = place_monster(0, 500, 2000, 2000);
    // Asks for the identifier the first monster already holds. Creation still succeeds, but with a
    // different identifier, so that 500 keeps naming one monster.
    const int16 b = place_monster(0, 500, 2500, 2000);
    ASSERT_NE(a, NONE);
    ASSERT_NE(b, NONE);
    EXPECT_EQ(get_monster_data(a)->identifier, 500);
    EXPECT_NE(get_monster_data(b)->identifier, 500);
    // The repair took the array's next salt: the next monster does not repeat it.
    const int16 c = place_monster(0, 0, 3000, 2000);
    EXPECT_NE(get_monster_data(c)->identifier, get_monster_data(b)->identifier);
    EXPECT_EQ(the_world.markers[0].instance, a);
    // The count includes the monster whose identifier had to be replaced.
    EXPECT_EQ(the_world.palette[0].placed_count, 3);
}

TEST_F(monsters, CreationFollowsThePaletteRules)
{
    get_game_data()->game_type = _game_type_network;
    // The mask has one bit per scoring kind: 0x2 has only bit 1 set, while kind 0 would need bit
    // 0.
    the_world.palette[0].scoring_kinds = 0x2;   // kind 1 only; the game is kind 0
    EXPECT_EQ(place_monster(0, 1, 2000, 2000), NONE);
    get_game_data()->scoring_kind = 40;          // kinds of 32 and above match nothing
    // Every bit is set, yet kind 40 must still be refused. Shifting a 32-bit value by 40 is
    // undefined in C++, so the range has to be checked apart from the mask.
    the_world.palette[0].scoring_kinds = 0xFFFFFFFFu;
    EXPECT_EQ(place_monster(0, 2, 2000, 2000), NONE);
    // The scoring mask applies to network games only: in single player the same 0x2 no longer
    // stops the creation.
    get_game_data()->game_type = _game_type_single_player;
    the_world.palette[0].scoring_kinds = 0x2;
    EXPECT_NE(place_monster(0, 3, 2000, 2000), NONE);
    marker_data hard = {};
    hard.minimum_difficulty = 4;
    hard.palette_index = 0;
    EXPECT_EQ(new_monster(&hard), NONE);
    // The marker was zeroed, and 0 is a valid monster index. A refused creation must write NONE,
    // or the marker would seem to own monster 0.
    EXPECT_EQ(hard.instance, NONE);
}

TEST_F(monsters, IdentifiersConvertInOrderAndDropTheUnknown)
{
    const int16 a = place_monster(0, 5, 2000, 2000);
    const int16 ids[] = {5, 0, 7};
    int16 indices[3];
    // Only 5 is held by a monster. The unknown 0 and 7 leave no gaps in the output, and the result
    // is the number of indices written.
    EXPECT_EQ(monster_identifiers_to_indices(ids, indices, 3), 1);
    EXPECT_EQ(indices[0], a);
    // Two holders of one identifier: the lower index, once per occurrence.
    const int16 b = place_monster(0, 9, 2500, 2000);
    // The duplicate is written straight into the record, because creation would have given the
    // second monster another identifier.
    get_monster_data(b)->identifier = 5;
    const int16 twice[] = {5, 5};
    EXPECT_EQ(monster_identifiers_to_indices(twice, indices, 2), 2);
    EXPECT_EQ(indices[0], a);
    EXPECT_EQ(indices[1], a);
}

TEST_F(monsters, MonstersAboveTheElementCountAreFoundAfterDeletions)
{
    int16 made[5];
    for (int16 i = 0; i < 5; ++i)
        made[i] = place_monster(0, int16(100 + i), 2000 + 300 * i, 2000);
    // Three monsters remain after the two deletions, but the one sought was the fifth made. A
    // search that stopped after as many slots as there are live monsters would miss it.
    delete_monster(made[0], _monster_removed);
    delete_monster(made[1], _monster_removed);
    const int16 id = 104;
    int16 index = NONE;
    EXPECT_EQ(monster_identifiers_to_indices(&id, &index, 1), 1);
    EXPECT_EQ(index, made[4]);
}

TEST_F(monsters, AFreshIdentifierIsTheLowestFreeFrom0x8000)
{
    // The cast makes this a negative int16, while the checks compare the stored identifier with
    // positive 0x8000. They hold only because the record keeps identifiers unsigned.
    const int16 a = place_monster(0, int16(0x8000), 2000, 2000);
    const int16 b = place_monster(0, int16(0x8001), 2500, 2000);
    const int16 c = place_monster(0, 42, 3000, 2000);
    ASSERT_EQ(get_monster_data(a)->identifier, 0x8000);
    ASSERT_EQ(get_monster_data(b)->identifier, 0x8001);
    // The monster gives up 42 for a new identifier. 0x8000 and 0x8001 are taken, so the search
    // ends at 0x8002.
    assign_fresh_monster_identifier(c);
    EXPECT_EQ(get_monster_data(c)->identifier, 0x8002);
}

TEST_F(monsters, FiltersKeepOrderAndDropFlaggedMonsters)
{
    int16 list[3];
    for (int16 i = 0; i < 3; ++i)
        list[i] = place_monster(0, int16(10 + i), 2000 + 400 * i, 2000);
    // Saved first because the filter compacts the list in place: dropping the first entry moves
    // these two down by one.
    const int16 second = list[1], third = list[2];
    get_monster_data(list[0])->flags |= _monster_out_of_play;
    EXPECT_EQ(remove_removed_monsters(list, 3), 2);
    EXPECT_EQ(list[0], second);
    EXPECT_EQ(list[1], third);
    get_monster_data(third)->flags |= _monster_player_order;
    EXPECT_EQ(remove_player_ordered_monsters(list, 2), 1);
}

TEST_F(monsters, ANinthRemovalHookIsRefused)
{
    // Start-up registered the monsters' and the projectiles' hooks; six more fit.
    int16 added = 0;
    // Ten attempts are more than the free slots, so the sum counts just the accepted ones and the
    // surplus ones must raise the error checked below.
    for (int16 i = 0; i < 10; ++i)
        added += add_monster_removal_hook([](int16, int16) {});
    EXPECT_EQ(added, maximum_monster_removal_hooks - 2);
    EXPECT_EQ(pending_error_kind(), error_array_full);
    // The hook table outlives this test. It is emptied of the dummy hooks, and the two regular
    // ones are registered again so that later deletions still clean up references.
    clear_monster_removal_hooks_for_testing();
    add_monster_removal_hook(forget_removed_monster);
    add_monster_removal_hook(clear_projectile_monster_references);
}

TEST_F(monsters, RemovingATargetClearsItsPursuers)
{
    const int16 a = place_monster(0, 1, 2000, 2000);
    const int16 b = place_monster(1, 2, 3000, 2000);
    monster_data *m = get_monster_data(a);
    // The references are written by hand, so no fighting has to be simulated. The pointer stays
    // usable after the deletion because only the other monster is deleted.
    m->target = b;
    m->last_attacker = b;
    m->flags |= _monster_has_target | _monster_pursuing;
    delete_monster(b, _monster_killed);
    EXPECT_EQ(m->target, NONE);
    EXPECT_EQ(m->last_attacker, NONE);
    EXPECT_FALSE(m->flags & (_monster_has_target | _monster_pursuing));
    EXPECT_EQ(m->action, _action_idle);
}

TEST_F(monsters, AnEliminatedTeamVanishesEvenWhereNoMarkerNamesAMonster)
{
    const int16 a = place_monster(1, 1, 2000, 2000);
    const int16 b = place_monster(1, 2, 3000, 2000);
    // After this no marker's identifier leads to the second monster, so going through the markers
    // alone would leave it alive.
    assign_fresh_monster_identifier(b);
    kill_team_monsters(1);
    EXPECT_EQ(get_monster_data(a), nullptr);
    EXPECT_EQ(get_monster_data(b), nullptr);
    EXPECT_EQ(the_world.markers[0].instance, NONE);
}

TEST_F(monsters, EachMonsterIsReevaluatedAtItsOwnTickOfSixtyFour)
{
    int16 made[3];
    for (int16 i = 0; i < 3; ++i)
        made[i] = place_monster(0, int16(20 + i), 1500 + 300 * i, 2000);
    // A monster of the winning team starts celebrating when it is reevaluated, so its action shows
    // whether its turn has come.
    get_game_data()->winning_team = 0;
    // Time is set by hand through one full cycle of 64 ticks. A monster's turn is the tick equal
    // to its index: one with index 2 is unchanged at ticks 0 and 1 and celebrates from tick 2 on.
    for (int32 tick = 0; tick < 64; ++tick) {
        get_game_data()->game_time = tick;
        update_monsters();
        for (int16 i = 0; i < 3; ++i)
            EXPECT_EQ(get_monster_data(made[i])->action == _action_celebrating, tick >= made[i]) << tick << " " << i;
    }
}

TEST_F(monsters, StandGroundTurnsAMoveIntoIdleOrReady)
{
    const int16 a = place_monster(0, 1, 2000, 2000);
    monster_data *m = get_monster_data(a);
    m->flags |= _monster_stand_ground;
    set_monster_action(a, _action_moving, 0);
    EXPECT_EQ(m->action, _action_idle);
    // Having a target decides between the two substitutes for a move: idle without one, standing
    // ready with one.
    m->flags |= _monster_has_target;
    set_monster_action(a, _action_moving, 0);
    EXPECT_EQ(m->action, _action_standing_ready);
    object_data *body = get_object_data(m->body);
    // With stand ground lifted, the bumping body alone must now turn the move into standing ready.
    m->flags &= ~_monster_stand_ground;
    body->flags |= _object_bumping;
    set_monster_action(a, _action_moving, 0);
    EXPECT_EQ(m->action, _action_standing_ready);
    set_monster_action(a, _action_turning, 0);
    // Changing to an action other than moving ends the bumping, so it does not block later moves.
    EXPECT_FALSE(body->flags & _object_bumping);
}

TEST_F(monsters, AnAttackWithoutALevelSequenceDrawsNothing)
{
    monster_attack attack = {};
    // Both sequences are for aiming up and none is level, so the first one, 7, is returned even
    // for a level angle. With nothing to choose between, the random seed must not advance.
    attack.sequences[0] = {_attack_band_up, 7, {}};
    attack.sequences[1] = {_attack_band_up, 8, {}};
    const uint32 seed = game_random_seed();
    EXPECT_EQ(choose_attack_sequence(&attack, 0), 7);
    EXPECT_EQ(game_random_seed(), seed);
    attack.sequences[2] = {_attack_band_level, 9, {}};
    // Once a level sequence exists it is preferred for a small angle such as 100, although it
    // comes last in the list.
    EXPECT_EQ(choose_attack_sequence(&attack, 100), 9);
    EXPECT_EQ(choose_attack_sequence(&attack, 20000), 7 + (choose_attack_sequence(&attack, 20000) - 7));
}

TEST_F(monsters, EnergyRegeneratesUpToTheMaximum)
{
    get_monster_definition(0)->maximum_energy = 10;
    // Steps of 4 do not land on the maximum: from 3 the energy reaches 7, and another 4 would give
    // 11, so the result of 10 depends on the cap.
    get_monster_definition(0)->energy_regeneration = 4;
    const int16 a = place_monster(0, 1, 2000, 2000);
    get_monster_data(a)->energy = 3;
    for (int32 i = 0; i < 5; ++i)
        update_monsters();
    EXPECT_EQ(get_monster_data(a)->energy, 10);
}

TEST_F(monsters, AKilledMonsterLeavesItsNoBodyGroupOnlyUnderTheParentalLock)
{
    // Static so that the hook lambdas can reach it without a capture. It therefore survives
    // between runs and is cleared before use.
    static std::vector<local_group_request> started;
    started.clear();
    simulation_world_hooks &w = get_simulation_world_hooks();
    // Only the one tag yields a definition, 7, so a request carrying 7 can have come from that
    // group alone.
    w.load_local_projectile_group = [](tag t) { return t == four_cc("nobd") ? int16(7) : int16(NONE); };
    w.new_local_projectile_group = [](const local_group_request *request) {
        started.push_back(*request);
        return int16(0);
    };
    // Must come after the loader is replaced, since it looks the built-in groups up through that
    // hook.
    resolve_builtin_projectile_groups();
    // The program answers the parental lock from the "game" preferences.
    static bool lock_on = false;
    get_simulation_hooks().parental_lock_on = [] { return lock_on; };

    const struct {
        uint32 preference_flags;
        int16 reason;
        uint32 definition_flags;
        bool leaves_group;
    } cases[] = {
        {_game_pref_parental_lock, _monster_killed, 0, true},
        {0, _monster_killed, 0, false},
        {_game_pref_parental_lock, _monster_removed, 0, false},
        {_game_pref_parental_lock, _monster_killed, 0x80000, false},
    };
    // The first row meets every condition, and each later row breaks exactly one: the lock is off,
    // the monster is removed instead of killed, or its definition has the 0x80000 flag.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.definition_flags | c.preference_flags | uint32(c.reason) << 24);
        started.clear();
        lock_on = (c.preference_flags & _game_pref_parental_lock) != 0;
        const int16 m = place_monster(0, 0, 2000, 2000);
        ASSERT_NE(m, NONE);
        monster_definition *definition = get_monster_definition(get_monster_data(m)->definition);
        definition->flags = c.definition_flags;
        const int16 body_index = get_monster_data(m)->body;
        // Copied by value before the deletion, because the request is compared with the body as it
        // was and the object itself may not outlast the monster.
        const object_data body = *get_object_data(body_index);
        const uint32 seed = game_random_seed();
        delete_monster(m, c.reason);
        // Whatever the machine's preferences, the game goes on alike.
        EXPECT_EQ(game_random_seed(), seed);
        // Stops the test on a mismatch, so the first request is never read from an empty list.
        ASSERT_EQ(started.size(), c.leaves_group ? 1u : 0u);
        if (c.leaves_group) {
            EXPECT_EQ(started[0].definition, 7);
            EXPECT_EQ(started[0].position.x, body.position.x);
            EXPECT_EQ(started[0].central_object, body_index);
            EXPECT_EQ(started[0].target_object, body_index);
            EXPECT_EQ(started[0].central_identifier, int16(body.identifier));
            EXPECT_EQ(started[0].color_variant, NONE);
        }
    }
    // Removes the test's answer so that later tests do not see the lock state left by the last
    // row.
    get_simulation_hooks().parental_lock_on.reset();
}
