// The control procedures, the game-state tests and the unit test, each through its
// action as the driver calls it.
#include "map_action_fixture.h"

#include "map_actions/control_procs.h"
#include "map_actions/game_test_procs.h"
#include "map_actions/test_units_proc.h"

using namespace map_action_test;

namespace {

using procedures = map_actions_fixture;

// The three parts build on each other: `second` stays active from the first list to the end, where
// the 'deac' list turns it off, and `third` must still be inactive when the zero chance is tried
// on it.
TEST_F(procedures, ActivateListsTakeOneCandidateOrAllOfThirty)
{
    // 'only': the first candidate that may still be activated.
    const int16 used_up = action("acli", _map_action_only_once | _map_action_has_been_activated);
    const int16 second = action("acli"), third = action("acli");
    const int16 single = action("acli");
    list(single, "acti", {used_up, second, third});
    flag(single, "only");
    EXPECT_EQ(execute_map_action(single), _action_success);
    EXPECT_FALSE(active(used_up));
    EXPECT_TRUE(active(second));
    EXPECT_FALSE(active(third));
    // Without options every listed action, at most thirty.
    std::vector<int16> many;
    const int16 all = action("acli");
    map_action_parameter_ref ref;
    ASSERT_TRUE(add_action_parameter(&ref, all, four_cc("acti"), _parameter_action_identifier));
    // One candidate more than the thirty that are taken, so many[29] is the last one activated and
    // many[30] the first left out. The parameter holds identifiers, while `many` keeps the indexes
    // that `active` needs.
    for (int i = 0; i < 31; ++i) {
        many.push_back(action("acli"));
        const int16 identifier = id(many.back());
        ASSERT_TRUE(grow_action_parameter(&ref, 1, &identifier));
    }
    // Chances of another count than the list's are ignored.
    integer(all, "acch", {0, 0}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(all), _action_success);
    EXPECT_TRUE(active(many[29]));
    EXPECT_FALSE(active(many[30]));
    // Chances of zero take nothing; the list's deactivations still count.
    const int16 chancy = action("acli");
    list(chancy, "acti", {third});
    // One chance for one listed action: the counts agree, so this time the zero applies and the
    // run returns 0.
    integer(chancy, "acch", {0}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(chancy), 0);
    // The zero chance still keeps `third` out, so the change from 0 to success comes from the
    // deactivation alone.
    list(chancy, "deac", {second});
    EXPECT_EQ(execute_map_action(chancy), _action_success);
    EXPECT_FALSE(active(second));
}

// With a, b and c used up, the run must fail wherever the random start falls. Once b is free again
// it must be found from each start: from c the search has to pass the end of the list and a before
// it reaches b.
TEST_F(procedures, ARandomStartSkipsAnActionUsedUpAndGoesOnRoundTheList)
{
    const int16 a = action("acli", _map_action_only_once | _map_action_has_been_activated);
    const int16 b = action("acli", _map_action_only_once | _map_action_has_been_activated);
    const int16 c = action("acli", _map_action_only_once | _map_action_has_been_activated);
    const int16 chooser = action("acli");
    list(chooser, "acti", {a, b, c});
    flag(chooser, "rand");
    EXPECT_EQ(execute_map_action(chooser), 0);
    get_map_action(b)->flags &= ~uint32(_map_action_has_been_activated);
    // Several rounds, because the start is drawn anew and a single run could begin at b by luck.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(execute_map_action(chooser), _action_success);
        EXPECT_TRUE(active(b));
        // b may be activated only once, so both its active state and its used-up flag are cleared
        // to make it a candidate for the next round.
        deactivate_map_action(b);
        get_map_action(b)->flags &= ~uint32(_map_action_has_been_activated);
    }
}

