/*
 * Measures, lays out and rasterises text into 8-bit coverage buffers. Open finds a font file
 * through a cached fontconfig match, and OpenFile loads it, picks the em size and computes the
 * metrics; a face and its clones share one Shared. Each text call decodes UTF-8 or UTF-16 into the
 * shared codes scratch, then Measure, Layout or Render walks the code points through Lookup (glyph
 * index and advance, cached per code point) and pair kerning, with Bitmap rendering glyphs on
 * first use. Glyph pointers that are handed out stay valid until a later call trims the cache.
 */
#include "platform/text_renderer.hpp"

// FreeType rasterises, fontconfig resolves family names. Every face owns its FT_Library (FreeType
// libraries are not thread-safe, faces are few), shared with its clones through TextFace::Shared.
// Glyphs are fully hinted and advance by their hinted whole-pixel widths, as Windows lays out text;
// measuring and drawing read the same cached advances, so a measured width is what gets drawn.

#include "platform/fs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace Platform
{

namespace
{

// Beyond this a request is a mistake, not a font size: one glyph would take megabytes.
constexpr int kMaxEmPixels = 1000;
// Size of a face opened with point size 0, in pixels (Windows picks a default there too).
constexpr int kDefaultEmPixels = 12;
// The cache is emptied when it grows past this many characters (a text of many scripts).
constexpr std::size_t kGlyphCacheLimit = 4096;
// Slant of a synthesized italic: x += 0.2126 y (about 12 degrees), as a 16.16 factor.
constexpr FT_Fixed kObliqueShear = 0x0366A;
// Full hinting on outlines, grey anti-aliasing: the crisp stems of Windows' anti-aliased text.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;
// TrueType instructions run by the classic interpreter, which hints in both directions as Windows does
// (the default one ignores horizontal hints and leaves stems straddling pixels).
constexpr FT_UInt kTrueTypeInterpreter = TT_INTERPRETER_VERSION_35;

// Rounds half away from zero: 1854 units at 16 px for a 2048-unit em is 14.48, which becomes 14.
int RoundScaled(long fontUnits, int emPixels, int unitsPerEm)
{
    return static_cast<int>(std::lround(static_cast<double>(fontUnits) * emPixels / unitsPerEm));
}

// Code points of UTF-8 text; ill-formed sequences lose their first byte and decoding resumes after it.
void DecodeUtf8(std::string_view text, std::vector<char32_t>& out)
{
    out.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size)
    {
        const unsigned lead = bytes[i];
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        int extra = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // The lead byte gives the sequence length, its payload bits and the smallest code point
        // that length may encode, so an overlong form such as C0 80 fails the minimum check later.
        // Example: E2 82 AC gives 2, then 130, then 0x20AC.
        if ((lead & 0xE0) == 0xC0)
            extra = 1, code = lead & 0x1F, minimum = 0x80;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2, code = lead & 0x0F, minimum = 0x800;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3, code = lead & 0x07, minimum = 0x10000;
        else
        {
            // Stray continuation bytes and leads F8 to FF are skipped one byte at a time.
            ++i;
            continue;
        }
        // All continuation bytes must lie inside the text; a sequence cut off at the end fails
        // here.
        bool ok = i + extra < size;
        for (int k = 1; ok && k <= extra; ++k)
        {
            const unsigned next = bytes[i + k];
            ok = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Also rejects values above U+10FFFF and surrogate code points; only the lead byte is
        // skipped, so the bytes after it are tried again as leads.
        if (!ok || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            ++i;
            continue;
        }
        out.push_back(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
}

// Code points of UTF-16 text; an unpaired surrogate is dropped.
void DecodeUtf16(std::u16string_view text, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char32_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF)
            out.push_back(unit);
        else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        {
            out.push_back(0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00));
            ++i;
        }
    }
}

// fontconfig keeps its configuration for the process's life, in a form leak checkers cannot follow;
// it is handed back at exit, once nothing can match any more.
void ReleaseFontCatalogue()
{
    FcFini();
}

std::uint8_t CombineCoverage(unsigned have, unsigned add)
{
    // Combines coverage as 1-(1-a)(1-b) on a 0..255 scale with rounding: 128 over 128 gives 128 +
    // 128 - 64 = 192, and the result never exceeds 255.
    return static_cast<std::uint8_t>(have + add - (have * add + 127) / 255);
}

} // namespace

