/*
 * Pins the demo recorder's bit stream and file format and how playback reads them back. A
 * DemoStream writes each record as a header (a 4-bit update delta, a 1-bit short/long kind and a
 * 1- or 5-bit code) followed by a payload. In Playing mode ReadCommandHeader hands out a header
 * only once its update is due, ReadDemoEvent decodes the payload, and short or inconsistent data
 * marks the stream damaged so later reads fail. The file wraps the stream with magic, format
 * version, start tick, version text, marker block and length, and ParseDemoFile checks each part
 * before it returns the stream bytes.
 */
#include "framework/app/demo.hpp"
#include "platform/events.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using Kest::DemoStream;

namespace
{

// One header as raw fields, read without DemoStream's due-update logic.
struct Header
{
    int delta;
    int kind;
    int code;
};

// Reads the fields in written order; the code takes 1 bit for short records and 5 bits for long
// ones, so long codes run from 0 to 31.
Header ReadRawHeader(Kest::Buffer& buffer)
{
    Header h{};
    h.delta = buffer.ReadNumBits(4, false);
    h.kind = buffer.ReadNumBits(1, false);
    h.code = buffer.ReadNumBits(h.kind ? 1 : 5, false);
    return h;
}

// Copies the written bytes into a new stream set to Playing, so the writer's buffer and read
// position stay as they were.
DemoStream Reader(const Kest::Buffer& written)
{
    DemoStream stream;
    stream.SetMode(DemoStream::Mode::Playing);
    stream.SetStream(std::vector<std::uint8_t>(written.GetDataPtr(), written.GetDataPtr() + written.GetDataLen()));
    return stream;
}

} // namespace

TEST(DemoStream, LongDeltasAreWrittenAsFillers)
{
    DemoStream stream;
    // A delta tops out at 15 in 4 bits, so 40 updates become two fillers of 15 each, plus the
    // close record carrying the remaining 10.
    stream.WriteLongHeader(40, Kest::kDemoClose);
    Kest::Buffer& b = stream.GetBuffer();
    b.SeekFront();
    for (int i = 0; i < 2; ++i)
    {
        const Header h = ReadRawHeader(b);
        EXPECT_EQ(h.delta, 15);
        EXPECT_EQ(h.kind, 0);
        EXPECT_EQ(h.code, Kest::kDemoFiller);
    }
    const Header last = ReadRawHeader(b);
    EXPECT_EQ(last.delta, 10);
    EXPECT_EQ(last.code, Kest::kDemoClose);
    // The stream's update now stands at 40, so the next header's delta counts from there.
    EXPECT_EQ(stream.mLastDemoUpdate, 40);
}

TEST(DemoStream, MouseMovesPickTheSmallestRecordThatCarriesThem)
{
    struct Case
    {
        int x, y;
        int kind, code;
    };
    // From (100, 100): relative within 31, absolute from 32 on, wide outside 0..4095.
    const Case cases[] = {
        {131, 69, 1, Kest::kDemoShortMouseMove}, {132, 100, 0, Kest::kDemoMouseAbsolute},
        {100, 68, 0, Kest::kDemoMouseAbsolute},  {-40, 100, 0, Kest::kDemoMouseWide},
        {100, 5000, 0, Kest::kDemoMouseWide},    {4095, 0, 0, Kest::kDemoMouseAbsolute},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        DemoStream stream;
        // Setting the last position directly fixes the point that each relative offset is measured
        // from.
        stream.mLastDemoMouseX = 100;
        stream.mLastDemoMouseY = 100;
        stream.WriteMouseMove(0, c.x, c.y);
        Kest::Buffer& b = stream.GetBuffer();
        b.SeekFront();
        const Header h = ReadRawHeader(b);
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.code, c.code);
        if (c.kind == 1)
        {
            // Relative offsets are 6-bit signed, but only ±31 is used: 32 and -32 both go
            // absolute, as the cases show.
            EXPECT_EQ(b.ReadNumBits(6, true), c.x - 100);
            EXPECT_EQ(b.ReadNumBits(6, true), c.y - 100);
        }
        else if (c.code == Kest::kDemoMouseAbsolute)
        {
            // Absolute records carry 12-bit unsigned coordinates, which hold 0 to 4095.
            EXPECT_EQ(b.ReadNumBits(12, false), c.x);
            EXPECT_EQ(b.ReadNumBits(12, false), c.y);
        }
        else
        {
            // Wide records carry 16-bit signed coordinates for positions outside the absolute
            // range.
            EXPECT_EQ(b.ReadNumBits(16, true), c.x);
            EXPECT_EQ(b.ReadNumBits(16, true), c.y);
        }
        EXPECT_FALSE(b.IsOverrun());
        // Every record form updates the last position, so the next move is measured from this one.
        EXPECT_EQ(stream.mLastDemoMouseX, c.x);
    }
    DemoStream still;
    // A fresh stream's move to (0,0) writes no bytes, so a move to the position already recorded
    // writes nothing.
    still.WriteMouseMove(0, 0, 0);
    EXPECT_EQ(still.GetBuffer().GetDataLen(), 0);
}

