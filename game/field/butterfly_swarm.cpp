/*
 * Runs an ambient swarm of butterflies over the field. create reads the settings from the level
 * and common configs, takes the pictures and the transparency mask from the host's resources, and
 * returns null when the level or the graphics do not want a swarm. Each update adds at most one
 * butterfly at a screen edge per gen_delay while the swarm is below its count, then drives each
 * butterfly through a turn-then-fly cycle: it turns to face its target, flies straight there, then
 * picks a new nearby target, or heads back when it reaches a transparent part of the mask. scare
 * sends nearby turning butterflies straight ahead, and fly_out sends all of them to screen edges
 * while draw fades them out. Nothing spawns or moves without a mask, and destroy, which both init
 * and the destructor call, hands every resource back.
 */
#include "game/field/butterfly_swarm.hpp"

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/field/field_host.hpp"
#include "game/shell/config_handle.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

// Every random draw of the swarm goes to generator 0.
constexpr int general_generator = 0;
// A swarm larger than this would hide the board; a damaged count must not grow the swarm without end.
constexpr int most_butterflies = 256;
// Used only by scare, to turn degrees into radians.
constexpr float pi = 3.1415927f;
// A turn closer than this to its target angle is done.
constexpr float turn_done = 0.0001f;
// A flight this far along is arrived.
constexpr float arrived = 0.9999f;

int random_int(int a, int b)
{
    return RandomQ::RandomInt(general_generator, a, b);
}

} // namespace

butterfly_swarm::~butterfly_swarm()
{
    destroy();
}

bool butterfly_swarm::is_wanted(int butterfly_on, int current_time_of_day, bool rich_graphics)
{
    // A swarm is wanted only when the level switches it on, the time of day is not 1 and graphics
    // are rich.
    return butterfly_on != 0 && current_time_of_day != 1 && rich_graphics;
}

std::unique_ptr<butterfly_swarm> butterfly_swarm::create(field_host* host, config_handle* level, config_handle* common,
                                                         int current_time_of_day, bool rich_graphics)
{
    if (level == nullptr || common == nullptr ||
        !is_wanted(level->get_int("root/butterfly/butterfly_on"), current_time_of_day, rich_graphics))
        return nullptr;
    auto swarm = std::make_unique<butterfly_swarm>();
    swarm->init(host, common->get_float("root/butterfly/min_scale"), common->get_float("root/butterfly/rot_speed"),
                common->get_float("root/butterfly/move_speed"), common->get_float("root/butterfly/anim_speed_fly"),
                common->get_float("root/butterfly/anim_speed_sit"),
                level->get_count("root/butterfly/butterfly_qty", most_butterflies),
                common->get_int("root/butterfly/gen_delay"), common->get_int("root/butterfly/next_point_diff"),
                common->get_int("root/butterfly/outer_border"), common->get_float("root/butterfly/flyout_time"));
    // Without a host's resources the swarm gets no pictures and no mask, so update and spawn
    // return early and it stays empty.
    res_manager* resources = host != nullptr ? host->resources() : nullptr;
    if (resources == nullptr)
        return swarm;
    const int image_count = common->get_count("root/butterfly/img_qty", most_list_entries);
    for (int i = 0; i < image_count; ++i)
        swarm->add_image(resources->get(common->get_string(("root/butterfly/img_" + std::to_string(i)).c_str())));
    swarm->set_mask(resources->get(level->get_string("root/butterfly/mask_img")));
    return swarm;
}

