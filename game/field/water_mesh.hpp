#pragma once
// Animated water under a play field: a textured rectangle cut into a grid of cells whose inner grid points
// sway on small ellipses, so that the picture seems to ripple; a light-bump picture scrolling over it in three
// columns; and now and then a fish animation at a random pixel of a spawn mask, with its sound.
//
// The field that owns the water hands it its establishing shift, time-of-day tint and fish suppression every
// frame, then advances and draws it below the board. Positions are field pixels before that shift. The sway
// runs on the game time in seconds; the fish run on the effect clock (hundredths of a second).
//
// Nothing is allocated per frame: the triangle pool is a fixed array, and only a starting fish makes a copy
// of the fish animation. Main thread only.
//
// The field's background is drawn over the water, opaque where its alpha is 255; the mesh leaves those
// pixels undrawn (set_cover, worked out once a level), and every pixel that shows is drawn as before.

#include "framework/raster/value_types.hpp"
#include "framework/raster/visible_spans.hpp"
#include "game/field/effect_clock.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/res_manager.hpp"

#include <array>
#include <memory>
#include <vector>

class field_host;

namespace Kest
{
class Graphics;
class Image;
} // namespace Kest

// The random sway of one grid point: amplitudes in pixels, phases in radians.
struct water_wave
{
    int amplitude_x = 0;
    int amplitude_y = 0;
    float phase_x = 0.0f;
    float phase_y = 0.0f;
};

// One fish playing now, at a mask pixel (field pixels), turned by angle degrees.
struct water_fish
{
    int x = 0;
    int y = 0;
    float angle = 0.0f;
    std::unique_ptr<frame_anim> animation; // a copy of the fish resource's animation
};

class water_mesh
{
public:
    // The triangle pool: a grid of more than max_triangles / 2 cells is drawn cut off, row by row.
    static constexpr int max_triangles = 2048;
    static constexpr int max_vertices = 3 * max_triangles;
    // Far beyond any screen's need; a level asking for more is refused rather than allowed to exhaust memory.
    static constexpr long long max_cells = 65536;

    water_mesh();
    ~water_mesh();
    water_mesh(const water_mesh&) = delete;
    water_mesh& operator=(const water_mesh&) = delete;

    // Builds the grid over the rectangle (x0, y0)-(x1, y1) in cols x rows cells. Every picture is a resource
    // entry the field keeps and releases (null: that layer is left out); the mask's opaque pixels are copied,
    // so the field may release the mask right after. host plays the fish sound (null: silent). Water with
    // fewer than one cell across or down, or more than max_cells cells, is refused: false, with a logged
    // error, and the mesh stays empty.
    [[nodiscard]] bool init(field_host* host, res_handle texture, int cols, int rows, int x0, int y0, int x1, int y1,
                            int amplitude_x, int amplitude_y, float refraction_speed, res_handle bump_image,
                            float bump_speed, res_handle fish, float fish_max_interval, res_handle fish_mask,
                            int fish_sound_id);

    void set_offset(int x, int y);
    // Components 0..255.
    void set_color(int red, int green, int blue, int alpha);
    // While set no new fish start; the ones playing finish.
    void set_fish_suppressed(bool suppressed);
    // The fish clock; the engine timer's (engine_effect_time) unless a test sets another.
    void set_clock(effect_clock clock);

    // The picture drawn opaquely over the water (the level's background): the mesh is left undrawn where every
    // cel of it has alpha 255. Read here, once; the picture may change or go afterwards. Null, or a picture
    // without pixels in memory: the mesh is drawn whole.
    void set_cover(Kest::Image* picture);
    // Where that picture's cel lands in this frame's drawing: its top-left corner.
    void set_cover_position(int x, int y);

    // time: game time in seconds (the sway); dt: frame time in game-clock units (the bump scroll).
    void update(float time, float dt);
    // Nothing without a context. narrow_bumps moves the right bump column 2 pixels left.
    void draw(Kest::Graphics* g, bool narrow_bumps);
    // Deletes the fish and frees the grids; the mesh is empty until the next init.
    void destroy();

