// The dialog manager: the modal loop's pass limit and game state, flashes, Return,
// Escape and key equivalents, Tab order, press tracking, input to the frontmost of
// many dialogs, closing the running modal dialog, invalidation and redrawing.
#include "dialog_fixture.h"

#include "graphics/screen.h"
#include "program/main_loop.h"

#include <set>

using namespace dialog_test;

namespace {

constexpr tag manager_probe_type = four_cc("prob");

std::set<int16> focusable;
std::vector<int16> keys_used_by, drawn, hits;
int16 key_answer = 0;

dialog_message_result manager_probe_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    switch (message) {
    case _item_focus:
        return focusable.count(item_id) ? 1 : 0;
    case _item_key:
        keys_used_by.push_back(item_id);
        return dialog_message_result(key_answer);
    case _item_draw:
        drawn.push_back(item_id);
        return 0;
    default:
        return default_dialog_item_proc(message, d, item_id, parameters);
    }
}

void record_hit(dialog *, int16 id) { hits.push_back(id); }

// Four probes side by side and a one-view push button (80 wide: the one-view art).
built_dialog probe_dialog()
{
    built_dialog d;
    d.rect = {100, 100, 300, 400};
    d.items = {{manager_probe_type, 1, {10, 10, 30, 60}, "1"},
               {manager_probe_type, 2, {10, 70, 30, 120}, "2"},
               {manager_probe_type, 3, {10, 130, 30, 180}, "3"},
               {manager_probe_type, 4, {10, 190, 30, 240}, "4"},
               {button_control_type, 5, {150, 200, 174, 280}, "OK"}};
    return d;
}

int passes = 0;
uint16 state_seen = 0;
std::function<void()> on_pass;

void count_pass(int16)
{
    ++passes;
    state_seen = get_game_data()->game_state;
    if (on_pass)
        on_pass();
}

} // namespace

class DialogManager : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        register_dialog_item_type(manager_probe_type, manager_probe_proc);
        focusable = {1, 3, 4};
        keys_used_by.clear();
        drawn.clear();
        hits.clear();
        key_answer = 0;
        passes = 0;
        on_pass = nullptr;
        get_dialog_hooks().run_main_loop_pass = [] {
            main_loop_step();
            count_pass(0);
        };
        add_dialog(four_cc("prob"), probe_dialog());
    }
    void TearDown() override
    {
        get_dialog_hooks().run_main_loop_pass = main_loop_step;
        on_pass = nullptr;
        DialogTest::TearDown();
    }

    dialog *open(int16 period = int16(NONE), uint16 flags = 0)
    {
        return new_dialog(four_cc("prob"), record_hit, nullptr, period, flags);
    }

    void enqueue(input_action action) { enqueue_input_action(&action); }

    void enqueue_click(dialog *d, int16 id)
    {
        const point2d p = item_center(d, id);
        enqueue(pointer_action(p.x, p.y, {_function_primary_button, _function_primary_button_pressed}));
        enqueue(pointer_action(p.x, p.y, {}));
    }
};

TEST_F(DialogManager, APassLimitOfNRunsAtMostNPlusOnePasses)
{
    const int16 limits[] = {0, 2};
    for (int16 limit : limits) {
        dialog *d = open(limit);
        passes = 0;
        EXPECT_EQ(modal_dialog(), NONE);
        EXPECT_EQ(passes, limit + 1);
        EXPECT_EQ(state_seen, _state_modal_dialog);
        EXPECT_EQ(get_game_data()->game_state, 1);   // the interrupted state is back
        EXPECT_EQ(get_modal_dialog(), nullptr);
        dispose_dialog(d);
    }
}

