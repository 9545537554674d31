/*
 * Keeps an image's pixels in interchangeable forms (the bits, a palette with indices, a
 * premultiplied table in the display's layout, the renderer's texture) and builds cached per-row
 * run tables from them. GetBits is the hub: it rebuilds the bits from whichever form remains, and
 * the methods that discard a form call it first. Derived tables are built lazily by the Get...Data
 * methods and freed by OnPixelsChanged, so any code that changes pixels must end with it. An image
 * with a host registers in its constructors and unregisters in its destructor, and asks the host
 * for the display format and texture read-back.
 */
#include "framework/graphics/memory_image.hpp"

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/native_display.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace Kest
{

namespace
{

// Read by the default constructor at construction time only; changing it later does not move
// existing images to another host.
MemoryImageHost* gCurrentHost = nullptr;

constexpr std::size_t kPaletteSize = 256;

// Alpha classes of the RLAlpha data.
std::uint8_t AlphaClass(std::uint32_t pixel)
{
    // Without branches (text and soft edges mix the classes at random): 0 for alpha 0, 1 for 255, else 2.
    const std::uint32_t alpha = pixel >> 24;
    // Unsigned wrap does the range test: alpha 0 gives 0xFFFFFFFF and alpha 255 gives 254, both
    // failing "< 254", while 1..254 give 0..253. So 0 yields 0 + 0, 255 yields 1 + 0, and partial
    // alpha yields 1 + 1.
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(alpha != 0) +
                                     static_cast<std::uint32_t>(alpha - 1 < 254));
}

// Writes, for every pixel of every row, the number of pixels from it to the end of its run of equal class
// (capped at 255). classOf(i) gives the class of pixel i of the whole picture.
template <typename ClassOf> void BuildRunLengths(std::vector<std::uint8_t>& out, int width, int height, ClassOf classOf)
{
    // Every entry is at least 1, so a walker that advances by the stored value always moves
    // forward and ends at the row's end.
    out.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y)
    {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        int run = 0;
        std::uint8_t nextClass = 0;
        // Walking right to left lets each pixel take the count of its right neighbour plus one.
        // Classes 0,0,2,1 give 2,1,1,1. Past the cap a run of 300 stores 255 at its start, and the
        // pixel 255 further on still lies in the run and stores 45.
        for (int x = width - 1; x >= 0; --x)
        {
            const std::uint8_t cls = classOf(row + static_cast<std::size_t>(x));
            run = (x == width - 1 || cls != nextClass) ? 1 : run + 1;
            nextClass = cls;
            out[row + static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::min(run, 255));
        }
    }
}

// One 8-bit channel of a pixel of alpha a, premultiplied and placed in the display's field.
std::uint32_t ToNativeChannel(std::uint32_t c, std::uint32_t a, std::uint32_t mask, int bits, int shift)
{
    // Multiplying by a + 1 keeps full channels full at full alpha: 255 * 256 >> 8 = 255, while
    // alpha 0 gives 0 for any c.
    std::uint32_t v = (c * (a + 1)) >> 8;
    // Fits the 8-bit value to the field width: for a 5-bit red at shift 11 with mask 0xF800, 255
    // becomes 31 and then 0xF800.
    v = bits <= 8 ? v >> (8 - bits) : v << (bits - 8);
    return (v << shift) & mask;
}

// The inverse: the field divided by the premultiplying factor, back at 8 bits (low bits the display does
// not keep read 0).
std::uint32_t FromNativeChannel(std::uint32_t native, std::uint32_t a, std::uint32_t mask, int bits, int shift)
{
    const std::uint64_t field = native & mask;
    // The field is divided while still at its shift; the 64-bit product cannot overflow, and a + 1
    // is never 0. Example: red field 0xF800 at alpha 255 gives 31 after the shift, and 248 at 8
    // bits.
    const auto v = static_cast<std::uint32_t>(field * 256 / (a + 1)) & mask;
    const std::uint32_t atShift = v >> shift;
    return bits <= 8 ? (atShift << (8 - bits)) & 0xFF : (atShift >> (bits - 8)) & 0xFF;
}

} // namespace

