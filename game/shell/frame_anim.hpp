#pragma once
// The frame-animation player: turns a time into the cel of an image to draw, plus a scroll offset and a
// rotation angle. It keeps no clock: every query passes the time, as a rule the game clock (units of
// 10 ms). An image holds its cels in a grid of rows x columns; the cel count is read from the image at
// each use, so a grid changed after binding takes effect at the next query.
//
// Modes: 1 loop, 2 once, 3 once backwards, 4 ping-pong, 5 loop backwards; any other shows cel 0. Modes 2,
// 3 and 4 count from the last restart (time 0 until then); ping-pong moves its own start at each turn.
// At every change of cel a random cel is drawn from the engine's 15-bit generator, never equal to the
// previous random cel when there are two cels or more.

namespace Kest
{
class Image;
}

class frame_anim
{
public:
    // Binds the image (not owned; null animates nothing); speed 1.0, mode 0, everything else 0.
    void init(Kest::Image* image);

    void set_mode(int mode) { m_mode = mode; }
    // Cels per game-clock unit; a speed of (almost) 0 becomes 1.0.
    void set_speed(float speed);
    // Added to every time handed to update (not to is_finished).
    void set_time_shift(float shift) { m_time_shift = shift; }
    // Pixels per game-clock unit.
    void set_scroll_speed(float x, float y);
    // Distance after which a scroll offset starts again at 0.
    void set_scroll_range(float x, float y);
    // Angle per game-clock unit; the centre is kept for the users.
    void set_rotation(float speed, float centre_x, float centre_y);
    // Modes 2, 3 and 4 count from now.
    void restart(float now);

    // Computes the cel, the scroll offsets and the rotation for the time.
    void update(float now);
    [[nodiscard]] int get_frame(float now);
    // The scroll offsets truncated toward zero.
    [[nodiscard]] int get_scroll_x(float now);
    [[nodiscard]] int get_scroll_y(float now);
    [[nodiscard]] float get_rotation(float now);
    // Without an image or speed: true. Modes 2 and 3: true once more whole units than one run lasts
    // have passed since the restart. Other modes never finish.
    [[nodiscard]] bool is_finished(float now) const;

    // The fields as the last update left them.
    [[nodiscard]] int get_mode() const { return m_mode; }
    [[nodiscard]] int get_previous_frame() const { return m_previous_frame; }
    [[nodiscard]] float get_frame_fraction() const { return m_frame_fraction; }
    [[nodiscard]] int get_random_cel() const { return m_random_cel; }
    [[nodiscard]] int get_previous_random_cel() const { return m_previous_random_cel; }
    [[nodiscard]] float get_scroll_range_x() const { return m_scroll_range_x; }
    [[nodiscard]] float get_scroll_range_y() const { return m_scroll_range_y; }
    [[nodiscard]] int get_rotation_centre_x() const;
    [[nodiscard]] int get_rotation_centre_y() const;
    [[nodiscard]] Kest::Image* get_image() const { return m_image; }

private:
    [[nodiscard]] int cel_count() const;
    void update_cel(float t);
    void draw_random_cel(int previous_random, int cels);

    Kest::Image* m_image = nullptr; // not owned; the resource entry that owns it owns this player too
    int m_mode = 0;
    float m_speed = 1.0f;
    float m_time_shift = 0;
    int m_frame = 0;
    int m_previous_frame = 0;
    float m_frame_fraction = 0;
    int m_random_cel = 0;
    int m_previous_random_cel = 0;
    float m_start_time = 0;
    bool m_backwards = false;
    float m_scroll_x = 0;
    float m_scroll_y = 0;
    float m_scroll_speed_x = 0;
    float m_scroll_speed_y = 0;
    float m_scroll_range_x = 0;
    float m_scroll_range_y = 0;
    float m_rotation = 0;
    float m_rotation_speed = 0;
    float m_rotation_centre_x = 0;
    float m_rotation_centre_y = 0;
};
