// GIF: the first image of the file, at its own size, decoded by our own LZW reader. A graphic control
// extension before the image may name a transparent index, which becomes 0x00000000; indices past the
// colour table (or with no table at all) are transparent black too. Every count in the file is checked
// against what is left of it. When decoding stops before the last pixel (the data ends, an end code, a
// code past the table), the picture keeps its full size and the pixels not reached stay transparent
// black.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"

#include <array>
#include <cstring>
#include <vector>

namespace ImageLib
{

namespace
{

constexpr int kMaxCodes = 4096; // 12-bit codes
// Minimum code sizes outside 2..11 cannot work: below 2 the clear and end codes already fill the first
// code width, above 11 they leave no room in the 12-bit table.
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 11;
constexpr int kStackSize = kMaxCodes + 1;

constexpr int kExtensionIntroducer = 0x21;
constexpr int kImageSeparator = 0x2C;
constexpr int kTrailer = 0x3B;
constexpr int kGraphicControlLabel = 0xF9;

// One LZW code can stand for at most a full table's worth of pixels; a file cannot hold more pixels than
// its remaining bits as codes of at least one bit each could give.
constexpr std::uint64_t kMaxPixelsPerByte = 8 * (kMaxCodes + 1);

class GifDecoder
{
public:
    GifDecoder(PakFileHandle* file, const std::string& fileName) : mFile(file), mName(fileName) {}

    std::unique_ptr<Image> Load();

private:
    // Each logs its own failure.
    bool ReadColourTable(int flags, std::vector<std::uint32_t>& table);
    bool SkipExtension();
    std::unique_ptr<Image> ReadImage(const std::vector<std::uint32_t>& globalTable);

    // The image's data sub-blocks as one stream of bytes; false at the end of the data.
    bool GIFReadSubBlock();
    bool NextDataByte(unsigned& byte);
    // The next code of the current width, or -1 at the end of the data.
    int ReadCode();
    // The next pixel's colour index, or -1 when decoding has stopped.
    int NextIndex();
    void ResetCodes();

    PakFileHandle* mFile;
    const std::string& mName;
    int mTransparentIndex = -1;

    // LZW state.
    int mMinCodeSize = 0;
    int mClearCode = 0;
    int mEndCode = 0;
    int mNextCode = 0;
    int mCodeSize = 0;
    int mCodeMask = 0;
    int mPreviousCode = -1;
    int mFirstByte = 0;
    std::array<std::uint16_t, kMaxCodes> mPrefix{};
    std::array<std::uint16_t, kMaxCodes> mSuffix{};
    std::array<std::uint16_t, kStackSize> mStack{};
    int mStackTop = 0;

