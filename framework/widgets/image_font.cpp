/*
 * Turns a loaded font descriptor into text that can be measured and drawn. Changes of point size,
 * scale or tags only clear a flag; the next measure or draw calls EnsureActiveLayers, which
 * collects the matching layers, builds a scaled glyph strip for each layer whose size differs, and
 * recomputes the font's metrics. Measuring sums per-character advances, each the largest across
 * active layers. Drawing holds one shared lock, queues one command per glyph and layer from a
 * shared pool into order buckets, then draws the buckets from lowest to highest.
 */
#include "framework/widgets/image_font.hpp"

#include "engine/helpers.hpp"
#include "engine/log.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <mutex>

namespace Kest
{

namespace
{

// One queued glyph draw: where to copy from, the top-left corner to draw at, the tint and the draw
// mode, where -1 keeps the context's mode. next chains the commands of one order bucket in the
// order they were queued.
struct RenderCommand
{
    MemoryImage* image = nullptr;
    int x = 0;
    int y = 0;
    Rect source;
    int drawMode = -1;
    Color color;
    RenderCommand* next = nullptr;
};

// A glyph's order plus its layer's base order plus 128, clamped to 0..255, picks one of these
// buckets.
constexpr int kBucketCount = 256;

// The drawing state every image font shares; guarded by its lock, which a draw holds from start to end.
struct DrawState
{
    std::recursive_mutex lock;
    // Each draw takes commands from index 0 upward; heads and tails mark each bucket's first and
    // last command and are emptied at the start of every draw, so no command from an earlier draw
    // is reachable.
    std::array<RenderCommand, ImageFont::kCommandPoolSize> pool;
    std::array<RenderCommand*, kBucketCount> heads{};
    std::array<RenderCommand*, kBucketCount> tails{};
};

DrawState& Shared()
{
    static DrawState state;
    return state;
}

// Walks a UTF-8 text as 16-bit codes; bytes that begin no complete sequence are skipped one at a time.
class Utf8Reader
{
public:
    explicit Utf8Reader(std::string_view text) : mText(text) {}

    // The next code, or false at the end.
    bool Next(char16_t& code)
    {
        // Loops only to skip bytes that start no sequence. Continuation bytes are masked but not
        // checked. Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. A four-byte lead, a lone
        // continuation byte, or a sequence cut short by the end of the text is skipped one byte at
        // a time.
        while (mPos < mText.size())
        {
            const auto byte = [&](std::size_t i)
            { return static_cast<unsigned>(static_cast<unsigned char>(mText[i])); };
            const unsigned lead = byte(mPos);
            const std::size_t left = mText.size() - mPos;
            if (lead < 0x80)
            {
                code = static_cast<char16_t>(lead);
                mPos += 1;
                return true;
            }
            if ((lead & 0xE0) == 0xC0 && left >= 2)
            {
                code = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte(mPos + 1) & 0x3F));
                mPos += 2;
                return true;
            }
            if ((lead & 0xF0) == 0xE0 && left >= 3)
            {
                code = static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte(mPos + 1) & 0x3F) << 6) |
                                             (byte(mPos + 2) & 0x3F));
                mPos += 3;
                return true;
            }
            mPos += 1;
        }
        return false;
    }

private:
    std::string_view mText;
    std::size_t mPos = 0;
};

// The cast truncates toward zero: 7.9 gives 7 and -7.9 gives -7. Every scaled size, position and
// metric goes through it.
int Truncate(double value)
{
    return static_cast<int>(value);
}

int ClampColor(long long value)
{
    return value >= 255 ? 255 : static_cast<int>(value);
}

} // namespace

const Rect& ActiveFontLayer::GlyphRect(int glyph) const
{
    // Only the code's low 16 bits index the table. A scaled layer reads from its strip's
    // rectangles, an unscaled one from its base layer's glyph record.
    const auto index = static_cast<std::size_t>(glyph) & 0xFFFF;
    return mRects ? (*mRects)[index] : mBaseLayer->mGlyphs[index].mImageRect;
}

