/*
 * update turns a time plus the time shift into the cel, both scroll offsets and the rotation, and
 * each get_ method runs update before reading its field. update_cel picks the cel by mode, using a
 * cel count recomputed from the image grid on every call. When the cel changes, update records the
 * previous cel and draws a fresh random cel. Only restart and the ping-pong turns move the start
 * time that modes 2 to 4 measure from.
 */
#include "game/shell/frame_anim.hpp"

#include "engine/random15.hpp"
#include "framework/graphics/image.hpp"
#include "game/shell/game_math.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{

// Below this a speed counts as none.
constexpr float kNoSpeed = 1e-7f;

int clamp_cel(int cel, int cels)
{
    // cel_count never gives less than 1, so the upper bound is never below 0.
    return std::clamp(cel, 0, cels - 1);
}

// The position inside a repeating run of period units ("mod" keeps the dividend's sign, so times before 0
// give negative positions).
float scroll_offset(float t, float speed, float range, float current)
{
    // No speed leaves the offset where it was, which also avoids dividing by zero.
    if (std::fabs(speed) <= kNoSpeed)
        return current;
    // Example: range 100 at speed 4 gives a period of 25, so at t = 30 the position is 5 and the
    // offset 20. A range smaller than one step truncates the period to 0 and pins the offset to 0.
    const int period = trunc_to_int(range / speed);
    if (period == 0)
        return 0;
    return static_cast<float>(std::int64_t{trunc_to_int(t)} % period) * speed;
}

} // namespace

void frame_anim::init(Kest::Image* image)
{
    *this = frame_anim();
    m_image = image;
}

void frame_anim::set_speed(float speed)
{
    m_speed = std::fabs(speed) < kNoSpeed ? 1.0f : speed;
}

void frame_anim::set_scroll_speed(float x, float y)
{
    m_scroll_speed_x = x;
    m_scroll_speed_y = y;
}

void frame_anim::set_scroll_range(float x, float y)
{
    m_scroll_range_x = x;
    m_scroll_range_y = y;
}

void frame_anim::set_rotation(float speed, float centre_x, float centre_y)
{
    m_rotation_speed = speed;
    m_rotation_centre_x = centre_x;
    m_rotation_centre_y = centre_y;
}

void frame_anim::restart(float now)
{
    m_backwards = false;
    m_start_time = now;
}

int frame_anim::cel_count() const
{
    // A grid from data can be absurd; the product must still fit the int arithmetic below.
    const std::int64_t cels = std::int64_t{std::max(m_image->mNumRows, 1)} * std::max(m_image->mNumCols, 1);
    // Rows or columns of 0 or less count as 1, so a 0 x 8 grid gives 8 cels and the count is at
    // least 1.
    return static_cast<int>(std::min<std::int64_t>(cels, std::numeric_limits<int>::max() / 2));
}

void frame_anim::update_cel(float t)
{
    const int cels = cel_count();
    if (std::fabs(m_speed) < kNoSpeed || m_mode < 1 || m_mode > 5)
    {
        m_frame = 0;
        return;
    }
    // Both times are truncated before subtracting, so the elapsed time is whole units: t 12.7 with
    // start 3.2 gives 9.
    const auto elapsed = static_cast<float>(std::int64_t{trunc_to_int(t)} - trunc_to_int(m_start_time));
    // One run of the loop modes, in whole units.
    const int period = trunc_to_int(cels * (1.0f / m_speed));
    switch (m_mode)
    {
    case 1:
        if (period == 0)
        {
            m_frame = 0;
            break;
        }
        {
            // Mode 1 runs on absolute time, not the restart. With period 16 and speed 0.5, t = 37
            // gives m = 5, cel 2 and fraction 0.5, the way already made toward cel 3.
            const auto m = static_cast<float>(std::int64_t{trunc_to_int(t)} % period);
            m_frame = trunc_to_int(m * m_speed);
            m_frame_fraction = (m - m_frame / m_speed) * m_speed;
        }
        break;
    case 2:
        // Holds on the last cel: with 8 cels at speed 0.5, elapsed 20 gives 10, which is held at
        // 7.
        m_frame = std::min(trunc_to_int(elapsed * m_speed), cels - 1);
        break;
    case 3:
        // At elapsed 0 this yields cels itself, clamped to the last cel, and it then counts down
        // to 0 and stays.
        m_frame = std::clamp(trunc_to_int(cels - elapsed * m_speed), 0, cels - 1);
        break;
    case 4:
        if (!m_backwards)
        {
            m_frame = trunc_to_int(elapsed * m_speed);
            // Passing the second-to-last cel turns the run: the start moves to now and counting
            // continues downward. Dropping below cel 1 turns it forward again.
            if (m_frame > cels - 2)
            {
                m_start_time = t;
                m_frame = cels - 2;
                m_backwards = true;
            }
        }
        else
        {
            m_frame = std::min(trunc_to_int(cels - elapsed * m_speed), cels - 1);
            if (m_frame < 1)
            {
                m_start_time = t;
                m_frame = 1;
                m_backwards = false;
            }
        }
        break;
    default: // 5
        // Mode 5 counts down on absolute time: period 16, speed 0.5 and t = 37 give (16 - 5) *
        // 0.5, cel 5.
        m_frame = period == 0
                      ? 0
                      : trunc_to_int(static_cast<float>(period - std::int64_t{trunc_to_int(t)} % period) * m_speed);
        break;
    }
}

