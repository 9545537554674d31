#include "engine/pak_interface.hpp"
#include "engine/xml_parser.hpp"
#include "tests/support/pak_builder.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Kest::XMLElement;
using Kest::XMLElementKind;
using Kest::XMLParser;

namespace
{

// One line per record: kind letter, ":" and value, then "[name=value,...]" in reading order, "{body}" for
// instructions, and "@section" when the record began inside an element.
std::string Describe(const XMLElement& e)
{
    static const char kLetters[] = "-SETIC";
    std::string out(1, kLetters[static_cast<int>(e.mKind)]);
    out += ":" + e.mValue;
    if (!e.mAttributeOrder.empty())
    {
        out += "[";
        for (std::size_t i = 0; i < e.mAttributeOrder.size(); ++i)
        {
            const std::string& name = e.mAttributeOrder[i];
            const auto it = e.mAttributes.find(name);
            out += (i ? "," : "") + name + "=" + (it == e.mAttributes.end() ? "?" : it->second);
        }
        out += "]";
    }
    if (e.mKind == XMLElementKind::Instruction)
        out += "{" + e.mInstruction + "}";
    if (!e.mSection.empty())
        out += "@" + e.mSection;
    return out;
}

struct ReadResult
{
    std::vector<std::string> records;
    bool error = false;
    std::string message;
    int line = 0;
};

// Reads to the end; a cap on the record count turns an endless loop into a failure.
ReadResult ReadAll(XMLParser& parser)
{
    ReadResult run;
    XMLElement element;
    while (parser.ReadNextElement(element))
    {
        run.records.push_back(Describe(element));
        if (run.records.size() > 10000)
        {
            ADD_FAILURE() << "tokenizer does not stop";
            break;
        }
    }
    run.error = parser.HasError();
    run.message = parser.GetErrorMessage();
    run.line = parser.GetLineNumber();
    return run;
}

ReadResult ReadText(const std::string& text)
{
    XMLParser parser;
    parser.SetSourceText(text);
    return ReadAll(parser);
}

std::string Join(const std::vector<std::string>& records)
{
    std::string out;
    for (const std::string& r : records)
        out += (out.empty() ? "" : " | ") + r;
    return out;
}

// File tests read plain files: with the coding flag set, the wrappers pass bytes through unchanged.
class XmlParserFile : public testing::Test
{
protected:
    void SetUp() override
    {
        mSavedCodingFlag = GetCodingFlag();
        SetCodingFlag(true);
    }
    void TearDown() override { SetCodingFlag(mSavedCodingFlag); }

private:
    bool mSavedCodingFlag = false;
};

void WriteContentFile(const std::string& name, const std::string& bytes)
{
    TestSupport::WriteFile(name, bytes);
}

ReadResult ReadFile(const std::string& name, int encoding = -1)
{
    XMLParser parser;
    if (encoding >= 0)
        parser.SetEncoding(encoding);
    ReadResult run;
    if (!parser.OpenFile(name))
    {
        run.error = parser.HasError();
        run.message = parser.GetErrorMessage();
        run.line = parser.GetLineNumber();
        return run;
    }
    EXPECT_EQ(parser.GetSourceName(), name);
    return ReadAll(parser);
}

std::string Utf16(const std::u16string& text, bool bigEndian)
{
    std::string out;
    for (const char16_t c : text)
    {
        const char lo = static_cast<char>(c & 0xFF);
        const char hi = static_cast<char>(c >> 8);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

struct DocCase
{
    const char* text;
    const char* records;
};

TEST(XmlParser, TokenizesWellFormedDocuments)
{
    const DocCase cases[] = {
        {"<a>hi</a>", "S:a | T:hi@a | E:a@a"},
        {"<P><L><S>x</S></L></P>", "S:P | S:L@P | S:S@P/L | T:x@P/L/S | E:S@P/L/S | E:L@P/L | E:P@P"},
        // Self-closing forms all give a start and an end record.
        {"<a/>", "S:a | E:a@a"},
        {"<a />", "S:a | E:a@a"},
        {"<a x=\"1\" />", "S:a[x=1] | E:a@a"},
        // A last value ending in "/" (quoted or not) closes the tag; the value loses the slash and is
        // stored again, so its name shows twice in the reading order.
        {"<a x=\"1\"/>", "S:a[x=1,x=1] | E:a@a"},
        {"<a x=1/>", "S:a[x=1,x=1] | E:a@a"},
        {"<a x=\"v/\">", "S:a[x=v,x=v] | E:a@a"},
        // The stored value is decoded once more after losing its slash.
        {"<a y=\"2\" x=\"&amp;amp;/\">", "S:a[y=2,x=&,x=&] | E:a@a"},
        // Text is trimmed and inner runs of white space collapse to one blank.
        {"<a>  hello \t\r\n big   world  </a>", "S:a | T:hello big world@a | E:a@a"},
        {"<a>\n  <b/>\n</a>", "S:a | S:b@a | E:b@a/b | E:a@a"},
        // Quotes keep "<" and ">" (and themselves) in text; single quotes are ordinary.
        {"<a>say \"x > y < z\" now</a>", "S:a | T:say \"x > y < z\" now@a | E:a@a"},
        {"<a>it's</a>", "S:a | T:it's@a | E:a@a"},
        // Attribute values: quoted ones hold blanks and brackets; unquoted ones end at white space.
        {"<a x=\"1 < 2 > 0\" y=z w='q'>", "S:a[x=1 < 2 > 0,y=z,w='q']"},
        {"<a x = \"1\"  y=\"\" z>", "S:a[x=1,y=,z=]"},
        {"<a x=\"p=q\">", "S:a[x=p=q]"},
        // Comments need white space after the opening; they are skipped.
        {"<a><!-- note --><b/></a>", "S:a | S:b@a | E:b@a/b | E:a@a"},
        {"<!-- x -- y --><a/>", "S:a | E:a@a"},
        {"<!--c--><a/>", "S:!--c-- | S:a@!--c-- | E:a@!--c--/a"},
        // Instructions: target name and body.
        {"<?xml version=\"1.0\"?>\n<a/>", "I:xml{ version=\"1.0\"} | S:a | E:a@a"},
        {"<?x?>", "I:x{}"},
        // Entity references are decoded in text, names and attribute values.
        {"<a x=\"&amp;lt;\">&lt;b&gt; &amp; c</a>", "S:a[x=&lt;] | T:<b> & c@a | E:a@a"},
        // Open elements at the end are not an error; white space alone makes no record.
        {"<a><b>", "S:a | S:b@a"},
        {"", ""},
        {"  \r\n\t ", ""},
    };
    for (const DocCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ReadResult run = ReadText(c.text);
        EXPECT_FALSE(run.error) << run.message;
        EXPECT_EQ(Join(run.records), c.records);
    }
}

TEST(XmlParser, AttributeOrderKeepsReadingOrder)
{
    XMLParser parser;
    parser.SetSourceText("<a z=\"1\" b=\"2\" m=\"3\" b=\"4\">");
    XMLElement e;
    ASSERT_TRUE(parser.ReadNextElement(e));
    EXPECT_EQ(e.mAttributes.size(), 3u);
    EXPECT_EQ(e.mAttributes["b"], "4");
    EXPECT_EQ(e.mAttributeOrder, (std::vector<std::string>{"z", "b", "m", "b"}));
}

struct ErrorCase
{
    std::string text;
    const char* records;
    const char* message;
    int line;
};

TEST(XmlParser, MalformedInputStopsWithMessageAndLine)
{
    const ErrorCase cases[] = {
        {"<a>text", "S:a", "Unexpected End of File", 1},
        {"<a\n x=\"1", "", "Unexpected End of File", 2},
        {"<!-- open", "", "Unexpected End of File", 1},
        {"<a>\n<b>\n</a>", "S:a | S:b@a", "End 'a' Doesn't Match Start 'b'", 3},
        {"</a>", "", "Unexpected End", 1},
        {"<a><b/></a></a>", "S:a | S:b@a | E:b@a/b | E:a@a", "Unexpected End", 1},
        {"<a<b>", "", "Unexpected '<'", 1},
        {"</a<b>", "", "Unexpected '<'", 1},
        {"<a>x > y</a>", "S:a", "Unexpected '>'", 1},
        {">", "", "Unexpected '>'", 1},
        {"<a>\n\n\x01</a>", "S:a", "Illegal Character", 3},
        {std::string("<a>\0</a>", 8), "S:a", "Illegal Character", 1},
    };
    for (const ErrorCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const ReadResult run = ReadText(c.text);
        EXPECT_TRUE(run.error);
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(run.line, c.line);
        EXPECT_EQ(Join(run.records), c.records);
    }
}

TEST(XmlParser, ControlBytesInsideQuotesAreText)
{
    const ReadResult run = ReadText(std::string("<a>\"x\x01y\"</a>"));
    EXPECT_FALSE(run.error) << run.message;
    EXPECT_EQ(Join(run.records), "S:a | T:\"x\x01y\"@a | E:a@a");
}

TEST(XmlParser, WideSourceKeepsLowByteOfText)
{
    XMLParser parser;
    parser.SetSourceWide(L"<a n=\"\u00E9\">\u00E9\u263A</a>");
    XMLElement e;
    ASSERT_TRUE(parser.ReadNextElement(e));
    EXPECT_EQ(e.mAttributes["n"], "\xE9");
    ASSERT_TRUE(parser.ReadNextElement(e));
    EXPECT_EQ(e.mValue, "\xE9\x3A");
    EXPECT_TRUE(parser.GetSourceName().empty());
}

struct FileCase
{
    const char* label;
    std::string bytes;
    std::string records;
    std::string message; // empty: no error
};

TEST_F(XmlParserFile, FileEncodingFollowsByteOrderMark)
{
    const std::string doc = "<a x=\"\xC3\xA9\">\xC3\xA9</a>"; // UTF-8 for e-acute
    const std::u16string wide = u"<a x=\"\u00E9\">\u00E9</a>";
    const FileCase cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBF" + doc, "S:a[x=\xE9] | T:\xE9@a | E:a@a", ""},
        {"no mark: bytes as they are", doc, "S:a[x=\xC3\xA9] | T:\xC3\xA9@a | E:a@a", ""},
        {"UTF-16 little-endian mark", "\xFF\xFE" + Utf16(wide, false), "S:a[x=\xE9] | T:\xE9@a | E:a@a", ""},
        {"UTF-16 big-endian mark", "\xFE\xFF" + Utf16(wide, true), "S:a[x=\xE9] | T:\xE9@a | E:a@a", ""},
        {"two bytes, no mark", "<a", "", "Unexpected End of File"},
        {"one byte", "x", "", "Unexpected End of File"},
        {"empty", "", "", ""},
    };
    for (const FileCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteContentFile("doc.xml", c.bytes);
        const ReadResult run = ReadFile("doc.xml");
        EXPECT_EQ(run.error, !c.message.empty());
        EXPECT_EQ(run.message, c.message);
        EXPECT_EQ(Join(run.records), c.records);
    }
}

TEST_F(XmlParserFile, SurrogatePairKeepsLowSixteenBits)
{
    WriteContentFile("doc.xml", "\xFF\xFE" + Utf16(u"<a>x\U0001F641</a>", false));
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile("doc.xml"));
    XMLElement e;
    ASSERT_TRUE(parser.ReadNextElement(e));
    ASSERT_TRUE(parser.ReadNextElement(e));
    EXPECT_EQ(e.mValue, "x\x41"); // U+1F641 keeps F641, whose low byte is 0x41
}

TEST_F(XmlParserFile, ChosenEncodingSkipsDetection)
{
    WriteContentFile("be.xml", Utf16(u"<a>\u00E9</a>", true));
    ReadResult run = ReadFile("be.xml", XMLParser::kEncodingUTF16BE);
    EXPECT_FALSE(run.error) << run.message;
    EXPECT_EQ(Join(run.records), "S:a | T:\xE9@a | E:a@a");

    WriteContentFile("le.xml", Utf16(u"<a>\u00E9</a>", false));
    run = ReadFile("le.xml", XMLParser::kEncodingUTF16LE);
    EXPECT_EQ(Join(run.records), "S:a | T:\xE9@a | E:a@a");

    // UTF-8 chosen without a mark still decodes.
    WriteContentFile("u8.xml", "<a>\xC3\xA9</a>");
    run = ReadFile("u8.xml", XMLParser::kEncodingUTF8);
    EXPECT_EQ(Join(run.records), "S:a | T:\xE9@a | E:a@a");
}

TEST_F(XmlParserFile, InvalidByteSequencesAreIllegalCharacters)
{
    const struct
    {
        const char* label;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"stray continuation byte between tags", "\xEF\xBB\xBF<a/>\x80", "Illegal Character"},
        {"overlong two-byte form", "\xEF\xBB\xBF\xC0\x80", "Illegal Character"},
        {"overlong three-byte form", "\xEF\xBB\xBF\xE0\x80\x80", "Illegal Character"},
        {"encoded surrogate", "\xEF\xBB\xBF\xED\xA0\x80", "Illegal Character"},
        {"U+FFFF", "\xEF\xBB\xBF\xEF\xBF\xBF", "Illegal Character"},
        {"lead byte FE", "\xEF\xBB\xBF\xFE", "Illegal Character"},
        // Inside a begun record the message becomes the end-of-file one.
        {"sequence cut by the end", "\xEF\xBB\xBF<a>x\xC3", "Unexpected End of File"},
        {"bad byte inside text", "\xEF\xBB\xBF<a>x\xC3(</a>", "Unexpected End of File"},
        // A broken UTF-16 pair is damaged input, not a quiet end of the document.
        {"lone high surrogate", "\xFF\xFE" + Utf16(u"<a/>", false) + std::string("\x00\xD8\x41\x00", 4),
         "Illegal Character"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        WriteContentFile("bad.xml", c.bytes);
        const ReadResult run = ReadFile("bad.xml");
        EXPECT_TRUE(run.error);
        EXPECT_EQ(run.message, c.message);
    }
}

TEST_F(XmlParserFile, ValidMultiByteSequencesDecode)
{
    // Three- and four-byte forms at their smallest values, and a leading mark that is not repeated.
    WriteContentFile("ok.xml", "\xEF\xBB\xBF<a>\xE0\xA0\x80|\xF0\x90\x81\x81|\xEF\xBB\xBF</a>");
    const ReadResult run = ReadFile("ok.xml");
    EXPECT_FALSE(run.error) << run.message;
    // U+0800 -> 0x00, U+10041 -> "A", a second U+FEFF stays (low byte 0xFF).
    EXPECT_EQ(Join(run.records), std::string("S:a | T:\x00|A|\xFF@a | E:a@a", 23));
}

TEST_F(XmlParserFile, MissingFileIsReported)
{
    const ReadResult run = ReadFile("nowhere.xml");
    EXPECT_TRUE(run.error);
    EXPECT_EQ(run.message, "Unable to open file nowhere.xml");
    EXPECT_EQ(run.line, 0);
}

TEST_F(XmlParserFile, LinesCountedAcrossFile)
{
    WriteContentFile("plain.xml", "\xEF\xBB\xBF<a>\r\n<b x=\"1\"/>\r\n</a>");
    const ReadResult run = ReadFile("plain.xml");
    EXPECT_FALSE(run.error) << run.message;
    EXPECT_EQ(Join(run.records), "S:a | S:b[x=1,x=1]@a | E:b@a/b | E:a@a");
    EXPECT_EQ(run.line, 3);
}

// Shipped content: a pack record whose bytes pass the coding transform (flag clear, as at start-up).
TEST(XmlParserPack, ReadsCodedRecordWithMark)
{
    std::string coded = "\xFE\xFF" + Utf16(u"<a>\r\n<b x=\"\u00E9\"/>\r\n</a>", true);
    for (char& c : coded)
        c = static_cast<char>(CodingTransformInverse(static_cast<std::uint8_t>(c)));
    TestSupport::PakBuilder().Add("content\\doc.xml", coded).WriteTo("main.pak");

    PakInterface reader;
    PakInterface* previous = GetPakInterface();
    SetPakInterface(&reader);
    ASSERT_TRUE(reader.OpenPack("main.pak"));
    ASSERT_FALSE(GetCodingFlag());
    const ReadResult run = ReadFile("content/DOC.xml");
    SetPakInterface(previous);

    EXPECT_FALSE(run.error) << run.message;
    EXPECT_EQ(Join(run.records), "S:a | S:b[x=\xE9,x=\xE9]@a | E:b@a/b | E:a@a");
    EXPECT_EQ(run.line, 3);
}

TEST_F(XmlParserFile, BinaryAndHugeFilesEndWithAnError)
{
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    WriteContentFile("bin.dat", binary);
    ReadResult run = ReadFile("bin.dat");
    EXPECT_TRUE(run.error);

    // An unclosed quote runs to the end of a large file and stops there.
    WriteContentFile("huge.xml", "<a>\"" + std::string(300000, 'x'));
    run = ReadFile("huge.xml");
    EXPECT_TRUE(run.error);
    EXPECT_EQ(run.message, "Unexpected End of File");
}

} // namespace
