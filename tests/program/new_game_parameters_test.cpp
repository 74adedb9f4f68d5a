/*
 * Checks the new-game record at byte level and the two functions that fill it. One test pins field
 * offsets and the sizes in the byte-swap definitions, and another swaps a filled record to its
 * stored form and back. The rest cover the defaults for four game types and the fuller record
 * built from a level's tag. Records are often filled with a known pattern first, so that a field
 * left unwritten shows up.
 */
#include "program/level_chooser.h"
#include "shell/new_game_parameters.h"
#include "simulation/players.h"

#include "cseries/byte_swapping.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

using namespace vask;

TEST(NewGameParameters, FieldsLieAtTheirStoredOffsets)
{
    EXPECT_EQ(offsetof(new_game_parameters, map_tag), 12u);
    EXPECT_EQ(offsetof(new_game_parameters, random_seed), 24u);
    EXPECT_EQ(offsetof(new_game_parameters, plugin_flag), 42u);
    EXPECT_EQ(offsetof(new_game_parameters, player_count), 556u);
    EXPECT_EQ(offsetof(new_game_parameters, players), 560u);
    // These two offsets count from the start of a player entry, so the name of player 1 lies at
    // 560 + 124 + 44 = 728 in the whole record.
    EXPECT_EQ(offsetof(player_entry, appearance.name), 44u);
    EXPECT_EQ(offsetof(player_entry, appearance.color), 108u);
    // The swap definitions are separate from the structs: a field added to one but not the other
    // would shift the swapping of everything after it.
    EXPECT_EQ(byte_swap_definition_size(new_game_parameters_definition), 2556);
    EXPECT_EQ(byte_swap_definition_size(player_entry_definition), 124);
}

TEST(NewGameParameters, StoredFormIsBigEndianAndRoundTrips)
{
    new_game_parameters parameters = {};
    set_default_new_game_parameters(&parameters, 1, four_cc("lvl1"));
    parameters.player_count = 2;
    parameters.players[1].player_identifier = 0x01020304;
    std::strcpy(parameters.players[1].appearance.name, "Light");
    // Copied before the first swap, as the walk converts the record in place.
    const new_game_parameters original = parameters;

    // Convert as on a little-endian machine, whatever this one is.
    walk_byte_swap_definition_always(&parameters, new_game_parameters_definition, nullptr, nullptr);
    const uint8 *bytes = reinterpret_cast<const uint8 *>(&parameters);
    if (!machine_is_big_endian) {
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[1], 1);                                  // game type
        EXPECT_EQ(std::memcmp(bytes + 12, "lvl1", 4), 0);        // map tag
        // The seed is not set above: this value comes from the defaults.
        EXPECT_EQ(std::memcmp(bytes + 24, "\xDE\xAD\xBE\xEF", 4), 0);
        // The count takes two bytes from 556, so a big-endian 2 has its low byte at 557.
        EXPECT_EQ(bytes[557], 2);                                // player count
        EXPECT_EQ(std::memcmp(bytes + 560 + 124 + 12, "\x01\x02\x03\x04", 4), 0);
        // Six bytes take in the terminating zero.
        EXPECT_EQ(std::memcmp(bytes + 560 + 124 + 44, "Light", 6), 0);   // names stay as they are
    }
    // Swapping twice gives back the original on either kind of machine, so this check stands
    // outside the condition.
    walk_byte_swap_definition_always(&parameters, new_game_parameters_definition, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&parameters, &original, sizeof parameters), 0);
}

TEST(NewGameParameters, DefaultsKeepLimitedVisibilityOnlyForNetworkAndSinglePlayer)
{
    const struct {
        int16 type;
        bool limited;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto &c : cases) {
        new_game_parameters parameters;
        // A nonzero fill tells a field set to zero, such as the plug-in flag, from one never
        // written.
        std::memset(&parameters, 0x5A, sizeof parameters);
        set_default_new_game_parameters(&parameters, c.type, four_cc("mapp"));
        EXPECT_EQ(parameters.game_type, uint16(c.type));
        EXPECT_EQ(parameters.map_tag, four_cc("mapp"));
        EXPECT_EQ((parameters.options & 0x4) != 0, c.limited);
        EXPECT_EQ(parameters.time_limit, 18000);
        EXPECT_EQ(parameters.team_setup_seed, 0xDEAD);
        EXPECT_EQ(parameters.plugin_flag, 0);
        EXPECT_EQ(parameters.player_count, 0x5A5A);   // beyond the header nothing changes
    }
}

TEST(NewGameParameters, ALevelNamedByItsTagIsASinglePlayerGameWithThreeSides)
{
    new_game_parameters parameters = {};
    ASSERT_TRUE(new_game_parameters_for_level(&parameters, four_cc("lvl2")));
    EXPECT_EQ(parameters.game_type, 2);
    EXPECT_EQ(parameters.scoring_kind, 13);
    // The level's record replaces the default limit of 18000.
    EXPECT_EQ(parameters.time_limit, 0);
    EXPECT_EQ(parameters.options & 0x20000, 0u);
    // Of the five masked bits, 0x40000, 0x4000, 0x80 and 0x4 must be set and 0x8 clear.
    EXPECT_EQ(parameters.options & 0x4408C, 0x44084u) << "the score overlay is not hidden";
    EXPECT_TRUE(parameters.options & 0x40);   // a level named by its tag continues the campaign
    EXPECT_EQ(parameters.plugin_flag, 0);     // no entry point has that tag: accepted without a plug-in
    EXPECT_EQ(parameters.player_count, 3);
    EXPECT_EQ(parameters.local_player_index, 0);
    EXPECT_STREQ(parameters.players[0].appearance.name, "Light");
    EXPECT_EQ(parameters.players[1].desired_team, 1);
    EXPECT_EQ(parameters.players[1].computer, 1);
    EXPECT_EQ(parameters.players[2].appearance.second_color.red, 16384);
    EXPECT_EQ(parameters.players[2].appearance.second_color.green, 0);
    EXPECT_EQ(parameters.players[0].captain_identifier, NONE);
    // Every side's entry says it has colours of its own, so that its units wear them.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parameters.players[i].flags, _player_has_appearance) << i;
}

// Films store the record whole: a level's parameters are the same bytes whatever the
// caller's record held before (the seeds, drawn from the clock, aside).
TEST(NewGameParameters, ALevelsRecordKeepsNothingOfTheCallersEarlierBytes)
{
    new_game_parameters from_clear = {}, from_used;
    std::memset(&from_used, 0xA5, sizeof from_used);
    // A level with three sides fills entries 0 to 2, so text left in entry 5 goes only if unused
    // entries are cleared too.
    from_used.players[5].appearance.name[0] = 'X';
    ASSERT_TRUE(new_game_parameters_for_level(&from_clear, four_cc("lvl2")));
    ASSERT_TRUE(new_game_parameters_for_level(&from_used, four_cc("lvl2")));
    from_used.random_seed = from_clear.random_seed;
    from_used.team_setup_seed = from_clear.team_setup_seed;
    const uint8 *clear = reinterpret_cast<const uint8 *>(&from_clear);
    const uint8 *used = reinterpret_cast<const uint8 *>(&from_used);
    // Going byte by byte names the first offset that differs: the name in entry 5 would show as
    // byte 560 + 5 * 124 + 44 = 1224.
    for (size_t i = 0; i < sizeof from_clear; ++i)
        ASSERT_EQ(used[i], clear[i]) << "byte " << i << " kept from before";
}
