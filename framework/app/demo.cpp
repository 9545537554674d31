/*
 * Records and replays a demo as a bit stream of update-stamped records, and reads and writes the
 * file that wraps it. Recording goes through WriteCommandHeader, which emits fillers for long
 * gaps, then a short or long header, then the payload written straight into the buffer. Playback
 * reads one header with ReadCommandHeader and keeps it pending (mDemoNeedsHeader false) until the
 * caller takes the record, so a record that is not yet due, or belongs to another poller, is
 * looked at again on later calls. Every checked read funnels into CheckOverrun, so one overrun
 * marks the stream damaged for good and all later reads fail. The file functions put a magic
 * number, a version, the start tick, the version text, a marker block and the demo length around
 * the stream bytes, and check each length against the bytes that remain.
 */
#include "framework/app/demo.hpp"

#include "engine/helpers.hpp"
#include "framework/app/http_transfer.hpp"
#include "platform/events.hpp"
#include "platform/fs.hpp"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Kest
{
namespace
{

// Width of the update delta in every header; deltas above kMaxDelta are split up by filler
// records.
constexpr int kDeltaBits = 4;
constexpr int kMaxDelta = 15;
constexpr int kLongCodeBits = 5;
// The shortest record is a 4-bit delta, the kind bit, a code and at least 4 bits of payload or a long
// code: 10 bits. Fewer bits left are the padding of the last byte.
constexpr std::int64_t kMinRecordBits = 8;
// Demo files beyond this are not plausible recordings; refusing them keeps every size in an int.
constexpr std::size_t kMaxDemoFileBytes = 512u * 1024u * 1024u;
const char* const kInvalidDemo = "Invalid demo file.";

// Writes the value as four bytes, low byte first, the same order ParseDemoFile reads back with
// ReadLong.
void AppendLong(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

} // namespace

// For example, a recorded 0 becomes 60 and a recorded 144 becomes 100.
int ClampDemoRefreshRate(int rate)
{
    if (rate < kDemoMinRefreshRate)
        return kDemoMinRefreshRate;
    if (rate > kDemoMaxRefreshRate)
        return kDemoMaxRefreshRate;
    return rate;
}

// Playback starts again from update 0 with no header read. The last mouse position and the closed
// flag are left as they are.
void DemoStream::SetStream(const std::vector<std::uint8_t>& bytes)
{
    mBuffer.Clear();
    mBuffer.SetData(bytes);
    mBuffer.SeekFront();
    mDamaged = false;
    mDemoNeedsHeader = true;
    mLastDemoUpdate = 0;
}

// A gap of 40 updates, for example, is written as two fillers of 15 each (delta 15, long kind bit,
// code 31) and then a delta of 10. Each filler moves mLastDemoUpdate forward, so the reader's
// running total stays equal to the writer's.
void DemoStream::WriteCommandHeader(int updateCount)
{
    int delta = updateCount - mLastDemoUpdate;
    if (delta < 0)
        delta = 0; // the update count never goes back; a reset caller must not corrupt the stream
    // Each filler is a complete long record with no payload, so ReadDemoEvent's default case skips
    // it and replays nothing.
    while (delta > kMaxDelta)
    {
        mBuffer.WriteNumBits(kMaxDelta, kDeltaBits);
        mBuffer.WriteNumBits(0, 1);
        mBuffer.WriteNumBits(kDemoFiller, kLongCodeBits);
        mLastDemoUpdate += kMaxDelta;
        delta -= kMaxDelta;
    }
    mBuffer.WriteNumBits(static_cast<std::uint32_t>(delta), kDeltaBits);
    mLastDemoUpdate += delta;
}

void DemoStream::WriteLongHeader(int updateCount, int code)
{
    WriteCommandHeader(updateCount);
    mBuffer.WriteNumBits(0, 1);
    mBuffer.WriteNumBits(static_cast<std::uint32_t>(code), kLongCodeBits);
}

void DemoStream::WriteShortHeader(int updateCount, int code)
{
    WriteCommandHeader(updateCount);
    mBuffer.WriteNumBits(1, 1);
    mBuffer.WriteNumBits(static_cast<std::uint32_t>(code), 1);
}

// Damage is sticky: a later read that does not overrun still returns false once mDamaged is set.
bool DemoStream::CheckOverrun()
{
    if (mBuffer.IsOverrun())
        mDamaged = true;
    return !mDamaged;
}

// Counts the bits between the read cursor and the end of the data. What remains at the end is
// padding, not a record.
bool DemoStream::AtStreamEnd() const
{
    return mBuffer.GetDataLenBits() - mBuffer.GetReadPos() < kMinRecordBits;
}

// A header is read only when the previous record was taken. The update number advances only on a
// clean read, so a truncated header leaves mLastDemoUpdate as it was and marks the stream damaged.
// The return value compares against the running total, so a caller can poll every update until its
// record is due.
bool DemoStream::ReadCommandHeader(int updateCount)
{
    if (mDemoNeedsHeader && !mDamaged)
    {
        const int delta = mBuffer.ReadNumBits(kDeltaBits, false);
        mDemoIsShort = mBuffer.ReadNumBits(1, false) != 0;
        mLastDemoCommand = mBuffer.ReadNumBits(mDemoIsShort ? 1 : kLongCodeBits, false);
        if (CheckOverrun())
        {
            mLastDemoUpdate += delta;
            mDemoNeedsHeader = false;
        }
    }
    return mLastDemoUpdate == updateCount;
}

// Reads the header and releases it at once, so the payload read that follows belongs to this
// record. Neither due-ness nor code is checked, and a header that was already pending is reused as
// it stands.
bool DemoStream::BeginPassThrough(int updateCount)
{
    if (mDamaged)
        return false;
    ReadCommandHeader(updateCount);
    mDemoNeedsHeader = true;
    return !mDamaged;
}

bool DemoStream::ReadBits(int count, bool signExtend, int& value)
{
    if (mDamaged)
        return false;
    value = mBuffer.ReadNumBits(count, signExtend);
    return CheckOverrun();
}

bool DemoStream::ReadFlag(bool& value)
{
    int bit = 0;
    const bool ok = ReadBits(1, false, bit);
    value = bit != 0;
    return ok;
}

bool DemoStream::ReadByteValue(int& value)
{
    if (mDamaged)
        return false;
    value = mBuffer.ReadByte();
    return CheckOverrun();
}

bool DemoStream::ReadBool(bool& value)
{
    if (mDamaged)
        return false;
    value = mBuffer.ReadBoolean();
    return CheckOverrun();
}

bool DemoStream::ReadInt(int& value)
{
    if (mDamaged)
        return false;
    value = mBuffer.ReadLong();
    return CheckOverrun();
}

bool DemoStream::ReadText(std::string& text)
{
    if (mDamaged)
        return false;
    text = mBuffer.ReadString();
    return CheckOverrun();
}

// The 64-bit product rejects a count whose smallest encoding cannot fit in what remains. For
// example, 1000 elements of 8 bits each need 8000 bits, so a file claiming that with 500 bytes
// left is marked damaged before anything is allocated.
bool DemoStream::ReadCount(int& count, int maxCount, int minBitsEach)
{
    count = 0;
    int value = 0;
    if (!ReadInt(value))
        return false;
    const std::int64_t left = mBuffer.GetDataLenBits() - mBuffer.GetReadPos();
    if (value < 0 || value > maxCount || static_cast<std::int64_t>(value) * minBitsEach > left)
    {
        mDamaged = true;
        return false;
    }
    count = value;
    return true;
}

// The size_t limit is narrowed to an int because counts are stored as 32-bit values. Each byte
// takes 8 bits, which bounds the resize by the bytes actually left.
bool DemoStream::ReadBlock(std::vector<std::uint8_t>& bytes, std::size_t maxCount)
{
    bytes.clear();
    int count = 0;
    const int cap = maxCount > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(maxCount);
    if (!ReadCount(count, cap, 8))
        return false;
    bytes.resize(static_cast<std::size_t>(count));
    if (count > 0)
        mBuffer.ReadBytes(bytes.data(), count);
    if (!CheckOverrun())
    {
        bytes.clear();
        return false;
    }
    return true;
}

// Writes the same layout ReadBlock expects: a 32-bit count, then that many bytes.
void DemoStream::WriteBlock(const std::uint8_t* bytes, std::size_t count)
{
    const int n = count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
    mBuffer.WriteLong(n);
    for (int i = 0; i < n; ++i)
        mBuffer.WriteByte(bytes[i]);
}

// A header that is already pending is checked again without reading. At the stream's end with no
// pending header the answer is false and the stream is not marked damaged. Short-form records
// never match, because every polled pass-through is a long record.
bool DemoStream::NextRecordIs(int updateCount, int code)
{
    if (mDamaged || (mDemoNeedsHeader && AtStreamEnd()))
        return false;
    if (!ReadCommandHeader(updateCount) || mDamaged)
        return false;
    return !mDemoIsShort && mLastDemoCommand == code;
}

// Assembles 32 bits starting at the bit cursor, least significant bit first and each byte read
// from its low bit, without moving the cursor. The bounds check comes first, so no byte past the
// data is touched.
bool DemoStream::PeekInt(int& value)
{
    value = 0;
    if (mDamaged)
        return false;
    const std::int64_t pos = mBuffer.GetReadPos();
    if (pos + 32 > static_cast<std::int64_t>(mBuffer.GetDataLen()) * 8)
    {
        mDamaged = true;
        return false;
    }
    const std::uint8_t* data = mBuffer.GetDataPtr();
    std::uint32_t bits = 0;
    for (int i = 0; i < 32; ++i)
    {
        const std::int64_t at = pos + i;
        bits |= static_cast<std::uint32_t>((data[at / 8] >> (at % 8)) & 1u) << i;
    }
    value = static_cast<int>(bits);
    return true;
}

void DemoStream::WriteThreadDone(int updateCount, int threadNumber)
{
    WriteLongHeader(updateCount, kDemoThreadDone);
    mBuffer.WriteLong(threadNumber);
}

// The thread number is peeked, so a due record for another thread keeps its header pending. Only a
// match releases the header, and the number is then consumed through the checked read.
bool DemoStream::TakeThreadDone(int updateCount, int threadNumber)
{
    int recorded = 0;
    if (!NextRecordIs(updateCount, kDemoThreadDone) || !PeekInt(recorded) || recorded != threadNumber)
        return false;
    mDemoNeedsHeader = true;
    return ReadInt(recorded);
}

void DemoStream::WriteHttpResult(int updateCount, std::uint32_t transferId, int result, const std::string& content)
{
    WriteLongHeader(updateCount, kDemoHttpResult);
    mBuffer.WriteLong(static_cast<int>(transferId));
    mBuffer.WriteByte(result);
    mBuffer.WriteString(content); // cut at 65535 bytes with a matching length
}

// The transfer id is peeked for the same reason as in TakeThreadDone. After a match the header is
// released before the payload reads, so a failed read still leaves the stream damaged rather than
// stuck on this record.
bool DemoStream::TakeHttpResult(int updateCount, std::uint32_t transferId, int& result, std::string& content)
{
    int recorded = 0;
    if (!NextRecordIs(updateCount, kDemoHttpResult) || !PeekInt(recorded) ||
        static_cast<std::uint32_t>(recorded) != transferId)
        return false;
    mDemoNeedsHeader = true;
    int code = 0;
    std::string text;
    if (!ReadInt(recorded) || !ReadByteValue(code) || !ReadText(text))
        return false;
    if (code > HTTPTransfer::kResultBadResponse)
    {
        mDamaged = true;
        return false;
    }
    result = code;
    content = std::move(text);
    return true;
}

// Examples with the last position at (100, 100): a move to (90, 120) gives a short record with dx
// -10 and dy 20 in 6 bits each; a move to (500, 20) is too far for that and gives an absolute
// record; a move to (-50, 300) has a negative coordinate and gives a wide record. An unchanged
// position writes nothing at all.
void DemoStream::WriteMouseMove(int updateCount, int x, int y)
{
    const int dx = x - mLastDemoMouseX;
    const int dy = y - mLastDemoMouseY;
    if (dx == 0 && dy == 0)
        return;
    if (dx >= -kDemoMaxRelativeMove && dx <= kDemoMaxRelativeMove && dy >= -kDemoMaxRelativeMove &&
        dy <= kDemoMaxRelativeMove)
    {
        WriteShortHeader(updateCount, kDemoShortMouseMove);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(dx), 6);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(dy), 6);
    }
    else if (x >= 0 && x <= kDemoMaxAbsolute && y >= 0 && y <= kDemoMaxAbsolute)
    {
        WriteLongHeader(updateCount, kDemoMouseAbsolute);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(x), 12);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(y), 12);
    }
    else
    {
        // The clamp keeps the value inside 16 signed bits. Because the clamped value is also
        // stored as the last position below, the next relative delta matches what playback
        // reconstructs.
        x = x < INT16_MIN ? INT16_MIN : (x > INT16_MAX ? INT16_MAX : x);
        y = y < INT16_MIN ? INT16_MIN : (y > INT16_MAX ? INT16_MAX : y);
        WriteLongHeader(updateCount, kDemoMouseWide);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(x), 16);
        mBuffer.WriteNumBits(static_cast<std::uint32_t>(y), 16);
    }
    mLastDemoMouseX = x;
    mLastDemoMouseY = y;
}

