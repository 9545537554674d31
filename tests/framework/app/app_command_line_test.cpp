/*
 * Tests the command-line helpers: StripProgramName cuts the program's own name off a full command
 * line, and SplitCommandLineText turns the rest into name and value pairs handed to a handler that
 * can stop the split. JoinCommandLine builds a line from argv that splits back into the same
 * arguments, and ApplyCommandLineOption sets the fields of a CommandLineState from one option. The
 * numbered demo options also look at and delete files, so that test writes real files both under
 * the test folder and in the working folder.
 */
#include "framework/app/app_command_line.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

namespace
{

// Collects every pair the splitter yields as "name|value", always returning true so that the whole
// text is split.
std::vector<std::string> Tokens(const std::string& text)
{
    std::vector<std::string> tokens;
    Kest::SplitCommandLineText(text,
                               [&](const std::string& name, const std::string& value)
                               {
                                   tokens.push_back(name + "|" + value);
                                   return true;
                               });
    return tokens;
}

} // namespace

TEST(CommandLine, ProgramNameIsStripped)
{
    struct Case
    {
        const char* line;
        bool ok;
        const char* arguments;
    };
    // A quoted program name ends at its closing quote, and the word glued to that quote ("-x") is
    // dropped along with it; an unclosed quote fails.
    const Case cases[] = {
        {"\"C:\\Program Files\\game.exe\" -play", true, "-play"},
        {"\"C:\\Program Files\\game.exe\"-x -play", true, "-play"},
        {"game.exe -record -demofile=a.dmo", true, "-record -demofile=a.dmo"},
        {"game.exe", true, ""},
        {"\"unclosed -play", false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Starts as "stale" so the test shows that the arguments are overwritten even on failure,
        // where they become empty.
        std::string arguments = "stale";
        EXPECT_EQ(Kest::StripProgramName(c.line, arguments), c.ok);
        EXPECT_EQ(arguments, c.arguments);
    }
}

TEST(CommandLine, TokensFollowTheQuotingRules)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    // An equals sign inside a value is dropped even within quotes ("a=b" gives "ab"); a closing
    // quote ends the token, so "-a" and "-b" come out apart, and "rest" after a closed value
    // starts a new token that has no value.
    const Case cases[] = {
        {"", {}},
        {"-play   -record ", {"-play|", "-record|"}},
        {"-changedir=\"my games/x\"", {"-changedir|my games/x"}},
        {"-x=a=b", {"-x|ab"}},
        {"-x=\"a=b\"", {"-x|ab"}},
        {"\"-a\"-b", {"-a|", "-b|"}},
        {"-d=\"q\"rest", {"-d|q", "rest|"}},
        // An ended token without a name keeps its value mode, so what follows joins the value.
        {"=v -n", {}},
        {"=v -n=w x", {}},
        {"\"\" -n", {"-n|"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Tokens(c.text), c.tokens);
    }
    // A handler that stops (an unknown option) sees nothing after it.
    std::vector<std::string> seen;
    // -bad makes the handler return false, so -c is never handed over.
    Kest::SplitCommandLineText("-a -bad -c",
                               [&](const std::string& name, const std::string&)
                               {
                                   seen.push_back(name);
                                   return name != "-bad";
                               });
    EXPECT_EQ(seen, (std::vector<std::string>{"-a", "-bad"}));
}

TEST(CommandLine, ArgvIsJoinedSoThatItSplitsBack)
{
    // The folder holds a space, so the join must quote it for the split to give it back whole.
    const std::string line = Kest::JoinCommandLine({"/usr/bin/game", "-changedir=/tmp/my dir", "-play"});
    std::string arguments;
    ASSERT_TRUE(Kest::StripProgramName(line, arguments));
    EXPECT_EQ(Tokens(arguments), (std::vector<std::string>{"-changedir|/tmp/my dir", "-play|"}));
}

TEST(CommandLine, OptionsSetTheirFields)
{
    Kest::CommandLineState state;
    state.dataFolder = "/data/";
    state.demoFileName = "/data/kestapp.dmo";
    EXPECT_EQ(Kest::ApplyCommandLineOption(state, "-record", ""), Kest::CommandLineOptionResult::Handled);
    EXPECT_TRUE(state.recordingDemo);
    // -play takes no value: "ignored" is dropped, recording is cleared and the demo name stays.
    EXPECT_EQ(Kest::ApplyCommandLineOption(state, "-play", "ignored"), Kest::CommandLineOptionResult::Handled);
    EXPECT_TRUE(state.playingDemo);
    EXPECT_FALSE(state.recordingDemo);
    EXPECT_EQ(state.demoFileName, "/data/kestapp.dmo");
    Kest::ApplyCommandLineOption(state, "-demofile", "C:\\demos\\a.dmo");
    EXPECT_EQ(state.demoFileName, "C:\\demos\\a.dmo");
    // A relative name is placed in the data folder, so "a.dmo" becomes "/data/a.dmo"; a
    // drive-letter path and an absolute path stay as given.
    Kest::ApplyCommandLineOption(state, "-demofile", "a.dmo");
    EXPECT_EQ(state.demoFileName, "/data/a.dmo");
    Kest::ApplyCommandLineOption(state, "-demofile", "/abs/a.dmo");
    EXPECT_EQ(state.demoFileName, "/abs/a.dmo");
    Kest::ApplyCommandLineOption(state, "-screensaver", "");
    EXPECT_TRUE(state.screenSaverMode);
    Kest::ApplyCommandLineOption(state, "-changedir", "/games");
    EXPECT_EQ(state.programFolder, "/games");
    EXPECT_EQ(Kest::ApplyCommandLineOption(state, "-crash", ""), Kest::CommandLineOptionResult::Crash);
    // Option names are matched exactly: a capital letter or a missing dash makes them unknown.
    EXPECT_EQ(Kest::ApplyCommandLineOption(state, "-Play", ""), Kest::CommandLineOptionResult::Unknown);
    EXPECT_EQ(Kest::ApplyCommandLineOption(state, "play", ""), Kest::CommandLineOptionResult::Unknown);
}

TEST(CommandLine, NumberedDemoFilesLiveInTheDataFolder)
{
    const std::string data = TestSupport::TestDir() + "/data/";
    Kest::CommandLineState state;
    state.dataFolder = data;
    // None present: record into 1, play names 0.
    Kest::ApplyCommandLineOption(state, "-recnum", "");
    EXPECT_EQ(state.demoFileName, data + "kestapp1.dmo");
    EXPECT_TRUE(state.recordingDemo);
    Kest::ApplyCommandLineOption(state, "-playnum", "1");
    EXPECT_EQ(state.demoFileName, data + "kestapp0.dmo");
    EXPECT_TRUE(state.playingDemo);

    for (int n : {3, 4, 7})
        TestSupport::WriteFile(data + "kestapp" + std::to_string(n) + ".dmo", "x");
    // Numbered files in the working folder are not the recordings: they neither count nor get pruned.
    for (int n : {1, 9})
        TestSupport::WriteFile("kestapp" + std::to_string(n) + ".dmo", "x");
    // 0, text and no value all keep 5 files: nothing is deleted with three present.
    for (const char* value : {"0", "abc", ""})
    {
        SCOPED_TRACE(value);
        // With 3, 4 and 7 present, the new recording is one past the highest, 8, whatever the
        // value.
        Kest::ApplyCommandLineOption(state, "-recnum", value);
        EXPECT_EQ(state.demoFileName, data + "kestapp8.dmo");
        EXPECT_TRUE(TestSupport::FileExists(data + "kestapp3.dmo"));
    }
    // -playnum n counts back from the highest: 1 names 7, and 2 names 6 whether or not that file
    // exists; -4 names the same file as 1.
    Kest::ApplyCommandLineOption(state, "-playnum", "1");
    EXPECT_EQ(state.demoFileName, data + "kestapp7.dmo");
    Kest::ApplyCommandLineOption(state, "-playnum", "2");
    EXPECT_EQ(state.demoFileName, data + "kestapp6.dmo");
    Kest::ApplyCommandLineOption(state, "-playnum", "-4");
    EXPECT_EQ(state.demoFileName, data + "kestapp7.dmo");
    // A value of 3 keeps three recordings: with 3, 4 and 7 present and 8 to come, 3 is deleted and
    // 4 is kept, while kestapp1.dmo in the working folder is left alone.
    Kest::ApplyCommandLineOption(state, "-recnum", "3");
    EXPECT_EQ(state.demoFileName, data + "kestapp8.dmo");
    EXPECT_FALSE(TestSupport::FileExists(data + "kestapp3.dmo"));
    EXPECT_TRUE(TestSupport::FileExists(data + "kestapp4.dmo"));
    EXPECT_TRUE(TestSupport::FileExists("kestapp1.dmo"));

    // Without a data folder they are in the working folder, as the recordings are.
    Kest::CommandLineState local;
    // The working folder holds 1 and 9 from above, so recording takes 10 and -playnum 2 names 8.
    Kest::ApplyCommandLineOption(local, "-recnum", "");
    EXPECT_EQ(local.demoFileName, "kestapp10.dmo");
    Kest::ApplyCommandLineOption(local, "-playnum", "2");
    EXPECT_EQ(local.demoFileName, "kestapp8.dmo");
}
