/*
 * Tests how PropertyTables answers lookups from built-in texts, call-site defaults, values set in
 * code and values loaded from XML properties files, and how it reports failed loads. Without a
 * host the tables report through platform message boxes, which the fixture captures in gBoxes
 * through RecordBox. With a FakeHost, the file bytes come from the host's ReadBufferFromFile, the
 * host's CheckPropertiesSignature vets them, and failures go to its ReportFatalError instead.
 * LoadPropertiesFile takes the path, whether a missing file is an error, and whether the signature
 * is checked.
 */
#include "engine/buffer.hpp"
#include "engine/pak_interface.hpp"
#include "framework/app/properties.hpp"
#include "platform/ui.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Kest::Buffer;
using Kest::PropertyTables;
using Kest::StringTableText;
namespace Text = Kest::FrameworkText;

namespace
{

// One captured message box: its text, its caption and the type flags passed with it.
struct ShownBox
{
    std::string text;
    std::string caption;
    unsigned type;
};
// Every box shown since the last SetUp, in order; tests check its size to prove a failure was
// reported exactly once or not at all.
std::vector<ShownBox> gBoxes;

// Stands in for the platform message box by recording the call and answering as if OK had been
// pressed, so nothing waits for a user.
int RecordBox(const std::string& text, const std::string& caption, unsigned type)
{
    gBoxes.push_back({text, caption, type});
    return Platform::kIdOk;
}

// Catches the message boxes that tables without a host show. Files are written plain and read with the
// coding flag set, so the wrappers pass their bytes unchanged.
class PropertyTablesTest : public testing::Test
{
protected:
    // Clears earlier boxes and installs the recorder before any tables exist, and saves the coding
    // flag so TearDown can restore the value it found for later tests.
    void SetUp() override
    {
        gBoxes.clear();
        Platform::SetMessageBoxHandler(&RecordBox);
        mSavedCodingFlag = GetCodingFlag();
        SetCodingFlag(true);
    }
    // Undoes SetUp in reverse order; passing nullptr gives message boxes back to the platform.
    void TearDown() override
    {
        SetCodingFlag(mSavedCodingFlag);
        Platform::SetMessageBoxHandler(nullptr);
    }

private:
    bool mSavedCodingFlag = false;
};

// Plain files: the tests that read them set the coding flag, so the wrappers pass bytes unchanged.
void WriteContentFile(const std::string& name, const std::string& bytes)
{
    TestSupport::WriteFile(name, bytes);
}

// An application stand-in: serves file contents from memory and records fatal errors.
class FakeHost : public Kest::PropertiesHost
{
public:
    // Logs each requested path and counts the reads that asked to keep the data out of the demo.
    // It then either fails like a missing file or hands back contents byte for byte, so
    // checkedBytes can be compared with contents.size().
    bool ReadBufferFromFile(const std::string& path, Buffer& buffer, bool keepOutOfDemo) override
    {
        reads.push_back(path);
        readsKeptOutOfDemo += keepOutOfDemo ? 1 : 0;
        if (!hasFile)
            return false;
        buffer.SetData(reinterpret_cast<const std::uint8_t*>(contents.data()), static_cast<int>(contents.size()));
        return true;
    }
    void ReportFatalError(const std::string& text) override { errors.push_back(text); }
    // Records what the tables submitted for checking and answers with signatureOk, so a test can
    // make the check fail on demand.
    bool CheckPropertiesSignature(const Buffer& buffer, const std::string& path) override
    {
        checked.push_back(path);
        checkedBytes = buffer.GetDataLen();
        return signatureOk;
    }

