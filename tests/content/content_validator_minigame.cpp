/*
 * Checks a mini-game level's config against what its mode reads, gathering one line per fault in
 * the form "file: key: what". CheckMinigameLevel finds the mode by root/m_class_type and hands it
 * to MinigameCheck. Its Run calls the kern, board, exit, NPC and exit-spline checks in that order;
 * CheckBoard must come before any cell check, because it stores the board size that CheckCell
 * tests cells against. SplineFault loads one spline file and samples it against the screen.
 * CheckOpeningDialog separately looks for a rule that opens a dialog as play starts, using
 * HeroPlace for the hero's position, and then checks the dialog that rule names.
 */
#include "tests/content/content_validator_minigame.hpp"

#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <cmath>
#include <memory>

namespace ContentCheck
{
namespace
{

using minigame_levels::screen_height;
using minigame_levels::screen_width;

// Faults found in the common config are reported under this path, because the common config's own
// file name is never passed in.
const std::string kCommonFile = "content/level/common.xml";

// The range is half-open: a coordinate equal to the screen width or height is already off, so on
// the 1024 x 768 screen x = 1024 fails and x = 1023.9 passes.
bool OnScreen(float x, float y)
{
    return x >= 0.0f && y >= 0.0f && x < static_cast<float>(screen_width) && y < static_cast<float>(screen_height);
}

std::string PointText(float x, float y)
{
    // Rounds each coordinate to the nearest integer, halves away from zero, so 1029.6 and 425.5
    // print as "1030,426".
    return std::to_string(static_cast<int>(std::lround(x))) + "," + std::to_string(static_cast<int>(std::lround(y)));
}

// One instance checks one level once; faults pile up in mProblems, and Run hands back the whole
// list.
class MinigameCheck
{
public:
    // The level and mode are held by reference, so the caller must keep both alive until Run
    // returns. common may be null, and every rule that needs it is then skipped.
    MinigameCheck(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common, std::string file,
                  const minigame_levels::mode_info& mode)
        : mLevel(level), mCommon(common), mFile(std::move(file)), mMode(mode), mSection(mode.section)
    {
    }

    // The exit spline is checked only when the mode names a section for it, and only if the level
    // names a file there; a missing name passes.
    std::vector<std::string> Run()
    {
        CheckKern();
        CheckBoard();
        CheckExit();
        CheckNpcs();
        if (mMode.exit_spline_section != nullptr)
            CheckSpline(std::string("root/") + mMode.exit_spline_section + "/gui_npc_exit_spline");
        return mProblems;
    }

private:
    // The file is chosen per fault because kern faults can belong to the common file rather than
    // the level.
    void Fail(const std::string& file, const std::string& key, const std::string& what)
    {
        mProblems.push_back(file + ": " + key + ": " + what);
    }
    // An absent key and an empty value both come back as an empty string, so callers treat them
    // alike.
    [[nodiscard]] std::string Text(const std::string& key) const
    {
        const char* text = mLevel.GetStringDef(key, nullptr);
        return text == nullptr ? std::string() : std::string(text);
    }

    void CheckKern()
    {
        // A composition level carries its own kern pair under root/composition. Every other mode
        // reads the pair from the common file under root/chain_match, and that check is skipped
        // when there is no common file.
        const bool own = mSection == "composition";
        const EngineQ::ConfigNull* holder = own ? &mLevel : mCommon;
        if (holder == nullptr)
            return;
        const std::string root = own ? "root/composition/" : "root/chain_match/";
        for (const char* key : {"kern_w", "kern_h"})
        {
            const float value = holder->GetFloat(root + key);
            // The negated comparison also catches NaN, because NaN > 0 is false; isfinite catches
            // infinity. Zero and negative values fail as well.
            if (!(value > 0.0f) || !std::isfinite(value))
                Fail(own ? mFile : kCommonFile, root + key, "not above 0: cells and walks have no size");
        }
    }

    void CheckBoard()
    {
        if (!mMode.board)
            return;
        // Kept in members so that CheckCell can test exit and NPC cells against the board.
        mWidth = mLevel.GetInt("root/chain_match/width");
        mHeight = mLevel.GetInt("root/chain_match/height");
        if (mWidth < 1 || mHeight < 1)
        {
            // Both sizes are reported under the width key, in a single line.
            Fail(mFile, "root/chain_match/width",
                 std::to_string(mWidth) + " x " + std::to_string(mHeight) +
                     ": this mode plays on a board of at least one cell");
            return;
        }
        // Every map the mode lists must be named and must load as a picture of exactly width x
        // height pixels. For example, a 4 x 2 picture with width set to 5 fails.
        for (const char* map : mMode.maps)
        {
            const std::string key = std::string("root/chain_match/") + map;
            const std::string name = Text(key);
            if (name.empty())
            {
                Fail(mFile, key, "missing: the mode reads this map");
                continue;
            }
            const auto image = ImageLib::LoadImage(name, false);
            if (!image)
                Fail(mFile, key, name + " cannot be read");
            else if (image->GetWidth() != mWidth || image->GetHeight() != mHeight)
                Fail(mFile, key,
                     name + " is " + std::to_string(image->GetWidth()) + " x " + std::to_string(image->GetHeight()) +
                         ", the board " + std::to_string(mWidth) + " x " + std::to_string(mHeight) +
                         ": one pixel per cell");
        }
    }

