#include "platform/fs.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace fs = std::filesystem;
using TestSupport::ReadFile;
using TestSupport::TestDir;
using TestSupport::WriteFile;

namespace
{

// Every entry a search yields, by name.
std::map<std::string, Platform::FindData> FindAll(const std::string& pattern)
{
    std::map<std::string, Platform::FindData> found;
    Platform::FindData data;
    Platform::FindHandle handle = Platform::FindFirst(pattern, data);
    if (!handle)
        return found;
    do
        found[data.name] = data;
    while (Platform::FindNext(handle, data));
    Platform::FindClose(handle);
    return found;
}

std::set<std::string> Names(const std::map<std::string, Platform::FindData>& entries)
{
    std::set<std::string> names;
    for (const auto& entry : entries)
        names.insert(entry.first);
    return names;
}

TEST(PlatformFs, NativePathTurnsBackslashes)
{
    EXPECT_EQ(Platform::NativePath("content\\images\\x.png"), "content/images/x.png");
    EXPECT_EQ(Platform::NativePath("a/b\\c"), "a/b/c");
    EXPECT_EQ(Platform::NativePath(""), "");
}

TEST(PlatformFs, FindPathNoCaseMatchesEachComponent)
{
    WriteFile("Content/Images/x.PNG", "png");
    EXPECT_EQ(Platform::FindPathNoCase("content\\images\\X.png"), "Content/Images/x.PNG");
    EXPECT_EQ(Platform::FindPathNoCase("Content/Images/x.PNG"), "Content/Images/x.PNG");
    EXPECT_EQ(Platform::FindPathNoCase("CONTENT/images/"), "Content/Images/");
    EXPECT_EQ(Platform::FindPathNoCase("content/./images/../Images/X.png"), "Content/./Images/../Images/x.PNG");
    EXPECT_EQ(Platform::FindPathNoCase(TestDir() + "/CONTENT/IMAGES/X.PNG"), TestDir() + "/Content/Images/x.PNG");
    // Nothing matches: the plain native path comes back for the caller's error message.
    EXPECT_EQ(Platform::FindPathNoCase("content\\sounds\\x.ogg"), "content/sounds/x.ogg");
    EXPECT_EQ(Platform::FindPathNoCase("content\\images\\y.png"), "content/images/y.png");
}

TEST(PlatformFs, OpenFileFallsBackToCaseOnlyForReading)
{
    WriteFile("Levels/Level1.TXT", "level");
    std::FILE* file = Platform::OpenFile("levels\\level1.txt", "rb");
    ASSERT_NE(file, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, file), 5u);
    std::fclose(file);
    EXPECT_EQ(std::string(buffer), "level");

    // A write makes the name it is given (the folder must exist as written).
    file = Platform::OpenFile("Levels\\level1.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("new", file);
    std::fclose(file);
    EXPECT_EQ(ReadFile("Levels/level1.txt"), "new");
    EXPECT_EQ(ReadFile("Levels/Level1.TXT"), "level");

    // The exact name wins over a case-insensitive one.
    file = Platform::OpenFile("Levels/Level1.TXT", "r");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'l');
    std::fclose(file);

    EXPECT_EQ(Platform::OpenFile("levels/missing.txt", "rb"), nullptr);
    EXPECT_EQ(Platform::OpenFile("nofolder\\x.txt", "wb"), nullptr);
}

TEST(PlatformFs, ExistsAndLinks)
{
    WriteFile("dir/file.txt", "12345");
    fs::create_symlink(TestDir() + "/dir/file.txt", "filelink");
    fs::create_symlink(TestDir() + "/nowhere", "dangling");
    fs::create_directory_symlink(TestDir() + "/dir", "dirlink");

    EXPECT_TRUE(Platform::Exists("dir\\file.txt"));
    EXPECT_TRUE(Platform::Exists("filelink"));
    EXPECT_FALSE(Platform::Exists("dangling"));
    EXPECT_TRUE(Platform::IsDirectory("dir"));
    EXPECT_TRUE(Platform::IsDirectory("dirlink"));
    EXPECT_FALSE(Platform::IsDirectory("dir/file.txt"));
    EXPECT_EQ(Platform::FileSize("dir/file.txt"), 5);
    EXPECT_EQ(Platform::FileSize("missing"), -1);

    // Removing a link leaves its target.
    EXPECT_TRUE(Platform::RemoveFile("filelink"));
    EXPECT_TRUE(Platform::RemoveFile("dangling"));
    EXPECT_TRUE(Platform::RemoveFile("dirlink"));
    EXPECT_EQ(ReadFile("dir/file.txt"), "12345");
    EXPECT_FALSE(Platform::RemoveDirectory("dir")); // not empty
    EXPECT_TRUE(Platform::RemoveFile("dir/file.txt"));
    EXPECT_TRUE(Platform::RemoveDirectory("dir"));
}

