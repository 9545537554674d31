/*
 * Tests the engine's two file-system kinds, the disk-only generic one and the pack-aware tamrel
 * one, through the shared FileSystemNull interface. One parameterised fixture runs each test for
 * both kinds, and a few plain tests cover the writable-path query, the generic size, the coding
 * transform and the process-wide current file system with its forwarders. The fixture installs a
 * pack reader holding one record and turns the coding flag on before it builds the file system.
 * TearDown undoes both in reverse order. Saves are checked to write a ".tmp" replacement that only
 * Close puts in place, and failures are checked through GetLastWriteError, GetLastOpenError, the
 * log and the assertion handler.
 */
#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "tests/support/assert_catcher.hpp"
#include "tests/support/locked_path.hpp"
#include "tests/support/pak_builder.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

using EngineQ::FileSystemGeneric;
using EngineQ::FileSystemHandle;
using EngineQ::FileSystemNull;
using EngineQ::FileSystemTamrel;
using TestSupport::AssertCatcher;
using TestSupport::FileExists;
using TestSupport::PakBuilder;
using TestSupport::ReadFile;
using TestSupport::TestDir;
using TestSupport::WriteFile;

namespace
{

// Chooses which concrete class Make builds; INSTANTIATE_TEST_SUITE_P runs every fixture test once
// per value.
enum class Kind
{
    Generic,
    Tamrel
};

// Returns the base pointer so tests reach each kind only through the shared interface; any value
// other than Generic builds the pack-aware kind.
std::unique_ptr<FileSystemNull> Make(Kind kind)
{
    if (kind == Kind::Generic)
        return std::make_unique<FileSystemGeneric>();
    return std::make_unique<FileSystemTamrel>();
}

// Gives the suffix gtest appends to each instantiated test name, e.g.
// "Kinds/FileSystemTest.GetSizeAndPosition/tamrel".
const char* Name(Kind kind)
{
    return kind == Kind::Generic ? "generic" : "tamrel";
}

// Names in folder that end in ".tmp": replacements still lying about.
std::vector<std::string> TemporaryFiles(const std::string& folder)
{
    std::vector<std::string> found;
    // directory_iterator lists only the folder itself, not subfolders, and throws
    // std::filesystem::filesystem_error if the folder is missing, so callers pass folders their
    // test created.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        // A name must be longer than the suffix, so a bare ".tmp" is not counted; for
        // "slot.xml.tmp" (12 characters) the compare starts at offset 8.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(name);
    }
    return found;
}

// Reads from the current position in one call sized by GetSize; a failed size (-1) is clamped to 0
// and gives an empty string.
std::string ReadAll(FileSystemNull& fs, FileSystemHandle* handle)
{
    std::string data(static_cast<std::size_t>(std::max(fs.GetSize(handle), 0)), '\0');
    // Shrinks the buffer to what Read returned, so a short read leaves no trailing zero bytes; for
    // the pack record GetSize gives 6 and Read 6, giving "PACKED".
    data.resize(static_cast<std::size_t>(std::max(fs.Read(handle, data.data(), static_cast<int>(data.size())), 0)));
    return data;
}

// A published pack reader with a pack that holds "content\x.txt"; the coding flag set so that disk bytes
// are what the tests write. Every file-system test runs for both list-keeping kinds.
class FileSystemTest : public testing::TestWithParam<Kind>
{
protected:
    // The previous reader is saved before the fixture's is installed so TearDown can put it back;
    // the pack is written and opened before the file system is made, so the record is there from
    // the first Open.
    void SetUp() override
    {
        mPrevious = GetPakInterface();
        SetPakInterface(&mReader);
        SetCodingFlag(true);
        PakBuilder().Add("content\\x.txt", "PACKED").WriteTo("main.pak");
        // ASSERT in SetUp stops the test, and TearDown still runs and restores the previous
        // reader.
        ASSERT_TRUE(mReader.OpenPack("main.pak"));
        mFs = Make(GetParam());
    }

    // The file system is destroyed first, while the fixture's reader and the coding flag are still
    // in place, since its destructor can still log dropped saves.
    void TearDown() override
    {
        mFs.reset();
        SetCodingFlag(false);
        SetPakInterface(mPrevious);
    }

