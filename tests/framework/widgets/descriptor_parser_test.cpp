/*
 * Tests the descriptor parser by subclassing it with RecordingParser, which keeps each command's
 * text and starting line and every reported error. Files are written to disk and loaded command by
 * command, or short texts are split straight into a top-level list through the Parse and Value
 * helpers. The DescParserReaders fixture stores three defines in SetUp. The reader tests then look
 * these up under other capitalisations, such as "single", "LST" and "SINGLE", so define names
 * match regardless of case. Each recorded vector is compared with expected values after every
 * call.
 */
#include "framework/widgets/descriptor_parser.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Records every command it is handed (as text, with its line); the word "fail" fails.
class RecordingParser : public Kest::DescParser
{
public:
    // A "def NAME (list)" command is handled here and never recorded. Any other command has its
    // text and line recorded, and it fails only when its first word is "fail", which stops the
    // load.
    bool HandleCommand(Kest::ListDataElement& list) override
    {
        // "def NAME (...)" defines NAME as the expanded list.
        if (DataToString(*list.mItems.front()) == "def" && list.mItems.size() == 3 && list.mItems[2]->mIsList)
        {
            auto value = std::make_unique<Kest::ListDataElement>();
            // Expansion happens when the define is made, so a failed lookup inside the list fails
            // the def command and ends the load.
            if (!ExpandList(static_cast<Kest::ListDataElement&>(*list.mItems[2]), *value))
                return false;
            // The stored value is already fully expanded, so later defines that name this one copy
            // its contents. That is how the doubling case below grows.
            SetDefine(DataToString(*list.mItems[1]), std::move(value));
            return true;
        }
        commands.push_back(DataToString(list));
        // mCurrentLine is the 1-based line where the command began, not where it ended. The
        // multi-line case records 3.
        lines.push_back(mCurrentLine);
        return DataToString(*list.mItems.front()) != "fail";
    }
    // Keeps the message and still calls the base Error. Per the load test, the base makes the
    // message the one GetLastError returns.
    bool Error(const std::string& text) override
    {
        errors.push_back(text);
        return DescParser::Error(text);
    }
    using DescParser::SetDefine;

    // Each command's text in DataToString form, for example "(a, 1)".
    std::vector<std::string> commands;
    // Same order as commands; one starting line for each.
    std::vector<int> lines;
    // Every message passed to Error, in order.
    std::vector<std::string> errors;
};

std::unique_ptr<Kest::DataElement> Parse(RecordingParser& parser, const std::string& text)
{
    // The tokens of the whole text become the items of this one list, so "a b" yields two items.
    auto list = std::make_unique<Kest::ListDataElement>();
    std::size_t pos = 0;
    // The text is streamed into the failure message so a broken case names its input. The list is
    // returned even when tokenizing fails.
    EXPECT_TRUE(parser.ParseTokens(text, *list, false, pos)) << text;
    return list;
}

// The first parameter of a one-value text, as the parser splits it.
std::unique_ptr<Kest::DataElement> Value(RecordingParser& parser, const std::string& text)
{
    auto list = Parse(parser, text);
    auto& items = static_cast<Kest::ListDataElement&>(*list).mItems;
    EXPECT_EQ(items.size(), 1U) << text;
    // When the text split into no items, an empty single element is returned instead so callers
    // can still dereference it; the EXPECT above has already flagged the case.
    return items.empty() ? std::make_unique<Kest::SingleDataElement>() : std::move(items.front());
}

// One file's content and the whole expected outcome: the load's return value, the recorded
// commands and lines, and the errors.
struct LoadCase
{
    const char* name;
    std::string file;
    bool ok;
    std::vector<std::string> commands;
    std::vector<int> lines;
    std::vector<std::string> errors;
};

