// Dialog definitions and control types: the stored 'bina' layout, its reader, the
// item constructor, the registry of control types by 4-character code and the
// default control procedure. The dialog manager reads a definition when a dialog
// opens; the game interface registers the control types at start-up.
#pragma once

#include "bitmap_dialogs/dialogs.h"
#include "cseries/byte_swapping.h"

namespace vask {

constexpr tag dialog_definition_group_tag = four_cc("bina");

// The 12-byte head of a 'bina' tag; item_count item definitions follow it, then one
// NUL-terminated text per item to the end of the tag.
struct dialog_definition_header {
    uint16 version;   // read, not tested
    int16 item_count;
    screen_rectangle rect;   // interface coordinates
};
static_assert(sizeof(dialog_definition_header) == 12);
extern const byte_swap_code dialog_definition_header_byte_swap[];

struct dialog_item_definition {
    tag type;           // the control type's code
    uint16 unused0;
    int16 id;           // ids of one dialog start at 1
    uint32 unused1;
    uint16 options;     // handed to the create message (edit flags, list flags)
    int16 initial_value;
    screen_rectangle rect;   // dialog coordinates
};
static_assert(sizeof(dialog_item_definition) == 24);
extern const byte_swap_code dialog_item_definition_byte_swap[];

// The standard control types' codes.
constexpr tag button_control_type = four_cc("butt");
constexpr tag static_text_control_type = four_cc("stat");
constexpr tag picture_control_type = four_cc("bitm");
constexpr tag radio_control_type = four_cc("radi");
constexpr tag checkbox_control_type = four_cc("chek");
constexpr tag edit_control_type = four_cc("edit");
constexpr tag list_control_type = four_cc("list");
constexpr tag popup_control_type = four_cc("popu");
constexpr tag string_list_control_type = four_cc("slst");
constexpr tag password_control_type = four_cc("pass");
constexpr tag color_control_type = four_cc("colr");
constexpr tag progress_control_type = four_cc("prog");
constexpr tag slider_control_type = four_cc("slid");
constexpr tag number_control_type = four_cc("numb");
constexpr tag tab_control_type = four_cc("tabc");
constexpr tag meter_control_type = four_cc("sacc");
constexpr int16 number_of_standard_control_types = 16;

// 1 when registered or already registered (the first procedure stays); 0 when the
// registry cannot grow.
int32 register_dialog_item_type(tag type, dialog_item_procedure procedure);
dialog_item_procedure find_dialog_item_type(tag type);
// The 16 standard types in their fixed order, stopping at the first failure; also
// hands the screen's preferences page the control calls it makes. Start-up (the game
// interface's registration) calls it before registering the game's own.
int32 register_standard_dialog_item_types();
// Tests: forgets every registered type.
void clear_dialog_item_types();

// Reads a 'bina' tag and creates its items in the dialog. Everything read is checked
// against the tag's size: a damaged tag gives the items it holds whole, or none.
void read_dialog_definition(dialog *d, tag dialog_code, screen_rectangle *rectangle, int16 id_offset);
// Creates one item; answers its answer to message 8 (0 when it cannot be allocated).
int32 new_dialog_item(dialog *d, const dialog_item_definition *definition, const void *text, int16 id_offset);
// An item made at run time, with the parameter in place of the text; the caller redraws.
int32 add_dialog_item(dialog *d, tag type, int16 id, const screen_rectangle *rectangle, const void *parameter);
// Another definition's items in an open dialog, their ids after the present items.
void append_dialog_definition(dialog *d, tag dialog_code);
void remove_dialog_items_after(dialog *d, int16 id);

// The procedure of the types that handle a message themselves no further.
dialog_message_result default_dialog_item_proc(uint32 message, dialog *d, int16 item_id, void *parameters);

} // namespace vask
