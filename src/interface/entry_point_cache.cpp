// The entry-point cache, the map lists and the map picture. The main menu builds the
// cache once per run; every map list is filled from it.
#include "interface/entry_point_cache.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/input_controller_linux.h"
#include "interface/picture_controls.h"
#include "shell/game_preferences.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

// The progress dialog's messages the build sends.
constexpr int16 progress_open_with_bar = 0, progress_close = 3, progress_set_value = 5, progress_draw = 7;
// Byte offset of the picture's collection tag in a mesh header. load_map_picture reads it through
// mesh_header_tag_at.
constexpr int32 mesh_picture_collection_offset = 148;

// The two arrays run in parallel: valid[i] says whether entries[i] was filled, for i from 0 to
// count - 1. initialized turns true only at the end of a build that succeeded. exit_registered
// outlives a dispose, so that a second build does not register with atexit again.
struct cache_state {
    int16 count = 0;
    entry_point_cache_entry *entries = nullptr;
    uint32 *valid = nullptr;
    bool initialized = false;
    bool exit_registered = false;
};
cache_state cache;

struct map_color {
    uint16 red, green, blue;
};
// Indexed by the hundreds of the map number less one, so maps 100 to 199 take the first colour and
// maps 600 to 699 the last.
constexpr map_color map_number_colors[6] = {
    {0x3d00, 0x4200, 0x9900}, {0x8800, 0x1100, 0xb300}, {0x8000, 0x4000, 0x5000},
    {0x4000, 0x8000, 0x4700}, {0x7700, 0x8000, 0x4000}, {0x8000, 0x5e00, 0x4000},
};

// Copies the bytes out, so the offset needs no alignment. The offset and the tag's size together
// must stay within the header.
tag mesh_header_tag_at(const mesh_header *header, int32 offset)
{
    tag value;
    std::memcpy(&value, reinterpret_cast<const uint8 *>(header) + offset, sizeof value);
    return value;
}

// The size goes in by address and is compared afterwards: a row counts as read only when it is
// exactly one entry long. The name is ended here, so callers may treat it as a C string. After
// false, out holds nothing to rely on.
bool read_row(dialog *d, int16 item, int16 row, entry_point_cache_entry *out)
{
    int16 size = int16(sizeof *out);
    get_list_row_data(d, item, row, out, &size);
    out->name[sizeof out->name - 1] = 0;
    return size == int16(sizeof *out);
}

bool selected_row(dialog *d, int16 item, entry_point_cache_entry *out)
{
    const int16 row = get_selected_list_row(d, item);
    return row != NONE && read_row(d, item, row, out);
}

} // namespace

entry_point_cache_hooks &get_entry_point_cache_hooks()
{
    static entry_point_cache_hooks hooks;
    return hooks;
}

// Stops at the first character that is not a digit or at size, so the text needs no ending zero:
// "103 Ford" gives 103, and " 103" gives 0 because of the leading space. With the clamp made after
// each digit, the next step reaches at most 327679, well inside int32.
int16 parse_map_number(const char *description, int32 size)
{
    int32 number = 0;
    for (int32 i = 0; i < size && description[i] >= '0' && description[i] <= '9'; ++i) {
        number = number * 10 + (description[i] - '0');
        // A long run of digits saturates rather than wrapping into another number.
        if (number > 32767)
            number = 32767;
    }
    return int16(number);
}

// Also clears up after a half-finished build: the build calls it first of all, and again when the
// flags cannot be allocated. Pointers that get_entry_point_cache_entry gave out end here.
void dispose_entry_point_cache()
{
    free_memory(cache.entries);
    free_memory(cache.valid);
    cache.entries = nullptr;
    cache.valid = nullptr;
    cache.count = 0;
    cache.initialized = false;
}

void forget_entry_point_cache() {}

bool entry_point_cache_initialized() { return cache.initialized; }
// Answers 0 until a build has finished, so the loops that run up to it do nothing on a missing
// cache.
int16 entry_point_cache_count() { return cache.initialized ? cache.count : int16(0); }

// The answer points into the cache's own array and lasts until the next build or dispose. valid
// may be null; it is written only when the index is in range.
const entry_point_cache_entry *get_entry_point_cache_entry(int16 index, bool *valid)
{
    if (!cache.initialized || index < 0 || index >= cache.count)
        return nullptr;
    if (valid)
        *valid = cache.valid[index] != 0;
    return &cache.entries[index];
}

