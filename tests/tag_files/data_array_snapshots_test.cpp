// The data arrays' snapshots into a local tag, and the damaged snapshots refused.
#include "tag_files/data_array_snapshots.h"

#include "cseries/data.h"
#include "tag_test_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vask;

namespace {

// The save and load calls name no array, so they work on the two made valid here. The arrays
// differ in shape: first has 6 bytes of globals, while second starts zeroed and keeps a globals
// size of 0.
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
        // Both arrays are taken out of use before their storage is freed, and the base folder is
        // torn down last.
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
    // A 40-byte descriptor for each array, then its elements at full capacity and its globals: 4 x
    // 8 = 32 and 6 for first, 3 x 4 = 12 for second, 130 in all, although only three elements are
    // in use.
    EXPECT_EQ(datum_arrays_snapshot_size(), 40 + 32 + 6 + 40 + 12);

    // Elements and globals are wiped, so the values checked below can only come from the snapshot.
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
    // The stored descriptor says 8. The size goes back to 8 before the next cases, which would
    // otherwise be refused for this mismatch and not for their own damage.
    first.size = 4;
    EXPECT_FALSE(load_datum_arrays(snapshot, 0));
    EXPECT_EQ(pending_error_kind(), error_data_corrupted);
    first.size = 8;
    EXPECT_EQ(second.count, count_before);

    // A high water beyond the maximum.
    vask_test::put_u16(bytes, 26, 40);
    // The high water of 40 stands against a maximum count of 4.
    uint32 damaged = local_tag(four_cc("save"), "damaged", bytes);
    EXPECT_FALSE(load_datum_arrays(damaged, 0));
    // A snapshot cut short.
    uint32 short_one = local_tag(four_cc("save"), "short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 50));
    // Fifty bytes hold first's descriptor and only 10 of its 32 element bytes.
    EXPECT_FALSE(load_datum_arrays(short_one, 0));
}