int PointsToPixels(int points)
{
    // Adding half of 72 before dividing rounds half away from zero at 96 dpi: 10 pt gives 996 / 72
    // = 13 and 11 pt gives 15. Negative sizes keep their sign, because EmPixelsFor reads them as
    // cell heights.
    const long long scaled = static_cast<long long>(points) * 96;
    const long long rounded = scaled >= 0 ? (scaled + 36) / 72 : (scaled - 36) / 72;
    return static_cast<int>(std::clamp<long long>(rounded, -kMaxEmPixels, kMaxEmPixels));
}

std::optional<FontFileMatch> FindFontFile(const std::string& family, bool bold, bool italic)
{
    // Matching costs a fraction of a millisecond once fontconfig is loaded; fonts are made again and
    // again for the same few families, so answers are kept for the process's life.
    static std::mutex cacheLock;
    // Only successful matches are stored, so a family that is not found is matched again on every
    // request. The lock is not held while matching; two threads may match the same key, and
    // emplace keeps the first answer.
    static std::map<std::tuple<std::string, bool, bool>, FontFileMatch> cache;
    const auto key = std::make_tuple(family, bold, italic);
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
    }

    // Registered once, on the first cache miss, through the function-local static.
    static const bool releasedAtExit = std::atexit(ReleaseFontCatalogue) == 0;
    (void)releasedAtExit;
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Asks for scalable fonts only, since OpenFile refuses faces that are not.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    std::optional<FontFileMatch> answer;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern))
    {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match)
        {
            FcChar8* file = nullptr;
            int index = 0;
            // The path is copied into the answer before the match is destroyed, because the string
            // belongs to the match.
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file && *file)
            {
                // A match without an index means the file's first face.
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
                    index = 0;
                answer = FontFileMatch{reinterpret_cast<const char*>(file), index};
            }
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    if (answer)
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        cache.emplace(key, *answer);
    }
    return answer;
}

