/*
 * These tests load text tags as string lists, dialog lists and whole texts, and also call the
 * splitting functions directly on buffers. Loading by tag returns an index, and the strings are
 * then fetched through that index until the list is forgotten or unloaded. Ordinary splitting
 * drops empty strings, while dialog splitting keeps them so that positions are preserved. The
 * storage is allocated once for the whole run and reset for each test.
 */
#include "tag_files/string_definitions.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;
using namespace vask_test;

namespace {

class Strings : public TagFolder {
protected:
    void SetUp() override
    {
        TagFolder::SetUp();
        // Each test gets a new fixture object, so only a static can remember that the one-time
        // allocation has been done.
        static bool allocated = false;
        if (!allocated) {
            initialize_string_definitions();
            allocated = true;
        }
        initialize_string_definitions_for_new_map();
    }
    void TearDown() override
    {
        dispose_string_definitions();
        TagFolder::TearDown();
    }
};

std::vector<std::string> strings_of(int16 list)
{
    std::vector<std::string> strings;
    for (int16 i = 0; i < string_list_count(list); ++i)
        strings.push_back(get_string_from_list(list, i));
    return strings;
}

} // namespace

TEST_F(Strings, LinesSplitOnLineEndsWithoutEmptyStrings)
{
    local_tag(four_cc("stli"), "list", bytes_of("one\r\ntwo\r\n\r\nthree"));
    const int16 list = load_string_list(four_cc("list"));
    ASSERT_NE(list, NONE);
    EXPECT_EQ(strings_of(list), (std::vector<std::string>{"one", "two", "three"}));
    // Three strings have indexes 0 to 2. An index outside them, or a list of NONE, yields an empty
    // string and not a null pointer.
    EXPECT_STREQ(get_string_from_list(list, 3), "");
    EXPECT_STREQ(get_string_from_list(list, -1), "");
    EXPECT_STREQ(get_string_from_list(NONE, 0), "");
    EXPECT_EQ(string_list_count(NONE), 0);
    local_tag(four_cc("temp"), "tmpl", bytes_of("a\r\n\r\nb"));
    EXPECT_EQ(strings_of(load_template_string_list(four_cc("tmpl"))), (std::vector<std::string>{"a", "b"}));
}

TEST_F(Strings, DialogStringsKeepEmptyOnesAndTurnTheEscapeIntoALineBreak)
{
    local_tag(four_cc("ditl"), "dlg1", bytes_of("first\r\nsecond|rline\r\n\r\nlast"));
    const int16 list = load_dialog_string_list(four_cc("dlg1"));
    ASSERT_NE(list, NONE);
    // Carriage return and line feed each end a string here, so a single pair leaves one empty
    // string and two pairs in a row leave three. The "|r" escape becomes a line break inside its
    // string and does not split it.
    EXPECT_EQ(strings_of(list), (std::vector<std::string>{"first", "", "second\r\nline", "", "", "", "last"}));
    clear_pending_error();
    // A missing dialog list is reported by NONE alone, whereas a missing string list also raises a
    // file read error.
    EXPECT_EQ(load_dialog_string_list(four_cc("none")), NONE);
    EXPECT_EQ(pending_error_kind(), error_none);
    EXPECT_EQ(load_string_list(four_cc("none")), NONE);
    EXPECT_EQ(pending_error_kind(), error_file_read);
}

TEST_F(Strings, ALoadedListIsReadOnceUntilItIsForgotten)
{
    const uint32 t = local_tag(four_cc("stli"), "once", bytes_of("old"));
    const int16 list = load_string_list(four_cc("once"));
    // The write takes the address of a tag index, so it is given a copy of the constant.
    uint32 writable = t;
    ASSERT_TRUE(tag_file_write(&writable, 0, 3, "new"));
    EXPECT_EQ(load_string_list(four_cc("once")), list);
    EXPECT_STREQ(get_string_from_list(list, 0), "old");
    forget_string_list(list);
    const int16 again = load_string_list(four_cc("once"));
    // The forgotten list is not reused: the next load reads the tag again under another index.
    EXPECT_NE(again, list);
    EXPECT_STREQ(get_string_from_list(again, 0), "new");
    unload_string_list(again);
    EXPECT_EQ(string_list_count(again), 0);
}

TEST_F(Strings, TextsAndTheSampleData)
{
    local_tag(four_cc("text"), "note", bytes_of("a whole\r\ntext"));
    int16 length = 0;
    const int16 text = load_text_string(four_cc("note"));
    EXPECT_STREQ(get_text_string(text, &length), "a whole\r\ntext");
    // 7 + 2 + 4 characters: the line break stays in the text and is counted.
    EXPECT_EQ(length, 13);

    set_file_data_root(VASK_TEST_DATA_DIR);
    ASSERT_TRUE(load_tag_files(nullptr, 0, -1));
    // Strings loaded from the temporary folder are dropped before the sample data is read.
    dispose_string_definitions();
    initialize_string_definitions_for_new_map();
    const int16 loading = load_string_list(four_cc("in05"));
    EXPECT_EQ(string_list_count(loading), 3);
    EXPECT_STREQ(get_string_from_list(loading, 0), "Loading %s...");
}

TEST(StringSplitting, AWholeBufferWithNoEndIsOneString)
{
    char text[] = "abc";
    char *strings[2];
    EXPECT_EQ(split_dialog_string_list(text, 3, strings), 1);
    EXPECT_STREQ(strings[0], "abc");
    char empty[] = "";
    // An empty buffer has no ordinary strings, but it counts as one empty dialog string.
    EXPECT_EQ(split_string_list(empty, 0, strings), 0);
    EXPECT_EQ(split_dialog_string_list(empty, 0, strings), 1);
}

TEST(StringSplitting, AListOfMoreStringsThanACountHoldsFillsNoMoreThanItsTable)
{
    // 32768 lines: one more than a count can hold. The loader sizes the table from
    // the counting pass, so the filling pass must stop where counting stopped.
    std::vector<char> text;
    for (int i = 0; i < 32768; ++i) {
        text.push_back('a');
        text.push_back('\n');
    }
    // The size is taken before the terminating null is added, so it covers just the 65536 bytes of
    // lines.
    const int32 size = int32(text.size());
    text.push_back(0);
    // Without a table the call only counts, and it stops at 32767.
    const int16 count = split_string_list(text.data(), size, nullptr);
    ASSERT_EQ(count, INT16_MAX);
    // The extra slot lies beyond what the count allows and shows whether the filling pass wrote
    // too far.
    std::vector<char *> strings(size_t(count) + 1, nullptr);
    EXPECT_EQ(split_string_list(text.data(), size, strings.data()), count);
    EXPECT_STREQ(strings[size_t(count) - 1], "a");
    EXPECT_EQ(strings[size_t(count)], nullptr);   // one past the table stays untouched
}
