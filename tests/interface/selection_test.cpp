// The selection and the game view's pointer on a small world: ten units of two teams
// (one of class 5, one whose definition keeps it out of groups), scripted presses on
// a fake screen, and the commands they queue read back from the outgoing queue.
#include "interface/game_view_input.h"
#include "interface/game_view_orders.h"
#include "interface/selection.h"

#include "simulation/simulation_fixture.h"

#include "cseries/byte_swapping.h"
#include "render/picking.h"
#include "shell/commands.h"
#include "simulation/commands.h"
#include "simulation/formations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

using namespace simulation_test;

// ---- The fake screen: picking answers from the bodies' places. A unit's body shows
// at (x / 10, y / 10) in view pixels; the ground under (sx, sy) is (10 sx, 10 sy).
// These definitions stand in for the renderer's at link time.
namespace {

struct fake_pick_state {
    std::vector<int16> hits;   // object indexes, then the ground
    size_t at = 0;
    bool ground = false;
    int16 x = 0, y = 0;
};
fake_pick_state fake;

// Integer division drops the remainder, so ten world units share one view pixel: a unit placed at
// x 1300 shows at column 130. The result is narrowed to int16, which is ample for the small
// coordinates used here.
int16 screen_of(int32 world) { return int16(world / 10); }

} // namespace

namespace vask {

// Clears the whole request before filling it, so the cursor starts at 0 and no hit or near miss is
// left over from an earlier pick. The caller's flags say what may be hit; the point bit is added
// here and later steers find_next_pick_hit.
void initialize_point_pick(pick_request *request, int16 x, int16 y, uint32 flags)
{
    *request = {};
    request->flags = flags | _pick_point;
    request->point_x = x;
    request->point_y = y;
}

// The bounds arrive as top, left, bottom, right, not as x and y pairs; swapping them at a call
// would still compile, since all four are int16.
void initialize_rectangle_pick(pick_request *request, int16 top, int16 left, int16 bottom, int16 right, uint32 flags)
{
    *request = {};
    request->flags = flags | _pick_rectangle;
    request->top = top;
    request->left = left;
    request->bottom = bottom;
    request->right = right;
}

// Rewinds only the cursor. Bounds and flags stay, so the same request can be walked again from the
// first body.
void start_pick_iteration(pick_request *request) { request->vertex_index = 0; }

// Walks the unit bodies in index order; vertex index doubles as the cursor.
uint32 find_next_pick_hit(pick_request *r)
{
    // The cursor has three stages: below high_water it names the next body to test, at high_water
    // the ground is still to be offered, and above it the walk is over and each further call
    // returns 0.
    const data_array *objects = get_object_array();
    while (r->vertex_index < objects->high_water) {
        // The cursor moves on before any test, so every continue makes progress and a call after a
        // hit resumes with the next body instead of returning the same one.
        const int16 i = r->vertex_index++;
        const object_data *o = get_object_data(i);
        // An index without an object is skipped, and so is every body when the caller did not ask
        // for objects. The loop still runs to high_water, which the ground test below depends on.
        if (!o || !(r->flags & _pick_object))
            continue;
        const int16 sx = screen_of(o->position.x), sy = screen_of(o->position.y);
        if (r->flags & _pick_rectangle) {
            // All four edges count as inside. A box from 95 to 165 across therefore takes the
            // bodies at 100, 130 and 160 and leaves the one at 190.
            if (sx < r->left || sx > r->right || sy < r->top || sy > r->bottom)
                continue;
            r->object = i;
            return r->hit_kind = _pick_object;
        }
        // The larger of the two axis distances is used, so the hit area is a square, not a circle.
        // A point 8 pixels to the right gives 8: a miss by default, but a hit when tolerance is
        // asked for, because 8 is within 15.
        const int32 d = std::max(std::abs(sx - r->point_x), std::abs(sy - r->point_y));
        const int32 tolerance = (r->flags & _pick_with_tolerance) ? 15 : 0;
        if (d <= 3 || d <= tolerance) {
            r->object = i;
            // Distances of 0 to 3 count as direct hits; 4 to 15 are reached only with tolerance
            // and are reported as near misses, so the caller can tell them apart.
            r->near_miss = d > 3;
            return r->hit_kind = _pick_object;
        }
    }
    // The ground comes after every body, so a caller that takes the first hit gets a unit before
    // the land beneath it. The test for equality, with the increment that follows, offers the
    // ground exactly once per walk.
    if ((r->flags & _pick_point) && (r->flags & _pick_landscape) && r->vertex_index == objects->high_water) {
        ++r->vertex_index;
        // The inverse of screen_of: a press at pixel (300, 300) lands on world point (3000, 3000).
        r->landscape_point = {r->point_x * 10, r->point_y * 10};
        return r->hit_kind = _pick_landscape;
    }
    return r->hit_kind = 0;
}

} // namespace vask

namespace {

// One command taken from the outgoing queue, held both decoded and as raw bytes. The bytes are a
// private copy that includes the header, which is why payload16 adds the header size to its
// offset.
struct queued_command {
    int16 type;
    bool decoded_whole;
    decoded_command decoded;
    std::vector<uint8> bytes;