MemoryImageHost* MemoryImageHost::Current()
{
    return gCurrentHost;
}

void MemoryImageHost::SetCurrent(MemoryImageHost* host)
{
    gCurrentHost = host;
}

MemoryImage::MemoryImage() : MemoryImage(MemoryImageHost::Current()) {}

MemoryImage::MemoryImage(MemoryImageHost* app) : mApp(app)
{
    if (mApp != nullptr)
        mApp->AddMemoryImage(this);
}

// mTextureData stays null and mAlphaFlagsForced false in the copy; registering comes last, once
// every member is set.
MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other), mChangeCount(other.mChangeCount), mTextureFlags(other.mTextureFlags), mHasTrans(other.mHasTrans),
      mHasAlpha(other.mHasAlpha), mVolatile(other.mVolatile), mPurgeRequested(other.mPurgeRequested),
      mPalettized(other.mPalettized), mAlphaFlagsStale(other.mAlphaFlagsStale), mApp(other.mApp)
{
    if (!other.mBits.empty())
    {
        mBits = other.mBits;
    }
    else if (!other.InPaletteForm())
    {
        // The source's pixels live only in derived data or a texture: build its bits for the copy and
        // free them again, so the source is left as it was.
        auto& source = const_cast<MemoryImage&>(other);
        // Not palette form here, so GetBits takes the native, texture or zero path, none of which
        // frees the source's other forms; clearing its bits afterwards restores its earlier state.
        source.GetBits();
        mBits = std::move(source.mBits);
        source.mBits.clear();
    }
    mPalette = other.mPalette;
    mPaletteIndices = other.mPaletteIndices;
    mNativeAlphaData = other.mNativeAlphaData;
    mNativeFormat = other.mNativeFormat;
    mRLAlphaData = other.mRLAlphaData;
    mAlphaStretches = other.mAlphaStretches;
    mRLAdditiveData = other.mRLAdditiveData;
    if (mApp != nullptr)
        mApp->AddMemoryImage(this);
}

MemoryImage::~MemoryImage()
{
    if (mApp != nullptr)
        mApp->RemoveMemoryImage(this);
}

std::unique_ptr<Graphics> MemoryImage::CreateGraphics()
{
    return std::make_unique<Graphics>(this);
}

std::size_t MemoryImage::PixelCount() const
{
    // A negative width or height counts as no pixels, so allocation never sees a wrapped size.
    if (mWidth <= 0 || mHeight <= 0)
        return 0;
    return static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
}

void MemoryImage::AllocateBits()
{
    const std::size_t count = PixelCount();
    // Discards any previous contents; the extra word is the guard past the last pixel.
    mBits.assign(count + 1, 0);
    mBits[count] = kGuardWord;
}

void MemoryImage::FreeDerivedData()
{
    // The native table may be the only form of the pixels after DropPixelBuffer;
    // DropSoftwareBuffers and DropNativeData rebuild the bits before calling this.
    mNativeAlphaData.clear();
    mRLAlphaData.clear();
    mAlphaStretches.clear();
    mRLAdditiveData.clear();
    mAdditiveShares.clear();
}

