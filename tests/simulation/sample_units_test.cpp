// The sample data's three unit kinds load through their groups, and both armies are
// made from unit markers that name them, then idle-animate; a small fight between
// them is summed up in the sample's own summary lines.
#include "graphics/shapes_fixture.h"
#include "simulation_fixture.h"

#include "cseries/string_utilities.h"
#include "simulation/game_results.h"
#include "simulation/game_statistics.h"
#include "simulation/monster_actions.h"
#include "simulation/scoring.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace simulation_test;

namespace {

const tag unit_tags[] = {four_cc("sold"), four_cc("arch"), four_cc("thro")};

struct sample_units : shapes_test::ShapesTest {
    test_world the_world;

    void SetUp() override
    {
        ShapesTest::SetUp();
        set_file_data_root(VASK_TEST_DATA_DIR);
        ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
        new_map();
        world = &the_world;
        register_test_world();
        // The units' sequences name sounds; none plays here, so every name resolves.
        get_shapes_hooks().load_sequence_sound = [](tag) { return int16(0); };
        if (!sine_table)
            initialize_world_math();
        if (!get_game_data())
            allocate_game_data();
        game_data_record &g = *get_game_data();
        g.game_type = _game_type_single_player;
        g.options = 0;
        g.difficulty = 2;
        g.winning_team = NONE;
        g.game_time = 0;
        initialize_objects_for_new_map();
        initialize_projectiles_for_new_map();
        initialize_monsters_for_new_map();
        clear_pending_error();
    }

    void TearDown() override
    {
        dispose_monsters_for_map();
        dispose_projectiles_for_map();
        dispose_objects_for_map();
        dispose_players_for_map();
        reset_simulation_hooks();
        get_shapes_hooks().load_sequence_sound.reset();
        clear_pending_error();
        world = nullptr;
        ShapesTest::TearDown();
    }

    // A palette entry for each sample unit kind on each of the two teams, team 0's first.
    void add_both_armies_palette()
    {
        for (int16 team = 0; team < 2; ++team)
            for (tag t : unit_tags)
                the_world.palette.push_back(simulation::palette_entry(t, team));
    }

    // A player on each team, identifiers 1 and 2; with their own appearance (red and
    // blue over grey) when asked.
    static void build_two_players(bool with_appearance)
    {
        player_entry entries[2] = {};
        for (int16 i = 0; i < 2; ++i) {
            entries[i].desired_team = i;
            entries[i].captain_identifier = NONE;
            entries[i].player_identifier = i + 1;
            if (with_appearance) {
                entries[i].flags = _player_has_appearance;
                entries[i].appearance.color = i ? player_color{0, 0, 60000, 0} : player_color{60000, 0, 0, 0};
                entries[i].appearance.second_color = {30000, 30000, 30000, 0};
            }
        }
        build_players_and_teams(2, entries, 0);
    }

    // A unit marker of the palette entry at that place, not yet placed.
    void add_marker(int16 palette_index, int16 identifier, world_point3d position)
    {
        marker_data marker = {};
        marker.palette_index = palette_index;
        marker.identifier = identifier;
        marker.position = position;
        marker.instance = NONE;
        the_world.markers.push_back(marker);
    }
};

} // namespace

TEST_F(sample_units, EveryUnitKindLoadsWithItsMonsterBodyAndWeapon)
{
    for (tag t : unit_tags) {
        SCOPED_TRACE(tag_to_string(t));
        const int16 unit = get_definition(get_unit_definitions(), t);
        ASSERT_NE(unit, NONE);
        const unit_definition *u = get_unit_definition(unit);
        EXPECT_EQ(u->owner, NONE);
        EXPECT_EQ(u->unit_tag, t);
        const monster_definition *m = get_monster_definition(u->monster_definition);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->attack_count, 1);
        EXPECT_NE(m->attacks[0].projectile, NONE);
        EXPECT_NE(m->death_group, NONE);
        EXPECT_NE(m->individual_names, NONE);
        EXPECT_EQ(m->vision_range, 0);
        const object_definition *body = get_object_definition(m->object_definition);
        ASSERT_NE(body, nullptr);
        EXPECT_GE(body->vitality, 60);
        EXPECT_LE(body->vitality + body->vitality_extra, 120);
        EXPECT_EQ(body->flags, 3);
    }
    EXPECT_EQ(pending_error_kind(), error_none);
}

