/*
 * Exercises the game preferences against real files in a scratch folder: the defaults, saving,
 * reloading and the list of reached levels. Each test works on the one global
 * game_preferences_record, so a value is shown to be stored only when the record has been disposed
 * of and loaded again. initialize_game_preferences also counts a launch and leaves a stored file
 * behind, even when none was there. The fixture disposes of the record before the folder is
 * removed.
 */
#include "shell_test_folder.h"

#include "shell/game_preferences.h"
#include "tag_files/local_tags.h"
#include "tag_files/preferences.h"
#include "tag_files/tag_files.h"

#include "cseries/string_utilities.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vask;

namespace {

struct preference_store : shell_test::shell_folder {
    void TearDown() override
    {
        dispose_preferences(&game_preferences_record);
        shell_folder::TearDown();
    }

    // Counts regular files directly under the preferences folder; subfolders are not entered, and
    // a missing folder makes the iterator throw.
    int32 stored_files() const
    {
        int32 n = 0;
        for (const auto &entry : std::filesystem::directory_iterator(root / "preferences"))
            n += entry.is_regular_file();
        return n;
    }
};

} // namespace

TEST_F(preference_store, WithNoStoredTagTheDefaultsAreUsed)
{
    initialize_game_preferences();
    ASSERT_NE(get_game_preferences(), nullptr);
    EXPECT_EQ(get_game_preferences()->flags, 0x13Eu);
    EXPECT_EQ(get_game_preferences()->launch_count, 1);
    EXPECT_EQ(stored_files(), 1);
}

TEST_F(preference_store, SavingTwiceLeavesOneTagUnderOneSubgroup)
{
    initialize_game_preferences();
    const uint32 first = find_tag(preferences_group_tag, name_to_tag("game"));
    ASSERT_NE(first, uint32(NONE));
    save_game_preferences();
    save_game_preferences();
    EXPECT_EQ(stored_files(), 1);
    EXPECT_EQ(get_tag_subgroup(find_tag(preferences_group_tag, name_to_tag("game"))), name_to_tag("game"));

    // Each start counts the launch.
    dispose_preferences(&game_preferences_record);
    initialize_game_preferences();
    // The first start stored a count of 1 and the two saves left it alone, so the second start
    // gives 2.
    EXPECT_EQ(get_game_preferences()->launch_count, 2);
}

TEST_F(preference_store, AStoredTagOfAnotherVersionOrSizeGivesTheDefaults)
{
    struct stored {
        int16 version;
        int32 size;
    };
    // One case differs only in version, the other only in size. Both hold difficulty 3 and flags
    // 0, so a copy taken by mistake would show against the defaults of 2 and 0x13E.
    for (const stored &s : {stored{2, 1276}, stored{1, 1275}}) {
        uint32 identifier = new_local_tag(preferences_group_tag, "game", s.version);
        std::vector<uint8> bytes(size_t(s.size), 0);
        bytes[5] = 3;   // difficulty 3
        ASSERT_TRUE(tag_file_write(&identifier, 0, s.size, bytes.data()));
        ASSERT_TRUE(finish_local_tag(identifier));
        game_preferences_record.data = nullptr;
        load_preferences(&game_preferences_record);
        EXPECT_EQ(get_game_preferences()->difficulty, 2);
        EXPECT_EQ(get_game_preferences()->flags, 0x13Eu);
        dispose_preferences(&game_preferences_record);
    }
}

TEST_F(preference_store, ARecordTakesItsStoredCopy)
{
    initialize_game_preferences();
    get_game_preferences()->difficulty = 4;
    set_parental_lock_password_text("word");
    save_game_preferences();
    dispose_preferences(&game_preferences_record);
    load_preferences(&game_preferences_record);
    EXPECT_EQ(get_game_preferences()->difficulty, 4);
    EXPECT_TRUE(parental_lock_password_matches("word"));
}

TEST_F(preference_store, AReachedLevelIsListedOnce)
{
    initialize_game_preferences();
    // "01lv" is already in the default list, so adding it leaves the count at 1.
    game_preferences_add_level(four_cc("01lv"));
    EXPECT_EQ(get_game_preferences()->reached_level_count, 1);
    game_preferences_add_level(four_cc("02lv"));
    EXPECT_EQ(get_game_preferences()->reached_level_count, 2);
    EXPECT_TRUE(game_preferences_level_reached(four_cc("02lv")));
    EXPECT_FALSE(game_preferences_level_reached(four_cc("03lv")));
    // The new level was saved with the record.
    dispose_preferences(&game_preferences_record);
    load_preferences(&game_preferences_record);
    EXPECT_TRUE(game_preferences_level_reached(four_cc("02lv")));
}
