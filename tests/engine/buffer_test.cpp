/*
 * Exercises Kest::Buffer, a bit stream with separate read and write cursors counted in bits.
 * Writes pack bits least significant first, and integers are little-endian at any bit position.
 * Reads past the data give zeros or empty values and set an overrun flag, which SeekFront clears.
 * BufferOf loads bytes through SetData, and DataOf copies them back out. Further tests cover
 * strings with 16-bit length prefixes, UTF-8 decoding, line reading, CRC-32, a six-bit text form
 * and GetBitsNeeded.
 */
#include "engine/buffer.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<std::uint8_t>;

Bytes DataOf(const Kest::Buffer& buffer)
{
    const std::uint8_t* p = buffer.GetDataPtr();
    // GetDataPtr is null for a buffer without storage, so the pointer is checked before a vector
    // is built from it.
    return p ? Bytes(p, p + buffer.GetDataLen()) : Bytes{};
}

Kest::Buffer BufferOf(const Bytes& bytes)
{
    Kest::Buffer buffer;
    // SetData replaces the bytes but not the cursors, which a fresh buffer starts at 0.
    buffer.SetData(bytes);
    return buffer;
}

// Straight bit-by-bit CRC over the same polynomial, no table, no reflection, no final XOR.
std::uint32_t ReferenceCrc(const Bytes& bytes, std::uint32_t crc)
{
    for (const std::uint8_t byte : bytes)
    {
        // Each byte is XORed into the top eight bits and shifted out most significant bit first.
        // Whenever the top bit is set before a shift, the polynomial is XORed in.
        crc ^= static_cast<std::uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

} // namespace

TEST(Buffer, BitsGoLeastSignificantFirst)
{
    Kest::Buffer buffer;
    // 5 in three bits is 101, and a one bit after it makes the low nibble 1101. The byte then
    // fills bits 4 to 11, giving 0xFD and 0x0F.
    buffer.WriteNumBits(5, 3);
    buffer.WriteNumBits(1, 1);
    // WriteByte returns the bit count after its write, 4 + 8 = 12.
    EXPECT_EQ(buffer.WriteByte(0xFF), 12);
    EXPECT_EQ(DataOf(buffer), (Bytes{0xFD, 0x0F}));
    EXPECT_EQ(buffer.GetDataLenBits(), 12);
    EXPECT_EQ(buffer.GetDataLen(), 2);

    EXPECT_EQ(buffer.ReadNumBits(3, false), 5);
    EXPECT_EQ(buffer.ReadNumBits(1, false), 1);
    EXPECT_EQ(buffer.ReadByte(), 0xFF);
    EXPECT_TRUE(buffer.AtEnd());
    EXPECT_FALSE(buffer.PastEnd());
    EXPECT_FALSE(buffer.IsOverrun());
}

TEST(Buffer, ReadNumBitsSignExtends)
{
    Kest::Buffer buffer;
    buffer.WriteNumBits(0b101, 3);
    // 101 read as a signed 3-bit value has its top bit set, so it extends to 5 - 8 = -3.
    EXPECT_EQ(buffer.ReadNumBits(3, true), -3);
    buffer.SeekFront();
    EXPECT_EQ(buffer.ReadNumBits(3, false), 5);
    buffer.SeekFront();
    EXPECT_EQ(buffer.ReadNumBits(2, true), 1); // last bit read is 0: no extension

    Kest::Buffer wide;
    wide.WriteNumBits(0xDEADBEEF, 32);
    // A full-width signed read keeps every bit, and casting back to unsigned gives the written
    // value.
    EXPECT_EQ(static_cast<std::uint32_t>(wide.ReadNumBits(32, true)), 0xDEADBEEFu);
}

TEST(Buffer, IntegersAreLittleEndianAtAnyBitPosition)
{
    Kest::Buffer buffer;
    buffer.WriteShort(0x1234);
    EXPECT_EQ(DataOf(buffer), (Bytes{0x34, 0x12}));
    buffer.WriteLong(-2);
    EXPECT_EQ(buffer.ReadShort(), 0x1234);
    EXPECT_EQ(buffer.ReadLong(), -2);

    Kest::Buffer unaligned;
    // Two bits written first put every later field off byte alignment. The fields total 2 + 32 + 1
    // + 16 + 9 = 60 bits and read back in the same order.
    unaligned.WriteNumBits(3, 2);
    unaligned.WriteLong(0x7F00FF01);
    unaligned.WriteBoolean(true);
    unaligned.WriteShort(-5);
    unaligned.WriteNumBits(0x155, 9);
    EXPECT_EQ(unaligned.ReadNumBits(2, false), 3);
    EXPECT_EQ(unaligned.ReadLong(), 0x7F00FF01);
    EXPECT_TRUE(unaligned.ReadBoolean());
    EXPECT_EQ(unaligned.ReadShort(), -5);
    EXPECT_EQ(unaligned.ReadNumBits(9, false), 0x155);
    EXPECT_TRUE(unaligned.AtEnd());
    EXPECT_FALSE(unaligned.IsOverrun());
}

TEST(Buffer, ReadPastTheBytesGivesZeroKeepsPositionAndMarksOverrun)
{
    Kest::Buffer buffer = BufferOf({0x41});
    buffer.ReadNumBits(4, false);
    // Bits 4 to 11 are needed but only 8 exist, so the read gives 0. The cursor stays at 4 instead
    // of taking the partial byte.
    EXPECT_EQ(buffer.ReadByte(), 0); // would need a second byte
    EXPECT_EQ(buffer.GetReadPos(), 4);
    EXPECT_TRUE(buffer.IsOverrun());

    // A new pass starts clean.
    buffer.SeekFront();
    // SeekFront moved the cursor to 0 and also cleared the overrun flag.
    EXPECT_FALSE(buffer.IsOverrun());
    EXPECT_EQ(buffer.ReadByte(), 0x41);
    EXPECT_FALSE(buffer.IsOverrun());
    EXPECT_EQ(buffer.ReadNumBits(8, false), 0); // stops at the end of the bytes
    EXPECT_TRUE(buffer.IsOverrun());
}

TEST(Buffer, SetDataKeepsCursors)
{
    Kest::Buffer buffer;
    buffer.WriteLong(7);
    EXPECT_EQ(buffer.ReadByte(), 7);
    // WriteLong left the write cursor at 32, and ReadByte moved the read cursor to 8. SetData
    // keeps both cursors, so the write cursor now lies past the 24-bit data, and the next read
    // takes the second new byte, 2.
    buffer.SetData(Bytes{1, 2, 3});
    EXPECT_EQ(buffer.GetReadPos(), 8);
    EXPECT_EQ(buffer.GetWritePos(), 32);
    EXPECT_EQ(buffer.GetDataLenBits(), 24);
    EXPECT_EQ(buffer.ReadByte(), 2);

    buffer.Clear();
    EXPECT_EQ(buffer.GetDataPtr(), nullptr);
    EXPECT_EQ(buffer.GetDataLen(), 0);
    EXPECT_EQ(buffer.GetReadPos(), 0);
    EXPECT_EQ(buffer.GetWritePos(), 0);
}

TEST(Buffer, LongStringKeepsTheStreamInStep)
{
    const std::string text(40000, 'x');
    Kest::Buffer buffer;
    buffer.WriteNumBits(1, 1); // unaligned on purpose
    buffer.WriteString(text);
    buffer.WriteLong(0x12345678);
    // The string costs a 16-bit length plus eight bits per character, and nothing pads the
    // unaligned prefix: 1 + 16 + 320000 + 32.
    EXPECT_EQ(buffer.GetDataLenBits(), 1 + 16 + 40000 * 8 + 32);

    EXPECT_EQ(buffer.ReadNumBits(1, false), 1);
    EXPECT_EQ(buffer.ReadString(), text);
    EXPECT_EQ(buffer.ReadLong(), 0x12345678);
    EXPECT_FALSE(buffer.IsOverrun());

    // The length bytes say 40000 (0x9C40), low byte first.
    Kest::Buffer aligned;
    aligned.WriteString(text);
    EXPECT_EQ(DataOf(aligned)[0], 0x40);
    EXPECT_EQ(DataOf(aligned)[1], 0x9C);
}

TEST(Buffer, StringOverSixteenBitsIsCutSoLengthMatchesBytes)
{
    std::string text(70000, 'a');
    // Index 65534 is the last character a 16-bit length of 65535 can cover, so the string read
    // back must end with it.
    text[65534] = 'z';
    Kest::Buffer buffer;
    buffer.WriteString(text);
    buffer.WriteByte(0x5A);
    // 2 length bytes, 65535 text bytes and the trailing 0x5A. The 4465 characters past the limit
    // are never written.
    EXPECT_EQ(buffer.GetDataLen(), 2 + 65535 + 1);

    const std::string read = buffer.ReadString();
    EXPECT_EQ(read.size(), 65535u);
    EXPECT_EQ(read.back(), 'z');
    EXPECT_EQ(buffer.ReadByte(), 0x5A);
    EXPECT_FALSE(buffer.IsOverrun());
}

TEST(Buffer, TruncatedStreamReadsGiveDefaultsAndMarkOverrun)
{
    Kest::Buffer source;
    source.WriteString("hello");
    source.WriteBuffer(Bytes{1, 2, 3, 4});
    source.WriteUTF8String(L"abc");
    // whole is laid out as "hello" in 2 + 5 bytes, the block as a 4-byte count plus 4 bytes, and
    // "abc" as a 2-byte count plus 3 bytes: 20 bytes in all.
    const Bytes whole = DataOf(source);

    {
        SCOPED_TRACE("string whose bytes are cut");
        // The first four bytes keep the length 5 but only two text bytes. The read fails as a
        // whole and returns the cursor to the start of the length.
        Kest::Buffer buffer = BufferOf(Bytes(whole.begin(), whole.begin() + 4));
        EXPECT_EQ(buffer.ReadString(), "");
        EXPECT_TRUE(buffer.IsOverrun());
        EXPECT_EQ(buffer.GetReadPos(), 0);
    }
    {
        SCOPED_TRACE("string with half a length");
        Kest::Buffer buffer = BufferOf({0x05});
        EXPECT_EQ(buffer.ReadString(), "");
        EXPECT_TRUE(buffer.IsOverrun());
        EXPECT_EQ(buffer.GetReadPos(), 0);
    }
    {
        SCOPED_TRACE("byte block whose bytes are cut");
        // The block's count of 4 is complete, but two of its bytes are missing. The block is
        // emptied, including its old {9, 9}, and the cursor goes back to bit 56, where the count
        // starts.
        Kest::Buffer buffer = BufferOf(Bytes(whole.begin(), whole.begin() + 7 + 4 + 2));
        EXPECT_EQ(buffer.ReadString(), "hello");
        Bytes block{9, 9};
        buffer.ReadBuffer(block);
        EXPECT_TRUE(block.empty());
        EXPECT_TRUE(buffer.IsOverrun());
        EXPECT_EQ(buffer.GetReadPos(), 7 * 8);
    }
    {
        SCOPED_TRACE("UTF-8 text whose characters are cut");
        // Dropping the last byte loses only 'c'. Unlike ReadString, ReadUTF8String returns the
        // characters it could read and then marks the overrun.
        Kest::Buffer buffer = BufferOf(Bytes(whole.begin(), whole.end() - 1));
        EXPECT_EQ(buffer.ReadString(), "hello");
        Bytes block;
        buffer.ReadBuffer(block);
        EXPECT_EQ(block, (Bytes{1, 2, 3, 4}));
        EXPECT_FALSE(buffer.IsOverrun());
        EXPECT_EQ(buffer.ReadUTF8String(), L"ab");
        EXPECT_TRUE(buffer.IsOverrun());
    }
    {
        SCOPED_TRACE("long and bytes past the end");
        Kest::Buffer buffer = BufferOf({1, 2, 3});
        EXPECT_EQ(buffer.ReadLong(), 0x030201); // the missing high byte reads as 0
        EXPECT_TRUE(buffer.IsOverrun());
        std::uint8_t out[3] = {7, 7, 7};
        buffer.SeekFront();
        buffer.ReadBytes(out, 3);
        EXPECT_FALSE(buffer.IsOverrun());
        // The cursor is at the end, so both requested bytes are overwritten with 0 rather than
        // left as the 1 and 2 from the read before.
        buffer.ReadBytes(out, 2);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[1], 0);
        EXPECT_TRUE(buffer.IsOverrun());
    }
}

