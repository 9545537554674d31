#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Platform::SettingsStore;

TEST(SettingsStore, FileLivesUnderConfigHomeAndNeverEscapesIt)
{
    const std::string home = Platform::ConfigHome();
    EXPECT_EQ(Platform::SettingsFilePath("Kest\\Pebbly\\"), home + "/Kest/Pebbly/settings.reg");
    EXPECT_EQ(Platform::SettingsFilePath("..\\..\\etc\\.\\x"), home + "/etc/x/settings.reg");
    EXPECT_EQ(Platform::SettingsFilePath(""), "");
    EXPECT_EQ(Platform::SettingsFilePath("\\..\\"), "");
}

TEST(SettingsStore, ValuesSurviveARestartWithTheirTypes)
{
    const std::uint8_t blob[] = {0, 1, 0xff, '"', '\n'};
    const std::string awkward = std::string("quote \" back \\ new\nline ") + '\0' + "\x01 end \xc3\xa9";
    {
        SettingsStore store("Kest\\Pebbly");
        EXPECT_TRUE(store.WriteDword("", "MusicVolume", 85));
        EXPECT_TRUE(store.WriteDword("", "Big", 0xfedcba98u));
        EXPECT_TRUE(store.WriteString("Test3D", "RuntimeError", awkward));
        EXPECT_TRUE(store.WriteValue("", "Blob", Platform::kSettingBinary, blob, sizeof(blob)));
        EXPECT_TRUE(store.WriteValue("", "Empty", Platform::kSettingBinary, nullptr, 0));
        EXPECT_TRUE(store.WriteValue("A\\B", "Odd=Name]", 7, blob, 2));
    }
    SettingsStore store("Kest\\Pebbly");
    std::uint32_t number = 0;
    EXPECT_TRUE(store.ReadDword("", "musicvolume", number)); // names ignore case
    EXPECT_EQ(number, 85u);
    EXPECT_TRUE(store.ReadDword("", "Big", number));
    EXPECT_EQ(number, 0xfedcba98u);
    std::string text;
    EXPECT_TRUE(store.ReadString("test3d", "RuntimeError", text));
    EXPECT_EQ(text, awkward);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    ASSERT_TRUE(store.ReadValue("", "Blob", type, data));
    EXPECT_EQ(type, Platform::kSettingBinary);
    EXPECT_EQ(data, std::vector<std::uint8_t>(blob, blob + sizeof(blob)));
    ASSERT_TRUE(store.ReadValue("", "Empty", type, data));
    EXPECT_TRUE(data.empty());
    ASSERT_TRUE(store.ReadValue("A\\B", "Odd=Name]", type, data));
    EXPECT_EQ(type, 7u);
    EXPECT_EQ(data.size(), 2u);
    // A typed read of another type fails.
    EXPECT_FALSE(store.ReadDword("Test3D", "RuntimeError", number));
    EXPECT_FALSE(store.ReadString("", "MusicVolume", text));
}

TEST(SettingsStore, FileIsPrivateAndRewrittenOnlyOnChange)
{
    SettingsStore store("Kest\\Pebbly");
    EXPECT_FALSE(fs::exists(store.FilePath())); // nothing written yet
    ASSERT_TRUE(store.WriteString("Test3D", "RuntimeError", "DrawTriangles failed"));
    const int afterFirst = store.PersistCount();
    EXPECT_GE(afterFirst, 1);
    const auto perms = fs::status(store.FilePath()).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(store.WriteString("Test3D", "RuntimeError", "DrawTriangles failed"));
    EXPECT_EQ(store.PersistCount(), afterFirst);
    ASSERT_TRUE(store.WriteString("Test3D", "RuntimeError", "other"));
    EXPECT_EQ(store.PersistCount(), afterFirst + 1);
    // A new type with the same bytes is a change.
    ASSERT_TRUE(store.WriteValue("Test3D", "RuntimeError", Platform::kSettingBinary, "other", 5));
    EXPECT_EQ(store.PersistCount(), afterFirst + 2);
    // No temporary file is left beside the store.
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(store.FilePath()).parent_path()))
    {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

// A temporary left behind by a crash, world-readable, is never reused: the save starts a fresh private file,
// so the store stays private. A planted link is never followed.
TEST(SettingsStore, StaleTemporaryIsNotReused)
{
    SettingsStore store("Kest\\Stale");
    const fs::path target = store.FilePath();
    fs::create_directories(target.parent_path());
    const fs::path temp = target.string() + ".tmp";
    TestSupport::WriteFile(temp.string(), "stale bytes");
    fs::permissions(temp, fs::perms::all);
    ASSERT_TRUE(store.WriteString("Key", "Value", "first"));
    const auto perms = fs::status(target).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));

    const fs::path elsewhere = TestSupport::TestDir() + "/elsewhere.txt";
    TestSupport::WriteFile(elsewhere.string(), "keep");
    fs::create_symlink(elsewhere, temp);
    EXPECT_FALSE(store.WriteString("Key", "Value", "second"));
    EXPECT_EQ(TestSupport::ReadFile(elsewhere.string()), "keep");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
}

