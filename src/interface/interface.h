// The interface definition ('inte' tags): the collection and fonts every in-game
// drawer and every control of the game's dialogs takes its sprites, colours and
// fonts from. Every map uses the appearance 'stin'. The shell starts the module and
// sets it up for each map, with or without a map.
#pragma once

#include "cseries/byte_swapping.h"
#include "tag_files/definitions.h"
#include "graphics/drawing.h"

namespace vask {

constexpr tag interface_group_tag = four_cc("inte");
constexpr tag interface_appearance_tag = four_cc("stin");
constexpr int16 interface_font_slots = 8;
constexpr int16 used_interface_font_slots = 6;

struct interface_definition {
    tag collection_tag;                        // '.256', NONE for none
    tag font_tags[interface_font_slots];       // 'font', NONE for an empty slot
    uint8 unused[200];
    int16 font_indexes[interface_font_slots];  // run time
    int16 collection_index;                    // run time
    int16 color_table_index;                   // run time
};
static_assert(sizeof(interface_definition) == 256);
extern const byte_swap_code interface_definition_byte_swap[];

enum interface_font_slot : int16 {
    _interface_font_general = 0,   // dialogs and controls
    _interface_font_text = 1,      // in-game text
    _interface_font_captions = 2,
};

// Start-up: the "interface" group, the mouse cursor and the pending-order display's
// scene and render hooks.
void initialize_interface();
// Each new map: loads the appearance by tag and selects the default cursor; false
// (reported, not fatal) when it is missing.
bool initialize_interface_for_new_map(tag appearance_tag);
// When the map ends.
void dispose_interface_for_map();

definition_group *get_interface_definitions();
int16 interface_collection_index();
int16 interface_color_table_index();
void get_interface_color(int16 n, rgb_color *color);
int16 get_interface_font(int16 slot);

// The screen's one-line overlay text (the frame rate): interface font 0 in the
// in-game text colour. The shell hands it to the screen's services.
void draw_interface_text_line(bitmap_data *destination, const char *text, const screen_rectangle *rectangle);

} // namespace vask
