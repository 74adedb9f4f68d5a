// Builders of the stored bytes of dialog definitions ('bina' tags) from plain
// descriptions, with the toolkit's own byte-swap definitions; and the test dialog
// that shows every standard control type. The sample data writer, the tests, the
// benchmarks and the fuzz seeds share them.
#pragma once

#include "sample_data.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/byte_swapping.h"

#include <cstring>
#include <string>
#include <vector>

namespace sample_data {

using namespace vask;

struct built_dialog_item {
    tag type;
    int16 id;
    screen_rectangle rect;   // top, left, bottom, right in dialog coordinates
    std::string text;
    uint16 options = 0;
    int16 initial_value = 0;
};

struct built_dialog {
    screen_rectangle rect;   // interface coordinates
    std::vector<built_dialog_item> items;
    uint16 version = 1;
};

inline std::vector<uint8> dialog_tag_bytes(const built_dialog &dialog)
{
    std::vector<uint8> bytes;
    dialog_definition_header header = {dialog.version, int16(dialog.items.size()), dialog.rect};
    append_record(bytes, header, dialog_definition_header_byte_swap);
    for (const built_dialog_item &item : dialog.items) {
        dialog_item_definition definition;
        std::memset(&definition, 0, sizeof definition);
        definition.type = item.type;
        definition.id = item.id;
        definition.options = item.options;
        definition.initial_value = item.initial_value;
        definition.rect = item.rect;
        append_record(bytes, definition, dialog_item_definition_byte_swap);
    }
    for (const built_dialog_item &item : dialog.items) {
        bytes.insert(bytes.end(), item.text.begin(), item.text.end());
        bytes.push_back(0);
    }
    return bytes;
}

// A 'ditl' tag's bytes: the strings each ended by a CR (every CR, LF or NUL ends a
// dialog string, so a CR LF pair would make an empty string between them).
inline std::vector<uint8> dialog_strings_bytes(const std::vector<std::string> &lines)
{
    std::vector<uint8> bytes;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            bytes.push_back(13);
        bytes.insert(bytes.end(), lines[i].begin(), lines[i].end());
    }
    return bytes;
}

// The test dialog: every standard control type once (push buttons in all three
// widths), laid out in 520 x 400 pixels.
constexpr tag test_dialog_code = four_cc("tdlg");

enum test_dialog_item : int16 {
    _test_ok = 1,
    _test_cancel,
    _test_title,
    _test_checkbox,
    _test_easy,
    _test_hard,
    _test_name,
    _test_password,
    _test_list,
    _test_string_list,
    _test_popup,
    _test_picture,
    _test_number,
    _test_slider,
    _test_progress,
    _test_meter,
    _test_color,
    _test_tabs,
    _test_apply,
    number_of_test_dialog_items = _test_apply
};

inline screen_rectangle box(int16 top, int16 left, int16 bottom, int16 right) { return {top, left, bottom, right}; }

inline built_dialog test_dialog()
{
    built_dialog d;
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

// The texts of the test dialog's items by id (string id - 1), as its 'ditl' holds them.
inline std::vector<std::string> test_dialog_strings()
{
    return {"OK", "Cancel", "Every control of the toolkit", "Show the status bar", "Easy", "Hard", "Player", "",
            "", "", "", "", "", "", "", "", "", "", "Apply to all"};
}

} // namespace sample_data