// Per-face FreeType state, glyph cache and scratch buffers, owned jointly by a TextFace and all
// its clones.
struct TextFace::Shared
{
    // The cache entry for one code point: glyph index (0 when the font lacks the character),
    // rounded advance, and a bitmap rendered on first use.
    struct Entry
    {
        FT_UInt index = 0;
        int advance = 0;
        bool rasterized = false;
        GlyphBitmap bitmap;
    };

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The font file's bytes, read through the platform's opener (FreeType's own would wait for ever at a named
    // pipe), which the face reads from until it is done.
    MappedFile file;
    TextMetrics metrics;
    TextFaceInfo info;
    FT_Pos emboldenStrength = 0; // 26.6 pixels added to the glyph width by synthesized bold
    // Whole pixels added to every advance while synthesizing bold.
    int boldExtraAdvance = 0;
    std::unordered_map<char32_t, Entry> cache;
    // Counts every rasterisation, failed ones included, and is kept across cache clears.
    std::size_t rasterizedCount = 0;
    std::vector<char32_t> codes;     // decoding scratch
    std::vector<PlacedGlyph> placed; // layout scratch for RenderCoverage

    Shared() = default;
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    // The face is released before the mapping it reads from, and both before the library that owns
    // the face.
    ~Shared()
    {
        if (face)
            FT_Done_Face(face);
        UnmapFile(file);
        if (library)
            FT_Done_FreeType(library);
    }

    // Drops the cache between calls only, so pointers handed out within one call stay valid.
    void TrimCache()
    {
        // Empties the whole cache once it passes the limit, so 4097 entries become none.
        if (cache.size() > kGlyphCacheLimit)
            cache.clear();
    }

    Entry& Lookup(char32_t ch)
    {
        const auto found = cache.find(ch);
        if (found != cache.end())
            return found->second;
        Entry entry;
        // A character the font lacks gets index 0 and is measured and drawn as the font's missing
        // glyph.
        entry.index = FT_Get_Char_Index(face, ch);
        FT_Fixed advance = 0; // 16.16 pixels
        if (FT_Get_Advance(face, entry.index, kLoadFlags, &advance) == 0)
            entry.advance = static_cast<int>((advance + 0x8000) >> 16) + boldExtraAdvance;
        // References into an unordered_map survive later insertions, so the previous pointer in
        // Measure and Layout stays valid across Lookup.
        return cache.emplace(ch, std::move(entry)).first->second;
    }

    int Kerning(const Entry& previous, const Entry& current) const
    {
        if (!FT_HAS_KERNING(face) || previous.index == 0 || current.index == 0)
            return 0;
        // Unfitted: the fitted mode also damps kerning below 25 pixels, which no other renderer does.
        FT_Vector delta{0, 0};
        if (FT_Get_Kerning(face, previous.index, current.index, FT_KERNING_UNFITTED, &delta) != 0)
            return 0;
        // Converts 26.6 to whole pixels, rounding halves upward: 96 (1.5 px) becomes 2.
        return static_cast<int>((delta.x + 32) >> 6);
    }

    const GlyphBitmap& Bitmap(Entry& entry)
    {
        if (entry.rasterized)
            return entry.bitmap;
        // Marked before loading, so a glyph that fails is not tried again; its empty bitmap is
        // returned instead.
        entry.rasterized = true;
        ++rasterizedCount;
        if (FT_Load_Glyph(face, entry.index, kLoadFlags) != 0)
            return entry.bitmap;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
            return entry.bitmap;
        if (emboldenStrength > 0)
            FT_Outline_EmboldenXY(&slot->outline, emboldenStrength, 0);
        if (info.syntheticItalic)
        {
            FT_Matrix shear{0x10000, kObliqueShear, 0, 0x10000};
            // Maps x to x + 0.2126 y, so points above the baseline lean right.
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return entry.bitmap;
        const FT_Bitmap& source = slot->bitmap;
        GlyphBitmap& bitmap = entry.bitmap;
        bitmap.left = slot->bitmap_left;
        bitmap.top = slot->bitmap_top;
        bitmap.width = static_cast<int>(source.width);
        bitmap.height = static_cast<int>(source.rows);
        bitmap.coverage.assign(static_cast<std::size_t>(bitmap.width) * bitmap.height, 0);
        const bool mono = source.pixel_mode == FT_PIXEL_MODE_MONO;
        if (!mono && source.pixel_mode != FT_PIXEL_MODE_GRAY)
        {
            bitmap.width = bitmap.height = 0;
            bitmap.coverage.clear();
            return bitmap;
        }
        // Grey bitmaps are rescaled from their level count to 0..255; mono bitmaps pack 8 pixels
        // per byte, most significant bit first. Rows are stepped by pitch, not by width.
        const unsigned maxGray = source.num_grays > 1 ? source.num_grays - 1u : 255u;
        for (int row = 0; row < bitmap.height; ++row)
        {
            const unsigned char* from = source.buffer + static_cast<std::ptrdiff_t>(row) * source.pitch;
            std::uint8_t* to = bitmap.coverage.data() + static_cast<std::size_t>(row) * bitmap.width;
            for (int col = 0; col < bitmap.width; ++col)
            {
                if (mono)
                    to[col] = (from[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                else
                    to[col] = static_cast<std::uint8_t>(maxGray == 255 ? from[col] : from[col] * 255u / maxGray);
            }
        }
        return bitmap;
    }

    int Measure(const std::vector<char32_t>& text)
    {
        // Trimming happens only before the loop, so entries referenced within this call are not
        // freed.
        TrimCache();
        int width = 0;
        const Entry* previous = nullptr;
        for (char32_t ch : text)
        {
            const Entry& entry = Lookup(ch);
            if (previous)
                width += Kerning(*previous, entry);
            width += entry.advance;
            previous = &entry;
        }
        return width;
    }

    int Layout(const std::vector<char32_t>& text, std::vector<PlacedGlyph>& out)
    {
        TrimCache();
        out.clear();
        out.reserve(text.size());
        int pen = 0;
        Entry* previous = nullptr;
        for (char32_t ch : text)
        {
            Entry& entry = Lookup(ch);
            if (previous)
                pen += Kerning(*previous, entry);
            // Bitmap pointers stay valid until the next call that trims the cache.
            out.push_back(PlacedGlyph{&Bitmap(entry), pen});
            pen += entry.advance;
            previous = &entry;
        }
        return pen;
    }

    void Render(const std::vector<char32_t>& text, int penX, int baselineY, const CoverageBuffer& target)
    {
        if (!target.pixels || target.width <= 0 || target.height <= 0)
            return;
        // width is the pen position after the last glyph, kerning included, and gives the
        // underline's extent.
        const int width = Layout(text, placed);
        for (const PlacedGlyph& item : placed)
        {
            const GlyphBitmap& glyph = *item.glyph;
            // left and top are offsets from the pen and the baseline; top counts upward, so it is
            // subtracted.
            const int x0 = penX + item.penX + glyph.left;
            const int y0 = baselineY - glyph.top;
            // Clips the glyph to the target: x0 = -3 with glyph width 10 and target width 100
            // draws columns 3 to 9.
            const int colFrom = std::max(0, -x0);
            const int colTo = std::min(glyph.width, target.width - x0);
            const int rowFrom = std::max(0, -y0);
            const int rowTo = std::min(glyph.height, target.height - y0);
            for (int row = rowFrom; row < rowTo; ++row)
            {
                const std::uint8_t* from = glyph.coverage.data() + static_cast<std::size_t>(row) * glyph.width;
                std::uint8_t* to = target.pixels + static_cast<std::ptrdiff_t>(y0 + row) * target.pitch + x0;
                for (int col = colFrom; col < colTo; ++col)
                    if (from[col])
                        to[col] = CombineCoverage(to[col], from[col]);
            }
        }
        if (!info.underline)
            return;
        // underlineTop counts rows below the baseline; the rows from there over the thickness are
        // set fully opaque across the whole text width.
        const int rowFrom = std::max(0, baselineY + metrics.underlineTop);
        const int rowTo = std::min(target.height, baselineY + metrics.underlineTop + metrics.underlineThickness);
        const int colFrom = std::max(0, penX);
        const int colTo = std::min(target.width, penX + width);
        for (int row = rowFrom; row < rowTo; ++row)
            for (int col = colFrom; col < colTo; ++col)
                target.pixels[static_cast<std::ptrdiff_t>(row) * target.pitch + col] = 255;
    }
};

namespace
{

// Em size for a request: points at 96 dpi, or a cell height shared out over the face's ascent and descent.
int EmPixelsFor(int pointSize, long cellUnits, int unitsPerEm)
{
    // Point size 0 gives the default em of 12 pixels.
    if (pointSize == 0)
        return kDefaultEmPixels;
    const int pixels = PointsToPixels(pointSize);
    if (pixels > 0)
        return pixels;
    // A negative size is a cell height: -12 pt gives -16 px, and with ascent plus descent of 2400
    // units on a 2048-unit em, the em is 16 * 2048 / 2400 = 13.65, which becomes 14. Without cell
    // units, the 16 px is used as the em itself.
    if (cellUnits <= 0)
        return -pixels;
    const int em = RoundScaled(unitsPerEm, -pixels, static_cast<int>(cellUnits));
    return std::clamp(em, 1, kMaxEmPixels);
}

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

TextFace::TextFace(std::shared_ptr<Shared> shared) : mShared(std::move(shared)) {}

TextFace::~TextFace() = default;

std::unique_ptr<TextFace> TextFace::Open(const TextFaceRequest& request, std::string* error)
{
    const std::optional<FontFileMatch> match = FindFontFile(request.family, request.bold, request.italic);
    if (!match)
    {
        SetError(error, "no font is installed that matches \"" + request.family + "\"");
        return nullptr;
    }
    return OpenFile(match->path, request, match->faceIndex, error);
}

std::unique_ptr<TextFace> TextFace::OpenFile(const std::string& path, const TextFaceRequest& request, int faceIndex,
                                             std::string* error)
{
    auto shared = std::make_shared<Shared>();
    if (FT_Init_FreeType(&shared->library) != 0)
    {
        // Set back to null so ~Shared does not call FT_Done_FreeType on it.
        shared->library = nullptr;
        SetError(error, "the text renderer could not start");
        return nullptr;
    }
    // Set on this face's own library before the face is created, so every glyph load uses the
    // classic interpreter.
    FT_Property_Set(shared->library, "truetype", "interpreter-version", &kTrueTypeInterpreter);
    shared->file = MapFile(path);
    if (shared->file.data == nullptr ||
        FT_New_Memory_Face(shared->library, shared->file.data, static_cast<FT_Long>(shared->file.size), faceIndex,
                           &shared->face) != 0)
    {
        // On this and the later early returns, dropping shared frees whatever was already created.
        shared->face = nullptr;
        SetError(error, "cannot open font file \"" + path + "\"");
        return nullptr;
    }
    FT_Face face = shared->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0)
    {
        SetError(error, "\"" + path + "\" is not a scalable font");
        return nullptr;
    }
    if (!face->charmap)
        FT_Select_Charmap(face, FT_ENCODING_UNICODE);

    // Windows measures lines by the face's Windows ascent and descent; hhea stands in where a face has none.
    const int unitsPerEm = face->units_per_EM;
    long ascentUnits = face->ascender;
    long descentUnits = -face->descender;
    long averageUnits = 0;
    int weightClass = 0;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->version != 0xFFFF)
    {
        // The Windows values are used only when they sum above zero; otherwise the hhea ascent and
        // descent stay.
        if (os2->usWinAscent + os2->usWinDescent > 0)
        {
            ascentUnits = os2->usWinAscent;
            descentUnits = os2->usWinDescent;
        }
        averageUnits = os2->xAvgCharWidth;
        weightClass = os2->usWeightClass;
    }
    const int em = EmPixelsFor(request.pointSize, ascentUnits + descentUnits, unitsPerEm);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0)
    {
        SetError(error, "\"" + path + "\" cannot be set to its size");
        return nullptr;
    }

    TextFaceInfo& info = shared->info;
    info.path = path;
    info.faceIndex = faceIndex;
    info.familyName = face->family_name ? face->family_name : "";
    info.styleName = face->style_name ? face->style_name : "";
    // A weight class of 600 or more counts as bold even without the style flag, so no synthetic
    // bold is added.
    const bool fileBold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 || weightClass >= 600;
    const bool fileItalic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info.syntheticBold = request.bold && !fileBold;
    info.syntheticItalic = request.italic && !fileItalic;
    info.underline = request.underline;
    if (info.syntheticBold)
    {
        // Strength is em/24 pixels in 26.6: an em of 24 gives 64 (1 px) and an extra advance of 1;
        // an em of 12 gives 32, which still rounds to an extra 1.
        shared->emboldenStrength = static_cast<FT_Pos>(em) * 64 / 24;
        shared->boldExtraAdvance = std::max(1, static_cast<int>((shared->emboldenStrength + 32) >> 6));
    }

    TextMetrics& metrics = shared->metrics;
    metrics.emPixels = em;
    // Example: Windows ascent 1854 and descent 434 on 2048 units at em 16 give 14 + 3 = 17, with 1
    // pixel of internal leading.
    metrics.ascent = RoundScaled(ascentUnits, em, unitsPerEm);
    metrics.descent = RoundScaled(descentUnits, em, unitsPerEm);
    metrics.height = metrics.ascent + metrics.descent;
    metrics.internalLeading = metrics.height - em;
    // Without xAvgCharWidth, the advance of 'x' is used, which also puts 'x' in the cache.
    metrics.averageWidth = averageUnits > 0 ? RoundScaled(averageUnits, em, unitsPerEm) : shared->Lookup(U'x').advance;
    metrics.underlineThickness = std::max(1, RoundScaled(face->underline_thickness, em, unitsPerEm));
    const int underlineCentre = RoundScaled(-face->underline_position, em, unitsPerEm);
    // underline_position is negative below the baseline, so negating it gives the distance down to
    // the line's centre; the top row is the centre minus half the thickness, at least 1 row below
    // the baseline.
    metrics.underlineTop = std::max(1, underlineCentre - metrics.underlineThickness / 2);
    return std::unique_ptr<TextFace>(new TextFace(std::move(shared)));
}

std::unique_ptr<TextFace> TextFace::Clone() const
{
    // The clone shares metrics, cache and scratch with this face; no new FreeType state is made.
    return std::unique_ptr<TextFace>(new TextFace(mShared));
}

const TextMetrics& TextFace::GetMetrics() const
{
    return mShared->metrics;
}

const TextFaceInfo& TextFace::GetInfo() const
{
    return mShared->info;
}

// Adds the kerning of previous then ch to ch's advance, so summing Advance over a string, with 0
// before the first character, equals TextWidth.
int TextFace::Advance(char32_t ch, char32_t previous)
{
    mShared->TrimCache();
    Shared::Entry& entry = mShared->Lookup(ch);
    if (previous == 0)
        return entry.advance;
    const Shared::Entry& before = mShared->Lookup(previous);
    return entry.advance + mShared->Kerning(before, entry);
}

int TextFace::TextWidth(std::u16string_view text)
{
    // Decodes into the scratch buffer shared with clones, which every text call overwrites.
    DecodeUtf16(text, mShared->codes);
    return mShared->Measure(mShared->codes);
}

int TextFace::TextWidth(std::string_view utf8)
{
    DecodeUtf8(utf8, mShared->codes);
    return mShared->Measure(mShared->codes);
}

// The reference stays valid until a later call trims the cache.
const GlyphBitmap& TextFace::Glyph(char32_t ch)
{
    mShared->TrimCache();
    return mShared->Bitmap(mShared->Lookup(ch));
}

int TextFace::Layout(std::u16string_view text, std::vector<PlacedGlyph>& out)
{
    DecodeUtf16(text, mShared->codes);
    return mShared->Layout(mShared->codes, out);
}

int TextFace::Layout(std::string_view utf8, std::vector<PlacedGlyph>& out)
{
    DecodeUtf8(utf8, mShared->codes);
    return mShared->Layout(mShared->codes, out);
}

void TextFace::RenderCoverage(std::u16string_view text, int penX, int baselineY, const CoverageBuffer& target)
{
    DecodeUtf16(text, mShared->codes);
    mShared->Render(mShared->codes, penX, baselineY, target);
}

void TextFace::RenderCoverage(std::string_view utf8, int penX, int baselineY, const CoverageBuffer& target)
{
    DecodeUtf8(utf8, mShared->codes);
    mShared->Render(mShared->codes, penX, baselineY, target);
}

std::size_t TextFace::GetRasterizedGlyphCount() const
{
    // Counts rasterisations since the face was opened, shared with clones.
    return mShared->rasterizedCount;
}

} // namespace Platform
