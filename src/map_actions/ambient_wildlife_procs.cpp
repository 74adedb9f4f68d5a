// Ambient wildlife: chickens ('chic') peck round their home and scatter from
// strangers, deer ('deer') graze, flee from strangers and from wounds and settle
// where they fled to, peasants ('peas') stroll far round their home, and soaring
// birds ('soar') glide and flap from one random place of the map to the next. Each
// wild unit has an action of its own and a state block in the ambient-life pool;
// every order is executed at once and reports to no action. Timers count ticks and
// drop by 30 a run.
#include "map_actions/ambient_wildlife_procs.h"

#include "map_actions/action_procs.h"
#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "map_actions/unit_order_procs.h"
#include "simulation/ambient_life.h"
#include "simulation/general_orders.h"
#include "simulation/monster_actions.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "world/mesh.h"

#include <cstring>

namespace vask {

namespace {

constexpr int16 maximum_wild_units = 30;
constexpr int32 ticks_per_run = 30;
constexpr int16 ambient_class = 5;
constexpr int32 soaring_height = 1280;
constexpr int32 deer_flight = 7680;
constexpr uint16 deer_flight_payload = 0x20;

enum : int16 {
    _gait_walk = 18,
    _gait_run = 19,
    _gait_glide = 20,
};

// The state block of a unit, copied in and out (the pool keeps no alignment promise).
template <typename state>
bool load_state(int16 monster, state *s)
{
    const void *block = get_ambient_life_state(monster);
    if (!block)
        return false;
    std::memcpy(s, block, sizeof *s);
    return true;
}
template <typename state>
void save_state(int16 monster, const state &s)
{
    if (void *block = get_ambient_life_state(monster))
        std::memcpy(block, &s, sizeof s);
}

// The wild units of the action a behaviour steers: alive, not held, of this behaviour
// (a unit of another kind keeps a state of another size, which this behaviour's state
// would overrun) and with a state.
int16 wild_units(int16 action, tag behaviour, int16 *units)
{
    const int16 n = read_live_subjects(action, four_cc("subj"), units, maximum_wild_units);
    int16 kept = 0;
    for (int16 i = 0; i < n; ++i) {
        const monster_data *m = get_monster_data(units[i]);
        const monster_definition *d = get_monster_definition(m->definition);
        if (m->action != _action_held && d && d->ambient_life_tag == behaviour && get_ambient_life_state(units[i]))
            units[kept++] = units[i];
    }
    return kept;
}

// Ticks to walk to a point; a unit that cannot move counts as moving at the slowest speed.
int32 travel_time(int16 monster, const world_point2d &to)
{
    const world_point2d p = unit_position(monster);
    return int32(int64(world_distance2d(&p, &to)) / max_of<int32>(get_monster_data(monster)->speed, 1));
}

void walk_to(int16 monster, const world_point2d &to, uint16 flags = 0)
{
    order_movement(unreported_order_issuer, &monster, 1, to, flags, 0);
}

// The point at r from home in direction theta, with 14-bit table products.
world_point2d from_home(const world_point2d &home, int32 r, int32 theta) { return point_on_circle(home, r, theta); }

// How a kind roams round its home: a walk of nearest + ((draw x spread) >> spread_shift)
// in a random direction, then a rest of the walk's travel time + ((draw x rest) >>
// rest_shift) + rest_offset ticks.
struct roaming_rule {
    int32 nearest, spread, spread_shift;
    int32 rest, rest_shift, rest_offset;
};
constexpr roaming_rule chicken_pecking = {0, 5, 7, 75, 15, -60};          // 0..2559 from home
constexpr roaming_rule peasant_strolling = {5120, 5, 6, 75, 14, -60};     // 5120..10239
constexpr roaming_rule deer_grazing = {512, 2560, 16, 600, 16, 540};      // 512..3071

int32 rest_after(int16 monster, const world_point2d &to, const roaming_rule &rule)
{
    return travel_time(monster, to) + ((int32(game_random()) * rule.rest) >> rule.rest_shift) + rule.rest_offset;
}

// Sends the unit to a random place round its home (inside the map) and returns its
// rest: the angle is drawn first, then the distance, then, after the walk (and the
// gait, when one is given, whose sequence draws too), the rest.
int32 roam(int16 monster, const world_point2d &home, const roaming_rule &rule, int16 gait = NONE)
{
    const angle a = game_random();
    const int32 r = rule.nearest + ((int32(game_random()) * rule.spread) >> rule.spread_shift);
    const world_point2d destination = clamped_to_map(from_home(home, r, a));
    walk_to(monster, destination);
    if (gait != NONE)
        set_monster_moving(monster, gait);
    return rest_after(monster, destination, rule);
}

// A startled deer's rest before it settles: 150..209 ticks.
int32 startled_rest() { return ((int32(game_random()) * 60) >> 16) + 150; }

// Walks the visible unit bodies in the square of cells of half-width w round a unit
// that belong to a unit of another kind not moving unseen.
template <typename visitor>
void strangers_round(int16 monster, int32 w, visitor &&visit)
{
    const monster_data *self = get_monster_data(monster);
    if (!self)
        return;
    const world_point2d p = unit_position(monster);
    const int32 cx = p.x >> cell_shift, cy = p.y >> cell_shift;
    visit_unit_bodies(cx - w, cy - w, cx + w, cy + w, [&](const object_data *body) {
        const monster_data *owner = get_monster_data(body->owner);
        return owner && owner->unit != self->unit && !(owner->order_flags & _order_invisible) &&
               visit(body->owner, body);
    });
}

int16 nearest_stranger(int16 monster)
{
    const world_point2d p = unit_position(monster);
    int16 nearest = NONE;
    int32 best = 0;
    strangers_round(monster, 3, [&](int16 owner, const object_data *body) {
        const world_point2d q = {body->position.x, body->position.y};
        const int32 d = world_distance2d(&p, &q);
        if (nearest == NONE || d < best) {
            nearest = owner;
            best = d;
        }
        return false;
    });
    return nearest;
}

bool stranger_nearby(int16 monster)
{
    bool found = false;
    strangers_round(monster, 6, [&](int16 owner, const object_data *) {
        const monster_definition *d = get_monster_definition(get_monster_data(owner)->definition);
        found = !d || d->monster_class != ambient_class;
        return found;
    });
    return found;
}

void init_roaming(int16 monster)
{
    const chic_ambient_state s = {-1, unit_position(monster)};
    save_state(monster, s);
}

} // namespace

void init_chic_ambient_state(int16 monster) { init_roaming(monster); }
void init_peas_ambient_state(int16 monster) { init_roaming(monster); }

void init_deer_ambient_state(int16 monster)
{
    const object_data *body = unit_body(monster);
    deer_ambient_state s = {};
    s.home = unit_position(monster);
    s.last_vitality = body ? body->vitality : int16(0);
    save_state(monster, s);
}

void init_soar_ambient_state(int16 monster)
{
    save_state(monster, soar_ambient_state{-1, -1});
    object_data *body = unit_body(monster);
    if (!body)
        return;
    const world_point2d p = {body->position.x, body->position.y};
    const int32 ground = mesh_cells ? get_mesh_height_at_point(&p, _height_surface) : 0;
    body->position.z = ground + soaring_height + (game_random() >> 7);
}

void initialize_ambient_life_state(tag code, int16 monster)
{
    static constexpr struct {
        tag code;
        void (*initializer)(int16 monster);
    } initializers[] = {
        {four_cc("deer"), init_deer_ambient_state},
        {four_cc("chic"), init_chic_ambient_state},
        {four_cc("peas"), init_peas_ambient_state},
        {four_cc("soar"), init_soar_ambient_state},
    };
    for (const auto &i : initializers)
        if (i.code == code)
            i.initializer(monster);
}

namespace {

void encode_roaming_state(state_encoder *e, int16 monster)
{
    chic_ambient_state s;
    load_state(monster, &s);
    encode_state_field(e, "timer", s.timer);
    encode_state_field(e, "home", s.home);
}

void encode_deer_state(state_encoder *e, int16 monster)
{
    deer_ambient_state s;
    load_state(monster, &s);
    encode_state_field(e, "flags", s.flags);
    encode_state_field(e, "timer", s.timer);
    encode_state_field(e, "home", s.home);
    encode_state_field(e, "last_vitality", s.last_vitality);
}

void encode_soar_state(state_encoder *e, int16 monster)
{
    soar_ambient_state s;
    load_state(monster, &s);
    encode_state_field(e, "move_timer", s.move_timer);
    encode_state_field(e, "wing_timer", s.wing_timer);
}

} // namespace

static_assert(sizeof(chic_ambient_state) == 12 && sizeof(deer_ambient_state) == 20 &&
                  sizeof(soar_ambient_state) == 8,
              "a new ambient state field must enter encode_ambient_life_states");
void encode_ambient_life_states(state_encoder *e)
{
    static constexpr struct {
        tag code;
        void (*encode)(state_encoder *e, int16 monster);
    } encoders[] = {
        {four_cc("deer"), encode_deer_state},
        {four_cc("chic"), encode_roaming_state},
        {four_cc("peas"), encode_roaming_state},
        {four_cc("soar"), encode_soar_state},
    };
    const data_array *monsters = get_monster_array();
    if (!monsters->data)
        return;
    for (int16 i = 0; i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!m || !get_ambient_life_state(i))
            continue;
        const monster_definition *definition = get_monster_definition(m->definition);
        if (!definition)
            continue;
        begin_state_element(e, "ambient life state", i);
        for (const auto &entry : encoders)
            if (entry.code == definition->ambient_life_tag)
                entry.encode(e, i);
    }
}

