// The two bars around the game view, opened per map by the world clock's set-up: the
// control bar (orders, command modes and formations) along the bottom edge and the
// status bar (what is selected, the game type or text page, the menu, tips and map
// buttons) along the top; and the status bar's 'STAT' status panel, a control type
// that draws the selection's name, description, icons and pips right to left.
#include "interface/status_bar.h"

#include "bitmap_dialogs/dialog_definitions.h"
#include "cseries/machine.h"
#include "graphics/bitmap_blits.h"
#include "graphics/bitmap_text.h"
#include "graphics/screen.h"
#include "graphics/shapes.h"
#include "bitmap_dialogs/button_control.h"
#include "bitmap_dialogs/static_text_control.h"
#include "input/input_controller_linux.h"
#include "input/keyboard_configurations.h"
#include "interface/game_dialogs.h"
#include "interface/game_view_input.h"
#include "interface/game_view_orders.h"
#include "interface/interface.h"
#include "interface/screen_text.h"
#include "interface/selection.h"
#include "render/overhead_map.h"
#include "shell/game_preferences.h"
#include "shell/world_clock.h"
#include "simulation/game_results.h"
#include "simulation/players.h"
#include "tag_files/string_definitions.h"
#include "world/mesh.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace vask {

// Only the width counts, and it goes to the largest class it reaches: 1280 or 1024 gives the 1024
// class, 900 gives the 800 class, and anything under 800, even below 640, gives the 640 class. The
// answer indexes the tables below, so a new class needs an entry in each of them.
int16 interface_size_class()
{
    screen_rectangle interface_rectangle;
    get_interface_rectangle(&interface_rectangle);
    const int16 width = rectangle_width(&interface_rectangle);
    return width >= 1024 ? int16(_screen_1024x768) : width >= 800 ? int16(_screen_800x600) : int16(_screen_640x480);
}