TEST(PlatformFs, MakeDirectoryModes)
{
    EXPECT_TRUE(Platform::MakeDirectory("private"));
    EXPECT_TRUE(Platform::MakeDirectory("shared", false));
    EXPECT_FALSE(Platform::MakeDirectory("private")); // already there
    EXPECT_FALSE(Platform::MakeDirectory("a/b"));     // one level only
    const auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status("private").permissions() & others, fs::perms::none);
    EXPECT_NE(fs::status("shared").permissions() & fs::perms::others_read, fs::perms::none);
}

TEST(PlatformFs, FindFirstMatchesPatternsWithoutCase)
{
    WriteFile("list/a.png", "aa");
    WriteFile("list/B.PNG", "b");
    WriteFile("list/c.txt", "c");
    WriteFile("list/noext", "n");
    WriteFile("list/base01.dmo", "d");
    WriteFile("list/other.dmo", "d");
    fs::create_directory("list/sub");
    fs::create_directory_symlink(TestDir() + "/list/sub", "list/dirlink");

    EXPECT_EQ(Names(FindAll("list\\*.png")), (std::set<std::string>{"B.PNG", "a.png"}));
    EXPECT_EQ(Names(FindAll("LIST/base*.dmo")), (std::set<std::string>{"base01.dmo"}));
    EXPECT_EQ(Names(FindAll("list/?.txt")), (std::set<std::string>{"c.txt"}));

    // "*.*" is every name, also one without a dot, and "." and ".." as Windows lists them.
    const auto all = FindAll("list/*.*");
    EXPECT_EQ(Names(all), (std::set<std::string>{".", "..", "B.PNG", "a.png", "base01.dmo", "c.txt", "dirlink", "noext",
                                                 "other.dmo", "sub"}));
    EXPECT_EQ(all.at("sub").attributes & Platform::kAttributeDirectory, Platform::kAttributeDirectory);
    EXPECT_EQ(all.at(".").attributes & Platform::kAttributeDirectory, Platform::kAttributeDirectory);
    // A link to a folder is reported as a file, so a walk over this listing never goes through it.
    EXPECT_EQ(all.at("dirlink").attributes & Platform::kAttributeDirectory, 0u);
    EXPECT_EQ(all.at("a.png").attributes & Platform::kAttributeDirectory, 0u);
    EXPECT_EQ(all.at("a.png").sizeLow, 2u);
    EXPECT_EQ(all.at("a.png").sizeHigh, 0u);
    // FILETIME counts 100 ns from 1601; the file was written just now.
    const auto modSeconds = Platform::ModTimeSeconds("list/a.png");
    EXPECT_EQ(all.at("a.png").writeTime / 10000000ULL - 11644473600ULL, static_cast<std::uint64_t>(modSeconds));

    // A pattern without a folder searches the working folder.
    WriteFile("top.cfg", "x");
    EXPECT_EQ(Names(FindAll("*.cfg")), (std::set<std::string>{"top.cfg"}));
}

TEST(PlatformFs, FindFirstFailsCleanly)
{
    fs::create_directory("empty");
    Platform::FindData data;
    EXPECT_EQ(Platform::FindFirst("missing/*.*", data), nullptr);
    EXPECT_EQ(Platform::FindFirst("empty/*.png", data), nullptr);
    EXPECT_FALSE(Platform::FindNext(nullptr, data));
    Platform::FindClose(nullptr);
}

TEST(PlatformFs, MapFileViewsWholeFile)
{
    const std::string bytes("pack\0data\xff", 10);
    WriteFile("Main.pak", bytes);
    Platform::MappedFile view = Platform::MapFile("main.PAK");
    ASSERT_NE(view.data, nullptr);
    ASSERT_EQ(view.size, bytes.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data), view.size), bytes);
    Platform::UnmapFile(view);
    EXPECT_EQ(view.data, nullptr);
    EXPECT_EQ(view.size, 0u);

    WriteFile("empty.pak", "");
    view = Platform::MapFile("empty.pak");
    EXPECT_NE(view.data, nullptr);
    EXPECT_EQ(view.size, 0u);
    Platform::UnmapFile(view);

    fs::create_directory("folder");
    EXPECT_EQ(Platform::MapFile("folder").data, nullptr);
    EXPECT_EQ(Platform::MapFile("missing.pak").data, nullptr);
}

