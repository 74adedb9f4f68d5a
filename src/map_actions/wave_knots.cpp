// Teleport knots ('knot'): set-up from the parameters, the idle, bringing-in and
// sending-out states, the waves moved onto the pad and the hand-over to a chained
// knot. Called through the procedure table on the driver's schedule.
#include "map_actions/wave_knots.h"

#include "map_actions/map_actions.h"
#include "map_actions/unit_behaviours.h"
#include "shell/world_clock.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/simulation_hooks.h"
#include "world/markers.h"
#include "world/model_animations.h"
#include "world/model_effects.h"
#include "world/models.h"

#include <algorithm>
#include <cstring>

namespace vask {

// Runs each teleport knot as a small state machine whose whole state is loaded from its stored
// record at the start of a call and written back at the end. waves_action_proc builds the record
// on the first call, then moves it between idle, bringing in and sending out; the timed states end
// by elapsed game time. A wave waits in the queue, and its front entry is the one being moved; on
// arrival it passes to the in-play list. Chained knots swap pad units by editing both records, so
// both must be stored. The swap table must follow the record's layout field by field, padding
// included.
const byte_swap_code knot_record_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_2byte, 2, _bs_4byte, _bs_4byte, _bs_4byte, _bs_2byte, 2,
    _bs_4byte, _bs_4byte, _bs_4byte, _bs_4byte,
    _bs_begin_group, 2 * maximum_knot_models, _bs_2byte, _bs_end_group,
    _bs_2byte,
    _bs_begin_group, 3 * maximum_knot_waves + 1, _bs_2byte, _bs_end_group,
    _bs_begin_group, 3 * maximum_knot_waves + 1, _bs_2byte, _bs_end_group,
    _bs_2byte, _bs_4byte, _bs_4byte,
    _bs_end_group, 0};