int16 chic_ambient_action_proc(int16 action)
{
    int16 units[maximum_wild_units];
    const int16 count = wild_units(action, four_cc("chic"), units);
    for (int16 i = 0; i < count; ++i) {
        chic_ambient_state s;
        load_state(units[i], &s);
        const int16 stranger = nearest_stranger(units[i]);
        bool fled = false;
        world_point2d flight = s.home;
        if (stranger != NONE) {
            const int32 r = ((int32(game_random()) * 3) >> 6) + 1536;
            flight = from_home(s.home, r, direction_between(unit_position(stranger), unit_position(units[i])));
            walk_to(units[i], flight);
            fled = true;
        }
        // Pecking round home replaces a flight sent in the same run.
        if (s.timer < 1)
            s.timer = roam(units[i], s.home, chicken_pecking);
        else if (fled)
            s.timer = rest_after(units[i], flight, chicken_pecking);
        else
            s.timer -= ticks_per_run;
        save_state(units[i], s);
    }
    return 0;
}

int16 deer_ambient_action_proc(int16 action)
{
    int16 units[maximum_wild_units];
    const int16 count = wild_units(action, four_cc("deer"), units);
    for (int16 i = 0; i < count; ++i) {
        const int16 u = units[i];
        deer_ambient_state s;
        load_state(u, &s);
        if (stranger_nearby(u)) {
            order_general(unreported_order_issuer, units, count, _order_retreat);
            s.timer = startled_rest();
            set_monster_moving(u, _gait_run);
            s.flags |= _deer_displaced;
        }
        const object_data *body = unit_body(u);
        const int16 vitality = body ? body->vitality : int16(0);
        if (vitality < s.last_vitality) {
            const monster_data *m = get_monster_data(u);
            if (m->target != NONE && get_monster_data(m->target)) {
                const angle away = direction_between(unit_position(m->target), unit_position(u));
                walk_to(u, clamped_to_map(from_home(s.home, deer_flight, away)), deer_flight_payload);
                s.timer = startled_rest();
                s.flags |= _deer_displaced;
            }
        }
        s.last_vitality = vitality;
        if (s.timer < 1) {
            // A deer that fled settles where it has run to.
            if (s.flags & _deer_displaced) {
                s.flags &= ~uint32(_deer_displaced);
                s.home = unit_position(u);
            }
            s.timer = roam(u, s.home, deer_grazing, _gait_walk);
        } else {
            s.timer -= ticks_per_run;
        }
        save_state(u, s);
    }
    return 0;
}

