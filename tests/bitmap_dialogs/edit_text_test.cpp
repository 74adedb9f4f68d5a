// Edit fields: the length limit (and its clamp to the buffer), typing over the
// selection, caret keys and control letters, digits-only fields, the X selection
// (copying, which a password field refuses, and pasting through the input queue),
// focus and the caret blink.
#include "dialog_fixture.h"

#include "bitmap_dialogs/edit_text.h"
#include "cseries/machine.h"
#include "shell/oker_x11.h"

#include <cstring>
#include <memory>

using namespace dialog_test;

namespace {

struct edit_deleter {
    void operator()(edit_text *e) const { dispose_edit_text(e); }
};
using edit_pointer = std::unique_ptr<edit_text, edit_deleter>;

int32 type(edit_text *e, char c, std::initializer_list<int16> bits = {})
{
    const input_action action = key_action(key_letter, int16(uint8(c)), bits);
    return edit_text_handle_key(e, &action);
}

int32 press(edit_text *e, int16 key, std::initializer_list<int16> bits = {})
{
    const input_action action = key_action(key, int16(NONE), bits);
    return edit_text_handle_key(e, &action);
}

int32 control(edit_text *e, char letter, std::initializer_list<int16> more = {})
{
    input_action action = key_action(key_letter, int16(letter), more);
    set_input_action_bit(&action, _function_control_modifier);
    return edit_text_handle_key(e, &action);
}

std::string text_of(const edit_text *e) { return e->text; }

} // namespace

class EditText : public DialogTest {
protected:
    edit_pointer field(uint32 flags = _edit_no_width_limit, int16 width = 200)
    {
        const screen_rectangle r = {10, 10, 30, int16(10 + width)};
        return edit_pointer(new_edit_text(&r, flags, 0));
    }
};

TEST_F(EditText, TheDefaultLimitTakes254Characters)
{
    edit_pointer e = field();
    for (int i = 0; i < 253; ++i)
        ASSERT_EQ(type(e.get(), 'a'), 1) << i;
    EXPECT_EQ(type(e.get(), 'b'), 1);   // the 254th
    EXPECT_EQ(type(e.get(), 'c'), 0);   // the 255th
    EXPECT_EQ(std::strlen(e->text), 254u);
}

TEST_F(EditText, ALimitAboveTheBufferIsHeldToIt)
{
    edit_pointer e = field();
    set_edit_text_limit(e.get(), 5000);
    EXPECT_EQ(e->length_limit, maximum_edit_text_limit);
    int accepted = 0;
    for (int i = 0; i < 400; ++i)
        accepted += type(e.get(), 'z');
    EXPECT_EQ(accepted, 255);
    EXPECT_EQ(std::strlen(e->text), 255u);
    EXPECT_EQ(e->text[255], 0);
}

TEST_F(EditText, TypingReplacesTheSelectionButARefusedCharacterKeepsIt)
{
    edit_pointer e = field();
    set_edit_text_string(e.get(), "hello");
    set_edit_text_selection(e.get(), 1, 4);
    EXPECT_EQ(type(e.get(), 'E'), 1);
    EXPECT_EQ(text_of(e.get()), "hEo");
    EXPECT_EQ(e->selection_start, 2);
    // The limit is tested before the selection goes.
    set_edit_text_limit(e.get(), 5);
    set_edit_text_selection(e.get(), 0, 1);
    EXPECT_EQ(type(e.get(), 'x'), 0);
    EXPECT_EQ(text_of(e.get()), "hEo");
    EXPECT_EQ(e->selection_end, 1);
    // The width is tested after it went: the selection is deleted although nothing is typed.
    edit_pointer narrow = field(0, 4);
    set_edit_text_string(narrow.get(), "ab");
    set_edit_text_selection(narrow.get(), 0, 2);
    EXPECT_EQ(type(narrow.get(), 'W'), 0);
    EXPECT_EQ(text_of(narrow.get()), "");
}

