/*
 * Turns one fuzz input into files in the current folder: named text parts as given, picture parts
 * converted from raw little-endian pixels into PNG files, and a resource list naming each picture.
 * InputFiles records every name it writes and removes them all when destroyed. WriteResourceList
 * lists only the pictures already written, so it has to follow the WritePart calls. ResourceHost
 * loads display images and pictures straight from those files.
 */
#include "tests/fuzz/fuzz_field_support.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace Fuzz
{
namespace
{

bool AllowedName(const std::string& name)
{
    // Refuses absolute names, names containing "..", names of the target's own "fuzz_" files and
    // overlong ones.
    if (name.empty() || name.size() > 120 || name.front() == '/' || name.find("..") != std::string::npos ||
        name.rfind("fuzz_", 0) == 0)
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.' ||
                                  c == '-' || c == '/';
                       });
}

bool EndsWith(const std::string& text, std::string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void MakeParent(const std::string& name)
{
    const std::filesystem::path parent = std::filesystem::path(name).parent_path();
    std::error_code ec;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
}

// A 16-bit little-endian side starting at at, with bytes past the end counting as 0; for example,
// bytes 0x2C 0x01 give 300, which is clamped to 256.
int Side(std::string_view bytes, std::size_t at)
{
    const int low = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    const int high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0;
    return std::clamp(low | high << 8, 1, kMaxPictureSide);
}

} // namespace

std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Stops one short of kMaxParts so that the remainder, marks included, becomes the last part:
    // with 24 allowed, the 24th part holds everything after the 23rd mark.
    while (parts.size() + 1 < kMaxParts)
    {
        const std::size_t mark = all.find(kPartMark, start);
        if (mark == std::string_view::npos)
            break;
        parts.push_back(all.substr(start, mark - start));
        start = mark + kPartMark.size();
    }
    parts.push_back(all.substr(start));
    return parts;
}

InputFiles::~InputFiles()
{
    for (const std::string& name : mWritten)
    {
        std::error_code ec;
        std::filesystem::remove(name, ec);
    }
}

void InputFiles::WriteText(const std::string& name, std::string_view bytes)
{
    MakeParent(name);
    // Truncates, so a name written twice keeps the later bytes; it is recorded twice, and the
    // second remove fails quietly.
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    mWritten.push_back(name);
}

void InputFiles::WritePart(std::string_view part)
{
    const std::size_t line_end = part.find('\n');
    std::istringstream header(std::string(part.substr(0, line_end)));
    const std::string_view body = line_end == std::string_view::npos ? std::string_view() : part.substr(line_end + 1);
    Picture picture;
    // Whatever ROWS and COLS read as, the clamps below keep them within 1..16.
    header >> picture.name >> picture.rows >> picture.cols;
    if (!AllowedName(picture.name))
        return;
    // Cels come from the game's own resource list, not from the files fuzzed here.
    picture.rows = std::clamp(picture.rows, 1, 16);
    picture.cols = std::clamp(picture.cols, 1, 16);
    if (!EndsWith(picture.name, ".png"))
    {
        WriteText(picture.name, body);
        return;
    }
    const int width = Side(body, 0);
    const int height = Side(body, 2);
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Create(width, height);
    std::uint32_t* bits = image->GetBits();
    // Pixel i takes body bytes 4+4i to 7+4i, lowest first; for example, a 2 x 1 picture reads
    // bytes 4 to 11, and any missing bytes stay 0.
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * static_cast<std::size_t>(height); ++i)
    {
        std::uint32_t word = 0;
        for (std::size_t b = 0; b < 4; ++b)
        {
            const std::size_t at = 4 + 4 * i + b;
            if (at < body.size())
                word |= static_cast<std::uint32_t>(static_cast<unsigned char>(body[at])) << (8 * b);
        }
        bits[i] = word;
    }
    MakeParent(picture.name);
    if (!ImageLib::WritePNG(picture.name, *image))
        Fail("cannot write the picture " + picture.name);
    mWritten.push_back(picture.name);
    mPictures.push_back(picture);
}

void InputFiles::WriteResourceList(const std::string& name)
{
    std::string entries;
    // Each picture becomes an element r0, r1, ... of type 1; allowed names contain no quotes, so
    // the attributes stay well formed.
    for (std::size_t i = 0; i < mPictures.size(); ++i)
        entries += "<r" + std::to_string(i) + " name=\"" + mPictures[i].name + "\" type=\"1\" rows=\"" +
                   std::to_string(mPictures[i].rows) + "\" cols=\"" + std::to_string(mPictures[i].cols) + "\"/>";
    WriteText(name, "<?xml version=\"1.0\"?>\n<root><od resource_qty=\"" + std::to_string(mPictures.size()) + "\">" +
                        entries + "</od></root>\n");
}

std::unique_ptr<Kest::DDImage> ResourceHost::load_display_image(const std::string& name, bool look_for_companion)
{
    return Kest::LoadDDImageFile(nullptr, name, false, look_for_companion);
}

std::unique_ptr<ImageLib::Image> ResourceHost::load_picture(const std::string& name)
{
    return ImageLib::LoadImage(name, false);
}

} // namespace Fuzz
