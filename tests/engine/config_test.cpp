/*
 * Tests the configuration objects the factory returns: ConfigXML for names with an xml or XML
 * extension and ConfigNull otherwise. Both read through a file system passed in. Most tests use
 * the fixture's in-memory file system, so a later Open reads what an earlier save wrote, and the
 * log is checked for what each path reports. Loading decides whether a file was read whole. A save
 * writes the tree in a fixed ASCII form, and before replacing an original that was not read whole
 * it first keeps that original as a .bak copy. Paths begin at the document element and end with an
 * attribute name.
 */
#include "engine/avector.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/memory_file_system.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using EngineQ::ConfigNull;
using EngineQ::ConfigXML;

// <root><a x e t f><b/></a><c/></root>, the way a hand-written data file looks.
const std::string kSample = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                            "<root>\r\n"
                            "  <a x=\"12abc\" e=\"\" t=\"true\" f=\"2.5\" n=\"-7\">\r\n"
                            "    <b/>\r\n"
                            "  </a>\r\n"
                            "  <c y=\"abc\"/>\r\n"
                            "</root>\r\n";

// The UTF-8 byte-order mark. A load accepts it before the declaration, and a save writes it first.
const std::string kBom = "\xEF\xBB\xBF";
// The opening of every saved file, compared whole in the save tests.
const std::string kSavedDeclaration = kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// Channel 0 of a text log in the test folder, read back while it stays open.
class ConfigTest : public LogFileTest
{
protected:
    // Every object opened here reads from mFiles, so it sees files set or saved earlier in the
    // same test.
    std::unique_ptr<ConfigNull> Open(const std::string& name) { return CreateConfigWithFileSystem(name, &mFiles); }
    std::unique_ptr<ConfigNull> OpenWith(const std::string& name, const std::string& bytes)
    {
        mFiles.SetFile(name, bytes);
        return Open(name);
    }

    // Outlives the objects made from it. Tests read saved bytes, commit counts and open handle
    // counts from it afterwards.
    TestSupport::MemoryFileSystem mFiles;
};

