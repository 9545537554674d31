/*
 * Builds pattern levels for tests from a PatternFixture and drives them with pointer input.
 * WriteFixture writes solid or per-pixel PNG images and two XML files, one common and one per
 * level, then registers the images. BuildPattern writes that fixture, seeds the randomness, builds
 * the field and starts the level. The other methods act on the built field, so they must only be
 * called after BuildPattern has returned a field that is not null. Play and Settle wait for
 * states, LayOut and SetTargets overwrite cells directly, and the move, click and drag helpers
 * send pointer events at cell positions.
 */
#include "tests/game/minigames/pattern_driver.hpp"

#include "effects/random_manager.hpp"
#include "framework/graphics/image_lib.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

// Produces ` name="value"` with a leading space so that attributes can be chained. Values are
// inserted as they are, so a value must not contain a double quote.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// The pixel count is computed as ptrdiff_t to form the end pointer. Because ASSERT_TRUE needs a
// void function, a failed write returns only from this helper.
void WriteSolid(const std::string& name, int w, int h, std::uint32_t colour)
{
    auto image = ImageLib::Image::Create(w, h);
    std::fill(image->GetBits(), image->GetBits() + static_cast<std::ptrdiff_t>(w) * h, colour);
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

void WritePixels(const std::string& name, int w, int h, const std::vector<std::uint32_t>& pixels)
{
    auto image = ImageLib::Image::Create(w, h);
    // Copies at most w*h pixels and no more than the vector holds, whichever is smaller.
    for (int i = 0; i < w * h && i < static_cast<int>(pixels.size()); ++i)
        image->GetBits()[i] = pixels[static_cast<std::size_t>(i)];
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

} // namespace

void PatternDriver::WriteFixture(const PatternFixture& s)
{
    // std::to_string on a float gives six decimals, so 0.5 is written as "0.500000".
    const auto f = [](float v) { return std::to_string(v); };
    const auto n = [](int v) { return std::to_string(v); };
    std::vector<std::string> pictures;
    // Every image written through this lambda is also recorded, so RegisterPictures at the end
    // sees it.
    const auto picture = [&](const std::string& name, int w, int h, std::uint32_t colour)
    {
        WriteSolid(name, w, h, colour);
        pictures.push_back(name);
    };

    std::string bricks = "<bricks" + Attr("qty", n(s.kinds)) + Attr("under_image", "pt_under.png") +
                         Attr("stone_image", "pt_stone.png") + ">";
    for (int k = 0; k < s.kinds; ++k)
    {
        const std::string name = "pt_brick_" + n(k) + ".png";
        // The palette index wraps every 8 kinds, so kinds 0 and 8 share a colour.
        picture(name, brick_size, brick_size, pattern_colours::kinds[k % 8]);
        bricks += "<brick_" + n(k) + Attr("image", name) + Attr("weight_pname", "w" + n(k));
        // Lightmap images are written only for kinds 2 and up, the same range the brick weights
        // cover.
        if (s.lightmaps && k >= 2)
        {
            picture("pt_light_" + n(k) + ".png", brick_size, brick_size, 0xFF202020);
            bricks += Attr("lightmap_image", "pt_light_" + n(k) + ".png");
        }
        bricks += "/>";
    }
    bricks += "</bricks>";
    picture("pt_under.png", 64, 56, 0xFFFFFFFF);
    picture("pt_stone.png", brick_size, brick_size, pattern_colours::stone);
    picture("pt_glow.png", glow_size, glow_size, 0xFFFFFFFF);
    picture("pt_exit.png", 16, 16, 0xFFFFFF00);
    picture("pt_npc.png", 16, 16, 0xFFFFFFFF);

    std::string kind = Attr("image", "pt_npc.png") + Attr("image_cast", "pt_npc.png");
    // The common file declares exactly two NPC objects, npc_0 and npc_1, whatever s.npcs is. The
    // caller's extra XML is appended after the pattern element.
    FieldDriver::WriteXml(
        "pattern_common.xml", "",
        "<chain_match" + Attr("kern_w", "64") + Attr("kern_h", "56") + Attr("gui_establish_shift_speed", "20") +
            Attr("gui_establish_npc_id", "0") + Attr("autohint_image", "pt_glow.png") + ">" + bricks + "<npc_objects" +
            Attr("npc_walk_speed", "0.05") + Attr("npc_angle_speed", "6") + Attr("npc_idle_rand_delay", "300") +
            "><npc_0" + kind + "/><npc_1" + kind + "/></npc_objects></chain_match>" + "<pattern" +
            Attr("brick_exchange_speed", f(s.exchange_speed)) + Attr("brick_scale_speed", f(s.scale_speed)) +
            Attr("brick_busy_alpha_speed", f(s.busy_alpha_speed)) + Attr("match_fx_alpha", n(s.match_fx_alpha)) +
            Attr("match_fx_speed", "0.05") + Attr("match_fx_phase_max", "0") +
            Attr("collect_fx_time_mid", f(s.collect_fx_time_mid)) + Attr("autohint_ps", "pt_wink.col") +
            Attr("autohint_sound_id_0", "159") + Attr("autohint_sound_id_1", "159") +
            Attr("autohint_sound_id_2", "159") + "/>" +
            "<time_of_day qty=\"1\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" b=\"1\"/></time_of_day>" +
            s.common_root_children);

    std::string maps;
    const auto map = [&](const char* key, const std::vector<std::uint32_t>& pixels)
    {
        if (pixels.empty())
            return;
        const std::string name = std::string("pt_") + key + ".png";
        // The image height is the number of pixels divided by the width. For example, 60 pixels at
        // width 6 give a 6 by 10 map; an empty vector writes nothing and leaves its attribute out.
        const int w = s.map_width > 0 ? s.map_width : s.width;
        WritePixels(name, w, static_cast<int>(pixels.size()) / w, pixels);
        pictures.push_back(name);
        maps += Attr(key, name);
    };
    map("brick_map", s.brick_map);
    map("stone_map", s.stone_map);
    map("preset_map", s.preset_map);

    std::string records;
    for (int i = 0; i < s.npcs; ++i)
    {
        // NPCs are placed 40 pixels apart, starting at x 60, on the row y 700.
        records += "<npc_" + n(i) + Attr("id", n(i)) + Attr("x", n(60 + 40 * i)) + Attr("y", "700") + ">";
        // Only the first NPC gets the two-point walk-in spline, and only when npc_path is set.
        if (i == 0 && s.npc_path)
        {
            TestSupport::WriteFile("pt_walk_in.xml",
                                   "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                                   "<spline_params type=\"points_array\"/><points><p x=\"-500\" y=\"-380\" z=\"0\"/>"
                                   "<p x=\"-452\" y=\"-316\" z=\"0\"/></points></spline></spline_editor>\n");
            records += "<path qty=\"1\" spline_0=\"pt_walk_in.xml\"/>";
        }
        records += "</npc_" + n(i) + ">";
    }
    std::string weights = "<brick_weight";
    // For example, with 5 kinds, collect 3 and collect_weight 3, this writes w2=10, w3=3 and
    // w4=10.
    for (int k = 2; k < s.kinds; ++k)
        weights += Attr("w" + n(k), n(k == s.collect ? s.collect_weight : 10));
    weights += "/>";
    FieldDriver::WriteXml("pattern_level.xml",
                          Attr("m_class_type", "8") + Attr("m_next_level", "next_level.xml") + Attr("lose_time", "0"),
                          "<chain_match" + Attr("width", n(s.width)) + Attr("height", n(s.height)) +
                              Attr("center_sx", f(s.center_sx)) + Attr("center_sy", f(s.center_sy)) + maps + ">" +
                              weights + "<npc" + Attr("qty", n(s.npcs)) + ">" + records + "</npc></chain_match>" +
                              "<pattern" + Attr("brick_collect_image_num", n(s.collect)) +
                              Attr("exit_point_image", "pt_exit.png") + Attr("exit_point_x", "60") +
                              Attr("exit_point_y", "300") + "/>" + s.level_root_children);
    RegisterPictures(pictures);
}

// The fixture files must exist before the build. The seed is applied both before the build and to
// the brick program afterwards, so the same seed deals the same board.
game_field_pattern* PatternDriver::BuildPattern(const PatternFixture& fixture, std::uint32_t seed)
{
    WriteFixture(fixture);
    host.collections.insert("pt_wink.col");
    Seed(seed);
    mPattern = BuildWith<game_field_pattern>("pattern_level.xml", "pattern_common.xml", true);
    if (mPattern == nullptr)
        return nullptr;
    RandomQ::SetRandomSeed(game_field_pattern::brick_program_id, static_cast<std::int32_t>(seed));
    mPattern->start_level();
    return mPattern;
}

bool PatternDriver::Play(int max_steps)
{
    // Waits for the same ready state the bot waits for before it drags.
    return RunUntil([&] { return mPattern->established && mPattern->input_gate_open(); }, max_steps);
}

bool PatternDriver::Settle(int max_steps)
{
    return RunUntil(
        [&]
        {
            return std::none_of(mPattern->cells.begin(), mPattern->cells.end(),
                                [](const brick_pattern& cell) { return cell.slide > 0.0f; });
        },
        max_steps);
}

// Cells are stored row by row, so (x, y) is found at x + width*y.
brick_pattern& PatternDriver::Cell(int x, int y) const
{
    return mPattern->cells[static_cast<std::size_t>(x + mPattern->width * y)];
}

void PatternDriver::LayOut(const std::vector<std::string>& rows)
{
    for (int y = 0; y < mPattern->height && y < static_cast<int>(rows.size()); ++y)
        for (int x = 0; x < mPattern->width && x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x)
        {
            brick_pattern& cell = Cell(x, y);
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            cell.hole = c == '#';
            cell.stone = c == 'S';
            // Any character other than a digit sets kind 2, including '#' and 'S'; rows or columns
            // beyond the board are ignored.
            cell.kind = c >= '0' && c <= '9' ? c - '0' : 2;
            cell.scale = 1.0f;
        }
}

// Clears every target first, so only the listed cells want the collect kind afterwards.
void PatternDriver::SetTargets(const std::vector<int>& indices)
{
    for (brick_pattern& cell : mPattern->cells)
        cell.target_kind = -1;
    for (const int i : indices)
        mPattern->cells[static_cast<std::size_t>(i)].target_kind = mPattern->collect_kind;
}

void PatternDriver::MoveToCell(int index)
{
    const brick_pattern& cell = mPattern->cells[static_cast<std::size_t>(index)];
    // Uses the cell position without any board offset, rounded to whole pixels.
    MoveTo(std::round(cell.x), std::round(cell.y));
}

void PatternDriver::ClickCell(int index)
{
    const brick_pattern& cell = mPattern->cells[static_cast<std::size_t>(index)];
    MoveToCell(index);
    Press(std::round(cell.x), std::round(cell.y));
    Release(std::round(cell.x), std::round(cell.y));
}

void PatternDriver::DragAlong(const std::vector<int>& way, bool settle)
{
    // An empty way sends no input at all. A single-cell way presses, nudges and releases on that
    // one cell.
    if (way.empty())
        return;
    const brick_pattern& first = mPattern->cells[static_cast<std::size_t>(way.front())];
    MoveToCell(way.front());
    Press(std::round(first.x), std::round(first.y));
    MoveTo(std::round(first.x) + 2.0f, std::round(first.y) + 1.0f);
    for (std::size_t i = 1; i < way.size(); ++i)
    {
        MoveToCell(way[i]);
        // Settling after each hop matches the bot's wait for slides. Without settle, every move is
        // queued with no frames in between.
        if (settle)
            Settle();
    }
    const brick_pattern& last = mPattern->cells[static_cast<std::size_t>(way.back())];
    Release(std::round(last.x), std::round(last.y));
}