void frame_anim::draw_random_cel(int previous_random, int cels)
{
    // Scaled as a 0..32767 draw: the last cel comes only from the generator's top value.
    int r = static_cast<int>(std::int64_t{std::abs(EngineQ::Rand15())} * cels / EngineQ::kRand15Max);
    r = clamp_cel(r, cels);
    // A repeat of the last random cel steps to the next one and wraps, so with 3 cels a repeat of
    // 2 becomes 0. With one cel it wraps back to 0.
    if (r == previous_random)
        ++r;
    while (r >= cels)
        r -= cels;
    m_random_cel = clamp_cel(r, cels);
    // The earlier random cel is clamped too, as the cel count may have changed since it was drawn.
    m_previous_random_cel = clamp_cel(previous_random, cels);
}

void frame_anim::update(float now)
{
    if (m_image == nullptr)
        return;
    // Only what is computed here sees the shift; restart and is_finished take times as given.
    const float t = now + m_time_shift;
    const int frame_before = m_frame;
    const int random_before = m_random_cel;
    const int cels = cel_count();

    update_cel(t);
    m_scroll_x = scroll_offset(t, m_scroll_speed_x, m_scroll_range_x, m_scroll_x);
    m_scroll_y = scroll_offset(t, m_scroll_speed_y, m_scroll_range_y, m_scroll_y);
    m_rotation = t * m_rotation_speed;
    // update_cel can leave the cel outside the grid; mode 5 yields cels itself when t is a
    // multiple of the period. The cel is pinned before the comparison below.
    m_frame = clamp_cel(m_frame, cels);

    // Only a real change of cel moves the previous cel and the random cel, so repeated queries at
    // one time keep them stable.
    if (m_frame != frame_before)
    {
        m_previous_frame = clamp_cel(frame_before, cels);
        draw_random_cel(random_before, cels);
    }
}

int frame_anim::get_frame(float now)
{
    // Each getter runs a full update, so reading one value also advances the cel, the scroll, the
    // rotation and the random cel.
    update(now);
    return m_frame;
}

int frame_anim::get_scroll_x(float now)
{
    update(now);
    return trunc_to_int(m_scroll_x);
}

int frame_anim::get_scroll_y(float now)
{
    update(now);
    return trunc_to_int(m_scroll_y);
}

float frame_anim::get_rotation(float now)
{
    update(now);
    return m_rotation;
}

bool frame_anim::is_finished(float now) const
{
    if (m_image == nullptr || std::fabs(m_speed) < kNoSpeed)
        return true;
    if (m_mode != 2 && m_mode != 3)
        return false;
    // Uses the same whole-unit arithmetic as update_cel but without the time shift. With 8 cels at
    // speed 0.5, a single run is finished from elapsed 17.
    return std::int64_t{trunc_to_int(now)} - trunc_to_int(m_start_time) > trunc_to_int(cel_count() * (1.0f / m_speed));
}

int frame_anim::get_rotation_centre_x() const
{
    return trunc_to_int(m_rotation_centre_x);
}

int frame_anim::get_rotation_centre_y() const
{
    return trunc_to_int(m_rotation_centre_y);
}