TEST_F(procedures, ALockWaitsWhileItsInhibitionSucceeds)
{
    const int16 key1 = action("tuni"), key2 = action("tuni");
    const int16 inhibition = action("plan"), transition = action("acli");
    const int16 opened = action("acli");
    list(transition, "acti", {opened});
    const int16 lock = action("lock");
    list(lock, "keys", {key1, key2});
    // The parameter's name is the character 2 followed by three 0xFF bytes. Its list has the
    // transition first and the inhibition second.
    list(lock, "2\xFF\xFF\xFF", {transition, inhibition});
    // 'plan' with 'over' fails until the game is over: the inhibition does not hold.
    flag(inhibition, "over");
    // After the game 'plan' succeeds, so the inhibition holds and the transition must wait. The
    // lock returns 0 in all three runs, which leaves the state of `opened` as the sign of what
    // happened.
    get_game_data()->phase = _phase_postgame;
    EXPECT_EQ(execute_map_action(lock), 0);
    EXPECT_FALSE(active(opened));
    // With the inhibition lifted and the keys untouched, the next run triggers the transition: it
    // was held back, not lost.
    get_game_data()->phase = _phase_no_time_limit;
    EXPECT_EQ(execute_map_action(lock), 0);
    EXPECT_TRUE(active(opened));
    // The count did not change: the transition is not triggered again.
    deactivate_map_action(opened);
    EXPECT_EQ(execute_map_action(lock), 0);
    EXPECT_FALSE(active(opened));
}

TEST_F(procedures, TheMungerGivesEachTargetTheNextDataParameter)
{
    const int16 t1 = action("acli"), t2 = action("acli");
    // An old value in the first target, so that the later count of 1 and the value 10 show 'prep'
    // replacing the list instead of adding to it.
    integer(t1, "valu", {1});
    const int16 munger = action("mung");
    list(munger, "prep", {t1, t2});
    integer(munger, "valu", {10});
    // A second parameter of the same name, kept apart from the first. The targets of 'prep' take
    // them in turn: t1 gets {10} and t2 gets {20, 21}.
    integer(munger, "valu", {20, 21});
    // A new list of targets starts again with the data that follow it, so t1 receives both values
    // of 'more' although it has already had its 'valu'.
    list(munger, "papp", {t1});
    integer(munger, "more", {5, 6});
    list(munger, "aact", {t2});
    EXPECT_EQ(execute_map_action(munger), 0);
    // Room for more values than the longest list expected here, so a surplus value would show in
    // the returned count.
    int32 values[4];
    EXPECT_EQ(read_action_parameter_list(t1, four_cc("valu"), _parameter_integer, values, 4), 1);
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(read_action_parameter_list(t2, four_cc("valu"), _parameter_integer, values, 4), 2);
    EXPECT_EQ(values[1], 21);
    EXPECT_EQ(read_action_parameter_list(t1, four_cc("more"), _parameter_integer, values, 4), 2);
    EXPECT_EQ(values[1], 6);
    EXPECT_TRUE(active(t2));
}

TEST_F(procedures, GameStateTestsCompareRankingPhaseAndCounts)
{
    // Equal scores give team 1 the 5 points asked for but no clear lead, so the first run fails
    // and 'ties' alone turns it into a success.
    get_team_data(0)->score = 5;
    get_team_data(1)->score = 5;
    const int16 leader = action("ngty");
    integer(leader, "team", {1});
    integer(leader, "scor", {5});
    EXPECT_EQ(execute_map_action(leader), 0);
    flag(leader, "ties");
    EXPECT_EQ(execute_map_action(leader), _action_success);
    integer(leader, "type", {3});
    EXPECT_EQ(execute_map_action(leader), _action_success);

    const int16 clock = action("plan");
    integer(clock, "time", {60});
    // The limit of 60 in 'time' stands for 1800 ticks, 30 to the unit. At 1801 one tick too many
    // is left; at exactly 1800 the test succeeds.
    get_game_data()->phase_countdown = 1801;
    EXPECT_EQ(execute_map_action(clock), 0);
    get_game_data()->phase_countdown = 1800;
    EXPECT_EQ(execute_map_action(clock), _action_success);

    const int16 counts = action("plyc");
    integer(counts, "tc_=", {2});
    // Two players are counted, and 2 is more than 1. Both conditions of this action must hold
    // together.
    integer(counts, "pc_>", {1});
    EXPECT_EQ(execute_map_action(counts), _action_success);
    // Added to the conditions that have just passed, so the failure is due to this one: 2 is not
    // less than 2.
    integer(counts, "pc_<", {2});
    EXPECT_EQ(execute_map_action(counts), 0);
    // A player whose status word is not 0 is not counted.
    const int16 one = action("plyc");
    // Fails at first because two players count. Giving player 1 a status other than 0 leaves one.
    integer(one, "pc_=", {1});
    EXPECT_EQ(execute_map_action(one), 0);
    get_player_data(1)->status = 1;
    EXPECT_EQ(execute_map_action(one), _action_success);
}

