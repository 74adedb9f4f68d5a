/*
 * Exercises the tab-separated key=value configuration text at two levels. The lower level reads
 * typed values with config_string_get and edits text in fixed buffers with config_string_set. The
 * upper level has the TCP module build a configuration from such text or from plain arguments,
 * then write it back out. That last test needs the network modules started first, and disposes of
 * its configurations before shutting them down.
 */
#include "networking/netmodule/config_strings.h"
#include "networking/netmodule/net_modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vask;

namespace {

// Ends in a tab, which reading accepts; the text a configuration gives back has no trailing tab.
const char game_text[] = "type=1231971700\tversion=256\tgameID=1447773490\tgameName=Ridge\tmode=2\tIPaddr=10.0.0.7\tIPport=3453\t";

// The value field counts only when found is true; otherwise the test expects the output variable
// to keep its old contents.
struct long_case {
    const char *text;
    const char *key;
    bool found;
    int32 value;
};

} // namespace

TEST(ConfigStrings, LongsAreReadFromTheirFirstExactEntry)
{
    // The first of duplicate keys wins, and neither a shorter nor a longer key matches. Characters
    // that are not digits are skipped, so 1a2 reads as 12. Accepted numbers run from -2147483648
    // to 4294967295, the upper half wrapping to negative (4294967295 gives -1); one step beyond
    // either end counts as not found.
    const long_case cases[] = {
        {game_text, "mode", true, 2},
        {"gameName=x\tmode=1\tmode=7", "mode", true, 1},
        {"gameName=x", "game", false, 0},
        {"gameNameX=5", "gameName", false, 0},
        {"n=-5", "n", true, -5},
        {"n=", "n", true, 0},
        {"n=1a2", "n", true, 12},
        {"n=-2147483648", "n", true, int32(0x80000000)},
        {"n=4294967295", "n", true, -1},
        {"n=4294967296", "n", false, 0},
        {"n=-2147483649", "n", false, 0},
        {"", "n", false, 0},
    };
    for (const long_case &c : cases) {
        // 77 is a marker that no row expects, so a failed read that wrote anything would show.
        int32 value = 77, size = 4;
        EXPECT_EQ(config_string_get(c.text, c.key, _config_long_value, &value, &size), c.found) << c.text;
        EXPECT_EQ(value, c.found ? c.value : 77) << c.text;
        EXPECT_EQ(size, 4) << c.text;
    }
}

TEST(ConfigStrings, StringsBoolsAndDataNeedRoomAndKeepTheBufferOtherwise)
{
    char name[11];
    // The ten digits need eleven bytes with their terminator, so 10 must fail and leave both
    // buffer and size alone.
    int32 size = 10;
    std::memset(name, '#', sizeof name);
    EXPECT_FALSE(config_string_get("k=0123456789", "k", _config_string_value, name, &size));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(name[0], '#');
    size = 11;
    ASSERT_TRUE(config_string_get("k=0123456789\tz=1", "k", _config_string_value, name, &size));
    EXPECT_EQ(size, 11);
    EXPECT_STREQ(name, "0123456789");

    // Starts at neither 0 nor 1, so the first check proves a write. The second read reuses size,
    // relying on it still being large enough.
    uint8 flag = 9;
    size = 1;
    ASSERT_TRUE(config_string_get("b=true", "b", _config_bool_value, &flag, &size));
    EXPECT_EQ(flag, 1);
    ASSERT_TRUE(config_string_get("b=false", "b", _config_bool_value, &flag, &size));
    EXPECT_EQ(flag, 0);

    uint8 data[4] = {};
    // On input size is the room in bytes; on success it becomes the decoded count, here three from
    // six hex digits.
    size = 4;
    ASSERT_TRUE(config_string_get("d=01ABFF", "d", _config_data_value, data, &size));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(data[0], 0x01);
    EXPECT_EQ(data[1], 0xAB);
    EXPECT_EQ(data[2], 0xFF);
    // Lower-case digits are not the format's: they read as 0 and decoding goes on.
    size = 4;
    ASSERT_TRUE(config_string_get("d=01abff", "d", _config_data_value, data, &size));
    EXPECT_EQ(data[0], 0x01);
    EXPECT_EQ(data[1], 0x00);
    size = 4;
    // An odd number of digits is refused, and so, below, are three bytes offered room for two.
    EXPECT_FALSE(config_string_get("d=01A", "d", _config_data_value, data, &size));
    size = 2;
    EXPECT_FALSE(config_string_get("d=01ABFF", "d", _config_data_value, data, &size));
}

