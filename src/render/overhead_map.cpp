// The overhead map: its images prepared at each new map, its opening and input, the
// shared drawing, and its drawing into the view as render hook 1. The shell's map
// set-up and the frame drawing call it through their hook tables; the status bar
// calls the opening and drawing-mode calls directly.
#include "render/overhead_map.h"

#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/sorting.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmaps.h"
#include "graphics/drawing.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "input/action_queue.h"
#include "render/automatic_camera.h"
#include "render/observer.h"
#include "render/render.h"
#include "render/render_scene.h"
#include "shell/recording.h"
#include "shell/shell.h"
#include "shell/world_clock.h"
#include "simulation/commands.h"
#include "simulation/flags.h"
#include "simulation/monster_definitions.h"
#include "simulation/monster_identifiers.h"
#include "simulation/monsters.h"
#include "simulation/objects.h"
#include "simulation/players.h"
#include "simulation/unit_definitions.h"
#include "simulation/visibility.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstring>

namespace vask {

namespace {

// Null until initialize_overhead_map has allocated it; after that the same record is kept and
// merely cleared for a new map. Most public calls test it and return quietly. The helpers in this
// namespace do not, and neither do the two coordinate conversions and the polyline call, so their
// callers must have made sure of it.
overhead_map_globals *globals = nullptr;
overhead_map_hook_procedures hooks;

constexpr uint16 full = 65535;
// Slots 0..3, their alternates, then the plain image's own and enemy colours and
// the colour-by-team image's captainless teams (8..11; 10 and 11 are 8's and 9's
// alternates).
rgb_color slot_colours[12] = {
    {full, full, 0, 0}, {0, 0, full, 0}, {full, full, 0, 0}, {full, 0, 0, 0},
    {0, full, full, 0}, {0, 0, full, 0}, {0, full, full, 0}, {full, 0, 0, 0},
    {0, full, 0, 0},    {full, 0, 0, 0}, {0, full, full, 0}, {full, 0, 0, 0},
};

// One byte per row, top row first. Bit 0 is the leftmost column, because draw_overhead_map_flag
// shifts the byte right by the column number.
constexpr uint8 fixed_flag_shape[6] = {0x3F, 0x3F, 0x33, 0x33, 0x3F, 0x3F};
constexpr uint8 portable_flag_shape[6] = {0x33, 0x33, 0x0C, 0x0C, 0x33, 0x33};
// Pixels cleared at both ends of the four outermost rows, top and bottom: 4 in the edge row, then
// 2, 1 and 1. This rounds the corners of the seen-ground window.
constexpr int16 seen_ground_corner[4] = {4, 2, 1, 1};

constexpr uint32 _mesh_seen_ground_only = 0x80000;
constexpr uint32 _mesh_whole_picture_window = 0x8000000;
constexpr uint32 _game_option_show_enemies = 0x4000;
constexpr uint16 _scoring_kind_marked_units = 12;
constexpr uint16 _order_marked_unit = 0x2000;
// Two bits tested together: an object with either one set gets no enemy dot.
constexpr uint32 _object_hidden_from_map = 0x8000000 | 0x80;
constexpr uint32 _object_flag_seen_hides = 0x4000000;
constexpr uint32 _monster_not_local_order = 0x10000000;
constexpr int16 _transfer_mode_invisible = 6;
constexpr uint16 _team_eliminated = 0x01;
constexpr uint32 _flag_not_shown = 0x02;
constexpr uint16 _relation_allied = 0x2, _relation_own = 0x4;
constexpr uint16 _bitmap_changed = 0x1000;

uint32 real_time() { return uint32(get_game_data()->real_time_counter.load()); }
bool network_game() { return get_game_data()->game_type == _game_type_network; }
// A film being played back counts as all-seeing unless it is set to keep the player's view. This
// opens the map on the team image and lets enemy dots through.
bool film_shows_everything()
{
    return get_game_data()->game_type == _game_type_playback && !film_keeps_player_view();
}

// Turns a length in map bitmap pixels into one on the destination. half_size is refreshed by
// draw_overhead_map, so input that arrives before the next draw uses the value of the last one.
int16 halve(int16 v) { return globals->half_size ? int16(v / 2) : v; }

// Translates a colour slot to the palette index that the current image reserved for it. The result
// is 255 for NONE, for a slot past the table, before an image is selected, and for slots the image
// did not fill, since build_overhead_map_images presets them to 255.
uint8 slot_index(int16 slot)
{
    return slot >= 0 && slot < maximum_overhead_map_colour_slots && globals->current_slots ? globals->current_slots[slot]
                                                                                            : uint8(255);
}

// The colour of a slot: its entry of the table for slots 0..3, else a team's captain
// colour or the fallbacks.
rgb_color slot_colour(int16 slot, bool team_colours)
{
    if (slot < 4)
        return slot_colours[slot];
    // Slots from 4 up mean different things in the two images. In the plain one, 4 and 5 lead to
    // entries 8 and 9 of the table; in the team one, slot 4 + n is team n.
    const int16 team = int16(slot - 4);
    if (!team_colours)
        return slot_colours[8 + team];
    const team_data *t = get_team_data(team);
    const player_data *captain = t ? get_player_data(t->captain) : nullptr;
    if (captain) {
        const player_color &c = captain->appearance.color;
        return {c.red, c.green, c.blue, 0};
    }
    // Only four fallback colours exist: later captainless teams take them again.
    return slot_colours[8 + (team % 4)];
}

// Colour components are 16 bits wide and are cut down to the top bits of each channel. Full red,
// 65535, becomes 0x7C00 in 1555, 0xF800 in 565 and 0xFF0000 in the 32-bit case. The table's
// element size follows the format, so the pointer must come from a table built for the same
// format.
void write_shading_entry(void *table, uint8 index, const rgb_color &c)
{
    switch (get_shading_pixel_format()) {
    case _pixel_format_1555:
        static_cast<uint16 *>(table)[index] =
            uint16(((c.red >> 1) & 0x7C00) | ((c.green >> 6) & 0x3E0) | (c.blue >> 11));
        break;
    case _pixel_format_565:
        static_cast<uint16 *>(table)[index] = uint16((c.red & 0xF800) | ((c.green >> 5) & 0x7E0) | (c.blue >> 11));
        break;
    default:
        static_cast<uint32 *>(table)[index] = uint32((c.red >> 8) << 16 | (c.green >> 8) << 8 | (c.blue >> 8));
        break;
    }
}

// Squared distance with green weighted most and blue least. Components are first reduced to 12
// bits, so a raw difference of 160 counts as 10 and costs 200 in red, 500 in green and 100 in
// blue. The values serve for comparison, not as true lengths.
int64 colour_distance(const rgb_color &a, const rgb_color &b)
{
    const int64 dr = (a.red >> 4) - (b.red >> 4), dg = (a.green >> 4) - (b.green >> 4),
                db = (a.blue >> 4) - (b.blue >> 4);
    return 2 * dr * dr + 5 * dg * dg + db * db;
}

int16 team_count()
{
    const data_array *teams = get_team_array();
    return teams ? teams->maximum_count : int16(0);
}

// One image: a shading table in the screen's format with the slot colours at the
// least used colour indices of the picture, and the remap that moves those colours'
// pixels to their nearest kept colour.
void *build_overhead_map_images(uint8 *slots, uint8 *remap, bool team_colours)
{
    // Both outputs are given harmless contents before the first early return: no slot assigned,
    // and a remap that leaves each index as it is.
    std::memset(slots, 255, maximum_overhead_map_colour_slots);
    for (int i = 0; i < 256; ++i)
        remap[i] = uint8(i);
    if (!globals->picture)
        return nullptr;
    // The plain image needs six slots, 0 to 3 plus own and enemy. The team image needs 4 plus one
    // for each possible team, cut off at the size of the slot arrays.
    const int16 n = int16(min_of(team_colours ? int32(team_count()) + 4 : 6, int32(maximum_overhead_map_colour_slots)));
    void *table = build_interface_shading_table(globals->collection, nullptr, true);
    if (!table)
        return nullptr;
    // Index 0 stands for unseen and transparent pixels, so its shading entry is set to black.
    write_shading_entry(table, 0, rgb_color{0, 0, 0, 0});

    int64 histogram[256] = {};
    const bitmap_data *p = globals->picture;
    for (int16 y = 0; y < p->height; ++y)
        if (const uint8 *row = bitmap_pixel_address(p, 0, y))
            for (int16 x = 0; x < p->width; ++x)
                ++histogram[row[x]];
    const color_table *colours = get_collection_color_table(globals->collection);
    const int32 entries = colours ? color_table_entries(colours) : 0;
    bool freed[256] = {};
    // Index 0 is the map bitmap's transparent (and unseen) colour: it is never freed.
    freed[0] = true;
    // Each round takes over the palette index that the fewest picture pixels use. The comparison
    // is strict, so among equally rare indices the lowest wins. Slots are served in order, which
    // gives slot 0 the rarest colour and later slots increasingly common ones.
    for (int16 i = 0; i < n; ++i) {
        int best = -1;
        for (int c = 1; c < 256; ++c)
            if (!freed[c] && (best < 0 || histogram[c] < histogram[best]))
                best = c;
        if (best < 0)
            break;
        freed[best] = true;
        slots[i] = uint8(best);
        // The freed colour's pixels go to the nearest colour still kept (the first
        // of equal distance); the picture itself is left as it is.
        if (best < entries) {
            int nearest = -1;
            int64 nearest_distance = 0;
            for (int c = 1; c < entries; ++c) {
                if (freed[c])
                    continue;
                const int64 d = colour_distance(colours->colors[c], colours->colors[best]);
                if (nearest < 0 || d < nearest_distance)
                    nearest = c, nearest_distance = d;
            }
            // The whole remap is searched, not just entry best, because colours taken earlier may
            // already point at the one being taken now. If 7 was sent to 9 and 9 is now taken with
            // 12 as its nearest, both 7 and 9 must end at 12; otherwise old pixels of 7 would show
            // in a slot's colour.
            for (int c = 0; c < 256; ++c)
                if (remap[c] == best)
                    remap[c] = uint8(nearest < 0 ? 0 : nearest);
        }
        write_shading_entry(table, uint8(best), slot_colour(i, team_colours));
    }
    return table;
}

// Maps a palette index to the index whose colour comes closest to half its brightness. Indices
// beyond the colour table keep 0. The caller owns the result, and free_images releases it.
uint8 *build_overhead_map_darkening_table()
{
    const color_table *colours = get_collection_color_table(globals->collection);
    if (!colours)
        return nullptr;
    uint8 *table = static_cast<uint8 *>(allocate_memory(256));
    if (!table)
        return nullptr;
    std::memset(table, 0, 256);
    for (int32 c = 0; c < color_table_entries(colours); ++c) {
        const rgb_color &o = colours->colors[c];
        const rgb_color half = {uint16(o.red >> 1), uint16(o.green >> 1), uint16(o.blue >> 1), 0};
        table[c] = uint8(find_closest_color(colours, &half));
    }
    return table;
}

// The current pointers are borrowed from the plain or the team set and own nothing. They have to
// be switched together: slots of one image with the shading table of the other would give wrong
// colours. Pixels already in the map bitmap still hold the old image's indices, so a redraw must
// follow.
void select_overhead_map_image()
{
    const bool team = globals->current_image == 1;
    globals->current_shading_table = team ? globals->team_shading_table : globals->plain_shading_table;
    globals->current_slots = team ? globals->team_slots : globals->plain_slots;
    globals->current_remap = team ? globals->team_remap : globals->plain_remap;
}

// Accepts just what the code here can read directly: one byte per pixel, not run-length encoded,
// and within the size limit. The drawing loops address rows by plain pixel offset, which an
// encoded bitmap would break. Null makes prepare_overhead_map fail.
const bitmap_data *get_overhead_map_picture(int16 collection)
{
    if (collection < 0 || !sequence_index_valid(collection, 0))
        return nullptr;
    const bitmap_data *b = get_shape_bitmap(collection, 0, 0, 0, nullptr, nullptr);
    if (!b || b->width <= 0 || b->height <= 0 || b->width > maximum_overhead_map_picture_size ||
        b->height > maximum_overhead_map_picture_size || b->pixel_format != _pixel_format_index ||
        (b->flags & _bitmap_run_length_encoded))
        return nullptr;
    return b;
}

// Releases what prepare_overhead_map made, and may be called repeatedly because the pointers are
// cleared. The current shading table is an alias of one of the two tables, so it is cleared
// without being freed. The picture belongs to the shape collection and is left alone.
void free_images()
{
    if (globals->map_bitmap)
        free_memory(globals->map_bitmap);
    if (globals->darkening_table)
        free_memory(globals->darkening_table);
    if (globals->plain_shading_table)
        dispose_interface_shading_table(globals->plain_shading_table);
    if (globals->team_shading_table)
        dispose_interface_shading_table(globals->team_shading_table);
    globals->map_bitmap = nullptr;
    globals->darkening_table = nullptr;
    globals->plain_shading_table = globals->team_shading_table = nullptr;
    globals->current_shading_table = nullptr;
}

// Drops points outside the bitmap, so callers can draw shapes that run over the edge without
// clipping them first. The bitmap itself must exist.
void set_pixel(int16 x, int16 y, uint8 index)
{
    bitmap_data *b = globals->map_bitmap;
    if (x >= 0 && y >= 0 && x < b->width && y < b->height)
        *bitmap_pixel_address(b, x, y) = index;
}

// ---- Terrain.

void draw_seen_ground()
{
    const overhead_map_globals &g = *globals;
    bitmap_data *b = g.map_bitmap;
    const int16 pw = g.picture_width, ph = g.picture_height;
    int16 centre[2] = {0, 0};
    get_visibility_centre(centre);
    int32 ww = globals->window_width, wh = globals->window_height;
    // The window is centred on the visibility centre. World x runs against picture x, hence
    // map_width minus the centre. With a 256-pixel picture, a 128-cell map, a 128-pixel window and
    // centre x 32, left is 256 * 96 / 128 - 64 = 128.
    int32 left = (pw * (g.map_width - centre[0])) / max_of(g.map_width, 1) - ww / 2;
    int32 top = (ph * centre[1]) / max_of(g.map_height, 1) - wh / 2;
    // The far edge is clamped first and zero last, so a picture smaller than the window starts at
    // 0 instead of a negative offset. The window size is then cut to what remains of the picture.
    if (left + ww > pw)
        left = pw - ww;
    if (top + wh > ph)
        top = ph - wh;
    left = max_of(left, 0);
    top = max_of(top, 0);
    ww = min_of(ww, int32(pw - left));
    wh = min_of(wh, int32(ph - top));
    // Kept for the coordinate conversions, which subtract or add this offset. It must be stored
    // before units and flags are drawn, or they would land relative to the previous window.
    globals->window_left = int16(left);
    globals->window_top = int16(top);
    // Cells per pixel in 16.16, the x axis mirrored.
    const int64 step_x = (int64(g.map_width) << 16) / max_of(int32(pw), 1);
    const int64 step_y = (int64(g.map_height) << 16) / max_of(int32(ph), 1);
    // The box starts inside out, so the first seen pixel sets all four sides. The right and bottom
    // sides are exclusive.
    int32 seen_left = ww, seen_right = 0, seen_top = wh, seen_bottom = 0;
    for (int32 y = 0; y < b->height; ++y) {
        uint8 *out = bitmap_pixel_address(b, 0, int16(y));
        const uint8 *in = y < wh ? bitmap_pixel_address(g.picture, int16(left), int16(top + y)) : nullptr;
        for (int32 x = 0; x < b->width; ++x) {
            uint8 pixel = 0;
            if (in && x < ww) {
                const int32 cell_x = int32(g.map_width - 1 - (((left + x) * step_x) >> 16));
                const int32 cell_y = int32(((top + y) * step_y) >> 16);
                // Ground not yet seen stays 0, which is transparent. pointer_on_map relies on this
                // too: it treats a 0 pixel as not being part of the map.
                if (cell_visibility(permanent_visibility_buffer, cell_x, cell_y) & 1) {
                    pixel = g.current_remap[in[x]];
                    seen_left = min_of(seen_left, x), seen_right = max_of(seen_right, x + 1);
                    seen_top = min_of(seen_top, y), seen_bottom = max_of(seen_bottom, y + 1);
                }
            }
            out[x] = pixel;
        }
    }
    // Shift that brings the seen part to the middle of the window. With a window of 128 and seen
    // columns 10 to 49, it is (128 - 40) / 2 - 10 = 34. If nothing is seen, the inverted box gives
    // (128 + 128) / 2 - 128 = 0, so no special case is needed.
    globals->centring_x = int16((ww - (seen_right - seen_left)) >> 1) - int16(seen_left);
    globals->centring_y = int16((wh - (seen_bottom - seen_top)) >> 1) - int16(seen_top);
    for (int16 row = 0; row < 4; ++row)
        for (int16 k = 0; k < seen_ground_corner[row]; ++k) {
            set_pixel(k, row, 0);
            set_pixel(int16(b->width - 1 - k), row, 0);
            set_pixel(k, int16(b->height - 1 - row), 0);
            set_pixel(int16(b->width - 1 - k), int16(b->height - 1 - row), 0);
        }
}

void draw_overhead_map_terrain()
{
    bitmap_data *b = globals->map_bitmap;
    if (globals->seen_ground_mode) {
        draw_seen_ground();
    } else {
        // Without the seen-ground mode the bitmap was made at the picture's own size, so the two
        // rows match pixel for pixel.
        for (int16 y = 0; y < b->height; ++y) {
            const uint8 *in = bitmap_pixel_address(globals->picture, 0, y);
            uint8 *out = bitmap_pixel_address(b, 0, y);
            for (int16 x = 0; x < b->width; ++x)
                out[x] = globals->current_remap[in[x]];
        }
    }
    // A two-pixel line along the top and bottom edges shows that drawing mode is on.
    if (globals->drawing_mode) {
        const uint8 border = slot_index(_overhead_map_drawing_slot);
        for (int16 x = 0; x < b->width; ++x)
            for (int16 row : {int16(0), int16(1), int16(b->height - 2), int16(b->height - 1)})
                set_pixel(x, row, border);
    }
}

// ---- Units.

bool cell_currently_seen(const world_point3d &p)
{
    // World coordinates have 512 units to a cell, hence the shift by 9.
    return cell_visibility(front_visibility_buffer, p.x >> 9, p.y >> 9) & 1;
}

// Chooses a dot's colour slot, or NONE for no dot. The order of the tests matters because later
// ones overrule earlier ones: relation first, then the team image's colours, then limited
// visibility, then the observer's view, and last the marked units.
int16 unit_dot_slot(int16 index, const monster_data *m, const object_data *body)
{
    const monster_definition *d = get_monster_definition(m->definition);
    if (d && d->monster_class == 5)
        return NONE;
    const game_data_record *game = get_game_data();
    const uint16 relation = monster_relation_to_local_player(index);
    int16 slot;
    if ((relation & _relation_allied) || teams_are_allied(m->team, local_team_index)) {
        slot = (relation & _relation_own) && !(m->flags & _monster_not_local_order) ? _overhead_map_own_slot
                                                                                      : _overhead_map_allied_slot;
    } else if (((game->options & _game_option_show_enemies) || film_shows_everything()) &&
               !(body->flags & _object_hidden_from_map) && body->transfer_mode != _transfer_mode_invisible) {
        slot = _overhead_map_enemy_slot;
    } else {
        slot = NONE;
    }
    // Runs after the enemy test, so the team image recolours dots that would be shown anyway and
    // does not reveal hidden ones.
    if (globals->current_image == 1 && slot != NONE)
        slot = int16(4 + m->team);
    // Under limited visibility, the local team's and hostile units need their cell to be in view
    // at the moment. Units of other allied teams are exempt and keep their dots.
    if ((game->options & _game_option_limited_visibility) &&
        (m->team == local_team_index || !teams_are_allied(m->team, local_team_index)) &&
        !cell_currently_seen(body->position))
        slot = NONE;
    // An observer without a team sees all units that reach this point, including those the tests
    // above had set to NONE.
    if (globals->network_observer)
        slot = int16(4 + m->team);
    if (game->scoring_kind == _scoring_kind_marked_units && (m->order_flags & _order_marked_unit))
        slot = _overhead_map_neutral_slot;
    return slot;
}

void draw_overhead_map_units()
{
    // Once the local team is eliminated in a network game, the team image is requested. The flag
    // makes this happen a single time, so the player can still switch back with
    // cycle_overhead_map_mode. The request takes effect at the next redraw, as the image for this
    // one has already been chosen.
    if (network_game() && !globals->team_image_forced) {
        const team_data *local = get_team_data(int16(local_team_index));
        if (local && (local->flags & _team_eliminated)) {
            globals->requested_image = 1;
            globals->team_image_forced = 1;
        }
    }
    globals->dot_count = 0;
    const data_array *monsters = get_monster_array();
    // Dots are gathered first and painted afterwards so that they can be sorted. When the array is
    // full, the remaining monsters get no dot in this redraw.
    for (int16 i = 0; monsters && i < monsters->high_water && globals->dot_count < maximum_overhead_map_dots; ++i) {
        const monster_data *m = get_monster_data(i);
        const object_data *body = m && !(m->flags & _monster_out_of_play) ? get_object_data(m->body) : nullptr;
        if (!body)
            continue;
        const int16 slot = unit_dot_slot(i, m, body);
        if (slot != NONE)
            globals->dots[globals->dot_count++] = {m->body, slot};
    }
    // Later dots paint over earlier ones, so the comparison puts the most important slot last.
    heap_sort(globals->dots, globals->dot_count, sizeof(overhead_map_dot), compare_overhead_map_dots);
    bitmap_data *b = globals->map_bitmap;
    for (int16 i = 0; i < globals->dot_count; ++i) {
        const object_data *o = get_object_data(globals->dots[i].object);
        if (!o)
            continue;
        const point2d p = overhead_map_point_from_world({o->position.x, o->position.y});
        // The conversion yields one more than the last column for world x 0, so the two-wide dot
        // is moved left by 2. On a 128-cell map with a 128-pixel picture, x 0 gives 128 and the
        // dot fills columns 126 and 127, while x 65535 gives 2 and fills 0 and 1.
        const int16 x = int16(p.x - 2), y = p.y;
        if (x < 0 || x >= b->width - 1 || y < 0 || y >= b->height - 1)
            continue;
        const uint8 colour = slot_index(globals->dots[i].slot);
        for (int16 dy = 0; dy < 2; ++dy)
            for (int16 dx = 0; dx < 2; ++dx)
                set_pixel(int16(x + dx), int16(y + dy), colour);
    }
}

// ---- Flags.

void draw_overhead_map_flag(int16 object, const uint8 *shape, int16 set_slot, int16 clear_slot)
{
    const object_data *o = get_object_data(object);
    // Objects with this flag leave the map while their cell is in view and return when it is not.
    if (!o || ((o->flags & _object_flag_seen_hides) && cell_currently_seen(o->position)))
        return;
    const point2d p = overhead_map_point_from_world({o->position.x, o->position.y});
    const int16 x = int16(p.x - 5), y = int16(p.y - 3);
    bitmap_data *b = globals->map_bitmap;
    // A flag that would not fit completely is left out, not clipped.
    if (x < 0 || y < 0 || x + 6 > b->width || y + 6 > b->height)
        return;
    for (int16 row = 0; row < 6; ++row)
        for (int16 column = 0; column < 6; ++column) {
            // Set and clear bits of the shape can have separate slots. NONE leaves the pixel
            // beneath untouched, so the terrain shows through that part.
            const int16 slot = (shape[row] >> column) & 1 ? set_slot : clear_slot;
            if (slot != NONE)
                set_pixel(int16(x + column), int16(y + row), slot_index(slot));
        }
}

void draw_overhead_map_flags()
{
    const data_array *flags = get_flag_array();
    const team_data *local = get_team_data(int16(local_team_index));
    for (int16 i = 0; flags && i < flags->high_water; ++i) {
        const flag_data *f = get_flag_data(i);
        if (!f || (f->flags & _flag_not_shown))
            continue;
        // With an owner index, the flag counts as the local team's when that owner's bit is set in
        // flag_owners_taken, and otherwise as nobody's. The range test keeps the shift within 32
        // bits. Without an owner, the holder's team decides, and NONE there is neutral as well.
        int16 team;
        if (f->owner != NONE)
            team = local && f->owner >= 0 && f->owner < 32 && (local->flag_owners_taken & (1u << f->owner))
                       ? int16(local_team_index)
                       : int16(NONE);
        else
            team = f->holder;
        int16 slot;
        if (team == NONE)
            slot = _overhead_map_neutral_slot;
        else if (globals->current_image == 1)
            slot = int16(4 + team);
        else
            slot = team == local_team_index ? _overhead_map_own_slot : _overhead_map_enemy_slot;
        // On even counts the shape's set bits are painted, on odd counts its clear bits, so the
        // symbol alternates with its negative. The counter moves on in redraw_overhead_map_image.
        const bool odd = globals->blink_counter & 1;
        draw_overhead_map_flag(f->object, f->kind == _flag_portable ? portable_flag_shape : fixed_flag_shape,
                               odd ? int16(NONE) : slot, odd ? slot : int16(NONE));
    }
}

// ---- Drawing points.

void append_drawing_points(const overhead_map_point *points, int16 count)
{
    if (count <= 0)
        return;
    // The newest points win. A batch larger than the store loses its beginning, and then the
    // oldest stored points make way: 10 free places and a batch of 30 drop the oldest 20. Since
    // count is at most the capacity by then, overflow cannot exceed drawing_count. The kept points
    // overlap their new place, hence memmove.
    if (count > maximum_overhead_map_drawing_points) {
        points += count - maximum_overhead_map_drawing_points;
        count = maximum_overhead_map_drawing_points;
    }
    const int16 overflow = int16(globals->drawing_count + count - maximum_overhead_map_drawing_points);
    if (overflow > 0) {
        std::memmove(globals->drawing, globals->drawing + overflow,
                     sizeof(overhead_map_point) * size_t(globals->drawing_count - overflow));
        globals->drawing_count = int16(globals->drawing_count - overflow);
    }
    std::memcpy(globals->drawing + globals->drawing_count, points, sizeof(overhead_map_point) * size_t(count));
    globals->drawing_count = int16(globals->drawing_count + count);
}

// Tests a screen point against the rectangle left by the last draw and returns the offset inside
// it, still in screen pixels. An empty rectangle matches nothing. In seen-ground mode a
// transparent pixel also counts as off the map, and the offset is doubled for that lookup at half
// size.
bool pointer_on_map(int16 x, int16 y, int16 *cx, int16 *cy)
{
    const screen_rectangle &r = globals->screen_rect;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return false;
    *cx = int16(x - r.left);
    *cy = int16(y - r.top);
    if (globals->seen_ground_mode) {
        const int16 bx = int16(globals->half_size ? *cx * 2 : *cx), by = int16(globals->half_size ? *cy * 2 : *cy);
        const bitmap_data *b = globals->map_bitmap;
        if (bx >= b->width || by >= b->height || *bitmap_pixel_address(b, bx, by) == 0)
            return false;
    }
    return true;
}

void add_pending_point(int16 cx, int16 cy)
{
    overhead_map_globals &g = *globals;
    // Pending points are kept in map bitmap pixels, whatever the screen size, so that the
    // receiving side needs no knowledge of the sender's display.
    if (g.half_size)
        cx = int16(cx * 2), cy = int16(cy * 2);
    // Points are bytes: a pixel past 255 cannot be sent.
    if (cx < 0 || cy < 0 || cx > 255 || cy > 255 || cx >= g.map_bitmap->width || cy >= g.map_bitmap->height)
        return;
    // One place stays free for the closing (0,0) that send_overhead_map_drawing_points adds. When
    // the store is full, further points are dropped until the next send.
    if (g.pending_count >= maximum_overhead_map_pending_points - 1)
        return;
    const uint32 now = real_time();
    if (g.pending_count > 0) {
        const overhead_map_point &last = g.pending[g.pending_count - 1];
        const int32 dx = cx - last.x, dy = cy - last.y;
        const int32 distance = integer_square_root(uint32(dx * dx + dy * dy));
        // Thins the stroke. A move of more than 10 pixels is taken at once, one of 3 to 10 only if
        // the clock has advanced since the last point, and shorter ones are ignored. A step of 3
        // across and 4 down has length 5, so it waits for the next tick.
        if (!(distance > 10 || (distance > 2 && now != g.last_point_time)))
            return;
    } else {
        g.stroke_start_time = g.last_point_time;
    }
    g.last_point_time = now;
    g.pending[g.pending_count++] = {uint8(cx), uint8(cy)};
    // The new piece goes straight into the bitmap so that the stroke follows the pointer without
    // waiting for a full redraw.
    if (g.pending_count >= 2)
        draw_overhead_map_polyline(2, g.pending + g.pending_count - 2);
}

// Integer line with both ends included; dy is held negative so that one error term serves both
// axes. From (10,10) to (14,12) the error starts at 4 - 2 = 2 and the pixels are (10,10), (11,11),
// (12,11), (13,12) and (14,12). Equal ends give a single pixel.
void draw_line_in_map(int32 x0, int32 y0, int32 x1, int32 y1, uint8 colour)
{
    const int32 dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int32 sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int32 error = dx + dy;
    for (;;) {
        set_pixel(int16(x0), int16(y0), colour);
        if (x0 == x1 && y0 == y1)
            break;
        const int32 e2 = 2 * error;
        if (e2 >= dy)
            error += dy, x0 += sx;
        if (e2 <= dx)
            error += dx, y0 += sy;
    }
}

} // namespace

overhead_map_hook_procedures &get_overhead_map_hooks() { return hooks; }
overhead_map_globals *get_overhead_map_globals() { return globals; }

void initialize_overhead_map()
{
    if (!globals) {
        globals = static_cast<overhead_map_globals *>(allocate_memory(sizeof(overhead_map_globals)));
        if (!globals) {
            report_error(error_out_of_memory, "overhead_map", __LINE__, "couldn't allocate #%d bytes for overhead map globals",
                         int(sizeof(overhead_map_globals)));
            return;
        }
        // Registered just on the first successful call. A later call takes the other branch, so
        // the hook is not added twice and the alternate colours are not copied again.
        add_render_hook(1, draw_overhead_map);
        // The "alt-colors" option: the alternates replace the camera, allied, neutral
        // and drawing colours and the plain image's own and enemy colours, once.
        if (get_shell_options().alt_colors) {
            for (int i = 0; i < 4; ++i)
                slot_colours[i] = slot_colours[4 + i];
            slot_colours[8] = slot_colours[10];
            slot_colours[9] = slot_colours[11];
        }
    } else {
        // Must come before the clearing below, which would otherwise lose the pointers to the old
        // images.
        free_images();
    }
    std::memset(globals, 0, sizeof(*globals));
    globals->window_width = globals->window_height = 128;
}

// Builds both colour images and the bitmap for one map, and starts from a cleared record, so the
// earlier map's drawing, dots and open state are gone. built is set once everything exists. On
// failure whatever was made is released, a message is posted, and the map stays unusable until a
// later call succeeds.
bool prepare_overhead_map(int16 collection, int32 map_width, int32 map_height, uint32 mesh_flags)
{
    if (!globals)
        return false;
    free_images();
    std::memset(globals, 0, sizeof(*globals));
    globals->window_width = globals->window_height = 128;
    globals->collection = collection;
    // At least one cell each way, because the coordinate conversions divide by these.
    globals->map_width = max_of(map_width, int32(1));
    globals->map_height = max_of(map_height, int32(1));
    globals->picture = get_overhead_map_picture(collection);
    if (globals->picture) {
        const bool team_wanted = film_shows_everything() || (network_game() && local_team_index == NONE);
        globals->network_observer = network_game() && local_team_index == NONE;
        globals->seen_ground_mode = (mesh_flags & _mesh_seen_ground_only) != 0;
        const bitmap_data *p = globals->picture;
        int16 width = p->width, height = p->height;
        if (globals->seen_ground_mode) {
            // Seen-ground mode normally shows a window of 128 by 128 pixels; this mesh flag widens
            // it to the whole picture. The bitmap then takes the smaller of window and picture.
            if (mesh_flags & _mesh_whole_picture_window)
                globals->window_width = width, globals->window_height = height;
            width = min_of(width, globals->window_width);
            height = min_of(height, globals->window_height);
        }
        globals->map_bitmap = new_bitmap(width, height, width, _pixel_format_index, _bitmap_transparent_index_zero);
        globals->picture_width = p->width;
        globals->picture_height = p->height;
        globals->plain_shading_table = build_overhead_map_images(globals->plain_slots, globals->plain_remap, false);
        globals->team_shading_table = build_overhead_map_images(globals->team_slots, globals->team_remap, true);
        globals->current_image = globals->requested_image = team_wanted ? 1 : 0;
        select_overhead_map_image();
        globals->darkening_table = build_overhead_map_darkening_table();
        if (globals->plain_shading_table && globals->team_shading_table && globals->darkening_table &&
            globals->map_bitmap) {
            globals->built = 1;
            return true;
        }
    }
    free_images();
    hooks.post_message("### overhead map preprocessing failed");
    return false;
}

void initialize_overhead_map_for_new_map()
{
    const mesh_header *h = get_mesh_header();
    // Without a mesh header the collection is NONE, which get_overhead_map_picture refuses, so the
    // ordinary failure path is taken.
    prepare_overhead_map(h ? h->overhead_picture_index : int16(NONE), mesh_width, mesh_height, get_current_mesh_flags());
}

void dispose_overhead_map()
{
    // The record and the render hook remain for the next map. Clearing built is what stops drawing
    // and input from using the released images.
    if (globals && globals->built) {
        free_images();
        globals->built = 0;
    }
}

void set_overhead_map_visible(bool show)
{
    if (!globals)
        return;
    overhead_map_globals &g = *globals;
    // Leaving drawing mode goes through its own call while the map is still shown. That call
    // empties the pending points, so an unfinished stroke is discarded here and not sent.
    if (!show && g.drawing_mode)
        set_overhead_map_drawing_mode(0);
    g.shown = show ? 1 : 0;
    if (g.built) {
        if (g.state == _overhead_map_closed && show) {
            // A blink time of 0 makes draw_overhead_map redraw the image at once, so the map does
            // not open with stale contents.
            g.state = _overhead_map_opening, g.animation_step = 0, g.last_blink_time = 0;
        } else if (g.state == _overhead_map_opening && !show) {
            // Reversing halfway mirrors the step, so the fade goes on from about the same
            // strength. Opening at step 4 turns into closing at step 10, whose line translucency
            // of 43690 is what opening would have had at step 5.
            g.state = _overhead_map_closing, g.animation_step = 14 - g.animation_step;
        } else if (g.state == _overhead_map_open && !show) {
            g.drawing_mode = 0, g.state = _overhead_map_closing, g.animation_step = 0;
        } else if (g.state == _overhead_map_closing && show) {
            g.state = _overhead_map_opening, g.animation_step = 14 - g.animation_step;
        }
    }
    // An empty rectangle keeps clicks from matching the old position until the next draw sets a
    // new one.
    g.screen_rect = {};
}

bool overhead_map_visible() { return globals && globals->shown; }

bool overhead_map_is_open() { return globals && globals->state == _overhead_map_open; }

// The result points into the shared record and reflects the latest input call, because
// handle_overhead_map_input clears the mark each time it runs on a built map.
const world_point2d *get_overhead_map_drawing()
{
    return globals && globals->point_marked ? &globals->marked_point : nullptr;
}

// Handles one input action and returns 1 when the map has used the press, for drawing or for
// moving the camera. Marking a point returns 0 and is reported through get_overhead_map_drawing
// instead. It also advances the opening and closing animation, so the fade's speed depends on how
// often this is called.
int32 handle_overhead_map_input(input_action *action)
{
    if (!globals || !globals->built)
        return 0;
    overhead_map_globals &g = *globals;
    if (!g.built)
        return 0;
    g.point_marked = 0;
    int32 used = 0;
    if (test_input_action_bit(action, 30))
        hooks.set_overhead_map_button(0);
    if (g.state != _overhead_map_closed) {
        const bool primary = test_input_action_bit(action, _function_primary_button);
        if (!primary && !test_input_action_bit(action, _function_secondary_button)) {
            g.press_state = 0;
            // Releasing both buttons ends the stroke and sends what is pending. With nothing
            // pending the call does nothing.
            send_overhead_map_drawing_points(true, 0);
        } else {
            int16 cx = 0, cy = 0;
            const bool on = pointer_on_map(action->pointer_x, action->pointer_y, &cx, &cy);
            // Where the press began is remembered until release: 2 on the map, 1 outside it. A
            // drag that starts in the game view and wanders over the map is therefore ignored.
            if (g.press_state == 0)
                g.press_state = on ? 2 : 1;
            if (g.press_state == 2 && on) {
                if (g.drawing_mode) {
                    if (primary) {
                        add_pending_point(cx, cy);
                        used = 1;
                    }
                } else {
                    const int16 px = int16(g.half_size ? cx * 2 : cx), py = int16(g.half_size ? cy * 2 : cy);
                    const world_point2d point = overhead_map_world_from_click(px, py);
                    const bool option = test_input_action_bit(action, _function_option_modifier);
                    // Marking needs the moment of pressing, either secondary, or primary with the
                    // option modifier. Moving the camera below reacts to the held button, so
                    // dragging keeps moving it.
                    if ((test_input_action_bit(action, _function_primary_button_pressed) && option) ||
                        test_input_action_bit(action, _function_secondary_button_pressed)) {
                        g.point_marked = 1;
                        g.marked_point = point;
                    } else if (primary && !option && get_camera_mode_flags() == 0) {
                        observer_location location = {};
                        // Read first so that the current facing is kept; just x and y are replaced
                        // by the clicked point.
                        get_observer_location(&location);
                        location.x = point.x;
                        location.y = point.y;
                        move_observer_to_point(&location);
                        used = 1;
                    }
                }
            }
        }
        ++g.animation_step;
    }
    if (g.state == _overhead_map_opening && g.animation_step >= overhead_map_animation_steps)
        g.state = _overhead_map_open;
    else if (g.state == _overhead_map_closing && g.animation_step >= overhead_map_animation_steps)
        g.state = _overhead_map_closed;
    return used;
}

void cycle_overhead_map_mode()
{
    if (!globals || !globals->built || find_tag(four_cc("stli"), four_cc("inom")) == uint32(NONE))
        return;
    // Flips between 0, plain, and 1, by team. The image itself changes at the next redraw. String
    // 0 of the list is the title, string 1 names the plain image and string 2 the team image.
    globals->requested_image = int16(1 - globals->requested_image);
    const int16 list = load_string_list(four_cc("inom"));
    if (list == NONE)
        return;
    const char *title = get_string_from_list(list, 0);
    const char *text = get_string_from_list(list, int16(globals->requested_image + 1));
    hooks.display_caption(title ? title : "", text ? text : "", 15);
}

// Switching either way empties the pending points and redraws at once, so that the border appears
// or goes. Switching on also sends flag 1 without points, which makes the receivers call the map
// button hook.
void set_overhead_map_drawing_mode(int16 on)
{
    if (!globals)
        return;
    globals->drawing_mode = on ? 1 : 0;
    globals->pending_count = 0;
    if (globals->built)
        redraw_overhead_map_image();
    if (on)
        send_overhead_map_drawing_points(false, 1);
}

int16 get_overhead_map_drawing_mode() { return globals && globals->drawing_mode ? 1 : 0; }

void clear_overhead_map_drawing(bool tell_teammates)
{
    if (!globals)
        return;
    // Both stores are emptied before the redraw, since it would otherwise send the pending points
    // and draw them again.
    globals->drawing_count = 0;
    globals->pending_count = 0;
    if (globals->built)
        redraw_overhead_map_image();
    if (tell_teammates)
        send_overhead_map_drawing_points(false, 2);
}

void add_overhead_map_drawing_points(int16, int16 count, const int16 *points)
{
    if (!globals)
        return;
    overhead_map_point unpacked[maximum_drawing_points];
    // Limits the count to the local array, whatever the caller passes; a negative count becomes 0.
    count = pin(count, int16(0), maximum_drawing_points);
    // A point is packed with x in the high byte and y in the low one: 0x1234 unpacks to (18, 52).
    for (int16 i = 0; i < count; ++i)
        unpacked[i] = {uint8(uint16(points[i]) >> 8), uint8(points[i])};
    append_drawing_points(unpacked, count);
}

void receive_overhead_map_drawing(int16 player, uint16 flags, int16 count, const int16 *points)
{
    if (!globals)
        return;
    // Points are stored before the flags are obeyed, so a clear flag also removes points that came
    // in the same message. The clear is done with false, as otherwise each receiver would send it
    // on again.
    add_overhead_map_drawing_points(player, count, points);
    if (flags & 0x1)
        hooks.set_overhead_map_button(1);
    if (flags & 0x2)
        clear_overhead_map_drawing(false);
}

void send_overhead_map_drawing_points(bool end_of_stroke, uint16 flags)
{
    if (!globals)
        return;
    overhead_map_globals &g = *globals;
    if (g.pending_count == 0 && flags == 0)
        return;
    const int16 real = g.pending_count;
    // (0,0) marks the end of a run. draw_overhead_map_polyline skips segments that touch it, so
    // separate strokes are not joined.
    if (real > 0)
        g.pending[g.pending_count++] = {0, 0};
    send_drawing_command(flags, g.pending_count, &g.pending[0].x);
    // The sender's own drawing gets the same points as the message, marker included.
    append_drawing_points(g.pending, g.pending_count);
    if (end_of_stroke || real == 0) {
        g.pending_count = 0;
    } else {
        // While the stroke goes on, its last real point opens the next batch. After sending A, B,
        // C and the marker, C remains pending, so the next segment starts at C and the line has no
        // gap.
        g.pending[0] = g.pending[real - 1];
        g.pending_count = 1;
    }
}

// Subtracts in reverse, so higher ranks come first: allied, neutral, enemy, and own last. As dots
// are painted in that order, the player's own units end up on top in the plain image.
int32 compare_overhead_map_dots(const void *a, const void *b)
{
    auto rank = [](int16 slot) -> int32 {
        switch (slot) {
        case _overhead_map_own_slot: return 0;
        case _overhead_map_enemy_slot: return 1;
        case _overhead_map_neutral_slot: return 2;
        case _overhead_map_allied_slot: return 3;
        default: return 4;
        }
    };
    return rank(static_cast<const overhead_map_dot *>(b)->slot) - rank(static_cast<const overhead_map_dot *>(a)->slot);
}

// World to map bitmap pixels, with x mirrored and the window offset removed. The products are
// 64-bit, and the result is held to 16 bits, so far-off points stay off the map instead of
// wrapping back onto it. The record must exist and hold a prepared picture.
point2d overhead_map_point_from_world(const world_point2d &p)
{
    const overhead_map_globals &g = *globals;
    const int64 w = int64(g.map_width) * 512, h = int64(g.map_height) * 512;
    const int64 x = g.picture_width - (int64(p.x) * (g.picture_width - 1)) / w - g.window_left;
    const int64 y = (int64(p.y) * (g.picture_height - 1)) / h - g.window_top;
    return {int16(pin(x, int64(-32768), int64(32767))), int16(pin(y, int64(-32768), int64(32767)))};
}

// The way back for clicks, taking map bitmap pixels, not halved ones. The extra 1 keeps x below
// the map's width: on a 128-cell map with a 128-pixel picture, column 0 gives 65535 and column 127
// gives 511.
world_point2d overhead_map_world_from_click(int16 cx, int16 cy)
{
    const overhead_map_globals &g = *globals;
    const int64 w = int64(g.map_width) * 512, h = int64(g.map_height) * 512;
    const int64 pw = max_of(int32(g.picture_width), 1), ph = max_of(int32(g.picture_height), 1);
    return {int32(w - ((w * (cx + g.window_left)) / pw + 1)), int32((h * (cy + g.window_top)) / ph)};
}

void draw_overhead_map_polyline(int16 count, const overhead_map_point *points)
{
    if (!globals->map_bitmap)
        return;
    const uint8 colour = slot_index(_overhead_map_drawing_slot);
    for (int16 i = 0; i + 1 < count; ++i) {
        const overhead_map_point &a = points[i], &b = points[i + 1];
        if ((a.x == 0 && a.y == 0) || (b.x == 0 && b.y == 0))
            continue;
        draw_line_in_map(a.x, a.y, b.x, b.y, colour);
    }
}

// Repaints the bitmap from the bottom up: terrain, units, flags, then the drawing on top. It runs
// at intervals and on mode changes, not for each frame.
void redraw_overhead_map_image()
{
    if (!globals || !globals->built)
        return;
    overhead_map_globals &g = *globals;
    if (!g.built)
        return;
    // Pending points are sent first, which copies them into the stored drawing. The terrain pass
    // wipes the segments painted directly, and the polyline pass below restores them from that
    // store.
    send_overhead_map_drawing_points(false, 0);
    // The image has to be switched before anything is painted, because terrain and dots both use
    // its remap and slots.
    if (g.requested_image != g.current_image) {
        g.current_image = g.requested_image;
        select_overhead_map_image();
    }
    draw_overhead_map_terrain();
    draw_overhead_map_units();
    draw_overhead_map_flags();
    draw_overhead_map_polyline(g.drawing_count, g.drawing);
    const uint32 now = real_time();
    // The counter advances after more than 15 ticks of real time, so the flags also blink while
    // the game time stands still.
    if (now - g.last_blink_time > 15) {
        ++g.blink_counter;
        g.last_blink_time = now;
    }
    g.last_redraw_time = uint32(get_game_data()->game_time);
    g.map_bitmap->flags |= _bitmap_changed;
}

void draw_overhead_map(view_data *view)
{
    if (!globals)
        return;
    overhead_map_globals &g = *globals;
    if (!g.built || g.state == _overhead_map_closed || !g.map_bitmap || !g.current_shading_table ||
        !view->destination)
        return;
    const uint32 now = real_time(), game_time = uint32(get_game_data()->game_time);
    // Either clock can trigger the repaint, so the map keeps up with the game and still blinks
    // when the game time does not advance. The unsigned differences stay right when a counter
    // wraps.
    if (g.last_blink_time == 0 || game_time - g.last_redraw_time > 15 || now - g.last_blink_time > 15)
        redraw_overhead_map_image();

    bitmap_data *destination = view->destination;
    g.half_size = (destination->flags & _bitmap_half_size) ? 1 : 0;
    const int16 width = halve(g.map_bitmap->width), height = halve(g.map_bitmap->height);
    // Placed in the top right corner with a margin of 5, shifted by the centring offsets. On a
    // destination 640 wide, a 128-pixel map without a shift starts at 640 - 128 - 5 = 507.
    const int16 x = int16(destination->width - width + halve(g.centring_x) - 5), y = int16(halve(g.centring_y) + 5);
    g.screen_rect = {y, x, int16(y + height), int16(x + width)};

    const int32 s = g.animation_step;
    // Fade amounts for step 0 to 15: a climbs from 0 to 49151, b from 0 to 65535. Opening takes
    // the picture from 65535 to 16384 and the lines from 65535 to 0, which are the values used
    // when open, so there is no jump at the end. Closing runs the other way.
    const uint16 a = uint16((s * 49151 / 15) % 65536), b = uint16((s * 4369) % 65536);
    uint16 picture_translucency = 16384, line_translucency = 0;
    if (g.state == _overhead_map_opening)
        picture_translucency = uint16(65535 - a), line_translucency = uint16(65535 - b);
    else if (g.state == _overhead_map_closing)
        picture_translucency = uint16(a + 16384), line_translucency = b;
    const transparency_table table = get_transparency_table(0);
    draw_bitmap(destination, point2d{x, y}, g.map_bitmap, nullptr, g.current_shading_table, picture_translucency,
                table);

    // The camera's arrow and view trapezoid, in map pixels held to the map.
    auto to_screen = [&](const world_point2d &p) {
        const point2d m = overhead_map_point_from_world(p);
        return point2d{int16(x + pin(halve(m.x), int16(0), width)), int16(y + pin(halve(m.y), int16(0), height))};
    };
    observer_location camera = {};
    get_observer_location(&camera);
    const world_point2d c = {camera.x, camera.y};
    // The shaft is 7680 units long, 15 cells of 512. Sines and cosines are scaled by 16384, which
    // the division removes.
    const world_point2d tip = {int32(c.x + angle_cosine(camera.facing) * 7680 / 16384),
                               int32(c.y + angle_sine(camera.facing) * 7680 / 16384)};
    const rgb_color colour = slot_colours[_overhead_map_camera_slot];
    const screen_rectangle &clip = g.screen_rect;
    draw_line(destination, &colour, line_translucency, table, &clip, to_screen(c), to_screen(tip));
    if (get_screen_state()->option_flags & 0x1)
        for (const int32 turn : {-27307, 27307}) {
            const angle f = angle(camera.facing + turn);
            const world_point2d barb = {int32(tip.x + angle_cosine(f) * 2560 / 16384),
                                        int32(tip.y + angle_sine(f) * 2560 / 16384)};
            draw_line(destination, &colour, line_translucency, table, &clip, to_screen(tip), to_screen(barb));
        }
    world_point2d corners[4];
    calculate_view_trapezoid(&c, camera.facing, corners);
    for (int k = 0; k < 4; ++k)
        draw_line(destination, &colour, line_translucency, table, &clip, to_screen(corners[k]),
                  to_screen(corners[(k + 1) % 4]));
}

// Computes four ground points ahead of the camera, in order around the outline so that the caller
// can join neighbours. The far edge lies 30 cells ahead and is 30 wide, the near edge 6 ahead and
// 14 wide. At facing 0 the first corner is the point plus (15360, -7680). The figure is fixed and
// does not follow the zoom.
void calculate_view_trapezoid(const world_point2d *p, angle facing, world_point2d corners[4])
{
    const int64 dx = angle_cosine(facing), dy = angle_sine(facing);
    // A quarter turn from the facing gives the sideways direction for the across distances.
    const int64 ex = angle_cosine(facing + 16384), ey = angle_sine(facing + 16384);
    const int64 along[4] = {15360, 15360, 3072, 3072};
    const int64 across[4] = {-7680, 7680, 3584, -3584};
    for (int k = 0; k < 4; ++k) {
        // Wrapping sums: a point far off the map must not overflow.
        corners[k].x = int32(uint32(p->x) + uint32((along[k] * dx + across[k] * ex) >> 14));
        corners[k].y = int32(uint32(p->y) + uint32((along[k] * dy + across[k] * ey) >> 14));
    }
}

} // namespace vask
