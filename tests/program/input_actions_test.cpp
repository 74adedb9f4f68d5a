// The input action record's bit and value operations, and the queue's rule that a
// new action is dropped once 30 are pending; queued actions reach a real dialog through
// the program's dispatch.
#include "menu_fixture.h"

#include "bitmap_dialogs/edit_text.h"
#include "input/action_queue.h"
#include "sample_data/content/test_dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vask;

namespace {

// Filled by record_action and kept at file scope, so it outlives a test: clear it before counting
// what a pass dispatched.
std::vector<input_action> dispatched;

int32 record_action(input_action *action)
{
    dispatched.push_back(*action);
    return 1;
}

// Adds nothing to menu_folder but a name, since TEST_F names its suite after the fixture.
struct queued_actions : menu_test::menu_folder {};

input_action empty_action()
{
    input_action action{};
    // Zeroing alone would leave 0 in these two fields, which is not the NONE that marks them as
    // unused.
    action.character = NONE;
    action.key_code = NONE;
    return action;
}

} // namespace

TEST(input_actions, BitsLieInTwoWordsCountedFromTheLeastSignificantBit)
{
    input_action action = empty_action();
    set_input_action_bit(&action, 3);
    // Bit 43 falls in the second 32-bit word, at 43 - 32 = 11.
    set_input_action_bit(&action, 43);
    EXPECT_EQ(action.bits[0], 0x8u);
    EXPECT_EQ(action.bits[1], 1u << 11);
    EXPECT_TRUE(test_input_action_bit(&action, 43));
    EXPECT_FALSE(test_input_action_bit(&action, 42));
    // 64 is one past the last bit of the two words, and must read as clear.
    EXPECT_FALSE(test_input_action_bit(&action, 64));
    clear_input_action_bit(&action, 43);
    EXPECT_EQ(action.bits[1], 0u);
}

TEST(input_actions, AValueSitsJustAboveItsFunctionAndOnlyAClearFunctionTakesOne)
{
    input_action action = empty_action();
    EXPECT_EQ(get_input_action_value(&action, 25, 4), NONE);
    // Storing the value also sets function 25: the read before it gave NONE, the one after gives
    // 7.
    set_input_action_value(&action, 25, 7);
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 7);
    set_input_action_value(&action, 25, 2);   // already set: unchanged
    EXPECT_EQ(get_input_action_value(&action, 25, 4), 7);
    // Set without a value, so the read finds the function set and answers 0 instead of NONE.
    set_input_action_bit(&action, 31);
    EXPECT_EQ(get_input_action_value(&action, 31, 4), 0);   // the top bit of its word
}

TEST_F(queued_actions, TheThirtyFirstPendingActionIsDroppedAndTheOthersReachTheFocusedField)
{
    dialog *d = new_dialog(sample_data::test_dialog_code, nullptr, nullptr, int16(NONE), _dialog_centered);
    ASSERT_NE(d, nullptr);
    // Every character fits: the field does not stop at its width.
    edit_text *field = get_edit_control(d, sample_data::_test_name);
    ASSERT_NE(field, nullptr);
    field->edit_flags |= _edit_no_width_limit;
    set_dialog_focus_item(d, sample_data::_test_name);
    // The range covers whatever text the field already holds, so the first character typed
    // replaces it and the field ends up equal to typed alone.
    set_edit_control_selection(d, sample_data::_test_name, 0, 32767);
    initialize_action_queue();
    std::string typed;
    for (int16 i = 0; i < 31; ++i) {
        input_action action = empty_action();
        // The letters wrap after 'z': the thirtieth action (i = 29) carries 'd' and the
        // thirty-first 'e', so the text shows which one was dropped.
        action.character = int16('a' + i % 26);
        action.key_code = 0x7FFF;   // no game key: only the field takes it
        enqueue_input_action(&action);
        if (i < 30)
            typed.push_back(char(action.character));
    }
    EXPECT_EQ(process_input_actions(), 30);
    EXPECT_EQ(menu_test::edit_text_of(d, sample_data::_test_name), typed);
    // The first pass emptied the queue, and the dropped action was not held back for a later one.
    EXPECT_EQ(process_input_actions(), 0);
    dispose_dialog(d);
}

TEST_F(queued_actions, OnlyThePassesFirstActionIsMarkedSo)
{
    // Actions now go to the recorder instead of a dialog, with their bits as the pass set them.
    get_action_queue_hooks().dispatch_input_action = record_action;
    initialize_action_queue();
    dispatched.clear();
    for (int16 i = 0; i < 3; ++i) {
        input_action action = empty_action();
        enqueue_input_action(&action);
    }
    process_input_actions();
    // An assertion that stops the test here, because the lines below index into the vector.
    ASSERT_EQ(dispatched.size(), 3u);
    EXPECT_TRUE(test_input_action_bit(&dispatched[0], _function_first_in_pass));
    EXPECT_FALSE(test_input_action_bit(&dispatched[1], _function_first_in_pass));
    // The hook table is shared with the tests that follow, so the recorder must not stay in it.
    register_upward_hooks();
}