    // When false, ReadBufferFromFile fails as if the file did not exist.
    bool hasFile = true;
    std::string contents;
    bool signatureOk = true;
    std::vector<std::string> reads;
    int readsKeptOutOfDemo = 0;
    std::vector<std::string> errors;
    std::vector<std::string> checked;
    int checkedBytes = 0;
};

// The built-in table holds only the dialog-button and update-check texts listed first; the error
// texts live at the call sites as key and default pairs.
TEST_F(PropertyTablesTest, BuiltInTextsAreExact)
{
    const PropertyTables tables;
    const StringTableText stored[] = {
        {"DIALOG_BUTTON_OK", "OK"},
        {"DIALOG_BUTTON_CANCEL", "CANCEL"},
        {"UPDATE_CHECK_TITLE", "Update Check"},
        {"UPDATE_CHECK_BODY", "Checking if there are any updates available for this product ..."},
        {"UP_TO_DATE_TITLE", "Up to Date"},
        {"UP_TO_DATE_BODY", "There are no updates available for this product at this time."},
        {"NEW_VERSION_TITLE", "New Version"},
        {"NEW_VERSION_BODY",
         "There is an update available for this product.  Would you like to visit the web site to download it?"},
    };
    for (const StringTableText& t : stored)
    {
        SCOPED_TRACE(t.key);
        EXPECT_EQ(tables.GetString(t.key), t.text);
    }

    // The call-site defaults are not in the table: a lookup without default finds nothing.
    const std::pair<StringTableText, const char*> defaults[] = {
        {Text::kFatalError, "FATAL ERROR"},
        {Text::kYouNeedDirectX, "No display available"},
        {Text::kFailedInitDirectDraw, "Failed to initialize DirectDraw: "},
        {Text::kPleaseSetColorDepth, "Please set your desktop color depth to 16 bit."},
        {Text::kHardwareAccelConfirmation, "Hardware Acceleration Confirmation"},
        {Text::kHardwareAccelSwitchedOn,
         "Hardware Acceleration was switched on during this session.\r\nIf this resulted in slower performance, "
         "it should be switched off.\r\nWould you like to keep Hardware Acceleration switched on?"},
        {Text::kHardwareAccelNotWorking,
         "Hardware Acceleration may not have been working correctly during this session.\r\nIf you noticed "
         "graphics problems, you may want to turn off Hardware Acceleration.\r\nWould you like to keep Hardware "
         "Acceleration switched on?"},
        {Text::kInvalidCommandLineParam, "Invalid command line parameter: "},
        {Text::kUnableOpenProperties, "Unable to open properties file "},
        {Text::kPropertiesSigFailed, "Signature check failed on "},
    };
    for (const auto& [entry, text] : defaults)
    {
        SCOPED_TRACE(entry.key);
        // GetString with a whole entry falls back to the entry's own text when the key is absent,
        // while the bare key returns an empty string.
        EXPECT_EQ(tables.GetString(entry), text);
        EXPECT_EQ(tables.GetString(entry.key), "");
    }
    // The missing-display text names what is missing here and sends nobody to a download page.
    const std::string noDisplay = Text::kAppRequiresDirectX.text;
    EXPECT_EQ(std::string(Text::kAppRequiresDirectX.key), "APP_REQUIRES_DIRECTX");
    EXPECT_NE(noDisplay.find("a display and an OpenGL driver"), std::string::npos);
    EXPECT_EQ(noDisplay.find("DirectX"), std::string::npos);
    EXPECT_EQ(noDisplay.find("http"), std::string::npos);
}

// Each getter returns its default only while the key is absent. Once a value is set, even 0, false
// or 0.0 wins over a non-zero default, as the second half checks.
TEST_F(PropertyTablesTest, GettersFallBackToDefaults)
{
    PropertyTables tables;
    EXPECT_EQ(tables.GetString("FATAL_ERROR", "FATAL ERROR"), "FATAL ERROR");
    EXPECT_EQ(tables.GetInteger("missing"), 0);
    EXPECT_EQ(tables.GetInteger("missing", 7), 7);
    EXPECT_FALSE(tables.GetBoolean("missing"));
    EXPECT_TRUE(tables.GetBoolean("missing", true));
    EXPECT_EQ(tables.GetDouble("missing"), 0.0);
    EXPECT_EQ(tables.GetDouble("missing", 1.5), 1.5);
    EXPECT_TRUE(tables.GetStringVector("missing").empty());

    tables.SetPropertyString("FATAL_ERROR", L"ERREUR FATALE \u00E9");
    tables.SetPropertyInt("n", 0);
    tables.SetPropertyBool("b", false);
    tables.SetPropertyDouble("d", 0.0);
    // The wide string comes back narrowed: the single character U+00E9 turns into the one byte
    // 0xE9.
    EXPECT_EQ(tables.GetString("FATAL_ERROR", "FATAL ERROR"), "ERREUR FATALE \xE9");
    EXPECT_EQ(tables.GetInteger("n", 7), 0);
    EXPECT_FALSE(tables.GetBoolean("b", true));
    EXPECT_EQ(tables.GetDouble("d", 1.5), 0.0);
}

// Scalar setters overwrite an existing key, but a string list inserted under a taken key is
// ignored, so "l" keeps {"a", "b"} and "c" is dropped.
TEST_F(PropertyTablesTest, SettingTwiceKeepsSecondButListsKeepFirst)
{
    PropertyTables tables;
    tables.SetPropertyString("s", L"one");
    tables.SetPropertyString("s", L"two");
    tables.SetPropertyBool("b", true);
    tables.SetPropertyBool("b", false);
    tables.SetPropertyInt("i", 1);
    tables.SetPropertyInt("i", 2);
    tables.SetPropertyDouble("d", 1.0);
    tables.SetPropertyDouble("d", 2.0);
    tables.InsertPropertyStringVector("l", {"a", "b"});
    tables.InsertPropertyStringVector("l", {"c"});
    EXPECT_EQ(tables.GetString("s"), "two");
    EXPECT_FALSE(tables.GetBoolean("b", true));
    EXPECT_EQ(tables.GetInteger("i"), 2);
    EXPECT_EQ(tables.GetDouble("d"), 2.0);
    EXPECT_EQ(tables.GetStringVector("l"), (std::vector<std::string>{"a", "b"}));
}

// Values in the file replace built-in and default texts. The entry written as "registrykey" does
// not answer kRegistryKey, so that lookup falls back to "Pebbly". Integers accept hex, so 0x10
// reads as 16.
TEST_F(PropertyTablesTest, FileReplacesTextsAndKeysKeepCase)
{
    WriteContentFile("p.xml", "<Properties>\n"
                              "  <String id=\"FATAL_ERROR\">Erreur fatale</String>\n"
                              "  <String id=\"registrykey\">Lower Case</String>\n"
                              "  <String id=\"DIALOG_BUTTON_OK\">D'accord</String>\n"
                              "  <StringArray id=\"L\"><String>x</String></StringArray>\n"
                              "  <Integer id=\"I\">0x10</Integer>\n"
                              "</Properties>\n");
    PropertyTables tables;
    // Required and unsigned; a successful load shows no box.
    ASSERT_TRUE(tables.LoadPropertiesFile("p.xml", true, false));
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_EQ(tables.GetString(Text::kFatalError), "Erreur fatale");
    EXPECT_EQ(tables.GetString("DIALOG_BUTTON_OK"), "D'accord");
    EXPECT_EQ(tables.GetString(Text::kRegistryKey, "Pebbly"), "Pebbly");
    EXPECT_EQ(tables.GetStringVector("L"), std::vector<std::string>{"x"});
    EXPECT_EQ(tables.GetInteger("I"), 16);
}

// A missing optional file counts as success. The same file, when required, fails with one box: the
// fixed prefix plus the path as given, captioned with the FATAL ERROR default and typed OK with an
// error icon.
TEST_F(PropertyTablesTest, MissingFileIsFineUnlessRequired)
{
    PropertyTables tables;
    EXPECT_TRUE(tables.LoadPropertiesFile("none.xml", false, false));
    EXPECT_TRUE(gBoxes.empty());

    EXPECT_FALSE(tables.LoadPropertiesFile("none.xml", true, false));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "Unable to open properties file none.xml");
    EXPECT_EQ(gBoxes[0].caption, "FATAL ERROR");
    EXPECT_EQ(gBoxes[0].type, unsigned(Platform::kMbOk | Platform::kMbIconError));
}

