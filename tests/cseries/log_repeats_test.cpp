// A flood of one line is written once per key and counted, and summed up as one line
// per key that repeated; a group forgets its keys once summed up, and one with more
// keys than it holds counts the rest without writing them.
#include "cseries/log_repeats.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace vask;

namespace {

// Lines written by the group's writes and sums, as standard error shows them.
template <typename body_procedure> std::string lines_of(body_procedure body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

} // namespace

TEST(LogRepeats, EachKeyIsWrittenOnceAndItsRepeatsAreCountedWhenSummedUp)
{
    log_repeats group;
    struct write {
        const char *key;
        const char *host;
        bool written;
    };
    const write writes[] = {
        {"a no route", "10.0.0.1", true}, {"a no route", "10.0.0.1", false}, {"b no route", "10.0.0.2", true},
        {"a no route", "10.0.0.1", false}, {"a refused", "10.0.0.1", true},
    };
    const std::string written = lines_of([&] {
        for (const write &w : writes)
            EXPECT_EQ(write_repeatable_line(&group, w.key, "unsent to %s", w.host), w.written) << w.key;
    });
    EXPECT_EQ(written, "unsent to 10.0.0.1\nunsent to 10.0.0.2\nunsent to 10.0.0.1\n");
    // Only the key that repeated is summed up, with the lines not written.
    EXPECT_EQ(lines_of([&] { sum_up_repeated_lines(&group); }), "unsent to 10.0.0.1 (2 more times)\n");
    // Summed up, the group starts afresh: the next line of a key is written again.
    EXPECT_EQ(lines_of([&] { write_repeatable_line(&group, "a no route", "again"); }), "again\n");
    EXPECT_EQ(lines_of([&] { sum_up_repeated_lines(&group); }), "");
}

TEST(LogRepeats, KeysPastTheLimitAreCountedNotWritten)
{
    log_repeats group;
    const std::string written = lines_of([&] {
        for (int32 i = 0; i < log_repeat_key_limit + 3; ++i)
            write_repeatable_line(&group, std::to_string(i).c_str(), "line %d", int(i));
    });
    EXPECT_EQ(written.find("line " + std::to_string(log_repeat_key_limit)), std::string::npos);
    EXPECT_NE(written.find("line " + std::to_string(log_repeat_key_limit - 1) + "\n"), std::string::npos);
    EXPECT_EQ(lines_of([&] { sum_up_repeated_lines(&group); }), "(3 more lines of other kinds, not written)\n");
}

TEST(LogRepeats, ThreadsWritingOneKeyWriteItOnceAndCountEveryOtherLine)
{
    log_repeats group;
    const std::string written = lines_of([&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 250; ++i)
                    write_repeatable_line(&group, "accepted", "connection accepted");
            });
        for (std::thread &thread : threads)
            thread.join();
        sum_up_repeated_lines(&group);
    });
    EXPECT_EQ(written, "connection accepted\nconnection accepted (999 more times)\n");
}
