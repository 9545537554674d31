/*
 * Exercises the pack reader and the Pak wrapper functions that route file calls through it. The
 * covered areas are path normalisation, lookup of records against loose disk files, rejection of
 * damaged pack files, stdio-like seek, read, line and pushback behaviour on records, the coding
 * transform chosen by the coding flag, wildcard find over records and then disk, and publishing of
 * the process-wide reader. Helper fixtures publish the test's reader and restore the previous one
 * afterwards. Any test that publishes another reader must republish mReader before that reader is
 * destroyed.
 */
#include "engine/log.hpp"
#include "engine/pak_interface.hpp"
#include "engine/pak_wrappers.hpp"
#include "tests/support/assert_catcher.hpp"
#include "tests/support/pak_builder.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using TestSupport::AssertCatcher;
using TestSupport::PakBuilder;
using TestSupport::ReadFile;
using TestSupport::TestDir;
using TestSupport::WriteFile;

namespace
{

// Applies the inverse of the coding transform to each byte, so that a read with the flag clear,
// which applies the forward transform, yields the plain text again; the write test relies on
// writes storing these same bytes.
std::string Coded(const std::string& plain)
{
    std::string out(plain);
    for (char& c : out)
        c = static_cast<char>(CodingTransformInverse(static_cast<std::uint8_t>(c)));
    return out;
}

// Reads what is left of a handle through the reader.
std::string ReadRest(PakInterface& reader, PakFileHandle* file)
{
    std::string out;
    char buffer[64];
    std::size_t n = 0;
    // Loops until FRead returns 0, appending only the n bytes that arrived, so a short final chunk
    // is not padded with stale buffer contents.
    while ((n = reader.FRead(buffer, 1, sizeof buffer, file)) > 0)
        out.append(buffer, n);
    return out;
}

// The test's own reader, published for its lifetime; the coding flag starts set (no coding transform)
// and is cleared again afterwards, as at process start.
class PakTest : public testing::Test
{
protected:
    // mPrevious is saved before publishing so that TearDown can put back whatever reader was
    // published before this test, including null.
    void SetUp() override
    {
        mPrevious = GetPakInterface();
        SetPakInterface(&mReader);
        SetCodingFlag(true);
    }

    void TearDown() override
    {
        SetCodingFlag(false);
        SetPakInterface(mPrevious);
    }

    // Writes the pack to the test folder and opens it.
    bool Open(const PakBuilder& builder, const std::string& name = "test.pak")
    {
        builder.WriteTo(name);
        return mReader.OpenPack(name);
    }

    std::string ReadRecord(const std::string& name)
    {
        PakFileHandle* file = mReader.FOpen(name.c_str(), "rb");
        // Returns the marker string instead of an empty one so that a missing file is told apart
        // from an empty record in expectations.
        if (!file)
            return "<missing>";
        std::string data = ReadRest(mReader, file);
        mReader.FClose(file);
        return data;
    }

    PakInterface mReader;
    PakInterface* mPrevious = nullptr;
};

// A record holding the given bytes, opened through the reader.
class PakRecordTest : public PakTest
{
protected:
    // Opens through mReader and checks that the handle is backed by a record rather than a disk
    // stream; the handle is kept so TearDown closes it even when an assertion ends the test early.
    PakFileHandle* OpenRecord(const std::string& data)
    {
        EXPECT_TRUE(Open(PakBuilder().Add("r.bin", data)));
        mFile = mReader.FOpen("r.bin", "rb");
        EXPECT_NE(mFile, nullptr);
        EXPECT_NE(mFile->record, nullptr);
        return mFile;
    }

    // Closes the record before the base TearDown unpublishes the reader, while the reader that
    // owns the handle is still published.
    void TearDown() override
    {
        if (mFile)
            mReader.FClose(mFile);
        PakTest::TearDown();
    }

    PakFileHandle* mFile = nullptr;
};

} // namespace

