// Parameter search through links, the typed readers, hidden state blocks and the
// operations on lists of actions.
#include "map_action_fixture.h"

#include <cstring>

using namespace map_action_test;

namespace {

using parameters = map_actions_fixture;

// Checks how parameters are stored on an action and found again by name and type, with the search
// passing on through 'link' to other actions. Most tests build small actions with the fixture's
// helpers, then read them back through a search, a typed reader or a list reader, which differ in
// how far they look. The last test turns to lists of action identifiers, where an identifier may
// outlive its action.
TEST_F(parameters, LinkedParametersFollowTheActionsOwnAndOnlyWithoutFlagOne)
{
    const int16 a = action("acli"), b = action("acli");
    units(a, "subj", {11});
    list(a, "link", {b});
    units(b, "subj", {22, 23});
    int16 found[8];
    ASSERT_EQ(read_action_parameter_list(a, four_cc("subj"), _parameter_monster_identifier, found, 8), 3);
    EXPECT_EQ(found[0], 11);
    EXPECT_EQ(found[1], 22);
    EXPECT_EQ(found[2], 23);
    map_action_parameter_ref ref;
    // The link itself is a match only when links are not followed.
    EXPECT_TRUE(find_action_parameter(&ref, a, _search_own_only, four_cc("link"), _parameter_action_identifier));
    EXPECT_FALSE(find_action_parameter(&ref, a, 0, four_cc("link"), _parameter_action_identifier));
    map_action_parameter_iterator it;
    // A type of NONE matches a parameter of any type, so the name alone decides here.
    init_action_parameter_iterator(&it, a, _search_own_only, four_cc("subj"), NONE);
    int16 matches = 0;
    while (next_action_parameter(&it, &ref))
        ++matches;
    EXPECT_EQ(matches, 1);
}

TEST_F(parameters, AChainOfSeventyLinkedActionsIsSearchedThroughItsFirstSixtyFour)
{
    std::vector<int16> chain;
    for (int i = 0; i < 70; ++i)
        chain.push_back(action("acli"));
    for (int i = 0; i < 70; ++i) {
        integer(chain[size_t(i)], "valu", {i});
        if (i + 1 < 70)
            list(chain[size_t(i)], "link", {chain[size_t(i) + 1]});
    }
    // A link back to the start is not searched twice.
    list(chain[3], "link", {chain[0]});
    // Room for more than all 70 values, so the stop at 64 comes from the search and not from the
    // buffer.
    int32 values[100];
    EXPECT_EQ(read_action_parameter_list(chain[0], four_cc("valu"), _parameter_integer, values, 100), 64);
    EXPECT_EQ(values[63], 63);
}

TEST_F(parameters, ReadersTakeTheFirstMatchOnlyAndLeaveTheOutputAlone)
{
    const int16 a = action("acli"), b = action("acli");
    integer(a, "valu", {1});
    list(a, "link", {b});
    integer(b, "valu", {2, 3, 4});
    int32 v = -5;
    // Index 1 is past the single value of a's own 'valu'. The reader stops at that first match and
    // does not go on to b, whose list does have an index 1.
    EXPECT_FALSE(read_action_parameter_long(a, four_cc("valu"), _parameter_integer, &v, 1));
    EXPECT_EQ(v, -5);
    EXPECT_FALSE(read_action_parameter_long(a, four_cc("none"), _parameter_integer, &v));
    EXPECT_EQ(v, -5);
    // An empty parameter is invisible to the readers and to a search with flags 1.
    ASSERT_TRUE(set_action_parameter(a, four_cc("prer"), _parameter_action_identifier, 0, nullptr));
    EXPECT_FALSE(find_action_parameter(nullptr, a, _search_own_only, four_cc("prer"), NONE));
    EXPECT_TRUE(find_action_parameter(nullptr, a, _search_include_empty, four_cc("prer"), NONE));
    EXPECT_EQ(read_action_parameter_list(a, four_cc("prer"), _parameter_action_identifier, &v, 1), 0);
    // A state block of another size reads as absent.
    const char state[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(set_action_parameter(a, four_cc("#glo"), _parameter_string, 8, state));
    char back[9] = {};
    // The size must match exactly: asking for 7 of the 8 bytes fails, though they would fit.
    EXPECT_FALSE(read_action_parameter_block(a, four_cc("#glo"), 7, back));
    EXPECT_TRUE(read_action_parameter_block(a, four_cc("#glo"), 8, back));
    EXPECT_EQ(std::memcmp(back, state, 8), 0);
    EXPECT_STREQ(get_map_action_name(a), "<unnamed action>");
    set_map_action_name(a, "gate");
    EXPECT_STREQ(get_map_action_name(a), "gate");
}

TEST_F(parameters, RetypingEmptiesAndSetReplacesEveryParameterOfTheNameAndType)
{
    const int16 a = action("acli");
    integer(a, "valu", {1, 2});
    integer(a, "valu", {3});
    const int32 nine = 9;
    // Two parameters holding 1, 2 and 3 become one holding 9; the integer helper adds a parameter,
    // while set clears the old ones first.
    ASSERT_TRUE(set_action_parameter(a, four_cc("valu"), _parameter_integer, 1, &nine));
    int32 values[4];
    EXPECT_EQ(read_action_parameter_list(a, four_cc("valu"), _parameter_integer, values, 4), 1);
    EXPECT_EQ(values[0], 9);
    map_action_parameter_ref ref;
    ASSERT_TRUE(find_action_parameter(&ref, a, 0, four_cc("valu"), NONE));
    ASSERT_TRUE(retype_action_parameter(&ref, _parameter_world_point3d));
    // The reference is brought up to date by the retyping itself, with no new search.
    EXPECT_EQ(ref.count, 0);
    EXPECT_EQ(ref.type, _parameter_world_point3d);
    // No values are left, so these 8 bytes are what the emptied parameter itself takes.
    EXPECT_EQ(get_map_action(a)->parameter_bytes, 8);
}

// The tally lives outside the callback, which receives nothing but an action, so it must be zeroed
// before each use.
int16 calls = 0;
void count_call(int16) { ++calls; }

TEST_F(parameters, ListsAreCutToThirtyAndTestedForSuccess)
{
    std::vector<int16> identifiers;
    for (int i = 0; i < 31; ++i)
        identifiers.push_back(id(action("acli")));
    calls = 0;
    apply_to_action_list(count_call, identifiers.data(), 31);
    EXPECT_EQ(calls, 30);
    const int16 a = action("acli"), b = action("acli"), gone = action("acli");
    // The identifiers are taken while all three actions exist; the middle one then names nothing
    // and must not count against the others.
    const int16 listed[] = {id(a), id(gone), id(b)};
    delete_map_action(gone);
    EXPECT_EQ(test_action_list_success(listed, 3, 0), 0);
    get_map_action(b)->flags |= _map_action_succeeded;
    // With a last argument of 0 one success is enough; with 1 every action still existing must
    // have succeeded, so b alone does not do.
    EXPECT_EQ(test_action_list_success(listed, 3, 0), 1);
    EXPECT_EQ(test_action_list_success(listed, 3, 1), 0);
    get_map_action(a)->flags |= _map_action_succeeded;
    EXPECT_EQ(test_action_list_success(listed, 3, 1), 1);
    // An empty list has nothing to test and hands the last argument back.
    EXPECT_EQ(test_action_list_success(listed, 0, 7), 7);
}

} // namespace
