#pragma once
// System text: faces found by family name in the system's font catalogue and rasterised by the platform's
// text renderer into 8-bit coverage (0 nothing, 255 full). Sizes are at a fixed 96 pixels per inch, and the
// metrics follow the Windows text metrics the game was laid out with: ascent and descent are the face's
// Windows ascent and descent rounded to pixels, the height their sum. Widths are sums of whole-pixel
// advances plus the face's pair kerning.
//
// A face and its clones share one glyph cache; they belong to one thread at a time (the main thread).
// A glyph is rasterised once per face: drawing the same text every frame costs only composition.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform
{

struct TextFaceRequest
{
    std::string family;  // "Tahoma", "Arial Unicode MS", ...; a missing family resolves to a similar face
    int pointSize = 10;  // > 0 character (em) height in points; < 0 cell height; 0 a default size
    bool bold = false;   // made by emboldening when the matched face has no bold of its own
    bool italic = false; // made by slanting when the matched face has no italic of its own
    bool underline = false;
};

// Pixels at 96 per inch for a size in points, rounded half away from zero (Windows' MulDiv(points, 96, 72)).
[[nodiscard]] int PointsToPixels(int points);

struct TextMetrics
{
    int ascent = 0;          // pixels from the top of a line to the baseline
    int descent = 0;         // pixels from the baseline to the bottom of a line
    int height = 0;          // ascent + descent
    int internalLeading = 0; // height minus the em size (room for accents)
    int averageWidth = 0;    // the face's average character width
    int emPixels = 0;        // character height the face is rasterised at
    int underlineTop = 0;    // first underline row, in rows below the baseline (>= 1)
    int underlineThickness = 0;
};

struct TextFaceInfo
{
    std::string path;       // the font file
    int faceIndex = 0;      // face within that file
    std::string familyName; // as the file names itself ("DejaVu Sans")
    std::string styleName;  // "Book", "Bold Oblique", ...
    bool syntheticBold = false;
    bool syntheticItalic = false;
    bool underline = false;
};

// The file the catalogue gives for a family and style. Never empty while any font is installed; nullopt
// when the catalogue cannot be read or knows no font at all.
struct FontFileMatch
{
    std::string path;
    int faceIndex = 0;
};
[[nodiscard]] std::optional<FontFileMatch> FindFontFile(const std::string& family, bool bold, bool italic);

// One rasterised glyph. left/top place the bitmap relative to the pen on the baseline: columns from
// penX + left, rows from baselineY - top downwards.
struct GlyphBitmap
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage; // width * height bytes, row by row, no padding
};

// A glyph of a laid-out text: its bitmap (owned by the face's cache) and the pen x it is drawn from,
// relative to the text's start.
struct PlacedGlyph
{
    const GlyphBitmap* glyph = nullptr;
    int penX = 0;
};

// An 8-bit coverage surface owned by the caller.
struct CoverageBuffer
{
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
};

class TextFace
{
public:
    // The catalogue's face for the request's family, at its size and style; nullptr when none opens, with
    // the reason in *error when given.
    [[nodiscard]] static std::unique_ptr<TextFace> Open(const TextFaceRequest& request, std::string* error = nullptr);
    // Face faceIndex of a font file, at the request's size and style (its family is not used). Tests pin
    // widths this way, independent of what the catalogue holds.
    [[nodiscard]] static std::unique_ptr<TextFace> OpenFile(const std::string& path, const TextFaceRequest& request,
                                                            int faceIndex = 0, std::string* error = nullptr);

    ~TextFace();
    TextFace(const TextFace&) = delete;
    TextFace& operator=(const TextFace&) = delete;

    // Another handle on the same face; it shares the glyph cache and outlives this one if need be.
    [[nodiscard]] std::unique_ptr<TextFace> Clone() const;

    [[nodiscard]] const TextMetrics& GetMetrics() const;
    [[nodiscard]] const TextFaceInfo& GetInfo() const;

    // Whole-pixel advance of a character, plus the kerning after `previous` (0 at the start of a line).
    [[nodiscard]] int Advance(char32_t ch, char32_t previous = 0);
    // Width of one line of text: advances plus kerning. Ill-formed UTF-8 bytes and unpaired UTF-16
    // surrogates are skipped; control characters are measured as the face's glyphs for them.
    [[nodiscard]] int TextWidth(std::u16string_view text);
    [[nodiscard]] int TextWidth(std::string_view utf8);

    // The cached bitmap of a character. Like every pointer into the cache it stays valid until the next
    // text call on this face or one of its clones.
    [[nodiscard]] const GlyphBitmap& Glyph(char32_t ch);
    // Glyphs of one line with their pen positions (into `out`, replaced); returns the text width.
    int Layout(std::u16string_view text, std::vector<PlacedGlyph>& out);
    int Layout(std::string_view utf8, std::vector<PlacedGlyph>& out);

    // Adds the coverage of one line of text, and its underline when the face has one, to the caller's
    // buffer, clipped to it: the pen starts at penX on baseline row baselineY. Overlapping ink combines
    // as a + b - ab.
    void RenderCoverage(std::u16string_view text, int penX, int baselineY, const CoverageBuffer& target);
    void RenderCoverage(std::string_view utf8, int penX, int baselineY, const CoverageBuffer& target);

    // Glyphs rasterised so far by this face and its clones (cache statistics).
    [[nodiscard]] std::size_t GetRasterizedGlyphCount() const;

    struct Shared;

private:
    explicit TextFace(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> mShared;
};

} // namespace Platform
