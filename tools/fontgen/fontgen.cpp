// fontgen: makes an image font from a font file: a PNG glyph atlas and its descriptor with three layers,
// the plain face (order 2), a black outline one pixel wide (order 1) and a half-transparent shadow two
// pixels down and right (order 0).
//
//   fontgen FONT_FILE POINT_SIZE OUT_DESCRIPTOR [bold] [plain]
//
// "plain" leaves out the outline and the shadow: small dark text on a light ground (the level editor's
// table) stays sharp.
// The atlas is written next to the descriptor under the same name with ".png". Characters: printable ASCII
// and the Latin-1 letters and signs 160..255. Each glyph cell holds the glyph with room for the outline and
// shadow on every side; the atlas has two bands of cells: the face on top, its outline below.

#include "framework/graphics/image_lib.hpp"
#include "platform/charset.hpp"
#include "platform/text_renderer.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kPad = 3; // room for the outline (1) and the shadow (2) around each glyph

std::string Utf8(char32_t ch)
{
    std::string out;
    Platform::AppendUtf8(out, ch);
    return out;
}

// One character as a descriptor value: quote characters and the backslash need their own forms.
std::string Quoted(char32_t ch)
{
    if (ch == '\'')
        return "\"'\"";
    if (ch == '\\')
        return "'\\\\'";
    return "'" + Utf8(ch) + "'";
}

