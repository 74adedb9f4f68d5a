// The benchmark level's two armies of 200 (swordsmen, bowmen and slingers) fight with
// nothing drawn: the local player's army is ordered to attack the computer's across
// the river, which stands and answers. After a stretch of game time no unit has left
// the map, units have died and arrows and pots have flown; the film of the battle
// replays to the same state checksum at every tick, also played back as the other
// team's player; and a fixed-length battle ends on a checksum every build and
// compiler must reach.
#include "film_fixture.h"

#include "program/state_trace.h"
#include "program/program_tables.h"
#include "simulation/commands.h"
#include "simulation/monster_attacks.h"
#include "simulation/general_orders.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "simulation/simulation_hooks.h"
#include "simulation/spatial_groups.h"
#include "simulation/target_choice.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <set>

using namespace film_test;

namespace {

constexpr tag battle_level = four_cc("bm4h");

// The spatial groups as the last rebuild left them at a tick.
struct group_picture {
    int32 tick = 0;
    int16 units = 0;   // in play, each of which stands in a group
    int16 groups = 0, largest = 0, supergroups = 0, joined = 0;   // joined: supergroups of more than one group
};
// Ticks at which the groups are looked at: the armies drawn up, and the battle fought.
constexpr int32 armies_drawn_up = 40, battle_fought = 800;
constexpr int32 picture_ticks[] = {armies_drawn_up, battle_fought};

struct battle_trace {
    std::vector<uint32> tick_states;   // the simulation's state checksum after each tick, by game time
    int32 most_projectiles = 0;
    std::set<int16> projectile_kinds;   // definitions of the projectiles seen in flight
    int32 units_off_the_field = 0;      // bodies found near the map's edge
    std::set<int16> ever_targeted;      // units that took an enemy as their target at some tick
    std::set<int16> reached;            // units that stood at the watched place at some tick
    size_t survivors[2] = {};
    std::vector<group_picture> group_pictures;
    int32 overflow_messages = 0;   // of the spatial groups' buffer
    int32 end_time = 0;
    bool out_of_sync = false;
};

battle_trace *current_trace = nullptr;
// What a recording test checks of the world before the map is disposed.
void (*check_at_end)() = nullptr;
// Whether a body stands at the place a recording test sends units to (none: nowhere).
bool (*at_the_place)(const object_data *body) = nullptr;
// What a test looks at after each tick besides the trace (none: nothing).
void (*after_each_tick)() = nullptr;

void look_at_groups(battle_trace &trace)
{
    const int32 tick = get_game_data()->game_time;
    if (std::find(std::begin(picture_ticks), std::end(picture_ticks), tick) == std::end(picture_ticks))
        return;
    group_picture p;
    p.tick = tick;
    p.groups = spatial_group_count();
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        p.units = int16(p.units + (body && !(body->flags & _object_hidden)));
    }
    for (int16 i = 0; i < p.groups; ++i)
        p.largest = max_of(p.largest, get_spatial_group(i)->member_count);
    for (int32 o = first_spatial_supergroup(); o != NONE; o = spatial_supergroup_at(o)->next) {
        ++p.supergroups;
        int16 parts = 0;
        for (int16 i = 0; i < p.groups; ++i)
            parts = int16(parts + (get_spatial_group(i)->supergroup == o));
        p.joined = int16(p.joined + (parts > 1));
    }
    trace.group_pictures.push_back(p);
}

// The messages the game posts, counted when they tell of the spatial groups' buffer.
void (*post_message_before)(const char *) = nullptr;
void count_overflow(const char *text)
{
    if (current_trace && std::strstr(text, "spatial") && std::strstr(text, "overflowed"))
        ++current_trace->overflow_messages;
    post_message_before(text);
}

// A body within 992 units of the map's edge leaves play for good; none moves a cell in
// a tick, so one leaving would be seen in this wider band first.
constexpr int32 edge_band = 2048;

