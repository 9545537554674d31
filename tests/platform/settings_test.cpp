/*
 * These tests check SettingsStore, a registry-like store that keeps typed values under
 * backslash-separated keys and saves them to a settings.reg text file under ConfigHome. A key path
 * maps to a file path, and each write that changes something rewrites that file. Reads come from
 * what the store holds, so a failed save leaves earlier values in place. Failures show up in three
 * ways: a false return, a ReadFault reason, and a Notice that TakeNotice hands out once. Shared
 * gives one store per resolved file until ForgetShared clears that cache.
 */
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Platform::SettingsStore;

TEST(SettingsStore, FileLivesUnderConfigHomeAndNeverEscapesIt)
{
    const std::string home = Platform::ConfigHome();
    // Backslashes become folder separators, the trailing separator is dropped, and settings.reg is
    // appended.
    EXPECT_EQ(Platform::SettingsFilePath("Kest\\Pebbly\\"), home + "/Kest/Pebbly/settings.reg");
    // The ".." and "." parts are dropped rather than applied, so this key still lands at
    // home/etc/x and never climbs above ConfigHome.
    EXPECT_EQ(Platform::SettingsFilePath("..\\..\\etc\\.\\x"), home + "/etc/x/settings.reg");
    // An empty key, or one made only of separators and "..", yields an empty path instead of
    // ConfigHome itself.
    EXPECT_EQ(Platform::SettingsFilePath(""), "");
    EXPECT_EQ(Platform::SettingsFilePath("\\..\\"), "");
}

TEST(SettingsStore, ValuesSurviveARestartWithTheirTypes)
{
    // These bytes and this string hold a quote, a backslash, a newline, an embedded NUL, a control
    // byte and bytes above 0x7f, which a text file must escape to give them back exactly.
    const std::uint8_t blob[] = {0, 1, 0xff, '"', '\n'};
    const std::string awkward = std::string("quote \" back \\ new\nline ") + '\0' + "\x01 end \xc3\xa9";
    {
        SettingsStore store("Kest\\Pebbly");
        EXPECT_TRUE(store.WriteDword("", "MusicVolume", 85));
        // The top bit is set, so this checks that a full 32-bit dword survives the round trip.
        EXPECT_TRUE(store.WriteDword("", "Big", 0xfedcba98u));
        EXPECT_TRUE(store.WriteString("Test3D", "RuntimeError", awkward));
        EXPECT_TRUE(store.WriteValue("", "Blob", Platform::kSettingBinary, blob, sizeof(blob)));
        // A zero-length binary value with a null pointer is accepted and reads back as empty data.
        EXPECT_TRUE(store.WriteValue("", "Empty", Platform::kSettingBinary, nullptr, 0));
        // Type 7 is none of the named kinds and is kept as given. The name holds '=' and ']',
        // characters the file format uses as delimiters.
        EXPECT_TRUE(store.WriteValue("A\\B", "Odd=Name]", 7, blob, 2));
    }
    SettingsStore store("Kest\\Pebbly");
    std::uint32_t number = 0;
    EXPECT_TRUE(store.ReadDword("", "musicvolume", number)); // names ignore case
    EXPECT_EQ(number, 85u);
    EXPECT_TRUE(store.ReadDword("", "Big", number));
    EXPECT_EQ(number, 0xfedcba98u);
    std::string text;
    // Key names ignore case as well: "test3d" finds "Test3D".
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
    // PersistCount counts rewrites of the file; this only requires at least one for the first
    // write.
    const int afterFirst = store.PersistCount();
    EXPECT_GE(afterFirst, 1);
    const auto perms = fs::status(store.FilePath()).permissions();
    // Neither group nor others may have any permission bit on the file.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // Writing the same string a thousand times must not rewrite the file at all.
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
    // Only settings.reg itself remains in its folder.
    EXPECT_EQ(entries, 1);
}

