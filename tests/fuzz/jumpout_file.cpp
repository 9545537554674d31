// The jump-out message file ("content/jumpout.xml") as the game screen loads it once the resources exist:
// every message rendered with the font the file names, then messages shown one by one, replaced and queued
// as a batch, run through all their stages on the game clock and drawn now and then. The fonts and masks
// the shipped file names resolve to a small image font and a tile made here once; a text key reads as
// itself, so the file decides how wide each picture gets.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/jumpout_msg_manager.hpp"
#include "tests/fuzz/fuzz_field_support.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
const char* const kFonts[] = {"content/font/Logo40Bold.txt", "content/font/ComicSansMS18Bold.txt", "font.txt"};
const char* const kMasks[] = {"content/texture/hud/mask_gold.png", "content/texture/hud/mask_leaf.png", "mask.png"};

void WritePicture(const std::string& name, int width, int height, std::uint32_t color, std::uint32_t stripe)
{
    std::filesystem::create_directories(std::filesystem::path(name).parent_path().empty()
                                            ? std::filesystem::path(".")
                                            : std::filesystem::path(name).parent_path());
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Create(width, height);
    for (int i = 0; i < width * height; ++i)
        image->GetBits()[i] = (i / width) % 2 == 0 ? color : stripe;
    if (!ImageLib::WritePNG(name, *image))
        Fuzz::Fail("cannot write " + name);
}

// One glyph picture shared by every letter, digit, '_' and space: 5 pixels a character, 10 high.
void WriteFont(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    WritePicture((folder / "glyph.png").string(), 4, 10, 0xFFFFFFFFu, 0xFFFFFFFFu);
    std::string chars;
    std::string rects;
    std::string widths;
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_ ";
    for (const char c : alphabet)
    {
        chars += std::string(" '") + c + "'";
        rects += " (0 0 4 10)";
        widths += " 5";
    }
    std::ofstream(name) << "SetDefaultPointSize 10;\nCreateLayer Main;\nLayerSetImage Main 'glyph.png';\n"
                           "LayerSetPointSize Main 10;\nLayerSetAscent Main 8;\nLayerSetHeight Main 10;\n"
                           "Define Chars ("
                        << chars << ");\nLayerSetImageMap Main Chars (" << rects
                        << ");\nLayerSetCharWidths Main Chars (" << widths << ");\n";
}

void SetUpResources()
{
    std::string entries;
    int n = 0;
    for (const char* font : kFonts)
    {
        WriteFont(font);
        entries += "<r" + std::to_string(n++) + " name=\"" + font + "\" type=\"2\"/>";
    }
    for (const char* mask : kMasks)
    {
        WritePicture(mask, 4, 4, 0xFFFFD040u, 0xFF40A040u);
        entries += "<r" + std::to_string(n++) + " name=\"" + mask + "\" type=\"1\"/>";
    }
    std::ofstream("jumpout_resources.xml")
        << "<?xml version=\"1.0\"?>\n<root><od resource_qty=\"" << n << "\">" << entries << "</od></root>\n";
}

void Run(jumpout_msg_manager& messages, Fuzz::FieldHost& host, Kest::Graphics& g, int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        host.clock += 5.0f;
        messages.update(5.0f);
        if (i % 16 == 0)
            messages.draw(&g);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Fuzz::ResourceHost pictures;
    static Kest::MemoryImage screen(nullptr);
    // Fonts and masks are not what is fuzzed here: one manager for the whole run keeps one reference of
    // each, so that they load once instead of with every input.
    static std::unique_ptr<res_manager> resources;
    static const bool ready = []
    {
        Fuzz::UseContentFiles();
        std::filesystem::current_path(Fuzz::ScratchDir());
        SetUpResources();
        resources = std::make_unique<res_manager>(&pictures, "jumpout_resources.xml");
        resources->register_on_demand("root/od");
        for (const char* font : kFonts)
            (void)resources->get(font);
        for (const char* mask : kMasks)
            (void)resources->get(mask);
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
        screen.SetBits(black.data(), kScreenWidth, kScreenHeight, true);
        return true;
    }();
    (void)ready;

    const std::string path = Fuzz::WriteScratchFile("jumpout.xml", data, size);
    Fuzz::FieldHost host;
    host.res = resources.get();
    host.width = kScreenWidth;
    host.height = kScreenHeight;
    Kest::Graphics g(&screen);

    jumpout_msg_manager messages(nullptr, path, &host);
    messages.load();
    const int count = std::min(messages.get_message_count(), 6);
    for (int i = -1; i <= count; ++i)
        messages.show(i, false);
    Run(messages, host, g, 40);
    messages.show(count - 1, true);
    for (int i = 0; i < count; ++i)
        messages.queue(count - 1 - i);
    messages.show_queued();
    Run(messages, host, g, 200);
    return 0;
}