    // A big-endian word of the payload.
    int32 payload16(int32 offset) const { return read_big_endian<uint16>(bytes.data() + command_header_size + offset); }
};

// Six ordinary units with identifiers 100 to 105, two enemies with 200 and 201, and two special
// units with 300 and 301. The arrays hold monster indexes, not these identifiers; tests that deal
// with identifiers must keep the two apart.
struct selection_world : simulation {
    int16 own[6] = {}, enemy[2] = {}, class5 = NONE, flagged = NONE;
    // The time given to the next action. Each call of action() uses it and adds one, and a test
    // adds more to it to imitate a button that is held down.
    uint32 clock = 1000;

    void SetUp() override
    {
        simulation::SetUp();
        allocate_command_queues();
        reset_command_queues();
        // The hooks are emptied and registered again for every test, so selection_monster_removed
        // is not registered once more with each SetUp.
        clear_monster_removal_hooks_for_testing();
        add_monster_removal_hook(forget_removed_monster);
        initialize_selection();
        add_monster_removal_hook(selection_monster_removed);
        two_players();
        const int16 unit = add_unit_definitions(0);
        // Both palette entries share one definition, so a change made to it directly would reach
        // the units of both sides. That is why the two special units get altered copies further
        // down.
        the_world.palette[0].definition_index = the_world.palette[1].definition_index = unit;
        // The row stands 300 world units apart, which puts the bodies at view pixels 100, 130,
        // 160, 190, 220 and 250 across, all at 200 down. The boxes and drags in the tests are
        // measured from these places.
        for (int16 i = 0; i < 6; ++i)
            own[i] = place_monster(0, int16(100 + i), 1000 + 300 * i, 2000);
        // The enemies show at (100, 500) and (130, 500), far below the own row, so a box around
        // own units cannot take them in.
        for (int16 i = 0; i < 2; ++i)
            enemy[i] = place_monster(1, int16(200 + i), 1000 + 300 * i, 5000);
        class5 = place_monster(0, 300, 6000, 2000);
        flagged = place_monster(0, 301, 6500, 2000);
        // Shown, as units in play are.
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (const monster_data *m = get_monster_data(i))
                get_object_data(m->body)->flags &= ~uint32(_object_hidden);
        give_definition(class5, four_cc("mcl5"), [](monster_definition &d) { d.monster_class = 5; });
        give_definition(flagged, four_cc("mflg"), [](monster_definition &d) { d.flags |= 0x80000; });
        initialize_selection_for_new_map();
        // Setting up may leave an error or queued commands behind. Both are cleared last, so what
        // a test reads from the queue comes from its own input.
        clear_pending_error();
        while (dequeue_outgoing_command()) {
        }
    }

    void TearDown() override
    {
        // The selection is put away while the simulation it refers to still exists. The hooks are
        // then set back to forget_removed_monster alone, so removing a monster in another fixture
        // does not call into the selection.
        dispose_selection_for_map();
        clear_monster_removal_hooks_for_testing();
        add_monster_removal_hook(forget_removed_monster);
        simulation::TearDown();
    }

    // A copy of the unit's monster definition, changed and given to it alone.
    static void give_definition(int16 monster, tag t, void (*change)(monster_definition &))
    {
        monster_data *m = get_monster_data(monster);
        // Copied by value, so the change does not reach the other units that use the same
        // definition.
        monster_definition d = *get_monster_definition(m->definition);
        change(d);
        // The monster stores its definition index in an int8, so the number of definitions, these
        // added copies included, has to stay within that range.
        m->definition = int8(add_definition(get_monster_definitions(), t, &d));
    }

    // Empties the outgoing queue and returns its commands in the order they were queued. Because
    // reading removes them, a second call sees only newer commands, and a call whose result is
    // ignored simply discards what is waiting.
    std::vector<queued_command> commands()
    {
        std::vector<queued_command> out;
        while (const void *c = dequeue_outgoing_command()) {
            queued_command q{};
            q.decoded_whole = decode_command(c, &q.decoded);
            q.type = command_type(c);
            const uint8 *p = static_cast<const uint8 *>(c);
            q.bytes.assign(p, p + command_size(c));
            out.push_back(q);
        }
        return out;
    }

    // As a set this loses order and would hide a unit listed twice. Where order matters, a test
    // reads the group's array directly.
    std::set<int16> selected() const
    {
        const selection_group *s = get_selection();
        return std::set<int16>(s->monsters, s->monsters + s->count);
    }

    // Marks are kept on the unit's body object, not on the monster. If several bits are passed,
    // one of them being set is enough.
    static bool marked(int16 monster, uint32 mark)
    {
        return (get_object_data(get_monster_data(monster)->body)->flags & mark) != 0;
    }

    // The view pixel of a unit's body.
    static std::pair<int16, int16> at(int16 monster)
    {
        const object_data *o = get_object_data(get_monster_data(monster)->body);
        return {screen_of(o->position.x), screen_of(o->position.y)};
    }

    // Builds one input step at the next clock tick. Key and character are NONE so that the step is
    // not taken for typing; buttons and modifiers are both passed as function numbers and become
    // bits.
    input_action action(int16 x, int16 y, std::initializer_list<int16> functions = {})
    {
        input_action a{};
        a.time = clock++;
        a.pointer_x = x;
        a.pointer_y = y;
        a.character = a.key_code = NONE;
        for (int16 f : functions)
            set_input_action_bit(&a, f);
        return a;
    }

