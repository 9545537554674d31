#include "tests/content/content_validator_kibu.hpp"

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace ContentCheck
{

namespace
{

// The screen the spline file is centred on; the station has to lie within it.
constexpr float kScreenW = 1024.0f;
constexpr float kScreenH = 768.0f;
const std::string kCommonFile = "content/level/common.xml";

struct Point
{
    float x = 0.0f;
    float y = 0.0f;
};

// A spline point on the screen: the file is centred on the screen with y up.
Point ScreenPoint(const SplineQ::SplineNull& spline, float distance)
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    spline.GetPointAt(x, y, z, distance);
    // Moves the origin from the screen centre to the top-left corner and flips y. A spline point
    // (0, 0) lands on (512, 384), and (100, 50) on (612, 334). z is read and dropped.
    return {x + kScreenW / 2.0f, kScreenH / 2.0f - y};
}

// Distance from p to the segment a-b. p is projected onto the line, the projection is clamped to
// the segment's ends, and a segment of zero length falls back to a. With a = (0, 0) and b = (10,
// 0), p = (5, 5) gives t = 0.5 and a distance of 5, while p = (15, 3) gives t = 1.5, clamped to 1,
// and hypot(5, 3).
float SegmentDistance(Point p, Point a, Point b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    const float t = length2 > 0.0f ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0f, 1.0f) : 0.0f;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

} // namespace

std::vector<std::string> CheckKibuLevel(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                        const std::string& file)
{
    std::vector<std::string> problems;
    const auto fail = [&](const std::string& where, const std::string& key, const std::string& what)
    { problems.push_back(where + ": " + key + ": " + what); };

    // Written as !(value > 0), so a NaN also counts as not above 0.
    for (const char* key : {"bricks_qty", "brick_speed", "brick_perc_speed", "teleport_speed", "pusher_victory_speed"})
        if (!(level.GetFloat(std::string("root/kibu/") + key) > 0.0f))
            fail(file, std::string("root/kibu/") + key, "not above 0: the chain never comes, rests or ends");
    // Without common the step stays 0, and the shot test further down is skipped.
    const float step = common != nullptr ? common->GetFloat("root/kibu/brick_step") : 0.0f;
    if (common != nullptr)
        for (const char* key : {"brick_step", "teleport_scale_speed"})
            if (!(common->GetFloat(std::string("root/kibu/") + key) > 0.0f))
                fail(kCommonFile, std::string("root/kibu/") + key, "not above 0: no brick can be shot");

    if (common != nullptr)
    {
        int weighted = 0;
        // Kinds 0 and 1 are not counted. Kinds from 2 up to the common brick qty minus 1 count
        // when their weight name is set and the level gives that name a weight above 0. With qty 4
        // and the names red and blue, a weight of 0 on either leaves one kind, and the rule fails.
        for (int k = 2; k < common->GetInt("root/chain_match/bricks/qty"); ++k)
        {
            const char* name =
                common->GetStringDef("root/chain_match/bricks/brick_" + std::to_string(k) + "/weight_pname", nullptr);
            if (name != nullptr && level.GetInt(std::string("root/chain_match/brick_weight/") + name) > 0)
                ++weighted;
        }
        if (weighted < 2)
            fail(file, "root/chain_match/brick_weight", "fewer than two kinds weigh above 0: every brick is alike");
    }

    // The station is read as whole pixels. Its bounds are half open, so y = 768 already counts as
    // off the screen.
    const Point station{static_cast<float>(level.GetInt("root/kibu/teleport_brick_x")),
                        static_cast<float>(level.GetInt("root/kibu/teleport_brick_y"))};
    if (station.x < 0.0f || station.y < 0.0f || station.x >= kScreenW || station.y >= kScreenH)
        fail(file, "root/kibu/teleport_brick_x", "the station is off the screen");

    const int closing = level.GetInt("root/kibu/last_victory_dialog_id");
    // A negative id means there is no closing dialog. Otherwise the search stops at the first
    // dialog carrying that id.
    if (closing >= 0)
    {
        bool found = false;
        for (int i = 0; i < level.GetInt("root/chain_match/dialogs/qty") && !found; ++i)
            found = level.GetInt("root/chain_match/dialogs/dial_" + std::to_string(i) + "/id") == closing;
        if (!found)
            fail(file, "root/kibu/last_victory_dialog_id", "names no dialog of the level: use -1 for none");
    }

    const char* path_name = level.GetStringDef("root/kibu/spline", nullptr);
    if (path_name == nullptr || path_name[0] == '\0')
    {
        fail(file, "root/kibu/spline", "missing: the bricks have no path");
        // Without a path nothing further can be measured, so the problems found so far are
        // returned.
        return problems;
    }
    const std::unique_ptr<SplineQ::SplineNull> path = SplineQ::CreateSplineFromFile(path_name);
    const float length = path->GetLength();
    // Written as !(length >= 1), so a NaN length also fails. A path shorter than one pixel is
    // reported, and its start and shot are not tested.
    if (!(length >= 1.0f))
    {
        fail(file, "root/kibu/spline", std::string(path_name) + " has no length");
        return problems;
    }
    const Point start = ScreenPoint(*path, 0.0f);
    constexpr float edge = 1.0f;
    // Fails only when the start lies more than a pixel inside every edge. For example, x = 1 or x
    // = 1022 still counts as on the edge.
    if (start.x > edge && start.y > edge && start.x < kScreenW - 1.0f - edge && start.y < kScreenH - 1.0f - edge)
        fail(file, "root/kibu/spline", std::string(path_name) + " starts inside the screen: the chain pops up there");

    const Point end = ScreenPoint(*path, length);
    if (step > 0.0f)
    {
        constexpr float sample = 4.0f; // pixels along the path
        // Samples the path every 4 pixels and stops one step short of its end, because the shot
        // always reaches the end and the stretch next to it. With step 40, the first sample closer
        // than 20 pixels to the station-to-end segment is reported, and the search stops there.
        for (float d = 0.0f; d < length - step; d += sample)
        {
            const Point p = ScreenPoint(*path, d);
            if (SegmentDistance(p, station, end) < step / 2.0f)
            {
                fail(file, "root/kibu/spline",
                     std::string(path_name) + ": a shot from the station to the path's end crosses the path at " +
                         std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y)));
                break;
            }
        }
    }
    return problems;
}

} // namespace ContentCheck
