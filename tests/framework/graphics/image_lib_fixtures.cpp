/*
 * Builds image files as byte strings for the loader tests. PNG goes through libpng, which writes
 * into a std::string by callback, and JPEG through libjpeg's memory destination. GIF is assembled
 * byte by byte. MakeGif writes the header, the colour tables, an optional graphic control
 * extension and each frame's descriptor, and reorders interlaced rows into file order. It then
 * hands the indices to GifImageData, whose LZW encoder passes variable-width codes to BitWriter to
 * be packed into length-prefixed sub-blocks. FindJpegMarker walks marker segments so that
 * WithJpegSize can rewrite the size fields of a file MakeJpeg produced.
 */
#include "tests/framework/graphics/image_lib_fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace ImageFixtures
{

namespace
{

// Write callback for libpng: MakePng registers the output string as the io pointer, so every block
// libpng emits is appended to that string in the order it is written.
void AppendToString(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), length);
}

// The flush callback has nothing to do because the bytes are already in the string;
// png_write_flush on the truncated path of MakePng calls it.
void NoFlush(png_structp) {}

// Samples per pixel for a PNG colour type: grey and palette index 1, grey with alpha 2, RGB 3, and
// every other value, RGBA (6) included, 4. MakePng multiplies this by the width to get samples per
// row.
int ChannelsOf(int colourType)
{
    switch (colourType)
    {
    case 0:
        return 1;
    case 2:
        return 3;
    case 3:
        return 1;
    case 4:
        return 2;
    default:
        return 4;
    }
}

// Writes a 16-bit value low byte first, the byte order GIF uses for its sizes: 300 becomes 0x2C
// then 0x01. Bits above 16 are dropped.
void Put16(std::string& out, unsigned v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// Packs codes of growing width least significant bit first into 255-byte sub-blocks.
class BitWriter
{
public:
    // Places the code just above the bits still pending and emits every complete byte, low bits
    // first. Two 3-bit codes, 4 then 5, give mBits = 4 | 5 << 3 = 44 with 6 bits pending and no
    // byte yet; a third code pushes the count past 8 and flushes one byte. Fewer than 8 bits stay
    // pending after each call, so codes up to 12 bits wide fit in the 32-bit accumulator. The code
    // is expected to fit in width bits, or its high bits overlap the codes after it.
    void Put(int code, int width)
    {
        mBits |= static_cast<std::uint32_t>(code) << mCount;
        mCount += width;
        while (mCount >= 8)
        {
            mBytes.push_back(static_cast<char>(mBits & 0xFF));
            mBits >>= 8;
            mCount -= 8;
        }
    }
    // Pads the last partial byte with zero bits, then cuts the bytes into sub-blocks, each
    // preceded by its length, and closes with a zero-length block. 600 bytes become blocks of 255,
    // 255 and 90 bytes plus the terminator; with no bytes at all, only the terminator is written.
    std::string Finish()
    {
        if (mCount > 0)
            mBytes.push_back(static_cast<char>(mBits & 0xFF));
        std::string out;
        for (std::size_t at = 0; at < mBytes.size(); at += 255)
        {
            const std::size_t n = std::min<std::size_t>(255, mBytes.size() - at);
            out.push_back(static_cast<char>(n));
            out.append(mBytes, at, n);
        }
        out.push_back('\0');
        return out;
    }

private:
    // Bits not yet forming a whole byte, aligned at bit 0; mCount says how many there are, always
    // fewer than 8 between calls.
    std::uint32_t mBits = 0;
    int mCount = 0;
    // Packed bytes waiting for Finish to cut them into sub-blocks.
    std::string mBytes;
};

// Smallest n of at least 1 with 2^n >= entries: 1 or 2 entries give 1, 8 give 3 and 12 give 4. The
// GIF flags store n - 1 as the table size field, which declares 2^n entries.
int TableBits(std::size_t entries)
{
    int bits = 1;
    while ((std::size_t{1} << bits) < entries)
        ++bits;
    return bits;
}

} // namespace