TEST_F(EditText, CaretKeysMoveOrExtendTheSelection)
{
    edit_pointer e = field();
    set_edit_text_string(e.get(), "abcd");
    EXPECT_EQ(press(e.get(), key_left, {_function_shift_modifier}), 1);   // at 0: unchanged, still used
    EXPECT_EQ(e->selection_start, 0);
    EXPECT_EQ(e->selection_end, 0);
    press(e.get(), key_right);
    press(e.get(), key_right, {_function_shift_modifier});
    press(e.get(), key_right, {_function_shift_modifier});
    EXPECT_EQ(e->selection_start, 1);
    EXPECT_EQ(e->selection_end, 3);
    press(e.get(), key_end);
    EXPECT_EQ(e->selection_start, 4);
    press(e.get(), key_home, {_function_shift_modifier});
    EXPECT_EQ(e->selection_start, 0);
    EXPECT_EQ(e->selection_end, 4);
    EXPECT_EQ(press(e.get(), key_tab), 0);
    set_edit_text_flags(e.get(), _edit_no_caret_keys, 1);
    EXPECT_EQ(press(e.get(), key_left), 0);
    EXPECT_EQ(control(e.get(), 'a'), 0);
    EXPECT_EQ(press(e.get(), key_delete), 1);   // editing keys still work
    EXPECT_EQ(text_of(e.get()), "");
    EXPECT_EQ(press(e.get(), key_backspace), 0);   // nothing before the caret
}

TEST_F(EditText, ControlLettersEditAndOtherControlCharactersAreTyped)
{
    edit_pointer e = field();
    set_edit_text_string(e.get(), "word");
    control(e.get(), 'e');
    control(e.get(), 'B');
    control(e.get(), 'd');
    EXPECT_EQ(text_of(e.get()), "wor");
    EXPECT_EQ(control(e.get(), 'z'), 1);
    EXPECT_EQ(text_of(e.get()), "worz");
    EXPECT_EQ(control(e.get(), 'u'), 1);
    EXPECT_EQ(text_of(e.get()), "");
}

TEST_F(EditText, DigitFieldsTakeMinusAndDigitsAnywhere)
{
    edit_pointer e = field(_edit_no_width_limit | _edit_digits_only);
    for (char c : std::string("1-2"))
        EXPECT_EQ(type(e.get(), c), 1);
    EXPECT_EQ(type(e.get(), 'a'), 0);
    EXPECT_EQ(text_of(e.get()), "1-2");
}

TEST_F(EditText, CopyHandsTheSelectionOverUnlessItIsEmptyOrSecret)
{
    oker_clipboardput("before");
    edit_pointer e = field();
    set_edit_text_string(e.get(), "visible");
    EXPECT_EQ(control(e.get(), 'c'), 0);   // empty selection
    EXPECT_STREQ(oker_clipboardget(), "before");
    set_edit_text_selection(e.get(), 0, 3);
    EXPECT_EQ(control(e.get(), 'c'), 1);
    EXPECT_STREQ(oker_clipboardget(), "vis");

    edit_pointer secret = field(_edit_no_width_limit | _edit_hidden_text);
    set_edit_text_string(secret.get(), "hunter2");
    set_edit_text_selection(secret.get(), 0, 7);
    EXPECT_EQ(control(secret.get(), 'c'), 0);
    EXPECT_STREQ(oker_clipboardget(), "vis");
}

TEST_F(EditText, APasswordFieldDrawsBulletsOnly)
{
    edit_pointer secret = field(_edit_no_width_limit | _edit_hidden_text);
    edit_pointer plain = field();
    set_edit_text_string(secret.get(), "pw");
    set_edit_text_string(plain.get(), "\xA5\xA5");
    draw_edit_text(secret.get(), port.get(), 0);
    std::vector<uint32> shown;
    for (int x = 10; x < 210; ++x)
        for (int y = 10; y < 30; ++y)
            shown.push_back(pixel(x, y));
    screen_rectangle whole = {0, 0, 480, 640};
    const rgb_color black = {0, 0, 0, 0};
    draw_rectangle(port.get(), &black, &whole, nullptr, 0, nullptr);
    draw_edit_text(plain.get(), port.get(), 0);
    std::vector<uint32> bullets;
    for (int x = 10; x < 210; ++x)
        for (int y = 10; y < 30; ++y)
            bullets.push_back(pixel(x, y));
    EXPECT_EQ(shown, bullets);
}

