// The progress dialog: one at a time shows long work (loading a map, restoring a
// saved game, the tag database's scans, transfers), driven by progress_dialog's
// messages. A map load is measured against the steps the previous load took, kept in
// the "progress" preference record.
#pragma once

#include "cseries/byte_swapping.h"
#include "cseries/cseries.h"

namespace vask {

struct preference_record;

// The "progress" preference record, stored big-endian.
struct progress_preferences {
    uint16 steps;         // of the last map load
    uint16 reserved;
    uint32 duration;      // of the last map load in milliseconds (written, not read)
};
static_assert(sizeof(progress_preferences) == 8);

constexpr int16 default_loading_steps = 41;
constexpr uint32 progress_draw_delay = 5000;
// Defined here so that the data builders can write the record without the program.
inline constexpr byte_swap_code progress_preferences_definition[] = {
    _bs_begin_group, 1, _bs_2byte, _bs_2byte, _bs_4byte, _bs_end_group,
};
extern preference_record progress_preferences_record;

enum progress_message : int16 {
    _progress_open_with_bar = 0,
    _progress_open_without_bar = 1,
    _progress_open_with_bar_delayed = 2,
    _progress_close = 3,
    _progress_cancelled = 4,        // one main-loop pass; true when Cancel was hit
    _progress_set_value = 5,        // 0..256
    _progress_set_text = 6,
    _progress_draw = 7,
};

enum progress_dialog_item : int16 {
    _progress_text_item = 1,
    _progress_cancel_item = 2,
    _progress_bar_item = 3,
    _progress_note_item = 4,
};

// The driver; the tag database's scans reach it through their progress procedure.
int32 progress_dialog(int16 message, const char *text, int32 value);
bool progress_dialog_is_open();

// Map set-up: the loading progress of a map (with the CD-ROM cache note when asked).
void open_loading_progress(tag map_tag, bool show_cache_note);
void advance_loading_progress();
void show_cache_note_step();
void close_loading_progress();

// The fast replay of a saved game.
void open_restore_progress(int16 steps);
void advance_restore_progress();
void close_restore_progress();

// Transfers: update_transfer_progress answers true when the player cancelled.
void open_transfer_progress(const char *text, uint32 total);
bool update_transfer_progress(uint32 done, const char *text);
void close_transfer_progress();

} // namespace vask