// Packs spec.samples into rows at the declared depth and has libpng encode them. Without
// rowsWritten the image is written whole, with its end chunk. With rowsWritten >= 0, only that
// many rows go out, flushed into the data stream, and the file has no end. spec.samples must hold
// width × channels values for every row written; at() throws if it holds fewer.
std::string MakePng(const PngSpec& spec)
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Output goes to out through AppendToString rather than to a FILE, so the whole file ends up
    // in the returned string.
    png_set_write_fn(png, &out, &AppendToString, &NoFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb& c : spec.palette)
        palette.push_back(png_color{c.r, c.g, c.b});
    // PLTE is written only when colours are given; a colour type 3 file needs one.
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // Palette alpha goes out as tRNS, one value for each leading palette index; indices past its
    // end stay opaque.
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    // A grey value of 0 or more becomes the grey tRNS key; the default -1 writes none.
    if (spec.transparentGrey >= 0)
    {
        png_color_16 grey{};
        grey.gray = static_cast<png_uint_16>(spec.transparentGrey);
        png_set_tRNS(png, info, nullptr, 0, &grey);
    }
    // Samples per row: width 7 RGB gives 21.
    const int perRow = spec.width * ChannelsOf(spec.colourType);
    // Rounds the bit count up to whole bytes: width 7 grey at depth 2 is 14 bits, so 2 bytes; 21
    // RGB samples at 16 bits are 336 bits, so 42 bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(perRow) * static_cast<std::size_t>(spec.bitDepth) + 7) / 8;
    // A negative rowsWritten means a complete image of spec.height rows. Otherwise the header
    // still claims spec.height while fewer rows are packed.
    const int rowCount = spec.rowsWritten >= 0 ? spec.rowsWritten : spec.height;
    // Rows start zeroed because depths below 8 OR their samples into place.
    std::vector<std::vector<png_byte>> rows(static_cast<std::size_t>(rowCount), std::vector<png_byte>(rowBytes));
    for (int y = 0; y < rowCount; ++y)
    {
        auto& row = rows[static_cast<std::size_t>(y)];
        for (int i = 0; i < perRow; ++i)
        {
            // Samples are read from the flat vector row by row; at() throws instead of reading
            // past a short vector.
            const unsigned v = spec.samples.at(static_cast<std::size_t>(y * perRow + i));
            // 16-bit samples go out high byte first, as PNG stores them.
            if (spec.bitDepth == 16)
            {
                row[static_cast<std::size_t>(i) * 2] = static_cast<png_byte>(v >> 8);
                row[static_cast<std::size_t>(i) * 2 + 1] = static_cast<png_byte>(v);
            }
            else if (spec.bitDepth == 8)
                row[static_cast<std::size_t>(i)] = static_cast<png_byte>(v);
            else
            {
                // Depths below 8 put the first sample in the highest bits. At depth 2, sample 5
                // starts at bit 10, so it lands in byte 1 shifted left by 8 - 2 - 2 = 4.
                const int bit = i * spec.bitDepth;
                row[static_cast<std::size_t>(bit / 8)] |= static_cast<png_byte>(v << (8 - spec.bitDepth - bit % 8));
            }
        }
    }
    // libpng takes an array of row pointers; these point into rows, which must outlive the writes
    // below.
    std::vector<png_bytep> pointers;
    for (auto& row : rows)
        pointers.push_back(row.data());
    if (spec.rowsWritten >= 0)
        png_set_compression_buffer_size(png, 8); // the rows leave as data chunks at once
    // Writes the signature and the header chunks, including PLTE and tRNS when set, before any
    // row.
    png_write_info(png, info);
    // Truncated path: the rows go out one by one and png_write_flush pushes the compressed bytes
    // out as a data chunk. The struct is then destroyed without png_write_end, so the file has no
    // end chunk and fewer rows than its header claims.
    if (spec.rowsWritten >= 0)
    {
        for (png_bytep row : pointers)
            png_write_row(png, row);
        png_write_flush(png);
        png_destroy_write_struct(&png, &info);
        return out;
    }
    // png_write_image runs the interlace passes itself when the header asks for Adam7, so the rows
    // here stay in plain top-to-bottom order.
    png_write_image(png, pointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Compresses spec with libjpeg at quality 95 into a buffer that libjpeg allocates, copies it into
// a string and frees the buffer. spec.samples must hold width × height × components interleaved
// bytes.
std::string MakeJpeg(const JpegSpec& spec)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows buffer and updates size as it writes; both are read only after
    // jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(spec.width);
    cinfo.image_height = static_cast<JDIMENSION>(spec.height);
    cinfo.input_components = spec.components;
    // The component count picks the input colour space: 1 is grey, 3 is RGB and any other count is
    // CMYK.
    cinfo.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 3 ? JCS_RGB : JCS_CMYK;
    // jpeg_set_defaults reads in_color_space, so it has to come after the line above. The quality,
    // sampling and progression changes have to come after it, or the defaults would overwrite
    // them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // The defaults give the first component (luma) 2 × 2 sampling and chroma 1 × 1; setting luma
    // to 1 × 1 gives every component the same resolution.
    if (spec.fullChroma)
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
    if (spec.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    // A mutable copy, since JSAMPROW points to non-const samples.
    std::vector<std::uint8_t> samples = spec.samples;
    const std::size_t stride = static_cast<std::size_t>(spec.width * spec.components);
    // libjpeg advances next_scanline after each row it accepts, and this loop passes one row per
    // call.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = samples.data() + stride * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string out(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return out;
}

// Walks marker segments from offset 2, just after the two-byte start of image. Each segment is FF,
// a marker byte and a big-endian length that counts itself but not the marker, so the next segment
// starts 2 + length further on. Returns the offset of the FF of the first marker from first to
// last inclusive. The walk stops with npos at a byte that is not FF or when fewer than 4 bytes
// remain. Coded data follows a scan header with no such length, so only markers up to the first
// scan are reliably reached.
std::size_t FindJpegMarker(const std::string& jpeg, unsigned first, unsigned last)
{
    std::size_t at = 2; // after the start of image
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF)
    {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= first && marker <= last)
            return at;
        at += 2 + (static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                   static_cast<unsigned char>(jpeg[at + 3]));
    }
    return std::string::npos;
}