ImageFont::ImageFont(std::shared_ptr<FontData> data) : mData(std::move(data)) {}

ImageFont::ImageFont(FontHost* host, const std::string& descriptorFile) : mData(std::make_shared<FontData>())
{
    // The point size is set before the rebuild because layer matching and scaling read it. The
    // flag is set even when loading failed: the rebuild then returns early and the font keeps no
    // layers.
    mData->Load(host, descriptorFile);
    mPointSize = mData->GetDefaultPointSize();
    RebuildActiveLayers();
    mActiveLayersValid = true;
}

std::unique_ptr<ImageFont> ImageFont::ImageFontFromImage(std::unique_ptr<MemoryImage> image)
{
    auto data = std::make_shared<FontData>();
    FontLayer& layer = data->AddImageLayer(image.get());
    // The layer's handle deletes the picture with the data.
    layer.mImage.OwnsPrivateImage = image != nullptr;
    // Released only once the layer's handle owns the picture, so the data deletes it once. A null
    // picture gives a layer with no image and no ownership.
    image.release();
    return std::unique_ptr<ImageFont>(new ImageFont(std::move(data)));
}

// When the other font's layers are stale, none are copied and the flag stays false, so the copy
// rebuilds at its first use.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other), mData(other.mData), mPointSize(other.mPointSize), mTags(other.mTags),
      mActiveLayersValid(other.mActiveLayersValid), mScale(other.mScale)
{
    // A built layer is read-only: the copy shares its strip and rectangles rather than copying a
    // megabyte-sized table and a strip per layer for every widget that names the font.
    if (mActiveLayersValid)
        mActiveLayers = other.mActiveLayers;
}

ImageFont::~ImageFont() = default;

std::unique_ptr<Font> ImageFont::Duplicate() const
{
    return std::make_unique<ImageFont>(*this);
}

void ImageFont::SetPointSize(int pointSize)
{
    mPointSize = pointSize;
    mActiveLayersValid = false;
}

void ImageFont::SetScale(double scale)
{
    mScale = scale;
    mActiveLayersValid = false;
}

int ImageFont::GetDefaultPointSize() const
{
    return mData->GetDefaultPointSize();
}

bool ImageFont::AddTag(const std::string& tag)
{
    if (HasTag(tag))
        return false;
    // Upper case matches the layer tags, which the descriptor handler upper-cases too, so
    // LayerMatches can compare exactly.
    mTags.push_back(StringToUpper(tag));
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    auto found = std::find(mTags.begin(), mTags.end(), StringToUpper(tag));
    if (found == mTags.end())
        return false;
    mTags.erase(found);
    mActiveLayersValid = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag) const
{
    return std::find(mTags.begin(), mTags.end(), StringToUpper(tag)) != mTags.end();
}

std::string ImageFont::GetDefineText(const std::string& name) const
{
    const DataElement* define = mData->FindDefine(name);
    return define == nullptr ? std::string() : DescParser::DataToString(*define);
}

void ImageFont::EnsureActiveLayers()
{
    if (mActiveLayersValid)
        return;
    RebuildActiveLayers();
    mActiveLayersValid = true;
}

// Example: scale 1.5, point size 24 and a 12-point layer give 1.5 x 24 / 12 = 3.0.
double ImageFont::LayerFactor(const FontLayer& layer) const
{
    if (layer.mPointSize == 0)
        return mScale;
    return mScale * mPointSize / layer.mPointSize;
}

bool ImageFont::LayerMatches(const FontLayer& layer) const
{
    // A layer maximum of -1 means no upper bound. Every required tag must be on the font, and no
    // font tag may be on the layer's excluded list. Example: a layer requiring BOLD and excluding
    // SMALL matches tags BOLD but not BOLD and SMALL.
    if (mPointSize < layer.mMinPointSize || (layer.mMaxPointSize != -1 && mPointSize > layer.mMaxPointSize))
        return false;
    for (const std::string& tag : layer.mRequiredTags)
    {
        if (std::find(mTags.begin(), mTags.end(), tag) == mTags.end())
            return false;
    }
    for (const std::string& tag : mTags)
    {
        if (std::find(layer.mExcludedTags.begin(), layer.mExcludedTags.end(), tag) != layer.mExcludedTags.end())
            return false;
    }
    return true;
}