namespace {

// The name of the last of the records that names the map (the last registered entry
// point of a tag wins), copied and ended within the size given.
bool copy_entry_point_name(const entry_point_info *records, int16 count, tag map_tag, char *text, int32 size)
{
    for (int16 i = int16(count - 1); i >= 0; --i) {
        if (records[i].mesh_subgroup_tag != map_tag)
            continue;
        // The stored name may fill its field without an ending zero, so the search for its end is
        // bounded. At most size - 1 characters are copied, which leaves room for the zero; size
        // must be at least 1.
        const size_t length = strnlen(records[i].name, sizeof records[i].name);
        const size_t n = length < size_t(size - 1) ? length : size_t(size - 1);
        std::memcpy(text, records[i].name, n);
        text[n] = 0;
        return true;
    }
    return false;
}

// A map is listed to the player by its display name, the first line of its own texts
// ("1. The Ford"), rather than by its tag's name, which starts with the code the
// database derives the tag from ("01lv_The_Ford"). The stored records cannot carry it:
// a map's texts are installed in another file than the map itself.
void list_by_display_name(tag map_tag, char *name)
{
    char title[64] = {};
    // When the tag is not found, or has no title or an empty one, name is left as it was. Callers
    // therefore put the tag's name there first and let this replace it.
    const uint32 identifier = find_tag(mesh_group_tag, map_tag);
    if (identifier == uint32(NONE) || !get_mesh_entry_name(identifier, title) || !title[0])
        return;
    // The limit is the full entry_point_name_size, not a size given by the caller, so name must be
    // a buffer of that many bytes.
    const size_t n = std::min<size_t>(std::strlen(title), size_t(entry_point_name_size - 1));
    std::memcpy(name, title, n);
    name[n] = 0;
}

} // namespace

// Counts the entry points, allocates working records and the two cache arrays, then reads each
// map's header with its plug-in loaded. Each failure frees what was allocated so far, closes the
// progress dialog and leaves the cache uninitialized; the old cache is gone by then.
bool build_entry_point_cache()
{
    dispose_entry_point_cache();
    entry_point_cache_hooks &hooks = get_entry_point_cache_hooks();
    hooks.progress(progress_open_with_bar, "", 0);
    const int16 count = get_entry_points(nullptr);
    // Room for one record even when there are no entry points: the size is never zero, and a null
    // answer can be taken as lack of memory. The two cache arrays are sized the same way.
    const uint32 records_size = uint32(count > 0 ? count : 1) * uint32(sizeof(entry_point_info));
    entry_point_info *records = static_cast<entry_point_info *>(allocate_memory(records_size));
    if (!records) {
        std::fprintf(stderr, "could not allocate memory for entry points\n");
        hooks.progress(progress_close, nullptr, 0);
        return false;
    }
    cache.entries = static_cast<entry_point_cache_entry *>(
        allocate_memory(uint32(count > 0 ? count : 1) * uint32(sizeof(entry_point_cache_entry))));
    if (!cache.entries) {
        std::fprintf(stderr, "could not allocate memory for entry point data\n");
        free_memory(records);
        hooks.progress(progress_close, nullptr, 0);
        return false;
    }
    cache.valid = static_cast<uint32 *>(allocate_memory(uint32(count > 0 ? count : 1) * 4u));
    if (!cache.valid) {
        std::fprintf(stderr, "could not allocate memory for entry point flags\n");
        dispose_entry_point_cache();
        free_memory(records);
        hooks.progress(progress_close, nullptr, 0);
        return false;
    }
    // Slots that the loop passes over keep these zeros, and so count as not valid.
    std::memset(cache.valid, 0, uint32(count > 0 ? count : 1) * 4u);
    std::memset(cache.entries, 0, uint32(count > 0 ? count : 1) * uint32(sizeof(entry_point_cache_entry)));
    const int16 read = count > 0 ? get_entry_points(records) : int16(0);
    // The second reading may answer another number than the first; the smaller one keeps the loop
    // within the arrays and within the records filled.
    cache.count = read < count ? read : count;
    for (int16 i = 0; i < cache.count; ++i) {
        // The bar starts at 32 and stays below 256. With 8 maps, map 4 gives 7 * 4 * 256 / 64 + 32
        // = 144, and the last, map 7, gives 228.
        hooks.progress(progress_set_value, nullptr, int32(7 * i * 256 / (8 * int32(cache.count)) + 32));
        hooks.progress(progress_draw, nullptr, 0);
        const entry_point_info &record = records[i];
        // The plug-in must be loaded before the header and the title are read from it. It is
        // unloaded at the end of the same pass, also when the header could not be read or the map
        // is hidden.
        if (record.plugin_index != NONE)
            load_plugin(record.plugin_index);
        mesh_header header;
        // A map whose header cannot be read keeps its empty slot, so entry i still belongs to
        // record i.
        if (read_mesh_header(record.mesh_subgroup_tag, &header)) {
            entry_point_cache_entry &entry = cache.entries[i];
            // Stored before the hidden test: a hidden map's entry has its flags but no tag, number
            // or name, and stays invalid.
            entry.flags = header.flags;
            if (!(header.flags & _entry_point_hidden)) {
                entry.entry_tag = record.mesh_subgroup_tag;
                entry.map_number = parse_map_number(record.description, int32(sizeof record.description));
                entry.plugin_index = record.plugin_index;
                // The records read above name every entry point: no second read of the database.
                copy_entry_point_name(records, cache.count, record.mesh_subgroup_tag, entry.name,
                                      entry_point_name_size);
                // Has to follow the copy of the tag's name, which remains when the map has no
                // title.
                list_by_display_name(record.mesh_subgroup_tag, entry.name);
                cache.valid[i] = 1;
            }
        }
        if (record.plugin_index != NONE)
            unload_plugin();
    }
    free_memory(records);
    if (!cache.exit_registered) {
        cache.exit_registered = true;
        std::atexit(dispose_entry_point_cache);
    }
    // Set last, so that a build that fails on the way never passes for a usable cache.
    cache.initialized = true;
    hooks.progress(progress_close, nullptr, 0);
    return true;
}

