// JPEG through libjpeg (version 62 interface). Input comes through a source manager over the pack-aware
// file wrappers; grey and colour files are read, anything with another component count (CMYK, YCCK) is
// refused. libjpeg's warnings (a file that ends early, stray bytes, an unknown JFIF version) are only
// logged: the library patches the data and the picture comes out at its full size, the blocks after a
// premature end flat grey. Only its errors refuse a file. libjpeg reports errors by a long jump; the
// functions holding setjmp keep only trivially destructible locals.

#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/image_lib_local.hpp"

#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>

namespace ImageLib
{

namespace
{

constexpr int kInputBufferSize = 4096;
constexpr int kWriteQuality = 80;
// Warnings logged per file; a badly damaged file can raise one per block.
constexpr long kLoggedWarnings = 3;
// libjpeg's own working memory while decoding. Progressive files hold every coefficient of the picture
// (2 bytes per sample): this admits the largest accepted picture with 4:2:0 colour (96 MB) and keeps
// it, with the picture itself, under 256 MB. A file that needs more is refused.
constexpr long kDecoderMemory = 100L << 20;

// libjpeg's error manager followed by the jump back into the loader or writer.
struct JPEGErrorRecord
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    const char* operation;
    const char* fileName;
};

[[noreturn]] void JPEGErrorExit(j_common_ptr cinfo)
{
    auto* record = reinterpret_cast<JPEGErrorRecord*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    // The library's text for running out of kDecoderMemory is about its temporary files.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        std::snprintf(message, sizeof message, "needs more than %ld MB to decode", kDecoderMemory >> 20);
    LogImageError("ImageLib::%s %s: %s", record->operation, record->fileName, message);
    std::longjmp(record->jump, 1);
}

// Messages go to the log rather than the standard error stream.
void JPEGOutputMessage(j_common_ptr cinfo)
{
    const auto* record = reinterpret_cast<const JPEGErrorRecord*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    LogImageWarning("ImageLib::%s %s: %s", record->operation, record->fileName, message);
}

// Warnings (level -1) are logged, the first few of each file; trace messages (0 and up) are not wanted.
void JPEGEmitMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    if (cinfo->err->num_warnings < kLoggedWarnings)
        (*cinfo->err->output_message)(cinfo);
    ++cinfo->err->num_warnings;
}

// The source record, allocated from the decompressor's permanent pool.
struct JPEGSourceRecord
{
    jpeg_source_mgr pub;
    PakFileHandle* file;
    JOCTET* buffer;
    bool startOfFile;
    bool hitEnd; // the data ran out and an end-of-image marker was put in its place
};

JPEGSourceRecord* SourceOf(j_decompress_ptr cinfo)
{
    return reinterpret_cast<JPEGSourceRecord*>(cinfo->src);
}

void JPEGInitSource(j_decompress_ptr cinfo)
{
    SourceOf(cinfo)->startOfFile = true;
}

boolean JPEGFillInputBuffer(j_decompress_ptr cinfo)
{
    JPEGSourceRecord* source = SourceOf(cinfo);
    std::size_t count = PakFRead(source->buffer, 1, kInputBufferSize, source->file);
    if (count == 0)
    {
        if (source->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        count = 2;
        source->hitEnd = true;
    }
    source->pub.next_input_byte = source->buffer;
    source->pub.bytes_in_buffer = count;
    source->startOfFile = false;
    return TRUE;
}

void JPEGSkipInputData(j_decompress_ptr cinfo, long count)
{
    JPEGSourceRecord* source = SourceOf(cinfo);
    if (count <= 0)
        return;
    while (count > static_cast<long>(source->pub.bytes_in_buffer))
    {
        count -= static_cast<long>(source->pub.bytes_in_buffer);
        JPEGFillInputBuffer(cinfo);
        // Past the end only the inserted end-of-image marker is left; skipping it would lose the end.
        if (source->hitEnd)
            return;
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JPEGTermSource(j_decompress_ptr) {}

void JPEGPackSource(j_decompress_ptr cinfo, PakFileHandle* file)
{
    if (!cinfo->src)
    {
        auto* source = static_cast<JPEGSourceRecord*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JPEGSourceRecord)));
        source->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputBufferSize));
        cinfo->src = &source->pub;
    }
    JPEGSourceRecord* source = SourceOf(cinfo);
    source->pub.init_source = &JPEGInitSource;
    source->pub.fill_input_buffer = &JPEGFillInputBuffer;
    source->pub.skip_input_data = &JPEGSkipInputData;
    source->pub.resync_to_restart = &jpeg_resync_to_restart;
    source->pub.term_source = &JPEGTermSource;
    source->file = file;
    source->startOfFile = true;
    source->hitEnd = false;
    source->pub.bytes_in_buffer = 0;
    source->pub.next_input_byte = nullptr;
}