    // Owned by the fixture and installed as the current pack reader for the whole test.
    PakInterface mReader;
    PakInterface* mPrevious = nullptr;
    // Tests may reset and rebuild this; TearDown resets it whatever it holds.
    std::unique_ptr<FileSystemNull> mFs;
};

} // namespace

// The name generator turns each Kind into "generic" or "tamrel" for the test names.
INSTANTIATE_TEST_SUITE_P(Kinds, FileSystemTest, testing::Values(Kind::Generic, Kind::Tamrel),
                         [](const testing::TestParamInfo<Kind>& param) { return std::string(Name(param.param)); });

TEST_P(FileSystemTest, OpenModesFollowTheWritableFlag)
{
    // Each row says what one Open under a given writable flag and mode must do to a ten-byte file.
    const struct
    {
        const char* what;
        bool writable;
        bool forWriting;
        bool exists;
        bool opens;
        const char* read;  // what the handle reads first
        const char* after; // the file after writing "ab" and closing
    } cases[] = {
        {"read-only", false, false, true, true, "0123456789", "0123456789"},
        {"read-only asked for writing", false, true, true, true, "0123456789", "0123456789"},
        {"read-only missing", false, true, false, false, "", ""},
        {"create or truncate", true, true, true, true, "", "ab"},
        {"create missing", true, true, false, true, "", "ab"},
        {"edit in place", true, false, true, true, "0123456789", "ab23456789"},
        {"edit missing", true, false, false, false, "", ""},
    };
    // Example row "edit in place": writable and opened for reading, the handle reads all ten
    // bytes, seeks to 0, overwrites the first two and Close leaves "ab23456789"; "create or
    // truncate" reads nothing because the file starts empty.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The file is rewritten for every row so each starts from the same ten bytes, and removed
        // only for the rows that need it missing.
        TestSupport::WriteFile("data/f.txt", "0123456789");
        if (!c.exists)
            std::remove("data/f.txt");
        mFs->SetWritable(c.writable);
        FileSystemHandle* handle = mFs->Open("data\\f.txt", c.forWriting);
        ASSERT_EQ(handle != nullptr, c.opens);
        if (!handle)
            continue;
        char buffer[16] = {};
        // Reading at most 15 bytes into a zeroed 16-byte buffer keeps a terminator for
        // EXPECT_STREQ.
        EXPECT_EQ(mFs->Read(handle, buffer, 15), static_cast<int>(std::strlen(c.read)));
        EXPECT_STREQ(buffer, c.read);
        EXPECT_EQ(mFs->Seek(handle, 0), 0);
        // A handle opened while not writable takes no bytes, even when asked for writing.
        EXPECT_EQ(mFs->Write(handle, "ab", 2), c.writable ? 2 : 0);
        EXPECT_TRUE(mFs->Close(handle));
        EXPECT_EQ(ReadFile("data/f.txt"), c.after);
        // Every row, including plain reads, must leave no replacement behind after Close.
        EXPECT_EQ(TemporaryFiles("data"), std::vector<std::string>{});
    }
}

// An editor opens what it saves while the file system is writable: a file it can't write (in a read-only
// folder, read-only itself) must still read, and only the write fails.
TEST_P(FileSystemTest, AFileThatCantBeWrittenStillReadsWhileWritable)
{
    WriteFile("data/f.txt", "0123456789");
    mFs->SetWritable(true);
    {
        // Both locks last only to the end of this block, so the later checks read the file with
        // its permissions restored.
        const TestSupport::LockedPath lockedFile("data/f.txt");
        const TestSupport::LockedPath lockedFolder("data");
        // Held() is false when locking did not stop writes for this user, and the test is skipped
        // rather than failed.
        if (!lockedFile.Held() || !lockedFolder.Held())
            GTEST_SKIP() << "this user writes into read-only files";
        FileSystemHandle* handle = mFs->Open("data\\f.txt", false);
        ASSERT_NE(handle, nullptr);
        char buffer[16] = {};
        EXPECT_EQ(mFs->Read(handle, buffer, 15), 10);
        EXPECT_STREQ(buffer, "0123456789");
        EXPECT_EQ(mFs->Seek(handle, 0), 0);
        EXPECT_EQ(mFs->Write(handle, "ab", 2), 0);
        EXPECT_TRUE(mFs->Close(handle));
        EXPECT_EQ(mFs->Open("data\\f.txt", true), nullptr) << "no replacement in a read-only folder";
    }
    // The failed write and the refused replacement both left the bytes as they were.
    EXPECT_EQ(ReadFile("data/f.txt"), "0123456789");
    EXPECT_EQ(TemporaryFiles("data"), std::vector<std::string>{});
}