TEST(PakPath, NormalizeCases)
{
    const std::string cwd = TestDir();
    std::string cwdUpperBackslash = cwd;
    for (char& c : cwdUpperBackslash)
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct
    {
        std::string path;
        std::string expected;
    } cases[] = {
        {"content\\images\\x.png", "CONTENT\\IMAGES\\X.PNG"},
        {"content/images/../images/X.png", "CONTENT\\IMAGES\\X.PNG"},
        {"CONTENT\\IMAGES\\x.PNG", "CONTENT\\IMAGES\\X.PNG"},
        {"content//images\\\\x.png", "CONTENT\\IMAGES\\X.PNG"},
        {"content/\\/images\\/x.png", "CONTENT\\IMAGES\\X.PNG"},
        {"content\\x\\..\\y.png", "CONTENT\\Y.PNG"},
        {"content\\x\\..\\\\..\\y.png", "Y.PNG"},
        {"x\\..\\y.png", "Y.PNG"},
        {"content\\.\\x.png", "CONTENT\\.\\X.PNG"},
        {"..\\x.png", "..\\X.PNG"},
        {"a\\..b\\c", "A\\..B\\C"},
        {"a\\b\\..", "A\\"},
        {"/a/../b", "\\B"},
        {"\\..\\x", "\\X"},
        {"d:\\game\\content\\x.png", "D:\\GAME\\CONTENT\\X.PNG"},
        // Absolute paths under the working folder lose it, whatever their case and separators.
        {cwd + "/content/images/x.png", "CONTENT\\IMAGES\\X.PNG"},
        {cwd + "\\content/../content\\x.png", "CONTENT\\X.PNG"},
        {cwdUpperBackslash + "\\content\\x.png", "CONTENT\\X.PNG"},
        // A folder that only begins with the working folder's name is not under it.
        {cwd + "x/y.png", cwdUpperBackslash + "X\\Y.PNG"},
        {"", ""},
    };
    // Traced rules: "content\\x\\..\\\\..\\y.png" pops x and then content, giving "Y.PNG"; "." and
    // a leading ".." are kept; "..b" is an ordinary name; "\\..\\x" drops the ".." at the root and
    // keeps the leading separator.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NormalizePakPath(c.path), c.expected);
    }
}

// Three records are stored, and each request form must normalise to one of their keys; different
// spellings of the same path reach the same record.
TEST_F(PakTest, RequestFormsFindTheStoredRecord)
{
    ASSERT_TRUE(
        Open(PakBuilder().Add("content\\images\\x.png", "image").Add("content\\y.png", "why").Add("y.png", "top")));
    const struct
    {
        std::string request;
        std::string expected;
    } cases[] = {
        {"content\\images\\x.png", "image"},
        {"content/images/../images/X.png", "image"},
        {"CONTENT\\IMAGES\\x.PNG", "image"},
        {"content//images\\\\x.png", "image"},
        {TestDir() + "/content/images/x.png", "image"},
        {TestDir() + "\\CONTENT\\images\\x.png", "image"},
        {"content\\x\\..\\y.png", "why"},
        {"x\\..\\y.png", "top"},
        {"content\\.\\y.png", "<missing>"},
        {"content\\images", "<missing>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(ReadRecord(c.request), c.expected);
    }
}

TEST_F(PakTest, OpenModesChooseRecordOrDiskFile)
{
    ASSERT_TRUE(Open(PakBuilder().Add("data\\a.txt", "packed")));
    // Every read mode, whatever its letter case, opens the record; such a handle has a record and
    // no disk stream.
    for (const char* mode : {"rb", "r", "rt", "RB", "Rt"})
    {
        SCOPED_TRACE(mode);
        PakFileHandle* file = mReader.FOpen("data\\a.txt", mode);
        ASSERT_NE(file, nullptr);
        EXPECT_NE(file->record, nullptr);
        EXPECT_EQ(file->stream, nullptr);
        EXPECT_EQ(ReadRest(mReader, file), "packed");
        EXPECT_EQ(mReader.FClose(file), 0);
    }

    // A write mode never touches the pack: it creates the disk file (the missing folder is not created).
    EXPECT_EQ(mReader.FOpen("data\\a.txt", "wb"), nullptr);
    WriteFile("data/keep.txt", "");
    PakFileHandle* written = mReader.FOpen("data\\a.txt", "wb");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->record, nullptr);
    EXPECT_EQ(PakFWrite("disk", 1, 4, written), 4u);
    mReader.FClose(written);
    EXPECT_EQ(ReadFile("data/a.txt"), "disk");
    // The new disk file does not shadow the pack: by default a request found in the pack is served
    // from the record.
    EXPECT_EQ(ReadRecord("data\\a.txt"), "packed");

    // Not in the pack: the loose file, found without case; missing everywhere: null.
    WriteFile("data/Loose.TXT", "loose");
    // The disk lookup ignores case, so "DATA\\loose.txt" reaches data/Loose.TXT.
    EXPECT_EQ(ReadRecord("DATA\\loose.txt"), "loose");
    EXPECT_EQ(mReader.FOpen("data\\none.txt", "rb"), nullptr);
}