    // A press, optional drag points and the release, with modifiers held throughout.
    void click(int16 x, int16 y, std::initializer_list<int16> modifiers = {},
               std::vector<std::pair<int16, int16>> drag = {}, int16 button = _function_primary_button)
    {
        // The held bit and the pressed bit of a button are separate functions, so the pressed one
        // has to be chosen to match the button that was passed.
        const int16 pressed = button == _function_primary_button ? _function_primary_button_pressed
                                                                  : _function_secondary_button_pressed;
        input_action press = action(x, y, modifiers);
        // Only the first step carries the pressed bit beside the held bit. Drag steps keep the
        // held bit alone, and the last step has neither; that absence is what the input code sees
        // as the release.
        set_input_action_bit(&press, button);
        set_input_action_bit(&press, pressed);
        handle_game_view_input(&press);
        for (auto [dx, dy] : drag) {
            input_action move = action(dx, dy, modifiers);
            set_input_action_bit(&move, button);
            handle_game_view_input(&move);
        }
        // The release happens at the last drag point, or at the press if there was no drag, so
        // letting go adds no movement of its own.
        const auto end = drag.empty() ? std::pair<int16, int16>{x, y} : drag.back();
        input_action release = action(end.first, end.second, modifiers);
        handle_game_view_input(&release);
    }

    void click_unit(int16 monster, std::initializer_list<int16> modifiers = {})
    {
        auto [x, y] = at(monster);
        click(x, y, modifiers);
    }

    // Units are added through change_group_member rather than written into the array, so their
    // bodies get the selected mark as well. The same call refuses units that never enter groups,
    // but it does accept an enemy.
    void select(std::initializer_list<int16> units)
    {
        clear_selection();
        for (int16 u : units)
            change_group_member(&get_selection_globals()->selection, u, _group_add);
    }
};

// ---- Groups.

TEST_F(selection_world, GroupMembershipFollowsTheModeAndSkipsUnitsThatNeverEnterGroups)
{
    struct row {
        const char *what;
        std::vector<int16> before;
        int16 unit_slot;   // index into own[], or -1 class 5, -2 flagged
        int16 mode;
        std::vector<int16> after;
        bool changed;
    };
    const std::vector<row> rows = {
        {"add appends", {0}, 1, _group_add, {0, 1}, true},
        {"add of a member does nothing", {0, 1}, 1, _group_add, {0, 1}, false},
        {"remove closes the gap in order", {0, 1, 2}, 1, _group_remove, {0, 2}, true},
        {"remove of a stranger does nothing", {0}, 2, _group_remove, {0}, false},
        {"toggle adds", {0}, 3, _group_toggle, {0, 3}, true},
        {"toggle removes", {0, 3}, 3, _group_toggle, {0}, true},
        {"class 5 is never added", {0}, -1, _group_toggle, {0}, false},
        {"definition flag 0x80000 is never added", {0}, -2, _group_add, {0}, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        clear_selection();
        selection_group &s = get_selection_globals()->selection;
        for (int16 slot : r.before)
            change_group_member(&s, own[slot], _group_add);
        // Adding the starting units may itself raise the changed flag. Clearing it here makes the
        // later check speak only of the one change under test.
        s.flags = 0;
        // Slots of 0 and up name an own unit; -1 stands for class5 and any other negative slot for
        // flagged.
        const int16 unit = r.unit_slot >= 0 ? own[r.unit_slot] : r.unit_slot == -1 ? class5 : flagged;
        change_group_member(&s, unit, r.mode);
        std::vector<int16> expected;
        for (int16 slot : r.after)
            expected.push_back(own[slot]);
        // Compared as a sequence, not as a set: removing slot 1 from {0, 1, 2} must give {0, 2} in
        // that order.
        EXPECT_EQ(std::vector<int16>(s.monsters, s.monsters + s.count), expected);
        EXPECT_EQ((s.flags & _group_changed) != 0, r.changed);
        // The mark on a body and membership in the selection have to agree for all six units, so
        // an add must set the mark and a removal must clear it, while the other units keep theirs.
        for (int16 slot = 0; slot < 6; ++slot)
            EXPECT_EQ(marked(own[slot], _body_selected_mark), find_in_selection(own[slot]) != NONE) << slot;
    }
}

TEST_F(selection_world, AThirtyFirstUnitIsNotAdded)
{
    // A separate group, not the selection, filled by hand to its limit of 30. A further add must
    // leave both the count and the contents alone.
    selection_group g{};
    g.count = 30;
    for (int16 i = 0; i < 30; ++i)
        g.monsters[i] = int16(1000 + i);   // indexes of no unit: kept as they are
    change_group_member(&g, own[0], _group_add);
    EXPECT_EQ(g.count, 30);
    EXPECT_EQ(find_in_group(&g, own[0]), NONE);
}

TEST_F(selection_world, StoringAGroupSendsItsIdentifiersAndRecallKeepsTheSurvivors)
{
    select({own[0], own[1], own[2], own[3]});
    store_numbered_group(3);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, _selection_command);
    EXPECT_EQ(sent[0].decoded.subtype, 3);
    ASSERT_EQ(sent[0].decoded.entry_count, 4);
    // The decoded list holds monster indexes equal to own[], in the order in which the units were
    // selected.
    ASSERT_EQ(sent[0].decoded.monster_count, 4);
    EXPECT_EQ(sent[0].decoded.monsters[0], own[0]);
    EXPECT_EQ(sent[0].decoded.monsters[3], own[3]);

    // The two units are deleted after the group was stored, so the stored group has to lose them.
    // The selection is emptied before the recall, so what is selected afterwards can only have
    // come from group 3.
    delete_monster(own[1], 0);
    delete_monster(own[3], 0);
    clear_selection();
    recall_numbered_group(3);
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[2]}));
}

