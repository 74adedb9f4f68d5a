// The progress dialog and its three families of callers: the map set-up's loading
// progress, the saved-game restore and the transfers of the update client. The tag
// database's scans drive progress_dialog directly through their progress procedure.
#include "program/progress_dialog.h"

#include "cseries/machine.h"
#include "cseries/string_utilities.h"
#include "program/program_dialogs.h"
#include "program/frame_drawing.h"
#include "shell/recording.h"
#include "tag_files/preferences.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_file_plugins.h"
#include "tag_files/tag_files.h"

#include <algorithm>
#include <cstring>

namespace vask {

namespace {

// Fills in only the step count, so a load measured against this default fills its bar at
// default_loading_steps steps.
void default_progress_preferences(void *data)
{
    static_cast<progress_preferences *>(data)->steps = uint16(default_loading_steps);
}

constexpr tag bar_dialog = four_cc("prdb");
constexpr tag plain_dialog = four_cc("prdn");
constexpr tag bar_background = four_cc("inbp");
constexpr tag plain_background = four_cc("innb");
constexpr tag loading_texts = four_cc("in05");
constexpr uint16 progress_dialog_flags = _dialog_unused_flag | _dialog_centered |
                                         _dialog_clears_screen_while_visible;
// Kept in delay_start to mean that draws are not held back; draw_now tests for it before doing any
// arithmetic on the tick count.
constexpr uint32 no_delay = 0xFFFFFFFF;
constexpr int32 full_bar = 256;
constexpr int32 transfer_text_size = 256;

enum loading_text : int16 {
    _loading_map_text = 0,
    _restoring_text = 1,
    _cache_note_text = 2,
};

// One state serves all three families of callers, because only one dialog is open at a time. A
// null open pointer means no dialog, and the code here tests it before touching any dialog item.
struct progress_state {
    dialog *open;
    bool bar;
    uint32 delay_start;
    // The map load's own choice, made from its stored step count; bar above records which kind of
    // dialog was last opened.
    bool no_bar;
    int32 steps;
    uint32 start_time;
    int16 expected_steps;
    uint32 transfer_total;
    // The last transfer text shown, kept so that an update can tell whether its text has changed.
    char transfer_text[transfer_text_size];
};

progress_state state = {nullptr, false, no_delay, false, 0, 0, 0, 0, {}};

// Entry n of the loading texts, "" when the list or the entry is missing.
const char *loading_string(int16 n) { return get_string_from_list(load_string_list(loading_texts), n); }

// Scales a step count to the bar's 0..256. With 41 expected, step 10 gives 10 * 256 / 41 = 62, and
// step 50 gives 312, which is clamped to 256. An expected count of zero or less falls back to the
// default, which also avoids dividing by zero.
int32 bar_value(int32 steps, int16 expected)
{
    const int32 measure = expected > 0 ? expected : default_loading_steps;
    return std::clamp(steps * full_bar / measure, int32(0), full_bar);
}

// Replaces any dialog already open, so callers need not close the old one first. If the new dialog
// cannot be made, state.open stays null and later messages do nothing.
void open_dialog(int16 message, const char *text)
{
    if (state.open)
        dispose_dialog(state.open);
    state.open = nullptr;
    state.bar = message == _progress_open_with_bar || message == _progress_open_with_bar_delayed;
    // Its timer is 0: asking whether Cancel was hit runs exactly one main-loop pass.
    state.open = new_dialog(state.bar ? bar_dialog : plain_dialog, nullptr, nullptr, 0, progress_dialog_flags);
    if (!state.open)
        return;
    set_static_text(state.open, _progress_text_item, text ? text : "Loading...");
    const int16 background = load_collection(state.bar ? bar_background : plain_background);
    if (background != NONE)
        set_dialog_background(state.open, background, 0);
    // A delayed opening hides Cancel and starts the clock that draw_now checks; the other openings
    // must reset delay_start, or a delay left from an earlier dialog would hold back their draws.
    if (message == _progress_open_with_bar_delayed) {
        show_dialog_item(state.open, _progress_cancel_item, false);
        state.delay_start = machine_tick_count();
    } else {
        state.delay_start = no_delay;
    }
}

void draw_now()
{
    if (!state.open)
        return;
    // Opened with a delay at tick 1000, the dialog skips draws up to tick 6000 and lets them
    // through from 6001. Work that ends sooner never draws from here.
    if (state.delay_start != no_delay && machine_tick_count() - state.delay_start <= progress_draw_delay)
        return;
    screen_rectangle rectangle;
    uint32 clear = 0;
    // Redraws only when the dialogs report an area to update, so a draw message with nothing
    // changed costs no frame.
    if (get_dialogs_update_rect(&rectangle, &clear))
        redraw_screen();
}

} // namespace

preference_record progress_preferences_record = {
    "progress", sizeof(progress_preferences), 1, default_progress_preferences, nullptr,
    progress_preferences_definition, preference_record_marker, nullptr};

// Only _progress_cancelled can return something other than 0. A value for the bar is passed on as
// given, so callers must scale it to 0..256 first.
int32 progress_dialog(int16 message, const char *text, int32 value)
{
    switch (message) {
    case _progress_open_with_bar:
    case _progress_open_without_bar:
    case _progress_open_with_bar_delayed:
        open_dialog(message, text);
        break;
    case _progress_close:
        if (state.open)
            dispose_dialog(state.open);
        state.open = nullptr;
        break;
    case _progress_cancelled:
        // The test of state.open comes first, so with no dialog open no main-loop pass is run and
        // the answer is 0.
        return state.open && modal_dialog() == _progress_cancel_item;
    case _progress_set_value:
        if (state.open)
            set_progress_value(state.open, _progress_bar_item, value);
        break;
    case _progress_set_text:
        if (state.open)
            set_static_text(state.open, _progress_text_item, text ? text : "");
        break;
    case _progress_draw:
        draw_now();
        break;
    default:
        break;
    }
    return 0;
}

bool progress_dialog_is_open() { return state.open != nullptr; }

void open_loading_progress(tag map_tag, bool show_cache_note)
{
    // Stands when the preference record cannot be loaded.
    state.expected_steps = default_loading_steps;
    if (const progress_preferences *stored =
            static_cast<const progress_preferences *>(load_preferences(&progress_preferences_record))) {
        state.expected_steps = int16(stored->steps);
        dispose_preferences(&progress_preferences_record);
    }
    // A stored count of 0 gives nothing to measure against, so the load opens the dialog without a
    // bar.
    state.no_bar = state.expected_steps == 0;
    state.steps = 0;
    state.start_time = machine_tick_count();

    // "Loading <the map's title>": nothing of the map when its header cannot be read.
    char title[128] = "";
    const uint32 mesh = find_tag(four_cc("mesh"), map_tag);
    if (mesh == uint32(NONE) || !get_mesh_entry_name(mesh, title))
        title[0] = 0;
    const char *texts[] = {title};
    char text[256];
    format_with_texts(text, sizeof text, loading_string(_loading_map_text), texts, 1);

    progress_dialog(state.no_bar ? _progress_open_without_bar : _progress_open_with_bar, text, 0);
    if (!state.open)
        return;
    show_dialog_item(state.open, _progress_cancel_item, false);
    if (show_cache_note)
        set_static_text(state.open, _progress_note_item, loading_string(_cache_note_text));
}

void advance_loading_progress()
{
    if (!state.open)
        return;
    // Counted even without a bar, since close_loading_progress stores the total for the next load
    // to measure against.
    ++state.steps;
    if (!state.no_bar)
        progress_dialog(_progress_set_value, nullptr, bar_value(state.steps, state.expected_steps));
    progress_dialog(_progress_draw, nullptr, 0);
}

void show_cache_note_step()
{
    if (!state.open)
        return;
    set_static_text(state.open, _progress_note_item, "");
    // The advance below adds one first, so the count restarts at 0 and the bar goes back to empty.
    // The count stored at closing therefore covers only the steps after this one.
    state.steps = -1;
    advance_loading_progress();
}

// With no dialog open it returns before the record is touched, so a load whose dialog failed to
// open leaves the stored count as it was.
void close_loading_progress()
{
    if (!state.open)
        return;
    // The record is written only when the count of steps changed: the duration is never
    // read, and a load that took as many steps as the last should not end waiting on
    // the disk to store what it already holds.
    if (progress_preferences *stored =
            static_cast<progress_preferences *>(load_preferences(&progress_preferences_record))) {
        if (stored->steps != uint16(state.steps)) {
            stored->steps = uint16(state.steps);
            stored->duration = machine_tick_count() - state.start_time;
            save_preferences(&progress_preferences_record);
        }
        dispose_preferences(&progress_preferences_record);
    }
    progress_dialog(_progress_close, nullptr, 0);
}

// The caller gives the number of steps, so a restore neither reads nor changes the stored count of
// map loads.
void open_restore_progress(int16 steps)
{
    state.expected_steps = steps;
    state.steps = 0;
    const char *texts[] = {get_recording_name()};
    char text[256];
    format_with_texts(text, sizeof text, loading_string(_restoring_text), texts, 1);
    progress_dialog(_progress_open_with_bar, text, 0);
    if (state.open)
        show_dialog_item(state.open, _progress_cancel_item, false);
}

// Needs no test for an open dialog: the count still rises, and both messages do nothing without
// one.
void advance_restore_progress()
{
    ++state.steps;
    progress_dialog(_progress_set_value, nullptr, bar_value(state.steps, state.expected_steps));
    progress_dialog(_progress_draw, nullptr, 0);
}

void close_restore_progress() { progress_dialog(_progress_close, nullptr, 0); }

void open_transfer_progress(const char *text, uint32 total)
{
    state.no_bar = false;
    state.steps = 0;
    state.start_time = machine_tick_count();
    progress_dialog(_progress_open_with_bar, text, 0);
    // Unlike loading and restoring, a transfer can be cancelled; update_transfer_progress asks for
    // the hit.
    if (state.open)
        enable_dialog_item(state.open, _progress_cancel_item, true);
    state.transfer_total = total;
    string_format(state.transfer_text, transfer_text_size, "%s", text ? text : "");
}

bool update_transfer_progress(uint32 done, const char *text)
{
    if (!state.open)
        return false;
    if (state.bar) {
        // A transfer of unknown size (total 0) shows no progress rather than dividing by it.
        const float value = state.transfer_total ? float(done) / float(state.transfer_total) : 0.0f;
        // With 512 of 2048 done the value is 0.25 and the bar gets 64; more done than the total is
        // held at 256. At zero the bar is neither set nor redrawn.
        if (value != 0.0f) {
            progress_dialog(_progress_set_value, nullptr, int32(std::min(value, 1.0f) * float(full_bar)));
            progress_dialog(_progress_draw, nullptr, 0);
        }
    }
    // A null text leaves the shown one in place, and an unchanged text is not set again.
    if (text && std::strncmp(text, state.transfer_text, transfer_text_size) != 0) {
        progress_dialog(_progress_set_text, text, 0);
        string_format(state.transfer_text, transfer_text_size, "%s", text);
    }
    // Runs on each update while the dialog is open, even when bar and text stayed the same, so
    // Cancel is noticed only as often as the caller updates.
    return progress_dialog(_progress_cancelled, nullptr, 0) != 0;
}

void close_transfer_progress()
{
    if (state.open)
        progress_dialog(_progress_close, nullptr, 0);
}

} // namespace vask
