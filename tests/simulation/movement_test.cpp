// Walking: the body's motion step (pushes, layers, the map's margin, impassable
// triangles), the movement step at terrain speeds, arrival and patrols, steering, and
// whole walks through update_monsters from movement orders.
#include "terrain_fixture.h"

#include <functional>
#include <vector>

#include "simulation/commands.h"
#include "simulation/formations.h"
#include "simulation/monster_actions.h"
#include "simulation/monster_movement.h"
#include "simulation/monster_steering.h"
#include "simulation/movement_orders.h"

using namespace simulation_test;

namespace {

struct movement : walking {
    int16 unit = NONE;

    void SetUp() override
    {
        walking::SetUp();
        size_map(64, 64);
        two_players();
        unit = add_unit_definitions(0);
        the_world.palette[0].definition_index = the_world.palette[1].definition_index = unit;
        monster_definition *d = get_monster_definition(get_unit_definition(unit)->monster_definition);
        d->turning_rate = 4096;
        d->speed = 32;
        for (uint8 &f : d->terrain_speed_factors)
            f = 255;
    }

    monster_definition *definition() { return get_monster_definition(get_unit_definition(unit)->monster_definition); }

    int16 place(int16 palette, int16 identifier, world_point2d at)
    {
        const int16 index = place_monster(palette, identifier, at.x, at.y);
        if (monster_data *m = get_monster_data(index)) {
            m->speed = 32;
            object_data *body = get_object_data(m->body);
            body->flags &= ~uint32(_object_hidden);   // no collection: placed hidden
            body->radius = 64;
            body->top = 400;
            body->bottom = 0;
        }
        return index;
    }

    object_data *body_of(int16 monster) { return get_object_data(get_monster_data(monster)->body); }

    void run_ticks(int32 ticks)
    {
        game_data_record &g = *get_game_data();
        for (int32 t = 0; t < ticks; ++t) {
            update_monsters();
            ++g.game_time;
        }
    }

    // A walk from the fixture's player 0 ordered through the command handlers.
    void order_move(const std::vector<int16> &monsters, const std::vector<world_point2d> &points, uint16 flags = 0,
                    int16 formation = 0, int16 issuer = -2)
    {
        uint8 data[8] = {};
        data[0] = uint8(flags >> 8), data[1] = uint8(flags);
        data[2] = uint8(formation >> 8), data[3] = uint8(formation);
        send_movement_command(issuer, data, int16(monsters.size()), monsters.data(), int16(points.size()),
                              points.data());
    }
};

} // namespace

TEST_F(movement, AStillOrBumpingBodyIsNotMoved)
{
    const int16 m = place(0, 1, centre(20, 20));
    object_data *body = body_of(m);
    EXPECT_EQ(move_monster_body(get_monster_data(m)->body), 0u);
    body->velocity[0] = 10;
    body->flags |= _object_bumping;
    EXPECT_EQ(move_monster_body(get_monster_data(m)->body), 0u);
    EXPECT_EQ(body->position.x, centre(20, 20).x);
}

TEST_F(movement, GlidersReachANearGoalExactlyAndRunningNeedsItsSequence)
{
    definition()->flags |= 0x1;   // glides: moves every tick
    struct {
        int16 gait;
        bool running_sequence;
        int32 step;
    } cases[] = {{0, false, 32}, {19, false, 32}, {19, true, 64}};
    int16 identifier = 1;
    for (const auto &c : cases) {
        definition()->sequences[_monster_sequence_running] = c.running_sequence ? 0 : NONE;
        const world_point2d start = centre(10, 10 + identifier * 3);
        const int16 m = place(0, identifier++, start);
        monster_data *monster = get_monster_data(m);
        monster->action = _action_moving;
        monster->action_parameter = int8(c.gait);
        monster->goal = {start.x + 1000, start.y};
        monster->goal_distance = 1000;
        monster->facing = 0;
        monster->steering_countdown = 10;
        update_monster_movement(m);
        EXPECT_EQ(body_of(m)->position.x, start.x + c.step) << c.gait << c.running_sequence;
        // A goal 5 units away is reached exactly.
        monster->goal = {body_of(m)->position.x + 5, start.y};
        update_monster_movement(m);
        EXPECT_EQ(body_of(m)->position.x, monster->goal.x);
        EXPECT_EQ(monster->goal_distance, 0);
    }
}