void butterfly_swarm::init(field_host* host, float min_scale, float rot_speed, float move_speed, float anim_speed_fly,
                           float anim_speed_sit, int butterfly_qty, int gen_delay, int next_point_diff,
                           int outer_border, float flyout_time)
{
    // Calling destroy first means that a second init releases the earlier pictures and mask.
    destroy();
    m_host = host;
    m_draw_offset_x = m_draw_offset_y = 0;
    // The cap keeps the range of RandomFloat(min_scale, 1) in order; a minimum above 1 becomes 1,
    // so every butterfly is drawn at full size.
    m_min_scale = std::min(min_scale, 1.0f);
    m_rot_speed = rot_speed;
    m_move_speed = move_speed;
    m_anim_speed_fly = anim_speed_fly;
    m_anim_speed_sit = anim_speed_sit;
    m_butterfly_qty = butterfly_qty;
    m_gen_delay = gen_delay;
    // With the spawn time at 0, the first update after a clock start past 0 spawns at once.
    m_next_gen_time = 0;
    m_next_point_diff = next_point_diff;
    m_outer_border = outer_border;
    m_flying_out = false;
    m_flyout_end = 0.0f;
    m_flyout_time = flyout_time;
}

void butterfly_swarm::add_image(res_handle entry)
{
    // Null entries are dropped, so butterfly.image always indexes pictures that loaded.
    if (entry != nullptr)
        m_images.push_back(entry);
}

void butterfly_swarm::set_mask(res_handle entry)
{
    if (entry == nullptr)
        return;
    // Only the first mask is kept; a later one is released at once, and the kept one is released
    // by destroy.
    if (m_mask_image != nullptr)
    {
        release(entry);
        return;
    }
    m_mask_image = entry;
    auto* image = dynamic_cast<Kest::MemoryImage*>(entry->value.image.get());
    // A mask that is not a MemoryImage still counts as set, so butterflies spawn, but m_mask stays
    // empty and hits_mask_edge never finds a transparent cell.
    if (image == nullptr)
        return;
    m_mask_width = image->GetCelWidth();
    m_mask_height = image->GetCelHeight();
    const std::uint32_t* bits = image->GetBits();
    if (bits == nullptr)
        return;
    // The count uses the whole picture's width and height, while hits_mask_edge takes the cel
    // width as the row length and stops at the smaller of the cel area and this count.
    const std::size_t count =
        static_cast<std::size_t>(image->GetWidth()) * static_cast<std::size_t>(std::max(image->GetHeight(), 0));
    m_mask.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        m_mask[i] = bits[i] & 0xFF000000u;
}

void butterfly_swarm::set_draw_offset(int x, int y)
{
    m_draw_offset_x = x;
    m_draw_offset_y = y;
}

void butterfly_swarm::set_clock(effect_clock clock)
{
    m_clock = std::move(clock);
}

float butterfly_swarm::clock_now() const
{
    // A clock given through set_clock replaces the engine's effect time for spawn timing,
    // animation frames and the fly-out fade.
    return m_clock ? m_clock() : engine_effect_time();
}

int butterfly_swarm::screen_width() const
{
    // Without a host the screen counts as 0 by 0.
    return m_host != nullptr ? m_host->screen_width() : 0;
}

int butterfly_swarm::screen_height() const
{
    return m_host != nullptr ? m_host->screen_height() : 0;
}

bool butterfly_swarm::spawn(float x, float y)
{
    if (m_mask_image == nullptr)
        return false;
    // With no pictures the range is 0 to -1, and the bounds test rejects whatever index comes
    // back.
    const int k = random_int(0, static_cast<int>(m_images.size()) - 1);
    if (k < 0 || k >= static_cast<int>(m_images.size()))
        return false;
    const res_handle entry = m_images[static_cast<std::size_t>(k)];
    Kest::Image* image = entry->value.image.get();
    if (image == nullptr)
        return false;
    butterfly_info butterfly;
    // Position, start and target start out equal, so the new butterfly has nowhere to go until
    // set_target gives it a target.
    butterfly.x = butterfly.target_x = butterfly.start_x = x;
    butterfly.y = butterfly.target_y = butterfly.start_y = y;
    butterfly.state = butterfly_info::state_turning;
    butterfly.image = k;
    butterfly.animation = std::make_unique<frame_anim>();
    // The resource's animation is copied when it has one, so each butterfly keeps its own frame
    // timing; otherwise one is built from the picture.
    if (entry->value.animation)
        *butterfly.animation = *entry->value.animation;
    else
        butterfly.animation->init(image);
    butterfly.animation->restart(clock_now());
    butterfly.scale = RandomQ::RandomFloat(general_generator, m_min_scale, 1.0f);
    butterfly.cel_width = image->GetCelWidth();
    butterfly.cel_height = image->GetCelHeight();
    // The diagonal is the probe distance for the mask test: a 30 by 40 cel gives sqrt(2500) = 50.
    butterfly.diagonal = static_cast<int>(std::sqrt(
        static_cast<float>(butterfly.cel_width * butterfly.cel_width + butterfly.cel_height * butterfly.cel_height)));
    m_butterflies.push_back(std::move(butterfly));
    return true;
}

