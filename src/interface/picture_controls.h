// The picture controls of the game's dialogs: animated banners ('bann', and the map
// picture built on them), snapshots held in memory ('snap': saved games' pictures and
// the picture of the game being saved) and the scrolling text of the narration and
// the level's end ('prol'). Registered with the game's control types at start-up.
#pragma once

#include "bitmap_dialogs/dialogs.h"

namespace vask {

constexpr tag banner_control_type = four_cc("bann");
constexpr tag snapshot_control_type = four_cc("snap");
constexpr tag scrolling_text_control_type = four_cc("prol");

struct banner_record {
    uint32 signature;   // "bann"
    int16 collection;   // NONE: nothing shown
    int16 sequence;
    int16 frame;
    uint32 last_count;  // real-time counter at the last idle pass
    int32 ticks_left;   // on the current frame
};

struct snapshot_record {
    uint32 flags;          // bit 0: holds pixels
    bitmap_data *bitmap;   // the pixels, in a bitmap of their own
    int16 width;
    int16 height;
    int16 kind;            // 2: 32-bit pixels; otherwise 16-bit
};

// The scrolling text renders its text once into a coverage buffer this many rows high.
constexpr int16 scrolling_text_buffer_rows = 1536;

struct scrolling_text_record {
    const char *text;   // the caller's
    int16 font;
    rgb_color color;
    int16 position;     // rows of the text above the item's top
    int16 end_position;
    int16 fade;         // 0..255; 255 full
    uint32 skip_requested;
    uint32 finished;
    bitmap_data *coverage;   // 8-bit, 255 no ink
};

// A collection of the interface's art by tag; NONE, without a report, when the data
// files do not hold it (the controls then draw without that art).
int16 load_interface_art(tag collection_tag);

// ---- Banners.
dialog_message_result banner_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_banner_shape(dialog *d, int16 item, int16 collection, int16 sequence);
bool get_banner_sequence_name(dialog *d, int16 item, char *text, int32 size);
banner_record *get_banner_record(dialog *d, int16 item);

// ---- Snapshots.
dialog_message_result snapshot_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
// A saved game's snapshot (NONE: none).
void set_snapshot_from_saved_game(dialog *d, int16 item, tag saved_game);
// The caller's pixels, width x height of the kind's size, copied.
void set_snapshot_pixels(dialog *d, int16 item, const void *pixels, int16 width, int16 height, int16 kind);
snapshot_record *get_snapshot_record(dialog *d, int16 item);

// ---- Scrolling texts.
dialog_message_result scrolling_text_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters);
void set_scrolling_text(dialog *d, int16 item, int16 unused, const rgb_color *color, int16 font, const char *text);
void step_scrolling_text(dialog *d, int16 item);
void set_scrolling_text_fade(dialog *d, int16 item, uint16 level);
bool scrolling_text_finished(dialog *d, int16 item);
bool scrolling_text_skip_requested(dialog *d, int16 item);
scrolling_text_record *get_scrolling_text_record(dialog *d, int16 item);

} // namespace vask
