// Spatial groups: the rebuild walks the monsters in index order and grows each group
// through the 3 x 3 cells around its members; supergroups then join neighbouring
// groups of one team. The map-action driver calls the rebuild every 32 ticks.
#include "simulation/spatial_groups.h"

#include "cseries/errors.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "simulation/unit_definitions.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace vask {

namespace {

// Room for a header and a list of two-byte indices that names every monster once. Testing for this
// much before a group is begun lets it grow without further checks.
constexpr int32 group_room = spatial_group_header_size + 2 * maximum_monsters;   // 856
constexpr int16 supergroup_queue_size = 16;
// With cells of 512 units this gap is four cells wide, and the member distance below is one and a
// half.
constexpr int32 supergroup_gap = 2048;
constexpr int32 supergroup_member_distance = 768;

// Holds the groups and, behind them, the supergroups. Records refer to each other by byte offset
// into it.
std::unique_ptr<uint8[]> buffer;
int32 first_group = NONE;
int32 first_supergroup = NONE;
int32 bytes_used = 0;
int16 group_count = 0;
// A group takes at least a header's bytes, so the division bounds how many can fit.
int32 group_offsets[spatial_groups_buffer_size / spatial_group_header_size + 1];

// Tells whether a monster may start a group. Collecting members applies the same tests, so change
// both together.
bool placeable(const monster_data *m)
{
    if (!m || (m->order_flags & _order_invisible_only))
        return false;
    const object_data *body = get_object_data(m->body);
    return body && !(body->flags & _object_hidden);
}

// Brings a sum of vectors inside the range direction_angle2d takes.
angle direction_of_sum(int64 x, int64 y)
{
    // Halving both parts keeps their ratio and so the direction: (400000, -100000) becomes
    // (200000, -50000), then (100000, -25000), which fits.
    while (x > 131071 || x < -131071 || y > 131071 || y < -131071) {
        x /= 2;
        y /= 2;
    }
    return direction_angle2d(int32(x), int32(y));
}

// Approximates the distance without a root and ignores height: differences of 300 and 400 give 400
// + 150 = 550, where the exact value is 500.
int32 octagonal_distance(const world_point3d &a, const world_point3d &b)
{
    const int32 dx = std::abs(a.x - b.x), dy = std::abs(a.y - b.y);
    return max_of(dx, dy) + min_of(dx, dy) / 2;
}

int32 centre_distance(const world_point2d &a, const world_point2d &b)
{
    const int64 dx = int64(a.x) - b.x, dy = int64(a.y) - b.y;
    // The sum of squares can exceed 32 bits, so it is held at the largest value the root
    // function's argument can take.
    const uint64 squared = uint64(dx * dx + dy * dy);
    return integer_square_root(squared > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32(squared));
}

// The member list doubles as the work queue: monsters appended here are visited later by the same
// loop. The first member must already be in the list and marked in placed.
void collect_spatial_group_members(spatial_group *group, uint8 *placed)
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int32 width = world.map_width(), height = world.map_height();
    for (int16 i = 0; i < group->member_count; ++i) {
        const object_data *body = get_object_data(get_monster_data(group->members[i])->body);
        // Shifts the block back inside the map at an edge. On a map 64 cells wide, a body in cell
        // 63 gives 62, held to 61, so cells 61 to 63 are searched.
        const int32 x0 = max_of<int32>(0, min_of<int32>((body->position.x >> 9) - 1, width - 3));
        const int32 y0 = max_of<int32>(0, min_of<int32>((body->position.y >> 9) - 1, height - 3));
        for (int32 y = y0; y < y0 + 3; ++y)
            for (int32 x = x0; x < x0 + 3; ++x)
                for (int16 o = get_cell_first_object(x, y); o != NONE;) {
                    const object_data *object = get_object_data(o);
                    if (!object)
                        break;
                    const int16 next = object->next_in_cell;
                    const int16 monster = object->owner;
                    // The owner is taken as a monster index just for monster bodies. The last test
                    // reads one bit per monster: number 13 is bit 5 of byte 1.
                    if (object->kind == _object_is_monster_body && !(object->flags & _object_hidden) && monster >= 0 &&
                        monster < maximum_monsters && !(placed[monster >> 3] & (1 << (monster & 7)))) {
                        const monster_data *m = get_monster_data(monster);
                        if (m && !(m->order_flags & _order_invisible_only) && m->team == group->team &&
                            m->definition == group->definition) {
                            group->members[group->member_count++] = monster;
                            placed[monster >> 3] |= uint8(1 << (monster & 7));
                        }
                    }
                    o = next;
                }
        // Tested after a member's whole neighbourhood, so the count can end above the limit.
        // Monsters not reached stay unmarked and can start another group.
        if (group->member_count >= spatial_group_growth_limit)
            break;
    }
}