TEST(DemoStream, HeadersAreDueAtTheirUpdate)
{
    DemoStream writer;
    // A long display-mode record due at 0 carries a windowed flag and a rate byte; a short button
    // record due at 3 carries a 1-bit down flag and a 3-bit signed click value.
    writer.WriteLongHeader(0, Kest::kDemoDisplayMode);
    writer.GetBuffer().WriteBoolean(true);
    writer.GetBuffer().WriteByte(60);
    writer.WriteShortHeader(3, Kest::kDemoShortMouseButton);
    writer.GetBuffer().WriteNumBits(1, 1);
    // -2 keeps only its low 3 bits and reads back signed as -2.
    writer.GetBuffer().WriteNumBits(static_cast<std::uint32_t>(-2), 3);

    DemoStream reader = Reader(writer.GetBuffer());
    ASSERT_TRUE(reader.ReadCommandHeader(0));
    EXPECT_EQ(reader.mLastDemoCommand, Kest::kDemoDisplayMode);
    EXPECT_FALSE(reader.mDemoIsShort);
    // The reading code in these tests sets this after each header, before it reads the payload.
    reader.mDemoNeedsHeader = true;
    bool windowed = false;
    int rate = 0;
    EXPECT_TRUE(reader.ReadBool(windowed));
    EXPECT_TRUE(reader.ReadByteValue(rate));
    EXPECT_TRUE(windowed);
    EXPECT_EQ(rate, 60);
    // A header due later than the asked update stays unread, so asking for 1 and then 2 changes
    // nothing.
    EXPECT_FALSE(reader.ReadCommandHeader(1)); // the button record is due at 3
    EXPECT_FALSE(reader.ReadCommandHeader(2));
    EXPECT_TRUE(reader.ReadCommandHeader(3));
    EXPECT_TRUE(reader.mDemoIsShort);
    EXPECT_EQ(reader.mLastDemoCommand, Kest::kDemoShortMouseButton);
    int down = 0;
    int click = 0;
    EXPECT_TRUE(reader.ReadBits(1, false, down));
    EXPECT_TRUE(reader.ReadBits(3, true, click));
    EXPECT_EQ(down, 1);
    EXPECT_EQ(click, -2);
    EXPECT_TRUE(reader.AtStreamEnd()); // only the last byte's padding is left
    EXPECT_FALSE(reader.IsDamaged());
}