// A temporary left behind by a crash, world-readable, is never reused: the save starts a fresh private file,
// so the store stays private. A planted link is never followed.
TEST(SettingsStore, StaleTemporaryIsNotReused)
{
    SettingsStore store("Kest\\Stale");
    const fs::path target = store.FilePath();
    fs::create_directories(target.parent_path());
    // The stale file sits at the store's path with ".tmp" appended.
    const fs::path temp = target.string() + ".tmp";
    TestSupport::WriteFile(temp.string(), "stale bytes");
    // perms::all makes the stale file world-readable, so a save that reused it would leave the
    // store readable by others.
    fs::permissions(temp, fs::perms::all);
    ASSERT_TRUE(store.WriteString("Key", "Value", "first"));
    const auto perms = fs::status(target).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    // symlink_status is used so that a leftover entry counts here even if it were a dangling link.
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
    // A fresh store has not even its root key until something is written.
    EXPECT_FALSE(store.KeyExists(""));
    EXPECT_FALSE(store.ListKeys("", names));
    // Writing a value creates every key on its path, here "Saves" and then "Saves\\Slot1".
    ASSERT_TRUE(store.WriteDword("Saves\\Slot1", "Level", 3));
    ASSERT_TRUE(store.WriteDword("Saves\\slot2", "Level", 4));
    ASSERT_TRUE(store.CreateKey("Test3D"));
    EXPECT_TRUE(store.KeyExists("saves"));
    ASSERT_TRUE(store.ListKeys("", names));
    // ListKeys returns only direct sub-keys, spelled as they were created.
    EXPECT_EQ(names, (std::vector<std::string>{"Saves", "Test3D"}));
    ASSERT_TRUE(store.ListKeys("Saves", names));
    EXPECT_EQ(names, (std::vector<std::string>{"Slot1", "slot2"}));
    // On failure the output list is cleared, not left with the previous result.
    EXPECT_FALSE(store.ListKeys("Missing", names));
    EXPECT_TRUE(names.empty());

    EXPECT_FALSE(store.DeleteKey("Saves")); // still has sub-keys
    EXPECT_TRUE(store.DeleteKey("Saves\\Slot1"));
    EXPECT_FALSE(store.DeleteKey("Saves\\Slot1"));
    // The root key "" can't be deleted.
    EXPECT_FALSE(store.DeleteKey(""));
    // Value names ignore case too, so "LEVEL" removes "Level", and the second delete fails because
    // nothing is left.
    EXPECT_TRUE(store.DeleteValue("Saves\\slot2", "LEVEL"));
    EXPECT_FALSE(store.DeleteValue("Saves\\slot2", "Level"));

    // A second store on the same key reads the file, showing that deletes and CreateKey were
    // saved.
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
    // A store made with an empty key is unusable, and every operation below fails on it.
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
    // The folder in the file's place is given an entry, so it is not empty.
    fs::create_directories(fs::path(store.FilePath()) / "blocker");
    EXPECT_FALSE(store.WriteDword("", "A", 2));
    EXPECT_FALSE(store.WriteDword("", "B", 2));
    EXPECT_FALSE(store.DeleteValue("", "A"));
    std::uint32_t value = 0;
    // The failed writes left the store as it was: A is still 1, B was never added, and the key
    // "New" does not exist.
    EXPECT_TRUE(store.ReadDword("", "A", value));
    EXPECT_EQ(value, 1u);
    EXPECT_FALSE(store.ReadDword("", "B", value));
    EXPECT_FALSE(store.CreateKey("New"));
    EXPECT_FALSE(store.KeyExists("New"));
}

TEST(SettingsStore, DamagedLinesAreSkipped)
{
    const std::string path = TestSupport::TestDir() + "/damaged.reg";
    // Damaged lines are mixed with good ones. A value before any key header, a dword longer than
    // eight hex digits, a bad hex digit, a trailing comma, an open quote and an unknown escape are
    // each dropped. The "\r\n" ending is accepted.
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
    // The "\\x41" escape yields the byte 'A', as the expected "aA" shows.
    EXPECT_EQ(text, "aA");
}

