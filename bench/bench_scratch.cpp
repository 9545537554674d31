/*
 * Makes, enters and later removes a benchmark's scratch folder, with the engine's file system and
 * random generators set up, and writes one-colour PNG pictures into it. The constructor must run
 * before anything reads files from the folder. The destructor takes the random driver down and
 * deletes the folder with all it holds.
 */
#include "bench/bench_scratch.hpp"

#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/image_lib.hpp"

#include <cmath>

bench_scratch::bench_scratch(const std::string& name) : m_folder(std::filesystem::temp_directory_path() / name)
{
    std::filesystem::create_directories(m_folder / "pics");
    std::filesystem::create_directories(m_folder / "content");
    std::filesystem::current_path(m_folder);
    // Made only when none exists, so a second scratch in one program reuses the file system.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    SetCodingFlag(true);
    RandomQ::InitRandomDriver();
    RandomQ::CreateRandomProgram("RandomProgramStd", 0);
    RandomQ::SetRandomSeed(0, 7);
    EngineQ::SeedRand15(7);
}

bench_scratch::~bench_scratch()
{
    RandomQ::DestroyRandomDriver();
    // The error_code overloads keep the destructor from throwing when the folder cannot be left or
    // removed.
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(m_folder, ignored);
}

void write_bench_picture(const std::string& name, int w, int h, std::uint32_t colour)
{
    if (const auto folder = std::filesystem::path(name).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = colour;
    ImageLib::WritePNG(name, *image);
}

void write_bench_hexagon(const std::string& name, int w, int h, std::uint32_t colour)
{
    if (const auto folder = std::filesystem::path(name).parent_path(); !folder.empty())
        std::filesystem::create_directories(folder);
    auto image = ImageLib::Image::Create(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const double dx = std::abs(x + 0.5 - w / 2.0);
            const double dy = std::abs(y + 0.5 - h / 2.0);
            // A row's half-width shrinks from w/2 at the centre to w/4 at top and bottom. With w =
            // h = 40, the centre row colours dx < 20 and the edge rows dx < 10; the rest is 0,
            // fully see-through.
            image->GetBits()[y * w + x] = dx < w / 2.0 - (w / 4.0) * dy / (h / 2.0) ? colour : 0u;
        }
    ImageLib::WritePNG(name, *image);
}
