/*
 * Tests run-time tuning of constants written as M(...) in source files. A TuningSite names a
 * source file, a line and an id. The first TuningValue or typed getter on a site returns the
 * compiled default and puts the site's file on the watch list. TuningReloadValues re-reads the
 * watched files, scans them for tunables outside comments and strings, and stores each parsed
 * literal in the site with the same line and id. It reports problems through message boxes, which
 * the fixture captures.
 */
#include "framework/devtools/tuning.hpp"
#include "platform/ui.hpp"
#include "tests/support/test_files.hpp"

#include <chrono>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The short tunable names last: they are macros.
#include "framework/devtools/tunables.hpp"

// This file is itself re-read by the reload (its compiled tunable below), so every string literal in it
// closes on its own line.

namespace
{

struct ShownBox
{
    std::string text;
    std::string caption;
    unsigned type;
};
std::vector<ShownBox> gBoxes;

// Answers OK at once, so reload warnings and errors never wait for a user.
int RecordBox(const std::string& text, const std::string& caption, unsigned type)
{
    gBoxes.push_back({text, caption, type});
    return Platform::kIdOk;
}

class Tuning : public testing::Test
{
protected:
    void SetUp() override
    {
#if !defined(PW_DEVELOPER)
        // Outside developer builds every test in this fixture is skipped.
        GTEST_SKIP() << "run-time tuning is compiled into developer builds only";
#endif
        TuningResetState();
        gBoxes.clear();
        Platform::SetMessageBoxHandler(RecordBox);
    }
    void TearDown() override
    {
        Platform::SetMessageBoxHandler(nullptr);
        TuningResetState();
    }

    // Writes a source file dated ahead of everything else, so that the next reload sees it as changed.
    static std::string WriteSource(const std::string& name, const std::string& text, int secondsAhead = 10)
    {
        const std::string path = TestSupport::TestDir() + "/" + name;
        TestSupport::WriteFile(path, text);
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(secondsAhead));
        return path;
    }
};

} // namespace

// Each site is read once with its compiled default before the source changes, and the reload then
// replaces all four values. A site holds one integer and one floating-point value; the literal's
// kind sets one and zeroes the other, so 7 leaves the double at 0.0 and -2.25 leaves the int at 0.
// Escapes in string literals are decoded, so \t becomes a tab.
TEST_F(Tuning, ReloadUpdatesRegisteredConstantsFromSource)
{
    const std::string path = WriteSource("tunables.cpp", "// tunables\n"
                                                         "int speed = M(5);\n"
                                                         "double rate = M(0.25);\n"
                                                         "float scale = M(1.5f);\n"
                                                         "const char* name = M(\"old\");\n");
    TuningSite speed(path.c_str(), 2, 1);
    TuningSite rate(path.c_str(), 3, 2);
    TuningSite scale(path.c_str(), 4, 3);
    TuningSite name(path.c_str(), 5, 4);
    EXPECT_EQ(TuningValue(speed, 5), 5);
    EXPECT_EQ(TuningValue(rate, 0.25), 0.25);
    EXPECT_EQ(TuningValue(scale, 1.5f), 1.5f);
    EXPECT_STREQ(TuningValue(name, "old"), "old");

    WriteSource("tunables.cpp", "// tunables\n"
                                "int speed = M(7);\n"
                                "double rate = M(-2.25);\n"
                                "float scale = M(.5f);\n"
                                "const char* name = M(\"new\\tline\");\n");
    EXPECT_TRUE(TuningReloadValues());
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(TuningValue(speed, 5), 7);
    EXPECT_EQ(TuningGetDouble(speed, 9.0), 0.0); // an integer literal sets the floating-point value to 0
    EXPECT_EQ(TuningValue(rate, 0.25), -2.25);
    EXPECT_EQ(TuningGetInt(rate, 9), 0);
    EXPECT_EQ(TuningValue(scale, 1.5f), 0.5f);
    EXPECT_STREQ(TuningValue(name, "old"), "new\tline");
}