// A focused field with its text selected (a key field just bound, say) shows every
// pixel of its first letter inside the field and on the highlight, none dark on the
// well or on the frame: a letter without a left bearing ("I") once vanished there.
TEST_F(EditText, TheFirstLetterOfASelectedTextIsDrawnOnTheHighlightInsideTheFrame)
{
    const screen_rectangle r = {10, 10, 30, 210};
    const auto draw = [&](const char *text, int32 focused) {
        screen_rectangle whole = {0, 0, 480, 640};
        const rgb_color grey = {30000, 30000, 30000, 0};
        draw_rectangle(port.get(), &grey, &whole, nullptr, 0, nullptr);
        edit_pointer e(new_edit_text(&r, _edit_no_width_limit, 0));
        set_edit_text_string(e.get(), text);
        set_edit_text_selection(e.get(), 0, int32(std::strlen(text)));
        draw_edit_text(e.get(), port.get(), focused);
        std::vector<uint32> shown;
        for (int x = 0; x < 40; ++x)
            for (int y = 10; y < 30; ++y)
                shown.push_back(pixel(x, y));
        return shown;
    };
    for (const char *letter : {"I", "l", "W"}) {
        SCOPED_TRACE(letter);
        const std::vector<uint32> with_letter = draw(letter, 1), highlight = draw(" ", 1), well = draw(" ", 0);
        int32 ink = 0;
        for (size_t i = 0; i < with_letter.size(); ++i) {
            if (with_letter[i] == highlight[i])
                continue;
            ++ink;
            const int x = int(i / 20);
            EXPECT_GT(x, r.left) << "on the frame";
            EXPECT_NE(highlight[i], well[i]) << "outside the highlight at x " << x;
        }
        EXPECT_GT(ink, 0);
    }
}

// Whichever way a password field is cleared, no byte of what was typed stays in its
// buffer, past the terminator included.
TEST_F(EditText, APasswordFieldClearedLeavesNoByteOfItsText)
{
    const char typed[] = "Zq9#Xv";
    const auto holds_any_of_the_text = [&](const edit_text *e) {
        for (size_t i = 0; i < sizeof e->text; ++i)
            if (e->text[i] && std::strchr(typed, e->text[i]))
                return true;
        return false;
    };
    const struct {
        const char *how;
        void (*clear)(edit_text *);
    } ways[] = {
        {"set to the empty text", [](edit_text *e) { set_edit_text_string(e, ""); }},
        {"Control-U", [](edit_text *e) { control(e, 'u'); }},
        {"Backspace to the start",
         [](edit_text *e) {
             while (e->text[0])
                 press(e, key_backspace);
         }},
        {"Delete from the start",
         [](edit_text *e) {
             set_edit_text_selection(e, 0, 0);
             while (e->text[0])
                 press(e, key_delete);
         }},
        {"selected and typed over",
         [](edit_text *e) {
             set_edit_text_selection(e, 0, 32767);
             type(e, 'a');
             set_edit_text_string(e, "");
         }},
    };
    for (const auto &way : ways) {
        edit_pointer secret = field(_edit_no_width_limit | _edit_hidden_text);
        for (const char *c = typed; *c; ++c)
            ASSERT_EQ(type(secret.get(), *c), 1);
        draw_edit_text(secret.get(), port.get(), 1);
        way.clear(secret.get());
        EXPECT_EQ(text_of(secret.get()), "") << way.how;
        EXPECT_FALSE(holds_any_of_the_text(secret.get())) << way.how;
    }
}

