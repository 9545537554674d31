/*
 * Turns a KibuLevel into files on disk and a live field. WriteFixture writes solid-colour PNGs,
 * spline XML converted from screen pixels by KibuSplineXml, and a common and a level XML built
 * from Attr and Num text pieces. BuildKibu then gives the driver's host the effect names those
 * files mention, builds the field from the two files, seeds both the driver and the field's
 * generator, starts the level and runs one update. LayChain skips play and writes a chain straight
 * into the field, with places and screen points already resolved.
 */
#include "tests/game/minigames/kibu_fixture.hpp"

#include "effects/random_manager.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>

namespace
{

// The screen size that spline points are centred on and that the background picture is drawn at.
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// Gives name="value" with a leading space, so pieces can be appended one after another to an
// element's name; the value goes in unchanged, so it must hold no quote.
std::string Attr(const std::string& name, const std::string& value)
{
    return " " + name + "=\"" + value + "\"";
}

// std::to_string prints six decimals, so 0.05 is written as 0.050000.
std::string Num(float value)
{
    return std::to_string(value);
}

} // namespace

// Moves the origin to the screen centre and flips y: screen (100, 400) becomes x -412, y -16 (100
// - 512 and 384 - 400), and (900, 400) becomes 388, -16. z is always 0, and an empty list gives an
// empty points element.
std::string KibuSplineXml(const std::vector<std::pair<int, int>>& points)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<spline_editor><spline>"
                       "<spline_params type=\"points_array\"/><points>";
    for (const auto& [x, y] : points)
        text += "<p" + Attr("x", std::to_string(x - kScreenW / 2)) + Attr("y", std::to_string(kScreenH / 2 - y)) +
                Attr("z", "0") + "/>";
    return text + "</points></spline></spline_editor>\n";
}

// GetBits is filled as w * h consecutive 32-bit pixels. A failed write makes ASSERT_TRUE return
// from this void helper only; the caller runs on with the failure recorded.
void WriteSolidPicture(const std::string& file, int w, int h, std::uint32_t colour)
{
    auto image = ImageLib::Image::Create(w, h);
    for (int i = 0; i < w * h; ++i)
        image->GetBits()[i] = colour;
    ASSERT_TRUE(ImageLib::WritePNG(file, *image));
}

