// Linked into every test program: each test that skips itself (GTEST_SKIP) is written,
// with its reason, to the file that VASK_SKIPPED_TESTS names, one line a test:
//   <program> TAB <suite>.<test> TAB <reason>
// ./check names them all at its end (scripts/list-skipped-tests). CTest sees a skip only
// in a test it runs alone; in a shared process the skipped tests pass unseen among the
// others, and a test that cannot run where the check runs (a network test without a
// network namespace) looked like one that had passed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

class skipped_test_writer : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &info) override
    {
        const testing::TestResult *result = info.result();
        const char *file = std::getenv("VASK_SKIPPED_TESTS");
        if (!result || !result->Skipped() || !file || !*file)
            return;
        std::string reason;
        for (int i = 0; i < result->total_part_count(); ++i) {
            const testing::TestPartResult &part = result->GetTestPartResult(i);
            if (part.type() == testing::TestPartResult::kSkip && part.message())
                reason += part.message();
        }
        for (char &c : reason)
            if (c == '\n' || c == '\t')
                c = ' ';
        const std::string line = std::string(program_invocation_short_name) + '\t' + info.test_suite_name() + '.' +
                                 info.name() + '\t' + reason + '\n';
        // One write of the whole line to a file opened for appending: the lines of test
        // programs running side by side do not mix.
        const int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return;
        (void)!write(fd, line.data(), line.size());
        close(fd);
    }
};

const bool skipped_test_writer_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new skipped_test_writer);
    return true;
}();

} // namespace