// The first reload takes 11 from the file. The second finds no changed file, returns false and
// warns, listing each parsed file after "\r\n  ", and the value stays 11.
TEST_F(Tuning, SecondReloadWithoutChangesWarnsAndKeepsValues)
{
    const std::string path = WriteSource("a.cpp", "int a = M(11);\n");
    TuningSite site(path.c_str(), 1, 1);
    (void)TuningValue(site, 0);
    ASSERT_TRUE(TuningReloadValues());
    EXPECT_FALSE(TuningReloadValues());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  " + path);
    EXPECT_EQ(gBoxes[0].caption, "MODVAL WARNING!");
    EXPECT_EQ(gBoxes[0].type, Platform::kMbOk | Platform::kMbIconWarning);
    EXPECT_EQ(TuningValue(site, 0), 11);
}

// A site that was never read leaves its file unwatched, so the reload parses nothing and the
// warning lists "none".
TEST_F(Tuning, ReloadWithNothingWatchedListsNone)
{
    const std::string path = WriteSource("unused.cpp", "int a = M(1);\n");
    TuningSite site(path.c_str(), 1, 1); // never used: its file is not re-read
    EXPECT_FALSE(TuningReloadValues());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  none");
}

TEST_F(Tuning, LiteralGrammar)
{
    struct Case
    {
        const char* literal;
        bool parses;
        int intValue;
        double doubleValue;
        const char* text;
    };
    const Case cases[] = {
        {"1.5f", true, 0, 1.5, ""},
        {"-2.25", true, 0, -2.25, ""},
        {".5", true, 0, 0.5, ""},
        {"3", true, 3, 0.0, ""},
        {"-7", true, -7, 0.0, ""},
        {"0x1F", true, 31, 0.0, ""},
        {"0XfF", true, 255, 0.0, ""},
        {"0xFFFFFFFF", true, -1, 0.0, ""},
        {"-2147483648", true, INT_MIN, 0.0, ""},
        {"SPEED", true, 12, 0.0, ""},
        {"\"a\\\"b\\\\c\\n\"", true, 0, 0.0, "a\"b\\c\n"},
        {"1e3", false, 0, 0.0, ""},
        {"-0x1F", false, 0, 0.0, ""},
        {"2147483648", true, 0, 2147483648.0, ""}, // too large for an int: the floating-point form
        {"0x100000000", false, 0, 0.0, ""},
        {"UNKNOWN", false, 0, 0.0, ""},
        {"\"bad\\q\"", false, 0, 0.0, ""},
        {"5 )", false, 0, 0.0, ""},
        {"-", false, 0, 0.0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.literal);
        TuningResetState();
        TuningDefineConstant("SPEED", 12);
        gBoxes.clear();
        const std::string path = WriteSource("grammar.cpp", std::string("x = M(") + c.literal + ");\n");
        TuningSite site(path.c_str(), 1, 1);
        (void)TuningGetInt(site, -99);
        const bool changed = TuningReloadValues();
        if (c.parses)
        {
            EXPECT_TRUE(changed);
            EXPECT_TRUE(gBoxes.empty());
            // For a string literal both numbers read 0, and for a number the string reads empty
            // rather than "default".
            EXPECT_EQ(TuningGetInt(site, -99), c.intValue);
            EXPECT_EQ(TuningGetDouble(site, -99.0), c.doubleValue);
            EXPECT_STREQ(TuningGetString(site, "default"), c.text);
        }
        else
        {
            EXPECT_FALSE(changed);
            ASSERT_EQ(gBoxes.size(), 1u);
            EXPECT_EQ(gBoxes[0].text, "ERROR in " + path + " on line 1.  Parsing Error.");
            EXPECT_EQ(gBoxes[0].caption, "MODVAL ERROR");
            EXPECT_EQ(TuningGetInt(site, -99), -99);
        }
    }
}

