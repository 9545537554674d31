/*
 * Builds the base board field and serves the parts every mode shares. The constructor first fixes
 * the host, creating an owned application host when none is given, because every later reader and
 * loader reaches resources, sounds and the gui through m_host. It then reads the level and common
 * configurations in a fixed order: level keys, then the sub-loaders, the background, the
 * environment lists and the player keys. The destructor gives every resource handle back and ends
 * the sounds it started. The remaining methods are the inert field's answers, namely a blue
 * screen, a time limit counted from m_clock_start and the victory statistics texts, plus helpers
 * that route handles through the host's resource manager.
 */
#include "game/field/game_field.hpp"

#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/field/water_mesh.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

using write_log_levels::log_error;
// The inert field's draw fills the screen with the first colour and writes its level name in the
// second.
const Kest::Color generic_fill(0, 0, 255, 255);
const Kest::Color generic_text(255, 255, 255, 255);
// Labels of the victory screens (groups 7, 19 and 20) that show the level statistics.
constexpr int stats_time_labels[] = {7007, 19007, 20007};
constexpr int stats_score_labels[] = {7008, 19008, 20008};
constexpr int stats_total_labels[] = {7009, 19009, 20009};

// An absent key gives an empty string, and get_resource turns an empty name into a null handle
// without asking the manager.
std::string read_text(const config_handle& config, const std::string& path)
{
    const char* text = config.get_string(path.c_str());
    return text != nullptr ? text : "";
}

} // namespace

// skip_establishing is ignored, so m_establishing always starts true. With null configurations the
// constructor logs and returns early, leaving m_constructed false. m_host is already set at that
// point, so the destructor can still use it.
game_field::game_field(Kest::app* application, config_handle* level, config_handle* common, bool /*skip_establishing*/,
                       field_host* host)
    : level_field(application)
{
    if (host == nullptr)
    {
        m_own_host = std::make_unique<app_field_host>(application);
        host = m_own_host.get();
    }
    m_host = host;
    m_debug_color_index = 2;
    if (level == nullptr || common == nullptr)
    {
        write_log(log_error, "Trying create game_field with NULL xml config objects\r\n");
        return;
    }
    // Replaces the member's default of 60000 units with a whole day of clock units.
    m_time_limit = day_in_units;
    read_level_keys(*level, *common);

    load_tutorials(level, common);
    load_dialogs(level, common);
    load_tooltips(level, common);
    init_flying_sprites(common);
    init_screen_flash(common);
    // The jump-out messages are cleared only when a game screen exists to hold them.
    if (m_host->has_game_screen())
        m_host->clear_jumpout_messages();
    load_times_of_day(level, common);
    load_hud(level, common);

    // A level without a background key leaves m_bground_img null, and create_level_water then
    // skips the opaque-background step.
    if (const std::string background = level->get_file_name("root/bground_img"); !background.empty())
        m_bground_img = get_resource(background.c_str());
    read_enviro_lists(*level);
    // This call must follow read_level_keys. That function stores the configured ambient sound id,
    // and read_player_keys passes that id to play_ambient and keeps the returned value in its
    // place.
    read_player_keys(*level, *common);
    // Set only at the end of a full construction. A later refuse_level still makes is_constructed
    // report false.
    m_constructed = true;
}

// For example, (40, 30, 1000) gives "its board size, 40 x 30 cells, is outside what a board can
// hold (0 to 1000 cells)".
std::string game_field::board_refusal(int width, int height, int most)
{
    return "its board size, " + std::to_string(width) + " x " + std::to_string(height) +
           " cells, is outside what a board can hold (0 to " + std::to_string(most) + " cells)";
}

