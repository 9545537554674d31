/*
 * Draws a rectangle of water as a textured triangle grid whose inner points sway, with optional
 * scrolling bump pictures and fish animations on top. init resets the object, lays out (cols+1) x
 * (rows+1) rest points that each have a random amplitude and phase, and takes the bump and fish
 * resources. update recomputes the grid from the rest points, offset and time, scrolls the bumps
 * and starts or retires fish; draw turns the grid into triangles and paints everything clipped to
 * the area. set_cover records the opaque pixels of a covering picture so the triangles skip them
 * and the bumps are clipped to what shows. init must succeed before update and draw have a grid,
 * and destroy frees the buffers.
 */
#include "game/field/water_mesh.hpp"

#include "effects/random_manager.hpp"
#include "engine/matrix.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/field/field_host.hpp"
#include "game/shell/counted_alloc.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{

constexpr int log_error = 2;
constexpr int general_generator = 0;
constexpr float two_pi = 6.2831855f;
constexpr float pi = 3.1415927f;

Kest::Image* image_of(res_handle entry)
{
    return entry != nullptr ? entry->value.image.get() : nullptr;
}

// |r| x limit / 32767 for a fresh value of the 15-bit generator, in integers.
int random_share(int limit)
{
    const std::int64_t r = std::abs(EngineQ::Rand15());
    // r is widened to 64 bits so that r x limit cannot overflow; for example, a limit of 6 and an
    // r of 16384 give 98304 / 32767 = 3.
    return static_cast<int>(r * limit / EngineQ::kRand15Max);
}

} // namespace

water_mesh::water_mesh() = default;

water_mesh::~water_mesh() = default;

void water_mesh::reset()
{
    // Returns every per-water field to empty. The host, the triangle buffer, the clock and the
    // cover position are left as they are; destroy clears the host and the buffer.
    m_offset_x = 0;
    m_offset_y = 0;
    m_tint = Kest::Color(255, 255, 255, 255);
    m_texture = nullptr;
    m_bump_img = nullptr;
    m_fish_res = nullptr;
    m_area_x = m_area_y = m_area_width = m_area_height = 0;
    m_cols = m_rows = 0;
    m_amplitude_x = m_amplitude_y = 0;
    m_refraction_speed = 0.0f;
    m_base_grid.clear();
    m_grid.clear();
    m_waves.clear();
    m_triangle_count = 0;
    m_bump_x = m_bump_y = 0;
    m_bump_scroll = 0.0f;
    m_bump_speed = 0.0f;
    m_fish_cells.clear();
    m_fish.clear();
    m_next_fish_time = 0.0f;
    m_fish_max_interval = 0.0f;
    m_fish_sound_id = -1;
    m_fish_suppressed = false;
    m_cover.Reset(0);
}