TEST(DemoStream, DamagedCountsAndShortDataMarkTheStream)
{
    DemoStream writer;
    // A block whose 32-bit length says 1000 but has only one byte behind it cannot be read.
    writer.GetBuffer().WriteLong(1000); // a block claiming more bytes than follow
    writer.GetBuffer().WriteByte(1);
    DemoStream reader = Reader(writer.GetBuffer());
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(reader.ReadBlock(bytes, 1 << 20));
    EXPECT_TRUE(reader.IsDamaged());
    EXPECT_TRUE(bytes.empty());
    // Damage also leaves pass-through off.
    EXPECT_FALSE(reader.PassThroughActive());
    int value = 0;
    EXPECT_FALSE(reader.ReadInt(value)); // stays damaged

    DemoStream fits;
    // WriteBlock writes the length and then the bytes; ReadBlock's second argument caps what it
    // accepts, so 4 bytes against a cap of 3 damage the stream, while a cap of 4 reads them.
    fits.WriteBlock(reinterpret_cast<const std::uint8_t*>("abcd"), 4);
    DemoStream capped = Reader(fits.GetBuffer());
    EXPECT_FALSE(capped.ReadBlock(bytes, 3)); // more than the caller holds
    EXPECT_TRUE(capped.IsDamaged());
    DemoStream ok = Reader(fits.GetBuffer());
    EXPECT_TRUE(ok.ReadBlock(bytes, 4));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcd");

    DemoStream negative;
    // A count of -1 is refused and damages the stream.
    negative.GetBuffer().WriteLong(-1);
    DemoStream neg = Reader(negative.GetBuffer());
    int count = 0;
    EXPECT_FALSE(neg.ReadCount(count, 100, 8));
    EXPECT_TRUE(neg.IsDamaged());
}

TEST(DemoStream, RefreshRateIsClampedToTheLiveRange)
{
    // Rates below 60 rise to 60 and rates above 100 fall to 100; 75 passes unchanged.
    EXPECT_EQ(Kest::ClampDemoRefreshRate(0), 60);
    EXPECT_EQ(Kest::ClampDemoRefreshRate(59), 60);
    EXPECT_EQ(Kest::ClampDemoRefreshRate(75), 75);
    EXPECT_EQ(Kest::ClampDemoRefreshRate(255), 100);
}

namespace
{

// The tick's four bytes all differ, so the pinned layout shows its little-endian order as 4, 3, 2,
// 1.
Kest::DemoFileInfo SampleInfo()
{
    Kest::DemoFileInfo info;
    info.startTick = 0x01020304u;
    info.version = "1.0.2";
    info.markers = {{"Start", 0}, {"Level 2", 1234}};
    info.demoLength = 4321;
    return info;
}

// Builds a long display-mode record at delta 0 from raw bit writes, with windowed false and rate
// 100.
Kest::Buffer SampleStream()
{
    Kest::Buffer stream;
    stream.WriteNumBits(0, 4);
    stream.WriteNumBits(0, 1);
    stream.WriteNumBits(Kest::kDemoDisplayMode, 5);
    stream.WriteBoolean(false);
    stream.WriteByte(100);
    return stream;
}

} // namespace

TEST(DemoFile, LayoutIsPinned)
{
    Kest::DemoFileInfo info = SampleInfo();
    info.markers.clear();
    const std::vector<std::uint8_t> bytes = Kest::BuildDemoFile(info, SampleStream());
    // After four magic bytes come format version 2, the tick, the version text as a 16-bit length
    // of 5 and its bytes, a marker block of length 4 holding only a count of 0, and the demo
    // length 4321 (0x10E1); the stream bytes then follow unchanged.
    const std::vector<std::uint8_t> head = {0x78, 0xEF, 0xBE, 0x42, 2, 0, 0, 0, 4, 3, 2, 1,    5,    0, '1', '.',
                                            '0',  '.',  '2',  4,    0, 0, 0, 0, 0, 0, 0, 0xE1, 0x10, 0, 0};
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
    // Nothing but the stream follows the header.
    EXPECT_EQ(bytes.size(), head.size() + static_cast<std::size_t>(SampleStream().GetDataLen()));
}