// After the last update of every tick: what the battle looks like once the tick is done.
void trace_tick()
{
    if (!current_trace)
        return;
    battle_trace &trace = *current_trace;
    keep_for_tick(trace.tick_states, canonical_state_checksum());
    look_at_groups(trace);
    if (after_each_tick)
        after_each_tick();

    const data_array *projectiles = get_projectile_array();
    trace.most_projectiles = max_of(trace.most_projectiles, int32(projectiles->count));
    for (int16 i = 0; i < projectiles->high_water; ++i)
        if (const projectile_data *p = get_projectile_data(i))
            trace.projectile_kinds.insert(p->definition);

    const int32 width = get_simulation_world_hooks().map_width() * 512;
    const int32 height = get_simulation_world_hooks().map_height() * 512;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        if (m && m->target != NONE)
            trace.ever_targeted.insert(i);
        if (body && at_the_place && at_the_place(body))
            trace.reached.insert(i);
        if (body && (body->position.x < edge_band || body->position.y < edge_band ||
                     body->position.x >= width - edge_band || body->position.y >= height - edge_band))
            ++trace.units_off_the_field;
    }
}

struct headless_battle : traced_program_tables<trace_tick> {
    void TearDown() override
    {
        current_trace = nullptr;
        check_at_end = nullptr;
        at_the_place = nullptr;
        after_each_tick = nullptr;
        traced_program_tables::TearDown();
    }

    // The local player leads team 0, a computer player team 1.
    static new_game_parameters battle_parameters()
    {
        return two_army_parameters(_game_type_single_player, 0x4004, battle_level);
    }

    // Every unit of the local player's army is sent at the enemy in groups of 30, each
    // group given the 30 enemies across from it to share out.
    static void order_the_attack()
    {
        const std::vector<int16> ours = team_units(0), theirs = team_units(1);
        ASSERT_FALSE(theirs.empty());
        ASSERT_TRUE(send_units_at_enemy(ours, theirs));
    }

    static void order_the_attack_of_full_armies()
    {
        EXPECT_EQ(team_units(0).size(), 200u);
        EXPECT_EQ(team_units(1).size(), 200u);
        order_the_attack();
    }

    static battle_trace record_battle(int32 ticks)
    {
        return record(battle_parameters(), order_the_attack_of_full_armies, ticks);
    }

    // A game recorded to its working film for so many ticks, the orders given as soon as
    // the pregame is over (orders before it are not taken).
    static battle_trace record(new_game_parameters parameters, void (*give_orders)(), int32 ticks)
    {
        battle_trace trace;
        current_trace = &trace;
        post_message_before = get_simulation_hooks().post_message.procedure;
        get_simulation_hooks().post_message = count_overflow;
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        bool ordered = false;
        for (int32 update = 0; g.game_time < ticks && update < 4 * ticks; ++update) {
            if (!ordered && g.phase != _phase_pregame) {
                give_orders();
                ordered = true;
            }
            g.speed_index = number_of_speeds - 1;
            update_world(1);
            trace.out_of_sync = trace.out_of_sync || (g.flags & _game_out_of_sync);
        }
        EXPECT_TRUE(ordered);
        trace.end_time = g.game_time;
        trace.survivors[0] = team_units(0).size();
        trace.survivors[1] = team_units(1).size();
        if (check_at_end)
            check_at_end();
        EXPECT_EQ(dispose_current_map(), 0);
        get_simulation_hooks().post_message = post_message_before;
        current_trace = nullptr;
        return trace;
    }

    // The working film played back to the same game time, as the given player.
    static battle_trace play_back(int32 end_time, int16 local_player)
    {
        battle_trace trace;
        current_trace = &trace;
        new_game_parameters parameters;
        EXPECT_TRUE(open_film(get_tag_subgroup(find_working_film()), &parameters, true));
        dispose_current_map();
        parameters.local_player_index = local_player;
        *get_new_game_parameters() = parameters;
        EXPECT_TRUE(initialize_vask_for_new_map(&parameters));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < end_time && update < 4 * end_time; ++update) {
            g.speed_index = number_of_speeds - 1;
            update_world(1);
            trace.out_of_sync = trace.out_of_sync || (g.flags & _game_out_of_sync);
        }
        trace.end_time = g.game_time;
        dispose_current_map();
        current_trace = nullptr;
        return trace;
    }

    // The armies met and fought, and every unit stayed on the field.
    static void expect_a_fought_battle(const battle_trace &trace, int32 ticks)
    {
        EXPECT_FALSE(trace.out_of_sync);
        EXPECT_GE(trace.end_time, ticks);
        EXPECT_EQ(trace.units_off_the_field, 0);
        // Units died on both sides (none could have walked off the map).
        EXPECT_LT(trace.survivors[0], 200u);
        EXPECT_LT(trace.survivors[1], 200u);
        EXPECT_GE(trace.most_projectiles, 10);
        // Arrows and the slingers' pots at least (a blow lives for no tick at all).
        EXPECT_GE(trace.projectile_kinds.size(), 2u);
    }

    static void expect_same_battle(const battle_trace &recorded, const battle_trace &played)
    {
        EXPECT_FALSE(played.out_of_sync);
        ASSERT_EQ(played.end_time, recorded.end_time);
        ASSERT_GE(played.tick_states.size(), size_t(recorded.end_time));
        EXPECT_EQ(first_differing_tick(played.tick_states, recorded.tick_states, recorded.end_time), NONE)
            << "the battle's states part at this tick";
    }
};

