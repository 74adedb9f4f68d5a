// The game description and the two game lists. Game entries come from other
// machines and the online service: every field is read through its offset, strings
// end inside their fields, and numbers index only what exists.
#include "interface/game_list_controls.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/byte_swapping.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "interface/entry_point_cache.h"
#include "interface/interface.h"
#include "interface/picture_controls.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace vask {

namespace {

constexpr tag game_strings = four_cc("ingo");
constexpr tag scoring_names = four_cc("innn");
constexpr tag difficulty_names = four_cc("indl");
constexpr tag fallback_picture = four_cc("insr");
constexpr tag game_icons = four_cc("negi");
constexpr int32 mesh_picture_collection_offset = 148;
constexpr int32 mesh_number_offset = 84;   // the low word of the 32-bit field, at 86 in the stored header
constexpr int16 no_scoring_line = 13;
constexpr int16 hidden_difficulty = 2;
// The description's text keeps this far from the item's edges, and the map's picture
// this far below the text.
constexpr int16 description_inset = 15;
constexpr int16 description_gap = 4;
constexpr int32 ticks_per_minute = 1800;
constexpr int32 ticks_per_second = 30;

enum game_option : uint32 {
    _option_count = 2,
    _option_second_time = 16,
    _option_32 = 32,
    _option_no_details = 128,
    _option_8192 = 8192,
    _option_16384 = 16384,
    _option_65536 = 65536,
    _option_bit_20 = 1048576,
};

struct description_record {
    game_entry entry;
    int16 collection;
    int16 text_apart;   // nonzero: the text keeps clear of the picture in an item too small for both
    int16 header_number;
    int16 plugin_index;
};

struct description_module_state {
    int16 fallback = int16(NONE);
    bool plugin_loaded = false;
};
description_module_state description_state;

struct game_list_state {
    round_trip_slot slots[game_list_slot_count]{};
    bool pinging = false;
    uint32 last_countdown = 0;
    uint32 last_sort = 0;
    bool rows_changed = false;
    uint32 online_last_countdown = 0;
    uint32 online_last_refresh = 0;
};
game_list_state lists;

const char *game_string(int16 n)
{
    const int16 list = load_string_list(game_strings);
    const char *s = list != NONE ? get_string_from_list(list, n) : nullptr;
    return s ? s : "";
}

const char *list_string(tag list_tag, int16 n)
{
    if (n < 0)
        return "";
    const int16 list = load_string_list(list_tag);
    const char *s = list != NONE ? get_string_from_list(list, n) : nullptr;
    return s ? s : "";
}

void copy_field(char *out, const uint8 *in, size_t size)
{
    std::memcpy(out, in, size);
    out[size - 1] = 0;
}

char *fill(char *buffer, size_t size, int16 string, std::initializer_list<const char *> values)
{
    return format_with_values(buffer, size, game_string(string), values.begin(), int32(values.size()));
}

void append(char *text, size_t size, const char *piece)
{
    const size_t used = strnlen(text, size);
    if (used + 1 >= size)
        return;
    const size_t n = strnlen(piece, size - used - 1);
    std::memcpy(text + used, piece, n);
    text[used + n] = 0;
}

// ---- Round-trip slots.

round_trip_slot *find_slot(uint32 host)
{
    for (round_trip_slot &slot : lists.slots)
        if (slot.in_use && slot.host == host)
            return &slot;
    return nullptr;
}

void give_slot(uint32 host)
{
    if (find_slot(host))
        return;
    for (round_trip_slot &slot : lists.slots) {
        if (!slot.in_use) {
            slot = round_trip_slot{};
            slot.in_use = 1;
            slot.host = host;
            return;
        }
    }
}

void free_slot(uint32 host)
{
    if (round_trip_slot *slot = find_slot(host))
        *slot = round_trip_slot{};
}

void clear_slots()
{
    for (round_trip_slot &slot : lists.slots)
        slot = round_trip_slot{};
}

void ping_reply(uint32 host, uint32 microseconds)
{
    if (round_trip_slot *slot = find_slot(host)) {
        slot->sum += microseconds;
        ++slot->replies;
    }
}

// ---- Rows.

bool read_entry_row(dialog *d, int16 item, int16 row, game_entry *out)
{
    int16 size = int16(sizeof *out);
    get_list_row_data(d, item, row, out, &size);
    return size == int16(sizeof *out);
}

int16 find_game_row(dialog *d, int16 item, uint32 host)
{
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        game_entry entry;
        if (read_entry_row(d, item, row, &entry) && read_big_endian<uint32>(entry.bytes + _game_entry_host) == host)
            return row;
    }
    return int16(NONE);
}

