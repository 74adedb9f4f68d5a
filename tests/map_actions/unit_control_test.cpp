// Unit control: units held out of play brought in without an effect, the
// reinforcement announcement, raised markers, vitality fractions (fixed and drawn,
// saturating), objects given pairwise, behaviour flags, counters, hiding, the
// hand-over to the n-th player still in the game and deletion after it.
#include "behaviour_fixture.h"

#include "map_actions/unit_control_proc.h"
#include "simulation/monster_identifiers.h"
#include "simulation/players.h"
#include "world/markers.h"

#include <algorithm>
#include <array>

using namespace map_action_test;

namespace {

// Fixture with one control action and a unit kind of team 0. The tests attach parameters to the
// action, execute it directly and then look at the monster and its body, since some results live
// in one and some in the other.
struct unit_control : behaviour_world {
    int16 ours = NONE, action = NONE;

    void SetUp() override
    {
        // The base set-up has to run first, because the kind and the action are created in the
        // world it builds.
        behaviour_world::SetUp();
        ours = kind(0);
        action = behaviour_world::action("ctrl");
    }
    // Turns a marker's identifier into a monster index. A held unit has to be looked up after the
    // action has run, when the monster stands in play.
    static int16 unit_of(int16 identifier)
    {
        int16 index = NONE;
        monster_identifiers_to_indices(&identifier, &index, 1);
        return index;
    }
    static object_data *body_of(int16 monster) { return get_object_data(get_monster_data(monster)->body); }
    // Stores a flag with an explicit value, so a test can write 0 as well as 1: a parameter
    // holding 0 is not the same as a missing one. The array reference accepts nothing but
    // four-letter literals, as the terminator makes the fifth character.
    static void byte_flag(int16 action, const char (&name)[5], int8 value)
    {
        ASSERT_TRUE(set_action_parameter(action, four_cc(name), _parameter_flag, 1, &value));
    }
};

TEST_F(unit_control, HeldUnitsComeIntoPlayAnnouncedOnceForTheLocalTeamAndRaised)
{
    const int16 a = marker_out_of_play(ours, middle, middle);
    const int16 b = marker_out_of_play(ours, middle + 500, middle, false);
    units(action, "subj", {a, b});
    flag(action, "visi");
    flag(action, "rein");
    distance(action, "heig", {300});
    // The units are of team 0, so making that the local team is what lets the announcement be
    // heard.
    local_team_index = 0;
    EXPECT_EQ(execute_map_action(action), _action_success);
    for (int16 identifier : {a, b}) {
        const int16 m = unit_of(identifier);
        ASSERT_NE(m, NONE);
        EXPECT_FALSE(get_monster_data(m)->flags & _monster_out_of_play);
        // The height goes into the marker twice, in its position and in its values, and the two
        // must agree.
        EXPECT_EQ(find_unit_marker_by_identifier(identifier)->position.z, 300);
        EXPECT_EQ(find_unit_marker_by_identifier(identifier)->values[3], 300);
    }
    EXPECT_EQ(std::count(the_world.sounds.begin(), the_world.sounds.end(), 20), 2);

    // Out again.
    const int16 out = behaviour_world::action("ctrl");
    units(out, "subj", {a});
    flag(out, "invi");
    flag(out, "fade");
    execute_map_action(out);
    EXPECT_TRUE(find_unit_marker_by_identifier(a)->flags & _unit_marker_out_of_play);
}

TEST_F(unit_control, VitalityFractionsFixedDrawnAndSaturating)
{
    const int16 m = unit_at(ours, middle, middle), n = unit_at(ours, middle + 300, middle);
    unit_list(action, "subj", {m, n});
    body_of(m)->maximum_vitality = 200;
    body_of(n)->maximum_vitality = 200;
    // Fractions are 16.16 fixed point: 32768 / 65536 is one half, and half of the maximum 200 is
    // 100.
    integer(action, "hefr", {32768}, _parameter_fixed);
    execute_map_action(action);
    EXPECT_EQ(body_of(m)->vitality, 100);
    EXPECT_EQ(body_of(n)->vitality, 100);

    const int16 drawn = behaviour_world::action("ctrl");
    unit_list(drawn, "subj", {m, n});
    // Two elements give a range to draw from. A quarter to three quarters of 200 is 50 up to, but
    // not including, 150. The draw is random, so it is repeated to give a wrong bound a chance to
    // show.
    integer(drawn, "hefr", {16384, 49152}, _parameter_fixed);
    for (int i = 0; i < 20; ++i) {
        execute_map_action(drawn);
        for (int16 u : {m, n}) {
            EXPECT_GE(body_of(u)->vitality, 50);
            EXPECT_LT(body_of(u)->vitality, 150);
        }
    }

    const int16 huge = behaviour_world::action("ctrl");
    unit_list(huge, "subj", {m});
    body_of(m)->maximum_vitality = 30000;
    // Four times 30000 is 120000, too much for a 16-bit vitality. It must stop at 32767; plain
    // truncation would give -11072.
    integer(huge, "hefr", {4 * 65536}, _parameter_fixed);
    execute_map_action(huge);
    EXPECT_EQ(body_of(m)->vitality, 32767);
}

TEST_F(unit_control, FlagsCountersAndHiding)
{
    const int16 m = unit_at(ours, middle, middle);
    unit_list(action, "subj", {m});
    byte_flag(action, "user", 1);
    byte_flag(action, "cnba", 1);
    byte_flag(action, "igno", 1);
    byte_flag(action, "tran", 1);
    byte_flag(action, "onii", 0);
    integer(action, "ammo", {7});
    integer(action, "nena", {3});
    integer(action, "expe", {40});
    integer(action, "lesu", {2});
    // One order flag is set beforehand, so the exact comparison below also shows that the action
    // adds its bit without wiping the one already there.
    get_monster_data(m)->order_flags = _order_no_visibility;
    execute_map_action(action);
    const monster_data *u = get_monster_data(m);
    EXPECT_TRUE(u->flags & _monster_player_order);
    EXPECT_TRUE(u->flags & _monster_not_commandable);
    EXPECT_EQ(u->order_flags, _order_no_visibility | _order_invisible_only);
    EXPECT_EQ(u->ammunition, 7);
    EXPECT_EQ(u->name_index, 3);
    EXPECT_EQ(u->experience, 40);
    EXPECT_EQ(u->battles_survived, 2);
    EXPECT_EQ(u->interface_changes & 0x81, 0x81);
    EXPECT_TRUE(body_of(m)->flags & 0x10000000);
    EXPECT_EQ(body_of(m)->transfer_mode, 6);
    EXPECT_EQ(body_of(m)->transfer_period, 30);

    // Heeding orders again clears the refusal and order flag 2; the fade turns back mirrored.
    const int16 back = behaviour_world::action("ctrl");
    unit_list(back, "subj", {m});
    byte_flag(back, "igno", 0);
    byte_flag(back, "onii", 1);
    // The fade has a period of 30. Turning it round at phase 10 continues from 30 - 10 = 20, so
    // the body does not jump in its appearance.
    body_of(m)->transfer_phase = 10;
    execute_map_action(back);
    EXPECT_FALSE(u->flags & _monster_not_commandable);
    EXPECT_EQ(u->order_flags, _order_invisible_only);
    EXPECT_EQ(body_of(m)->transfer_mode, 5);
    EXPECT_EQ(body_of(m)->transfer_phase, 20);
}

TEST_F(unit_control, HandedToTheNthPlayerStillInTheGameThenDeleted)
{
    player_entry entries[4] = {};
    for (int16 i = 0; i < 4; ++i) {
        entries[i].desired_team = 0;
        entries[i].captain_identifier = NONE;
        entries[i].player_identifier = 20 + i;
    }
    build_players_and_teams(4, entries, 0);
    for (int16 p = 0; p < 4; ++p)
        ASSERT_NE(get_player_data(p), nullptr);
    const int16 team = get_player_data(0)->team;
    // The players are put on one team after the build, so that the hand-over can choose among four
    // team mates.
    for (int16 p = 0; p < 4; ++p)
        get_player_data(p)->team = team;
    get_team_data(team)->captain = 0;
    // Player 2 is absent and must be passed over: 'deta' 2 therefore lands on player 3, where a
    // plain player index would give 2.
    get_player_data(2)->flags |= _player_absent;
    the_world.palette[size_t(ours)] = palette_entry(the_world.palette[size_t(ours)].definition_tag, team);
    // The new palette entry is made from a tag and a team alone, so its definition index has to be
    // filled in by hand before a unit can be placed from it.
    the_world.palette[size_t(ours)].definition_index = unit;
    const int16 m = unit_at(ours, middle, middle);
    ASSERT_EQ(get_monster_data(m)->team, team);
    // Each player fields the kind under a unit entry of its own.
    for (int16 p : {1, 3}) {
        unit_definition u = *get_unit_definition(get_monster_data(m)->unit);
        u.owner = p;
        // Adding the player number to the tag changes its last letter, giving 'own1' and 'own3',
        // so the two definitions do not collide.
        add_definition(get_unit_definitions(), four_cc("own0") + uint32(p), &u);
    }
    unit_list(action, "subj", {m});
    integer(action, "deta", {2});
    execute_map_action(action);
    EXPECT_EQ(get_monster_data(m)->player, 3);

    flag(action, "dele");
    // The temporary array lives until the end of this statement, which is long enough for the call
    // to copy the value out.
    set_action_parameter(action, four_cc("deta"), _parameter_integer, 1, std::array<int32, 1>{1}.data());
    execute_map_action(action);
    // The hand-over and the deletion happen in one run, after which the old index no longer leads
    // to a monster.
    EXPECT_EQ(get_monster_data(m), nullptr);
}

TEST_F(unit_control, ObjectsAreGivenPairwiseUpToTheShorterList)
{
    const int16 m = unit_at(kind(0, 10, 0, 1), middle, middle);
    const int16 keg = item(8, 1);
    const int16 o1 = object_at(keg, middle + 10, middle), o2 = object_at(keg, middle + 20, middle);
    unit_list(action, "subj", {m});
    // The parameter holds object identifiers, while the carried object is compared as an index, so
    // the action has to translate between the two.
    const int16 objects[2] = {int16(get_object_data(o1)->identifier), int16(get_object_data(o2)->identifier)};
    ASSERT_TRUE(set_action_parameter(action, four_cc("proj"), _parameter_object_identifier, 2, objects));
    execute_map_action(action);
    EXPECT_EQ(get_monster_data(m)->carried_object, o1);
    // The second object has no unit to go to.
    EXPECT_NE(get_object_data(o2), nullptr);
    // With one unit and two objects the pairing stops after the first pair. The second object must
    // stay visible in the world, not be hidden as if someone carried it.
    EXPECT_FALSE(get_object_data(o2)->flags & _object_hidden);
}

} // namespace
