/*
 * Checks the engine's path, string, number and file helpers with gtest, mostly as tables of rows
 * fed through a loop that calls SCOPED_TRACE so a failure names its row. The number and XML rows
 * run through both the narrow and the wide helper, with the wide text built by StringToWString, so
 * both forms must agree case by case. File tests work with relative paths and also with TestDir()
 * paths to the same places, so they assume TestDir() names the current working folder. The
 * app-data test saves and restores the global folder it changes.
 */
#include "engine/helpers.hpp"
#include "tests/support/test_files.hpp"

#include <chrono>
#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using TestSupport::TestDir;
using TestSupport::WriteFile;

namespace
{

// One ResolvePath row: the path, the base folder it is resolved against, and the exact expected
// text, separators included.
struct PathCase
{
    const char* path;
    const char* base;
    const char* expected;
};

TEST(Helpers, ResolvePathWalksLeadingDotSegments)
{
    // Worked row: in "../data/x.png" against "C:\game\bin\", the single leading ".." drops "bin",
    // and "data/x.png" is joined with backslashes. Across the rows, a backslash in either the path
    // or the base makes every separator in the result a backslash. Only leading dot segments are
    // walked, so the inner ".." of "data/../x.png" stays, and "/x" keeps the base's drive.
    const PathCase cases[] = {
        {"../data/x.png", "C:\\game\\bin\\", "C:\\game\\data\\x.png"},
        {"../../data/x.png", "C:\\game\\bin\\", "C:\\data\\x.png"},
        {"data/../x.png", "C:/game", "C:/game/data/../x.png"},
        {"/x", "C:\\game", "C:\\x"},
        {"D:\\y", "C:\\game", "D:\\y"},
        {"./a/b", "/home/u", "/home/u/a/b"},
        {"x.png", "/home/u", "/home/u/x.png"},
        {"../x", "/home/u/", "/home/x"},
        {"/etc/x", "/home/u", "/etc/x"},        // a leading separator makes the path absolute
        {"a//b", "/h", "/h/a//b"},              // the walk stops after the first ordinary segment
        {"../x", "..", "../../x"},              // a base that already climbs keeps climbing
        {"a\\b/c", "/base", "\\base\\a\\b\\c"}, // a "\" in the path picks "\" for the whole result
        {"x/y", "", "x/y"},
        {"../../../x", "/a/", "../x"}, // climbing past the base's root empties it and ends the walk
    };
    for (const auto& c : cases)
    {
        // The loop body is shared by all rows, so the trace is what tells rows apart in the
        // output.
        SCOPED_TRACE(std::string(c.path) + " against " + c.base);
        EXPECT_EQ(ResolvePath(c.path, c.base), c.expected);
    }
}

// ResolvePathFromCwd must act like ResolvePath with the working folder as base, joining with "/"
// and letting a leading ".." climb one level.
TEST(Helpers, ResolvePathFromCwdUsesWorkingFolder)
{
    EXPECT_EQ(GetCurrentDir(), fs::current_path().string());
    EXPECT_EQ(ResolvePathFromCwd("sub/x.txt"), fs::current_path().string() + "/sub/x.txt");
    EXPECT_EQ(ResolvePathFromCwd("../x.txt"), fs::current_path().parent_path().string() + "/x.txt");
}

// Both "/" and "\" end a folder. With true, GetFileName drops only the text after the last dot, so
// "name.tar.gz" keeps "name.tar".
TEST(Helpers, PathTextParts)
{
    EXPECT_EQ(GetFileName("a/b.c\\d.txt", true), "d");
    EXPECT_EQ(GetFileName("a/b.c\\d.txt", false), "d.txt");
    EXPECT_EQ(GetFileName("a.b/noext", true), "noext"); // a dot in a folder name is not an extension
    EXPECT_EQ(GetFileName("name", true), "name");
    EXPECT_EQ(GetFileName("name.tar.gz", true), "name.tar");
    // A path ending in a separator has an empty file name.
    EXPECT_EQ(GetFileName("dir/", false), "");

    // The last separator of either kind ends the folder part. True keeps that separator, and a
    // bare name has no folder.
    EXPECT_EQ(GetFileDir("a\\b/c", true), "a\\b/");
    EXPECT_EQ(GetFileDir("a\\b/c", false), "a\\b");
    EXPECT_EQ(GetFileDir("a/b\\c", false), "a/b");
    EXPECT_EQ(GetFileDir("name", true), "");

    // True picks "\" and false picks "/". An existing trailing separator of either kind is kept,
    // and empty text stays empty.
    EXPECT_EQ(AddTrailingSlash("", true), "");
    EXPECT_EQ(AddTrailingSlash("a", true), "a\\");
    EXPECT_EQ(AddTrailingSlash("a", false), "a/");
    EXPECT_EQ(AddTrailingSlash("a/", true), "a/");
    EXPECT_EQ(AddTrailingSlash("a\\", false), "a\\");

    // Despite the name, a trailing "/" is removed too.
    EXPECT_EQ(RemoveTrailingBackslash("a\\"), "a");
    EXPECT_EQ(RemoveTrailingBackslash("a/"), "a");
    EXPECT_EQ(RemoveTrailingBackslash("a"), "a");
    EXPECT_EQ(RemoveTrailingBackslash(""), "");
}

// One integer row. Failure rows expect 0 because the helper must overwrite the output even when it
// refuses the text.
struct IntCase
{
    const char* text;
    bool ok;
    int value;
};

TEST(Helpers, StringToIntCases)
{
    // Decimal text may start with one "-". Hex is allowed only as 0x or 0X at the very start and
    // fills all 32 bits, so 0xFFFFFFFF is -1 while the decimal 2147483648 overflows. A lone "-" is
    // accepted as 0.
    const IntCase cases[] = {
        {"0", true, 0},
        {"42", true, 42},
        {"-12", true, -12},
        {"0x1F", true, 31},
        {"0X7f", true, 127},
        {"0x", false, 0}, // a prefix without digits is no number
        {"0X", false, 0},
        {"-", true, 0},
        {"", false, 0},
        {"-0x10", false, 0}, // its x stands at index 2
        {"1x5", false, 0},   // x only right after a leading 0
        {"x5", false, 0},
        {"+5", false, 0},
        {"12a", false, 0},
        {" 1", false, 0},
        {"0x1G", false, 0},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999999999999999", false, 0},
        {"0xFF808080", true, static_cast<int>(0xFF808080u)}, // a packed colour uses all 32 bits
        {"0xFFFFFFFF", true, -1},
        {"0x100000000", false, 0},
        {"0x00000000000000001", true, 1}, // leading zeros are not an overflow
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The 12345 seed shows the value is always written: rows that fail must leave it at 0, not
        // at the seed.
        int value = 12345;
        EXPECT_EQ(StringToInt(c.text, value), c.ok);
        EXPECT_EQ(value, c.value);
        int wide = 12345;
        EXPECT_EQ(WStringToInt(StringToWString(c.text), wide), c.ok);
        EXPECT_EQ(wide, c.value);
    }
}

// One double row, with the same rule as the integer rows that a failure still writes 0.
struct DoubleCase
{
    const char* text;
    bool ok;
    double value;
};

TEST(Helpers, StringToDoubleCases)
{
    // Only plain decimals pass: one leading "-", at most one point, with digits on either side
    // optional. Exponents and "+" are refused, and a lone "-" reads as 0.
    const DoubleCase cases[] = {
        {"3.25", true, 3.25}, {"-.5", true, -0.5}, {"12", true, 12.0},    {"7.", true, 7.0},  {"-", true, 0.0},
        {"1e5", false, 0.0},  {"", false, 0.0},    {"1.2.3", false, 0.0}, {"+1", false, 0.0}, {"0.125", true, 0.125},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        double value = 99;
        EXPECT_EQ(StringToDouble(c.text, value), c.ok);
        EXPECT_DOUBLE_EQ(value, c.value);
        double wide = 99;
        EXPECT_EQ(WStringToDouble(StringToWString(c.text), wide), c.ok);
        EXPECT_DOUBLE_EQ(wide, c.value);
    }
}

TEST(Helpers, NarrowWideConversionIsLatin1BothWays)
{
    // Byte 0 is left out, so index i of the string holds byte i+1.
    std::string bytes;
    for (int i = 1; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    const WString wide = StringToWString(bytes);
    ASSERT_EQ(wide.size(), bytes.size());
    // Worked number: index 0xE8 holds byte 0xE9 because the loop starts at 1, and the wide value
    // must be exactly that byte.
    EXPECT_EQ(wide[0xE8], static_cast<wchar_t>(0xE9)); // bytes are unsigned, never sign-extended
    EXPECT_EQ(WStringToString(wide), bytes);
    EXPECT_EQ(WStringToStringCopy(wide), bytes);
    EXPECT_EQ(StringToWStringCopy(bytes), wide);

    // A character outside Latin-1 cannot be converted: the whole text is empty.
    EXPECT_EQ(WStringToString(L"ab\x20AC"), "");
    EXPECT_EQ(WStringToString(WString()), "");
}

// The Alt variants must give the same results as the plain ones.
TEST(Helpers, CaseConversionsAndTrimming)
{
    const std::string mixed = "aBc 1\xE9z";
    EXPECT_EQ(StringToUpper(mixed), "ABC 1\xE9Z"); // bytes above 127 have no case in the "C" locale
    EXPECT_EQ(StringToUpperAlt(mixed), StringToUpper(mixed));
    EXPECT_EQ(StringToLower(mixed), "abc 1\xE9z");
    EXPECT_EQ(StringToLowerAlt(mixed), StringToLower(mixed));
    EXPECT_EQ(WStringToUpper(L"aBc"), L"ABC");
    EXPECT_EQ(WStringToUpperAlt(L"aBc"), L"ABC");
    EXPECT_EQ(WStringToLower(L"aBc"), L"abc");
    EXPECT_EQ(WStringToLowerAlt(L"aBc"), L"abc");
    // The conversions return new text and leave their input unchanged.
    EXPECT_EQ(mixed, "aBc 1\xE9z");
    EXPECT_EQ(CopyString(mixed), mixed);
    EXPECT_EQ(CopyStringAlt(mixed), mixed);

    // All six whitespace characters are stripped from both ends, while whitespace inside the text
    // stays.
    EXPECT_EQ(TrimString(" \t\n\v\f\ra b\r\n "), "a b");
    EXPECT_EQ(TrimString(" \t\r\n"), "");
    EXPECT_EQ(TrimString(""), "");
    EXPECT_EQ(TrimString("x"), "x");
    EXPECT_EQ(TrimWString(L"\t a b \n"), L"a b");
    EXPECT_EQ(TrimWString(L"   "), L"");
}

TEST(Helpers, StrFindNoCaseCases)
{
    // The result is the index of the first case-insensitive match, or -1. An empty needle matches
    // at 0, and a needle longer than the text never matches.
    EXPECT_EQ(StrFindNoCase("Hello World", "WORLD"), 6);
    EXPECT_EQ(StrFindNoCase("Hello World", "o"), 4);
    EXPECT_EQ(StrFindNoCase("Hello", "hello!"), -1);
    EXPECT_EQ(StrFindNoCase("aaab", "AAB"), 1); // a partial match must not skip the real one
    EXPECT_EQ(StrFindNoCase("abc", ""), 0);
    EXPECT_EQ(StrFindNoCase("", "a"), -1);
    EXPECT_EQ(StrFindNoCase("abc", "d"), -1);
}

// One StrStartsWithNoCase row: text, prefix, the count of leading characters to compare, and the
// expected answer.
struct PrefixCase
{
    const char* text;
    const char* prefix;
    int count;
    bool expected;
};

TEST(Helpers, StrStartsWithNoCaseCases)
{
    // The rows show that count caps the comparison: "abc" against "abd" passes at 2 but fails at
    // 3. A count of zero or less always passes. A prefix shorter than count is compared whole, but
    // text shorter than the prefix fails.
    const PrefixCase cases[] = {
        {"Hello", "HE", 5, true},   {"He", "Hello", 5, false}, {"abc", "abd", 2, true}, {"abc", "abd", 3, false},
        {"abc", "xyz", 0, true},    {"abc", "xyz", -1, true},  {"", "", 3, true},       {"", "a", 3, false},
        {"ABCDEF", "abc", 3, true}, {"abc", "ABC", 10, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.prefix + " / " + std::to_string(c.count));
        EXPECT_EQ(StrStartsWithNoCase(c.text, c.prefix, c.count), c.expected);
    }
}

TEST(Helpers, FormatStringGrowsPastFirstBuffer)
{
    EXPECT_EQ(FormatString("%s=%d (%.2f)", "x", 5, 1.5), "x=5 (1.50)");
    EXPECT_EQ(FormatString("%s", ""), "");
    // Around the first buffer of 160 characters: 159 fit with the terminator, 160 do not.
    for (int width : {159, 160, 161, 1000})
    {
        SCOPED_TRACE(width);
        // With width w, "%*d|" yields w padded characters plus "|", so the size must be w+1.
        const std::string text = FormatString("%*d|", width, 7);
        // ASSERT stops before substr, which would throw on a string shorter than two characters.
        ASSERT_EQ(text.size(), static_cast<std::size_t>(width) + 1);
        EXPECT_EQ(text.substr(text.size() - 2), "7|");
    }
}

TEST(Helpers, FormatStringCutsRunawayOutputAtLargestBuffer)
{
    // The requested two million characters are cut to a fixed length made only of padding, so the
    // "x" printed last never appears.
    const std::string text = FormatString("%*s", 2000000, "x");
    EXPECT_EQ(text.size(), 1310719u);
    EXPECT_EQ(text.find('x'), std::string::npos);
}

TEST(Helpers, FormatWStringGrowsPastFirstBuffer)
{
    EXPECT_EQ(FormatWString(L"%ls-%d", L"ab", 3), L"ab-3");
    // 500 columns plus "|" makes 501 characters, which checks that the wide form also grows past
    // its first buffer.
    const WString text = FormatWString(L"%*d|", 500, 7);
    ASSERT_EQ(text.size(), 501u);
    EXPECT_EQ(text.substr(499), L"7|");
}

TEST(Helpers, CommaSeparateCases)
{
    // Groups of three digits are counted from the right, and the minus sign goes in front. INT_MIN
    // must work even though its magnitude does not fit in an int.
    const std::pair<int, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {999, "999"},
        {1000, "1,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {-1000, "-1,000"},
        {-12, "-12"},
        {INT_MAX, "2,147,483,647"},
        {INT_MIN, "-2,147,483,648"},
    };
    for (const auto& [number, expected] : cases)
    {
        SCOPED_TRACE(number);
        EXPECT_EQ(CommaSeparate(number), expected);
    }
}

TEST(Helpers, XmlEncodeAndDecode)
{
    // In a run of spaces the first stays a space and each later one becomes &nbsp;, and "\n"
    // becomes &cr;.
    EXPECT_EQ(XMLEncode("  "), " &nbsp;");
    EXPECT_EQ(XMLEncode("a   b c"), "a &nbsp;&nbsp;b c");
    EXPECT_EQ(XMLEncode("<a href=\"x\">'&'</a>\n"), "&lt;a href=&quot;x&quot;&gt;&apos;&amp;&apos;&lt;/a&gt;&cr;");
    EXPECT_EQ(XMLEncodeW(L"a  <b>"), L"a &nbsp;&lt;b&gt;");

    EXPECT_EQ(XMLDecode("&lt;&amp;&gt;&quot;&apos;&nbsp;&cr;"), "<&>\"' \n");
    // For an unknown name, everything from after "&" through ";" is dropped, so in "a & b; c" the
    // text " b;" goes and "a & c" remains.
    EXPECT_EQ(XMLDecode("&foo;x"), "&x");      // an unknown name leaves the "&" alone
    EXPECT_EQ(XMLDecode("a & b"), "a & b");    // no ";" after it: kept
    EXPECT_EQ(XMLDecode("a & b; c"), "a & c"); // the ";" may be far away
    EXPECT_EQ(XMLDecode("&amp;lt;"), "&lt;");  // decoded once, not twice
    EXPECT_EQ(XMLDecodeW(L"&lt;&foo;x&gt;"), L"<&x>");

    const std::string original = "if (a < b && c > d) say \"it's\"   done\n";
    // Encoding and then decoding must give back the exact input, in both narrow and wide form.
    EXPECT_EQ(XMLDecode(XMLEncode(original)), original);
    const WString wide = StringToWString(original);
    EXPECT_EQ(XMLDecodeW(XMLEncodeW(wide)), wide);
}

TEST(Helpers, UrlEncodeCases)
{
    // A space becomes "+", and the listed characters become "%" plus two uppercase hex digits.
    EXPECT_EQ(URLEncode("a b"), "a+b");
    EXPECT_EQ(URLEncode("\t\n\r%&+?"), "%09%0A%0D%25%26%2B%3F");
    EXPECT_EQ(URLEncode("x=1/y;\xE9"), "x=1/y;\xE9"); // everything else passes unchanged
    EXPECT_EQ(URLEncode(""), "");
}

TEST(Helpers, ExpandVariablesReplacesNamesAndNestedNames)
{
    // TITLE holds another variable, so the replacement text must be expanded again. A missing name
    // becomes empty, and a "%" with no closing "%" is kept.
    const std::map<std::string, std::string> table = {{"GAME", "Pebbly"}, {"TITLE", "%GAME% Wayfare"}, {"EMPTY", ""}};
    EXPECT_EQ(ExpandVariables("Play %TITLE%!", table), "Play Pebbly Wayfare!");
    EXPECT_EQ(ExpandVariables("[%MISSING%]", table), "[]");
    EXPECT_EQ(ExpandVariables("a%EMPTY%b", table), "ab");
    EXPECT_EQ(ExpandVariables("100% sure", table), "100% sure");
    EXPECT_EQ(ExpandVariables("no variables", table), "no variables");
}

TEST(Helpers, ExpandVariablesStopsOnSelfReference)
{
    const std::map<std::string, std::string> table = {{"A", "x%B%"}, {"B", "%A%"}};
    // A expands to "x%B%", B to "%A%", and so on, so the text keeps growing until the helper's cap
    // stops it.
    const std::string out = ExpandVariables("%A%", table);
    // Each round adds one "x"; the cap ends it instead of looping forever.
    EXPECT_GT(out.size(), 100u);
    EXPECT_LT(out.size(), 2000u);
}

TEST(Helpers, AppDataFolderGetsTrailingSeparator)
{
    // The folder is global state, so it is saved here and restored at the end for later tests.
    const std::string saved = GetAppDataFolder();
    const std::pair<const char*, const char*> cases[] = {
        {"/home/u/data", "/home/u/data/"},
        {"/home/u/data/", "/home/u/data/"},
        {"C:\\data\\", "C:\\data\\"},
        {"", ""}, // stays empty rather than becoming the root folder
    };
    for (const auto& [folder, expected] : cases)
    {
        SCOPED_TRACE(folder);
        SetAppDataFolder(folder);
        EXPECT_EQ(GetAppDataFolder(), expected);
    }
    SetAppDataFolder(saved);
}

TEST(Helpers, EnsureDirectoryCreatesOnePrivateLevel)
{
    // A null name must be accepted without ending the test.
    EnsureDirectory(nullptr);
    EnsureDirectory("logs");
    ASSERT_TRUE(fs::is_directory("logs"));
    // The new folder must have no group or other permission bits set.
    const auto perms = fs::status("logs").permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    EnsureDirectory("logs"); // already there: nothing happens
    EXPECT_TRUE(fs::is_directory("logs"));

    EnsureDirectory("missing/child"); // one level only: the missing parent makes it fail silently
    EXPECT_FALSE(fs::exists("missing"));

    WriteFile("afile", "x");
    // An existing regular file with that name must be left as a file.
    EnsureDirectory("afile");
    EXPECT_TRUE(fs::is_regular_file("afile"));
}

TEST(Helpers, MakeDirectoriesCreatesEveryLevel)
{
    // Both separators are accepted, and every missing level is created.
    MakeDirectories("a\\b/c");
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    MakeDirectories("a/b/c/d/"); // an existing start and a trailing separator are fine
    EXPECT_TRUE(fs::is_directory("a/b/c/d"));
    MakeDirectories(TestDir() + "/abs/x");
    EXPECT_TRUE(fs::is_directory(TestDir() + "/abs/x"));
}

TEST(Helpers, DeleteTreeRemovesLinksButNotWhatTheyPointAt)
{
    WriteFile("outside/keep.txt", "keep");
    WriteFile("outside/deep/keep2.txt", "keep");
    WriteFile("tree/a.txt", "a");
    WriteFile("tree/noext", "b");
    WriteFile("tree/sub/c.txt", "c");
    WriteFile("tree/sub/subsub/d.png", "d");
    // The links cover a folder, a file and a missing target; each must be removed as a link, never
    // followed.
    fs::create_directory_symlink(TestDir() + "/outside", "tree/sub/dirlink");
    fs::create_symlink(TestDir() + "/outside/keep.txt", "tree/filelink");
    fs::create_symlink(TestDir() + "/nowhere", "tree/dangling");

    EXPECT_TRUE(DeleteTree("tree"));
    // symlink_status checks the entry itself, so even a leftover dangling link under "tree" would
    // count as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status("tree")));
    EXPECT_EQ(TestSupport::ReadFile("outside/keep.txt"), "keep");
    EXPECT_EQ(TestSupport::ReadFile("outside/deep/keep2.txt"), "keep");
}

TEST(Helpers, DeleteTreeOfALinkRemovesOnlyTheLink)
{
    WriteFile("outside/keep.txt", "keep");
    fs::create_directory_symlink(TestDir() + "/outside", "dump");
    // A trailing backslash on a link's name still removes only the link.
    EXPECT_TRUE(DeleteTree("dump\\"));
    EXPECT_FALSE(fs::exists(fs::symlink_status("dump")));
    EXPECT_EQ(TestSupport::ReadFile("outside/keep.txt"), "keep");
}

TEST(Helpers, DeleteTreeFailures)
{
    // Empty, missing and non-folder paths return false, and the file is left in place.
    EXPECT_FALSE(DeleteTree(""));
    EXPECT_FALSE(DeleteTree("a"));
    EXPECT_FALSE(DeleteTree("no_such_folder"));
    WriteFile("file.txt", "x");
    EXPECT_FALSE(DeleteTree("file.txt"));
    EXPECT_TRUE(fs::exists("file.txt"));

    WriteFile("tree/x.txt", "x"); // a backslash path reaches the same folder
    EXPECT_TRUE(DeleteTree(TestDir() + "\\tree\\"));
    EXPECT_FALSE(fs::exists("tree"));
}

TEST(Helpers, SetEveryoneFullAccessIsRefused)
{
    WriteFile("shared.txt", "x");
    fs::permissions("shared.txt", fs::perms::owner_read | fs::perms::owner_write);
    // The call must return false and leave the owner-only bits untouched.
    EXPECT_FALSE(SetEveryoneFullAccess("shared.txt"));
    EXPECT_EQ(fs::status("shared.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Helpers, FileExistsAndModTime)
{
    WriteFile("Content/Data.txt", "x");
    EXPECT_TRUE(FileExists("Content/Data.txt"));
    // Matching ignores case and accepts either separator, and a folder counts as existing.
    EXPECT_TRUE(FileExists("content\\data.TXT")); // names differing in case only count, as on Windows
    EXPECT_TRUE(FileExists("Content"));
    EXPECT_FALSE(FileExists("Content/missing.txt"));
    EXPECT_FALSE(FileExists(""));

    // A whole number of seconds on the system clock is converted to the file clock, so
    // GetFileModTime should read back the same count. A missing file reads as 0.
    const auto when = std::chrono::sys_seconds(std::chrono::seconds(1500000000));
    fs::last_write_time("Content/Data.txt", std::chrono::file_clock::from_sys(when));
    EXPECT_EQ(GetFileModTime("Content/Data.txt"), 1500000000);
    EXPECT_EQ(GetFileModTime("CONTENT\\data.txt"), 1500000000);
    EXPECT_EQ(GetFileModTime("missing.txt"), 0);
}

} // namespace

// A quoted name is cut between characters: a UTF-8 character the cut would split is left out whole, so the log and
// a box never carry half of one; a text of stray continuation bytes is cut at most three bytes early.
TEST(Helpers, ShortenTextCutsBetweenCharacters)
{
    // The limit of 80 counts the "..." too. For example, 81 "a" keep 77 and add three dots, while
    // 75 "x" plus a two-byte character end exactly at 77 and keep it. With stray bytes, 70 "x"
    // plus four of them make 74, three short of 77.
    const std::string x76(76, 'x');
    const struct
    {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"short enough", std::string(80, 'a'), std::string(80, 'a')},
        {"plain ASCII", std::string(81, 'a'), std::string(77, 'a') + "..."},
        {"two-byte character across the cut", x76 + "\xC3\xA9" + std::string(10, 'y'), x76 + "..."},
        {"two-byte character ending at the cut", std::string(75, 'x') + "\xC3\xA9" + std::string(10, 'y'),
         std::string(75, 'x') + "\xC3\xA9..."},
        {"four-byte character across the cut", std::string(75, 'x') + "\xF0\x9F\x98\x80" + std::string(10, 'y'),
         std::string(75, 'x') + "..."},
        {"three-byte character across the cut", x76 + "\xE2\x82\xAC" + std::string(10, 'y'), x76 + "..."},
        {"stray continuation bytes", std::string(70, 'x') + std::string(20, '\x80'),
         std::string(70, 'x') + std::string(4, '\x80') + "..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row uses the same limit, so only the placement of the multi-byte characters
        // changes between rows.
        EXPECT_EQ(ShortenText(c.text, 80), c.expected);
    }
}
