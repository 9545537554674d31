#include "tests/content/content_validator_tornado.hpp"

#include "engine/config.hpp"
#include "tests/content/content_validator_minigame.hpp"

#include <algorithm>
#include <cmath>

namespace ContentCheck
{

std::vector<std::string> CheckTornadoLevel(const EngineQ::ConfigNull& level, const std::string& file)
{
    std::vector<std::string> lines;
    if (level.GetInt("root/m_class_type") != kTornadoClassType)
        return lines;
    const auto fail = [&](const std::string& key, const std::string& what)
    { lines.push_back(file + ": " + key + ": " + what); };
    for (int i = 0; i < level.GetInt("root/tornado/spline/qty"); ++i)
    {
        const std::string key = "root/tornado/spline/spline_" + std::to_string(i) + "/filename";
        // A missing filename key becomes "" rather than being skipped, so SplineFault still
        // reports that spline.
        const char* name = level.GetStringDef(key, nullptr);
        const std::string fault = SplineFault(name != nullptr ? name : "");
        if (!fault.empty())
            fail(key, fault);
    }
    int tornadoes = 0;
    for (int i = 0; i < level.GetInt("root/tornado/spline/qty"); ++i)
        tornadoes += std::max(0, level.GetInt("root/tornado/spline/spline_" + std::to_string(i) + "/gen_qty"));
    // Without tornadoes the level is won at once and the radius never matters.
    const float radius = level.GetFloat("root/tornado/tornado_catch_radius");
    // Writing the test as !(radius > 0) also rejects NaN, and isfinite rejects infinity.
    if (tornadoes > 0 && (!(radius > 0.0f) || !std::isfinite(radius)))
        fail("root/tornado/tornado_catch_radius", "not above 0: no tornado can be caught");
    return lines;
}

} // namespace ContentCheck