    // A cell of the board by its keys; its centre must lie on the screen.
    void CheckCell(const std::string& keyX, const std::string& keyY, const char* what)
    {
        // First the cell must lie on the board, using mWidth and mHeight from CheckBoard. Then
        // cell_centre turns it into screen coordinates from the level's centre keys and the common
        // file's kern pair.
        const int x = mLevel.GetInt(keyX);
        const int y = mLevel.GetInt(keyY);
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        {
            Fail(mFile, keyX,
                 std::string(what) + " cell " + std::to_string(x) + "," + std::to_string(y) + " is off the board");
            return;
        }
        // Without the common file the kern pair is unknown, so no centre can be computed and only
        // the board test runs.
        if (mCommon == nullptr)
            return;
        minigame_levels::minigame_layout layout;
        layout.mode = &mMode;
        layout.keys = {{"root/chain_match/center_sx", Text("root/chain_match/center_sx")},
                       {"root/chain_match/center_sy", Text("root/chain_match/center_sy")}};
        minigame_levels::common_facts facts;
        facts.kern_w = mCommon->GetFloat("root/chain_match/kern_w");
        facts.kern_h = mCommon->GetFloat("root/chain_match/kern_h");
        const minigame_levels::point centre = minigame_levels::cell_centre(layout, facts, x, y);
        // For example, a jam level whose center_sx is moved to 400 puts the centre of cell 0,0 at
        // 1128,398, which is off the screen.
        if (!OnScreen(static_cast<float>(centre.x), static_cast<float>(centre.y)))
            Fail(mFile, keyX,
                 std::string(what) + " cell's centre " + PointText(centre.x, centre.y) + " is off the screen");
    }

    void CheckPoint(const std::string& keyX, const std::string& keyY, const char* what)
    {
        // The point is read as floats straight from the level, so no rounding happens before the
        // screen test.
        const float x = mLevel.GetFloat(keyX);
        const float y = mLevel.GetFloat(keyY);
        if (!OnScreen(x, y))
            Fail(mFile, keyX, std::string(what) + " " + PointText(x, y) + " is off the screen");
    }

    void CheckExit()
    {
        // Keys are built under the mode's own section, for example root/jam/ or root/pattern/.
        const std::string e = "root/" + mSection + "/";
        // Modes with a cell exit check a board cell; every other mode checks a screen point. A
        // picture is required in all modes.
        if (mMode.exit_cell)
            CheckCell(e + "exit_point_cell_x", e + "exit_point_cell_y", "the exit");
        else
            CheckPoint(e + "exit_point_x", e + "exit_point_y", "the exit");
        if (Text(e + "exit_point_image").empty())
            Fail(mFile, e + "exit_point_image", "missing: the exit is never drawn and the victory shows nothing");
    }

    void CheckNpcs()
    {
        const std::string e = "root/" + mSection + "/";
        // Single-NPC modes check one position, a cell or a point, chosen by the same exit_cell
        // flag that the exit uses.
        if (!mMode.npc_list)
        {
            if (mMode.exit_cell)
                CheckCell(e + "gui_npc_cell_x", e + "gui_npc_cell_y", "the NPC");
            else
                CheckPoint(e + "gui_npc_x", e + "gui_npc_y", "the NPC");
            return;
        }
        const int count = mLevel.GetInt("root/chain_match/npc/qty");
        int needed = 1;
        if (mSection == "turn_catch")
            needed = std::max(needed, mLevel.GetInt("root/turn_catch/npc_catch_index") + 1);
        if (count < needed)
            Fail(mFile, "root/chain_match/npc/qty",
                 std::to_string(count) + ": this mode needs " + std::to_string(needed) +
                     " NPC record(s) (its input and victory act on them)");
        // -1 stands for "no common file" and switches the kind test off.
        const int kinds = mCommon != nullptr ? mCommon->GetInt("root/chain_match/npc_objects/qty") : -1;
        // The loop walks the count as written, even when it is below the count needed; a count of
        // 0 checks nothing.
        for (int i = 0; i < count; ++i)
        {
            const std::string n = "root/chain_match/npc/npc_" + std::to_string(i) + "/";
            const int kind = mLevel.GetInt(n + "id");
            if (kinds >= 0 && (kind < 0 || kind >= kinds))
                Fail(mFile, n + "id",
                     "kind " + std::to_string(kind) + " is not one of the " + std::to_string(kinds) + " NPC kinds of " +
                         kCommonFile);
            CheckPoint(n + "x", n + "y", "the NPC");
            // Every path spline an NPC lists is required, so an empty name fails.
            for (int j = 0; j < mLevel.GetInt(n + "path/qty"); ++j)
                CheckSpline(n + "path/spline_" + std::to_string(j), true);
        }
    }

