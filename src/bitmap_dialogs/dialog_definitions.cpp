// Dialog definitions and control types: reading 'bina' tags into items, the item
// constructor, the control-type registry and the default procedure. The dialog
// manager calls the reader when a dialog opens; the game interface fills the
// registry at start-up.
#include "bitmap_dialogs/dialog_definitions.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/color_control.h"
#include "bitmap_dialogs/edit_text.h"
#include "bitmap_dialogs/list_control.h"
#include "bitmap_dialogs/meter_control.h"
#include "bitmap_dialogs/number_control.h"
#include "bitmap_dialogs/picture_control.h"
#include "bitmap_dialogs/popup_control.h"
#include "bitmap_dialogs/progress_control.h"
#include "bitmap_dialogs/slider_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "bitmap_dialogs/tabbed_button_control.h"
#include "cseries/errors.h"
#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "graphics/screen.h"
#include "input/action_queue.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"

#include <cstring>

namespace vask {

// Turns stored dialog definitions into live items and keeps the table that maps a control type to
// its procedure. The types have to be registered before a dialog is read, because new_dialog_item
// looks the procedure up once and keeps it in the item. read_dialog_definition checks the tag's
// size, reads and byte-swaps the records, pairs each with its text and passes them on to
// new_dialog_item, which links the item and sends it the create, initialize and wants-idle
// messages in that order. The default procedure gives controls a copied text, its disposal and
// push-button clicks.
const byte_swap_code dialog_definition_header_byte_swap[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group};

// The codes follow the fields of dialog_item_definition in order and must add up to its 24 bytes:
// 4 + 2 + 2 + 4 + 2 + 2 and four 2-byte rectangle sides.
const byte_swap_code dialog_item_definition_byte_swap[] = {
    _bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_4byte, _bs_2byte, _bs_2byte,
    _bs_2byte,       _bs_2byte, _bs_2byte, _bs_2byte, _bs_end_group};

namespace {

struct control_type_row {
    tag type;
    dialog_item_procedure procedure;
};

// Grown by one row for each new type; null while the count is 0.
control_type_row *control_types = nullptr;
int16 control_type_count = 0;

struct standard_type {
    tag type;
    dialog_item_procedure procedure;
};

// The array has a fixed size: a row too many does not compile, but a missing one would leave a
// zero type with a null procedure.
const standard_type standard_types[number_of_standard_control_types] = {
    {button_control_type, button_control_proc},
    {static_text_control_type, static_text_control_proc},
    {picture_control_type, picture_control_proc},
    {radio_control_type, radio_control_proc},
    {checkbox_control_type, checkbox_control_proc},
    {edit_control_type, edit_control_proc},
    {list_control_type, list_control_proc},
    {popup_control_type, popup_control_proc},
    {string_list_control_type, string_list_control_proc},
    {password_control_type, password_control_proc},
    {color_control_type, color_control_proc},
    {progress_control_type, progress_control_proc},
    {slider_control_type, slider_control_proc},
    {number_control_type, number_control_proc},
    {tab_control_type, tab_control_proc},
    {meter_control_type, meter_control_proc},
};

// The calls the screen preferences page makes on its dialog's controls; graphics sees
// dialogs only as opaque pointers.

constexpr int32 definition_header_size = int32(sizeof(dialog_definition_header));
constexpr int32 item_definition_size = int32(sizeof(dialog_item_definition));

} // namespace

int32 register_dialog_item_type(tag type, dialog_item_procedure procedure)
{
    if (find_dialog_item_type(type))
        return 1;
    // The result is kept apart from control_types, so when the table cannot grow the rows
    // registered so far stay in use.
    void *grown = reallocate_memory(control_types, uint32(control_type_count + 1) * uint32(sizeof(control_type_row)));
    if (!grown)
        return 0;
    control_types = static_cast<control_type_row *>(grown);
    control_types[control_type_count].type = type;
    control_types[control_type_count].procedure = procedure;
    ++control_type_count;
    return 1;
}

// Searches the rows in the order of registration; null means that the type is unknown.
dialog_item_procedure find_dialog_item_type(tag type)
{
    for (int16 i = 0; i < control_type_count; ++i)
        if (control_types[i].type == type)
            return control_types[i].procedure;
    return nullptr;
}

int32 register_standard_dialog_item_types()
{
    int32 result = 1;
    for (const standard_type &row : standard_types) {
        // After a failure the types registered before it stay in the table.
        result = register_dialog_item_type(row.type, row.procedure);
        if (!result)
            break;
    }
    return result;
}

void clear_dialog_item_types()
{
    free_memory(control_types);
    // Pointer and count are reset together, so that a later registration starts a new table.
    control_types = nullptr;
    control_type_count = 0;
}

// Reads the tag in three steps, header, item records and texts, and gives up at the first one that
// fails. The rectangle is written as soon as the header is read, so it can be set even when no
// item is made; without a readable header it stays as it was.
void read_dialog_definition(dialog *d, tag dialog_code, screen_rectangle *rectangle, int16 id_offset)
{
    const uint32 definition_tag = find_tag(dialog_definition_group_tag, dialog_code);
    if (definition_tag == uint32(NONE)) {
        debug_print("Didn't get header...");
        return;
    }
    const int16 strings = load_dialog_string_list(dialog_code);
    tag_info info;
    // A size of 0 fails the header test below, so missing tag information ends the reading there.
    const int32 size = get_tag_info(definition_tag, &info) ? info.size : 0;

    dialog_definition_header header;
    if (size < definition_header_size || !tag_file_read(definition_tag, 0, definition_header_size, &header)) {
        debug_print("Didn't read the version");
        return;
    }
    byte_swap_records("dialog definition header", &header, definition_header_size, 1,
                      dialog_definition_header_byte_swap);
    // append_dialog_definition passes null here, so that the open dialog keeps its own rectangle.
    if (rectangle)
        *rectangle = header.rect;

    // The count comes from the tag: only the item records the tag really holds are read.
    const int32 room = (size - definition_header_size) / item_definition_size;
    // A tag of 100 bytes has room for (100 - 12) / 24 = 3 records, so a claim of 5 is cut to 3 and
    // the 16 bytes left over are taken as texts.
    int32 count = header.item_count;
    if (count < 0 || count > room) {
        debug_print("### dialog '%s' claims #%d items; its #%d bytes hold #%d", tag_to_string(dialog_code), count, size,
                    room);
        count = count < 0 ? 0 : room;
    }
    if (count == 0)
        return;

    dialog_item_definition *items =
        static_cast<dialog_item_definition *>(allocate_memory(uint32(count) * uint32(item_definition_size)));
    if (!items) {
        debug_print("Didn't get memory!");
        return;
    }
    if (!tag_file_read(definition_tag, definition_header_size, count * item_definition_size, items)) {
        free_memory(items);
        return;
    }
    byte_swap_records("dialog item definition", items, item_definition_size, count, dialog_item_definition_byte_swap);

    // The texts run to the end of the tag; a NUL is kept after them so that a last text
    // without its own NUL, and the texts missing after it, end there (as empty texts).
    const int32 texts_offset = definition_header_size + count * item_definition_size;
    // Not negative, because count was limited to the records that fit in the tag.
    const int32 texts_size = size - texts_offset;
    char *texts = static_cast<char *>(allocate_memory(uint32(texts_size) + 1));
    if (!texts || (texts_size > 0 && !tag_file_read(definition_tag, texts_offset, texts_size, texts))) {
        free_memory(texts);
        free_memory(items);
        return;
    }
    texts[texts_size] = 0;

    int32 text_offset = 0;
    for (int32 i = 0; i < count; ++i) {
        const char *own_text = texts + text_offset;
        // A string list is indexed by the stored id less 1, whereas the tag's own texts go by the
        // position of the item.
        const char *text = strings != NONE ? get_string_from_list(strings, int16(items[i].id - 1)) : own_text;
        // Controls find their records by id: a second item of an id a stored dialog
        // already uses would hand its record to the first one's procedure.
        const int16 id = int16(items[i].id + id_offset);
        if (get_dialog_item(d, id))
            debug_print("### dialog '%s' uses the item id #%d twice; the second item is left out",
                        tag_to_string(dialog_code), int(id));
        else
            new_dialog_item(d, &items[i], text, id_offset);
        // Moves on even when the string list was used or the item was left out, or the later items
        // would get the wrong texts.
        text_offset += int32(std::strlen(own_text));
        // Steps over the NUL, but not past the one added at the end. For 'OK', a NUL and 'No',
        // texts_size is 5: the offset goes 0, 3, 5 and stays there, so a third item gets an empty
        // text.
        if (text_offset < texts_size)
            ++text_offset;
    }
    // The texts and definitions end here, so a control has to copy in its create message whatever
    // it wants to keep.
    free_memory(texts);
    free_memory(items);
}

// The answer only tells whether the item wants idle messages: 0 comes back both for an item that
// does not and for one that could not be allocated.
int32 new_dialog_item(dialog *d, const dialog_item_definition *definition, const void *text, int16 id_offset)
{
    dialog_item *item = static_cast<dialog_item *>(allocate_memory(sizeof(dialog_item)));
    if (!item)
        return 0;
    std::memset(item, 0, sizeof *item);
    item->id = int16(definition->id + id_offset);
    // The options are in the flags only while the create message runs; they are cleared before the
    // initialize message, from where the flags hold the item's state.
    item->flags = definition->options;
    item->value = definition->initial_value;
    item->rect = definition->rect;
    item->key = int16(NONE);
    item->key_modifier = int16(NONE);
    item->refcon = 0;
    // An item of an unknown type is still linked, with a null procedure; send_dialog_item_message
    // then answers 0 for it.
    item->procedure = find_dialog_item_type(definition->type);
    if (!item->procedure)
        debug_print("Didn't find handler for type: 0x%x", unsigned(definition->type));

    // Linked first, so that a procedure can find its own item by id.
    item->next = d->items;
    d->items = item;

    dialog_item_create_parameters create = {definition, text};
    item->private_data = reinterpret_cast<void *>(send_dialog_item_message(d, item, _item_create, &create));
    item->flags = 0;
    dialog_item_initialize_parameters initialize = {item};
    send_dialog_item_message(d, item, _item_initialize, &initialize);
    const dialog_message_result wants_idle = send_dialog_item_message(d, item, _item_wants_idle, nullptr);
    if (wants_idle)
        item->flags |= _item_wants_idle_flag;
    return wants_idle ? 1 : 0;
}

// Builds a temporary definition with no options and a value of 0. The id must not be in use yet:
// the check for duplicates is in read_dialog_definition, not here.
int32 add_dialog_item(dialog *d, tag type, int16 id, const screen_rectangle *rectangle, const void *parameter)
{
    dialog_item_definition definition;
    std::memset(&definition, 0, sizeof definition);
    definition.type = type;
    definition.id = id;
    definition.rect = *rectangle;
    return new_dialog_item(d, &definition, parameter, 0);
}

void append_dialog_definition(dialog *d, tag dialog_code)
{
    // The number of present items is the id offset: in a dialog with ids 1 to 5, the new item 1
    // becomes 6. If the present ids have gaps, a new id can meet an existing one, and that item is
    // left out.
    read_dialog_definition(d, dialog_code, nullptr, count_dialog_items(d));
    redraw_dialog(d);
}

void remove_dialog_items_after(dialog *d, int16 id)
{
    // Goes by id, not by position: items with a greater id are disposed of.
    dispose_dialog_items_after(d, id);
    redraw_dialog(d);
}

dialog_message_result default_dialog_item_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        const char *text = static_cast<const char *>(static_cast<dialog_item_create_parameters *>(parameters)->text);
        if (!text)
            return 0;
        // The copy becomes the item's private data, since the caller frees its texts once the
        // items are made.
        const size_t length = std::strlen(text);
        char *copy = static_cast<char *>(allocate_memory(uint32(length + 1)));
        if (copy)
            std::memcpy(copy, text, length + 1);
        return reinterpret_cast<dialog_message_result>(copy);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    // The value is 1 while the button is held inside the item and 0 otherwise. Dragging out
    // releases the item without a hit, dragging back presses it again, and letting go inside is
    // the hit.
    case _item_click: {
        dialog_item *item = get_dialog_item(d, item_id);
        if (!item)
            return 0;
        const input_action *action = static_cast<dialog_item_action_parameters *>(parameters)->action;
        const point2d point = {action->pointer_x, action->pointer_y};
        const bool inside = point_in_rectangle(&item->rect, &point);
        const bool held = test_input_action_bit(action, _function_primary_button);
        const int16 old_value = item->value;
        dialog_message_result hit = 0;
        if (inside && held) {
            item->value = 1;
        } else if (inside) {
            item->value = 0;
            hit = 1;
        } else {
            item->value = 0;
        }
        // Redraws on a change only, because a tracked item gets this message for each event of a
        // drag.
        if (item->value != old_value)
            redraw_dialog_item(d, item_id);
        return hit;
    }
    default:
        return 0;
    }
}

} // namespace vask
