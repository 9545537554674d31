/*
 * Keeps a byte vector with separate read and write cursors counted in bits. Writes always append
 * at the end of the vector, filling each byte from its least significant bit, and mBitLength holds
 * the larger of the loaded byte length and the write cursor. Reads start at the read cursor; one
 * that would pass the stored bytes sets mOverrun and yields zeros instead of failing. Multi-byte
 * numbers are little-endian, strings carry a 16-bit length, and WString text is stored as UTF-8
 * with characters cut to 16 bits. ToText and FromText turn the written bits into eight hex digits
 * of bit count followed by one alphabet character per six bits.
 */
#include "engine/buffer.hpp"

#include "engine/assert.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace Kest
{
namespace
{

// Holds 64 characters, one per six-bit value: 0 is '.', 2 is '0' and 63 is 'z'.
constexpr char kTextAlphabet[] = ".-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The largest length a 16-bit prefix can hold; longer strings are cut to it when written.
constexpr std::size_t kMaxLength16 = 0xFFFF;

// Decodes one UTF-8 character from at most `left` bytes. Returns the bytes used, 0 on failure; sets
// `truncated` when the failure is a sequence cut by the end of the bytes rather than a bad byte.
// Up to six-byte forms are accepted (values keep only their low 16 bits); overlong forms, surrogates and
// the two non-characters U+FFFE / U+FFFF fail.
int DecodeUtf8(const std::uint8_t* bytes, std::size_t left, wchar_t& out, bool& truncated)
{
    truncated = false;
    // No bytes at all counts as a cut sequence, so callers treat it as an overrun rather than a
    // bad byte.
    if (left == 0)
    {
        truncated = true;
        return 0;
    }
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80)
    {
        out = static_cast<wchar_t>(lead);
        return 1;
    }
    // Bytes 0x80 to 0xBF only continue a character and cannot start one; 0xFC and above are
    // refused as leads.
    if (lead < 0xC0 || lead >= 0xFC)
        return 0;

    int extra = 0;
    std::uint32_t value = 0;
    if (lead < 0xE0)
    {
        extra = 1;
        value = lead & 0x1F;
        if ((lead & 0x3E) == 0)
            return 0; // 0xC0 and 0xC1 would only spell characters below 0x80
    }
    else if (lead < 0xF0)
    {
        extra = 2;
        value = lead & 0x0F;
    }
    else if (lead < 0xF8)
    {
        extra = 3;
        value = lead & 0x07;
    }
    else
    {
        extra = 4;
        value = lead & 0x03;
    }

    // Each continuation byte adds six bits. For E2 82 AC, the lead gives 2 with two bytes to
    // follow, the value becomes 0x82 and then 0x20AC, and 3 is returned.
    for (int i = 1; i <= extra; ++i)
    {
        if (static_cast<std::size_t>(i) >= left)
        {
            truncated = true;
            return 0;
        }
        const std::uint8_t next = bytes[i];
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }

    // Overlong three-, four- and five-byte forms.
    if ((lead == 0xE0 && bytes[1] < 0xA0) || (lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF8 && bytes[1] < 0x88))
        return 0;
    // This test sees the full value before it is cut to 16 bits, so it is the value itself that is
    // checked.
    if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
        return 0;

    // Higher values keep only their low 16 bits: U+1F600 becomes 0xF600.
    out = static_cast<wchar_t>(value & 0xFFFF);
    return extra + 1;
}

const std::array<std::uint32_t, 256>& Crc32Table()
{
    // Built once, on the first call; a function-local static is initialised only once, even across
    // threads. Entry i is byte i placed in the top eight bits after eight shift steps, each XORing
    // in the polynomial as written when the top bit was set.
    static const std::array<std::uint32_t, 256> table = []
    {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; ++i)
        {
            std::uint32_t crc = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[i] = crc;
        }
        return entries;
    }();
    return table;
}