TEST(DescParser, LoadsFilesCommandByCommand)
{
    const std::vector<LoadCase> cases = {
        {"empty file", "", true, {}, {}, {}},
        {"comments and blank lines only", "# one\n\n   \t\n  # two\n#three", true, {}, {}, {}},
        {"empty command between two semicolons", "a 1;;b 2;", true, {"(a, 1)", "(b, 2)"}, {1, 1}, {}},
        {"comment after a semicolon", "a 1;  # gone; x\nb 2;", true, {"(a, 1)", "(b, 2)"}, {1, 2}, {}},
        {"hash inside a line is ordinary", "a x#y #z;", true, {"(a, x#y, #z)"}, {1}, {}},
        {"command over lines with a comment line",
         "\n\ncmd one\n# middle; still comment\n   two\n\tthree;",
         true,
         {"(cmd, one, two, three)"},
         {3},
         {}},
        {"line numbers", "a;\nb\n;\n\n c;", true, {"(a)", "(b)", "(c)"}, {1, 2, 5}, {}},
        {"carriage returns dropped", "a 1;\r\nb\r\n2;", true, {"(a, 1)", "(b, 2)"}, {1, 2}, {}},
        {"last command without semicolon", "a;b 1", true, {"(a)", "(b, 1)"}, {1, 1}, {}},
        {"blanks, commas or both separate", "a (1,2 , 3\t4)(5 6),7;", true, {"(a, (1, 2, 3, 4), (5, 6), 7)"}, {1}, {}},
        {"nested lists", "a ((1 2) (3 (4)));", true, {"(a, ((1, 2), (3, (4))))"}, {1}, {}},
        {"backslash escapes blank, comma and parentheses", "a b\\ c\\,d\\(e\\);", true, {"(a, b c,d(e))"}, {1}, {}},
        {"semicolon and hash inside quotes", "a \"x;y\" '#z';", true, {"(a, \"x;y\", '#z')"}, {1}, {}},
        {"quotes keep separators", "a 'b c,(d)';", true, {"(a, 'b c,(d)')"}, {1}, {}},
        {"other quote inside a quote", "a \"it's\" 'say \"hi\"';", true, {"(a, \"it's\", 'say \"hi\"')"}, {1}, {}},
        {"escaped quote does not close", "a \"q\\\"q\";", true, {"(a, \"q\"q\")"}, {1}, {}},
        {"escaped backslash in quotes", "a \"\\\\\";", true, {"(a, \"\\\")"}, {1}, {}},
        {"quoted value over lines loses leading blanks", "a 'x\n    y';", true, {"(a, 'x\ny')"}, {1}, {}},
        {"word followed by a list", "a word(1 2);", false, {}, {}, {"Unexpected List Start"}},
        {"list end at the top level", "a 1);", false, {}, {}, {"Unexpected List End"}},
        {"list left open", "a (1 (2);", false, {}, {}, {"Unterminated List"}},
        {"single quote left open", "a 'x;\nb;", false, {}, {}, {"Unterminated Single Quotes"}},
        {"double quote left open", "a \"x", false, {}, {}, {"Unterminated Double Quotes"}},
        {"list in place of the command word", "(x) 1;", false, {}, {}, {"Missing Command"}},
        {"failed command stops the load", "a;fail 1;b;", false, {"(a)", "(fail, 1)"}, {1, 1}, {}},
        {"error stops the load", "a;b );c;", false, {"(a)"}, {1}, {"Unexpected List End"}},
        {"hostile nesting", "a " + std::string(100000, '(') + ";", false, {}, {}, {"List Nesting Too Deep"}},
        {"defines doubling without bound",
         []
         {
             // D0 holds 2 items and each Di holds two expanded copies of the one before, so Di
             // would hold 2^(i+1) items. The parser must refuse with "List Too Large", and no
             // command is recorded because defines are never recorded.
             std::string file = "def D0 (1 2);";
             for (int i = 1; i < 40; ++i)
                 file +=
                     "def D" + std::to_string(i) + " (D" + std::to_string(i - 1) + " D" + std::to_string(i - 1) + ");";
             return file;
         }(),
         false,
         {},
         {},
         {"List Too Large"}},
        {"defines nesting without bound",
         []
         {
             // Each Ei wraps the one before in two more list levels, so nesting deepens by two per
             // define. The expected refusal is still "List Too Large", not the nesting error.
             std::string file = "def E0 (1);";
             for (int i = 1; i < 100; ++i)
                 file += "def E" + std::to_string(i) + " ((E" + std::to_string(i - 1) + "));";
             return file;
         }(),
         false,
         {},
         {},
         {"List Too Large"}},
        {"nesting at the limit", "a " + std::string(63, '(') + std::string(63, ')') + ";", true, {}, {1}, {}},
    };
    for (const LoadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, and a new parser is made for each case so no
        // defines or records carry over.
        TestSupport::WriteFile("font.txt", c.file);
        RecordingParser parser;
        EXPECT_EQ(parser.LoadDescriptor("font.txt"), c.ok);
        // The 63-deep list's command text is not compared; only its line and the absence of errors
        // are checked.
        if (std::string(c.name) != "nesting at the limit")
        {
            EXPECT_EQ(parser.commands, c.commands);
        }
        EXPECT_EQ(parser.lines, c.lines);
        EXPECT_EQ(parser.errors, c.errors);
        // The current line is back to 0 after every load, whether it succeeded or stopped on an
        // error.
        EXPECT_EQ(parser.GetCurrentLine(), 0);
        if (!c.errors.empty())
        {
            // The last message passed to Error is the one the parser reports as its last error.
            EXPECT_EQ(parser.GetLastError(), c.errors.back());
        }
    }
}