TEST_F(movement, AStepperMovesAWholeFrameOnlyOnFrameTicks)
{
    const int16 m = place(0, 1, centre(10, 10));
    monster_data *monster = get_monster_data(m);
    object_data *body = body_of(m);
    monster->action = _action_moving;
    monster->goal = {centre(10, 10).x + 5000, centre(10, 10).y};
    monster->goal_distance = 5000;
    monster->steering_countdown = 10;
    body->frame_tick = 4;
    body->flags &= ~uint32(_object_event_frame);
    update_monster_movement(m);
    EXPECT_EQ(body->position.x, centre(10, 10).x);
    body->flags |= _object_event_frame;
    update_monster_movement(m);
    EXPECT_EQ(body->position.x, centre(10, 10).x + 4 * 32);
    EXPECT_EQ(body->velocity[0], 32);
}

// The fastest unit the records allow, on its frame tick after a long frame: its step
// passes 32 bits once multiplied out, and is held to the widest move a tick's 16-bit
// velocity makes, never wrapped into a step backwards.
TEST_F(movement, AVeryFastStepperStepsForwardAsFarAsATickGoes)
{
    const world_point2d start = centre(10, 10);
    const int16 m = place(0, 1, start);
    monster_data *monster = get_monster_data(m);
    object_data *body = body_of(m);
    monster->speed = 32767;
    monster->action = _action_moving;
    monster->goal = {start.x + 60000, start.y};   // beyond one step
    monster->goal_distance = 32000;
    monster->steering_countdown = 10;
    body->frame_tick = 100;
    body->flags |= _object_event_frame;
    update_monster_movement(m);
    EXPECT_EQ(monster->goal_distance, 32000 - 32767);
    EXPECT_GT(body->position.x, start.x);
}

TEST_F(movement, ATrailOfFadingCopiesFollowsEachFrameAndFades)
{
    definition()->flags |= 0x8000;
    const int16 m = place(0, 1, centre(10, 10));
    monster_data *monster = get_monster_data(m);
    object_data *body = body_of(m);
    monster->action = _action_moving;
    monster->goal = {centre(10, 10).x + 5000, centre(10, 10).y};
    monster->goal_distance = 5000;
    monster->steering_countdown = 10;
    auto copies = [] {
        int16 n = 0;
        for (int16 i = 0; i < get_object_array()->high_water; ++i)
            if (const object_data *o = get_object_data(i))
                n += o->kind == _object_is_fading_copy;
        return n;
    };
    body->flags &= ~uint32(_object_event_frame);
    update_monster_movement(m);
    EXPECT_EQ(copies(), 0) << "no copy without a new frame";
    body->flags |= _object_event_frame;
    update_monster_movement(m);
    update_monster_movement(m);
    EXPECT_EQ(copies(), 2);
    for (int tick = 0; tick < 61; ++tick)
        update_projectiles();
    EXPECT_EQ(copies(), 0) << "each copy fades out over 60 ticks";
    EXPECT_EQ(get_projectile_array()->count, 0);
}

TEST_F(movement, PushesLayersAndADoubleOverlap)
{
    const int16 walker = place(0, 1, centre(20, 20));
    const int16 a = place(1, 2, {centre(20, 20).x + 150, centre(20, 20).y});
    object_data *body = body_of(walker);
    body->velocity[0] = 40;
    uint32 result = move_monster_body(get_monster_data(walker)->body);
    EXPECT_TRUE(result & _move_pushed);
    EXPECT_EQ(int16(result >> 16), get_monster_data(a)->body);
    // Pushed out to the clearance of the two radii plus 85.
    EXPECT_EQ(body->position.x, centre(20, 20).x + 150 - (64 + 64 + 85));

    // A second body in the way after the push: the walker stays.
    const int16 b = place(1, 3, {body->position.x - 150, body->position.y});
    (void)b;
    const world_point2d before = {body->position.x, body->position.y};
    body->velocity[0] = 30;
    result = move_monster_body(get_monster_data(walker)->body);
    EXPECT_EQ(result & (_move_pushed | _move_pushed_twice), uint32(_move_pushed | _move_pushed_twice));
    EXPECT_EQ(body->position.x, before.x);

    // A body of a positive layer passes through ground units.
    definition()->layer = 1;
    get_monster_definition(get_monster_data(a)->definition)->layer = 1;
    EXPECT_TRUE(move_monster_body(get_monster_data(walker)->body) & _move_pushed);
}