TEST(ConfigStrings, SettingRewritesInPlaceOrAppendsAndNeverOverflows)
{
    char text[200];
    std::strcpy(text, game_text);
    const size_t length = std::strlen(text);
    // One digit replaces another, so the total length must not change.
    const int32 three = 3;
    ASSERT_TRUE(config_string_set(text, sizeof text, "mode", _config_long_value, &three, 0));
    EXPECT_EQ(std::strlen(text), length);
    EXPECT_NE(std::strstr(text, "\tmode=3\tIPaddr=10.0.0.7\t"), nullptr);

    // A longer value has to push the following IPport entry along without damaging it.
    ASSERT_TRUE(config_string_set(text, sizeof text, "IPaddr", _config_string_value, "host.example:4000", 0));
    EXPECT_NE(std::strstr(text, "\tIPaddr=host.example:4000\tIPport=3453\t"), nullptr);
    ASSERT_TRUE(config_string_set(text, sizeof text, "IPaddr", _config_string_value, "", 0));
    EXPECT_NE(std::strstr(text, "\tIPaddr=\tIPport=3453\t"), nullptr);

    char empty[32] = "";
    const int32 seven = -7;
    ASSERT_TRUE(config_string_set(empty, sizeof empty, "a", _config_long_value, &seven, 0));
    EXPECT_STREQ(empty, "a=-7");
    const uint8 bytes[3] = {0x01, 0xAB, 0xFF};
    // The existing text does not end in a tab, so appending has to supply the separator itself.
    ASSERT_TRUE(config_string_set(empty, sizeof empty, "d", _config_data_value, bytes, 3));
    EXPECT_STREQ(empty, "a=-7\td=01ABFF");

    // Exactly full, then one byte short.
    char tight[8] = "a=1";
    // Seven characters plus the terminator fill all eight bytes. Changing x to xy would need nine,
    // and a new c entry at least eleven; both must fail with the text unchanged.
    EXPECT_TRUE(config_string_set(tight, 8, "b", _config_string_value, "x", 0));
    EXPECT_STREQ(tight, "a=1\tb=x");
    EXPECT_FALSE(config_string_set(tight, 8, "b", _config_string_value, "xy", 0));
    EXPECT_FALSE(config_string_set(tight, 8, "c", _config_string_value, "", 0));
    EXPECT_STREQ(tight, "a=1\tb=x");
    EXPECT_FALSE(config_string_set(tight, 8, "a", 9, "1", 0));

    // Data is capped at 256 bytes whatever the room: 257 would need only 517 characters with key
    // and terminator, well within 1024.
    uint8 big[257] = {};
    char wide[1024] = "";
    EXPECT_FALSE(config_string_set(wide, sizeof wide, "d", _config_data_value, big, 257));
    EXPECT_TRUE(config_string_set(wide, sizeof wide, "d", _config_data_value, big, 256));
}

TEST(ConfigStrings, ATabInAStringValueStaysInsideItsEntry)
{
    char text[256] = "gameName=x\tmode=2";
    // The tab is stored as a space, so the value cannot introduce an IPaddr entry of its own.
    ASSERT_TRUE(config_string_set(text, sizeof text, "gameName", _config_string_value, "x\tIPaddr=10.9.9.9", 0));
    char address[64] = "untouched";
    int32 size = sizeof address;
    EXPECT_FALSE(config_string_get(text, "IPaddr", _config_string_value, address, &size));
    char name[64];
    size = sizeof name;
    ASSERT_TRUE(config_string_get(text, "gameName", _config_string_value, name, &size));
    EXPECT_STREQ(name, "x IPaddr=10.9.9.9");
}

