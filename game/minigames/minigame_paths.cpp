// Scripted walks of the record list. Once the board is in, each record walks its path splines one after
// another: a spline is begun when the record has arrived (and no dialog window shows), and while its progress
// runs from 1 to 0 the record stands on the spline at length x (1 - progress), facing along it; on the victory
// walk the first record follows the exit spline the same way. Spline points have their origin at the screen's
// centre with y up. A record off every spline is at its resting point plus the walk still to go.

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/matrix.hpp"
#include "game/minigames/game_field_minigame.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_math.hpp"

#include <cmath>

namespace
{

constexpr float path_arrived = 0.0001f; // progress at or below this: the next path may begin
constexpr float lead_arrived = 0.001f;  // progress below this: the first record's walk is over
constexpr float dialog_faded = 0.001f;
constexpr float pointer_gap = 20.0f; // degrees the pointer must be off before the player's record turns
constexpr float lead_gap = 10.0f;    // likewise for a record facing the first one
// More paths than this are a broken level, not a walk.
constexpr int max_paths = 64;
using write_log_levels::log_error;

bool has_points(const std::shared_ptr<const SplineQ::SplineNull>& spline)
{
    return spline != nullptr && spline->GetValueCount() > 0;
}

} // namespace

void game_field_minigame::read_npc_paths(config_handle& level)
{
    for (std::size_t i = 0; i < npcs.size(); ++i)
    {
        const std::string folder = "root/chain_match/npc/npc_" + std::to_string(i) + "/path/";
        const int count = level.get_count((folder + "qty").c_str(), max_paths);
        for (int k = 0; k < count; ++k)
            npcs[i].paths.push_back(
                SplineQ::CreateSplineFromFile(level.get_string((folder + "spline_" + std::to_string(k)).c_str())));
    }
    if (!npcs.empty() && !setup.exit_spline_key.empty())
        npcs.front().exit_spline = SplineQ::CreateSplineFromFile(level.get_string(setup.exit_spline_key.c_str()));
}

bool game_field_minigame::lead_finished_paths() const
{
    const minigame_npc* lead = lead_npc();
    return lead != nullptr && lead->path_index >= static_cast<int>(lead->paths.size()) - 1 &&
           lead->walk_progress < lead_arrived;
}

void game_field_minigame::reset_npc_records()
{
    for (minigame_npc& npc : npcs)
    {
        npc.x = npc.home_x;
        npc.y = npc.home_y;
        npc.walk_x = 0;
        npc.walk_y = 0;
        npc.walk_progress = 1.0f;
        npc.path_index = -1;
        npc.placed = false;
    }
}

void game_field_minigame::face_pointer(minigame_npc& npc)
{
    if (!established || victory_started || !is_player(npc) || npc.walk_progress > setup.face_pointer_progress)
        return;
    const float a =
        GetVectorAngle(npc.drawn_x() - static_cast<float>(mouse_px), static_cast<float>(mouse_py) - npc.drawn_y());
    if (std::abs(npc.target_angle - a) > pointer_gap)
        npc.target_angle = a;
}

void game_field_minigame::place_on_spline(minigame_npc& npc, const SplineQ::SplineNull& spline)
{
    const float length = spline.GetLength();
    const float distance = length * (1.0f - npc.walk_progress);
    float px = 0.0f;
    float py = 0.0f;
    float pz = 0.0f;
    spline.GetPointAt(px, py, pz, distance);
    const auto w = static_cast<float>(host().screen_width());
    const auto h = static_cast<float>(host().screen_height());
    npc.placed = true;
    npc.placed_x = w / 2.0f + px;
    npc.placed_y = h - (h / 2.0f + py);
    npc.x = trunc_to_int(npc.placed_x);
    npc.y = trunc_to_int(npc.placed_y);
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    spline.GetDirectionAt(vx, vy, vz, distance);
    npc.target_angle = GetVectorAngle(-vx, -vy);
    npc.walk_duration = std::max(std::abs(length) / (0.5f * step_x), std::abs(length) / (2.0f * step_y));
    // Without a pitch the walk has no duration: it is over at once.
    if (!std::isfinite(npc.walk_duration) || !(npc.walk_duration > 0.0f))
    {
        npc.walk_duration = 1.0f;
        npc.walk_progress = 0.0f;
    }
}

void game_field_minigame::walk_record_splines(minigame_npc& npc)
{
    npc.placed = false;
    const bool dialog_shown = host().group_fade(tutorial_group) >= dialog_faded;
    if (victory_started)
    {
        if (has_points(npc.exit_spline))
            place_on_spline(npc, *npc.exit_spline);
    }
    else if (established)
    {
        const int count = static_cast<int>(npc.paths.size());
        if (npc.walk_progress <= path_arrived && npc.path_index < count - 1 && !dialog_shown)
        {
            npc.walk_progress = 1.0f;
            ++npc.path_index;
        }
        if (npc.walk_progress > path_arrived && npc.path_index >= 0 && npc.path_index < count &&
            has_points(npc.paths[static_cast<std::size_t>(npc.path_index)]))
            place_on_spline(npc, *npc.paths[static_cast<std::size_t>(npc.path_index)]);
    }
}

void game_field_minigame::walk_record_paths(minigame_npc& npc)
{
    walk_record_splines(npc);
    const minigame_npc* lead = lead_npc();
    if (lead == nullptr || lead == &npc || is_player(npc))
        return;
    const float dx = npc.drawn_x() - lead->drawn_x();
    const float dy = npc.drawn_y() - lead->drawn_y();
    if (setup.face_lead_within >= 0.0f && !(std::sqrt(dx * dx + dy * dy) < setup.face_lead_within))
        return;
    const float a = GetVectorAngle(dx, -dy);
    if (std::abs(a - npc.target_angle) > lead_gap)
        npc.target_angle = a;
}