TEST(Buffer, DamagedBlockCountNeitherAllocatesNorReads)
{
    Kest::Buffer buffer;
    // The count far exceeds the single byte that follows it, so the block stays empty and the
    // overrun is set.
    buffer.WriteLong(0x7FFFFFFF);
    buffer.WriteByte(1);
    Bytes block;
    buffer.ReadBuffer(block);
    EXPECT_TRUE(block.empty());
    EXPECT_TRUE(buffer.IsOverrun());

    // Counts of 0 or with the top bit set are empty blocks, not damage.
    Kest::Buffer negative;
    negative.WriteLong(-1);
    negative.WriteLong(0);
    negative.ReadBuffer(block);
    EXPECT_TRUE(block.empty());
    negative.ReadBuffer(block);
    EXPECT_TRUE(block.empty());
    EXPECT_FALSE(negative.IsOverrun());
    // Both counts were consumed, eight bytes in all, which leaves the cursor at the end.
    EXPECT_TRUE(negative.AtEnd());
}

TEST(Buffer, Utf8Decoding)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        std::wstring expected;
    };
    // Decoding stops at the first invalid or cut sequence and keeps what came before it.
    // "surrogate stops decoding", for one, gives only A.
    const Case cases[] = {
        {"byte-order mark dropped", {0xEF, 0xBB, 0xBF, 0x41}, L"A"},
        {"byte-order mark kept after the first character",
         {0x41, 0xEF, 0xBB, 0xBF},
         std::wstring(L"A") + wchar_t(0xFEFF)},
        {"overlong two-byte zero", {0xC0, 0x80}, L""},
        {"surrogate stops decoding", {0x41, 0xED, 0xA0, 0x80, 0x42}, L"A"},
        {"two and three bytes", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}, std::wstring{wchar_t(0xE9), wchar_t(0x20AC)}},
        {"overlong three bytes", {0xE0, 0x9F, 0xBF}, L""},
        {"smallest three bytes", {0xE0, 0xA0, 0x80}, std::wstring{wchar_t(0x800)}},
        {"four bytes keep the low 16 bits", {0xF0, 0x9F, 0x98, 0x80}, std::wstring{wchar_t(0xF600)}},
        {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, L""},
        {"overlong five bytes", {0xF8, 0x87, 0xBF, 0xBF, 0xBF}, L""},
        {"non-character U+FFFE", {0x41, 0xEF, 0xBF, 0xBE}, L"A"},
        {"stray continuation byte", {0x41, 0x80, 0x42}, L"A"},
        {"lead 0xFC", {0xFC, 0x84, 0x80, 0x80, 0x80, 0x80}, L""},
        {"bad continuation", {0xC3, 0x41}, L""},
        {"sequence cut by the end", {0x41, 0x42, 0xE2, 0x82}, L"AB"},
        {"empty", {}, L""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kest::Buffer buffer = BufferOf(c.bytes);
        EXPECT_EQ(buffer.UTF8ToWString(), c.expected);
        // UTF8ToWString decodes the whole data without moving the read cursor.
        EXPECT_EQ(buffer.GetReadPos(), 0);
    }
}