// Any non-hex character reads as 0, so a damaged header gives a different bit count instead of an
// error.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

} // namespace

void Buffer::Clear()
{
    mData.clear();
    mBitLength = 0;
    mReadPos = 0;
    mWritePos = 0;
    mOverrun = false;
}

// Only the bytes, the bit length and the overrun flag change. mReadPos and mWritePos keep their
// values, so reading from the start needs SeekFront.
void Buffer::SetData(const std::uint8_t* bytes, int count)
{
    KEST_ASSERT(bytes != nullptr || count <= 0, "Buffer::SetData: no bytes behind a positive count");
    if (bytes == nullptr || count <= 0)
        mData.clear();
    else
        mData.assign(bytes, bytes + count);
    mBitLength = static_cast<std::int64_t>(mData.size()) * 8;
    mOverrun = false;
}

int Buffer::SetData(const std::vector<std::uint8_t>& bytes)
{
    mData = bytes;
    mBitLength = static_cast<std::int64_t>(mData.size()) * 8;
    mOverrun = false;
    return static_cast<int>(bytes.size());
}

void Buffer::SeekFront()
{
    mReadPos = 0;
    mOverrun = false;
}

std::uint8_t* Buffer::GetDataPtr()
{
    return mData.empty() ? nullptr : mData.data();
}

const std::uint8_t* Buffer::GetDataPtr() const
{
    return mData.empty() ? nullptr : mData.data();
}

// Rounds the bit length up to whole bytes: 13 bits gives 2.
int Buffer::GetDataLen() const
{
    return static_cast<int>((mBitLength + 7) / 8);
}

// The bound is the stored bytes, not mBitLength, and a negative count is never readable.
bool Buffer::CanRead(std::int64_t bits) const
{
    return bits >= 0 && mReadPos + bits <= static_cast<std::int64_t>(mData.size()) * 8;
}

// An unaligned cursor splits the byte over two stored bytes. With r = 3 and 0xFF, the last byte
// gains its top five bits and a new byte 0x07 is pushed.
std::int64_t Buffer::WriteByte(int value)
{
    std::uint8_t byte = static_cast<std::uint8_t>(value);
    const int r = static_cast<int>(mWritePos % 8);
    if (r != 0)
    {
        // An unaligned cursor over no data can only follow SetData with nothing; give it a byte to fill.
        if (mData.empty())
            mData.push_back(0);
        mData.back() = static_cast<std::uint8_t>(mData.back() | (byte << r));
        byte = static_cast<std::uint8_t>(byte >> (8 - r));
    }
    mData.push_back(byte);
    mWritePos += 8;
    mBitLength = std::max(mBitLength, mWritePos);
    return mWritePos;
}

// Bits go least significant first. Writing 5 with count 3 into an empty buffer gives the byte
// 0x05.
void Buffer::WriteNumBits(std::uint32_t value, int count)
{
    KEST_ASSERT(count >= 0 && count <= 32, "Buffer::WriteNumBits: bit count outside 0..32");
    count = std::clamp(count, 0, 32);
    for (int i = 0; i < count; ++i)
    {
        if (mWritePos % 8 == 0 || mData.empty())
            mData.push_back(0);
        if ((value >> i) & 1u)
            mData.back() = static_cast<std::uint8_t>(mData.back() | (1u << (mWritePos % 8)));
        ++mWritePos;
    }
    mBitLength = std::max(mBitLength, mWritePos);
}

// Takes a whole byte holding 0 or 1, not a single bit, which is what ReadBoolean expects.
void Buffer::WriteBoolean(bool flag)
{
    WriteByte(flag ? 1 : 0);
}

// Low byte first: 0x1234 is stored as 34 12.
void Buffer::WriteShort(int value)
{
    WriteByte(value & 0xFF);
    WriteByte((value >> 8) & 0xFF);
}

void Buffer::WriteLong(int value)
{
    // Works on the unsigned bits so the shifts are defined for negatives: -1 is stored as FF FF FF
    // FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        WriteByte(static_cast<int>((bits >> shift) & 0xFF));
}