TEST(ConfigFactory, ChoosesClassByExtension)
{
    TestSupport::MemoryFileSystem files;
    struct Case
    {
        const char* name;
        bool xml;
        const char* keptName;
    };
    // In these cases only the extensions xml and XML give the XML class. A name is kept only when
    // a dot stands fourth from its end with something before it, so "a.xm", "abc" and ".xml"
    // become empty.
    const Case cases[] = {
        {"Settings.XML", true, "Settings.XML"},
        {"a.xml", true, "a.xml"},
        {"content/levels/l1.xml", true, "content/levels/l1.xml"},
        {"a.Xml", false, "a.Xml"},
        {"a.xm", false, ""},
        {"abc", false, ""},
        {".xml", false, ""},
        {"x.txt", false, "x.txt"},
        {"ab.x.l", false, "ab.x.l"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto config = CreateConfigWithFileSystem(c.name, &files);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(dynamic_cast<ConfigXML*>(config.get()) != nullptr, c.xml);
        EXPECT_EQ(config->GetFileName(), c.keptName);
        EXPECT_FALSE(config->IsLoaded());
    }

    // Without a file system nothing can be read: an unnamed null object.
    const auto none = CreateConfigWithFileSystem("a.xml", nullptr);
    EXPECT_EQ(dynamic_cast<ConfigXML*>(none.get()), nullptr);
    EXPECT_EQ(none->GetFileName(), "");
}

TEST(ConfigNull, AnswersDefaultsAndSavesNothing)
{
    TestSupport::MemoryFileSystem files;
    ConfigNull config("x.txt", &files);
    config.Clear();
    // Clear and AddNode are accepted, and nothing the getters or the walk report changes.
    config.AddNode("", "root");
    EXPECT_FALSE(config.IsLoaded());
    EXPECT_STREQ(config.GetStringDef("root/a", "d"), "d");
    EXPECT_EQ(config.GetString("root/a"), nullptr);
    EXPECT_EQ(config.GetIntDef("root/a", 7), 7);
    EXPECT_TRUE(config.GetBoolDef("root/a", true));
    EXPECT_FLOAT_EQ(config.GetFloatDef("root/a", 1.25f), 1.25f);
    EXPECT_FALSE(config.NextNode());
    EXPECT_EQ(config.GetNodePath(), nullptr);
    EXPECT_FALSE(config.SaveAs("x.txt"));
    EXPECT_FALSE(config.Save());
    // No refused save leaves a file behind.
    EXPECT_TRUE(files.Files().empty());
}

TEST_F(ConfigTest, LoadsOnlyDeclaredFilesOfAtLeast21Bytes)
{
    const std::string declaration = "<?xml version=\"1.0\"";
    const std::string undeclared = "the file does not begin with <?xml version=\"1.0\": it is not an XML document";
    struct Case
    {
        const char* label;
        std::string bytes;
        bool loaded;
        int value;         // root/a, 5 when not found
        std::string error; // why a file that is there was refused, for a reader that must have it
    };
    // The declaration prefix is 19 bytes long. Adding "?" makes 20, which is refused, while "?>"
    // makes 21, which loads as an empty document. Only the double-quoted form counts, and only at
    // the very start or right after a byte-order mark.
    const Case cases[] = {
        {"20 bytes", declaration + "?", false, 5, "the file is 20 bytes long, too short for an XML document"},
        {"21 bytes, declaration only", declaration + "?>", true, 5, ""},
        {"single-quoted version", "<?xml version='1.0'?><root a=\"1\"/>", false, 5, undeclared},
        {"no declaration", "<root a=\"1\"/>                              ", false, 5, undeclared},
        {"declaration after text", "  <?xml version=\"1.0\"?><root a=\"1\"/>", false, 5, undeclared},
        {"plain", declaration + "?><root a=\"1\"/>", true, 1, ""},
        {"after a byte-order mark", kBom + declaration + "?><root a=\"2\"/>", true, 2, ""},
        {"empty", "", false, 5, "the file is empty"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const auto config = OpenWith("a.xml", c.bytes);
        EXPECT_EQ(config->IsLoaded(), c.loaded);
        EXPECT_EQ(config->GetIntDef("root/a", 5), c.value);
        EXPECT_EQ(config->GetReadError(), c.error);
        // Each load closes its file, whether the file is refused or not.
        EXPECT_EQ(mFiles.OpenHandleCount(), 0);
    }
    EXPECT_FALSE(Logged("Can't read file"));
    EXPECT_FALSE(Logged("Parse error")); // a declaration alone is an empty document
}

TEST_F(ConfigTest, MissingFileIsSilentAndUnreadableFileIsLogged)
{
    const auto missing = Open("missing.xml");
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_FALSE(Logged("missing.xml"));

    mFiles.SetFile("a.xml", kSample);
    // The file exists but reads fail, and unlike absence this is logged and given as the read
    // error.
    mFiles.SetReadFails(true);
    const auto unreadable = Open("a.xml");
    EXPECT_FALSE(unreadable->IsLoaded());
    EXPECT_EQ(unreadable->GetIntDef("root/a/n", 3), 3);
    EXPECT_TRUE(Logged("ConfigXML::ConfigXML Can't read file: a.xml"));
    EXPECT_EQ(unreadable->GetReadError(), "the file can't be read");
    EXPECT_EQ(mFiles.OpenHandleCount(), 0);
}

TEST_F(ConfigTest, ParseErrorIsLoggedAndKeepsWhatWasRead)
{
    // The bytes stop inside two open elements. The attributes parsed before that point are kept.
    const auto config = OpenWith("broken.xml", "<?xml version=\"1.0\"?>\n<root a=\"1\">\n  <b c=\"2\">\n");
    // Loaded all the same: callers read what stood before the fault.
    EXPECT_TRUE(config->IsLoaded());
    EXPECT_EQ(config->GetInt("root/a"), 1);
    EXPECT_EQ(config->GetInt("root/b/c"), 2);
    const std::string log = LogText();
    EXPECT_NE(log.find("ConfigXML::ConfigXML Parse error in file: broken.xml: "), std::string::npos) << log;
    EXPECT_NE(log.find(" at offset "), std::string::npos) << log;
    // The reader that cannot go on with a part of its file learns why from the object.
    EXPECT_NE(config->GetReadError().find(" at offset "), std::string::npos) << config->GetReadError();
    // The read error is the same text that the log line carries.
    EXPECT_NE(log.find(config->GetReadError()), std::string::npos) << log;
    EXPECT_EQ(OpenWith("whole.xml", kSample)->GetReadError(), "");
    EXPECT_EQ(Open("missing.xml")->GetReadError(), "");
}

// Whole means parsed to its end with one document element and nothing beside it but blanks, comments and
// processing instructions: what a sync conflict, "cat a b", a zeroed tail or a stray element leaves behind a
// good root is not whole, and the object holds the first root alone.
TEST_F(ConfigTest, OnlyOneDocumentElementWithNothingButMarkupAroundItIsWhole)
{
    // first is 75 bytes long: 40 of declaration, 12 + 2 + 12 + 2 for the root's first lines and 7
    // for </root>. So offset 75 is the first byte after the root.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    const std::string first = declaration + "<root a=\"1\">\r\n  <b c=\"2\"/>\r\n</root>";
    const std::string second = declaration + "<root a=\"9\">\r\n  <b c=\"8\"/>\r\n  <d e=\"7\"/>\r\n</root>";
    struct Case
    {
        const char* label;
        std::string bytes;
        std::string reason; // the start of the read error; empty for a whole file
    };
    // The offsets follow from those lengths. A second file after "\r\n" starts its declaration at
    // 77, putting its <root> at 77 + 40 = 117. Forty NUL bytes make 75 + 40 = 115 bytes in all.
    const Case cases[] = {
        {"whole", first, ""},
        {"blanks after the root", first + "\r\n\r\n  \t\n", ""},
        {"comment after the root", first + "\r\n<!-- saved by hand -->\r\n", ""},
        {"processing instruction after the root", first + "\r\n<?editor seen=\"1\"?>", ""},
        {"comment and instruction before the root", declaration + "<!-- x --><?y?>" + first.substr(declaration.size()),
         ""},
        {"declaration alone", declaration, ""},
        {"a second file appended", first + "\r\n" + second,
         "a second document element <root> after the first at offset 117"},
        {"a second file with its byte-order mark appended", first + kBom + second,
         "text outside the document element at offset 75"},
        {"a stray element after the root", first + "<b c=\"3\"/>", "a second document element <b> after the first"},
        {"text after the root", first + "tail", "text outside the document element at offset 75"},
        {"NUL bytes after the root", first + std::string(40, '\0'), "a NUL byte at offset 75 of 115"},
        {"NUL bytes and a second file after the root", first + std::string(3, '\0') + second,
         "a NUL byte at offset 75"},
        {"cut inside the root", first.substr(0, first.size() - 5), "Start-end tags mismatch at offset"},
        {"cut inside an element", first.substr(0, 60), "Error parsing element attribute at offset"},
        {"one broken byte", first.substr(0, 61) + "<" + first.substr(62),
         "Error parsing element attribute at offset 61"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // OpenWith overwrites a.xml on each pass, so every case starts from its own bytes.
        const auto config = OpenWith("a.xml", c.bytes);
        ASSERT_TRUE(config->IsLoaded());
        const std::string error = config->GetReadError();
        if (c.reason.empty())
        {
            EXPECT_EQ(error, "");
        }
        else
        {
            // Only the start is compared, because some reasons go on past what the case spells
            // out.
            EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << error;
        }
        // Whatever stood after the first root is not read: the first root's values, never the appended ones.
        EXPECT_EQ(config->GetIntDef("root/a", 5), c.bytes == declaration ? 5 : 1);
        EXPECT_EQ(config->GetIntDef("root/d/e", 5), 5);
        std::vector<std::string> top;
        config->RewindNodes();
        // A path with no slash names a top-level element, and the kept tree may hold at most one.
        for (bool more = config->NextNode(); more; more = config->NextNode())
            if (std::string(config->GetNodePath()).find('/') == std::string::npos)
                top.emplace_back(config->GetNodeName());
        EXPECT_LE(top.size(), 1u);
        // Not whole is said in the log, and a save over it keeps the file as it was first.
        if (!c.reason.empty())
        {
            EXPECT_TRUE(Logged("Parse error in file: a.xml: " + error));
        }
        else
        {
            EXPECT_FALSE(Logged("Parse error in file: a.xml")); // the whole cases come first
        }
        // The edit marks the object modified so that Save writes. A .bak appears only when the
        // load was not whole, and it then holds the case's original bytes.
        config->SetInt("root/a", 4);
        ASSERT_TRUE(config->Save());
        EXPECT_EQ(mFiles.HasFile("a.xml.bak"), !c.reason.empty());
        if (!c.reason.empty())
        {
            EXPECT_EQ(mFiles.GetFile("a.xml.bak"), c.bytes);
        }
        // Removed so that the next case starts with no .bak.
        mFiles.RemoveFile("a.xml.bak");
    }
}

// The child elements of the element a path reaches: in order, elements only, the first element of each name
// on the way.
TEST_F(ConfigTest, ChildNamesListTheElementsUnderAPath)
{
    const auto config = OpenWith("a.xml", "<?xml version=\"1.0\"?>\n<root><g><r1/>text<!-- c --><r0 n=\"1\"><x/></r0>"
                                          "<r1/></g><g><r9/></g></root>\n");
    // Only the first g is searched. The text and comment between its children are skipped, and
    // repeated names stay repeated.
    EXPECT_EQ(config->GetChildNames("root/g"), (std::vector<std::string>{"r1", "r0", "r1"}));
    EXPECT_EQ(config->GetChildNames("root"), (std::vector<std::string>{"g", "g"}));
    // The second argument keeps only children of that name.
    EXPECT_EQ(config->GetChildNames("root/g", "r1"), (std::vector<std::string>{"r1", "r1"}));
    using attributes = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(config->GetAttributes("root/g/r0"), (attributes{{"n", "1"}}));
    EXPECT_TRUE(config->GetAttributes("root/g/r1").empty());
    EXPECT_TRUE(config->GetAttributes("root/none").empty());
    EXPECT_TRUE(config->GetChildNames("root/none").empty());
    EXPECT_TRUE(config->GetChildNames("").empty());
    EXPECT_TRUE(Open("missing.xml")->GetChildNames("root").empty());
    EXPECT_TRUE(ConfigNull("a.txt", &mFiles).GetChildNames("root").empty());
}

// Elements nested `depth` levels deep, each with attribute v; closed or cut off after the innermost one.
std::string Nested(int depth, bool closed, const std::string& inner = "")
{
    // Nested(2, true) gives <e v="1"><e v="2"></e></e> after the declaration.
    std::string text = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < depth; ++i)
        text += "<e v=\"" + std::to_string(i + 1) + "\">";
    text += inner;
    if (closed)
        for (int i = 0; i < depth; ++i)
            text += "</e>";
    return text;
}

std::string NestedPath(int depth)
{
    // NestedPath(2) gives e/e, the path from the document to the innermost of two levels.
    std::string path = "e";
    for (int i = 1; i < depth; ++i)
        path += "/e";
    return path;
}

// Nesting no content needs is refused at load with the reason logged, before the walks or a save could
// spend time on it; a depth of 256 is still an ordinary file.
TEST_F(ConfigTest, NestingBeyond256LevelsIsRefused)
{
    // A depth of 256 loads, even with text and a comment inside the innermost element. 257 levels
    // and more, closed or cut off, are refused and nothing is kept.
    const struct
    {
        const char* what;
        std::string bytes;
        bool loads;
    } cases[] = {
        {"256 levels", Nested(256, true), true},
        {"256 levels with text inside", Nested(256, true, "text<!-- note -->"), true},
        {"257 levels", Nested(257, true), false},
        {"20000 levels", Nested(20000, true), false},
        {"20000 levels cut off", Nested(20000, false), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestSupport::MemoryFileSystem files;
        files.SetFile("deep.xml", c.bytes);
        {
            // The object ends with this block, before the file is read again below.
            ConfigXML config("deep.xml", &files);
            EXPECT_EQ(config.IsLoaded(), c.loads);
            // Reaching the innermost v needs all 256 levels. A refused file gives 0, which is what
            // GetInt returns when nothing is found.
            EXPECT_EQ(config.GetInt(NestedPath(256) + "/v"), c.loads ? 256 : 0);
            EXPECT_EQ(Logged("ConfigXML::ConfigXML Elements nested deeper than 256 levels in file: deep.xml"),
                      !c.loads);
            // A walk over what was kept stays within the limit.
            int nodes = 0;
            while (config.NextNode())
                ++nodes;
            // The walk visits each of the 256 elements once, and a refused file has none to visit.
            EXPECT_EQ(nodes, c.loads ? 256 : 0);
            if (c.loads)
            {
                config.SetInt(NestedPath(256) + "/v", 9);
                ASSERT_TRUE(config.Save());
            }
        }
        if (c.loads)
        {
            ConfigXML reread("deep.xml", &files);
            EXPECT_EQ(reread.GetInt(NestedPath(256) + "/v"), 9);
        }
        else
            EXPECT_EQ(files.GetFile("deep.xml"), c.bytes); // never rewritten
        DestroyLog();
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
    }
}

TEST_F(ConfigTest, GettersConvertLikeTheCLibrary)
{
    const auto config = OpenWith("a.xml", kSample);
    ASSERT_TRUE(config->IsLoaded());
    struct IntCase
    {
        const char* path;
        int expected; // default 99
    };
    // A present value converts by its leading digits, and text without digits gives 0. A present
    // but empty attribute also gives 0, not the default. The default answers only a missing
    // element, attribute or path start.
    const IntCase ints[] = {
        {"root/a/x", 12},                          // leading digits
        {"root/a/e", 0},                           // empty value: 0, not the default
        {"root/c/y", 0},                           // no digits
        {"root/a/n", -7},  {"root/a/missing", 99}, // no such attribute
        {"root/z/x", 99},                          // no such element
        {"x", 99},                                 // no element path: the document has no name
        {"root/a/", 99},                           // empty attribute name
        {"", 99},          {"a/x", 99},            // paths start at the document
        {"/root/a/x", 12},
    };
    for (const IntCase& c : ints)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(config->GetIntDef(c.path, 99), c.expected);
    }
    EXPECT_EQ(config->GetInt("root/a/missing"), 0);
    EXPECT_FALSE(config->GetBoolDef("root/a/t", true)); // "true" has no digits
    // Any nonzero number is true, and "12abc" gives 12.
    EXPECT_TRUE(config->GetBoolDef("root/a/x", false));
    EXPECT_TRUE(config->GetBoolDef("root/a/missing", true));
    EXPECT_FLOAT_EQ(config->GetFloatDef("root/a/f", 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(config->GetFloatDef("root/a/missing", 0.75f), 0.75f);
    // An empty value is still a value, so it is returned instead of the default.
    EXPECT_STREQ(config->GetStringDef("root/a/e", "default"), "");
    EXPECT_STREQ(config->GetStringDef("root/c/y", "default"), "abc");
    // Without a default, a missing attribute gives a null pointer.
    EXPECT_EQ(config->GetString("root/c/missing"), nullptr);
}

TEST_F(ConfigTest, ElementLookupTakesTheFirstMatch)
{
    // The element steps of a path go on through later elements of the same name. The attribute,
    // though, is read from the first element the path reaches.
    const auto config =
        OpenWith("a.xml", "<?xml version=\"1.0\"?><root><a/><a x=\"2\"/><g><i v=\"1\"/></g><g><j v=\"2\"/></g></root>");
    EXPECT_EQ(config->GetIntDef("root/a/x", 5), 5);   // the first a has no x
    EXPECT_EQ(config->GetIntDef("root/g/j/v", 5), 2); // the search goes on through the second g
}

TEST_F(ConfigTest, SettersOnlyReplaceExistingAttributes)
{
    auto config = OpenWith("a.xml", kSample);
    config->SetString("root/a/missing", "1");
    config->SetString("root/z/x", "1");
    // An empty attribute name after the slash is refused as well.
    config->SetInt("root/", 1);
    EXPECT_FALSE(config->IsModified());
    EXPECT_EQ(config->GetString("root/a/missing"), nullptr);

    // Setters store text: an int in decimal, a bool as 1 or 0, a float with nine decimals, and a
    // string exactly as given.
    config->SetInt("root/a/x", -42);
    EXPECT_STREQ(config->GetString("root/a/x"), "-42");
    EXPECT_TRUE(config->IsModified());
    config->SetBool("root/a/t", true);
    EXPECT_STREQ(config->GetString("root/a/t"), "1");
    config->SetBool("root/a/t", false);
    EXPECT_STREQ(config->GetString("root/a/t"), "0");
    config->SetFloat("root/a/f", 1.5f);
    EXPECT_STREQ(config->GetString("root/a/f"), "1.500000000");
    config->SetString("root/a/e", "a & b");
    EXPECT_STREQ(config->GetString("root/a/e"), "a & b");
}

TEST_F(ConfigTest, UnmodifiedObjectNeverWrites)
{
    {
        auto config = OpenWith("a.xml", kSample);
        config->SetString("root/a/missing", "1"); // refused: no write on destruction
        config->GetInt("root/a/x");
    }
    // Reading and a refused set leave the object unmodified, and an unmodified object writes
    // nothing when destroyed.
    EXPECT_EQ(mFiles.CommitCount(), 0);
    EXPECT_EQ(mFiles.GetFile("a.xml"), kSample);
}

TEST_F(ConfigTest, AddNodeRefusesBadAndExistingNames)
{
    auto config = OpenWith("a.xml", kSample);
    struct Case
    {
        const char* parent;
        const char* name;
    };
    // Refused here: a name that starts with a digit, holds a space or is empty, and a name a
    // sibling already has, such as a second root or a second a under root.
    const Case refused[] = {{"", "1abc"}, {"root", "a b"}, {"root", ""}, {"root", "9"}, {"", "root"}, {"root", "a"}};
    for (const Case& c : refused)
    {
        SCOPED_TRACE(std::string(c.parent) + " + " + c.name);
        config->AddNode(c.parent, c.name);
        EXPECT_FALSE(config->IsModified());
    }
    config->RewindNodes();
    int count = 0;
    while (config->NextNode())
        ++count;
    EXPECT_EQ(count, 4); // root, a, b, c as before
}

TEST_F(ConfigTest, AddNodeUnderMissingParentStillRewritesTheFile)
{
    {
        auto config = OpenWith("a.xml", kSample);
        // The parent doesn't exist, yet the object is marked modified. Its destructor writes the
        // file once, with the same content as before.
        config->AddNode("nowhere", "x");
        EXPECT_TRUE(config->IsModified());
    }
    EXPECT_EQ(mFiles.CommitCount(), 1);
    const auto reread = Open("a.xml");
    EXPECT_TRUE(reread->IsLoaded());
    EXPECT_EQ(reread->GetIntDef("root/a/n", 0), -7);
    EXPECT_EQ(reread->GetIntDef("nowhere/x/v", 5), 5);
}

TEST_F(ConfigTest, EditsBuildAndRemoveElementsAndAttributes)
{
    auto config = OpenWith("a.xml", kSample);
    config->AddNode("root/a/b", "deep");
    config->AddAttribute("root/a/b/deep", "v");
    EXPECT_STREQ(config->GetString("root/a/b/deep/v"), "");
    config->AddAttribute("root/a/b/deep", "v"); // a second one; lookups find the first
    // Names starting with a digit or holding a space are refused here, as in AddNode.
    config->AddAttribute("root/a/b/deep", "1v");
    config->AddAttribute("root/a/b/deep", "w x");
    config->SetInt("root/a/b/deep/v", 3);
    EXPECT_EQ(config->GetInt("root/a/b/deep/v"), 3);

    config->RewindNodes();
    while (config->NextNode() && std::string(config->GetNodeName()) != "deep")
    {
    }
    std::vector<std::string> attributes;
    while (config->NextAttribute())
        attributes.push_back(std::string(config->GetAttributeName()) + "=" + config->GetAttributeString());
    // The set value went to the first v, while the duplicate kept its empty value. 1v and "w x"
    // were never added.
    EXPECT_EQ(attributes, (std::vector<std::string>{"v=3", "v="}));

    auto clean = OpenWith("c.xml", kSample);
    clean->RemoveAttribute("root/a/x"); // does not mark the object modified
    EXPECT_EQ(clean->GetString("root/a/x"), nullptr);
    EXPECT_FALSE(clean->IsModified());
    clean->RemoveNode("root/missing");
    EXPECT_FALSE(clean->IsModified());
    clean->RemoveNode("root/a"); // with its subtree
    EXPECT_TRUE(clean->IsModified());
    EXPECT_EQ(clean->GetString("root/a/n"), nullptr);
    clean->RewindNodes();
    std::vector<std::string> left;
    while (clean->NextNode())
        left.push_back(clean->GetNodePath());
    // Removing a also removed b beneath it, leaving only root and c for the walk.
    EXPECT_EQ(left, (std::vector<std::string>{"root", "root/c"}));
}

TEST_F(ConfigTest, NodeWalkVisitsElementsInDocumentOrder)
{
    struct Case
    {
        const char* label;
        std::string body;
        std::vector<std::string> paths;
    };
    // Paths come in document order, each parent before its children. The last two cases record
    // where text stops the walk.
    const Case cases[] = {
        {"nested", "<root><a><b/></a><c/></root>", {"root", "root/a", "root/a/b", "root/c"}},
        {"attributes and blanks",
         "<root>\n  <a k=\"1\">\n    <b/>\n  </a>\n  <c/>\n</root>",
         {"root", "root/a", "root/a/b", "root/c"}},
        // Only a first child is descended into: text first hides the other children.
        {"text first", "<root><p>words<q/></p><r/></root>", {"root", "root/p", "root/r"}},
        // Only a next sibling is climbed to: text between elements ends that level.
        {"text between", "<root><a><b/></a>words<c/></root>", {"root", "root/a", "root/a/b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto config = OpenWith("a.xml", "<?xml version=\"1.0\"?>" + c.body);
        EXPECT_STREQ(config->GetNodePath(), ""); // before the first step
        // Two passes show that RewindNodes starts the same walk again after it has ended.
        for (int pass = 0; pass < 2; ++pass)
        {
            config->RewindNodes();
            std::vector<std::string> paths;
            while (config->NextNode())
            {
                const std::string path = config->GetNodePath();
                // For root, which has no slash, rfind gives npos, and npos + 1 wraps to 0, so the
                // whole path is compared with the name.
                EXPECT_EQ(path.substr(path.rfind('/') + 1), config->GetNodeName());
                paths.push_back(path);
            }
            EXPECT_EQ(paths, c.paths);
            EXPECT_STREQ(config->GetNodePath(), "");
            EXPECT_FALSE(config->NextNode()); // stays ended until rewound
        }
    }
}

TEST_F(ConfigTest, AttributeWalkFollowsTheNodeWalk)
{
    auto config = OpenWith("a.xml", kSample);
    EXPECT_FALSE(config->NextAttribute()); // no walk started
    config->RewindNodes();
    ASSERT_TRUE(config->NextNode()); // root
    // The root carries no attributes of its own.
    EXPECT_FALSE(config->NextAttribute());
    ASSERT_TRUE(config->NextNode()); // a
    std::vector<std::string> names;
    while (config->NextAttribute())
    {
        names.push_back(config->GetAttributeName());
        if (names.back() == "x")
        {
            EXPECT_EQ(config->GetAttributeInt(), 12);
        }
        else if (names.back() == "t")
        {
            EXPECT_FALSE(config->GetAttributeBool());
        }
        else if (names.back() == "f")
        {
            EXPECT_FLOAT_EQ(config->GetAttributeFloat(), 2.5f);
        }
    }
    // Attributes come in the order the file lists them.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "e", "t", "f", "n"}));
    EXPECT_FALSE(config->NextAttribute()); // past the last
    config->RewindAttributes();
    ASSERT_TRUE(config->NextAttribute());
    EXPECT_STREQ(config->GetAttributeName(), "x");

    // Removing the attribute under the cursor ends the walk instead of stepping from it.
    config->RemoveAttribute("root/a/x");
    // The cursor stood on x. With x gone there is nothing to step from, and after a rewind the
    // walk begins at e.
    EXPECT_FALSE(config->NextAttribute());
    config->RewindAttributes();
    ASSERT_TRUE(config->NextAttribute());
    EXPECT_STREQ(config->GetAttributeName(), "e");
}

TEST_F(ConfigTest, ClearEndsTheWalkAndEmptiesTheDocument)
{
    auto config = OpenWith("a.xml", kSample);
    config->RewindNodes();
    ASSERT_TRUE(config->NextNode());
    ASSERT_TRUE(config->NextNode());
    config->Clear();
    // Clearing counts as a change, so the object would save an empty document.
    EXPECT_TRUE(config->IsModified());
    // A walk ended by Clear stays ended, and a rewind finds no elements.
    EXPECT_FALSE(config->NextNode());
    EXPECT_STREQ(config->GetNodePath(), "");
    config->RewindNodes();
    EXPECT_FALSE(config->NextNode());
    EXPECT_EQ(config->GetString("root/a/x"), nullptr);

    // RemoveNode also ends a walk standing inside what it removed.
    auto other = OpenWith("b.xml", kSample);
    other->RewindNodes();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(other->NextNode()); // root/a/b
    other->RemoveNode("root/a");
    // The walk stood on root/a/b, inside the removed subtree, so it ends instead of stepping on.
    EXPECT_FALSE(other->NextNode());
    other->RewindNodes();
    ASSERT_TRUE(other->NextNode());
    ASSERT_TRUE(other->NextNode());
    // After a rewind the second step lands on root/c, since a's subtree is gone.
    EXPECT_STREQ(other->GetNodePath(), "root/c");
}

TEST_F(ConfigTest, ClearOnMissingFileBuildsANewFile)
{
    auto config = Open("new.xml");
    ASSERT_FALSE(config->IsLoaded());
    config->AddNode("", "root");
    // An object that failed to load does not save, so no file appears under the name.
    EXPECT_FALSE(config->SaveAs("new.xml"));
    EXPECT_FALSE(mFiles.HasFile("new.xml"));

    config->Clear();
    // Clear turns the missing file into an empty, loaded document that edits can build on.
    EXPECT_TRUE(config->IsLoaded());
    config->AddNode("", "root");
    config->AddNode("root", "item");
    config->AddAttribute("root/item", "count");
    config->SetInt("root/item/count", 4);
    config.reset(); // modified: saved on destruction

    const auto reread = Open("new.xml");
    EXPECT_TRUE(reread->IsLoaded());
    EXPECT_EQ(reread->GetInt("root/item/count"), 4);
    // Nothing stood under the name before, so there was no original to keep.
    EXPECT_FALSE(mFiles.HasFile("new.xml.bak"));

    // Without a file system Clear does nothing.
    ConfigXML detached("x.xml", nullptr);
    detached.Clear();
    EXPECT_FALSE(detached.IsLoaded());
    EXPECT_FALSE(detached.IsModified());
}

TEST_F(ConfigTest, SavedFormIsExact)
{
    auto config = Open("out.xml");
    config->Clear();
    config->AddNode("", "root");
    config->AddNode("root", "item");
    config->AddAttribute("root/item", "name");
    config->AddAttribute("root/item", "odd");
    config->SetString("root/item/name", "caf\xC3\xA9 & <x> \"q\" \xF0\x9F\x98\x80");
    config->SetString("root/item/odd", "\xE9t\xC3"); // not UTF-8: taken as Latin-1
    config->AddNode("root", "empty");
    config->AddNode("root/empty", "inner");
    ASSERT_TRUE(config->SaveAs("out.xml"));

    // The saved form has CRLF line ends, two spaces of indent per level, " />" for an empty
    // element and no line end after the root. &, < and " are escaped but > is not. Each character
    // past ASCII becomes a decimal reference, so the UTF-8 bytes C3 A9 become &#233;.
    const std::string expected = kSavedDeclaration + "<root>\r\n"
                                                     "  <item name=\"caf&#233; &amp; &lt;x> &quot;q&quot; &#128512;\" "
                                                     "odd=\"&#233;t&#195;\" />\r\n"
                                                     "  <empty>\r\n"
                                                     "    <inner />\r\n"
                                                     "  </empty>\r\n"
                                                     "</root>";
    // Each stray byte of odd becomes one reference: 0xE9 as &#233; and 0xC3 as &#195;.
    EXPECT_EQ(mFiles.GetFile("out.xml"), expected);

    const auto reread = Open("out.xml");
    EXPECT_TRUE(reread->IsLoaded());
    EXPECT_STREQ(reread->GetString("root/item/name"), "caf\xC3\xA9 & <x> \"q\" \xF0\x9F\x98\x80");
    // Read back, those single-byte characters arrive as UTF-8: 233 as C3 A9 and 195 as C3 83.
    EXPECT_STREQ(reread->GetString("root/item/odd"), "\xC3\xA9t\xC3\x83");
    EXPECT_FALSE(Logged("Parse error"));
}

TEST_F(ConfigTest, SavedTextAndCDataHoldOnlyAscii)
{
    // The t element holds UTF-8 text. The c element holds CDATA with UTF-8 bytes and a "]]>" split
    // across two sections.
    auto config = OpenWith("a.xml", "<?xml version=\"1.0\"?><root><t>\xC3\xA9</t>"
                                    "<c><![CDATA[a\xC3\xA9\xC3\xA9]]]]><![CDATA[>b]]></c></root>");
    ASSERT_TRUE(config->IsLoaded());
    ASSERT_TRUE(config->SaveAs("b.xml"));
    const std::string saved = mFiles.GetFile("b.xml");
    for (std::size_t i = kBom.size(); i < saved.size(); ++i)
        ASSERT_LT(static_cast<unsigned char>(saved[i]), 0x80u) << "at " << i << " in " << saved;
    EXPECT_NE(saved.find("<t>&#233;</t>"), std::string::npos) << saved;
    // Non-ASCII characters leave the CDATA as references, and the section is closed and reopened
    // around them. The split "]]>" is saved as it stood.
    EXPECT_NE(saved.find("<c><![CDATA[a]]>&#233;&#233;<![CDATA[]]]]><![CDATA[>b]]></c>"), std::string::npos) << saved;
    // Read back and saved again, the document comes out the same.
    const auto reread = Open("b.xml");
    EXPECT_TRUE(reread->IsLoaded());
    ASSERT_TRUE(reread->SaveAs("c.xml"));
    EXPECT_EQ(mFiles.GetFile("c.xml"), saved);
    EXPECT_FALSE(Logged("Parse error"));
}

TEST_F(ConfigTest, SavingToOwnNameClearsModified)
{
    auto config = OpenWith("a.xml", kSample);
    config->SetInt("root/a/x", 1);
    ASSERT_TRUE(config->SaveAs("copy.xml"));
    EXPECT_TRUE(config->IsModified()); // its own file still differs
    ASSERT_TRUE(config->Save());
    EXPECT_FALSE(config->IsModified());
    config.reset();
    EXPECT_EQ(mFiles.CommitCount(), 2); // no third write from the destructor

    auto other = OpenWith("b.xml", kSample);
    other->SetInt("root/a/x", 2);
    ASSERT_TRUE(other->SaveAs("copy2.xml"));
    other.reset(); // still modified: writes its own file
    // copy2.xml from SaveAs and b.xml from the destructor raise the count from 2 to 4.
    EXPECT_EQ(mFiles.CommitCount(), 4);
    EXPECT_EQ(Open("b.xml")->GetInt("root/a/x"), 2);
}

TEST_F(ConfigTest, FailedSaveReportsFalseAndKeepsTheFile)
{
    struct Case
    {
        const char* label;
        void (*fault)(TestSupport::MemoryFileSystem&);
        const char* message;
    };
    // Each fault hits a different step of writing: opening, a write cut at 10 bytes, and closing.
    const Case cases[] = {
        {"open fails", [](TestSupport::MemoryFileSystem& f) { f.SetOpenForWritingFails(true); },
         "ConfigXML::SaveAs Can't open file for saving: a.xml"},
        {"short write", [](TestSupport::MemoryFileSystem& f) { f.SetWriteLimit(10); },
         "ConfigXML::SaveAs Can't write file: a.xml"},
        {"close fails", [](TestSupport::MemoryFileSystem& f) { f.SetCloseFails(true); },
         "ConfigXML::SaveAs Can't write file: a.xml"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestSupport::MemoryFileSystem files;
        files.SetFile("a.xml", kSample);
        {
            ConfigXML config("a.xml", &files);
            config.SetInt("root/a/x", 1);
            c.fault(files);
            EXPECT_FALSE(config.Save());
            // A failed save leaves the object modified, keeps the edit in memory and still closes
            // its handle.
            EXPECT_TRUE(config.IsModified());
            EXPECT_EQ(config.GetInt("root/a/x"), 1);
            EXPECT_EQ(files.OpenHandleCount(), 0);
        }
        // The destructor's save meets the same fault, so the file keeps its first bytes.
        EXPECT_EQ(files.GetFile("a.xml"), kSample);
        EXPECT_TRUE(Logged(c.message));
    }
}

TEST_F(ConfigTest, UnreadOriginalIsKeptAsBakBeforeTheFirstSave)
{
    const std::string declaration = "<?xml version=\"1.0\"?>";
    struct Case
    {
        const char* label;
        std::string original;
    };
    // Three ways of not being read whole. A parse error still loads part of the file, while an
    // undeclared file and a too-short one don't load and are rebuilt here.
    const Case cases[] = {
        {"parse error", declaration + "<root a=\"1\"><lost b=\"2\"><lost2/>"},
        {"no declaration", "<root a=\"1\"><kept/></root>"},
        {"too short", "<root a=\"1\"/>"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestSupport::MemoryFileSystem files;
        files.SetFile("user.xml", c.original);
        {
            ConfigXML config("user.xml", &files);
            if (!config.IsLoaded())
            {
                config.Clear();
                config.AddNode("", "root");
                config.AddAttribute("root", "a");
            }
            config.SetInt("root/a", 5);
            ASSERT_TRUE(config.Save());
            config.SetInt("root/a", 6);
            ASSERT_TRUE(config.Save()); // the copy still holds the original, not the first save
        }
        EXPECT_EQ(files.GetFile("user.xml.bak"), c.original);
        ConfigXML reread("user.xml", &files);
        EXPECT_EQ(reread.GetInt("root/a"), 6);
        reread.SetInt("root/a", 7);
        ASSERT_TRUE(reread.Save());
        EXPECT_EQ(files.GetFile("user.xml.bak"), c.original); // a sound file needs no copy
    }
    EXPECT_TRUE(Logged("ConfigXML::SaveAs Kept the original file as: user.xml.bak"));
}

TEST_F(ConfigTest, TextOutsideEveryElementIsDroppedSoASaveReadsBackAsSaved)
{
    // Text and CDATA outside the root used to be saved (its non-ASCII bytes as references outside any
    // element), and the next load kept only part of it, so every later save changed the file.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    struct Case
    {
        const char* label;
        std::string original;
        std::string saved;
    };
    // After the root, the CDATA and the text are dropped and the root is saved alone. With no root
    // at all, only the byte-order mark and declaration remain.
    const Case cases[] = {
        {"after the root", declaration + "<root a=\"1\" />\r\n<![CDATA[caf\xFF\xFEhai]]>tail",
         kSavedDeclaration + "<root a=\"1\" />"},
        {"no root, cut CDATA", declaration + "Aroo\" nam<![CDATA[e=\"caf\xFF\xFEhai>\r\n</root>",
         kSavedDeclaration.substr(0, kSavedDeclaration.size() - 2)}, // no line end after the last tag
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestSupport::MemoryFileSystem files;
        files.SetFile("a.xml", c.original);
        {
            ConfigXML config("a.xml", &files);
            ASSERT_TRUE(config.IsLoaded());
            ASSERT_TRUE(config.SaveAs("saved.xml"));
            ASSERT_TRUE(config.Save());
        }
        EXPECT_EQ(files.GetFile("saved.xml"), c.saved);
        EXPECT_EQ(files.GetFile("a.xml.bak"), c.original); // what was dropped is kept
        {
            ConfigXML saved("saved.xml", &files);
            ASSERT_TRUE(saved.SaveAs("again.xml"));
        }
        // A second load and save gives the same bytes, so the saved form holds steady.
        EXPECT_EQ(files.GetFile("again.xml"), c.saved);
    }
}

TEST_F(ConfigTest, BrokenOriginalIsNotReplacedWhenItCannotBeKept)
{
    const std::string original = "<?xml version=\"1.0\"?><root a=\"1\"><lost/>";
    mFiles.SetFile("user.xml", original);
    {
        ConfigXML config("user.xml", &mFiles);
        config.SetInt("root/a", 5);
        mFiles.SetOpenForWritingFails(true);
        // The original was not read whole, so it must be copied to user.xml.bak before being
        // replaced. That copy can't be opened, so the save is refused.
        EXPECT_FALSE(config.Save());
        // Saving elsewhere does not touch the original and needs no copy.
        mFiles.SetOpenForWritingFails(false);
        EXPECT_TRUE(config.SaveAs("elsewhere.xml"));
        EXPECT_FALSE(mFiles.HasFile("elsewhere.xml.bak"));
        mFiles.SetOpenForWritingFails(true); // the destructor's save fails as well
    }
    EXPECT_EQ(mFiles.GetFile("user.xml"), original);
    EXPECT_FALSE(mFiles.HasFile("user.xml.bak"));
    // The logged failure names the .bak, which shows the copy was the step that failed.
    EXPECT_TRUE(Logged("ConfigXML::SaveAs Can't open file for saving: user.xml.bak"));
}

TEST_F(ConfigTest, ReadsAndWritesPlainFilesOnDisk)
{
    // The disk file system is made writable here so that saves reach the disk.
    EngineQ::FileSystemNull* disk = CreateFileSystem(1);
    ASSERT_NE(disk, nullptr);
    disk->SetWritable(true);
    TestSupport::WriteFile(TestSupport::TestDir() + "/settings.xml", kSample);
    {
        const auto config = CreateConfig("settings.xml");
        ASSERT_TRUE(config->IsLoaded());
        EXPECT_EQ(config->GetInt("root/a/x"), 12);
        // The destructor saves this edit at the end of the block.
        config->SetInt("root/a/x", 13);
    }
    const std::string saved = TestSupport::ReadFile(TestSupport::TestDir() + "/settings.xml");
    EXPECT_EQ(saved.substr(0, kSavedDeclaration.size()), kSavedDeclaration);
    EXPECT_NE(saved.find("x=\"13\""), std::string::npos);
    // No .tmp file is left beside the saved one.
    EXPECT_FALSE(TestSupport::FileExists(TestSupport::TestDir() + "/settings.xml.tmp"));
    EXPECT_EQ(CreateConfig("settings.xml")->GetInt("root/a/x"), 13);
    DestroyFileSystem();
}

// A named pipe, a socket or a folder under a configuration file's name is there but can't be read: the object
// is not loaded, says why (unlike a missing file, which is silent), and a save over it is refused, as over any
// file not taken whole that can't be kept first; the entry stays as it was. Another name still saves.
TEST_F(ConfigTest, WhatIsNotAFileCantBeReadAndIsNeverSavedOver)
{
    EngineQ::FileSystemNull* disk = CreateFileSystem(1);
    ASSERT_NE(disk, nullptr);
    disk->SetWritable(true);
    for (const TestSupport::NotAFile kind : TestSupport::kNotAFileKinds)
    {
        const std::string reason = std::string("it is ") + TestSupport::NotAFileName(kind) + ", not a file";
        SCOPED_TRACE(reason);
        // Each kind gets its own name, so an entry planted in one pass never meets a later pass.
        const std::string name = "planted_" + std::to_string(static_cast<int>(kind)) + ".xml";
        ASSERT_TRUE(TestSupport::PlantNotAFile(name, kind));
        {
            ConfigXML config(name, disk);
            EXPECT_FALSE(config.IsLoaded());
            EXPECT_EQ(config.GetReadError(), reason);
            EXPECT_TRUE(Logged("ConfigXML::ConfigXML Can't read file: " + name + " (" + reason + ")"));
            config.Clear();
            config.AddNode("", "root");
            EXPECT_FALSE(config.Save());
            // Clear and AddNode made the object modified. A save over the planted name needs a
            // copy of something that can't be read, so it is refused.
            EXPECT_TRUE(Logged("ConfigXML::SaveAs Can't read file to keep a copy: " + name + " (" + reason + ")"));
            EXPECT_TRUE(config.SaveAs("elsewhere.xml"));
            // Dropping the changes keeps the destructor from trying the refused save again.
            config.DiscardChanges();
        }
        EXPECT_TRUE(TestSupport::IsPlanted(name, kind));
        EXPECT_FALSE(TestSupport::FileExists(name + ".bak"));
    }
    const auto missing = CreateConfig("missing.xml");
    EXPECT_FALSE(missing->IsLoaded());
    EXPECT_EQ(missing->GetReadError(), "") << "a missing file is no fault of its own";
    DestroyFileSystem();
}

using AVectorTest = ConfigTest; // for its log

TEST_F(AVectorTest, BadIndexLogsAndYieldsTheSpare)
{
    // Three elements, so only indexes 0 to 2 are valid.
    EngineQ::AVector<int> numbers(3);
    numbers[2] = 9;
    numbers[3] = 4; // lands in the spare
    EXPECT_EQ(numbers[2], 9);
    // The write through the bad index added no element.
    EXPECT_EQ(numbers.size(), 3u);
    const EngineQ::AVector<int>& view = numbers;
    EXPECT_EQ(&view[1000], &numbers[7]); // every bad index gives the same spare
    EngineQ::AVector<std::pair<int, float>> empty;
    // An empty vector has no valid index, so even 0 goes to the spare and is logged.
    empty[0].first = 1;

    const std::string log = LogText();
    // Each bad access logs the index, the element type and the size.
    EXPECT_NE(log.find("Invalid index 3 requested in Vector<int> of size 3"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid index 1000 requested in Vector<int> of size 3"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid index 0 requested in Vector<std::pair<int, float>> of size 0"), std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR"), std::string::npos) << log;
}

} // namespace