void game_field::read_level_keys(config_handle& level, config_handle& common)
{
    // A configuration without a file name leaves the name empty, so get_level_name returns null
    // and find_level_index matches nothing.
    if (level.file_name() != nullptr)
        m_level_file_name = level.file_name();
    // Kept as written (a blank as none): the level switch and the win that stores it check it, and say why they
    // refuse it; a name leaving the content folder is never opened.
    m_next_level = level.get_text("root/m_next_level");
    if (is_blank(m_next_level))
        m_next_level.clear();
    m_prev_level = level.get_file_name("root/m_prev_level");
    // Any nonzero value marks the last level.
    m_last_level = level.get_int("root/m_last_level") != 0;
    m_fscore_speed_x = common.get_float("root/m_fscore_speed_x");
    m_fscore_speed_y = common.get_float("root/m_fscore_speed_y");
    m_fscore_speed_a = common.get_float("root/m_fscore_speed_a");
    m_ambient_sound = level.get_int("root/m_ambient_sound");
    m_perc_start = level.get_float("root/m_perc_start");
    m_perc_end = level.get_float("root/m_perc_end");
    m_comics_group_after_victory = level.get_int("root/m_activate_comics_group_after_victory");

    // A level without a playlist keeps the music that plays: an empty playlist would silence it.
    if (const std::string track = level.get_file_name("root/track"); !track.empty())
        m_host->load_music_playlist(track);

    const std::string font_name = read_text(common, "root/m_fnt");
    m_font = get_resource(font_name.c_str());
    // A missing font is only logged. draw then fills the screen and writes no text.
    if (m_font == nullptr)
        write_log(log_error, "Can't find font in game_field_match3: " + font_name + "\r\n");
}

void game_field::read_enviro_lists(config_handle& level)
{
    const int particle_count = level.get_count("root/enviro_particles/qty", most_list_entries);
    // Misses are written per index. An item whose prototype failed to load is still pushed, so
    // list positions keep matching the par_<i> keys.
    missing_list_log missing_particles(level, "root/enviro_particles/qty");
    for (int i = 0; i < particle_count; ++i)
    {
        const std::string key = "root/enviro_particles/par_" + std::to_string(i) + "/";
        enviro_ps item;
        const std::string file = read_text(level, key + "filename");
        item.prototype = m_host->find_particle_system(file);
        if (item.prototype == nullptr)
            missing_particles.write(i, "Can't load environment ps " + file);
        item.x = level.get_int((key + "x").c_str());
        item.y = level.get_int((key + "y").c_str());
        item.switch_range = level.get_float((key + "switch_range").c_str());
        // A range below 1 leaves the item unarmed. For example, 0.5 is not armed, while 40 makes
        // it wait until the character is within 40 pixels.
        item.switch_armed = item.switch_range >= 1.0f;
        m_enviro_particles.push_back(item);
    }
    const int sound_count = level.get_count("root/enviro_sound/qty", most_list_entries);
    for (int i = 0; i < sound_count; ++i)
    {
        const std::string key = "root/enviro_sound/snd_" + std::to_string(i) + "/";
        enviro_snd item;
        item.ref_sound = level.get_int((key + "ref_sound").c_str());
        item.loop = level.get_int((key + "loop").c_str()) != 0;
        item.x = level.get_int((key + "x").c_str());
        item.y = level.get_int((key + "y").c_str());
        item.switch_range = level.get_float((key + "switch_range").c_str());
        item.switch_armed = item.switch_range >= 1.0f;
        item.fadein = level.get_int((key + "fadein").c_str()) != 0;
        m_enviro_sounds.push_back(item);
    }
    // Pass 0 reads lightmaps and pass 1 reads overlays with the same code. For example, overlay
    // item 3 reads its keys under "root/enviro_overlay/ov_3/".
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool overlays = pass == 1;
        const std::string list = overlays ? "root/enviro_overlay/" : "root/enviro_lightmap/";
        const std::string kind = overlays ? "overlay" : "lightmap";
        const int count = level.get_count((list + "qty").c_str(), most_list_entries);
        missing_list_log missing(level, list + "qty");
        for (int i = 0; i < count; ++i)
        {
            const std::string key = list + (overlays ? "ov_" : "lm_") + std::to_string(i) + "/";
            enviro_lm item;
            const std::string name_0 = read_text(level, key + "image_0");
            item.image_0 = get_resource(name_0.c_str());
            if (item.image_0 == nullptr)
                missing.write(i, "Can't load environment " + kind + " image_0 " + name_0);
            // The second picture is optional: only a named one that is missing is worth a line.
            const std::string name_1 = read_text(level, key + "image_1");
            item.image_1 = get_resource(name_1.c_str());
            // Overlays never log a missing second picture. Lightmaps log one only when the key
            // names a picture.
            if (item.image_1 == nullptr && !overlays && !name_1.empty())
                missing.write(i, "Can't load environment lightmap image_1 " + name_1);
            item.x = level.get_float((key + "x").c_str());
            item.y = level.get_float((key + "y").c_str());
            item.swap_range = level.get_float((key + "swap_range").c_str());
            // An item swaps only if its second picture actually loaded.
            item.swap_armed = item.image_1 != nullptr;
            item.earthquake = level.get_int((key + "earthquake").c_str()) != 0;
            // under_layer is read only for overlays, and overlay and tod_independent only for
            // lightmaps. The other fields keep their defaults.
            if (overlays)
            {
                item.under_layer = level.get_int((key + "under_layer").c_str()) != 0;
                m_enviro_overlays.push_back(item);
            }
            else
            {
                item.overlay = level.get_int((key + "overlay").c_str()) != 0;
                item.tod_independent = level.get_int((key + "tod_independent").c_str()) != 0;
                m_enviro_lightmaps.push_back(item);
            }
        }
    }
}

