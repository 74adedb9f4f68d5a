// Visibility: the disc stamps, stamping clipped to the map (never into the next row),
// the swap with and without limited visibility, the permanent buffer, sight-blocking
// cells and a map width the buffers cannot take.
#include "terrain_fixture.h"

#include "simulation/visibility.h"

using namespace simulation_test;

namespace {

// Checks the sight buffers on a 32 by 32 map of open ground. Marks go into a back buffer, a swap
// turns them into the front picture, and the tests read both, as well as the permanent buffer,
// cell by cell as values from 0 to 3. The base set-up has to run first, because the map hooks that
// size_map installs read the terrain pointer it sets. Tests of limited sight set the game option
// and then build the buffers before they mark anything.
struct visibility : walking {
    void SetUp() override
    {
        walking::SetUp();
        initialize_visibility();
        size_map(32, 32);
    }

    void TearDown() override
    {
        dispose_visibility_buffers();
        walking::TearDown();
    }

    // A row stores only its own span, so columns are counted from first_column and whatever lies
    // outside reads as 0. Values take two bits each, sixteen to a word, lowest bits first: j = 17
    // is word 1, bits 2 and 3.
    static uint32 stamp_value(const visibility_stamp *s, int32 column, int32 row)
    {
        if (row < 0 || row >= s->row_count)
            return 0;
        const visibility_stamp_row &r = s->rows[row];
        const int32 j = column - r.first_column;
        if (j < 0 || j >= r.width)
            return 0;
        return (r.values[j >> 4] >> (2 * (j & 15))) & 3u;
    }

    // Every cell of the back buffer against the stamp laid at (x, y) by hand.
    static void expect_stamp_alone(int16 stamp, int32 x, int32 y)
    {
        const visibility_stamp *s = get_visibility_stamp(stamp);
        const uint32 *back = get_visibility_globals()->back;
        // The whole map is compared, not just the disc, so a spill shows up. Stamp 2 (radius 12)
        // at x = 30 puts cell 18 on stamp column 0 and cell 31 on column 13; columns 14 to 24 are
        // off the map, and cell 0 of the next row must still read 0.
        for (int32 cy = 0; cy < 32; ++cy)
            for (int32 cx = 0; cx < 32; ++cx)
                ASSERT_EQ(cell_visibility(back, cx, cy), stamp_value(s, cx - x + s->radius, cy - y + s->radius))
                    << "cell " << cx << ", " << cy << " of a stamp at " << x << ", " << y;
    }
};

} // namespace

TEST_F(visibility, StampsAreDiscsWithAFullSightCore)
{
    // The middle row spans 2 * radius + 1 cells, four of them below full sight: for radius 22 that
    // is 45 wide with a core of 41.
    const struct {
        int16 stamp, radius, centre_width, centre_core, top_width;
    } cases[] = {{0, 22, 45, 41, 15}, {1, 28, 57, 53, 17}, {2, 12, 25, 21, 11}};
    for (const auto &c : cases) {
        const visibility_stamp *s = get_visibility_stamp(c.stamp);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->radius, c.radius);
        EXPECT_EQ(s->row_count, 2 * c.radius + 1);
        const visibility_stamp_row &middle = s->rows[c.radius];
        EXPECT_EQ(middle.width, c.centre_width) << c.stamp;
        int core = 0;
        for (int32 j = 0; j < middle.width; ++j)
            core += stamp_value(s, middle.first_column + j, c.radius) == 3;
        EXPECT_EQ(core, c.centre_core) << c.stamp;
        EXPECT_EQ(s->rows[0].width, c.top_width) << c.stamp;
        EXPECT_EQ(stamp_value(s, s->rows[0].first_column, 0), 1u) << "the rim carries 1";
    }
}

TEST_F(visibility, StampsAreClippedToTheMapAndNeverSpillIntoTheNextRow)
{
    get_game_data()->options |= _game_option_limited_visibility;
    build_initial_visibility();
    const struct {
        int16 stamp;
        // Stamp 2 at x = 45 covers columns 33 to 57, so the buffer must stay empty; stamp 0 at x =
        // -10 reaches from -32 to 12 and still marks the left edge.
        int32 x, y;
    } cases[] = {{0, 3, 3}, {2, 30, 10}, {2, 31, 31}, {1, 16, 16}, {2, 0, 20}, {2, 45, 10}, {0, -10, 5}};
    for (const auto &c : cases) {
        swap_visibility_buffers();   // a clear back buffer
        stamp_visibility(c.stamp, c.x, c.y);
        expect_stamp_alone(c.stamp, c.x, c.y);
    }
}

