// A spline file as the game loads one (the map path): read through the file system, then measured and
// sampled along its whole length and past both ends.

#include "effects/spline_file.hpp"

#include "effects/spline.hpp"
#include "engine/file_system.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = []
    {
        CreateFileSystem(2);
        SplineQ::InitSplineDriver();
        return true;
    }();
    (void)ready;
    const std::string path = Fuzz::WriteScratchFile("input.xml", data, size);
    std::unique_ptr<SplineQ::SplineNull> spline = SplineQ::CreateSplineFromFile(path.c_str());
    if (!spline)
        return 0;
    const float length = spline->GetLength();
    if (!(length >= 0.0f))
        Fuzz::Fail("a spline with a negative or undefined length");
    float x = 0, y = 0, z = 0;
    for (int step = -2; step <= 34; ++step)
    {
        const float at = std::isfinite(length) ? length * static_cast<float>(step) / 32.0f : static_cast<float>(step);
        spline->GetPointAt(x, y, z, at);
        spline->GetDirectionAt(x, y, z, at);
        spline->GetSmoothDirectionAt(x, y, z, at);
    }
    return 0;
}
