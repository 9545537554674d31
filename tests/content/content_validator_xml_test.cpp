/*
 * Tests the strict XML well-formedness check at two levels: XmlWellFormednessFaults on in-memory
 * documents, and ValidateContent on a file written under a program folder. Faults flattens each
 * XmlFault into a "line: what" string, so a whole result compares as one vector. One document
 * gathers every allowed construct and must yield nothing; a table of broken documents must each
 * yield exactly their listed faults, in order.
 */
#include "tests/content/content_validator.hpp"
#include "tests/content/content_validator_xml.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using ContentCheck::XmlFault;
using ContentCheck::XmlWellFormednessFaults;

const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

std::vector<std::string> Faults(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (const XmlFault& fault : XmlWellFormednessFaults(bytes))
        lines.push_back(std::to_string(fault.line) + ": " + fault.what);
    return lines;
}

TEST(ContentXml, AWellFormedDocumentHasNoFaults)
{
    // The byte order mark is allowed because CheckDocument looks for "<?xml" three bytes in; the
    // value also holds two-, three- and four-byte UTF-8 sequences, and the first comment a lone
    // "-".
    EXPECT_EQ(Faults("\xEF\xBB\xBF" + kDeclaration +
                     "<!-- a comment - with a dash -->\n<!DOCTYPE root>\n<root a=\"&lt;1&gt; &amp; &#65;&#x42; "
                     "&quot;&apos;\" b='x'>\n  <e>text &amp; more</e><![CDATA[ & < ]]><?pi data?>\n"
                     "  <f c=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\x9F\"/>\n</root>\n<!-- after -->\n"),
              std::vector<std::string>{});
}

// Each fault the game's own reader lets pass or reads past, and a strict reader refuses, with its line.
TEST(ContentXml, FaultsAStrictReaderRefusesAreNamedWithTheirLines)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        std::vector<std::string> faults;
    };
    const Case cases[] = {
        // A merge left the end of older comments behind the first comment's end.
        {"comment tail after a comment",
         kDeclaration + "<!-- one\n     two -->\n     old end of a comment -->\n<root/>\n",
         {"4: text outside the document element"}},
        {"two document elements", kDeclaration + "<root/>\n<root/>\n", {"3: a second document element <root>"}},
        {"no document element", kDeclaration + "<!-- only -->\n", {"3: no document element"}},
        {"mismatched tags", kDeclaration + "<root>\n  <a>\n  </b>\n</root>\n", {"4: Start-end tags mismatch"}},
        {"cut off", kDeclaration + "<root>\n  <a/>\n", {"3: Start-end tags mismatch"}},
        {"unknown entity",
         kDeclaration + "<root>\n<a t=\"&nbsp;\"/></root>",
         {"3: <a> attribute t has an \"&\" that starts no reference: &nbsp;"}},
        {"bare ampersand in text",
         kDeclaration + "<root>\n  <a>salt & pepper</a>\n</root>",
         {"3: text with an \"&\" that starts no reference: & pepper"}},
        {"less-than in a value", kDeclaration + "<root a=\"1 < 2\"/>", {"2: <root> attribute a holds a \"<\""}},
        {"attribute given twice",
         kDeclaration + "<root>\n\n<a n=\"1\" n=\"2\"/></root>",
         {"4: <a> attribute n is given twice"}},
        {"double dash in a comment", kDeclaration + "<root>\n<!-- a -- b -->\n</root>", {"3: \"--\" inside a comment"}},
        {"declaration after a blank",
         " " + kDeclaration + "<root/>",
         {"1: the XML declaration does not stand at the file's start"}},
        {"not UTF-8", kDeclaration + "<root a=\"caf\xE9\"/>", {"2: bytes that are not UTF-8"}},
        {"control character",
         kDeclaration + "<root>\n<a>\x01</a></root>",
         {"3: control character 0x01, which XML does not allow"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the start of a description is pinned; a found fault that begins with the expected
        // text is cut to it, while a fault that is missing or extra still fails the comparison
        // below.
        std::vector<std::string> found = Faults(c.bytes);
        // pugixml's own descriptions may grow a detail; the start of the text is what is pinned.
        for (std::size_t i = 0; i < found.size() && i < c.faults.size(); ++i)
            if (found[i].rfind(c.faults[i], 0) == 0)
                found[i] = c.faults[i];
        EXPECT_EQ(found, c.faults);
    }
}

// The content check reads every XML file of the folder with the strict reader and names file, line and fault.
TEST(ContentXml, TheContentCheckNamesTheFileAndLine)
{
    std::filesystem::create_directories("program/content/level");
    TestSupport::WriteFile("program/content/level/extra.xml",
                           kDeclaration + "<!-- a -->\n tail -->\n<root qty=\"1\"/>\n");
    const std::vector<std::string> problems = ContentCheck::ValidateContent("program");
    int named = 0;
    // The bool of each comparison adds 0 or 1, so a duplicate report of the same fault also fails
    // the expectation of exactly one.
    for (const std::string& line : problems)
        named += line == "content/level/extra.xml: line 3: not well-formed XML: text outside the document element";
    EXPECT_EQ(named, 1) << testing::PrintToString(problems);
}

} // namespace