TEST_F(movement, ABodyAtTheRimLeavesPlay)
{
    definition()->flags |= 0x1;
    const int16 m = place(0, 1, {1000, 5000});
    monster_data *monster = get_monster_data(m);
    monster->action = _action_moving;
    monster->goal = {0, 5000};
    monster->goal_distance = 1000;
    monster->facing = 32768;
    body_of(m)->facing = 32768;
    monster->steering_countdown = 10;
    update_monster_movement(m);
    EXPECT_TRUE(monster->flags & _monster_out_of_play);
    EXPECT_TRUE(body_of(m)->flags & _object_hidden);
}

// A building stands on cell (21, 20). A body already inside the margin round it
// (sliding along the wall brings it there) that steps across the cell's edge is held
// outside; a body that stands inside the building's cell walks out.
TEST_F(movement, AStepIntoABuildingsCellIsRefusedAndOneInsideWalksOut)
{
    block(21, 20);
    get_simulation_world_hooks().cell_model = [](int32 x, int32 y) { return int16(x == 21 && y == 20 ? 0 : NONE); };
    const int16 walker = place(0, 1, {21 * 512 - 20, centre(21, 20).y});
    object_data *body = body_of(walker);
    for (const auto &[vx, vy] : {std::pair{60, 0}, std::pair{60, 30}}) {
        body->position.x = 21 * 512 - 20;
        body->velocity[0] = int16(vx);
        body->velocity[1] = int16(vy);
        const uint32 result = move_monster_body(get_monster_data(walker)->body);
        EXPECT_TRUE(result & _move_blocked) << vx << "," << vy;
        EXPECT_EQ(body->position.x >> 9, 20) << vx << "," << vy;
    }

    body->position.x = centre(21, 20).x;
    body->velocity[0] = -300;
    body->velocity[1] = 0;
    move_monster_body(get_monster_data(walker)->body);
    EXPECT_EQ(body->position.x >> 9, 20);
}

TEST_F(movement, ImpassableTrianglesRefuseEntryByParity)
{
    const int16 m = place(0, 1, centre(20, 20));
    monster_data *monster = get_monster_data(m);
    monster->impassable_terrain = walls_block;
    // (cell blocked, which triangles, entered from the left: refused?)
    struct {
        int32 x, y;
        int16 pattern;   // 0 both triangles, 1 first only, 2 second only
        bool refused;
    } cases[] = {
        {21, 20, 0, true},    // odd, both
        {21, 22, 1, false},   // odd, first: the second faces +x; entering from -x crosses the first
        {22, 22, 0, true},    // even, both
        {22, 20, 2, false},
    };
    for (const auto &c : cases) {
        cell(c.x, c.y) = 0x66;
        if (c.pattern == 0)
            block(c.x, c.y);
        else
            block_triangle(c.x, c.y, c.pattern == 1);
        object_data *body = body_of(m);
        unlink_object_from_cell(monster->body);
        body->position = {c.x * 512 - 10, c.y * 512 + 256, 0};
        link_object_to_cell(monster->body);
        const world_point2d here = {body->position.x, body->position.y};
        monster->blocked_directions = get_impassable_triangles(walls_block, &here);
        body->velocity[0] = 20;
        body->velocity[1] = 0;
        const uint32 result = move_monster_body(monster->body);
        if (c.refused) {
            EXPECT_TRUE(result & _move_blocked) << c.x << "," << c.y;
            EXPECT_LT(body->position.x, c.x * 512) << c.x << "," << c.y;
        }
        cell(c.x, c.y) = 0x66;
    }
    // An odd cell whose second triangle and the two edge triangles beyond its first
    // (bits 0x32) refuse the move.
    cell(31, 30) = 0x66;
    block_triangle(31, 30, false);
    const world_point2d p = centre(31, 30);
    cell(31, 29) = uint16((wall_terrain << 4) | (cell(31, 29) & 0xF));   // the triangle of the cell below facing up
    cell(30, 30) = uint16((cell(30, 30) & 0xF0) | wall_terrain);   // the triangle of the left cell facing right
    EXPECT_EQ(get_impassable_triangles(walls_block, &p) & 0x32, 0x32);
}

