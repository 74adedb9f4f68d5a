#include "cseries/data.h"

#include "cseries/crc.h"
#include "../tag_files/tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

struct element {
    uint16 salt;
    int16 value;
};

class DataArray : public ::testing::Test {
protected:
    data_array array{};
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
    uint16 salt_of(int16 index) { return static_cast<element *>(datum_pointer(&array, index))->salt; }
};

} // namespace

TEST_F(DataArray, FillsInOrderThenRefusesAndReusesAFreedIndexWithANewSalt)
{
    make("test", 5);
    for (int16 i = 0; i < 5; ++i)
        EXPECT_EQ(new_datum(&array), i);
    EXPECT_EQ(new_datum(&array), NONE);
    const uint16 old_salt = salt_of(3);
    delete_datum(&array, 3);
    EXPECT_EQ(get_datum(&array, 3, int16(old_salt)), nullptr);
    EXPECT_EQ(new_datum(&array), 3);
    EXPECT_NE(salt_of(3), old_salt);
    EXPECT_EQ(get_datum(&array, 3, int16(old_salt)), nullptr);
    EXPECT_NE(get_datum(&array, 3, int16(salt_of(3))), nullptr);
}

TEST_F(DataArray, SaltsStartAt8000AndWrapBackTo8000NeverZero)
{
    make("salts", 1);
    EXPECT_EQ(new_datum(&array), 0);
    EXPECT_EQ(salt_of(0), 0x8000);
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
    EXPECT_EQ(new_datum(&array), 2);
    EXPECT_EQ(salt_of(2), 0x8003);
    set_unique_datum_salt(&array, 1, 0);
    EXPECT_EQ(salt_of(1), 0x8002);
}

TEST_F(DataArray, CopyInKeepsStoredSaltsAndRepairsCollisions)
{
    make("copy", 3);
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
    static std::vector<int16> seen;
    seen.clear();
    iterate_data_array(&array, [](int16 index) { seen.push_back(index); });
    EXPECT_EQ(seen, (std::vector<int16>{0, 2, 3}));
    EXPECT_EQ(data_array_checksum(&array), crc32_of_memory(array.data, 4 * array.size));
    recount_data_array(&array);
    EXPECT_EQ(array.high_water, 4);
}

namespace {

class DataSnapshot : public vask_test::TagFolder {
protected:
    data_array first{}, second{};
    void SetUp() override
    {
        TagFolder::SetUp();
        std::strcpy(first.name, "first");
        first.maximum_count = 4;
        first.size = 8;
        first.globals_size = 6;
        std::strcpy(second.name, "second");
        second.maximum_count = 3;
        second.size = 4;
        allocate_data_array(&first);
        allocate_data_array(&second);
        make_data_array_valid(&first);
        make_data_array_valid(&second);
    }
    void TearDown() override
    {
        invalidate_data_array(&first);
        invalidate_data_array(&second);
        free_memory(first.data);
        free_memory(first.globals);
        free_memory(second.data);
        TagFolder::TearDown();
    }
};

} // namespace

TEST_F(DataSnapshot, SavedArraysLoadBackIntoTheirOwnStorage)
{
    new_datum(&first);
    new_datum(&first);
    std::memset(first.globals, 0x5A, 6);
    new_datum(&second);
    static_cast<uint8 *>(datum_pointer(&second, 0))[3] = 0x77;
    void *first_storage = first.data;

    uint32 snapshot = local_tag(four_cc("save"), "snapshot", {});
    ASSERT_TRUE(save_datum_arrays(&snapshot, 0));
    EXPECT_EQ(get_tag_size(snapshot), datum_arrays_snapshot_size());
    EXPECT_EQ(datum_arrays_snapshot_size(), 40 + 32 + 6 + 40 + 12);

    reset_data_array(&first);
    reset_data_array(&second);
    std::memset(first.globals, 0, 6);
    ASSERT_TRUE(load_datum_arrays(snapshot, 0));
    EXPECT_EQ(first.data, first_storage);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(first.high_water, 2);
    EXPECT_EQ(static_cast<uint8 *>(first.globals)[5], 0x5A);
    EXPECT_EQ(static_cast<uint8 *>(datum_pointer(&second, 0))[3], 0x77);
    EXPECT_NE(get_used_datum(&second, 0), nullptr);
}

TEST_F(DataSnapshot, AStoredAddressSlotIsZeroAndAForeignDescriptorIsRefused)
{
    new_datum(&first);
    uint32 snapshot = local_tag(four_cc("save"), "snapshot", {});
    ASSERT_TRUE(save_datum_arrays(&snapshot, 0));
    std::vector<uint8_t> bytes(size_t(get_tag_size(snapshot)));
    ASSERT_TRUE(tag_file_read(snapshot, 0, int32(bytes.size()), bytes.data()));
    EXPECT_EQ(vask_test::get_u32(bytes, 32), 0u);
    EXPECT_EQ(vask_test::get_u32(bytes, 36), 0u);

    // The same snapshot read over an array of another element size.
    const int16 count_before = second.count;
    first.size = 4;
    EXPECT_FALSE(load_datum_arrays(snapshot, 0));
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    first.size = 8;
    EXPECT_EQ(second.count, count_before);

    // A high water beyond the maximum.
    vask_test::put_u16(bytes, 26, 40);
    uint32 damaged = local_tag(four_cc("save"), "damaged", bytes);
    EXPECT_FALSE(load_datum_arrays(damaged, 0));
    // A snapshot cut short.
    uint32 short_one = local_tag(four_cc("save"), "short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 50));
    EXPECT_FALSE(load_datum_arrays(short_one, 0));
}