// The event's isShort and code come from the header ReadCommandHeader left in the stream. A short
// mouse move is added to the stream's last position, and absolute and wide moves replace it, which
// mirrors WriteMouseMove.
bool ReadDemoEvent(DemoStream& stream, DemoEvent& event)
{
    event = DemoEvent();
    event.isShort = stream.mDemoIsShort;
    event.code = stream.mLastDemoCommand;
    if (stream.IsDamaged())
        return false;
    int x = 0;
    int y = 0;
    if (event.isShort)
    {
        if (event.code == kDemoShortMouseMove)
        {
            if (!stream.ReadBits(6, true, x) || !stream.ReadBits(6, true, y))
                return false;
            stream.mLastDemoMouseX += x;
            stream.mLastDemoMouseY += y;
            event.a = stream.mLastDemoMouseX;
            event.b = stream.mLastDemoMouseY;
            return true;
        }
        // Any short code other than the mouse move is read as a button: a 1-bit down flag, then
        // the click code as 3 signed bits (1 left, -1 right, 2 and -2 their double clicks, 3
        // middle).
        int down = 0;
        if (!stream.ReadBits(1, false, down) || !stream.ReadBits(3, true, event.a))
            return false;
        event.flag = down != 0;
        return true;
    }
    switch (event.code)
    {
    case kDemoMouseAbsolute:
    case kDemoMouseWide:
    {
        const int bits = event.code == kDemoMouseAbsolute ? 12 : 16;
        // Absolute records are unsigned 0..4095. Wide records are sign-extended, so positions
        // outside the window come back negative.
        const bool isSigned = event.code == kDemoMouseWide;
        if (!stream.ReadBits(bits, isSigned, x) || !stream.ReadBits(bits, isSigned, y))
            return false;
        stream.mLastDemoMouseX = x;
        stream.mLastDemoMouseY = y;
        event.a = x;
        event.b = y;
        return true;
    }
    // Activation was written as one raw bit, while minimise uses the buffer's boolean encoding, so
    // the two cases need different reads.
    case kDemoActivate:
        return stream.ReadFlag(event.flag);
    case kDemoMinimize:
        return stream.ReadBool(event.flag);
    case kDemoKeyDown:
    case kDemoKeyUp:
        return stream.ReadBits(8, false, event.a);
    case kDemoChar:
    {
        bool wide = false;
        if (!stream.ReadFlag(wide) || !stream.ReadBits(wide ? 16 : 8, false, event.a))
            return false;
        event.a &= 0xff; // handled as its low 8 bits
        return true;
    }
    case kDemoClose:
    case kDemoMouseEnter:
    case kDemoMouseLeave:
    case kDemoLoadingComplete:
        return true;
    // Notes are read so that the stream stays aligned on the next record, but they are not
    // replayed.
    case kDemoTextNote:
    {
        std::string dropped;
        event.replay = false;
        return stream.ReadText(dropped);
    }
    case kDemoNumberNote:
        event.replay = false;
        return stream.ReadInt(x);
    case kDemoMouseWheel:
        return stream.ReadBits(8, true, event.a);
    // The refresh rate is clamped here, so a damaged or hostile file can only set a rate inside
    // 60..100.
    case kDemoDisplayMode:
        if (!stream.ReadBool(event.flag) || !stream.ReadByteValue(event.a))
            return false;
        event.a = ClampDemoRefreshRate(event.a);
        return true;
    default:
        event.replay = false; // fillers, pass-through records met here, codes without an entry
        return true;
    }
}

