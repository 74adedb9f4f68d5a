/*
 * Checks the keyboard sets in two ways: on a private record filled with defaults, and through the
 * module's own state of stored sets, names and current set. The base fixture initialises that
 * state before each test, so the calls that take no record depend on its set-up having run. Tests
 * that change the stored names or the selection put them back at their end. The byte layout and
 * the key help's geometry are checked against literal numbers, so a change to either must be made
 * here too.
 */
#include "input_test_environment.h"

#include "cseries/byte_swapping.h"
#include "cseries/machine.h"

#include <memory>
#include <string>

using namespace vask;
using input_test::input_fixture;

namespace {

struct keyboard_sets : input_fixture {
    std::unique_ptr<input_preferences> defaults()
    {
        // Every byte is zeroed before the defaults go in, so whatever default_input_preferences
        // leaves alone reads as zero. The caller owns the record; changing it leaves the module's
        // current set alone.
        auto record = std::make_unique<input_preferences>();
        std::memset(record.get(), 0, sizeof *record);
        default_input_preferences(record.get());
        return record;
    }
};

int16 count_bindings(const input_definition &set, uint16 flag)
{
    int16 n = 0;
    // Rows without a device are skipped. All the bits of flag must be set in a row for it to
    // count, so a flag of 0 matches every bound row.
    for (const key_definition &key : set.keys)
        n += key.device != _input_device_none && (key.flags & flag) == flag;
    return n;
}

} // namespace

TEST_F(keyboard_sets, AFreshRecordStartsWithTheRightHandedSet)
{
    const auto record = defaults();
    EXPECT_EQ(record->active_set, 0);
    const char *names[] = {"Right Handed", "Left Handed", "User 1", "User 2", "User 3"};
    for (int16 n = 0; n < number_of_input_sets; ++n) {
        const input_definition &set = record->sets[n];
        EXPECT_STREQ(set.name, names[n]);
        EXPECT_EQ(set.index, n);
        EXPECT_TRUE(set.flags & _input_definition_default);
        EXPECT_EQ(count_bindings(set, 0), 51) << "51 bindings and one empty row";
        EXPECT_EQ(set.keys[51].device, _input_device_none);
        EXPECT_EQ(record->mouse[n].flags, 13u);
        const uint16 fields[8] = {2, 3, 6, 7, 2, 3, 0, 1};
        EXPECT_EQ(std::memcmp(record->mouse[n].fields, fields, sizeof fields), 0);
    }
    // The camera rows differ between the hands; the rest is shared.
    EXPECT_EQ(record->sets[0].keys[8].code, 32);
    EXPECT_EQ(record->sets[1].keys[8].code, 94);
    // Rows 18 to 51, the empty last row included: 18 + 34 = 52 rows in a set.
    EXPECT_EQ(std::memcmp(record->sets[0].keys + 18, record->sets[1].keys + 18, 34 * sizeof(key_definition)), 0);
    EXPECT_EQ(std::memcmp(&record->sets[0].keys, &record->sets[2].keys, sizeof record->sets[0].keys), 0);
    // The digits carry their value with function 25.
    EXPECT_EQ(record->sets[0].keys[37].code, 17);
    EXPECT_EQ(record->sets[0].keys[37].function, 25);
    EXPECT_EQ(record->sets[0].keys[37].flags, 0x20);
    EXPECT_EQ(record->sets[0].keys[46].flags, 0x29);

    // These two read the state the fixture initialised, not the local record.
    EXPECT_EQ(get_current_input_set(), 0);
    EXPECT_STREQ(get_input_definition()->name, "Right Handed");
}

TEST_F(keyboard_sets, ValidationMendsIndicesNamesAndTheActiveSet)
{
    auto record = defaults();
    // Valid indices run from 0 to 4, so 7 falls back to 0, while the 4 tried further down is kept.
    record->active_set = 7;
    record->sets[3].index = 9;
    // Fills the whole field, leaving no terminator; the zero found at byte 63 can only come from
    // validation.
    std::memset(record->sets[2].name, 'x', sizeof record->sets[2].name);
    EXPECT_TRUE(validate_input_preferences(record.get()));
    EXPECT_EQ(record->active_set, 0);
    EXPECT_EQ(record->sets[3].index, 3);
    EXPECT_EQ(record->sets[2].name[63], 0);
    record->active_set = 4;
    validate_input_preferences(record.get());
    EXPECT_EQ(record->active_set, 4);
}

