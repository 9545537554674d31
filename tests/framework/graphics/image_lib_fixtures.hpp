#pragma once
// Image files made in memory for the image loader tests: PNG and JPEG through libpng and libjpeg
// themselves (so the loader is checked against the reference encoders), GIF through a small LZW encoder
// of its own that can also make the unusual streams (deferred clear, bad codes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ImageFixtures
{

struct Rgb
{
    std::uint8_t r, g, b;
};

struct PngSpec
{
    int width = 1;
    int height = 1;
    int colourType = 6; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;
    // Samples row by row, channels in file order, one value per sample (up to 16 bits); palette indices
    // for colour type 3.
    std::vector<std::uint16_t> samples;
    std::vector<Rgb> palette;
    std::vector<std::uint8_t> paletteAlpha; // tRNS for palette files
    int transparentGrey = -1;               // tRNS for grey files
    // >= 0: only this many rows (samples needed for them alone), flushed into the data, and the file
    // stops there, without its end. Makes a short file that claims any size.
    int rowsWritten = -1;
};
[[nodiscard]] std::string MakePng(const PngSpec& spec);

struct JpegSpec
{
    int width = 1;
    int height = 1;
    int components = 3; // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    std::vector<std::uint8_t> samples; // interleaved, row by row
    bool fullChroma = false;           // colour sampled 1 x 1 (4:4:4) rather than the default 4:2:0
};
[[nodiscard]] std::string MakeJpeg(const JpegSpec& spec);
// Offset of the first marker segment from first to last (0xC0 to 0xC2: the frame header; 0xDA: the
// first scan) in a file made by MakeJpeg; npos when there is none.
[[nodiscard]] std::size_t FindJpegMarker(const std::string& jpeg, unsigned first, unsigned last);
// Rewrites the size in the frame header (baseline or progressive): the data then covers only part of
// the picture the file claims.
[[nodiscard]] std::string WithJpegSize(std::string jpeg, int width, int height);

struct GifFrame
{
    int width = 1;
    int height = 1;
    std::vector<std::uint8_t> indices; // row by row, top to bottom, whatever the interlacing
    std::vector<Rgb> localTable;       // empty: none; size must be a power of two from 2 to 256
    bool interlaced = false;
    int transparentIndex = -1;    // >= 0 writes a graphic control extension before the image
    bool transparencyFlag = true; // bit 0 of that extension's flags
    int minCodeSize = 0;          // 0: derived from the table size
    bool deferClear = false;      // when the code table is full, go on without a clear code
};

struct GifSpec
{
    std::string signature = "GIF89a";
    int screenWidth = 0; // 0: the first frame's size
    int screenHeight = 0;
    std::vector<Rgb> globalTable; // empty: none
    std::string beforeFirstFrame; // raw bytes between the header and the first frame
    std::vector<GifFrame> frames;
    bool trailer = true;
};
[[nodiscard]] std::string MakeGif(const GifSpec& spec);

// The LZW data of one image (minimum code size byte, sub-blocks, terminator).
[[nodiscard]] std::string GifImageData(const std::vector<std::uint8_t>& indices, int minCodeSize, bool deferClear);

} // namespace ImageFixtures