void InstallErrorManager(JPEGErrorRecord& record, const char* operation, const char* fileName)
{
    jpeg_std_error(&record.pub);
    record.pub.error_exit = &JPEGErrorExit;
    record.pub.output_message = &JPEGOutputMessage;
    record.pub.emit_message = &JPEGEmitMessage;
    record.operation = operation;
    record.fileName = fileName;
}

// Fills `image` (created once the size is known). False after a libjpeg error or a refused layout.
bool DecodeJpeg(jpeg_decompress_struct& cinfo, JPEGErrorRecord& errors, PakFileHandle* file,
                std::unique_ptr<Image>& image)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kDecoderMemory;
    JPEGPackSource(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components != 1 && cinfo.num_components != 3)
    {
        LogImageError("ImageLib::LoadJPEG %s: %d components (only grey and colour are read)", errors.fileName,
                      cinfo.num_components);
        return false;
    }
    // jpeg_start_decompress allocates for the whole picture (and reads all of a progressive file).
    if (!CheckImageSize("LoadJPEG", errors.fileName, cinfo.image_width, cinfo.image_height))
        return false;
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    if (components != 1 && components != 3)
    {
        LogImageError("ImageLib::LoadJPEG %s: %d output components", errors.fileName, components);
        return false;
    }
    const JDIMENSION width = cinfo.output_width;
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                width * static_cast<JDIMENSION>(components), 1);
    image = Image::Create(static_cast<int>(width), static_cast<int>(cinfo.output_height));
    if (!image)
    {
        LogImageError("ImageLib::LoadJPEG %s: out of memory for %ux%u", errors.fileName, width, cinfo.output_height);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height)
    {
        const JDIMENSION y = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, row, 1) != 1)
            return false;
        std::uint32_t* out = image->GetBits() + static_cast<std::size_t>(y) * width;
        const JSAMPLE* in = row[0];
        if (components == 1)
            for (JDIMENSION x = 0; x < width; ++x)
                out[x] = 0xFF000000u | static_cast<std::uint32_t>(in[x]) * 0x010101u;
        else
            for (JDIMENSION x = 0; x < width; ++x, in += 3)
                out[x] = 0xFF000000u | static_cast<std::uint32_t>(in[0]) << 16 |
                         static_cast<std::uint32_t>(in[1]) << 8 | in[2];
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool EncodeJpeg(jpeg_compress_struct& cinfo, JPEGErrorRecord& errors, const Image& image, std::FILE* file)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_compress(&cinfo);
    const auto width = static_cast<JDIMENSION>(image.GetWidth());
    cinfo.image_width = width;
    cinfo.image_height = static_cast<JDIMENSION>(image.GetHeight());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kWriteQuality, TRUE);
    jpeg_stdio_dest(&cinfo, file);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE, width * 3, 1);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        const std::uint32_t* in = image.GetBits() + static_cast<std::size_t>(cinfo.next_scanline) * width;
        JSAMPLE* out = row[0];
        for (JDIMENSION x = 0; x < width; ++x, out += 3)
        {
            out[0] = static_cast<JSAMPLE>(in[x] >> 16);
            out[1] = static_cast<JSAMPLE>(in[x] >> 8);
            out[2] = static_cast<JSAMPLE>(in[x]);
        }
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

std::unique_ptr<Image> LoadJPEG(const std::string& fileName)
{
    PakFilePtr file = OpenImageFile(fileName);
    if (!file)
        return nullptr;
    JPEGErrorRecord errors{};
    InstallErrorManager(errors, "LoadJPEG", fileName.c_str());
    jpeg_decompress_struct cinfo{};
    cinfo.err = &errors.pub;
    std::unique_ptr<Image> image;
    const bool decoded = DecodeJpeg(cinfo, errors, file.get(), image);
    const long warnings = errors.pub.num_warnings;
    jpeg_destroy_decompress(&cinfo);
    if (warnings > kLoggedWarnings)
        LogImageWarning("ImageLib::LoadJPEG %s: %ld more warnings", fileName.c_str(), warnings - kLoggedWarnings);
    if (!decoded)
        return nullptr;
    return image;
}

bool WriteJPEG(const std::string& fileName, const Image& image)
{
    if (!IsWritable(image))
    {
        LogImageError("ImageLib::WriteJPEG %s: no picture to write", fileName.c_str());
        return false;
    }
    StagedFile file(fileName);
    if (!file.Get())
    {
        LogImageError("ImageLib::WriteJPEG Can't write file: %s", fileName.c_str());
        return false;
    }
    JPEGErrorRecord errors{};
    InstallErrorManager(errors, "WriteJPEG", fileName.c_str());
    jpeg_compress_struct cinfo{};
    cinfo.err = &errors.pub;
    const bool encoded = EncodeJpeg(cinfo, errors, image, file.Get());
    jpeg_destroy_compress(&cinfo);
    if (!encoded)
        return false;
    if (!file.Commit())
    {
        LogImageError("ImageLib::WriteJPEG Can't write file: %s", fileName.c_str());
        return false;
    }
    return true;
}

} // namespace ImageLib