void KibuDriver::WriteFixture(const KibuLevel& l)
{
    using namespace kibu_colours;
    WriteSolidPicture("kibu_plate.png", 8, 8, 0xFF808080);
    WriteSolidPicture("kibu_red.png", 16, 16, red);
    WriteSolidPicture("kibu_green.png", 16, 16, green);
    WriteSolidPicture("kibu_blue.png", 16, 16, blue);
    WriteSolidPicture("kibu_glow.png", 16, 16, 0x80FFFFFF);
    // Three files: each picture's animation is its own.
    WriteSolidPicture("kibu_pusher.png", 20, 20, pusher);
    WriteSolidPicture("kibu_pusher_begin.png", 20, 20, pusher);
    WriteSolidPicture("kibu_pusher_2.png", 20, 20, pusher);
    WriteSolidPicture("kibu_shadow.png", 24, 24, 0x40000000);
    WriteSolidPicture("kibu_npc.png", 12, 12, npc);
    WriteSolidPicture("kibu_aim.png", 4, 200, 0xFFFFFFFF);
    WriteSolidPicture("kibu_arrival.png", 8, 8, 0xFFFFFFFF);
    WriteSolidPicture("kibu_exit.png", 8, 8, 0xFF00FFFF);
    WriteSolidPicture("kibu_bg.png", kScreenW, kScreenH, background);
    // Lists exactly the fourteen files written above.
    RegisterPictures({"kibu_plate.png", "kibu_red.png", "kibu_green.png", "kibu_blue.png", "kibu_glow.png",
                      "kibu_pusher.png", "kibu_pusher_begin.png", "kibu_pusher_2.png", "kibu_shadow.png",
                      "kibu_npc.png", "kibu_aim.png", "kibu_arrival.png", "kibu_exit.png", "kibu_bg.png"});
    TestSupport::WriteFile("kibu_path.xml", KibuSplineXml(l.path));
    // The exit spline file and the level's gui_npc_exit_spline attribute further down are both
    // written only for a non-empty exit_path, so the level never names a file that was not
    // written.
    if (!l.exit_path.empty())
        TestSupport::WriteFile("kibu_exit_path.xml", KibuSplineXml(l.exit_path));

    const std::string npc = Attr("image", "kibu_npc.png") + Attr("image_walk", "kibu_npc.png") +
                            Attr("image_cast", "kibu_npc.png") + Attr("image_shadow", "kibu_shadow.png");
    // Five brick entries to match qty 5; kinds 2, 3 and 4 carry a weight_pname, which ties each
    // one to the red, green or blue attribute of the level's brick_weight element.
    const std::string brick = "<brick_0" + Attr("image", "kibu_plate.png") + "/><brick_1" +
                              Attr("image", "kibu_plate.png") + Attr("lightmap_image", "kibu_glow.png") + "/>" +
                              "<brick_2" + Attr("image", "kibu_red.png") + Attr("lightmap_image", "kibu_glow.png") +
                              Attr("weight_pname", "red") + "/><brick_3" + Attr("image", "kibu_green.png") +
                              Attr("weight_pname", "green") + "/><brick_4" + Attr("image", "kibu_blue.png") +
                              Attr("weight_pname", "blue") + "/>";
    // The common file holds the chain geometry, the character settings and the brick list under
    // chain_match. It is followed by the kibu element, which carries the effect names BuildKibu
    // registers and the tuning taken from the level: step, pulse amplitude, select radius, score,
    // scale speed and both thresholds. Last comes one time of day whose r, g and b all take the
    // light value.
    WriteXml(
        kCommon, Attr("m_fs_img_time", "20"),
        "<chain_match" + Attr("kern_w", "60") + Attr("kern_h", "52") + Attr("gui_establish_shift_speed", "20") +
            Attr("gui_establish_npc_id", "0") + "><npc_objects" + Attr("npc_walk_speed", "0.05") +
            Attr("npc_angle_speed", "6") + Attr("npc_idle_rand_delay", "300") + Attr("npc_move_sound_id", "116") +
            "><npc_0" + npc + "/><npc_11" + Attr("image_shadow", "kibu_shadow.png") + "/></npc_objects><bricks" +
            Attr("qty", "5") + ">" + brick + "</bricks></chain_match>" + "<kibu" +
            Attr("pusher_walk_image", "kibu_pusher.png") + Attr("pusher_walk_begin_image", "kibu_pusher_begin.png") +
            Attr("pusher_walk_2_image", "kibu_pusher_2.png") + Attr("pusher_dust_ps", "pusher_dust.ps") +
            Attr("brick_dust_ps", "brick_dust.ps") + Attr("brick_step", Num(l.step)) +
            Attr("brick_scale_amplitude", Num(l.pulse_amplitude)) + Attr("brick_scale_phase_shift", "0.5") +
            Attr("brick_scale_speed", "0.05") + Attr("brick_select_radius", Num(l.select_radius)) +
            Attr("brick_explosion_col", "explosion.col") + Attr("brick_score", std::to_string(l.brick_score)) +
            Attr("teleport_ps", "teleport.col") + Attr("teleport_scale_speed", Num(l.scale_speed)) +
            Attr("teleport_correct_treshold_0", std::to_string(l.threshold_0)) +
            Attr("teleport_correct_treshold_1", std::to_string(l.threshold_1)) + Attr("laser_image", "kibu_aim.png") +
            Attr("brick_arrive_fx_image", "kibu_arrival.png") + "/>" + "<time_of_day" + Attr("qty", "1") +
            Attr("tod_speed", "0.01") + "><t_0" + Attr("r", Num(l.light)) + Attr("g", Num(l.light)) +
            Attr("b", Num(l.light)) + Attr("lightmaps_alpha", Num(l.lightmaps_alpha)) + "/></time_of_day>");

    // qty always equals the number of dial_ entries; an empty dialog_ids gives qty 0.
    std::string dialogs = "<dialogs" + Attr("qty", std::to_string(l.dialog_ids.size())) + ">";
    for (std::size_t i = 0; i < l.dialog_ids.size(); ++i)
        dialogs += "<dial_" + std::to_string(i) + Attr("id", std::to_string(l.dialog_ids[i])) + "/>";
    dialogs += "<activates qty=\"0\"/></dialogs>";
    // The level file names the path, the speeds, the chain length, the station, character and exit
    // points; brick_weight carries weight_2 to weight_4 under the names the common file's
    // weight_pname values use.
    WriteXml(kLevel,
             Attr("m_class_type", "7") + Attr("m_next_level", "next_level.xml") + Attr("lose_time", "100000") +
                 Attr("bground_img", "kibu_bg.png") + Attr("current_time_of_day", "0"),
             "<chain_match" + Attr("gui_establish_sx", "0") + Attr("gui_establish_sy", "0") + ">" + dialogs +
                 "<brick_weight" + Attr("red", std::to_string(l.weight_2)) + Attr("green", std::to_string(l.weight_3)) +
                 Attr("blue", std::to_string(l.weight_4)) + "/></chain_match><kibu" + Attr("spline", "kibu_path.xml") +
                 (l.exit_path.empty() ? std::string() : Attr("gui_npc_exit_spline", "kibu_exit_path.xml")) +
                 Attr("brick_speed", Num(l.brick_speed)) + Attr("brick_perc_speed", Num(l.slide_speed)) +
                 Attr("pusher_victory_speed", Num(l.victory_speed)) +
                 Attr("last_victory_dialog_id", std::to_string(l.closing_dialog)) +
                 Attr("brick_speed_multiplier", Num(l.multiplier)) +
                 Attr("brick_speed_multiplier_decreasing_speed", "0.01") +
                 Attr("bricks_qty", std::to_string(l.bricks)) + Attr("teleport_brick_x", std::to_string(l.station_x)) +
                 Attr("teleport_brick_y", std::to_string(l.station_y)) + Attr("teleport_speed", Num(l.teleport_speed)) +
                 Attr("gui_npc_x", std::to_string(l.npc_x)) + Attr("gui_npc_y", std::to_string(l.npc_y)) +
                 Attr("exit_point_x", std::to_string(l.exit_x)) + Attr("exit_point_y", std::to_string(l.exit_y)) +
                 Attr("exit_point_image", "kibu_exit.png") + "/>");
}