TEST_F(Tuning, CommentsAndStringsAreSkippedAndSitesMatchByLineAndId)
{
    const std::string path = WriteSource("skip.cpp", "/* M(1) */ int a = M(2); // M(3)\n"
                                                     "const char* s = \"M(4)\"; int b = M(5);\n"
                                                     "/* start\n"
                                                     "int c = M(6); still comment */ int d = M(7);\n"
                                                     "// continued comment \\\n"
                                                     "M(8) still the comment\n"
                                                     "int f = M(9) + M1(10);\n"
                                                     "int g = SUM(11) + XM(12);\n"
                                                     "const char* q = \"say \\\"M(13)\\\" now\"; int h = M(14);\n");
    TuningSite a(path.c_str(), 1, 1);
    TuningSite b(path.c_str(), 2, 2);
    TuningSite d(path.c_str(), 4, 3);
    TuningSite e(path.c_str(), 6, 4);
    TuningSite f1(path.c_str(), 7, 5);
    TuningSite f2(path.c_str(), 7, 6);
    TuningSite g(path.c_str(), 8, 7);
    TuningSite h(path.c_str(), 9, 8);
    (void)TuningGetInt(a, -1);
    ASSERT_TRUE(TuningReloadValues());
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(TuningGetInt(a, -1), 2);
    EXPECT_EQ(TuningGetInt(b, -1), 5);
    EXPECT_EQ(TuningGetInt(d, -1), 7);
    EXPECT_EQ(TuningGetInt(e, -1), -1); // only inside the continued comment
    EXPECT_EQ(TuningGetInt(f1, -1), 9);
    EXPECT_EQ(TuningGetInt(f2, -1), 10);
    EXPECT_EQ(TuningGetInt(g, -1), -1); // no tunable on that line
    EXPECT_EQ(TuningGetInt(h, -1), 14);
}

TEST_F(Tuning, ScanErrorsStopTheReloadAndKeepEarlierValues)
{
    struct Case
    {
        const char* name;
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"quote left open", "int a = M(1);\nconst char* s = \"open;\nint b = 0;\n", "on line 2: Error parsing quotes"},
        {"quote continued to the end", "int a = M(1);\nconst char* s = \"go on \\\n",
         "on line 2: Error parsing quotes"},
        {"block comment left open", "int a = M(1);\n/* never closed\n\n", "on line 3: Error parsing c comment"},
        {"line comment continued to the end", "int a = M(1);\n// continued \\\n",
         "on line 2: Error parsing c++ comment"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TuningResetState();
        gBoxes.clear();
        const std::string path = WriteSource("broken.cpp", c.source);
        TuningSite site(path.c_str(), 1, 1);
        (void)TuningGetInt(site, -1);
        EXPECT_FALSE(TuningReloadValues());
        ASSERT_EQ(gBoxes.size(), 1u);
        EXPECT_EQ(gBoxes[0].text, "ERROR in " + path + " " + c.message);
        EXPECT_EQ(gBoxes[0].caption, "MODVAL ERROR");
        EXPECT_EQ(TuningGetInt(site, -1), 1);
    }
}

// A watched file that cannot be opened stops the reload. The box caption, "MODVAL ERROR!", differs
// from the parse-error caption by its exclamation mark, and the site keeps its default 4.
TEST_F(Tuning, MissingSourceFileStopsTheReload)
{
    const std::string path = TestSupport::TestDir() + "/gone.cpp";
    TuningSite site(path.c_str(), 1, 1);
    (void)TuningGetInt(site, 4);
    EXPECT_FALSE(TuningReloadValues());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "ERROR: Unable to open " + path + " for reparsing.");
    EXPECT_EQ(gBoxes[0].caption, "MODVAL ERROR!");
    EXPECT_EQ(gBoxes[0].type, Platform::kMbOk | Platform::kMbIconError);
    EXPECT_EQ(TuningGetInt(site, 4), 4);
}

#if defined(PW_DEVELOPER)
TEST_F(Tuning, CompiledTunableReadsItsOwnSourceFile)
{
    // This M(7) is a site in this very file, so reading it puts __FILE__ on the watch list, and
    // the warning's file list must name this file.
    const int value = M(7);
    EXPECT_EQ(value, 7);
    // This file is not newer than the program, so the reload re-reads it and reports no change.
    EXPECT_FALSE(TuningReloadValues());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].caption, "MODVAL WARNING!");
    EXPECT_NE(gBoxes[0].text.find(__FILE__), std::string::npos);
    // The value is still 7 after the reload.
    EXPECT_EQ(M(7), 7);
}
#endif