TEST_P(FileSystemTest, PackRecordForReadingDiskFileForWriting)
{
    // The disk copy differs from the pack record under the same name, so the test can see which
    // one an Open read.
    WriteFile("content/x.txt", "on disk");
    FileSystemHandle* handle = mFs->Open("content\\x.txt", false);
    ASSERT_NE(handle, nullptr);
    // Read-only, the pack-aware kind prefers the pack record; the generic kind sees only the disk.
    EXPECT_EQ(ReadAll(*mFs, handle), GetParam() == Kind::Tamrel ? "PACKED" : "on disk");
    mFs->Close(handle);

    mFs->SetWritable(true);
    // Once writable, both kinds read the disk copy, so an editor sees what it saved rather than
    // the packed original.
    handle = mFs->Open("content\\x.txt", false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(ReadAll(*mFs, handle), "on disk");
    mFs->Close(handle);

    handle = mFs->Open("content\\x.txt", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "new", 3), 3);
    EXPECT_TRUE(mFs->Close(handle));
    EXPECT_EQ(ReadFile("content/x.txt"), "new");
}

TEST_P(FileSystemTest, GetSizeAndPosition)
{
    WriteFile("data/size.bin", "0123456789");
    // One name exists only on disk and the other only in the pack, since no content folder is
    // written here.
    for (const char* name : {"data\\size.bin", "content\\x.txt"})
    {
        SCOPED_TRACE(name);
        FileSystemHandle* handle = mFs->Open(name, false);
        if (GetParam() == Kind::Generic && std::string(name) == "content\\x.txt")
        {
            EXPECT_EQ(handle, nullptr); // only the pack-aware kind sees records
            continue;
        }
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(mFs->Seek(handle, 4), 0);
        // 6 is the length of "PACKED" and 10 that of the disk file.
        const int expected = std::string(name) == "content\\x.txt" ? 6 : 10;
        EXPECT_EQ(mFs->GetSize(handle), expected);
        // The pack-aware kind finds the size by seeking and leaves the position at the start.
        EXPECT_EQ(mFs->Tell(handle), GetParam() == Kind::Tamrel ? 0 : 4);
        mFs->Close(handle);
    }
}