game_field_kibu* KibuDriver::BuildKibu(const KibuLevel& level, std::uint32_t seed)
{
    WriteFixture(level);
    // The host learns the effect names WriteFixture put in the common file before the field is
    // built from it.
    host.prototypes = {{"pusher_dust.ps", 1}, {"brick_dust.ps", 2}};
    host.collections = {"explosion.col", "teleport.col"};
    game_field_kibu* field = BuildWith<game_field_kibu>(kLevel, kCommon, true);
    // A failed build returns before any seeding, so the driver's random state is left untouched.
    if (field == nullptr)
        return nullptr;
    Seed(seed);
    // Masking to 31 bits keeps the seed a non-negative int32: 7 stays 7, and 0xFFFFFFFF becomes
    // 0x7FFFFFFF.
    RandomQ::SetRandomSeed(field->generator_id, static_cast<std::int32_t>(seed & 0x7FFFFFFF));
    field->start_level();
    Step();
    return field;
}

// Replaces the chain with default bricks. With front_place 0.8 and the default step of 0.05 (40 px
// over the 800-px path), the places are 0.8, 0.75, 0.7 and so on. grow_scale 1 makes each brick
// full size at once, and x, y are looked up on the path here rather than left to an update.
void KibuDriver::LayChain(game_field_kibu& field, const std::vector<int>& kinds, float front_place)
{
    field.chain.assign(kinds.size(), brick_kibu{});
    for (std::size_t i = 0; i < kinds.size(); ++i)
    {
        field.chain[i].kind = kinds[i];
        field.chain[i].place = front_place - static_cast<float>(i) * field.step;
        field.chain[i].grow_scale = 1.0f;
        field.path_point(field.chain[i].place, field.chain[i].x, field.chain[i].y);
    }
    // Cleared, so laying a chain requests no run search; RunsAreSearchedOnlyAtRest sets it itself
    // when it wants one.
    field.run_check_pending = false;
}