namespace {

constexpr uint32 record_name = four_cc("#glo");
constexpr int16 maximum_wave_units = 400;
constexpr int16 teleport_look = 4;
constexpr int16 teleport_effect = 1;

// NONE passes because optional links use it; other values must lie inside the action table.
// Whether the action still exists is a separate question, which existing() answers.
bool valid_action_index(int16 index) { return index == NONE || (index >= 0 && index < maximum_map_actions); }

bool valid_waves(const knot_wave *waves, int16 count)
{
    // The count is checked before the loop, so a damaged count cannot lead to reads past the fixed
    // array.
    if (count < 0 || count > maximum_knot_waves)
        return false;
    for (int16 i = 0; i < count; ++i)
        if (!valid_action_index(waves[i].wave) || !valid_action_index(waves[i].arrived) ||
            !valid_action_index(waves[i].destination))
            return false;
    return true;
}

// A stored record is used only when its counts, state and indices are in range.
bool valid_record(int16 action, const knot_record &k)
{
    // The stored action index must match the one asked for. A record that fails here counts as
    // absent, and waves_action_proc then builds a new one from the parameters.
    if (k.action != action || k.state < _knot_idle || k.state > _knot_sending_out || k.model_count < 0 ||
        k.model_count > maximum_knot_models || !valid_action_index(k.start_action) || !valid_action_index(k.next))
        return false;
    return valid_waves(k.queue, k.queue_count) && valid_waves(k.in_play, k.in_play_count);
}

bool read_knot(int16 action, knot_record *k)
{
    return get_map_action(action) && read_state_record(action, record_name, k, int16(sizeof *k), knot_record_byte_swap) &&
           valid_record(action, *k);
}

void store_knot(const knot_record &k) { store_state_record(k.action, record_name, &k, int16(sizeof k), knot_record_byte_swap); }

// Adds at the tail and returns false, changing nothing, when the list is full. Callers that ignore
// the result must have made sure of room beforehand.
bool append(knot_wave *list, int16 *count, const knot_wave &w)
{
    if (*count >= maximum_knot_waves)
        return false;
    list[(*count)++] = w;
    return true;
}

void remove_first(knot_wave *list, int16 *count)
{
    if (*count <= 0)
        return;
    // The ranges overlap, hence memmove. With a single entry the length is zero and only the count
    // changes.
    std::memmove(list, list + 1, size_t(*count - 1) * sizeof *list);
    --*count;
}

int32 game_time() { return get_game_data()->game_time; }

// Turns the index of an action that is gone into NONE, so callers need a single test for both
// cases.
int16 existing(int16 index) { return get_map_action(index) ? index : int16(NONE); }

void activate_if_any(int16 index)
{
    if (existing(index) != NONE)
        activate_map_action(index);
}

// The offset is added to the permutation recorded at set-up, not to the current one, so repeated
// calls do not accumulate. A model recorded with permutation 2 goes to 6 with teleport_look and
// back to 2 with offset 0.
void show_look(const knot_record &k, int32 duration, int16 offset)
{
    for (int32 i = 0; i < k.model_count; ++i) {
        // A model may have disappeared since the record was built; it is skipped and the others
        // still change.
        if (!get_model_data(k.models[i]))
            continue;
        // Only a change of permutation: no material's value is touched.
        model_effect_request r = {};
        r.part = NONE;
        // The request holds 16 bits, so a longer duration is capped instead of wrapping.
        r.duration = int16(std::clamp<int32>(duration, 0, INT16_MAX));
        r.final_permutation = uint32(int32(k.permutations[i]) + offset);
        new_model_effect(k.models[i], NONE, &r);
    }
}

// The caller's buffer must hold maximum_wave_units entries. A wave that no longer exists yields
// zero units.
int16 read_subjects(int16 wave, int16 *identifiers)
{
    if (existing(wave) == NONE)
        return 0;
    return read_action_parameter_list(wave, four_cc("subj"), _parameter_monster_identifier, identifiers,
                                      maximum_wave_units);
}

// A unit of a wave: its live monster in play, or the marker it waits on out of play.
struct wave_unit {
    int16 identifier;
    int16 monster;       // NONE for none
    marker_data *marker; // null when it is in play or has no marker
};

// Finds where a unit is now. A monster in play gives its own position and drops the marker, so
// that only the body is moved later; one out of play gives its marker's position. On false the
// point is not written and the slot can be reused.
bool locate(int16 identifier, wave_unit *u, world_point2d *at)
{
    u->identifier = identifier;
    monster_identifiers_to_indices(&identifier, &u->monster, 1);
    const monster_data *m = get_monster_data(u->monster);
    if (!m)
        u->monster = NONE;
    u->marker = find_unit_marker_by_identifier(identifier);
    if (m && !(m->flags & _monster_out_of_play)) {
        u->marker = nullptr;
        *at = unit_position(u->monster);
        return true;
    }
    // A monster found at this point is out of play. Without a monster, the marker counts only if
    // it is still flagged out of play, which keeps dead units out of the wave's centre.
    if (u->marker && (m || (u->marker->flags & _unit_marker_out_of_play))) {
        *at = {u->marker->position.x, u->marker->position.y};
        return true;
    }
    return false;   // dead, or no marker
}

// A cell is 512 units wide, so 64 cells allow 0 to 32767. The inner maximum keeps the upper bound
// from going below zero on an empty map. The 64-bit input lets callers subtract without overflow.
int32 inside_map(int64 v, int32 cells) { return int32(std::clamp<int64>(v, 0, max_of<int64>(int64(cells) * 512 - 1, 0))); }

// Moved by -offset, kept inside the map so that the body is linked to a cell that exists.
void move_unit(const wave_unit &u, const world_point2d &offset)
{
    const simulation_world_hooks &world = get_simulation_world_hooks();
    const int32 width = world.map_width(), height = world.map_height();
    // A unit waiting out of play can have both a marker and a monster, and then both are moved to
    // keep them together.
    if (u.marker) {
        u.marker->position.x = inside_map(int64(u.marker->position.x) - offset.x, width);
        u.marker->position.y = inside_map(int64(u.marker->position.y) - offset.y, height);
    }
    if (u.monster == NONE)
        return;
    const int16 body = get_monster_data(u.monster)->body;
    object_data *o = get_object_data(body);
    if (!o)
        return;
    // The body is taken off its cell before the position changes and linked again afterwards, so
    // the cell lists never hold it under a stale position.
    unlink_object_from_cell(body);
    o->position.x = inside_map(int64(o->position.x) - offset.x, width);
    o->position.y = inside_map(int64(o->position.y) - offset.y, height);
    link_object_to_cell(body);
}

// Shifts the front wave so that its centre falls on the knot's. The entry stays in the queue until
// the state's time is over.
void bring_wave_in(knot_record *k)
{
    if (k->queue_count == 0)
        return;
    int16 identifiers[maximum_wave_units];
    const int16 n = read_subjects(k->queue[0].wave, identifiers);
    wave_unit units[maximum_wave_units];
    world_point2d points[maximum_wave_units];
    int16 found = 0;
    // The index advances only when locate succeeds, so units and points stay packed and paired,
    // and units that cannot be placed do not affect the centre.
    for (int16 i = 0; i < n; ++i)
        if (locate(identifiers[i], &units[found], &points[found]))
            ++found;
    if (found == 0)
        return;
    world_point2d centre;
    point_set_centre(found, points, &centre, k->box_wave_centre != 0);
    // This is wave centre minus knot centre, and move_unit subtracts it. Units at x 1000 and 1400
    // have centre 1200; for a knot at 5000 the offset is -3800 and they land at 4800 and 5200,
    // still 400 apart.
    const world_point2d offset = {int32(int64(centre.x) - k->centre.x), int32(int64(centre.y) - k->centre.y)};
    for (int16 i = 0; i < found; ++i) {
        // The move comes first, so that the unit is brought in at its place on the pad and not at
        // its old position.
        move_unit(units[i], offset);
        bring_in_marker_monster(units[i].identifier, teleport_effect);
    }
    show_look(*k, k->duration, teleport_look);
}

// Takes the front wave's units off the map. Its queue entry is left for waves_action_proc to pass
// on when the time is over.
void send_wave_out(knot_record *k)
{
    if (k->queue_count == 0)
        return;
    int16 identifiers[maximum_wave_units];
    const int16 n = existing(k->queue[0].wave) != NONE ? read_subjects(k->queue[0].wave, identifiers) : int16(0);
    for (int16 i = 0; i < n; ++i)
        remove_marker_monster(identifiers[i], teleport_effect);
    if (n > 0)
        show_look(*k, k->duration, teleport_look);
}

// The knot's first wave in play takes the units on its pad and goes to the queue's
// front, the entry the sending-out sends: a wave already waiting there to be brought
// in keeps its place for when the knot is idle again.
void take_pad_units(knot_record *k, const int16 *identifiers, int16 n)
{
    // Needs at least one wave in play, which exchange_knot_waves has checked.
    knot_wave w = k->in_play[0];
    // The wave's subject list is replaced by whoever stands on the pad, so the sending-out and the
    // later arrival act on those units, whichever wave they first came with.
    if (existing(w.wave) != NONE)
        set_action_parameter(w.wave, four_cc("subj"), _parameter_monster_identifier, n, identifiers);
    // Each knot sends to its own next, so the units are swapped both ways only when the two knots
    // name each other.
    w.destination = k->next;
    if (k->queue_count >= maximum_knot_waves)
        return;
    std::memmove(k->queue + 1, k->queue, size_t(k->queue_count) * sizeof *k->queue);
    k->queue[0] = w;
    ++k->queue_count;
    remove_first(k->in_play, &k->in_play_count);
}

} // namespace

