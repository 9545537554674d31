#pragma once
// The temporary program folder of a mini-game benchmark: made and entered, with the engine's file system,
// the coding flag and random program 0 (seed 7) ready; left and removed, and the random programs taken down,
// when it goes. Declare it before the fields that use it, so that it outlives them.

#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/image_lib.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

class bench_minigame_folder
{
public:
    explicit bench_minigame_folder(const std::string& name) : m_folder(std::filesystem::temp_directory_path() / name)
    {
        std::filesystem::create_directories(m_folder / "content");
        std::filesystem::current_path(m_folder);
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        SetCodingFlag(true);
        RandomQ::InitRandomDriver();
        RandomQ::CreateRandomProgram("RandomProgramStd", 0);
        RandomQ::SetRandomSeed(0, 7);
        EngineQ::SeedRand15(7);
    }
    ~bench_minigame_folder()
    {
        RandomQ::DestroyRandomDriver();
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(m_folder, ignored);
    }
    bench_minigame_folder(const bench_minigame_folder&) = delete;
    bench_minigame_folder& operator=(const bench_minigame_folder&) = delete;

private:
    std::filesystem::path m_folder;
};

// A w x h picture of one colour (0xAARRGGBB), its folder made when missing.
inline void write_bench_picture(const std::string& name, int w, int h, std::uint32_t colour)
{
    if (const auto folder = std::filesystem::path(name).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = colour;
    ImageLib::WritePNG(name, *image);
}
