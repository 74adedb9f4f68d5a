// The interface definition: the "interface" group, its postprocess that loads the
// interface collection with its tables and the general fonts, and the getters of
// interface fonts and colours that the in-game drawers and the game's controls use.
// Started by the shell; set up for every map.
#include "interface/interface.h"

#include "cseries/errors.h"
#include "graphics/bitmap_text.h"
#include "graphics/mouse_cursor.h"
#include "graphics/shapes.h"
#include "interface/pending_orders.h"
#include "render/render_scene.h"

namespace vask {

// Keeps one appearance record current and answers for its sprites, colours and fonts. The start-up
// call allocates the definition group and must come before the per-map call, which fetches the
// record by tag and leaves its index in current_interface. The getters reach the record through
// current_definition, so between maps or after a failed load they give NONE or black. A colour
// takes two lookups, from a pixel of bitmap 0 to an entry of the collection's colour table.
constexpr const char *source_file = "interface";

// Follows interface_definition field by field: 4 bytes of collection tag, 8 font tags of 4 bytes,
// 200 unused bytes, 16 for the font indexes and 4 for the other two run-time indexes. That makes
// 256, the asserted size, so a change to the struct must be made here too.
const byte_swap_code interface_definition_byte_swap[] = {
    _bs_begin_group, 1,
    _bs_4byte,
    _bs_begin_group, interface_font_slots, _bs_4byte, _bs_end_group,
    200, 16, 4,
    _bs_end_group};

namespace {

constexpr int16 in_game_text_color = 56;

// The tags NONE; the run-time indices NONE too, so that an appearance whose
// postprocess failed names no font and no collection.
const interface_definition default_interface = [] {
    interface_definition d{};
    d.collection_tag = tag(NONE);
    for (tag &t : d.font_tags)
        t = tag(NONE);
    // Zero is a valid index, so the zeroed record alone would not read as empty.
    for (int16 &i : d.font_indexes)
        i = NONE;
    d.collection_index = NONE;
    d.color_table_index = NONE;
    return d;
}();

// Pairs a tag with the address of its run-time index. Slots 6 and 7 are left out, as
// get_interface_font refuses them too.
void report_interface_references(definition_group *, int16, void *record, definition_reference_report report)
{
    interface_definition *definition = static_cast<interface_definition *>(record);
    report(collection_group_tag, definition->collection_tag, &definition->collection_index, 0);
    for (int16 slot = 0; slot < used_interface_font_slots; ++slot)
        report(font_group_tag, definition->font_tags[slot], &definition->font_indexes[slot], 0);
}

bool postprocess_interface(definition_group *, int16, uint32, void *record)
{
    interface_definition *definition = static_cast<interface_definition *>(record);
    // Cleared before the early returns below, which would otherwise leave whatever the loaded
    // record held in its run-time fields.
    for (int16 &index : definition->font_indexes)
        index = NONE;
    definition->collection_index = NONE;
    definition->color_table_index = NONE;

    const int16 collection =
        definition->collection_tag == tag(NONE) ? int16(NONE) : load_collection(definition->collection_tag);
    if (collection == NONE)
        return false;
    const int16 table_set = build_collection_shading_tables(collection, nullptr, _shading_set_of_five, 0, nullptr, 0);
    if (table_set == NONE)
        return false;
    // Stored once both loads have succeeded, so the two indexes are either both set or both NONE.
    definition->collection_index = collection;
    definition->color_table_index = table_set;

    bool loaded = true;
    // An empty tag in slots 0 to 2 counts as a failure, but the loop goes on, so the slots after
    // it still get their fonts. Slots 3 to 5 wait for get_interface_font.
    for (int16 slot = 0; slot < 3; ++slot) {
        const tag font_tag = definition->font_tags[slot];
        definition->font_indexes[slot] = font_tag == tag(NONE) ? int16(NONE) : get_font_index(font_tag);
        if (definition->font_indexes[slot] == NONE)
            loaded = false;
    }
    adjust_font_leading(definition->font_indexes[_interface_font_general], -2);
    return loaded;
}

definition_group interface_definitions = {
    "interface", interface_group_tag, 1, 1, int16(sizeof(interface_definition)), report_interface_references,
    postprocess_interface, nullptr, &default_interface, interface_definition_byte_swap, definition_group_marker,
    nullptr, nullptr, nullptr, 0, 0, nullptr};

int16 current_interface = NONE;

interface_definition *current_definition()
{
    if (current_interface == NONE || interface_definitions.count <= current_interface)
        return nullptr;
    return static_cast<interface_definition *>(get_definition_data(&interface_definitions, current_interface));
}

} // namespace

void initialize_interface()
{
    // A second call must not allocate the group again or register the hooks twice; the mouse
    // cursor is outside this guard and is set up on each call.
    static bool allocated = false;
    if (!allocated) {
        allocate_definitions(&interface_definitions);
        // The pending-order display: the box's bars join the scene, the facing
        // arrows are drawn over the finished view.
        add_scene_hook(0, draw_drag_rectangle);
        add_render_hook(0, draw_pending_order_hook);
        allocated = true;
    }
    initialize_mouse_cursor();
}

bool initialize_interface_for_new_map(tag appearance_tag)
{
    make_definitions_valid(&interface_definitions);
    current_interface = get_definition(&interface_definitions, appearance_tag);
    if (current_interface == NONE) {
        report_error(error_data_missing, source_file, __LINE__, "interface appearance missing.");
        return false;
    }
    set_default_mouse_cursor();
    return true;
}

void dispose_interface_for_map()
{
    forget_mouse_cursor();
    invalidate_definitions(&interface_definitions);
    // With the index at NONE the getters stop before reaching into the invalidated group.
    current_interface = NONE;
}

definition_group *get_interface_definitions()
{
    return &interface_definitions;
}

int16 interface_collection_index()
{
    const interface_definition *definition = current_definition();
    return definition ? definition->collection_index : int16(NONE);
}

int16 interface_color_table_index()
{
    const interface_definition *definition = current_definition();
    return definition ? definition->color_table_index : int16(NONE);
}

void get_interface_color(int16 n, rgb_color *color)
{
    *color = rgb_color{0, 0, 0, 0};
    const int16 collection = interface_collection_index();
    const bitmap_data *table = get_collection_bitmap(collection, 0);
    const color_table *colors = get_collection_color_table(collection);
    // The byte table is bitmap 0's 8-bit pixels, row by row.
    if (!table || !colors || n < 0 || table->pixel_shift != 0 || (table->flags & _bitmap_run_length_encoded) ||
        table->width <= 0 || n >= int32(table->width) * table->height)
        return;
    // With a table 16 pixels wide, n = 56 is column 8 of row 3. The byte there is an index into
    // the colour table; one past its end leaves the colour black.
    const uint8 index = bitmap_pixel_address(table, int16(n % table->width), int16(n / table->width))[0];
    if (index < color_table_entries(colors))
        *color = colors->colors[index];
}

int16 get_interface_font(int16 slot)
{
    interface_definition *definition = current_definition();
    if (!definition || slot < 0 || slot >= used_interface_font_slots)
        return NONE;
    if (definition->font_indexes[slot] != NONE)
        return definition->font_indexes[slot];
    if (definition->font_tags[slot] == tag(NONE))
        return NONE;
    const int16 font = get_font_index(definition->font_tags[slot]);
    // Erasing the tag makes later calls for this slot return NONE at once instead of repeating a
    // lookup that failed.
    if (font == NONE)
        definition->font_tags[slot] = tag(NONE);
    return font;
}

void draw_interface_text_line(bitmap_data *destination, const char *text, const screen_rectangle *rectangle)
{
    rgb_color color;
    get_interface_color(in_game_text_color, &color);
    draw_text(destination, nullptr, rectangle, nullptr, get_interface_font(_interface_font_general), _style_plain,
              &color, text, 0, 0);
}

} // namespace vask