const std::uint32_t* MemoryImage::GetNativeAlphaData(const NativeDisplay* display)
{
    // A cached table is returned whatever display is passed; a new layout needs DropNativeData
    // first.
    if (!mNativeAlphaData.empty())
        return mNativeAlphaData.data();
    if (display == nullptr)
        return nullptr;

    // Taken while the bits may still exist, because DropPixelBuffer clears them right after this
    // call and a later scan without bits or palette could only assume transparency.
    UpdateAlphaFlags();
    NativeFormat format;
    format.mask[0] = display->RedMask;
    format.mask[1] = display->GreenMask;
    format.mask[2] = display->BlueMask;
    format.bits[0] = display->RedBits;
    format.bits[1] = display->GreenBits;
    format.bits[2] = display->BlueBits;
    format.shift[0] = display->RedShift;
    format.shift[1] = display->GreenShift;
    format.shift[2] = display->BlueShift;

    auto toNative = [&format](std::uint32_t pixel)
    {
        const std::uint32_t a = pixel >> 24;
        std::uint32_t native = a << 24;
        native |= ToNativeChannel((pixel >> 16) & 0xFF, a, format.mask[0], format.bits[0], format.shift[0]);
        native |= ToNativeChannel((pixel >> 8) & 0xFF, a, format.mask[1], format.bits[1], format.shift[1]);
        native |= ToNativeChannel(pixel & 0xFF, a, format.mask[2], format.bits[2], format.shift[2]);
        return native;
    };

    // In palette form only the 256 entries are converted, so the table is indexed by palette
    // index, as GetRLAdditiveData does.
    if (InPaletteForm())
    {
        std::vector<std::uint32_t> data(kPaletteSize);
        for (std::size_t i = 0; i < kPaletteSize; ++i)
            data[i] = toNative(mPalette[i]);
        mNativeAlphaData = std::move(data);
    }
    else
    {
        // A video-memory screen image has no bits to convert.
        const std::uint32_t* bits = GetBits();
        if (bits == nullptr)
            return nullptr;
        const std::size_t count = PixelCount();
        std::vector<std::uint32_t> data(count);
        for (std::size_t i = 0; i < count; ++i)
            data[i] = toNative(bits[i]);
        mNativeAlphaData = std::move(data);
    }
    mNativeFormat = format;
    return mNativeAlphaData.empty() ? nullptr : mNativeAlphaData.data();
}

const std::uint8_t* MemoryImage::GetRLAlphaData()
{
    UpdateAlphaFlags();
    if (!mRLAlphaData.empty())
        return mRLAlphaData.data();

    std::vector<std::uint8_t> data;
    if (InPaletteForm())
    {
        const std::uint32_t* palette = mPalette.data();
        const std::uint8_t* indices = mPaletteIndices.data();
        // Class source order: palette, then a full-size native table (its alpha byte is the
        // pixel's own alpha), and only then the bits, so the bits are not rebuilt after
        // DropPixelBuffer.
        BuildRunLengths(data, mWidth, mHeight, [=](std::size_t i) { return AlphaClass(palette[indices[i]]); });
    }
    else if (!mNativeAlphaData.empty() && mNativeAlphaData.size() == PixelCount())
    {
        const std::uint32_t* native = mNativeAlphaData.data();
        BuildRunLengths(data, mWidth, mHeight, [=](std::size_t i) { return AlphaClass(native[i]); });
    }
    else
    {
        const std::uint32_t* bits = GetBits();
        if (bits == nullptr)
            return nullptr;
        BuildRunLengths(data, mWidth, mHeight, [=](std::size_t i) { return AlphaClass(bits[i]); });
    }
    mRLAlphaData = std::move(data);
    // Stretches are found by walking these runs, so stale ones would walk runs that no longer
    // exist.
    mAlphaStretches.clear(); // built from the runs, so again from these
    return mRLAlphaData.empty() ? nullptr : mRLAlphaData.data();
}