TEST_F(selection_world, GroupsFromFilmsKeepThirtyAndDropUnknownIdentifiers)
{
    // Identifiers from 5000 up belong to no unit. Only 100 and 101, those of own[0] and own[1],
    // are both known and among the first thirty; 102 is known too but sits at place 35, so a count
    // of 3 would mean the limit was ignored.
    int16 identifiers[40];
    for (int16 i = 0; i < 40; ++i)
        identifiers[i] = int16(5000 + i);
    identifiers[0] = 100;
    identifiers[1] = 101;
    identifiers[35] = 102;   // past the thirtieth: not read
    set_selection_group(2, 40, identifiers);
    const selection_group &g = get_selection_globals()->numbered_groups[2];
    EXPECT_EQ(g.count, 2);
    EXPECT_EQ(g.monsters[0], own[0]);
    EXPECT_EQ(g.monsters[1], own[1]);
    set_selection_group(16, 2, identifiers);   // no such group: nothing happens
    set_selection_group(-1, 2, identifiers);
}

TEST_F(selection_world, CyclingWithoutAMatchTakesGroupZeroAndDeletingNeedsTheExactSize)
{
    // own[4] is in no numbered group, so cycling falls back to group 0. That group is empty here,
    // and recalling it leaves nothing selected.
    select({own[4]});
    input_action a = action(0, 0);
    cycle_numbered_group(&a);
    EXPECT_TRUE(selected().empty());

    select({own[0], own[1]});
    store_numbered_group(1);
    select({own[2]});
    store_numbered_group(5);
    // Storing the two groups queued commands that do not matter here; they are dropped.
    commands();
    select({own[0]});
    // Any size: group 1 holds own[0]; the next non-empty group after it is 5.
    cycle_numbered_group(&a);
    EXPECT_EQ(selected(), (std::set<int16>{own[2]}));

    select({own[0]});
    delete_group_matching_selection();   // group 1 holds two: no exact match
    EXPECT_EQ(get_selection_globals()->numbered_groups[1].count, 2);
    select({own[0], own[1]});
    delete_group_matching_selection();
    EXPECT_EQ(get_selection_globals()->numbered_groups[1].count, 0);
    // Deleting the matching group also empties the selection, not just the stored copy.
    EXPECT_TRUE(selected().empty());
}

TEST_F(selection_world, SelectAllVisibleTwiceSelectsOwnUnitsThenNothing)
{
    // class5 and flagged belong to the same side but stay out, since they cannot enter groups. The
    // second call finds everything already selected and so clears the selection.
    select_all_visible_units();
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[1], own[2], own[3], own[4], own[5]}));
    select_all_visible_units();
    EXPECT_TRUE(selected().empty());
}

TEST_F(selection_world, NearbySearchChainsAndCutsTheSquareToANarrowMap)
{
    int16 list[30];
    // 300 apart: each within a radius of one cell of the next, so the chain reaches all six.
    EXPECT_EQ(find_nearby_monsters(own[0], list, 30, 1, 0, 0, 0, -1, 0, -1, 0, -1), 6);
    // The third argument caps the result: the same chain of six stops at three.
    EXPECT_EQ(find_nearby_monsters(own[0], list, 3, 1, 0, 0, 0, -1, 0, -1, 0, -1), 3);
    // Enemy team only, seen from own[0] with a radius wider than the map.
    the_world.width = 4;
    // The count includes the unit the search starts from: own[0] and the two enemies make 3.
    EXPECT_EQ(find_nearby_monsters(own[0], list, 30, 6, 0, -1, 0, 2, 0, -1, 0, -1), 3);
}

TEST_F(selection_world, TheHighlightKeyMarksTheLocalTeamOnly)
{
    mark_local_team_monsters(true);
    EXPECT_TRUE(marked(own[0], _body_highlighted_mark));
    // The highlight covers the whole side, even a unit of class 5 that can never be selected.
    EXPECT_TRUE(marked(class5, _body_highlighted_mark));
    EXPECT_FALSE(marked(enemy[0], _body_highlighted_mark));
    mark_local_team_monsters(false);
    EXPECT_FALSE(marked(own[0], _body_highlighted_mark));
}

