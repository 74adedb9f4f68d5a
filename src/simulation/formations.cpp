// Formations: the ten layout procedures, the player formation table, the 'form'
// definition group and the move-group counter. Layouts draw no shared random number:
// the scatter uses a private generator seeded from the goal point, so every machine
// places a group alike.
#include "simulation/formations.h"

#include "cseries/state_encoding.h"
#include "simulation/commands.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"

#include <cstring>
#include <initializer_list>

namespace vask {

// Turns a goal point, a facing and a number of units into one point and one facing per unit.
// place_in_formation looks up the player's record and calls a layout through a table, and the
// layouts read their widths, spacings and angles from that record. Records come from the built-in
// default, the map's definition or a command, and formation_record_is_usable guards the loops and
// divisions against bad ones. Each new map resets the player table, which answers with the default
// record whenever it is not marked valid.
const byte_swap_code formation_definition_byte_swap[] = {_bs_begin_group, 1, _bs_begin_group, 20, _bs_2byte,
                                                         _bs_end_group, _bs_end_group};

namespace {

constexpr int16 maximum_formation_definitions = 1;
constexpr float two_pi = 6.28318530718f;

const formation_definition default_record = {4,   640,  8,     640,   4,   1024, 4,   1024, 640, 768,
                                             384, 1536, 768,   16384, 21845, 256, 512, 512,  768, 0};

definition_group formation_group = {
    "formations", formation_definition_group_tag, 1, maximum_formation_definitions,
    int16(sizeof(formation_definition)), nullptr, postprocess_formation_definition, nullptr, &default_record,
    formation_definition_byte_swap, definition_group_marker, nullptr, nullptr, nullptr, NONE, 0, nullptr};

// While valid is 0 the records are kept but not read by get_player_formation.
struct player_formation_table {
    uint32 valid;
    formation_definition records[maximum_formation_players];
    int16 names;
};

player_formation_table player_formations = {0, {}, NONE};
int16 map_formation = NONE;
int16 move_group_counter = 0;

// What a layout needs for one group. c and s are the cosine and sine of the facing with 14
// fractional bits, so 16384 stands for 1. points and facings belong to the caller and must hold
// count entries.
struct layout_context {
    world_point2d goal;
    angle facing;
    int32 c, s;
    world_point2d *points;
    angle *facings;
    int16 count;
};

// Turns an offset in the group's own axes to the facing and adds the goal. With c = 0 and s =
// 16384, a forward of -640 and a lateral of 320 give an offset of (-320, -640).
void place(const layout_context &x, int16 k, int32 forward, int32 lateral, angle facing)
{
    // A goal from a command may lie anywhere: the sums are taken in 64 bits and held
    // inside the 32-bit range (the order step clamps the points to the map).
    const int64_t dx = (int64_t(forward) * x.c - int64_t(lateral) * x.s) >> 14;
    const int64_t dy = (int64_t(forward) * x.s + int64_t(lateral) * x.c) >> 14;
    x.points[k] = {int32(pin<int64_t>(x.goal.x + dx, INT32_MIN, INT32_MAX)),
                   int32(pin<int64_t>(x.goal.y + dy, INT32_MIN, INT32_MAX))};
    x.facings[k] = facing;
}

int32 nearest_square_root(int32 n)
{
    const int32 r = integer_square_root(uint32(n));
    // Rounds the whole root up when n lies past the midpoint to the next square: 6 gives 2, as 6 -
    // 4 is not above 2, and 7 gives 3.
    return n - r * r > r ? r + 1 : r;
}

// Fills rows from the front, each centred on the goal's axis. Six units at width 4 and spacing 640
// stand at -960, -320, 320 and 960, then at -320 and 320 one row behind. The width must be at
// least 1, or remaining would never reach zero.
void place_in_rows(const layout_context &x, int32 width, int32 spacing)
{
    int32 remaining = x.count;
    int16 k = 0;
    for (int32 row = 0; remaining > 0; ++row) {
        const int32 m = min_of(remaining, width);
        int32 lateral = -(spacing * (m - 1)) / 2;
        for (int32 i = 0; i < m; ++i, lateral += spacing)
            place(x, k++, -row * spacing, lateral, x.facing);
        remaining -= width;
    }
}

void place_in_staggered_rows(const layout_context &x, int32 width, int32 spacing)
{
    const int32 half = spacing / 2;
    int32 remaining = x.count;
    int16 k = 0;
    for (int32 row = 0; remaining > 0; ++row) {
        // Odd rows take one unit more, so a full row's units stand opposite the gaps of the row in
        // front and close both ends.
        const int32 wide = width + (row & 1);
        const int32 m = min_of(remaining, wide);
        // An even number of units in an odd row starts half a spacing further out to stay on the
        // offset grid. At spacing 640 two units stand at -640 and 0, where plain centring would
        // put them at -320 and 320, in line with the front row.
        int32 lateral = ((row & 1) && !(m & 1)) ? -half * m : -half * (m - 1);
        for (int32 i = 0; i < m; ++i, lateral += spacing)
            place(x, k++, -row * spacing, lateral, x.facing);
        remaining -= wide;
    }
}

// Unsigned arithmetic wraps the same way on each machine, so equal seeds give equal sequences. The
// number and order of the draws are part of the result.
uint32 next_scatter_random(uint32 *state)
{
    *state = *state * 1664525u + 1013904223u;
    return *state;
}

// The first unit takes the goal itself. The others are tried at random points in a square around
// it, and a point is accepted when it keeps the distance to those already placed.
void place_scattered(const layout_context &x, int32 distance)
{
    uint32 state = uint32(x.goal.x) ^ uint32(x.goal.y);
    // The square grows with the root of the count: nine units at distance 640 get (3 + 2) * 640 =
    // 3200, so offsets run from -1600 to 1599. A distance of at least 1 keeps the remainder below
    // from dividing by zero.
    const uint32 width = uint32(distance * (nearest_square_root(x.count) + 2));
    const int32 half = int32(width >> 1);
    const int64 minimum = int64(distance) * distance;
    x.points[0] = x.goal;
    x.facings[0] = x.facing;
    for (int16 k = 1; k < x.count; ++k) {
        world_point2d candidate = x.goal;
        // After twelve failed tries the last candidate is used although it is too close, so a
        // crowded group still gets a point for each unit.
        for (int32 attempt = 0; attempt < 12; ++attempt) {
            const uint32 r1 = next_scatter_random(&state);
            const uint32 r2 = next_scatter_random(&state);
            candidate = {x.goal.x + int32(r1 % width) - half, x.goal.y + int32(r2 % width) - half};
            bool clear = true;
            for (int16 j = 0; j < k && clear; ++j) {
                const int64 dx = candidate.x - x.points[j].x, dy = candidate.y - x.points[j].y;
                clear = dx * dx + dy * dy >= minimum;
            }
            if (clear)
                break;
        }
        x.points[k] = candidate;
        x.facings[k] = x.facing;
    }
}

// Spreads the units along an arc that bends around a point in front of the goal, with each unit
// facing that point. The count must be at least 2 because of the division by count - 1.
void place_on_arc(const layout_context &x, const formation_definition &r, int32 largest_angle)
{
    const int32 length = (x.count - 1) * int32(r.arc_spacing);
    // The product wraps in 32 bits for lengths of 32768 and more, as the record's
    // layouts always have; the wrap is written out so that no machine differs.
    const int32 scaled = int32(uint32(length) * 65536u);
    // The radius at which the arc's length fills largest_angle, in units of 65536 to a turn. Five
    // units 1024 apart have a length of 4096, and an angle of 16384 then gives a radius of 2607.
    const int32 r0 = int32(float(scaled) / (float(largest_angle) * two_pi));
    const int32 radius = max_of(r0, int32(r.arc_minimum_radius));
    // The angle really used at the final radius. In that example it is 16387, but a minimum radius
    // of 3072 would flatten the arc to 13907.
    const int32 span = int32(float(scaled) / (two_pi * float(radius)));
    // A large radius times a sine passes 32 bits: the products are taken in 64.
    auto offset = [](int64_t base, int32 radius_, int32 factor) {
        return int32(pin<int64_t>(base + ((int64_t(radius_) * factor) >> 14), INT32_MIN, INT32_MAX));
    };
    // The centre lies one radius ahead of the goal along the facing, so the middle of the arc
    // falls on the goal.
    const world_point2d centre = {offset(x.goal.x, radius, x.c), offset(x.goal.y, radius, x.s)};
    for (int16 k = 0; k < x.count; ++k) {
        // A small radius gives a span of many turns: k times it is taken in 64 bits.
        const angle t = angle(int64_t(x.facing) - (span >> 1) + (int64_t(k) * span) / (x.count - 1));
        const int64_t dx = (int64_t(radius) * angle_cosine(t)) >> 14, dy = (int64_t(radius) * angle_sine(t)) >> 14;
        x.points[k] = {int32(pin<int64_t>(centre.x - dx, INT32_MIN, INT32_MAX)),
                       int32(pin<int64_t>(centre.y - dy, INT32_MIN, INT32_MAX))};
        x.facings[k] = t;
    }
}

void formation_layout_0(const layout_context &x, const formation_definition &r) { place_in_rows(x, r.rows0_width, r.rows0_spacing); }
void formation_layout_1(const layout_context &x, const formation_definition &r) { place_in_rows(x, r.rows1_width, r.rows1_spacing); }
void formation_layout_2(const layout_context &x, const formation_definition &r) { place_in_rows(x, r.rows2_width, r.rows2_spacing); }
void formation_layout_3(const layout_context &x, const formation_definition &r)
{
    place_in_staggered_rows(x, r.staggered_width, r.staggered_spacing);
}
void formation_layout_4(const layout_context &x, const formation_definition &r)
{
    // Rounds the root up to get the block's width: 6 units give 2, which is too few as 2 * 2 < 6,
    // so they stand in two rows of 3.
    int32 q = nearest_square_root(x.count);
    if (q * q < x.count)
        ++q;
    place_in_rows(x, q, r.block_spacing);
}
void formation_layout_5(const layout_context &x, const formation_definition &r) { place_scattered(x, r.scatter_distance); }
void formation_layout_6(const layout_context &x, const formation_definition &r) { place_on_arc(x, r, r.arc6_angle); }
void formation_layout_7(const layout_context &x, const formation_definition &r) { place_on_arc(x, r, r.arc7_angle); }
void formation_layout_8(const layout_context &x, const formation_definition &r)
{
    // An even group has no single leader: two units stand side by side in front, and this offset
    // moves both arms outward by the same amount.
    const int32 even = x.count % 2 == 0 ? r.wedge_half_offset : 0;
    const int32 ranks = (x.count + 1) / 2;
    layout_context base = x;
    // A deep wedge's offset passes 32 bits before the shift: taken in 64 and held in range.
    base.goal.y = int32(pin<int64_t>(x.goal.y + ((int64_t(ranks / 2) * r.wedge_depth * x.s) >> 14), INT32_MIN, INT32_MAX));
    int16 k = 0;
    if (x.count & 1) {
        place(base, k++, 0, 0, x.facing);
    } else {
        place(base, k++, 0, even, x.facing);
        place(base, k++, 0, -even, x.facing);
    }
    // Each further rank adds a pair, one on each side. Six units with a half offset of 256 and a
    // step of 512 stand at 256, 768 and 1280 to either side.
    for (int32 i = 1; k < x.count; ++i) {
        const int32 lateral = even + i * int32(r.wedge_step);
        place(base, k++, -i * int32(r.wedge_depth), lateral, x.facing);
        if (k < x.count)
            place(base, k++, -i * int32(r.wedge_depth), -lateral, x.facing);
    }
}
void formation_layout_9(const layout_context &x, const formation_definition &r)
{
    // The circumference is one spacing per unit: eight units 768 apart give 6144 / two_pi, a
    // radius of 977.
    const int32 radius = int32(float(int32(x.count) * r.circle_spacing) / two_pi);
    for (int16 k = 0; k < x.count; ++k) {
        // Equal parts of a turn, starting at the facing; eight units are 8192 apart. The same
        // angle serves as the unit's facing, so the circle looks outward.
        const angle t = angle(x.facing + (int32(k) * 65536) / x.count);
        // A wide circle's radius times a sine passes 32 bits: the products are taken in 64.
        x.points[k] = {int32(pin<int64_t>(x.goal.x + ((int64_t(radius) * angle_cosine(t)) >> 14), INT32_MIN, INT32_MAX)),
                       int32(pin<int64_t>(x.goal.y + ((int64_t(radius) * angle_sine(t)) >> 14), INT32_MIN, INT32_MAX))};
        x.facings[k] = t;
    }
}

using formation_layout = void (*)(const layout_context &, const formation_definition &);
// Indexed by formation number. formation_is_single_line switches on the same numbers, so a change
// of order here has to be made there too.
const formation_layout layouts[number_of_formations] = {
    formation_layout_0, formation_layout_1, formation_layout_2, formation_layout_3, formation_layout_4,
    formation_layout_5, formation_layout_6, formation_layout_7, formation_layout_8, formation_layout_9};

} // namespace

definition_group *get_formation_definitions() { return &formation_group; }

const formation_definition &default_formation_record() { return default_record; }

bool formation_record_is_usable(const formation_definition &r)
{
    // Spacings, steps and depths are distances: a record from a command with a
    // negative one is refused with the rest of the damaged records.
    for (const int16 distance : {r.rows0_spacing, r.rows1_spacing, r.rows2_spacing, r.staggered_spacing,
                                 r.block_spacing, r.arc_spacing, r.wedge_half_offset, r.wedge_step, r.wedge_depth,
                                 r.circle_spacing})
        if (distance < 0)
            return false;
    // The layouts depend on these minimums. A width of 0 would make the row loops endless, and a
    // zero scatter distance, arc angle or minimum radius could lead to a division by zero.
    return r.rows0_width >= 1 && r.rows1_width >= 1 && r.rows2_width >= 1 && r.staggered_width >= 1 &&
           r.scatter_distance >= 1 && r.arc_minimum_radius >= 1 && r.arc6_angle >= 1 && r.arc7_angle >= 1;
}

// Reads into a local record first, so the caller's record is unchanged when the bytes are refused.
bool read_formation_record(const uint8 bytes[40], formation_definition *record)
{
    formation_definition r;
    // Treats the record as an array of twenty int16 values starting at rows0_width. The struct
    // must keep that field first and hold nothing but int16 fields in a row, here and in
    // write_formation_record.
    int16 *fields = &r.rows0_width;
    for (int i = 0; i < 20; ++i)
        fields[i] = int16(read_big_endian<uint16>(bytes + 2 * i));
    if (!formation_record_is_usable(r))
        return false;
    *record = r;
    return true;
}

void write_formation_record(const formation_definition &record, uint8 bytes[40])
{
    const int16 *fields = &record.rows0_width;
    for (int i = 0; i < 20; ++i)
        write_big_endian<uint16>(bytes + 2 * i, uint16(fields[i]));
}

// Records from tag files pass the same test as those read from commands.
bool postprocess_formation_definition(definition_group *, int16, uint32, void *record)
{
    return formation_record_is_usable(*static_cast<const formation_definition *>(record));
}

void initialize_formations()
{
    if (!formation_group.definitions)
        allocate_definitions(&formation_group);
    // Until reset_player_formations runs, players get the default record.
    player_formations.valid = 0;
}

// The order matters: the group must be allocated and valid before the map's definition is looked
// up. The player array must be ready as well, since the reset reads its size.
bool initialize_formations_for_new_map(tag formation_tag)
{
    initialize_formations();
    make_definitions_valid(&formation_group);
    map_formation = formation_tag == tag(NONE) ? int16(NONE) : get_definition(&formation_group, formation_tag);
    reset_player_formations();
    return true;
}

void invalidate_formations()
{
    invalidate_definitions(&formation_group);
    // The index refers to the group just invalidated, so it must not outlive it.
    map_formation = NONE;
    clear_player_formations_flag();
}

// Sends the map's record, or the default when the map has none, as a formation command. The player
// table is not touched here.
void send_starting_formation()
{
    const formation_definition *map_record =
        map_formation == NONE ? nullptr : static_cast<const formation_definition *>(
                                              get_definition_data(&formation_group, map_formation));
    uint8 bytes[formation_record_size];
    write_formation_record(map_record ? *map_record : default_record, bytes);
    send_formation_command(NONE, bytes);
}

void reset_player_formations()
{
    player_formations.names = load_string_list(formation_names_tag);
    player_formations.valid = 1;
    // The slots past this game's players are cleared too: a game of fewer players than
    // the last starts as it would in a new process.
    const int16 players = min_of(get_player_array()->high_water, maximum_formation_players);
    for (int16 p = 0; p < maximum_formation_players; ++p)
        player_formations.records[p] = p < players ? default_record : formation_definition{};
}

// The records stay in memory and are still encoded with the state; they are just no longer handed
// out.
void clear_player_formations_flag() { player_formations.valid = 0; }

void set_player_formation(int16 player, const formation_definition &record)
{
    // A record the layouts cannot place units by is refused: the player keeps the old one.
    if (player < 0 || player >= maximum_formation_players || !formation_record_is_usable(record))
        return;
    player_formations.records[player] = record;
}

// The reference points into the table, so a later set_player_formation for the same player changes
// what it shows.
const formation_definition &get_player_formation(int16 player)
{
    if (player < 0 || player >= maximum_formation_players || !player_formations.valid)
        return default_record;
    return player_formations.records[player];
}

// A missing list or a number out of range gives an empty string, so the result needs no test for
// those cases.
const char *get_formation_name(int16 formation)
{
    if (player_formations.names == NONE || formation < 0 || formation >= string_list_count(player_formations.names))
        return "";
    return get_string_from_list(player_formations.names, formation);
}

bool formation_has_layout(int16 formation) { return formation >= 0 && formation < number_of_formations; }

int16 get_default_formation() { return 0; }

// Compares the count with the width of the layout's first row, so it must follow the layouts. The
// two arcs form a single line at any count.
bool formation_is_single_line(int16 player, int16 formation, int16 count)
{
    const formation_definition &r = get_player_formation(player);
    switch (formation) {
    case 0: return count <= r.rows0_width;
    case 1: return count <= r.rows1_width;
    case 2: return count <= r.rows2_width;
    case 3: return count <= r.staggered_width;
    case 6:
    case 7: return true;
    default: return false;
    }
}

void place_in_formation(int16 player, int16 formation, const world_point2d *goal, world_point2d *points,
                        angle *facings, angle facing, int16 count)
{
    if (count <= 0)
        return;
    // One unit goes straight to the goal whatever the formation. This also guarantees the layouts
    // at least two units, without which the arcs would divide by zero.
    if (count == 1) {
        points[0] = *goal;
        facings[0] = facing;
        return;
    }
    const formation_definition &r = get_player_formation(player);
    const layout_context x = {*goal, facing, angle_cosine(facing), angle_sine(facing), points, facings, count};
    // The number is tested before it indexes the table, and an unknown one is laid out as
    // formation 0.
    layouts[formation_has_layout(formation) ? formation : 0](x, r);
}

// Identifiers run from 0 to 32767 and then start again at 0, so they are never negative, but a
// number comes back after 32768 calls.
int16 next_move_group_identifier()
{
    const int16 identifier = move_group_counter;
    move_group_counter = int16(move_group_counter >= 32767 ? 0 : move_group_counter + 1);
    return identifier;
}

void reset_move_group_identifiers() { move_group_counter = 0; }

void encode_formation_state(state_encoder *e)
{
    begin_state_element(e, "formations");
    encode_state_field(e, "valid", player_formations.valid);
    encode_state_field(e, "map_formation", map_formation);
    encode_state_field(e, "move_group_counter", move_group_counter);
    for (int16 player = 0; player < maximum_formation_players; ++player) {
        // Written in big-endian order so that the encoded bytes do not depend on the machine. The
        // record must be exactly 40 bytes, the amount write_formation_record fills.
        uint8 stored[sizeof(formation_definition)];
        write_formation_record(player_formations.records[player], stored);
        begin_state_element(e, "player formation", player);
        encode_state_field(e, "record", stored);
    }
}

} // namespace vask