// Returns the largest distance from the centre along one axis, not the diagonal distance. For x 0,
// 100 and 500 on one row, the box gives centre 250 and radius 250, the average gives 200 and 300.
// No points give (-1, -1) and 0.
int32 point_set_centre(int16 count, const world_point2d *points, world_point2d *centre, bool box)
{
    if (count <= 0) {
        *centre = {-1, -1};
        return 0;
    }
    // Sums and extents are 64-bit, so adding many 32-bit coordinates cannot overflow.
    int64 x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0, sx = 0, sy = 0;
    for (int16 i = 0; i < count; ++i) {
        x0 = min_of<int64>(x0, points[i].x);
        x1 = max_of<int64>(x1, points[i].x);
        y0 = min_of<int64>(y0, points[i].y);
        y1 = max_of<int64>(y1, points[i].y);
        sx += points[i].x;
        sy += points[i].y;
    }
    if (box) {
        *centre = {int32((x0 + x1) / 2), int32((y0 + y1) / 2)};
        return int32(max_of(centre->x - x0, centre->y - y0));
    }
    *centre = {int32(sx / count), int32(sy / count)};
    return int32(max_of(max_of(x1 - centre->x, centre->x - x0), max_of(centre->y - y0, y1 - centre->y)));
}

// The buffer must hold maximum_pad_units entries; the scan stops once it is full.
int16 find_units_in_radius(const world_point2d &point, int32 radius, int16 *identifiers)
{
    int16 n = 0;
    const data_array *monsters = get_monster_array();
    for (int16 i = 0; i < monsters->high_water && n < maximum_pad_units; ++i) {
        const monster_data *m = get_monster_data(i);
        const object_data *body = m ? get_object_data(m->body) : nullptr;
        if (!body || (body->flags & _object_hidden))
            continue;
        const int64 dx = int64(body->position.x) - point.x, dy = int64(body->position.y) - point.y;
        // The box test comes first and bounds both differences by the radius before they are
        // squared. The limit is strict: with radius 512, offsets 300 and 400 are inside (250000 <
        // 262144), 400 and 400 are outside, and radius 0 finds nobody.
        if (dx > -radius && dx < radius && dy > -radius && dy < radius && dx * dx + dy * dy < int64(radius) * radius)
            identifiers[n++] = int16(m->identifier);
    }
    return n;
}

