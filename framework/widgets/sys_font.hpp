#pragma once
// A font of the system, drawn by the platform's text renderer: the standard widgets and dialogs use it
// ("Arial Unicode MS"), and so do the framework's developer overlays ("Tahoma", 8 points). Face names
// resolve to an installed face; sizes are points at 96 pixels per inch (10 points = 13 pixels of character
// height). Texts are bytes of the Windows-1252 character set, the Western "ANSI" set the widgets pass.
//
// Metrics are the face's: ascent and height as the Windows text metrics give them; ascent padding and line
// spacing offset stay 0. Glyphs are rasterised once per face and cached (copies share the cache).

#include "framework/graphics/font.hpp"
#include "framework/graphics/memory_image.hpp"
#include "platform/text_renderer.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KestAppBase;

namespace Platform
{
class TextFace;
}

namespace Kest
{

class Image;
class DDImage;
class ImageFont;
class MemoryImage;

class SysFont : public Font
{
public:
    // GDI character sets as the widgets pass them; both read bytes as Windows-1252.
    static constexpr int kAnsiCharset = 0;
    static constexpr int kDefaultCharset = 1;

    // A font for the application's window; the window's resolution is 96 pixels per inch.
    SysFont(KestAppBase* app, const std::string& faceName, int pointSize, int script, bool bold, bool italic,
            bool underline);
    // The same on the global application, with the ANSI character set.
    SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italic = false, bool underline = false);
    // A new handle on the other's face, with its application and metrics.
    SysFont(const SysFont& other);
    ~SysFont() override;

    // A font from one face of a font file instead of the catalogue (tests pin widths with it); a file that
    // cannot be opened gives a font with no face, like a face name that cannot.
    [[nodiscard]] static std::unique_ptr<SysFont> FromFontFile(const std::string& path, int pointSize,
                                                               bool bold = false, bool italic = false,
                                                               bool underline = false);

    // Width of the widest line: a text may hold line breaks (CR, LF or CR LF).
    [[nodiscard]] int StringWidth(std::string_view text) override;
    // The text in one line, clipped to its measured width and the font's height, with its top at
    // y - ascent. The destination's own blending applies: draw mode, and the context's colour as a
    // tint while image tinting is on. The colour's alpha is not used.
    void DrawString(Graphics* g, int x, int y, std::string_view text, const Color& color, const Rect& clip) override;
    [[nodiscard]] std::unique_ptr<Font> Duplicate() const override;

    // The 256 byte codes rendered white into one strip, for an image font that draws as this font does.
    // Cell c spans (c * cellWidth, 0, cellWidth, image height); its glyph is drawn from the cell's left
    // edge + glyphOffsetX with the top of its line glyphOffsetY rows down, so it draws where this font
    // would when its pen starts glyphOffsetX left and glyphOffsetY up of the cell.
    struct ByteStrip
    {
        std::unique_ptr<MemoryImage> image; // 257 cells wide, twice the font's height high; alpha = ink
        int cellWidth = 0;                  // twice the width of "W"
        int glyphOffsetX = 0;               // a quarter of the cell width
        int glyphOffsetY = 0;               // half the font's height
        std::array<int, 256> advances{};    // CharWidth of each code
    };
    [[nodiscard]] ByteStrip RenderByteStrip();
    // An image font of the 256 byte codes that measures and draws them where this font would.
    [[nodiscard]] std::unique_ptr<ImageFont> CreateImageFont();

    // False when no face could be opened: then every metric is 0 and nothing is drawn.
    [[nodiscard]] bool HasFace() const { return mFace != nullptr; }
    [[nodiscard]] KestAppBase* GetApp() const { return mApp; }
    [[nodiscard]] const Platform::TextFace* GetFace() const { return mFace.get(); }

private:
    SysFont() = default;
    void CreateSystemFont(KestAppBase* app, const std::string& faceName, int pointSize, int script, bool bold,
                          bool italic, bool underline, bool useDeviceResolution);
    void AdoptFace(std::unique_ptr<Platform::TextFace> face);
    // Surface images: the text goes straight into the surface's memory, within clip.
    void DrawOnSurface(DDImage& destination, Graphics* g, int x, int y, std::string_view text, const Color& color,
                       const Rect& clip);
    void DrawOnMemory(Image& destination, Graphics* g, int x, int y, std::string_view text, const Color& color);
    void DrawScaledOnMemory(Graphics* g, int x, int y, std::string_view text, const Color& color, int width,
                            int height);
    void Decode(std::string_view text);
    // The decoded text's glyphs as coverage blocks of the face's cache (mBlocks), placed with the line's top
    // at (left, top) and cut to box; false when two glyphs ink one pixel, whose coverages then combine.
    bool LayOutGlyphBlocks(int left, int top, const Rect& box);

    std::unique_ptr<Platform::TextFace> mFace; // the system font handle; null when creation failed
    KestAppBase* mApp = nullptr;               // not owned; outlives its fonts
    int mScript = kAnsiCharset;
    std::u16string mDecoded;                         // scratch: the last text in UTF-16
    std::vector<std::uint8_t> mCoverage;             // scratch: one drawn text's ink
    std::vector<std::uint32_t> mInk;                 // scratch: that ink in the text colour, for a memory image
    std::vector<Platform::PlacedGlyph> mPlaced;      // scratch: one text's glyphs
    std::vector<MemoryImage::CoverageBlock> mBlocks; // scratch: their coverage as drawn
};

} // namespace Kest