struct Cell
{
    char32_t ch = 0;
    int x = 0;       // left edge in the atlas
    int width = 0;   // cell width
    int originX = 0; // pen position inside the cell
    int advance = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: fontgen FONT_FILE POINT_SIZE OUT_DESCRIPTOR [bold] [plain]\n");
        return 2;
    }
    const std::string fontFile = argv[1];
    const int pointSize = std::atoi(argv[2]);
    const std::string descriptorPath = argv[3];
    bool bold = false;
    bool plain = false;
    for (int i = 4; i < argc; ++i)
    {
        bold |= std::string(argv[i]) == "bold";
        plain |= std::string(argv[i]) == "plain";
    }
    if (pointSize <= 0 || pointSize > 200)
    {
        std::fprintf(stderr, "fontgen: point size must be 1 to 200\n");
        return 2;
    }

    Platform::TextFaceRequest request;
    request.pointSize = pointSize;
    request.bold = bold;
    std::string error;
    auto face = Platform::TextFace::OpenFile(fontFile, request, 0, &error);
    if (!face)
    {
        std::fprintf(stderr, "fontgen: cannot open %s: %s\n", fontFile.c_str(), error.c_str());
        return 1;
    }
    const Platform::TextMetrics& metrics = face->GetMetrics();
    const int bandHeight = metrics.height + 2 * kPad;

    std::vector<Cell> cells;
    int atlasWidth = 0;
    for (char32_t ch = 32; ch < 256; ++ch)
    {
        if (ch >= 127 && ch < 160)
            continue;
        Cell cell;
        cell.ch = ch;
        cell.advance = face->Advance(ch);
        const Platform::GlyphBitmap& glyph = face->Glyph(ch);
        const int left = std::min(0, glyph.left) - kPad;
        const int right = std::max(cell.advance, glyph.left + glyph.width) + kPad;
        cell.x = atlasWidth;
        cell.width = right - left;
        cell.originX = -left;
        atlasWidth += cell.width;
        cells.push_back(cell);
    }

    // Coverage of the face band, then the outline band as its 3 x 3 dilation.
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(atlasWidth) * bandHeight, 0);
    const Platform::CoverageBuffer target{ink.data(), atlasWidth, bandHeight, atlasWidth};
    for (const Cell& cell : cells)
    {
        const std::u16string one(1, static_cast<char16_t>(cell.ch));
        face->RenderCoverage(std::u16string_view(one), cell.x + cell.originX, kPad + metrics.ascent, target);
    }
    auto atlas = ImageLib::Image::Create(atlasWidth, 2 * bandHeight);
    if (!atlas)
    {
        std::fprintf(stderr, "fontgen: atlas too large\n");
        return 1;
    }
    std::uint32_t* bits = atlas->GetBits();
    for (int y = 0; y < bandHeight; ++y)
    {
        for (int x = 0; x < atlasWidth; ++x)
        {
            const std::uint32_t face_ink = ink[static_cast<std::size_t>(y) * atlasWidth + x];
            bits[static_cast<std::size_t>(y) * atlasWidth + x] = face_ink << 24 | 0xFFFFFFu;
            std::uint32_t outline = 0;
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    if (sx >= 0 && sx < atlasWidth && sy >= 0 && sy < bandHeight)
                        outline = std::max<std::uint32_t>(outline, ink[static_cast<std::size_t>(sy) * atlasWidth + sx]);
                }
            }
            bits[static_cast<std::size_t>(y + bandHeight) * atlasWidth + x] = outline << 24 | 0xFFFFFFu;
        }
    }

    std::string imagePath = descriptorPath;
    const std::size_t dot = imagePath.rfind('.');
    const std::size_t slash = imagePath.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        imagePath.erase(dot);
    imagePath += ".png";
    if (!ImageLib::WritePNG(imagePath, *atlas))
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", imagePath.c_str());
        return 1;
    }
    const std::string imageName = slash == std::string::npos ? imagePath : imagePath.substr(slash + 1);

    std::ostringstream chars, faceRects, outlineRects, widths, offsets;
    for (const Cell& cell : cells)
    {
        chars << Quoted(cell.ch) << ' ';
        faceRects << '(' << cell.x << ' ' << 0 << ' ' << cell.width << ' ' << bandHeight << ") ";
        outlineRects << '(' << cell.x << ' ' << bandHeight << ' ' << cell.width << ' ' << bandHeight << ") ";
        widths << cell.advance << ' ';
        offsets << '(' << -cell.originX << ' ' << -kPad << ") ";
    }
    std::ofstream out(descriptorPath, std::ios::binary);
    out << "# Generated by fontgen from " << fontFile.substr(fontFile.find_last_of("/\\") + 1) << " at " << pointSize
        << " points" << (bold ? ", bold" : "") << (plain ? ", plain" : "") << ".\n"
        << "SetDefaultPointSize " << pointSize << ";\n"
        << "Define Chars (" << chars.str() << ");\n"
        << "CreateLayer Main;\n"
        << "LayerSetImage Main '" << imageName << "';\n"
        << "LayerSetPointSize Main " << pointSize << ";\n"
        << "LayerSetAscent Main " << metrics.ascent << ";\n"
        << "LayerSetHeight Main " << metrics.height << ";\n"
        << "LayerSetImageMap Main Chars (" << faceRects.str() << ");\n"
        << "LayerSetCharWidths Main Chars (" << widths.str() << ");\n"
        << "LayerSetCharOffsets Main Chars (" << offsets.str() << ");\n"
        << "LayerSetBaseOrder Main 2;\n";
    if (!plain)
        out << "# The outline: the dilated band under the face.\n"
            << "CreateLayerFrom Outline Main;\n"
            << "LayerSetImageMap Outline Chars (" << outlineRects.str() << ");\n"
            << "LayerSetColorMult Outline (0 0 0 1);\n"
            << "LayerSetBaseOrder Outline 1;\n"
            << "# The shadow: the face two pixels down and right, half transparent.\n"
            << "CreateLayerFrom Shadow Main;\n"
            << "LayerSetOffset Shadow (2 2);\n"
            << "LayerSetColorMult Shadow (0 0 0 0.5);\n"
            << "LayerSetBaseOrder Shadow 0;\n";
    out.close();
    if (!out)
    {
        std::fprintf(stderr, "fontgen: cannot write %s\n", descriptorPath.c_str());
        return 1;
    }
    return 0;
}
