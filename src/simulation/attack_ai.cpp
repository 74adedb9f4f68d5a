// The attack AI: a queue of monster groups in one fixed buffer, filled by the map
// actions between reset_attack_ai_groups and update_attack_ai (the map-action driver
// calls both every 32 ticks), and a preference matrix of monster definitions.
#include "simulation/attack_ai.h"

#include "cseries/state_encoding.h"

#include "cseries/byte_swapping.h"
#include "cseries/errors.h"
#include "simulation/commands.h"
#include "simulation/monster_definitions.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "simulation/spatial_groups.h"
#include "simulation/unit_definitions.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vask {

namespace {

// Only definitions 0 to 31 have a row and a column in the matrix. A monster whose definition lies
// beyond that still fights, but its preference counts as 0.
constexpr int16 preference_definitions = 32;
constexpr int32 commitment_full = 98304;      // 1.5 in 16.16
// The reach of the nearness bonus in both scores: 10240 is 20.00 in the units the debug text
// prints, and from there outwards distance adds nothing.
constexpr int32 near_distance = 10240;
constexpr int16 orders_per_command = 30;
// The most attackers one pass can hang from a group: one link each fills the buffer.
constexpr int32 maximum_attackers = attack_ai_buffer_size / 8;
constexpr uint16 attack_leaves_retaliating = 0x4;

// Links are offsets into the buffer (NONE: none).
struct queued_group {
    // A variable-length record: monsters is declared with one entry but runs on for count entries
    // in the buffer, so sizeof does not give its size. Space is reckoned from the 28-byte header.
    int16 count;
    uint8 unused2[6];
    attack_ai_parameters parameters;
    int32 next;
    int16 monsters[1];
};
constexpr int32 queued_group_header_size = 28;
static_assert(offsetof(queued_group, monsters) == queued_group_header_size);

struct attacker_link {
    int16 monster;
    uint8 unused2[2];
    int32 next;
};
static_assert(sizeof(attacker_link) == 8 && maximum_attackers == attack_ai_buffer_size / int32(sizeof(attacker_link)));

// The buffer holds two kinds of record: groups queued by the actions, then the attacker links
// update_attack_ai adds behind them. Offset 0 is a valid record, so a list must end with NONE and
// not with 0.
struct attack_ai_globals {
    int32 first_queued;
    uint32 bytes_used;
    uint8 buffer[attack_ai_buffer_size];
    uint32 recompute_preferences;
    int32 preferences[preference_definitions][preference_definitions];
};

std::unique_ptr<attack_ai_globals> ai;

template <typename T> T *at(int32 offset) { return reinterpret_cast<T *>(ai->buffer + offset); }

// Room for size bytes at the end of the buffer (kept 4-aligned), or NONE.
int32 take(int32 size)
{
    // A bump allocation: nothing is given back singly, only all at once by reset_attack_ai_groups.
    // 34 bytes reserve 36, so the next record starts aligned. A refused request reserves nothing,
    // and a smaller one may still fit later.
    const int32 offset = int32(ai->bytes_used);
    if (offset + size > attack_ai_buffer_size) {
        get_simulation_hooks().post_message("### overwrote attack ai buffer");
        return NONE;
    }
    ai->bytes_used += uint32((size + 3) & ~3);
    return offset;
}

void compute_attack_ai_preferences()
{
    for (int16 a = 0; a < preference_definitions; ++a)
        for (int16 b = 0; b < preference_definitions; ++b) {
            const monster_definition *da = get_monster_definition(a);
            const monster_definition *db = get_monster_definition(b);
            // Row a is the attacker, column b the target, so the matrix is not symmetric. Speeds
            // of 20 against 16 give 128 * 4 = 512, or 1536 when both flags match; the other way
            // round the speed part is -512.
            ai->preferences[a][b] =
                da && db ? 128 * (int32(da->speed) - db->speed) + ((da->flags & 0x40) && (db->flags & 0x80) ? 1024 : 0)
                         : 0;
        }
}

const object_data *body_of(int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    return m ? get_object_data(m->body) : nullptr;
}

int32 attack_ai_group_score(const spatial_group *g, const world_point2d &from)
{
    // Distance is taken to the group's edge and is negative inside it, which lifts the bonus above
    // 10240.
    const int32 e = world_distance2d(&from, &g->centre) - g->radius;
    // An uncommitted group adds 98304 >> 4 = 6144, one committed at 1.0 adds 2048, at 1.5 nothing,
    // and beyond that the share turns negative. An edge 3072 away with no commitment scores 7168 +
    // 6144 = 13312.
    return max_of<int32>(0, near_distance - e) + int32((int64(commitment_full) - g->committed_ratio) >> 4);
}

void choose_attack_ai_target_group(const queued_group *q, int16 monster)
{
    const monster_data *m = get_monster_data(monster);
    const object_data *body = body_of(monster);
    const monster_definition *d = m ? get_monster_definition(m->definition) : nullptr;
    // A monster of class 0 is passed over only when both flag bits, 0x1 and 0x100, are set; one
    // alone does not exclude it.
    if (!body || !d || (d->monster_class == 0 && (m->flags & 0x101) == 0x101))
        return;
    const world_point2d from = {body->position.x, body->position.y};
    spatial_group *best = nullptr;
    int32 best_score = 0;
    for (int32 o = first_spatial_group(); o != NONE; o = spatial_group_at(o)->next) {
        spatial_group *g = spatial_group_at(o);
        if (g->team == m->team || teams_are_allied(m->team, g->team))
            continue;
        // Flag 1 lifts the area limit. Otherwise the group's edge must lie within the order's
        // radius of its point: a centre 3000 away with radius 1000 counts as 2000 and passes a
        // limit of 2048.
        const int32 distance =
            (q->parameters.flags & 1) ? 0 : world_distance2d(&q->parameters.point, &g->centre) - g->radius;
        if (distance > q->parameters.radius && !(q->parameters.flags & 1))
            continue;
        // The order's point only filters; the score is measured from the monster's own position.
        // The first eligible group is taken even with a negative score, and a tie keeps the
        // earlier one.
        const int32 score = attack_ai_group_score(g, from);
        if (!best || score > best_score) {
            best = g;
            best_score = score;
        }
    }
    if (!best)
        return;
    // The link is taken before the commitment is raised, so a full buffer leaves the group's
    // figures as they were.
    const int32 link = take(int32(sizeof(attacker_link)));
    if (link == NONE)
        return;
    // The commitment is visible to the monsters that choose next, which spreads attackers over
    // groups and makes the result depend on queue order. Committed 3 against strength 4 gives
    // 49152 (0.75), cutting the group's share of the score from 6144 to 3072.
    best->committed_strength += d->power;
    // In 64 bits: a commitment beyond 32767 would overflow the shift.
    const int64 ratio = best->strength ? (int64(best->committed_strength) << 16) / best->strength : int64(2147483647);
    best->committed_ratio = int32(min_of<int64>(ratio, 2147483647));
    attacker_link *l = at<attacker_link>(link);
    l->monster = monster;
    l->next = best->attackers;
    best->attackers = link;
}

// Unlike the group score this has no commitment term, so several attackers may settle on the same
// target. The preference can make the sum negative.
int32 attack_ai_target_score(int16 attacker, int16 target)
{
    const monster_data *a = get_monster_data(attacker);
    const monster_data *t = get_monster_data(target);
    const object_data *pa = body_of(attacker), *pt = body_of(target);
    if (!a || !t || !pa || !pt)
        return 0;
    const world_point2d p = {pa->position.x, pa->position.y}, q = {pt->position.x, pt->position.y};
    return attack_ai_definition_preference(a->definition, t->definition) +
           max_of<int32>(0, near_distance - world_distance2d(&p, &q));
}

void issue_attack_ai_orders(const int16 *attackers, int16 count, spatial_group *g)
{
    int16 kept = 0;
    // Members whose monster no longer exists are squeezed out in place, so the spatial group
    // itself is changed. The choices below are indices into this shortened list.
    for (int16 i = 0; i < g->member_count; ++i)
        if (get_monster_data(g->members[i]))
            g->members[kept++] = g->members[i];
    g->member_count = kept;
    if (kept == 0)
        return;
    // One choice per attacker: a monster queued by two actions (or listed twice) is an
    // attacker twice, so there may be more attackers than monsters.
    int16 choice[maximum_attackers];
    count = int16(min_of<int32>(count, maximum_attackers));
    for (int16 a = 0; a < count; ++a) {
        int16 best = 0;
        int32 best_score = 0;
        for (int16 t = 0; t < kept; ++t) {
            const int32 score = attack_ai_target_score(attackers[a], g->members[t]);
            // The test on t lets the first member win with a zero or negative score; equal scores
            // keep the lower index.
            if (t == 0 || score > best_score) {
                best = t;
                best_score = score;
            }
        }
        choice[a] = best;
    }
    uint8 data[2];
    write_big_endian<uint16>(data, attack_leaves_retaliating);
    int16 batch[orders_per_command];
    // Attackers are gathered by target, so that one command covers up to 30 of them. 65 attackers
    // on one target go out as 30, 30 and 5; an exact multiple leaves nothing for the send after
    // the loop.
    for (int16 t = 0; t < kept; ++t) {
        int16 n = 0;
        for (int16 a = 0; a < count; ++a) {
            if (choice[a] != t)
                continue;
            batch[n++] = attackers[a];
            if (n == orders_per_command) {
                send_attack_command(-2, data, n, batch, 1, &g->members[t]);
                n = 0;
            }
        }
        if (n > 0)
            send_attack_command(-2, data, n, batch, 1, &g->members[t]);
    }
}

} // namespace