void add_game(dialog *d, int16 item, const void *entry)
{
    if (!entry)
        return;
    game_entry row;
    std::memcpy(&row, entry, sizeof row);
    add_list_row(d, item, &row, int16(sizeof row), get_list_row_height(d, item),
                 game_entry_selectable(&row) ? 1 : 0);
    give_slot(read_big_endian<uint32>(row.bytes + _game_entry_host));
}

void update_game(dialog *d, int16 item, const void *entry)
{
    if (!entry)
        return;
    game_entry row;
    std::memcpy(&row, entry, sizeof row);
    const int16 found = find_game_row(d, item, read_big_endian<uint32>(row.bytes + _game_entry_host));
    game_entry old;
    if (found == NONE || !read_entry_row(d, item, found, &old))
        return;
    set_game_entry_round_trip(&row, game_entry_round_trip(&old));
    set_list_row_data(d, item, found, &row);
    set_list_row_selectable(d, item, found, game_entry_selectable(&row) ? 1 : 0);
    sort_list(d, item);
}

void remove_game(dialog *d, int16 item, uint32 host)
{
    free_slot(host);
    const int16 found = find_game_row(d, item, host);
    if (found != NONE)
        delete_list_row(d, item, found);
}

void select_game(dialog *d, int16 item, uint32 host)
{
    const int16 found = find_game_row(d, item, host);
    if (found != NONE)
        select_list_row(d, item, found);
}

int32 get_selected_game(dialog *d, int16 item, void *entry)
{
    const int16 selected = get_selected_list_row(d, item);
    game_entry row;
    if (selected == NONE || !read_entry_row(d, item, selected, &row))
        return 0;
    if (entry)
        std::memcpy(entry, &row, sizeof row);
    return 1;
}

void clear_games(dialog *d, int16 item)
{
    delete_all_list_rows(d, item);
    clear_slots();
}

// Round trips: pings to each row's host, and the mean of its replies shown.
void round_trip_pass(dialog *d, int16 item, uint32 now, bool online)
{
    get_game_list_hooks().deliver_ping_replies(ping_reply);
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        game_entry entry;
        if (!read_entry_row(d, item, row, &entry))
            continue;
        round_trip_slot *slot = find_slot(read_big_endian<uint32>(entry.bytes + _game_entry_host));
        if (!slot)
            continue;
        if (slot->pings_sent < game_list_ping_limit && now - slot->last_ping > game_list_ping_interval) {
            get_game_list_hooks().send_ping(slot->host, slot->pings_sent);
            ++slot->pings_sent;
            slot->last_ping = now;
        }
        // Every reply counts, one that adds nothing to the sum too (a reply within the
        // clock's tick): the row shows the mean of all of them.
        if (slot->replies > 0) {
            slot->sum_shown = slot->sum;
            const int32 shown = game_list_round_trip_of_replies(slot->sum, slot->replies);
            if (shown == game_entry_round_trip(&entry))
                continue;
            set_game_entry_round_trip(&entry, shown);
            set_list_row_data(d, item, row, &entry);
            if (!online)
                lists.rows_changed = true;
            else if (game_entry_selectable(&entry))
                sort_list(d, item);
        }
    }
}

bool countdown_pass(dialog *d, int16 item)
{
    bool changed = false;
    const int16 count = count_list_rows(d, item);
    for (int16 row = 0; row < count; ++row) {
        game_entry entry;
        if (!read_entry_row(d, item, row, &entry) || !(game_entry_flags_of(&entry) & _game_under_way))
            continue;
        const int16 countdown = game_entry_countdown(&entry);
        if (countdown == -1 || countdown <= 0)
            continue;
        set_game_entry_countdown(&entry, int16(countdown - 1));
        set_list_row_data(d, item, row, &entry);
        changed = true;
    }
    return changed;
}

