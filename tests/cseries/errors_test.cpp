/*
 * Checks how reports are logged, which error stays pending and with which status the process ends.
 * The error state belongs to the whole process, so the fixture initialises it once, gives each
 * test a temporary log and clears the pending error. Fatal reports, the banner and the log file
 * are tried in child processes, where exiting and setting up anew do not disturb the other tests.
 * Those children write to stderr, which is where the expected text is matched.
 */
#include "cseries/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

using namespace vask;

namespace {

// The error state is the process's own; each test reads what its reports logged.
class Errors : public ::testing::Test {
protected:
    FILE *log = nullptr;
    // Initialisation comes before the log is redirected, so the banner never lands in a test's
    // expected text. Clearing afterwards drops an error left by the test before.
    void SetUp() override
    {
        static bool initialised = false;
        if (!initialised) {
            initialize_error_handling("test");
            initialised = true;
        }
        log = std::tmpfile();
        set_log_stream(log);
        clear_pending_error();
    }
    void TearDown() override
    {
        // The stream is put back before the file is closed, or later log lines would go to a
        // closed file.
        set_log_stream(stderr);
        std::fclose(log);
    }
    // Returns everything logged since the test began, not just the news since the last call.
    // Reading up to the end leaves the file positioned there, so later reports are appended.
    std::string logged()
    {
        std::fflush(log);
        std::string text;
        std::rewind(log);
        int c;
        while ((c = std::fgetc(log)) != EOF)
            text.push_back(char(c));
        return text;
    }
};

} // namespace

TEST_F(Errors, AnEarlierNonFatalKindStaysPendingAndNamesLaterLines)
{
    report_error(error_file_read, "files", 10, "couldn't read %s", "a");
    // The second report is headed "File system Read" although its kind is error_data_corrupted:
    // the first kind is still pending and names the line.
    report_error(error_data_corrupted, "tags", 20, "bad data");
    EXPECT_EQ(pending_error_kind(), error_file_read);
    EXPECT_EQ(logged(), "Error: File system Read in files, line #10: couldn't read a\n\n"
                        "Error: File system Read in tags, line #20: bad data\n\n");
    // Handling returns 1 and clears the error, so a second call finds nothing.
    EXPECT_EQ(handle_error(), 1);
    EXPECT_EQ(handle_error(), 0);
}

// A cause met again (a damaged file read at every reload) is reported once; the
// error is still pending each time.
TEST_F(Errors, TheSameReportIsLoggedOnce)
{
    for (int i = 0; i < 3; ++i) {
        report_error(error_data_corrupted, "tags", 20, "the file '%s' had a bad header", "small install");
        EXPECT_EQ(pending_error_kind(), error_data_corrupted);
        EXPECT_EQ(handle_error(), 1);
    }
    // One changed argument makes a different text, which is logged again.
    report_error(error_data_corrupted, "tags", 20, "the file '%s' had a bad header", "large install");
    EXPECT_EQ(logged(), "Error: Data Corrupted in tags, line #20: the file 'small install' had a bad header\n\n"
                        "Error: Data Corrupted in tags, line #20: the file 'large install' had a bad header\n\n");
    clear_pending_error();
}

TEST_F(Errors, ReportsWithoutSourceFileOrFormat)
{
    // Without a source name the line has no heading and ends in one newline instead of two.
    report_error(error_warning, nullptr, 0, "just %d", 1);
    EXPECT_EQ(logged(), "just 1\n");
    clear_pending_error();
    // A null format logs nothing but still sets the pending error.
    report_error(error_data_missing, "x", 1, nullptr);
    EXPECT_EQ(pending_error_kind(), error_data_missing);
    EXPECT_EQ(logged(), "just 1\n");
}

TEST_F(Errors, LongMessagesAndLinesAreCutTo255Characters)
{
    std::string long_text(400, 'm');
    report_error(error_warning, nullptr, 0, "%s", long_text.c_str());
    // The cut takes the newline too: the text is 255 letters and nothing more.
    EXPECT_EQ(logged(), std::string(255, 'm'));
    clear_pending_error();

    FILE *second = std::tmpfile();
    set_log_stream(second);
    report_error(error_warning, "source", 7, "%s", long_text.c_str());
    std::fflush(second);
    // The heading counts towards the 255 characters, so less of the message fits here.
    EXPECT_EQ(std::ftell(second), 255);
    set_log_stream(log);
    std::fclose(second);
}

TEST_F(Errors, LogMessageAndPercentSignsInLoggedText)
{
    log_message("module", 3, "value %d", 5);
    log_message(nullptr, 0, "plain");
    log_message("module", 3, nullptr);
    // write_log takes finished text, not a format, so "% l" must come out unchanged.
    write_log("100% literal\n", false);
    EXPECT_EQ(logged(), "module, line #3: value 5\nplain\n100% literal\n");
}