TEST(SettingsStore, SplitsValueNamesAtTheLastBackslash)
{
    std::string key;
    std::string name;
    // The split is at the last backslash, so "A\\B\\C" keeps "A\\B" as its key. A name with no
    // backslash gets an empty key.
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
    // Clearing the cache first means a store left from another test is not handed back.
    Platform::SettingsStore::ForgetShared();
    auto a = SettingsStore::Shared("Kest\\Pebbly");
    // Another spelling of the same key resolves to the same file, and therefore to the very same
    // object.
    auto b = SettingsStore::Shared("Kest/Pebbly\\");
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_FALSE(SettingsStore::Shared(""));
    ASSERT_TRUE(a->WriteDword("", "X", 5));
    // After the cache is cleared, a new store must read X from the file, proving the write reached
    // the disk.
    Platform::SettingsStore::ForgetShared();
    std::uint32_t value = 0;
    EXPECT_TRUE(SettingsStore::Shared("Kest\\Pebbly")->ReadDword("", "X", value));
    EXPECT_EQ(value, 5u);
    // The cache is cleared again so that no store from this test is handed to a later one.
    Platform::SettingsStore::ForgetShared();
}

// settings.reg as a dotfiles set-up, another program or a disk leaves it. A link to a file in another folder is
// read through and written through: the link stays and the file it names gets every change. Whatever else stands
// there and can't be read (no file, a link to a device or into a disk not mounted) is not a missing file to fill
// with defaults: it is never saved over while the store lives, every write says it failed, and the store has
// words for it once.
TEST(SettingsStore, EveryKindOfEntryAtTheFileIsReadAndWrittenOnlyAsAFile)
{
    const std::string dir = TestSupport::TestDir();
    const std::string linked = dir + "/dotfiles/pebbly.reg";
    TestSupport::WriteFile(linked, "[\"\"]\n\"Volume\"=dword:00000007\n");
    fs::create_directories(dir + "/elsewhere/folder");

    // Each case plants one kind of entry at the settings path. An empty reason means the store
    // must read and write through the entry, and any other reason is the exact text ReadFault must
    // give.
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::string reason; // empty: the store reads and writes through it
    } cases[] = {
        {"a link to a file in another folder", [&](const std::string& p) { fs::create_symlink(linked, p); }, ""},
        {"a named pipe",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::named_pipe)); },
         "it is a named pipe, not a file"},
        {"a socket",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::socket)); },
         "it is a socket, not a file"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "it is a device, not a file"},
        {"a link into a disk not mounted",
         [&](const std::string& p) { fs::create_symlink(dir + "/media/disk/pebbly.reg", p); },
         "it is a link to '" + dir + "/media/disk/pebbly.reg', which is not there"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = Platform::SettingsFilePath("Kest\\Kinds");
        // remove_all clears whatever the previous case left at the path, even a folder.
        fs::remove_all(file);
        fs::create_directories(file.parent_path());
        c.plant(file.string());
        const auto kind = fs::symlink_status(file).type();
        const std::string link = fs::is_symlink(fs::symlink_status(file)) ? fs::read_symlink(file).string() : "";

        SettingsStore store("Kest\\Kinds");
        std::uint32_t value = 0;
        if (c.reason.empty())
        {
            EXPECT_TRUE(store.ReadDword("", "Volume", value));
            EXPECT_EQ(value, 7u);
            EXPECT_TRUE(store.WriteDword("", "Volume", 9));
            EXPECT_TRUE(store.TakeNotice().text.empty());
            EXPECT_EQ(store.ReadFault(), "");
            EXPECT_EQ(SettingsStore("Kest\\Kinds").ReadDword("", "Volume", value) ? value : 0u, 9u);
            EXPECT_NE(TestSupport::ReadFile(linked).find("dword:00000009"), std::string::npos);
        }
        else
        {
            EXPECT_EQ(store.ReadFault(), c.reason);
            EXPECT_FALSE(store.WriteDword("", "Volume", 9));
            EXPECT_FALSE(store.CreateKey("Test3D"));
            EXPECT_FALSE(store.ReadDword("", "Volume", value));
            // The notice joins the file path with the same reason ReadFault gave. folderUnusable
            // stays false because the folder itself works.
            const SettingsStore::Notice notice = store.TakeNotice();
            EXPECT_EQ(notice.text, "The settings file '" + file.string() + "' can't be read (" + c.reason +
                                       "); it is not saved over, so settings changed now are lost at the quit");
            EXPECT_FALSE(notice.folderUnusable);
            EXPECT_FALSE(store.WriteDword("", "Volume", 10));
            // A later failing write gives an empty notice, since the problem was already reported.
            EXPECT_TRUE(store.TakeNotice().text.empty()) << "said once";
        }
        EXPECT_EQ(fs::symlink_status(file).type(), kind) << "the entry stays what it was";
        if (!link.empty())
        {
            EXPECT_EQ(fs::read_symlink(file).string(), link);
        }
        int entries = 0;
        // Every other entry in the folder is counted, so a leftover temporary would show up here.
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            entries += entry.path() != file ? 1 : 0;
        EXPECT_EQ(entries, 0) << "nothing left beside it";
    }
    // A dangling link's target folders are never created.
    EXPECT_FALSE(fs::exists(dir + "/media")) << "no folder made where a disk is not mounted";
    int beside = 0;
    for (const auto& entry : fs::directory_iterator(dir + "/dotfiles"))
        beside += entry.path() != linked ? 1 : 0;
    EXPECT_EQ(beside, 0);
}