namespace {

// Indexed by interface_size_class. Each tag names both a shape collection and a dialog definition,
// since the status bar loads the two with the same code.
constexpr tag status_collection_tags[number_of_screen_size_classes] = {four_cc("isb6"), four_cc("isb8"),
                                                                      four_cc("isb1")};
// Within this sequence the view picks the place of a pip in its row and the frame picks its look.
constexpr int16 pip_sequence = 2;

// One panel's private data, allocated at the item's creation and freed at its disposal. It holds
// copies of what the setters were given, so a draw needs nothing from the selection.
struct status_panel_data {
    char name[256];
    char description[256];
    int16 pip_count1, pip_count2, pip_kind;
    int16 number1, icon1_collection, icon1_sequence;
    uint16 icon1_variant;
    int16 icon2_collection, icon2_sequence, icon2_extra;
    uint16 number2;
    int16 view;
    int16 status_collection;
    rgb_color text_color;
};


// The setters and the draw test the result for null, which keeps them harmless on an item whose
// data could not be allocated.
status_panel_data *panel_data(dialog *d, int16 item)
{
    return static_cast<status_panel_data *>(get_dialog_item_data(d, item));
}

// Cuts the text to size - 1 bytes and always terminates it: "abcdef" into 4 bytes becomes "abc". A
// null source gives an empty string. The size must be at least 1, since size - 1 would wrap at 0.
void copy_text(char *destination, const char *source, size_t size)
{
    const size_t length = source ? strnlen(source, size - 1) : 0;
    if (length)
        memcpy(destination, source, length);
    destination[length] = 0;
}

// Draws a shape with its right edge at x within the item; answers its width (0 when
// nothing was drawn).
int16 draw_shape_right_of(bitmap_data *port, const screen_rectangle &item, int16 x, int16 collection,
                          int16 sequence, int16 view, int16 frame, const void *shading)
{
    // The same rectangle goes in as the place to draw and comes back as the place drawn, because
    // of the return-rectangle flag. The width is therefore measured from it after the call, while
    // the untouched item serves as the clip.
    screen_rectangle r = item;
    r.right = x;
    // Once the icons have used up the item there is no room to the left of x, and nothing is
    // drawn.
    if (r.right <= r.left)
        return 0;
    // The shading flag must go with a real table only, so a null table clears it.
    const uint16 flags = uint16(_shape_right | _shape_return_rectangle | (shading ? _shape_shading_table_given : 0));
    draw_shape(port, collection, sequence, view, frame, &r, &item, shading, 0, 0, flags, 0);
    return r.right > r.left ? rectangle_width(&r) : int16(0);
}

// The number gets a cell 20 pixels wide that ends at x. The caller moves its own x by the same 20,
// so the two must change together.
void draw_number(bitmap_data *port, const screen_rectangle &item, int16 x, int16 font, const rgb_color *color,
                 int32 number)
{
    char text[16];
    snprintf(text, sizeof(text), "%d", number);
    screen_rectangle r = item;
    r.left = int16(x - 20);
    r.right = x;
    draw_text(port, nullptr, &r, &item, font, _style_plain, color, text, _text_shadow, 0);
}

// Works from both ends: the name and description run rightwards from the left edge, then the icons
// and pips run leftwards from the right edge. The texts come first because their end is the limit
// for the pips.
void draw_status_panel(dialog *d, int16 item_id, bitmap_data *port)
{
    const status_panel_data *data = panel_data(d, item_id);
    if (!data || !port)
        return;
    screen_rectangle item;
    get_dialog_item_rect(d, item_id, &item);
    const int16 font = get_interface_font(_interface_font_general);

    // The pen is an offset into the item (it was the item's own corner, which put the
    // texts that far right and down of it, and the pips' limit was a width taken for a
    // place).
    point2d pen = {0, 0};
    draw_continued_text(port, &pen, &item, &item, font, _style_bold, &data->text_color, data->name, _text_shadow, 0);
    // The draw has moved the pen to the end of the name; this adds a gap before the description.
    pen.x = int16(pen.x + 10);
    // The kinds ("4 Swordsmen, 2 Bowmen, ...") end with a whole kind inside the panel.
    char description[sizeof data->description];
    // Fitting cuts the text in place, so it works on a copy. The stored description stays whole,
    // and a later draw after a shorter name can show more of it.
    std::memcpy(description, data->description, sizeof description);
    description[sizeof description - 1] = 0;
    // The room is what the name left over: in an item 300 wide with the pen at 100 after the gap,
    // the description gets 200 pixels.
    fit_list_to_width(description, int32(sizeof description), font, _style_italic, rectangle_width(&item) - pen.x);
    draw_continued_text(port, &pen, &item, &item, font, _style_italic, &data->text_color, description,
                        _text_shadow, 0);
    // The pen counts from the item's left edge but x below is a place in the port, so the item's
    // left is added before the two are compared. With the item at 50 and the pen at 200, the texts
    // end at 250.
    const int16 texts_end = int16(item.left + pen.x);

    // The right edge of the next thing to draw; it only moves left from here.
    int16 x = item.right;
    uint8 shading[interface_shading_table_size];
    // Draws one icon with its number to the right of it and moves x past both. From x 300, a
    // number and a shape 16 wide leave x at 300 - 20 - 16 - 10 = 254. A collection of NONE takes
    // no room at all.
    auto icon = [&](int16 collection, int16 sequence, bool with_number, int32 number) {
        if (collection == NONE)
            return;
        if (with_number) {
            draw_number(port, item, x, font, &data->text_color, number);
            x = int16(x - 20);
        }
        // Without a shading table for the collection the shape is still drawn, just unshaded.
        const bool shaded = fill_interface_shading_table(collection, nullptr, true, shading);
        const int16 width = draw_shape_right_of(port, item, x, collection, sequence, data->view, 0,
                                                shaded ? shading : nullptr);
        x = int16(x - width - 10);
    };
    // The first icon shows its number even at 0; the second shows one only when it is not 0, and
    // otherwise sits 20 pixels further right.
    icon(data->icon1_collection, data->icon1_sequence, true, data->number1);
    icon(data->icon2_collection, data->icon2_sequence, data->number2 != 0, data->number2);

    // The kind is used below to work out frame numbers, so NONE has to leave here. A collection
    // without pip shapes leaves too.
    if (data->pip_kind == NONE || data->status_collection == NONE ||
        get_sequence_frame_count(data->status_collection, pip_sequence, 0) <= 0)
        return;
    const bool shaded = fill_interface_shading_table(data->status_collection, nullptr, true, shading);
    // The second count comes first because drawing runs right to left, which puts the first count
    // on its left. The frames of the two rows add up to 3: with kind 1 the first count uses frame
    // 1 and the second frame 2.
    struct {
        int16 count, frame;
    } rows[2] = {{data->pip_count2, int16(3 - data->pip_kind)}, {data->pip_count1, data->pip_kind}};
    for (int16 row = 0; row < 2; ++row) {
        int16 drawn = 0;
        // Stops short of the texts rather than drawing over them, so a narrow panel may show fewer
        // pips than counted. With the texts ending at 250, a pip is drawn at x 262 but not at 260.
        // Each pip takes the next view after the selection's own.
        for (int16 k = 0; k < rows[row].count && x - 10 > texts_end; ++k, ++drawn) {
            const int16 width = draw_shape_right_of(port, item, x, data->status_collection, pip_sequence,
                                                    int16(data->view + k), rows[row].frame,
                                                    shaded ? shading : nullptr);
            x = int16(x - width - 2);
        }
        // The gap separates the two rows, so it is left out when the right-hand row drew nothing.
        if (row == 0 && drawn > 0)
            x = int16(x - 10);
    }
}

} // namespace

