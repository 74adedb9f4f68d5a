/*
 * Checks how a stored preference record becomes a usable one, without any files: bytes are laid
 * out by hand in big-endian order and given to read_stored_preferences. A small made-up record
 * covers the general rule that version, size and the owner's check must all agree, or the defaults
 * are used. The game record then covers the repair of odd values and the handling of its password.
 * Its helper attaches the loaded block to the global record, because the password and level
 * functions take no record argument.
 */
#include "shell/game_preferences.h"
#include "tag_files/preferences.h"

#include "cseries/byte_swapping.h"
#include "cseries/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

struct small_record {
    uint32 a;
    uint16 b;
    uint16 c;
};

// The codes follow the 8 bytes of small_record field by field: one 4-byte value, then two 2-byte
// ones.
const byte_swap_code small_definition[] = {_bs_begin_group, 1, _bs_4byte, _bs_2byte, _bs_2byte, _bs_end_group};

// The default for a is 7 and a b of 0xBAD is refused, so a test can tell from a which copy it got:
// 5 from storage, 7 from the defaults.
preference_record small_preferences = {
    "small", sizeof(small_record), 3,
    [](void *data) { static_cast<small_record *>(data)->a = 7; },
    [](void *data) { return static_cast<small_record *>(data)->b != 0xBAD; },
    small_definition, preference_record_marker, nullptr,
};

// Shifts give big-endian bytes on any host: an a of 5 becomes 0, 0, 0, 5.
std::vector<uint8> stored_small(uint32 a, uint16 b, uint16 c)
{
    return {uint8(a >> 24), uint8(a >> 16), uint8(a >> 8), uint8(a), uint8(b >> 8), uint8(b), uint8(c >> 8), uint8(c)};
}

// The "game" record as stored: big-endian, 1276 bytes.
std::vector<uint8> stored_game(uint32 flags, int16 difficulty, int16 level_count, const char *password = "")
{
    // The zero fill also ends the password, which is copied without its terminator and must stay
    // under the 64 bytes between 1212 and 1276.
    std::vector<uint8> bytes(1276, 0);
    auto put16 = [&](size_t at, uint16 v) { bytes[at] = uint8(v >> 8), bytes[at + 1] = uint8(v); };
    put16(0, uint16(flags >> 16));
    put16(2, uint16(flags));
    put16(4, uint16(difficulty));
    put16(6, uint16(level_count));
    bytes[8] = '0', bytes[9] = '1', bytes[10] = 'l', bytes[11] = 'v';
    put16(1208, 41);
    std::memcpy(bytes.data() + 1212, password, std::strlen(password));
    return bytes;
}

// Only one may live at a time, since each puts its block in the global record and disposes of it
// through there; data must not be used afterwards.
struct loaded_game_preferences {
    game_preferences *data;
    bool taken;
    explicit loaded_game_preferences(const std::vector<uint8> &stored, int32 version = 1)
    {
        data = static_cast<game_preferences *>(allocate_memory(sizeof(game_preferences)));
        taken = read_stored_preferences(&game_preferences_record, version, int32(stored.size()), stored.data(), data);
        game_preferences_record.data = data;
    }
    ~loaded_game_preferences() { dispose_preferences(&game_preferences_record); }
};

} // namespace