void game_field::read_player_keys(config_handle& level, config_handle& common)
{
    // The level's value is read as a float and truncated. Zero or a negative result falls back to
    // the common file's id.
    m_npc_move_sound_id = static_cast<int>(level.get_float("root/chain_match/npc_move_sound_id"));
    if (m_npc_move_sound_id <= 0)
        m_npc_move_sound_id = static_cast<int>(common.get_float("root/chain_match/npc_objects/npc_move_sound_id"));
    m_npc_0_switch_lm_size_mode = level.get_int("root/chain_match/npc/npc_0_switch_lm_size_mode");
    m_npc_0_switch_lm_size = common.get_float("root/chain_match/npc_objects/npc_0_switch_lm_size");
    // Mode 1 flips the flag during construction. Since it starts false, the level begins with the
    // switched size.
    if (m_npc_0_switch_lm_size_mode == 1)
        m_npc_0_lm_switched = !m_npc_0_lm_switched;

    m_mouse_lightmap = get_resource(common.get_string("root/mouse_lightmap"));
    // From here on m_ambient_sound holds what play_ambient returned. end_ambient_sound and the
    // destructor treat only values of 0 or more as something to end.
    m_ambient_sound = m_host->play_ambient(m_ambient_sound);
    m_hack_activate_at_start = level.get_int("root/hack_activate_at_start");

    const std::string fx_name = read_text(common, "root/chain_match/player_npc_fx_image");
    m_player_npc_fx_image = get_resource(fx_name.c_str());
    if (m_player_npc_fx_image == nullptr)
        write_log(log_error, "Can't find player_npc_fx_image in game_field (generic): " + fx_name + "\r\n");
    const char* components[] = {"root/player_npc_fx_r", "root/player_npc_fx_g", "root/player_npc_fx_b",
                                "root/player_npc_fx_a"};
    // If all four components are below 0.01, for example 0, 0, 0, 0, the effect is reset to full
    // white (1, 1, 1, 1) so that it is not invisible.
    bool all_dark = true;
    for (int i = 0; i < 4; ++i)
    {
        m_player_npc_fx[i] = level.get_float(components[i]);
        all_dark = all_dark && m_player_npc_fx[i] < 0.01f;
    }
    if (all_dark)
        std::fill(std::begin(m_player_npc_fx), std::end(m_player_npc_fx), 1.0f);
    m_player_npc_fx_double = level.get_int("root/player_npc_fx_double") != 0;
    m_player_npc_fx_ps = m_host->find_particle_collection(read_text(common, "root/player_npc_fx_ps"));
}

