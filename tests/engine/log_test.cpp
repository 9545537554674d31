/*
 * These tests drive the log front end (CreateLog, the Log calls, ReopenLogChannel, DestroyLog) and
 * the channel classes directly, checking the bytes each call adds to the files. LogTest pins the
 * tick source, so every stamp reads [4294967295], and TearDown destroys any manager a test left
 * open. Most checks read a file's size after CreateLog and compare only what came after it, so
 * headers stay out of the comparison. Per the checks below, CreateLog takes the folder, the
 * channel count, a flag under which leacks.log is made, and the kind (1 HTML, 0 text). Channel n
 * writes log_n.html or log_n.txt in that folder.
 */
#include "engine/log.hpp"
#include "engine/log_channels.hpp"
#include "platform/clock.hpp"
#include "platform/instance.hpp"
#include "tests/support/test_files.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr std::uint32_t kTick = 4294967295u; // the last value before the tick count wraps

// Given to Platform::SetTickSource, so the tick in every stamp is the fixed kTick.
std::uint32_t FixedTick()
{
    return kTick;
}

// Pins the stamp's tick count and leaves no manager or leak-log memory behind for the next test.
class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Platform::SetTickSource(&FixedTick);
        // Per the tests below, the leak log is made only once; forgetting it here lets each test
        // see it made again.
        EngineQ::LogTextFileLeacks::ForgetCreatedFile();
    }
    void TearDown() override
    {
        // Runs even when a test fails midway, so no manager or pinned tick source carries into the
        // next test.
        DestroyLog();
        Platform::SetTickSource(nullptr);
    }

    static std::string LogFile(const char* name) { return TestSupport::TestDir() + "/logs/" + name; }
    static std::string Folder() { return TestSupport::TestDir() + "/logs"; }

    // What was written to a file after the first `from` bytes.
    static std::string Tail(const std::string& path, std::size_t from)
    {
        const std::string all = TestSupport::ReadFile(path);
        // If the file ended up shorter than before, substr would throw std::out_of_range; a marker
        // string makes the assertion fail readably instead.
        return all.size() >= from ? all.substr(from) : std::string("<file shrank>");
    }
};

// Matches the start time: weekday and month as three letters, a space-padded day, hh:mm:ss and a
// four-digit year.
const char* const kTimePattern = R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d \d{4})";

struct MessageCase
{
    // kind follows CreateLog's fourth argument; level is Log's second argument.
    int kind; // 1 HTML, 0 text
    int level;
    const char* text;
    const char* expected;
};