TEST_F(procedures, TheUnitTestWeighsPowerAndMana)
{
    const int16 a = place_monster(0, 400, 2000, 2000), b = place_monster(0, 401, 2600, 2000);
    const int16 c = place_monster(1, 402, 8000, 2000);
    ASSERT_NE(c, NONE);
    monster_definition *d = get_monster_definition(get_monster_data(a)->definition);
    // Set on the definition and not on a unit: the expected ratio of 2.0, 6 against 3, and the
    // average of 3 rest on all three units weighing the same.
    d->power = 3;
    d->point_value = 100;   // not the power
    // Team 0 brings twice team 1's power: the ratio is 2.0; the average power 3.
    const int16 ratio = action("tuni");
    units(ratio, "subj", {400, 401, 402});
    // Fixed-point values carry 16 fraction bits, so 1.9 is stored as 124518 and the ratio of 2.0
    // as 131072. The limits lie a little below the expected results to leave room for rounding.
    integer(ratio, "por>", {int32(1.9 * 65536)}, _parameter_fixed);
    integer(ratio, ">pow", {int32(2.9 * 65536)}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(ratio), _action_success);
    // The two earlier conditions still hold, so this limit alone makes the run fail: 2.0 is not
    // below 1.5.
    integer(ratio, "por<", {int32(1.5 * 65536)}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(ratio), 0);

    // Mana is the energy the attacks spend, against the definition's maximum; a
    // definition without energy passes any mana test.
    const int16 mana = action("tuni");
    units(mana, "subj", {400, 401});
    integer(mana, "mana", {int32(0.6 * 65536)}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(mana), _action_success);
    // Up to here the maximum was 0 and the mana test passed by default. From now on the units' own
    // energy decides.
    d->maximum_energy = 100;
    get_monster_data(a)->energy = 100;
    // The two units hold 1.0 and 0.5 of the maximum. Their average of 0.75 would reach the 0.6
    // asked for, yet the test fails: one unit below the limit is enough. At 70 of 100 the second
    // unit has 0.7 and the test passes.
    get_monster_data(b)->energy = 50;
    EXPECT_EQ(execute_map_action(mana), 0);
    get_monster_data(b)->energy = 70;
    EXPECT_EQ(execute_map_action(mana), _action_success);
}

TEST_F(procedures, TheThresholdSetUpChoosesBySizeAndTemplatesShareTheUnits)
{
    std::vector<int16> identifiers;
    for (int16 i = 0; i < 12; ++i) {
        ASSERT_NE(place_monster(0, int16(100 + i), 1000 + 600 * i, 2000), NONE);
        identifiers.push_back(int16(100 + i));
    }
    const int16 owner = action("grou");
    // Only the first 7 of the 12 identifiers are handed over; the second run below passes all of
    // them.
    ASSERT_TRUE(set_action_parameter(owner, four_cc("subj"), _parameter_monster_identifier, 7, identifiers.data()));
    const int16 four = action("acli"), half = action("acli"), rest = action("acli");
    integer(four, "coun", {4});
    // The type of 'coun' decides its meaning: an integer is a number of units, a fixed-point value
    // a share of them. 32768 is one half. `rest` has no count and takes what is left.
    integer(half, "coun", {32768}, _parameter_fixed);
    const int16 setup = action("spup");
    list(setup, "owgr", {owner});
    // Two limits separate three set-ups: 7 units lie between 5 and 10 and get the middle one, 12
    // lie above 10 and get the last.
    integer(setup, "thre", {5, 10});
    // The values are themselves names of parameters of this action, each holding the list of
    // templates for its size.
    integer(setup, "setu", {int32(four_cc("smal")), int32(four_cc("midd")), int32(four_cc("larg"))}, _parameter_field_name);
    list(setup, "smal", {rest});
    list(setup, "midd", {half, four, rest});
    // The same template stands here twice, and each use takes four units of its own.
    list(setup, "larg", {four, four, rest});
    EXPECT_EQ(execute_map_action(setup), 0);
    int16 children[8];
    ASSERT_EQ(read_action_parameter_list(setup, four_cc("chil"), _parameter_action_identifier, children, 8), 3);
    int16 sizes[3];
    for (int i = 0; i < 3; ++i) {
        int16 members[30];
        // 'chil' stores identifiers, which have to be turned into indexes before the parameters
        // can be read.
        sizes[i] = read_action_parameter_list(find_map_action(children[i]), four_cc("subj"),
                                              _parameter_monster_identifier, members, 30);
    }
    // 7 units choose the middle set-up: half of 7 is 3, then 4, then nothing is left.
    EXPECT_EQ(sizes[0], 3);
    EXPECT_EQ(sizes[1], 4);
    EXPECT_EQ(sizes[2], 0);
    int16 states[8];
    EXPECT_EQ(read_action_parameter_list(owner, four_cc("stat"), _parameter_action_identifier, states, 8), 3);
    // Run again with 12 units: the old sub-groups are deleted, the large set-up chosen.
    ASSERT_TRUE(set_action_parameter(owner, four_cc("subj"), _parameter_monster_identifier, 12, identifiers.data()));
    EXPECT_EQ(execute_map_action(setup), 0);
    // `children` still holds the identifiers of the first run, so this check must come before the
    // next read overwrites them.
    EXPECT_EQ(find_map_action(children[0]), NONE);
    ASSERT_EQ(read_action_parameter_list(setup, four_cc("chil"), _parameter_action_identifier, children, 8), 3);
    int16 members[30];
    // Of 12 units the first two sub-groups take 4 each, which leaves 4 for the last.
    EXPECT_EQ(read_action_parameter_list(find_map_action(children[2]), four_cc("subj"), _parameter_monster_identifier,
                                         members, 30), 4);
}