TEST_P(FileSystemTest, TwoHandlesOnOneNameAreIndependent)
{
    WriteFile("data/twice.txt", "abcdef");
    // Both handles come from the same name, and the file system must give out two separate
    // handles.
    FileSystemHandle* first = mFs->Open("data/twice.txt", false);
    FileSystemHandle* second = mFs->Open("data/twice.txt", false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    char buffer[4] = {};
    EXPECT_EQ(mFs->Read(first, buffer, 3), 3);
    EXPECT_TRUE(mFs->Close(first));
    // Reading and closing the first handle leaves the second at offset 0 with all its data.
    EXPECT_EQ(mFs->Tell(second), 0);
    EXPECT_EQ(ReadAll(*mFs, second), "abcdef");
    EXPECT_TRUE(mFs->Close(second));
}

// Two saves of one name at once: each writes its own replacement, both succeed, and the last Close wins.
TEST_P(FileSystemTest, TwoHandlesWritingOneNameKeepTheirOwnData)
{
    // Both closing orders are run, so the test does not depend on which handle was opened first.
    for (const bool firstClosesFirst : {true, false})
    {
        SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
        WriteFile("saves/slot.xml", "old");
        mFs->SetWritable(true);
        FileSystemHandle* first = mFs->Open("saves/slot.xml", true);
        FileSystemHandle* second = mFs->Open("saves/slot.xml", true);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(mFs->Write(first, "first save", 10), 10);
        EXPECT_EQ(mFs->Write(second, "second", 6), 6);
        // Written bytes sit in each handle's replacement, so the target still holds "old" until a
        // Close.
        EXPECT_EQ(ReadFile("saves/slot.xml"), "old");

        FileSystemHandle* early = firstClosesFirst ? first : second;
        FileSystemHandle* late = firstClosesFirst ? second : first;
        EXPECT_TRUE(mFs->Close(early));
        EXPECT_EQ(ReadFile("saves/slot.xml"), firstClosesFirst ? "first save" : "second");
        EXPECT_TRUE(mFs->Close(late));
        // The later Close replaces the target again, so the name holds whatever its handle wrote.
        EXPECT_EQ(ReadFile("saves/slot.xml"), firstClosesFirst ? "second" : "first save");
        EXPECT_EQ(TemporaryFiles("saves"), std::vector<std::string>{});
    }
}

// Calls that break the handle contract: each reaches the assertion handler once and gets a safe answer.
TEST_P(FileSystemTest, HandleMisuseIsAssertedAndAnsweredSafely)
{
    WriteFile("data/f.txt", "abc");
    // A second file system of the same kind supplies a handle that this one never gave out.
    const std::unique_ptr<FileSystemNull> other = Make(GetParam());
    FileSystemHandle* foreign = other->Open("data/f.txt", false);
    ASSERT_NE(foreign, nullptr);
    FileSystemHandle* open = mFs->Open("data/f.txt", false);
    ASSERT_NE(open, nullptr);
    // Opened and closed last, so no later record can take its address.
    FileSystemHandle* closed = mFs->Open("data/f.txt", false);
    ASSERT_TRUE(mFs->Close(closed));

    // Each case pairs a misuse with the check that its return value was the harmless one.
    const struct
    {
        const char* what;
        std::function<bool()> answeredSafely;
    } cases[] = {
        {"close twice", [&] { return !mFs->Close(closed); }},
        {"close another file system's handle", [&] { return !mFs->Close(foreign); }},
        {"read into null", [&] { return mFs->Read(open, nullptr, 3) == 0; }},
        {"write from null", [&] { return mFs->Write(open, nullptr, 3) == 0; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh catcher per case means exactly one assertion must come from that case alone.
        AssertCatcher catcher;
        EXPECT_TRUE(c.answeredSafely());
        EXPECT_EQ(catcher.Failures().size(), 1u);
    }
    // After all the misuse, the open handle still reads the whole file from its start.
    EXPECT_EQ(ReadAll(*mFs, open), "abc");
    EXPECT_TRUE(mFs->Close(open));
    // The foreign handle is still valid for its own file system.
    EXPECT_TRUE(other->Close(foreign));
}

TEST_P(FileSystemTest, NullHandleTouchesNothing)
{
    char buffer[4] = {};
    EXPECT_FALSE(mFs->Close(nullptr));
    // A file system answers -1 for a null handle's size, while the FileGetSize forwarder with no
    // current file system answers 0.
    EXPECT_EQ(mFs->GetSize(nullptr), -1);
    EXPECT_EQ(mFs->Tell(nullptr), 0);
    EXPECT_EQ(mFs->Seek(nullptr, 3), 0);
    EXPECT_EQ(mFs->Read(nullptr, buffer, 4), 0);
    EXPECT_EQ(mFs->Write(nullptr, "abcd", 4), 0);
}

TEST_P(FileSystemTest, UnfinishedSaveLeavesTheOriginal)
{
    const std::string folder = TestDir() + "/logs";
    // The log is created so the destructor's message can be read back from log_0.txt in that
    // folder.
    CreateLog(folder, 1, false, 0, false);
    WriteFile("user.xml", "old");
    mFs->SetWritable(true);
    FileSystemHandle* handle = mFs->Open("user.xml", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "new content", 11), 11);
    ASSERT_NE(mFs->Open("user.xml", false), nullptr); // a reader left open is closed quietly
    // As after a crash here: the target is untouched until Close.
    EXPECT_EQ(ReadFile("user.xml"), "old");
    // A file system destroyed with the save still open drops it, and says so.
    mFs.reset();
    // The log is destroyed before its file is read, and after the file system that wrote to it.
    DestroyLog();
    EXPECT_EQ(ReadFile("user.xml"), "old");
    EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
    const std::string log = ReadFile(folder + "/log_0.txt");
    const std::string expected = std::string(GetParam() == Kind::Generic ? "FileSystemGeneric::~FileSystemGeneric"
                                                                         : "FileSystemTamrel::~FileSystemTamrel") +
                                 " Unsaved file dropped (never closed): user.xml";
    EXPECT_NE(log.find("ERROR: " + expected), std::string::npos) << log;
    // Searching past the first match shows the drop is reported once: the reader left open brings
    // no such message.
    EXPECT_EQ(log.find("Unsaved file dropped", log.find(expected) + expected.size()), std::string::npos) << log;

    // A new file system of the same kind saves the same name with nothing from the dropped save in
    // the way.
    mFs = Make(GetParam());
    mFs->SetWritable(true);
    handle = mFs->Open("user.xml", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "new content", 11), 11);
    EXPECT_TRUE(mFs->Close(handle));
    EXPECT_EQ(ReadFile("user.xml"), "new content");
    EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
}

// The test hook between the flushed replacement and its rename: a save stopped there is a save that never
// happened, and the next one goes through again.
TEST_P(FileSystemTest, ASaveStoppedBeforeTheRenameKeepsTheTarget)
{
    WriteFile("level.xml", "old");
    mFs->SetWritable(true);
    std::vector<std::string> asked;
    // The hook records each name it is asked about and, through the comma operator, always returns
    // false, which stops the save before the rename.
    SetReplacementCheck([&asked](const std::string& name) { return asked.push_back(name), false; });
    FileSystemHandle* handle = mFs->Open("level.xml", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "new", 3), 3);
    // Close reports failure when the hook stops the save, and removes the flushed replacement.
    EXPECT_FALSE(mFs->Close(handle));
    // Clearing the hook before the retry lets the second save reach the rename.
    SetReplacementCheck(nullptr);
    // The hook was asked once, with the name as it was opened.
    EXPECT_EQ(asked, std::vector<std::string>{"level.xml"});
    EXPECT_EQ(ReadFile("level.xml"), "old");
    EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});

    handle = mFs->Open("level.xml", true);
    mFs->Write(handle, "new", 3);
    EXPECT_TRUE(mFs->Close(handle));
    EXPECT_EQ(ReadFile("level.xml"), "new");
}

