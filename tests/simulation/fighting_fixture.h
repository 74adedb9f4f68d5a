// Units that fight, for the target, attack and order tests: the simulation fixture's
// two players and teams, kinds of unit of any class added without tags (a body, a
// monster definition, a unit entry, one palette entry per team), attacks with their
// projectiles, and units placed by kind and team.
#pragma once

#include "simulation_fixture.h"

#include "simulation/monster_attacks.h"
#include "simulation/target_choice.h"

namespace simulation_test {

struct fighting : simulation {
    struct kind {
        int16 definition;
        int16 palette[2];
    };
    std::vector<kind> kinds;
    int16 next_identifier = 0x100;

    void SetUp() override
    {
        simulation::SetUp();
        two_players();
        the_world.markers.reserve(128);
    }

    // A kind of unit of the class; its index among the kinds.
    int16 add_kind(int16 monster_class, uint32 definition_flags = 0)
    {
        const tag t = four_cc("k000") + uint32(kinds.size());
        object_definition body = {};
        body.gravity = -2;
        body.vitality = 100;
        body.scale = 256;
        for (int16 &m : body.damage_modifiers)
            m = 256;
        const int16 object = add_definition(get_object_definitions(), t, &body);
        monster_definition monster = {};
        for (int16 &s : monster.sequences)
            s = NONE;
        monster.flags = definition_flags;
        monster.collection = NONE;
        monster.object_definition = object;
        monster.speed = 25;
        for (uint8 &f : monster.terrain_speed_factors)
            f = 255;
        monster.turning_rate = 546;
        monster.hold_range = 4096;
        monster.alarm_radius = 1024;
        monster.monster_class = monster_class;
        monster.vision_range = NONE;
        monster.individual_names = monster.type_names = NONE;
        monster.ammunition_projectile = NONE;
        monster.following_group = NONE;   // no effect follows the units
        kind k;
        k.definition = add_definition(get_monster_definitions(), t, &monster);
        unit_definition unit = {};
        unit.monster_tag = t;
        unit.collection_reference_tag = tag(NONE);
        unit.owner = NONE;
        unit.unit_tag = t;
        unit.monster_definition = k.definition;
        unit.collection_reference = NONE;
        const int16 unit_index = add_definition(get_unit_definitions(), t, &unit);
        for (int16 team = 0; team < 2; ++team) {
            k.palette[team] = int16(the_world.palette.size());
            the_world.palette.push_back(palette_entry(t, team));
            the_world.palette.back().definition_index = unit_index;
        }
        kinds.push_back(k);
        return int16(kinds.size() - 1);
    }

    // The player's own copy of the kind's unit entry, which a change of owner looks for.
    void give_kind_to_player(int16 k, int16 player)
    {
        unit_definition unit = {};
        unit.monster_tag = unit.unit_tag = four_cc("k000") + uint32(k);
        unit.collection_reference_tag = tag(NONE);
        unit.owner = player;
        unit.monster_definition = kinds[size_t(k)].definition;
        unit.collection_reference = NONE;
        add_definition(get_unit_definitions(), unit.unit_tag, &unit);
    }

    monster_definition *definition_of_kind(int16 k) { return get_monster_definition(kinds[size_t(k)].definition); }

    // A projectile definition of those flags whose body falls with the gravity.
    static int16 add_projectile(uint32 flags, int16 gravity = -2, int16 damage_radius = 0)
    {
        object_definition body = {};
        body.gravity = gravity;
        body.vitality = 1;
        body.scale = 256;
        const int16 object = add_definition(get_object_definitions(), four_cc("pobj"), &body);
        projectile_definition p = {};
        p.flags = flags;
        p.speed_factor = 256;
        p.object_definition = object;
        p.damage.radius = damage_radius;
        std::memset(reinterpret_cast<uint8 *>(&p) + 224, 0xFF, sizeof p - 224);
        p.object_definition = object;
        return add_definition(get_projectile_definitions(), four_cc("proj"), &p);
    }

    // An attack of the kind: its index.
    int16 add_attack(int16 k, int16 projectile, int16 minimum, int16 maximum, int16 speed = 0, uint16 flags = 0)
    {
        monster_definition *d = definition_of_kind(k);
        monster_attack &a = d->attacks[d->attack_count];
        a = {};
        a.flags = flags;
        a.projectile = projectile;
        a.minimum_range = minimum;
        a.maximum_range = maximum;
        a.speed = speed;
        a.repetitions = 1;
        for (monster_attack_sequence &s : a.sequences)
            s = {_attack_band_level, NONE, {}};
        return d->attack_count++;
    }

    // A unit of the kind; its body is seen (bodies without a collection start hidden),
    // so that the searches meet it.
    int16 place(int16 k, int16 team, int32 x, int32 y)
    {
        const int16 m = place_monster(kinds[size_t(k)].palette[team], next_identifier++, x, y);
        if (m != NONE)
            get_object_data(get_monster_data(m)->body)->flags &= ~uint32(_object_hidden);
        return m;
    }

    // Units placed near enemies take them as targets at once: the tests start from
    // units without targets.
    static void forget_targets()
    {
        for (int16 i = 0; i < get_monster_array()->high_water; ++i)
            if (monster_data *m = get_monster_data(i)) {
                m->target = NONE;
                m->flags &= ~uint32(_monster_has_target | _monster_pursuing | _monster_hold_on_target);
            }
    }

    monster_data *monster(int16 m) { return get_monster_data(m); }
    object_data *body(int16 m) { return get_object_data(get_monster_data(m)->body); }

    // Makes a the target of m as an order would not: plainly, by the accepting call.
    void target(int16 m, int16 t) { ASSERT_TRUE(set_monster_target(m, t, 0)) << m << " -> " << t; }
};

} // namespace simulation_test
