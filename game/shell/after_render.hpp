#pragma once
// The map overlay: a widget above the game screen and the gui that draws what lies above everything else
// while the game is not paused: coloured overlay lines, a corner text on a dark box, the level map (a marker
// per level along the hero's path and the hero), the hero-path editing display and particle layer 2.
//
// It also owns the game's list of level files: "content/level/level_000.xml" and on, read at construction up
// to the first file that is missing or unreadable, each with the level's start position along the hero path
// (root/m_perc_start, a fraction of the path's length). In the level-selection group (49) the player points
// at the marker of a completed level and clicks it to select that level.
//
// Map points: the hero path's point (px, py) lands at (px + W / 2, H - (py + H / 2)) on a W x H screen (the
// path is centred, its y axis up). Main thread only.

#include "engine/avector.hpp"
#include "framework/widgets/widget.hpp"
#include "game/shell/kx_list.hpp"
#include "game/shell/res_manager.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class gui_services;

namespace kx
{
class g_string;
}

namespace Kest
{

class app;
class game;
class Graphics;

struct MapCheckpoint
{
    float perc_start = 0.0f; // 0..1 of the hero path's length
};

struct overlay_line
{
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 0;
    std::uint8_t layer = 0;
};

// One picture of the level map as it is drawn: top-left corner and tint alpha. Two lists of these compare
// equal exactly when the map draws alike.
struct map_sprite
{
    Image* image = nullptr;
    float x = 0.0f;
    float y = 0.0f;
    int alpha = 255;

    bool operator==(const map_sprite& other) const = default;
};

struct map_picture
{
    bool shown = false; // some map group is current or showing
    std::vector<map_sprite> sprites;

    bool operator==(const map_picture& other) const = default;
};

class after_render : public Widget
{
public:
    static constexpr float hover_radius = 10.0f; // pixels from a marker's centre
    static constexpr int hover_sound = 177;
    static constexpr int select_sound = 176;

    // owner: the game screen (null: the application's). sounds: where hover and select sounds go (null: the
    // sound driver). Neither is owned.
    explicit after_render(app* application, game* owner = nullptr, gui_services* sounds = nullptr);
    ~after_render() override;
    after_render(const after_render&) = delete;
    after_render& operator=(const after_render&) = delete;

    void OnAttachedToManager(WidgetManager* newManager) override;
    void OnDetachedFromManager(WidgetManager* oldManager) override;
    void UpdateF(float fraction) override;
    void Draw(Graphics* g) override;

    [[nodiscard]] int GetLevelCount() const;
    // Null when index is negative or not below the count.
    [[nodiscard]] const char* GetLevelFile(int index) const;
    // The level's start position along the hero path; 0 for a bad index.
    [[nodiscard]] float GetLevelPercStart(int index) const;
    void SetCornerTextVisible(bool shown) { SetDrawn(m_corner_text_visible, shown); }
    [[nodiscard]] bool IsCornerTextVisible() const { return m_corner_text_visible; }
    // The corner text becomes head, two spaces, tail.
    void SetCornerTexts(const char* tail, const char* head);
    [[nodiscard]] const char* GetCornerText() const;
    void AddOverlayLine(const overlay_line& line)
    {
        m_lines->push_back(line);
        Invalidate();
    }
    [[nodiscard]] int GetOverlayLineCount() const { return m_lines->count; }
    void DrawOverlayLines(Graphics* g, int layer);
    void ClearOverlayLines()
    {
        if (m_lines->count > 0)
            Invalidate();
        m_lines->clear();
    }
    // Re-reads the level files from the first.
    void ReadLevelList();
    // A release of the pointer at x, y; selects the hovered marker while the level map is current.
    void OnMapClick(int x, int y, int, int);
    // Null without a valid selection.
    [[nodiscard]] const char* GetSelectedLevelFile() const;
    [[nodiscard]] int GetHovered() const { return m_hovered; }
    [[nodiscard]] int GetSelected() const { return m_selected; }

    // The level file name of index i, as ReadLevelList builds it.
    [[nodiscard]] static std::string LevelFileName(int index);
    // Where the path position p (a fraction of its length) lands on the screen; (W / 2, H / 2) without a
    // hero path.
    void MapPoint(float p, float& px, float& py) const;

private:
    [[nodiscard]] game* owner() const;
    void DrawMap(Graphics* g);
    // What DrawMap draws now. It follows the pointer's hover as drawing does (with its sound).
    void PlanMap(map_picture& picture);
    // The hero picture centred on (cx, cy), moved by (ox, oy) and its animation's scroll range.
    void AddHero(map_picture& picture, float cx, float cy, int ox, int oy, int alpha) const;
    // The fade of a group of the gui; 0 for a group it does not have.
    [[nodiscard]] float GroupFade(int group) const;
    void UpdateHover(int x, int y);
    void PlaySound(int id) const;
    // Completed-level flags the current player has; 0 without a player.
    [[nodiscard]] int MarkerBound() const;
    void Release(res_handle& handle) const;

    app* m_app;
    game* m_owner;
    gui_services* m_sounds;
    std::unique_ptr<kx::list<overlay_line>> m_lines;
    bool m_corner_text_visible = false;
    std::unique_ptr<kx::g_string> m_corner_text;
    res_handle m_font = nullptr;
    res_handle m_reached_image = nullptr;
    res_handle m_open_image = nullptr;
    EngineQ::AVector<MapCheckpoint> m_checkpoints;
    res_handle m_hero_image = nullptr;
    EngineQ::AVector<std::string> m_level_files;
    int m_hovered = -1;
    int m_selected = -1;
    map_picture m_drawn_map;       // the map as last drawn
    bool m_drew_particles = false; // particle layer 2 had live particles at the last cycle
};

} // namespace Kest