    // A named spline has a length and stays on the screen (sampled along its length; y up from the centre).
    void CheckSpline(const std::string& key, bool required = false)
    {
        // An empty name is a fault only when the caller marks the spline as required, as NPC paths
        // are.
        const std::string name = Text(key);
        if (name.empty())
        {
            if (required)
                Fail(mFile, key, "missing: the NPC walks nowhere");
            return;
        }
        if (const std::string fault = SplineFault(name); !fault.empty())
            Fail(mFile, key, fault);
    }

    // Held by reference; it must outlive the check.
    const EngineQ::ConfigNull& mLevel;
    // May be null; rules that read it are then skipped.
    const EngineQ::ConfigNull* mCommon;
    std::string mFile;
    // Held by reference; it must outlive the check.
    const minigame_levels::mode_info& mMode;
    // A copy of the mode's section, used to build keys and to pick out composition and turn catch.
    std::string mSection;
    // Zero until CheckBoard reads the board; a cell check run while these are zero reports every
    // cell as off the board.
    int mWidth = 0;
    int mHeight = 0;
    // Filled by Fail in the order the checks run, and returned by Run.
    std::vector<std::string> mProblems;
};

} // namespace

std::string SplineFault(const std::string& name)
{
    const std::unique_ptr<SplineQ::SplineNull> spline = SplineQ::CreateSplineFromFile(name.c_str());
    const float length = spline->GetLength();
    // The library counts a step of no length as 0.0001, so anything under a pixel is no walk at all.
    if (!(length >= 1.0f))
        return name + " has no length (a missing file or fewer than two different points)";
    // Samples at i = 0 through 32 inclusive, which gives 33 points including both ends.
    constexpr int kSamples = 32;
    for (int i = 0; i <= kSamples; ++i)
    {
        float x = 0.0f;
        float y = 0.0f;
        float z = 0.0f;
        spline->GetPointAt(x, y, z, length * static_cast<float>(i) / kSamples);
        // Spline coordinates have their origin at the screen centre with y pointing up. On 1024 x
        // 768, the point 0,500 maps to 512, 384 - 500 = -116, which is off the screen.
        const float sx = x + static_cast<float>(screen_width) / 2.0f;
        const float sy = static_cast<float>(screen_height) / 2.0f - y;
        if (!OnScreen(sx, sy))
            return name + " leaves the screen at " + PointText(sx, sy);
    }
    return {};
}

namespace
{

// A rule of type 0 fires this many time units after the board is in place at the latest to count as opening
// the level: one second.
constexpr int kOpeningDelay = 100;

// The hero's own place on the screen: the log jam's cell centre, the single hero's point, or the first record
// of the NPC-list modes.
minigame_levels::point HeroPlace(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull& common,
                                 const minigame_levels::mode_info& mode)
{
    const std::string keys = std::string("root/") + mode.section + "/";
    // NPC-list modes take the first record's point, read as integers.
    if (mode.npc_list)
        return {level.GetInt("root/chain_match/npc/npc_0/x"), level.GetInt("root/chain_match/npc/npc_0/y")};
    if (!mode.exit_cell)
        return {level.GetInt(keys + "gui_npc_x"), level.GetInt(keys + "gui_npc_y")};
    // A cell hero's place is its cell centre. An absent centre key is given as "0" here.
    minigame_levels::minigame_layout layout;
    layout.mode = &mode;
    for (const char* key : {"root/chain_match/center_sx", "root/chain_match/center_sy"})
        layout.keys.emplace_back(key, level.GetStringDef(key, "0"));
    minigame_levels::common_facts facts;
    facts.kern_w = common.GetFloat("root/chain_match/kern_w");
    facts.kern_h = common.GetFloat("root/chain_match/kern_h");
    return minigame_levels::cell_centre(layout, facts, level.GetInt(keys + "gui_npc_cell_x"),
                                        level.GetInt(keys + "gui_npc_cell_y"));
}

} // namespace

std::vector<std::string> CheckOpeningDialog(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull& common,
                                            const std::function<bool(const std::string&)>& hasText,
                                            const std::string& file)
{
    // A class type with no known mode gives no lines.
    const minigame_levels::mode_info* mode = minigame_levels::find_mode(level.GetInt("root/m_class_type"));
    if (mode == nullptr)
        return {};
    const std::string first = "the first " + std::string(mode->name) + " level";
    const std::string rules = "root/chain_match/dialogs/activates/";
    const minigame_levels::point hero = HeroPlace(level, common, *mode);
    // With kern_h 56 the reach is 28. A hero at 100,600 is reached by a rule at 110,620 (distance
    // about 22.4) but not by one at 100,630 (distance 30).
    const float reach = 0.5f * common.GetFloat("root/chain_match/kern_h"); // a rule of type 2 fires inside it
    std::string rule;
    // The loop stops at the first rule that qualifies, so only that rule's dialog is checked.
    for (int i = 0; i < level.GetInt(rules + "qty") && rule.empty(); ++i)
    {
        const std::string r = rules + "acti_" + std::to_string(i) + "/";
        const int type = level.GetInt(r + "type");
        // The bound is inclusive: param_0 of 100 counts as opening the level and 101 does not.
        const bool early = type == 0 && level.GetInt(r + "param_0") <= kOpeningDelay;
        // Type 2 counts only when param_0 is 0, param_3 is below 1 and the point lies within reach
        // of the hero.
        const bool arriving = type == 2 && level.GetInt(r + "param_0") == 0 && level.GetInt(r + "param_3") < 1 &&
                              std::hypot(level.GetFloat(r + "param_1") - static_cast<float>(hero.x),
                                         level.GetFloat(r + "param_2") - static_cast<float>(hero.y)) < reach;
        if (early || arriving)
            rule = r;
    }
    if (rule.empty())
        return {file + ": " + rules + "qty: no rule opens a dialog as play starts (type 0 within " +
                std::to_string(kOpeningDelay) + " units, or type 2 on the hero at " + std::to_string(hero.x) + "," +
                std::to_string(hero.y) + "): " + first + " does not say what to do"};

    // The dialog the rule names, as the field finds it: the common file's shared list first.
    const int id = level.GetInt(rule + "dial_id");
    // The common list comes first, so when both lists hold the same id, the common file's dialog
    // is the one checked.
    const struct
    {
        const EngineQ::ConfigNull& config;
        std::string file;
        std::string list;
    } lists[] = {{common, kCommonFile, "root/dialog/dialogs/"}, {level, file, "root/chain_match/dialogs/"}};
    for (const auto& list : lists)
    {
        for (int i = 0; i < list.config.GetInt(list.list + "qty"); ++i)
        {
            const std::string d = list.list + "dial_" + std::to_string(i) + "/";
            // The first dialog with the id ends the search, whichever list it is in.
            if (list.config.GetInt(d + "id") != id)
                continue;
            std::vector<std::string> problems;
            const auto fail = [&](const std::string& key, const std::string& what) {
                problems.push_back(list.file + ": " + d + key + ": " + what + " (the opening dialog of " + first + ")");
            };
            if (list.config.GetInt(d + "autoskip") != 0)
                fail("autoskip", "set: no window shows");
            const int speaker = list.config.GetInt(d + "npc_id");
            // The speaker is always tested against the common file's speakers, even for a dialog
            // from the level's own list.
            const int speakers = common.GetInt("root/dialog/npc/qty");
            if (speaker < 0 || speaker >= speakers)
                fail("npc_id", std::to_string(speaker) + " is not one of the " + std::to_string(speakers) +
                                   " speakers of " + kCommonFile + ": nobody speaks");
            const std::string text = list.config.GetStringDef(d + "text", "");
            // An empty text key fails without calling hasText.
            if (text.empty() || !hasText(text))
                fail("text", "\"" + text + "\" has no text in content/text.xml: the window stays empty");
            return problems;
        }
    }
    // Reached only when neither list holds the id.
    return {file + ": " + rule + "dial_id: " + std::to_string(id) + " names no dialog: " + first +
            " does not say what to do"};
}

std::vector<std::string> CheckMinigameLevel(const EngineQ::ConfigNull& level, const EngineQ::ConfigNull* common,
                                            const std::string& file)
{
    // An unknown mode gives no lines, and common may be null.
    const minigame_levels::mode_info* mode = minigame_levels::find_mode(level.GetInt("root/m_class_type"));
    if (mode == nullptr)
        return {};
    return MinigameCheck(level, common, file, *mode).Run();
}

} // namespace ContentCheck