MemoryImage::AlphaStretches MemoryImage::GetAlphaStretches()
{
    const std::uint8_t* runs = GetRLAlphaData();
    if (runs == nullptr)
        return {};
    if (mAlphaStretches.empty())
    {
        // The class of a run's first pixel is the class of the whole run.
        const std::uint32_t* palette = InPaletteForm() ? mPalette.data() : nullptr;
        const std::uint8_t* indices = InPaletteForm() ? mPaletteIndices.data() : nullptr;
        // The same source choice as GetRLAlphaData, so the alpha read here matches the classes the
        // runs were built from.
        const std::uint32_t* pixels = palette != nullptr ? nullptr
                                      : !mNativeAlphaData.empty() && mNativeAlphaData.size() == PixelCount()
                                          ? mNativeAlphaData.data()
                                          : GetBits();
        if (palette == nullptr && pixels == nullptr)
            return {};
        const auto alphaAt = [&](std::size_t i)
        { return (palette != nullptr ? palette[indices[i]] : pixels[i]) >> 24; };
        std::vector<std::int32_t> spans;
        std::vector<std::int32_t> rowStart(static_cast<std::size_t>(mHeight) + 1, 0);
        for (int y = 0; y < mHeight; ++y)
        {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth);
            rowStart[static_cast<std::size_t>(y)] = static_cast<std::int32_t>(spans.size());
            int begin = -1;
            // Steps a whole run at a time; the first pixel decides for the run. Alpha
            // 0,0,255,128,0 gives runs 2,1,1,1,1, visits x = 0, 2, 3, 4 and records the stretch
            // [2, 4).
            for (int x = 0; x < mWidth; x += runs[row + static_cast<std::size_t>(x)])
            {
                const bool clear = alphaAt(row + static_cast<std::size_t>(x)) == 0;
                if (!clear && begin < 0)
                    begin = x;
                else if (clear && begin >= 0)
                {
                    spans.push_back(begin);
                    spans.push_back(x);
                    begin = -1;
                }
            }
            if (begin >= 0)
            {
                spans.push_back(begin);
                spans.push_back(mWidth);
            }
        }
        rowStart[static_cast<std::size_t>(mHeight)] = static_cast<std::int32_t>(spans.size());
        mAlphaStretches = std::move(rowStart);
        mAlphaStretches.insert(mAlphaStretches.end(), spans.begin(), spans.end());
    }
    // Row starts are offsets from the first stretch, which begins at index mHeight + 1 in the
    // stored vector.
    return {mAlphaStretches.data(), mAlphaStretches.data() + mHeight + 1};
}

const std::uint8_t* MemoryImage::GetRLAdditiveData(const NativeDisplay* display)
{
    if (!mRLAdditiveData.empty())
        return mRLAdditiveData.data();

    const std::uint32_t* native = GetNativeAlphaData(display);
    if (native == nullptr)
        return nullptr;
    // Premultiplying makes every alpha-0 pixel black here too, since its channels come out 0.
    auto isBlack = [](std::uint32_t value) { return static_cast<std::uint8_t>((value & 0x00FFFFFFu) == 0); };
    std::vector<std::uint8_t> data;
    if (InPaletteForm())
    {
        const std::uint8_t* indices = mPaletteIndices.data();
        BuildRunLengths(data, mWidth, mHeight, [=](std::size_t i) { return isBlack(native[indices[i]]); });
    }
    else
    {
        BuildRunLengths(data, mWidth, mHeight, [=](std::size_t i) { return isBlack(native[i]); });
    }
    mRLAdditiveData = std::move(data);
    return mRLAdditiveData.empty() ? nullptr : mRLAdditiveData.data();
}

void MemoryImage::DropPixelBuffer()
{
    // Set before any early return, so Reinitialize retries the purge once a display or texture
    // exists.
    mPurgeRequested = true;
    // Without a display nothing could stand in for the bits: they stay until a display exists, and
    // Reinitialize repeats the purge then.
    const NativeDisplay* display = mApp != nullptr ? mApp->GetNativeDisplay() : nullptr;
    if (display == nullptr)
        return;

    // In 3-D the texture must already exist to stand in; in 2-D the native table is built now from
    // the bits or palette.
    if (mApp->Is3DAccelerated())
    {
        if (mTextureData == nullptr)
            return;
    }
    else
    {
        if (mBits.empty() && !InPaletteForm())
            return;
        GetNativeAlphaData(display);
    }
    mBits.clear();
    // With a texture present the palette form goes too. In 2-D palette form the 256-entry table
    // cannot rebuild bits, so the palette otherwise stays as the source.
    if (mTextureData != nullptr)
    {
        mPaletteIndices.clear();
        mPalette.clear();
    }
}