TEST_F(selection_world, SelectionTextsNameTheUnitsAndStayWithinAStaticText)
{
    for (int16 i = 0; i < 6; ++i)
        std::snprintf(get_monster_data(own[i])->name, sizeof(get_monster_data(own[i])->name), "Unit %c", 'A' + i);
    // A unit without a name is left out together with its separator, so the text goes from Unit B
    // straight to Unit D.
    get_monster_data(own[2])->name[0] = 0;
    select({own[0], own[1], own[2], own[3]});
    char text[300];
    get_selection_names(text, sizeof(text));
    EXPECT_STREQ(text, "Unit A, Unit B, Unit D.");
    // A size of 10 leaves nine characters and the terminator, which cuts the text in the middle of
    // the second name.
    get_selection_names(text, 10);
    EXPECT_STREQ(text, "Unit A, U");

    // Thirty names of 17 characters: cut at 255.
    for (int16 i = 0; i < 6; ++i)
        std::memset(get_monster_data(own[i])->name, 'x', 17);
    selection_group &s = get_selection_globals()->selection;
    // The group is filled directly, naming the six units five times over, because there are not
    // thirty units to select. Thirty names of 17 characters with separators come to well over 500
    // characters, and the buffer holds 300, so a length of 255 shows the limit of the text itself
    // and not that of the buffer.
    s.count = 30;
    for (int16 i = 0; i < 30; ++i)
        s.monsters[i] = own[i % 6];
    get_selection_names(text, sizeof(text));
    EXPECT_EQ(std::strlen(text), 255u);
    get_selection_description(text, sizeof(text));
    EXPECT_LE(std::strlen(text), 255u);

    std::snprintf(get_player_data(1)->appearance.name, 32, "Rival");
    select({enemy[0]});
    get_selection_description(text, sizeof(text));
    EXPECT_STREQ(text, "() Rival");   // the fixture's units have no type names
    get_game_data()->options |= 0x80;
    get_selection_description(text, sizeof(text));
    EXPECT_STREQ(text, "()");   // team 1 of a single-player level goes unnamed
}

// ---- The pointer.

TEST_F(selection_world, PressesOnUnitsSelectToggleAndAttack)
{
    click_unit(own[0]);
    EXPECT_EQ(selected(), (std::set<int16>{own[0]}));
    click_unit(own[1], {_function_shift_modifier});
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[1]}));
    click_unit(own[0], {_function_shift_modifier});
    EXPECT_EQ(selected(), (std::set<int16>{own[1]}));
    EXPECT_TRUE(commands().empty());

    select({own[0], own[1], own[2]});
    click_unit(enemy[0]);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, _attack_command);
    EXPECT_EQ(sent[0].decoded.monster_count, 3);
    // Three attackers of class 0 spread over the enemy team's chained units.
    EXPECT_EQ(sent[0].decoded.target_count, 2);
    // Only enemy[0] was pressed; enemy[1] is marked because the attack was spread to it as a
    // second target.
    EXPECT_TRUE(marked(enemy[1], _body_targeted_mark));
    EXPECT_FALSE(marked(own[0], _body_selected_mark));   // the order blink
    EXPECT_EQ(get_selection_globals()->last_click_kind, 0);

    select({own[0], own[1]});
    click_unit(enemy[0]);
    // at() throws when no command was queued, so a missing order fails the test instead of reading
    // past the end.
    EXPECT_EQ(commands().at(0).decoded.target_count, 1);   // two attackers never spread
}

TEST_F(selection_world, APressOnASelectedUnitReleasedInPlaceSelectsItAlone)
{
    select({own[0], own[1], own[2]});
    // A press on a selected unit may also begin a facing drag for the whole group, so the group
    // cannot be reduced at the press. Only a release in the same place picks the one unit.
    click_unit(own[1]);
    EXPECT_EQ(selected(), (std::set<int16>{own[1]}));
    EXPECT_TRUE(commands().empty());
}

TEST_F(selection_world, GroundPressesMoveAndBuildWaypoints)
{
    // shift_presses are made first and should only collect waypoints; the final plain press sends
    // them. points is the number expected in the command: three waypoints and a new place give 4,
    // four waypoints are already full and also give 4, and a press at (302, 301) falls on the
    // waypoint at (300, 300) and adds none.
    struct row {
        const char *what;
        std::vector<std::pair<int16, int16>> shift_presses;
        int16 final_x, final_y;
        int16 points;
        uint16 flags;
    };
    const std::vector<row> rows = {
        {"one press", {}, 300, 300, 1, _movement_formation_given},
        {"three waypoints then a plain press", {{300, 300}, {400, 300}, {500, 300}}, 600, 300, 4, 0},
        {"a fifth point is dropped", {{300, 300}, {400, 300}, {500, 300}, {600, 300}}, 700, 300, 4, 0},
        {"a press on the first waypoint", {{300, 300}, {400, 300}}, 302, 301, 2, _movement_on_waypoint},
        {"a press on the second waypoint", {{300, 300}, {400, 300}, {500, 300}}, 401, 300, 3,
         uint16(uint16(_movement_on_waypoint) | uint16(_movement_back_and_forth))},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        select({own[0], own[1]});
        for (auto [x, y] : r.shift_presses)
            click(x, y, {_function_shift_modifier});
        // Nothing may be sent while shift is held; the waypoints wait for the plain press.
        EXPECT_TRUE(commands().empty());
        click(r.final_x, r.final_y);
        const auto sent = commands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].type, _movement_command);
        EXPECT_EQ(sent[0].decoded.point_count, r.points);
        // Only the two waypoint bits of the sent flags take part in the comparison.
        EXPECT_EQ(sent[0].decoded.flags & (uint16(_movement_on_waypoint) | uint16(_movement_back_and_forth)), r.flags & 0x3);
        // Sending must empty the waypoint list, or the next order would begin with old points.
        EXPECT_EQ(get_selection_globals()->waypoint_count, 0);
    }
}

