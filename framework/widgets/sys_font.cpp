/*
 * Measures and draws text through a platform text face, reading each byte of the text as a code
 * page 1252 character. DrawString chooses by destination: a surface image is blended pixel by
 * pixel under a lock, a memory image gets coverage turned into coloured alpha pixels, and a
 * drawing journal is marked unrecorded and the text passed to the image behind it. Decoded text,
 * coverage, ink, layout and block buffers are members reused on every call. A face that failed to
 * open leaves zero metrics, every string 0 wide and nothing drawn. The font can also render its
 * 256 byte glyphs into one strip and build an ImageFont from it.
 */
#include "framework/widgets/sys_font.hpp"

#include "engine/log.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/display/dd_interface.hpp"
#include "framework/graphics/draw_journal.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "platform/charset.hpp"
#include "platform/text_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <typeinfo>

namespace Kest
{

namespace
{

// A byte strip past this many pixels is not made: it would take over 256 MB, from a huge font size.
constexpr long long kMaxStripPixels = 64LL * 1024 * 1024;

int ClampByte(int value)
{
    return std::clamp(value, 0, 255);
}

// True when some pixel has ink (coverage above 0) in both blocks.
bool InkMeets(const MemoryImage::CoverageBlock& a, const MemoryImage::CoverageBlock& b)
{
    // Only the overlap of the two blocks can hold pixels inked in both.
    const Rect both = Rect(a.x, a.y, a.w, a.h).Intersection(Rect(b.x, b.y, b.w, b.h));
    for (int y = both.mY; y < both.mY + both.mHeight; ++y)
    {
        // Each row pointer is shifted back by its block's x, so indexing it with an absolute x
        // reaches the right byte.
        const std::uint8_t* rowA = a.coverage + static_cast<std::ptrdiff_t>(y - a.y) * a.pitch - a.x;
        const std::uint8_t* rowB = b.coverage + static_cast<std::ptrdiff_t>(y - b.y) * b.pitch - b.x;
        for (int x = both.mX; x < both.mX + both.mWidth; ++x)
            if (rowA[x] != 0 && rowB[x] != 0)
                return true;
    }
    return false;
}

} // namespace

SysFont::SysFont(KestAppBase* app, const std::string& faceName, int pointSize, int script, bool bold, bool italic,
                 bool underline)
{
    // With an application the requested script is kept; the other constructor uses the ANSI
    // charset and no application.
    CreateSystemFont(app, faceName, pointSize, script, bold, italic, underline, true);
}

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
{
    CreateSystemFont(nullptr, faceName, pointSize, kAnsiCharset, bold, italic, underline, false);
}

SysFont::SysFont(const SysFont& other)
    : Font(other), mFace(other.mFace ? other.mFace->Clone() : nullptr), mApp(other.mApp), mScript(other.mScript)
{
}

SysFont::~SysFont() = default;

std::unique_ptr<SysFont> SysFont::FromFontFile(const std::string& path, int pointSize, bool bold, bool italic,
                                               bool underline)
{
    Platform::TextFaceRequest request;
    request.pointSize = pointSize;
    request.bold = bold;
    request.italic = italic;
    request.underline = underline;
    std::string error;
    std::unique_ptr<Platform::TextFace> face = Platform::TextFace::OpenFile(path, request, 0, &error);
    // The failure is only logged; a font without a face is still returned.
    if (!face)
        Log("SysFont: can't create a font from \"" + path + "\": " + error, 1);
    std::unique_ptr<SysFont> font(new SysFont());
    font->AdoptFace(std::move(face));
    return font;
}

void SysFont::CreateSystemFont(KestAppBase* app, const std::string& faceName, int pointSize, int script, bool bold,
                               bool italic, bool underline, bool useDeviceResolution)
{
    // The window's device and the fixed resolution are the same here: 96 pixels per inch either way.
    (void)useDeviceResolution;
    mApp = app;
    mScript = script;
    Platform::TextFaceRequest request;
    request.family = faceName;
    request.pointSize = pointSize;
    request.bold = bold;
    request.italic = italic;
    request.underline = underline;
    std::string error;
    std::unique_ptr<Platform::TextFace> face = Platform::TextFace::Open(request, &error);
    if (!face)
        Log("SysFont: can't create system font \"" + faceName + "\": " + error, 1);
    AdoptFace(std::move(face));
}

void SysFont::AdoptFace(std::unique_ptr<Platform::TextFace> face)
{
    mFace = std::move(face);
    // Without a face both metrics are 0, which the drawing paths treat as nothing to draw.
    mAscent = mFace ? mFace->GetMetrics().ascent : 0;
    mHeight = mFace ? mFace->GetMetrics().height : 0;
    mAscentPadding = 0;
    mLineSpacingOffset = 0;
}

void SysFont::Decode(std::string_view text)
{
    // One UTF-16 unit per byte, so indices in mDecoded match those in the text.
    mDecoded.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        mDecoded[i] = Platform::Cp1252ToUnicode(static_cast<unsigned char>(text[i]));
}

int SysFont::StringWidth(std::string_view text)
{
    if (!mFace)
        return 0;
    Decode(text);
    const std::u16string_view all(mDecoded);
    int widest = 0;
    std::size_t start = 0;
    // The <= also measures an empty last line, so empty text or text ending in a break gives that
    // line's width.
    while (start <= all.size())
    {
        std::size_t end = all.find_first_of(u"\r\n", start);
        if (end == std::u16string_view::npos)
            end = all.size();
        widest = std::max(widest, mFace->TextWidth(all.substr(start, end - start)));
        // A \r\n pair counts as one break: "ab\r\ncd" measures the lines "ab" and "cd".
        if (end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
    return widest;
}

void SysFont::DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip)
{
    if (!mFace || !g || text.empty())
        return;
    Image* destination = g->mDestImage;
    // A context drawing into no image or the shared empty image draws nothing.
    if (!destination || destination == &GetEmptyImage())
        return;
    // A surface image draws into its surface; one that cannot have a surface (partial alpha) draws its
    // text as a memory image does, rather than losing it.
    auto* surfaceImage = dynamic_cast<DDImage*>(destination);
    if (surfaceImage != nullptr && surfaceImage->GetSurface())
        DrawOnSurface(*surfaceImage, g, x, y, text, color, clip);
    else if (dynamic_cast<MemoryImage*>(destination))
        DrawOnMemory(*destination, g, x, y, text, color);
    else if (auto* journal = dynamic_cast<DrawJournal*>(destination))
    {
        // The text goes straight into pixels, past the drawing slots: into those the journal falls back to.
        journal->MarkUnrecorded();
        if (Image* through = journal->PassingTo())
        {
            Graphics onto(*g);
            onto.mDestImage = through;
            DrawString(&onto, x, y, text, color, clip);
        }
    }
}

void SysFont::DrawOnSurface(DDImage& destination, Graphics* g, int x, int y, std::string_view text, const Color& color,
                            const Rect& clip)
{
    const std::shared_ptr<Platform::Surface>& surface = destination.Surface;
    DDInterface* display = destination.Display;
    // On a 3D display, drawing onto the screen image first ends the renderer's open scene.
    if (display != nullptr && display->Is3D && &destination == display->GetScreenImage() && display->Renderer)
        display->Renderer->EndOpenScene();
    const int width = StringWidth(text);
    const int height = mHeight;
    if (width <= 0 || height <= 0)
        return;
    // The line's top lands one row below y - ascent, as the system draws text into a surface.
    const int left = g->TranslatedX(static_cast<float>(x));
    const int top = g->TranslatedY(static_cast<float>(y - mAscent + 1));
    // The text box is cut to the caller's clip and to the surface's own bounds.
    const Rect box = Rect(left, top, width, height)
                         .Intersection(clip)
                         .Intersection(Rect(0, 0, surface->GetWidth(), surface->GetHeight()));
    if (box.mWidth <= 0 || box.mHeight <= 0)
        return;

    // The whole measured line is rendered with its baseline at row mAscent, then only the clipped
    // box is copied out.
    mCoverage.assign(static_cast<std::size_t>(width) * height, 0);
    Decode(text);
    mFace->RenderCoverage(std::u16string_view(mDecoded), 0, mAscent,
                          Platform::CoverageBuffer{mCoverage.data(), width, height, width});

    // The image's own lock is reused when it holds one; otherwise the surface is locked for the text.
    Platform::SurfaceDesc desc;
    const bool ownLock = destination.LockCount == 0;
    if (ownLock)
    {
        // If the lock fails no text is drawn.
        if (surface->Lock(nullptr, desc, Platform::DDLOCK_WAIT) < 0)
            return;
    }
    else
        desc = destination.LockedDesc;
    const int bytes = static_cast<int>(desc.pixelFormat.rgbBitCount / 8);
    // Only 16- and 32-bit pixels are blended; other depths leave the surface unchanged.
    if (bytes == 2 || bytes == 4)
    {
        // Ink blends the text colour over the surface per channel, in the surface's own channel widths.
        const std::uint32_t masks[3] = {desc.pixelFormat.redMask, desc.pixelFormat.greenMask,
                                        desc.pixelFormat.blueMask};
        const int components[3] = {ClampByte(color.mRed), ClampByte(color.mGreen), ClampByte(color.mBlue)};
        int shifts[3];
        int targets[3];
        for (int c = 0; c < 3; ++c)
        {
            shifts[c] = masks[c] != 0 ? std::countr_zero(masks[c]) : 0;
            const int bits = masks[c] != 0 ? static_cast<int>(std::bit_width(masks[c] >> shifts[c])) : 0;
            // Example: red mask 0xF800 gives shift 11 and 5 bits, so a red of 255 becomes the
            // channel value 31.
            targets[c] = bits >= 8 ? components[c] << (bits - 8) : components[c] >> (8 - bits);
        }
        for (int row = 0; row < box.mHeight; ++row)
        {
            const std::uint8_t* ink =
                mCoverage.data() + static_cast<std::size_t>(box.mY - top + row) * width + (box.mX - left);
            auto* out = static_cast<std::uint8_t*>(desc.surface) +
                        static_cast<std::ptrdiff_t>(box.mY + row) * desc.pitch +
                        static_cast<std::ptrdiff_t>(box.mX) * bytes;
            for (int col = 0; col < box.mWidth; ++col, out += bytes)
            {
                const int k = ink[col];
                if (k == 0)
                    continue;
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, out, static_cast<std::size_t>(bytes));
                // Bits outside the three colour masks, such as an alpha byte, are kept as they
                // were.
                std::uint32_t blended = pixel & ~(masks[0] | masks[1] | masks[2]);
                for (int c = 0; c < 3; ++c)
                {
                    const int v = static_cast<int>((pixel & masks[c]) >> shifts[c]);
                    // The blend rounds to nearest: channel 0, target 255 and coverage 128 give 0 +
                    // (32640 + 127) / 255 = 128.
                    const int mixed = v + ((targets[c] - v) * k + (targets[c] >= v ? 127 : -127)) / 255;
                    blended |= (static_cast<std::uint32_t>(mixed) << shifts[c]) & masks[c];
                }
                std::memcpy(out, &blended, static_cast<std::size_t>(bytes));
            }
        }
    }
    if (ownLock)
        surface->Unlock();
    destination.OnSurfaceDrawn();
}

void SysFont::DrawOnMemory(Image& destination, Graphics* g, int x, int y, std::string_view text, const Color& color)
{
    const int width = StringWidth(text);
    const int height = mHeight;
    if (width <= 0 || height <= 0)
        return;
    // Scaled contexts go through an image so the scale applies to the text as well.
    if (g->mScaleX != 1.0f || g->mScaleY != 1.0f)
    {
        DrawScaledOnMemory(g, x, y, text, color, width, height);
        return;
    }
    // The ink is laid out in a map of the measured box, whose top is the line's top at y - ascent.
    const int left = g->TranslatedX(static_cast<float>(x));
    // Here the line's top is exactly y - ascent, one row above where the surface path puts it.
    const int top = g->TranslatedY(static_cast<float>(y - mAscent));
    const Rect box = Rect(left, top, width, height).Intersection(g->GetClipRect());
    if (box.mWidth <= 0 || box.mHeight <= 0)
        return;

    // The text becomes pixels of its colour with the ink as alpha, drawn as an image of them is: tinted by
    // the context's image colour, in its draw mode. A plain memory image draws them straight from the
    // coverage when it can (untinted onto an opaque image): glyph by glyph from the face's cache when no two
    // glyphs ink one pixel and there is no underline, else from the line's combined coverage. Otherwise
    // they are drawn from the scratch buffer; any other image (a surface image without its surface) is
    // handed a private image of them, registered with no application.
    const std::uint32_t rgb = static_cast<std::uint32_t>(ClampByte(color.mRed)) << 16 |
                              static_cast<std::uint32_t>(ClampByte(color.mGreen)) << 8 |
                              static_cast<std::uint32_t>(ClampByte(color.mBlue));
    // Exact type only: classes derived from MemoryImage take the generic image path below.
    const bool plainMemory = typeid(destination) == typeid(MemoryImage);
    Decode(text);
    // The glyph-by-glyph path needs no underline and no overlapping ink; if the blit also
    // declines, the combined coverage is tried next.
    if (plainMemory && !mFace->GetInfo().underline && LayOutGlyphBlocks(left, top, box) &&
        static_cast<MemoryImage&>(destination).BlitCoverageBlocks(mBlocks, rgb, g->GetImageColor(), g->GetDrawMode()))
        return;

    mCoverage.assign(static_cast<std::size_t>(width) * height, 0);
    mFace->RenderCoverage(std::u16string_view(mDecoded), 0, mAscent,
                          Platform::CoverageBuffer{mCoverage.data(), width, height, width});
    if (plainMemory &&
        static_cast<MemoryImage&>(destination)
            .BlitCoverage(mCoverage.data() + static_cast<std::size_t>(box.mY - top) * width + (box.mX - left), width,
                          box.mX, box.mY, box.mWidth, box.mHeight, rgb, g->GetImageColor(), g->GetDrawMode()))
        return;
    mInk.resize(static_cast<std::size_t>(box.mWidth) * static_cast<std::size_t>(box.mHeight));
    std::uint32_t partial = 0;
    for (int row = 0; row < box.mHeight; ++row)
    {
        const std::uint8_t* from =
            mCoverage.data() + static_cast<std::size_t>(box.mY - top + row) * width + (box.mX - left);
        std::uint32_t* to = mInk.data() + static_cast<std::size_t>(row) * box.mWidth;
        for (int col = 0; col < box.mWidth; ++col)
        {
            const std::uint32_t k = from[col];
            to[col] = k ? k << 24 | rgb : 0;
            // k - 1 wraps for 0, so only coverage 1..254 marks the ink as partly transparent; 0
            // and 255 alone leave it all clear or opaque.
            partial |= static_cast<std::uint32_t>(k - 1 < 254);
        }
    }
    const Rect whole(0, 0, box.mWidth, box.mHeight);
    if (plainMemory)
    {
        PixelSource pixels;
        pixels.bits = mInk.data();
        pixels.width = pixels.pitch = box.mWidth;
        pixels.height = box.mHeight;
        static_cast<MemoryImage&>(destination)
            .BlitPixels(pixels, box.mX, box.mY, whole, g->GetImageColor(), g->GetDrawMode(), partial != 0);
        return;
    }
    // A private image with no application carries the ink to any other destination type.
    MemoryImage ink(nullptr);
    ink.Create(box.mWidth, box.mHeight);
    std::copy(mInk.begin(), mInk.end(), ink.GetBits());
    ink.OnPixelsChanged();
    destination.BlitImage(&ink, box.mX, box.mY, whole, g->GetImageColor(), g->GetDrawMode());
}

// A scaled context: the whole measured box becomes an image of the text's colour with the ink as alpha,
// drawn as any image is, so the scale about its origin, the translation and the clip all apply.
void SysFont::DrawScaledOnMemory(Graphics* g, int x, int y, std::string_view text, const Color& color, int width,
                                 int height)
{
    Decode(text);
    mCoverage.assign(static_cast<std::size_t>(width) * height, 0);
    // The whole measured box is rendered, not only what the clip would keep, since the scale moves
    // what is visible.
    mFace->RenderCoverage(std::u16string_view(mDecoded), 0, mAscent,
                          Platform::CoverageBuffer{mCoverage.data(), width, height, width});
    const std::uint32_t rgb = static_cast<std::uint32_t>(ClampByte(color.mRed)) << 16 |
                              static_cast<std::uint32_t>(ClampByte(color.mGreen)) << 8 |
                              static_cast<std::uint32_t>(ClampByte(color.mBlue));
    MemoryImage ink(nullptr);
    ink.Create(width, height);
    std::uint32_t* to = ink.GetBits();
    for (std::size_t i = 0; i < mCoverage.size(); ++i)
    {
        const std::uint32_t k = mCoverage[i];
        to[i] = k ? k << 24 | rgb : 0;
    }
    ink.OnPixelsChanged();
    // Drawn at the line's top so the context's translation, scale and clip apply to it like any
    // image.
    g->DrawImage(&ink, x, y - mAscent);
}

bool SysFont::LayOutGlyphBlocks(int left, int top, const Rect& box)
{
    mFace->Layout(std::u16string_view(mDecoded), mPlaced);
    mBlocks.clear();
    // Glyphs mostly advance rightwards: only one starting left of the ink so far can meet an earlier one.
    int inkedRight = std::numeric_limits<int>::min();
    for (const Platform::PlacedGlyph& placed : mPlaced)
    {
        const Platform::GlyphBitmap& glyph = *placed.glyph;
        // Glyph bitmaps sit at the pen offset plus the glyph's left bearing, measured from the
        // line's left.
        const int glyphX = left + placed.penX + glyph.left;
        // glyph.top counts upwards from the baseline, which lies mAscent below the line's top.
        const int glyphY = top + mAscent - glyph.top;
        const Rect cut = Rect(glyphX, glyphY, glyph.width, glyph.height).Intersection(box);
        if (cut.mWidth <= 0 || cut.mHeight <= 0)
            continue;
        const MemoryImage::CoverageBlock block{
            glyph.coverage.data() + static_cast<std::ptrdiff_t>(cut.mY - glyphY) * glyph.width + (cut.mX - glyphX),
            glyph.width,
            cut.mX,
            cut.mY,
            cut.mWidth,
            cut.mHeight};
        // Earlier blocks are searched only when this glyph starts left of the ink already laid;
        // any shared inked pixel sends the caller to the combined coverage.
        if (cut.mX < inkedRight)
            for (const MemoryImage::CoverageBlock& earlier : mBlocks)
                if (InkMeets(earlier, block))
                    return false;
        inkedRight = std::max(inkedRight, cut.mX + cut.mWidth);
        mBlocks.push_back(block);
    }
    return true;
}

std::unique_ptr<Font> SysFont::Duplicate() const
{
    return std::make_unique<SysFont>(*this);
}

SysFont::ByteStrip SysFont::RenderByteStrip()
{
    ByteStrip strip;
    strip.image = std::make_unique<MemoryImage>();
    // Example: a 'W' 10 wide and a height of 16 give 20-pixel cells, with each glyph drawn 5
    // pixels in and 8 pixels down.
    const int w = CharWidth(u'W');
    const int h = mHeight;
    strip.cellWidth = 2 * w;
    strip.glyphOffsetX = strip.cellWidth / 4;
    strip.glyphOffsetY = h / 2;
    for (int code = 0; code < 256; ++code)
        strip.advances[static_cast<std::size_t>(code)] = CharWidth(static_cast<char16_t>(code));

    // 257 cells of twice the line height; the example above gives 5140 x 32 pixels.
    const long long stripWidth = 257LL * strip.cellWidth;
    const long long stripHeight = 2LL * h;
    if (!mFace || stripWidth <= 0 || stripHeight <= 0)
        return strip;
    if (stripWidth * stripHeight > kMaxStripPixels)
    {
        Log("SysFont: font too large for a glyph strip (" + std::to_string(stripWidth) + " x " +
                std::to_string(stripHeight) + " pixels)",
            1);
        return strip;
    }

    const int stripW = static_cast<int>(stripWidth);
    const int stripH = static_cast<int>(stripHeight);
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(stripW) * stripH, 0);
    const Platform::CoverageBuffer target{ink.data(), stripW, stripH, stripW};
    for (int code = 0; code < 256; ++code)
    {
        const char16_t ch = Platform::Cp1252ToUnicode(static_cast<unsigned char>(code));
        // Each byte's glyph is rendered in its own cell, at the padding offset plus the ascent as
        // baseline.
        mFace->RenderCoverage(std::u16string_view(&ch, 1), strip.glyphOffsetX + code * strip.cellWidth,
                              strip.glyphOffsetY + mAscent, target);
    }
    strip.image->Create(stripW, stripH);
    std::uint32_t* bits = strip.image->GetBits();
    for (std::size_t i = 0; i < ink.size(); ++i)
        bits[i] = static_cast<std::uint32_t>(ink[i]) << 24 | 0xFFFFFFu;
    strip.image->OnPixelsChanged();
    return strip;
}

std::unique_ptr<ImageFont> SysFont::CreateImageFont()
{
    ByteStrip strip = RenderByteStrip();
    const int stripHeight = strip.image->GetHeight();
    auto font = ImageFont::ImageFontFromImage(std::move(strip.image));
    // The strip's metrics and glyph table go into the font's first layer.
    FontLayer& layer = *font->GetData().GetLayers().front();
    layer.mAscent = mAscent;
    layer.mHeight = mHeight;
    for (int code = 0; code < 256; ++code)
    {
        CharData& glyph = layer.mGlyphs[static_cast<std::size_t>(code)];
        // Each byte's rectangle is its whole cell, full strip height, including the padding around
        // the glyph.
        glyph.mImageRect = Rect(code * strip.cellWidth, 0, strip.cellWidth, stripHeight);
        glyph.mAdvanceWidth = strip.advances[static_cast<std::size_t>(code)];
        // Negative offsets cancel the padding, so the glyph lands where the face would draw it at
        // the pen.
        glyph.mOffsetX = -strip.glyphOffsetX;
        glyph.mOffsetY = -strip.glyphOffsetY;
    }
    font->EnsureActiveLayers();
    return font;
}

} // namespace Kest
