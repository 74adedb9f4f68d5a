// The casters, the healer and what is laid for them, in battles the program's own
// tables set up with nothing drawn: on the first level and on the large one, the
// armies are sent at each other, a unit of the player's picks up the embers wand, a
// firebrand a fire flask, and the healer mends a friend; the respawn option brings the
// fallen back. A trace of every tick shows each item at work: fire lit, a bolt struck
// and a unit stunned, stone and confusion, a restoring glow, the wand's charges spent,
// a flask taken as ammunition, sparks following the stormcallers, a unit coming back
// into play with its arrival effect. The first level's film replays the battle tick
// for tick.
#include "film_fixture.h"

#include "program/program_tables.h"
#include "program/state_trace.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/projectiles.h"
#include "tag_files/definitions.h"
#include "world/fire.h"
#include "world/local_projectile_groups.h"
#include "world/markers.h"

#include <map>

using namespace film_test;

namespace {

struct magic_trace {
    std::vector<uint32> tick_states;
    bool fire_lit = false, bolt_flew = false, stunned = false, petrified = false, confused = false;
    bool restoring = false, wand_spent = false, flask_taken = false, sparks_follow = false, arrived = false;
    bool out_of_sync = false, lists_damaged = false;
    int32 end_time = 0;
    std::map<int16, uint8> counted_charges;     // objects carried with charges: their first count
    std::map<int16, int8> firebrand_ammunition; // what each firebrand held last tick
};

magic_trace *current = nullptr;

tag tag_of(const char *name)
{
    return (tag(uint8(name[0])) << 24) | (tag(uint8(name[1])) << 16) | (tag(uint8(name[2])) << 8) | tag(uint8(name[3]));
}

int16 projectile_definition_of(const char *name)
{
    return find_definition(get_projectile_definitions(), tag_of(name));
}

bool is_kind(const monster_data *m, const char *name)
{
    return m && m->definition == find_definition(get_monster_definitions(), tag_of(name));
}

void trace_tick()
{
    if (!current)
        return;
    magic_trace &t = *current;
    keep_for_tick(t.tick_states, canonical_state_checksum());
    // Every object in at most one cell list, and none freed while listed.
    std::vector<uint8> listed(size_t(get_object_array()->maximum_count), 0);
    const int32 width = get_simulation_world_hooks().map_width(), height = get_simulation_world_hooks().map_height();
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            for (int16 o = get_cell_first_object(x, y); o != NONE && !t.lists_damaged;) {
                const object_data *object = get_object_data(o);
                t.lists_damaged = !object || listed[size_t(o)]++;
                o = object ? object->next_in_cell : int16(NONE);
            }
    t.fire_lit = t.fire_lit || get_fire_cell_array()->count > 0;
    const int16 bolt = projectile_definition_of("bolt"), shimmer = projectile_definition_of("shim"),
                shimmer_in = projectile_definition_of("shin");
    const data_array *projectiles = get_projectile_array();
    for (int16 i = 0; i < projectiles->high_water; ++i)
        if (const projectile_data *p = get_projectile_data(i)) {
            t.bolt_flew = t.bolt_flew || (bolt != NONE && p->definition == bolt);
            t.arrived = t.arrived || (p->definition != NONE && (p->definition == shimmer || p->definition == shimmer_in));
        }
    for (int16 i = 0; i < get_monster_array()->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m)
            continue;
        t.stunned = t.stunned || m->action == _action_stunned;
        t.petrified = t.petrified || m->action == _action_stricken;
        t.restoring = t.restoring || m->action == _action_restoring;
        t.confused = t.confused || (m->order_flags & _order_confused);
        if (const object_data *held = get_object_data(m->carried_object); held && m->artifact != NONE &&
                                                                            held->charges != uncounted_charges) {
            auto [entry, first] = t.counted_charges.emplace(m->carried_object, held->charges);
            t.wand_spent = t.wand_spent || (!first && held->charges < entry->second);
        }
        if (is_kind(m, "fbrd")) {
            auto [entry, first] = t.firebrand_ammunition.emplace(i, m->ammunition);
            t.flask_taken = t.flask_taken || (!first && m->ammunition > entry->second);
            entry->second = m->ammunition;
        }
    }
    const data_array *groups = get_local_projectile_group_array();
    for (int16 i = 0; i < groups->high_water && !t.sparks_follow; ++i)
        if (const local_projectile_group *g = get_local_projectile_group(i))
            if (const object_data *o = get_object_data(g->central_object);
                o && o->kind == _object_is_monster_body && is_kind(get_monster_data(o->owner), "stmc"))
                t.sparks_follow = true;
}