// LoadDefaultProperties treats properties\default.xml as required, so with no file it fails with a
// box naming that backslash path. Once the file is written through the forward-slash path, the
// same call succeeds and the Boolean text "on" reads as true.
TEST_F(PropertyTablesTest, DefaultPropertiesFile)
{
    PropertyTables tables;
    EXPECT_FALSE(tables.LoadDefaultProperties());
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "Unable to open properties file properties\\default.xml");

    std::filesystem::create_directories("properties");
    WriteContentFile("properties/default.xml", "<Properties><Boolean id=\"B\">on</Boolean></Properties>");
    EXPECT_TRUE(tables.LoadDefaultProperties());
    EXPECT_TRUE(tables.GetBoolean("B"));
}

TEST_F(PropertyTablesTest, SignatureCheckFailsWithoutOverride)
{
    WriteContentFile("p.xml", "<Properties><Integer id=\"I\">5</Integer></Properties>");
    PropertyTables tables;
    EXPECT_FALSE(tables.LoadPropertiesFile("p.xml", false, true));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "Signature check failed on 'p.xml'");
    EXPECT_EQ(tables.GetInteger("I", -1), -1);
}

TEST_F(PropertyTablesTest, ParseErrorShowsParserMessageAndKeepsEarlierValues)
{
    WriteContentFile("p.xml", "<Properties>\n<Integer id=\"A\">5</Integer>\n<Boolean id=\"B\">perhaps</Boolean>\n"
                              "<Integer id=\"C\">6</Integer>\n</Properties>");
    PropertyTables tables;
    tables.SetPropertyString("FATAL_ERROR", L"Oops");
    EXPECT_FALSE(tables.LoadPropertiesFile("p.xml", false, false));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "Invalid Boolean Value: 'PERHAPS' on Line 3");
    EXPECT_EQ(gBoxes[0].caption, "Oops"); // the caption comes from the string table too
    EXPECT_EQ(tables.GetInteger("A"), 5);
    EXPECT_EQ(tables.GetInteger("C", -1), -1);
}

