// Reading 'bina' tags: item order, texts from the tag or its 'ditl' list, the
// registry's rules, and damaged tags whose counts and texts do not fit their size.
#include "dialog_fixture.h"

#include "bitmap_dialogs/static_text_control.h"
#include "cseries/byte_swapping.h"

#include <cstring>

using namespace dialog_test;

namespace {

std::vector<std::pair<int16, uint32>> messages;   // (item, message) as the probe type saw them

// Records the message before passing it on, so a probe item leaves a trace yet still gets the
// default handling.
dialog_message_result probe_proc(uint32 message, dialog *d, int16 item_id, void *parameters)
{
    messages.push_back({item_id, message});
    return default_dialog_item_proc(message, d, item_id, parameters);
}

// Only its address matters: it has to differ from probe_proc so that a replaced registration would
// show.
dialog_message_result other_proc(uint32, dialog *, int16, void *) { return 0; }

constexpr tag probe_type = four_cc("prob");

// Fits only items whose data is a NUL-terminated text, as that of the probe items is.
const char *item_text(dialog *d, int16 id) { return static_cast<const char *>(get_dialog_item_data(d, id)); }

// Ids run from 1 to 3 in definition order, and each text has its own content, so a mixed-up item
// shows. Tests change the returned copy before adding it.
built_dialog three_probes()
{
    built_dialog d;
    d.rect = {10, 20, 110, 220};
    d.items = {{probe_type, 1, {0, 0, 10, 10}, "one"},
               {probe_type, 2, {10, 0, 20, 10}, "two"},
               {probe_type, 3, {20, 0, 30, 10}, "three"}};
    return d;
}

} // namespace

class DialogDefinitions : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Registering a code that is already taken also returns 1, so this holds even if an
        // earlier test has registered the type.
        ASSERT_EQ(register_dialog_item_type(probe_type, probe_proc), 1);
        // The vector is global and would otherwise carry over the messages of the test before.
        messages.clear();
    }
};

TEST_F(DialogDefinitions, TheStoredRecordsKeepTheirBigEndianLayout)
{
    dialog_item_definition item;
    // The comparison at the end covers all 24 bytes, so the fields not set below must be zero as
    // well.
    std::memset(&item, 0, sizeof item);
    item.type = four_cc("butt");
    item.id = 0x0102;
    item.options = 0x0304;
    item.initial_value = -2;
    item.rect = {5, 6, 7, 8};
    std::vector<uint8> bytes = dialog_tag_bytes({{1, 2, 3, 4}, {{four_cc("butt"), 0x0102, {5, 6, 7, 8}, "", 0x0304, -2}}});
    // A header of 12 bytes, one record of 24 and the single NUL of the empty text.
    ASSERT_EQ(bytes.size(), 12u + 24u + 1u);
    // Bytes 2 and 3 hold the item count, here 1, and bytes 4 to 11 the dialog's rectangle.
    const uint8 expected_head[12] = {0, 1, 0, 1, 0, 1, 0, 2, 0, 3, 0, 4};
    EXPECT_EQ(std::memcmp(bytes.data(), expected_head, 12), 0);
    // The id 0x0102 is stored as 1, 2, the options 0x0304 as 3, 4, and the initial value -2 as FF,
    // FE: high byte first throughout.
    const uint8 expected_item[24] = {'b', 'u', 't', 't', 0, 0, 1, 2, 0, 0, 0, 0, 3, 4, 0xFF, 0xFE, 0, 5, 0, 6, 0, 7, 0, 8};
    EXPECT_EQ(std::memcmp(bytes.data() + 12, expected_item, 24), 0);
    dialog_item_definition read;
    std::memcpy(&read, bytes.data() + 12, 24);
    // The record is copied out first and swapped in place, then must match the one filled in field
    // by field.
    byte_swap_records("test", &read, 24, 1, dialog_item_definition_byte_swap);
    EXPECT_EQ(std::memcmp(&read, &item, 24), 0);
}