void RecordDemoWindowMessage(DemoStream& stream, int updateCount, std::uint32_t message, std::uintptr_t wParam,
                             std::intptr_t lParam, bool mainWindow)
{
    using namespace Platform;
    Buffer& b = stream.GetBuffer();
    switch (message)
    {
    // The minimise state is recorded for every window; activation below is recorded only for the
    // main window.
    case WM_SIZE:
        stream.WriteLongHeader(updateCount, kDemoMinimize);
        b.WriteBoolean(wParam == SIZE_MINIMIZED);
        return;
    case WM_ACTIVATEAPP:
        if (!mainWindow)
            return;
        stream.WriteLongHeader(updateCount, kDemoActivate);
        b.WriteNumBits(wParam != 0 ? 1 : 0, 1);
        return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP:
        stream.WriteLongHeader(updateCount,
                               (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) ? kDemoKeyDown : kDemoKeyUp);
        b.WriteNumBits(static_cast<std::uint32_t>(wParam & 0xff), 8);
        return;
    // The wide flag is always written as 0 with 8 bits, so only the low byte of the character is
    // kept.
    case WM_CHAR:
        stream.WriteLongHeader(updateCount, kDemoChar);
        b.WriteNumBits(0, 1);
        b.WriteNumBits(static_cast<std::uint32_t>(wParam & 0xff), 8);
        return;
    case WM_MOUSEWHEEL:
        stream.WriteLongHeader(updateCount, kDemoMouseWheel);
        // The wheel steps are the signed high word divided by WHEEL_DELTA, stored as 8 bits that
        // ReadDemoEvent sign-extends.
        b.WriteNumBits(static_cast<std::uint32_t>(SignedHighWord(static_cast<std::intptr_t>(wParam)) / WHEEL_DELTA), 8);
        return;
    default:
        break;
    }
    // Messages in this range carry a pointer position in lParam, which is recorded first. A plain
    // move records only that, because down stays -1.
    if (message < WM_MOUSEMOVE || message > WM_MBUTTONUP)
        return;
    stream.WriteMouseMove(updateCount, SignedLowWord(lParam), SignedHighWord(lParam));
    int down = -1;
    int click = 0;
    switch (message)
    {
    case WM_LBUTTONDOWN:
        down = 1;
        click = 1;
        break;
    case WM_LBUTTONUP:
        down = 0;
        click = 1;
        break;
    case WM_LBUTTONDBLCLK:
        down = 1;
        click = 2;
        break;
    case WM_RBUTTONDOWN:
        down = 1;
        click = -1;
        break;
    case WM_RBUTTONUP:
        down = 0;
        click = -1;
        break;
    case WM_RBUTTONDBLCLK:
        down = 1;
        click = -2;
        break;
    case WM_MBUTTONDOWN:
        down = 1;
        click = 3;
        break;
    case WM_MBUTTONUP:
        down = 0;
        click = 3;
        break;
    default:
        break;
    }
    if (down < 0)
        return;
    // The button record follows its move record in the same update, so playback moves the pointer
    // before it presses.
    stream.WriteShortHeader(updateCount, kDemoShortMouseButton);
    b.WriteNumBits(static_cast<std::uint32_t>(down), 1);
    b.WriteNumBits(static_cast<std::uint32_t>(click), 3);
}