TEST(DemoFile, RoundTripsThroughAPrivateFile)
{
    const std::string path = TestSupport::TestDir() + "/run.dmo";
    std::string error;
    // The written file carries no group or other permission bits.
    ASSERT_TRUE(Kest::WriteDemoFile(path, SampleInfo(), SampleStream(), error));
    const auto perms = fs::status(path).permissions();
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    Kest::DemoFileInfo info;
    std::vector<std::uint8_t> stream;
    // Reading checks the stored version text against the expected one before it hands back the
    // info and the stream.
    ASSERT_TRUE(Kest::ReadDemoFile(path, "1.0.2", info, stream, error)) << error;
    EXPECT_EQ(info.startTick, 0x01020304u);
    EXPECT_EQ(info.demoLength, 4321);
    ASSERT_EQ(info.markers.size(), 2u);
    EXPECT_EQ(info.markers[1].name, "Level 2");
    EXPECT_EQ(info.markers[1].update, 1234);
    const Kest::Buffer expected = SampleStream();
    EXPECT_EQ(stream, std::vector<std::uint8_t>(expected.GetDataPtr(), expected.GetDataPtr() + expected.GetDataLen()));

    // A mismatch names the version the file was written for, and a missing file names its path.
    EXPECT_FALSE(Kest::ReadDemoFile(path, "2.0", info, stream, error));
    EXPECT_EQ(error, "This demo file appears to be for '1.0.2'");
    EXPECT_FALSE(Kest::ReadDemoFile(path + "x", "1.0.2", info, stream, error));
    EXPECT_EQ(error, "Demo file not found: " + path + "x");
}

TEST(DemoFile, UnwritableFileReportsAnError)
{
    // A directory at the target path makes the write fail, and the error names the path.
    fs::create_directories(TestSupport::TestDir() + "/taken.dmo/inside");
    std::string error;
    EXPECT_FALSE(Kest::WriteDemoFile(TestSupport::TestDir() + "/taken.dmo", SampleInfo(), SampleStream(), error));
    EXPECT_NE(error.find("taken.dmo"), std::string::npos);
}

TEST(DemoFile, LongVersionTextIsCutTo255ConsistentlyAndVersion1Plays)
{
    Kest::DemoFileInfo info = SampleInfo();
    // The 300 characters are cut to 255 in both the length field and the text, so the marker block
    // after them is still found.
    info.version = std::string(300, 'v');
    const std::vector<std::uint8_t> bytes = Kest::BuildDemoFile(info, SampleStream());
    Kest::DemoFileInfo read;
    std::vector<std::uint8_t> stream;
    std::string error;
    EXPECT_TRUE(Kest::ParseDemoFile(bytes, std::string(255, 'v'), read, stream, error)) << error;
    EXPECT_EQ(read.markers.size(), 2u);

    // Version 1: no marker block.
    std::vector<std::uint8_t> v1 = {0x78, 0xEF, 0xBE, 0x42, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'x', 9, 0, 0, 0, 0xAB};
    // Version 1 has no marker block: the length 9 comes right after the text, and then the stream.
    EXPECT_TRUE(Kest::ParseDemoFile(v1, "x", read, stream, error)) << error;
    EXPECT_EQ(read.demoLength, 9);
    EXPECT_EQ(stream, std::vector<std::uint8_t>{0xAB});

    // Another writer's length above 255: the reader takes 255 bytes of text and goes on after them.
    std::vector<std::uint8_t> wide = {0x78, 0xEF, 0xBE, 0x42, 1, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01};
    wide.insert(wide.end(), 255, 'w');
    wide.insert(wide.end(), {7, 0, 0, 0, 0xCD});
    // The length field says 300 (0x012C) but only 255 bytes are taken, so the length 7 is read
    // right after them.
    EXPECT_TRUE(Kest::ParseDemoFile(wide, std::string(255, 'w'), read, stream, error)) << error;
    EXPECT_EQ(read.demoLength, 7);
    EXPECT_EQ(stream, std::vector<std::uint8_t>{0xCD});

    // The text counts up to its first NUL.
    std::vector<std::uint8_t> nul = {0x78, 0xEF, 0xBE, 0x42, 1,   0,   0,   0, 0, 0, 0, 0,
                                     5,    0,    'x',  0,    'j', 'n', 'k', 3, 0, 0, 0, 0xEF};
    // The length of 5 still skips all five bytes, so the demo length 3 is found; only the text
    // before the NUL is kept.
    EXPECT_TRUE(Kest::ParseDemoFile(nul, "x", read, stream, error)) << error;
    EXPECT_EQ(read.version, "x");
}

