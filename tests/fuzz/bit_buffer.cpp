// The bit buffer's readers on hostile bytes: the first 16 bytes are a script of reads (each byte picks a
// reader and its size), run in turn over the rest until the data is used up or a read runs past it.

#include "engine/buffer.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kScript = 16;
    if (size < kScript)
        return 0;
    const std::uint8_t* script = data;
    Kest::Buffer buffer;
    buffer.SetData(data + kScript, static_cast<int>(size - kScript));
    buffer.SeekFront();
    (void)buffer.UTF8ToWString();
    (void)buffer.GetCRC32(0xFFFFFFFFu);

    for (int step = 0; step < 4096 && !buffer.AtEnd(); ++step)
    {
        const int op = script[step % kScript];
        const int arg = op >> 4;
        const std::int64_t before = buffer.GetReadPos();
        switch (op % 11)
        {
        case 0:
            (void)buffer.ReadByte();
            break;
        case 1:
            (void)buffer.ReadNumBits(arg * 2 + (op >> 3 & 1), (op & 8) != 0);
            break;
        case 2:
            (void)buffer.ReadBoolean();
            break;
        case 3:
            (void)buffer.ReadShort();
            break;
        case 4:
            (void)buffer.ReadLong();
            break;
        case 5:
        {
            std::uint8_t bytes[16];
            buffer.ReadBytes(bytes, arg);
            break;
        }
        case 6:
            (void)buffer.ReadString();
            break;
        case 7:
            (void)buffer.ReadUTF8String();
            break;
        case 8:
            (void)buffer.ReadLine();
            break;
        case 9:
        {
            std::vector<std::uint8_t> bytes;
            buffer.ReadBuffer(bytes);
            break;
        }
        case 10:
            (void)buffer.ReadNumBits(arg % 8 + 1, true);
            break;
        }
        if (buffer.GetReadPos() > 8 * static_cast<std::int64_t>(buffer.GetDataLen()))
            Fuzz::Fail("the read cursor passed the data");
        if (buffer.IsOverrun())
        {
            // The multi-byte readers read byte by byte (the bytes past the end reading as 0), so only
            // the single reads and the length-prefixed ones must leave the cursor alone.
            const bool whole = op % 11 == 0 || op % 11 == 2 || op % 11 == 6 || op % 11 == 8 || op % 11 == 9;
            if (whole && buffer.GetReadPos() != before)
                Fuzz::Fail("a read past the end moved the read cursor");
            break; // the mark stays: every later read would fail as well
        }
    }

    Kest::Buffer text;
    text.FromText(std::string(reinterpret_cast<const char*>(data), size));
    (void)text.ToText();
    return 0;
}