TEST(Buffer, Utf8StringRoundTripAlignsAndEndsAtWritePosition)
{
    const std::wstring text{L'c', L'a', L'f', wchar_t(0xE9), wchar_t(0x20AC), wchar_t(0x7F), wchar_t(0x80)};
    Kest::Buffer buffer;
    buffer.WriteNumBits(1, 3);
    // The return value is the character count, 7, not the 11 bytes written.
    EXPECT_EQ(buffer.WriteUTF8String(text), 7);
    // The 3 bits are padded to a byte boundary, followed by a 16-bit count and 11 bytes. c, a, f
    // and 0x7F take 1 byte each, 0xE9 and 0x80 take 2 each, and 0x20AC takes 3.
    EXPECT_EQ(buffer.GetWritePos(), 8 + 16 + (3 + 2 + 3 + 1 + 2) * 8);
    const std::int64_t end = buffer.GetWritePos();
    buffer.WriteByte(0x99);

    EXPECT_EQ(buffer.ReadNumBits(3, false), 1);
    EXPECT_EQ(buffer.ReadUTF8String(), text);
    EXPECT_EQ(buffer.GetReadPos(), end);
    EXPECT_EQ(buffer.ReadByte(), 0x99);
    EXPECT_FALSE(buffer.IsOverrun());

    // A count over 32767 reads back as written.
    const std::wstring longText(40000, wchar_t(0xE9));
    Kest::Buffer big;
    big.WriteUTF8String(longText);
    big.WriteByte(0x42);
    EXPECT_EQ(big.ReadUTF8String(), longText);
    EXPECT_EQ(big.ReadByte(), 0x42);
}