// The object a projectile marker of that palette tag placed first, NONE without one.
int16 laid_object(const char *name)
{
    marker_iterator iterator;
    initialize_marker_iterator(&iterator, _marker_projectile, NONE, NONE);
    while (const marker_data *marker = get_next_marker(&iterator)) {
        const marker_palette_entry *entry = get_marker_palette_entry(_marker_projectile, marker->palette_index);
        if (entry && entry->definition_tag == tag_of(name) && get_object_data(marker->instance))
            return marker->instance;
    }
    return NONE;
}

// The first of team 0's units of the kind (or of any kind but the casters, for "")
// standing nearest the point.
int16 own_unit(const char *kind, const world_point3d &near)
{
    int16 best = NONE;
    int64 best_distance = INT64_MAX;
    for (int16 i : team_units(0)) {
        const monster_data *m = get_monster_data(i);
        const bool wanted = *kind ? is_kind(m, kind) : !is_kind(m, "fbrd") && !is_kind(m, "stmc") &&
                                                           !is_kind(m, "heal") && !is_kind(m, "hexr");
        const object_data *body = get_object_data(m->body);
        if (!wanted || !body)
            continue;
        const int64 dx = body->position.x - near.x, dy = body->position.y - near.y, d = dx * dx + dy * dy;
        if (d < best_distance)
            best = i, best_distance = d;
    }
    return best;
}

void pick_up(int16 monster, int16 object)
{
    const object_data *o = get_object_data(object);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(monster, NONE);
    uint8 payload[8];
    write_big_endian<uint16>(payload, 0);
    write_big_endian<uint16>(payload + 2, 0);
    write_big_endian<uint16>(payload + 4, uint16(object));
    write_big_endian<uint16>(payload + 6, o->identifier);
    ASSERT_TRUE(send_pick_up_command(NONE, payload, 1, &monster));
}

// The first orders: the wand and a flask taken up, the healer's ability on a friend.
void take_up_and_mend()
{
    const int16 wand = laid_object("wand"), flask = laid_object("flsk");
    ASSERT_NE(wand, NONE);
    ASSERT_NE(flask, NONE);
    pick_up(own_unit("sold", get_object_data(wand)->position), wand);
    pick_up(own_unit("fbrd", get_object_data(flask)->position), flask);
    const int16 healer = own_unit("heal", {0, 0, 0});
    ASSERT_NE(healer, NONE);
    const int16 friend_unit = own_unit("", get_object_data(get_monster_data(healer)->body)->position);
    const uint8 special[2] = {0, 2};
    ASSERT_TRUE(send_attack_command(NONE, special, 1, &healer, 1, &friend_unit));
}

// Ten seconds on: every unit of the player's sent at the enemy in groups of 30.
void attack()
{
    const std::vector<int16> ours = team_units(0), theirs = team_units(1);
    ASSERT_FALSE(theirs.empty());
    ASSERT_TRUE(send_units_at_enemy(ours, theirs));
    const uint8 flags[2] = {};
    // The casters take on the enemy's, who stand on dry land behind their line: the
    // hexers the stormcallers, the stormcallers the hexers.
    const auto pair_up = [&](const char *kind, const char *enemy_kind) {
        for (int16 m : ours)
            for (int16 t : theirs)
                if (is_kind(get_monster_data(m), kind) && is_kind(get_monster_data(t), enemy_kind)) {
                    ASSERT_TRUE(send_attack_command(NONE, flags, 1, &m, 1, &t));
                    return;
                }
    };
    pair_up("hexr", "stmc");
    pair_up("stmc", "hexr");
    // The firebrands aim at the ground where the enemy's casters stand, clear of the
    // water, which puts fire out.
    for (int16 theirs_index : theirs)
        if (is_kind(get_monster_data(theirs_index), "fbrd")) {
            const object_data *body = get_object_data(get_monster_data(theirs_index)->body);
            std::vector<int16> firebrands;
            for (int16 m : ours)
                if (is_kind(get_monster_data(m), "fbrd"))
                    firebrands.push_back(m);
            uint8 payload[16] = {};
            write_big_endian<int32>(payload + 4, body->position.x);
            write_big_endian<int32>(payload + 8, body->position.y);
            write_big_endian<int32>(payload + 12, body->position.z);
            ASSERT_TRUE(send_attack_location_command(NONE, payload, int16(firebrands.size()), firebrands.data()));
            break;
        }
}

struct war_magic_battle : traced_program_tables<trace_tick> {
    void TearDown() override
    {
        current = nullptr;
        traced_program_tables::TearDown();
    }