    // Read access for the owning field and tests.
    [[nodiscard]] bool is_empty() const { return m_cols < 1 || m_rows < 1; }
    [[nodiscard]] int cols() const { return m_cols; }
    [[nodiscard]] int rows() const { return m_rows; }
    [[nodiscard]] int amplitude_x() const { return m_amplitude_x; }
    [[nodiscard]] int amplitude_y() const { return m_amplitude_y; }
    // (cols + 1) x (rows + 1) vertices, row by row: rest positions, and the current swayed and shifted ones.
    [[nodiscard]] const std::vector<Kest::TriangleVertex>& base_grid() const { return m_base_grid; }
    [[nodiscard]] const std::vector<Kest::TriangleVertex>& grid() const { return m_grid; }
    [[nodiscard]] const std::vector<water_wave>& waves() const { return m_waves; }
    // Triangles the last draw handed to the context.
    [[nodiscard]] int drawn_triangles() const { return m_triangle_count; }
    [[nodiscard]] float bump_scroll() const { return m_bump_scroll; }
    [[nodiscard]] int fish_cell_count() const { return static_cast<int>(m_fish_cells.size()); }
    [[nodiscard]] const std::vector<water_fish>& fish() const { return m_fish; }
    [[nodiscard]] bool has_cover() const { return m_cover.RowCount() > 0; }
    [[nodiscard]] float next_fish_time() const { return m_next_fish_time; }

private:
    struct cell
    {
        int x = 0;
        int y = 0;
    };

    void reset();
    [[nodiscard]] float clock_now() const;
    void update_fish(float now);
    void try_start_fish(float now);
    // Fills the pool from the grid; the number of triangles.
    int build_triangles();
    // The bumps' clip in software: the box of what the cover lets show of the water's rectangle (the
    // caller cuts it to that rectangle).
    [[nodiscard]] Kest::Rect shown_bounds() const;

    field_host* m_host = nullptr; // not owned; the owning field's
    effect_clock m_clock;
    int m_offset_x = 0;
    int m_offset_y = 0;
    Kest::Color m_tint{255, 255, 255, 255};
    res_handle m_texture = nullptr; // entries the owning field holds and releases
    res_handle m_bump_img = nullptr;
    res_handle m_fish_res = nullptr;
    int m_area_x = 0;
    int m_area_y = 0;
    int m_area_width = 0;
    int m_area_height = 0;
    int m_cols = 0;
    int m_rows = 0;
    int m_amplitude_x = 0;
    int m_amplitude_y = 0;
    float m_refraction_speed = 0.0f; // radians per second of game time
    std::vector<Kest::TriangleVertex> m_base_grid;
    std::vector<Kest::TriangleVertex> m_grid;
    std::vector<water_wave> m_waves;
    std::unique_ptr<std::array<Kest::TriangleVertex, max_vertices>> m_triangles; // allocated once, at init
    int m_triangle_count = 0;
    int m_bump_x = 0;
    int m_bump_y = 0;
    float m_bump_scroll = 0.0f; // 0 up to the bump picture's height
    float m_bump_speed = 0.0f;  // per unit of frame time, never negative
    std::vector<cell> m_fish_cells;
    std::vector<water_fish> m_fish;
    float m_next_fish_time = 0.0f; // fish clock
    float m_fish_max_interval = 0.0f;
    int m_fish_sound_id = -1;
    bool m_fish_suppressed = false;
    Kest::VisibleSpanList m_cover; // the cover picture's cel, where it lets the water show
    Kest::Rect m_cover_size;       // the cel's size (at 0, 0)
    Kest::Rect m_cover_shown;      // the box of the cel's pixels that let the water show (cel pixels)
    int m_cover_x = 0;
    int m_cover_y = 0;
};