std::vector<std::uint8_t> BuildDemoFile(const DemoFileInfo& info, const Buffer& stream)
{
    std::vector<std::uint8_t> out;
    AppendLong(out, kDemoMagic);
    AppendLong(out, kDemoFormatVersion);
    AppendLong(out, info.startTick);
    // Readers read at most 255 bytes of the text: a longer one would shift everything after it.
    const std::size_t versionLength =
        info.version.size() > static_cast<std::size_t>(kDemoMaxVersionText) ? kDemoMaxVersionText : info.version.size();
    out.push_back(static_cast<std::uint8_t>(versionLength));
    out.push_back(static_cast<std::uint8_t>(versionLength >> 8));
    out.insert(out.end(), info.version.begin(), info.version.begin() + static_cast<std::ptrdiff_t>(versionLength));

    // The markers are built in their own buffer so that their byte length can be written ahead of
    // them, which lets a reader bound the block before parsing it.
    Buffer markers;
    markers.WriteLong(static_cast<int>(info.markers.size()));
    for (const DemoMarker& marker : info.markers)
    {
        markers.WriteString(marker.name);
        markers.WriteLong(marker.update);
    }
    AppendLong(out, static_cast<std::uint32_t>(markers.GetDataLen()));
    out.insert(out.end(), markers.GetDataPtr(), markers.GetDataPtr() + markers.GetDataLen());

    AppendLong(out, static_cast<std::uint32_t>(info.demoLength));
    // The stream bytes carry no length prefix of their own: they run to the end of the file, and
    // the parser takes whatever remains.
    out.insert(out.end(), stream.GetDataPtr(), stream.GetDataPtr() + stream.GetDataLen());
    return out;
}