// Developer mode: a loose file wins over the pack's record of the same name; without one the record is read.
TEST_F(PakTest, LooseFilesFirstPreferTheDiskCopy)
{
    ASSERT_TRUE(Open(PakBuilder().Add("content\\level\\a.xml", "packed").Add("content\\b.xml", "packed b")));
    WriteFile("content/level/a.xml", "edited");
    // Before the switch is set, the record wins even though an edited disk copy exists.
    EXPECT_EQ(ReadRecord("content/level/a.xml"), "packed");
    mReader.SetLooseFilesFirst(true);
    EXPECT_EQ(ReadRecord("content/level/a.xml"), "edited");
    EXPECT_EQ(ReadRecord("content/b.xml"), "packed b");
    EXPECT_EQ(mReader.FOpen("content\\none.xml", "rb"), nullptr);
    mReader.SetLooseFilesFirst(false);
    EXPECT_EQ(ReadRecord("content/level/a.xml"), "packed");
}

TEST_F(PakTest, PackFileItselfIsARecordOfDecodedBytes)
{
    const PakBuilder builder = PakBuilder().Add("a", "xyz");
    ASSERT_TRUE(Open(builder, "Main.pak"));
    // The pack registers itself as a record under its normalised name; reading it gives the plain
    // bytes, not the encoded bytes on disk.
    EXPECT_EQ(ReadRecord("main.PAK"), builder.PlainBytes());
}

TEST_F(PakTest, AbsolutePackPathOutsideTheWorkingFolderOpens)
{
    // The pack is written by absolute path, so the name that OpenPack receives does not lose a
    // working-folder prefix.
    WriteFile(TestDir() + "/home/packs/x.pak", PakBuilder().Add("content\\a.txt", "abs").Bytes());
    ASSERT_TRUE(mReader.OpenPack(TestDir() + "/home/packs/x.pak"));
    EXPECT_EQ(ReadRecord("content/a.txt"), "abs");
}

TEST_F(PakTest, TableFlagsAndEndBytes)
{
    // Any flags byte without bit 0x80 introduces a record.
    ASSERT_TRUE(Open(PakBuilder().Add("a.txt", "AAA", 0, 0x00).Add("b.txt", "BBB", 0, 0x7F)));
    EXPECT_EQ(ReadRecord("a.txt"), "AAA");
    EXPECT_EQ(ReadRecord("b.txt"), "BBB");

    // 0xFF ends the table like 0x80 does.
    std::string plain = PakBuilder().Add("c.txt", "CCC").PlainBytes();
    // The plain form ends with the 3 data bytes of "CCC", so the byte just before them is the
    // table's end byte.
    const std::size_t endByte = plain.size() - 3 - 1;
    ASSERT_EQ(static_cast<std::uint8_t>(plain[endByte]), 0x80);
    plain[endByte] = static_cast<char>(0xFF);
    WriteFile("ff.pak", PakBuilder::Encode(plain));
    ASSERT_TRUE(mReader.OpenPack("ff.pak"));
    EXPECT_EQ(ReadRecord("c.txt"), "CCC");
}

TEST_F(PakTest, EmptyTableHoldsNoRecords)
{
    // Magic, version and the end byte: data would start at 9.
    const std::string bytes = PakBuilder().Bytes() + PakBuilder::Encode("tail");
    // An empty builder gives 9 bytes: magic, version and end byte. The 4 encoded tail bytes follow
    // as data that no record refers to.
    ASSERT_EQ(bytes.size(), 9u + 4u);
    WriteFile("empty.pak", bytes);
    ASSERT_TRUE(mReader.OpenPack("empty.pak"));
    // The tail is not a record; the only entry is the pack's own, under its upper-case name.
    ASSERT_EQ(mReader.GetRecords().size(), 1u); // the pack file's own record
    EXPECT_EQ(mReader.GetRecords().begin()->first, "EMPTY.PAK");
}

TEST_F(PakTest, LaterRecordsAndPacksOverrideEarlierOnes)
{
    ASSERT_TRUE(
        Open(PakBuilder().Add("a\\b.txt", "first").Add("A\\B.TXT", "second").Add("keep.txt", "kept"), "one.pak"));
    // Both names normalise to A\B.TXT, so the later record replaces the earlier one in the same
    // pack.
    EXPECT_EQ(ReadRecord("a/b.txt"), "second");
    EXPECT_EQ(mReader.GetRecords().at("A\\B.TXT").name, "A\\B.TXT");

    ASSERT_TRUE(Open(PakBuilder().Add("a\\B.txt", "third"), "two.pak"));
    EXPECT_EQ(ReadRecord("A\\b.TXT"), "third");
    // The stored name keeps the spelling of the last record added, while the key stays normalised;
    // records from one.pak that two.pak does not override remain readable.
    EXPECT_EQ(mReader.GetRecords().at("A\\B.TXT").name, "a\\B.txt");
    EXPECT_EQ(ReadRecord("keep.txt"), "kept");
}