    // A battle of the level's two armies with the respawn option, which takes the
    // difficulty level of 3 (one step above the default).
    static new_game_parameters parameters(tag level, uint32 seed)
    {
        new_game_parameters p = two_army_parameters(_game_type_single_player, seed, level);
        p.options = (p.options & ~uint32(_game_option_difficulty_step_mask)) | 0x40000 | 0x100000;
        return p;
    }

    static magic_trace record(const new_game_parameters &p, int32 ticks)
    {
        magic_trace trace;
        current = &trace;
        *get_new_game_parameters() = p;
        EXPECT_TRUE(initialize_vask_for_new_map(&p));
        game_data_record &g = *get_game_data();
        int32 ordered = NONE;
        bool attacking = false;
        for (int32 update = 0; g.game_time < ticks && update < 4 * ticks; ++update) {
            if (ordered == NONE && g.phase != _phase_pregame) {
                take_up_and_mend();
                ordered = g.game_time;
            }
            if (ordered != NONE && !attacking && g.game_time >= ordered + 300) {
                attack();
                attacking = true;
            }
            g.speed_index = number_of_speeds - 1;
            update_world(1);
            trace.out_of_sync = trace.out_of_sync || (g.flags & _game_out_of_sync);
        }
        EXPECT_NE(ordered, NONE);
        trace.end_time = g.game_time;
        EXPECT_EQ(dispose_current_map(), 0);
        current = nullptr;
        return trace;
    }

    static magic_trace play_back(int32 end_time)
    {
        magic_trace trace;
        current = &trace;
        new_game_parameters p;
        EXPECT_TRUE(open_film(get_tag_subgroup(find_working_film()), &p, true));
        dispose_current_map();
        *get_new_game_parameters() = p;
        EXPECT_TRUE(initialize_vask_for_new_map(&p));
        game_data_record &g = *get_game_data();
        for (int32 update = 0; g.game_time < end_time && update < 4 * end_time; ++update) {
            g.speed_index = number_of_speeds - 1;
            update_world(1);
        }
        trace.end_time = g.game_time;
        dispose_current_map();
        current = nullptr;
        return trace;
    }

    // What ran in either of two battles.
    static magic_trace either(const magic_trace &a, const magic_trace &b)
    {
        magic_trace t = a;
        t.fire_lit |= b.fire_lit, t.bolt_flew |= b.bolt_flew, t.stunned |= b.stunned, t.petrified |= b.petrified;
        t.confused |= b.confused, t.restoring |= b.restoring, t.wand_spent |= b.wand_spent;
        t.flask_taken |= b.flask_taken, t.sparks_follow |= b.sparks_follow, t.arrived |= b.arrived;
        t.out_of_sync |= b.out_of_sync;
        t.lists_damaged |= b.lists_damaged;
        return t;
    }

    static void expect_every_item_ran(const magic_trace &t)
    {
        EXPECT_FALSE(t.out_of_sync);
        EXPECT_FALSE(t.lists_damaged) << "an object was listed twice, or freed while listed";
        EXPECT_TRUE(t.fire_lit) << "no fireball set the ground alight";
        EXPECT_TRUE(t.bolt_flew) << "no stormcaller's bolt struck";
        EXPECT_TRUE(t.stunned) << "no unit was stunned";
        EXPECT_TRUE(t.petrified) << "no unit was turned to stone";
        EXPECT_TRUE(t.confused) << "no unit was confused";
        EXPECT_TRUE(t.restoring) << "the healer mended no one";
        EXPECT_TRUE(t.wand_spent) << "the embers wand spent no charge";
        EXPECT_TRUE(t.flask_taken) << "no firebrand took up a flask";
        EXPECT_TRUE(t.sparks_follow) << "no sparks followed a stormcaller";
        EXPECT_TRUE(t.arrived) << "no unit came back into play with its arrival effect";
    }
};

} // namespace

// A minute of each of two battles of the small level: the casters meet by chance in
// it, and every item runs in one or the other.
TEST_F(war_magic_battle, OnTheFirstLevelEveryItemRunsAndTheFilmReplaysTheBattle)
{
    const magic_trace other = record(parameters(four_cc("01lv"), 0x4305), 3600);
    const magic_trace recorded = record(parameters(four_cc("01lv"), 0x4301), 3600);
    expect_every_item_ran(either(recorded, other));
    const magic_trace played = play_back(recorded.end_time);
    ASSERT_EQ(played.end_time, recorded.end_time);
    EXPECT_EQ(first_differing_tick(played.tick_states, recorded.tick_states, recorded.end_time), NONE)
        << "the battle's states part at this tick";
}

TEST_F(war_magic_battle, OnTheLargeLevelEveryItemRuns)
{
    expect_every_item_ran(record(parameters(four_cc("bm4h"), 0x4302), 3000));
}