int16 peas_ambient_action_proc(int16 action)
{
    int16 units[maximum_wild_units];
    const int16 count = wild_units(action, four_cc("peas"), units);
    for (int16 i = 0; i < count; ++i) {
        peas_ambient_state s;
        load_state(units[i], &s);
        if (s.timer < 1)
            s.timer = roam(units[i], s.home, peasant_strolling);
        else
            s.timer -= ticks_per_run;
        save_state(units[i], s);
    }
    return 0;
}

int16 soar_ambient_action_proc(int16 action)
{
    int16 units[maximum_wild_units];
    const int16 count = wild_units(action, four_cc("soar"), units);
    for (int16 i = 0; i < count; ++i) {
        const int16 u = units[i];
        soar_ambient_state s;
        load_state(u, &s);
        if (s.wing_timer < 1) {
            s.wing_timer = ((int32(game_random()) * 30) >> 16) + 90;
            // Gliding and flapping take turns.
            set_monster_moving(u, get_monster_data(u)->action_parameter == _gait_glide ? _gait_walk : _gait_glide);
        } else {
            s.wing_timer -= ticks_per_run;
        }
        const object_data *body = unit_body(u);
        if (get_monster_data(u)->action != _action_moving || !body || (body->velocity[0] == 0 && body->velocity[1] == 0))
            s.move_timer = 0;
        if (s.move_timer < 1) {
            const int32 cx = int32((int64(map_cells_wide() - 1) * game_random()) >> 16);
            const int32 x = cx * 512 + ((int32(game_random()) * 511) >> 16);
            const int32 cy = int32((int64(map_cells_high() - 1) * game_random()) >> 16);
            const int32 y = cy * 512 + ((int32(game_random()) * 511) >> 16);
            walk_to(u, {x, y});
            s.move_timer = travel_time(u, {x, y}) - 60;
        } else {
            s.move_timer -= ticks_per_run;
        }
        save_state(u, s);
    }
    return 0;
}

} // namespace vask