TEST(DemoFile, DamagedFilesFailCleanly)
{
    const std::vector<std::uint8_t> good = Kest::BuildDemoFile(SampleInfo(), SampleStream());
    Kest::DemoFileInfo info;
    std::vector<std::uint8_t> stream;
    std::string error;
    // Every cut before the stream fails (a cut inside the version text is read as another version); a cut
    // inside the stream is found by the player.
    const std::size_t streamStart = good.size() - static_cast<std::size_t>(SampleStream().GetDataLen());
    for (std::size_t size = 0; size <= streamStart; ++size)
    {
        SCOPED_TRACE(size);
        const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        // Each failure sets an error text and leaves the stream output empty.
        EXPECT_FALSE(Kest::ParseDemoFile(cut, "1.0.2", info, stream, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(stream.empty());
    }
    struct Patch
    {
        const char* what;
        std::size_t offset;
        std::vector<std::uint8_t> bytes;
    };
    // 4 magic, 4 version, 4 tick, 2 length and 5 text bytes put the marker block's length field at
    // offset 19.
    const std::size_t markerLength = 19; // after magic, version, tick, length and "1.0.2"
    // The block length patched to 65535 or -1, the count to 0x7FFFFFFF and the first name's length
    // to 65535 each ask for more than the file holds, and each gives the same generic message.
    const Patch patches[] = {
        {"bad magic", 0, {0}},
        {"marker block too long", markerLength, {0xff, 0xff, 0, 0}},
        {"marker block negative", markerLength, {0xff, 0xff, 0xff, 0xff}},
        {"marker count too large", markerLength + 4, {0xff, 0xff, 0xff, 0x7f}},
        {"marker name too long", markerLength + 8, {0xff, 0xff}},
    };
    for (const Patch& patch : patches)
    {
        SCOPED_TRACE(patch.what);
        std::vector<std::uint8_t> bad = good;
        std::copy(patch.bytes.begin(), patch.bytes.end(), bad.begin() + static_cast<std::ptrdiff_t>(patch.offset));
        EXPECT_FALSE(Kest::ParseDemoFile(bad, "1.0.2", info, stream, error));
        EXPECT_EQ(error, "Invalid demo file.");
    }
}

TEST(DemoFile, NumberedFilesArePrunedOldestFirst)
{
    for (int n : {3, 4, 7})
        TestSupport::WriteFile("kestapp" + std::to_string(n) + ".dmo", "x");
    TestSupport::WriteFile("kestappx.dmo", "x");
    TestSupport::WriteFile("kestapp9.dmo.bak", "x");
    // Only names made of the prefix, a number and .dmo count, so the x and .bak files are ignored.
    // The return is the highest number, 7. A keep of 5 deletes nothing; a keep of 3 deletes 3 but
    // keeps 4 and 7; a prefix with no match returns 0.
    EXPECT_EQ(Kest::PruneDemoFiles("kestapp", 5, true), 7);
    EXPECT_TRUE(TestSupport::FileExists("kestapp3.dmo"));
    EXPECT_EQ(Kest::PruneDemoFiles("kestapp", 3, true), 7);
    EXPECT_FALSE(TestSupport::FileExists("kestapp3.dmo"));
    EXPECT_TRUE(TestSupport::FileExists("kestapp4.dmo"));
    EXPECT_EQ(Kest::PruneDemoFiles("other", 1, true), 0);
}

TEST(DemoStream, RecordsDecodeAsTheyWereWritten)
{
    // Covers each decoder path; the expected strings hold the update, s or l for short or long,
    // the code, the two values and the flag.
    DemoStream w;
    Kest::Buffer& b = w.GetBuffer();
    w.WriteLongHeader(0, Kest::kDemoDisplayMode);
    b.WriteBoolean(true);
    // A rate of 0 replays as 60, matching ClampDemoRefreshRate.
    b.WriteByte(0); // a damaged rate: clamped
    // From (0,0) the first move needs an absolute record, and the second, 10 away on each axis,
    // fits a short relative one; both replay as code 0 with absolute coordinates.
    w.WriteMouseMove(1, 200, 300);
    w.WriteMouseMove(1, 190, 310);
    w.WriteShortHeader(1, Kest::kDemoShortMouseButton);
    b.WriteNumBits(0, 1);
    b.WriteNumBits(static_cast<std::uint32_t>(-1), 3);
    w.WriteLongHeader(2, Kest::kDemoChar);
    b.WriteNumBits(0, 1);
    b.WriteNumBits('a', 8);
    // The text note and the unknown code 27 decode without error but are not replayed, so neither
    // appears in the expected list.
    w.WriteLongHeader(2, Kest::kDemoTextNote);
    b.WriteString("note");
    w.WriteLongHeader(2, 27); // a code without an entry: skipped without payload
    w.WriteLongHeader(2, Kest::kDemoMouseWheel);
    b.WriteNumBits(static_cast<std::uint32_t>(-3), 8);
    // -50 lies outside 0 to 4095, so this needs a wide record, which replays as code 24.
    w.WriteMouseMove(30, -50, 20);
    w.WriteLongHeader(30, Kest::kDemoClose);

    DemoStream r = Reader(b);
    std::vector<std::string> seen;
    // A header that is not yet due advances the update, and a due one is decoded, so records
    // sharing an update come out in written order.
    for (int update = 0; update <= 30 && !r.AtStreamEnd();)
    {
        if (!r.ReadCommandHeader(update))
        {
            ++update;
            continue;
        }
        r.mDemoNeedsHeader = true;
        Kest::DemoEvent e;
        ASSERT_TRUE(Kest::ReadDemoEvent(r, e));
        if (e.replay)
            seen.push_back(std::to_string(update) + (e.isShort ? " s" : " l") + std::to_string(e.code) + " " +
                           std::to_string(e.a) + " " + std::to_string(e.b) + (e.flag ? " t" : " f"));
    }
    EXPECT_FALSE(r.IsDamaged());
    const std::vector<std::string> expected = {"0 l23 60 0 t", "1 l0 200 300 f", "1 s0 190 310 f",  "1 s1 -1 0 f",
                                               "2 l5 97 0 f",  "2 l21 -3 0 f",   "30 l24 -50 20 f", "30 l6 0 0 f"};
    EXPECT_EQ(seen, expected);
}

TEST(DemoStream, TruncatedStreamsEndWithoutCrashOrHang)
{
    DemoStream w;
    w.WriteLongHeader(0, Kest::kDemoDisplayMode);
    w.GetBuffer().WriteBoolean(false);
    w.GetBuffer().WriteByte(75);
    for (int i = 0; i < 20; ++i)
        w.WriteMouseMove(i * 7, i * 100 % 5000 - 30, i * 37);
    w.WriteLongHeader(200, Kest::kDemoTextNote);
    w.GetBuffer().WriteString("some text here");
    const std::vector<std::uint8_t> full(w.GetBuffer().GetDataPtr(),
                                         w.GetBuffer().GetDataPtr() + w.GetBuffer().GetDataLen());
    // Plays every prefix of the stream, from empty to whole.
    for (std::size_t size = 0; size <= full.size(); ++size)
    {
        SCOPED_TRACE(size);
        DemoStream r;
        r.SetMode(DemoStream::Mode::Playing);
        r.SetStream(std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)));
        int steps = 0;
        // The loop stops at stream end or damage; the step cap below shows that a cut never leaves
        // it spinning, and only the whole stream must come through undamaged.
        for (int update = 0; update < 1000 && !r.AtStreamEnd() && !r.IsDamaged(); ++steps)
        {
            if (!r.ReadCommandHeader(update))
            {
                ++update;
                continue;
            }
            r.mDemoNeedsHeader = true;
            Kest::DemoEvent e;
            Kest::ReadDemoEvent(r, e);
        }
        EXPECT_LT(steps, 2000);
        if (size == full.size())
        {
            EXPECT_FALSE(r.IsDamaged());
        }
    }
}