void Buffer::WriteBytes(const std::uint8_t* bytes, int count)
{
    KEST_ASSERT(bytes != nullptr || count <= 0, "Buffer::WriteBytes: no bytes behind a positive count");
    if (bytes == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        WriteByte(bytes[i]);
}

void Buffer::WriteString(const std::string& text)
{
    // The length and the bytes are cut together, so the prefix always matches what follows it.
    const std::size_t length = std::min(text.size(), kMaxLength16);
    WriteShort(static_cast<int>(length));
    WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(length));
}

// Aligns the write cursor to a byte, then writes a prefix that counts characters, not bytes,
// followed by one to three bytes per character. For example, U+00E9 is written as C3 A9.
int Buffer::WriteUTF8String(const WString& text)
{
    // The rest of a partly written byte stays zero.
    mWritePos = (mWritePos + 7) / 8 * 8;
    const std::size_t count = std::min(text.size(), kMaxLength16);
    WriteShort(static_cast<int>(count));
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t c = static_cast<std::uint32_t>(text[i]) & 0xFFFF;
        if (c < 0x80)
        {
            WriteByte(static_cast<int>(c));
        }
        else if (c < 0x800)
        {
            WriteByte(static_cast<int>(0xC0 | (c >> 6)));
            WriteByte(static_cast<int>(0x80 | (c & 0x3F)));
        }
        else
        {
            WriteByte(static_cast<int>(0xE0 | (c >> 12)));
            WriteByte(static_cast<int>(0x80 | ((c >> 6) & 0x3F)));
            WriteByte(static_cast<int>(0x80 | (c & 0x3F)));
        }
    }
    return static_cast<int>(count);
}

// Ends the line with CR LF. ReadLine drops every CR and stops at the LF.
void Buffer::WriteLine(const std::string& text)
{
    WriteBytes(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<int>(text.size()));
    WriteByte('\r');
    WriteByte('\n');
}

int Buffer::WriteBuffer(const std::vector<std::uint8_t>& bytes)
{
    const int count = static_cast<int>(bytes.size());
    WriteLong(count);
    WriteBytes(bytes.data(), count);
    return count;
}

// An unaligned read joins two bytes: with r = 3, five bits come from mData[k] and three from
// mData[k + 1]. CanRead guarantees that mData[k + 1] exists.
int Buffer::ReadByte()
{
    if (!CanRead(8))
    {
        mOverrun = true;
        return 0;
    }
    const auto k = static_cast<std::size_t>(mReadPos / 8);
    const int r = static_cast<int>(mReadPos % 8);
    int value = mData[k];
    if (r != 0)
        value = ((mData[k] >> r) | (mData[k + 1] << (8 - r))) & 0xFF;
    mReadPos += 8;
    return value;
}

// Stops at the end of the data with mOverrun set, keeping the bits already read. Sign extension
// copies the last bit read: bits 1, 0, 1 give 5, which is extended to -3.
int Buffer::ReadNumBits(int count, bool signExtend)
{
    KEST_ASSERT(count >= 0 && count <= 32, "Buffer::ReadNumBits: bit count outside 0..32");
    count = std::clamp(count, 0, 32);
    std::uint32_t result = 0;
    std::uint32_t lastBit = 0;
    const auto byteCount = static_cast<std::int64_t>(mData.size());
    for (int i = 0; i < count; ++i)
    {
        if (mReadPos / 8 >= byteCount)
        {
            mOverrun = true;
            break;
        }
        lastBit = (mData[static_cast<std::size_t>(mReadPos / 8)] >> (mReadPos % 8)) & 1u;
        ++mReadPos;
        result |= lastBit << i;
    }
    // The count < 32 guard is needed because shifting by 32 is undefined.
    if (signExtend && lastBit != 0 && count < 32)
        result |= ~0u << count;
    return static_cast<int>(result);
}