// Creation answers the data's address as the message result, which is how the dialog comes to hold
// it for panel_data. A failed allocation answers 0.
dialog_message_result status_panel_control_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_create: {
        status_panel_data *data = static_cast<status_panel_data *>(allocate_memory(sizeof(status_panel_data)));
        if (!data)
            return 0;
        // Zero is not "nothing" for the kind and the collections, which are tested against NONE.
        // They are set after the clearing so that a new panel draws no icons or pips.
        memset(data, 0, sizeof(*data));
        data->pip_kind = NONE;
        data->icon1_collection = NONE;
        data->icon2_collection = NONE;
        // The size class is read once, when the item is made, so the pips match the bar built at
        // that time.
        data->status_collection = load_collection(status_collection_tags[interface_size_class()]);
        data->text_color = {65535, 65535, 65535, 0};
        return reinterpret_cast<dialog_message_result>(data);
    }
    case _item_dispose:
        free_memory(static_cast<dialog_item_dispose_parameters *>(parameters)->private_data);
        return 0;
    case _item_draw:
        draw_status_panel(d, item_id, static_cast<dialog_item_draw_parameters *>(parameters)->port);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

// The text is copied, so the caller may reuse its buffer at once, as update_status_bar does. A
// null text empties the name.
void set_status_panel_name(dialog *d, int16 item, const char *text)
{
    if (status_panel_data *data = panel_data(d, item)) {
        copy_text(data->name, text, sizeof(data->name));
        redraw_dialog_item(d, item);
    }
}

void set_status_panel_description(dialog *d, int16 item, const char *text)
{
    if (status_panel_data *data = panel_data(d, item)) {
        copy_text(data->description, text, sizeof(data->description));
        redraw_dialog_item(d, item);
    }
}

// The first count is drawn in the frame of the given kind and the second in its counterpart. A
// kind of NONE hides both rows whatever the counts are.
void set_status_panel_pips(dialog *d, int16 item, int16 count1, int16 count2, int16 kind)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->pip_count1 = count1;
        data->pip_count2 = count2;
        data->pip_kind = kind;
        redraw_dialog_item(d, item);
    }
}

// A collection of NONE removes the icon together with its number.
void set_status_panel_icon_1(dialog *d, int16 item, int16 number, int16 collection, int16 sequence, uint16 variant)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->number1 = number;
        data->icon1_collection = collection;
        data->icon1_sequence = sequence;
        data->icon1_variant = variant;
        redraw_dialog_item(d, item);
    }
}

// A number of 0 keeps the icon but leaves its number out, unlike the first icon.
void set_status_panel_icon_2(dialog *d, int16 item, int16 collection, int16 sequence, int16 extra, uint16 number)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->icon2_collection = collection;
        data->icon2_sequence = sequence;
        data->icon2_extra = extra;
        data->number2 = number;
        redraw_dialog_item(d, item);
    }
}

// The one setter that asks for no redraw. update_status_bar calls it ahead of the others, whose
// redraws then show the new view.
void set_status_panel_view(dialog *d, int16 item, int16 view)
{
    if (status_panel_data *data = panel_data(d, item))
        data->view = view;
}

// The color is copied and must not be null.
void set_status_panel_color(dialog *d, int16 item, const rgb_color *color)
{
    if (status_panel_data *data = panel_data(d, item)) {
        data->text_color = *color;
        redraw_dialog_item(d, item);
    }
}


// ---- The control bar.

