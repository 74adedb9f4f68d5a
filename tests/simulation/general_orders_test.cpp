// General, attack and player orders on a small world: stop and stand ground by class,
// the attack's distribution and focus, repeated location attacks, a rename by someone
// else, alliances and players off the wire, and a player leaving his team.
#include "fighting_fixture.h"

#include "simulation/commands.h"
#include "simulation/general_orders.h"

using namespace simulation_test;

namespace {

// Gives the tests two kinds of monster on the fighting world, made from classes 0 and 1. Each test
// places monsters, fills in a decoded command and calls its handler directly, then reads the
// monster, player and team records. No tick is run in between, so the checks see what the handlers
// themselves left behind. Several tests send the same command again with one field changed, so
// their later checks depend on the state the earlier calls produced.
struct orders : fighting {
    int16 soldier = NONE, rider = NONE;

    void SetUp() override
    {
        fighting::SetUp();
        soldier = add_kind(0);
        rider = add_kind(1);
    }

    // A command of the local player (player 0) with those monsters.
    static decoded_command command_of(int16 type, std::initializer_list<int16> monsters, int16 player = 0)
    {
        // Zeroing sets both list counts to 0, so monsters here and targets in the tests are
        // appended from slot 0. Flags and subtype also stay 0 unless a test sets them.
        decoded_command c = {};
        c.type = type;
        c.player = player;
        for (int16 m : monsters)
            c.monsters[c.monster_count++] = m;
        return c;
    }
};

} // namespace

TEST_F(orders, StopClearsStandGroundOnClassZeroOnly)
{
    const int16 a = place(soldier, 0, 2000, 2000);
    const int16 b = place(rider, 0, 2500, 2000);
    // Both flags are set by hand on both monsters, so that a flag still standing after the order
    // was spared and not merely absent from the start.
    for (int16 m : {a, b})
        monster(m)->flags |= _monster_stand_ground | _monster_special_order;
    decoded_command c = command_of(_general_order_command, {a, b});
    c.subtype = _order_stop;
    handle_general_order_command(NONE, &c);
    EXPECT_FALSE(monster(a)->flags & _monster_stand_ground);
    EXPECT_TRUE(monster(b)->flags & _monster_stand_ground);
    for (int16 m : {a, b}) {
        EXPECT_TRUE(monster(m)->flags & _monster_stop_order);
        EXPECT_TRUE(monster(m)->flags & _monster_fall_idle);
        EXPECT_FALSE(monster(m)->flags & _monster_special_order);
    }
    // The monsters still carry the stop flag from the first call, which lets the next checks show
    // that standing ground cancels a stop.
    c.subtype = _order_stand_ground;
    handle_general_order_command(NONE, &c);
    EXPECT_TRUE(monster(a)->flags & _monster_stand_ground);
    EXPECT_FALSE(monster(a)->flags & _monster_stop_order);
    c.subtype = 7;   // no such order
    handle_general_order_command(NONE, &c);
    // The unknown subtype must leave the state of the previous order alone, so the flag set by the
    // stand ground order is still there.
    EXPECT_TRUE(monster(a)->flags & _monster_stand_ground);
}

TEST_F(orders, MoreTargetsThanAttackersTakesTheNearestTargets)
{
    // Each attacker is 1000 from the target on its own row and about 1077 from the one on the
    // other row, so the nearest pairing is unambiguous. The third target is more than 8000 away
    // from both.
    const int16 a = place(soldier, 0, 1000, 1000);
    const int16 b = place(soldier, 0, 1000, 1400);
    const int16 near_a = place(soldier, 1, 2000, 1000);
    const int16 near_b = place(soldier, 1, 2000, 1400);
    const int16 far = place(soldier, 1, 7000, 7000);
    forget_targets();
    decoded_command c = command_of(_attack_command, {a, b});
    // The far target goes first and the near ones in reverse, so handing out targets in list order
    // would fail the test.
    for (int16 t : {far, near_b, near_a})
        c.targets[c.target_count++] = t;
    handle_attack_command(NONE, &c);
    EXPECT_EQ(monster(a)->target, near_a);
    EXPECT_EQ(monster(b)->target, near_b);
    // Masking and comparing with the same four flags demands all of them at once; a plain truth
    // test of the mask would pass with just one set.
    for (int16 m : {a, b})
        EXPECT_EQ(monster(m)->flags & (_monster_pursuing | _monster_order_in_progress | _monster_engaged |
                                       _monster_has_target),
                  _monster_pursuing | _monster_order_in_progress | _monster_engaged | _monster_has_target);
}