TEST(SettingsStore, KeysAreCreatedListedAndDeletedLikeRegistryKeys)
{
    SettingsStore store("App");
    std::vector<std::string> names;
    EXPECT_FALSE(store.KeyExists(""));
    EXPECT_FALSE(store.ListKeys("", names));
    ASSERT_TRUE(store.WriteDword("Saves\\Slot1", "Level", 3));
    ASSERT_TRUE(store.WriteDword("Saves\\slot2", "Level", 4));
    ASSERT_TRUE(store.CreateKey("Test3D"));
    EXPECT_TRUE(store.KeyExists("saves"));
    ASSERT_TRUE(store.ListKeys("", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Saves", "Test3D"}));
    ASSERT_TRUE(store.ListKeys("Saves", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Slot1", "slot2"}));
    EXPECT_FALSE(store.ListKeys("Missing", names));
    EXPECT_TRUE(names.empty());

    EXPECT_FALSE(store.DeleteKey("Saves")); // still has sub-keys
    EXPECT_TRUE(store.DeleteKey("Saves\\Slot1"));
    EXPECT_FALSE(store.DeleteKey("Saves\\Slot1"));
    EXPECT_FALSE(store.DeleteKey(""));
    EXPECT_TRUE(store.DeleteValue("Saves\\slot2", "LEVEL"));
    EXPECT_FALSE(store.DeleteValue("Saves\\slot2", "Level"));

    SettingsStore reloaded("App");
    ASSERT_TRUE(reloaded.ListKeys("Saves", names));
    EXPECT_EQ(names, (std::vector<std::string>{"slot2"}));
    EXPECT_TRUE(reloaded.KeyExists("Test3D"));
}

TEST(SettingsStore, EmptyKeyFailsEveryOperation)
{
    SettingsStore store("");
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    std::vector<std::string> names;
    EXPECT_FALSE(store.IsUsable());
    EXPECT_FALSE(store.WriteDword("", "A", 1));
    EXPECT_FALSE(store.ReadValue("", "A", type, data));
    EXPECT_FALSE(store.CreateKey("X"));
    EXPECT_FALSE(store.DeleteKey("X"));
    EXPECT_FALSE(store.DeleteValue("", "A"));
    EXPECT_FALSE(store.ListKeys("", names));
}

TEST(SettingsStore, WriteFailureIsReportedAndLeavesTheStoreAsItWas)
{
    SettingsStore store("Locked");
    ASSERT_TRUE(store.WriteDword("", "A", 1));
    // A folder in the file's place makes every rewrite fail, even for root.
    fs::remove(store.FilePath());
    fs::create_directories(fs::path(store.FilePath()) / "blocker");
    EXPECT_FALSE(store.WriteDword("", "A", 2));
    EXPECT_FALSE(store.WriteDword("", "B", 2));
    EXPECT_FALSE(store.DeleteValue("", "A"));
    std::uint32_t value = 0;
    EXPECT_TRUE(store.ReadDword("", "A", value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(store.ReadDword("", "B", value));
    EXPECT_FALSE(store.CreateKey("New"));
    EXPECT_FALSE(store.KeyExists("New"));
}

TEST(SettingsStore, DamagedLinesAreSkipped)
{
    const std::string path = TestSupport::TestDir() + "/damaged.reg";
    TestSupport::WriteFile(path, "\"Orphan\"=dword:1\n"
                                 "[\"\"]\n"
                                 "\"Good\"=dword:0000000a\r\n"
                                 "\"TooLong\"=dword:123456789\n"
                                 "\"BadHex\"=hex:0g\n"
                                 "\"Trailing\"=hex:01,\n"
                                 "\"Open=sz:\"x\n"
                                 "\"Unterminated\"=sz:\"abc\n"
                                 "\"BadEscape\"=sz:\"\\q\"\n"
                                 "[\"Sub\"\n"
                                 "\"InBrokenKey\"=dword:1\n"
                                 "[\"Sub\"]\n"
                                 "\"Text\"=sz:\"a\\x41\"\n");
    auto store = SettingsStore::FromFile(path);
    std::uint32_t value = 0;
    EXPECT_TRUE(store->ReadDword("", "Good", value));
    EXPECT_EQ(value, 10u);
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    for (const char* name : {"Orphan", "TooLong", "BadHex", "Trailing", "Open", "Unterminated", "BadEscape"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store->ReadValue("", name, type, data));
    }
    EXPECT_FALSE(store->ReadValue("Sub", "InBrokenKey", type, data));
    std::string text;
    EXPECT_TRUE(store->ReadString("Sub", "Text", text));
    EXPECT_EQ(text, "aA");
}

TEST(SettingsStore, SplitsValueNamesAtTheLastBackslash)
{
    std::string key;
    std::string name;
    Platform::SplitSettingName("Test3D\\RuntimeError", key, name);
    EXPECT_EQ(key, "Test3D");
    EXPECT_EQ(name, "RuntimeError");
    Platform::SplitSettingName("A\\B\\C", key, name);
    EXPECT_EQ(key, "A\\B");
    EXPECT_EQ(name, "C");
    Platform::SplitSettingName("Plain", key, name);
    EXPECT_EQ(key, "");
    EXPECT_EQ(name, "Plain");
}

TEST(SettingsStore, SharedStoreIsOnePerFile)
{
    Platform::SettingsStore::ForgetShared();
    auto a = SettingsStore::Shared("Kest\\Pebbly");
    auto b = SettingsStore::Shared("Kest/Pebbly\\");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(SettingsStore::Shared(""));
    ASSERT_TRUE(a->WriteDword("", "X", 5));
    Platform::SettingsStore::ForgetShared();
    std::uint32_t value = 0;
    EXPECT_TRUE(SettingsStore::Shared("Kest\\Pebbly")->ReadDword("", "X", value));
    EXPECT_EQ(value, 5u);
    Platform::SettingsStore::ForgetShared();
}