TEST(PreferenceRecords, AStoredCopyIsTakenOnlyWhenVersionSizeAndValidationAgree)
{
    struct stored_case {
        const char *what;
        int32 version;
        std::vector<uint8> bytes;
        bool taken;
        uint32 a;
    };
    std::vector<uint8> short_one = stored_small(5, 1, 2);
    short_one.pop_back();
    const stored_case cases[] = {
        {"usable", 3, stored_small(5, 1, 2), true, 5},
        {"other version", 2, stored_small(5, 1, 2), false, 7},
        {"next version", 4, stored_small(5, 1, 2), false, 7},
        {"one byte short", 3, short_one, false, 7},
        {"refused by its owner", 3, stored_small(5, 0xBAD, 2), false, 7},
    };
    for (const stored_case &c : cases) {
        SCOPED_TRACE(c.what);
        small_record data;
        // With this fill, b would read 0xEEEE if the defaults did not clear the block first.
        std::memset(&data, 0xEE, sizeof data);
        EXPECT_EQ(read_stored_preferences(&small_preferences, c.version, int32(c.bytes.size()), c.bytes.data(), &data),
                  c.taken);
        EXPECT_EQ(data.a, c.a);
        if (c.taken) {
            EXPECT_EQ(data.b, 1);
            EXPECT_EQ(data.c, 2);
        } else {
            EXPECT_EQ(data.b, 0);   // the defaults start from a zeroed block
        }
    }
}

TEST(GamePreferences, DefaultsWhenNothingUsableIsStored)
{
    loaded_game_preferences loaded(stored_game(0, 2, 1), 2);
    EXPECT_FALSE(loaded.taken);
    EXPECT_EQ(loaded.data->flags, 0x13Eu);
    EXPECT_EQ(loaded.data->difficulty, 2);
    EXPECT_EQ(loaded.data->reached_level_count, 1);
    EXPECT_TRUE(game_preferences_level_reached(four_cc("01lv")));
    EXPECT_EQ(loaded.data->launch_count, 0);
    EXPECT_FALSE(parental_lock_password_is_set());
}

TEST(GamePreferences, LoadedRecordsAreRepairedAndAlwaysAccepted)
{
    struct repair {
        int16 difficulty, level_count;
        int16 difficulty_loaded, level_count_loaded;
    };
    // Difficulty is held between 0 and 4, so 9 becomes 4 and -3 becomes 0. A level count of 300 is
    // kept, but 301 drops to 0 rather than to 300.
    const repair cases[] = {{9, 1, 4, 1}, {-3, 1, 0, 1}, {3, 301, 3, 0}, {0, 300, 0, 300}};
    for (const repair &c : cases) {
        loaded_game_preferences loaded(stored_game(0x10, c.difficulty, c.level_count));
        EXPECT_TRUE(loaded.taken);
        EXPECT_EQ(loaded.data->difficulty, c.difficulty_loaded);
        EXPECT_EQ(loaded.data->reached_level_count, c.level_count_loaded);
        EXPECT_EQ(loaded.data->flags, 0x12u);   // the static main menu is always on
        EXPECT_EQ(loaded.data->launch_count, 41);
    }
}

TEST(GamePreferences, APasswordStoredInClearIsTakenOnceAndKeptHashed)
{
    loaded_game_preferences loaded(stored_game(0x1, 2, 1, "open sesame"));
    const char *field = loaded.data->parental_lock_password;
    EXPECT_EQ(field[0], 1);
    EXPECT_EQ(std::strstr(field + 1, "open sesame"), nullptr);
    EXPECT_TRUE(parental_lock_password_is_set());
    EXPECT_TRUE(parental_lock_password_matches("open sesame"));
    EXPECT_FALSE(parental_lock_password_matches("open sesam"));
    EXPECT_FALSE(parental_lock_password_matches(""));
}

TEST(GamePreferences, PasswordsAreSaltedAndCanBeCleared)
{
    loaded_game_preferences loaded(stored_game(0, 2, 1));
    set_parental_lock_password_text("1234");
    // The second call overwrites the same field, so the first result has to be copied out before
    // the two can be compared.
    char first[parental_lock_password_size];
    std::memcpy(first, loaded.data->parental_lock_password, sizeof first);
    set_parental_lock_password_text("1234");
    EXPECT_NE(std::memcmp(first, loaded.data->parental_lock_password, sizeof first), 0);   // a new salt
    EXPECT_TRUE(parental_lock_password_matches("1234"));
    set_parental_lock_password_text("");
    EXPECT_FALSE(parental_lock_password_is_set());
}