TEST_F(DialogManager, WithoutALimitTheLoopWaitsForAHitAndAnswersIt)
{
    dialog *d = open();
    // The click arrives at the fifth pass; its flash takes nine further events.
    on_pass = [&] {
        if (passes == 5) {
            enqueue_click(d, 5);
            for (int i = 0; i < 9; ++i)
                enqueue(blank_action());
        }
    };
    EXPECT_EQ(modal_dialog(), 5);
    EXPECT_EQ(passes, 6);
    EXPECT_EQ(hits, std::vector<int16>{5});
}

TEST_F(DialogManager, AClickOnAOneViewButtonFlashesForEightEventsAndHitsAtTheNinth)
{
    dialog *d = open();
    dialog_item *button = get_dialog_item(d, 5);
    ASSERT_NE(button->flags & _item_flashes, 0);
    click_item(d, 5);
    std::vector<int16> shown;
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(hits.empty()) << i;
        send(key_action(key_return));   // the dialog takes no input meanwhile
        shown.push_back(button->value);
    }
    EXPECT_EQ(shown, (std::vector<int16>{1, 1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(hits, std::vector<int16>{5});
}

TEST_F(DialogManager, ReturnAndEscapeHitTheirItemsOnlyWhileEnabledAndVisible)
{
    struct {
        const char *name;
        input_action action;
        bool cancel;
    } keys[] = {{"return", key_action(key_return), false},
                {"keypad enter", key_action(key_enter), false},
                {"escape", key_action(key_escape), true},
                {"command-period", key_action(key_letter, '.', {_function_command_modifier}), true}};
    for (auto &k : keys) {
        dialog *d = open();
        set_dialog_default_item(d, 1);
        set_dialog_cancel_item(d, 2);
        const int16 id = k.cancel ? 2 : 1;
        hits.clear();
        EXPECT_EQ(send(k.action), 1) << k.name;
        idle_events(1);
        EXPECT_EQ(hits, std::vector<int16>{id}) << k.name;
        enable_dialog_item(d, id, 0);
        hits.clear();
        send(k.action);
        idle_events(1);
        EXPECT_TRUE(hits.empty()) << k.name;
        enable_dialog_item(d, id, 1);
        show_dialog_item(d, id, 0);
        send(k.action);
        idle_events(1);
        EXPECT_TRUE(hits.empty()) << k.name;
        dispose_dialog(d);
    }
    // A period without the command modifier is no cancel.
    dialog *d = open();
    set_dialog_cancel_item(d, 2);
    send(key_action(key_letter, '.'));
    idle_events(1);
    EXPECT_TRUE(hits.empty());
}

TEST_F(DialogManager, KeyEquivalentsIgnoreCaseAndNeedTheirModifier)
{
    dialog *d = open();
    set_dialog_item_key(d, 3, 'q', int16(NONE));
    set_dialog_item_key(d, 4, 'x', _function_control_modifier);
    send(key_action(key_letter, 'Q'));
    idle_events(1);
    EXPECT_EQ(hits, std::vector<int16>{3});
    hits.clear();
    send(key_action(key_letter, 'x'));
    idle_events(1);
    EXPECT_TRUE(hits.empty());
    send(key_action(key_letter, 'x', {_function_control_modifier}));
    idle_events(1);
    EXPECT_EQ(hits, std::vector<int16>{4});
}

TEST_F(DialogManager, TabMovesTheFocusInDefinitionOrderAndShiftTabBack)
{
    dialog *d = open();
    EXPECT_EQ(get_dialog_focus_item(d), 4);   // the last-defined item that takes the focus
    std::vector<int16> order;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(send(key_action(key_tab)), 1);
        order.push_back(get_dialog_focus_item(d));
    }
    EXPECT_EQ(order, (std::vector<int16>{1, 3, 4, 1}));   // item 2 refuses the focus
    send(key_action(key_tab, int16(NONE), {_function_shift_modifier}));
    EXPECT_EQ(get_dialog_focus_item(d), 4);
    // Other keys go to the focus item.
    key_answer = 1;
    EXPECT_EQ(send(key_action(key_left)), 1);
    EXPECT_EQ(keys_used_by, std::vector<int16>{4});
    EXPECT_EQ(hits, std::vector<int16>{4});   // a used key is a hit of the focus item
}

TEST_F(DialogManager, TabWithNothingToFocusIsNotUsedAndFlag32HandsTabToTheFocusItem)
{
    focusable.clear();
    dialog *d = open();
    EXPECT_EQ(get_dialog_focus_item(d), NONE);
    EXPECT_EQ(send(key_action(key_tab)), 0);
    dispose_dialog(d);

    focusable = {1, 3, 4};
    d = open(int16(NONE), _dialog_no_tab_focus);
    send(key_action(key_tab));
    EXPECT_EQ(get_dialog_focus_item(d), 4);
    EXPECT_EQ(keys_used_by, std::vector<int16>{4});
}

TEST_F(DialogManager, AFilterThatClosesItsDialogDuringAPressLeavesNothingTouched)
{
    // The filter runs at every event of a press; a middle-button press is tracked and
    // released in one event, and the dialog it closed is not touched afterwards.
    static dialog *closing;
    struct {
        const char *name;
        int32 answer;
    } filters[] = {{"refusing", 0}, {"accepting", 1}};
    for (auto &f : filters) {
        dialog *d = open();
        closing = d;
        static int32 answer;
        answer = f.answer;
        d->item_filter_proc = [](dialog *, int16) {
            dispose_dialog(closing);
            return answer;
        };
        const point2d p = item_center(d, 5);
        EXPECT_EQ(send(pointer_action(p.x, p.y, {_function_third_button})), 1) << f.name;
        EXPECT_EQ(get_frontmost_dialog(), nullptr) << f.name;
        EXPECT_TRUE(hits.empty()) << f.name;
    }
}

TEST_F(DialogManager, APressTracksOnlyEnabledVisibleItemsUntilTheRelease)
{
    dialog *d = open();
    dialog_item *button = get_dialog_item(d, 5);
    const point2d p = item_center(d, 5);
    enable_dialog_item(d, 5, 0);
    press_at(p.x, p.y);
    EXPECT_EQ(d->tracked_item, NONE);
    enable_dialog_item(d, 5, 1);
    show_dialog_item(d, 5, 0);
    press_at(p.x, p.y);
    EXPECT_EQ(d->tracked_item, NONE);
    show_dialog_item(d, 5, 1);

    press_at(p.x, p.y);
    EXPECT_EQ(d->tracked_item, 5);
    EXPECT_EQ(button->value, 1);
    hold_at(0, 0);   // outside: still tracked, shown released
    EXPECT_EQ(d->tracked_item, 5);
    EXPECT_EQ(button->value, 0);
    hold_at(p.x, p.y);
    EXPECT_EQ(button->value, 1);
    enable_dialog_item(d, 5, 0);   // disabling the tracked item ends the press
    EXPECT_EQ(d->tracked_item, NONE);
    EXPECT_EQ(button->value, 0);
    release_at(p.x, p.y);
    idle_events(10);
    EXPECT_TRUE(hits.empty());
}

TEST_F(DialogManager, InputReachesTheFrontmostOfNineDialogs)
{
    std::vector<dialog *> open_dialogs;
    for (int i = 0; i < 9; ++i) {
        open_dialogs.push_back(open());
        set_dialog_cancel_item(open_dialogs.back(), 2);
    }
    std::vector<dialog *> hit_in;
    static std::vector<dialog *> *sink;
    sink = &hit_in;
    for (dialog *d : open_dialogs)
        d->item_hit_proc = [](dialog *hit, int16) { sink->push_back(hit); };
    EXPECT_EQ(send(key_action(key_escape)), 1);
    idle_events(1);
    ASSERT_EQ(hit_in.size(), 1u);
    EXPECT_EQ(hit_in[0], open_dialogs.back());
}

TEST_F(DialogManager, DisposingTheRunningModalDialogEndsItsLoop)
{
    dialog *d = open();
    static dialog *closing;
    closing = d;
    d->item_hit_proc = [](dialog *, int16) { dispose_dialog(closing); };
    set_dialog_cancel_item(d, 2);
    on_pass = [&] {
        if (passes == 2) {
            enqueue(key_action(key_escape));
            enqueue(blank_action());
            enqueue(blank_action());   // more input after the dialog has gone
        }
    };
    EXPECT_EQ(modal_dialog(), 2);
    EXPECT_EQ(get_modal_dialog(), nullptr);
    EXPECT_EQ(get_frontmost_dialog(), nullptr);
    EXPECT_EQ(get_game_data()->game_state, 1);

    // Closed before it was hit: the loop ends with no hit.
    d = open();
    closing = d;
    set_dialog_cancel_item(d, 2);
    d->item_filter_proc = [](dialog *, int16) {
        dispose_dialog(closing);
        return int32(0);
    };
    on_pass = [&] {
        if (passes == 4)
            enqueue(key_action(key_escape));
    };
    passes = 0;
    EXPECT_EQ(modal_dialog(), NONE);
    EXPECT_EQ(passes, 5);   // queued in the fourth pass, taken in the fifth
}

TEST_F(DialogManager, AnOuterModalDialogDisposedUnderAnInnerOneIsNotHandedBack)
{
    // The outer dialog's item-hit procedure runs an inner modal dialog, and the outer
    // dialog is closed while the inner one runs: the outer loop must not get it back.
    static dialog *outer, *inner;
    static dialog *modal_after_inner;
    bool outer_closed = false;
    outer = open();
    inner = nullptr;
    modal_after_inner = outer;
    set_dialog_cancel_item(outer, 2);
    outer->item_hit_proc = [](dialog *, int16) {
        inner = new_dialog(four_cc("prob"), nullptr, nullptr, 1, 0);
        modal_dialog();
        modal_after_inner = get_modal_dialog();
        dispose_dialog(inner);
    };
    on_pass = [&] {
        if (get_modal_dialog() == outer && passes == 1) {
            enqueue(key_action(key_escape));
            enqueue(blank_action());   // the cancel item's hit comes at the next event
        }
        if (inner && get_modal_dialog() == inner && !outer_closed) {
            dispose_dialog(outer);
            outer_closed = true;
        }
    };
    EXPECT_EQ(modal_dialog(), 2);
    EXPECT_EQ(modal_after_inner, nullptr);
    EXPECT_EQ(get_modal_dialog(), nullptr);
    EXPECT_EQ(get_frontmost_dialog(), nullptr);
    EXPECT_EQ(get_game_data()->game_state, 1);
}

TEST_F(DialogManager, ANonModalDialogsTimerCallsItsItemHitProcedureWithNone)
{
    dialog *d = open(3);
    idle_events(7);
    EXPECT_EQ(hits, (std::vector<int16>{int16(NONE), int16(NONE)}));
    dispose_dialog(d);
}

TEST_F(DialogManager, InvalidationSpreadsThroughOverlappingItems)
{
    built_dialog chain;
    chain.rect = {0, 0, 200, 300};
    chain.items = {{manager_probe_type, 1, {10, 10, 30, 40}, ""},
                   {manager_probe_type, 2, {25, 35, 50, 70}, ""},    // overlaps 1
                   {manager_probe_type, 3, {45, 65, 80, 100}, ""},   // overlaps 2
                   {manager_probe_type, 4, {150, 150, 170, 170}, ""}};
    add_dialog(four_cc("chai"), chain);
    dialog *d = new_dialog(four_cc("chai"), nullptr, nullptr, int16(NONE), 0);
    draw();
    drawn.clear();
    const screen_rectangle touch = {12, 12, 14, 14};
    invalidate_dialogs_rect(&touch);
    EXPECT_EQ(d->dirty_rect.bottom, 80);
    EXPECT_EQ(d->dirty_rect.right, 100);
    draw();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int16>{1, 2, 3}));
}

