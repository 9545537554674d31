#pragma once
// The folder a benchmark writes its levels and pictures into: made under the temporary folder (with pics/ and
// content/ inside) and current while it lives, with the engine's file system over plain files and the random
// driver (generator 0 and the C-style generator seeded with 7). Removed, with everything in it, when it goes;
// declare it before the fields and hosts that read from it, so that it outlives them.

#include <cstdint>
#include <filesystem>
#include <string>

class bench_scratch
{
public:
    explicit bench_scratch(const std::string& name);
    ~bench_scratch();
    bench_scratch(const bench_scratch&) = delete;
    bench_scratch& operator=(const bench_scratch&) = delete;

private:
    std::filesystem::path m_folder;
};

// A w x h picture of one colour (0xAARRGGBB), as a PNG file; its folder is made when missing.
void write_bench_picture(const std::string& name, int w, int h, std::uint32_t colour);
// As write_bench_picture, the colour only inside a flat-topped hexagon filling the box (the rest see-through):
// the cell shape of the hexagon boards.
void write_bench_hexagon(const std::string& name, int w, int h, std::uint32_t colour);