void MemoryImage::DropSoftwareBuffers()
{
    // Rebuilds the bits before freeing derived data, which may hold the only copy of the pixels.
    if (mBits.empty() && !InPaletteForm())
        GetBits();
    FreeDerivedData();
}

void MemoryImage::DropTexture()
{
    if (mApp != nullptr)
        mApp->DropImageTexture(this);
}

void MemoryImage::DropExtraBuffers()
{
    DropSoftwareBuffers();
    DropTexture();
}

void MemoryImage::Reinitialize()
{
    // Palettizing first means the repeated purge works on the palette form.
    if (mPalettized)
        Palettize();
    if (mPurgeRequested)
        DropPixelBuffer();
}

void MemoryImage::OnPixelsChanged()
{
    // Per the host's contract, ReadBackTexture compares this count, so a texture made before the
    // change is not read back.
    ++mChangeCount;
    mAlphaFlagsStale = true;
    FreeDerivedData();
}

void MemoryImage::UpdateAlphaFlags()
{
    // While forced, the flags keep the forced values even after pixel changes.
    if (!mAlphaFlagsStale || mAlphaFlagsForced)
        return;

    bool hasTrans = false;
    bool hasAlpha = false;
    auto examine = [&hasTrans, &hasAlpha](const std::uint32_t* pixels, std::size_t count)
    {
        // Branch-free blocks (the compiler's vector loop), stopping once both flags are known.
        constexpr std::size_t kBlock = 256;
        // Each block ORs its flags without branching; the outer test stops the scan once both
        // flags are true.
        for (std::size_t start = 0; start < count && !(hasTrans && hasAlpha); start += kBlock)
        {
            const std::size_t end = std::min(count, start + kBlock);
            std::uint32_t zero = 0, partial = 0;
            for (std::size_t i = start; i < end; ++i)
            {
                const std::uint32_t alpha = pixels[i] >> 24;
                zero |= static_cast<std::uint32_t>(alpha == 0);
                partial |= static_cast<std::uint32_t>(alpha - 1 < 254);
            }
            hasTrans = hasTrans || zero != 0;
            hasAlpha = hasAlpha || partial != 0;
        }
    };
    if (!mBits.empty())
        examine(mBits.data(), PixelCount());
    else if (InPaletteForm())
        examine(mPalette.data(), kPaletteSize); // used entries or not
    else
        hasTrans = true;

    mHasTrans = hasTrans;
    mHasAlpha = hasAlpha;
    mAlphaFlagsStale = false;
}

void MemoryImage::DropNativeData()
{
    // Same reason as DropSoftwareBuffers: the native table may be the only form.
    if (mBits.empty() && !InPaletteForm())
        GetBits();
    mNativeAlphaData.clear();
    mRLAdditiveData.clear();
}

void MemoryImage::Clear()
{
    std::uint32_t* bits = GetBits();
    if (bits == nullptr)
        return;
    std::fill(bits, bits + PixelCount(), 0u);
    OnPixelsChanged();
}