// A named pipe, a socket or a folder under a file's name is refused at once in every mode, where the C library's
// open waits for ever at a pipe that nobody writes to (or reads from); the entry stays as it was, and the reason
// says what stands there. A regular file still opens in each mode as fopen opens it.
TEST(PlatformFs, OnlyARegularFileOpensAndNothingWaitsAtAnythingElse)
{
    const char* const modes[] = {"r", "rb", "r+b", "w", "wb", "w+b", "ab", "a+b", "w+bx"};
    for (const TestSupport::NotAFile kind : TestSupport::kNotAFileKinds)
    {
        const std::string what = TestSupport::NotAFileName(kind);
        SCOPED_TRACE(what);
        const std::string name = "Planted_" + std::to_string(static_cast<int>(kind)) + ".xml";
        ASSERT_TRUE(TestSupport::PlantNotAFile(name, kind));
        for (const char* mode : modes)
        {
            errno = 0;
            EXPECT_EQ(Platform::OpenFile(name, mode), nullptr) << mode;
            if (kind == TestSupport::NotAFile::folder && mode[std::strlen(mode) - 1] != 'x')
            {
                EXPECT_EQ(errno, EISDIR) << mode;
            }
            EXPECT_NE(errno, 0) << mode;
        }
        // Found without case, as every read is.
        EXPECT_EQ(Platform::OpenFile("planted_" + std::to_string(static_cast<int>(kind)) + ".XML", "rb"), nullptr);
        EXPECT_EQ(Platform::MapFile(name).data, nullptr);
        EXPECT_EQ(Platform::UnreadableReason(name), "it is " + what + ", not a file");
        EXPECT_EQ(Platform::UnreadableReason("PLANTED_" + std::to_string(static_cast<int>(kind)) + ".xml"),
                  "it is " + what + ", not a file");
        EXPECT_TRUE(TestSupport::IsPlanted(name, kind)) << "the entry is left as it was";
    }

    // Nothing there is no fault of the file's; a file that opens has none either.
    EXPECT_EQ(Platform::UnreadableReason("missing.xml"), "");
    EXPECT_EQ(Platform::UnreadableReason("no_folder\\missing.xml"), "");
    WriteFile("plain.txt", "old");
    EXPECT_EQ(Platform::UnreadableReason("plain.txt"), "");
    std::FILE* file = Platform::OpenFile("plain.txt", "ab");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fputs("+more", file), 1);
    std::fclose(file);
    EXPECT_EQ(ReadFile("plain.txt"), "old+more");
    file = Platform::OpenFile("plain.txt", "r+b");
    ASSERT_NE(file, nullptr);
    char first[4] = {};
    EXPECT_EQ(std::fread(first, 1, 3, file), 3u);
    EXPECT_STREQ(first, "old");
    std::fclose(file);
    errno = 0;
    EXPECT_EQ(Platform::OpenFile("plain.txt", "w+bx"), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadFile("plain.txt"), "old+more");

    // A file this user may not read says the system's reason (the superuser reads it all the same).
    fs::permissions("plain.txt", fs::perms::none);
    if (std::FILE* anyway = Platform::OpenFile("plain.txt", "rb"))
        std::fclose(anyway);
    else
        EXPECT_EQ(Platform::UnreadableReason("plain.txt"), "Permission denied");
    fs::permissions("plain.txt", fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PlatformFs, WriteFileAtomicReplacesWholeFile)
{
    const std::string first = "first version";
    EXPECT_FALSE(Platform::WriteFileAtomic("save\\user.xml", first.data(), first.size())); // no folder
    fs::create_directory("save");
    ASSERT_TRUE(Platform::WriteFileAtomic("save\\user.xml", first.data(), first.size()));
    EXPECT_EQ(ReadFile("save/user.xml"), first);
    const auto others = fs::perms::group_all | fs::perms::others_all;
    EXPECT_EQ(fs::status("save/user.xml").permissions() & others, fs::perms::none);

    const std::string second = "2";
    ASSERT_TRUE(Platform::WriteFileAtomic("save/user.xml", second.data(), second.size(), false));
    EXPECT_EQ(ReadFile("save/user.xml"), second);
    EXPECT_NE(fs::status("save/user.xml").permissions() & fs::perms::others_read, fs::perms::none);
    EXPECT_FALSE(fs::exists("save/user.xml.tmp"));

    ASSERT_TRUE(Platform::WriteFileAtomic("save/empty.bin", nullptr, 0));
    EXPECT_EQ(Platform::FileSize("save/empty.bin"), 0);
}

