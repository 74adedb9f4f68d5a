// The layout of the shell's dialogs in the sample data, opened for real: each fits the
// smallest screen (640 x 480) below the main menu's version line, every item lies
// inside its dialog's frame, no two items overlap, labels are not cut, and lists
// show more than one row. Dialogs are centred, so what fits at 640 x 480 fits at
// 800 x 600 and 1024 x 768 too; the main menu comes in one size per screen.
#include "menu_fixture.h"

#include "bitmap_dialogs/list_model.h"
#include "bitmap_dialogs/static_text_control.h"
#include "bitmap_dialogs/string_list_control.h"
#include "cseries/string_utilities.h"
#include "graphics/bitmap_helpers.h"
#include "graphics/bitmap_text.h"
#include "graphics/shapes.h"
#include "input/keyboard_configurations.h"
#include "interface/game_controls.h"
#include "interface/game_dialogs.h"
#include "interface/player_list_controls.h"
#include "interface/status_bar.h"
#include "program/edit_keyboard_prefs.h"
#include "tag_files/string_definitions.h"
#include "tag_files/tag_files.h"
#include "world/mesh.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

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
    {"stgt", false}, {"ne#1", false},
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

namespace {

// The tips dialog's items: the tip or hint shown, and the objectives.
constexpr int16 tips_text_item = 3, tips_objectives_item = 4;

// How far down a drawing leaves ink in a strip of that width, taller than any text
// here: a text cut at an item's bottom would otherwise hide what it lost.
int16 ink_depth(int16 width, const std::function<void(bitmap_data *, const screen_rectangle *)> &draw)
{
    constexpr int16 strip_height = 600;
    constexpr uint32 paper = 0x7C1F;   // a colour no text here is drawn in
    shapes_test::bitmap_pointer strip = shapes_test::make_bitmap(_pixel_format_1555, width, strip_height);
    for (int y = 0; y < strip_height; ++y)
        for (int x = 0; x < width; ++x)
            *reinterpret_cast<uint16 *>(bitmap_pixel_address(strip.get(), int16(x), int16(y))) = uint16(paper);
    const screen_rectangle whole = {0, 0, strip_height, width};
    draw(strip.get(), &whole);
    for (int y = strip_height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            if (shapes_test::pixel_at(strip.get(), x, y) != paper)
                return int16(y + 1);
    return 0;
}

std::string without_blanks(std::string text)
{
    std::erase_if(text, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
    return text;
}

// A text of the data as the game shows it, with the active key set's keys put in.
std::string with_keys_named(const char *text)
{
    char shown[1024];
    return put_key_names_in_text(text, shown, sizeof shown);
}

// A tip or hint in the tips dialog's text item, as shown with each standard key set
// (the Left Handed keys' names are the longer): held whole and drawn inside the item.
void expect_shown_whole(dialog *d, const char *stored, const std::string &what)
{
    const input_definition kept = *get_input_definition();
    const mouse_controls kept_mouse = *get_mouse_controls();
    for (int16 n : {0, 1}) {
        input_definition set;
        mouse_controls controls;
        default_input_set(&set, &controls, n);
        apply_input_set(&set, &controls, n);
        const std::string shown = with_keys_named(stored);
        const char *text = shown.c_str();
        set_static_text(d, tips_text_item, text);
        char held[512] = "";
        get_static_text(d, tips_text_item, held, sizeof held);
        EXPECT_EQ(std::string(held), std::string(text)) << what << ": cut to the text item's length";
        const static_text *s = get_static_text_control(d, tips_text_item);
        screen_rectangle item;
        get_dialog_item_rect(d, tips_text_item, &item);
        const int16 depth = ink_depth(rectangle_width(&item), [&](bitmap_data *port, const screen_rectangle *strip) {
            draw_text(port, nullptr, strip, strip, s->font, s->style, &s->color, held, uint16(s->text_flags), 0);
        });
        EXPECT_LE(depth, rectangle_height(&item)) << what << ": \"" << text << "\" runs past the item's bottom";
    }
    apply_input_set(&kept, &kept_mouse, int16(kept.index));
}

} // namespace

// Every level's objectives (its text pages), hints and the game's tips, laid into the
// tips dialog's controls as the game lays them: each objective's rows together hold
// its whole text and each row's drawing ends inside the row the list gives it; each
// tip and hint, with the keys of each standard key set put in, is held whole and drawn
// inside its item. With every objective listed
// and the last one current, the list opens on the current one.
TEST_F(dialog_layout, EveryLevelsObjectivesTipsAndHintsAreShownWhole)
{
    std::vector<uint32> meshes(static_cast<size_t>(maximum_tags_of_group));
    const int16 mesh_count = get_tags_of_group(mesh_group_tag, meshes.data());
    int16 levels = 0;
    for (int16 m = 0; m < mesh_count; ++m) {
        const tag code = get_tag_subgroup(meshes[size_t(m)]);
        mesh_header header;
        if (!read_mesh_header(code, &header) || (header.flags & _mesh_speed_locked) ||
            header.text_list_tag == tag(NONE))
            continue;
        const int16 pages = load_string_list(header.text_list_tag);
        if (pages == NONE || string_list_count(pages) < 2)
            continue;
        ++levels;
        const std::string level = tag_to_string(code);
        dialog *d = new_dialog(four_cc("gati"), nullptr, nullptr, int16(NONE), _dialog_centered);
        ASSERT_NE(d, nullptr);
        std::vector<level_objective> objectives;
        for (int16 i = 1; i < string_list_count(pages); ++i)
            objectives.push_back({i, i + 1 < string_list_count(pages)});
        fill_level_objectives(d, tips_objectives_item, pages, objectives.data(), int16(objectives.size()));

        const list_model *model = get_list_control_model(d, tips_objectives_item);
        ASSERT_NE(model, nullptr);
        // The width the list draws a row in: inside its margins, left of its scroll bar.
        const int16 row_width =
            int16(rectangle_width(&model->rect) - 2 * model->horizontal_margin - list_scroll_bar_width);
        std::map<int32, std::string> shown;
        int16 current_first = int16(NONE), current_last = int16(NONE);
        for (int16 row = 0; row < model->row_count; ++row) {
            const list_row &r = model->rows[row];
            const string_list_row *data = static_cast<const string_list_row *>(r.data);
            shown[data->id] += data->text;
            if (data->id == objectives.back().string) {
                current_first = current_first == NONE ? row : current_first;
                current_last = row;
            }
            const int16 depth = ink_depth(row_width, [&](bitmap_data *port, const screen_rectangle *strip) {
                model->draw_proc(port, strip, strip, r.data, r.size, int16(model->font),
                                 int16(r.flags | _row_own_height));
            });
            EXPECT_LE(depth, r.height) << level << ": the objective row \"" << data->text << "\" is cut";
        }
        for (const level_objective &objective : objectives) {
            const char *page = get_string_from_list(pages, objective.string);
            EXPECT_EQ(without_blanks(shown[objective.string]), without_blanks("\xA5" + with_keys_named(page)))
                << level << ": objective " << objective.string << " is not shown whole";
        }
        // The current objective is in view: all of it, or its start when it is taller
        // than the list.
        ASSERT_NE(current_first, NONE) << level;
        int16 view = 0, total = 0;
        list_content_heights(model, &view, &total);
        const int32 position = list_scroll_position(model);
        const list_row &first = model->rows[current_first], &last = model->rows[current_last];
        EXPECT_GE(int32(first.top), position) << level << ": the current objective starts above the list's view";
        EXPECT_TRUE(int32(last.top) + last.height <= position + view || int32(first.top) == position)
            << level << ": the current objective lies below the list's view";

        const int16 hints = header.hint_list_tag == tag(NONE) ? int16(NONE) : load_string_list(header.hint_list_tag);
        for (int16 i = 0; hints != NONE && i < string_list_count(hints); ++i)
            expect_shown_whole(d, get_string_from_list(hints, i), level + " hint " + std::to_string(i));
        dispose_dialog(d);
    }
    EXPECT_GE(levels, 3) << "levels with objectives";

    dialog *d = new_dialog(four_cc("gati"), nullptr, nullptr, int16(NONE), _dialog_centered);
    ASSERT_NE(d, nullptr);
    const int16 tips = load_string_list(four_cc("ingt"));
    ASSERT_NE(tips, NONE);
    for (int16 i = 2; i < string_list_count(tips); ++i)
        expect_shown_whole(d, get_string_from_list(tips, i), "tip " + std::to_string(i - 1));
    dispose_dialog(d);
}

namespace {

// The dialogs the game opens only on the larger screens: the main menu, the bars and
// the pregame trading in their 800 and 1024 pixel wide forms.
const char *const larger_screen_dialogs[] = {"imm8", "imm1", "icb8", "icb1", "isb8", "isb1", "unt8", "unt1"};

bool is_button(const dialog_item *item)
{
    return item->procedure == find_dialog_item_type(button_control_type) ||
           item->procedure == find_dialog_item_type(checkbox_control_type) ||
           item->procedure == find_dialog_item_type(radio_control_type);
}

// A dialog opened as the game opens it: the bars by the game's own set-up, which puts
// pictures of their own on their buttons; the others centred.
struct opened_dialog {
    dialog *d = nullptr;
    void (*dispose)() = nullptr;
};
opened_dialog open_as_the_game_does(tag code)
{
    if (code == four_cc("isb6")) {
        initialize_status_bar_for_new_map();
        return {get_status_bar_dialog(), dispose_status_bar_for_map};
    }
    if (code == four_cc("icb6")) {
        initialize_control_bar_for_new_map(true);
        return {get_control_bar_dialog(), dispose_control_bar_for_map};
    }
    return {new_dialog(code, nullptr, nullptr, int16(NONE), _dialog_centered), nullptr};
}

} // namespace

// Every button of every dialog the sample data defines for the smallest screen, opened
// on it as the game opens it, is drawn whole: its picture (which may be wider than the
// item the definition gives) lies inside the screen and off its outermost pixels, where
// a border cannot be told from the screen's edge, and no other button's picture covers
// any of it.
TEST_F(dialog_layout, EveryButtonOfEverySampleDialogIsDrawnWholeOnTheSmallestScreen)
{
    screen_rectangle screen;
    get_interface_rectangle(&screen);
    ASSERT_EQ(rectangle_width(&screen), smallest_screen_width);
    ASSERT_EQ(rectangle_height(&screen), smallest_screen_height);
    const screen_rectangle clear_of_the_edges = {1, 1, int16(smallest_screen_height - 1),
                                                 int16(smallest_screen_width - 1)};
    std::vector<uint32> definitions(static_cast<size_t>(maximum_tags_of_group));
    const int16 count = get_tags_of_group(dialog_definition_group_tag, definitions.data());
    int16 checked = 0;
    for (int16 n = 0; n < count; ++n) {
        const tag code = get_tag_subgroup(definitions[size_t(n)]);
        const std::string name = tag_to_string(code);
        if (std::find(std::begin(larger_screen_dialogs), std::end(larger_screen_dialogs), name) !=
            std::end(larger_screen_dialogs))
            continue;
        const opened_dialog opened = open_as_the_game_does(code);
        dialog *d = opened.d;
        ASSERT_NE(d, nullptr) << name;
        struct drawn {
            int16 id;
            screen_rectangle r;
        };
        std::vector<drawn> buttons;
        for (int16 i = 0; i < count_dialog_items(d); ++i) {
            const dialog_item *item = get_nth_dialog_item(d, i);
            if (!item || !is_button(item) || !dialog_item_visible(d, item->id))
                continue;
            screen_rectangle r;
            get_dialog_item_rect(d, item->id, &r);
            offset_rectangle(&r, d->rect.left, d->rect.top);
            EXPECT_TRUE(r.left >= clear_of_the_edges.left && r.top >= clear_of_the_edges.top &&
                        r.right <= clear_of_the_edges.right && r.bottom <= clear_of_the_edges.bottom)
                << name << ": button " << item->id << " is drawn at " << describe(r) << ", not inside "
                << describe(clear_of_the_edges) << " on the screen";
            for (const drawn &other : buttons)
                EXPECT_FALSE(overlap(r, other.r)) << name << ": button " << item->id << " drawn at " << describe(r)
                                                  << " and button " << other.id << " at " << describe(other.r)
                                                  << " cover each other";
            buttons.push_back({item->id, r});
            ++checked;
        }
        if (opened.dispose)
            opened.dispose();
        else
            dispose_dialog(d);
    }
    EXPECT_GT(checked, 100) << "buttons checked";
}

// The player lists of the gathering and of the post-game dialog show their rows whole,
// and their scroll bar stands at the rows' right: their rows' room is a whole number of
// rows high and as wide as a row is drawn (its selection band, the widest part of a
// row). The post-game dialog's list cut its last row, its scroll bar 80 pixels right of
// the rows.
TEST_F(dialog_layout, PlayerListsShowWholeRowsWithTheirScrollBarBesideThem)
{
    const int16 icons = load_collection(four_cc("nepi"));
    const bitmap_data *band = get_shape_bitmap(icons, 1, 0, 0, nullptr, nullptr);
    ASSERT_NE(band, nullptr);
    const int16 row_width = band->width;
    unload_collection(icons);
    int16 lists = 0;
    for (const tag dialog_code : {four_cc("ne#1"), four_cc("endi")}) {
        const std::string code = tag_to_string(dialog_code);
        dialog *d = new_dialog(dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
        ASSERT_NE(d, nullptr) << code;
        for (int16 n = 0; n < count_dialog_items(d); ++n) {
            const dialog_item *item = get_nth_dialog_item(d, n);
            if (!item || item->procedure != find_dialog_item_type(player_list_control_type))
                continue;
            ++lists;
            const list_model *model = get_list_control_model(d, item->id);
            ASSERT_NE(model, nullptr);
            const int16 room_height = int16(rectangle_height(&model->rect) - 2 * model->vertical_margin);
            const int16 room_width =
                int16(rectangle_width(&model->rect) - 2 * model->horizontal_margin - list_scroll_bar_width);
            EXPECT_EQ(room_height % player_list_row_height, 0)
                << code << ": the list " << item->id << " " << describe(model->rect) << " cuts its last row";
            EXPECT_GE(room_height / player_list_row_height, 4) << code << ": the list " << item->id;
            EXPECT_EQ(room_width, row_width) << code << ": the list " << item->id << " " << describe(model->rect)
                                             << " has its scroll bar " << room_width - row_width
                                             << " pixels right of its rows";
        }
        dispose_dialog(d);
    }
    EXPECT_EQ(lists, 2);
}
