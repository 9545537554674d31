/*
 * Checks that PropertiesParser reads a Properties XML document from a Buffer or from a file and
 * passes each typed value to its sink. RecordingSink stores those values in maps keyed by id. Each
 * test builds a new sink and parser, parses text through MakeBuffer, and then checks the recorded
 * maps or the single error text. That text reads "<reason> on Line N", with " in File '<name>'"
 * added when the input was a file. The first failure stays with the parser for every later parse.
 * File tests use a fixture that sets the coding flag and restores it afterwards.
 */
#include "engine/buffer.hpp"
#include "engine/pak_interface.hpp"
#include "engine/properties_parser.hpp"
#include "tests/support/recording_property_sink.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using Kest::Buffer;
using Kest::PropertiesParser;

namespace
{

using TestSupport::RecordingSink;

// Passes data() and size() rather than a C string, so embedded zero bytes reach the parser along
// with the rest.
Buffer MakeBuffer(const std::string& bytes)
{
    Buffer buffer;
    buffer.SetData(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
    return buffer;
}

// The Buffer is a temporary that lives only until ParseBuffer returns, and this returns its result
// unchanged.
bool Parse(PropertiesParser& parser, const std::string& text)
{
    return parser.ParseBuffer(MakeBuffer(text));
}

std::string Wrap(const std::string& body)
{
    return "<Properties>" + body + "</Properties>";
}

// Plain files: the tests that read them set the coding flag, so the wrappers pass bytes unchanged.
void WriteContentFile(const std::string& name, const std::string& bytes)
{
    TestSupport::WriteFile(name, bytes);
}

TEST(PropertiesParser, StoresEveryKindOfValue)
{
    RecordingSink sink;
    PropertiesParser parser(sink);
    const std::string doc = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                            "<!-- product texts -->\r\n"
                            "<Properties>\r\n"
                            "  <String id=\"TITLE\">  Pebbly   Wayfare  </String>\r\n"
                            "  <String id=\"AMP\">R&amp;D \xC3\xA9</String>\r\n"
                            "  <String id=\"EMPTY\"/>\r\n"
                            "  <String>no id</String>\r\n"
                            "  <StringArray id=\"NAMES\">\r\n"
                            "    <String>first one</String>\r\n"
                            "    <String>second</String>\r\n"
                            "  </StringArray>\r\n"
                            "  <Boolean id=\"ON\">yes</Boolean>\r\n"
                            "  <Integer id=\"HEX\">0x1F</Integer>\r\n"
                            "  <Integer id=\"NEG\">-12</Integer>\r\n"
                            "  <Double id=\"D\">-2.5</Double>\r\n"
                            "</Properties>\r\n";
    ASSERT_TRUE(Parse(parser, doc)) << parser.GetErrorText();
    EXPECT_EQ(parser.GetErrorText(), "");
    // Leading and trailing blanks are trimmed, and the inner run of three blanks collapses to one.
    EXPECT_EQ(sink.strings["TITLE"], L"Pebbly Wayfare");
    // After the UTF-8 mark, the bytes C3 A9 decode to the single wide character U+00E9, and
    // "&amp;" becomes "&".
    EXPECT_EQ(sink.strings["AMP"], L"R&D \u00E9");
    // Checked by count first, because a lookup alone cannot tell a stored empty text from one that
    // was never stored.
    EXPECT_EQ(sink.strings.count("EMPTY"), 1u);
    EXPECT_EQ(sink.strings["EMPTY"], L"");
    // A String with no id attribute is still stored, under the empty key.
    EXPECT_EQ(sink.strings[""], L"no id");
    EXPECT_EQ(sink.lists["NAMES"], (std::vector<std::string>{"first one", "second"}));
    EXPECT_TRUE(sink.booleans["ON"]);
    // The "0x" prefix makes the text hexadecimal: 0x1F is 16 + 15 = 31.
    EXPECT_EQ(sink.integers["HEX"], 31);
    EXPECT_EQ(sink.integers["NEG"], -12);
    EXPECT_DOUBLE_EQ(sink.doubles["D"], -2.5);
}

// The word is matched without regard to case, and " off " shows that surrounding blanks are
// trimmed before matching.
TEST(PropertiesParser, BooleanWordsIgnoreCase)
{
    const struct
    {
        const char* word;
        bool value;
    } cases[] = {
        {"1", true},  {"yes", true}, {"On", true},   {"TRUE", true},   {"true", true},
        {"0", false}, {"no", false}, {"OFF", false}, {"False", false}, {" off ", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word);
        RecordingSink sink;
        PropertiesParser parser(sink);
        ASSERT_TRUE(Parse(parser, Wrap(std::string("<Boolean id=\"b\">") + c.word + "</Boolean>")))
            << parser.GetErrorText();
        // A lookup of a missing entry would also read false, so the count shows that the false
        // cases were really delivered.
        ASSERT_EQ(sink.booleans.count("b"), 1u);
        EXPECT_EQ(sink.booleans["b"], c.value);
    }
}

// The Boolean text is echoed in upper case ('MAYBE'), while Integer and Double texts are echoed as
// written. 99999999999 is too large for 32 bits, and the exponent form 1e3 is refused. Float is
// not a known section.
TEST(PropertiesParser, InvalidValuesNameTheTextAndLine)
{
    const struct
    {
        const char* body;
        const char* message;
    } cases[] = {
        {"<Boolean id=\"b\">maybe</Boolean>", "Invalid Boolean Value: 'MAYBE' on Line 2"},
        {"<Boolean id=\"b\"/>", "Invalid Boolean Value: '' on Line 2"},
        {"<Integer id=\"i\">12a</Integer>", "Invalid Integer Value: '12a' on Line 2"},
        {"<Integer id=\"i\">99999999999</Integer>", "Invalid Integer Value: '99999999999' on Line 2"},
        {"<Double id=\"d\">1e3</Double>", "Invalid Double Value: '1e3' on Line 2"},
        {"<Float id=\"f\">1</Float>", "Invalid Section 'Float' on Line 2"},
        {"<String id=\"s\">a<b/>c</String>", "Unexpected Section: 'b' on Line 2"},
        {"<StringArray id=\"l\"><Item>x</Item></StringArray>", "Invalid Section 'Item' on Line 2"},
        {"<StringArray id=\"l\">loose</StringArray>", "Element Not Expected 'loose' on Line 2"},
        // A text ends at the next "<", here on the closing line.
        {"stray text", "Element Not Expected 'stray text' on Line 3"},
        {"<String id=\"s\">x</Strin>", "End 'Strin' Doesn't Match Start 'String' on Line 2"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.body);
        RecordingSink sink;
        PropertiesParser parser(sink);
        EXPECT_FALSE(Parse(parser, "<Properties>\n" + std::string(c.body) + "\n</Properties>"));
        EXPECT_EQ(parser.GetErrorText(), c.message);
    }
}

TEST(PropertiesParser, TopLevelAndTruncationProblems)
{
    const struct
    {
        const char* doc;
        const char* message;
    } cases[] = {
        {"<Settings/>", "Invalid Section 'Settings' on Line 1"},
        {"hello<Properties/>", "Element Not Expected 'hello' on Line 1"},
        {"hello", "Unexpected End of File on Line 1"},
        {"<Properties><String id=\"a\">x", "Unexpected End of File on Line 1"},
        {"<Properties>\n\x01", "Illegal Character on Line 2"},
        // A file cut anywhere inside its Properties section is damaged; the message names the line it ended on.
        {"<Properties>", "Unexpected End of File on Line 1"},
        {"<Properties>\n", "Unexpected End of File on Line 2"},
        {"<Properties>\n<Integer id=\"a\">1</Integer>\n", "Unexpected End of File on Line 3"},
        {"<Properties>\n<Integer id=\"a\">1</Integer>", "Unexpected End of File on Line 2"},
        {"<Properties>\n<StringArray id=\"l\">\n<String>a</String>", "Unexpected End of File on Line 3"},
        {"<Properties>\n<StringArray id=\"l\">", "Unexpected End of File on Line 2"},
        {"<Properties><String id=\"s\">", "Unexpected End of File on Line 1"},
        {"<Properties><Integer id=\"i\">0x</Integer></Properties>", "Invalid Integer Value: '0x' on Line 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.doc);
        RecordingSink sink;
        PropertiesParser parser(sink);
        EXPECT_FALSE(Parse(parser, c.doc));
        EXPECT_EQ(parser.GetErrorText(), c.message);
    }
}

// Parsing stops at b: a stays recorded and c is never reached.
TEST(PropertiesParser, OnlyFirstFailureIsKeptAndEarlierValuesStay)
{
    RecordingSink sink;
    PropertiesParser parser(sink);
    EXPECT_FALSE(Parse(parser, Wrap("<Integer id=\"a\">1</Integer>\n<Integer id=\"b\">x</Integer>"
                                    "\n<Integer id=\"c\">3</Integer>")));
    EXPECT_EQ(parser.GetErrorText(), "Invalid Integer Value: 'x' on Line 2");
    EXPECT_EQ(sink.integers["a"], 1);
    EXPECT_EQ(sink.integers.count("c"), 0u);

    // The failure stays with the parser: a clean document now still answers false with the first message,
    // and a new failure does not replace it.
    EXPECT_FALSE(Parse(parser, Wrap("<Integer id=\"d\">4</Integer>")));
    EXPECT_FALSE(Parse(parser, Wrap("<Double id=\"e\">z</Double>")));
    EXPECT_EQ(parser.GetErrorText(), "Invalid Integer Value: 'x' on Line 2");
}

// A blank document, a declaration alone, or an empty Properties section all succeed without
// delivering any value.
TEST(PropertiesParser, EmptyInputSucceeds)
{
    for (const char* doc : {"", "  \n", "<?xml version=\"1.0\"?>", "<Properties/>", "<Properties>\n</Properties>"})
    {
        SCOPED_TRACE(doc);
        RecordingSink sink;
        PropertiesParser parser(sink);
        EXPECT_TRUE(Parse(parser, doc)) << parser.GetErrorText();
        EXPECT_EQ(sink.Count(), 0u);
    }
}

// A repeated list id keeps the first list. A self-closing StringArray still stores an empty list
// under its id.
TEST(PropertiesParser, SecondListWithSameIdKeepsFirst)
{
    RecordingSink sink;
    PropertiesParser parser(sink);
    ASSERT_TRUE(Parse(parser, Wrap("<StringArray id=\"l\"><String>a</String><String>b</String></StringArray>"
                                   "<StringArray id=\"l\"><String>c</String></StringArray>"
                                   "<StringArray id=\"e\"/>")))
        << parser.GetErrorText();
    EXPECT_EQ(sink.lists["l"], (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(sink.lists.count("e"), 1u);
    EXPECT_TRUE(sink.lists["e"].empty());
}

TEST(PropertiesParser, SeveralPropertiesSections)
{
    RecordingSink sink;
    PropertiesParser parser(sink);
    ASSERT_TRUE(Parse(parser, Wrap("<Integer id=\"a\">1</Integer>") + "\n" + Wrap("<Integer id=\"a\">2</Integer>")))
        << parser.GetErrorText();
    // Both sections are read, and the later Integer with the same id overwrites the earlier one,
    // unlike the StringArray case above.
    EXPECT_EQ(sink.integers["a"], 2);
}

// The fixture saves the flag in SetUp and restores it in TearDown, which gtest runs even after a
// failed assertion, so later tests see the flag unchanged.
class PropertiesParserFile : public testing::Test
{
protected:
    void SetUp() override
    {
        mSavedCodingFlag = GetCodingFlag();
        SetCodingFlag(true);
    }
    void TearDown() override { SetCodingFlag(mSavedCodingFlag); }

private:
    // Overwritten in SetUp before any test body runs.
    bool mSavedCodingFlag = false;
};

// The file name is appended to the usual message, and n, read before the fault, remains recorded.
TEST_F(PropertiesParserFile, FileMessagesNameTheFile)
{
    WriteContentFile("props.xml", "<Properties>\n<Integer id=\"n\">7</Integer>\n<Integer id=\"m\">7x</Integer>\n"
                                  "</Properties>");
    RecordingSink sink;
    PropertiesParser parser(sink);
    EXPECT_FALSE(parser.ParseFile("props.xml"));
    EXPECT_EQ(parser.GetErrorText(), "Invalid Integer Value: '7x' on Line 3 in File 'props.xml'");
    EXPECT_EQ(sink.integers["n"], 7);
}

TEST_F(PropertiesParserFile, GoodFileParses)
{
    WriteContentFile("good.xml", "<Properties><Double id=\"x\">0.25</Double></Properties>");
    RecordingSink sink;
    PropertiesParser parser(sink);
    EXPECT_TRUE(parser.ParseFile("good.xml")) << parser.GetErrorText();
    EXPECT_DOUBLE_EQ(sink.doubles["x"], 0.25);
}

TEST_F(PropertiesParserFile, MissingFileFails)
{
    RecordingSink sink;
    PropertiesParser parser(sink);
    EXPECT_FALSE(parser.ParseFile("missing.xml"));
    // The open failure gives no line part and no " in File" suffix.
    EXPECT_EQ(parser.GetErrorText(), "Unable to open file missing.xml");
}

} // namespace
