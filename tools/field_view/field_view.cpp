// field_view LEVEL --prev LEVEL [--out FOLDER] [--seed N]: plays the level change from the previous level to
// LEVEL and then a forced win of LEVEL, headless, drawing the field through the software renderer into PNG
// frames: FOLDER/<level>_slide_<t>.png while the board slides in (t in clock units from the change) and
// FOLDER/<level>_victory_<t>.png from the forced win until the victory screen (t from the win). The fields
// come from the game's field factory with every mode this program knows registered, as the game builds
// them: the previous level started in its solved look and painted into the two transition pictures, the new
// one handed the pictures and the player's character.
//
// LEVEL and the previous level are paths ending in content/level/<file>.xml of one program folder (the part
// before content/), where the names inside the files are looked up. Prints one line per frame. Exit status 1
// when a level cannot be built, the board never settles in or the win never reaches the victory screen; 2 on
// a bad argument.

#include "effects/random_manager.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/random15.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "game/minigames/minigame_stub.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/field_factory.hpp"
#include "tools/chain_board/headless_host.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int screen_width = 1024;
constexpr int screen_height = 768;
constexpr int slide_limit = 1000;   // clock units: ten seconds of sliding
constexpr int victory_limit = 6000; // a minute from the win to the victory screen
constexpr int slide_every = 8;      // a frame every this many units while sliding
constexpr int victory_every = 40;   // and while the win plays
constexpr int victory_group = 7;
constexpr int play_group = 1;

// A game screen as far as a field asks for one: the play group current until the victory group shows, no
// messages, no players; the victory flag kept for the caller.
class view_host : public chain_board::headless_host
{
public:
    view_host()
    {
        // The head-up display and the characters' pictures load with the game; here on first use.
        resources()->register_on_demand("root/game");
    }

    [[nodiscard]] bool has_game_screen() override { return true; }
    [[nodiscard]] bool has_gui() override { return true; }
    [[nodiscard]] int current_group() override { return group; }
    void show_group(int shown, bool show) override
    {
        if (show && (shown == play_group || shown == victory_group))
            group = shown;
        if (show && shown == play_group)
            play_shown = true;
    }
    [[nodiscard]] float group_fade(int shown) override { return shown == group ? 1.0f : 0.0f; }
    void set_victory_flag(bool on) override { victory = on; }

    int group = -1;
    bool play_shown = false;
    bool victory = false;
};

struct options
{
    std::string level;
    std::string previous;
    std::string out = ".";
    std::uint32_t seed = 1;
};

// The program folder and the level's name inside it; false when the path is not under a content/ folder.
bool split_path(const std::string& path, std::string& folder, std::string& name)
{
    const std::string absolute = std::filesystem::absolute(path).lexically_normal().generic_string();
    const std::size_t content = absolute.rfind("/content/");
    if (content == std::string::npos)
        return false;
    folder = absolute.substr(0, content);
    name = absolute.substr(content + 1);
    return true;
}

field_factory make_factory(view_host& host)
{
    field_factory factory;
    factory.register_class(game_field_chain::chain_class_type,
                           [&host](Kest::app* application, config_handle& level, config_handle& common, bool skip)
                           { return std::make_unique<game_field_chain>(application, &level, &common, skip, &host); });
    // The mini-game frame's test mode, which the game itself never registers.
    factory.register_class(
        game_field_minigame_stub::stub_class_type,
        [&host](Kest::app* application, config_handle& level, config_handle& common, bool skip)
        { return std::make_unique<game_field_minigame_stub>(application, &level, &common, skip, &host); });
    for (const minigame_mode& mode : shipped_minigame_modes())
    {
        const minigame_mode::creator create = mode.create;
        factory.register_class(mode.class_type, [&host, create](Kest::app* application, config_handle& level,
                                                                config_handle& common, bool skip)
                               { return create(application, &level, &common, skip, &host); });
    }
    return factory;
}

std::unique_ptr<level_field> build(const field_factory& factory, const std::string& name, config_handle& common,
                                   bool skip)
{
    config_handle level;
    level.open(name.c_str());
    if (!level.is_valid())
    {
        std::fprintf(stderr, "field_view: cannot read %s\n", name.c_str());
        return nullptr;
    }
    const int class_type = level.get_int("root/m_class_type");
    if (!factory.has_class(class_type))
    {
        std::fprintf(stderr, "field_view: %s: no mode of class type %d here\n", name.c_str(), class_type);
        return nullptr;
    }
    auto field = factory.create_field(class_type, nullptr, level, common, skip);
    if (field == nullptr || !field->is_constructed())
    {
        std::fprintf(stderr, "field_view: %s is refused by its mode (class type %d)\n", name.c_str(), class_type);
        return nullptr;
    }
    return field;
}

// Opaque black as the screen is, or clear as the game's overlay picture starts.
std::unique_ptr<Kest::MemoryImage> screen_picture(std::uint32_t fill = 0xFF000000u)
{
    auto picture = std::make_unique<Kest::MemoryImage>(nullptr);
    const std::vector<std::uint32_t> pixels(static_cast<std::size_t>(screen_width) * screen_height, fill);
    picture->SetBits(pixels.data(), screen_width, screen_height, true);
    return picture;
}

bool write_picture(Kest::MemoryImage& picture, const std::string& file)
{
    auto out = ImageLib::Image::Create(screen_width, screen_height);
    std::memcpy(out->GetBits(), picture.GetBits(), sizeof(std::uint32_t) * screen_width * screen_height);
    if (!ImageLib::WritePNG(file, *out))
    {
        std::fprintf(stderr, "field_view: cannot write %s\n", file.c_str());
        return false;
    }
    std::printf("%s\n", file.c_str());
    return true;
}