void butterfly_swarm::set_target(butterfly_info& butterfly, float x, float y)
{
    butterfly.target_x = x;
    butterfly.target_y = y;
    butterfly.start_x = butterfly.x;
    butterfly.start_y = butterfly.y;
    // Screen y points down; angles count with y up.
    butterfly.target_angle =
        GetVectorAngle(butterfly.target_x - butterfly.start_x, butterfly.start_y - butterfly.target_y);
}

void butterfly_swarm::spawn_at_edge(float now)
{
    const int w = screen_width();
    const int h = screen_height();
    // The next spawn time is set even when spawn then fails, so a failed spawn is retried only
    // after another gen_delay.
    m_next_gen_time = static_cast<int>(now + static_cast<float>(m_gen_delay));
    // Edges 3 and 4 are both the top: two fifths of the butterflies come from above.
    float x = 0.0f;
    float y = 0.0f;
    // Case 0 puts the butterfly outer_border below the bottom edge, case 1 outer_border left of
    // the left edge and case 2 outer_border right of the right edge, each at a random point along
    // that edge.
    switch (random_int(0, 4))
    {
    case 0:
        x = static_cast<float>(random_int(0, w));
        y = static_cast<float>(h + m_outer_border);
        break;
    case 1:
        x = static_cast<float>(-m_outer_border);
        y = static_cast<float>(random_int(0, h));
        break;
    case 2:
        x = static_cast<float>(w + m_outer_border);
        y = static_cast<float>(random_int(0, h));
        break;
    default:
        x = static_cast<float>(random_int(0, w));
        y = static_cast<float>(-m_outer_border);
        break;
    }
    if (!spawn(x, y))
        return;
    // The first target lies at least 100 px inside every edge.
    const float target_x = static_cast<float>(random_int(100, w - 100));
    const float target_y = static_cast<float>(random_int(100, h - 100));
    set_target(m_butterflies.back(), target_x, target_y);
}

void butterfly_swarm::update_turning(butterfly_info& butterfly, float dt) const
{
    // A turning butterfly flaps at the sitting speed.
    butterfly.animation->set_speed(m_anim_speed_sit);
    if (std::fabs(butterfly.target_angle - butterfly.angle) <= turn_done)
    {
        butterfly.state = butterfly_info::state_flying;
        return;
    }
    // IsTurnPositive picks the direction; passing 360 wraps to 0 and going below 0 wraps to 360.
    if (IsTurnPositive(butterfly.angle, butterfly.target_angle))
    {
        butterfly.angle += m_rot_speed * dt;
        if (butterfly.angle > 360.0f)
            butterfly.angle = 0.0f;
    }
    else
    {
        butterfly.angle -= m_rot_speed * dt;
        if (butterfly.angle < 0.0f)
            butterfly.angle = 360.0f;
    }
    // The last step snaps, whatever dt was.
    if (m_rot_speed > std::fabs(butterfly.target_angle - butterfly.angle))
        butterfly.angle = butterfly.target_angle;
}

