/*
 * Pins down the exact order heap_sort leaves, equal elements included, and checks that elements of
 * an odd size move whole. One test compares the sorted result as text; the other recomputes each
 * element's bytes from its key.
 */
#include "cseries/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace vask;

namespace {

struct keyed {
    int32 key;
    char name;
};

// The name plays no part, so elements with the same key compare equal. The keys are small enough
// for their difference to fit.
int32 compare_keys(const void *a, const void *b)
{
    return static_cast<const keyed *>(a)->key - static_cast<const keyed *>(b)->key;
}

std::string sorted_names(std::vector<keyed> elements)
{
    heap_sort(elements.data(), int32(elements.size()), sizeof(keyed), compare_keys);
    std::string names;
    for (const keyed &e : elements)
        names += std::to_string(e.key) + e.name + " ";
    return names;
}

} // namespace

TEST(HeapSort, EqualElementsEndWhereTheStepsPutThem)
{
    EXPECT_EQ(sorted_names({{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}), "1b 1d 2c 2a ");
    // The sort is not stable: the first of three equal elements ends last.
    EXPECT_EQ(sorted_names({{0, 'a'}, {0, 'b'}, {0, 'c'}}), "0b 0c 0a ");
    EXPECT_EQ(sorted_names({{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}}), "1b 1d 2c 3e 3a ");
    EXPECT_EQ(sorted_names({{5, 'a'}}), "5a ");
    EXPECT_EQ(sorted_names({{2, 'a'}, {1, 'b'}}), "1b 2a ");
    // An empty vector may give a null pointer, which must do for a count of 0.
    EXPECT_EQ(sorted_names({}), "");
}

TEST(HeapSort, SortsOddSizedElementsAndKeepsEveryByteWithItsElement)
{
    // 13-byte elements: the key in the first byte, the rest a pattern tied to the key.
    constexpr int32 size = 13;
    std::mt19937 generator(7);
    for (int32 count : {2, 3, 17, 1000}) {
        std::vector<uint8> data(size_t(count) * size);
        for (int32 i = 0; i < count; ++i) {
            // Only 50 keys are possible, so 1000 elements must repeat some.
            const uint8 key = uint8(generator() % 50);
            for (int32 b = 0; b < size; ++b)
                data[size_t(i) * size + b] = uint8(key + b * 31);
        }
        heap_sort(data.data(), count, size, [](const void *a, const void *b) -> int32 {
            return *static_cast<const uint8 *>(a) - *static_cast<const uint8 *>(b);
        });
        for (int32 i = 0; i < count; ++i) {
            const uint8 *e = &data[size_t(i) * size];
            // The first element has none before it to compare with.
            if (i > 0) {
                ASSERT_LE(e[-size], e[0]);
            }
            for (int32 b = 0; b < size; ++b)
                ASSERT_EQ(e[b], uint8(e[0] + b * 31));
        }
    }
}