int32 compare_entries(const void *a, int16 size_a, const void *b, int16 size_b, bool by_round_trip, bool tie_break)
{
    if (size_a != int16(sizeof(game_entry)) || size_b != int16(sizeof(game_entry)))
        return int32(size_a) - int32(size_b);
    const game_entry *ea = static_cast<const game_entry *>(a);
    const game_entry *eb = static_cast<const game_entry *>(b);
    const int16 ca = game_entry_row_class(ea), cb = game_entry_row_class(eb);
    if (ca != cb)
        return ca - cb;
    if (ca == 2 || ca == 4) {
        const int32 da = game_entry_countdown(ea), db = game_entry_countdown(eb);
        if (da != db)
            return da < db ? -1 : 1;
    } else if (by_round_trip) {
        const int32 ra = game_entry_round_trip(ea), rb = game_entry_round_trip(eb);
        if (rb == 0 && ra != 0)
            return -1;
        if (ra == 0 && rb != 0)
            return 1;
        if (ra != rb)
            return ra < rb ? -1 : 1;
    }
    if (tie_break) {
        const uint32 ta = read_big_endian<uint32>(ea->bytes + _game_entry_tie_break);
        const uint32 tb = read_big_endian<uint32>(eb->bytes + _game_entry_tie_break);
        if (ta != tb)
            return ta < tb ? -1 : 1;
    }
    // Rows still equal keep one order through every re-sort, by name and then by host:
    // the sort does not keep equal rows in place, and every game found on the local
    // network has the same tie-break word, so they changed places at each re-sort and
    // a click meant for one game chose the one that had moved under the pointer.
    const int names = std::strncmp(reinterpret_cast<const char *>(ea->bytes + _game_entry_name),
                                   reinterpret_cast<const char *>(eb->bytes + _game_entry_name),
                                   size_t(_game_entry_map_name - _game_entry_name));
    if (names != 0)
        return names < 0 ? -1 : 1;
    const uint32 ha = read_big_endian<uint32>(ea->bytes + _game_entry_host);
    const uint32 hb = read_big_endian<uint32>(eb->bytes + _game_entry_host);
    if (ha != hb)
        return ha < hb ? -1 : 1;
    return 0;
}

void draw_game_row(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                   const void *data, int16 size, int16 row_flags, bool online)
{
    if (size != int16(sizeof(game_entry)))
        return;
    const game_entry *entry = static_cast<const game_entry *>(data);
    game_entry_fields f;
    read_game_entry_fields(entry, &f);
    const int16 art = load_interface_art(game_icons);
    const int16 font = get_interface_font(_interface_font_general);
    const bool selected = row_flags & _row_selected;
    const uint16 dimming = (row_flags & _row_selectable) ? 0 : 32768;
    if (selected) {
        screen_rectangle r = *row_rect;
        // From the row's top left corner: keyed at its centre the band fell half a row
        // to the right of and below the row.
        draw_shape(port, art, 1, 0, 0, &r, clip, nullptr, 0, 0, _shape_left | _shape_top, 0);
    }
    const int16 height = rectangle_height(row_rect);
    screen_rectangle icon{row_rect->top, row_rect->left, row_rect->bottom, int16(row_rect->left + height)};
    if (f.scoring >= 0 && art != NONE && f.scoring < get_sequence_frame_count(art, 0, _count_all_frames)) {
        // Centred in its square and kept inside it: keyed at its centre the icon fell
        // half a row to the right of and below the square, over the text and past the
        // row's foot.
        screen_rectangle r = icon, inside = icon;
        if (!clip || intersect_rectangles(clip, &icon, &inside))
            draw_shape(port, art, 0, 0, f.scoring, &r, &inside, nullptr, dimming, 0, 0, 0);
    }
    if (!online) {
        const int16 version = get_game_list_hooks().get_game_entry_version(entry);
        if (version < get_game_list_hooks().get_local_game_version() && !(f.flags & _game_class_four)) {
            char mark[16];
            std::snprintf(mark, sizeof mark, "v1.%d", int(version));
            rgb_color color;
            get_dialog_palette_color(&color, 3);
            screen_rectangle r = icon;
            offset_rectangle(&r, 3, -4);
            draw_text(port, nullptr, &r, clip, font, 0, &color, mark, 104, 0);
        }
    }
    rgb_color color;
    get_dialog_palette_color(&color, (f.flags & _game_class_four) ? 5 : selected ? 7 : 3);
    screen_rectangle text_rect = *row_rect;
    text_rect.left = int16(icon.right + 4);
    if (f.parameters_word != 0) {
        char status[128];
        game_list_status_text(&f, online, status, sizeof status);
        draw_text(port, nullptr, &text_rect, clip, font, _style_plain, &color, status,
                  uint16(selected ? _text_right : _text_right | _text_shadow), dimming);
    }
    const uint16 line_flags = uint16(selected ? 64 : 96);
    point2d pen{2, 2};
    char piece[256];
    fill(piece, sizeof piece, 2, {f.name});
    append(piece, sizeof piece, "\r");
    draw_continued_text(port, &pen, &text_rect, clip, font, 1, &color, piece, line_flags, dimming);
    if (f.scoring != no_scoring_line) {
        fill(piece, sizeof piece, 3, {list_string(scoring_names, f.scoring)});
        append(piece, sizeof piece, game_string(4));
        draw_continued_text(port, &pen, &text_rect, clip, font, _style_plain, &color, piece, line_flags, dimming);
    }
    char map_name[entry_point_name_size];
    game_entry_map_name(&f, map_name, sizeof map_name);
    fill(piece, sizeof piece, 2, {map_name});
    append(piece, sizeof piece, "\r");
    draw_continued_text(port, &pen, &text_rect, clip, font, 0, &color, piece, line_flags, dimming);
    char details[256];
    game_list_details_text(&f, online, details, sizeof details);
    draw_continued_text(port, &pen, &text_rect, clip, font, _style_plain, &color, details, line_flags, dimming);
}