// NONE has two meanings here: the cache holds no such map, or the map comes from the base files,
// whose plugin_index is NONE as well.
int16 find_entry_point_file_index(tag map_tag)
{
    for (int16 i = 0; i < entry_point_cache_count(); ++i)
        if (cache.valid[i] && cache.entries[i].entry_tag == map_tag)
            return cache.entries[i].plugin_index;
    return int16(NONE);
}

bool get_entry_point_name(tag map_tag, char *text, int32 size)
{
    if (!text || size <= 0)
        return false;
    // From here on every failure leaves an empty string; with a null text or a size below 1
    // nothing is written.
    text[0] = 0;
    // The name the map lists show, read while the cache was built with the map's own
    // plug-in loaded: a map of a plug-in that is not loaded now has no title to be read
    // afresh, and would be named by its tag's name ("nw03_Highland_Pass") in one copy's
    // description and by its title in another's. Maps the cache does not hold are asked
    // of the tag files.
    for (int16 i = int16(cache.initialized ? cache.count - 1 : -1); i >= 0; --i) {
        if (!cache.valid[i] || cache.entries[i].entry_tag != map_tag)
            continue;
        const size_t n = std::min<size_t>(strnlen(cache.entries[i].name, entry_point_name_size), size_t(size - 1));
        std::memcpy(text, cache.entries[i].name, n);
        text[n] = 0;
        return true;
    }
    // Not in the cache: the entry points are read into a working array of their own, which is
    // freed before the answer.
    const int16 count = get_entry_points(nullptr);
    if (count <= 0)
        return false;
    entry_point_info *records =
        static_cast<entry_point_info *>(allocate_memory(uint32(count) * uint32(sizeof(entry_point_info))));
    if (!records)
        return false;
    const int16 read = get_entry_points(records);
    const bool found = copy_entry_point_name(records, read < count ? read : count, map_tag, text, size);
    free_memory(records);
    // Shown by the level's display name, as the map lists show it.
    char name[entry_point_name_size] = {};
    if (found) {
        // The title is fetched into a full-sized buffer, since list_by_display_name may write up
        // to 128 bytes while text may be shorter. The result is then cut to the caller's size;
        // without a title this puts the same name back.
        std::memcpy(name, text, std::min<size_t>(std::strlen(text), entry_point_name_size - 1));
        list_by_display_name(map_tag, name);
        const size_t n = std::min<size_t>(std::strlen(name), size_t(size - 1));
        std::memcpy(text, name, n);
        text[n] = 0;
    }
    return found;
}

// ---- The map lists.

dialog_message_result map_list_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create:
        // A click on an unselectable row keeps the selection.
        return create_selection_keeping_list(message, d, item_id, parameters);
    case _item_initialize:
        // The compare procedure orders rows by map number. This message is answered here and not
        // passed on to list_control_proc.
        set_list_row_procedures(d, item_id, map_list_row_draw, compare_map_list_rows, _list_framed | _list_draws_track);
        return 0;
    default:
        return list_control_proc(message, d, item_id, parameters);
    }
}

