// Ambient life: the state pool and the map action made for each wild monster. The
// monster's ambient_life field holds its state's offset in the pool plus one (0: no
// state), never an address, so the field keeps its 32 bits on every machine.
#include "simulation/ambient_life.h"

#include "cseries/errors.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/simulation_hooks.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vask {

namespace {

std::unique_ptr<uint8[]> pool;
int32 free_bytes = ambient_life_pool_size;

struct ambient_behaviour {
    tag code;
    int16 state_size;
};
constexpr ambient_behaviour behaviours[] = {
    {four_cc("deer"), 20},
    {four_cc("chic"), 12},
    {four_cc("peas"), 12},
    {four_cc("soar"), 8},
};
constexpr int32 largest_state_size = 20;

} // namespace

void initialize_ambient_life()
{
    if (pool)
        return;
    // A block is read whole wherever its offset points: the largest block's bytes
    // past the end keep a damaged offset inside the allocation.
    pool.reset(new (std::nothrow) uint8[ambient_life_pool_size + largest_state_size]());
    if (!pool)
        report_error(error_out_of_memory, __FILE__, __LINE__,
                     "couldn't allocate #%d bytes for monster map action memory pool", int(ambient_life_pool_size));
    free_bytes = ambient_life_pool_size;
}

void reset_ambient_life_pool() { free_bytes = ambient_life_pool_size; }
int32 ambient_life_free_bytes() { return free_bytes; }

int16 ambient_life_state_size(tag code)
{
    for (const ambient_behaviour &b : behaviours)
        if (b.code == code)
            return b.state_size;
    return 0;
}

void new_ambient_life_monster(int16 monster, tag code)
{
    if (!get_simulation_hooks().new_ambient_life_action(monster, code)) {
        std::fprintf(stderr, "couldn't create new map action for ambient life monster %d\n", monster);
        return;
    }
    allocate_ambient_life_state(code, monster);
}

void allocate_ambient_life_state(tag code, int16 monster)
{
    monster_data *m = get_monster_data(monster);
    if (!m)
        return;
    const int16 size = ambient_life_state_size(code);
    m->ambient_life = 0;
    if (!pool || size <= 0)
        return;
    if (size > free_bytes) {
        std::fprintf(stderr, "overflowed monster map action memory pool\n");
        return;
    }
    const int32 offset = ambient_life_pool_size - free_bytes;
    std::memset(pool.get() + offset, 0, size_t(size));
    m->ambient_life = uint32(offset + 1);
    free_bytes -= size;
    get_simulation_hooks().initialize_ambient_life_state(code, monster);
}

void *get_ambient_life_state(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    if (!m || !pool || m->ambient_life == 0)
        return nullptr;
    const monster_definition *d = get_monster_definition(m->definition);
    const int32 size = d ? ambient_life_state_size(d->ambient_life_tag) : 0;
    // The whole state of the monster's own behaviour lies inside the used part of
    // the pool.
    const int32 used = ambient_life_pool_size - free_bytes;
    if (size <= 0 || int64(m->ambient_life) - 1 > int64(used) - size)
        return nullptr;
    return pool.get() + (m->ambient_life - 1);
}

} // namespace vask