// Safe to call repeatedly, and the other entry points call it first. The call to
// invalidate_attack_ai comes back here, but ai is set by then, so the nested call returns at once.
void allocate_attack_ai()
{
    if (ai)
        return;
    ai.reset(new (std::nothrow) attack_ai_globals);
    if (!ai)
        report_error(error_out_of_memory, __FILE__, __LINE__, "couldn't allocate #%d bytes for attack ai globals",
                     int(sizeof(attack_ai_globals)));
    std::memset(ai.get(), 0, sizeof *ai);
    invalidate_attack_ai();
}

void dispose_attack_ai() {}

// Empties the queue at once but only marks the preferences; the old values are still answered
// until the next update_attack_ai rebuilds them.
void invalidate_attack_ai()
{
    allocate_attack_ai();
    reset_attack_ai_groups();
    ai->recompute_preferences = 1;
}

// Drops queued groups and attacker links together, without clearing the bytes. The spatial groups'
// attackers offsets are stale from here until update_attack_ai sets them to NONE, so they must not
// be followed in between.
void reset_attack_ai_groups()
{
    allocate_attack_ai();
    ai->first_queued = NONE;
    ai->bytes_used = 0;
}

// Flag 1 means anywhere, so the zero point and radius are not used as a limit.
attack_ai_parameters default_attack_ai_parameters() { return {1, {0, 0}, 0}; }