void butterfly_swarm::update_flying(butterfly_info& butterfly, float dt) const
{
    butterfly.animation->set_speed(m_anim_speed_fly);
    // travelled is the distance flown so far, and f is that distance as a fraction of the whole
    // flight: 50 of 200 gives 0.25, a quarter of the way.
    butterfly.travelled += m_move_speed * dt;
    const float dx = butterfly.target_x - butterfly.start_x;
    const float dy = butterfly.target_y - butterfly.start_y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A flight of no length is over at once.
    const float f = length > 0.0f ? std::clamp(butterfly.travelled / length, 0.0f, 1.0f) : 1.0f;
    butterfly.x = butterfly.start_x + f * dx;
    butterfly.y = butterfly.start_y + f * dy;

    // An eighth of next_point_diff is the shortest distance counted as a move: a diff of 80 gives
    // 10 px.
    const int eighth = m_next_point_diff / 8;
    // On a transparent spot the butterfly is sent back toward its flight's start, truncated to
    // whole pixels, and turns first; turned_back stops it from reversing again while it is still
    // over the spot.
    if (hits_mask_edge(butterfly.x, butterfly.y, butterfly.diagonal))
    {
        // Already on the way back: keep going, even when that hovers over a transparent spot.
        if (butterfly.turned_back)
            return;
        butterfly.travelled = 0.0f;
        butterfly.state = butterfly_info::state_turning;
        float back_x = static_cast<float>(static_cast<int>(butterfly.start_x));
        float back_y = static_cast<float>(static_cast<int>(butterfly.start_y));
        // Hardly away from the start: aim well past it instead.
        if (std::fabs(butterfly.x - butterfly.start_x) < static_cast<float>(eighth) &&
            std::fabs(butterfly.y - butterfly.start_y) < static_cast<float>(eighth))
        {
            // The target is x + diff * (start - x): with a diff of 80 and the butterfly 3 px past
            // its start, it aims 237 px beyond the start on the far side.
            back_x = static_cast<float>(static_cast<int>(butterfly.x + static_cast<float>(m_next_point_diff) *
                                                                           (butterfly.start_x - butterfly.x)));
            back_y = static_cast<float>(static_cast<int>(butterfly.y + static_cast<float>(m_next_point_diff) *
                                                                           (butterfly.start_y - butterfly.y)));
        }
        set_target(butterfly, back_x, back_y);
        butterfly.entering = false;
        butterfly.turned_back = true;
        return;
    }
    // The flag clears once the butterfly is off the transparent spot, so the next transparent spot
    // turns it back again.
    butterfly.turned_back = false;
    if (f < arrived)
        return;
    butterfly.target_x = butterfly.start_x = butterfly.x;
    butterfly.target_y = butterfly.start_y = butterfly.y;
    butterfly.travelled = 0.0f;
    butterfly.state = butterfly_info::state_turning;
    // Each offset is half - a random value in 0..diff, so it lies roughly within plus or minus
    // half of the butterfly's position; with a diff of 80, a hop under 10 px on both axes becomes
    // ox = -40.
    const int half = m_next_point_diff / 2;
    int ox = half - random_int(0, m_next_point_diff);
    const int oy = half - random_int(0, m_next_point_diff);
    // Never a hop too short to see.
    if (std::abs(ox) < eighth && std::abs(oy) < eighth)
        ox = -half;
    set_target(butterfly, butterfly.x + static_cast<float>(ox), butterfly.y + static_cast<float>(oy));
    butterfly.entering = false;
}

void butterfly_swarm::update(float /*time*/, float dt)
{
    if (m_mask_image == nullptr)
        return;
    if (!m_flying_out)
    {
        const float now = clock_now();
        // Each update adds at most one butterfly, and none during a fly-out.
        if (static_cast<float>(m_next_gen_time) < now && static_cast<int>(m_butterflies.size()) < m_butterfly_qty)
            spawn_at_edge(now);
    }
    for (auto it = m_butterflies.begin(); it != m_butterflies.end();)
    {
        butterfly_info& butterfly = *it;
        if (butterfly.state == butterfly_info::state_turning)
            update_turning(butterfly, dt);
        else
            update_flying(butterfly, dt);
        // An entering butterfly starts outside the screen; it may stay there until its first new target.
        if (is_off_screen(butterfly) && (!butterfly.entering || m_flying_out))
            it = m_butterflies.erase(it);
        else
            ++it;
    }
}

