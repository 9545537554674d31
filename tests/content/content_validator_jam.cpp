/*
 * Checks a log jam level against its common file, its layout file and the pictures they name, and
 * lists the layout names that the jam page would refuse. JamCheck works in a fixed order. It reads
 * the log kinds, builds the bare board and the straight way from the character's cell to the
 * exit's cell, places the start and solved layouts entry by entry, and finally asks
 * jam_grid::solve whether drags clear the way. Run stops after the first stage that adds a line,
 * except that both layouts are placed before it stops and the closing tests all run.
 */
#include "tests/content/content_validator_jam.hpp"

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "framework/graphics/image_lib.hpp"
#include "game/editor/editor_page_jam.hpp"
#include "game/minigames/jam_grid.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <memory>

namespace ContentCheck
{
namespace
{

const std::string kCommonFile = "content/level/common.xml";
constexpr float kSampleStep = 0.4f; // of a half row: the field's sampling of the way
// These two limits are passed as the last arguments of jam_grid::way_cells and jam_grid::solve.
constexpr int kMaxSamples = 4096;
constexpr int kMaxLayouts = 200000;

struct Entry
{
    int type = 0;
    jam_grid::placed_log log;
};

class JamCheck
{
public:
    JamCheck(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull& common, std::string file)
        : mLevel(level), mCommon(common), mFile(std::move(file))
    {
    }

    std::vector<std::string> Run()
    {
        // ReadKinds must run first, because Place looks up log lengths by type in mLengths; the &&
        // skips ReadBoard once the kinds have faults.
        if (!ReadKinds() || !ReadBoard())
            return mProblems;
        const std::string layout = Text(mLevel, "root/jam/log_config_filename");
        EngineQ::ConfigXML file(layout, GetFileSystem());
        if (layout.empty() || !file.IsLoaded())
        {
            Fail(mFile, "root/jam/log_config_filename", "\"" + layout + "\" does not load: the board has no logs");
            return mProblems;
        }
        // Both layouts are placed before the early return, so faults in either one are all
        // reported. Each layout is placed on its own copy of the bare board.
        const std::vector<jam_grid::placed_log> start = Place(file, layout, "root/", true);
        const std::vector<jam_grid::placed_log> solved = Place(file, layout, "root/victory/", false);
        if (!mProblems.empty())
            return mProblems;
        // If the start layout already leaves the way clear, no drag is ever needed.
        if (Clear(start))
            Fail(layout, "root/logs_qty", "no log lies on the way to the exit: the level is won at once");
        if (!Clear(solved))
            Fail(layout, "root/victory/logs_qty", "the solved layout leaves a log on the way");
        // The search gets the bare board, the placed start logs and the way, and a false result
        // gives the line.
        const auto moves = jam_grid::solve(mBare, start, mWay, kMaxLayouts);
        if (!moves)
            Fail(layout, "root/logs_qty", "no drags of the logs clear the way to the exit");
        return mProblems;
    }

private:
    void Fail(const std::string& file, const std::string& key, const std::string& what)
    {
        mProblems.push_back(file + ": " + key + ": " + what);
    }
    // An absent key reads as an empty string.
    static std::string Text(const EngineQ::ConfigNull& config, const std::string& key)
    {
        const char* text = config.GetStringDef(key, nullptr);
        return text == nullptr ? std::string() : std::string(text);
    }

    bool ReadKinds()
    {
        const int kinds = mCommon.GetInt("root/jam/images_qty");
        // A count of 0 or less reads no lengths, so every log type is later out of range.
        if (kinds < 1)
            Fail(kCommonFile, "root/jam/images_qty", "no log kinds");
        for (int i = 0; i < kinds; ++i)
        {
            const std::string key = "root/jam/log_length_" + std::to_string(i);
            mLengths.push_back(mCommon.GetInt(key));
            if (mLengths.back() < 1)
                Fail(kCommonFile, key, "not above 0: the kind covers no cell");
        }
        // The tests are negated so that a NaN speed or step also fails.
        if (!(mCommon.GetFloat("root/jam/smooth_log_move_speed") > 0.0f))
            Fail(kCommonFile, "root/jam/smooth_log_move_speed", "not above 0: a released log never glides home");
        if (!(mCommon.GetFloat("root/chain_match/target_fx/target_fx_step") > 0.0f))
            Fail(kCommonFile, "root/chain_match/target_fx/target_fx_step", "not above 0: no trail to the exit");
        return mProblems.empty();
    }