description_record *get_description(dialog *d, int16 item)
{
    dialog_item *i = get_dialog_item(d, item);
    return i && i->procedure == game_description_control_proc ? static_cast<description_record *>(i->private_data)
                                                              : nullptr;
}

void draw_description(bitmap_data *port, dialog *d, int16 item, description_record *record)
{
    if (record->plugin_index != NONE && !description_state.plugin_loaded) {
        load_plugin(record->plugin_index);
        description_state.plugin_loaded = true;
    }
    screen_rectangle r;
    get_dialog_item_rect(d, item, &r);
    const bool own = record->collection != NONE && get_shape_bitmap(record->collection, 1, 0, 0, nullptr, nullptr);
    const bool fallback = !own && description_state.fallback != NONE &&
                          get_shape_bitmap(description_state.fallback, 1, 0, 0, nullptr, nullptr);
    if (!own && !fallback) {
        const rgb_color black{0, 0, 0, 0};
        draw_rectangle(port, &black, &r, nullptr, 32768, get_transparency_table(0));
    }
    game_entry_fields f;
    read_game_entry_fields(&record->entry, &f);
    screen_rectangle text_rect = r;
    inset_rectangle(&text_rect, description_inset, description_inset);
    const int16 font = get_interface_font(_interface_font_general);
    const rgb_color white{65535, 65535, 65535, 0};
    // The text's pieces, each where the last ended; answers where the text ends.
    const auto draw_pieces = [&](const screen_rectangle *clip) {
        point2d pen{0, 0};
        char piece[512];
        fill(piece, sizeof piece, 2, {f.name});
        append(piece, sizeof piece, "\r");
        draw_continued_text(port, &pen, &text_rect, clip, font, 1, &white, piece, _text_shadow, 0);
        if (f.scoring != no_scoring_line) {
            fill(piece, sizeof piece, 3, {list_string(scoring_names, f.scoring)});
            append(piece, sizeof piece, "\r");
            draw_continued_text(port, &pen, &text_rect, clip, font, _style_plain, &white, piece, _text_shadow, 0);
        }
        char map_name[entry_point_name_size];
        game_entry_map_name(&f, map_name, sizeof map_name);
        fill(piece, sizeof piece, 2, {map_name});
        append(piece, sizeof piece, "\r\r");
        draw_continued_text(port, &pen, &text_rect, clip, font, 0, &white, piece, _text_shadow, 0);
        if (!(f.options & _option_no_details)) {
            char details[1024];
            // "Ready to start" only when the game can start (the host's Start is enabled),
            // with the players ready; else "Waiting for players".
            game_list_hooks &hooks = get_game_list_hooks();
            game_description_details(&f, hooks.network_game_can_start(), hooks.ready_player_count(), details,
                                     sizeof details);
            draw_continued_text(port, &pen, &text_rect, clip, font, _style_plain, &white, details,
                                _text_shadow | _text_wrap, 0);
        }
        return int16(text_rect.top + pen.y + get_font_line_height(font));
    };
    // The map's picture stands whole at the foot of the item, below the text, when the
    // item holds both apart: white text over a bright picture cannot be read. An item
    // too small for that keeps the picture across its middle behind the text, unless its
    // dialog keeps the text apart (the parameters dialog): then the picture shows its
    // middle in the room the text leaves below it, cut to that room, or not at all.
    if (own || fallback) {
        const int16 collection = own ? record->collection : description_state.fallback;
        const screen_rectangle nowhere = {r.top, r.left, r.top, r.left};
        const bitmap_data *bitmap = get_shape_bitmap(collection, 1, 0, 0, nullptr, nullptr);
        const int16 text_end = draw_pieces(&nowhere);
        const bool room_below = text_end + description_gap + bitmap->height + description_inset <= r.bottom;
        screen_rectangle picture = r;
        if (room_below || !record->text_apart) {
            draw_shape(port, collection, 1, 0, 0, &picture, &r, nullptr, 0, 0, room_below ? _shape_bottom : 0,
                       room_below ? description_inset : 0);
        } else {
            picture.top = max_of(r.top, int16(text_end + description_gap));
            picture.bottom = int16(r.bottom - description_inset);
            screen_rectangle room;
            if (picture.top < picture.bottom && intersect_rectangles(&picture, &r, &room)) {
                screen_rectangle placed = picture;
                draw_shape(port, collection, 1, 0, 0, &placed, &room, nullptr, 0, 0, 0, 0);
            }
        }
    }
    draw_pieces(&r);
}

} // namespace