TEST_F(visibility, WithoutLimitedVisibilityEverythingIsSeen)
{
    build_initial_visibility();
    for (int32 y = 0; y < 32; ++y)
        for (int32 x = 0; x < 32; ++x)
            ASSERT_EQ(cell_visibility(front_visibility_buffer, x, y), 3u) << x << ", " << y;
}

TEST_F(visibility, AQuietPeriodKeepsTheLastPictureAndThePermanentBufferRemembers)
{
    get_game_data()->options |= _game_option_limited_visibility;
    build_initial_visibility();
    stamp_visibility(2, 10, 10);
    swap_visibility_buffers();
    EXPECT_EQ(cell_visibility(front_visibility_buffer, 10, 10), 3u);
    int16 centre[2];
    get_visibility_centre(centre);
    EXPECT_EQ(centre[0], 10);
    EXPECT_EQ(centre[1], 10);

    // Comparing the pointer shows that a swap with nothing marked does not exchange the buffers at
    // all.
    const uint32 *front = front_visibility_buffer;
    swap_visibility_buffers();   // nothing marked: nothing changes
    EXPECT_EQ(front_visibility_buffer, front);
    EXPECT_EQ(cell_visibility(front_visibility_buffer, 10, 10), 3u);

    stamp_visibility(2, 25, 25);
    swap_visibility_buffers();
    swap_visibility_buffers();
    stamp_visibility(2, 25, 25);
    swap_visibility_buffers();
    // Cell (10, 10) is 15 columns and 15 rows from the later stamp, beyond its radius of 12, so
    // only the permanent buffer still holds it.
    EXPECT_EQ(cell_visibility(front_visibility_buffer, 10, 10), 0u);
    EXPECT_EQ(cell_visibility(permanent_visibility_buffer, 10, 10), 3u);
    EXPECT_EQ(cell_visibility(permanent_visibility_buffer, 25, 25), 3u);
    EXPECT_EQ(cell_visibility(permanent_visibility_buffer, 0, 31), 0u);
}

TEST_F(visibility, SightBlockingCellsAreNeverMarked)
{
    get_game_data()->options |= _game_option_limited_visibility;
    build_initial_visibility();
    block_triangle(5, 5, true);
    block_triangle(6, 5, false);
    // Both triangles here stay open ground, so the flag alone has to block sight.
    cell(7, 5) |= 0x4000;
    // True means the cell blocks sight and was left unmarked; the open cell returns false and
    // receives 3.
    EXPECT_TRUE(mark_cell_visible(5, 5));
    EXPECT_TRUE(mark_cell_visible(6, 5));
    EXPECT_TRUE(mark_cell_visible(7, 5));
    EXPECT_FALSE(mark_cell_visible(8, 5));
    const uint32 *back = get_visibility_globals()->back;
    EXPECT_EQ(cell_visibility(back, 5, 5), 0u);
    EXPECT_EQ(cell_visibility(back, 6, 5), 0u);
    EXPECT_EQ(cell_visibility(back, 7, 5), 0u);
    EXPECT_EQ(cell_visibility(back, 8, 5), 3u);
}

TEST_F(visibility, AWidthOfWholeWordsIsRequired)
{
    // At two bits a cell, 24 columns fill one and a half 32-bit words, whereas the usual 32 fill
    // exactly two.
    size_map(24, 16);
    get_game_data()->options |= _game_option_limited_visibility;
    build_initial_visibility();
    EXPECT_EQ(get_visibility_globals()->valid, 0u);
    EXPECT_EQ(front_visibility_buffer, nullptr);
    EXPECT_EQ(cell_visibility(front_visibility_buffer, 3, 3), 3u) << "without buffers everything counts as seen";
    stamp_visibility(0, 3, 3);   // nothing to mark, nothing breaks
    clear_pending_error();
}