bool water_mesh::init(field_host* host, res_handle texture, int cols, int rows, int x0, int y0, int x1, int y1,
                      int amplitude_x, int amplitude_y, float refraction_speed, res_handle bump_image, float bump_speed,
                      res_handle fish, float fish_max_interval, res_handle fish_mask, int fish_sound_id)
{
    // init starts from reset, so a refused call leaves the water empty even if it held a grid
    // before.
    reset();
    // The cell size divides by the counts; such water has no grid to sway.
    if (cols < 1 || rows < 1 || static_cast<long long>(cols) * rows > max_cells)
    {
        write_log(log_error, "Water refused: cells_w " + std::to_string(cols) + " and cells_h " + std::to_string(rows) +
                                 " must both be above 0, with at most " + std::to_string(max_cells) + " cells\r\n");
        return false;
    }
    m_host = host;
    m_texture = texture;
    m_cols = cols;
    m_rows = rows;
    m_area_x = x0;
    m_area_y = y0;
    // With x1 below x0 the width and the cell width are negative, and the amplitude caps below use
    // their magnitude.
    m_area_width = x1 - x0;
    m_area_height = y1 - y0;
    // For example, an area 300 wide in 10 columns gives cells 30 wide, and an amplitude_x of 50 is
    // then cut to 30 below.
    const float cell_width = static_cast<float>(m_area_width) / static_cast<float>(cols);
    const float cell_height = static_cast<float>(m_area_height) / static_cast<float>(rows);
    // A point never sways past its neighbour's rest position, so cells never fold over.
    m_amplitude_x = std::min(amplitude_x, static_cast<int>(std::fabs(cell_width)));
    m_amplitude_y = std::min(amplitude_y, static_cast<int>(std::fabs(cell_height)));
    m_refraction_speed = refraction_speed;

    // Points are stored row by row, cols + 1 to a row, so point (row, col) is at row x (cols + 1)
    // + col; update and build_triangles rely on this order.
    const std::size_t points = static_cast<std::size_t>(cols + 1) * static_cast<std::size_t>(rows + 1);
    m_base_grid.reserve(points);
    m_waves.reserve(points);
    for (int row = 0; row <= rows; ++row)
        for (int col = 0; col <= cols; ++col)
        {
            Kest::TriangleVertex vertex;
            vertex.x = static_cast<float>(x0) + static_cast<float>(col) * cell_width;
            vertex.y = static_cast<float>(y0) + static_cast<float>(row) * cell_height;
            // u and v run from 0 at the top-left point to 1 at the bottom-right point, stretching
            // the texture once over the whole area.
            vertex.u = static_cast<float>(col) / static_cast<float>(cols);
            vertex.v = static_cast<float>(row) / static_cast<float>(rows);
            vertex.color = 0; // no vertex colour: the context's tint applies
            m_base_grid.push_back(vertex);
            water_wave wave;
            // Each point gets its own amplitude between 0 and the cap, and a phase in whole
            // hundredths of a turn, so neighbours sway out of step. Border points get values too,
            // but update never moves them.
            wave.amplitude_x = random_share(m_amplitude_x);
            wave.amplitude_y = random_share(m_amplitude_y);
            wave.phase_x = static_cast<float>(random_share(100)) * two_pi / 100.0f;
            wave.phase_y = static_cast<float>(random_share(100)) * two_pi / 100.0f;
            m_waves.push_back(wave);
        }
    m_grid = m_base_grid;
    // The triangle buffer survives reset and is allocated once, on the first successful init.
    if (!m_triangles)
        m_triangles = std::make_unique<std::array<Kest::TriangleVertex, max_vertices>>();

    if (Kest::Image* bump = image_of(bump_image))
    {
        m_bump_img = bump_image;
        // The bump picture is centred on the area: an area at x 100 that is 300 wide, with a
        // picture 64 wide, gives 150 + 100 - 32 = 218.
        m_bump_x = m_area_width / 2 + x0 - bump->GetWidth() / 2;
        m_bump_y = m_area_height / 2 + y0 - bump->GetHeight() / 2;
        // A negative speed is treated as 0, so m_bump_scroll never decreases except when it wraps.
        m_bump_speed = std::max(bump_speed, 0.0f);
    }

    m_fish_max_interval = fish_max_interval;
    m_fish_res = fish;
    m_fish_sound_id = fish_sound_id;
    // Each fish mask pixel with non-zero alpha becomes a spawn cell in mask pixel coordinates,
    // which is drawn later shifted by the offset. A mask that is not a MemoryImage gives no cells,
    // so no fish starts.
    if (auto* mask = dynamic_cast<Kest::MemoryImage*>(image_of(fish_mask)))
    {
        const std::uint32_t* bits = mask->GetBits();
        const int width = mask->GetWidth();
        for (int y = 0; bits != nullptr && y < mask->GetHeight(); ++y)
            for (int x = 0; x < width; ++x)
                if ((bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)] >>
                     24) != 0)
                    m_fish_cells.push_back(cell{x, y});
    }
    return true;
}

void water_mesh::set_offset(int x, int y)
{
    m_offset_x = x;
    m_offset_y = y;
}

void water_mesh::set_color(int red, int green, int blue, int alpha)
{
    m_tint = Kest::Color(red, green, blue, alpha);
}

void water_mesh::set_fish_suppressed(bool suppressed)
{
    m_fish_suppressed = suppressed;
}