bool WriteDemoFile(const std::string& path, const DemoFileInfo& info, const Buffer& stream, std::string& error)
{
    const std::vector<std::uint8_t> bytes = BuildDemoFile(info, stream);
    // The data folder may not exist yet on a first run.
    const std::string folder = GetFileDir(path, false);
    if (!folder.empty())
        MakeDirectories(folder);
    if (Platform::WriteFileAtomic(path, bytes.data(), bytes.size(), true))
        return true;
    error = "Could not write demo file: " + path;
    return false;
}

bool ParseDemoFile(const std::vector<std::uint8_t>& bytes, const std::string& expectedVersion, DemoFileInfo& info,
                   std::vector<std::uint8_t>& stream, std::string& error)
{
    info = DemoFileInfo();
    stream.clear();
    // The size is checked first, which keeps every later byte count within an int.
    if (bytes.size() > kMaxDemoFileBytes)
    {
        error = kInvalidDemo;
        return false;
    }
    Buffer file;
    file.SetData(bytes);
    file.SeekFront();
    const std::uint32_t magic = static_cast<std::uint32_t>(file.ReadLong());
    if (file.IsOverrun() || magic != kDemoMagic)
    {
        error = kInvalidDemo;
        return false;
    }
    const int version = file.ReadLong();
    info.startTick = static_cast<std::uint32_t>(file.ReadLong());
    // The length is read as 16 unsigned bits but at most 255 bytes are taken, matching the cap
    // used by BuildDemoFile.
    int textLength = static_cast<std::uint16_t>(file.ReadShort());
    if (textLength > kDemoMaxVersionText)
        textLength = kDemoMaxVersionText;
    std::string text(static_cast<std::size_t>(textLength), '\0');
    if (textLength > 0)
        file.ReadBytes(reinterpret_cast<std::uint8_t*>(text.data()), textLength);
    if (file.IsOverrun())
    {
        error = kInvalidDemo;
        return false;
    }
    // Cuts the text at the first NUL, so embedded zero bytes do not take part in the version
    // comparison.
    text.resize(std::strlen(text.c_str()));
    info.version = text;
    if (text != expectedVersion)
    {
        error = "This demo file appears to be for '" + text + "'";
        return false;
    }

    // The bytes left after the header. Each later length is checked against this, and 4 is taken
    // off for every 32-bit field read after it.
    std::int64_t left = (file.GetDataLenBits() - file.GetReadPos()) / 8;
    if (version >= 2)
    {
        const int markerBytes = file.ReadLong();
        left -= 4;
        // Requiring the marker block to be strictly smaller than what remains leaves at least one
        // byte after it for the rest of the file.
        if (file.IsOverrun() || markerBytes < 0 || markerBytes >= left)
        {
            error = kInvalidDemo;
            return false;
        }
        std::vector<std::uint8_t> block(static_cast<std::size_t>(markerBytes));
        if (markerBytes > 0)
            file.ReadBytes(block.data(), markerBytes);
        Buffer markers;
        markers.SetData(block);
        markers.SeekFront();
        const int count = markers.ReadLong();
        int read = 0;
        while (read < count && !markers.AtEnd())
        {
            DemoMarker marker;
            marker.name = markers.ReadString();
            marker.update = markers.ReadLong();
            if (markers.IsOverrun())
                break;
            info.markers.push_back(std::move(marker));
            ++read;
        }
        // A count larger than the entries that fit in the block counts as damage, even when every
        // entry read so far was well formed.
        if (markers.IsOverrun() || read < count)
        {
            error = kInvalidDemo;
            return false;
        }
        left -= markerBytes;
    }
    info.demoLength = file.ReadLong();
    left -= 4;
    // The stream must hold at least one byte, so a file that ends right after the demo length is
    // refused.
    if (file.IsOverrun() || left <= 0)
    {
        error = kInvalidDemo;
        return false;
    }
    stream.resize(static_cast<std::size_t>(left));
    file.ReadBytes(stream.data(), static_cast<int>(left));
    if (file.IsOverrun())
    {
        stream.clear();
        error = kInvalidDemo;
        return false;
    }
    return true;
}