TEST_F(PakTest, DamagedPacksAreRefusedWhole)
{
    const PakBuilder good = PakBuilder().Add("content\\a.txt", "0123456789").Add("content\\b.txt", "abc");
    const std::string plain = good.PlainBytes();
    // Offset of the first record's size field: the 8-byte header, then the flags byte, the name
    // length byte and the 13 name bytes.
    const std::size_t firstSize = 8 + 1 + 1 + std::strlen("content\\a.txt");
    const auto withByte = [&](std::size_t at, std::uint8_t value)
    {
        std::string damaged = plain;
        damaged[at] = static_cast<char>(value);
        return PakBuilder::Encode(damaged);
    };
    const struct
    {
        const char* what;
        std::string bytes;
        bool opens;
    } cases[] = {
        {"valid", good.Bytes(), true},
        {"bad magic", good.Bytes(0xBAC04AC1), false},
        {"stored without the pack transform", plain, false},
        {"version 1", good.Bytes(kPakMagic, 1), false},
        {"empty file", "", false},
        {"header cut short", good.Bytes().substr(0, 6), false},
        {"table cut inside a name", good.Bytes().substr(0, 8 + 1 + 1 + 4), false},
        {"table cut inside a size", good.Bytes().substr(0, firstSize + 2), false},
        {"name length past the end", PakBuilder::Encode(plain.substr(0, 9) + static_cast<char>(200) + "abc"), false},
        {"negative size", withByte(firstSize + 3, 0x80), false},
        {"size one past the end", withByte(firstSize, 11), false},
        {"huge size", withByte(firstSize + 3, 0x7F), false},
        {"data cut short", good.Bytes().substr(0, good.Bytes().size() - 1), false},
    };
    WriteFile("content/loose.txt", "loose");
    // Each case uses a fresh reader, so a refused pack cannot leave records from an earlier case
    // behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PakInterface reader;
        WriteFile("case.pak", c.bytes);
        EXPECT_EQ(reader.OpenPack("case.pak"), c.opens);
        SetPakInterface(&reader);
        // The loose file opens from disk whether or not the pack was accepted, so a refused pack
        // does not block disk access.
        PakFileHandle* loose = PakFOpen("content\\loose.txt", "rb");
        ASSERT_NE(loose, nullptr);
        EXPECT_EQ(loose->record, nullptr);
        PakFClose(loose);
        PakFileHandle* record = PakFOpen("content\\b.txt", "rb");
        // A refused pack contributes no records at all, not even those parsed before the damage.
        EXPECT_EQ(record != nullptr, c.opens);
        if (record)
            PakFClose(record);
        // The local reader is destroyed at the end of each pass, so mReader must be published
        // again before then.
        SetPakInterface(&mReader);
    }
}