// A file standing where a folder of the store should be: nothing can be kept, which is said once (on the
// program's stderr as well, as the store's user decides), and the file is left as it is.
TEST(SettingsStore, AFileWhereItsFolderShouldBeIsSaidOnceAndLeftAlone)
{
    // A plain file stands at ConfigHome/Kest, where the store needs a folder on its path.
    const std::string blocker = Platform::ConfigHome() + "/Kest";
    fs::create_directories(Platform::ConfigHome());
    TestSupport::WriteFile(blocker, "someone's file");
    SettingsStore store("Kest\\Pebbly");
    EXPECT_FALSE(store.WriteDword("", "A", 1));
    const SettingsStore::Notice notice = store.TakeNotice();
    EXPECT_EQ(notice.text, "Settings can't be kept: '" + blocker +
                               "' stands where their folder should be and is no folder; settings changed now are lost "
                               "at the quit");
    // Unlike the cases above, this notice sets folderUnusable, because nothing can be saved
    // anywhere in that folder.
    EXPECT_TRUE(notice.folderUnusable);
    EXPECT_FALSE(store.WriteDword("", "A", 2));
    EXPECT_TRUE(store.TakeNotice().text.empty());
    EXPECT_EQ(TestSupport::ReadFile(blocker), "someone's file");
}

// A write that fails on a file that was read (a folder planted in its place since) is said once, with why.
TEST(SettingsStore, AFailedWriteIsSaidOnce)
{
    SettingsStore store("Later");
    ASSERT_TRUE(store.WriteDword("", "A", 1));
    fs::remove(store.FilePath());
    fs::create_directory(store.FilePath());
    EXPECT_FALSE(store.WriteDword("", "A", 2));
    EXPECT_FALSE(store.WriteDword("", "A", 3));
    // Two failed writes give a single notice, and it names the cause: a folder now stands at the
    // file's path.
    EXPECT_EQ(store.TakeNotice().text,
              "Can't save the settings file '" + store.FilePath() + "': it is a folder, not a file");
    EXPECT_TRUE(store.TakeNotice().text.empty());
}