bool ReadDemoFile(const std::string& path, const std::string& expectedVersion, DemoFileInfo& info,
                  std::vector<std::uint8_t>& stream, std::string& error)
{
    std::FILE* file = Platform::OpenFile(path, "rb");
    if (file == nullptr)
    {
        error = "Demo file not found: " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t got = 0;
    bool tooBig = false;
    // Reads in 64 KiB chunks and stops as soon as the total passes the cap, so an oversized file
    // is never read in full.
    while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    {
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > kMaxDemoFileBytes)
        {
            tooBig = true;
            break;
        }
    }
    std::fclose(file);
    if (tooBig)
    {
        error = kInvalidDemo;
        return false;
    }
    return ParseDemoFile(bytes, expectedVersion, info, stream, error);
}

int PruneDemoFiles(const std::string& base, int keep, bool prune)
{
    // The base may hold a folder; the search yields names alone.
    const std::size_t slash = base.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
    std::set<int> numbers;
    Platform::FindData data;
    // The pattern has the folder and stem of base, while the names found have neither, so each
    // name is matched against stem alone.
    Platform::FindHandle handle = Platform::FindFirst(base + "*.dmo", data);
    if (handle != nullptr)
    {
        do
        {
            const std::string& name = data.name;
            // The name must be longer than the stem plus ".dmo", which leaves at least one
            // character for the number.
            if (name.size() <= stem.size() + 4 || name.compare(0, stem.size(), stem) != 0)
                continue;
            const char* digits = name.c_str() + stem.size();
            char* end = nullptr;
            const long number = std::strtol(digits, &end, 10);
            // Accepts only names whose whole tail after the stem is a number followed by exactly
            // ".dmo". A name like "demo12b.dmo" is skipped.
            if (end == digits || std::strcmp(end, ".dmo") != 0 || number < INT_MIN || number > INT_MAX)
                continue;
            numbers.insert(static_cast<int>(number));
        } while (Platform::FindNext(handle, data));
        Platform::FindClose(handle);
    }
    if (numbers.empty())
        return 0;
    // For example, with keep 5 and files 1 through 5, the five files satisfy 4 < 5, so file 1 is
    // deleted. At most one file goes per call, and the highest number is returned from the set as
    // found, before the deletion.
    if (prune && keep - 1 < static_cast<int>(numbers.size()))
        Platform::RemoveFile(folder + stem + std::to_string(*numbers.begin()) + ".dmo");
    return *numbers.rbegin();
}

} // namespace Kest
