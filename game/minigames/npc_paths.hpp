#pragma once
// The walk-in paths of a record list of characters and the lead record's exit spline, for the modes whose
// characters come in along splines (the pattern board, the composition): each record walks its paths one
// after another once the board has slid in; the player's input waits until the lead record (index 0) has
// walked its last one; after victory has started the lead record follows its exit spline instead of the
// frame's straight walk.
//
// Spline points are in the editor's centred space, y up; placement turns them into screen pixels. A walk
// along a spline of length L lasts max(L / (0.5 step_x), L / (2 step_y)) walk units, progress running 1 -> 0
// at the frame's walk rate. Main thread only.

#include "effects/spline.hpp"

#include <memory>
#include <vector>

class config_handle;
struct minigame_npc;

class npc_paths
{
public:
    // Where and how a placement happens this frame.
    struct frame
    {
        bool established = false;
        bool victory_started = false;
        bool dialog_hidden = true; // the dialog group's fade is below 0.001: a next path may start
        float step_x = 0.0f;
        float step_y = 0.0f;
        int screen_w = 1024;
        int screen_h = 768;
    };

    // Reads root/chain_match/npc/npc_<i>/path/qty and /path/spline_<j> for i < records, and the lead
    // record's exit spline from the level key exit_key. Files that cannot be read give empty splines.
    void read(const config_handle& level, int records, const char* exit_key);
    // Every record before its first path (a new start of the level).
    void restart();
    // Open when there is a record and the lead one has walked its last path.
    [[nodiscard]] bool gate_open(const std::vector<minigame_npc>& npcs) const;
    // The placement step of record i after the frame's turning and walking: on its exit spline (lead record,
    // after victory), on its current path (starting the next when the last is walked), or left to the
    // frame's straight walk. True when placed on a spline.
    bool place(int i, minigame_npc& npc, const frame& f);

    [[nodiscard]] int path_index(int i) const;
    [[nodiscard]] int path_count(int i) const;
    [[nodiscard]] const SplineQ::SplineNull* exit_spline() const { return exit.get(); }

private:
    struct record
    {
        std::vector<std::unique_ptr<SplineQ::SplineNull>> paths;
        int index = -1; // the path walked; -1 before the first
    };
    // Puts the record at the point of the spline that its progress has reached.
    static void place_on(const SplineQ::SplineNull& spline, minigame_npc& npc, const frame& f);

    std::vector<record> records;
    std::unique_ptr<SplineQ::SplineNull> exit;
};