TEST_F(movement, ThePathSearchAndTheStepAgreeOnEveryTriangle)
{
    // Impassable triangles of both orientations and both parities along a band; every
    // planned route is walked without a refused step into a blocked triangle.
    for (int32 y = 10; y < 40; ++y)
        for (int32 x = 24; x < 30; ++x)
            if ((x * 7 + y * 3) % 4 == 0)
                block_triangle(x, y, ((x + y) / 2) & 1);
            else if ((x * 5 + y) % 11 == 0)
                block(x, y);
    definition()->flags |= 0x1;
    definition()->impassable_terrain = walls_block;
    int16 arrived = 0;
    for (int16 i = 0; i < 6; ++i) {
        const int16 m = place(0, int16(1 + i), centre(20, 12 + 4 * i));
        get_monster_data(m)->impassable_terrain = walls_block;
        const world_point2d goal = centre(34, 12 + 4 * i);
        set_monster_movement_goal(m, 1, &goal, 0, 0);
    }
    run_ticks(900);
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m)
            continue;
        const object_data *body = get_object_data(m->body);
        const world_point2d here = {body->position.x, body->position.y};
        EXPECT_FALSE((walls_block >> terrain_type_at_point(&here)) & 1) << i;
        if (m->action == _action_idle && std::abs(body->position.x - centre(34, 0).x) < 100)
            ++arrived;
    }
    EXPECT_EQ(arrived, 6);
}

// A unit standing on the corner of a cell whose diagonal neighbour is open but whose
// neighbour below is cliff: the straight leg to its goal starts across that cliff
// cell's edge. The step must slide along the edge, not be refused where it stands,
// whether the unit was just placed there or its record of the triangles round it is
// stale (read before the ground changed).
TEST_F(movement, AStraightLegThatClipsACliffCellStillArrives)
{
    struct {
        const char *name;
        bool stale_directions;
    } cases[] = {{"placed beside the cliff", false}, {"triangles read before the cliff rose", true}};
    for (const auto &c : cases) {
        size_map(64, 64);
        definition()->flags |= 0x1;
        definition()->impassable_terrain = walls_block;
        block(20, 19);
        block(19, 19);
        const int16 m = place(0, 1, {20 * 512, 20 * 512});
        monster_data *monster = get_monster_data(m);
        ASSERT_NE(monster, nullptr) << c.name;
        EXPECT_EQ(monster->blocked_directions & 0x10, 0x10) << c.name;
        if (c.stale_directions)
            monster->blocked_directions = 0;
        const world_point2d goal = centre(30, 10);
        set_monster_movement_goal(m, 1, &goal, 0, 0);
        run_ticks(900);
        const object_data *body = body_of(m);
        const world_point2d here = {body->position.x, body->position.y};
        EXPECT_LT(world_distance2d(&here, &goal), 100) << c.name << ": stands at " << here.x << "," << here.y;
        EXPECT_EQ(monster->action, _action_idle) << c.name;
    }
}

