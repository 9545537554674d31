/*
 * Shows a timed splash of two pictures and then a loading view, both set up from one configuration
 * file. The constructor reads that file through read_config, taking images and a font from the
 * application's resources, then stamps the splash start. Each Draw turns the elapsed hundredths
 * into a splash_frame through plan_splash_frame and paints black, then the loading view once the
 * fade-out starts, then the splash pictures over it. A click moves the shared start stamp so only
 * the fade-out remains, and drawing the loading view sets m_clicked, after which clicks do
 * nothing. The destructor releases the fetched handles.
 */
#include "game/shell/load_screen.hpp"

#include "engine/text_registry.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game_folders.hpp"
#include "game/shell/missing_list_log.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Kest
{
namespace
{

// Images by number.
constexpr std::size_t kSplashTop = 0;
// Each number is the n of the file's "root/img_n" key: read_config pushes one entry per n in
// order, null where the image is missing, so positions never shift.
constexpr std::size_t kSplashFirst = 1;
constexpr std::size_t kBackground = 2;
constexpr std::size_t kLayer = 3;
constexpr std::size_t kFrame = 4;
constexpr std::size_t kTiles = 5;

// Later requests by the configured name must not find the screen's entry: it goes with the screen.
constexpr const char* kLoadingScreenSuffix = "_for_loading_screen";

} // namespace

// Worked numbers with show_time 300 and both fades 50: at elapsed 170, since_half is 20, so alpha
// is 20*255/50 = 102 and image 1 still shows (170 < 225); at elapsed 280 the remaining 20 is under
// the fade-out, so alpha is again 102, image 1 is gone and the loading view is drawn.
splash_frame plan_splash_frame(int elapsed, int show_time, int fade_in, int fade_out)
{
    splash_frame frame;
    frame.loading_view = show_time - elapsed < fade_out;
    frame.ends = elapsed > show_time;
    frame.image1 = static_cast<float>(elapsed) < 0.75f * static_cast<float>(show_time);
    int alpha = 255;
    const int since_half = elapsed - show_time / 2;
    // Before the half way point since_half is negative, so alpha goes negative and the clamp below
    // turns it into 0; past the show time the fade-out value is negative and is clamped the same
    // way.
    if (since_half < fade_in)
        alpha = static_cast<int>(static_cast<float>(since_half) * 255.0f / static_cast<float>(fade_in));
    // Checked after the fade-in, so in the last fade_out hundredths this value wins even when both
    // apply.
    if (show_time - elapsed < fade_out)
        alpha = static_cast<int>(static_cast<float>(show_time - elapsed) * 255.0f / static_cast<float>(fade_out));
    frame.image0_alpha = std::clamp(alpha, 0, 255);
    return frame;
}

// The millisecond count is cut to its low 32 bits, so it wraps about every 49.7 days.
std::uint32_t load_screen::steady_ticks()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The cast truncates: progress 0.456 with caption "Loading " gives "Loading 45%".
std::string loading_progress_text(const std::string& caption, float progress)
{
    return caption + std::to_string(static_cast<int>(progress * 100.0f)) + "%";
}

load_screen::load_screen(app* application, const char* file_name, tick_source ticks)
    : m_application(application), m_ticks(ticks != nullptr ? ticks : &steady_ticks)
{
    read_config(file_name);
    m_splash_start = now_hundredths();
    m_splash_running = true;

    // A missing or unreadable players file leaves skipping allowed; only a readable one with
    // user_qty below 1 bars it.
    config_handle players;
    players.open((std::string(get_save_folder()) + "/user.xml").c_str());
    // Nobody has played yet: the first run shows the whole splash.
    if (players.is_valid() && players.get_int("root/user_qty") < 1)
        m_skip_barred = true;
    players.close();
}

// With no application or no resource manager nothing is released; otherwise each non-null image
// and the font are handed back.
load_screen::~load_screen()
{
    res_manager* resources = m_application != nullptr ? m_application->GetResources() : nullptr;
    if (resources == nullptr)
        return;
    for (res_handle handle : m_images)
        if (handle != nullptr)
            resources->release(handle);
    if (m_font != nullptr)
        resources->release(m_font);
}

void load_screen::read_config(const char* file_name)
{
    config_handle config;
    config.open(file_name);
    m_read_error = config.read_error();
    // On an invalid file every field keeps its default: no images, no font, no text and a show
    // time of 0.
    if (!config.is_valid())
    {
        write_log(2, std::string("Loading screen xml config: ") + file_name + " invalid!\r\n");
        return;
    }
    res_manager* resources = m_application != nullptr ? m_application->GetResources() : nullptr;
    auto fetch = [resources](const char* name) { return resources != nullptr ? resources->get(name) : nullptr; };

    const int image_count = config.get_count("root/img_qty", most_list_entries);
    // A count far past the pictures the file names logs the first missing one and how many more.
    missing_list_log missing(config, "root/img_qty");
    for (int n = 0; n < image_count; ++n)
    {
        const std::string key = "root/img_" + std::to_string(n);
        const char* configured = config.get_string(key.c_str());
        const std::string name = configured != nullptr ? configured : "";
        res_handle handle = fetch(name.c_str());
        if (handle != nullptr)
            handle->value.name += kLoadingScreenSuffix;
        else
            missing.write(n, "Can't find loading screen image: " + name + "\r\n");
        m_images.push_back(handle);
    }

    const char* text_key = config.get_string("root/text");
    TextRegistry* texts = m_application != nullptr ? m_application->GetTextRegistry() : nullptr;
    m_text = texts != nullptr ? texts->GetText(text_key != nullptr ? text_key : "") : "";
    m_has_text = true;

    m_text_red = config.get_int("root/text_r");
    m_text_green = config.get_int("root/text_g");
    m_text_blue = config.get_int("root/text_b");
    const char* font_name = config.get_string("root/text_font");
    m_font = fetch(font_name);
    if (m_font == nullptr)
        write_log(2,
                  std::string("Can't find loading screen font: ") + (font_name != nullptr ? font_name : "") + "\r\n");

    m_show_time = config.get_int("root/splash_show_time");
    // Kept at least 1 because plan_splash_frame divides by both fade times.
    m_fade_in = std::max(config.get_int("root/splash_fade_in"), 1);
    m_fade_out = std::max(config.get_int("root/splash_fade_out"), 1);
    // A set skip flag cuts the splash to 3 hundredths with instant fades, whatever the timing keys
    // say.
    if (config.get_int("root/skip") != 0)
    {
        m_show_time = 3;
        m_fade_in = 1;
        m_fade_out = 1;
    }
    m_frame_x = config.get_int("root/frame_x");
    m_frame_y = config.get_int("root/frame_y");
    m_bg_brightness = std::clamp(config.get_int("root/bg_brightness"), 0, 255);
    m_tile_x = config.get_int("root/tile_x");
    m_tile_y = config.get_int("root/tile_y");
    m_tile_speed = config.get_float("root/tile_speed");
    m_text_y = config.get_int("root/text_y");
    config.close();
}

std::uint32_t load_screen::now_hundredths() const
{
    // Milliseconds divided by 10, so GetElapsed and the show times count in hundredths of a
    // second.
    return m_ticks() / 10;
}

int load_screen::GetElapsed() const
{
    return static_cast<int>(now_hundredths() - m_splash_start);
}

bool load_screen::IsSplashShowing() const
{
    // The draw ends the splash, but a window that is not drawn (minimised) must not hold up loading.
    return m_splash_running && GetElapsed() <= m_show_time;
}

Image* load_screen::image_at(std::size_t index) const
{
    // Null past the end and for an image the file named but the resources lacked, so every caller
    // checks before drawing.
    if (index >= m_images.size() || m_images[index] == nullptr)
        return nullptr;
    return m_images[index]->value.image.get();
}

void load_screen::draw_tinted(Graphics* g, Image* image, int px, int py, const Color& color)
{
    g->SetDrawMode(0);
    g->SetColor(color);
    g->SetTintImages(true);
    g->DrawImage(image, px, py);
    // Tinting is switched off again so later drawing through g is not tinted by this colour.
    g->SetTintImages(false);
}

void load_screen::draw_centred(Graphics* g, Image* image, const Color& color)
{
    if (image == nullptr)
        return;
    draw_tinted(g, image, width / 2 - image->GetWidth() / 2, height / 2 - image->GetHeight() / 2, color);
}

void load_screen::draw_loading_view(Graphics* g)
{
    const Color grey(m_bg_brightness, m_bg_brightness, m_bg_brightness, 255);
    const Color white(255, 255, 255, 255);
    draw_centred(g, image_at(kBackground), grey);

    if (Image* tiles = image_at(kTiles))
    {
        const std::uint32_t tick = m_ticks();
        // The scroll advances by speed pixels per hundredth of clock time since the last frame:
        // speed 2 over 50 ms moves it 2 * 5 = 10 pixels.
        m_tile_offset += m_tile_speed * static_cast<float>(tick - m_last_tile_tick) / 10.0f;
        const auto strip = static_cast<float>(tiles->GetWidth());
        if (strip > 0 && m_tile_offset > strip)
        {
            // The whole strips passed since the last frame; an exact multiple stays one strip along.
            m_tile_offset = std::fmod(m_tile_offset, strip);
            if (m_tile_offset == 0)
                m_tile_offset = strip;
        }
        m_last_tile_tick = tick;
        // Two copies one strip width apart, the second to the left of the first, so the space the
        // first leaves behind as it moves is covered.
        draw_tinted(g, tiles, static_cast<int>(static_cast<float>(m_tile_x) + m_tile_offset), m_tile_y, white);
        draw_tinted(g, tiles, static_cast<int>(static_cast<float>(m_tile_x) + m_tile_offset - strip), m_tile_y, white);
    }

    draw_centred(g, image_at(kLayer), grey);
    if (Image* frame = image_at(kFrame))
        draw_tinted(g, frame, m_frame_x, m_frame_y, white);

    res_manager* resources = m_application != nullptr ? m_application->GetResources() : nullptr;
    if (m_has_text && m_font != nullptr && m_font->value.font && resources != nullptr)
    {
        Font* font = m_font->value.font.get();
        g->SetColor(Color(m_text_red, m_text_green, m_text_blue, 255));
        g->SetFont(font);
        const std::string line = loading_progress_text(m_text, resources->get_progress());
        const int logical_width = m_application->GetLogicalWidth();
        g->DrawString(line, logical_width / 2 - g->StringWidth(line) / 2, font->GetHeight() + m_text_y);
    }
    // Once the loading view has been drawn, clicks are ignored, since OnMouseButtonUp returns on
    // m_clicked.
    m_clicked = true;
}

void load_screen::Draw(Graphics* g)
{
    if (!m_drawn)
    {
        m_drawn = true;
        m_first_draw_tick = m_ticks();
    }
    const int elapsed = GetElapsed();
    const splash_frame frame = plan_splash_frame(elapsed, m_show_time, m_fade_in, m_fade_out);
    g->SetColor(Color(0, 0, 0, 255));
    g->FillRect(0, 0, width, height);
    // The loading view is drawn first so that the fading splash pictures lie over it.
    if (!m_splash_running || frame.loading_view)
        draw_loading_view(g);
    if (!m_splash_running)
        return;
    // The frame past the show time is still drawn in full; only the next Draw skips the splash.
    if (frame.ends)
        m_splash_running = false;
    if (frame.image1)
        draw_centred(g, image_at(kSplashFirst), Color(255, 255, 255, 255));
    draw_centred(g, image_at(kSplashTop), Color(255, 255, 255, frame.image0_alpha));
}

void load_screen::OnMouseButtonUp(int /*mx*/, int /*my*/, int /*button*/, int /*clicks*/)
{
    if (m_skip_barred || m_clicked)
        return;
    m_clicked = true;
    // What is left of the splash is its fade-out, which starts now.
    m_splash_start =
        static_cast<std::uint32_t>(m_fade_out) + now_hundredths() - static_cast<std::uint32_t>(m_show_time);
}

} // namespace Kest