void game_field::end_ambient_sound()
{
    if (m_ambient_sound >= 0)
        m_host->attach_sound_program(loop_end_program, m_ambient_sound);
    // Cleared even when nothing was playing, so the destructor's own check then skips the sound.
    m_ambient_sound = -1;
}

// The destructor ends the ambient loop the same way end_ambient_sound does. It releases each
// handle (each becomes null) and stops the walking loop if one is playing. It hides the tooltip
// group and resets its fade, but only when a gui exists and the group was loaded.
game_field::~game_field()
{
    if (m_ambient_sound >= 0)
        m_host->attach_sound_program(loop_end_program, m_ambient_sound);
    release_hud();
    release_resource(m_font);
    release_flying_sprites();
    release_resource(m_bground_img);
    m_transition_image.reset();
    m_transition_overlay_image.reset();
    release_enviro();
    release_resource(m_mouse_lightmap);
    if (m_walk_sound != -1)
    {
        m_host->stop_sound(m_walk_sound);
        m_walk_sound = -1;
    }
    release_resource(m_player_npc_fx_image);
    if (m_host->has_gui() && m_tooltip_group >= 0)
    {
        m_host->show_group(m_tooltip_group, false);
        m_host->set_group_fade(m_tooltip_group, 1.0f);
    }
    // level_field's destructor then saves the players and ends the level-clock pause.
}

// Only the first call does any work: it ends the establishing state and shows the play group if
// both a game screen and a gui exist. Every later call returns at once. dt is unused.
void game_field::update(float /*dt*/)
{
    if (!m_establishing)
        return;
    m_establishing = false;
    if (m_host->has_game_screen() && m_host->has_gui())
        m_host->show_group(play_group, true);
}

// In the play group, the loop starts only if it is wished for and not already playing, so repeated
// calls start one instance. Outside the play group, the instance stops but m_walk_sound_on stays
// set.
void game_field::update_walk_sound()
{
    if (m_host->current_group() == play_group)
    {
        if (m_walk_sound_on && m_walk_sound == -1)
            m_walk_sound = m_host->play_sound(walk_loop_sound, true);
    }
    else if (m_walk_sound_on)
    {
        // The wish stays: back in play the loop starts again.
        if (m_walk_sound != -1)
            m_host->stop_sound(m_walk_sound);
        m_walk_sound = -1;
    }
}

void game_field::draw(Kest::Graphics* g)
{
    // A null graphics context draws nothing at all, not even the fill.
    if (g == nullptr)
        return;
    g->SetColor(generic_fill);
    g->FillRect(0, 0, m_host->screen_width(), m_host->screen_height());
    Kest::Font* font = m_font != nullptr ? m_font->value.font.get() : nullptr;
    if (font == nullptr)
        return;
    g->SetFont(font);
    g->SetColor(generic_text);
    g->DrawString("GAME_FIELD_GENERIC '" + m_level_file_name, 5, 25);
}

const char* game_field::get_level_name() const
{
    // Returns null rather than an empty string when the configuration had no file name.
    return m_level_file_name.empty() ? nullptr : m_level_file_name.c_str();
}

float game_field::get_hud_slot_charge(int /*slot*/)
{
    return 0.0f;
}

void game_field::reset_score_and_clock()
{
    m_level_score = 0;
    m_clock_start = m_host->now();
}

// For example, with a limit of 8640000, m_clock_start 1000 and now 5000, the result is 8636000.
// shift_clock and hold_time_limit push m_clock_start forward to pause this countdown.
float game_field::get_time_to_fail() const
{
    return m_time_limit - (m_host->now() - m_clock_start);
}