void MemoryImage::SetBits(const std::uint32_t* pixels, int width, int height, bool scanAlpha)
{
    // Passing the image's own bits is a no-op, without OnPixelsChanged.
    if (!mBits.empty() && pixels == mBits.data())
        return;
    // A negative size would ask for an impossible buffer: it counts as empty.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // A leftover palette would win over the new bits, since GetNativeAlphaData, GetRLAlphaData and
    // GetBits check palette form first.
    mPaletteIndices.clear();
    mPalette.clear();
    // Same size with bits present copies in place without reallocating; otherwise a fresh buffer
    // of count + 1 words is built.
    if (mBits.empty() || width != mWidth || height != mHeight)
    {
        mWidth = width;
        mHeight = height;
        const std::size_t count = PixelCount();
        if (pixels != nullptr)
        {
            // Written once from the given pixels: a loaded picture is not first cleared and then copied.
            std::vector<std::uint32_t> bits;
            bits.reserve(count + 1);
            bits.insert(bits.end(), pixels, pixels + count);
            bits.push_back(kGuardWord);
            mBits = std::move(bits);
        }
        else
            AllocateBits();
    }
    else
    {
        const std::size_t count = PixelCount();
        if (pixels != nullptr)
            std::copy(pixels, pixels + count, mBits.begin());
        else
            std::fill(mBits.begin(), mBits.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    }
    // Rewritten on every path, so the guard holds whether the buffer was rebuilt or reused.
    mBits[PixelCount()] = kGuardWord;
    OnPixelsChanged();
    if (scanAlpha)
        UpdateAlphaFlags();
}

void MemoryImage::Create(int width, int height)
{
    mBits.clear();
    // A palette form of the old size would be read with the new one: it goes too.
    mPaletteIndices.clear();
    mPalette.clear();
    mHasTrans = true;
    mHasAlpha = true;
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    // Bits are built on next GetBits. OnPixelsChanged frees the native table, and the new change
    // count makes an old texture refuse read-back, so they come out zero.
    OnPixelsChanged();
}

std::uint32_t* MemoryImage::GetBits()
{
    if (!mBits.empty())
        return mBits.data();

    AllocateBits();
    const std::size_t count = PixelCount();
    // Source order: palette, full-size native table, texture read-back, zeros. The palette path
    // also frees the native table, which then described palette entries, not pixels.
    if (InPaletteForm())
    {
        for (std::size_t i = 0; i < count; ++i)
            mBits[i] = mPalette[mPaletteIndices[i]];
        mPaletteIndices.clear();
        mPalette.clear();
        mNativeAlphaData.clear();
    }
    else if (!mNativeAlphaData.empty() && mNativeAlphaData.size() == count)
    {
        // Converted back in the layout it was built in (a palette-sized table left over from an earlier
        // palette form does not describe these pixels and is skipped).
        const NativeFormat& f = mNativeFormat;
        for (std::size_t i = 0; i < count; ++i)
        {
            const std::uint32_t native = mNativeAlphaData[i];
            const std::uint32_t a = native >> 24;
            mBits[i] = (a << 24) | (FromNativeChannel(native, a, f.mask[0], f.bits[0], f.shift[0]) << 16) |
                       (FromNativeChannel(native, a, f.mask[1], f.bits[1], f.shift[1]) << 8) |
                       FromNativeChannel(native, a, f.mask[2], f.bits[2], f.shift[2]);
        }
    }
    else if (mTextureData != nullptr && mApp != nullptr && mApp->ReadBackTexture(this))
    {
        // The renderer wrote the texture's pixels into the bits.
    }
    else
    {
        std::fill(mBits.begin(), mBits.begin() + static_cast<std::ptrdiff_t>(count), 0u);
    }
    // Rewritten whichever source filled the buffer, including the host's read-back.
    mBits[count] = kGuardWord;
    return mBits.data();
}

void MemoryImage::ForceAlphaFlags(bool hasTrans, bool hasAlpha)
{
    mHasTrans = hasTrans;
    mHasAlpha = hasAlpha;
    mAlphaFlagsForced = true;
}

void MemoryImage::SetVolatile(bool isVolatile)
{
    mVolatile = isVolatile;
}

bool MemoryImage::Palettize()
{
    // Flags are computed from the real pixels before the bits are dropped.
    UpdateAlphaFlags();
    if (InPaletteForm())
        return true;
    const std::uint32_t* bits = GetBits();
    if (bits == nullptr)
        return false;

    // On a zero-size image ConvertToPalette8 writes nothing and succeeds, leaving an all-opaque
    // palette and no indices.
    mPaletteIndices.assign(PixelCount(), 0);
    // Entries past the colour count stay opaque black: the alpha scan of a palette without bits reads all
    // 256, and unused entries must not make the image look transparent.
    mPalette.assign(kPaletteSize, 0xFF000000u);
    // On success mPalettized makes Reinitialize redo this after a display change.
    if (ConvertToPalette8(bits, mWidth, mHeight, mPaletteIndices.data(), mPalette.data()))
    {
        mBits.clear();
        mNativeAlphaData.clear();
        mPalettized = true;
        return true;
    }
    // A failed conversion may have partly filled both tables, so both are discarded.
    mPaletteIndices.clear();
    mPalette.clear();
    mPalettized = false;
    return false;
}

RasterTexture MemoryImage::GetRasterTexture()
{
    UpdateAlphaFlags();
    RasterTexture texture;
    // Points into mBits; it stays valid only until the bits are cleared or reallocated.
    texture.bits = GetBits();
    texture.width = mWidth;
    texture.height = mHeight;
    texture.hasAlpha = mHasAlpha;
    texture.hasTrans = mHasTrans;
    return texture;
}

int MemoryImage::GetRasterFormatCode() const
{
    // Only forced flags select the format without alpha; computed flags never do, even when no
    // alpha was found.
    return (mAlphaFlagsForced && !mHasTrans && !mHasAlpha) ? kRasterFormatX888 : kRasterFormatARGB8888;
}

} // namespace Kest

