#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/text_registry.hpp"
#include "tests/support/memory_file_system.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace
{

const std::string kTexts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                           "<texts>\r\n"
                           "  <ID_A text=\"Alpha\"/>\r\n"
                           "  <ID_AMP text=\"Fish &amp; Chips &lt;&#233;&gt; caf\xC3\xA9\"/>\r\n"
                           "  <ID_A text=\"Second\"/>\r\n"
                           "  <GROUP text=\"Group text\">\r\n"
                           "    <ID_IN text=\"Inner\"/>\r\n"
                           "  </GROUP>\r\n"
                           "  <BARE_GROUP>\r\n"
                           "    <ID_A text=\"Third\"/>\r\n"
                           "    <ID_B text=\"Bee\"/>\r\n"
                           "  </BARE_GROUP>\r\n"
                           "  <ID_NO_TEXT other=\"x\"/>\r\n"
                           "</texts>";

class TextRegistryTest : public testing::Test
{
protected:
    void SetUp() override { CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false); }
    void TearDown() override { DestroyLog(); }

    static std::string LogText() { return TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt"); }

    TestSupport::MemoryFileSystem mFiles;
    TextRegistry mRegistry;
};

TEST_F(TextRegistryTest, FileThatDoesNotLoadLeavesItEmptyAndSilent)
{
    mFiles.SetFile("short.xml", "<texts/>");
    mFiles.SetFile("undeclared.xml", "<texts><ID_A text=\"Alpha\"/></texts>");
    mFiles.SetFile("text.txt", kTexts);
    for (const char* name : {"missing.xml", "short.xml", "undeclared.xml", "text.txt"})
    {
        SCOPED_TRACE(name);
        mRegistry.LoadWithFileSystem(name, &mFiles);
        const char* text = mRegistry.GetText("ID_A");
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    mRegistry.Load("text.xml"); // nothing of that name on the current file system, if there is one
    EXPECT_STREQ(mRegistry.GetText("ID_A"), "");
    EXPECT_EQ(LogText().find("Loading text registry"), std::string::npos) << LogText();
}

// A texts file nested far deeper than any content is refused whole, quickly, with the reason logged.
TEST_F(TextRegistryTest, DeeplyNestedFileIsRefused)
{
    std::string deep = "<?xml version=\"1.0\"?>\n<texts>";
    for (int i = 0; i < 3000; ++i)
        deep += "<ID_" + std::to_string(i) + " text=\"x\">";
    mFiles.SetFile("deep.xml", deep);
    mRegistry.LoadWithFileSystem("deep.xml", &mFiles);
    EXPECT_STREQ(mRegistry.GetText("ID_0"), "");
    EXPECT_STREQ(mRegistry.GetText("ID_2999"), "");
    EXPECT_NE(LogText().find("nested deeper than 256 levels in file: deep.xml"), std::string::npos) << LogText();
}

// Why the last file was not taken in whole, for a caller that must have every text: none for a whole file and
// for a missing one (a later whole file clears it); the parser's reason with the place of the fault for a file
// cut short or with a broken byte, whose texts before the fault are read all the same.
TEST_F(TextRegistryTest, SaysWhyAFileWasNotTakenWhole)
{
    std::string broken = kTexts;
    broken[broken.find("<ID_B") + 1] = '"';
    const std::string cut = kTexts.substr(0, kTexts.find("<BARE_GROUP") + 6);
    struct Case
    {
        const char* name;
        const char* file; // on the memory file system
        std::string text;
        std::string error; // in the reason; empty: none
    };
    const Case cases[] = {
        {"whole", "whole.xml", kTexts, ""},
        {"missing", "missing.xml", "", ""},
        {"cut short", "cut.xml", cut, " at offset "},
        {"a broken byte", "broken.xml", broken, " at offset "},
        {"short", "short.xml", "<texts/>", "the file is 8 bytes long, too short for an XML document"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (std::string(c.file) != "missing.xml")
            mFiles.SetFile(c.file, c.text);
        TextRegistry registry;
        registry.LoadWithFileSystem("whole.xml", &mFiles);
        registry.LoadWithFileSystem(c.file, &mFiles);
        EXPECT_NE(registry.GetLoadError().find(c.error), std::string::npos) << registry.GetLoadError();
        EXPECT_EQ(registry.GetLoadError().empty(), c.error.empty()) << registry.GetLoadError();
    }
    TextRegistry registry;
    registry.LoadWithFileSystem("cut.xml", &mFiles);
    EXPECT_STREQ(registry.GetText("ID_IN"), "Inner") << "what stood before the fault is read";
    registry.LoadWithFileSystem("whole.xml", &mFiles);
    EXPECT_EQ(registry.GetLoadError(), "");
}

TEST_F(TextRegistryTest, ReadsEveryElementBelowTheTop)
{
    mFiles.SetFile("text.xml", kTexts);
    mRegistry.LoadWithFileSystem("text.xml", &mFiles);

    struct Case
    {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"ID_A", "Alpha"}, // the first of three wins
        {"ID_AMP", "Fish & Chips <\xC3\xA9> caf\xC3\xA9"},
        {"GROUP", "Group text"}, // a grouping element is a key of its own
        {"ID_IN", "Inner"},
        {"BARE_GROUP", ""},
        {"ID_B", "Bee"},
        {"ID_NO_TEXT", ""},
        {"texts", ""}, // the top element is not a key
        {"id_a", ""},  // keys compare with case
        {"ID_", ""},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const char* text = mRegistry.GetText(c.key);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_NE(LogText().find("Loading text registry from: text.xml"), std::string::npos) << LogText();
    EXPECT_EQ(mFiles.CommitCount(), 0); // reading never writes the file back
    EXPECT_EQ(mFiles.OpenHandleCount(), 0);
}

TEST_F(TextRegistryTest, SecondLoadAppendsAndEarlierKeysWin)
{
    mFiles.SetFile("one.xml", "<?xml version=\"1.0\"?><t><ID_A text=\"one\"/><ID_B text=\"b\"/></t>");
    mFiles.SetFile("two.xml", "<?xml version=\"1.0\"?><t><ID_A text=\"two\"/><ID_C text=\"c\"/></t>");
    mRegistry.LoadWithFileSystem("one.xml", &mFiles);
    const char* first = mRegistry.GetText("ID_A");
    mRegistry.LoadWithFileSystem("two.xml", &mFiles);
    EXPECT_EQ(mRegistry.GetText("ID_A"), first); // handed-out texts stay in place
    EXPECT_STREQ(first, "one");
    EXPECT_STREQ(mRegistry.GetText("ID_B"), "b");
    EXPECT_STREQ(mRegistry.GetText("ID_C"), "c");

    mRegistry.Clear();
    EXPECT_STREQ(mRegistry.GetText("ID_A"), "");
    mRegistry.LoadWithFileSystem("two.xml", &mFiles);
    EXPECT_STREQ(mRegistry.GetText("ID_A"), "two");
}

TEST_F(TextRegistryTest, LoadReadsThroughTheCurrentFileSystem)
{
    ASSERT_NE(CreateFileSystem(1), nullptr);
    std::filesystem::create_directories(TestSupport::TestDir() + "/content");
    TestSupport::WriteFile(TestSupport::TestDir() + "/content/text.xml", kTexts);
    mRegistry.Load("content/text.xml");
    DestroyFileSystem();
    EXPECT_STREQ(mRegistry.GetText("ID_B"), "Bee");
    EXPECT_EQ(TestSupport::ReadFile(TestSupport::TestDir() + "/content/text.xml"), kTexts);
}

} // namespace
