/*
 * Exercises a fixed-capacity array whose used elements are named by an index together with a salt.
 * The fixture builds the array in one go and releases it after the test, while the tests create,
 * delete, copy in and compact elements and then look at the salts and at the array's count, free
 * hint and high water. Many expected values depend on salts being handed out in sequence from
 * 0x8000 in a new array.
 */
#include "cseries/data.h"

#include "cseries/crc.h"
#include "cseries/machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

// The salt has to stay the first member: the array is told just the element's size and keeps the
// salt at its start.
struct element {
    uint16 salt;
    int16 value;
};

class DataArray : public ::testing::Test {
protected:
    data_array array{};
    // The descriptor must be filled in before allocation, which takes its sizes from it, and the
    // array is made valid last. Clearing it first also ends a name cut by strncpy with a zero.
    void make(const char *name, int16 maximum, int16 size = sizeof(element), int16 globals = 0)
    {
        std::memset(&array, 0, sizeof array);
        std::strncpy(array.name, name, sizeof array.name - 1);
        array.maximum_count = maximum;
        array.size = size;
        array.globals_size = globals;
        allocate_data_array(&array);
        make_data_array_valid(&array);
    }
    void TearDown() override
    {
        invalidate_data_array(&array);
        free_memory(array.data);
        free_memory(array.globals);
    }
    // Returns the salt unsigned, so that 0x8000 and above compare as written; the array's own
    // functions take it as int16.
    uint16 salt_of(int16 index) { return static_cast<element *>(datum_pointer(&array, index))->salt; }
};

} // namespace

TEST_F(DataArray, FillsInOrderThenRefusesAndReusesAFreedIndexWithANewSalt)
{
    make("test", 5);
    for (int16 i = 0; i < 5; ++i)
        EXPECT_EQ(new_datum(&array), i);
    EXPECT_EQ(new_datum(&array), NONE);
    // The refusal leaves the hint at the end, so that the next request on the full array
    // is refused without a search (one projectile group may ask thousands of times).
    EXPECT_EQ(array.free_hint, 5);
    EXPECT_EQ(new_datum(&array), NONE);
    const uint16 old_salt = salt_of(3);
    delete_datum(&array, 3);
    EXPECT_EQ(get_datum(&array, 3, int16(old_salt)), nullptr);
    EXPECT_EQ(new_datum(&array), 3);
    EXPECT_NE(salt_of(3), old_salt);
    // Index 3 is in use again, but a reference holding the old salt must not reach the new
    // element.
    EXPECT_EQ(get_datum(&array, 3, int16(old_salt)), nullptr);
    EXPECT_NE(get_datum(&array, 3, int16(salt_of(3))), nullptr);
}

TEST_F(DataArray, SaltsStartAt8000AndWrapBackTo8000NeverZero)
{
    // With room for one element, every creation lands on index 0 and uses up one salt.
    make("salts", 1);
    EXPECT_EQ(new_datum(&array), 0);
    EXPECT_EQ(salt_of(0), 0x8000);
    // 32767 further salts lead from 0x8000 to 0xFFFF; the next step would be 0 and goes back to
    // 0x8000 instead.
    for (int i = 1; i < 32768; ++i) {
        delete_datum(&array, 0);
        ASSERT_EQ(new_datum(&array), 0);
    }
    EXPECT_EQ(salt_of(0), 0xFFFF);
    delete_datum(&array, 0);
    new_datum(&array);
    EXPECT_EQ(salt_of(0), 0x8000);
}

TEST_F(DataArray, DeletingTheLastElementLowersTheHighWaterPastFreeOnes)
{
    make("water", 8);
    for (int i = 0; i < 6; ++i)
        new_datum(&array);
    delete_datum(&array, 2);
    delete_datum(&array, 3);
    delete_datum(&array, 4);
    // Element 5 still holds the mark at 6. Once it goes, the mark falls past the free 4, 3 and 2
    // to just above element 1.
    EXPECT_EQ(array.high_water, 6);
    delete_datum(&array, 5);
    EXPECT_EQ(array.high_water, 2);
    delete_datum(&array, 1);
    delete_datum(&array, 0);
    EXPECT_EQ(array.high_water, 0);
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.free_hint, 0);
}