bool ConvertToPalette8(const std::uint32_t* pixels, int width, int height, std::uint8_t* indices,
                       std::uint32_t* palette)
{
    // Nothing is written for empty input, and it counts as success.
    if (pixels == nullptr || width <= 0 || height <= 0)
        return true;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    // The colours found so far, sorted ascending as unsigned values, each with its palette index.
    std::array<std::uint32_t, 256> sortedColors{};
    std::array<std::uint8_t, 256> sortedIndices{};
    // The first pixel seeds entry 0, so lookups start with one known colour.
    int known = 1;
    sortedColors[0] = pixels[0];
    sortedIndices[0] = 0;
    palette[0] = pixels[0];
    indices[0] = 0;

    for (std::size_t i = 1; i < count; ++i)
    {
        const std::uint32_t color = pixels[i];
        // Binary search over the sorted colours; a hit reuses the index from first appearance.
        int low = 0;
        int high = known - 1;
        int found = -1;
        while (low <= high)
        {
            const int middle = (low + high) / 2;
            if (sortedColors[static_cast<std::size_t>(middle)] == color)
            {
                found = middle;
                break;
            }
            if (sortedColors[static_cast<std::size_t>(middle)] < color)
                low = middle + 1;
            else
                high = middle - 1;
        }
        if (found >= 0)
        {
            indices[i] = sortedIndices[static_cast<std::size_t>(found)];
            continue;
        }
        // Reached only for a new colour, so the 257th distinct colour ends the conversion.
        if (known == 256)
            return false;
        // low is where the colour belongs in the sorted table.
        for (int j = known; j > low; --j)
        {
            sortedColors[static_cast<std::size_t>(j)] = sortedColors[static_cast<std::size_t>(j - 1)];
            sortedIndices[static_cast<std::size_t>(j)] = sortedIndices[static_cast<std::size_t>(j - 1)];
        }
        // known is at most 255 here, so the index fits in a byte.
        const auto newIndex = static_cast<std::uint8_t>(known);
        sortedColors[static_cast<std::size_t>(low)] = color;
        sortedIndices[static_cast<std::size_t>(low)] = newIndex;
        palette[known] = color;
        indices[i] = newIndex;
        ++known;
    }
    return true;
}