bool entry_point_is_listed(const entry_point_cache_entry *entry, uint32 wanted_flags, tag selected, bool shortcut,
                           bool reached)
{
    // The shortcut replaces the caller's kinds rather than adding to them: a list of multiplayer
    // maps then offers single-player maps.
    if (shortcut)
        wanted_flags = _entry_point_single_player;
    // One shared bit is enough to match.
    if (!(entry->flags & wanted_flags) || (entry->flags & _entry_point_hidden))
        return false;
    if (!shortcut && !(entry->flags & _entry_point_listed))
        return false;
    // This holds with the shortcut too: a single-player map not yet reached appears only when it
    // is the map already selected. The shortcut lifts the need for the listed flag, not this test.
    if ((entry->flags & _entry_point_single_player) && !reached && entry->entry_tag != selected)
        return false;
    return true;
}

// Adds to the rows already in the list without clearing it, and answers how many this call added.
// The selection afterwards looks at all rows, old ones included.
int16 fill_entry_point_list(dialog *d, int16 item, uint32 wanted_flags, tag selected, bool shortcut)
{
    if (!cache.initialized)
        std::fprintf(stderr, "entry point cache not initialized!!\n");
    // Read once before the loop, so a key pressed or let go during the filling cannot give a mixed
    // list.
    const bool shortcut_down = shortcut && is_key_down(map_list_shortcut_key);
    int16 added = 0;
    for (int16 i = 0; i < entry_point_cache_count(); ++i) {
        if (!cache.valid[i])
            continue;
        const entry_point_cache_entry &entry = cache.entries[i];
        // Progress is asked about only for single-player maps; other maps count as reached.
        const bool reached = !(entry.flags & _entry_point_single_player) ||
                             game_preferences_level_reached(entry.entry_tag);
        if (!entry_point_is_listed(&entry, wanted_flags, selected, shortcut_down, reached))
            continue;
        if (add_list_row(d, item, &entry, int16(sizeof entry), get_list_row_height(d, item), 1) != NONE)
            ++added;
    }
    // The selected map is looked up in the list itself, as row numbers need not follow the cache's
    // order. If it is not there the first row is chosen, and in an empty list none.
    const int16 rows = count_list_rows(d, item);
    int16 chosen = rows > 0 ? int16(0) : int16(NONE);
    for (int16 row = 0; row < rows; ++row) {
        entry_point_cache_entry entry;
        if (read_row(d, item, row, &entry) && entry.entry_tag == selected) {
            chosen = row;
            break;
        }
    }
    if (chosen != NONE)
        select_list_row(d, item, chosen);
    return added;
}

tag map_list_get_selected_tag(dialog *d, int16 item)
{
    entry_point_cache_entry entry;
    return selected_row(d, item, &entry) ? entry.entry_tag : tag(NONE);
}

// Answers -1 when nothing is selected. Compare with -1 before testing flags, since -1 has every
// bit set.
int32 map_list_get_selected_flags(dialog *d, int16 item)
{
    entry_point_cache_entry entry;
    return selected_row(d, item, &entry) ? int32(entry.flags) : -1;
}

int16 map_list_get_selected_file_index(dialog *d, int16 item)
{
    entry_point_cache_entry entry;
    return selected_row(d, item, &entry) ? entry.plugin_index : int16(NONE);
}

int16 map_list_get_row_file_index(dialog *d, int16 item, int16 row)
{
    entry_point_cache_entry entry;
    return read_row(d, item, row, &entry) ? entry.plugin_index : int16(NONE);
}

// text must have room for entry_point_name_size bytes, as the whole field is copied. It is left
// alone when no row is selected.
bool map_list_get_selected_name(dialog *d, int16 item, char *text)
{
    entry_point_cache_entry entry;
    if (!selected_row(d, item, &entry))
        return false;
    std::memcpy(text, entry.name, sizeof entry.name);
    return true;
}

bool map_list_get_row_name(dialog *d, int16 item, int16 row, char *text)
{
    entry_point_cache_entry entry;
    if (!read_row(d, item, row, &entry))
        return false;
    std::memcpy(text, entry.name, sizeof entry.name);
    return true;
}