// A back dialog repaints whole items, so its repainted area can reach under a dialog
// in front of it past the rectangle first invalidated; the front dialog must then be
// repainted there too, or the back dialog's item shows over it.
TEST_F(DialogManager, AnAreaGrownInABackDialogIsRepaintedInTheDialogsInFront)
{
    built_dialog back;
    back.rect = {0, 0, 200, 300};
    back.items = {{manager_probe_type, 1, {10, 10, 100, 200}, ""}};
    add_dialog(four_cc("back"), back);
    built_dialog front;
    front.rect = {50, 150, 250, 400};
    front.items = {{manager_probe_type, 7, {0, 0, 50, 50}, ""}};
    add_dialog(four_cc("fron"), front);
    dialog *b = new_dialog(four_cc("back"), nullptr, nullptr, int16(NONE), 0);
    dialog *f = new_dialog(four_cc("fron"), nullptr, nullptr, int16(NONE), 0);
    ASSERT_EQ(f->rect.left, 150);
    draw();
    drawn.clear();
    const screen_rectangle touch = {12, 12, 14, 14};   // in the back dialog only
    invalidate_dialogs_rect(&touch);
    draw();
    EXPECT_EQ(drawn, (std::vector<int16>{1, 7}));
    dispose_dialog(f);
    dispose_dialog(b);
}