bool butterfly_swarm::is_off_screen(const butterfly_info& butterfly) const
{
    const float border = static_cast<float>(m_outer_border);
    // A butterfly counts as off screen only once it is more than outer_border beyond some edge.
    return butterfly.x < -border || butterfly.x > static_cast<float>(screen_width()) + border ||
           butterfly.y < -border || butterfly.y > static_cast<float>(screen_height()) + border;
}

bool butterfly_swarm::hits_mask_edge(float x, float y, int diagonal) const
{
    const long long ix = static_cast<long long>(x);
    const long long iy = static_cast<long long>(y);
    const long long d = diagonal;
    const long long w = m_mask_width;
    // Probes below 0 or past the last checked cell are ignored, so a box reaching above or below
    // the mask counts as opaque there.
    const long long cells = std::min(w * m_mask_height, static_cast<long long>(m_mask.size()));
    // The centre and the four corners of a box two diagonals wide, taken as offsets into the mask's rows:
    // a corner past the left or right edge wraps into the neighbouring row, as the mask is read.
    const long long probes[5] = {iy * w + ix, (iy - d) * w + ix - d, (iy - d) * w + ix + d, (iy + d) * w + ix + d,
                                 (iy + d) * w + ix - d};
    // With a mask width of 800, a point at (100, 50) and a diagonal of 20, the centre probe is 50
    // * 800 + 100 = 40100 and the top-left probe is 30 * 800 + 80 = 24080.
    for (const long long cell : probes)
        if (cell >= 0 && cell < cells && m_mask[static_cast<std::size_t>(cell)] == 0)
            return true;
    return false;
}

void butterfly_swarm::scare(int x, int y, int radius)
{
    for (butterfly_info& butterfly : m_butterflies)
    {
        // Butterflies already flying, or turning back from a transparent spot, are left alone.
        if (butterfly.state != butterfly_info::state_turning || butterfly.turned_back)
            continue;
        const float dx = butterfly.x - static_cast<float>(x);
        const float dy = butterfly.y - static_cast<float>(y);
        // The reach of the scare grows with the cel width: radius + cel_width.
        if (std::sqrt(dx * dx + dy * dy) >= static_cast<float>(radius + butterfly.cel_width))
            continue;
        // Straight ahead: the target angle is the present one, so the next update takes off at once.
        const float a = butterfly.angle * pi / 180.0f;
        const float reach = static_cast<float>(m_next_point_diff) * 0.5f;
        // The minus on sin matches set_target's y-up angles; the hop is half of next_point_diff,
        // so a diff of 80 sends the butterfly 40 px ahead.
        set_target(butterfly, butterfly.x + reach * std::cos(a), butterfly.y - reach * std::sin(a));
    }
}