void add_attack_ai_group(const int16 *monsters, int16 count, const attack_ai_parameters *parameters)
{
    allocate_attack_ai();
    if (count < 1)
        return;
    // Five monsters need 28 + 10 = 38 bytes and reserve 40. If they do not fit, the whole group is
    // dropped, not shortened.
    const int32 offset = take(queued_group_header_size + 2 * count);
    if (offset == NONE)
        return;
    queued_group *q = at<queued_group>(offset);
    std::memset(q, 0, queued_group_header_size);
    q->count = count;
    q->parameters = *parameters;
    std::memcpy(q->monsters, monsters, size_t(count) * sizeof *monsters);
    // Linked in at the front: the group queued last is the first to choose targets. Monsters and
    // parameters are copied, so the caller's arrays may go.
    q->next = ai->first_queued;
    ai->first_queued = offset;
}

// A team of NONE takes the monsters of every team. With no monster in play the count is 0 and
// nothing is queued.
void add_team_to_attack_ai(int16 team)
{
    int16 monsters[maximum_monsters];
    int16 n = 0;
    const data_array *array = get_monster_array();
    for (int16 i = 0; array->data && i < array->high_water; ++i) {
        const monster_data *m = get_monster_data(i);
        if (m && !(m->flags & _monster_out_of_play) && (team == NONE || m->team == team))
            monsters[n++] = i;
    }
    const attack_ai_parameters everywhere = default_attack_ai_parameters();
    add_attack_ai_group(monsters, n, &everywhere);
}