TEST(DemoStream, WindowMessagesAreRecordedAsTheirRecords)
{
    using namespace Platform;
    DemoStream w;
    // A click without movement is only a button record.
    Kest::RecordDemoWindowMessage(w, 0, WM_LBUTTONDOWN, MK_LBUTTON, MakeMouseLParam(0, 0), true);
    // A double click at (10,-20) first writes a short move, and then a button record whose value
    // is -2.
    Kest::RecordDemoWindowMessage(w, 0, WM_RBUTTONDBLCLK, 0, MakeMouseLParam(10, -20), true);
    Kest::RecordDemoWindowMessage(w, 1, WM_ACTIVATEAPP, 1, 0, false); // another window: nothing
    Kest::RecordDemoWindowMessage(w, 1, WM_ACTIVATEAPP, 0, 0, true);
    Kest::RecordDemoWindowMessage(w, 1, WM_SIZE, SIZE_MINIMIZED, 0, true);
    // Only 18, the low byte of 0x112, is recorded.
    Kest::RecordDemoWindowMessage(w, 1, WM_SYSKEYDOWN, 0x112, 0, true);
    Kest::RecordDemoWindowMessage(w, 1, WM_CHAR, 'z', 0, true);
    // A high word of -240 replays as -2.
    Kest::RecordDemoWindowMessage(w, 1, WM_MOUSEWHEEL,
                                  static_cast<std::uintptr_t>(static_cast<std::uint16_t>(-240)) << 16, 0, true);
    Kest::RecordDemoWindowMessage(w, 1, WM_TIMER, 0, 0, true); // not recorded

    DemoStream r = Reader(w.GetBuffer());
    std::vector<std::string> seen;
    for (int update = 0; update <= 1 && !r.AtStreamEnd();)
    {
        if (!r.ReadCommandHeader(update))
        {
            ++update;
            continue;
        }
        r.mDemoNeedsHeader = true;
        Kest::DemoEvent e;
        ASSERT_TRUE(Kest::ReadDemoEvent(r, e));
        seen.push_back((e.isShort ? "s" : "l") + std::to_string(e.code) + " " + std::to_string(e.a) + " " +
                       std::to_string(e.b) + (e.flag ? " t" : " f"));
    }
    const std::vector<std::string> expected = {"s1 1 0 t", "s0 10 -20 f", "s1 -2 0 t",  "l1 0 0 f",
                                               "l2 0 0 t", "l3 18 0 f",   "l5 122 0 f", "l21 -2 0 f"};
    EXPECT_EQ(seen, expected);
}

