// Heap sort for markers, sound lists, statistics tables and every other list the
// game orders. The steps below fix where equal elements end; keep them as they are.
#include "cseries/sorting.h"

#include <cstring>

namespace vask {

namespace {

struct heap {
    uint8 *base;
    size_t element_size;
    sort_comparator compare;

    // Positions count from 1.
    uint8 *element(int64 position) const { return base + size_t(position - 1) * element_size; }

    void exchange(int64 i, int64 j) const
    {
        uint8 *a = element(i), *b = element(j);
        size_t left = element_size;
        // Exchanging eight bytes at a time moves the same bytes as one at a time.
        while (left >= 8) {
            uint64 x, y;
            std::memcpy(&x, a, 8);
            std::memcpy(&y, b, 8);
            std::memcpy(a, &y, 8);
            std::memcpy(b, &x, 8);
            a += 8, b += 8, left -= 8;
        }
        while (left--) {
            const uint8 t = *a;
            *a++ = *b;
            *b++ = t;
        }
    }

    void sift_down(int64 i, int64 m) const
    {
        int64 j = 2 * i;
        while (j <= m) {
            // Between equal children the left one is taken.
            if (j < m && compare(element(j), element(j + 1)) < 0)
                ++j;
            if (compare(element(i), element(j)) >= 0)
                return;
            exchange(i, j);
            i = j;
            j = 2 * i;
        }
    }
};

} // namespace

void heap_sort(void *base, int32 count, int32 element_size, sort_comparator compare)
{
    if (count < 2 || element_size <= 0)
        return;
    const heap h{static_cast<uint8 *>(base), size_t(element_size), compare};
    for (int64 l = count / 2; l >= 1; --l)
        h.sift_down(l, count);
    for (int64 m = count; m >= 2; --m) {
        h.exchange(1, m);
        if (m - 1 == 1)
            break;
        h.sift_down(1, m - 1);
    }
}

} // namespace vask