// With a host, the read, the signature check and the error reports all go through it. The check
// receives the whole buffer the host returned, and both later failures land in host.errors in call
// order, with the texts a box would carry.
TEST_F(PropertyTablesTest, HostReadsChecksAndReports)
{
    FakeHost host;
    PropertyTables tables(&host);
    host.contents = "<Properties><String id=\"S\">from host</String></Properties>";
    EXPECT_TRUE(tables.LoadPropertiesFile("x\\p.xml", true, true));
    EXPECT_EQ(host.reads, std::vector<std::string>{"x\\p.xml"});
    EXPECT_EQ(host.readsKeptOutOfDemo, 0); // the contents go through the demo stream
    EXPECT_EQ(host.checked, std::vector<std::string>{"x\\p.xml"});
    EXPECT_EQ(host.checkedBytes, static_cast<int>(host.contents.size()));
    EXPECT_EQ(tables.GetString("S"), "from host");

    // q.xml still exists, so only the signature makes it fail; r.xml then fails for lack of a
    // file, even though no signature is checked.
    host.signatureOk = false;
    EXPECT_FALSE(tables.LoadPropertiesFile("q.xml", true, true));
    host.hasFile = false;
    EXPECT_FALSE(tables.LoadPropertiesFile("r.xml", true, false));
    EXPECT_EQ(host.errors,
              (std::vector<std::string>{"Signature check failed on 'q.xml'", "Unable to open properties file r.xml"}));
    EXPECT_TRUE(gBoxes.empty()); // the host shows its own boxes
}

TEST_F(PropertyTablesTest, HugeFileIsNotLoaded)
{
    // Far beyond any properties file: refused as unreadable rather than read into memory whole.
    {
        std::FILE* f = std::fopen("big.xml", "wb");
        ASSERT_NE(f, nullptr);
        // Seeking 20 MiB from the start and writing one byte gives a file of 20971521 bytes
        // without writing the bytes in between.
        std::fseek(f, 20L * 1024 * 1024, SEEK_SET);
        std::fputc(0, f);
        std::fclose(f);
    }
    PropertyTables tables;
    // The oversize file gets the same message as a missing one.
    EXPECT_FALSE(tables.LoadPropertiesFile("big.xml", true, false));
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, "Unable to open properties file big.xml");
}

} // namespace