int16 count_units_in_radius(const world_point2d &point, int32 radius)
{
    int16 identifiers[maximum_pad_units];
    return find_units_in_radius(point, radius, identifiers);
}

bool initialize_knot(int16 action, knot_record *k)
{
    // Clearing the record also sets both wave counts to zero, which the appends below rely on.
    std::memset(k, 0, sizeof *k);
    k->action = action;
    int16 identifiers[maximum_knot_models], found[maximum_knot_models];
    int16 n = read_action_parameter_list(action, four_cc("mode"), _parameter_model_identifier, identifiers,
                                         maximum_knot_models);
    int16 models = find_models(identifiers, found, n);
    n = read_action_parameter_list(action, four_cc("anim"), _parameter_model_animation_identifier, identifiers,
                                   maximum_knot_models);
    int16 animations[maximum_knot_models];
    const int16 a = find_model_animations(identifiers, animations, n);
    // Models named through animations fill the places left after the directly named ones, up to
    // the limit of five.
    for (int16 i = 0; i < a && models < maximum_knot_models; ++i) {
        const model_animation_data *m = get_model_animation_data(animations[i]);
        if (m && get_model_data(m->model))
            found[models++] = m->model;
    }
    if (models == 0)
        return false;
    world_point2d positions[maximum_knot_models];
    k->model_count = models;
    for (int16 i = 0; i < models; ++i) {
        k->models[i] = found[i];
        // This permutation is the base that show_look returns to, so it has to be taken before the
        // knot changes any look.
        k->permutations[i] = get_model_data(found[i])->permutation;
        get_model_position(found[i], &positions[i]);
    }
    k->box_centre = action_has_flag(action, four_cc("knce"));
    k->box_wave_centre = action_has_flag(action, four_cc("wace"));
    k->radius = point_set_centre(models, positions, &k->centre, k->box_centre != 0);
    // Read after the centre and radius are derived from the models, so that explicit parameters
    // can replace the derived values.
    read_action_parameter_long(action, four_cc("radi"), _parameter_world_distance, &k->radius);
    read_action_parameter_point2d(action, four_cc("cent"), &k->centre);
    k->state = _knot_idle;
    k->hand_over_pending = action_has_flag(action, four_cc("_out"));
    int16 next;
    k->next = read_action_parameter_short(action, four_cc("next"), _parameter_action_identifier, &next)
                  ? find_map_action(next)
                  : int16(NONE);
    int16 waves[maximum_knot_waves], arrivals[maximum_knot_waves];
    const int16 w = read_action_parameter_list(action, four_cc("wave"), _parameter_action_identifier, waves,
                                               maximum_knot_waves);
    const int16 acow = read_action_parameter_list(action, four_cc("acow"), _parameter_action_identifier, arrivals,
                                                  maximum_knot_waves);
    // Arrival actions pair with waves by position. A wave that is not found is skipped without
    // shifting the rest: if the second of three is missing, the third still gets the third
    // arrival.
    for (int16 i = 0; i < w; ++i) {
        const int16 wave = find_map_action(waves[i]);
        if (wave == NONE)
            continue;
        const knot_wave entry = {wave, i < acow ? find_map_action(arrivals[i]) : int16(NONE), NONE};
        // A chained knot starts with its waves already in play, because the exchange needs a wave
        // there to carry the pad's units. An unchained one queues them to be brought in.
        if (k->next != NONE)
            append(k->in_play, &k->in_play_count, entry);
        else
            append(k->queue, &k->queue_count, entry);
    }
    if (w == 0 && !k->hand_over_pending)
        return false;
    int32 seconds;
    if (!read_action_parameter_long(action, four_cc("dura"), _parameter_fixed, &seconds))
        return false;
    // The parameter is fixed point with 65536 to the second, and the record keeps ticks at 30 a
    // second: 98304, or 1.5 seconds, becomes 45. The product is 64-bit to avoid overflow.
    k->duration = int32(int64(seconds) * 30 / 65536);
    k->state_start = 0;
    int16 start;
    k->start_action = read_action_parameter_short(action, four_cc("strt"), _parameter_action_identifier, &start)
                          ? find_map_action(start)
                          : int16(NONE);
    if (k->next != NONE)
        k->hand_over_pending = true;
    return true;
}