bool Buffer::ReadBoolean()
{
    return ReadByte() != 0;
}

std::int16_t Buffer::ReadShort()
{
    const int low = ReadByte();
    const int high = ReadByte();
    // The int16 cast makes the high byte carry the sign, so FF FF reads as -1.
    return static_cast<std::int16_t>(low | (high << 8));
}

int Buffer::ReadLong()
{
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= static_cast<std::uint32_t>(ReadByte()) << shift;
    return static_cast<int>(value);
}

void Buffer::ReadBytes(std::uint8_t* bytes, int count)
{
    KEST_ASSERT(bytes != nullptr || count <= 0, "Buffer::ReadBytes: no room behind a positive count");
    if (bytes == nullptr || count <= 0)
        return;
    // The memcpy path needs an aligned cursor and every byte present. Otherwise each byte goes
    // through ReadByte, which fills zeros past the end and sets mOverrun.
    if (mReadPos % 8 == 0 && CanRead(static_cast<std::int64_t>(count) * 8))
    {
        std::memcpy(bytes, mData.data() + mReadPos / 8, static_cast<std::size_t>(count));
        mReadPos += static_cast<std::int64_t>(count) * 8;
        return;
    }
    for (int i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(ReadByte());
}

std::string Buffer::ReadString()
{
    // The length is unsigned: every length a writer produced (up to 65535) reads back as written.
    if (!CanRead(16))
    {
        mOverrun = true;
        return {};
    }
    const std::int64_t start = mReadPos;
    const int low = ReadByte();
    const int length = low | (ReadByte() << 8);
    if (!CanRead(static_cast<std::int64_t>(length) * 8))
    {
        mOverrun = true;
        // The cursor goes back before the prefix, so a length longer than what remains consumes
        // nothing.
        mReadPos = start;
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    ReadBytes(reinterpret_cast<std::uint8_t*>(text.data()), length);
    return text;
}

WString Buffer::ReadUTF8String()
{
    // Aligns the read cursor up to a byte to mirror WriteUTF8String.
    mReadPos = (mReadPos + 7) / 8 * 8;
    if (!CanRead(16))
    {
        mOverrun = true;
        return {};
    }
    const int low = ReadByte();
    const auto count = static_cast<std::size_t>(low | (ReadByte() << 8));

    const std::size_t limit = std::min(static_cast<std::size_t>((mBitLength + 7) / 8), mData.size());
    std::size_t pos = static_cast<std::size_t>(mReadPos / 8);
    WString text;
    while (text.size() < count)
    {
        wchar_t c = 0;
        bool truncated = false;
        const int used = pos < limit ? DecodeUtf8(mData.data() + pos, limit - pos, c, truncated) : 0;
        if (used == 0)
        {
            // A bad byte ends the string without an overrun and leaves the cursor on that byte.
            // Running out of data or hitting a cut sequence sets mOverrun.
            if (truncated || pos >= limit)
                mOverrun = true;
            break;
        }
        text.push_back(c);
        pos += static_cast<std::size_t>(used);
    }
    mReadPos = static_cast<std::int64_t>(pos) * 8;
    return text;
}

// An empty buffer sets the overrun flag. A line that starts with LF or NUL returns empty without
// it.
std::string Buffer::ReadLine()
{
    if (!CanRead(8))
    {
        mOverrun = true;
        return {};
    }
    std::string line;
    // A last line without a line feed ends with the data; that is not an overrun.
    while (CanRead(8))
    {
        const int c = ReadByte();
        if (c == '\n' || c == 0)
            break;
        if (c != '\r')
            line.push_back(static_cast<char>(c));
    }
    return line;
}

void Buffer::ReadBuffer(std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    if (!CanRead(32))
    {
        mOverrun = true;
        return;
    }
    const std::int64_t start = mReadPos;
    const auto length = static_cast<std::uint32_t>(ReadLong());
    // A zero count or a count with the top bit set returns empty with the four count bytes
    // consumed and no overrun.
    if (length == 0 || (length & 0x80000000u) != 0)
        return;
    // A damaged count must not allocate more than the stream can hold.
    if (!CanRead(static_cast<std::int64_t>(length) * 8))
    {
        mOverrun = true;
        mReadPos = start;
        return;
    }
    bytes.resize(length);
    ReadBytes(bytes.data(), static_cast<int>(length));
}

// Decodes from byte 0 whatever the read cursor holds, skips a leading U+FEFF, and stops at the
// first undecodable sequence.
WString Buffer::UTF8ToWString() const
{
    const std::size_t limit = std::min(static_cast<std::size_t>((mBitLength + 7) / 8), mData.size());
    WString text;
    std::size_t pos = 0;
    while (pos < limit)
    {
        wchar_t c = 0;
        bool truncated = false;
        const int used = DecodeUtf8(mData.data() + pos, limit - pos, c, truncated);
        if (used == 0)
            break;
        if (!(pos == 0 && c == 0xFEFF))
            text.push_back(c);
        pos += static_cast<std::size_t>(used);
    }
    return text;
}

// Covers all stored bytes, most significant bit first, with no final XOR. Passing an earlier
// result as initial therefore continues the sum over the joined bytes.
std::uint32_t Buffer::GetCRC32(std::uint32_t initial) const
{
    const auto& table = Crc32Table();
    std::uint32_t crc = initial;
    for (const std::uint8_t byte : mData)
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    return crc;
}

// With 16 bits written, the header is 00000010 followed by three characters. The third group reads
// past the data, which is why the read cursor and the overrun flag are put back afterwards.
std::string Buffer::ToText()
{
    char head[16];
    std::snprintf(head, sizeof head, "%08X", static_cast<unsigned>(mWritePos));
    std::string text = head;

    const std::int64_t savedPos = mReadPos;
    const bool savedOverrun = mOverrun;
    mReadPos = 0;
    const std::int64_t groups = (mWritePos + 5) / 6;
    text.reserve(text.size() + static_cast<std::size_t>(groups));
    for (std::int64_t i = 0; i < groups; ++i)
        text.push_back(kTextAlphabet[ReadNumBits(6, false) & 63]);
    mReadPos = savedPos;
    mOverrun = savedOverrun;
    return text;
}

// Fewer than four characters leave the buffer empty, and missing header digits count as 0.
// Characters outside the alphabet, and the NUL that strchr would match, become 63. The last group
// is trimmed to the remaining bits, and extra characters are ignored.
void Buffer::FromText(const std::string& text)
{
    Clear();
    if (text.size() < 4)
        return;
    std::uint32_t bitCount = 0;
    for (std::size_t i = 0; i < 8; ++i)
        bitCount = bitCount * 16 + static_cast<std::uint32_t>(i < text.size() ? HexDigit(text[i]) : 0);

    std::uint32_t written = 0;
    for (std::size_t i = 8; i < text.size() && written < bitCount; ++i)
    {
        const char* found = std::strchr(kTextAlphabet, text[i]);
        const std::uint32_t index =
            (found != nullptr && text[i] != '\0') ? static_cast<std::uint32_t>(found - kTextAlphabet) : 63u;
        const std::uint32_t bits = std::min<std::uint32_t>(6, bitCount - written);
        WriteNumBits(index, static_cast<int>(bits));
        written += bits;
    }
    mReadPos = 0;
}

} // namespace Kest

// A negative value is measured through ~value, so -4 needs 2 bits plus 1 for the sign. Examples: 5
// needs 3 bits, 0 needs 0, and -1 signed needs 1.
int GetBitsNeeded(int value, bool isSigned)
{
    const auto m = static_cast<std::uint32_t>(value < 0 ? ~value : value);
    int bits = 0;
    while (bits < 32 && (m >> bits) != 0)
        ++bits;
    return bits + (isSigned ? 1 : 0);
}
