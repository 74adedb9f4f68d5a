// The counter of lines that come in floods, on moments the test gives: the first line
// of a reason and place at once, its repeats as one counted line per period, a quiet
// place news again, counts held written when due or when asked, more places than kept;
// and the process's own counter, whose counts still held are written as it exits.
#include "cseries/repeated_lines.h"

#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace vask;

namespace {

constexpr uint32 period = 5000;

struct collected {
    std::vector<std::string> lines;
    repeated_lines counter{period, [](const char *line, void *context) {
                               static_cast<collected *>(context)->lines.push_back(line);
                           },
                           this};
    // Connections from `place`, one every `gap` ms from `from` on.
    void accepted(const char *place, int n, uint32 from, uint32 gap)
    {
        const std::string text = std::string("Connection accepted from ") + place + ".";
        for (int i = 0; i < n; ++i)
            counter.note(from + uint32(i) * gap, "Connection accepted from", place, text.c_str());
    }
};

} // namespace

TEST(repeated_lines, AFloodFromOnePlaceWritesOneLineAtOnceAndThenOneCountedLinePerPeriod)
{
    collected c;
    // 125 a second for 12 seconds.
    c.accepted("10.0.0.7", 1500, 1000, 8);
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0], "Connection accepted from 10.0.0.7.");
    EXPECT_EQ(c.lines[1], "Connection accepted from 10.0.0.7: 625 more in the last 5 s");
    EXPECT_EQ(c.lines[2], "Connection accepted from 10.0.0.7: 625 more in the last 5 s");
    // The last 249 are held until due, then written whether or not another comes.
    EXPECT_EQ(c.counter.write_due(12993, false), 3007);
    EXPECT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.counter.write_due(16000, false), NONE);
    ASSERT_EQ(c.lines.size(), 4u);
    EXPECT_EQ(c.lines[3], "Connection accepted from 10.0.0.7: 249 more in the last 5 s");
}

TEST(repeated_lines, EachPlaceAndReasonHasItsOwnLineAndAQuietPlaceIsNewsAgain)
{
    collected c;
    c.accepted("10.0.0.1", 1, 0, 0);
    c.accepted("10.0.0.2", 1, 10, 0);
    c.counter.note(20, "Didn't send all bytes to", "10.0.0.1", "Didn't send all bytes to 10.0.0.1: 4 != 16");
    EXPECT_EQ(c.lines, (std::vector<std::string>{"Connection accepted from 10.0.0.1.", "Connection accepted from 10.0.0.2.",
                                                 "Didn't send all bytes to 10.0.0.1: 4 != 16"}));
    // Alone again after a quiet period: written at once, as a single one is.
    c.accepted("10.0.0.1", 1, 20 + period, 0);
    ASSERT_EQ(c.lines.size(), 4u);
    EXPECT_EQ(c.lines[3], "Connection accepted from 10.0.0.1.");
    EXPECT_EQ(c.counter.write_due(30 + 2 * period, false), NONE);
    EXPECT_EQ(c.lines.size(), 4u);
}

TEST(repeated_lines, CountsHeldAreWrittenWhenAskedAndMorePlacesThanKeptLoseNoCount)
{
    collected c;
    c.accepted("10.0.0.1", 3, 0, 10);
    EXPECT_EQ(c.counter.write_due(100, true), NONE);
    ASSERT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.lines[1], "Connection accepted from 10.0.0.1: 2 more in the last 1 s");

    // Eighty places, five connections each: 64 places have their own lines, the others
    // are counted together; no connection goes uncounted.
    collected many;
    for (int round = 0; round < 5; ++round)
        for (int place = 0; place < 80; ++place) {
            const std::string address = "10.0.1." + std::to_string(place);
            many.accepted(address.c_str(), 1, uint32(round * 100 + place), 0);
        }
    EXPECT_EQ(many.lines.size(), 65u);
    EXPECT_EQ(many.lines.back(), "Connection accepted from 10.0.1.64.");
    many.counter.write_due(1000, true);
    // The first place made room for the others: its later connections are theirs.
    EXPECT_EQ(many.lines.size(), 129u);
    EXPECT_NE(std::find(many.lines.begin(), many.lines.end(), "Connection accepted from other places: 83 more in the last 1 s"),
              many.lines.end());
    int counted = 0;
    for (const std::string &line : many.lines) {
        const size_t more = line.find(": ");
        counted += more == std::string::npos ? 1 : std::stoi(line.substr(more + 2));
    }
    EXPECT_EQ(counted, 400);
}

// A flood that lasts until the process ends: the process's own counter writes the
// repeats it still holds on the process's way out, after the first line it wrote at
// once, so that no connection goes untold.
TEST(repeated_lines, TheProcessWritesTheCountsItStillHoldsAsItExits)
{
    const child_result result = run_in_child([] {
        for (int i = 0; i < 4; ++i)
            log_repeated_line("Connection accepted from", "10.0.0.9", "Connection accepted from %s.", "10.0.0.9");
    });
    EXPECT_EQ(result.exit_status, 0);
    const size_t first = result.err.find("Connection accepted from 10.0.0.9.\n");
    const size_t counted = result.err.find("Connection accepted from 10.0.0.9: 3 more in the last ");
    EXPECT_NE(first, std::string::npos) << result.err;
    EXPECT_NE(counted, std::string::npos) << result.err;
    EXPECT_LT(first, counted) << result.err;
}