namespace {

// The bars' visibility is kept in the "game" preferences (saved with them).
void set_game_preference_flag(uint32 flag, bool on)
{
    // Changes the one flag and keeps the rest. Without loaded preferences the change is simply not
    // kept.
    if (game_preferences *preferences = get_game_preferences())
        preferences->flags = on ? (preferences->flags | flag) : (preferences->flags & ~flag);
}

// One button: what it does when hit, and its picture's sequence in the bar's collection. A row's
// place in its table is its item number less one.
struct control_bar_row {
    int16 kind, sequence;
};

// The order is the order of the dialog's items, so the first row belongs to item 1. Adding or
// moving a row means the same change to the dialog definition and to the count in control_layouts.
constexpr control_bar_row control_rows_640[] = {{0, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},  {6, 2},
                                                {7, 3},  {9, 4},  {10, 5}, {13, 6}, {14, 7}, {15, 8}};
constexpr control_bar_row control_rows_800[] = {{0, 1},  {1, 1},  {2, 1},  {3, 1},  {4, 1},  {5, 1},
                                                {16, 1}, {6, 2},  {7, 3},  {8, 4},  {9, 5},  {10, 6},
                                                {11, 7}, {12, 8}, {13, 9}, {14, 10}, {15, 11}};
constexpr control_bar_row control_rows_1024[] = {{0, 1},  {17, 1}, {17, 1}, {17, 1}, {1, 1},  {2, 1},  {3, 1},
                                                 {4, 1},  {5, 1},  {16, 1}, {6, 2},  {7, 3},  {8, 4},  {9, 5},
                                                 {10, 6}, {11, 7}, {12, 8}, {13, 9}, {14, 10}, {15, 11}};

// The code names both the shape collection and the dialog definition. The count must equal the
// length of the rows, as it is the only bound control_row checks.
struct control_bar_layout {
    tag code;
    int16 count;
    const control_bar_row *rows;
};

// Indexed by interface_size_class, like the status bar's tags.
constexpr control_bar_layout control_layouts[number_of_screen_size_classes] = {
    {four_cc("icb6"), 13, control_rows_640},
    {four_cc("icb8"), 17, control_rows_800},
    {four_cc("icb1"), 20, control_rows_1024},
};

constexpr int16 control_bar_height = 32;
constexpr int16 default_status_bar_height = 64;
constexpr uint16 bar_dialog_flags = _dialog_unused_flag;

// The single control bar. The initial values mean that no bar is open, and disposal returns to
// them. The two last_ fields remember what the buttons currently show, so an update touches them
// only on a change.
struct control_bar_state {
    dialog *d = nullptr;
    const control_bar_layout *layout = nullptr;
    bool visible = false;
    int16 strings = NONE;
    bool redraw = false;
    bool last_shift = false;
    bool last_alliance = false;
} control_bar;

// Without game data the answer is no. A film has a game type of its own and so does not count as a
// network game.
bool network_game()
{
    const game_data_record *game = get_game_data();
    return game && game->game_type == _game_type_network;
}

bool film_playback()
{
    const game_data_record *game = get_game_data();
    return game && game->game_type == _game_type_playback;
}

// Items count from 1, rows from 0. Null answers an item outside the layout or a bar that is not
// set up, and the loops over the items use that null as their end.
const control_bar_row *control_row(int16 item)
{
    const control_bar_layout *layout = control_bar.layout;
    return layout && item >= 1 && item <= layout->count ? &layout->rows[item - 1] : nullptr;
}

// Callers pass 1 for a player alone on the team or holding shift, and 0 otherwise. When the list
// or the string is not there, the buttons keep the label they have.
void set_chat_label(int16 string)
{
    const char *label = control_bar.strings == NONE ? nullptr : get_string_from_list(control_bar.strings, string);
    for (int16 item = 1; control_row(item); ++item)
        if (control_row(item)->kind == _control_chat && label)
            set_button_label(control_bar.d, item, label);
}

bool chat_being_typed()
{
    // Only the state of the entry matters here, so a tiny buffer for its text is enough.
    char text[4];
    return get_chat_entry(text, sizeof(text)) == _text_entry_typing;
}

} // namespace

// Builds the bar for the current size class and game. The old bar goes first, since disposal
// resets the whole state and would wipe anything set before it. If the dialog cannot be made, the
// null dialog turns the other calls into no-ops.
void initialize_control_bar_for_new_map(bool visible)
{
    dispose_control_bar_for_map();
    control_bar.strings = load_string_list(four_cc("incb"));
    control_bar.layout = &control_layouts[interface_size_class()];
    const int16 collection = load_collection(control_bar.layout->code);
    control_bar.d = new_dialog(control_bar.layout->code, control_bar_item_hit, nullptr, int16(NONE), bar_dialog_flags);
    if (!control_bar.d)
        return;
    const rgb_color white = {65535, 65535, 65535, 0};
    // Chat needs a network game and a team of one's own; otherwise the button stays but is
    // disabled.
    const bool with_chat = network_game() && local_team_index != NONE;
    // Remembered as well as shown, so that the first update does not take it for a change.
    control_bar.last_alliance = control_bar_alliance_available();
    for (int16 item = 1; item <= control_bar.layout->count; ++item) {
        const control_bar_row &row = control_bar.layout->rows[item - 1];
        set_button_picture(control_bar.d, item, collection, row.sequence);
        set_button_label_color(control_bar.d, item, &white);
        switch (row.kind) {
        case _control_alliance:
            enable_dialog_item(control_bar.d, item, control_bar.last_alliance);
            break;
        case _control_empty:
            // Hidden rather than left out, because the items after it depend on their numbers.
            show_dialog_item(control_bar.d, item, 0);
            break;
        case _control_chat:
            enable_dialog_item(control_bar.d, item, with_chat);
            break;
        default:
            break;
        }
    }
    // A player alone on the team has one label for good: update_control_bar follows the shift key
    // only in teams of two or more.
    if (with_chat && local_team_player_count() <= 1)
        set_chat_label(1);
    control_bar.last_shift = false;
    set_dialog_background(control_bar.d, collection, 0);
    control_bar.visible = visible;
    set_dialog_visible(control_bar.d, visible);
    redraw_dialog(control_bar.d);
}