// Thirty seconds of game time: long enough for the armies to cross and close.
constexpr int32 short_battle_ticks = 900;
// The film every build replays (scripts/determinism) runs on to a hundred seconds.
constexpr int32 film_battle_ticks = 3000;
// The canonical state after the short battle's last tick. Every build (g++ optimised,
// clang with sanitizers) must reach it: a change here is a change of the simulation's
// behaviour or of what the canonical state holds, or a compiler's arithmetic differing
// from another's.
constexpr uint32 short_battle_final_state = 0x88ebcb98;

} // namespace

TEST_F(headless_battle, TwoArmiesOf200FightAndTheFilmReplaysTheBattleTickForTick)
{
    const battle_trace recorded = record_battle(film_battle_ticks);
    expect_a_fought_battle(recorded, film_battle_ticks);
    leave_working_film("four_hundred");
    // The armies drawn up and fighting stand in groups of several units, every group
    // finds its supergroup, groups of different kinds join one, and the buffer holds
    // them all.
    EXPECT_EQ(recorded.overflow_messages, 0);
    ASSERT_EQ(recorded.group_pictures.size(), std::size(picture_ticks));
    for (const group_picture &p : recorded.group_pictures) {
        SCOPED_TRACE(testing::Message() << "tick " << p.tick << ": " << p.units << " units in " << p.groups
                                        << " groups, the largest of "
                                        << p.largest << ", " << p.supergroups << " supergroups, " << p.joined
                                        << " of several groups");
        EXPECT_GT(p.groups, 0);
        EXPECT_LE(p.groups * 2, p.units);
        EXPECT_GE(p.largest, 5);
        EXPECT_GT(p.supergroups, 0);
        EXPECT_GT(p.joined, 0);
    }

    const battle_trace played = play_back(recorded.end_time, 0);
    expect_same_battle(recorded, played);
    // Played back as the other team's player, as far as the short battle's end.
    const battle_trace other_side = play_back(short_battle_ticks, 1);
    EXPECT_FALSE(other_side.out_of_sync);
    ASSERT_GE(other_side.tick_states.size(), size_t(short_battle_ticks));
    EXPECT_EQ(first_differing_tick(other_side.tick_states, recorded.tick_states, short_battle_ticks), NONE)
        << "the battle's states part at this tick";

    ASSERT_GE(recorded.tick_states.size(), size_t(short_battle_ticks));
    EXPECT_EQ(recorded.tick_states[size_t(short_battle_ticks - 1)], short_battle_final_state)
        << std::hex << "the short battle ends on 0x" << recorded.tick_states[size_t(short_battle_ticks - 1)];
}

// The twenty-minute battle, run by hand (--gtest_also_run_disabled_tests, or
// scripts/determinism --full, which replays its film in every build): the same checks
// over 36000 ticks.
TEST_F(headless_battle, DISABLED_TheTwentyMinuteBattle)
{
    constexpr int32 ticks = 20 * 60 * 30;
    const battle_trace recorded = record_battle(ticks);
    expect_a_fought_battle(recorded, ticks);
    leave_working_film("four_hundred_twenty_minutes");
    expect_same_battle(recorded, play_back(recorded.end_time, 0));
}