TEST_F(selection_world, EmptySelectionGroundPressChangesNothingAndADragDrawsABox)
{
    click(300, 300);
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(commands().empty());

    auto [x0, y0] = at(own[0]);
    auto [x2, y2] = at(own[2]);
    // The press is at (95, 180), 20 pixels above own[0], which is beyond even the 15-pixel
    // tolerance, so it starts on the ground. The box ends at (165, 205) and takes the bodies at
    // 100, 130 and 160 across.
    click(int16(x0 - 5), int16(y0 - 20), {}, {{int16(x0), int16(y0 - 5)}, {int16(x2 + 5), int16(y2 + 5)}});
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[1], own[2]}));
    EXPECT_TRUE(commands().empty());
}

TEST_F(selection_world, BoxesAddWithShiftAndRemoveWithMeta)
{
    auto [x0, y0] = at(own[0]);
    auto [x1, y1] = at(own[1]);
    auto [x4, y4] = at(own[4]);
    select({own[4]});
    // This box spans 95 to 135 across, so it holds own[0] and own[1]; own[4] at 220 is outside and
    // stays selected only because shift adds to the selection.
    click(int16(x0 - 5), int16(y0 - 20), {_function_shift_modifier},
          {{int16(x0), int16(y0 - 5)}, {int16(x1 + 5), int16(y1 + 5)}});
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[1], own[4]}));
    // Shift keeps the press for a box; meta at the press makes the box remove.
    click(int16(x4 - 5), int16(y4 - 20), {_function_shift_modifier, _function_command_modifier},
          {{int16(x4), int16(y4 - 5)}, {int16(x4 + 5), int16(y4 + 5)}});
    EXPECT_EQ(selected(), (std::set<int16>{own[0], own[1]}));
}

TEST_F(selection_world, AFacingDragFromAnOwnUnitSendsTheFacingAndNoWaypoints)
{
    select({own[0], own[1]});
    auto [x, y] = at(own[0]);
    // Four pixels straight down from a selected unit, or 40 world units along +y, is enough to
    // count as a drag rather than a release in place.
    click(x, y, {}, {{int16(x), int16(y + 4)}});
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, _movement_command);
    EXPECT_EQ(sent[0].payload16(0), _movement_facing_given);
    // Straight down the screen is +y in the world: a quarter turn.
    EXPECT_EQ(sent[0].payload16(4), direction_angle2d(0, 40));
    // No waypoints follow the unit list.
    EXPECT_EQ(sent[0].bytes.size(), size_t(command_header_size + 8 + 2 + 2 * 2 + 2));
}

TEST_F(selection_world, AHeldGroundPressBecomesABoxButASlowDragFromAUnitStillFaces)
{
    // The ground: held past 15 ticks, the drag is a box (which selects nothing here).
    select({own[0], own[1]});
    input_action press = action(300, 300, {_function_primary_button, _function_primary_button_pressed});
    handle_game_view_input(&press);
    // The press used one tick and action() has already moved the clock on by one, so the next step
    // comes 21 ticks after the press, past the limit of 15.
    clock += 20;
    // Only 2 pixels of movement: the state changes because of the time held, not because of the
    // distance.
    input_action held = action(302, 300, {_function_primary_button});
    handle_game_view_input(&held);
    EXPECT_EQ(get_selection_mouse_state(), _mouse_pressed_for_box);
    input_action drag = action(320, 320, {_function_primary_button});
    handle_game_view_input(&drag);
    EXPECT_EQ(get_selection_mouse_state(), _mouse_box_drag);
    input_action up = action(320, 320);
    handle_game_view_input(&up);
    // The finished box replaces the selection with what it holds, which is nothing, and the press
    // does not turn into a movement order.
    EXPECT_TRUE(selected().empty());
    EXPECT_TRUE(commands().empty());

    // An own unit: the same slow drag sets a facing.
    select({own[0], own[1]});
    auto [x, y] = at(own[1]);
    press = action(x, y, {_function_primary_button, _function_primary_button_pressed});
    handle_game_view_input(&press);
    clock += 20;
    // Five pixels to the right, 21 ticks after the press. The same delay that makes a ground press
    // a box must not take the facing drag away from a press on a unit.
    drag = action(int16(x + 5), y, {_function_primary_button});
    handle_game_view_input(&drag);
    EXPECT_EQ(get_selection_mouse_state(), _mouse_facing_drag);
    up = action(int16(x + 5), y);
    handle_game_view_input(&up);
    const auto sent = commands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload16(0), _movement_facing_given);
    EXPECT_EQ(sent[0].payload16(4), 0);   // along +x
}