// Rows that are not entries are ordered by size alone. Entries are copied out first, so the row
// data needs no alignment. Maps 103 and 205 give -102, which puts 103 first.
int32 compare_map_list_rows(const void *a, int16 size_a, const void *b, int16 size_b)
{
    if (size_a != int16(sizeof(entry_point_cache_entry)) || size_b != int16(sizeof(entry_point_cache_entry)))
        return int32(size_a) - int32(size_b);
    entry_point_cache_entry ea, eb;
    std::memcpy(&ea, a, sizeof ea);
    std::memcpy(&eb, b, sizeof eb);
    return int32(ea.map_number) - int32(eb.map_number);
}

bool map_number_color(int16 map_number, rgb_color *color)
{
    // The range keeps the index below between 0 and 5: map 342 gives 342 / 100 - 1 = 2, the third
    // colour. Outside it color is not written.
    if (map_number < 100 || map_number > 699)
        return false;
    const map_color &c = map_number_colors[map_number / 100 - 1];
    *color = rgb_color{c.red, c.green, c.blue, 0};
    return true;
}

// The name's colour is settled in order: selected row, map without the listed flag, map number,
// then the palette's colour for a selectable or unselectable row.
void map_list_row_draw(bitmap_data *port, const screen_rectangle *row_rect, const screen_rectangle *clip,
                       const void *data, int16 size, int16 font, int16 row_flags)
{
    if (size != int16(sizeof(entry_point_cache_entry)))
        return;
    entry_point_cache_entry entry;
    std::memcpy(&entry, data, sizeof entry);
    entry.name[sizeof entry.name - 1] = 0;
    rgb_color color;
    if (row_flags & _row_selected) {
        screen_rectangle filled;
        if (intersect_rectangles(row_rect, clip, &filled)) {
            rgb_color highlight;
            get_dialog_palette_color(&highlight, 6);
            draw_rectangle(port, &highlight, &filled, nullptr, 16384, get_transparency_table(0));
        }
        get_dialog_palette_color(&color, 7);
    } else if (!(entry.flags & _entry_point_listed)) {
        // Such maps get into the list only through the shortcut, and this colour sets them apart
        // even when their number has one of its own.
        get_dialog_palette_color(&color, 5);
    } else if (!map_number_color(entry.map_number, &color)) {
        get_dialog_palette_color(&color, (row_flags & _row_selectable) ? 3 : 4);
    }
    draw_text(port, nullptr, row_rect, clip, font, _style_plain, &color, entry.name, 0, 0);
}

// ---- The map picture.

dialog_message_result map_picture_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_initialize: {
        const dialog_message_result answer = banner_control_proc(message, d, item_id, parameters);
        // The item's refcon holds the collection the picture was loaded from. NONE tells the
        // dispose message and set_map_picture that there is nothing to unload.
        set_dialog_item_refcon(d, item_id, uint32(NONE));
        return answer;
    }
    case _item_dispose: {
        const int16 collection = int16(get_dialog_item_refcon(d, item_id));
        if (collection != NONE)
            unload_collection(collection);
        return banner_control_proc(message, d, item_id, parameters);
    }
    default:
        return banner_control_proc(message, d, item_id, parameters);
    }
}

int16 load_map_picture(tag mesh_tag)
{
    mesh_header header;
    if (mesh_tag == tag(NONE) || !read_mesh_header(mesh_tag, &header))
        return int16(NONE);
    // Both NONE and 0 in the header mean that the map names no picture.
    const tag picture = mesh_header_tag_at(&header, mesh_picture_collection_offset);
    return picture != tag(NONE) && picture != 0 ? load_interface_art(picture) : int16(NONE);
}

void set_map_picture(dialog *d, int16 item, tag mesh_tag)
{
    if (!get_banner_record(d, item))
        return;
    // Both stored forms, NONE and an index widened without its sign, come back correctly through
    // int16.
    const int16 previous = int16(get_dialog_item_refcon(d, item));
    if (previous != NONE)
        unload_collection(previous);
    // Cleared before the new picture is loaded, so that when loading fails the old collection is
    // not unloaded a second time.
    set_dialog_item_refcon(d, item, uint32(NONE));
    const int16 collection = load_map_picture(mesh_tag);
    if (collection != NONE) {
        set_banner_shape(d, item, collection, map_picture_sequence);
        // From here the item owns the collection; it is unloaded when the next picture is set or
        // the item is disposed of.
        set_dialog_item_refcon(d, item, uint32(uint16(collection)));
    } else {
        set_banner_shape(d, item, int16(NONE), int16(NONE));
    }
}

} // namespace vask
