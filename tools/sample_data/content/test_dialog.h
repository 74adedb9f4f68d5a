// The test dialog of the sample data: every standard control type of the dialog
// toolkit once (push buttons in all three widths), laid out in 520 x 400 pixels.
// The dialogs writer stores it as 'tdlg'; the dialog tests and benchmarks open it.
#pragma once

#include "sample_data/encoders/bitmap_dialogs.h"

#include <string>
#include <vector>

namespace sample_data {

constexpr vask::tag test_dialog_code = vask::four_cc("tdlg");

enum test_dialog_item : vask::int16 {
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

built_dialog test_dialog();

// The texts of the test dialog's items by id (string id - 1), as its 'ditl' holds them.
std::vector<std::string> test_dialog_strings();

} // namespace sample_data
