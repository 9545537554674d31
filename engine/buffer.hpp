#pragma once
// A growable byte array with independent bit-level write and read cursors. The demo stream, registry
// results, whole files, crash reports and HTTP bodies travel in it.
//
// Bit index p lies in byte p / 8 at bit p % 8 counted from the least significant bit; a value of several
// bits goes least significant bit first, multi-byte integers low byte first. Writes always append at the
// write cursor, which is assumed to sit at the end of the data; reads never move the write cursor.
//
// Reads trust nothing: a read that would pass the end of the bytes gives 0 (or an empty text), keeps
// the read cursor where it was and marks the buffer as overrun, so a damaged stream is detected by one
// IsOverrun() check after a run of reads instead of a check per field.

#include "engine/helpers.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Kest
{

class Buffer
{
public:
    Buffer() = default;
    virtual ~Buffer() = default;
    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;
    Buffer(Buffer&&) = default;
    Buffer& operator=(Buffer&&) = default;

    // Empties the data and zeroes the bit length, both cursors and the overrun mark.
    void Clear();
    // Replaces the bytes; the bit length becomes 8 x count. The cursors stay (readers call SeekFront);
    // the overrun mark is cleared since the data is new.
    void SetData(const std::uint8_t* bytes, int count);
    int SetData(const std::vector<std::uint8_t>& bytes);
    // Read cursor to the first bit; also clears the overrun mark for the new pass.
    void SeekFront();

    // Null when there are no bytes.
    [[nodiscard]] std::uint8_t* GetDataPtr();
    [[nodiscard]] const std::uint8_t* GetDataPtr() const;
    // (bit length + 7) / 8.
    [[nodiscard]] int GetDataLen() const;
    [[nodiscard]] std::int64_t GetDataLenBits() const { return mBitLength; }
    [[nodiscard]] std::int64_t GetReadPos() const { return mReadPos; }
    [[nodiscard]] std::int64_t GetWritePos() const { return mWritePos; }
    [[nodiscard]] bool AtEnd() const { return mReadPos >= mBitLength; }
    [[nodiscard]] bool PastEnd() const { return mReadPos > mBitLength; }
    // True once a read wanted more than the data holds (or a length field claimed more).
    [[nodiscard]] bool IsOverrun() const { return mOverrun; }

    // The low 8 bits; returns the new write position in bits.
    std::int64_t WriteByte(int value);
    // The low count bits (count 0..32).
    void WriteNumBits(std::uint32_t value, int count);
    void WriteBoolean(bool flag);
    void WriteShort(int value);
    void WriteLong(int value);
    void WriteBytes(const std::uint8_t* bytes, int count);
    // A 16-bit length, then the bytes. Texts longer than 65535 bytes are cut there so that the length
    // always matches what follows.
    void WriteString(const std::string& text);
    // Byte-aligns the write cursor, writes a 16-bit character count and the characters as UTF-8 (16-bit
    // values, surrogates encoded like any value); cut at 65535 characters. Returns the count written.
    int WriteUTF8String(const WString& text);
    // The bytes, then CR LF.
    void WriteLine(const std::string& text);
    // A 32-bit count, then the bytes; returns the count.
    int WriteBuffer(const std::vector<std::uint8_t>& bytes);

    [[nodiscard]] int ReadByte();
    // count 0..32; with signExtend a set last bit fills the bits above count.
    int ReadNumBits(int count, bool signExtend);
    [[nodiscard]] bool ReadBoolean();
    [[nodiscard]] std::int16_t ReadShort();
    [[nodiscard]] int ReadLong();
    void ReadBytes(std::uint8_t* bytes, int count);
    // Empty (and overrun) when the length claims more bytes than are left.
    [[nodiscard]] std::string ReadString();
    [[nodiscard]] WString ReadUTF8String();
    // Up to a line feed or a zero byte; carriage returns are dropped, the end of the data ends a line.
    [[nodiscard]] std::string ReadLine();
    // Empty for a count of 0, a count with the top bit set, or one larger than what is left.
    void ReadBuffer(std::vector<std::uint8_t>& bytes);
    // The whole data decoded as UTF-8, a leading byte-order mark dropped, up to the first bad sequence.
    // Leaves the cursors alone.
    [[nodiscard]] WString UTF8ToWString() const;

    // CRC-32 of all data bytes: polynomial 0x04C11DB7, no reflection, no final XOR (from 0xFFFFFFFF
    // this is CRC-32/MPEG-2). An empty buffer returns initial.
    [[nodiscard]] std::uint32_t GetCRC32(std::uint32_t initial) const;

    // "%08X" of the write position, then 6-bit groups as characters of ".-0-9A-Za-z".
    [[nodiscard]] std::string ToText();
    void FromText(const std::string& text);

private:
    // Whether bits [read position, read position + bits) lie inside the bytes. Like ReadByte, this
    // tests the byte count, not the bit length.
    [[nodiscard]] bool CanRead(std::int64_t bits) const;

    std::vector<std::uint8_t> mData;
    std::int64_t mBitLength = 0; // the highest write position reached, or 8 x bytes after SetData
    std::int64_t mReadPos = 0;   // bit index of the next bit to read
    std::int64_t mWritePos = 0;  // bit index of the next bit to write
    bool mOverrun = false;
};

} // namespace Kest

// The number of bits value needs: n with m < 2^n, m being value or its complement when negative; one
// more for a sign bit when isSigned.
[[nodiscard]] int GetBitsNeeded(int value, bool isSigned);