TEST_F(movement, APatrolBackAndForthVisitsItsPointsInTurn)
{
    const int16 m = place(0, 1, centre(10, 10));
    monster_data *monster = get_monster_data(m);
    const world_point2d points[3] = {centre(12, 10), centre(14, 10), centre(16, 10)};
    set_monster_movement_goal(m, 3, points, _movement_patrol | _movement_back_and_forth, 0);
    std::vector<int> visited = {monster->path_point_index};
    for (int i = 0; i < 6; ++i) {
        monster_reached_waypoint(m);
        visited.push_back(monster->path_point_index);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
    // A one-point patrol sets no patrol flag.
    set_monster_movement_goal(m, 1, points, _movement_patrol, 0);
    EXPECT_FALSE(monster->flags & _monster_patrol);
}

TEST_F(movement, ThirtyStallsShowTheBlockedSequenceAndStandStill)
{
    const int16 m = place(0, 1, centre(20, 20));
    object_placement rock = {};
    rock.definition = get_monster_definition(get_monster_data(m)->definition)->object_definition;
    rock.kind = _object_is_scenery;
    rock.owner = NONE;
    rock.position = {centre(20, 20).x + 120, centre(20, 20).y, 0};
    rock.collection = NONE;
    rock.scale = 256;
    const int16 o = new_object(&rock);
    set_object_solid(o, true);
    get_object_data(o)->flags &= ~uint32(_object_hidden);
    get_object_data(o)->radius = 64;
    get_object_data(o)->top = 400;
    definition()->flags |= 0x1;
    monster_data *monster = get_monster_data(m);
    int32 stalls = 0;
    for (; stalls < 40 && !(body_of(m)->flags & _object_bumping); ++stalls) {
        monster->action = _action_moving;
        monster->goal = {centre(20, 20).x + 5000, centre(20, 20).y};
        monster->goal_distance = 5000;
        monster->steering_countdown = 10;
        update_monster_movement(m);
    }
    EXPECT_EQ(stalls, 30);
    EXPECT_EQ(monster->action_timer, 30);
    const int32 x = body_of(m)->position.x;
    update_monster_movement(m);
    EXPECT_EQ(body_of(m)->position.x, x);
}

TEST_F(movement, SteeringLeavesAClearLineAloneAndBringsFarGoalsNear)
{
    const int16 m = place(0, 1, centre(10, 10));
    gather_steering_obstacles(m);
    EXPECT_EQ(steering_obstacle_count(), 0);
    const world_point2d body = centre(10, 10);
    world_point2d goal = {body.x + 16384, body.y};
    steer_around_obstacles(&body, &goal);
    EXPECT_EQ(goal.x, body.x + 8192);
    // A standing unit right ahead: the goal is led round it.
    const int16 other = place(1, 2, {body.x + 1500, body.y});
    get_monster_data(other)->action = _action_idle;
    get_monster_data(m)->facing = 0;
    body_of(m)->facing = 0;
    gather_steering_obstacles(m);
    ASSERT_EQ(steering_obstacle_count(), 1);
    goal = {body.x + 3000, body.y};
    EXPECT_EQ(steer_around_obstacles(&body, &goal), 1);
    EXPECT_NE(goal.y, body.y);
    // A goal on top of a standing unit is pulled back toward the body.
    goal = {body.x + 1500, body.y};
    pull_goal_back_from_obstacles(&body, &goal);
    EXPECT_LT(goal.x, body.x + 1500 - 64);
    EXPECT_GE(goal.x, body.x);
}

// Steering walks each cell's list only as far as its last solid object, by the count
// the cell keeps, and stops at a full table. Its obstacles must stay those of the plain
// walk of every list of the window, in the same order, as bodies fall (no longer solid
// but still listed), move to another cell, arrive and leave between two gathers, and
// when the window holds more bodies than the table.
TEST_F(movement, SteeringGathersTheWindowsSolidBodiesInListOrderThroughChanges)
{
    // Facing along x from the corner cell, the 16 x 16-cell window is the map's corner.
    const int16 steered = place(0, 1, centre(0, 0));
    body_of(steered)->facing = 0;
    auto standing_enemy = [&](int16 identifier, world_point2d at) {
        const int16 u = place(1, identifier, at);
        monster_data *m = get_monster_data(u);
        m->action = _action_idle;
        m->flags &= ~uint32(_monster_replan);
        return u;
    };
    // The plain walk: every object of every list of the window, the solid ones kept.
    auto plain = [&] {
        std::vector<int16> kept;
        const int16 own = get_monster_data(steered)->body;
        for (int32 y = 0; y < 16; ++y)
            for (int32 x = 0; x < 16; ++x)
                for (int16 o = get_cell_first_object(x, y); o != NONE; o = get_object_data(o)->next_in_cell) {
                    const object_data *other = get_object_data(o);
                    if ((other->flags & (_object_solid | _object_hidden)) == _object_solid && o != own &&
                        kept.size() < size_t(maximum_steering_obstacles))
                        kept.push_back(o);
                }
        return kept;
    };
    auto gathered = [&] {
        gather_steering_obstacles(steered);
        std::vector<int16> kept;
        for (int16 n = 0; n < steering_obstacle_count(); ++n)
            kept.push_back(steering_obstacle_object(n));
        return kept;
    };
    std::vector<int16> units;
    for (int16 i = 0; i < 12; ++i)   // three to a cell: i, i + 4 and i + 8
        units.push_back(standing_enemy(int16(10 + i), {centre(2 + i % 4, 0).x + 60 * (i / 4), centre(0, 3 + i % 2).y}));

    struct change {
        const char *what;
        std::function<void()> make;
    };
    const std::vector<change> changes = {
        {"as placed", [] {}},
        {"a body falls", [&] { set_object_solid(get_monster_data(units[11])->body, false); }},
        {"a body sharing its cell falls", [&] { set_object_solid(get_monster_data(units[0])->body, false); }},
        {"a fallen body stands again", [&] { set_object_solid(get_monster_data(units[0])->body, true); }},
        {"a body moves to another cell",
         [&] {
             const int16 b = get_monster_data(units[5])->body;
             unlink_object_from_cell(b);
             get_object_data(b)->position.x = centre(9, 9).x;
             get_object_data(b)->position.y = centre(9, 9).y;
             link_object_to_cell(b);
         }},
        {"a body moves into a cell of fallen ones",
         [&] {
             const int16 b = get_monster_data(units[3])->body;
             unlink_object_from_cell(b);
             get_object_data(b)->position.x = get_object_data(get_monster_data(units[11])->body)->position.x;
             get_object_data(b)->position.y = get_object_data(get_monster_data(units[11])->body)->position.y;
             link_object_to_cell(b);
         }},
        {"a unit arrives", [&] { units.push_back(standing_enemy(40, centre(4, 4))); }},
        {"a body leaves its list", [&] { unlink_object_from_cell(get_monster_data(units[7])->body); }},
        {"a body is deleted", [&] { delete_object(get_monster_data(units[8])->body); }},
        {"a crowd fills the table",
         [&] {
             for (int16 i = 0; i < 70; ++i)
                 units.push_back(standing_enemy(int16(50 + i), {centre(1 + i % 12, 1).x + 3 * i, centre(1, 1 + i % 5).y}));
         }},
        {"one of the kept bodies falls", [&] { set_object_solid(get_monster_data(units[20])->body, false); }},
    };
    for (const change &c : changes) {
        c.make();
        const std::vector<int16> expected = plain();
        EXPECT_EQ(gathered(), expected) << c.what;
        EXPECT_FALSE(expected.empty()) << c.what;
    }
    EXPECT_EQ(steering_obstacle_count(), maximum_steering_obstacles);
}

TEST_F(movement, OrdersAreFilteredByOwnerAndState)
{
    const int16 own = place(0, 1, centre(10, 10));
    const int16 theirs = place(1, 2, centre(12, 10));
    const int16 held = place(0, 3, centre(14, 10));
    const int16 confused = place(0, 4, centre(16, 10));
    get_monster_data(held)->action = _action_held;
    get_monster_data(confused)->order_flags |= _order_confused;
    decoded_command command = {};
    command.player = 0;
    struct {
        int16 issuer;
        std::vector<int16> obey;
    } cases[] = {{-1, {own}}, {-2, {own, theirs, held}}, {77, {own, theirs, held}}};
    for (const auto &c : cases) {
        int16 list[4] = {own, theirs, held, confused};
        const int16 n = filter_commandable_monsters(&command, 4, list, c.issuer);
        EXPECT_EQ(std::vector<int16>(list, list + n), c.obey) << c.issuer;
        EXPECT_EQ(get_monster_data(confused)->issuer, c.issuer);
    }
}

TEST_F(movement, AMoveToWhereTheUnitStandsChangesNothing)
{
    const int16 m = place(0, 1, centre(10, 10));
    monster_data *monster = get_monster_data(m);
    monster->flags |= _monster_has_target;
    monster->target = 5;
    const world_point2d here = {body_of(m)->position.x, body_of(m)->position.y};
    set_monster_movement_goal(m, 1, &here, 0, 0);
    EXPECT_TRUE(monster->flags & _monster_has_target);
    EXPECT_EQ(monster->path_point_count, 0);
}

TEST_F(movement, PlayersOrdersStayInsideTheRimAndMapActionsDoNot)
{
    const int16 m = place(0, 1, centre(10, 10));
    world_point2d out[1][4];
    angle facing[1];
    const world_point2d rim = {10, 64 * 512 - 2};
    build_movement_paths(0, 0, 0, 0, &m, 1, &rim, 1, out, facing, NONE);
    EXPECT_EQ(out[0][0].x, 1504 + (0));
    EXPECT_EQ(out[0][0].y, 64 * 512 - 1 - 1504);
    build_movement_paths(0, 0, 0, 0, &m, 1, &rim, 1, out, facing, 12);
    EXPECT_EQ(out[0][0].x, 10);
    EXPECT_EQ(out[0][0].y, 64 * 512 - 2);
}

TEST_F(movement, AGroupWalksIntoFormationAndFacesTheOrderedWay)
{
    definition()->flags |= 0x1;
    std::vector<int16> group;
    for (int16 i = 0; i < 6; ++i)
        group.push_back(place(0, int16(1 + i), centre(8 + i, 8)));
    const world_point2d goal = centre(30, 30);
    uint8 data[8] = {};
    data[1] = _movement_in_formation | _movement_final_facing;
    data[4] = 0x40;   // facing 16384
    send_movement_command(-2, data, int16(group.size()), group.data(), 1, &goal);
    world_point2d slots[6];
    angle facings[6];
    place_in_formation(0, 0, &goal, slots, facings, 16384, 6);
    run_ticks(600);
    for (int16 s = 0; s < 6; ++s) {
        bool found = false;
        for (int16 m : group) {
            const object_data *body = body_of(m);
            const world_point2d here = {body->position.x, body->position.y};
            found |= world_distance2d(&here, &slots[s]) < 100;
        }
        EXPECT_TRUE(found) << s;
    }
    for (int16 m : group) {
        EXPECT_EQ(get_monster_data(m)->action, _action_idle);
        EXPECT_LE(angular_distance(body_of(m)->facing, 16384), 4096);
    }
    // The same order again keeps each unit in its slot.
    std::vector<int16> slot_of;
    for (int16 m : group)
        slot_of.push_back(get_monster_data(m)->formation_slot);
    send_movement_command(-2, data, int16(group.size()), group.data(), 1, &goal);
    for (size_t i = 0; i < group.size(); ++i)
        EXPECT_EQ(get_monster_data(group[i])->formation_slot, slot_of[i]);
}

TEST_F(movement, AFacingOrderWithoutPointsTurnsStandingUnitsAndReachesWalkingOnes)
{
    definition()->flags |= 0x1;   // glides: moves every tick
    uint8 data[8] = {};
    int16 both[2] = {};
    // Units that turn on the spot with a turning sequence, and units without one.
    for (const int16 turning : {int16(0), int16(NONE)}) {
        SCOPED_TRACE(turning);
        definition()->sequences[_monster_sequence_turning] = turning;
        const int16 row = turning == NONE ? 40 : 10;
        const int16 standing = place(0, int16(row + 1), centre(10, row));
        const int16 walking_unit = place(0, int16(row + 2), centre(20, row));
        body_of(standing)->facing = 0;
        order_move({walking_unit}, {centre(20, row + 20)});
        run_ticks(2);
        const uint32 standing_flags = get_monster_data(standing)->flags;

        // A drag from the player's own units: flag 0x10, the facing, no points, through
        // the queue's decoder and the dispatcher like every player's order.
        data[1] = _movement_final_facing;
        data[4] = 0x80;   // facing 32768
        both[0] = standing, both[1] = walking_unit;
        ASSERT_TRUE(send_movement_command(-2, data, 2, both, 0, nullptr));
        EXPECT_EQ(get_monster_data(walking_unit)->path_points[0].y, centre(20, row + 20).y);   // the walk goes on
        EXPECT_EQ(get_monster_data(walking_unit)->final_facing, 32768);
        EXPECT_NE(get_monster_data(standing)->flags, standing_flags);   // a goal of no points
        EXPECT_EQ(get_monster_data(standing)->path_point_count, 0);
        run_ticks(500);
        // The standing unit turned where it stood; the walking one ended its walk facing
        // the new way.
        EXPECT_EQ(body_of(standing)->position.x, centre(10, row).x);
        EXPECT_EQ(body_of(standing)->position.y, centre(10, row).y);
        EXPECT_LE(angular_distance(body_of(standing)->facing, 32768), 4096);
        const world_point2d goal = centre(20, row + 20);
        const world_point2d there = {body_of(walking_unit)->position.x, body_of(walking_unit)->position.y};
        EXPECT_LT(world_distance2d(&there, &goal), 100);
        EXPECT_LE(angular_distance(body_of(walking_unit)->facing, 32768), 4096);
    }

    // Without the facing flag an order needs its points.
    data[1] = 0;
    EXPECT_FALSE(send_movement_command(-2, data, 2, both, 0, nullptr));
}