TEST(PlatformFs, WriteFileAtomicFailureKeepsOriginal)
{
    const std::string original = "precious";
    WriteFile("user.xml", original);
    const std::string update = "replacement text";

    // The write itself fails: the kernel refuses an unreadable buffer (EFAULT), as it would a full disk.
    EXPECT_FALSE(Platform::WriteFileAtomic("user.xml", nullptr, 64));
    EXPECT_EQ(ReadFile("user.xml"), original);
    EXPECT_FALSE(fs::exists("user.xml.tmp"));

    // The temporary file cannot be created.
    fs::create_directory("user.xml.tmp");
    EXPECT_FALSE(Platform::WriteFileAtomic("user.xml", update.data(), update.size()));
    EXPECT_EQ(ReadFile("user.xml"), original);
    fs::remove("user.xml.tmp");

    // The temporary file is never written through a planted link.
    WriteFile("victim.txt", "victim");
    fs::create_symlink(TestDir() + "/victim.txt", "user.xml.tmp");
    EXPECT_FALSE(Platform::WriteFileAtomic("user.xml", update.data(), update.size()));
    EXPECT_EQ(ReadFile("victim.txt"), "victim");
    EXPECT_EQ(ReadFile("user.xml"), original);
    fs::remove("user.xml.tmp");

    // The final rename fails (a folder stands where the file should go); no temporary file is left.
    WriteFile("target/inside.txt", "x");
    EXPECT_FALSE(Platform::WriteFileAtomic("target", update.data(), update.size()));
    EXPECT_EQ(ReadFile("target/inside.txt"), "x");
    EXPECT_FALSE(fs::exists(fs::symlink_status("target.tmp")));
}

