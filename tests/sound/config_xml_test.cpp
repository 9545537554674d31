// The sound library's configuration object over the process-wide file system: the engine's reading rules,
// its messages in the sound log, and its own saved form.

#include "engine/file_system.hpp"
#include "sound/config_xml.hpp"
#include "tests/sound/sound_log_fixture.hpp"

#include <filesystem>
#include <vector>

using SoundQ::ConfigXML;

namespace
{

// Bytes that begin every saved file; the loader accepts them directly before the declaration, but
// not with blanks in between.
const std::string kBom = "\xEF\xBB\xBF";
// An unfinished declaration of 19 characters: with a newline it makes a 20-byte file that is
// refused, and with ?> the 21-byte smallest file that loads.
const std::string kDeclaration = "<?xml version=\"1.0\"";

// Sets up a fresh writable process-wide file system inside the log fixture's set-up and tear-down,
// so ConfigXML can read and save files.
class SoundConfigXMLTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        CreateFileSystem(1);
        FileSystemSetWritable(true);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // The walk's node paths, in order.
    static std::vector<std::string> Walk(ConfigXML& config)
    {
        std::vector<std::string> paths;
        // Rewinding first makes the walk start from the first element even after a test has
        // already advanced it.
        config.RewindNodes();
        while (config.NextNode())
            paths.emplace_back(config.GetNodePath());
        return paths;
    }
};

TEST_F(SoundConfigXMLTest, LoadsDeclaredFilesOfAtLeast21Bytes)
{
    struct Case
    {
        const char* label;
        std::string bytes;
        bool loaded;
        bool hasNode;
    };
    // Loading needs at least 21 bytes and the exact double-quoted declaration, either at the very
    // start or right after the mark; a loaded file holding only the declaration has no node to
    // walk.
    const Case cases[] = {
        {"20 bytes", kDeclaration + "\n", false, false},
        {"20 bytes, a whole declaration of another version", "<?xml version=\"1\"?>\n", false, false},
        {"21 bytes, the declaration alone", kDeclaration + "?>", true, false},
        {"after a byte-order mark", kBom + kDeclaration + "?><r/>", true, true},
        {"byte-order mark, then blanks", kBom + "  " + kDeclaration + "?><r/>", false, false},
        {"single quotes", "<?xml version='1.0'?><root a=\"1\"/>", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TestSupport::WriteFile("a.xml", c.bytes);
        ConfigXML config("a.xml");
        EXPECT_EQ(config.IsLoaded(), c.loaded);
        // NextNode on an object that did not load simply returns false.
        EXPECT_EQ(config.NextNode(), c.hasNode);
    }
    // None of these refusals is logged as an error.
    EXPECT_FALSE(Logged("ERROR")) << LogText();
}

TEST_F(SoundConfigXMLTest, MissingFileIsSilentAndUnreadableFileIsAnError)
{
    // A file that does not exist leaves the object unloaded, makes the getters return null, and
    // writes nothing under the library's log prefix.
    ConfigXML missing("missing.xml");
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.GetString("root/a"), nullptr);
    EXPECT_EQ(missing.GetNodeName(), nullptr);
    EXPECT_FALSE(Logged("SoundQ"));

    // Its size on disk is 0, yet it reads text: not the count the size promised.
    ConfigXML unreadable("/proc/self/status");
    EXPECT_FALSE(unreadable.IsLoaded());
    // The failed read is logged once, as an error that carries the path.
    EXPECT_TRUE(Logged("SoundQ: ConfigXML::ConfigXML Can't read file: /proc/self/status"));
    EXPECT_EQ(CountLogged("ERROR"), 1);
}