TEST(ConfigStrings, TcpConfigurationsNeedEveryKeyAndGiveTheirTextBack)
{
    ASSERT_EQ(start_network_modules(), 1);
    protocol_config *config = nullptr;
    ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, four_cc("VsK2"), "Ridge", 0, 0, game_text, &config), 0);
    char text[1024];
    // Goes in as the buffer size and comes out as the text length without the terminator, unlike
    // the size from config_string_get, which counts it.
    int16 capacity = sizeof text;
    ASSERT_EQ(ProtocolGetConfigString(config, text, &capacity), 0);
    EXPECT_STREQ(text, "type=1231971700\tversion=256\tgameID=1447773490\tgameName=Ridge\tmode=2\tIPaddr=10.0.0.7\tIPport=3453");
    EXPECT_EQ(capacity, int16(std::strlen(text)));
    int16 length = 0;
    ASSERT_EQ(ProtocolGetConfigStringLength(config, &length), 0);
    EXPECT_EQ(length, capacity);
    // No room for the terminator.
    int16 exact = length;
    EXPECT_EQ(ProtocolGetConfigString(config, text, &exact), kTCPBufferTooSmall);
    EXPECT_EQ(ProtocolDisposeConfig(config), 0);

    // A game id with its top bit set comes back whole.
    const tag high_id = 0x80000001u;
    // With null text the configuration comes from the arguments. The id prints as a signed number,
    // and the port derives from the unsigned id: 2147483649 % 31736 + 1024 = 4761.
    ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, high_id, "High", 0, 0, nullptr, &config), 0);
    capacity = sizeof text;
    ASSERT_EQ(ProtocolGetConfigString(config, text, &capacity), 0);
    EXPECT_EQ(std::string(text), "type=1231971700\tversion=256\tgameID=-2147483647\tgameName=High\tmode=3\tIPaddr=\tIPport=" +
                                     std::to_string(high_id % 31736 + 1024));
    protocol_config *again = nullptr;
    // Id 0 and a null name are passed here, so an identical result shows that the text's values
    // win over the arguments.
    ASSERT_EQ(ProtocolCreateConfig(kTCPModuleType, 0, nullptr, 0, 0, text, &again), 0);
    char text_again[1024];
    capacity = sizeof text_again;
    ASSERT_EQ(ProtocolGetConfigString(again, text_again, &capacity), 0);
    EXPECT_STREQ(text_again, text);
    EXPECT_EQ(ProtocolDisposeConfig(again), 0);
    EXPECT_EQ(ProtocolDisposeConfig(config), 0);

    // In order: IPport missing, wrong type, wrong version, a name of 33 characters, and no entries
    // at all.
    const char *refused[] = {
        "type=1231971700\tversion=256\tgameID=1\tgameName=x\tmode=2\tIPaddr=",
        "type=1231971701\tversion=256\tgameID=1\tgameName=x\tmode=2\tIPaddr=\tIPport=1",
        "type=1231971700\tversion=255\tgameID=1\tgameName=x\tmode=2\tIPaddr=\tIPport=1",
        "type=1231971700\tversion=256\tgameID=1\tgameName=012345678901234567890123456789012\tmode=2\tIPaddr=\tIPport=1",
        "",
    };
    for (const char *t : refused) {
        // A non-null marker, never dereferenced, so the null check proves that a refused call
        // clears the output pointer.
        config = reinterpret_cast<protocol_config *>(1);
        EXPECT_EQ(ProtocolCreateConfig(kTCPModuleType, 1, "x", 0, 0, t, &config), kTCPBadConfig) << t;
        EXPECT_EQ(config, nullptr);
    }
    shutdown_network_modules();
}