// Derives the group's values from its members. It divides by their number, so the group must have
// at least one.
void compute_spatial_group_summary(spatial_group *group)
{
    int64 x = 0, y = 0, vx = 0, vy = 0, cosines = 0, sines = 0;
    int32 min_x = 0, max_x = 0, min_y = 0, max_y = 0;
    for (int16 i = 0; i < group->member_count; ++i) {
        const object_data *body = get_object_data(get_monster_data(group->members[i])->body);
        x += body->position.x;
        y += body->position.y;
        vx += body->velocity[0];
        vy += body->velocity[1];
        // Facings are summed as vectors because angles wrap: 350 and 10 degrees average to 0 this
        // way, not to 180.
        cosines += angle_cosine(body->facing);
        sines += angle_sine(body->facing);
        if (i == 0 || body->position.x < min_x)
            min_x = body->position.x;
        if (i == 0 || body->position.x > max_x)
            max_x = body->position.x;
        if (i == 0 || body->position.y < min_y)
            min_y = body->position.y;
        if (i == 0 || body->position.y > max_y)
            max_y = body->position.y;
    }
    const int16 n = group->member_count;
    group->centre = {int32(x / n), int32(y / n)};
    group->velocity[0] = int16(vx / n);
    group->velocity[1] = int16(vy / n);
    group->facing = direction_of_sum(cosines, sines);
    // The farthest side of the bounding box from the centre, measured along one axis: members from
    // x 100 to 500 around a centre at 200 give 300.
    const int32 radius = max_of(max_of(max_x - group->centre.x, group->centre.x - min_x),
                                max_of(group->centre.y - min_y, max_y - group->centre.y));
    group->radius = int16(min_of<int32>(radius, 32767));
    const monster_definition *d = get_monster_definition(group->definition);
    // Held to the 16-bit range: 40 monsters of power 1000 give 32767. Without a definition the
    // strength is 0.
    group->strength = int16(min_of<int32>(int32(n) * (d ? d->power : 0), 32767));
    group->reach = d ? d->keep_away_distance : int16(0);
}

// Compares pairs until one is near enough. The cost is the product of both counts, so the caller
// tests the centres first.
bool members_within(const spatial_group *a, const spatial_group *b)
{
    for (int16 i = 0; i < a->member_count; ++i) {
        const object_data *p = get_object_data(get_monster_data(a->members[i])->body);
        for (int16 j = 0; j < b->member_count; ++j) {
            const object_data *q = get_object_data(get_monster_data(b->members[j])->body);
            if (octagonal_distance(p->position, q->position) < supergroup_member_distance)
                return true;
        }
    }
    return false;
}

