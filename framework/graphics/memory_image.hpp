#pragma once
// An image whose pixels live in memory as 32-bit 0xAARRGGBB words (bytes blue, green, red, alpha), row after
// row without gaps. It is the software drawing target and the source of every blit.
//
// The pixels exist in at least one of these forms: the bits; the palette with its indices; the NativeAlpha
// data (after DropPixelBuffer in 2-D); the 3-D texture (after DropPixelBuffer in 3-D). GetBits rebuilds the
// bits from whichever exists. Derived data (NativeAlpha, RLAlpha, RLAdditive) is built on demand and cached
// until the next change of the pixels: every operation that changes pixels ends with OnPixelsChanged.
//
// The bits always hold width x height + 1 words; the last holds kGuardWord, so a read of one pixel past the
// end stays inside the buffer.
//
// One thread changes an image at a time: the main thread, or the cursor drawing under the display lock.

#include "framework/graphics/blend_kernels.hpp"
#include "framework/graphics/image.hpp"
#include "framework/raster/tri_raster.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Kest
{

class Graphics;
class MemoryImage;
class NativeDisplay;
struct TextureData;

// What a memory image needs of the application it registers with (the application implements it; it
// takes the display lock around the image set itself). Images made without an application register
// nowhere and behave as if no display existed.
class MemoryImageHost
{
public:
    virtual ~MemoryImageHost() = default;

    virtual void AddMemoryImage(MemoryImage* image) = 0;
    // Also drops the image's display data (its 3-D texture).
    virtual void RemoveMemoryImage(MemoryImage* image) = 0;
    // The running display's pixel format, or null while there is none.
    [[nodiscard]] virtual const NativeDisplay* GetNativeDisplay() const = 0;
    // The display draws through the 3-D renderer.
    [[nodiscard]] virtual bool Is3DAccelerated() const = 0;
    virtual void DropImageTexture(MemoryImage* image) = 0;
    // Copies the image's textures into its bits (already allocated at width x height + 1, so GetBits hands
    // them out as they are); false unless the textures were made from the current pixels (by the change
    // count).
    virtual bool ReadBackTexture(MemoryImage* image) = 0;

    // The process's application, used by images made without one; null when none exists. The application
    // sets it in its constructor and clears it in its destructor.
    [[nodiscard]] static MemoryImageHost* Current();
    static void SetCurrent(MemoryImageHost* host);
};

class MemoryImage : public Image
{
public:
    static constexpr std::uint32_t kGuardWord = 0x4BEEFADE;

    // Registers with the process's application (MemoryImageHost::Current()).
    MemoryImage();
    explicit MemoryImage(MemoryImageHost* app);
    // Copies pixels in whatever form the source holds them (palette form stays palette form), the derived
    // data and flags; not the texture, not the forced mark. Registers the copy.
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    // A new drawing context on this image; the caller owns it.
    [[nodiscard]] std::unique_ptr<Graphics> CreateGraphics();

    // Drawing (memory_image_draw.cpp)
    // Slot overrides: the software kernels. They work on GetBits, trust the caller's clipping unless a
    // clip is passed, mark blit sources drawn and end with OnPixelsChanged. Mirrored blits are inherited
    // (they draw nothing on a memory image), as are DrawRect and FillSpans.
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, int drawMode,
                               const std::uint8_t* coverage, int mapX, int mapY, int mapPitch, int mapRows) override;
    void BlitImage(Image* source, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageFloat(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                        int drawMode) override;
    void BlitImageRotated(Image* source, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode, double angle, float centerX, float centerY) override;
    void BlitImageStretched(Image* source, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                            const Color& color, int drawMode, bool nearest) override;
    void BlitImageMatrix(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                         int drawMode, const Rect& srcRect, bool linearFilter) override;
    void BlitTexturedTriangles(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                               const Color& color, int drawMode, float tx, float ty, bool linearFilter,
                               const VisibleSpans* visible = nullptr) override;

    // Draws pixels that belong to no image (drawn text, for one) exactly as BlitImage would draw an image
    // holding them, without making one. sourceHasAlpha: some pixel of source has alpha 1..254.
    void BlitPixels(const PixelSource& source, int x, int y, const Rect& srcRect, const Color& color, int drawMode,
                    bool sourceHasAlpha);
    // The w x h pixels k << 24 | rgb, for coverage bytes k (pitch bytes a row apart), drawn at (x, y) as
    // BlitPixels would draw them, straight from the coverage; only untinted normal drawing onto an opaque
    // image is done so, otherwise false and nothing drawn.
    bool BlitCoverage(const std::uint8_t* coverage, int pitch, int x, int y, int w, int h, std::uint32_t rgb,
                      const Color& color, int drawMode);
    // One block of coverage for BlitCoverageBlocks: the w x h bytes (pitch a row apart) for pixels from (x, y).
    struct CoverageBlock
    {
        const std::uint8_t* coverage = nullptr;
        int pitch = 0;
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
    };
    // BlitCoverage of each block in turn (drawn text glyph by glyph, where no two glyphs ink one pixel);
    // false and nothing drawn under the same conditions.
    bool BlitCoverageBlocks(std::span<const CoverageBlock> blocks, std::uint32_t rgb, const Color& color, int drawMode);

    // Kernels. Blits draw nothing when the source is not a memory image.
    void NormalBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    void AdditiveBlit(Image* source, int x, int y, const Rect& srcRect, const Color& color);
    void NormalDrawLine(double x1, double y1, double x2, double y2, const Color& color);
    void AdditiveDrawLine(double x1, double y1, double x2, double y2, const Color& color);
    void NormalDrawLineAA(double x1, double y1, double x2, double y2, const Color& color);
    // destRect is already clipped; srcRect the matching fractional source part. The mode is not used.
    void StretchBlitNearest(Image* source, const Rect& destRect, const DoubleRect& srcRect, const Color& color,
                            int drawMode);
    void StretchBlitSmooth(Image* source, const Rect& destRect, const DoubleRect& srcRect, const Color& color,
                           int drawMode);

    // Clips a stretched blit's destination and cuts the source in proportion; false when nothing remains.
    static bool ClipStretchRects(const Rect& srcRect, const Rect& clip, const Rect& destRect, DoubleRect& outSrc,
                                 Rect& outDest);
    // The same for a mirrored stretch: the source is cut from the other side.
    static bool ClipStretchRectsMirrored(const Rect& srcRect, const Rect& clip, const Rect& destRect,
                                         DoubleRect& outSrc, Rect& outDest);
    // The clipped bounding box of a rotated source rectangle; false when it is empty.
    static bool GetRotatedBounds(float x, float y, const Rect& srcRect, const Rect& clip, double angle,
                                 DoubleRect& outBounds, float centerX, float centerY);
    // Matrix and triangle blits into any 32- or 16-bit pixel buffer (pitch in bytes) through the software
    // rasterizer; format is a raster format code (kRasterFormat...). They do no change bookkeeping on the
    // destination.
    static void BlitMatrixCore(Image* source, float x, float y, const Matrix3& matrix, const Rect& clip,
                               const Color& color, int drawMode, const Rect& srcRect, void* destBits, int pitch,
                               int format, bool linearFilter);
    static void BlitTrianglesCore(Image* source, const TriangleVertex* vertices, int triangleCount, const Rect& clip,
                                  const Color& color, int drawMode, void* destBits, int pitch, int format,
                                  float offsetX, float offsetY, bool linearFilter, const VisibleSpans* visible);

    // Pixel forms and bookkeeping (memory_image.cpp)
    // The pixels premultiplied by alpha in the display's layout: each colour channel c becomes
    // (c * (a + 1)) >> 8 cut to the display's bit count at its shift; alpha stays in bits 24-31.
    // 256 entries (one a palette entry) in palette form, else width x height. Null without a display.
    virtual const std::uint32_t* GetNativeAlphaData(const NativeDisplay* display);
    // Per pixel, the number of pixels to the end of its run (capped at 255) of equal alpha class within
    // the row: alpha 0, alpha 255, or partial.
    virtual const std::uint8_t* GetRLAlphaData();
    // The same for black (all native colour bits zero) and non-black pixels. Null without a display.
    virtual const std::uint8_t* GetRLAdditiveData(const NativeDisplay* display);
    // Per row, the stretches of pixels whose alpha is not 0, left to right: row y's are spans[rowStart[y]] up
    // to spans[rowStart[y + 1]], two numbers [begin, end) a stretch. A blended blit draws each stretch in one
    // go instead of walking its runs. Derived data like the run lengths, built on first use and dropped with
    // them; both null when the image has no pixels.
    struct AlphaStretches
    {
        const std::int32_t* rowStart = nullptr;
        const std::int32_t* spans = nullptr;
    };
    AlphaStretches GetAlphaStretches();
    // Lets derived data stand in for the bits (NativeAlpha in 2-D, the texture in 3-D); repeated by
    // Reinitialize after every display change. Without a display the bits stay.
    virtual void DropPixelBuffer();
    virtual void DropSoftwareBuffers();
    virtual void DropTexture();
    virtual void DropExtraBuffers();
    // After a display change: palettize and purge again as asked before.
    virtual void Reinitialize();
    // Change bookkeeping: change count + 1, alpha flags stale, derived data freed.
    virtual void OnPixelsChanged();
    // Recomputes HasTrans and HasAlpha when stale and not forced.
    virtual void UpdateAlphaFlags();
    // Frees the NativeAlpha and RLAdditive data (the RLAlpha data stays valid across displays).
    virtual void DropNativeData();
    // Every pixel to 0.
    virtual void Clear();
    // Copies width x height pixels in; scanAlpha recomputes the alpha flags at once.
    virtual void SetBits(const std::uint32_t* pixels, int width, int height, bool scanAlpha);
    // New size with no pixels (they read as 0); both alpha flags set until recomputed.
    virtual void Create(int width, int height);
    // The bits, rebuilt from the palette form, the NativeAlpha data or the texture when missing.
    virtual std::uint32_t* GetBits();
    // Sets both flags and stops their recomputation.
    virtual void ForceAlphaFlags(bool hasTrans, bool hasAlpha);
    virtual void SetVolatile(bool isVolatile);
    // Converts to the palette form; false (image unchanged) with more than 256 colours.
    virtual bool Palettize();

    // The texture view the software rasterizer reads: alpha flags brought up to date, bits built.
    [[nodiscard]] RasterTexture GetRasterTexture();
    // The raster format code for drawing into these bits: ARGB, or 32 bits without alpha when the alpha
    // flags are forced off.
    [[nodiscard]] int GetRasterFormatCode() const;

    [[nodiscard]] bool HasTrans() const { return mHasTrans; } // some pixel has alpha 0
    [[nodiscard]] bool HasAlpha() const { return mHasAlpha; } // some pixel has alpha 1..254
    [[nodiscard]] bool AlphaFlagsForced() const { return mAlphaFlagsForced; }
    [[nodiscard]] bool AlphaFlagsStale() const { return mAlphaFlagsStale; }
    [[nodiscard]] bool IsVolatile() const { return mVolatile; }
    [[nodiscard]] bool IsPurgeRequested() const { return mPurgeRequested; }
    [[nodiscard]] bool IsPalettized() const { return mPalettized; }
    [[nodiscard]] int GetChangeCount() const { return mChangeCount; }
    [[nodiscard]] bool HasBits() const { return !mBits.empty(); }
    // Palette form: 256 ARGB entries and width x height indices, or null.
    [[nodiscard]] const std::uint32_t* GetPalette() const { return mPalette.empty() ? nullptr : mPalette.data(); }
    [[nodiscard]] const std::uint8_t* GetPaletteIndices() const
    {
        return mPalette.empty() ? nullptr : mPaletteIndices.data();
    }
    [[nodiscard]] bool HasNativeAlphaData() const { return !mNativeAlphaData.empty(); }
    [[nodiscard]] bool HasRLAlphaData() const { return !mRLAlphaData.empty(); }
    [[nodiscard]] bool HasRLAdditiveData() const { return !mRLAdditiveData.empty(); }
    // Each pixel's share in an untinted additive blit of this image with partial alpha: channels s x sA / 256,
    // alpha byte 0, width a row. Derived data, built on first use; null when the image has no pixels.
    [[nodiscard]] const std::uint32_t* GetAdditiveShares();
    [[nodiscard]] MemoryImageHost* GetApp() const { return mApp; }
    // The 3-D renderer's record for this image: made, refreshed and deleted by the renderer.
    [[nodiscard]] TextureData* GetTextureData() const { return mTextureData; }
    void SetTextureData(TextureData* data) { mTextureData = data; }
    // Bits the renderer reads when it chooses a texture format.
    [[nodiscard]] int GetTextureFlags() const { return mTextureFlags; }
    void SetTextureFlags(int flags) { mTextureFlags = flags; }

protected:
    // Pixel layout the NativeAlpha data was built in, kept to convert it back.
    struct NativeFormat
    {
        std::uint32_t mask[3] = {0, 0, 0}; // red, green, blue
        int bits[3] = {0, 0, 0};
        int shift[3] = {0, 0, 0};
    };

    [[nodiscard]] std::size_t PixelCount() const;
    [[nodiscard]] bool InPaletteForm() const { return !mPalette.empty(); }
    void AllocateBits();
    void FreeDerivedData();

    std::vector<std::uint32_t> mBits; // width x height + 1 with the guard word, or empty: none
    int mChangeCount = 0;
    TextureData* mTextureData = nullptr; // owned by the 3-D renderer; never copied
    int mTextureFlags = 0;
    std::vector<std::uint32_t> mPalette;       // 256 entries, or empty: not in palette form
    std::vector<std::uint8_t> mPaletteIndices; // width x height, present exactly with mPalette
    bool mAlphaFlagsForced = false;
    bool mHasTrans = false;
    bool mHasAlpha = false;
    bool mVolatile = false;
    bool mPurgeRequested = false;
    bool mPalettized = false;
    std::vector<std::uint32_t> mNativeAlphaData;
    NativeFormat mNativeFormat;
    std::vector<std::uint8_t> mRLAlphaData;
    std::vector<std::int32_t>
        mAlphaStretches; // height + 1 row starts (counted from the first stretch), then the stretches
    std::vector<std::uint8_t> mRLAdditiveData;
    bool mAlphaFlagsStale = false;
    std::vector<std::uint32_t> mAdditiveShares;
    MemoryImageHost* mApp = nullptr; // not owned; outlives its images
};

} // namespace Kest

// Builds the palette form of width x height pixels: indices get one byte a pixel, palette the colours in
// the order they first appear (entries past the colour count are not written). False past 256 colours.
bool ConvertToPalette8(const std::uint32_t* pixels, int width, int height, std::uint8_t* indices,
                       std::uint32_t* palette);