TEST_F(selection_world, DoubleClicksNearTheLastPressOnly)
{
    // Own units share the definition and player: a double-click selects the chain.
    auto [x, y] = at(own[0]);
    click(x, y);
    input_action twice = action(x, y, {_function_primary_double_click, _function_primary_button,
                                       _function_primary_button_pressed});
    handle_game_view_input(&twice);
    input_action up = action(x, y);
    handle_game_view_input(&up);
    EXPECT_EQ(selected().size(), 6u);

    clear_selection();
    click(x, y);
    input_action far = action(int16(x + 8), y, {_function_primary_double_click, _function_primary_button,
                                                _function_primary_button_pressed});
    handle_game_view_input(&far);
    handle_game_view_input(&up);
    // A double-click 8 pixels from the last press is not accepted as one, so the selection stays
    // at the single unit instead of growing to the chain of six.
    EXPECT_EQ(selected().size(), 1u);   // treated as a new press on the ground
}

TEST_F(selection_world, ModesRefusedInPlaybackAndEndedByAPressInRename)
{
    select({own[0]});
    set_selection_command_mode(_mode_rename);
    EXPECT_EQ(get_selection_command_mode(), _mode_rename);
    click(300, 300);
    EXPECT_EQ(get_selection_command_mode(), _mode_none);
    // The press that ends the rename mode is used up by it: the unit stays selected and is not
    // sent to the pressed place.
    EXPECT_EQ(selected(), (std::set<int16>{own[0]}));
    EXPECT_TRUE(commands().empty());

    // The earlier press left no mode active, so each pass also shows that a refused mode does not
    // stay set.
    get_game_data()->game_type = _game_type_playback;
    for (int16 mode : {0, 1, 2, 3, 4, 7}) {
        set_selection_command_mode(mode);
        EXPECT_EQ(get_selection_command_mode(), _mode_none) << mode;
    }
    get_game_data()->game_type = _game_type_single_player;
    set_selection_command_mode(_mode_team_chat);   // network games only
    EXPECT_EQ(get_selection_command_mode(), _mode_none);
}

TEST_F(selection_world, KeyedOrdersSendGeneralOrdersAndRotations)
{
    select({own[0], own[1], own[2]});
    struct row {
        int16 function;
        int16 type;
        int16 subtype;
    };
    for (const row &r : {row{12, _general_order_command, 0}, row{17, _general_order_command, 1},
                         row{18, _general_order_command, 2}, row{24, _general_order_command, 4},
                         row{51, _rotation_command, 0}}) {
        input_action a = action(0, 0, {r.function});
        handle_game_view_input(&a);
        const auto sent = commands();
        ASSERT_EQ(sent.size(), 1u) << r.function;
        EXPECT_EQ(sent[0].type, r.type);
        // The subtype is compared for general orders only; the 0 in the rotation row is a filler.
        if (r.type == _general_order_command) {
            EXPECT_EQ(sent[0].decoded.subtype, r.subtype);
        }
    }
    select({own[0]});
    rotate_selection(4096);   // one unit does not turn
    EXPECT_TRUE(commands().empty());
}

TEST_F(selection_world, RemovedUnitsLeaveTheSelectionAndEveryGroup)
{
    select({own[0], own[1]});
    store_numbered_group(0);
    store_numbered_group(15);
    delete_monster(own[0], 0);
    EXPECT_EQ(selected(), (std::set<int16>{own[1]}));
    // Groups 0 and 15 are the first and last of the numbered groups, so a removal that missed
    // either end of the range would show here.
    EXPECT_EQ(get_selection_globals()->numbered_groups[0].count, 1);
    EXPECT_EQ(get_selection_globals()->numbered_groups[15].count, 1);
}

} // namespace

TEST_F(selection_world, RotationMarkersStandWhereTheTurnTakesEachUnit)
{
    struct row {
        world_point2d position;
        int16 turn;
        world_point2d expected;
    };
    const world_point2d centre{4096, 4096};
    // A sixteenth of a turn each way, and half-turns built of them, about the centre.
    const int32 c = 1024 * cosine_table[64] / 16384, s = 1024 * sine_table[64] / 16384;
    // With a radius of 1024 the offsets come to about 946 and 391, so the unit at (5120, 4096)
    // turned by 4096 goes to about (5042, 4487). A positive turn leads from +x towards +y, and a
    // unit on the centre stays there.
    for (const row &r : {row{{5120, 4096}, 4096, {4096 + c, 4096 + s}}, row{{5120, 4096}, -4096, {4096 + c, 4096 - s}},
                         row{{4096, 5120}, 4096, {4096 - s, 4096 + c}}, row{{3072, 4096}, 4096, {4096 - c, 4096 - s}},
                         row{{4096, 4096}, 4096, {4096, 4096}}}) {
        const world_point2d p = rotation_marker_position(&centre, &r.position, r.turn);
        EXPECT_EQ(p.x, r.expected.x) << r.position.x << "," << r.position.y << " by " << r.turn;
        EXPECT_EQ(p.y, r.expected.y) << r.position.x << "," << r.position.y << " by " << r.turn;
    }
}

// ---- The pending-order display.

#include "interface/pending_orders.h"
#include "render/render.h"
#include "render/render_scene.h"

