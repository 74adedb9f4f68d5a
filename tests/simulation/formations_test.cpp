// Formations: slot placement of the layouts, the move-group counter, the record's
// stored form, and the formation command's refusal of records the layouts cannot use.
#include "simulation_fixture.h"

#include "simulation/commands.h"
#include "simulation/formations.h"

#include <cmath>

using namespace simulation_test;

namespace {

struct formations : simulation {
    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        initialize_formations();
        initialize_formations_for_new_map(tag(NONE));
    }

    void TearDown() override
    {
        invalidate_formations();
        simulation::TearDown();
    }

    struct placed {
        std::vector<world_point2d> points;
        std::vector<angle> facings;
    };

    static placed layout(int16 formation, int16 count, angle facing = 0, int16 player = 0)
    {
        placed p;
        p.points.resize(size_t(count));
        p.facings.resize(size_t(count));
        const world_point2d goal = {10000, 10000};
        place_in_formation(player, formation, &goal, p.points.data(), p.facings.data(), facing, count);
        return p;
    }
};

} // namespace

TEST_F(formations, RowsCentreEachRowOnTheGoal)
{
    // Facing 0 (along +x): forward is +x, lateral is +y.
    const placed p = layout(0, 6);
    const int32 expected[6][2] = {{0, -960}, {0, -320}, {0, 320}, {0, 960}, {-640, -320}, {-640, 320}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(p.points[size_t(k)].x - 10000, expected[k][0]) << k;
        EXPECT_EQ(p.points[size_t(k)].y - 10000, expected[k][1]) << k;
    }
    // A square block of 5 stands in rows of 3.
    const placed block = layout(4, 5);
    EXPECT_EQ(block.points[2].x, 10000);
    EXPECT_EQ(block.points[3].x, 10000 - 640);
}

TEST_F(formations, CirclesAndArcsTakeTheirRadii)
{
    const placed circle = layout(9, 2);
    EXPECT_EQ(circle.points[0].x - 10000, 244);
    EXPECT_EQ(circle.points[1].x - 10000, -244);
    EXPECT_EQ(circle.facings[1], 32768);
    // Two on the arc: radius 1536, span 5215, centre 1536 ahead of the goal.
    const placed arc = layout(6, 2);
    for (int k = 0; k < 2; ++k) {
        const world_point2d centre = {11536, 10000};
        EXPECT_NEAR(world_distance2d(&arc.points[size_t(k)], &centre), 1536, 2) << k;
    }
    EXPECT_EQ(angle(arc.facings[1] - arc.facings[0]), 5215);
    // An odd arc's middle unit stands on the goal.
    const placed three = layout(7, 3);
    EXPECT_NEAR(three.points[1].x, 10000, 1);
    EXPECT_NEAR(three.points[1].y, 10000, 1);
}

TEST_F(formations, ScatterIsTheSameOnEveryCallAndKeepsItsDistance)
{
    const placed a = layout(5, 8), b = layout(5, 8);
    for (size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(a.points[k].x, b.points[k].x);
        EXPECT_EQ(a.points[k].y, b.points[k].y);
    }
    EXPECT_EQ(a.points[0].x, 10000);
    // Formations outside 0..9 are laid out as formation 0.
    const placed odd = layout(12, 6), rows = layout(0, 6);
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(odd.points[k].y, rows.points[k].y);
}

TEST_F(formations, TheMoveGroupCounterWrapsToZero)
{
    reset_move_group_identifiers();
    int16 last = 0;
    for (int32 i = 0; i <= 32767; ++i)
        last = next_move_group_identifier();
    EXPECT_EQ(last, 32767);
    EXPECT_EQ(next_move_group_identifier(), 0);
}

TEST_F(formations, TheCommandRefusesRecordsTheLayoutsCannotUse)
{
    // (byte offset of the field set to 0, accepted?)
    struct {
        int offset;
        int16 value;
        bool accepted;
    } cases[] = {{0, 0, false}, {4, -3, false}, {12, 0, false}, {18, 0, false}, {22, 0, false},
                 {26, 0, false}, {28, 0, false}, {2, 0, true}, {36, 0, true}, {0, 2, true},
                 // Distances below zero: a spacing, the wedge's depth, the circle's spacing.
                 {24, -1, false}, {34, -32768, false}, {36, -5, false}};
    for (const auto &c : cases) {
        initialize_formations_for_new_map(tag(NONE));
        formation_definition record = default_formation_record();
        uint8 bytes[formation_record_size];
        write_formation_record(record, bytes);
        bytes[c.offset] = uint8(uint16(c.value) >> 8);
        bytes[c.offset + 1] = uint8(c.value);
        decoded_command command = {};
        command.type = _formation_command;
        command.player = 0;
        std::memcpy(command.formation, bytes, sizeof bytes);
        get_command_handlers()[_formation_command].handler(NONE, &command);
        const formation_definition &now = get_player_formation(0);
        uint8 stored[formation_record_size];
        write_formation_record(now, stored);
        const int16 read = int16((stored[c.offset] << 8) | stored[c.offset + 1]);
        EXPECT_EQ(read == c.value, c.accepted) << c.offset;
    }
}

// The largest values a record can carry, with the most units a command moves: the
// wedge's depth, the arc's span and the circle's radius times a sine pass 32 bits and
// are taken in 64 (the sanitizer build reports a signed overflow); every point is
// laid, each unit of the circle at the same radius.
TEST_F(formations, TheLargestRecordsLayOutWithoutOverflow)
{
    formation_definition record = default_formation_record();
    record.arc_spacing = 32767;
    record.arc_minimum_radius = 1;
    record.wedge_depth = 32767;
    record.wedge_step = 32767;
    record.circle_spacing = 32767;
    ASSERT_TRUE(formation_record_is_usable(record));
    set_player_formation(0, record);
    for (const int16 formation : {6, 7, 8, 9}) {
        const placed p = layout(formation, 400, 12000);
        ASSERT_EQ(p.points.size(), 400u);
    }
    const placed circle = layout(9, 400, 0);
    const auto from_goal = [](const world_point2d &p) { return std::hypot(double(p.x - 10000), double(p.y - 10000)); };
    const double radius = from_goal(circle.points[0]);
    EXPECT_GT(radius, 2000000);
    EXPECT_NEAR(from_goal(circle.points[100]), radius, radius / 1000);
    // A deep wedge's base lies far behind (or, facing up the map, far ahead of) the goal.
    const placed wedge = layout(8, 400, 16384);
    EXPECT_GT(wedge.points[0].y, 10000 + 100 * 32767 / 2);
}