TEST_F(procedures, TheUnitTestCountsTheLargestSelectionInItsAverages)
{
    std::vector<int16> units_placed;
    for (int16 i = 0; i < 10; ++i)
        units_placed.push_back(place_monster(0, int16(200 + i), 2000 + 600 * i, 2000));
    const int16 test = action("tuni");
    std::vector<int16> identifiers;
    for (int16 i = 0; i < 10; ++i)
        identifiers.push_back(int16(200 + i));
    ASSERT_TRUE(set_action_parameter(test, four_cc("subj"), _parameter_monster_identifier, 10, identifiers.data()));
    // No test parameters: success.
    EXPECT_EQ(execute_map_action(test), _action_success);
    // The run above saw all ten units, and that largest count stays the divisor of the averages
    // after four of them are gone.
    for (int16 i = 0; i < 4; ++i)
        delete_monster(units_placed[size_t(i)], _monster_killed);
    // The vitality set below is a share of the maximum, so a maximum of 0 would make the loop
    // pointless.
    ASSERT_GT(get_object_data(get_monster_data(units_placed[4])->body)->maximum_vitality, 0);
    for (int16 i = 4; i < 10; ++i) {
        object_data *body = get_object_data(get_monster_data(units_placed[size_t(i)])->body);
        body->vitality = int16(body->maximum_vitality * 7 / 10);
    }
    // A body of no vitality counts as nothing, without a division by zero.
    get_object_data(get_monster_data(units_placed[9])->body)->maximum_vitality = 0;
    // Five bodies at 0.7 and one counted as nothing add up to 3.5. Divided by the ten units once
    // selected this is 0.35, below 0.5; divided by the six living ones it would be about 0.58 and
    // the run would fail.
    integer(test, "<vit", {int32(0.5 * 65536)}, _parameter_fixed);
    // The count itself goes by the living units: 6, not the 10 used for the averages.
    integer(test, "___=", {6});
    EXPECT_EQ(execute_map_action(test), _action_success);
    // 0.35 does not exceed 0.36. If the body without a maximum had counted as 0.7 too, the average
    // would be 0.42 and this would pass.
    integer(test, ">vit", {int32(0.36 * 65536)}, _parameter_fixed);
    EXPECT_EQ(execute_map_action(test), 0);
}