namespace {

// The first level's far bank north of the ford, clear of the enemy drawn up across it,
// where the player's army is sent.
constexpr world_point2d far_bank = {72 * 512, 52 * 512};

// The player's army of the first level, ordered in a column formation across the river.
void order_across_the_river()
{
    const std::vector<int16> army = team_units(0);
    ASSERT_GE(army.size(), 6u);
    uint8 data[8] = {};
    write_big_endian<uint16>(data, uint16(0x8 | 0x10));   // in formation, facing the ordered way
    write_big_endian<uint16>(data + 2, 0);
    write_big_endian<uint16>(data + 4, 0);
    ASSERT_TRUE(send_movement_command(NONE, data, int16(army.size()), army.data(), 1, &far_bank));
}

// Beyond the water, near the ordered point, on the ground. The river's far edge lies
// near cell 64 on these rows; a column of figures of their full size reaches back to
// cell 66 from the ordered point.
bool across_the_river(const object_data *body)
{
    const world_point2d at = {body->position.x, body->position.y};
    return at.x > 66 * 512 && world_distance2d(&at, &far_bank) < 8 * 512 && body->position.z >= 0;
}

// The army got across: every unit of it reached the far bank at some tick, but for two
// at most that met the enemy on the way, and none stopped short without meeting one.
// Where the units stand at the end is not asked: once across, the army is within the
// enemy's reach, his guards and the assassins who came over the northern bridge fall
// on it, and units that chase them may be anywhere by then.
void expect_the_army_across()
{
    const std::vector<int16> army = team_units(0);
    EXPECT_GE(army.size(), 6u);
    size_t across = 0;
    for (int16 m : army) {
        if (current_trace->reached.count(m)) {
            ++across;
            continue;
        }
        const object_data *body = get_object_data(get_monster_data(m)->body);
        ASSERT_NE(body, nullptr);
        EXPECT_TRUE(current_trace->ever_targeted.count(m))
            << "unit " << m << " stopped short at " << body->position.x << "," << body->position.y
            << " and never met an enemy";
    }
    EXPECT_GE(across + 2, army.size()) << across << " of " << army.size() << " reached the far bank";
}

} // namespace

TEST_F(headless_battle, AnArmyOrderedAcrossTheRiverReachesTheFarBankAndItsFilmReplays)
{
    new_game_parameters parameters = two_army_parameters(_game_type_single_player, 0x1101);
    check_at_end = expect_the_army_across;
    at_the_place = across_the_river;
    const battle_trace recorded = record(parameters, order_across_the_river, 1500);
    EXPECT_FALSE(recorded.out_of_sync);
    EXPECT_EQ(recorded.units_off_the_field, 0);
    expect_same_battle(recorded, play_back(recorded.end_time, 0));
}

namespace {

// The target every living unit would choose in each of the four searches, asked at
// every fifteenth tick of the first minute of the battle, folded stretch by stretch:
// each stretch of ten seconds of game time gives how many searches found an enemy and
// a hash of every unit's choice in every search, in unit order.
struct target_choice_stretch {
    int32 searches_finding_one;
    uint32 choices_hash;
};
constexpr int32 choice_ticks = 1800, choice_stretch_ticks = 300, choice_tick_spacing = 15;
std::vector<target_choice_stretch> choice_stretches;

void look_at_target_choices()
{
    const int32 time = get_game_data()->game_time;
    if (time <= 0 || time > choice_ticks || time % choice_tick_spacing != 0)
        return;
    const size_t stretch = size_t((time - 1) / choice_stretch_ticks);
    if (choice_stretches.size() <= stretch)
        choice_stretches.resize(stretch + 1, {0, 2166136261u});
    target_choice_stretch &s = choice_stretches[stretch];
    const auto fold = [&s](int32 value) {
        for (int32 shift = 0; shift < 32; shift += 8)
            s.choices_hash = (s.choices_hash ^ uint32((uint32(value) >> shift) & 0xFF)) * 16777619u;
    };
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        if (!get_monster_data(i))
            continue;
        for (int16 mode = _search_around; mode <= _search_comrades_targets; ++mode) {
            const int16 found = find_monster_target(i, mode);
            fold(i);
            fold(found);
            if (found != NONE)
                ++s.searches_finding_one;
        }
    }
}

// The choices of the code as the battle was first measured: a change here changes
// which enemy some unit fights.
constexpr target_choice_stretch expected_choice_stretches[] = {
    {13023, 0xcbd0836du},
    {26919, 0xfe116686u},
    {22939, 0xbeee7941u},
    {18049, 0xd5251849u},
    {15762, 0xc8749114u},
    {13472, 0x63743aa2u},
};

} // namespace