TEST_F(DialogDefinitions, ItemsAreCreatedInDefinitionOrderAndListedNewestFirst)
{
    built_dialog definition = three_probes();
    // Both options are set on item 1 alone, to see below whether they stay in its flags after
    // creation.
    definition.items[0].options = _item_disabled | _item_hidden;
    add_dialog(four_cc("thre"), definition);
    dialog *d = new_dialog(four_cc("thre"), nullptr, nullptr, int16(NONE), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->rect.top, 10);
    EXPECT_EQ(d->rect.right, 220);
    // Messages 0, 1 and 8 per item, the items in definition order.
    ASSERT_GE(messages.size(), 9u);
    // All three messages reach one item before the next item gets its first, so a procedure cannot
    // count on later items existing during its own creation.
    const std::pair<int16, uint32> creation[9] = {{1, 0}, {1, 1}, {1, 8}, {2, 0}, {2, 1}, {2, 8}, {3, 0}, {3, 1}, {3, 8}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(messages[size_t(i)], creation[i]) << i;
    // New items go to the head of the list: index 0 is the last one created, id 3, and index 2 the
    // first, id 1.
    EXPECT_EQ(get_nth_dialog_item(d, 0)->id, 3);
    EXPECT_EQ(get_nth_dialog_item(d, 2)->id, 1);
    EXPECT_STREQ(item_text(d, 2), "two");
    // The control options only live through message 0.
    EXPECT_EQ(get_dialog_item(d, 1)->flags & (_item_disabled | _item_hidden), 0);
    // Drops the creation messages so that the count below sees only those sent by the disposal.
    messages.clear();
    dispose_dialog(d);
    // Message 2 arrives once for each of the three items when the dialog is disposed of.
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](auto m) { return m.second == 2; }), 3);
}

TEST_F(DialogDefinitions, AnEmptyDefinitionOpensAnEmptyDialogOfItsRectangle)
{
    built_dialog empty;
    empty.rect = {1, 2, 3, 4};
    add_dialog(four_cc("empt"), empty);
    dialog *d = new_dialog(four_cc("empt"), nullptr, nullptr, int16(NONE), 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(count_dialog_items(d), 0);
    EXPECT_EQ(d->rect.bottom, 3);
    // A missing definition opens an empty dialog with a zero rectangle.
    dialog *missing = new_dialog(four_cc("none"), nullptr, nullptr, int16(NONE), 0);
    // The result is not null even though no such definition was added, so a caller cannot detect a
    // missing definition by a null check.
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(count_dialog_items(missing), 0);
    EXPECT_EQ(missing->rect.right, 0);
}

TEST_F(DialogDefinitions, DialogStringsReplaceTheTagsTextsAndRunOutAsEmptyTexts)
{
    // Two strings for three items: the third must come out empty and not fall back to "three" from
    // the tag.
    const std::vector<std::string> strings = {"uno", "dos"};
    add_dialog(four_cc("tran"), three_probes(), &strings);
    dialog *d = new_dialog(four_cc("tran"), nullptr, nullptr, int16(NONE), 0);
    EXPECT_STREQ(item_text(d, 1), "uno");
    EXPECT_STREQ(item_text(d, 2), "dos");
    EXPECT_STREQ(item_text(d, 3), "");
}

TEST_F(DialogDefinitions, RegisteringACodeTwiceKeepsTheFirstProcedure)
{
    // The result is 1 although nothing is replaced, so it does not tell a caller whose procedure
    // is in force; only the lookup does.
    EXPECT_EQ(register_dialog_item_type(probe_type, other_proc), 1);
    EXPECT_EQ(find_dialog_item_type(probe_type), probe_proc);
    EXPECT_EQ(find_dialog_item_type(four_cc("butt")), find_dialog_item_type(button_control_type));
    EXPECT_EQ(find_dialog_item_type(four_cc("nope")), nullptr);
}

TEST_F(DialogDefinitions, AnItemAddedWithAnIdInUseIsFoundFirst)
{
    add_dialog(four_cc("thre"), three_probes());
    dialog *d = new_dialog(four_cc("thre"), nullptr, nullptr, int16(NONE), 0);
    const screen_rectangle r = {40, 0, 50, 10};
    // The older item 2 stays in the dialog, which makes four items, but a search from the newest
    // end meets this one first.
    add_dialog_item(d, probe_type, 2, &r, "newer");
    EXPECT_STREQ(item_text(d, 2), "newer");
    EXPECT_EQ(count_dialog_items(d), 4);
    // Items appended from another definition take ids after the present ones.
    add_dialog(four_cc("more"), three_probes());
    append_dialog_definition(d, four_cc("more"));
    // The new ids start from the number of items, 4, not from the highest id, 3: the appended
    // items become 5, 6 and 7.
    EXPECT_STREQ(item_text(d, 7), "three");
    remove_dialog_items_after(d, 4);
    EXPECT_EQ(count_dialog_items(d), 4);
}

TEST_F(DialogDefinitions, AnUnregisteredTypeMakesAnItemThatReceivesNoMessages)
{
    built_dialog d = three_probes();
    // No procedure is registered for this code, so the item is created with neither a procedure
    // nor private data.
    d.items[1].type = four_cc("zzzz");
    add_dialog(four_cc("unrg"), d);
    dialog *opened = new_dialog(four_cc("unrg"), nullptr, nullptr, int16(NONE), 0);
    dialog_item *item = get_dialog_item(opened, 2);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->procedure, nullptr);
    EXPECT_EQ(item->private_data, nullptr);
    // Clicks, keys, drawing and disposal pass it by.
    set_dialog_focus_item(opened, 2);
    click_item(opened, 2);
    send(key_action(key_letter, 'a'));
    draw();
    dispose_dialog(opened);
    // The list has not been cleared since SetUp and is read after the disposal, so it covers the
    // item's whole life, creation included.
    for (auto m : messages)
        EXPECT_NE(m.first, 2);
}