TEST_P(FileSystemTest, FailedReplacementKeepsTheTargetAndReportsIt)
{
    // A folder is never replaced by a file: the save is refused before anything is written.
    WriteFile("saves/keep.txt", "kept");
    mFs->SetWritable(true);
    // Opening an existing folder for writing fails at Open, before any replacement is created.
    EXPECT_EQ(mFs->Open("saves", true), nullptr);
    EXPECT_EQ(mFs->GetLastWriteError(), "it is a folder, not a file");
    EXPECT_EQ(ReadFile("saves/keep.txt"), "kept");
    EXPECT_EQ(TemporaryFiles("."), std::vector<std::string>{});
}

// A save to a name that is a link to a file elsewhere (a dotfiles set-up) replaces that file in its own folder
// and keeps the link; a link to nothing (a disk not mounted) is never saved through, nor replaced.
TEST_P(FileSystemTest, ASaveGoesThroughALinkAndKeepsIt)
{
    WriteFile("dotfiles/user.xml", "old");
    std::filesystem::create_directory("save");
    // The link target is absolute, so the link resolves from any working directory.
    std::filesystem::create_symlink(TestDir() + "/dotfiles/user.xml", "save/user.xml");
    mFs->SetWritable(true);
    FileSystemHandle* handle = mFs->Open("save/user.xml", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "new", 3), 3);
    EXPECT_TRUE(mFs->Close(handle));
    EXPECT_TRUE(std::filesystem::is_symlink("save/user.xml"));
    EXPECT_EQ(ReadFile("dotfiles/user.xml"), "new");
    // No replacement is left in either folder, neither beside the link nor beside the file it
    // names.
    EXPECT_EQ(TemporaryFiles("save"), std::vector<std::string>{});
    EXPECT_EQ(TemporaryFiles("dotfiles"), std::vector<std::string>{});

    // This link names a file under a folder that does not exist.
    std::filesystem::create_symlink(TestDir() + "/media/disk/user.xml", "save/away.xml");
    EXPECT_EQ(mFs->Open("save/away.xml", true), nullptr);
    EXPECT_EQ(mFs->GetLastWriteError(), "it is a link to '" + TestDir() + "/media/disk/user.xml', which is not there");
    EXPECT_TRUE(std::filesystem::is_symlink("save/away.xml"));
    // Refusing the dangling link creates none of the folders on the link's path.
    EXPECT_FALSE(std::filesystem::exists(TestDir() + "/media"));
}