// Assigning a fresh state also drops the layout, so control_row answers null until the next map.
// With no bar open this only resets the state.
void dispose_control_bar_for_map()
{
    if (control_bar.d)
        dispose_dialog(control_bar.d);
    control_bar = control_bar_state{};
}

// Run repeatedly during play to keep the chat label and the alliance button up to date. A hidden
// bar is skipped and catches up at its first update after being shown, since the changes are found
// by comparison with the remembered state.
void update_control_bar()
{
    if (!control_bar.d || !control_bar.visible)
        return;
    // A request for a redraw, made by this update or by a hit after it, lasts until the next
    // update of a visible bar.
    control_bar.redraw = false;
    // The label follows shift only while no message is being typed; otherwise each capital letter
    // would flip it.
    if (network_game() && local_team_index != NONE && local_team_player_count() > 1 && !chat_being_typed()) {
        const bool shift = is_key_down(_key_shift);
        if (shift != control_bar.last_shift) {
            control_bar.last_shift = shift;
            set_chat_label(shift ? 1 : 0);
            control_bar.redraw = true;
        }
    }
    // The answer can change during play, for instance when the local team is eliminated.
    const bool alliance = control_bar_alliance_available();
    if (alliance != control_bar.last_alliance) {
        control_bar.last_alliance = alliance;
        for (int16 item = 1; control_row(item); ++item)
            if (control_row(item)->kind == _control_alliance)
                enable_dialog_item(control_bar.d, item, alliance);
        control_bar.redraw = true;
    }
}

void control_bar_item_hit(dialog *, int16 item)
{
    const control_bar_row *row = control_row(item);
    // Done before the row is looked up, so a hit on an item without a row asks for a redraw as
    // well.
    if (control_bar.visible)
        control_bar.redraw = true;
    if (!row)
        return;
    switch (row->kind) {
    case _control_chat:
        begin_chat();
        break;
    case _control_stop:
        send_general_order(0);
        break;
    case _control_hold:
        send_general_order(4);
        break;
    case _control_scatter:
    case _control_scatter_too:
        send_general_order(1);
        break;
    case _control_special_ability:
        set_selection_command_mode(_mode_special_ability);
        break;
    case _control_alliance:
        set_selection_command_mode(_mode_alliance);
        break;
    case _control_empty:
        break;
    // Every kind without a case of its own is taken for a formation, numbered by its distance from
    // the first. Formation kinds must therefore follow one another, and a new kind of another sort
    // needs its own case above.
    default:
        set_selection_formation(int16(row->kind - _control_formation_0));
        break;
    }
}

// Needs a network game whose options leave bit 0x80 clear, a local team that is in use and not
// eliminated, and at least two other teams with members. With two teams in all there is one other
// and the answer is no; with three it is yes.
bool control_bar_alliance_available()
{
    const game_data_record *game = get_game_data();
    // The team index is tested for NONE before it is used to look up a team.
    if (!game || game->game_type != _game_type_network || (game->options & 0x80) || local_team_index == NONE ||
        !team_in_use(int16(local_team_index)))
        return false;
    const team_data *local = get_team_data(int16(local_team_index));
    if (!local || (local->flags & _team_eliminated))
        return false;
    int16 others = 0;
    for (int16 t = 0; t < maximum_teams; ++t) {
        // The local team and teams not in use become null here and add nothing to the count.
        const team_data *team = t == local_team_index || !team_in_use(t) ? nullptr : get_team_data(t);
        others += team && team->member_count > 0;
    }
    return others >= 2;
}

// Ignored in films, without a local team, and when nothing would change. The preference is written
// only here, so the visibility given at the start of a map is not saved by itself.
void set_control_bar_visible(bool visible)
{
    if (!control_bar.d || film_playback() || local_team_index == NONE || visible == control_bar.visible)
        return;
    control_bar.visible = visible;
    set_dialog_visible(control_bar.d, visible);
    set_game_preference_flag(_game_pref_control_bar_shown, visible);
}

// The bar lies along the interface's bottom edge (the view ends above it), so its
// rectangle is the interface's last 32 rows rather than its first.
bool get_control_bar_rect(screen_rectangle *rectangle)
{
    // A hidden bar takes no room: the answer is false and the rectangle is left as it was. A null
    // rectangle merely asks whether the bar is there.
    if (!control_bar.d || !control_bar.visible)
        return false;
    if (rectangle) {
        screen_rectangle interface_rectangle;
        get_interface_rectangle(&interface_rectangle);
        // Moves the interface's corner to 0, 0, so the result does not depend on where the
        // interface lies on the screen. For a 640 by 480 interface the bar is rows 448 to 480.
        offset_rectangle(&interface_rectangle, int16(-interface_rectangle.left), int16(-interface_rectangle.top));
        interface_rectangle.top = int16(interface_rectangle.bottom - control_bar_height);
        *rectangle = interface_rectangle;
    }
    return true;
}