TEST_F(SoundConfigXMLTest, PathsNameAnAttributeOfTheFirstElement)
{
    // There are two root elements, and lookups use the first, so root/volume reads 0.5 and not 9.
    TestSupport::WriteFile("a.xml", kDeclaration + "?><root volume=\"0.5\" n=\"12x\" b=\"true\"/>"
                                                   "<root volume=\"9\"/>");
    ConfigXML config("a.xml");
    ASSERT_TRUE(config.IsLoaded());
    EXPECT_STREQ(config.GetString("root/volume"), "0.5");
    // A path needs both an element and an attribute name; a bare attribute, a leading slash or an
    // empty attribute name finds nothing.
    EXPECT_EQ(config.GetString("root/"), nullptr);
    EXPECT_EQ(config.GetString("volume"), nullptr);
    EXPECT_EQ(config.GetString("/volume"), nullptr);
    EXPECT_EQ(config.GetIntDef("root/missing", 7), 7);
    // GetInt takes the leading digits of 12x and stops at the letter.
    EXPECT_EQ(config.GetInt("root/n"), 12);
    EXPECT_FALSE(config.GetBool("root/b")); // a bool is a number
    EXPECT_FLOAT_EQ(config.GetFloat("root/volume"), 0.5f);
}

TEST_F(SoundConfigXMLTest, EditsThatChangeNothingWriteNothing)
{
    const std::string bytes = kDeclaration + "?><root a=\"1\"/>";
    TestSupport::WriteFile("a.xml", bytes);
    {
        ConfigXML config("a.xml");
        // Setting a missing attribute, or an attribute on a missing element, adds nothing and
        // leaves the object unmodified.
        config.SetString("root/missing", "2");
        config.SetString("nowhere/a", "2");
        // Element names that are empty, begin with a digit or contain a space are refused in the
        // same way.
        config.AddNode("", "2nd");
        config.AddNode("", "a b");
        config.AddNode("", "");
        EXPECT_FALSE(config.IsModified());
        config.AddNode("nowhere", "x"); // appends nothing, but the file is rewritten
        EXPECT_TRUE(config.IsModified());
        EXPECT_EQ(config.GetString("nowhere/x/a"), nullptr);
        // The file is changed behind the object's back; because the object is modified, its
        // destructor writes the document over it.
        TestSupport::WriteFile("a.xml", bytes + "<!-- changed on disk -->");
    }
    // Rewritten from the document: the change on disk is gone.
    EXPECT_EQ(TestSupport::ReadFile("a.xml"), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root a=\"1\" />\n");

    // The object stays unmodified, since SetString on a missing attribute does nothing, so its
    // destructor leaves the edited file as it is.
    TestSupport::WriteFile("b.xml", bytes);
    {
        ConfigXML config("b.xml");
        config.SetString("root/missing", "2");
        TestSupport::WriteFile("b.xml", bytes + " ");
    }
    EXPECT_EQ(TestSupport::ReadFile("b.xml"), bytes + " ");
}

TEST_F(SoundConfigXMLTest, NodeWalkInDocumentOrderWithAttributes)
{
    TestSupport::WriteFile("a.xml", kDeclaration + "?><a x=\"1\"><b/><c y=\"2\"/></a>");
    ConfigXML config("a.xml");
    EXPECT_EQ(Walk(config), (std::vector<std::string>{"a", "a/b", "a/c"}));

    config.RewindNodes();
    ASSERT_TRUE(config.NextNode());
    // Attributes are walked per node: NextAttribute reads the current node's list, and each
    // NextNode moves to the next node's list.
    ASSERT_TRUE(config.NextAttribute());
    EXPECT_STREQ(config.GetAttributeName(), "x");
    EXPECT_EQ(config.GetAttributeInt(), 1);
    ASSERT_TRUE(config.NextNode());
    EXPECT_STREQ(config.GetNodeName(), "b");
    EXPECT_FALSE(config.NextAttribute());
    ASSERT_TRUE(config.NextNode());
    ASSERT_TRUE(config.NextAttribute());
    EXPECT_STREQ(config.GetAttributeName(), "y");
    EXPECT_STREQ(config.GetAttributeString(), "2");
    EXPECT_FALSE(config.NextAttribute());
    // RewindAttributes restarts only the attribute walk of the current node; the node walk still
    // ends after c.
    config.RewindAttributes();
    EXPECT_TRUE(config.NextAttribute());
    EXPECT_FALSE(config.NextNode());
}

