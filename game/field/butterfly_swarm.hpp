#pragma once
// Butterflies over a play field: they fly in from the screen's edges, wander in short hops over the parts of
// the scene a mask allows (turning in place before each hop), take off when the player clicks near them or a
// character walks by, and leave the screen, fading, when the level is won.
//
// Positions are screen pixels (x right, y down) before the draw offset; angles are degrees counted with y up.
// The swarm's clock is the effect clock (hundredths of a second); speeds are per update step of the dt the
// field passes. Random draws come from generator 0 of the random library. The swarm holds one reference of
// each image and of the mask and gives them back in destroy. It never logs. Main thread only.

#include "game/field/effect_clock.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/res_manager.hpp"

#include <cstdint>
#include <memory>
#include <vector>

class config_handle;
class field_host;

namespace Kest
{
class Graphics;
}

struct butterfly_info
{
    float x = 0.0f;
    float y = 0.0f;
    float target_x = 0.0f;
    float target_y = 0.0f;
    float start_x = 0.0f; // where the current flight began
    float start_y = 0.0f;
    float travelled = 0.0f; // pixels from the start toward the target
    int state = state_turning;
    int image = 0; // index into the swarm's images
    std::unique_ptr<frame_anim> animation;
    float angle = 0.0f; // degrees 0..360, y up
    float target_angle = 0.0f;
    float scale = 1.0f;
    bool entering = true; // from spawning until the first new target; an entering butterfly may be off screen
    int cel_width = 0;
    int cel_height = 0;
    int diagonal = 0;         // of the cel, truncated; the reach of the mask test
    bool turned_back = false; // flying back from a transparent part of the mask

    static constexpr int state_flying = 0;
    static constexpr int state_turning = 1;
};

class butterfly_swarm
{
public:
    butterfly_swarm() = default;
    ~butterfly_swarm();
    butterfly_swarm(const butterfly_swarm&) = delete;
    butterfly_swarm& operator=(const butterfly_swarm&) = delete;

    // Whether a field makes a swarm at all: the level asks for one, its time of day is not 1 (night) and the
    // machine has rich graphics.
    [[nodiscard]] static bool is_wanted(int butterfly_on, int current_time_of_day, bool rich_graphics);
    // The swarm of the level's and the common file's root/butterfly/ keys, its images and mask got from the
    // host's resource manager; null when is_wanted says no or a configuration is missing.
    [[nodiscard]] static std::unique_ptr<butterfly_swarm>
    create(field_host* host, config_handle* level, config_handle* common, int current_time_of_day, bool rich_graphics);

    // Empties the swarm and stores the settings. host gives the screen size and takes the references back
    // (not owned; null: a 0 x 0 screen and references kept). A min_scale above 1 is stored as 1.
    void init(field_host* host, float min_scale, float rot_speed, float move_speed, float anim_speed_fly,
              float anim_speed_sit, int butterfly_qty, int gen_delay, int next_point_diff, int outer_border,
              float flyout_time);
    // Takes over one reference of the entry; null is ignored.
    void add_image(res_handle entry);
    // Takes over one reference and copies the alpha of every pixel; ignored for null (and then not taken)
    // or once a mask is set (and then released at once). Without a mask no butterfly ever spawns.
    void set_mask(res_handle entry);
    // Added to every butterfly when drawn; the fields pass their drawing position displaced by the shake.
    void set_draw_offset(int x, int y);
    // The swarm's clock; the engine timer's (engine_effect_time) unless a test sets another.
    void set_clock(effect_clock clock);

    // time is not used; dt in update steps scales the turns and the flights.
    void update(float time, float dt);
    // Nothing without a context.
    void draw(Kest::Graphics* g);
    // Turning butterflies (not turning back) nearer than radius + their cel width to (x, y) take off straight
    // ahead.
    void scare(int x, int y, int radius);
    // Every butterfly heads for the nearest edge; no more spawn and all fade out over flyout_time after
    // another flyout_time.
    void fly_out();
    // Removes every butterfly and gives every image and the mask back.
    void destroy();

    // Places a butterfly at (x, y), turning, with a random image and scale; false without a mask or an image.
    bool spawn(float x, float y);
    // New target (x, y) from the current position; travelled is left to the caller.
    static void set_target(butterfly_info& butterfly, float x, float y);

    // Read access for tests and the owning field.
    [[nodiscard]] const std::vector<butterfly_info>& butterflies() const { return m_butterflies; }
    [[nodiscard]] std::vector<butterfly_info>& butterflies() { return m_butterflies; }
    [[nodiscard]] bool is_flying_out() const { return m_flying_out; }
    [[nodiscard]] float flyout_end() const { return m_flyout_end; }
    [[nodiscard]] int image_count() const { return static_cast<int>(m_images.size()); }
    [[nodiscard]] bool has_mask() const { return m_mask_image != nullptr; }
    // The drawing alpha of the fly-out at the clock time: 255 until flyout_end, then down to 0.
    [[nodiscard]] int flyout_alpha(float now) const;
    // Whether the butterfly counts as off screen: points on the border line are inside.
    [[nodiscard]] bool is_off_screen(const butterfly_info& butterfly) const;
    // Whether any of the five probe points around (x, y) at the butterfly's diagonal lies on a transparent
    // mask pixel; points outside the mask never hit.
    [[nodiscard]] bool hits_mask_edge(float x, float y, int diagonal) const;

private:
    [[nodiscard]] float clock_now() const;
    [[nodiscard]] int screen_width() const;
    [[nodiscard]] int screen_height() const;
    void spawn_at_edge(float now);
    void update_turning(butterfly_info& butterfly, float dt) const;
    void update_flying(butterfly_info& butterfly, float dt) const;
    void release(res_handle entry) const;

    field_host* m_host = nullptr; // not owned; the owning field's
    effect_clock m_clock;
    std::vector<res_handle> m_images; // one reference each
    int m_draw_offset_x = 0;
    int m_draw_offset_y = 0;
    std::vector<butterfly_info> m_butterflies; // oldest first
    float m_min_scale = 0.0f;
    float m_rot_speed = 0.0f;  // degrees per step
    float m_move_speed = 0.0f; // pixels per step
    float m_anim_speed_fly = 0.0f;
    float m_anim_speed_sit = 0.0f;
    int m_butterfly_qty = 0;
    int m_gen_delay = 0;     // clock units between spawns
    int m_next_gen_time = 0; // a spawn may happen once the clock is past it
    int m_next_point_diff = 0;
    int m_outer_border = 0;
    res_handle m_mask_image = nullptr; // one reference
    int m_mask_width = 0;
    int m_mask_height = 0;
    std::vector<std::uint32_t> m_mask; // alpha bits of each mask pixel, row by row; 0 is transparent
    bool m_flying_out = false;
    float m_flyout_end = 0.0f;
    float m_flyout_time = 0.0f;
};
