// The sample data's test dialog: every standard control type opens from it, takes its
// text from the 'ditl' list, and draws into an off-screen port.
#include "dialog_fixture.h"

#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/static_text_control.h"

#include <algorithm>

using namespace dialog_test;

TEST_F(DialogTest, TheTestDialogOpensWithEveryStandardControlType)
{
    dialog *d = new_dialog(test_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count_dialog_items(d), number_of_test_dialog_items);
    std::vector<tag> types;
    for (const built_dialog_item &item : test_dialog().items) {
        dialog_item *made = get_dialog_item(d, item.id);
        ASSERT_NE(made, nullptr) << item.id;
        EXPECT_EQ(made->procedure, find_dialog_item_type(item.type)) << item.id;
        EXPECT_NE(made->procedure, nullptr) << item.id;
        types.push_back(item.type);
    }
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    EXPECT_EQ(types.size(), size_t(number_of_standard_control_types));
    char label[128];
    get_button_label(d, _test_ok, label);
    EXPECT_STREQ(label, "OK");
    EXPECT_EQ(pending_error_kind(), error_none);

    draw();
    // The background frame covers the dialog; the area outside stays untouched.
    EXPECT_TRUE(area_differs(d->rect, 0));
    screen_rectangle outside = {0, 0, int16(d->rect.top), 640};
    EXPECT_FALSE(area_differs(outside, 0));
}