TEST_F(DataArray, OutOfRangeIndicesYieldNothing)
{
    make("range", 4);
    new_datum(&array);
    EXPECT_EQ(get_datum(&array, -1, int16(0x8000)), nullptr);
    // The salt is a real one, so it is the index alone that is refused.
    EXPECT_EQ(get_datum(&array, 4, int16(0x8000)), nullptr);
    EXPECT_EQ(get_used_datum(&array, 7), nullptr);
    delete_datum(&array, 9);
    EXPECT_EQ(array.count, 1);
}

TEST_F(DataArray, UniqueSaltRepairTakesTheNextSaltAndNeverHandsItOutTwice)
{
    make("unique", 4);
    new_datum(&array);                      // 0x8000
    new_datum(&array);                      // 0x8001
    set_unique_datum_salt(&array, 1, int16(0x9000));
    EXPECT_EQ(salt_of(1), 0x9000);
    set_unique_datum_salt(&array, 1, int16(0x8000));   // taken by element 0
    EXPECT_EQ(salt_of(1), 0x8002);
    // The repair used up 0x8002, so the new element gets 0x8003.
    EXPECT_EQ(new_datum(&array), 2);
    EXPECT_EQ(salt_of(2), 0x8003);
    // A request for salt 0 leaves the element with the salt it has.
    set_unique_datum_salt(&array, 1, 0);
    EXPECT_EQ(salt_of(1), 0x8002);
}

TEST_F(DataArray, CopyInKeepsStoredSaltsAndRepairsCollisions)
{
    make("copy", 3);
    // Four records meet room for three, so the last is dropped; the third is counted although its
    // stored salt is 0.
    element records[4] = {{0x8123, 1}, {0x8123, 2}, {0, 3}, {0x8200, 4}};
    copy_datums_into_array(&array, records, 4);
    EXPECT_EQ(array.count, 3);
    EXPECT_EQ(salt_of(0), 0x8123);
    EXPECT_EQ(salt_of(1), 0x8002);   // collided: the array's next salt after two new elements
    EXPECT_EQ(static_cast<element *>(datum_pointer(&array, 1))->value, 2);
}

TEST_F(DataArray, CompactionMovesUsedElementsToTheFrontKeepingSalts)
{
    make("compact", 8);
    for (int i = 0; i < 6; ++i) {
        const int16 index = new_datum(&array);
        static_cast<element *>(datum_pointer(&array, index))->value = int16(i);
    }
    for (int16 i : {1, 3, 4})
        delete_datum(&array, i);
    // Saved beforehand, because compaction changes the indices: element 5 ends up at index 2 with
    // its old salt.
    const uint16 salts[3] = {salt_of(0), salt_of(2), salt_of(5)};
    compact_data_array(&array);
    for (int16 i = 0; i < 3; ++i)
        EXPECT_EQ(salt_of(i), salts[i]);
    EXPECT_EQ(static_cast<element *>(datum_pointer(&array, 2))->value, 5);
    EXPECT_EQ(array.free_hint, 3);
    EXPECT_EQ(array.high_water, 3);
    EXPECT_EQ(array.count, 3);
}

TEST_F(DataArray, IterationVisitsUsedElementsBelowTheHighWaterAndChecksumCoversThem)
{
    make("iterate", 6);
    for (int i = 0; i < 4; ++i)
        new_datum(&array);
    delete_datum(&array, 1);
    // Static, because the callback is a lambda without captures; cleared so that a repeated run
    // starts empty.
    static std::vector<int16> seen;
    seen.clear();
    iterate_data_array(&array, [](int16 index) { seen.push_back(index); });
    EXPECT_EQ(seen, (std::vector<int16>{0, 2, 3}));
    // The checksum runs over the raw bytes of all 4 slots below the high water, the freed slot 1
    // included.
    EXPECT_EQ(data_array_checksum(&array), crc32_of_memory(array.data, 4 * array.size));
    recount_data_array(&array);
    EXPECT_EQ(array.high_water, 4);
}
