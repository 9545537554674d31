#pragma once
// Shared by the fuzz targets of the play fields' files: one input carries several files, and the pictures
// among them are given as raw pixels that the target writes as PNG files, so that mutations change what
// a level's maps and pictures hold rather than breaking the picture decoder (which has targets of its own).
//
// An input is parts split at kPartMark. Parts the target names by position (a level, its common file) are
// plain text; every later part starts with a header line "NAME" or "NAME ROWS COLS":
//   - a NAME ending in ".png" is a picture: two bytes of width and two of height (little-endian, each held to
//     1..kMaxPictureSide), then 32-bit 0xAARRGGBB pixels, little-endian, row by row (missing ones are 0);
//     it is registered with the resource manager under NAME, ROWS x COLS cels (1 x 1 when not given);
//   - any other NAME is written as it is.
// NAME is a relative path of letters, digits and "_.-/" without ".." and not starting with "fuzz_" (the
// target's own files): the files stay inside the scratch folder, which is the current folder while the
// target runs.

#include "game/field/field_host.hpp"
#include "game/shell/res_manager.hpp"
#include "tests/support/disk_font_host.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Fuzz
{

inline constexpr std::string_view kPartMark = "\n#part\n";
inline constexpr int kMaxPictureSide = 256;
inline constexpr std::size_t kMaxParts = 24;

[[nodiscard]] std::vector<std::string_view> SplitParts(const std::uint8_t* data, std::size_t size);

// The files of one input, written into the scratch folder and removed again when it goes, so that no
// input sees another's files.
class InputFiles
{
public:
    InputFiles() = default;
    ~InputFiles();
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    void WriteText(const std::string& name, std::string_view bytes);
    // A part with its header line; a part whose header does not name an allowed file is skipped.
    void WritePart(std::string_view part);
    // The resource description of every picture written so far, as an on-demand group "root/od".
    void WriteResourceList(const std::string& name);

private:
    std::vector<std::string> mWritten;
    struct Picture
    {
        std::string name;
        int rows = 1;
        int cols = 1;
    };
    std::vector<Picture> mPictures;
};

// The program's picture loader, without a display: plain memory images; fonts read their glyph pictures
// from the disk.
class ResourceHost : public res_host
{
public:
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name, bool look_for_companion) override;
    std::unique_ptr<ImageLib::Image> load_picture(const std::string& name) override;
    void report_fatal_error(const std::string&) override {}
    Kest::FontHost* font_host() override { return &mFonts; }

private:
    TestSupport::DiskHost mFonts;
};

// The game's own field host with no application: the particle manager and the random programs are the
// real ones, sounds go nowhere; the clock, the resources and the texts are the target's. A text key reads
// as itself, so the file decides what is written. The player starts with every bonus fully charged, so
// that each bonus a file declares can fire.
class FieldHost : public app_field_host
{
public:
    FieldHost() : app_field_host(nullptr) {}
    float now() override { return clock; }
    void set_now(float time) override { clock = time; }
    res_manager* resources() override { return res; }
    std::string text(const std::string& key) override { return key; }
    int screen_width() override { return width; }
    int screen_height() override { return height; }
    bool current_player_bonus_charge(int bonus, float& charge) override
    {
        if (bonus < 0 || bonus >= static_cast<int>(charges.size()))
            return false;
        charge = charges[static_cast<std::size_t>(bonus)];
        return true;
    }
    bool set_current_player_bonus_charge(int bonus, float charge) override
    {
        if (bonus < 0 || bonus >= static_cast<int>(charges.size()))
            return false;
        charges[static_cast<std::size_t>(bonus)] = charge;
        return true;
    }
    bool current_player_difficulty(float& difficulty) override
    {
        difficulty = 1.0f;
        return true;
    }

    float clock = 1000.0f;
    int width = 1024;
    int height = 768;
    res_manager* res = nullptr;
    std::vector<float> charges = std::vector<float>(64, 1.0f);
};

} // namespace Fuzz