TEST_F(orders, MoreAttackersThanTargetsShareThemOutAgain)
{
    // The centre of all four attackers is at y 2150, which is 1050 from the low target's row and
    // 950 from the high one's. The second attacker is the one left over, and it is expected on the
    // high target although it stands closer to the low one.
    const int16 attackers[4] = {place(soldier, 0, 1000, 1000), place(soldier, 0, 1000, 1300),
                                place(soldier, 0, 1000, 3000), place(soldier, 0, 1000, 3300)};
    const int16 low = place(soldier, 1, 3000, 1100), high = place(soldier, 1, 3000, 3100);
    forget_targets();
    decoded_command c = command_of(_attack_command, {attackers[0], attackers[1], attackers[2], attackers[3]});
    c.targets[c.target_count++] = low;
    c.targets[c.target_count++] = high;
    // Only those without a target take it: the third is busy.
    c.flags = _attack_order_only_idle;
    // A monster attacking a location has no target monster, yet it is not idle. Its target must
    // therefore still be NONE after the order.
    monster(attackers[2])->flags |= _monster_target_is_location;
    handle_attack_command(NONE, &c);
    // Each target takes its nearest attacker; the one left over goes to the target
    // nearest the attackers.
    EXPECT_EQ(monster(attackers[0])->target, low);
    EXPECT_EQ(monster(attackers[1])->target, high);
    EXPECT_EQ(monster(attackers[2])->target, NONE);
    EXPECT_EQ(monster(attackers[3])->target, high);
}

TEST_F(orders, FocusTakesTheTargetNearestTheCentreWithinReachEastAndNorth)
{
    // The attackers' centre is at x 1200, so the two targets lie 1800 and 800 east of it. The
    // farther one is listed first, so list order cannot explain the choice.
    const int16 a = place(soldier, 0, 1000, 1000);
    const int16 b = place(soldier, 0, 1400, 1000);
    const int16 near = place(soldier, 1, 3000, 1000);
    const int16 nearer = place(soldier, 1, 2000, 1000);
    forget_targets();
    decoded_command c = command_of(_attack_command, {a, b});
    c.flags = _attack_order_focus;
    c.targets[c.target_count++] = near;
    c.targets[c.target_count++] = nearer;
    handle_attack_command(NONE, &c);
    EXPECT_EQ(monster(a)->target, nearer);
    EXPECT_EQ(monster(b)->target, nearer);
    // Both beyond the reach to the east: the attackers' targets are cleared.
    body(near)->position.x = 1200 + focus_reach;
    // The other target is now exactly at the reach from the centre at x 1200 and this one 10
    // beyond it. Neither may be chosen, so a distance equal to the reach already counts as out.
    body(nearer)->position.x = 1200 + focus_reach + 10;
    handle_attack_command(NONE, &c);
    // The first call gave this monster a target, so NONE shows that a focus order finding nothing
    // in reach clears the old target instead of keeping it.
    EXPECT_EQ(monster(a)->target, NONE);
    EXPECT_FALSE(monster(a)->flags & _monster_has_target);
}

TEST_F(orders, TheSameLocationAttackTwiceKeepsTheFirstState)
{
    const int16 a = place(soldier, 0, 1000, 1000);
    decoded_command c = command_of(_attack_location_command, {a});
    // The height does not fit in 16 bits: 70000 is stored as its low half, 4464.
    c.point = {3000, 3000, 70000};
    c.flags = _attack_location_over_models;
    handle_attack_location_command(NONE, &c);
    monster_data *m = monster(a);
    EXPECT_EQ(m->target_location.x, 3000);
    EXPECT_EQ(m->target_location_z, int16(70000 & 0xFFFF));
    EXPECT_TRUE(m->flags & _monster_target_is_location);
    EXPECT_TRUE(m->order_flags & _order_attack_location_kept);
    // Clearing the replan flag and giving the path two points imitates a monster already on its
    // way. A repeated identical order must disturb neither, or repeated clicks would keep
    // restarting the path.
    m->flags &= ~uint32(_monster_replan);
    m->path_point_count = 2;
    handle_attack_location_command(NONE, &c);
    EXPECT_FALSE(m->flags & _monster_replan);
    EXPECT_EQ(m->path_point_count, 2);
    // Another point is a new order.
    c.point.x = 3500;
    handle_attack_location_command(NONE, &c);
    EXPECT_TRUE(m->flags & _monster_replan);
    EXPECT_EQ(m->path_point_count, 0);
}