bool write_frame(level_field& field, const std::string& file)
{
    const auto target = screen_picture();
    {
        Kest::Graphics g(target.get());
        field.draw(&g);
    }
    return write_picture(*target, file);
}

std::string frame_name(const options& o, const std::string& stem, const char* stage, int t)
{
    char number[16];
    std::snprintf(number, sizeof number, "%04d", t);
    return (std::filesystem::path(o.out) / (stem + "_" + stage + "_" + number + ".png")).string();
}

int run(const options& o, const std::string& level_name, const std::string& previous_name)
{
    view_host host;
    const field_factory factory = make_factory(host);
    config_handle common;
    common.open("content/level/common.xml");
    if (!common.is_valid())
    {
        std::fprintf(stderr, "field_view: cannot read content/level/common.xml\n");
        return 1;
    }
    const std::string stem = std::filesystem::path(level_name).stem().string();

    // The previous level as the game builds it for its picture: started, solved, painted.
    std::unique_ptr<Kest::Image> picture;
    std::unique_ptr<Kest::Image> overlay;
    int npc_x = 0;
    int npc_y = 0;
    float npc_angle = 0.0f;
    {
        auto previous = build(factory, previous_name, common, true);
        if (previous == nullptr)
            return 1;
        previous->clear_tutorial_pending();
        previous->start_level();
        previous->apply_solved_state();
        auto image = screen_picture();
        auto upper = screen_picture(0);
        previous->render_snapshot(image.get());
        previous->render_snapshot_overlay(upper.get());
        previous->get_npc_position(previous->get_player_npc_id(), &npc_x, &npc_y);
        previous->get_npc_angle(previous->get_player_npc_id(), &npc_angle);
        // The two pictures as the new level receives them.
        if (!write_picture(*image, frame_name(o, stem, "from_picture", 0)) ||
            !write_picture(*upper, frame_name(o, stem, "from_overlay", 0)))
            return 1;
        picture = std::move(image);
        overlay = std::move(upper);
    }

    config_handle level;
    level.open(level_name.c_str());
    const bool skip = level.is_valid() && level.get_int("root/skip_gui_establishing") != 0;
    level.close();
    auto field = build(factory, level_name, common, skip);
    if (field == nullptr)
        return 1;
    field->start_level();
    if (!skip)
    {
        field->set_transition_images(std::move(picture), std::move(overlay));
        field->carry_over_player_npc(npc_x, npc_y, npc_angle);
    }

    // The slide: frames until a few units after the play group shows (the board is established then).
    bool ok = write_frame(*field, frame_name(o, stem, "slide", 0));
    int t = 0;
    int settled_at = -1;
    while (ok && t < slide_limit && (settled_at < 0 || t < settled_at + 2 * slide_every))
    {
        host.clock += 1.0f;
        field->update(1.0f);
        ++t;
        if (settled_at < 0 && host.play_shown)
        {
            settled_at = t;
            std::printf("established after %d units\n", t);
            ok = write_frame(*field, frame_name(o, stem, "slide", t));
        }
        else if (t % slide_every == 0)
            ok = write_frame(*field, frame_name(o, stem, "slide", t));
    }
    if (!ok)
        return 1;
    if (settled_at < 0)
    {
        std::fprintf(stderr, "field_view: %s never settled in within %d units\n", level_name.c_str(), slide_limit);
        return 1;
    }

    // The forced win: frames until the victory screen shows, and one after.
    field->force_victory();
    t = 0;
    int won_at = -1;
    ok = write_frame(*field, frame_name(o, stem, "victory", 0));
    while (ok && t < victory_limit && (won_at < 0 || t < won_at + victory_every))
    {
        host.clock += 1.0f;
        field->update(1.0f);
        field->check_victory();
        ++t;
        if (won_at < 0 && host.victory)
        {
            won_at = t;
            std::printf("victory screen after %d units\n", t);
            ok = write_frame(*field, frame_name(o, stem, "victory", t));
        }
        else if (t % victory_every == 0)
            ok = write_frame(*field, frame_name(o, stem, "victory", t));
    }
    if (!ok)
        return 1;
    if (won_at < 0)
    {
        std::fprintf(stderr, "field_view: %s never reached the victory screen within %d units\n", level_name.c_str(),
                     victory_limit);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--prev" && i + 1 < argc)
            o.previous = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            o.out = argv[++i];
        else if (arg == "--seed" && i + 1 < argc)
            o.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (o.level.empty() && arg.rfind("--", 0) != 0)
            o.level = arg;
        else
        {
            o.level.clear();
            break;
        }
    }
    std::string folder;
    std::string level_name;
    std::string previous_folder;
    std::string previous_name;
    if (o.level.empty() || o.previous.empty() || !split_path(o.level, folder, level_name) ||
        !split_path(o.previous, previous_folder, previous_name) || previous_folder != folder)
    {
        std::fprintf(stderr, "usage: field_view LEVEL --prev LEVEL [--out FOLDER] [--seed N]\n"
                             "  (both levels under the content/ folder of one program folder)\n");
        return 2;
    }
    std::error_code error;
    o.out = std::filesystem::absolute(o.out).string();
    std::filesystem::create_directories(o.out, error);
    std::filesystem::current_path(folder, error);
    if (error)
    {
        std::fprintf(stderr, "field_view: cannot enter %s\n", folder.c_str());
        return 1;
    }

    CreateFileSystem(1);
    SetCodingFlag(true); // the content's plain files
    RandomQ::InitRandomDriver();
    EngineQ::SeedRand15(o.seed);
    RandomQ::SetRandomSeed(0, static_cast<std::int32_t>(o.seed & 0x7FFFFFFF));
    const int status = run(o, level_name, previous_name);
    RandomQ::DestroyRandomDriver();
    DestroyFileSystem();
    return status;
}
