#pragma once
// The loading screen: first a splash of two pictures on black (image 1 shown for the first three quarters
// of the show time, image 0 fading in from the middle and out at the end, drawn on top), then the loading
// view under it: the background (2) and a second layer (3), centred and greyed by the background
// brightness, a horizontally scrolling tile strip (5) between them, a frame (4), and the progress text
// "<caption><percent>%". Look and timing come from "content/title.xml". While the splash runs the
// application loads nothing; a click shortens it to its fade-out, except on a first run (no players yet),
// when the splash is shown whole.
//
// Splash times are hundredths of a second of the tick count (milliseconds / 10). Main thread.

#include "framework/widgets/button_listener.hpp"
#include "framework/widgets/widget.hpp"
#include "game/shell/res_manager.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace Kest
{

class app;

// What one frame of the splash shows at elapsed hundredths into a show of show_time.
struct splash_frame
{
    bool loading_view = false; // the fade-out has begun (or the splash is over): the loading view is drawn
    bool ends = false;         // the show time has passed: the splash stops after this frame
    bool image1 = false;       // the first splash picture is still shown
    int image0_alpha = 0;      // opacity of the second splash picture, 0..255
};
[[nodiscard]] splash_frame plan_splash_frame(int elapsed, int show_time, int fade_in, int fade_out);

// The progress line: the caption, the progress in whole percent (truncated) and "%".
[[nodiscard]] std::string loading_progress_text(const std::string& caption, float progress);

class load_screen : public Widget, public ButtonListener
{
public:
    // Milliseconds of a monotonic clock that wraps at 2^32.
    using tick_source = std::uint32_t (*)();

    // Milliseconds of the standard library's steady clock, wrapping.
    [[nodiscard]] static std::uint32_t steady_ticks();

    // Reads the file (the images and the font from the application's resources, renamed so that later
    // requests by their configured names miss them) and starts the splash. ticks null: steady_ticks.
    load_screen(app* application, const char* file_name, tick_source ticks = nullptr);
    ~load_screen() override;
    load_screen(const load_screen&) = delete;
    load_screen& operator=(const load_screen&) = delete;

    void Draw(Graphics* g) override;
    void OnMouseButtonUp(int mx, int my, int button, int clicks) override;

    // The splash has not run its time yet (also when no frame has been drawn since it ran out).
    [[nodiscard]] bool IsSplashShowing() const;
    [[nodiscard]] bool IsSkipBarred() const { return m_skip_barred; }
    [[nodiscard]] int GetShowTime() const { return m_show_time; }
    [[nodiscard]] int GetFadeIn() const { return m_fade_in; }
    [[nodiscard]] int GetFadeOut() const { return m_fade_out; }
    // Hundredths of a second since the splash started (moved by a click).
    [[nodiscard]] int GetElapsed() const;
    [[nodiscard]] const std::vector<res_handle>& GetImages() const { return m_images; }
    // Why its file was not taken in whole (its parse error and where); empty when it was, and when it is
    // missing.
    [[nodiscard]] const std::string& GetReadError() const { return m_read_error; }
    // The clock's milliseconds at the first draw; false while nothing was drawn.
    [[nodiscard]] bool GetFirstDrawTick(std::uint32_t& tick) const
    {
        tick = m_first_draw_tick;
        return m_drawn;
    }

private:
    [[nodiscard]] std::uint32_t now_hundredths() const;
    [[nodiscard]] Image* image_at(std::size_t index) const;
    void draw_centred(Graphics* g, Image* image, const Color& color);
    void draw_tinted(Graphics* g, Image* image, int x, int y, const Color& color);
    void draw_loading_view(Graphics* g);
    void read_config(const char* file_name);

    app* m_application; // not owned; outlives the screen
    tick_source m_ticks;
    std::vector<res_handle> m_images; // by image number; an entry may be null
    bool m_has_text = false;
    std::string m_text;
    int m_text_red = 255;
    int m_text_green = 255;
    int m_text_blue = 255;
    res_handle m_font = nullptr;
    bool m_splash_running = false;
    int m_show_time = 0;
    std::uint32_t m_splash_start = 0;
    int m_fade_in = 0;
    int m_fade_out = 0;
    bool m_clicked = false;
    bool m_skip_barred = false;
    int m_frame_x = 0;
    int m_frame_y = 0;
    int m_bg_brightness = 255;
    int m_tile_x = 0;
    int m_tile_y = 0;
    float m_tile_speed = 0;
    std::uint32_t m_last_tile_tick = 0;
    float m_tile_offset = 0;
    int m_text_y = 0;
    bool m_drawn = false;
    std::uint32_t m_first_draw_tick = 0;
    std::string m_read_error;
};

} // namespace Kest