// ---- Entries.

void read_game_entry_fields(const game_entry *entry, game_entry_fields *out)
{
    const uint8 *b = entry->bytes;
    copy_field(out->name, b + _game_entry_name, sizeof out->name);
    copy_field(out->map_name, b + _game_entry_map_name, sizeof out->map_name);
    out->parameters_word = read_big_endian<int16>(b + _game_entry_parameters);
    out->scoring = read_big_endian<int16>(b + _game_entry_scoring);
    out->options = read_big_endian<uint32>(b + _game_entry_options);
    out->time_limit = read_big_endian<int32>(b + _game_entry_time_limit);
    out->map_tag = read_big_endian<tag>(b + _game_entry_map_tag);
    out->difficulty = read_big_endian<int16>(b + _game_entry_difficulty);
    out->player_limit = read_big_endian<int16>(b + _game_entry_player_limit);
    out->count = read_big_endian<int16>(b + _game_entry_count);
    out->second_time = read_big_endian<int32>(b + _game_entry_second_time);
    out->room = read_big_endian<int16>(b + _game_entry_room);
    out->plugin_flag = read_big_endian<int16>(b + _game_entry_plugin_flag);
    out->host = read_big_endian<uint32>(b + _game_entry_host);
    out->round_trip = read_big_endian<int32>(b + _game_entry_round_trip);
    out->flags = read_big_endian<uint16>(b + _game_entry_flags);
    out->tie_break = read_big_endian<uint32>(b + _game_entry_tie_break);
    out->player_count = int8(b[_game_entry_player_count]);
    out->countdown = read_big_endian<int16>(b + _game_entry_countdown);
}

int32 game_entry_round_trip(const game_entry *entry)
{
    const int32 r = read_big_endian<int32>(entry->bytes + _game_entry_round_trip);
    return r == 2147483647 ? 0 : r;
}

void set_game_entry_round_trip(game_entry *entry, int32 round_trip)
{
    write_big_endian<int32>(entry->bytes + _game_entry_round_trip, round_trip);
}

int16 game_entry_countdown(const game_entry *entry)
{
    return read_big_endian<int16>(entry->bytes + _game_entry_countdown);
}

void set_game_entry_countdown(game_entry *entry, int16 countdown)
{
    write_big_endian<int16>(entry->bytes + _game_entry_countdown, countdown);
}

uint16 game_entry_flags_of(const game_entry *entry) { return read_big_endian<uint16>(entry->bytes + _game_entry_flags); }

int16 game_entry_row_class(const game_entry *entry)
{
    const uint16 flags = game_entry_flags_of(entry);
    if ((flags & _game_class_four) && (flags & _game_under_way))
        return 4;
    if (flags & _game_class_four)
        return 3;
    if (flags & _game_under_way)
        return 2;
    if (flags & _game_class_sixteen)
        return 1;
    return 0;
}

bool game_entry_selectable(const game_entry *entry)
{
    return !(game_entry_flags_of(entry) & (_game_under_way | _game_class_four | _game_class_sixteen));
}

void game_entry_map_name(const game_entry_fields *fields, char *text, size_t size)
{
    if (size == 0)
        return;
    if (!get_entry_point_name(fields->map_tag, text, int32(min_of<size_t>(size, 32767))))
        std::snprintf(text, size, "%s", fields->map_name);
}

int32 game_entry_shown_limit(const game_entry_fields *f)
{
    const int32 limit = (f->flags & _game_class_sixteen) ? f->player_count : f->player_limit;
    return limit > f->player_count ? limit : f->player_count;
}

