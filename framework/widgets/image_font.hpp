#pragma once
// Bitmap fonts built from font descriptors. A font picks the descriptor layers that fit its point size and
// tags (its active layers), scales them to the point size, and draws text by queueing one command per glyph
// and active layer into a process-wide pool of 4,096 commands sorted into 256 order buckets, then drawing
// the buckets in order: a shadow or outline layer with a lower base order lies under the whole string.
//
// Texts are UTF-8 decoded into 16-bit codes; bytes that begin no one-, two- or three-byte sequence are
// skipped. y of every drawing call is the baseline. Measured widths equal drawn widths.
//
// Threads: drawing holds one process-wide recursive lock from start to end (the pool is shared); measuring
// takes no lock. One font object must not be used from two threads at once: its active layers are rebuilt
// in place after a change of point size, scale or tags.

#include "framework/graphics/font.hpp"
#include "framework/widgets/image_font_data.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kest
{

class Graphics;
class MemoryImage;

// A descriptor layer as the font uses it at its current size. What a rebuild makes (the scaled strip and the
// glyph rectangles) is never changed afterwards: copies of the font share it, and a copy whose size, scale
// or tags change rebuilds layers of its own without touching the shared ones.
struct ActiveFontLayer
{
    const FontLayer* mBaseLayer = nullptr;    // owned by the font data, which outlives its fonts
    MemoryImage* mImage = nullptr;            // the layer's image or mOwnedStrip; may be null
    std::shared_ptr<MemoryImage> mOwnedStrip; // scaled glyphs side by side, for a scaled layer
    // kGlyphCount source rectangles in mOwnedStrip, by glyph code; null for an unscaled layer, which draws
    // from its glyph records' rectangles in the layer's image.
    std::shared_ptr<const std::vector<Rect>> mRects;

    // The source rectangle of a glyph code in mImage.
    [[nodiscard]] const Rect& GlyphRect(int glyph) const;
};

class ImageFont : public Font
{
public:
    // Loads the descriptor; one that did not load gives a font with no layers, zero metrics and width 0 for
    // every text, which draws nothing (the data's loaded flag tells).
    ImageFont(FontHost* host, const std::string& descriptorFile);
    // A font over one picture, as one layer under the empty name with ascent and default height the image's
    // height; the caller fills the layer's glyph records, then calls EnsureActiveLayers.
    [[nodiscard]] static std::unique_ptr<ImageFont> ImageFontFromImage(std::unique_ptr<MemoryImage> image);
    // Shares the other's data and built layers (strips and rectangles included); copies its size, tags,
    // scale and metrics.
    ImageFont(const ImageFont& other);
    ~ImageFont() override;

    [[nodiscard]] int StringWidth(std::string_view text) override;
    [[nodiscard]] int CharWidth(char16_t ch) override;
    // The widest active layer's scaled advance, plus that layer's spacing when a character precedes.
    [[nodiscard]] int CharWidthAfter(char16_t ch, char16_t previous) override;
    // The clip rectangle is not used: the context's own clipping applies.
    void DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip) override;
    [[nodiscard]] std::unique_ptr<Font> Duplicate() const override;

    virtual void RebuildActiveLayers();
    // Draws as DrawString; rects (when given) receives each queued glyph's destination rectangle and width
    // the pen's advance. Past 4,096 queued glyphs nothing more is queued and the pen stops.
    virtual void DrawStringLayered(Graphics* g, int x, int y, std::string_view text, const Color& color,
                                   const Rect& clip, std::vector<Rect>* rects = nullptr, int* width = nullptr);
    // Size, scale and tag changes take effect at the next measure or draw; the metrics keep their old values
    // until then.
    virtual void SetPointSize(int pointSize);
    [[nodiscard]] virtual int GetPointSize() const { return mPointSize; }
    virtual void SetScale(double scale);
    [[nodiscard]] virtual int GetDefaultPointSize() const;
    // Tags compare without case; adding a present tag or removing an absent one gives false.
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    [[nodiscard]] virtual bool HasTag(const std::string& tag) const;
    // The descriptor's define of that name as text, or "".
    [[nodiscard]] virtual std::string GetDefineText(const std::string& name) const;
    virtual void EnsureActiveLayers();

    [[nodiscard]] FontData& GetData() const { return *mData; }
    [[nodiscard]] const std::vector<ActiveFontLayer>& GetActiveLayers() const { return mActiveLayers; }

    // Size of the process-wide command pool: glyphs times active layers queued by one draw at most.
    static constexpr int kCommandPoolSize = 4096;
    // A scaled strip above this many pixels is not built (the layer then draws nothing): a hostile
    // descriptor must not exhaust memory.
    static constexpr long long kMaxStripPixels = 64LL * 1024 * 1024;

private:
    explicit ImageFont(std::shared_ptr<FontData> data);
    // S x P / L, or S for a layer without a point size.
    [[nodiscard]] double LayerFactor(const FontLayer& layer) const;
    [[nodiscard]] bool LayerMatches(const FontLayer& layer) const;
    void BuildStrip(ActiveFontLayer& active, const FontLayer& layer, double numerator, double divisor);

    std::shared_ptr<FontData> mData; // shared with copies
    int mPointSize = 0;
    std::vector<std::string> mTags; // upper case
    bool mActiveLayersValid = false;
    std::vector<ActiveFontLayer> mActiveLayers; // in the order of the data's layers
    double mScale = 1.0;
};

} // namespace Kest