// Gathers groups outward from the start group through a queue. Bit 0 of a group's flags marks it
// as taken, so it joins one supergroup at most.
void build_spatial_supergroup(int32 start, spatial_supergroup *super, int32 super_offset)
{
    spatial_group *g = spatial_group_at(start);
    std::memset(super, 0, sizeof *super);
    super->team = g->team;
    super->first_monster = g->members[0];
    super->next = NONE;
    g->flags |= 1;
    g->supergroup = super_offset;
    int32 queue[supergroup_queue_size] = {start};
    int16 queued = 1;
    int32 strength = 0, members = 0;
    int64 sx = 0, sy = 0, svx = 0, svy = 0, scos = 0, ssin = 0;
    for (int16 k = 0; k < queued; ++k) {
        const spatial_group *q = spatial_group_at(queue[k]);
        members += q->member_count;
        strength += q->strength;
        // Weights a group by strength: 300 at x 1000 and 100 at x 2000 put the centre at 1250.
        const int64 w = q->strength;
        sx += w * q->centre.x;
        sy += w * q->centre.y;
        svx += w * q->velocity[0];
        svy += w * q->velocity[1];
        scos += w * angle_cosine(q->facing);
        ssin += w * angle_sine(q->facing);
        for (int32 o = q->next; o != NONE; o = spatial_group_at(o)->next) {
            spatial_group *other = spatial_group_at(o);
            // Skips groups already taken, those of another team, and those with the start group's
            // definition.
            if ((other->flags & 1) || other->team != g->team || other->definition == g->definition)
                continue;
            // Measures the space between the edges: centres 3000 apart with radii 500 and 600
            // leave 1900, which passes.
            if (centre_distance(q->centre, other->centre) - q->radius - other->radius >= supergroup_gap ||
                !members_within(q, other))
                continue;
            // Marked before the queue test, so a group that finds the queue full is still linked
            // here but adds nothing to the sums.
            other->flags |= 1;
            other->supergroup = super_offset;
            if (queued < supergroup_queue_size)
                queue[queued++] = o;
        }
    }
    super->member_count = int16(members);
    super->strength = uint16(strength);
    // Without strength there are no weights to divide by; the centre, facing, radius and reach
    // stay 0 from the memset.
    if (strength == 0)
        return;
    super->centre = {int32(sx / strength), int32(sy / strength)};
    super->velocity[0] = int16(svx / strength);
    super->velocity[1] = int16(svy / strength);
    super->facing = direction_of_sum(scos, ssin);
    int32 radius = 0, reach = 0;
    // A second pass, as the distances need the finished centre. A group 400 away with radius 250
    // asks for a radius of 650.
    for (int16 k = 0; k < queued; ++k) {
        const spatial_group *q = spatial_group_at(queue[k]);
        const int32 d = centre_distance(super->centre, q->centre);
        radius = max_of<int32>(radius, d + q->radius);
        reach = max_of<int32>(reach, d + q->reach);
    }
    super->radius = int16(min_of<int32>(radius, 32767));
    super->reach = int16(min_of<int32>(reach, 32767));
}

} // namespace

// Allocates once; later calls return at once and leave the current groups alone.
void allocate_spatial_groups()
{
    if (buffer)
        return;
    buffer.reset(new (std::nothrow) uint8[spatial_groups_buffer_size]);
    if (!buffer)
        report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for spatial groups buffer",
                     int(spatial_groups_buffer_size));
    clear_spatial_groups();
}

void dispose_spatial_groups() {}

// Empties the lists without touching the bytes. Offsets and pointers obtained earlier must not be
// used after the next rebuild.
void clear_spatial_groups()
{
    first_group = first_supergroup = NONE;
    bytes_used = 0;
    group_count = 0;
}

// NONE alone gives null; other offsets are not checked and must come from the lists or
// group_offsets.
spatial_group *spatial_group_at(int32 offset)
{
    return offset == NONE ? nullptr : reinterpret_cast<spatial_group *>(buffer.get() + offset);
}

spatial_supergroup *spatial_supergroup_at(int32 offset)
{
    return offset == NONE ? nullptr : reinterpret_cast<spatial_supergroup *>(buffer.get() + offset);
}

int32 first_spatial_group() { return first_group; }
int32 first_spatial_supergroup() { return first_supergroup; }
int16 spatial_group_count() { return group_count; }