char *format_with_values(char *buffer, size_t size, const char *format, const char *const *values, int32 count)
{
    if (size == 0)
        return buffer;
    size_t length = 0;
    int32 next = 0;
    auto put = [&](char c) {
        if (length + 1 < size)
            buffer[length++] = c;
    };
    for (const char *p = format ? format : ""; *p; ++p) {
        if (p[0] != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        const char *q = p + 1;
        while (*q && std::strchr("-+ #0123456789.l", *q))
            ++q;
        if (*q && std::strchr("diufsxc", *q)) {
            const char *text = next < count && values[next] ? values[next] : "";
            ++next;
            for (; *text; ++text)
                put(*text);
            p = q;
        } else {
            put(*p);
        }
    }
    buffer[length] = 0;
    return buffer;
}

int32 game_list_round_trip_of_replies(uint32 microseconds, int16 replies)
{
    if (replies <= 0)
        return 0;
    const uint32 mean = microseconds / uint32(replies);
    if (mean < 1000)
        return round_trip_under_a_millisecond;
    return int32(min_of<uint32>((mean + 500) / 1000, 2147483646u));
}

void game_list_round_trip_text(int32 round_trip, bool pinging, char *text, size_t size)
{
    if (round_trip == round_trip_under_a_millisecond) {
        const char *values[] = {"<1"};
        format_with_values(text, size, game_string(0), values, 1);
        return;
    }
    if (round_trip <= 0 || round_trip == 2147483647) {
        std::snprintf(text, size, "%s", pinging ? "--" : "");
        return;
    }
    char value[32];
    if (round_trip > 999) {
        std::snprintf(value, sizeof value, "%.1f", double(round_trip) / 1000.0);
        const char *values[] = {value};
        format_with_values(text, size, game_string(1), values, 1);
    } else {
        std::snprintf(value, sizeof value, "%d", int(round_trip));
        const char *values[] = {value};
        format_with_values(text, size, game_string(0), values, 1);
    }
}

void game_list_countdown_text(int16 countdown, char *text, size_t size)
{
    if (countdown == -1) {
        std::snprintf(text, size, "%s", game_string(6));
        return;
    }
    char value[16];
    std::snprintf(value, sizeof value, "%d", int(countdown / 60));
    const char *values[] = {value};
    format_with_values(text, size, game_string(countdown <= 60 ? 18 : 17), values, 1);
}

const char *game_list_status_text(const game_entry_fields *f, bool online, char *text, size_t size)
{
    char timing[64] = "";
    if (f->flags & _game_under_way)
        game_list_countdown_text(f->countdown, timing, sizeof timing);
    else
        game_list_round_trip_text(f->round_trip, online || lists.pinging, timing, sizeof timing);
    if (online) {
        // A found game says whether its room is ranked (kind 1) or open.
        const bool ranked = get_game_list_hooks().get_room_kind(f->room) == 1;
        std::snprintf(text, size, "%s %s", game_string(ranked ? 34 : 35), timing);
    } else {
        std::snprintf(text, size, "%s", timing);
    }
    return text;
}

const char *game_list_details_text(const game_entry_fields *f, bool online, char *text, size_t size)
{
    if (size == 0)
        return text;
    text[0] = 0;
    char piece[256], players[16], limit[16], minutes[16];
    std::snprintf(players, sizeof players, "%d", int(f->player_count));
    std::snprintf(limit, sizeof limit, "%d", int(game_entry_shown_limit(f)));
    // Each piece after the first follows a separator.
    const auto add = [&](const char *what) {
        if (text[0])
            append(text, size, game_string(12));
        append(text, size, what);
    };
    if (f->flags & _game_has_password)
        add(game_string(13));
    // The players follow the password with a separator too ("Password, 2 of 8 players").
    if (f->player_count == game_entry_players_not_known) {
        // Nothing is said of players the entry does not count.
    } else if (f->flags & _game_under_way) {
        add(f->player_count < 2 ? game_string(16) : fill(piece, sizeof piece, 15, {players}));
    } else {
        add(fill(piece, sizeof piece, 14, {players, limit}));
    }
    if (!(f->options & _option_no_details)) {
        std::snprintf(minutes, sizeof minutes, "%d", int(f->time_limit / ticks_per_minute));
        add(fill(piece, sizeof piece, f->time_limit <= ticks_per_minute ? 7 : 8, {minutes}));
        if (f->options & _option_count)
            add(game_string(9));
    }
    if (!online && (f->options & _option_bit_20))
        add(game_string(11));
    return text;
}

game_list_hooks &get_game_list_hooks()
{
    static game_list_hooks hooks;
    return hooks;
}

// ---- The description.

const char *game_description_details(const game_entry_fields *f, bool can_start, int16 ready_players,
                                     char *text, size_t size)
{
    text[0] = 0;
    char piece[256], value[32];
    auto line = [&](int16 n, const char *v) {
        const char *values[] = {v};
        format_with_values(piece, sizeof piece, game_string(n), values, v ? 1 : 0);
        append(text, size, piece);
        append(text, size, "\r");
    };
    if (f->second_time > 0 && (f->options & _option_second_time))
        line(20, nullptr);
    if (f->options & _option_32)
        line(21, nullptr);
    if ((f->options & _option_count) && f->count == -1)
        line(22, nullptr);
    if (!(f->options & _option_8192))
        line(23, nullptr);
    if (f->options & _option_65536)
        line(24, nullptr);
    if (!(f->options & _option_16384))
        line(25, nullptr);
    if (f->options & _option_bit_20)
        line(26, nullptr);
    if ((f->options & _option_count) && f->count != -1) {
        std::snprintf(value, sizeof value, "%d", int(f->count));
        line(27, value);
    }
    std::snprintf(value, sizeof value, "%d", int(f->time_limit / ticks_per_minute));
    line(28, value);
    if (f->second_time >= ticks_per_minute) {
        std::snprintf(value, sizeof value, "%d", int(f->second_time / ticks_per_minute));
        line(29, value);
    } else if (f->second_time >= 1) {
        std::snprintf(value, sizeof value, "%d", int(f->second_time / ticks_per_second));
        line(30, value);
    }
    if (f->difficulty != hidden_difficulty)
        line(31, list_string(difficulty_names, f->difficulty));
    append(text, size, "\r");
    if (can_start) {
        std::snprintf(value, sizeof value, "%d", int(ready_players));
        const char *values[] = {value};
        append(text, size, format_with_values(piece, sizeof piece, game_string(32), values, 1));
    } else {
        append(text, size, game_string(33));
    }
    return text;
}

dialog_message_result game_description_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        description_record *record = static_cast<description_record *>(allocate_memory(sizeof(description_record)));
        if (record) {
            std::memset(record, 0, sizeof *record);
            record->collection = record->plugin_index = int16(NONE);
        }
        description_state.fallback = load_interface_art(fallback_picture);
        return dialog_message_result(record);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        if (description_state.plugin_loaded) {
            unload_plugin();
            description_state.plugin_loaded = false;
        }
        return 0;
    case _item_draw:
        if (description_record *record = get_description(d, item_id))
            draw_description(static_cast<dialog_item_draw_parameters *>(parameters)->port, d, item_id, record);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void keep_game_description_text_apart(dialog *d, int16 item)
{
    if (description_record *record = get_description(d, item))
        record->text_apart = 1;
}

bool game_description_keeps_text_apart(dialog *d, int16 item)
{
    const description_record *record = get_description(d, item);
    return record && record->text_apart;
}

void set_game_description(dialog *d, int16 item, const void *entry, int16 plugin_index)
{
    description_record *record = get_description(d, item);
    if (!record || !entry)
        return;
    std::memcpy(&record->entry, entry, sizeof record->entry);
    write_big_endian<uint16>(record->entry.bytes + _game_entry_flags,
                             uint16(game_entry_flags_of(&record->entry) & ~_game_under_way));
    if (plugin_index == NONE && read_big_endian<int16>(record->entry.bytes + _game_entry_plugin_flag) != 0) {
        int16 indices[maximum_encoded_plugins];
        int16 count = 0;
        if (read_encoded_plugin_list(indices, &count, record->entry.bytes + _game_entry_plugin_list,
                                     encoded_plugin_list_size, nullptr) &&
            count > 0 && count <= maximum_encoded_plugins)
            plugin_index = indices[count - 1];
    }
    record->plugin_index = plugin_index;
    record->collection = int16(NONE);
    record->header_number = 0;
    if (plugin_index != NONE)
        load_plugin(plugin_index);
    mesh_header header;
    const tag map_tag = read_big_endian<tag>(record->entry.bytes + _game_entry_map_tag);
    if (map_tag != tag(NONE) && read_mesh_header(map_tag, &header)) {
        tag picture;
        std::memcpy(&picture, reinterpret_cast<const uint8 *>(&header) + mesh_picture_collection_offset, sizeof picture);
        if (picture != tag(NONE) && picture != 0)
            record->collection = load_interface_art(picture);
        int32 number;
        std::memcpy(&number, reinterpret_cast<const uint8 *>(&header) + mesh_number_offset, sizeof number);
        record->header_number = int16(number & 0xFFFF);
    }
    if (plugin_index != NONE)
        unload_plugin();
    redraw_dialog_item(d, item);
}

// ---- The game lists.

const round_trip_slot *get_round_trip_slots() { return lists.slots; }
bool game_list_pinging() { return lists.pinging; }

void reset_game_list_state()
{
    lists = game_list_state{};
    description_state.plugin_loaded = false;
}

dialog_message_result game_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        set_list_draw_proc(d, item_id, game_list_row_draw);
        const bitmap_data *frame = get_shape_bitmap(load_interface_art(game_icons), 1, 0, 0, nullptr, nullptr);
        set_list_row_height(d, item_id, frame ? frame->height : int16(40));
        set_list_compare_proc(d, item_id, compare_game_list_rows);
        set_list_margins(d, item_id, 2, 2);
        set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
        set_list_flags(d, item_id, _list_draws_track | _list_all_selectable | _list_quiet_data_changes, 1);
        return answer;
    }
    case _item_wants_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        return answer ? answer : 1;
    }
    case _item_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        game_list_idle_pass(d, item_id, machine_tick_count());
        return answer;
    }
    case _item_dispose:
        if (lists.pinging)
            get_game_list_hooks().close_ping_service();
        lists.pinging = false;
        return list_control_proc(message, d, item_id, parameters);
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