TEST_F(headless_battle, EveryUnitChoosesTheSameTargetsThroughTheFirstMinuteOfTheBattle)
{
    choice_stretches.clear();
    after_each_tick = look_at_target_choices;
    const battle_trace recorded = record_battle(choice_ticks);
    EXPECT_FALSE(recorded.out_of_sync);
    ASSERT_EQ(choice_stretches.size(), std::size(expected_choice_stretches));
    for (size_t i = 0; i < choice_stretches.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "the stretch ending at tick " << (i + 1) * choice_stretch_ticks);
        EXPECT_EQ(choice_stretches[i].searches_finding_one, expected_choice_stretches[i].searches_finding_one);
        EXPECT_EQ(choice_stretches[i].choices_hash, expected_choice_stretches[i].choices_hash)
            << std::hex << "0x" << choice_stretches[i].choices_hash;
    }
    choice_stretches.clear();
}

namespace {

// What the searches pass cells by, against a walk of the cells' lists: each cell's
// counts of solid objects and of monster bodies, and that every object of a list lies
// in that list's cell (which lets the line-of-fire search pass over the cells farther
// than its best hit). Looked at every fifth tick of the battle's first minute.
struct cell_index_mismatches {
    int32 cells_looked_at = 0, bodies_seen = 0;
    int32 solid = 0, bodies = 0, outside_cell = 0;
};
cell_index_mismatches cell_index_seen;

void compare_cell_indexes_with_the_lists()
{
    if (get_game_data()->game_time % 5 != 0)
        return;
    const int32 wide = get_simulation_world_hooks().map_width(), high = get_simulation_world_hooks().map_height();
    cell_index_mismatches &seen = cell_index_seen;
    for (int32 y = 0; y < high; ++y)
        for (int32 x = 0; x < wide; ++x) {
            bool solid = false, body = false;
            for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                const object_data *object = get_object_data(o);
                if (!object)
                    break;
                solid = solid || (object->flags & _object_solid);
                body = body || object->kind == _object_is_monster_body;
                seen.bodies_seen += object->kind == _object_is_monster_body;
                seen.outside_cell += (object->position.x >> 9) != x || (object->position.y >> 9) != y;
                o = object->next_in_cell;
            }
            ++seen.cells_looked_at;
            seen.solid += solid != cell_holds_solid_object(x, y);
            seen.bodies += body != cell_holds_monster_body(x, y);
        }
}

// The line-of-fire search as it was, every cell of the box walked: what the searches
// that pass cells by must still find.
int16 object_in_line_of_fire_by_every_cell(int16 source_body, const world_point3d *from, const world_point3d *to,
                                           int32 length, angle elevation, bool height_test, bool monsters_exempt,
                                           bool wide)
{
    const auto distance_of = [](const world_point3d &a, const world_point3d &b) {
        const int64 dx = int64(a.x) - b.x, dy = int64(a.y) - b.y;
        return int32(min_of(integer_square_root64(uint64(dx * dx + dy * dy)), uint64(INT32_MAX)));
    };
    const int32 full = distance_of(*from, *to);
    world_point2d start = {from->x, from->y}, end = {to->x, to->y};
    int32 cut = full;
    if (full > length) {
        end.x = from->x + int32(int64(to->x - from->x) * length / full);
        end.y = from->y + int32(int64(to->y - from->y) * length / full);
        cut = length;
    }
    const int32 w = get_simulation_world_hooks().map_width(), h = get_simulation_world_hooks().map_height();
    const int32 x0 = max_of((min_of(start.x, end.x) >> 9) - 1, int32(0));
    const int32 x1 = min_of((max_of(start.x, end.x) >> 9) + 1, w - 1);
    const int32 y0 = max_of((min_of(start.y, end.y) >> 9) - 1, int32(0));
    const int32 y1 = min_of((max_of(start.y, end.y) >> 9) + 1, h - 1);
    const int32 sine = angle_sine(angle(int16(elevation) / 4));
    int16 best = NONE;
    int32 best_distance = cut;
    for (int32 y = y0; y <= y1; ++y)
        for (int32 x = x0; x <= x1; ++x)
            for (int16 i = get_cell_first_object(x, y); i != NONE;) {
                const object_data *o = get_object_data(i);
                if (!o)
                    break;
                if (i != source_body && (o->flags & _object_solid) && !(o->flags & _object_hidden)) {
                    const int32 distance = distance_of(*from, o->position);
                    if (distance < best_distance) {
                        const world_point2d here = {o->position.x, o->position.y};
                        world_point2d closest;
                        closest_point_on_segment2d(&here, &start, &end, &closest);
                        const int64 cx = int64(closest.x) - here.x, cy = int64(closest.y) - here.y;
                        const int64 reach = int64(o->radius) + 256 + (wide ? 512 : 0);
                        bool hit = cx * cx + cy * cy <= reach * reach;
                        if (hit && height_test && !(monsters_exempt && o->kind == _object_is_monster_body)) {
                            const int64 line_z = int64(from->z) + ((int64(distance) * sine) >> 14);
                            hit = line_z >= int64(o->position.z) + o->bottom && line_z <= int64(o->position.z) + o->top;
                        }
                        if (hit) {
                            best = i;
                            best_distance = distance;
                        }
                    }
                }
                i = o->next_in_cell;
            }
    return best;
}