void game_field::set_transition_images(std::unique_ptr<Kest::Image> image, std::unique_ptr<Kest::Image> overlay)
{
    m_transition_image = std::move(image);
    m_transition_overlay_image = std::move(overlay);
}

void game_field::fill_level_stats()
{
    // Clock units are 10 ms, so a minute is 6000 units and a second is 100. For example, elapsed
    // 12500 gives minutes 2 and seconds 125 - 120 = 5.
    const float elapsed = m_host->now() - m_stats_start_time;
    const int minutes = static_cast<int>(elapsed / 6000.0f);
    const int seconds = static_cast<int>(elapsed / 100.0f - static_cast<float>(minutes) * 60.0f);
    // One blank after the label, and one between the minutes and the seconds only when there are minutes:
    // "Time: 23 s", "Time: 2 min 5 s".
    std::string time_text = m_host->text("ID_LEVEL_STATS_TIME") + " ";
    if (minutes > 0)
        time_text += std::to_string(minutes) + m_host->text("ID_TXT_VICTORY_MIN") + " ";
    time_text += std::to_string(seconds) + m_host->text("ID_TXT_VICTORY_SEC");
    for (const int label : stats_time_labels)
        m_host->set_label_text(label, time_text);

    const std::string score_text = m_host->text("ID_LEVEL_STATS_LEVEL_SCORE") + " " + std::to_string(m_level_score);
    for (const int label : stats_score_labels)
        m_host->set_label_text(label, score_text);

    int total = 0;
    // When the host has no current player score, the total labels are left as they were. The time
    // and score labels are already filled by then.
    if (!m_host->current_player_score(total))
        return;
    const std::string total_text = m_host->text("ID_LEVEL_STATS_LEVEL_TOTAL_SCORE") + " " + std::to_string(total);
    for (const int label : stats_total_labels)
        m_host->set_label_text(label, total_text);
}

// The level list is searched linearly, comparing the stored name with each entry's text. Null
// entries are skipped.
int game_field::find_level_index()
{
    const int count = m_host->level_count();
    for (int i = 0; i < count; ++i)
    {
        const char* file = m_host->level_file(i);
        if (file != nullptr && m_level_file_name == file)
            return i;
    }
    return -1;
}

void game_field::launch_player_npc_fx()
{
    int x = 0;
    int y = 0;
    // Nothing launches without a loaded collection or a known position. The base get_npc_position
    // always returns false, so the inert field never launches the effect.
    if (m_player_npc_fx_ps != nullptr && get_npc_position(get_player_npc_id(), &x, &y))
        m_host->launch_collection(m_player_npc_fx_ps, static_cast<float>(x), static_cast<float>(y));
}

float game_field::angle_between_deg(float ax, float ay, float bx, float by)
{
    // The product of the two lengths is zero exactly when either vector is zero.
    const float lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    // A zero vector has no direction; 0 keeps callers' comparisons meaningful instead of NaN.
    if (lengths <= 0.0f)
        return 0.0f;
    // The clamp keeps rounding errors just outside -1..1 away from acos. For example, (1, 0) and
    // (0, 1) give cosine 0 and 90 degrees.
    const float cosine = std::clamp((ax * bx + ay * by) / lengths, -1.0f, 1.0f);
    return std::acos(cosine) * 180.0f / std::numbers::pi_v<float>;
}

float game_field::get_player_npc_fx(int component) const
{
    // Any index outside 0..3 reads as 0 instead of indexing past the array.
    return component >= 0 && component < 4 ? m_player_npc_fx[component] : 0.0f;
}

res_handle game_field::get_resource(const char* name) const
{
    res_manager* resources = m_host->resources();
    // Returns null when there is no manager or the name is null or empty. The manager is asked
    // only for real names.
    return resources != nullptr && name != nullptr && name[0] != '\0' ? resources->get(name) : nullptr;
}