    // Bit reader over the sub-blocks.
    std::uint32_t mBits = 0;
    int mBitCount = 0;
    unsigned char mBlock[256] = {};
    int mBlockLength = 0;
    int mBlockPosition = 0;
    bool mDataEnded = false;
};

bool GifDecoder::ReadColourTable(int flags, std::vector<std::uint32_t>& table)
{
    const int entries = 1 << ((flags & 7) + 1);
    unsigned char rgb[256 * 3];
    if (!ReadExact(mFile, rgb, static_cast<std::size_t>(entries) * 3))
    {
        LogImageError("ImageLib::LoadGIF %s: truncated colour table", mName.c_str());
        return false;
    }
    table.assign(static_cast<std::size_t>(entries), 0);
    for (int i = 0; i < entries; ++i)
        table[static_cast<std::size_t>(i)] = 0xFF000000u | static_cast<std::uint32_t>(rgb[i * 3]) << 16 |
                                             static_cast<std::uint32_t>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    return true;
}

bool GifDecoder::SkipExtension()
{
    unsigned char label = 0;
    if (!ReadExact(mFile, &label, 1))
    {
        LogImageError("ImageLib::LoadGIF %s: truncated extension", mName.c_str());
        return false;
    }
    bool first = true;
    unsigned char firstData[256] = {};
    unsigned firstLength = 0;
    for (;;)
    {
        unsigned char length = 0;
        unsigned char data[256];
        if (!ReadExact(mFile, &length, 1) || !ReadExact(mFile, data, length))
        {
            LogImageError("ImageLib::LoadGIF %s: truncated extension", mName.c_str());
            return false;
        }
        if (length == 0)
            break;
        if (first)
        {
            std::memcpy(firstData, data, length);
            firstLength = length;
            first = false;
        }
    }
    // Graphic control: flags, delay (2 bytes), transparent index. Delay and disposal are not used.
    if (label == kGraphicControlLabel && firstLength >= 4 && (firstData[0] & 1))
        mTransparentIndex = firstData[3];
    return true;
}

std::unique_ptr<Image> GifDecoder::Load()
{
    unsigned char signature[6];
    if (!ReadExact(mFile, signature, sizeof signature) ||
        (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0))
    {
        LogImageError("ImageLib::LoadGIF %s: not a GIF file", mName.c_str());
        return nullptr;
    }
    // Logical screen: width, height, flags, background, aspect. Only the flags matter here.
    unsigned char screen[7];
    if (!ReadExact(mFile, screen, sizeof screen))
    {
        LogImageError("ImageLib::LoadGIF %s: truncated header", mName.c_str());
        return nullptr;
    }
    std::vector<std::uint32_t> globalTable;
    if ((screen[4] & 0x80) && !ReadColourTable(screen[4], globalTable))
        return nullptr;

    for (;;)
    {
        unsigned char introducer = 0;
        if (!ReadExact(mFile, &introducer, 1) || introducer == kTrailer)
        {
            LogImageError("ImageLib::LoadGIF %s: no image in the file", mName.c_str());
            return nullptr;
        }
        if (introducer == kExtensionIntroducer)
        {
            if (!SkipExtension())
                return nullptr;
        }
        else if (introducer == kImageSeparator)
            return ReadImage(globalTable);
    }
}

std::unique_ptr<Image> GifDecoder::ReadImage(const std::vector<std::uint32_t>& globalTable)
{
    // Left and top (not used), width, height, flags.
    unsigned char descriptor[9];
    if (!ReadExact(mFile, descriptor, sizeof descriptor))
    {
        LogImageError("ImageLib::LoadGIF %s: truncated image descriptor", mName.c_str());
        return nullptr;
    }
    const int width = static_cast<int>(GetLE16(descriptor + 4));
    const int height = static_cast<int>(GetLE16(descriptor + 6));
    const int flags = descriptor[8];
    if (!CheckImageSize("LoadGIF", mName.c_str(), width, height))
        return nullptr;
    std::vector<std::uint32_t> localTable;
    if ((flags & 0x80) && !ReadColourTable(flags, localTable))
        return nullptr;
    const std::vector<std::uint32_t>& table = (flags & 0x80) ? localTable : globalTable;
    // Every index a code can stand for; those past the table stay transparent black.
    std::vector<std::uint32_t> palette(kMaxCodes, 0);
    std::copy(table.begin(), table.end(), palette.begin());
    if (mTransparentIndex >= 0)
        palette[static_cast<std::size_t>(mTransparentIndex)] = 0;

    unsigned char codeSize = 0;
    if (!ReadExact(mFile, &codeSize, 1))
    {
        LogImageError("ImageLib::LoadGIF %s: truncated image data", mName.c_str());
        return nullptr;
    }
    if (codeSize < kMinCodeSize || codeSize > kMaxCodeSize)
    {
        LogImageError("ImageLib::LoadGIF %s: bad LZW code size %d", mName.c_str(), codeSize);
        return nullptr;
    }
    const long left = BytesLeft(mFile);
    if (left < 0 || static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >
                        static_cast<std::uint64_t>(left) * kMaxPixelsPerByte)
    {
        LogImageError("ImageLib::LoadGIF %s: the image is larger than its data", mName.c_str());
        return nullptr;
    }
    auto image = Image::Create(width, height);
    if (!image)
    {
        LogImageError("ImageLib::LoadGIF %s: out of memory", mName.c_str());
        return nullptr;
    }

    mMinCodeSize = codeSize;
    mClearCode = 1 << mMinCodeSize;
    mEndCode = mClearCode + 1;
    for (int i = 0; i < mClearCode; ++i)
    {
        mPrefix[static_cast<std::size_t>(i)] = 0;
        mSuffix[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(i);
    }
    ResetCodes();

    // Interlaced rows come in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
    // every 2nd from 1.
    static constexpr int kPassStart[4] = {0, 4, 2, 1};
    static constexpr int kPassStep[4] = {8, 8, 4, 2};
    const bool interlaced = (flags & 0x40) != 0;
    const int passes = interlaced ? 4 : 1;
    std::uint32_t* bits = image->GetBits();
    for (int pass = 0; pass < passes; ++pass)
    {
        const int start = interlaced ? kPassStart[pass] : 0;
        const int step = interlaced ? kPassStep[pass] : 1;
        for (int y = start; y < height; y += step)
        {
            std::uint32_t* row = bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x)
            {
                const int index = NextIndex();
                if (index < 0)
                {
                    // Whatever was not decoded stays transparent black; the picture keeps its size.
                    LogImageWarning("ImageLib::LoadGIF %s: image data ends at row %d of %d", mName.c_str(), y, height);
                    return image;
                }
                row[x] = palette[static_cast<std::size_t>(index)];
            }
        }
    }
    return image;
}

void GifDecoder::ResetCodes()
{
    mCodeSize = mMinCodeSize + 1;
    mCodeMask = (1 << mCodeSize) - 1;
    mNextCode = mClearCode + 2;
    mPreviousCode = -1;
}

bool GifDecoder::GIFReadSubBlock()
{
    unsigned char length = 0;
    if (mDataEnded || !ReadExact(mFile, &length, 1) || length == 0)
    {
        mDataEnded = true;
        return false;
    }
    const std::size_t got = PakFRead(mBlock, 1, length, mFile);
    mBlockLength = static_cast<int>(got);
    mBlockPosition = 0;
    if (got < length)
        mDataEnded = true; // use what arrived; the next refill ends the data
    return got > 0;
}

bool GifDecoder::NextDataByte(unsigned& byte)
{
    if (mBlockPosition >= mBlockLength && !GIFReadSubBlock())
        return false;
    byte = mBlock[mBlockPosition++];
    return true;
}

int GifDecoder::ReadCode()
{
    // Codes are packed least significant bit first.
    while (mBitCount < mCodeSize)
    {
        unsigned byte = 0;
        if (!NextDataByte(byte))
            return -1;
        mBits |= static_cast<std::uint32_t>(byte) << mBitCount;
        mBitCount += 8;
    }
    const int code = static_cast<int>(mBits & static_cast<std::uint32_t>(mCodeMask));
    mBits >>= mCodeSize;
    mBitCount -= mCodeSize;
    return code;
}

int GifDecoder::NextIndex()
{
    while (mStackTop == 0)
    {
        int code = ReadCode();
        if (code < 0 || code > mNextCode || code == mEndCode)
            return -1;
        if (code == mClearCode)
        {
            ResetCodes();
            continue;
        }
        if (mPreviousCode < 0)
        {
            // The first code after a reset must be a plain index.
            if (code > mClearCode)
                return -1;
            mFirstByte = mSuffix[static_cast<std::size_t>(code)];
            mStack[mStackTop++] = static_cast<std::uint16_t>(mFirstByte);
            mPreviousCode = code;
            continue;
        }
        const int incoming = code;
        if (code == mNextCode)
        {
            // The code being defined right now: the previous string plus its own first byte.
            mStack[mStackTop++] = static_cast<std::uint16_t>(mFirstByte);
            code = mPreviousCode;
        }
        while (code > mClearCode)
        {
            if (mStackTop >= kStackSize - 1)
                return -1;
            mStack[mStackTop++] = mSuffix[static_cast<std::size_t>(code)];
            code = mPrefix[static_cast<std::size_t>(code)];
        }
        mFirstByte = mSuffix[static_cast<std::size_t>(code)];
        mStack[mStackTop++] = static_cast<std::uint16_t>(mFirstByte);
        // A full table stays as it is until the next clear code (encoders may defer the clear).
        if (mNextCode < kMaxCodes)
        {
            mPrefix[static_cast<std::size_t>(mNextCode)] = static_cast<std::uint16_t>(mPreviousCode);
            mSuffix[static_cast<std::size_t>(mNextCode)] = static_cast<std::uint16_t>(mFirstByte);
            ++mNextCode;
            if ((mNextCode & mCodeMask) == 0 && mNextCode < kMaxCodes)
            {
                ++mCodeSize;
                mCodeMask += mNextCode;
            }
        }
        mPreviousCode = incoming;
    }
    return mStack[--mStackTop];
}

} // namespace

std::unique_ptr<Image> LoadGIF(const std::string& fileName)
{
    PakFilePtr file = OpenImageFile(fileName);
    if (!file)
        return nullptr;
    // The decoder's tables are about 25 KB: too much for the stack of a loading thread.
    auto decoder = std::make_unique<GifDecoder>(file.get(), fileName);
    return decoder->Load();
}

} // namespace ImageLib