// A save that fails says why in the system's words, in the log and to whoever saved, until one goes through.
TEST_P(FileSystemTest, AFailedSaveGivesTheSystemsReason)
{
    const std::string folder = TestDir() + "/logs";
    CreateLog(folder, 1, false, 0, false);
    mFs->SetWritable(true);
    EXPECT_EQ(mFs->Open("gone/user.xml", true), nullptr);
    // The text is the system's own message for a missing folder on the path.
    EXPECT_EQ(mFs->GetLastWriteError(), "No such file or directory");

    WriteFile("saves/keep.txt", "kept");
    EXPECT_EQ(mFs->Open("saves", true), nullptr);
    EXPECT_EQ(mFs->GetLastWriteError(), "it is a folder, not a file");

    FileSystemHandle* handle = mFs->Open("fine.txt", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(mFs->Write(handle, "data", 4), 4);
    EXPECT_TRUE(mFs->Close(handle));
    // A Close that succeeds clears the last write error.
    EXPECT_EQ(mFs->GetLastWriteError(), "");
    DestroyLog();
    const std::string log = ReadFile(folder + "/log_0.txt");
    // Log lines for failed opens for writing end in "::Open: " followed by the same reason given
    // to the caller.
    EXPECT_NE(log.find("::Open: No such file or directory"), std::string::npos) << log;
    EXPECT_NE(log.find("::Open: it is a folder, not a file"), std::string::npos) << log;
}

TEST_P(FileSystemTest, ReplacementKeepsTheNameOnDisk)
{
    // Windows-made names differ in case from the disk; the save replaces the file that is there.
    WriteFile("Profiles/User.xml", "old");
    mFs->SetWritable(true);
    // Both the separators and the case differ from the names on disk; the save must land on
    // "Profiles/User.xml".
    FileSystemHandle* handle = mFs->Open("profiles\\user.XML", true);
    ASSERT_NE(handle, nullptr);
    mFs->Write(handle, "new", 3);
    EXPECT_TRUE(mFs->Close(handle));
    EXPECT_EQ(ReadFile("Profiles/User.xml"), "new");
    // A lowercase "profiles" folder must not be created next to the existing one.
    EXPECT_FALSE(FileExists("profiles"));
}

TEST_P(FileSystemTest, FailedOpenIsLogged)
{
    const std::string folder = TestDir() + "/logs";
    CreateLog(folder, 1, false, 0, false);
    EXPECT_EQ(mFs->Open("no\\such.file", false), nullptr);
    DestroyLog();
    const std::string expected = std::string("Can't open file 'no\\such.file' in ") +
                                 (GetParam() == Kind::Generic ? "FileSystemGeneric::Open" : "FileSystemTamrel::Open");
    const std::string log = ReadFile(folder + "/log_0.txt");
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    // A failed read open is logged at warning level.
    EXPECT_NE(log.find("WARNING"), std::string::npos) << log;
}

// A named pipe, a socket or a folder under a name opens as nothing, at once, whether the file system is writable
// or not, and the file system says what stands there: such an entry is there, unlike a missing file. A record of
// the pack under the name is read all the same by the pack-aware kind, and an open that succeeds forgets the
// reason.
TEST_P(FileSystemTest, WhatIsNotAFileIsRefusedWithItsReason)
{
    const std::string folder = TestDir() + "/logs";
    CreateLog(folder, 1, false, 0, false);
    // The content folder is made so that content/x.txt can be planted in each pass.
    std::filesystem::create_directory("content");
    WriteFile("plain.txt", "plain");
    for (const TestSupport::NotAFile kind : TestSupport::kNotAFileKinds)
    {
        const std::string reason = std::string("it is ") + TestSupport::NotAFileName(kind) + ", not a file";
        SCOPED_TRACE(reason);
        // Each kind gets its own name from its enum value; the log check below expects "planted_0"
        // to be the named pipe.
        const std::string name = "planted_" + std::to_string(static_cast<int>(kind));
        ASSERT_TRUE(TestSupport::PlantNotAFile(name, kind));
        for (const bool writable : {false, true})
        {
            mFs->SetWritable(writable);
            // The refusal is checked both read-only and writable, since the two flags take
            // different open paths.
            EXPECT_EQ(mFs->Open(name, false), nullptr);
            EXPECT_EQ(mFs->GetLastOpenError(), reason);
            FileSystemHandle* plain = mFs->Open("plain.txt", false);
            ASSERT_NE(plain, nullptr);
            EXPECT_EQ(mFs->GetLastOpenError(), "");
            mFs->Close(plain);
        }
        // A missing name fails too, but clears the reason, telling "nothing there" apart from
        // "something that is not a file".
        EXPECT_EQ(mFs->Open("no_such.file", false), nullptr);
        EXPECT_EQ(mFs->GetLastOpenError(), "") << "a missing file is no such entry";

        // The pack's record under a planted loose name.
        std::filesystem::remove_all("content/x.txt");
        ASSERT_TRUE(TestSupport::PlantNotAFile("content/x.txt", kind));
        mFs->SetWritable(false);
        FileSystemHandle* packed = mFs->Open("content\\x.txt", false);
        // The pack-aware kind reads the record despite the planted entry; the generic kind refuses
        // it with the same reason as above.
        if (GetParam() == Kind::Tamrel)
        {
            ASSERT_NE(packed, nullptr);
            EXPECT_EQ(ReadAll(*mFs, packed), "PACKED");
            mFs->Close(packed);
        }
        else
        {
            EXPECT_EQ(packed, nullptr);
            EXPECT_EQ(mFs->GetLastOpenError(), reason);
        }
        // Neither the refused opens nor the writable passes removed or changed the planted
        // entries.
        EXPECT_TRUE(TestSupport::IsPlanted(name, kind));
        EXPECT_TRUE(TestSupport::IsPlanted("content/x.txt", kind));
    }
    DestroyLog();
    const std::string log = ReadFile(folder + "/log_0.txt");
    EXPECT_NE(log.find("Can't open file 'planted_0' in " +
                       std::string(GetParam() == Kind::Generic ? "FileSystemGeneric" : "FileSystemTamrel") +
                       "::Open: it is a named pipe, not a file"),
              std::string::npos)
        << log;
}

// What the editor's save messages ask after a failed write: may this file or folder be written at all.
TEST(PathCanBeWritten, FollowsPermissionsLocksAndContentNames)
{
    WriteFile("data/f.txt", "x");
    WriteFile("locked/g.txt", "x");
    EXPECT_TRUE(PathCanBeWritten("data/f.txt"));
    // A content name with backslashes and other case resolves to the existing file.
    EXPECT_TRUE(PathCanBeWritten("Data\\F.TXT")) << "a content name in another case";
    EXPECT_TRUE(PathCanBeWritten("data"));
    // A name that does not exist cannot be written.
    EXPECT_FALSE(PathCanBeWritten("data/missing.txt"));
    const TestSupport::LockedPath file("locked/g.txt");
    const TestSupport::LockedPath folder("locked");
    if (!file.Held() || !folder.Held())
        GTEST_SKIP() << "this user writes into read-only folders";
    EXPECT_FALSE(PathCanBeWritten("locked/g.txt"));
    EXPECT_FALSE(PathCanBeWritten("locked"));
}

TEST(FileSystemGenericSize, IsTheSizeOnDiskUnderTheName)
{
    WriteFile("data/grow.txt", "abc");
    FileSystemGeneric fs;
    // The name differs in case and separator from the disk file, yet resolves to it.
    FileSystemHandle* handle = fs.Open("DATA\\Grow.TXT", false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(fs.GetSize(handle), 3);
    std::ofstream("data/grow.txt", std::ios::app) << "defg";
    // The size is looked up on disk at each call, not fixed at Open: 3 bytes plus the appended
    // "defg" make 7.
    EXPECT_EQ(fs.GetSize(handle), 7);
    std::remove("data/grow.txt");
    // Once the file is gone, the size answers -1 even though the handle is still open.
    EXPECT_EQ(fs.GetSize(handle), -1);
    fs.Close(handle);
}

TEST(FileSystemTamrelCoding, WritesAndReadsThroughTheCodingTransform)
{
    PakInterface* previous = GetPakInterface();
    PakInterface reader;
    SetPakInterface(&reader);
    // Unlike the fixture, the flag is cleared here, so bytes pass through the coding transform on
    // the way to and from disk.
    SetCodingFlag(false);
    FileSystemTamrel fs;
    fs.SetWritable(true);
    FileSystemHandle* handle = fs.Open("coded.bin", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(fs.Write(handle, "AB", 2), 2);
    EXPECT_TRUE(fs.Close(handle));
    // On disk each byte is CodingTransformInverse of what was written, so "AB" is not stored as
    // written.
    EXPECT_EQ(ReadFile("coded.bin"), std::string({static_cast<char>(CodingTransformInverse('A')),
                                                  static_cast<char>(CodingTransformInverse('B'))}));
    handle = fs.Open("coded.bin", false);
    ASSERT_NE(handle, nullptr);
    // Reading applies the transform back and gives the original "AB".
    EXPECT_EQ(ReadAll(fs, handle), "AB");
    fs.Close(handle);
    SetPakInterface(previous);
}

TEST(FileSystemCurrent, CreateKindsAndForwarders)
{
    // The test expects to start with no current file system.
    ASSERT_EQ(GetFileSystem(), nullptr);
    char buffer[8] = {};
    // Without a current file system every forwarder answers with nothing.
    EXPECT_EQ(FileOpen("x", false), nullptr);
    EXPECT_FALSE(FileClose(nullptr));
    // With no current file system, the size forwarder answers 0, not the -1 a file system gives.
    EXPECT_EQ(FileGetSize(nullptr), 0);
    EXPECT_EQ(FileTell(nullptr), 0);
    EXPECT_EQ(FileSeek(nullptr, 1), 0);
    EXPECT_EQ(FileRead(nullptr, buffer, 8), 0);
    EXPECT_EQ(FileWrite(nullptr, buffer, 8), 0);
    // Called with no current file system; the null kind made below still reports not writable.
    FileSystemSetWritable(true);
    // Kind numbers outside 0 to 2 give nullptr and leave the current file system as it was.
    EXPECT_EQ(CreateFileSystem(3), nullptr);
    EXPECT_EQ(CreateFileSystem(-1), nullptr);
    EXPECT_EQ(GetFileSystem(), nullptr);

    // Kind 0 builds the null file system, which becomes current and opens nothing.
    EngineQ::FileSystemNull* null = CreateFileSystem(0);
    ASSERT_NE(null, nullptr);
    EXPECT_EQ(GetFileSystem(), null);
    EXPECT_EQ(FileOpen("x", false), nullptr);
    EXPECT_EQ(CreateFileSystem(7), nullptr);
    EXPECT_EQ(GetFileSystem(), null);

    // Kind 1 builds the generic kind and makes it current in place of the null one.
    EngineQ::FileSystemNull* generic = CreateFileSystem(1);
    EXPECT_NE(dynamic_cast<FileSystemGeneric*>(generic), nullptr);
    EXPECT_EQ(GetFileSystem(), generic);
    EXPECT_FALSE(null->IsWritable()); // the replaced one is still alive

    // The reader's calling order.
    WriteFile("data/whole.txt", "whole file");
    FileSystemHandle* handle = FileOpen("data\\whole.txt", false);
    ASSERT_NE(handle, nullptr);
    // Size first, then one read of that many bytes: 10 for "whole file".
    std::string data(static_cast<std::size_t>(FileGetSize(handle)), '\0');
    EXPECT_EQ(FileRead(handle, data.data(), static_cast<int>(data.size())), 10);
    EXPECT_EQ(data, "whole file");
    EXPECT_TRUE(FileClose(handle));

    FileSystemSetWritable(true);
    handle = FileOpen("data\\whole.txt", true);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(FileWrite(handle, "saved", 5), 5);
    // After writing five bytes the position is 5; seeking back to 1 does not shorten the saved
    // file.
    EXPECT_EQ(FileTell(handle), 5);
    EXPECT_EQ(FileSeek(handle, 1), 0);
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(ReadFile("data/whole.txt"), "saved");

    // Kind 2 builds the pack-aware kind; DestroyFileSystem then leaves no current file system.
    EXPECT_NE(dynamic_cast<FileSystemTamrel*>(CreateFileSystem(2)), nullptr);
    DestroyFileSystem();
    EXPECT_EQ(GetFileSystem(), nullptr);
    // A second DestroyFileSystem is called with no current file system.
    DestroyFileSystem();
}