namespace {

// The defaulted comparison checks every field, level included, so a whole list of bars can be
// compared in one expectation.
struct drawn_bar {
    int16 left, top, right, bottom;
    uint16 level;
    bool operator==(const drawn_bar &) const = default;
};

// The bars of a list; each may fill every row of a view the given rows high (a bar
// whose rows are left to chance is not drawn).
std::vector<drawn_bar> bars(const render_item_list &list, int16 view_height = 200)
{
    std::vector<drawn_bar> out;
    // Each item is read as a rectangle item, which is only meaningful for the kind and subkind
    // checked below. The list order is kept, so the expected bars have to be given in the order
    // they are drawn.
    for (const render_item *i = list.head; i; i = i->next) {
        const auto *r = reinterpret_cast<const render_rectangle_item *>(i);
        EXPECT_EQ(i->kind, _render_item_rectangle);
        EXPECT_EQ(i->subkind, _subkind_flat_rectangle);
        EXPECT_EQ(r->clip_top, 0);
        EXPECT_EQ(r->clip_bottom, view_height);
        out.push_back({r->left, r->top, r->right, r->bottom, r->level});
    }
    return out;
}

TEST_F(selection_world, TheDragRectangleBecomesBarsOrOneWidenedBar)
{
    initialize_render();
    struct row {
        const char *what;
        int16 left, top, right, bottom;
        uint32 view_flags;
        std::vector<drawn_bar> expected;
    };
    // With bars 2 pixels thick, the box from 20 to 60 down has its top bar at 20 to 22 and its
    // bottom bar at 58 to 60, and the sides run only from 22 to 58, so no corner is drawn twice.
    // Three pixels of width cannot hold two such sides, so one bar fills the box. On the right
    // edge, widening 319 to 320 to the right would pass the view's width of 320, so the left side
    // moves to 318 instead.
    const std::vector<row> rows = {
        {"a box draws four bars", 10, 20, 50, 60, 0,
         {{10, 20, 50, 22, 32768}, {10, 58, 50, 60, 32768}, {10, 22, 12, 58, 32768}, {48, 22, 50, 58, 32768}}},
        {"a half-size view draws them 1 pixel thick", 10, 20, 50, 60, _view_half_size,
         {{10, 20, 50, 21, 32768}, {10, 59, 50, 60, 32768}, {10, 21, 11, 59, 32768}, {49, 21, 50, 59, 32768}}},
        {"a box 3 pixels wide is one bar", 10, 20, 13, 60, 0, {{10, 20, 13, 60, 32768}}},
        {"a box 1 pixel wide on the right edge widens to the left", 319, 20, 320, 60, 0, {{318, 20, 320, 60, 32768}}},
        {"a flat box widens downward", 10, 20, 60, 20, 0, {{10, 20, 60, 22, 32768}}},
    };
    view_data view{};
    view.width = 320;
    view.height = 200;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The frame's pool as a last frame leaves it: not cleared.
        reset_render_memory_pool();
        // The block is filled with a nonzero pattern and then given back, so the items drawn next
        // are built on top of it. A field the drawing code forgets to set would hold the pattern
        // and fail the checks in bars().
        std::memset(allocate_render_memory(4096), 0x5A, 4096);
        reset_render_memory_pool();
        selection_globals &s = *get_selection_globals();
        s.mouse_state = _mouse_box_drag;
        s.drag_left = r.left;
        s.drag_top = r.top;
        s.drag_right = r.right;
        s.drag_bottom = r.bottom;
        view.flags = r.view_flags;
        render_item_list list{};
        draw_drag_rectangle(&view, nullptr, &list);
        EXPECT_EQ(bars(list), r.expected);
        s.mouse_state = _mouse_idle;
        // The list still refers to the bars of the call before. For it to be empty now, the call
        // has to reset it even when there is no drag to draw.
        draw_drag_rectangle(&view, nullptr, &list);
        EXPECT_TRUE(bars(list).empty());
    }
}

TEST_F(selection_world, WorldPointsProjectOnlyInFrontOfTheCamera)
{
    // Looking along +x: lateral is -y, vertical -z, depth -x (negative in front).
    view_data view{};
    view.camera = {0, 0, 0};
    const int16 matrix[9] = {0, 0, -16384, -16384, 0, 0, 0, -16384, 0};
    std::copy(matrix, matrix + 9, view.matrix);
    view.centre_x = 160;
    view.centre_y = 100;
    // With a scale of 160, a point 1000 ahead and 500 to the side is moved by 500 * 160 / 1000 =
    // 80 pixels, from the centre at 160 to column 80.
    view.horizontal_scale = view.vertical_scale = 160;
    struct row {
        world_point3d p;
        bool projected;
        int16 x, y;
    };
    // The last three points must be refused: one at depth 0, which cannot be divided by, one
    // behind the camera, and one at depth 1 whose offset of 30000 * 160 = 4800000 pixels does not
    // fit the int16 screen coordinates.
    for (const row &r : {row{{1000, 0, 0}, true, 160, 100}, row{{1000, 500, 0}, true, 80, 100},
                         row{{1000, 0, 500}, true, 160, 180}, row{{0, 10, 0}, false, 0, 0},
                         row{{-1000, 0, 0}, false, 0, 0}, row{{1, 30000, 0}, false, 0, 0}}) {
        // The output is looked at only when the projection succeeds; what it holds after a refusal
        // is not part of the contract checked here.
        point2d s{-1, -1};
        EXPECT_EQ(interface_world_to_screen(&view, &r.p, &s), r.projected) << r.p.x << "," << r.p.y;
        if (r.projected) {
            EXPECT_EQ(s.x, r.x);
            EXPECT_EQ(s.y, r.y);
        }
    }
}

} // namespace