// A file behind links (a dotfiles set-up: the name a link to a file in another folder, perhaps through a relative
// link of its own) is written where it lies: the links stay as they were, the file they name gets the whole new
// text in one step and keeps its own mode, and no temporary is left in either folder.
TEST(PlatformFs, WriteFileAtomicWritesThroughLinksAndKeepsThem)
{
    WriteFile("dotfiles/real/settings.reg", "old");
    fs::permissions("dotfiles/real/settings.reg",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::create_symlink("real/settings.reg", "dotfiles/settings.reg"); // relative, from its own folder
    fs::create_directory("config");
    fs::create_symlink(TestDir() + "/dotfiles/settings.reg", "config/settings.reg");

    std::string target;
    std::string reason;
    ASSERT_TRUE(Platform::FindSaveTarget("config/settings.reg", target, reason)) << reason;
    EXPECT_EQ(target, TestDir() + "/dotfiles/real/settings.reg");

    const std::string text = "new text";
    std::string failure;
    ASSERT_TRUE(Platform::WriteFileAtomic("config\\settings.reg", text.data(), text.size(), true, &failure)) << failure;
    EXPECT_EQ(ReadFile("dotfiles/real/settings.reg"), text);
    EXPECT_TRUE(fs::is_symlink("config/settings.reg"));
    EXPECT_EQ(fs::read_symlink("config/settings.reg"), TestDir() + "/dotfiles/settings.reg");
    EXPECT_EQ(fs::read_symlink("dotfiles/settings.reg"), "real/settings.reg");
    EXPECT_NE(fs::status("dotfiles/real/settings.reg").permissions() & fs::perms::others_read, fs::perms::none)
        << "the linked file keeps its own mode";
    const auto entries = [](const char* folder)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    EXPECT_EQ(entries("config"), std::set<std::string>{"settings.reg"});
    EXPECT_EQ(entries("dotfiles/real"), std::set<std::string>{"settings.reg"});

    // Nothing at the name is a new file, written there.
    ASSERT_TRUE(Platform::FindSaveTarget("config/new.reg", target, reason));
    EXPECT_EQ(target, "config/new.reg");
}

// What a save must not replace, and why in words that follow the name: the entry is left exactly as it was, no
// temporary is left beside it, and a link to nothing (a disk not mounted) is never taken for a missing file.
TEST(PlatformFs, WhatIsNoFileOrALinkToNoFileIsNeverSavedOver)
{
    const std::string dir = TestDir();
    fs::create_directory("kinds");
    fs::create_directories("elsewhere/folder");
    WriteFile("elsewhere/real.txt", "real");
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::string reason;     // FindSaveTarget's and the failed write's
        std::string readReason; // UnreadableReason's
    } cases[] = {
        {"a named pipe",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::named_pipe)); },
         "it is a named pipe, not a file", "it is a named pipe, not a file"},
        {"a socket",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::socket)); },
         "it is a socket, not a file", "it is a socket, not a file"},
        {"a folder", [](const std::string& p) { fs::create_directory(p); }, "it is a folder, not a file",
         "it is a folder, not a file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "it is a link to '/dev/zero', which is a device, not a file", "it is a device, not a file"},
        {"a link to a folder", [dir](const std::string& p) { fs::create_symlink(dir + "/elsewhere/folder", p); },
         "it is a link to '" + dir + "/elsewhere/folder', which is a folder, not a file", "it is a folder, not a file"},
        {"a link into a disk not mounted",
         [dir](const std::string& p) { fs::create_symlink(dir + "/media/disk/settings.reg", p); },
         "it is a link to '" + dir + "/media/disk/settings.reg', which is not there",
         "it is a link to '" + dir + "/media/disk/settings.reg', which is not there"},
        {"a link to a missing file in a folder that is there",
         [dir](const std::string& p) { fs::create_symlink(dir + "/elsewhere/gone.txt", p); },
         "it is a link to '" + dir + "/elsewhere/gone.txt', which is not there",
         "it is a link to '" + dir + "/elsewhere/gone.txt', which is not there"},
        {"a loop of links", [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
         std::strerror(ELOOP), std::strerror(ELOOP)},
    };
    int i = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = "kinds/entry" + std::to_string(i++);
        c.plant(path);
        const auto before = fs::symlink_status(path).type();
        const std::string link = fs::is_symlink(fs::symlink_status(path)) ? fs::read_symlink(path).string() : "";
        std::string target;
        std::string reason;
        EXPECT_FALSE(Platform::FindSaveTarget(path, target, reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(Platform::UnreadableReason(path), c.readReason);
        const std::string text = "must not land";
        std::string failure;
        EXPECT_FALSE(Platform::WriteFileAtomic(path, text.data(), text.size(), true, &failure));
        EXPECT_EQ(failure, c.reason);
        EXPECT_EQ(fs::symlink_status(path).type(), before);
        if (!link.empty())
        {
            EXPECT_EQ(fs::read_symlink(path).string(), link);
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp")));
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status("media")));
    EXPECT_FALSE(fs::exists(fs::symlink_status("elsewhere/gone.txt")));
    EXPECT_EQ(ReadFile("elsewhere/real.txt"), "real");
}

TEST(PlatformFs, SyncAndRename)
{
    std::FILE* file = Platform::OpenFile("a.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("abc", file);
    EXPECT_TRUE(Platform::SyncFile(file));
    std::fclose(file);
    EXPECT_FALSE(Platform::SyncFile(nullptr));

    WriteFile("b.txt", "old");
    EXPECT_TRUE(Platform::RenameFile("a.txt", "b.txt"));
    EXPECT_EQ(ReadFile("b.txt"), "abc");
    EXPECT_FALSE(fs::exists("a.txt"));
    EXPECT_FALSE(Platform::RenameFile("a.txt", "c.txt"));
}

TEST(PlatformFs, CurrentDirectoryAndXdgFolders)
{
    const fs::path here = fs::current_path();
    EXPECT_EQ(Platform::CurrentDirectory(), here.string());
    fs::create_directory("inner");
    ASSERT_TRUE(Platform::ChangeDirectory("inner"));
    EXPECT_EQ(Platform::CurrentDirectory(), (here / "inner").string());
    ASSERT_TRUE(Platform::ChangeDirectory(".."));

    EXPECT_EQ(Platform::DataHome(), TestDir() + "/.xdg/data");
    EXPECT_EQ(Platform::ConfigHome(), TestDir() + "/.xdg/config");
    EXPECT_EQ(Platform::RuntimeDir(), TestDir() + "/.xdg/runtime");
    // A relative XDG value is ignored, as the base-directory rules require.
    ASSERT_TRUE(Platform::SetEnv("XDG_DATA_HOME", "relative/data"));
    EXPECT_EQ(Platform::DataHome(), TestDir() + "/.xdg/home/.local/share");
    ASSERT_TRUE(Platform::SetEnv("XDG_DATA_HOME", TestDir() + "/.xdg/data"));

    EXPECT_FALSE(Platform::ProgramPath().empty());
    EXPECT_GT(Platform::ProcessId(), 0);
}

} // namespace