void water_mesh::set_cover(Kest::Image* picture)
{
    // The old cover is dropped first, so a picture without kept pixels leaves the water with no
    // cover.
    m_cover.Reset(0);
    auto* pixels = dynamic_cast<Kest::MemoryImage*>(picture);
    // Rebuilding dropped pixels would cost the picture's size in memory for as long as it lives.
    if (pixels == nullptr || !pixels->HasBits())
        return;
    const std::uint32_t* bits = pixels->GetBits();
    const int width = pixels->GetWidth();
    // At least one cel is counted even when the picture's grid counts are 0.
    const int cels = std::max(picture->mNumCols, 1) * std::max(picture->mNumRows, 1);
    const Kest::Rect first = picture->GetCelRect(0);
    if (bits == nullptr || first.mWidth <= 0 || first.mHeight <= 0)
        return;
    // A pixel of the cel is covered when it is opaque in every cel, whichever one a frame shows.
    std::vector<std::uint8_t> hidden(static_cast<std::size_t>(first.mWidth));
    m_cover.Reset(first.mWidth);
    m_cover_size = Kest::Rect(0, 0, first.mWidth, first.mHeight);
    int left = first.mWidth, top = first.mHeight, right = 0, bottom = 0;
    for (int y = 0; y < first.mHeight; ++y)
    {
        // For each row, a column stays hidden only if its alpha is 255 in every cel, so one
        // translucent pixel in any cel makes that column visible.
        std::fill(hidden.begin(), hidden.end(), std::uint8_t{1});
        for (int cel = 0; cel < cels; ++cel)
        {
            const Kest::Rect r = picture->GetCelRect(cel);
            const std::uint32_t* row =
                bits + static_cast<std::size_t>(r.mY + y) * static_cast<std::size_t>(width) + r.mX;
            for (int x = 0; x < first.mWidth; ++x)
                hidden[static_cast<std::size_t>(x)] &= static_cast<std::uint8_t>((row[x] >> 24) == 0xFFu);
        }
        m_cover.AddRow(hidden.data());
        // The box of visible pixels grows around each visible column; bottom is y + 1 because the
        // rows only increase.
        for (int x = 0; x < first.mWidth; ++x)
            if (hidden[static_cast<std::size_t>(x)] == 0)
            {
                left = std::min(left, x);
                right = std::max(right, x + 1);
                top = std::min(top, y);
                bottom = y + 1;
            }
    }
    // A cover that is opaque everywhere gets an empty shown rectangle.
    m_cover_shown = left < right ? Kest::Rect(left, top, right - left, bottom - top) : Kest::Rect();
}

Kest::Rect water_mesh::shown_bounds() const
{
    const int area_left = m_area_x + m_offset_x, area_top = m_area_y + m_offset_y;
    const int area_right = area_left + m_area_width, area_bottom = area_top + m_area_height;
    const int cover_right = m_cover_x + m_cover_size.mWidth, cover_bottom = m_cover_y + m_cover_size.mHeight;
    // The bounds start inverted, so the first non-empty rectangle sets all four edges.
    int left = std::numeric_limits<int>::max(), top = left, right = std::numeric_limits<int>::min(), bottom = right;
    const auto grow = [&](int l, int t, int r, int b)
    {
        if (l >= r || t >= b)
            return;
        left = std::min(left, l);
        top = std::min(top, t);
        right = std::max(right, r);
        bottom = std::max(bottom, b);
    };
    // The visible part of the cover comes first, placed at the cover position.
    grow(m_cover_x + m_cover_shown.mX, m_cover_y + m_cover_shown.mY,
         m_cover_x + m_cover_shown.mX + m_cover_shown.mWidth, m_cover_y + m_cover_shown.mY + m_cover_shown.mHeight);
    // Around the picture everything shows.
    grow(area_left, area_top, std::min(area_right, m_cover_x), area_bottom);
    // With the area running from 0 to 300 and a cover at x 100 that is 50 wide, the left band runs
    // from 0 to 100 and the right band from 150 to 300; grow skips any band that comes out empty.
    grow(std::max(area_left, cover_right), area_top, area_right, area_bottom);
    grow(area_left, area_top, area_right, std::min(area_bottom, m_cover_y));
    grow(area_left, std::max(area_top, cover_bottom), area_right, area_bottom);
    // When nothing shows, a zero-size rectangle at the area's corner is returned, and it clips all
    // bump drawing away.
    return left < right ? Kest::Rect(left, top, right - left, bottom - top) : Kest::Rect(area_left, area_top, 0, 0);
}

void water_mesh::set_cover_position(int x, int y)
{
    m_cover_x = x;
    m_cover_y = y;
}