// Lays every glyph of the layer side by side at y 0, each scaled by numerator / divisor and
// truncated, then stretches the glyphs from the layer's image into a new strip. Example: a
// 12-point layer at point size 18 gives 18 / 12, so a 10 x 12 glyph becomes 15 x 18, placed where
// the previous glyphs end. The strip is as wide as all glyphs together and as tall as the tallest.
void ImageFont::BuildStrip(ActiveFontLayer& active, const FontLayer& layer, double numerator, double divisor)
{
    auto rects = std::make_shared<std::vector<Rect>>(kGlyphCount);
    long long stripWidth = 0;
    int stripHeight = 0;
    for (int g = 0; g < kGlyphCount; ++g)
    {
        const Rect& source = layer.mGlyphs[static_cast<std::size_t>(g)].mImageRect;
        Rect& rect = (*rects)[static_cast<std::size_t>(g)];
        rect = Rect(static_cast<int>(std::min<long long>(stripWidth, 0x7FFFFFFF)), 0,
                    std::max(0, Truncate(numerator * source.mWidth / divisor)),
                    std::max(0, Truncate(source.mHeight * numerator / divisor)));
        stripWidth += rect.mWidth;
        stripHeight = std::max(stripHeight, rect.mHeight);
    }
    auto strip = std::make_shared<MemoryImage>();
    active.mImage = strip.get();
    active.mOwnedStrip = strip;
    // Checked before Create, so an oversized layer allocates no pixels. It still gets an empty
    // strip and zero rectangles, and its queued commands copy nothing.
    if (stripWidth * stripHeight > kMaxStripPixels)
    {
        Log("Image font: a scaled glyph strip of " + std::to_string(stripWidth) + " x " + std::to_string(stripHeight) +
                " pixels is too large; the layer draws nothing",
            2);
        std::fill(rects->begin(), rects->end(), Rect());
        active.mRects = std::move(rects);
        return;
    }
    strip->Create(static_cast<int>(stripWidth), stripHeight);
    MemoryImage* image = layer.mImage.GetImage();
    if (image != nullptr && stripWidth > 0 && stripHeight > 0)
    {
        // The strip starts with no pixels: clear it so glyph gaps are transparent.
        strip->Clear();
        auto g = strip->CreateGraphics();
        for (int code = 0; code < kGlyphCount; ++code)
        {
            const Rect& rect = (*rects)[static_cast<std::size_t>(code)];
            if (rect.mWidth > 0 && rect.mHeight > 0)
                g->DrawImageStretched(image, rect, layer.mGlyphs[static_cast<std::size_t>(code)].mImageRect);
        }
    }
    strip->Palettize();
    active.mRects = std::move(rects);
}