// Null between maps and when the dialog could not be made.
dialog *get_control_bar_dialog() { return control_bar.d; }
bool control_bar_needs_redraw() { return control_bar.redraw; }

// ---- The status bar.

namespace {

// The item numbers in the status bar's dialog; they must agree with its definition.
enum status_bar_item : int16 {
    _status_menu = 1,
    _status_panel = 2,
    _status_title = 3,
    _status_picture = 4,
    _status_map = 5,
    _status_clear_drawing = 6,
    _status_drawing_mode = 7,
    _status_game_type = 8,
    _status_text_page = 9,
    _status_tips = 10,
};

// The single status bar. Disposal puts back these initial values, which also lets the next map
// open the overhead map once.
struct status_bar_state {
    dialog *d = nullptr;
    int16 collection = NONE;
    bool visible = false;
    int16 height = default_status_bar_height;
    bool map_opened = false;
} status_bar;

// Text colors are taken from swatches in sequence 9 of the bar's own collection: 0 for the panel,
// 1 the title, 2 the game type and 3 the text page.
void status_color(int16 n, rgb_color *color) { get_sequence_swatch_color(status_bar.collection, 9, n, color); }

void style_text(int16 item, int16 style, int16 color_index, uint32 flags)
{
    rgb_color color;
    status_color(color_index, &color);
    set_static_text_style(status_bar.d, item, get_interface_font(_interface_font_general), style, &color, flags);
}

// The text page line belongs to network games, except those with scoring kind 13.
bool text_page_item_applies()
{
    const game_data_record *game = get_game_data();
    return game && game->game_type == _game_type_network && game->scoring_kind != 13;
}

// Goes through the dialog as a click does, so the button's value changes before
// status_bar_item_hit reads it. Calling that procedure directly would act on the old value.
void hit_item(int16 item)
{
    if (!status_bar.d)
        return;
    hit_dialog_item(status_bar.d, nullptr, item);
}

} // namespace

// Shortens the text in place by whole entries: "4 A, 2 B, 1 C" becomes "4 A, 2 B, ..." and, if
// that is still too wide, "4 A, ...". If no shortened form fits, the text is left as it was.
void fit_list_to_width(char *text, int32 size, int16 font, int16 style, int32 width)
{
    // Fitting is as the line is drawn, inset and all: a list measured a pixel or two
    // narrower than the line but wrapped by its draw showed its last name on a second
    // line below the bar, and the first line ended with a bare comma.
    if (size <= 0 || text_fits_on_one_line(font, style, text, width))
        return;
    static constexpr char more[] = ", ...";
    // Cut before the last separator, and before the one ahead of it, until the rest
    // with the ending fits (the first entry always stays).
    std::string kept(text);
    for (;;) {
        // Each pass cuts at an earlier separator, so the loop ends at the latest when none is
        // left.
        const size_t separator = kept.rfind(", ");
        if (separator == std::string::npos || separator == 0)
            return;
        kept.resize(separator);
        const std::string trial = kept + more;
        // The ending can make the result longer than the original: "a, b" turns into "a, ...". So
        // the buffer is checked too, with one byte kept for the terminator.
        if (int32(trial.size()) < size && text_fits_on_one_line(font, style, trial.c_str(), width)) {
            std::memcpy(text, trial.c_str(), trial.size() + 1);
            return;
        }
    }
}