void water_mesh::set_clock(effect_clock clock)
{
    m_clock = std::move(clock);
}

float water_mesh::clock_now() const
{
    // Without a clock function the engine's effect time is used. Only the fish run on this clock;
    // the sway and the scroll use the time and dt passed to update.
    return m_clock ? m_clock() : engine_effect_time();
}

void water_mesh::update(float time, float dt)
{
    if (is_empty())
        return;
    const float offset_x = static_cast<float>(m_offset_x);
    const float offset_y = static_cast<float>(m_offset_y);
    // The grid is rebuilt from the rest points on each call, so the sway never accumulates and an
    // offset change takes effect at once.
    for (int row = 0, i = 0; row <= m_rows; ++row)
        for (int col = 0; col <= m_cols; ++col, ++i)
        {
            const Kest::TriangleVertex& rest = m_base_grid[static_cast<std::size_t>(i)];
            Kest::TriangleVertex& point = m_grid[static_cast<std::size_t>(i)];
            point.x = rest.x + offset_x;
            point.y = rest.y + offset_y;
            // The border stays put, so the water's edge stays straight against the clip.
            if (row == 0 || row == m_rows || col == 0 || col == m_cols)
                continue;
            const water_wave& wave = m_waves[static_cast<std::size_t>(i)];
            // x follows a sine and y a cosine of the same time with separate phases, so each inner
            // point moves on an ellipse within its amplitudes.
            point.x += static_cast<float>(wave.amplitude_x) * std::sin(m_refraction_speed * time + wave.phase_x);
            point.y += static_cast<float>(wave.amplitude_y) * std::cos(m_refraction_speed * time + wave.phase_y);
        }

    if (Kest::Image* bump = image_of(m_bump_img))
    {
        // For example, a speed of 0.5 and a dt of 10 scroll 5 pixels; once past the picture's
        // height the scroll wraps to 0.
        m_bump_scroll += dt * m_bump_speed;
        if (m_bump_scroll > static_cast<float>(bump->GetHeight()))
            m_bump_scroll = 0.0f;
    }

    if (m_fish_res != nullptr)
        update_fish(clock_now());
}

void water_mesh::update_fish(float now)
{
    // A new fish is tried only when the random wait has passed, and the next wait is drawn between
    // 0 and fish_max_interval whether or not a fish starts.
    if (now > m_next_fish_time)
    {
        m_next_fish_time = now + static_cast<float>(RandomQ::RandomInt(general_generator, 0,
                                                                       static_cast<std::int32_t>(m_fish_max_interval)));
        try_start_fish(now);
    }
    // Finished animations are removed on every update, whether or not a new fish started.
    std::erase_if(m_fish, [now](const water_fish& fish) { return fish.animation->is_finished(now); });
}

void water_mesh::try_start_fish(float now)
{
    // Suppression only stops new fish from starting; running ones play on.
    if (m_fish_suppressed)
        return;
    const int count = static_cast<int>(m_fish_cells.size());
    // k can come out as the count itself: then, as with no cells, nothing starts.
    const int k = RandomQ::RandomInt(general_generator, 0, count);
    if (count == 0 || k < 0 || k >= count)
        return;
    water_fish fish;
    fish.x = m_fish_cells[static_cast<std::size_t>(k)].x;
    fish.y = m_fish_cells[static_cast<std::size_t>(k)].y;
    // The angle is in whole degrees and is turned into radians when drawn.
    fish.angle = static_cast<float>(RandomQ::RandomInt(general_generator, 0, 359));
    fish.animation = std::make_unique<frame_anim>();
    // A resource with its own animation has it assigned into the fish's own animation object, so
    // each fish keeps its own frame state; otherwise the animation is built from the picture.
    if (m_fish_res->value.animation)
        *fish.animation = *m_fish_res->value.animation;
    else
        fish.animation->init(image_of(m_fish_res));
    fish.animation->restart(now);
    m_fish.push_back(std::move(fish));
    if (m_host != nullptr)
        m_host->play_sound(m_fish_sound_id, false);
}