void game_list_idle_pass(dialog *d, int16 item, uint32 now)
{
    if (lists.pinging)
        round_trip_pass(d, item, now, false);
    if (now - lists.last_sort >= game_list_sort_interval) {
        lists.last_sort = now;
        if (lists.rows_changed) {
            sort_list(d, item);
            redraw_dialog_item(d, item);
            lists.rows_changed = false;
        }
    }
    if (now - lists.last_countdown >= game_list_countdown_interval) {
        lists.last_countdown = now;
        if (countdown_pass(d, item))
            lists.rows_changed = true;
    }
}

void start_game_list_pings()
{
    if (get_game_list_hooks().open_ping_service(ping_reply)) {
        clear_slots();
        lists.pinging = true;
    }
}

void game_list_add_game(dialog *d, int16 item, const void *entry) { add_game(d, item, entry); }
void game_list_update_game(dialog *d, int16 item, const void *entry) { update_game(d, item, entry); }
void game_list_remove_game(dialog *d, int16 item, uint32 host) { remove_game(d, item, host); }
void game_list_select_game(dialog *d, int16 item, uint32 host) { select_game(d, item, host); }
int32 game_list_get_selected_game(dialog *d, int16 item, void *entry) { return get_selected_game(d, item, entry); }
void game_list_clear(dialog *d, int16 item) { clear_games(d, item); }