// A file that cannot be opened makes the load return false without ever calling Error.
TEST(DescParser, MissingFileFailsWithoutMessage)
{
    RecordingParser parser;
    EXPECT_FALSE(parser.LoadDescriptor("no_such_font.txt"));
    EXPECT_TRUE(parser.errors.empty());
}

// IsImmediate is true for numbers, including those with + or -, and for texts that start with a
// quote; "x'y'" is a plain word. Unquote removes the outer quotes and keeps only every second
// quote of a run, so "'it''s'" gives it's and "''" gives one quote.
TEST(DescParser, ClassifiesAndUnquotesTexts)
{
    struct Case
    {
        std::string text;
        bool immediate;
        std::string unquoted;
    };
    const std::vector<Case> cases = {
        {"word", false, "word"},
        {"", false, ""},
        {"12", true, "12"},
        {"-3", true, "-3"},
        {"+3", true, "+3"},
        {"'it''s'", true, "it's"},
        {"''", true, "'"},
        {"'\"'", true, "\""},
        {"\"'\"", true, "'"},
        {"\"a'b\"", true, "a'b"},
        {"'''", true, "''"},
        {"x'y'", false, "x'y'"},
        // Every quote that follows another stays, so a doubled quote before the closing one keeps two.
        {"\"say \"\"hi\"\"\"", true, "say \"hi\"\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Kest::DescParser::IsImmediate(c.text), c.immediate);
        EXPECT_EQ(Kest::DescParser::Unquote(c.text), c.unquoted);
    }
}

// The defines are Single, a single element whose stored text keeps its quotes; lst, a three-item
// list; and Nested, a list holding a sublist.
class DescParserReaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parser.SetDefine("Single", std::make_unique<Kest::SingleDataElement>("'quoted text'"));
        // Parse uses the same parser, so defines already stored do not change how these texts are
        // split.
        auto list = Parse(parser, "7 8 'x'");
        parser.SetDefine("lst", std::move(list));
        parser.SetDefine("Nested", Parse(parser, "1 (2 3)"));
    }

    RecordingParser parser;
};