int water_mesh::build_triangles()
{
    Kest::TriangleVertex* out = m_triangles->data();
    const int stride = m_cols + 1;
    int count = 0;
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
        {
            // Stops before any cell that would go past max_triangles. The result counts triangles,
            // two for each cell.
            if (count + 2 > max_triangles)
                return count;
            const std::size_t top = static_cast<std::size_t>(r * stride + c);
            const std::size_t bottom = top + static_cast<std::size_t>(stride);
            *out++ = m_grid[top];
            *out++ = m_grid[bottom];
            *out++ = m_grid[top + 1];
            *out++ = m_grid[top + 1];
            *out++ = m_grid[bottom];
            *out++ = m_grid[bottom + 1];
            count += 2;
        }
    return count;
}

void water_mesh::draw(Kest::Graphics* g, bool narrow_bumps)
{
    if (g == nullptr || is_empty())
        return;
    // The outer PushState and PopState keep the tint, colour and clip local to the water.
    g->PushState();
    g->SetTintImages(true);
    g->SetColor(m_tint);
    // Everything is clipped to the area at its current offset, so anything drawn beyond it, such
    // as fish, is cut.
    g->SetClipRect(m_area_x + m_offset_x, m_area_y + m_offset_y, m_area_width, m_area_height);

    m_triangle_count = 0;
    if (Kest::Image* texture = image_of(m_texture))
    {
        m_triangle_count = build_triangles();
        const Kest::VisibleSpans visible = m_cover.At(m_cover_x, m_cover_y);
        // The cover's spans, placed at the cover position, are passed only when a cover is set,
        // letting the triangles skip its opaque pixels.
        g->DrawTexturedTriangles(texture, m_triangles->data(), m_triangle_count, has_cover() ? &visible : nullptr);
    }

    if (Kest::Image* bump = image_of(m_bump_img))
    {
        // Three columns of two copies each: the middle one scrolls down, the side ones up.
        const float height = static_cast<float>(bump->GetHeight());
        const float half_width = static_cast<float>(bump->GetWidth() / 2);
        const float s = m_bump_scroll;
        const float bx = static_cast<float>(m_offset_x + m_bump_x);
        const float by = static_cast<float>(m_offset_y + m_bump_y);
        // narrow_bumps pulls the right column 2 pixels to the left.
        const float right = bx + half_width - (narrow_bumps ? 2.0f : 0.0f);
        // In software a blit at a whole column draws each pixel the same whatever the clip, so the bumps may
        // leave the rows and columns that the background hides all along.
        g->PushState();
        if (has_cover() && !g->mDrawsIn3D && std::floor(g->mTransX) == g->mTransX)
            g->ClipRect(shown_bounds());
        // The two copies of a column sit one picture height apart, so the column stays filled as s
        // runs from 0 to the height.
        g->DrawImageFloat(bump, bx, by + s - height);
        g->DrawImageFloat(bump, bx, by + s);
        g->DrawImageFloat(bump, bx - half_width, by - s + height);
        g->DrawImageFloat(bump, bx - half_width, by - s);
        g->DrawImageFloat(bump, right, by - s + height);
        g->DrawImageFloat(bump, right, by - s);
        // The inner PopState drops the cover clip before the fish are drawn.
        g->PopState();
    }

    if (Kest::Image* fish_image = image_of(m_fish_res); fish_image != nullptr && !m_fish.empty())
    {
        const float now = clock_now();
        for (const water_fish& fish : m_fish)
        {
            Transform2D turn;
            turn.Reset();
            // Degrees become radians; the transform holds only the rotation, and the position is
            // passed separately.
            turn.RotateRad(fish.angle * pi / 180.0f);
            // The frame shown comes from the fish's animation on the same clock that decides when
            // it has finished.
            const Kest::Rect cel = fish_image->GetCelRect(fish.animation->get_frame(now));
            g->DrawImageTransformFloatSub(fish_image, turn, cel, static_cast<float>(fish.x + m_offset_x),
                                          static_cast<float>(fish.y + m_offset_y));
        }
    }
    g->PopState();
}

void water_mesh::destroy()
{
    // Beyond reset, the triangle buffer is freed and the vectors give back their capacity, so the
    // next init allocates afresh; the host is cleared as well.
    reset();
    m_triangles.reset();
    m_base_grid.shrink_to_fit();
    m_grid.shrink_to_fit();
    m_waves.shrink_to_fit();
    m_host = nullptr;
}