TEST_F(EditText, PastedTextArrivesAsTypedKeysWithNewlinesAsSpaces)
{
    dialog *d = open_single(edit_control_type, {10, 10, 30, 400}, "");
    set_dialog_focus_item(d, 1);
    oker_clipboardput("ab\ncd");
    EXPECT_EQ(send(key_action(key_letter, 'v', {_function_control_modifier})), 1);
    process_input_actions();
    char text[64];
    get_edit_control_text(d, 1, text, sizeof text);
    EXPECT_STREQ(text, "ab cd");
}

TEST_F(EditText, TheFieldSelectsAllOnFocusAndPutsTheCaretAtTheEndOnAClick)
{
    built_dialog two;
    two.rect = {0, 0, 200, 300};
    two.items = {{edit_control_type, 1, {10, 10, 30, 200}, "first"}, {edit_control_type, 2, {40, 10, 60, 200}, "second"}};
    add_dialog(four_cc("twoe"), two);
    dialog *d = new_dialog(four_cc("twoe"), nullptr, nullptr, int16(NONE), 0);
    EXPECT_EQ(get_dialog_focus_item(d), 2);
    edit_text *first = get_edit_control(d, 1), *second = get_edit_control(d, 2);
    EXPECT_EQ(second->selection_end, 6);
    EXPECT_EQ(second->selection_start, 0);
    click_item(d, 1);   // moves the focus only
    EXPECT_EQ(get_dialog_focus_item(d), 1);
    EXPECT_EQ(first->selection_start, 0);
    EXPECT_EQ(first->selection_end, 5);
    EXPECT_EQ(second->selection_start, 6);   // focus lost: the caret at the end
    click_item(d, 1);   // on the focused field: the caret goes to the end
    EXPECT_EQ(first->selection_start, 5);
    EXPECT_EQ(first->selection_end, 5);
    // A disabled field refuses the focus.
    enable_dialog_item(d, 2, 0);
    send(key_action(key_tab));
    EXPECT_EQ(get_dialog_focus_item(d), 1);
}

// A dialog that opens on a field with its text selected (a name proposed) keeps the
// text selected through the player's first click on the field: the click is the one
// that would have given the focus, and what is typed then replaces the text. The next
// click puts the caret at the end, as on any focused field; a field whose selection a
// key has changed takes the caret at the first click.
TEST_F(EditText, TheFirstClickOnAFieldADialogOpenedOnKeepsItsTextSelected)
{
    built_dialog one;
    one.rect = {0, 0, 200, 300};
    one.items = {{edit_control_type, 1, {10, 10, 30, 200}, "Untitled Replay"}};
    add_dialog(four_cc("onee"), one);
    dialog *d = new_dialog(four_cc("onee"), nullptr, nullptr, int16(NONE), 0);
    ASSERT_EQ(get_dialog_focus_item(d), 1);
    edit_text *e = get_edit_control(d, 1);
    EXPECT_EQ(e->selection_start, 0);
    EXPECT_EQ(e->selection_end, 15);
    click_item(d, 1);
    EXPECT_EQ(e->selection_start, 0) << "the first click took the selection away";
    EXPECT_EQ(e->selection_end, 15);
    for (const char *c = "Ford lost"; *c; ++c)
        send(key_action(key_letter, *c));
    EXPECT_EQ(text_of(e), "Ford lost");
    click_item(d, 1);
    EXPECT_EQ(e->selection_start, 9);
    EXPECT_EQ(e->selection_end, 9);

    // Selected again by a key (control A, say): the click takes the caret to the end.
    dispose_dialog(d);
    d = new_dialog(four_cc("onee"), nullptr, nullptr, int16(NONE), 0);
    e = get_edit_control(d, 1);
    send(key_action(key_end));
    set_edit_control_selection(d, 1, 0, 32767);
    click_item(d, 1);
    EXPECT_EQ(e->selection_start, 15);
    EXPECT_EQ(e->selection_end, 15);
}