TEST_F(sample_units, BothArmiesAreMadeFromTheirMarkersAndIdle)
{
    add_both_armies_palette();
    build_two_players(true);
    for (int16 i = 0; i < 12; ++i)
        add_marker(int16(i % 6), int16(1000 + i), {1500 + 400 * (i % 6), 1500 + 4000 * (i / 6), 0});
    place_unit_markers();
    int16 per_team[2] = {};
    for (const marker_data &marker : the_world.markers) {
        const monster_data *monster = get_monster_data(marker.instance);
        ASSERT_NE(monster, nullptr);
        ++per_team[monster->team];
        EXPECT_EQ(monster->action, _action_idle);
        EXPECT_NE(get_object_data(monster->body)->sequence, NONE);
        EXPECT_STRNE(get_monster_name(marker.instance), "");
    }
    EXPECT_EQ(per_team[0], 6);
    EXPECT_EQ(per_team[1], 6);
    // Each player has its own coloured copy of each unit.
    EXPECT_NE(find_player_unit(0, four_cc("sold")), find_player_unit(1, four_cc("sold")));
    const object_data *body = get_object_data(get_monster_data(the_world.markers[0].instance)->body);
    // Idle units fidget: their frames change as the ticks go by (each frame advance
    // restarts the idle sequence at a random frame, so the event bit itself is cleared).
    bool animated = false;
    const int8 first_frame = body->frame;
    for (int32 tick = 0; tick < 200 && !animated; ++tick) {
        get_game_data()->game_time = tick;
        update_monsters();
        animated = body->frame != first_frame;
    }
    EXPECT_TRUE(animated);
    EXPECT_EQ(pending_error_kind(), error_none);
}

namespace {

// Two of the sample soldiers face to face, each the other's target, the defender
// standing ready and able to parry (it borrows its hit sequence as its parry).
struct sample_duel : sample_units {
    int16 attacker = NONE, defender = NONE;

    void SetUp() override
    {
        sample_units::SetUp();
        for (int16 team = 0; team < 2; ++team)
            the_world.palette.push_back(simulation::palette_entry(four_cc("sold"), team));
        build_two_players(false);
        for (int16 i = 0; i < 2; ++i)
            add_marker(i, int16(2000 + i), {4000 + 200 * i, 4000, 0});
        place_unit_markers();
        attacker = the_world.markers[0].instance;
        defender = the_world.markers[1].instance;
        ASSERT_TRUE(get_monster_data(attacker) && get_monster_data(defender));
        monster_definition *d = get_monster_definition(get_monster_data(defender)->definition);
        d->sequences[_monster_sequence_parrying] = d->sequences[_monster_sequence_hit];
    }

    // The attack sequence of the attacker's only attack, whose key frame decides how
    // long the blow takes to land.
    sequence_data *swing_sequence()
    {
        const monster_data *m = get_monster_data(attacker);
        const monster_definition *d = get_monster_definition(m->definition);
        return get_sequence_data(get_object_data(m->body)->collection, d->attacks[0].sequences[0].sequence);
    }

    // Squares the two up: each the other's target, the attacker about to swing.
    void square_up(int16 defender_action, int16 defender_timer, int16 defenders_target)
    {
        for (int16 m : {attacker, defender}) {
            monster_data *monster = get_monster_data(m);
            monster->target = m == attacker ? defender : defenders_target;
            monster->flags |= _monster_has_target | _monster_pursuing;
            monster->flags &= ~uint32(_monster_target_is_location);
        }
        set_monster_action(defender, defender_action, 0);
        get_monster_data(defender)->action_timer = defender_timer;
        set_monster_action(attacker, _action_aiming, 0);
    }
};

} // namespace