spatial_group *get_spatial_group(int16 index)
{
    return index >= 0 && index < group_count ? spatial_group_at(group_offsets[index]) : nullptr;
}

// Builds the groups first and the supergroups behind them, since joining needs the complete group
// list.
void build_spatial_groups()
{
    allocate_spatial_groups();
    clear_spatial_groups();
    uint8 placed[(maximum_monsters + 16 + 7) / 8] = {};
    const data_array *monsters = get_monster_array();
    int32 last = NONE;
    for (int16 i = 0; monsters->data && i < monsters->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (!placeable(m) || (placed[i >> 3] & (1 << (i & 7))))
            continue;
        const monster_definition *d = get_monster_definition(m->definition);
        // Members share the first monster's definition, so skipping this class here keeps it out
        // of the groups altogether.
        if (d && d->monster_class == 5)
            continue;
        // On overflow the groups made so far remain, but no supergroups are built.
        if (spatial_groups_buffer_size - bytes_used < group_room) {
            get_simulation_hooks().post_message("### spatial groups overflowed internal buffer");
            return;
        }
        spatial_group *g = spatial_group_at(bytes_used);
        std::memset(g, 0, spatial_group_header_size);
        g->team = m->team;
        g->definition = m->definition;
        g->next = g->attackers = g->supergroup = NONE;
        g->members[0] = i;
        g->member_count = 1;
        placed[i >> 3] |= uint8(1 << (i & 7));
        collect_spatial_group_members(g, placed);
        compute_spatial_group_summary(g);
        if (last == NONE)
            first_group = bytes_used;
        else
            spatial_group_at(last)->next = bytes_used;
        last = bytes_used;
        group_offsets[group_count++] = bytes_used;
        // Keep the next record's 32-bit fields aligned.
        bytes_used += (spatial_group_header_size + 2 * g->member_count + 3) & ~3;
    }
    int32 last_super = NONE;
    // Groups taken by an earlier supergroup are passed over; one without neighbours forms a
    // supergroup alone.
    for (int32 o = first_group; o != NONE; o = spatial_group_at(o)->next) {
        if (spatial_group_at(o)->flags & 1)
            continue;
        if (spatial_groups_buffer_size - bytes_used < int32(sizeof(spatial_supergroup))) {
            get_simulation_hooks().post_message("### spatial supergroups overflowed internal buffer");
            return;
        }
        build_spatial_supergroup(o, spatial_supergroup_at(bytes_used), bytes_used);
        if (last_super == NONE)
            first_supergroup = bytes_used;
        else
            spatial_supergroup_at(last_super)->next = bytes_used;
        last_super = bytes_used;
        bytes_used += int32(sizeof(spatial_supergroup));
    }
}

// Returns the first match in list order, not the nearest, or null when there is none.
spatial_group *find_spatial_group_toward_point(const world_point2d *point, const spatial_group *group, int16 team)
{
    const angle d = direction_of_sum(int64(point->x) - group->centre.x, int64(point->y) - group->centre.y);
    const int64 own = int64(point->x - group->centre.x) * (point->x - group->centre.x) +
                      int64(point->y - group->centre.y) * (point->y - group->centre.y);
    for (int32 o = first_group; o != NONE; o = spatial_group_at(o)->next) {
        spatial_group *h = spatial_group_at(o);
        const monster_definition *definition = get_monster_definition(h->definition);
        // Accepts another group of the given group's team, with class 0, unless that team is the
        // caller's or its ally.
        if (!definition || definition->monster_class != 0 || h == group || h->team == team ||
            teams_are_allied(team, h->team) || h->team != group->team)
            continue;
        const int64 dx = point->x - h->centre.x, dy = point->y - h->centre.y;
        if (dx * dx + dy * dy - h->radius >= own)
            continue;
        const angle toward = direction_of_sum(dx, dy);
        // Both directions run to the point, so the match must approach it from a similar side.
        if (angular_distance(toward, d) < 8192)
            return h;
    }
    return nullptr;
}

} // namespace vask