// A focused field hidden (the join dialog's address once Create is chosen) takes its
// focus frame with it, and the keys typed after it reach the field still shown.
TEST_F(EditText, AFocusedFieldHiddenGivesUpTheFocusAndItsFrame)
{
    built_dialog two;
    two.rect = {0, 0, 200, 300};
    two.items = {{edit_control_type, 1, {10, 10, 30, 200}, "first"}, {edit_control_type, 2, {80, 10, 100, 200}, "second"}};
    add_dialog(four_cc("twoh"), two);
    dialog *d = new_dialog(four_cc("twoh"), nullptr, nullptr, int16(NONE), 0);
    const rgb_color ground_colour = {40000, 30000, 20000, 0};
    set_dialog_background_color(d, &ground_colour);
    click_item(d, 1);
    ASSERT_EQ(get_dialog_focus_item(d), 1);
    draw();
    // The frame's corner, outside the field's rectangle, against the dialog's ground
    // between the two fields.
    const point2d corner = {int16(d->rect.left + 10 - 4), int16(d->rect.top + 10 - 4)};
    const point2d ground = {int16(d->rect.left + 100), int16(d->rect.top + 55)};
    ASSERT_NE(pixel(corner.x, corner.y), pixel(ground.x, ground.y)) << "the focus frame is drawn";

    show_dialog_item(d, 1, 0);
    EXPECT_EQ(get_dialog_focus_item(d), 2);
    send(key_action(key_end));
    send(key_action(key_letter, 'x'));
    EXPECT_EQ(text_of(get_edit_control(d, 1)), "first");
    EXPECT_EQ(text_of(get_edit_control(d, 2)), "secondx");
    draw();
    EXPECT_EQ(pixel(corner.x, corner.y), pixel(ground.x, ground.y)) << "the hidden field's frame is left behind";

    // With no other field to take it, the focus goes to none and keys to nothing; the
    // frame goes all the same, though no focus moves to redraw anything around it.
    show_dialog_item(d, 1, 1);
    click_item(d, 1);
    enable_dialog_item(d, 2, 0);
    draw();
    ASSERT_NE(pixel(corner.x, corner.y), pixel(ground.x, ground.y)) << "the focus frame is drawn again";
    show_dialog_item(d, 1, 0);
    EXPECT_EQ(get_dialog_focus_item(d), NONE);
    send(key_action(key_letter, 'y'));
    EXPECT_EQ(text_of(get_edit_control(d, 1)), "first");
    draw();
    EXPECT_EQ(pixel(corner.x, corner.y), pixel(ground.x, ground.y))
        << "the hidden field's frame is left behind where no field takes the focus";
    dispose_dialog(d);
}

TEST_F(EditText, TheCaretBlinksOnAOneSecondPeriod)
{
    dialog *d = open_single(edit_control_type, {10, 10, 30, 200}, "");
    edit_text *e = get_edit_control(d, 1);
    dialog_item *item = get_dialog_item(d, 1);
    ASSERT_NE(item->flags & _item_wants_idle_flag, 0);
    set_dialog_focus_item(d, 1);
    // Each phase is entered at its middle; a pass that a loaded machine held up past the
    // phase's end proves nothing and is taken again.
    struct phase_pass {
        uint32 first, second, visible;
    };
    const auto enter_phase = [&](uint32 into_period, bool visible_before) {
        phase_pass pass{};
        for (int attempt = 0; attempt < 20; ++attempt) {
            set_edit_text_flags(e, _edit_caret_visible, visible_before);
            const uint32 start = machine_tick_count();
            e->key_time = start - into_period;
            pass.first = send_dialog_item_message(d, item, _item_idle, nullptr);
            pass.visible = e->edit_flags & _edit_caret_visible;
            pass.second = send_dialog_item_message(d, item, _item_idle, nullptr);
            if (machine_tick_count() - start < 250)
                break;
        }
        return pass;
    };
    const phase_pass shown = enter_phase(250, false);   // the middle of a visible phase
    EXPECT_EQ(shown.first, 1u);
    EXPECT_NE(shown.visible, 0u);
    EXPECT_EQ(shown.second, 0u);
    const phase_pass hidden = enter_phase(750, true);   // the hidden half
    EXPECT_EQ(hidden.first, 1u);
    EXPECT_EQ(hidden.visible, 0u);
    EXPECT_EQ(hidden.second, 0u);
}