    // The board without logs, the way and its cells' state.
    bool ReadBoard()
    {
        mBare.width = mLevel.GetInt("root/chain_match/width");
        mBare.height = mLevel.GetInt("root/chain_match/height");
        // No line is added here: the board size is left to the frame's rules, and the check stops.
        if (mBare.width < 1 || mBare.height < 1)
            return false; // the frame's rules say so
        // Cells are indexed x + width * y, where 0 is open and 1 is taken.
        mBare.taken.assign(static_cast<std::size_t>(mBare.width) * static_cast<std::size_t>(mBare.height), 0);
        // A brick map that does not load leaves every cell open. Otherwise a pixel with a nonzero
        // red byte (bits 16..23) opens its cell and any other pixel closes it. Cells outside the
        // picture stay open, and pixels outside the board are ignored.
        if (const auto map = ImageLib::LoadImage(Text(mLevel, "root/chain_match/brick_map"), false))
            for (int y = 0; y < std::min(mBare.height, map->GetHeight()); ++y)
                for (int x = 0; x < std::min(mBare.width, map->GetWidth()); ++x)
                    mBare.taken[static_cast<std::size_t>(x + mBare.width * y)] =
                        ((map->GetBits()[x + map->GetWidth() * y] >> 16) & 0xFFu) != 0 ? 0 : 1;
        // mOpen is copied before the character's and the exit's cells are marked, so it holds only
        // the brick map's closures.
        mOpen = mBare;
        const jam_grid::cell npc{mLevel.GetInt("root/jam/gui_npc_cell_x"), mLevel.GetInt("root/jam/gui_npc_cell_y")};
        const jam_grid::cell exit{mLevel.GetInt("root/jam/exit_point_cell_x"),
                                  mLevel.GetInt("root/jam/exit_point_cell_y")};
        // The character's and the exit's cells are taken on the bare board, so no log can be
        // placed on them; an off-board cell is skipped.
        for (const jam_grid::cell& c : {npc, exit})
            if (mBare.on_board(c.x, c.y))
                mBare.taken[static_cast<std::size_t>(c.x + mBare.width * c.y)] = 1;

        const std::string under = Text(mCommon, "root/chain_match/bricks/under_image");
        const auto mask = ImageLib::LoadImage(under, false);
        if (!mask)
        {
            Fail(kCommonFile, "root/chain_match/bricks/under_image",
                 "\"" + under + "\" cannot be read: the way to the exit has no cells");
            return false;
        }
        // Cell centres come from the jam mode's layout, the level's center_sx and center_sy, and
        // the common file's kern sizes.
        mLayout.mode = minigame_levels::find_mode("jam");
        mLayout.keys = {{"root/chain_match/center_sx", Text(mLevel, "root/chain_match/center_sx")},
                        {"root/chain_match/center_sy", Text(mLevel, "root/chain_match/center_sy")}};
        mFacts.kern_w = mCommon.GetFloat("root/chain_match/kern_w");
        mFacts.kern_h = mCommon.GetFloat("root/chain_match/kern_h");
        const int mw = mask->GetWidth();
        const int mh = mask->GetHeight();
        const std::uint32_t* bits = mask->GetBits();
        // Maps a pixel to the first cell, scanning columns and then rows, whose centre lies within
        // half the mask's size and whose mask pixel at that offset has a nonzero top byte. With a
        // 64 x 64 mask and a centre at 100,100, the point 110,95 reads index (10 + 32) + 64 * (-5
        // + 32) = 1770. The lambda refers to mask, mw, mh and bits, which are locals of ReadBoard,
        // so it is only used inside the call below.
        const jam_grid::cell_finder cell_at = [&](int px, int py, int& x, int& y)
        {
            for (int cx = 0; cx < mBare.width; ++cx)
                for (int cy = 0; cy < mBare.height; ++cy)
                {
                    const minigame_levels::point centre = minigame_levels::cell_centre(mLayout, mFacts, cx, cy);
                    const int dx = px - centre.x;
                    const int dy = py - centre.y;
                    if (std::abs(dx) >= mw / 2 || std::abs(dy) >= mh / 2 ||
                        bits[(dx + mw / 2) + mw * (dy + mh / 2)] < 0x01000000u)
                        continue;
                    x = cx;
                    y = cy;
                    return true;
                }
            return false;
        };
        const minigame_levels::point from = minigame_levels::cell_centre(mLayout, mFacts, npc.x, npc.y);
        const minigame_levels::point to = minigame_levels::cell_centre(mLayout, mFacts, exit.x, exit.y);
        // The sampling argument is 0.4 of half of kern_h: with a kern_h of 80 it is 16.
        mWay = jam_grid::way_cells(from.x, from.y, to.x, to.y, kSampleStep * 0.5f * mFacts.kern_h, cell_at, {npc, exit},
                                   kMaxSamples);
        if (mWay.empty())
            Fail(mFile, "root/jam/exit_point_cell_x", "the way to the exit crosses no cell: the level is won at once");
        // Way cells are tested on mOpen, so only brick-map closures count here, not the marks on
        // the character's and the exit's cells.
        for (const jam_grid::cell& c : mWay)
            if (mOpen.occupied(c.x, c.y))
                Fail(mFile, "root/chain_match/brick_map",
                     "cell " + std::to_string(c.x) + "," + std::to_string(c.y) +
                         " of the way to the exit is closed: the level cannot be won");
        return mProblems.empty();
    }

