// The layout of the shell's dialogs in the sample data, opened for real: each fits the
// smallest screen (640 x 480) below the main menu's version line, every item lies
// inside its dialog's frame, no two items overlap, labels are not cut, and lists
// show more than one row. Dialogs are centred, so what fits at 640 x 480 fits at
// 800 x 600 and 1024 x 768 too; the main menu comes in one size per screen.
#include "menu_fixture.h"

#include "bitmap_dialogs/list_model.h"
#include "graphics/bitmap_text.h"
#include "program/edit_keyboard_prefs.h"
#include "tag_files/string_definitions.h"

#include <sstream>

using namespace menu_test;

namespace {

// The width of the nine-piece frame of the dialog backgrounds.
constexpr int16 frame_border = 6;
// The main menu's version line takes the top of the screen: a centred dialog on the
// smallest screen leaves it in view when it is at most this tall.
constexpr int16 tallest_dialog = 440;
constexpr int16 smallest_screen_width = 640, smallest_screen_height = 480;

std::string describe(const screen_rectangle &r)
{
    std::ostringstream text;
    text << "{top " << r.top << ", left " << r.left << ", bottom " << r.bottom << ", right " << r.right << "}";
    return text.str();
}

bool overlap(const screen_rectangle &a, const screen_rectangle &b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

struct dialog_layout : menu_folder {
    // An item that covers its whole dialog is the dialog's picture: the others lie on it.
    static bool is_backdrop(dialog *d, const screen_rectangle &r)
    {
        return r.left <= 0 && r.top <= 0 && r.right >= rectangle_width(&d->rect) &&
               r.bottom >= rectangle_height(&d->rect);
    }

    static int16 text_width(const char *text) { return get_text_width(get_dialog_font(), _style_plain, text); }

    // Every check of the layout of an open dialog; what is wrong names the dialog.
    static void check_layout(dialog *d, const std::string &name, bool screen_sized = false)
    {
        const int16 width = rectangle_width(&d->rect), height = rectangle_height(&d->rect);
        if (screen_sized) {
            EXPECT_TRUE(width >= smallest_screen_width && height >= smallest_screen_height) << name;
        } else {
            EXPECT_LE(width, smallest_screen_width) << name;
            EXPECT_LE(height, tallest_dialog) << name;
        }
        const screen_rectangle inside = {frame_border, frame_border, int16(height - frame_border),
                                         int16(width - frame_border)};
        struct placed {
            int16 id;
            screen_rectangle r;
        };
        std::vector<placed> items;
        for (int16 n = 0; n < count_dialog_items(d); ++n) {
            const dialog_item *item = get_nth_dialog_item(d, n);
            if (!item || !dialog_item_visible(d, item->id))
                continue;
            screen_rectangle r;
            get_dialog_item_rect(d, item->id, &r);
            if (is_backdrop(d, r))
                continue;
            const screen_rectangle &bounds = screen_sized ? screen_rectangle{0, 0, height, width} : inside;
            EXPECT_TRUE(r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
                        r.bottom <= bounds.bottom)
                << name << ": item " << item->id << " " << describe(r) << " leaves the dialog's inside "
                << describe(bounds);
            for (const placed &other : items) {
                EXPECT_FALSE(overlap(r, other.r)) << name << ": item " << item->id << " " << describe(r)
                                                  << " overlaps item " << other.id << " " << describe(other.r);
            }
            items.push_back({item->id, r});

            if (item->procedure == find_dialog_item_type(button_control_type) ||
                item->procedure == find_dialog_item_type(checkbox_control_type)) {
                const button_control *button = get_button_control(d, item->id);
                ASSERT_NE(button, nullptr);
                EXPECT_LE(text_width(button->label), rectangle_width(&button->label_rect) - 8)
                    << name << ": the label \"" << button->label << "\" of item " << item->id << " is cut";
            }
            if (item->procedure == find_dialog_item_type(static_text_control_type)) {
                char text[256] = "";
                get_static_text(d, item->id, text, sizeof text);
                const int16 line = get_font_line_height(get_dialog_font());
                if (rectangle_height(&r) < 2 * line) {
                    EXPECT_LE(text_width(text), rectangle_width(&r))
                        << name << ": the one-line text \"" << text << "\" of item " << item->id << " is cut";
                }
            }
            if (item->procedure == find_dialog_item_type(string_list_control_type)) {
                const list_model *model = get_list_control_model(d, item->id);
                ASSERT_NE(model, nullptr);
                const int16 rows = int16((rectangle_height(&model->rect) - 2 * model->vertical_margin) /
                                         get_font_line_height(get_dialog_font()));
                EXPECT_GE(rows, 3) << name << ": the list " << item->id << " " << describe(r)
                                   << " shows fewer than three rows";
            }
        }
    }
};

struct sample_dialog {
    char code[5];
    bool screen_sized;
};

const sample_dialog sample_dialogs[] = {
    {"imm6", true}, {"imm8", true}, {"imm1", true}, {"imdc", true}, {"nelf", false}, {"pref", false},
    {"prdb", false}, {"prdn", false}, {"serd", false}, {"opsg", false}, {"sagd", false}, {"stpt", false},
    {"suyw", false}, {"su01", false}, {"nobp", false}, {"nobu", false}, {"kepd", false}, {"nega", false},
};

} // namespace

TEST_F(dialog_layout, NoItemOfASampleDialogOverlapsAnotherOrLeavesItsDialog)
{
    for (const sample_dialog &sample : sample_dialogs) {
        const tag code = four_cc(sample.code);
        dialog *d = new_dialog(code, nullptr, nullptr, int16(NONE), _dialog_centered);
        ASSERT_NE(d, nullptr) << sample.code;
        check_layout(d, sample.code, sample.screen_sized);
        dispose_dialog(d);
    }
}

// The parental lock's button takes either label of its string list.
TEST_F(dialog_layout, TheParentalLockButtonHoldsBothItsLabels)
{
    dialog *d = new_dialog(four_cc("pref"), nullptr, nullptr, int16(NONE), _dialog_centered);
    ASSERT_NE(d, nullptr);
    const int16 list = load_string_list(four_cc("innb"));
    ASSERT_NE(list, NONE);
    for (int16 n = 0; n < 2; ++n) {
        const char *label = get_string_from_list(list, n);
        ASSERT_NE(label, nullptr);
        set_button_label(d, 15, label);
        check_layout(d, std::string("pref with \"") + label + "\"");
    }
    dispose_dialog(d);
}

// The keyboard dialog lays out a label and a key field per binding when it opens.
TEST_F(dialog_layout, TheKeyboardDialogsBindingsFitBesideItsControls)
{
    then([] { check_layout(get_frontmost_dialog(), "kepd as opened"); });
    edit_keyboard_preferences();
}