void ImageFont::RebuildActiveLayers()
{
    if (!mData->IsLoaded())
        return;
    mActiveLayers.clear();
    mAscent = 0;
    mAscentPadding = 0;
    mHeight = 0;
    mLineSpacingOffset = 0;
    bool first = true;
    for (const auto& layerPtr : mData->GetLayers())
    {
        const FontLayer& layer = *layerPtr;
        if (!LayerMatches(layer))
            continue;
        ActiveFontLayer& active = mActiveLayers.emplace_back();
        active.mBaseLayer = &layer;
        // A layer with no point size is scaled only by the scale; a layer whose size differs from
        // the font's needs a strip even at scale 1.
        const bool scaled = mScale != 1.0 || (layer.mPointSize != 0 && layer.mPointSize != mPointSize);
        double numerator = mScale;
        double divisor = 1.0;
        // numerator / divisor equals LayerFactor for this layer, so strips, metrics and glyph
        // placement use one ratio.
        if (scaled && layer.mPointSize != 0)
        {
            numerator = mPointSize * mScale;
            divisor = layer.mPointSize;
        }
        if (scaled)
        {
            BuildStrip(active, layer, numerator, divisor);
        }
        else
        {
            // The glyph records' own rectangles index the layer's image: nothing to build.
            active.mImage = layer.mImage.GetImage();
        }

        // Ascent, height and line-spacing offset take the largest value across layers and ascent
        // padding the smallest; the first matching layer seeds padding and line spacing. Example:
        // ascents 10 and 12 give 12, paddings 2 and -1 give -1. A layer height of 0 falls back to
        // its default height.
        const auto metric = [&](int value) { return Truncate(value * numerator / divisor); };
        mAscent = std::max(mAscent, metric(layer.mAscent));
        mHeight = std::max(mHeight, metric(layer.mHeight != 0 ? layer.mHeight : layer.mDefaultHeight));
        const int padding = metric(layer.mAscentPadding);
        const int lineSpacing = metric(layer.mLineSpacingOffset);
        mAscentPadding = first ? padding : std::min(mAscentPadding, padding);
        mLineSpacingOffset = first ? lineSpacing : std::max(mLineSpacingOffset, lineSpacing);
        first = false;
    }
}

int ImageFont::CharWidthAfter(char16_t ch, char16_t previous)
{
    EnsureActiveLayers();
    const int glyph = mData->MapChar(ch);
    const int previousGlyph = previous == 0 ? 0 : mData->MapChar(previous);
    // Spacing is added only when the previous character maps to a glyph other than 0. Example:
    // layers with advances 8 and 9 and spacings 2 and 0, after a character, give max(10, 9) = 10.
    int width = 0;
    for (const ActiveFontLayer& active : mActiveLayers)
    {
        const FontLayer& layer = *active.mBaseLayer;
        const double factor = LayerFactor(layer);
        const int advance = layer.mGlyphs[static_cast<std::size_t>(glyph)].mAdvanceWidth;
        int layerWidth = factor == 1.0 ? advance : Truncate(advance * factor);
        if (previousGlyph != 0)
            layerWidth += layer.mSpacing;
        width = std::max(width, layerWidth);
    }
    return width;
}

int ImageFont::CharWidth(char16_t ch)
{
    return CharWidthAfter(ch, 0);
}

int ImageFont::StringWidth(std::string_view text)
{
    Utf8Reader reader(text);
    char16_t previous = 0;
    char16_t code = 0;
    int width = 0;
    while (reader.Next(code))
    {
        width += CharWidthAfter(code, previous);
        previous = code;
    }
    return width;
}