TEST(DemoFile, MarkerBlockLayoutIsPinned)
{
    const std::vector<std::uint8_t> bytes = Kest::BuildDemoFile(SampleInfo(), SampleStream());
    const std::size_t at = 19; // after magic, version, tick, length and "1.0.2"
    // 28 covers the count field and both entries (4 + 11 + 13), but not the length field itself or
    // the demo length after the block.
    const std::vector<std::uint8_t> block = {
        28,   0,    0,   0,                                              // M
        2,    0,    0,   0,                                              // count
        5,    0,    'S', 't', 'a', 'r', 't', 0,   0,   0,    0,          // "Start", update 0
        7,    0,    'L', 'e', 'v', 'e', 'l', ' ', '2', 0xD2, 0x04, 0, 0, // "Level 2", update 1234
        0xE1, 0x10, 0,   0,                                              // demo length 4321
    };
    ASSERT_GE(bytes.size(), at + block.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                        bytes.begin() + static_cast<std::ptrdiff_t>(at + block.size())),
              block);
}

TEST(DemoStream, PolledRecordsAreTakenOnlyByTheirOwner)
{
    DemoStream w;
    w.WriteLongHeader(0, Kest::kDemoDisplayMode);
    w.GetBuffer().WriteBoolean(true);
    w.GetBuffer().WriteByte(60);
    // Two thread-done records share update 2, with thread 1 first.
    w.WriteThreadDone(2, 1);
    w.WriteThreadDone(2, 0);
    w.WriteHttpResult(3, 77, 0, std::string(70000, 'c')); // the text keeps 65535 bytes, its length says so
    w.WriteLongHeader(3, Kest::kDemoClose);

    DemoStream r = Reader(w.GetBuffer());
    ASSERT_TRUE(r.ReadCommandHeader(0));
    r.mDemoNeedsHeader = true;
    Kest::DemoEvent e;
    ASSERT_TRUE(Kest::ReadDemoEvent(r, e));
    // TakeThreadDone takes a record only when it is due at the given update and its thread number
    // matches; otherwise the record stays in place for the next call.
    EXPECT_FALSE(r.TakeThreadDone(1, 1)) << "not due yet";
    EXPECT_FALSE(r.TakeThreadDone(2, 0)) << "thread 1's record is first";
    int peeked = -1;
    // PeekInt reads the next record's thread number without consuming it.
    ASSERT_TRUE(r.PeekInt(peeked));
    EXPECT_EQ(peeked, 1);
    // The next record is a thread-done, not a transfer result, so this check fails.
    EXPECT_FALSE(r.NextRecordIs(2, Kest::kDemoHttpResult));
    EXPECT_TRUE(r.TakeThreadDone(2, 1));
    EXPECT_TRUE(r.TakeThreadDone(2, 0));
    int result = -1;
    std::string content;
    // A result for transfer 77 stays in place when 78 asks for it.
    EXPECT_FALSE(r.TakeHttpResult(3, 78, result, content)) << "another transfer's result";
    ASSERT_TRUE(r.TakeHttpResult(3, 77, result, content));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(content, std::string(65535, 'c'));
    // The stream is still in step after the cut text.
    EXPECT_TRUE(r.ReadCommandHeader(3));
    EXPECT_EQ(r.mLastDemoCommand, Kest::kDemoClose);
    r.mDemoNeedsHeader = true;
    // At the end a poll finds nothing and damages nothing.
    EXPECT_TRUE(r.AtStreamEnd());
    EXPECT_FALSE(r.NextRecordIs(3, Kest::kDemoThreadDone));
    EXPECT_FALSE(r.TakeThreadDone(3, 0));
    EXPECT_FALSE(r.IsDamaged());
}

