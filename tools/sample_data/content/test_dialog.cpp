// The test dialog's items and texts (see test_dialog.h).
#include "sample_data/content/test_dialog.h"

namespace sample_data {

using namespace vask;

// Two hand-kept tables describe one dialog: the first gives each control its type, id, box and
// initial text, the second repeats the texts in id order. The two share no data, so a control
// added, moved or reworded in one has to be changed in the other and in the id enum.
built_dialog test_dialog()
{
    built_dialog d;
    // The box runs top, left, bottom, right: 440 - 40 = 400 pixels high, 580 - 60 = 520 wide. The
    // items' boxes count from zero inside that size.
    d.rect = box(40, 60, 440, 580);
    d.items = {
        {button_control_type, _test_ok, box(360, 420, 384, 500), "OK"},
        {button_control_type, _test_cancel, box(360, 340, 384, 400), "Cancel"},
        {static_text_control_type, _test_title, box(12, 16, 32, 504), "Every control of the toolkit"},
        {checkbox_control_type, _test_checkbox, box(44, 16, 60, 200), "Show the status bar"},
        {radio_control_type, _test_easy, box(68, 16, 84, 100), "Easy"},
        {radio_control_type, _test_hard, box(68, 110, 84, 200), "Hard"},
        {edit_control_type, _test_name, box(96, 16, 116, 200), "Player"},
        {password_control_type, _test_password, box(124, 16, 144, 200), ""},
        {list_control_type, _test_list, box(156, 16, 256, 200), "", 0x20 | 0x40},
        {string_list_control_type, _test_string_list, box(44, 216, 144, 400), ""},
        {popup_control_type, _test_popup, box(156, 216, 176, 400), ""},
        {picture_control_type, _test_picture, box(44, 416, 124, 504), ""},
        {number_control_type, _test_number, box(190, 216, 210, 300), ""},
        {slider_control_type, _test_slider, box(220, 216, 236, 400), ""},
        {progress_control_type, _test_progress, box(246, 216, 256, 400), ""},
        {meter_control_type, _test_meter, box(266, 216, 276, 400), ""},
        {color_control_type, _test_color, box(136, 416, 224, 504), ""},
        {tab_control_type, _test_tabs, box(290, 16, 310, 400), ""},
        {button_control_type, _test_apply, box(360, 16, 384, 136), "Apply to all"},
    };
    return d;
}

std::vector<std::string> test_dialog_strings()
{
    // Position is id - 1, so the eleven controls without text, ids 8 to 18, keep empty entries;
    // dropping one would move "Apply to all" off index 18, where id 19 looks.
    return {"OK", "Cancel", "Every control of the toolkit", "Show the status bar", "Easy", "Hard", "Player", "",
            "", "", "", "", "", "", "", "", "", "", "Apply to all"};
}

} // namespace sample_data