TEST_F(LogTest, MessageFormsByChannelKindAndLevel)
{
    // Level -1 is plain; 0 and 1 add a colour, a name and a colour reset in HTML, and just the
    // name in text. Level 3 has an empty colour and name, and level 8, past the table, is written
    // as plain. Text output never escapes markup.
    const MessageCase cases[] = {
        {1, -1, "plain", "[4294967295] plain<br>\r\n"},
        {1, 0, "careful", "<font color=#808000>[4294967295] WARNING: careful<font color=#000000><br>\r\n"},
        {1, 1, "broken", "<font color=#ff0000>[4294967295] ERROR: broken<font color=#000000><br>\r\n"},
        {1, 3, "odd", "<font color=#>[4294967295] : odd<font color=#000000><br>\r\n"},
        {1, 8, "beyond", "[4294967295] beyond<br>\r\n"},
        {0, -1, "plain", "[4294967295] plain\r\n"},
        {0, 0, "careful", "[4294967295] WARNING: careful\r\n"},
        {0, 1, "a<b>&c", "[4294967295] ERROR: a<b>&c\r\n"},
        {0, 3, "odd", "[4294967295] : odd\r\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.kind == 1 ? "html" : "text") + " level " + std::to_string(c.level));
        // A new manager per case; the size is read after creation, so the header is not part of
        // the compared tail.
        CreateLog(Folder(), 1, false, c.kind, false);
        const std::string path = LogFile(c.kind == 1 ? "log_0.html" : "log_0.txt");
        const std::size_t before = TestSupport::ReadFile(path).size();
        Log(c.text, c.level);
        EXPECT_EQ(Tail(path, before), c.expected);
        DestroyLog();
    }
}

TEST_F(LogTest, HtmlEscapesMarkupAndAmpersand)
{
    CreateLog(Folder(), 1, false, 1, false);
    const std::string path = LogFile("log_0.html");
    const std::size_t before = TestSupport::ReadFile(path).size();
    // In HTML, <, > and & are escaped, so an existing &amp; becomes &amp;amp;, while the backslash
    // and apostrophe pass unchanged.
    LogPlain("Can't open content\\a<b>&amp;.png");
    EXPECT_EQ(Tail(path, before), "[4294967295] Can't open content\\a&lt;b&gt;&amp;amp;.png<br>\r\n");
}

TEST_F(LogTest, EmptyMessageWritesNothing)
{
    for (const int kind : {1, 0})
    {
        SCOPED_TRACE(kind);
        CreateLog(Folder(), 1, false, kind, false);
        const std::string path = LogFile(kind == 1 ? "log_0.html" : "log_0.txt");
        const std::size_t before = TestSupport::ReadFile(path).size();
        // An empty message adds nothing at all, not even a stamp, through any of the three calls,
        // in either kind.
        Log("", 1);
        LogPlain("");
        LogChannel(0, "");
        EXPECT_EQ(Tail(path, before), "");
        DestroyLog();
    }
}

TEST_F(LogTest, SeparatorIsEmptyLineInHtmlAndStampedLineInText)
{
    CreateLog(Folder(), 1, false, 1, false);
    std::string path = LogFile("log_0.html");
    std::size_t before = TestSupport::ReadFile(path).size();
    // In HTML a separator is just a line break; in text it is a stamped empty line followed by a
    // blank line.
    LogSeparator();
    EXPECT_EQ(Tail(path, before), "<br>\r\n");
    DestroyLog();

    CreateLog(Folder(), 1, false, 0, false);
    path = LogFile("log_0.txt");
    before = TestSupport::ReadFile(path).size();
    LogSeparator();
    EXPECT_EQ(Tail(path, before), "[4294967295] \r\n\r\n");
}

TEST_F(LogTest, HtmlFileHasHeaderSystemBlockAndFooter)
{
    CreateLog(Folder(), 1, true, 1, false);
    LogPlain("middle");
    DestroyLog();

    const std::string all = TestSupport::ReadFile(LogFile("log_0.html"));
    // The whole file must match: header with start time, a green system block with Linux and
    // memory lines and any number of processor lines, a colour reset, the one message, and the
    // closing footer.
    const std::regex shape(std::string(R"(<html> <body> <basefont size=2 face="Courier New">Log file started   )") +
                           kTimePattern +
                           "<br>\r\n<br>\r\n"
                           "<font color=#009000>"
                           "Operating system: Linux [^<]* \\(\\d+\\.\\d+\\) Build: [^<]*<br>\r\n"
                           "Memory usage\\.\\.\\.\\.: \\d+%<br>\r\n"
                           "Physical memory\\.: \\d+/\\d+ Mb<br>\r\n"
                           "Paging file\\.\\.\\.\\.\\.: \\d+/\\d+ Mb<br>\r\n"
                           "Virtual memory\\.\\.: \\d+/\\d+ Mb<br>\r\n"
                           "Architecture\\.\\.\\.\\.: (x86|IA64|AMD64|Unknown)<br>\r\n"
                           "Processors qty\\.\\.: \\d+<br>\r\n"
                           "(Processor\\.\\d+\\.\\.\\.\\.\\.: [^<]* \\(\\d* MHz\\)<br>\r\n)*"
                           "<br>\r\n<br>\r\n<br>\r\n"
                           "<font color=#000000>"
                           "\\[4294967295\\] middle<br>\r\n"
                           "<br>\r\nLog file closed\\.\\.\\.</body></html><br>\r\n");
    EXPECT_TRUE(std::regex_match(all, shape)) << all;
    // The leak-log flag was set, so leacks.log exists, and nothing was written to it.
    EXPECT_TRUE(TestSupport::FileExists(LogFile("leacks.log")));
    EXPECT_EQ(TestSupport::ReadFile(LogFile("leacks.log")), "");
}

TEST_F(LogTest, TextFileHasHeaderUnstampedSystemBlockAndFooter)
{
    CreateLog(Folder(), 1, false, 0, false);
    LogPlain("middle");
    DestroyLog();

    const std::string all = TestSupport::ReadFile(LogFile("log_0.txt"));
    // The text file holds the same parts with no markup; the system lines carry no stamp.
    const std::regex shape(std::string("Log file started   ") + kTimePattern +
                           "\r\n\r\n"
                           "Operating system: Linux [^\r]* \\(\\d+\\.\\d+\\) Build: [^\r]*\r\n"
                           "Memory usage\\.\\.\\.\\.: \\d+%\r\n"
                           "Physical memory\\.: \\d+/\\d+ Mb\r\n"
                           "Paging file\\.\\.\\.\\.\\.: \\d+/\\d+ Mb\r\n"
                           "Virtual memory\\.\\.: \\d+/\\d+ Mb\r\n"
                           "Architecture\\.\\.\\.\\.: [A-Za-z0-9]+\r\n"
                           "Processors qty\\.\\.: \\d+\r\n"
                           "(Processor\\.\\d+\\.\\.\\.\\.\\.: [^\r]* \\(\\d* MHz\\)\r\n)*"
                           "\r\n\r\n\r\n"
                           "\\[4294967295\\] middle\r\n"
                           "\r\nLog file closed\\.\\.\\.\r\n");
    EXPECT_TRUE(std::regex_match(all, shape)) << all;
    // The third argument was false here, so no leak log is made.
    EXPECT_FALSE(TestSupport::FileExists(LogFile("leacks.log")));
}

TEST_F(LogTest, OnlyChannelZeroCarriesTheSystemBlock)
{
    // Three channels open log_0 to log_2; only channel 0 gets the system block, and each message
    // goes to its own channel only.
    CreateLog(Folder(), 3, false, 1, false);
    LogChannel(2, "to two");
    LogChannelLevel(1, "to one", 1);
    DestroyLog();

    EXPECT_NE(TestSupport::ReadFile(LogFile("log_0.html")).find("Operating system:"), std::string::npos);
    const std::string one = TestSupport::ReadFile(LogFile("log_1.html"));
    const std::string two = TestSupport::ReadFile(LogFile("log_2.html"));
    EXPECT_EQ(one.find("Operating system:"), std::string::npos);
    EXPECT_NE(one.find("<font color=#ff0000>[4294967295] ERROR: to one<font color=#000000><br>\r\n"),
              std::string::npos);
    EXPECT_NE(two.find("[4294967295] to two<br>\r\n"), std::string::npos);
    EXPECT_EQ(two.find("to one"), std::string::npos);
}

TEST_F(LogTest, BadChannelIndexesAndEmptyFolderDoNothing)
{
    CreateLog(Folder(), 1, false, 1, false);
    const std::string path = LogFile("log_0.html");
    const std::size_t before = TestSupport::ReadFile(path).size();
    // Negative indexes and indexes at or past the channel count are ignored by every channel call
    // and create no file.
    LogChannel(-1, "negative");
    LogChannel(1, "past the end");
    LogChannelLevel(7, "far", 1);
    LogChannelSeparator(1);
    ReopenLogChannel(1);
    ReopenLogChannel(-1);
    EXPECT_EQ(Tail(path, before), "");
    EXPECT_FALSE(TestSupport::FileExists(LogFile("log_1.html")));
    DestroyLog();

    // No folder: no channels, no leak log, and writes go nowhere.
    CreateLog("", 2, true, 1, false);
    // CreateLog with an empty folder opened no channel, so these calls write nowhere and neither a
    // log nor a leak log appears.
    Log("nowhere", 1);
    LogSeparator();
    DestroyLog();
    EXPECT_FALSE(TestSupport::FileExists(TestSupport::TestDir() + "/log_0.html"));
    EXPECT_FALSE(TestSupport::FileExists(TestSupport::TestDir() + "/leacks.log"));
}

TEST_F(LogTest, CallsWithoutManagerDoNothing)
{
    // Before any CreateLog each call returns without effect, and none of them creates the logs
    // folder.
    Log("lost", 1);
    LogPlain("lost");
    LogChannel(0, "lost");
    LogChannelLevel(0, "lost", 0);
    LogSeparator();
    LogChannelSeparator(0);
    ReopenLogChannel(0);
    DestroyLog();
    EXPECT_FALSE(TestSupport::FileExists(Folder()));
}

TEST_F(LogTest, ReopenTruncatesAndWritesHeaderAndSystemBlockAgain)
{
    CreateLog(Folder(), 1, false, 1, false);
    Log("before the reopen", 1);
    // Reopen truncates channel 0 and writes the header and system block again, so the file holds
    // one <html>, one system block and only the later message.
    ReopenLogChannel(0);
    Log("after the reopen", 0);
    DestroyLog();

    const std::string all = TestSupport::ReadFile(LogFile("log_0.html"));
    EXPECT_EQ(all.rfind("<html> <body> ", 0), 0u);
    EXPECT_EQ(all.find("before the reopen"), std::string::npos);
    EXPECT_EQ(all.find("<html>", 1), std::string::npos);
    const auto system = all.find("Operating system:");
    ASSERT_NE(system, std::string::npos);
    EXPECT_EQ(all.find("Operating system:", system + 1), std::string::npos);
    EXPECT_NE(all.find("WARNING: after the reopen"), std::string::npos);
}

// A second start creates its log before it finds the first running, and then ends: the first's log, being written
// on, keeps every byte (neither emptied nor written over), and its leak log is not made again. The second writes
// nothing anywhere.
TEST_F(LogTest, ALogAnotherRunningCopyWritesIsLeftAsItIs)
{
    const std::string path = LogFile("log_0.html");
    const std::string leak = LogFile("leacks.log");
    std::filesystem::create_directories(Folder());
    std::FILE* running = nullptr; // the first copy's open log
    // Opening through OpenOwnedFile here plays the running first copy, which keeps the handle open
    // for the rest of the test.
    ASSERT_EQ(Platform::OpenOwnedFile(path, running), Platform::OwnedFileResult::kOpened);
    const std::string written = "<html> the running copy's log, " + std::string(11000, '.');
    std::fputs(written.c_str(), running);
    std::fflush(running);

    // The second start logs, reopens and closes while the first still holds the file; afterwards
    // the file must equal exactly what the first copy wrote, and no leak log is made.
    CreateLog(Folder(), 1, true, 1, false);
    LogPlain("the second start");
    ReopenLogChannel(0);
    LogPlain("still the second start");
    DestroyLog();
    EXPECT_EQ(TestSupport::ReadFile(path), written);
    EXPECT_FALSE(TestSupport::FileExists(leak));
    // The first copy's handle still works: its later write lands after its own bytes.
    std::fputs(" and on", running);
    std::fflush(running);
    EXPECT_EQ(TestSupport::ReadFile(path), written + " and on");

    // Once the first has ended, the next start's log replaces it.
    Platform::CloseOwnedFile(running);
    // Now that the first copy has closed its file, a start truncates and rewrites the log and
    // makes the leak log.
    CreateLog(Folder(), 1, true, 1, false);
    LogPlain("the next start");
    DestroyLog();
    const std::string next = TestSupport::ReadFile(path);
    EXPECT_EQ(next.rfind("<html> <body> ", 0), 0u);
    EXPECT_EQ(next.find("running copy"), std::string::npos);
    EXPECT_NE(next.find("the next start"), std::string::npos);
    EXPECT_TRUE(TestSupport::FileExists(leak));
}

TEST_F(LogTest, RecreatedManagerReplacesChannelsButCreatesLeakLogOnce)
{
    const std::string leak = LogFile("leacks.log");
    CreateLog(Folder(), 1, true, 1, false);
    Log("first run", 1);
    DestroyLog();
    ASSERT_TRUE(TestSupport::FileExists(leak));
    // Removing the leak log shows whether later CreateLog calls make it again; they must not,
    // since it was already made once.
    ASSERT_EQ(std::remove(leak.c_str()), 0);

    // A second CreateLog without DestroyLog closes the first manager before replacing it.
    CreateLog(Folder(), 1, true, 1, false);
    CreateLog(Folder(), 1, true, 1, false);
    DestroyLog();
    EXPECT_FALSE(TestSupport::FileExists(leak));
    // The second CreateLog truncated the file, so the earlier run's message is gone and the footer
    // shows the file was closed properly.
    const std::string all = TestSupport::ReadFile(LogFile("log_0.html"));
    EXPECT_EQ(all.find("first run"), std::string::npos);
    EXPECT_NE(all.find("Log file closed...</body></html>"), std::string::npos);
}

TEST_F(LogTest, ExistingLogFolderAndOldFileAreReused)
{
    std::filesystem::create_directory(Folder());
    // A 100000-byte leftover file is truncated on create, so the new log starts with its header
    // and none of the old bytes stay.
    TestSupport::WriteFile(LogFile("log_0.txt"), std::string(100000, 'x'));
    CreateLog(Folder(), 1, false, 0, false);
    DestroyLog();
    const std::string all = TestSupport::ReadFile(LogFile("log_0.txt"));
    EXPECT_EQ(all.rfind("Log file started   ", 0), 0u);
    EXPECT_EQ(all.find("xxxx"), std::string::npos);
}

TEST_F(LogTest, ConcurrentMessagesNeverInterleave)
{
    CreateLog(Folder(), 1, false, 0, false);
    const std::string path = LogFile("log_0.txt");
    const std::size_t before = TestSupport::ReadFile(path).size();
    constexpr int kPerThread = 200;
    // Two threads each log kPerThread error lines at once; every line must come out whole.
    auto writer = [](const char* word)
    {
        for (int i = 0; i < kPerThread; ++i)
            Log(word, 1);
    };
    std::thread first(writer, "alpha");
    std::thread second(writer, "omega");
    first.join();
    second.join();
    DestroyLog();

    const std::string tail = Tail(path, before);
    const std::string alpha = "[4294967295] ERROR: alpha\r\n";
    const std::string omega = "[4294967295] ERROR: omega\r\n";
    std::size_t at = 0;
    int alphas = 0, omegas = 0;
    // Walks the tail one full line at a time and stops at the footer's leading blank line; any
    // position that starts neither whole line means two messages were mixed.
    while (at < tail.size() && tail.compare(at, 2, "\r\n") != 0)
    {
        if (tail.compare(at, alpha.size(), alpha) == 0)
            ++alphas, at += alpha.size();
        else if (tail.compare(at, omega.size(), omega) == 0)
            ++omegas, at += omega.size();
        else
            FAIL() << "interleaved at " << at << ": " << tail.substr(at, 60);
    }
    EXPECT_EQ(alphas, kPerThread);
    EXPECT_EQ(omegas, kPerThread);
}

TEST_F(LogTest, ChannelStampWithTimeAndUnopenableFile)
{
    {
        // A channel made directly, outside any manager, writing a file in the working directory.
        EngineQ::LogHtmlFile channel("stamped.html");
        channel.SetOption(EngineQ::LogNull::kOptionStamp, true);
        const std::size_t before = TestSupport::ReadFile("stamped.html").size();
        channel.Write("hello");
        // With kOptionStamp the stamp holds the time before the tick; regex_match needs the whole
        // tail to match, so no line end follows the text here.
        const std::regex stamped(std::string(R"(\[)") + kTimePattern + R"( : 4294967295\] hello)");
        const std::string tail = Tail("stamped.html", before);
        EXPECT_TRUE(std::regex_match(tail, stamped)) << tail;
    }

    // A file that cannot be created leaves the channel silent.
    {
        // The folder does not exist, so the file is never opened and every write call does
        // nothing.
        EngineQ::LogTextFile channel("missing/folder/x.txt");
        channel.SetOption(EngineQ::LogNull::kOptionLineEnd, true);
        channel.WriteLevel("nothing", 1);
        channel.WriteSeparator();
        channel.WriteSystemInfo();
    }
    EXPECT_FALSE(TestSupport::FileExists("missing/folder/x.txt"));
}

// A log file that is no file (a folder or a named pipe under log_0.html) keeps no log, and nothing else could tell
// that: it is said on stderr, once however often the log is made again, and the entry is left as it is. Messages
// meant for a person then go to stderr instead of a log nobody will read.
TEST_F(LogTest, ALogFileThatIsNoFileIsSaidOnceOnStderr)
{
    const struct
    {
        const char* name;
        TestSupport::NotAFile kind;
    } cases[] = {{"a folder", TestSupport::NotAFile::folder}, {"a named pipe", TestSupport::NotAFile::named_pipe}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each kind gets its own folder, so the thing planted for one case is not in the way of
        // the next.
        const std::string folder = TestSupport::TestDir() + "/logs_" + std::to_string(static_cast<int>(c.kind));
        std::filesystem::create_directories(folder);
        const std::string file = folder + "/log_0.html";
        ASSERT_TRUE(TestSupport::PlantNotAFile(file, c.kind));
        // Both CreateLog calls run while stderr is captured: the warning must show once, followed
        // by the LogOrStderr text, and the planted entry must be left as it was.
        testing::internal::CaptureStderr();
        CreateLog(folder, 1, false, 1, false);
        LogOrStderr("told anyway", 1);
        CreateLog(folder, 1, false, 1, false);
        DestroyLog();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, "Can't write the log file '" + file + "' (it is " + c.name + ", not a file): no log is kept\n" +
                           "told anyway\n");
        EXPECT_TRUE(TestSupport::IsPlanted(file, c.kind));
    }

    // With a log file, the same words go to the log and not to stderr.
    CreateLog(Folder(), 1, false, 1, false);
    // With a working log, LogOrStderr writes an error line to the log and stderr stays empty.
    testing::internal::CaptureStderr();
    LogOrStderr("told in the log", 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_NE(TestSupport::ReadFile(LogFile("log_0.html")).find("ERROR: told in the log"), std::string::npos);
}

TEST_F(LogTest, LevelTableAndOptionsIgnoreBadIndexes)
{
    // The level table has slots 0 to 7: -1 and 8 give nullptr, and setting them is ignored, as is
    // option 9. Reset clears the name and colour set in slot 2.
    EngineQ::LogNull channel;
    EXPECT_NE(channel.GetLevel(0), nullptr);
    EXPECT_NE(channel.GetLevel(7), nullptr);
    EXPECT_EQ(channel.GetLevel(-1), nullptr);
    EXPECT_EQ(channel.GetLevel(8), nullptr);
    channel.SetLevel(8, {"X", "123456"});
    channel.SetLevel(-1, {"X", "123456"});
    channel.SetLevel(2, {"NOTE", "0000ff"});
    EXPECT_EQ(channel.GetLevel(2)->name, "NOTE");
    channel.SetOption(9, true);
    channel.Reset();
    EXPECT_EQ(channel.GetLevel(2)->name, "");
    EXPECT_EQ(channel.GetLevel(2)->colour, "");
    // The null channel writes nothing and must not fail on any operation.
    channel.Write("x");
    channel.WriteSeparator();
    channel.WriteSystemInfo();
}

} // namespace