void butterfly_swarm::fly_out()
{
    m_flying_out = true;
    // The fade starts only at m_flyout_end, one flyout_time after this call.
    m_flyout_end = clock_now() + m_flyout_time;
    const int w = screen_width();
    const int h = screen_height();
    for (butterfly_info& butterfly : m_butterflies)
    {
        const float x = butterfly.x;
        const float y = butterfly.y;
        // w / 2 and h / 2 are integer halves, and the distances are truncated toward zero.
        const float hx = static_cast<float>(static_cast<int>(static_cast<float>(w / 2) - x));
        const float hy = static_cast<float>(static_cast<int>(static_cast<float>(h / 2) - y));
        enum class edge
        {
            top,
            bottom,
            left,
            right
        } exit = edge::top;
        // Later tests override earlier ones.
        if (x > y && hx > y && hy > y)
            exit = edge::bottom;
        if (y > x && hy > x && hx > x)
            exit = edge::left;
        if (y > hx && x > hx && hx < hy)
            exit = edge::right;
        float tx = 0.0f;
        float ty = 0.0f;
        switch (exit)
        {
        case edge::bottom:
            tx = static_cast<float>(random_int(0, w));
            ty = static_cast<float>(h + m_outer_border);
            break;
        case edge::left:
            tx = static_cast<float>(-m_outer_border);
            ty = static_cast<float>(random_int(0, h));
            break;
        case edge::right:
            tx = static_cast<float>(w + m_outer_border);
            ty = static_cast<float>(random_int(0, h));
            break;
        case edge::top:
            tx = static_cast<float>(random_int(0, w));
            ty = static_cast<float>(-m_outer_border);
            break;
        }
        butterfly.travelled = 0.0f;
        butterfly.state = butterfly_info::state_turning;
        set_target(butterfly, tx, ty);
        // entering is cleared, so the butterfly is removed once it is off screen.
        butterfly.entering = false;
    }
}

int butterfly_swarm::flyout_alpha(float now) const
{
    if (now <= m_flyout_end)
        return 255;
    // A fly-out of no time ends at once instead of dividing by zero.
    if (m_flyout_time <= 0.0f)
        return 0;
    // With a flyout_time of 2 and fly_out called at 10, the end is 12; at 13 alpha is (1 - 0.5) *
    // 255 = 127, and from 14 on it is 0.
    const float alpha = (1.0f - (now - m_flyout_end) / m_flyout_time) * 255.0f;
    return std::clamp(static_cast<int>(alpha), 0, 255);
}

void butterfly_swarm::draw(Kest::Graphics* g)
{
    if (g == nullptr)
        return;
    const float now = clock_now();
    if (m_flying_out)
    {
        // Image tinting is on only during a fly-out, so the colour's alpha fades the pictures;
        // after the loop tinting is turned off and the colour set back to opaque white.
        g->SetTintImages(true);
        g->SetColor(Kest::Color(255, 255, 255, flyout_alpha(now)));
    }
    for (butterfly_info& butterfly : m_butterflies)
    {
        if (butterfly.image < 0 || butterfly.image >= static_cast<int>(m_images.size()))
            continue;
        Kest::Image* image = m_images[static_cast<std::size_t>(butterfly.image)]->value.image.get();
        if (image == nullptr)
            continue;
        Transform2D transform;
        transform.Reset();
        transform.Scale(butterfly.scale, butterfly.scale);
        transform.RotateDeg(butterfly.angle);
        // The frame comes from the butterfly's own animation at now, and the draw offset shifts
        // only the drawing, not the positions the mask and screen tests use.
        const Kest::Rect cel = image->GetCelRect(butterfly.animation->get_frame(now));
        g->DrawImageTransformFloatSub(image, transform, cel, butterfly.x + static_cast<float>(m_draw_offset_x),
                                      butterfly.y + static_cast<float>(m_draw_offset_y));
    }
    if (m_flying_out)
    {
        g->SetTintImages(false);
        g->SetColor(Kest::Color(255, 255, 255, 255));
    }
}

void butterfly_swarm::release(res_handle entry) const
{
    // Without a host, or for a null entry, nothing is released.
    res_manager* resources = m_host != nullptr ? m_host->resources() : nullptr;
    if (resources != nullptr && entry != nullptr)
        resources->release(entry);
}

void butterfly_swarm::destroy()
{
    // The butterflies go first because they index m_images; a second call finds empty lists and a
    // null mask, so nothing is released twice.
    m_butterflies.clear();
    for (const res_handle entry : m_images)
        release(entry);
    m_images.clear();
    m_images.shrink_to_fit();
    release(m_mask_image);
    m_mask_image = nullptr;
    m_mask_width = m_mask_height = 0;
    m_mask.clear();
    m_mask.shrink_to_fit();
}