// GetString unquotes quoted text and resolves a define to its unquoted text. An undefined word
// passes through unchanged. A list define or a literal list fails, and none of these cases report
// an error.
TEST_F(DescParserReaders, GetStringAndGetInt)
{
    std::string text = "stale";
    EXPECT_TRUE(parser.GetString(*Value(parser, "'a b'"), text));
    EXPECT_EQ(text, "a b");
    EXPECT_TRUE(parser.GetString(*Value(parser, "single"), text));
    EXPECT_EQ(text, "quoted text");
    EXPECT_TRUE(parser.GetString(*Value(parser, "undefined"), text));
    EXPECT_EQ(text, "undefined");
    // On failure the output is emptied rather than left holding the previous value.
    EXPECT_FALSE(parser.GetString(*Value(parser, "LST"), text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(parser.GetString(*Value(parser, "(a)"), text));

    int number = 5;
    // Hexadecimal is accepted, 0x10 giving 16; a quoted number is unquoted before conversion.
    EXPECT_TRUE(parser.GetInt(*Value(parser, "0x10"), number));
    EXPECT_EQ(number, 16);
    EXPECT_TRUE(parser.GetInt(*Value(parser, "'-4'"), number));
    EXPECT_EQ(number, -4);
    EXPECT_FALSE(parser.GetInt(*Value(parser, "abc"), number));
    // A failed conversion leaves 0 rather than the earlier value.
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(parser.errors.empty());
}

TEST_F(DescParserReaders, ExpandListResolvesDefinesAndQuotes)
{
    Kest::ListDataElement out;
    auto list = Value(parser, "(1 'q r' SINGLE (2 lst) \"\" -5)");
    ASSERT_TRUE(parser.ExpandList(static_cast<Kest::ListDataElement&>(*list), out));
    // An item taken from a define keeps its stored text; only the list's own quoted items are unquoted (a
    // pair of quotes gives one quote).
    EXPECT_EQ(Kest::DescParser::DataToString(out), "(1, q r, 'quoted text', (2, (7, 8, 'x')), \", -5)");

    // The undefined name nested one level down is reported with its original capitalisation, and
    // the expansion fails as a whole.
    auto bad = Value(parser, "(1 (Nope))");
    EXPECT_FALSE(parser.ExpandList(static_cast<Kest::ListDataElement&>(*bad), out));
    EXPECT_EQ(parser.errors, std::vector<std::string>{"Unable to Dereference \"Nope\""});
}

// GetList copies a list define as stored, keeping 'x' quoted. A literal list is expanded, so a
// bare word inside it must be a define. A single define and an undefined name both fail, and only
// the bare-word lookup reports an error.
TEST_F(DescParserReaders, GetListTakesListsAndListDefines)
{
    Kest::ListDataElement out;
    EXPECT_TRUE(parser.GetList(*Value(parser, "LST"), out));
    EXPECT_EQ(Kest::DescParser::DataToString(out), "(7, 8, 'x')");
    EXPECT_TRUE(parser.GetList(*Value(parser, "(a 'b')"), out) == false);
    EXPECT_EQ(parser.errors, std::vector<std::string>{"Unable to Dereference \"a\""});
    EXPECT_TRUE(parser.GetList(*Value(parser, "('a' 3)"), out));
    EXPECT_EQ(Kest::DescParser::DataToString(out), "(a, 3)");
    EXPECT_FALSE(parser.GetList(*Value(parser, "single"), out));
    EXPECT_FALSE(parser.GetList(*Value(parser, "nothing"), out));
    EXPECT_EQ(parser.errors.size(), 1U);
}

TEST_F(DescParserReaders, GetStringListRules)
{
    // The output starts with a stale entry to show that each call replaces the contents instead of
    // appending.
    std::vector<std::string> out = {"stale"};
    // A list define yields its items as stored, quotes included, while a literal list yields
    // unquoted items, with the escaped blank already resolved when the text was split.
    EXPECT_TRUE(parser.GetStringList(*Value(parser, "lst"), out));
    EXPECT_EQ(out, (std::vector<std::string>{"7", "8", "'x'"}));
    EXPECT_TRUE(parser.GetStringList(*Value(parser, "('a' 'b\\ c' 9)"), out));
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b c", "9"}));
    EXPECT_TRUE(parser.errors.empty());

    // A define that is not a list fails without an error, unlike an undefined name below.
    EXPECT_FALSE(parser.GetStringList(*Value(parser, "Single"), out));
    EXPECT_TRUE(parser.errors.empty());
    // Any item that is itself a list fails the call and leaves the output empty.
    EXPECT_FALSE(parser.GetStringList(*Value(parser, "Nested"), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(parser.GetStringList(*Value(parser, "(1 (2))"), out));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(parser.errors.empty());

    // An undefined name is looked up as a define and reported, unlike GetString, which passes
    // unknown words through.
    EXPECT_FALSE(parser.GetStringList(*Value(parser, "Chars"), out));
    EXPECT_EQ(parser.errors, std::vector<std::string>{"Unable to Dereference \"Chars\""});
}

TEST_F(DescParserReaders, NumberListsStopAtTheFirstBadText)
{
    std::vector<int> ints;
    // Conversion stops at 'x', but the values before it, 1 and 2 from 0x2, are kept.
    EXPECT_FALSE(parser.GetIntList(*Value(parser, "(1 0x2 'x' 4)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{1, 2}));
    // The earlier contents are replaced, and a comma separates items as well as a blank.
    EXPECT_TRUE(parser.GetIntList(*Value(parser, "(-1, 2)"), ints));
    EXPECT_EQ(ints, (std::vector<int>{-1, 2}));

    std::vector<double> doubles;
    EXPECT_TRUE(parser.GetDoubleList(*Value(parser, "(1 0.5 -2)"), doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0, 0.5, -2.0}));
    EXPECT_FALSE(parser.GetDoubleList(*Value(parser, "(1 'half')"), doubles));
    EXPECT_EQ(doubles, (std::vector<double>{1.0}));
}

// The copy shares nothing with the original: clearing the original's items after Duplicate leaves
// the copy's full nested text intact.
TEST(DescParser, DuplicatesAreDeep)
{
    RecordingParser parser;
    auto list = Parse(parser, "1 (2 (3))");
    auto copy = list->Duplicate();
    static_cast<Kest::ListDataElement&>(*list).mItems.clear();
    EXPECT_EQ(Kest::DescParser::DataToString(*copy), "(1, (2, (3)))");
}

} // namespace
