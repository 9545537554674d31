// Draws an effect file as the game would show it, through the software renderer, and writes frames at
// 0.1, 0.5 and 1 s after launch as PNG pictures: <output folder>/<file>_0.1s.png and so on. The effect
// launches at the middle of a 1024 x 768 screen and runs at 100 updates a second. The path must lead
// through the content folder ("build/bin/content/particle/burst.col"): the effect's own names (textures,
// a collection's systems) are read from the folder holding it, as the game reads them.
//
// Usage: particle_view FILE [OUTPUT FOLDER]   (the output folder defaults to the current one)
// Exit status 1 when the file loads no prototype, a prototype has no program or no texture, or a frame
// cannot be written.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "tools/particle_view/particle_scene.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace
{

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr float kStep = 0.01f;
constexpr std::uint32_t kBackground = 0xFF2A3A4Eu; // a dusky blue: glows and smoke both show on it

bool WriteFrame(Kest::MemoryImage& screen, const std::string& path)
{
    auto picture = ImageLib::Image::Create(kWidth, kHeight);
    if (picture == nullptr)
        return false;
    const std::uint32_t* bits = screen.GetBits();
    std::uint32_t* out = picture->GetBits();
    for (int i = 0; i < kWidth * kHeight; ++i)
        out[i] = bits[i] | 0xFF000000u;
    return ImageLib::WritePNG(path, *picture);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
    {
        std::fprintf(stderr, "usage: particle_view FILE [OUTPUT FOLDER]\n");
        return 2;
    }
    std::error_code error;
    const std::filesystem::path output = std::filesystem::absolute(argc == 3 ? argv[2] : ".", error);
    std::filesystem::create_directories(output, error);
    const ParticleScene::ContentPath path = ParticleScene::SplitContentPath(argv[1]);
    if (!path.folder.empty())
        std::filesystem::current_path(path.folder, error);
    if (error)
    {
        std::fprintf(stderr, "particle_view: cannot enter %s\n", path.folder.c_str());
        return 1;
    }

    CreateFileSystem(1);
    ParticleScene::ImageFileTextures textures;
    auto screen = std::make_unique<Kest::MemoryImage>(nullptr);
    const std::vector<std::uint32_t> background(static_cast<std::size_t>(kWidth) * kHeight, kBackground);
    screen->SetBits(background.data(), kWidth, kHeight, true);
    screen->ForceAlphaFlags(false, false); // opaque, as the display's screen image is
    Kest::Graphics graphics(screen.get());
    ParticleQ::InitParticleDriver();
    ParticleQ::SetParticleDriverApp(&textures);
    ParticleQ::SetParticleDriverGraphics(&graphics);
    ParticleQ::ParticleManager* manager = ParticleQ::GetParticleManager();

    int status = 0;
    {
        ParticleScene::Effect effect(path.name);
        if (effect.PrototypeCount() == 0 || effect.IncompletePrototypes() != 0)
        {
            std::fprintf(stderr, "particle_view: %s: %d prototypes, %d without program or texture\n", path.name.c_str(),
                         effect.PrototypeCount(), effect.IncompletePrototypes());
            status = 1;
        }
        effect.Launch(kWidth / 2.0f, kHeight / 2.0f);
        const std::string stem = std::filesystem::path(path.name).filename().string();
        int updates = 0;
        for (const auto& [at, label] : {std::pair{10, "0.1s"}, std::pair{50, "0.5s"}, std::pair{100, "1s"}})
        {
            for (; updates < at; ++updates)
                manager->Update(kStep);
            screen->SetBits(background.data(), kWidth, kHeight, false);
            screen->ForceAlphaFlags(false, false);
            for (int layer = 0; layer < manager->GetLayerCount(); ++layer)
                manager->DrawLayer(layer);
            const std::string file = (output / (stem + "_" + label + ".png")).string();
            if (!WriteFrame(*screen, file))
            {
                std::fprintf(stderr, "particle_view: cannot write %s\n", file.c_str());
                status = 1;
            }
        }
    }
    ParticleQ::DestroyParticleDriver();
    ParticleQ::SetParticleDriverApp(nullptr);
    ParticleQ::SetParticleDriverGraphics(nullptr);
    DestroyFileSystem();
    return status;
}