TEST_F(orders, ARenameBySomeoneElseChangesNothing)
{
    const int16 a = place(soldier, 0, 1000, 1000);
    const int16 theirs = place(soldier, 1, 3000, 1000);
    // Player 0 names one monster of each side in a single command. The foreign one is skipped by
    // itself; the rest of the command still takes effect.
    decoded_command c = command_of(_rename_command, {a, theirs});
    std::strcpy(c.text, "Hawkeye");
    handle_rename_command(NONE, &c);
    EXPECT_STREQ(monster(a)->name, "Hawkeye");
    EXPECT_STRNE(monster(theirs)->name, "Hawkeye");
}

TEST_F(orders, CommandsOffTheWireNamingNobodyDoNothing)
{
    // With the option on, the refusals below come from the team numbers alone, and the valid pair
    // afterwards proves that the command does work here.
    get_game_data()->options |= 0x2000;   // alliances allowed
    const int16 a = place(soldier, 0, 1000, 1000);
    const struct {
        const char *name;
        int16 teams[2];
    } alliances[] = {{"team 16", {0, 16}}, {"team -1", {-1, 1}}, {"both out", {16, -1}}};
    for (const auto &c : alliances) {
        decoded_command command = command_of(_alliance_command, {});
        command.teams[0] = c.teams[0];
        command.teams[1] = c.teams[1];
        handle_alliance_command(NONE, &command);
        EXPECT_FALSE(teams_are_allied(0, 1)) << c.name;
    }
    decoded_command alliance = command_of(_alliance_command, {});
    alliance.teams[0] = 0;
    alliance.teams[1] = 1;
    handle_alliance_command(NONE, &alliance);
    EXPECT_TRUE(teams_are_allied(0, 1));
    // The command toggles: sending the same pair a second time ends the alliance.
    handle_alliance_command(NONE, &alliance);
    EXPECT_FALSE(teams_are_allied(0, 1));

    decoded_command detach = command_of(_detach_command, {a});
    // For this command the subtype carries the number of the player who is to receive the
    // monsters.
    detach.subtype = 9;   // no such player
    handle_detach_command(NONE, &detach);
    EXPECT_EQ(monster(a)->player, 0);

    decoded_command left = command_of(_player_left_command, {}, NONE);
    handle_player_left_command(NONE, &left);
    EXPECT_FALSE(get_player_data(0)->flags & _player_absent);
    EXPECT_FALSE(get_player_data(1)->flags & _player_absent);
}

TEST_F(orders, ALeavingCaptainHandsOnToTheLowestTeammateStillPresent)
{
    // Three players: 0, 1 and 2 on team 0, 3 alone on team 1.
    player_entry entries[4] = {};
    for (int16 i = 0; i < 4; ++i) {
        // The first three entries share team 0 and captain identifier 10, which is the first
        // entry's own. The fourth is alone and its own captain, with identifier 13.
        entries[i].desired_team = i < 3 ? 0 : 1;
        entries[i].player_identifier = 10 + i;
        entries[i].captain_identifier = i < 3 ? 10 : 13;
        entries[i].appearance.color = player_color{uint16(10000 * i), 0, 0, 0};
    }
    build_players_and_teams(4, entries, 0);
    ASSERT_EQ(get_player_data(0)->team, get_player_data(2)->team);
    const int16 team = get_player_data(0)->team;
    get_team_data(team)->captain = 0;
    // With player 1 absent the heir must be player 2, so simply taking the next player number
    // would fail.
    get_player_data(1)->flags |= _player_absent;
    give_kind_to_player(soldier, 2);
    const int16 a = place(soldier, 0, 1000, 1000);
    ASSERT_EQ(monster(a)->player, 0);
    // Read before the command so the check below does not depend on how the team was built. Player
    // 1 was only flagged absent, so just the leaving player comes off the count.
    const int16 members = get_team_data(team)->member_count;

    decoded_command left = command_of(_player_left_command, {}, 0);
    handle_player_left_command(NONE, &left);
    EXPECT_EQ(get_team_data(team)->captain, 2);
    EXPECT_EQ(monster(a)->player, 2);
    EXPECT_EQ(get_team_data(team)->member_count, members - 1);
    EXPECT_EQ(get_player_data(0)->team, NONE);
    EXPECT_TRUE(get_player_data(0)->flags & _player_absent);
    EXPECT_FALSE(get_team_data(team)->flags & _team_eliminated);

    // The last one present leaves: no heir, the team is out.
    left.player = 2;
    // Player 1 never went through this handler and is merely flagged absent, yet the team is
    // eliminated: absent members do not keep a team in the game.
    handle_player_left_command(NONE, &left);
    EXPECT_TRUE(get_team_data(team)->flags & _team_eliminated);
}