int32 attack_ai_definition_preference(int16 a, int16 b)
{
    return ai && a >= 0 && a < preference_definitions && b >= 0 && b < preference_definitions ? ai->preferences[a][b]
                                                                                                : 0;
}

void update_attack_ai()
{
    allocate_attack_ai();
    if (ai->recompute_preferences) {
        compute_attack_ai_preferences();
        ai->recompute_preferences = 0;
    }
    // Last pass's commitments and links must be cleared before any monster chooses, since the
    // scores read the ratio and new links are chained onto attackers.
    for (int32 o = first_spatial_group(); o != NONE; o = spatial_group_at(o)->next) {
        spatial_group *g = spatial_group_at(o);
        g->attackers = NONE;
        g->committed_strength = 0;
        g->committed_ratio = 0;
        g->ai_word = 0;
    }
    for (int32 o = ai->first_queued; o != NONE; o = at<queued_group>(o)->next) {
        const queued_group *q = at<queued_group>(o);
        for (int16 i = 0; i < q->count; ++i)
            choose_attack_ai_target_group(q, q->monsters[i]);
    }
    // Orders wait until every queued monster has chosen, so each group's list is complete. The
    // queue is left in place afterwards, and the debug text and the state trace can still read it
    // until the next reset.
    for (int32 o = first_spatial_group(); o != NONE; o = spatial_group_at(o)->next) {
        spatial_group *g = spatial_group_at(o);
        int16 attackers[maximum_attackers];
        int16 n = 0;
        for (int32 l = g->attackers; l != NONE && n < maximum_attackers; l = at<attacker_link>(l)->next)
            attackers[n++] = at<attacker_link>(l)->monster;
        if (n > 0)
            issue_attack_ai_orders(attackers, n, g);
    }
}

void attack_ai_debug_text(char *text, int32 size)
{
    if (size <= 0)
        return;
    text[0] = 0;
    if (!ai)
        return;
    int32 used = 0;
    for (int32 o = ai->first_queued; o != NONE && used < size - 1; o = at<queued_group>(o)->next) {
        const queued_group *q = at<queued_group>(o);
        const int n = std::snprintf(text + used, size_t(size - used), "#%d units @(%3.2f,%3.2f) r==%3.2f\r", q->count,
                                    q->parameters.point.x / 512.0, q->parameters.point.y / 512.0,
                                    q->parameters.radius / 512.0);
        if (n < 0)
            break;
        // snprintf answers the length it wanted, not what it wrote. Clamping to size - 1 keeps
        // used inside the text and ends the loop once a line has been cut off.
        used = min_of<int32>(used + n, size - 1);
    }
}

// The preferences are rebuilt from the definitions and so are not written; their
// recompute flag is.
void encode_attack_ai_state(state_encoder *e)
{
    if (!ai)
        return;
    begin_state_element(e, "attack ai");
    encode_state_field(e, "first_queued", ai->first_queued);
    encode_state_field(e, "bytes_used", ai->bytes_used);
    encode_state_field(e, "recompute_preferences", ai->recompute_preferences);
    int16 n = 0;
    // Groups are numbered in list order, newest first. The range check ends the walk at an offset
    // outside the buffer before it is read.
    for (int32 offset = ai->first_queued; offset != NONE && offset >= 0 && offset < attack_ai_buffer_size; ++n) {
        const queued_group *q = at<queued_group>(offset);
        begin_state_element(e, "attack ai group", n);
        encode_state_field(e, "offset", offset);
        encode_state_field(e, "count", q->count);
        encode_state_field(e, "parameters.flags", q->parameters.flags);
        encode_state_field(e, "parameters.point", q->parameters.point);
        encode_state_field(e, "parameters.radius", q->parameters.radius);
        encode_state_field(e, "next", q->next);
        for (int16 k = 0; k < q->count; ++k)
            encode_state_field(e, "monsters", q->monsters[k]);
        offset = q->next;
    }
}

} // namespace vask