// The handle is nulled even when the host has no manager, so a second release is harmless.
void game_field::release_resource(res_handle& handle) const
{
    if (handle == nullptr)
        return;
    if (res_manager* resources = m_host->resources())
        resources->release(handle);
    handle = nullptr;
}

void game_field::draw_snapshot_overlays(Kest::Image* image)
{
    if (image == nullptr)
        return;
    // The overlays are drawn into the given image with a white tint. The under layer is drawn
    // first and the upper layer second, both at offset (0, 0).
    Kest::Graphics g(image);
    g.SetTintImages(true);
    g.SetColor(Kest::Color(255, 255, 255, 255));
    draw_enviro_overlays(&g, 0, 0, true);
    draw_enviro_overlays(&g, 0, 0, false);
}

std::unique_ptr<water_mesh> game_field::create_level_water(config_handle& level, res_handle image, res_handle bump,
                                                           res_handle fish, res_handle fish_mask, int offset_x,
                                                           int offset_y)
{
    // Both helpers prefix "root/chain_match/water/" to the key. For example, number("cells_w")
    // reads root/chain_match/water/cells_w as an int.
    const auto number = [&](const char* key)
    { return level.get_int((std::string("root/chain_match/water/") + key).c_str()); };
    const auto real = [&](const char* key)
    { return level.get_float((std::string("root/chain_match/water/") + key).c_str()); };
    std::unique_ptr<water_mesh> water;
    if (number("water_on") != 0 && host().rich_graphics())
    {
        water = std::make_unique<water_mesh>();
        // When init refuses the keys, the mesh is dropped, so the code takes the opaque-background
        // branch as if the level had no water.
        if (!water->init(&host(), image, number("cells_w"), number("cells_h"), number("cells_x0"), number("cells_y0"),
                         number("cells_x1"), number("cells_y1"), number("amplitude_x"), number("amplitude_y"),
                         real("refraction_speed"), bump, real("bump_speed"), fish, real("fish_max_interval"), fish_mask,
                         number("fish_sound_id")))
            water.reset();
    }
    if (water)
    {
        // Drawn over the water; the field places it at each draw (set_cover_position).
        if (res_handle background = get_background(); background != nullptr)
            water->set_cover(background->value.image.get());
        water->set_offset(offset_x, offset_y);
        const time_of_day_info& light = get_time_of_day_state();
        // Light components of 0..1 are scaled to 0..255 and truncated. For example, 0.5 becomes
        // 127. Alpha is always 255.
        water->set_color(static_cast<int>(light.r * 255.0f), static_cast<int>(light.g * 255.0f),
                         static_cast<int>(light.b * 255.0f), 255);
        water->set_fish_suppressed(light.supress_fish);
        // Clock units are divided by 100 to give the mesh seconds. The first update runs before
        // the first draw.
        water->update(host().now() / 100.0f, 0.0f); // the sway counts seconds
    }
    else if (res_handle background = get_background(); background != nullptr && background->value.image)
    {
        Kest::DDImage& picture = *background->value.image;
        // An image whose pixels can't be reached is left untouched.
        if (std::uint32_t* bits = picture.GetBits())
        {
            // The width times height product is computed in 64 bits so that large pictures cannot
            // overflow an int. Each pixel's top byte is then set to 0xFF, and OnPixelsChanged is
            // called afterwards so the change is picked up.
            const long long size = static_cast<long long>(picture.GetWidth()) * picture.GetHeight();
            for (long long i = 0; i < size; ++i)
                bits[i] |= 0xFF000000u;
            picture.OnPixelsChanged();
        }
    }
    return water;
}

void game_field::release_image(res_handle& image)
{
    // This is the same release as release_resource, but public and taken through host().
    if (image == nullptr)
        return;
    if (res_manager* resources = host().resources())
        resources->release(image);
    image = nullptr;
}