TEST(Buffer, LinesSplitOnLineFeedDropCarriageReturns)
{
    Kest::Buffer buffer;
    buffer.WriteLine("one");
    const char rest[] = "two\nth\rree";
    buffer.WriteBytes(reinterpret_cast<const std::uint8_t*>(rest), 10);
    // WriteLine ends its line with a carriage return and a line feed.
    EXPECT_EQ(DataOf(buffer)[3], '\r');
    EXPECT_EQ(DataOf(buffer)[4], '\n');

    EXPECT_EQ(buffer.ReadLine(), "one");
    EXPECT_EQ(buffer.ReadLine(), "two");
    // The carriage return inside "th\rree" is dropped too, not only one standing before a line
    // feed.
    EXPECT_EQ(buffer.ReadLine(), "three");
    // The last line ended with the data rather than a line feed, and it still read without
    // overrun.
    EXPECT_FALSE(buffer.IsOverrun());
    EXPECT_EQ(buffer.ReadLine(), "");
    EXPECT_TRUE(buffer.IsOverrun());

    Kest::Buffer zero = BufferOf({'a', 0, 'b'});
    // A NUL byte ends a line just as a line feed does.
    EXPECT_EQ(zero.ReadLine(), "a");
    EXPECT_EQ(zero.ReadLine(), "b");
}