    // The layout's entries placed in order on the bare board; each one that does not place is a fault.
    std::vector<jam_grid::placed_log> Place(const EngineQ::ConfigNull& file, const std::string& name,
                                            const std::string& prefix, bool start)
    {
        // g gathers the logs placed so far, so an entry that overlaps an earlier one is dropped
        // while the earlier one stays.
        jam_grid::grid g = mBare;
        std::vector<jam_grid::placed_log> logs;
        const int count = file.GetInt(prefix + "logs_qty");
        // Only the start layout must have logs; an empty solved layout gives no line here.
        if (start && count < 1)
            Fail(name, prefix + "logs_qty", "no logs");
        for (int n = 0; n < count; ++n)
        {
            const std::string e = prefix + "log_" + std::to_string(n) + "/";
            const int type = file.GetInt(e + "type");
            if (type < 0 || type >= static_cast<int>(mLengths.size()))
            {
                Fail(name, e + "type", std::to_string(type) + " is no log kind: the log is dropped");
                continue;
            }
            const jam_grid::placed_log log{file.GetInt(e + "cell_x"), file.GetInt(e + "cell_y"),
                                           file.GetInt(e + "angle_num"), mLengths[static_cast<std::size_t>(type)]};
            if (!jam_grid::can_place(g, log.x, log.y, log.angle_num, log.length))
            {
                Fail(name, e + "cell_x",
                     "the log on " + std::to_string(log.x) + "," + std::to_string(log.y) +
                         " does not place (off the board, closed, on the character, the exit or another log): "
                         "it is dropped");
                continue;
            }
            // Marking with 1 takes the log's cells, so later entries see them.
            jam_grid::mark(g, log.x, log.y, log.angle_num, log.length, 1);
            logs.push_back(log);
        }
        return logs;
    }

    // Returns true when no way cell is taken, either by the bare board's marks or by the given
    // logs.
    [[nodiscard]] bool Clear(const std::vector<jam_grid::placed_log>& logs) const
    {
        jam_grid::grid g = mBare;
        for (const jam_grid::placed_log& log : logs)
            jam_grid::mark(g, log.x, log.y, log.angle_num, log.length, 1);
        for (const jam_grid::cell& c : mWay)
            if (g.occupied(c.x, c.y))
                return false;
        return true;
    }

    const EngineQ::ConfigNull& mLevel;
    const EngineQ::ConfigNull& mCommon;
    std::string mFile;
    std::vector<std::string> mProblems;
    std::vector<int> mLengths;
    jam_grid::grid mBare;
    jam_grid::grid mOpen; // closed cells only
    std::vector<jam_grid::cell> mWay;
    minigame_levels::minigame_layout mLayout;
    minigame_levels::common_facts mFacts;
};

} // namespace

// Without a common file nothing is checked, and no line is returned.
std::vector<std::string> CheckJamLevel(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                       const std::string& file)
{
    if (common == nullptr)
        return {};
    return JamCheck(level, *common, file).Run();
}

// Only loaded files of class type 5 that name a layout are asked about.
// jam_page::layout_name_problem gets the whole file list and returns an empty string when it
// accepts the name.
std::vector<std::string> CheckJamPageFiles(const std::vector<std::string>& level_files)
{
    constexpr int jam_class_type = 5;
    const std::string key = "root/jam/log_config_filename";
    std::vector<std::string> problems;
    for (const std::string& file : level_files)
    {
        EngineQ::ConfigXML level(file, GetFileSystem());
        if (!level.IsLoaded() || level.GetInt("root/m_class_type") != jam_class_type)
            continue;
        const char* value = level.GetString(key);
        if (value == nullptr)
            continue;
        if (const std::string refusal = jam_page::layout_name_problem(value, level_files); !refusal.empty())
            problems.push_back(file + ": " + key + ": \"" + value + "\" is refused by the jam page: " + refusal);
    }
    return problems;
}

} // namespace ContentCheck