void ImageFont::DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip)
{
    DrawStringLayered(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringLayered(Graphics* g, int x, int y, std::string_view text, const Color& color,
                                  const Rect& /*clip*/, std::vector<Rect>* rects, int* width)
{
    // Held for the whole call because the pool and bucket lists are shared by every font.
    DrawState& state = Shared();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Done before the early return, so the buckets are empty even when this call draws nothing.
    state.heads.fill(nullptr);
    state.tails.fill(nullptr);
    if (rects != nullptr)
        rects->clear();
    if (!mData->IsLoaded() || g == nullptr)
    {
        if (width != nullptr)
            *width = 0;
        return;
    }
    EnsureActiveLayers();
    const bool oldTint = g->GetTintImages();
    g->SetTintImages(true);

    int pen = x;
    int used = 0;
    Utf8Reader reader(text);
    char16_t code = 0;
    char16_t nextCode = 0;
    bool hasCode = reader.Next(code);
    while (hasCode)
    {
        // Reading one code ahead tells whether a glyph follows, because a layer's spacing is added
        // only before a following character that maps to a glyph other than 0.
        const bool hasNext = reader.Next(nextCode);
        const int glyph = mData->MapChar(code);
        const int nextGlyph = hasNext ? mData->MapChar(nextCode) : 0;
        int lineEnd = pen;
        bool poolFull = false;
        for (const ActiveFontLayer& active : mActiveLayers)
        {
            if (used == kCommandPoolSize)
            {
                poolFull = true;
                break;
            }
            const FontLayer& layer = *active.mBaseLayer;
            const CharData& data = layer.mGlyphs[static_cast<std::size_t>(glyph)];
            const double factor = LayerFactor(layer);
            int drawX = 0;
            int drawY = 0;
            int advance = 0;
            if (factor != 1.0)
            {
                // Both branches put the glyph's top at the baseline minus the layer's ascent,
                // moved by the glyph and layer offsets; the scaled branch truncates the scaled sum
                // once. Example: factor 1, ascent 10, glyph y offset 2 and no layer offset put the
                // top at y - 8.
                drawX = pen + Truncate(factor * (data.mOffsetX + layer.mOffsetX));
                drawY = y - Truncate(factor * (layer.mAscent - data.mOffsetY - layer.mOffsetY));
                advance = Truncate(factor * data.mAdvanceWidth);
            }
            else
            {
                drawX = pen + data.mOffsetX + layer.mOffsetX;
                drawY = y + data.mOffsetY + layer.mOffsetY - layer.mAscent;
                advance = data.mAdvanceWidth;
            }
            const int spacing = nextGlyph != 0 ? layer.mSpacing : 0;

            // Each channel is the text colour times the layer's multiplier / 255 plus its
            // addition, capped at 255. Example: 200 x 128 / 255 = 100, plus 10 gives 110.
            const auto channel = [](int part, int mult, int add)
            { return ClampColor(static_cast<long long>(part) * mult / 255 + add); };
            const Color& mult = layer.mColorMult;
            const Color& add = layer.mColorAdd;
            const Color glyphColor(
                channel(color.mRed, mult.mRed, add.mRed), channel(color.mGreen, mult.mGreen, add.mGreen),
                channel(color.mBlue, mult.mBlue, add.mBlue), channel(color.mAlpha, mult.mAlpha, add.mAlpha));
            // Example: glyph order 0 with base order -1 gives bucket 127, drawn before bucket 128,
            // where order 0 with base order 0 lands.
            const long long order = static_cast<long long>(data.mOrder) + layer.mBaseOrder + 128;
            const auto bucket = static_cast<std::size_t>(std::clamp<long long>(order, 0, kBucketCount - 1));

            RenderCommand& command = state.pool[static_cast<std::size_t>(used++)];
            command.image = active.mImage;
            command.x = drawX;
            command.y = drawY;
            command.source = active.GlyphRect(glyph);
            command.drawMode = layer.mDrawMode;
            command.color = glyphColor;
            command.next = nullptr;
            // Appending at the tail keeps queue order within a bucket: characters left to right,
            // each character's layers in data order.
            if (state.tails[bucket] != nullptr)
                state.tails[bucket]->next = &command;
            else
                state.heads[bucket] = &command;
            state.tails[bucket] = &command;
            if (rects != nullptr)
                rects->emplace_back(drawX, drawY, command.source.mWidth, command.source.mHeight);
            // The pen moves to the furthest point any layer reaches and never back, so a character
            // with no active layers adds nothing.
            lineEnd = std::max(lineEnd, pen + advance + spacing);
        }
        pen = lineEnd;
        // Every later character would meet the full pool at its first layer: the pen stays.
        if (poolFull)
            break;
        code = nextCode;
        hasCode = hasNext;
    }
    if (width != nullptr)
        *width = pen - x;

    const Color oldColor = g->GetColor();
    for (RenderCommand* head : state.heads)
    {
        for (RenderCommand* command = head; command != nullptr; command = command->next)
        {
            // Each command sets and restores the mode around its own draw; with tinting on, the
            // colour set just before tints the image.
            const int oldMode = g->GetDrawMode();
            if (command->drawMode != -1)
                g->SetDrawMode(command->drawMode);
            g->SetColor(command->color);
            if (command->image != nullptr)
                g->DrawImageSub(command->image, command->x, command->y, command->source);
            g->SetDrawMode(oldMode);
        }
    }
    g->SetColor(oldColor);
    g->SetTintImages(oldTint);
}

} // namespace Kest