TEST_F(SoundConfigXMLTest, TextBeforeAChildEndsTheWalkOfItsSiblings)
{
    // The text inside a makes the walk skip b, but d, a sibling of a, is still reached.
    TestSupport::WriteFile("a.xml", kDeclaration + "?><r><a>text<b/></a><d/></r>");
    ConfigXML config("a.xml");
    EXPECT_EQ(Walk(config), (std::vector<std::string>{"r", "r/a", "r/d"}));
}

TEST_F(SoundConfigXMLTest, SaveAsWritesMarkDeclarationAndLfLines)
{
    TestSupport::WriteFile("a.xml", kDeclaration + "?><a/>");
    ConfigXML config("a.xml");
    // An unchanged document is written as the mark, a declaration with utf-8 encoding, and one
    // element per LF-ended line, with an empty element written as <a />.
    ASSERT_TRUE(config.SaveAs("out.xml"));
    EXPECT_EQ(TestSupport::ReadFile("out.xml"), kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a />\n");

    config.AddNode("a", "b");
    // AddAttribute creates v and SetInt then gives it a value; children are indented by two
    // spaces.
    config.AddAttribute("a/b", "v");
    config.SetInt("a/b/v", 3);
    ASSERT_TRUE(config.SaveAs("out.xml"));
    EXPECT_EQ(TestSupport::ReadFile("out.xml"),
              kBom + "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>\n  <b v=\"3\" />\n</a>\n");
    // Reading the saved file back gives the value that was set.
    EXPECT_EQ(ConfigXML("out.xml").GetInt("a/b/v"), 3);
}

TEST_F(SoundConfigXMLTest, SaveReplacesTheFileWholeOrNotAtAll)
{
    TestSupport::WriteFile("a.xml", kDeclaration + "?><a n=\"1\"/>");
    ConfigXML config("a.xml");
    config.SetInt("a/n", 2);
    // Saves over the very file it was read from.
    ASSERT_TRUE(config.SaveAs("a.xml"));
    EXPECT_EQ(ConfigXML("a.xml").GetInt("a/n"), 2);
    // Written under a temporary name and renamed over the target: nothing else is left in the folder.
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // A path into a missing folder fails and logs the path, and the earlier save stays intact.
    EXPECT_FALSE(config.SaveAs("no/such/folder/a.xml"));
    EXPECT_TRUE(Logged("SoundQ: ConfigXML::SaveAs Can't open file for saving: no/such/folder/a.xml"));
    EXPECT_EQ(ConfigXML("a.xml").GetInt("a/n"), 2);
}

TEST_F(SoundConfigXMLTest, ClearBuildsANewFileWhereNoneWasRead)
{
    {
        ConfigXML config("new.xml");
        EXPECT_FALSE(config.IsLoaded());
        // Clear on an unloaded object gives an empty, loaded document, so AddNode at the root has
        // a place to go and the destructor writes new.xml.
        config.Clear();
        EXPECT_TRUE(config.IsLoaded());
        config.AddNode("", "list");
        config.AddAttribute("list", "a");
        config.SetString("list/a", "x.ogg");
        // Removing a missing attribute changes nothing that was added before.
        config.RemoveAttribute("list/missing");
    }
    ConfigXML reread("new.xml");
    EXPECT_STREQ(reread.GetString("list/a"), "x.ogg");
    ASSERT_TRUE(reread.NextNode());
    // Once the only element is removed, the walk has no next node and the path lookup returns
    // null.
    reread.RemoveNode("list");
    EXPECT_FALSE(reread.NextNode());
    EXPECT_EQ(reread.GetString("list/a"), nullptr);
}

} // namespace
