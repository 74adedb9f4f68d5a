#include "cseries/machine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vask;

TEST(Memory, ZeroSizedBlockIsValidAndRemembersItsSize)
{
    void *p = allocate_memory(0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory_block_size(p), 0u);
    free_memory(p);
}

TEST(Memory, ReallocateFollowsItsRules)
{
    void *p = allocate_memory(16);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reallocate_memory(p, 16), p);          // same size: same block
    EXPECT_EQ(reallocate_memory(p, 0), nullptr);     // size 0: freed
    void *q = reallocate_memory(nullptr, 0);         // none: a fresh block of size 0
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(memory_block_size(q), 0u);
    free_memory_and_clear(&q);
    EXPECT_EQ(q, nullptr);
}

TEST(Memory, ResizeKeepsOldBytesAndTheWholeNewSizeIsWritable)
{
    auto *p = static_cast<uint8 *>(allocate_memory(10));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 10; ++i)
        p[i] = uint8(i + 1);
    p = static_cast<uint8 *>(resize_memory(p, 5000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(memory_block_size(p), 5000u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], i + 1);
    std::memset(p, 0xAB, 5000);   // the sanitizer build catches a write past the block
    free_memory(p);
}

TEST(SystemStrings, IndicesOutsideTheTableGiveTheEmptyText)
{
    char buffer[256];
    EXPECT_STREQ(get_system_string(buffer, 128, 1), "Vask_KPZ");
    EXPECT_STREQ(get_system_string(buffer, 128, 21), "Only one copy of Vask II can be running at a time!");
    EXPECT_STREQ(get_system_string(buffer, 128, 22), "");
    EXPECT_STREQ(get_system_string(buffer, 128, -1), "");
    EXPECT_STREQ(get_system_string(buffer, 128, 11), "\\iUnknown Map");
}

class Meminfo : public ::testing::Test {
protected:
    // ctest runs tests side by side: each process writes a fixture of its own.
    std::string path = ::testing::TempDir() + "meminfo_fixture_" + std::to_string(getpid());
    void write(const char *text)
    {
        FILE *f = std::fopen(path.c_str(), "w");
        std::fputs(text, f);
        std::fclose(f);
    }
    void TearDown() override { std::remove(path.c_str()); }
};

TEST_F(Meminfo, ReadsTheOldTableInBytes)
{
    write("        total:    used:    free:  shared: buffers:  cached:\n"
          "Mem:  130002944 125345792  4657152        0  3407872 56299520\n");
    EXPECT_EQ(machine_total_memory_from(path.c_str()), 130002944);
    EXPECT_EQ(machine_available_memory_from(path.c_str()), 4657152 + 3407872 + 56299520);
}

TEST_F(Meminfo, ReadsTheNamedLinesWhenTheTableIsMissing)
{
    write("MemTotal:       1000 kB\nMemFree:         100 kB\nMemAvailable:    500 kB\n"
          "Buffers:          20 kB\nCached:           30 kB\nSwapCached:        0 kB\n");
    EXPECT_EQ(machine_total_memory_from(path.c_str()), 1000 * 1024);
    EXPECT_EQ(machine_available_memory_from(path.c_str()), 150 * 1024);
}

TEST_F(Meminfo, LargeMachinesSaturateInsteadOfWrapping)
{
    write("MemTotal:       25000000 kB\nMemFree:        20000000 kB\nBuffers: 0 kB\nCached: 0 kB\n");
    EXPECT_EQ(machine_total_memory_from(path.c_str()), 2147483647);
    EXPECT_EQ(machine_available_memory_from(path.c_str()), 2147483647);
}

TEST_F(Meminfo, MissingFileGivesZero)
{
    EXPECT_EQ(machine_total_memory_from("/nonexistent/meminfo"), 0);
    EXPECT_GT(machine_available_memory(), 0);   // the real machine's file reads
}

TEST(MachineServices, HostNameIsAlwaysTerminated)
{
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    get_host_name(buffer, sizeof buffer);
    EXPECT_LT(std::strlen(buffer), sizeof buffer);
}

TEST(MachineServices, UserNameComesFromTheUserDatabase)
{
    const char *name = get_user_name();
    ASSERT_NE(name, nullptr);
    EXPECT_GT(std::strlen(name), 0u);
}

// Without a display the wait is a plain wait of its length; the program's display
// answers once it registers its own (the shell's SDL wait, tested with the shell).
TEST(MachineServices, WaitForKeyOrClickWaitsItsTimeWithoutADisplayAndAsksTheDisplayOnceRegistered)
{
    const uint32 start = machine_tick_count();
    EXPECT_EQ(wait_for_key_or_click(30), 0);
    EXPECT_GE(machine_tick_count() - start, 30u);

    static uint32 asked = 0;
    get_machine_hooks().wait_for_key_or_click = [](uint32 milliseconds) {
        asked = milliseconds;
        return int16(97);
    };
    EXPECT_EQ(wait_for_key_or_click(1000), 97);
    EXPECT_EQ(asked, 1000u);
    get_machine_hooks().wait_for_key_or_click.reset();
}

namespace {

std::atomic<int> timer_calls{0};
void count_timer_call(uint32) { ++timer_calls; }

} // namespace

// A held timer task is not called; let go, it is called at once for every tick it
// missed (far sooner than its rate would give them), so that a count of its calls
// keeps up with the clock.
TEST(TimerTask, AHeldTaskIsNotCalledAndMakesUpTheTicksItMissedWhenLetGo)
{
    using namespace std::chrono;
    timer_calls = 0;
    ASSERT_TRUE(install_timer_task(100, count_timer_call));
    for (const auto until = steady_clock::now() + seconds(10); timer_calls < 3 && steady_clock::now() < until;)
        std::this_thread::sleep_for(milliseconds(5));
    ASSERT_GE(timer_calls.load(), 3);
    hold_timer_task(true);
    std::this_thread::sleep_for(milliseconds(50));
    const int held_at = timer_calls;
    std::this_thread::sleep_for(milliseconds(600));
    EXPECT_EQ(timer_calls.load(), held_at);
    const auto let_go = steady_clock::now();
    hold_timer_task(false);
    for (const auto until = let_go + seconds(10); timer_calls < held_at + 50 && steady_clock::now() < until;)
        std::this_thread::sleep_for(milliseconds(1));
    EXPECT_GE(timer_calls.load(), held_at + 50);
    EXPECT_LT(steady_clock::now() - let_go, milliseconds(400));
    remove_timer_task();
}