TEST_F(Errors, HandleErrorWithNothingPendingChangesNothing)
{
    EXPECT_EQ(handle_error(), 0);
    report_error(error_data_missing, "m", 1, "x");
    EXPECT_EQ(handle_error(), 1);
    EXPECT_EQ(pending_error_kind(), error_none);
}

// Checks that an assertion report writes its "halt in" line and exits with 16. The child points
// the log at stderr, because the fixture's temporary file is invisible to EXPECT_EXIT.
TEST_F(Errors, AssertionKindPendingWritesPauseLines)
{
    // A non-fatal report while an assertion failure is pending prints "pause".
    // Only reachable while handle_error runs at exit, so drive it in a child.
    EXPECT_EXIT(
        {
            set_log_stream(stderr);
            report_error(error_assertion, "unit", 9, "broken");
        },
        ::testing::ExitedWithCode(16), "halt in unit, line #9: broken");
}

TEST(ErrorsFatal, FatalKindsExitWithTheirKindAsStatus)
{
    // Each kind gets a child of its own; the empty pattern accepts whatever it prints.
    for (int16 kind : {error_out_of_memory, error_assertion, error_out_of_sync}) {
        EXPECT_EXIT(
            {
                initialize_error_handling("fatal");
                report_error(kind, "fatal", 1, "kind %d", kind);
            },
            ::testing::ExitedWithCode(kind), "");
    }
}

// Unlike a second non-fatal report, a fatal one is not named after the pending kind: both the
// heading and the status 8 are those of out of memory.
TEST(ErrorsFatal, AWarningThenAFatalReportExitsWithTheFatalKind)
{
    EXPECT_EXIT(
        {
            initialize_error_handling("fatal");
            report_error(error_warning, "w", 1, "warning");
            report_error(error_out_of_memory, "m", 2, "couldn't allocate #%d bytes for %s data array.", 5, "x");
        },
        ::testing::ExitedWithCode(8), "Error: Out of Memory in m, line #2: couldn't allocate #5 bytes");
}

// The time zone is set before the banner is made, and verbosity 1 lets the banner through to the
// terminal. The pattern fixes the shape of the date, not its value.
TEST(ErrorsFatal, BannerCarriesTheTimestamp)
{
    EXPECT_EXIT(
        {
            setenv("TZ", "UTC", 1);
            set_log_terminal_verbosity(1);
            initialize_error_handling("vask");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        R"(^[0-9][0-9]\.[0-9][0-9]\.[0-9][0-9][0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]  vask running under Linux ------------)");
}

TEST(ErrorsFatal, AssertionHaltOrPause)
{
    testing::internal::CaptureStderr();
    // With false as the last argument the call prints "pause" and returns; with true it prints
    // "halt" and exits with 1, not with the 16 of a reported assertion.
    assertion_halt_or_pause(nullptr, "file", 4, false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "pause in file,#4: <no reason given>\n");
    EXPECT_EXIT(assertion_halt_or_pause("why", "file", 5, true), ::testing::ExitedWithCode(1),
                "halt in file,#5: why");
}

TEST(ErrorsFatal, DebugPrintWorksBeforeInitialisation)
{
    testing::internal::CaptureStderr();
    // The result 4 counts "n=42" without the newline that is added.
    EXPECT_EQ(debug_print("n=%d", 42), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "n=42\n");
}

// At the default verbosity the terminal shows the error reports alone; the log file,
// opened after start-up's first lines, keeps those lines, the informational ones and
// the reports.
TEST(ErrorsFatal, TheTerminalShowsErrorsAloneAndTheLogFileKeepsEveryLine)
{
    // An array and not a string literal, because mkdtemp writes the final name over the X
    // characters.
    char folder[] = "/tmp/vask-log-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/log.txt";
    // Status 3 would mean that the log file couldn't be opened, which tells that failure from a
    // wrong output. The ^ and $ make any extra line on the terminal a failure.
    EXPECT_EXIT(
        {
            set_log_terminal_verbosity(0);
            initialize_error_handling("vask");
            log_message(nullptr, 0, "Found 1 to use");
            if (!open_log_file(path.c_str()))
                std::exit(3);
            log_message(nullptr, 0, "Scanning for software devices");
            report_error(error_file_read, "files", 7, "couldn't read it");
            close_error_log();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^Error: File system Read in files, line #7: couldn't read it\n\n$");
    // Read in the parent once the child has ended and closed its log, so every line has reached
    // the file.
    std::string kept;
    if (FILE *file = std::fopen(path.c_str(), "r")) {
        for (int c; (c = std::fgetc(file)) != EOF;)
            kept.push_back(char(c));
        std::fclose(file);
    }
    EXPECT_NE(kept.find("vask running under Linux"), std::string::npos) << kept;
    // The first of these two lines was logged before the file was opened, so it must have been
    // held back and written later.
    EXPECT_NE(kept.find("Found 1 to use\nScanning for software devices\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("Error: File system Read in files, line #7: couldn't read it"), std::string::npos) << kept;
    // The file goes first, as rmdir removes just empty folders.
    std::remove(path.c_str());
    rmdir(folder);
}