TEST(Buffer, Crc32MatchesBitwiseReference)
{
    const std::string check = "123456789";
    const Bytes checkBytes(check.begin(), check.end());
    Kest::Buffer buffer = BufferOf(checkBytes);
    EXPECT_EQ(buffer.GetCRC32(0xFFFFFFFFu), 0x0376E6E7u); // the published CRC-32/MPEG-2 check value
    EXPECT_EQ(buffer.GetCRC32(0xFFFFFFFFu), ReferenceCrc(checkBytes, 0xFFFFFFFFu));
    // A second start value shows that GetCRC32 uses its argument as the initial register.
    EXPECT_EQ(buffer.GetCRC32(0), ReferenceCrc(checkBytes, 0));

    Bytes mixed(1000);
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : mixed)
    {
        // A fixed-seed linear congruential step makes the 1000 bytes the same on every run. Bits
        // 16 to 23 of each state become one byte.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    EXPECT_EQ(BufferOf(mixed).GetCRC32(0x1234u), ReferenceCrc(mixed, 0x1234u));

    Kest::Buffer empty;
    // With no bytes to process, the register is returned as it came in.
    EXPECT_EQ(empty.GetCRC32(0xCAFEF00Du), 0xCAFEF00Du);
}

TEST(Buffer, TextFormRoundTrip)
{
    Kest::Buffer empty;
    // The text form begins with the bit length as eight hex digits, so an empty buffer is those
    // digits alone.
    EXPECT_EQ(empty.ToText(), "00000000");
    Kest::Buffer rebuilt;
    rebuilt.FromText("00000000");
    EXPECT_EQ(rebuilt.GetDataLen(), 0);
    EXPECT_EQ(rebuilt.GetDataPtr(), nullptr);

    Kest::Buffer three;
    three.WriteNumBits(5, 3);
    // Three bits need one six-bit character after the eight length digits.
    EXPECT_EQ(three.ToText(), "000000033"); // index 5 of ".-0123..."

    Kest::Buffer buffer;
    buffer.WriteNumBits(0x1F, 5);
    buffer.WriteString("round trip");
    buffer.WriteLong(-123456);
    EXPECT_EQ(buffer.ReadNumBits(5, false), 0x1F);
    const std::string text = buffer.ToText();
    EXPECT_EQ(buffer.GetReadPos(), 5); // restored
    // 5 + 16 + 80 + 32 = 133 bits, 0x85: the five bits, the length and ten characters of "round
    // trip", and the long.
    EXPECT_EQ(text.substr(0, 8), "00000085");
    // Six bits per character, rounded up: (133 + 5) / 6 = 23 characters after the 8 digits.
    EXPECT_EQ(text.size(), 8u + (0x85 + 5) / 6);

    rebuilt.FromText(text);
    EXPECT_EQ(DataOf(rebuilt), DataOf(buffer));
    EXPECT_EQ(rebuilt.GetDataLenBits(), 0x85);
    // FromText rewinds the read cursor, so the fields read again from the start.
    EXPECT_EQ(rebuilt.GetReadPos(), 0);
    EXPECT_EQ(rebuilt.ReadNumBits(5, false), 0x1F);
    EXPECT_EQ(rebuilt.ReadString(), "round trip");
    EXPECT_EQ(rebuilt.ReadLong(), -123456);
}

