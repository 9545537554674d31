#pragma once
// A small rolling-bricks level for tests and benchmarks: a straight path across the screen (or the points a
// test gives), solid one-colour pictures, and the field built on the driver's test clock with the slide-in
// skipped. Kinds 2, 3 and 4 are red, green and blue bricks; the station sits below the path's middle.

#include "game/minigames/game_field_kibu.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KibuLevel
{
    // The path in screen pixels; its file is centred on the screen with y up.
    std::vector<std::pair<int, int>> path = {{100, 400}, {900, 400}};
    std::vector<std::pair<int, int>> exit_path; // the victory walk; empty: none
    float brick_speed = 0.0f;                   // path pixels per unit
    float slide_speed = 4.0f;
    float step = 40.0f;
    float victory_speed = 20.0f;
    int bricks = 5;
    int weight_2 = 10;
    int weight_3 = 10;
    int weight_4 = 10;
    float teleport_speed = 25.0f;
    float scale_speed = 0.1f;
    int threshold_0 = 3;
    int threshold_1 = 10;
    float multiplier = 1.0f;
    int closing_dialog = -1;
    std::vector<int> dialog_ids; // the level's own dialogs
    int station_x = 500;
    int station_y = 650;
    float select_radius = 20.0f;
    int brick_score = 10;
    float pulse_amplitude = 0.0f;
    int npc_x = 200;
    int npc_y = 600;
    int exit_x = 900;
    int exit_y = 600;
    float light = 1.0f;
    float lightmaps_alpha = 0.0f;
};

// Picture colours (0xAARRGGBB).
namespace kibu_colours
{
constexpr std::uint32_t red = 0xFFFF0000;
constexpr std::uint32_t green = 0xFF00FF00;
constexpr std::uint32_t blue = 0xFF0000FF;
constexpr std::uint32_t pusher = 0xFFFF00FF;
constexpr std::uint32_t npc = 0xFFFFFF00;
constexpr std::uint32_t background = 0xFF203040;
} // namespace kibu_colours

class KibuDriver : public FieldDriver
{
public:
    // Writes the pictures, the path, the level and the common file; registers the pictures.
    void WriteFixture(const KibuLevel& level);
    // The field of the fixture, seeded, its level started and established (one update); null when it did not
    // construct.
    game_field_kibu* BuildKibu(const KibuLevel& level, std::uint32_t seed = 7);
    // Sets the chain to these kinds, at rest and spaced by one step from the front place down.
    static void LayChain(game_field_kibu& field, const std::vector<int>& kinds, float front_place);

    static constexpr const char* kLevel = "kibu_level.xml";
    static constexpr const char* kCommon = "kibu_common.xml";
};

// "<?xml ...?><spline_editor>... points ...</spline_editor>" for points in screen pixels (1024 x 768).
std::string KibuSplineXml(const std::vector<std::pair<int, int>>& points);
// A w x h picture of one colour.
void WriteSolidPicture(const std::string& file, int w, int h, std::uint32_t colour);