// A parry is offered only when the blow lands 1..25 ticks into the swing and the
// defender stands ready, facing this attacker, with under 10 ticks of its timer left;
// it lasts the ticks to the blow plus 4, and then the defender takes up its next action.
TEST_F(sample_duel, TheParryWindow)
{
    struct {
        const char *name;
        int16 ticks_per_frame, key_frame;   // the blow lands after their product
        int16 defender_action, defender_timer;
        bool defender_targets_attacker;
        bool parried;
    } cases[] = {
        {"blow after 8 ticks", 4, 2, _action_standing_ready, 9, true, true},
        {"blow after 2 ticks", 1, 2, _action_standing_ready, 0, true, true},
        {"blow after 24 ticks", 12, 2, _action_standing_ready, 0, true, true},
        {"blow after 26 ticks", 13, 2, _action_standing_ready, 0, true, false},
        {"blow at once", 4, 0, _action_standing_ready, 0, true, false},
        {"defender's timer at 10", 4, 2, _action_standing_ready, 10, true, false},
        {"defender idle", 4, 2, _action_idle, 0, true, false},
        {"defender facing another", 4, 2, _action_standing_ready, 0, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sequence_data *swing = swing_sequence();
        ASSERT_NE(swing, nullptr);
        swing->ticks_per_frame = c.ticks_per_frame;
        swing->key_frame = c.key_frame;
        square_up(c.defender_action, c.defender_timer, c.defender_targets_attacker ? attacker : NONE);
        begin_attack_swing(attacker);
        EXPECT_EQ(get_monster_data(attacker)->action, _action_attacking);
        const monster_data *d = get_monster_data(defender);
        if (!c.parried) {
            EXPECT_NE(d->action, _action_parrying);
            continue;
        }
        const int16 lands = int16(c.ticks_per_frame * c.key_frame);
        ASSERT_EQ(d->action, _action_parrying);
        EXPECT_EQ(d->action_parameter, lands + 4);
        EXPECT_EQ(d->action_timer, c.defender_timer + 30);
        for (int16 t = 0; t < lands + 4; ++t)
            update_parrying(defender);
        EXPECT_EQ(d->action, _action_parrying) << "the parry ends a tick early";
        update_parrying(defender);
        EXPECT_NE(d->action, _action_parrying) << "the parry outlasts its blow";
    }
    EXPECT_EQ(pending_error_kind(), error_none);
}

namespace {

// True when the text still holds a printf conversion ("%d", "%.2f", "%s"): a summary
// line shown unformatted. A formatted share ends in a plain '%'.
bool holds_conversion(const std::string &text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%')
            continue;
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0123456789.lh", text[j]))
            ++j;
        if (j < text.size() && std::strchr("diuxfgescp", text[j]))
            return true;
        if (j < text.size() && text[j] == '%')
            i = j;
    }
    return false;
}

bool all_digits(const std::string &text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "3 Soldiers": a count, a blank and a name.
bool counted_name(const std::string &text)
{
    const size_t blank = text.find(' ');
    return blank != std::string::npos && all_digits(text.substr(0, blank)) && blank + 1 < text.size() &&
           std::isalpha(static_cast<unsigned char>(text[blank + 1]));
}

} // namespace

// Two armies of the sample units trade blows; the summary built from the sample's
// own lines reads, group by group, a title and then each row's cells in the order
// the report draws them, each cell formatted and in its column.
TEST_F(sample_units, TheSummaryOfASmallFightFillsEachColumnWithItsOwnValue)
{
    add_both_armies_palette();
    build_two_players(false);
    initialize_game_statistics();
    initialize_game_statistics_for_new_map();
    // Two of each kind a side.
    for (int16 i = 0; i < 12; ++i)
        add_marker(int16(i % 6), int16(3000 + i), {1500 + 400 * (i % 6), 1500 + 400 * (i / 6) + 3000 * (i % 6 >= 3), 0});
    place_unit_markers();
    const auto unit_of = [&](int16 i) { return get_monster_data(the_world.markers[size_t(i)].instance)->unit; };
    // Our soldiers kill an enemy soldier and wound a thrower; their archers kill one
    // of our archers and wound a soldier.
    record_damage_statistics(unit_of(0), unit_of(3), 200, true, false, false, 1);
    record_damage_statistics(unit_of(6), unit_of(5), 30, false, false, false, 1);
    record_damage_statistics(unit_of(4), unit_of(1), 200, true, false, false, 0);
    record_damage_statistics(unit_of(10), unit_of(6), 20, false, false, false, 0);
    force_score_update();
    build_game_summary_text();
    EXPECT_EQ(pending_error_kind(), error_none);

    const game_summary_text *summary = get_game_summary_text();
    ASSERT_EQ(summary->sections & 0x0Bu, 0x0Bu) << "title, own units and enemy losses";
    EXPECT_GE(summary->rows[1], 2) << "the heading and a row per kind that fought";
    EXPECT_GE(summary->rows[3], 2);
    int32 offset = 0;
    std::vector<std::string> read;
    for (int16 i = 0; i < summary->string_count; ++i)
        read.emplace_back(next_game_summary_string(summary, &offset));
    for (const std::string &text : read)
        EXPECT_FALSE(holds_conversion(text)) << "shown unformatted: " << text;

    // The cell checks per group: the heading row's texts, then one check per column.
    using cell_check = bool (*)(const std::string &);
    struct group_layout {
        int16 group;
        std::vector<std::string> heading;
        std::vector<cell_check> cells;
    };
    const group_layout groups[] = {
        {0, {}, {}},
        {1,
         {"Kind (top four)", "Damage", "Kills", "Losses"},
         {counted_name, [](const std::string &t) { return t.size() > 1 && t.back() == '%' && all_digits(t.substr(0, t.size() - 1)); },
          all_digits,
          [](const std::string &t) {
              const size_t of = t.find(" of ");
              return of != std::string::npos && all_digits(t.substr(0, of)) && all_digits(t.substr(of + 4));
          }}},
        {2, {}, {}},
        {3, {"Kind (top four)", "Lost"}, {counted_name, all_digits}},
        {4, {}, {}},
        {5, {}, {}},
    };
    size_t next = 0;
    for (const group_layout &g : groups) {
        if (!(summary->sections & (1u << g.group)))
            continue;
        SCOPED_TRACE(testing::Message() << "group " << g.group);
        ASSERT_LT(next, read.size());
        EXPECT_FALSE(read[next].empty() && g.group != 0) << "a title";
        ++next;
        if (g.cells.empty())
            continue;
        for (int16 row = 0; row < summary->rows[g.group]; ++row)
            for (size_t column = 0; column < g.cells.size(); ++column, ++next) {
                ASSERT_LT(next, read.size());
                if (row == 0)
                    EXPECT_EQ(read[next], g.heading[column]) << "heading column " << column;
                else
                    EXPECT_TRUE(g.cells[column](read[next])) << "row " << row << " column " << column << ": "
                                                             << read[next];
            }
    }
    EXPECT_EQ(next, read.size()) << "every string read in its place";
    dispose_game_statistics_for_map();
}

// A kind's share of the army's damage in the summary: the shares shown add up to 100
// (33.6 + 33.6 + 32.8 rounded each alone read 101), a share that rounds to none
// though the kind struck some blows reads "<1%", and "0%" stays for a kind that
// struck none. Each side fields two of each kind; the army's kinds deal the damage of
// each case (in hits on the enemy's soldiers), and the rows come most damage first.
TEST_F(sample_units, AShareOfTheDamageThatRoundsToNoneReadsLessThanOneInAHundred)
{
    const struct {
        int16 soldiers, archers, throwers;
        const char *shares[3];   // the rows' shares, most damage first
    } cases[] = {
        {1000, 10, 1, {"99%", "1%", "<1%"}},
        {199, 0, 1, {"100%", "<1%", "0%"}},
        {100, 0, 0, {"100%", "0%", "0%"}},
        {336, 336, 328, {"34%", "33%", "33%"}},
        {326, 337, 337, {"34%", "34%", "32%"}},
    };
    add_both_armies_palette();
    build_two_players(false);
    initialize_game_statistics();
    const auto unit_of = [&](int16 i) { return get_monster_data(the_world.markers[size_t(i)].instance)->unit; };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.soldiers << ", " << c.archers << " and " << c.throwers << " dealt");
        // Both armies afresh for each case.
        dispose_monsters_for_map();
        initialize_monsters_for_new_map();
        the_world.markers.clear();
        initialize_game_statistics_for_new_map();
        for (int16 i = 0; i < 12; ++i)
            add_marker(int16(i % 6), int16(3000 + i), {1500 + 400 * (i % 6), 1500 + 400 * (i / 6) + 3000 * (i % 6 >= 3), 0});
        place_unit_markers();
        const int16 dealt[3] = {c.soldiers, c.archers, c.throwers};
        for (int16 kind = 0; kind < 3; ++kind)
            if (dealt[kind] > 0)
                record_damage_statistics(unit_of(kind), unit_of(3), dealt[kind], false, false, false, 1);
        force_score_update();
        build_game_summary_text();
        const game_summary_text *summary = get_game_summary_text();
        ASSERT_TRUE(summary->sections & 0x02u) << "the army's table";
        ASSERT_EQ(summary->rows[1], 4) << "the heading and a row per kind";
        int32 offset = 0;
        std::vector<std::string> read;
        for (int16 i = 0; i < summary->string_count; ++i)
            read.emplace_back(next_game_summary_string(summary, &offset));
        // The title, the units left and the four headings; then name, share, kills and
        // losses a row.
        int32 in_all = 0;
        for (size_t row = 0; row < 3; ++row) {
            ASSERT_LT(6 + 4 * row + 1, read.size());
            const std::string &share = read[6 + 4 * row + 1];
            EXPECT_EQ(share, c.shares[row]) << "row " << row << ", " << read[6 + 4 * row];
            if (!share.empty() && share[0] != '<')
                in_all += std::atoi(share.c_str());
        }
        EXPECT_EQ(in_all, 100) << "the shares shown add up to " << in_all;
        dispose_game_statistics_for_map();
    }
}