// Sets up the bar for a map with nothing selected and leaves it hidden until
// set_status_bar_visible shows it. The old bar is disposed of first because that resets the state
// filled in here.
void initialize_status_bar_for_new_map()
{
    dispose_status_bar_for_map();
    const tag code = status_collection_tags[interface_size_class()];
    status_bar.collection = load_collection(code);
    status_bar.d = new_dialog(code, status_bar_item_hit, status_bar_item_filter, int16(NONE), bar_dialog_flags);
    if (!status_bar.d)
        return;
    dialog *d = status_bar.d;
    const int16 pictures[][2] = {{_status_menu, 3}, {_status_tips, 4}, {_status_clear_drawing, 6}, {_status_drawing_mode, 5}};
    for (const auto &p : pictures)
        set_button_picture(d, p[0], status_bar.collection, p[1]);
    // The picture item stays empty until a selection supplies its picture in update_status_bar.
    set_button_picture(d, _status_picture, int16(NONE), int16(NONE));
    set_dialog_cancel_item(d, _status_menu);
    // The two map drawing buttons are of use only in network games.
    if (!network_game()) {
        show_dialog_item(d, _status_clear_drawing, 0);
        show_dialog_item(d, _status_drawing_mode, 0);
    }
    set_static_text(d, _status_game_type, game_type_name());
    // The line under it reads the game's goal from the start, whether or not the map's
    // script ever turns a text page.
    set_static_text(d, _status_text_page, current_text_page());
    style_text(_status_game_type, 1, 2, 32);
    style_text(_status_text_page, 0, 3, 112);
    style_text(_status_title, 0, 1, 112);
    set_button_picture(d, _status_map, status_bar.collection, 0);
    set_button_value(d, _status_map, 0);
    set_button_overlay(d, _status_picture, status_bar.collection, 8);
    rgb_color panel;
    status_color(0, &panel);
    set_status_panel_color(d, _status_panel, &panel);
    set_dialog_background(d, status_bar.collection, 7);
    status_bar.height = default_status_bar_height;
    // Nothing is selected yet: the game type's name instead of the panel, and in a
    // network game its goal under it, as whenever no picture is shown.
    for (int16 item : {_status_panel, _status_title, _status_picture})
        show_dialog_item(d, item, 0);
    // The line is left out while the text page itself is on the screen.
    show_dialog_item(d, _status_text_page, text_page_item_applies() && !text_page_visible());
    status_bar.visible = false;
    set_dialog_visible(d, 0);
}

void dispose_status_bar_for_map()
{
    if (status_bar.d)
        dispose_dialog(status_bar.d);
    status_bar = status_bar_state{};
}

// Carries changes from the game into the bar: the overhead map once per map, the selection, and
// the text page. It works on a hidden bar too, so the bar is up to date when shown; only the
// redraw depends on visibility.
void update_status_bar()
{
    dialog *d = status_bar.d;
    if (!d)
        return;
    if (!status_bar.map_opened) {
        // Set before the conditions are tested, so this is decided once per map even when the map
        // stays closed.
        status_bar.map_opened = true;
        // The game pane's switch says whether the player wants the overhead map open
        // as a level starts; a map whose header says not never opens it.
        if (!(get_current_mesh_flags() & _mesh_status_panel_flag) &&
            (get_game_preferences_flags() & _game_pref_overhead_map_at_start))
            set_overhead_map_button(1);
    }
    if (selection_changed()) {
        char text[maximum_selection_text + 1];
        // Comes first because this setter asks for no redraw; the ones after it do.
        set_status_panel_view(d, _status_panel, get_selection_view());
        get_selected_monster_name(text, sizeof(text));
        set_status_panel_name(d, _status_panel, text);
        get_selection_description(text, sizeof(text));
        set_status_panel_description(d, _status_panel, text);
        int16 count1, count2, kind;
        get_selection_pips(&count1, &count2, &kind);
        set_status_panel_pips(d, _status_panel, count1, count2, kind);
        selection_icon icon;
        get_selection_icon_1(&icon);
        set_status_panel_icon_1(d, _status_panel, icon.number, icon.collection, icon.sequence, uint16(icon.variant));
        get_selection_icon_2(&icon);
        set_status_panel_icon_2(d, _status_panel, icon.collection, icon.sequence, icon.variant, uint16(icon.number));
        get_selection_title(text, sizeof(text));
        screen_rectangle title;
        get_dialog_item_rect(d, _status_title, &title);
        // The title has its item to itself, so it can be fitted here once. The panel's description
        // has to wait for the draw, where the width left by the name is known.
        fit_list_to_width(text, int32(sizeof text), get_interface_font(_interface_font_general), _style_plain,
                          rectangle_width(&title));
        set_static_text(d, _status_title, text);
        selection_picture picture;
        get_selection_picture(&picture);
        set_button_picture(d, _status_picture, picture.collection, picture.sequence);
        set_button_color_variant(d, _status_picture, picture.color_table, picture.shade);
        // The picture decides between two faces of the bar: with one, the panel, title and
        // picture; without one, the game type and, where it applies, the text page line.
        const bool shown = picture.collection != NONE;
        show_dialog_item(d, _status_panel, shown);
        show_dialog_item(d, _status_title, shown);
        show_dialog_item(d, _status_picture, shown);
        show_dialog_item(d, _status_game_type, !shown);
        show_dialog_item(d, _status_text_page, text_page_item_applies() && !shown);
        if (status_bar.visible)
            redraw_dialog(d);
    }
    if (text_page_changed()) {
        if (!text_page_item_applies())
            show_dialog_item(d, _status_text_page, 0);
        else if (dialog_item_visible(d, _status_text_page))
            show_dialog_item(d, _status_text_page, !text_page_visible());
        const char *page = current_text_page();
        set_static_text(d, _status_text_page, page ? page : "");
        // Cleared last, so one change of page is handled once.
        set_text_page_changed(false);
    }
}