// Every unit with an enemy for its target looks along the line to it and on past it,
// short and long, high and level, narrow and wide, every tenth tick.
struct line_of_fire_comparisons {
    int32 lines = 0, hits = 0, different = 0;
};
line_of_fire_comparisons lines_of_fire_seen;

void compare_lines_of_fire()
{
    compare_cell_indexes_with_the_lists();
    if (get_game_data()->game_time % 10 != 0)
        return;
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        const monster_data *t = m && (m->flags & _monster_has_target) ? get_monster_data(m->target) : nullptr;
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        const object_data *t_body = t ? get_object_data(t->body) : nullptr;
        if (!body || !t_body)
            continue;
        const world_point3d from = body->position;
        const world_point3d beyond = {t_body->position.x + (t_body->position.x - from.x),
                                      t_body->position.y + (t_body->position.y - from.y), t_body->position.z + 40};
        struct {
            const world_point3d *to;
            int32 length;
            angle elevation;
            bool height_test, monsters_exempt, wide;
        } const cases[] = {
            {&t_body->position, 2048, 0, false, false, false},
            {&t_body->position, 768, 0, true, false, false},
            {&beyond, 2048, angle(300), true, true, false},
            {&beyond, 4096, angle(65000), true, false, true},
        };
        for (const auto &c : cases) {
            const int16 found = find_object_in_line_of_fire(m->body, &from, c.to, c.length, c.elevation, c.height_test,
                                                            c.monsters_exempt, c.wide);
            const int16 expected = object_in_line_of_fire_by_every_cell(m->body, &from, c.to, c.length, c.elevation,
                                                                        c.height_test, c.monsters_exempt, c.wide);
            ++lines_of_fire_seen.lines;
            lines_of_fire_seen.hits += expected != NONE;
            lines_of_fire_seen.different += found != expected;
        }
    }
}

} // namespace

TEST_F(headless_battle, TheCellCountsAndTheLineOfFireSearchAgreeWithAWalkOfEveryList)
{
    cell_index_seen = {};
    lines_of_fire_seen = {};
    after_each_tick = compare_lines_of_fire;
    const battle_trace recorded = record_battle(choice_ticks);
    EXPECT_FALSE(recorded.out_of_sync);
    EXPECT_GT(cell_index_seen.bodies_seen, 0);
    EXPECT_EQ(cell_index_seen.solid, 0) << "cells whose solid count is wrong, of " << cell_index_seen.cells_looked_at;
    EXPECT_EQ(cell_index_seen.bodies, 0) << "cells whose body count is wrong, of " << cell_index_seen.cells_looked_at;
    EXPECT_EQ(cell_index_seen.outside_cell, 0) << "objects listed in a cell they do not lie in";
    EXPECT_GT(lines_of_fire_seen.hits, 0);
    EXPECT_EQ(lines_of_fire_seen.different, 0) << "of " << lines_of_fire_seen.lines << " lines";

    // A second battle on the level loaded anew: the counts start again from its lists.
    cell_index_seen = {};
    after_each_tick = compare_cell_indexes_with_the_lists;
    record_battle(300);
    EXPECT_GT(cell_index_seen.bodies_seen, 0);
    EXPECT_EQ(cell_index_seen.bodies, 0);
    EXPECT_EQ(cell_index_seen.solid, 0);
}