TEST(Buffer, FromTextToleratesOddInput)
{
    struct Case
    {
        const char* text;
        Bytes bytes;
        std::int64_t bits;
    };
    // Each case starts from a buffer holding 0xAA, which FromText replaces. The result has as many
    // bits as both the announced count and the characters allow, and here the read cursor ends at
    // 0 every time.
    const Case cases[] = {
        {"abc", {}, 0},                   // shorter than 4: empty
        {"0000000czz", {0xFF, 0x0F}, 12}, // lower-case digit; 'z' = 63
        {"0000000cz", {0x3F}, 6},         // the text ends before the bit count
        {"00000004z", {0x0F}, 4},         // only the bits still missing are written
        {"00000006!", {0x3F}, 6},         // outside the alphabet: all one bits
        {"0000000Gz", {}, 0},             // a bad digit counts as 0
        {"0001", {}, 0},                  // 0x00010000 bits announced, no characters
        {"000000063-", {0x05}, 6},        // stops at the bit count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        Kest::Buffer buffer;
        buffer.WriteByte(0xAA);
        buffer.FromText(c.text);
        EXPECT_EQ(DataOf(buffer), c.bytes);
        EXPECT_EQ(buffer.GetDataLenBits(), c.bits);
        EXPECT_EQ(buffer.GetReadPos(), 0);
    }
}

TEST(Buffer, GetBitsNeededTable)
{
    struct Case
    {
        int value;
        bool isSigned;
        int bits;
    };
    // A signed value needs one more bit for its sign. 255 fits 8 unsigned bits, while signed 256
    // takes 9 + 1 = 10. -128 to 127 fit 8 signed bits, and 0 takes no bits unsigned but one
    // signed.
    const Case cases[] = {
        {0, false, 0},     {1, false, 1},
        {-1, true, 1},     {255, false, 8},
        {256, true, 10},   {-2, true, 2},
        {-128, true, 8},   {127, true, 8},
        {-129, true, 9},   {2, false, 2},
        {1023, false, 10}, {1024, false, 11},
        {0, true, 1},      {(1 << 30) - 1, false, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.value << (c.isSigned ? " signed" : " unsigned"));
        EXPECT_EQ(GetBitsNeeded(c.value, c.isSigned), c.bits);
    }
}
