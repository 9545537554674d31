#pragma once
// A one-colour PNG picture for the benchmarks that build their content in a temporary folder.

#include "framework/graphics/image_lib.hpp"

#include <cstdint>
#include <string>

inline void write_picture(const std::string& name, int w, int h, std::uint32_t colour)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = colour;
    ImageLib::WritePNG(name, *image);
}