// Name lengths start at 0: such a record is no damage. Its data keeps its place, but nothing can open it.
// An updater may truncate or rewrite an open pack in place: reads keep serving the bytes the pack held
// when it was opened, and never fault.
TEST_F(PakTest, PackChangedOnDiskAfterOpeningStillReads)
{
    const std::string big(100000, 'b');
    const struct
    {
        const char* what;
        std::uintmax_t newSize;
    } cases[] = {{"emptied", 0}, {"cut inside the table", 10}, {"cut inside the data", 5000}, {"grown", 500000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PakInterface reader;
        // The name includes the target size, so each case opens its own pack file.
        const std::string name = std::string("shrink") + std::to_string(c.newSize) + ".pak";
        PakBuilder().Add("small.txt", "hello").Add("big.bin", big).WriteTo(name);
        ASSERT_TRUE(reader.OpenPack(name));
        // Shrinks or grows the file after opening; the reads below must still return the bytes
        // from opening time.
        std::filesystem::resize_file(name, c.newSize);
        PakFileHandle* file = reader.FOpen("big.bin", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadRest(reader, file), big);
        reader.FClose(file);
        file = reader.FOpen("small.txt", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(reader.FGetC(file), 'h');
        reader.FClose(file);
    }
}

TEST_F(PakTest, RecordWithoutANameKeepsItsPlaceButCannotBeOpened)
{
    // A nameless record sits between two named ones; the records after it must still line up with
    // their data.
    ASSERT_TRUE(Open(PakBuilder().Add("a.txt", "AAA").Add("", "nameless").Add("b.txt", "BBB")));
    EXPECT_EQ(ReadRecord("a.txt"), "AAA");
    EXPECT_EQ(ReadRecord("b.txt"), "BBB");
    std::vector<std::string> keys;
    for (const auto& [key, record] : mReader.GetRecords())
        keys.push_back(key);
    // Records are ordered by key. The nameless record has no key, and the pack itself appears as
    // TEST.PAK.
    EXPECT_EQ(keys, (std::vector<std::string>{"A.TXT", "B.TXT", "TEST.PAK"}));
    EXPECT_EQ(mReader.FOpen("", "rb"), nullptr);
    PakFindData data;
    PakFindResult handle = mReader.FindFirst("*", &data);
    ASSERT_NE(handle, nullptr);
    // Find must not report the nameless record under an empty name.
    do
        EXPECT_NE(data.name, "");
    while (mReader.FindNext(handle, &data));
    mReader.FindClose(handle);
}

TEST_F(PakTest, DamagedPackIsLoggedAndMissingPackIsNot)
{
    const std::string folder = TestDir() + "/logs";
    // Log output goes to the test folder so that its text can be searched after DestroyLog.
    CreateLog(folder, 1, false, 0, false);
    WriteFile("bad.pak", PakBuilder().Add("a", "b").Bytes(kPakMagic, 1));
    EXPECT_FALSE(mReader.OpenPack("bad.pak"));
    EXPECT_FALSE(mReader.OpenPack("missing.pak"));
    DestroyLog();
    const std::string log = ReadFile(folder + "/log_0.txt");
    EXPECT_NE(log.find("PakInterface::OpenPack Damaged pack file: bad.pak"), std::string::npos) << log;
    // A pack that does not exist returns false without a log line; only a pack that exists but
    // fails to parse is reported.
    EXPECT_EQ(log.find("missing.pak"), std::string::npos) << log;
}

TEST_F(PakTest, OverlongRequestsGoToDiskOnly)
{
    ASSERT_TRUE(Open(PakBuilder().Add("x.txt", "packed")));
    // Long before normalisation, short after: still a pack request.
    std::string stepsBack;
    // 60 repeats of "abc\\..\\" make a 420-character request that normalises to X.TXT, so its
    // length before normalisation does not matter.
    for (int i = 0; i < 60; ++i)
        stepsBack += "abc\\..\\";
    EXPECT_EQ(ReadRecord(stepsBack + "x.txt"), "packed");

    const std::string segment(100, 'd');
    const std::string longName = segment + "/" + segment + "/" + segment + ".txt";
    WriteFile(longName, "loose");
    // Three 100-character segments give a key longer than kPakMaxKeyLength, so the request skips
    // the pack and opens the loose file.
    EXPECT_GT(NormalizePakPath(longName).size(), kPakMaxKeyLength);
    EXPECT_EQ(ReadRecord(longName), "loose");
}

// Positions are clamped into [0, 10]. For example, SEEK_END with +5 lands at 10 and SEEK_SET with
// -3 lands at 0. An unknown origin (7) still returns 0 but leaves the position at 4.
TEST_F(PakRecordTest, SeekClampsToTheRecord)
{
    PakFileHandle* file = OpenRecord("0123456789");
    const struct
    {
        long offset;
        int origin;
        int from;
        int expected;
    } cases[] = {
        {5, SEEK_END, 0, 10}, {-4, SEEK_END, 0, 6},  {-3, SEEK_SET, 5, 0}, {11, SEEK_SET, 0, 10},
        {3, SEEK_CUR, 4, 7},  {-10, SEEK_CUR, 4, 0}, {8, SEEK_CUR, 4, 10}, {2, 7, 4, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " origin " << c.origin << " from " << c.from);
        ASSERT_EQ(mReader.FSeek(file, c.from, SEEK_SET), 0);
        EXPECT_EQ(mReader.FSeek(file, c.offset, c.origin), 0);
        EXPECT_EQ(mReader.FTell(file), c.expected);
        // The end-of-file flag follows the position alone: it is set exactly when the position
        // equals the record size.
        EXPECT_EQ(mReader.FEof(file), c.expected == 10);
    }
}

// Only whole elements are counted, but the position moves past every byte copied. For example,
// size 4, count 3 from 0 copies all 10 bytes and returns 2; from 6, size 3, count 2 copies 4 bytes
// and returns 1.
TEST_F(PakRecordTest, ReadCountsWholeElements)
{
    PakFileHandle* file = OpenRecord("0123456789");
    const struct
    {
        int from;
        int elementSize;
        int count;
        std::size_t elements;
        int position;
    } cases[] = {
        {0, 4, 3, 2, 10}, {0, 1, 20, 10, 10}, {6, 3, 2, 1, 10}, {2, 2, 2, 2, 6}, {0, 1, 0, 0, 0}, {10, 1, 5, 0, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " size " << c.elementSize << " count " << c.count);
        mReader.FSeek(file, c.from, SEEK_SET);
        char buffer[32] = {};
        EXPECT_EQ(mReader.FRead(buffer, c.elementSize, c.count, file), c.elements);
        EXPECT_EQ(mReader.FTell(file), c.position);
        // The buffer holds exactly the bytes between the start and the new position, which shows
        // that the partial trailing element was copied too.
        EXPECT_EQ(std::string(buffer), std::string("0123456789").substr(c.from, c.position - c.from));
    }
}

TEST_F(PakRecordTest, GetCSkipsCarriageReturns)
{
    // Both carriage returns are dropped, so after 'a' and '\n' the two trailing '\r' produce EOF.
    PakFileHandle* file = OpenRecord("a\r\n\r\r");
    EXPECT_EQ(mReader.FGetC(file), 'a');
    EXPECT_EQ(mReader.FGetC(file), '\n');
    EXPECT_EQ(mReader.FGetC(file), EOF);
    EXPECT_TRUE(mReader.FEof(file));
}

TEST_F(PakRecordTest, GetSReadsLinesWithoutCarriageReturns)
{
    PakFileHandle* file = OpenRecord("abcdef\r\nxy\r\n\r");
    char buffer[16];
    // With size 4 at most 3 characters fit before the terminator, so the first line is split and
    // "def" is read next.
    ASSERT_EQ(mReader.FGetS(buffer, 4, file), buffer);
    EXPECT_STREQ(buffer, "abc");
    ASSERT_EQ(mReader.FGetS(buffer, sizeof buffer, file), buffer);
    EXPECT_STREQ(buffer, "def\n");
    ASSERT_EQ(mReader.FGetS(buffer, sizeof buffer, file), buffer);
    EXPECT_STREQ(buffer, "xy\n");
    EXPECT_EQ(mReader.FGetS(buffer, sizeof buffer, file), nullptr); // only a carriage return was left
    EXPECT_EQ(mReader.FGetS(buffer, sizeof buffer, file), nullptr);
}

TEST_F(PakRecordTest, UnGetCStepsBackWithoutStoring)
{
    PakFileHandle* file = OpenRecord("xyz");
    // At position 0 there is nothing to step back over; the pushback returns the character but the
    // position stays 0.
    EXPECT_EQ(mReader.UnGetC('q', file), 'q');
    EXPECT_EQ(mReader.FTell(file), 0);
    EXPECT_EQ(mReader.FGetC(file), 'x');
    EXPECT_EQ(mReader.FGetC(file), 'y');
    EXPECT_EQ(mReader.UnGetC('q', file), 'q');
    // Pushback only moves the position back by one, so the record's own 'y' is read again, not the
    // pushed 'q'.
    EXPECT_EQ(mReader.FGetC(file), 'y');
}

TEST_F(PakRecordTest, WriteToARecordWritesNothing)
{
    PakFileHandle* file = OpenRecord("xyz");
    // Records are read-only: the write reports 0 elements and the record's content is unchanged.
    EXPECT_EQ(PakFWrite("abc", 1, 3, file), 0u);
    EXPECT_EQ(ReadRest(mReader, file), "xyz");
}

TEST_F(PakTest, CodingFlagDecidesTheCodingTransform)
{
    // coded.txt holds inverse-transformed bytes that decode to "a\r\nb"; plain.txt holds the text
    // as is, for the flag-set pass.
    ASSERT_TRUE(Open(PakBuilder().Add("coded.txt", Coded("a\r\nb")).Add("plain.txt", "a\r\nb")));
    WriteFile("loose.txt", Coded("a\r\nb"));
    for (const char* name : {"coded.txt", "loose.txt"})
    {
        SCOPED_TRACE(name);
        // Flag clear: every byte through PakFRead and the coding transform, carriage returns included.
        SetCodingFlag(false);
        PakFileHandle* file = PakFOpen(name, "rb");
        ASSERT_NE(file, nullptr);
        std::vector<int> read;
        for (int c = PakFGetC(file); c != EOF; c = PakFGetC(file))
            read.push_back(c);
        EXPECT_EQ(read, (std::vector<int>{'a', '\r', '\n', 'b'}));
        EXPECT_TRUE(PakFEof(file));

        // A pushed-back character is read again as it was.
        PakFSeek(file, 0, SEEK_SET);
        const int first = PakFGetC(file);
        PakUnGetC(first, file);
        EXPECT_EQ(PakFGetC(file), 'a');

        PakFSeek(file, 0, SEEK_SET);
        char buffer[8] = {};
        EXPECT_EQ(PakFRead(buffer, 1, 4, file), 4u);
        EXPECT_EQ(std::string(buffer), "a\r\nb");
        PakFClose(file);
    }

    // Flag set: no coding transform, and a record skips carriage returns.
    SetCodingFlag(true);
    PakFileHandle* file = PakFOpen("plain.txt", "rb");
    ASSERT_NE(file, nullptr);
    std::vector<int> read;
    for (int c = PakFGetC(file); c != EOF; c = PakFGetC(file))
        read.push_back(c);
    EXPECT_EQ(read, (std::vector<int>{'a', '\n', 'b'}));
    PakFClose(file);
}

TEST_F(PakTest, WriteAndReadRoundTripThroughTheCodingTransform)
{
    // With the flag clear the disk file holds the Coded bytes and the read decodes them; with it
    // set the bytes go to disk unchanged. Both ways the data, including NUL, 0xFF and CR LF, comes
    // back as written.
    for (const bool flag : {false, true})
    {
        SCOPED_TRACE(flag ? "flag set" : "flag clear");
        SetCodingFlag(flag);
        const std::string data("bytes\0\xff\r\n", 9);
        PakFileHandle* out = PakFOpen("w.bin", "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(PakFWrite(data.data(), 3, 3, out), 3u);
        PakFClose(out);
        EXPECT_EQ(ReadFile("w.bin"), flag ? data : Coded(data));

        PakFileHandle* in = PakFOpen("w.bin", "rb");
        ASSERT_NE(in, nullptr);
        std::string back(9, '\0');
        EXPECT_EQ(PakFRead(back.data(), 1, 9, in), 9u);
        EXPECT_EQ(back, data);
        PakFClose(in);
    }
}

TEST_F(PakTest, ReadDecodesOnlyTheBytesThatArrived)
{
    SetCodingFlag(false);
    ASSERT_TRUE(Open(PakBuilder().Add("short.bin", Coded("abcde"))));
    PakFileHandle* file = PakFOpen("short.bin", "rb");
    ASSERT_NE(file, nullptr);
    std::string buffer(12, 'Z');
    // Asks for three 4-byte elements from 5 bytes: 1 whole element is counted, yet all 5 bytes are
    // decoded into the buffer and the rest keeps its 'Z' filler.
    EXPECT_EQ(PakFRead(buffer.data(), 4, 3, file), 1u);
    EXPECT_EQ(buffer, "abcdeZZZZZZZ");
    PakFClose(file);
}

TEST_F(PakTest, FindListsRecordsInKeyOrderThenDiskFiles)
{
    ASSERT_TRUE(Open(PakBuilder()
                         .Add("content\\b.png", "bb", 0x01D0000000000001ULL)
                         .Add("content\\A.png", "a")
                         .Add("content\\c.txt", "c")
                         .Add("content\\sub\\d.png", "dddd")
                         .Add("other\\e.png", "e")));
    WriteFile("content/z.png", "disk");
    WriteFile("content/y.txt", "disk");

    // Collects at most 20 names, then checks that FindNext stays false after the end and that
    // FindClose succeeds.
    const auto names = [&](const char* pattern)
    {
        std::vector<std::string> found;
        PakFindData data;
        PakFindResult handle = mReader.FindFirst(pattern, &data);
        if (!handle)
            return found;
        do
            found.push_back(data.name);
        while (mReader.FindNext(handle, &data) && found.size() < 20);
        EXPECT_FALSE(mReader.FindNext(handle, &data));
        EXPECT_TRUE(mReader.FindClose(handle));
        return found;
    };
    // Records come first in key order, where A.PNG sorts before B.PNG. The star also matches
    // across separators, which brings in sub\d.png, and the disk's z.png follows.
    EXPECT_EQ(names("content\\*.png"), (std::vector<std::string>{"A.png", "b.png", "d.png", "z.png"}));
    std::vector<std::string> all = names("CONTENT/*.*");
    ASSERT_EQ(all.size(), 8u);
    // Only the four disk entries are sorted; the four records keep the reader's order.
    std::sort(all.begin() + 4, all.end()); // the disk's order is its own
    EXPECT_EQ(all, (std::vector<std::string>{"A.png", "b.png", "c.txt", "d.png", ".", "..", "y.txt", "z.png"}));
    // Without a star the pack is not searched, so c.txt, which exists only as a record, is not
    // found.
    EXPECT_EQ(names("content\\c.txt"), std::vector<std::string>{}); // no star: disk only
    EXPECT_EQ(names("content\\Z.PNG"), std::vector<std::string>{"z.png"});
    EXPECT_EQ(names("nothing\\*.png"), std::vector<std::string>{});

    PakFindData data;
    PakFindResult handle = mReader.FindFirst("content\\b*", &data);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(data.name, "b.png");
    EXPECT_EQ(data.attributes, 0u);
    EXPECT_EQ(data.sizeLow, 2u);
    // The time given to Add comes back as both the write time and the creation time, and sizeLow
    // is the record's 2 bytes.
    EXPECT_EQ(data.writeTime, 0x01D0000000000001ULL);
    EXPECT_EQ(data.creationTime, 0x01D0000000000001ULL);
    mReader.FindClose(handle);

    // A tail holding a separator marks the match a folder.
    handle = mReader.FindFirst("content\\*\\d.png", &data);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(data.name, "d.png");
    EXPECT_EQ(data.attributes, Platform::kAttributeDirectory);
    mReader.FindClose(handle);
}

// A null buffer behind a positive count is the caller's mistake on every path: asserted once, nothing read.
TEST_F(PakTest, NullBuffersAreAssertedOnEveryPath)
{
    ASSERT_TRUE(Open(PakBuilder().Add("r.bin", "record")));
    WriteFile("loose.bin", "loose");
    for (const bool published : {true, false})
    {
        // Without a published reader only disk files can open, so the record case is skipped in
        // that pass.
        SetPakInterface(published ? &mReader : nullptr);
        for (const char* name : {"r.bin", "loose.bin"})
        {
            if (!published && std::string(name) == "r.bin")
                continue;
            SCOPED_TRACE(std::string(name) + (published ? " through the reader" : " without a reader"));
            PakFileHandle* file = PakFOpen(name, "rb");
            ASSERT_NE(file, nullptr);
            AssertCatcher catcher;
            EXPECT_EQ(PakFRead(nullptr, 1, 4, file), 0u);
            EXPECT_EQ(PakFWrite(nullptr, 1, 4, file), 0u);
            // Each of the read and the write raises exactly one failure, and neither moves the
            // position.
            EXPECT_EQ(catcher.Failures().size(), 2u);
            EXPECT_EQ(PakFTell(file), 0);
            PakFClose(file);
        }
    }
    SetPakInterface(&mReader);
}

TEST(PakPublishing, FirstReaderPublishesAndWithdrawsOnDestruction)
{
    const PakInterface* before = GetPakInterface();
    SetPakInterface(nullptr);
    {
        // The first reader publishes itself because none is published; the second does not replace
        // it.
        PakInterface first;
        PakInterface second;
        EXPECT_EQ(GetPakInterface(), &first);
    }
    // After both readers are destroyed, nothing is published.
    EXPECT_EQ(GetPakInterface(), nullptr);
    SetPakInterface(const_cast<PakInterface*>(before));
}

TEST(PakPublishing, WithoutAReaderWrappersUseTheCLibrary)
{
    PakInterface* before = GetPakInterface();
    SetPakInterface(nullptr);
    SetCodingFlag(false);
    WriteFile("data/Raw.bin", "a\r\nbc");
    // The disk lookup accepts a mode and a path in any letter case.
    PakFileHandle* file = PakFOpen("DATA\\raw.bin", "RB");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->record, nullptr);
    // No coding transform without a reader, neither on reads nor on a pushed-back character.
    EXPECT_EQ(PakFGetC(file), 'a');
    EXPECT_EQ(PakUnGetC('a', file), 'a');
    EXPECT_EQ(PakFGetC(file), 'a');
    char buffer[8] = {};
    // After the pushback and a re-read of 'a', 4 of the 8 requested bytes remain, and the carriage
    // return is kept.
    EXPECT_EQ(PakFRead(buffer, 1, 8, file), 4u);
    EXPECT_STREQ(buffer, "\r\nbc");
    EXPECT_TRUE(PakFEof(file));
    EXPECT_EQ(PakFSeek(file, 1, SEEK_SET), 0);
    EXPECT_EQ(PakFTell(file), 1);
    EXPECT_EQ(PakFClose(file), 0);
    SetPakInterface(before);
}