TEST_F(procedures, TheUnitTestAreasAndNearness)
{
    const int16 mine = place_monster(0, 300, 4096, 4096);
    const int16 theirs = place_monster(1, 301, 4096 + 512, 4096);
    ASSERT_NE(mine, NONE);
    ASSERT_NE(theirs, NONE);
    // The test units have no art, which hides their bodies; the area test skips hidden ones.
    get_object_data(get_monster_data(mine)->body)->flags &= ~uint32(_object_hidden);
    const int16 area = action("tuni");
    units(area, "subj", {300});
    world_point2d centre = {4096, 4096};
    ASSERT_TRUE(set_action_parameter(area, four_cc("radi"), _parameter_world_point2d, 1, &centre));
    integer(area, "___>", {0});
    // One point and no radius: nobody is inside; reversed, everybody is.
    EXPECT_EQ(execute_map_action(area), 0);
    flag(area, "repo");
    EXPECT_EQ(execute_map_action(area), _action_success);

    const int16 near = action("tuni");
    units(near, "subj", {300});
    // `theirs` stands exactly 512 away, and the limit includes that distance. One step farther, at
    // 513, the test fails.
    integer(near, "clos", {512}, _parameter_world_distance);
    EXPECT_EQ(execute_map_action(near), _action_success);
    get_object_data(get_monster_data(theirs)->body)->position.x += 1;
    EXPECT_EQ(execute_map_action(near), 0);
    EXPECT_TRUE(unit_within_radius(mine, &centre, 1));
    // 'user' replaces a failing count.
    const int16 ordered = action("tuni");
    units(ordered, "subj", {300});
    // One unit can never be more than five, so the count fails in both runs and the success at the
    // end is due to the player's order alone.
    integer(ordered, "___>", {5});
    flag(ordered, "user");
    EXPECT_EQ(execute_map_action(ordered), 0);
    get_monster_data(mine)->flags |= _monster_player_order;
    EXPECT_EQ(execute_map_action(ordered), _action_success);
}

// The order of the three runs is the point: team 1 named first can still be replaced by team 0,
// but once team 0 has won a later defeat changes nothing.
TEST_F(procedures, EndingTheGameNamesTheWinnerOnceTeamZeroHasWon)
{
    const int16 defeat = action("endg");
    EXPECT_EQ(execute_map_action(defeat), 0);
    EXPECT_EQ(get_game_data()->winning_team, 1);
    EXPECT_TRUE(get_game_data()->flags & _game_over);
    const int16 victory = action("endg");
    flag(victory, "ligh");
    flag(victory, "fail");
    EXPECT_EQ(execute_map_action(victory), 0);
    EXPECT_EQ(get_game_data()->winning_team, 0);
    EXPECT_EQ(get_game_data()->end_reason, 2);
    // Cleared by hand, so that the last check does not meet the 2 left by `victory`.
    get_game_data()->end_reason = 0;
    EXPECT_EQ(execute_map_action(defeat), 0);
    EXPECT_EQ(get_game_data()->winning_team, 0);
    EXPECT_EQ(get_game_data()->end_reason, 0);
}

TEST_F(procedures, DelayedReleaseSpreadsTimesAndFollowsEachUnit)
{
    int16 placed[4];
    for (int16 i = 0; i < 4; ++i)
        ASSERT_NE(placed[i] = place_monster(0, int16(400 + i), 2000 + 600 * i, 2000), NONE);
    const int16 receiver = action("acli");
    const int16 release = action("dela");
    units(release, "subj", {400, 401, 402, 403});
    // Ten in fixed point is 300 ticks. 'dist' spreads the four units evenly over them, at 75, 150,
    // 225 and 300.
    integer(release, "time", {10 * 65536}, _parameter_fixed);
    flag(release, "dist");
    list(release, "resu", {receiver});
    EXPECT_EQ(execute_map_action(release), 0);
    int32 pairs[8];
    // Two integers for each of the four units, with the time in the second place, so pairs[1]
    // belongs to the first unit and pairs[7] to the last.
    ASSERT_EQ(read_action_parameter_list(release, four_cc("#del"), _parameter_integer, pairs, 8), 8);
    EXPECT_EQ(pairs[1], 75);
    EXPECT_EQ(pairs[7], 300);
    // The second unit dies: the third keeps its own time.
    delete_monster(placed[1], _monster_killed);
    // Just past 150, the time of the dead unit. If the third unit had moved up into its place it
    // would be released here as well, and the count would be 2.
    get_game_data()->game_time = 151;
    EXPECT_EQ(execute_map_action(release), 0);
    int16 released[4];
    EXPECT_EQ(read_action_parameter_list(receiver, four_cc("subj"), _parameter_monster_identifier, released, 4), 1);
    EXPECT_EQ(released[0], 400);
    EXPECT_TRUE(active(receiver));
    get_game_data()->game_time = 301;
    EXPECT_EQ(execute_map_action(release), 0);
    // The new list replaces the old one: it has the two units released now, 402 and 403, without
    // 400 from before.
    EXPECT_EQ(read_action_parameter_list(receiver, four_cc("subj"), _parameter_monster_identifier, released, 4), 2);
    EXPECT_EQ(released[0], 402);
    // Success comes in the run after the last release, when no unit is left to wait for.
    EXPECT_EQ(execute_map_action(release), _action_success);
}

} // namespace