TEST_F(keyboard_sets, StoredSetsReadBackUnderTheirStandardNames)
{
    input_definition sets[number_of_input_sets];
    mouse_controls controls[number_of_input_sets];
    get_input_sets(sets, controls);
    EXPECT_STREQ(sets[2].name, "User 1");
    EXPECT_STREQ(sets[3].name, "User 2");
    EXPECT_STREQ(sets[4].name, "User 3");

    char names[number_of_input_sets][input_set_name_size] = {};
    bool is_default[number_of_input_sets] = {};
    get_input_set_names(names, is_default);
    // A custom name comes back through get_input_set_names alone; get_input_sets still answers the
    // standard one.
    std::strcpy(names[3], "Mine");
    is_default[3] = false;
    put_input_set_names(names, is_default);
    get_input_sets(sets, controls);
    EXPECT_STREQ(sets[3].name, "User 2");   // whatever was stored
    get_input_set_names(names, is_default);
    EXPECT_STREQ(names[3], "Mine");
    EXPECT_FALSE(is_default[3]);
    std::strcpy(names[3], "User 2");
    is_default[3] = true;
    put_input_set_names(names, is_default);
}

TEST_F(keyboard_sets, SelectingASetMakesItActiveAndTheDefaultCanBeSwappedInAndBack)
{
    select_input_set(1);
    EXPECT_EQ(get_current_input_set(), 1);
    EXPECT_EQ(get_input_definition()->keys[8].code, 94);
    // Swaps the definition in use for set 0's, whose row 8 has code 32, without touching the
    // active index; that index is how restore_input_set can find set 1 again.
    use_default_input_set();
    EXPECT_EQ(get_input_definition()->keys[8].code, 32);
    EXPECT_EQ(get_current_input_set(), 1);   // the active index is kept
    restore_input_set();
    EXPECT_EQ(get_input_definition()->keys[8].code, 94);
    select_input_set(0);
}

TEST_F(keyboard_sets, TheRecordIsStoredBigEndianWithItsLayout)
{
    auto record = defaults();
    record->active_set = 2;
    EXPECT_EQ(byte_swap_definition_size(input_preferences_definition), int32(sizeof(input_preferences)));
    // The stored bytes: this machine's record converted as a writer on it would.
    input_preferences stored = *record;
    // A big-endian machine already holds the stored order, so only others convert. The same walk
    // run a second time undoes the first, which the closing comparison relies on.
    if (!machine_is_big_endian)
        walk_byte_swap_definition_always(&stored, input_preferences_definition, nullptr, nullptr);
    const uint8 *bytes = reinterpret_cast<const uint8 *>(&stored);
    EXPECT_EQ(bytes[0] << 8 | bytes[1], 2);                       // active set
    EXPECT_EQ(bytes[4 + 94] << 8 | bytes[4 + 95], 0);              // set 0's index
    // Sets start at byte 4; a set is 96 bytes and then rows of 8, with the code 2 bytes into its
    // row. Row 8's code is therefore at 4 + 96 + 64 + 2 = 166.
    EXPECT_EQ(bytes[4 + 96 + 8 * 8 + 2] << 8 | bytes[4 + 96 + 8 * 8 + 3], 32);   // row 8's code
    // Five sets of 96 + 52 * 8 = 512 bytes end at 4 + 2560 = 2564. The low byte of the big-endian
    // flags comes last, at + 3.
    EXPECT_EQ(bytes[2564 + 3], 13);                                // mouse controls flags
    EXPECT_EQ(input_preferences_record.size, 2664u);
    EXPECT_EQ(input_preferences_record.version, 2u);
    EXPECT_STREQ(input_preferences_record.name, "input");
    if (!machine_is_big_endian)
        walk_byte_swap_definition_always(&stored, input_preferences_definition, nullptr, nullptr);
    EXPECT_EQ(std::memcmp(&stored, record.get(), sizeof stored), 0);
}

TEST_F(keyboard_sets, TheKeyHelpListsTwentyEightBindingsInTwoColumns)
{
    key_help_entry entries[maximum_key_help_entries];
    const int16 count = build_key_help_layout(false, entries);
    ASSERT_EQ(count, 28);
    EXPECT_EQ(entries[0].box.left, 3);
    EXPECT_EQ(entries[0].box.top, 3);
    EXPECT_EQ(entries[0].box.right - entries[0].box.left, 310);
    EXPECT_EQ(entries[0].box.bottom - entries[0].box.top, 25);
    // Fourteen entries fill a column: 13 is the last on the left, at top 328, and 14 starts the
    // right column at 3 + 310 + a gap of 10 = 323.
    EXPECT_EQ(entries[13].box.left, 3);
    EXPECT_EQ(entries[13].box.top, 3 + 13 * 25);
    EXPECT_EQ(entries[14].box.left, 323);
    EXPECT_EQ(entries[14].box.top, 3);
    EXPECT_EQ(entries[0].key_code, 32);
    EXPECT_EQ(entries[0].function, 2);

    const int16 half = build_key_help_layout(true, entries);
    ASSERT_EQ(half, 28);
    // The smaller layout halves the column step from 320 to 160 and lowers the row step from 25 to
    // 10, with the same 28 entries.
    EXPECT_EQ(entries[14].box.left, 163);
    EXPECT_EQ(entries[27].box.top, 3 + 13 * 10);
}
