// The level's dialogs as rules: the level end's picture, default step and next map by
// outcome; the in-game menu's items by game type; the tips' clamp and wrap; the
// narration's timetable and pages.
#include "interface/game_dialogs.h"

#include <gtest/gtest.h>

#include <string>

using namespace vask;

TEST(LevelEnd, OutcomesChooseThePictureAndTheDefaultStep)
{
    struct plan_case {
        int16 outcome;
        bool has_alternative;
        int16 sequence, step;
        bool victory;
    };
    // The second outcome is the only one here that the alternative flag changes: with an
    // alternative level it plans like a win (sequence 0, step 2), without one like a loss
    // (sequence 1, step 3).
    const plan_case cases[] = {
        {_outcome_won, false, 0, 2, true},       {_outcome_won, true, 0, 2, true},
        {_outcome_second, true, 0, 2, true},      {_outcome_second, false, 1, 3, false},
        {_outcome_lost, false, 1, 3, false},      {_outcome_lost, true, 1, 3, false},
    };
    for (const plan_case &c : cases) {
        const level_end_plan plan = plan_level_end(c.outcome, c.has_alternative);
        // The outcome and flag are streamed so that a failure names the row of the table that
        // broke.
        EXPECT_EQ(plan.picture_sequence, c.sequence) << c.outcome << c.has_alternative;
        EXPECT_EQ(plan.default_step, c.step) << c.outcome << c.has_alternative;
        EXPECT_EQ(plan.victory, c.victory) << c.outcome << c.has_alternative;
    }
}

TEST(LevelEnd, TheSecondOutcomeLeadsToTheAlternativeLevelOnlyByItsStep)
{
    const tag next = four_cc("02lv"), alternative = four_cc("02al");
    // The alternative needs three things at once: step 2, the second outcome and an alternative
    // tag other than NONE. Each of the next three checks drops one of them and falls back to the
    // regular map.
    EXPECT_EQ(level_end_next_map(2, _outcome_second, next, alternative), alternative);
    EXPECT_EQ(level_end_next_map(6, _outcome_second, next, alternative), next);   // item 6: the regular level
    EXPECT_EQ(level_end_next_map(2, _outcome_won, next, alternative), next);
    EXPECT_EQ(level_end_next_map(2, _outcome_second, next, tag(NONE)), next);
    // With no next map either, NONE comes back for the caller to handle.
    EXPECT_EQ(level_end_next_map(2, _outcome_won, tag(NONE), tag(NONE)), tag(NONE));
    // The outcome is kept between calls, so the test finishes by setting it to won and leaves no
    // loss behind for later tests in the same process.
    set_game_outcome(_outcome_lost);
    EXPECT_EQ(get_game_outcome(), _outcome_lost);
    set_game_outcome(_outcome_won);
}

TEST(GameMenu, ItemsFollowTheGameTypeAndADemoHasNoMenu)
{
    struct mask_case {
        int16 game_type;
        uint32 mask;
    };
    // Bit n stands for item n, so 518 is 2 + 4 + 512, and 702 adds 8 + 16 + 32 + 128. Types 3 and
    // 9 give an empty mask.
    const mask_case cases[] = {{0, 518}, {1, 518}, {2, 702}, {3, 0}, {9, 0}};
    for (const mask_case &c : cases)
        EXPECT_EQ(game_menu_mask(c.game_type), c.mask) << c.game_type;
    // Single player: 1, 2, 3, 4, 5, 7 and 9; the others 1, 2 and 9.
    EXPECT_EQ(game_menu_mask(2), (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 9));
    EXPECT_EQ(game_menu_mask(0), (1u << 1) | (1u << 2) | (1u << 9));
}

TEST(LevelEnd, WaitingOnADialogWithoutItsScrollingTextEndsAtOnce)
{
    // A missing text counts as skipped: the wait cannot hang.
    wait_for_scrolling_text(nullptr);
    // Getting here is the whole check, since a wait that never ended would stall the run instead
    // of failing an assertion.
    SUCCEED();
}

TEST(GameTips, TheStoredTipIsHeldToTheListAndTheCounterWraps)
{
    struct clamp_case {
        int16 stored, count, tip;
    };
    // The upper limit is count - 1, so 5 of 5 becomes 4. An empty list must give 0, not the -1
    // that limit would yield.
    const clamp_case cases[] = {{-4, 5, 0}, {0, 5, 0}, {3, 5, 3}, {5, 5, 4}, {900, 5, 4}, {2, 0, 0}, {-1, 0, 0}};
    for (const clamp_case &c : cases)
        EXPECT_EQ(clamp_tip(c.stored, c.count), c.tip) << c.stored << "/" << c.count;
    EXPECT_EQ(next_tip(3, 5), 4);
    EXPECT_EQ(next_tip(4, 5), 0);   // "5 / 5" is followed by "1 / 5"
    EXPECT_EQ(next_tip(0, 0), 0);
}

TEST(Narration, TheTimetableSumsItsSecondsAndKeepsNineteenCues)
{
    uint32 cues[maximum_narration_cues];
    // The text holds durations in seconds, while the cues hold running end times in milliseconds:
    // 5 gives 5000, then 5 + 10 gives 15000. The count is asserted because the array starts
    // uninitialised.
    ASSERT_EQ(parse_narration_cues("5,10", cues), 2);
    EXPECT_EQ(cues[0], 5000u);
    EXPECT_EQ(cues[1], 15000u);
    std::string many;
    // Twenty-five entries exceed the array, so parsing must stop at its size; the last cue kept is
    // 19 x 1000.
    for (int i = 0; i < 25; ++i)
        many += "1,";
    ASSERT_EQ(parse_narration_cues(many.c_str(), cues), maximum_narration_cues);
    EXPECT_EQ(cues[18], 19000u);
    EXPECT_EQ(parse_narration_cues("", cues), 0);
    EXPECT_EQ(parse_narration_cues("pages", cues), 0);
    // Seconds from data saturate rather than wrapping the total.
    ASSERT_EQ(parse_narration_cues("99999999999,99999999999", cues), 2);
    // Only the order is checked, not the exact ceiling; a wrapped sum could put the second cue
    // before the first.
    EXPECT_GE(cues[1], cues[0]);
}

TEST(Narration, PagesChangeAtTheCumulativeTimesAndTheLastStays)
{
    uint32 cues[maximum_narration_cues];
    const int16 n = parse_narration_cues("5,10", cues);
    struct page_case {
        uint32 elapsed;
        int16 page;
    };
    // A cue's end time still belongs to its page: 5000 shows page 0 and 5001 page 1. Past the
    // final cue at 15000 the page no longer advances.
    const page_case cases[] = {{0, 0}, {4999, 0}, {5000, 0}, {5001, 1}, {15000, 1}, {60000, 1}};
    for (const page_case &c : cases)
        EXPECT_EQ(narration_page(cues, n, c.elapsed), c.page) << c.elapsed;
    // Without cues there is no page to show, so the result is NONE rather than page 0.
    EXPECT_EQ(narration_page(cues, 0, 100), NONE);
    // The cues become 2000, 4000 and 6000, so 3000 falls in the middle page and 5000 in the last.
    const int16 three = parse_narration_cues("2,2,2", cues);
    EXPECT_EQ(narration_page(cues, three, 3000), 1);
    EXPECT_EQ(narration_page(cues, three, 5000), 2);
}