TEST(DemoStream, ShortPolledRecordsDamageTheStream)
{
    struct Case
    {
        const char* what;
        int code;
        std::vector<std::uint8_t> payload; // the bytes after the header
    };
    // Each payload stops short or holds a value the reader refuses: the thread number and transfer
    // id want four bytes, the result one, then a 16-bit content length; 0x2710 asks for 10000
    // bytes with only one left, and 11 is a result code that is refused.
    const Case cases[] = {
        {"thread number of two bytes", Kest::kDemoThreadDone, {1, 0}},
        {"transfer id of three bytes", Kest::kDemoHttpResult, {5, 0, 0}},
        {"no result code", Kest::kDemoHttpResult, {5, 0, 0, 0}},
        {"content longer than the stream", Kest::kDemoHttpResult, {5, 0, 0, 0, 0, 0x10, 0x27, 'x'}},
        {"result code no transfer has", Kest::kDemoHttpResult, {5, 0, 0, 0, 11, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DemoStream w;
        w.WriteLongHeader(0, c.code);
        for (std::uint8_t byte : c.payload)
            w.GetBuffer().WriteByte(byte);
        std::vector<std::uint8_t> bytes(w.GetBuffer().GetDataPtr(),
                                        w.GetBuffer().GetDataPtr() + w.GetBuffer().GetDataLen());
        DemoStream r;
        r.SetMode(DemoStream::Mode::Playing);
        r.SetStream(bytes);
        int result = -1;
        std::string content;
        if (c.code == Kest::kDemoThreadDone)
            EXPECT_FALSE(r.TakeThreadDone(0, 1));
        else
            EXPECT_FALSE(r.TakeHttpResult(0, 5, result, content));
        // Damage leaves the result untouched and pass-through off.
        EXPECT_TRUE(r.IsDamaged());
        EXPECT_EQ(result, -1);
        EXPECT_FALSE(r.PassThroughActive());
    }
}