int32 compare_game_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    return compare_entries(a, size_a, b, size_b, lists.pinging, true);
}

void game_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                        const void *data, int16 size, int16, int16 row_flags)
{
    draw_game_row(port, row_rect, clip, data, size, row_flags, false);
}

dialog_message_result online_game_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        set_list_draw_proc(d, item_id, online_game_list_row_draw);
        const bitmap_data *frame = get_shape_bitmap(load_interface_art(game_icons), 1, 0, 0, nullptr, nullptr);
        set_list_row_height(d, item_id, frame ? frame->height : int16(40));
        set_list_compare_proc(d, item_id, compare_online_game_list_rows);
        set_list_margins(d, item_id, 2, 2);
        set_list_flags(d, item_id, _list_focusable | _list_framed, 0);
        set_list_flags(d, item_id, _list_draws_track | _list_all_selectable, 1);
        const int16 filters[4] = {1, 1, 1, 1};
        get_game_list_hooks().set_game_search_query(-1, 5, 1, filters, "", "");
        return answer;
    }
    case _item_wants_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        return answer ? answer : 1;
    }
    case _item_idle: {
        const dialog_message_result answer = list_control_proc(message, d, item_id, parameters);
        online_game_list_idle_pass(d, item_id, machine_tick_count());
        return answer;
    }
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

void online_game_list_idle_pass(dialog *d, int16 item, uint32 now)
{
    round_trip_pass(d, item, now, true);
    if (now - lists.online_last_countdown >= game_list_countdown_interval) {
        lists.online_last_countdown = now;
        countdown_pass(d, item);
    }
    if (now - lists.online_last_refresh > online_game_list_refresh_interval) {
        get_game_list_hooks().send_game_search_query();
        lists.online_last_refresh = now;
    }
}

void online_game_list_add_game(dialog *d, int16 item, const void *entry) { add_game(d, item, entry); }
void online_game_list_update_game(dialog *d, int16 item, const void *entry) { update_game(d, item, entry); }
void online_game_list_remove_game(dialog *d, int16 item, uint32 host) { remove_game(d, item, host); }
void online_game_list_select_game(dialog *d, int16 item, uint32 host) { select_game(d, item, host); }
int32 online_game_list_get_selected_game(dialog *d, int16 item, void *entry)
{
    return get_selected_game(d, item, entry);
}
void online_game_list_clear(dialog *d, int16 item) { clear_games(d, item); }

int32 compare_online_game_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    return compare_entries(a, size_a, b, size_b, true, false);
}

void online_game_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                               const void *data, int16 size, int16, int16 row_flags)
{
    draw_game_row(port, row_rect, clip, data, size, row_flags, true);
}

} // namespace vask
