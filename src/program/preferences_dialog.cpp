// The preferences dialog and its sound pane: the frame opens the dialog, hands every
// hit to the four panes in order and lets them store or forget their settings. The
// main menu runs it; the game, screen and keyboard panes live with their records.
#include "program/game_preference_dialogs.h"
#include "program/preferences_dialog.h"

#include "input/keyboard_configurations.h"
#include "program/program_dialogs.h"
#include "shell/game_preferences.h"
#include "tag_files/preferences.h"

namespace vask {

namespace {

constexpr tag preferences_background = four_cc("inmp");
constexpr uint16 preferences_dialog_flags = _dialog_unused_flag | _dialog_centered;
constexpr int32 maximum_volume = 256;

// The volume when the dialog opened, put back when it is cancelled.
int16 remembered_volume = 0;

void call_panes(void *d, int16 message, int16 item)
{
    const preferences_pane panes[] = {game_preferences_pane, sound_preferences_pane,
                                      screen_preferences_dialog, keyboard_preferences_button_proc};
    for (preferences_pane pane : panes)
        pane(d, message, item);
}

} // namespace

void preferences_dialog()
{
    dialog *d = open_shell_dialog(preferences_dialog_tag, preferences_background, _preferences_ok,
                                  _preferences_cancel, preferences_dialog_flags);
    if (!d)
        return;
    show_dialog_item(d, _preferences_shown_item, 1);

    call_panes(d, _pane_open, int16(NONE));
    int16 hit;
    // A modal loop without a timer only ends on a hit; NONE counts as cancelling.
    while ((hit = modal_dialog()) != _preferences_ok && hit != _preferences_cancel && hit != NONE)
        call_panes(d, _pane_item_hit, hit);
    forget_preferences_save_failure();
    call_panes(d, hit == _preferences_ok ? _pane_accept : _pane_cancel, int16(NONE));
    dispose_dialog(d);
    tell_if_preferences_not_saved();
}

int16 sound_preferences_pane(void *dialog_pointer, int16 message, int16 item)
{
    dialog *d = static_cast<dialog *>(dialog_pointer);
    if (!d)
        return 1;
    sound_preferences *record = loaded_sound_preferences();
    switch (message) {
    case _pane_open:
        set_slider_range(d, _sound_volume_slider, 0, maximum_volume);
        show_dialog_item(d, _sound_option_box, 0);
        if (record) {
            set_slider_value(d, _sound_volume_slider, record->volume);
            set_checkbox_value(d, _sound_second_option_box, (record->flags & 0x2) ? 1 : 0);
            remembered_volume = record->volume;
        } else {
            set_slider_value(d, _sound_volume_slider, 0);
            enable_dialog_item(d, _sound_volume_slider, 0);
            enable_dialog_item(d, _sound_second_option_box, 0);
        }
        break;
    case _pane_item_hit:
        // The player hears the new volume while the dialog is still open.
        if (record && item == _sound_volume_slider) {
            record->volume = int16(get_slider_value(d, _sound_volume_slider));
            refresh_sound_channels();
        }
        break;
    case _pane_accept:
        if (record) {
            uint16 flags = uint16(record->flags & ~0x3u);
            if (get_checkbox_value(d, _sound_option_box))
                flags |= 0x1;
            if (get_checkbox_value(d, _sound_second_option_box))
                flags |= 0x2;
            record->flags = flags;
            // Saved now as well as when the map ends: a save that fails is told while the
            // player is still at the dialog, not lost in the log later.
            save_preferences(&sound_preferences_record);
        }
        break;
    case _pane_cancel:
        if (record) {
            record->volume = remembered_volume;
            refresh_sound_channels();
        }
        break;
    default:
        break;
    }
    return 1;
}

} // namespace vask