TEST_F(DialogDefinitions, ADamagedTagYieldsOnlyTheItemsItHolds)
{
    // The undamaged tag is 98 bytes: 12 of header, 3 * 24 of records and 14 of texts with their
    // NULs. A count of 200 is therefore held to (98 - 12) / 24 = 3 items, and the tag cut to 65
    // bytes has room for 53 / 24 = 2.
    std::vector<uint8> whole = dialog_tag_bytes(three_probes());
    struct damage {
        const char *name;
        std::function<void(std::vector<uint8> &)> apply;
        int16 items;
    } cases[] = {
        {"cnt1", [](std::vector<uint8> &b) { b[3] = 200; }, 3},             // more items than the tag holds
        {"cnt2", [](std::vector<uint8> &b) { b[2] = 0x80; }, 0},            // a negative count
        {"shrt", [](std::vector<uint8> &b) { b.resize(12 + 24 * 2 + 5); }, 2},   // the third record cut off
        {"head", [](std::vector<uint8> &b) { b.resize(7); }, 0},            // not even a header
        {"nonl", [](std::vector<uint8> &b) { b.resize(12 + 24 * 3 + 4); }, 3},   // texts without their NULs
    };
    for (auto &c : cases) {
        // Each case damages its own copy, so the cases do not add up.
        std::vector<uint8> bytes = whole;
        c.apply(bytes);
        // four_cc takes an array of five characters, while the table holds a pointer; the cast
        // restores the array type and requires every name to be exactly four characters and a NUL.
        add_raw_dialog(four_cc(*reinterpret_cast<const char(*)[5]>(c.name)), bytes);
        dialog *d = new_dialog(four_cc(*reinterpret_cast<const char(*)[5]>(c.name)), nullptr, nullptr, int16(NONE), 0);
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(count_dialog_items(d), c.items) << c.name;
        // The longest text, "three", has five characters, so a length of six or more would mean
        // that a text ran on past its end.
        for (dialog_item *item = d->items; item; item = item->next)
            EXPECT_LT(std::strlen(item_text(d, item->id)), 6u) << c.name;
        dispose_dialog(d);
    }
    // The last case's first text was cut to "one" with no NUL left after it.
    std::vector<uint8> bytes = whole;
    // The records end at byte 84, so 87 bytes leave just the three letters. Item 1 still reads
    // "one", and item 2, whose text would start past the end, gets an empty one.
    bytes.resize(12 + 24 * 3 + 3);
    add_raw_dialog(four_cc("cut3"), bytes);
    dialog *d = new_dialog(four_cc("cut3"), nullptr, nullptr, int16(NONE), 0);
    EXPECT_STREQ(item_text(d, 1), "one");
    EXPECT_STREQ(item_text(d, 2), "");
}

TEST_F(DialogDefinitions, AStoredDialogsSecondItemOfAnIdIsLeftOut)
{
    // Controls find their records by id: the second item would take the first one's.
    built_dialog twice = three_probes();
    // The third record now shares id 1 with the first but has another type, so the procedure found
    // under that id shows which of them was kept.
    twice.items[2].id = 1;
    twice.items[2].type = number_control_type;
    add_dialog(four_cc("twic"), twice);
    dialog *d = new_dialog(four_cc("twic"), nullptr, nullptr, int16(NONE), 0);
    // Unlike add_dialog_item, which accepts an id in use, opening a stored definition drops the
    // later record and keeps the first.
    EXPECT_EQ(count_dialog_items(d), 2);
    EXPECT_EQ(get_dialog_item(d, 1)->procedure, probe_proc);
    draw();
}