TEST_F(DialogManager, RedrawingOneItemDrawsOnlyThatItem)
{
    dialog *d = open();
    draw();
    drawn.clear();
    redraw_dialog_item(d, 3);
    screen_rectangle update;
    uint32 clear = 9;
    EXPECT_EQ(get_dialogs_update_rect(&update, &clear), 1);
    EXPECT_EQ(clear, 0u);
    draw();
    EXPECT_EQ(drawn, std::vector<int16>{3});
    drawn.clear();
    EXPECT_EQ(get_dialogs_update_rect(&update, &clear), 0);
    EXPECT_EQ(draw_dialogs(port.get()), 0);
    EXPECT_TRUE(drawn.empty());
}

// An item redrawn over its erased background (a picture under the dialog's buttons,
// faded pass by pass) would wipe the items overlapping it: they draw again with it, in
// the dialog's drawing order; items clear of it stay as they are.
TEST_F(DialogManager, RedrawingAnItemUnderOthersDrawsThoseOverItAgain)
{
    built_dialog covered;
    covered.rect = {0, 0, 200, 300};
    covered.items = {{manager_probe_type, 1, {0, 0, 120, 300}, ""},       // the picture under the rest
                     {manager_probe_type, 2, {100, 20, 124, 100}, ""},    // a button over its edge
                     {manager_probe_type, 3, {40, 120, 60, 200}, ""},     // a label inside it
                     {manager_probe_type, 4, {150, 20, 174, 100}, ""}};   // a button clear of it
    add_dialog(four_cc("covr"), covered);
    dialog *d = new_dialog(four_cc("covr"), nullptr, nullptr, int16(NONE), 0);
    draw();
    drawn.clear();
    redraw_dialog_item(d, 1);
    draw();
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int16>{1, 2, 3}));
    drawn.clear();
    redraw_dialog_item(d, 4);
    draw();
    EXPECT_EQ(drawn, std::vector<int16>{4});
    dispose_dialog(d);
}

TEST_F(DialogManager, ACenteredDialogSitsInTheMiddleOfTheInterface)
{
    dialog *d = open(int16(NONE), _dialog_centered);
    screen_rectangle interface_rect;
    get_interface_rectangle(&interface_rect);
    EXPECT_EQ(rectangle_width(&d->rect), 300);
    EXPECT_EQ(d->rect.left, rectangle_width(&interface_rect) / 2 - 150);
    EXPECT_EQ(d->rect.top, rectangle_height(&interface_rect) / 2 - 100);
}