// Patches a copy of the file. The frame header (0xC0 baseline, 0xC1 extended, 0xC2 progressive)
// holds height and width as 16-bit big-endian values, so only their low 16 bits count. A file with
// no such header, or one cut inside it, comes back unchanged.
std::string WithJpegSize(std::string jpeg, int width, int height)
{
    // Frame header: marker (2), length (2), precision (1), height (2), width (2), big-endian.
    const std::size_t at = FindJpegMarker(jpeg, 0xC0, 0xC2);
    if (at == std::string::npos || at + 9 > jpeg.size())
        return jpeg;
    // 16384 (0x4000) is written as 0x40 then 0x00.
    jpeg[at + 5] = static_cast<char>(height >> 8);
    jpeg[at + 6] = static_cast<char>(height & 0xFF);
    jpeg[at + 7] = static_cast<char>(width >> 8);
    jpeg[at + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// LZW-encodes indices as GIF image data: the code size byte, then the codes in sub-blocks through
// BitWriter. The clear code is 2^minCodeSize and the end code is one more; codes start one bit
// wider than minCodeSize. Every index must be below 2^minCodeSize.
std::string GifImageData(const std::vector<std::uint8_t>& indices, int minCodeSize, bool deferClear)
{
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int width = minCodeSize + 1;
    // The first code free for a new string: with minCodeSize 3, clear is 8, end is 9 and next is
    // 10.
    int next = clear + 2;
    // Maps the code of a known string plus one more index to the code of the longer string; single
    // indices are their own codes and are never stored.
    std::map<std::pair<int, int>, int> table;
    BitWriter bits;
    // The stream opens with a clear code.
    bits.Put(clear, width);
    std::string out(1, static_cast<char>(minCodeSize));
    // Empty input still gives a complete stream: clear, end and terminator.
    if (indices.empty())
    {
        bits.Put(end, width);
        return out + bits.Finish();
    }
    // Greedy matching: current is the code of the longest string seen so far that the table knows.
    int current = indices[0];
    for (std::size_t i = 1; i < indices.size(); ++i)
    {
        const int k = indices[i];
        const auto found = table.find({current, k});
        // The extension is known, so the current string keeps growing without emitting anything.
        if (found != table.end())
        {
            current = found->second;
            continue;
        }
        // The extension is unknown, so the current string's code goes out at the present width and
        // the longer string gets the next code.
        bits.Put(current, width);
        if (next < 4096)
        {
            table[{current, k}] = next++;
            // Widens once the next code no longer fits. With minCodeSize 2 (width 3, next 6),
            // adding code 8 makes next 9, which is over 8, so the width becomes 4. The width never
            // exceeds 12.
            if (next > (1 << width) && width < 12)
                ++width;
        }
        // Once all 4096 codes are used and the clear is not deferred, a clear code at width 12
        // empties the table and restarts the width. With deferClear the table stays full, no
        // entries are added and the codes stay 12 bits wide.
        if (next == 4096 && !deferClear)
        {
            bits.Put(clear, width);
            table.clear();
            next = clear + 2;
            width = minCodeSize + 1;
        }
        current = k;
    }
    // Flushes the last pending string, then the end code, both at the final width.
    bits.Put(current, width);
    bits.Put(end, width);
    return out + bits.Finish();
}

// Assembles a GIF: the signature as given and unchecked, the logical screen, an optional global
// table and spec.beforeFirstFrame. Each frame follows with its optional graphic control extension,
// descriptor, local table and LZW data, and the trailer comes last when asked for. Each table's
// size is declared as the next power of two of its entry count, but only the given entries are
// written.
std::string MakeGif(const GifSpec& spec)
{
    std::string out = spec.signature;
    const GifFrame* first = spec.frames.empty() ? nullptr : &spec.frames[0];
    // The screen size is the explicit value, else the first frame's size, else 1 when there are no
    // frames.
    Put16(out, static_cast<unsigned>(spec.screenWidth ? spec.screenWidth : first ? first->width : 1));
    Put16(out, static_cast<unsigned>(spec.screenHeight ? spec.screenHeight : first ? first->height : 1));
    int flags = 0;
    // Bit 7 marks a global table and the low three bits hold its size field: 8 entries give
    // TableBits 3 and flags 0x82.
    if (!spec.globalTable.empty())
        flags = 0x80 | (TableBits(spec.globalTable.size()) - 1);
    out.push_back(static_cast<char>(flags));
    out.push_back('\0'); // background
    out.push_back('\0'); // aspect
    for (const Rgb& c : spec.globalTable)
        out += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
    // Raw bytes, written unchecked; tests put extensions or junk here.
    out += spec.beforeFirstFrame;
    for (const GifFrame& frame : spec.frames)
    {
        // Graphic control extension: introducer, label and block size 4, then the flags (bit 0
        // turns transparency on), a 16-bit delay of 10, the index and a zero terminator.
        if (frame.transparentIndex >= 0)
        {
            out += std::string("\x21\xF9\x04", 3);
            out.push_back(frame.transparencyFlag ? '\x01' : '\x00');
            Put16(out, 10);
            out.push_back(static_cast<char>(frame.transparentIndex));
            out.push_back('\0');
        }
        // Image descriptor: ',' then left and top 0, width, height and flags.
        out.push_back(',');
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, static_cast<unsigned>(frame.width));
        Put16(out, static_cast<unsigned>(frame.height));
        // Bit 6 marks interlacing; bit 7 marks a local table, with its size field in the low bits.
        int imageFlags = frame.interlaced ? 0x40 : 0;
        if (!frame.localTable.empty())
            imageFlags |= 0x80 | (TableBits(frame.localTable.size()) - 1);
        out.push_back(static_cast<char>(imageFlags));
        for (const Rgb& c : frame.localTable)
            out += std::string{static_cast<char>(c.r), static_cast<char>(c.g), static_cast<char>(c.b)};
        // Rows in file order.
        std::vector<std::uint8_t> ordered;
        // GIF interlacing stores every 8th row from 0, then every 8th from 4, every 4th from 2,
        // then the odd rows: height 5 gives rows 0, 4, 2, 1, 3. frame.indices must hold width ×
        // height entries.
        if (frame.interlaced)
        {
            const int starts[4] = {0, 4, 2, 1};
            const int steps[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = starts[pass]; y < frame.height; y += steps[pass])
                    ordered.insert(ordered.end(), frame.indices.begin() + y * frame.width,
                                   frame.indices.begin() + (y + 1) * frame.width);
        }
        else
            ordered = frame.indices;
        // The code size follows the table the frame uses: 8 entries give 3, 4 entries or no table
        // give 2 (the least GIF allows), 256 give 8. A non-zero frame.minCodeSize overrides it.
        std::size_t tableSize = frame.localTable.empty() ? spec.globalTable.size() : frame.localTable.size();
        int codeSize =
            frame.minCodeSize ? frame.minCodeSize : std::max(2, TableBits(std::max<std::size_t>(tableSize, 2)));
        out += GifImageData(ordered, codeSize, frame.deferClear);
    }
    // Without the trailer the file ends right after the last image's data.
    if (spec.trailer)
        out.push_back(';');
    return out;
}

} // namespace ImageFixtures