// The button's value has already changed when this runs, so a value that is set means the player
// has just switched the button on.
void status_bar_item_hit(dialog *d, int16 item)
{
    switch (item) {
    case _status_menu:
        if (get_button_value(d, _status_menu)) {
            // If the menu does not open, the button goes back up, or the next press would try to
            // close a menu that is not there.
            if (!show_game_menu())
                set_button_value(d, _status_menu, 0);
        } else
            close_game_menu();
        break;
    case _status_panel:
        set_selection_command_mode(_mode_rename);
        enter_rename_mode();
        break;
    case _status_picture:
        center_camera_on_selection();
        break;
    case _status_map: {
        const bool on = get_button_value(d, _status_map) != 0;
        set_overhead_map_visible(on);
        // Drawing needs the map, so closing the map ends drawing mode as well and releases its
        // button.
        if (!on && network_game() && get_button_value(d, _status_drawing_mode)) {
            set_button_value(d, _status_drawing_mode, 0);
            set_overhead_map_drawing_mode(0);
        }
        break;
    }
    case _status_clear_drawing:
        clear_overhead_map_drawing(true);
        break;
    case _status_drawing_mode:
        set_overhead_map_drawing_mode(get_button_value(d, _status_drawing_mode));
        // The other half of that rule: drawing mode chosen with the map closed presses the map
        // button too, which opens the map through its own case.
        if (!get_button_value(d, _status_map))
            hit_item(_status_map);
        break;
    case _status_tips:
        if (get_button_value(d, _status_tips)) {
            const game_data_record *game = get_game_data();
            if (!show_game_tips_dialog(game && game->game_type == _game_type_single_player))
                set_button_value(d, _status_tips, 0);
        } else {
            close_game_tips_dialog();
        }
        break;
    default:
        break;
    }
}

// A nonzero answer lets the item be hit. The menu and the tips exclude each other, and the tips
// also wait while a chat message is being typed.
int32 status_bar_item_filter(dialog *, int16 item)
{
    if (item == _status_menu)
        return !game_tips_dialog_is_open();
    if (item == _status_tips)
        return !game_menu_is_open() && !chat_being_typed();
    return 1;
}

void set_status_bar_visible(bool visible)
{
    if (!status_bar.d)
        return;
    // While the trading dialog is open the request is dropped, neither applied nor saved, and the
    // bar is only redrawn.
    if (!get_screen_hooks().trading_dialog_is_open()) {
        status_bar.visible = visible;
        set_dialog_visible(status_bar.d, visible);
        set_game_preference_flag(_game_pref_status_bar_shown, visible);
    }
    redraw_dialog(status_bar.d);
}

bool get_status_bar_rect(screen_rectangle *rectangle)
{
    if (!status_bar.d || !status_bar.visible)
        return false;
    // As with the control bar, the rectangle counts from the interface's own corner and may be
    // null. At the default height it covers rows 0 to 64.
    if (rectangle) {
        get_interface_rectangle(rectangle);
        offset_rectangle(rectangle, int16(-rectangle->left), int16(-rectangle->top));
        rectangle->bottom = int16(rectangle->top + status_bar.height);
    }
    return true;
}

// A height of -1 restores the default. An open bar is resized at once, across the full width and
// still at the top.
void set_status_bar_height(int16 height)
{
    status_bar.height = height == -1 ? default_status_bar_height : height;
    if (!status_bar.d)
        return;
    screen_rectangle r;
    get_interface_rectangle(&r);
    offset_rectangle(&r, int16(-r.left), int16(-r.top));
    r.bottom = int16(r.top + status_bar.height);
    set_dialog_rect(status_bar.d, &r);
}

void set_overhead_map_button(int16 mode)
{
    if (!status_bar.d)
        return;
    // The button's value changes with the click; its item-hit procedure runs when the
    // click's flash ends.
    const bool on = get_button_value(status_bar.d, _status_map) != 0;
    // Mode 0 switches the map over, 1 opens it and 2 closes it. The button is a toggle, so 1 with
    // the map open and 2 with it closed must not press it, or they would do the opposite.
    if (mode == 0 || (mode == 1 && !on) || (mode == 2 && on))
        hit_item(_status_map);
}

// The answer tells whether there was a bar to press, not whether the menu opened.
int32 press_status_bar_menu_button()
{
    if (!status_bar.d)
        return 0;
    hit_item(_status_menu);
    return 1;
}

void press_status_bar_tips_button() { hit_item(_status_tips); }

dialog *get_status_bar_dialog() { return status_bar.d; }

} // namespace vask