// Changes only the record in memory; the caller must store it. The state and its start time are
// set even when the entry work found nothing to move.
void set_knot_state(knot_record *k, int16 state)
{
    if (state == _knot_idle)
        show_look(*k, 1, 0);
    else if (state == _knot_bringing_in)
        bring_wave_in(k);
    else if (state == _knot_sending_out)
        send_wave_out(k);
    k->state = state;
    k->state_start = game_time();
}

void exchange_knot_waves(knot_record *x, knot_record *y)
{
    // Held while either queue is full: a wave is only moved into a list with room.
    if (x->state != _knot_idle || y->state != _knot_idle || x->in_play_count < 1 || y->in_play_count < 1 ||
        x->queue_count >= maximum_knot_waves || y->queue_count >= maximum_knot_waves)
        return;
    // Both pads are read before either knot is changed. One empty pad is allowed: its wave then
    // travels with no units.
    int16 on_x[maximum_pad_units], on_y[maximum_pad_units];
    const int16 nx = find_units_in_radius(x->centre, x->radius, on_x);
    const int16 ny = find_units_in_radius(y->centre, y->radius, on_y);
    if (nx == 0 && ny == 0)
        return;
    take_pad_units(x, on_x, nx);
    take_pad_units(y, on_y, ny);
    // Sending out acts on the front of the queue, so both waves must have been put there first.
    set_knot_state(x, _knot_sending_out);
    set_knot_state(y, _knot_sending_out);
}

// Returns 0 to go on running. A knot that cannot be set up finishes without success and stores no
// record.
int16 waves_action_proc(int16 action)
{
    knot_record k;
    if (!read_knot(action, &k) && !initialize_knot(action, &k))
        return _action_finished;
    int16 result = 0;
    // The comparison is strict: started at tick 100 with duration 45, the state ends at tick 146.
    const bool over = int64(game_time()) - k.state_start > k.duration;
    if (k.state == _knot_bringing_in && over) {
        // The front entry is still the wave that was brought in, since other knots add only at the
        // tail while this one is not idle.
        if (k.queue_count > 0) {
            activate_if_any(k.queue[0].arrived);
            append(k.in_play, &k.in_play_count, k.queue[0]);
            remove_first(k.queue, &k.queue_count);
        }
        set_knot_state(&k, _knot_idle);
        // A chained knot offers its units again after each arrival.
        if (k.next != NONE)
            k.hand_over_pending = true;
    } else if (k.state == _knot_sending_out && over) {
        if (k.queue_count > 0) {
            const knot_wave e = k.queue[0];
            activate_if_any(e.arrived);
            // The knot itself is excluded as a destination because its record is already held in
            // k, and the store at the end would overwrite a second copy. The append is tested
            // last, so the destination changes only once its record has been read.
            knot_record destination;
            // A destination without a record, or with a full queue, does not take the
            // wave: it stays in play here, with its units, rather than being lost.
            if (e.destination != NONE && e.destination != action && read_knot(e.destination, &destination) &&
                append(destination.queue, &destination.queue_count, e))
                store_knot(destination);
            else
                append(k.in_play, &k.in_play_count, e);
            remove_first(k.queue, &k.queue_count);
        }
        // With this cleared, the next idle call turns to the queue, where a wave from the other
        // knot may be waiting.
        k.hand_over_pending = false;
        set_knot_state(&k, _knot_idle);
    } else if (k.state == _knot_idle) {
        // A pending hand-over comes before the queue: until it is done, no queued wave is brought
        // in.
        if (k.hand_over_pending) {
            knot_record next;
            if (k.next != NONE && k.next != action && read_knot(k.next, &next)) {
                exchange_knot_waves(&k, &next);
                // The exchange may have changed the other knot's record too, so it is stored here;
                // this knot's is stored at the end.
                store_knot(next);
            }
        } else if (k.queue_count > 0) {
            // Brought in only with room in play for the wave.
            if (k.in_play_count < maximum_knot_waves && count_units_in_radius(k.centre, k.radius) == 0) {
                set_knot_state(&k, _knot_bringing_in);
                if (existing(k.start_action) != NONE)
                    trigger_map_action(k.start_action);
            }
        } else if (k.next == NONE) {
            // Only an unchained knot with an empty queue and no pending hand-over finishes; a
            // chained one keeps running, as waves can still reach it.
            result = _action_success | _action_finished;
        }
    }
    store_knot(k);
    return result;
}

} // namespace vask
