/*
 * Draws the layer that sits above the game screen: overlay lines, the corner text, the level map,
 * the hero-path editing display and particle layer 2. PlanMap works out the map as a list of
 * sprites. UpdateF compares a fresh plan with the plan DrawMap last drew and invalidates the
 * widget only when they differ or particles are alive. PlanMap also runs UpdateHover while a
 * selection map shows, so the hovered marker follows the pointer. OnMapClick turns the hovered
 * marker into the selected one.
 */
#include "game/shell/after_render.hpp"

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "effects/spline.hpp"
#include "engine/helpers.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/frame_anim.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/gui_services.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/profile_manager.hpp"
#include "sound/sound_driver.hpp"

#include <algorithm>
#include <cmath>

namespace Kest
{

namespace
{

constexpr const char* kFontName = "content/font/ComicSansMS14.txt";
constexpr const char* kReachedImageName = "content/texture/tutorial/checkpoint_0.png";
constexpr const char* kOpenImageName = "content/texture/tutorial/checkpoint_1.png";
constexpr const char* kHeroImageName = "content/texture/hero.png";
// In group 49 the player can hover and click markers. Group 50 also draws the hovered and selected
// heroes, but hover is not updated there. For each group, the widget with id group * 1000 gives
// the map's offset.
constexpr int kLevelMapGroup = 49;
constexpr int kAfterMapGroup = 50;
// A map group counts as shown above this fade.
constexpr float kShownFade = 0.1f;

// A null handle gives a null image, and AddCentered then adds nothing.
Image* ImageOf(res_handle handle)
{
    return handle != nullptr ? handle->value.image.get() : nullptr;
}

// Null when there is no application, no profile manager, or no player at the current index.
const player_profile* CurrentPlayer(app* application)
{
    profile_manager* profiles = application != nullptr ? application->GetProfiles() : nullptr;
    const auto* node = profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    return node != nullptr ? &node->value : nullptr;
}

} // namespace

// Without a resource manager every handle stays null, so the map plans no pictures and no corner
// text is drawn.
after_render::after_render(app* application, game* owner, gui_services* sounds)
    : m_app(application), m_owner(owner), m_sounds(sounds), m_lines(std::make_unique<kx::list<overlay_line>>())
{
    if (res_manager* resources = m_app != nullptr ? m_app->GetResources() : nullptr)
    {
        m_font = resources->get(kFontName);
        m_reached_image = resources->get(kReachedImageName);
        m_open_image = resources->get(kOpenImageName);
    }
    ReadLevelList();
    if (res_manager* resources = m_app != nullptr ? m_app->GetResources() : nullptr)
        m_hero_image = resources->get(kHeroImageName);
}

// Handles go back to the resource manager while m_app can still reach it.
after_render::~after_render()
{
    m_lines->clear();
    m_lines.reset();
    m_corner_text.reset();
    Release(m_font);
    Release(m_reached_image);
    Release(m_open_image);
    Release(m_hero_image);
    m_level_files.clear();
    m_checkpoints.clear();
}

// The handle is nulled even when it could not be released, so a second Release does nothing.
void after_render::Release(res_handle& handle) const
{
    if (handle != nullptr && m_app != nullptr && m_app->GetResources() != nullptr)
        m_app->GetResources()->release(handle);
    handle = nullptr;
}

void after_render::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
}

void after_render::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
}

// Falls back to the application's game, which is null when that object is not a game.
game* after_render::owner() const
{
    if (m_owner != nullptr)
        return m_owner;
    return m_app != nullptr ? dynamic_cast<game*>(m_app->GetGame()) : nullptr;
}

int after_render::GetLevelCount() const
{
    return static_cast<int>(m_level_files.size());
}

const char* after_render::GetLevelFile(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return nullptr;
    return m_level_files[index].c_str();
}

float after_render::GetLevelPercStart(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_checkpoints.size()))
        return 0.0f;
    return m_checkpoints[index].perc_start;
}

// For example, tail "B" and head "A" give "A  B". Invalidate makes the new text appear at the next
// draw.
void after_render::SetCornerTexts(const char* tail, const char* head)
{
    m_corner_text = std::make_unique<kx::g_string>(head);
    m_corner_text->append("  ");
    m_corner_text->append(tail);
    Invalidate();
}

const char* after_render::GetCornerText() const
{
    return m_corner_text != nullptr ? m_corner_text->c_str() : nullptr;
}

// Only lines of the given layer are drawn; Draw asks for layer 1.
void after_render::DrawOverlayLines(Graphics* g, int layer)
{
    if (g == nullptr)
        return;
    for (auto* n = m_lines->head; n != nullptr; n = n->next)
    {
        const overlay_line& line = n->value;
        if (line.layer != layer)
            continue;
        g->SetColor(Color(line.r, line.g, line.b, line.a));
        g->DrawLineAA(line.x0, line.y0, line.x1, line.y1);
    }
}

// For example, 7 gives "content/level/level_007.xml", 12 gives "level_012.xml" and 100 gives
// "level_0100.xml".
std::string after_render::LevelFileName(int index)
{
    return (index < 10 ? "content/level/level_00" : "content/level/level_0") + std::to_string(index) + ".xml";
}

void after_render::ReadLevelList()
{
    m_level_files.clear();
    m_checkpoints.clear();
    // The list ends at the first missing or unreadable file. The file after the last level is missing in every
    // set, so presence is asked quietly first: opening it would log a failure each time the list is read.
    for (int i = 0;; ++i)
    {
        const std::string path = LevelFileName(i);
        if (!content_file_present(path))
            break;
        config_handle level;
        level.open(path.c_str());
        if (!level.is_valid())
            break;
        m_level_files.push_back(path);
        // The checkpoint is pushed with its file, so both lists keep the same indices.
        m_checkpoints.push_back(MapCheckpoint{level.get_float("root/m_perc_start")});
        level.close();
    }
}

const char* after_render::GetSelectedLevelFile() const
{
    return GetLevelFile(m_selected);
}

void after_render::UpdateF(float /*fraction*/)
{
    const game* screen = owner();
    if (screen == nullptr || screen->GetPauseCount() > 0)
        return;
    // Redrawn when the map would draw otherwise than it did, and while particles of its layer live (once
    // more after they die, to take them away).
    map_picture now;
    // Planning here can change m_hovered and play the hover sound, even in a cycle that does not
    // redraw.
    PlanMap(now);
    const bool particles = game::ParticlesShownIn(2);
    if (!(now == m_drawn_map) || particles || m_drew_particles)
        Invalidate();
    // Remembering this gives one more redraw after the last particle dies.
    m_drew_particles = particles;
}

// p times the path length is the distance along the path. For example, on an 800 x 600 screen the
// path point (100, 50) lands at (500, 250). The halves use integer division, so a width of 801
// adds 400.
void after_render::MapPoint(float p, float& px, float& py) const
{
    const int w = m_app != nullptr ? m_app->GetLogicalWidth() : 0;
    const int h = m_app != nullptr ? m_app->GetLogicalHeight() : 0;
    const game* screen = owner();
    const SplineQ::SplineNull* path = screen != nullptr ? screen->GetHeroPath() : nullptr;
    float sx = 0.0f;
    float sy = 0.0f;
    float sz = 0.0f;
    if (path != nullptr)
        path->GetPointAt(sx, sy, sz, p * path->GetLength());
    px = sx + static_cast<float>(w / 2);
    py = static_cast<float>(h) - (sy + static_cast<float>(h / 2));
}

namespace
{

// A picture centred on (cx, cy), moved by (ox, oy), as the map draws it.
void AddCentered(map_picture& picture, Image* image, float cx, float cy, int ox, int oy, int alpha)
{
    // The half cel size is an integer division: a cel 33 pixels wide moves the picture 16 pixels
    // left.
    if (image == nullptr)
        return;
    picture.sprites.push_back(
        map_sprite{image, cx - static_cast<float>(image->GetCelWidth() / 2) + static_cast<float>(ox),
                   cy - static_cast<float>(image->GetCelHeight() / 2) + static_cast<float>(oy), alpha});
}

} // namespace

void after_render::AddHero(map_picture& picture, float cx, float cy, int ox, int oy, int alpha) const
{
    Image* hero = ImageOf(m_hero_image);
    if (hero == nullptr)
        return;
    // The animation's scroll range moves the hero further on top of the map's offset.
    const frame_anim* animation = m_hero_image->value.animation.get();
    const int sx = animation != nullptr ? static_cast<int>(animation->get_scroll_range_x()) : 0;
    const int sy = animation != nullptr ? static_cast<int>(animation->get_scroll_range_y()) : 0;
    AddCentered(picture, hero, cx, cy, ox + sx, oy + sy, alpha);
}

float after_render::GroupFade(int group) const
{
    const game* screen = owner();
    const gui* menus = screen != nullptr ? screen->GetGui() : nullptr;
    return menus != nullptr && menus->get_group(group) != nullptr ? menus->get_group_fade(group) : 0.0f;
}

// A marker is drawn only where the player has a completed-level flag and a checkpoint exists. For
// example, 12 levels and 5 flags give 5 markers.
int after_render::MarkerBound() const
{
    const player_profile* player = CurrentPlayer(m_app);
    if (player == nullptr || player->completed_levels == nullptr)
        return 0;
    return std::min(static_cast<int>(m_checkpoints.size()), player->completed_levels->count);
}

void after_render::Draw(Graphics* g)
{
    const game* screen = owner();
    if (screen == nullptr || screen->GetPauseCount() > 0)
        return;
    // The order sets the stacking: lines, then corner text, map, path editing info, and particle
    // layer 2 on top.
    DrawOverlayLines(g, 1);
    ImageFont* font = m_font != nullptr ? m_font->value.font.get() : nullptr;
    if (g != nullptr && m_corner_text_visible && font != nullptr && m_corner_text != nullptr)
    {
        // Without an application the widget's own height is used.
        const int h = m_app != nullptr ? m_app->GetLogicalHeight() : height;
        const int ascent = font->GetAscent();
        g->SetColor(Color(0, 0, 0, 128));
        // The dark box runs from h - ascent - 5 down to the bottom, 5 pixels wider than the text.
        // The text baseline sits 5 pixels above the bottom.
        g->FillRect(0, h - ascent - 5, font->StringWidth(m_corner_text->c_str()) + 5, ascent + 5);
        g->SetColor(Color(241, 241, 241, 243));
        g->SetFont(font);
        g->DrawString(m_corner_text->c_str(), 5, h - 5);
    }
    DrawMap(g);
    const_cast<game*>(screen)->DrawHeroPathEditInfo(g);
    ParticleQ::SetParticleDriverGraphics(g);
    if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
        particles->DrawLayer(2);
}

void after_render::DrawMap(Graphics* g)
{
    if (g == nullptr)
        return;
    // The plan is stored so that UpdateF compares against exactly what was drawn.
    PlanMap(m_drawn_map);
    if (!m_drawn_map.shown)
        return;
    // Tinting lets each sprite's alpha fade the image. It is turned off, and the colour reset to
    // opaque white, so later draws are unaffected.
    g->SetTintImages(true);
    g->SetDrawMode(0);
    for (const map_sprite& sprite : m_drawn_map.sprites)
    {
        g->SetColor(Color(255, 255, 255, sprite.alpha));
        g->DrawImageFloat(sprite.image, sprite.x, sprite.y);
    }
    g->SetTintImages(false);
    g->SetColor(Color(255, 255, 255, 255));
}

void after_render::PlanMap(map_picture& picture)
{
    picture.shown = false;
    picture.sprites.clear();
    const player_profile* player = CurrentPlayer(m_app);
    const game* screen = owner();
    const gui* menus = screen != nullptr ? screen->GetGui() : nullptr;
    if (player == nullptr || menus == nullptr)
        return;

    int ox = 0;
    int oy = 0;
    int alpha = 255;
    bool selection = false;
    const auto offset_of = [&](int id)
    {
        if (const Widget* w = menus->get_widget(id))
        {
            ox = w->x;
            oy = w->y;
        }
    };
    const int group = menus->get_current_group();
    // The current group shows the map at full alpha. Groups 7, 19 and 20 show only the walking
    // hero, with no selection. For example, group 19 takes its offset from widget 19000.
    if (group == 7 || group == 19 || group == 20)
        offset_of(group * 1000);
    else if (group == kLevelMapGroup || group == kAfterMapGroup)
    {
        offset_of(group * 1000);
        selection = true;
    }
    else
    {
        // Otherwise the map shows while one of these groups is fading. The first with a fade above
        // 0.1 wins, and its fade sets the alpha: a fade of 0.5 gives alpha 127.
        bool shown = false;
        for (const int faded : {7, 19, 20, kLevelMapGroup})
        {
            const float fade = GroupFade(faded);
            if (fade > kShownFade)
            {
                offset_of(faded * 1000);
                alpha = static_cast<int>(fade * 255.0f);
                selection = faded == kLevelMapGroup;
                shown = true;
                break;
            }
        }
        // Group 50 is checked after the loop, so its offset, alpha and selection override any
        // group found there.
        if (const float fade = GroupFade(kAfterMapGroup); fade > kShownFade)
        {
            offset_of(kAfterMapGroup * 1000);
            alpha = static_cast<int>(fade * 255.0f);
            selection = true;
            shown = true;
        }
        if (!shown)
            return;
    }
    picture.shown = true;

    const float walk_start = screen->GetHeroWalkStart();
    const float walk = screen->GetHeroWalkPosition();
    // The marker after the first checkpoint at or past the walk start, within 0.001, is the one
    // being walked to. For example, with checkpoints 0.0, 0.3 and 0.6 and a walk start of 0.3,
    // index 1 matches and arriving is 2.
    int arriving = -1;
    for (int i = 0; i < static_cast<int>(m_checkpoints.size()); ++i)
        if (walk_start < m_checkpoints[i].perc_start + 0.001f)
        {
            arriving = i + 1;
            break;
        }

    alpha = std::clamp(alpha, 0, 255);
    const int bound = MarkerBound();
    for (int i = 0; i < bound; ++i)
    {
        float mx = 0.0f;
        float my = 0.0f;
        MapPoint(m_checkpoints[i].perc_start, mx, my);
        if ((*player->completed_levels)[i])
            AddCentered(picture, ImageOf(m_reached_image), mx, my, ox, oy, alpha);
        else if (i == arriving)
        {
            // The marker turns into a reached one while the hero walks to it.
            AddCentered(picture, ImageOf(m_open_image), mx, my, ox, oy, alpha);
            // The reached image fades in over the open one as the walk goes on. A walk of 0.5 at
            // alpha 255 gives 127, clamped to 0..255.
            AddCentered(picture, ImageOf(m_reached_image), mx, my, ox, oy,
                        std::clamp(static_cast<int>(walk * static_cast<float>(alpha)), 0, 255));
        }
        else
            AddCentered(picture, ImageOf(m_open_image), mx, my, ox, oy, alpha);
    }

    if (ImageOf(m_hero_image) != nullptr)
    {
        float mx = 0.0f;
        float my = 0.0f;
        if (!selection)
        {
            MapPoint(screen->GetHeroPathFraction(), mx, my);
            AddHero(picture, mx, my, ox, oy, alpha);
        }
        else
        {
            // UpdateHover acts only in group 49; in group 50 the last hover stays.
            UpdateHover(menus->get_mouse_x(), menus->get_mouse_y());
            if (m_hovered >= 0 && m_hovered < static_cast<int>(m_checkpoints.size()))
            {
                MapPoint(m_checkpoints[m_hovered].perc_start, mx, my);
                // The hovered hero is drawn at a third of the alpha: 255 gives 85.
                AddHero(picture, mx, my, ox, oy, alpha / 3);
            }
            if (m_selected >= 0 && m_selected < static_cast<int>(m_checkpoints.size()))
            {
                MapPoint(m_checkpoints[m_selected].perc_start, mx, my);
                AddHero(picture, mx, my, ox, oy, alpha);
            }
        }
    }
}

void after_render::UpdateHover(int pointer_x, int pointer_y)
{
    const game* screen = owner();
    const gui* menus = screen != nullptr ? screen->GetGui() : nullptr;
    // Outside group 49 the hover keeps its old value rather than being cleared.
    if (menus == nullptr || menus->get_current_group() != kLevelMapGroup)
        return;
    const int previous = m_hovered;
    m_hovered = -1;
    const player_profile* player = CurrentPlayer(m_app);
    if (player == nullptr)
        return;
    // The first completed marker within the radius wins, in index order.
    const int bound = MarkerBound();
    for (int i = 0; i < bound; ++i)
    {
        // Only completed levels can be chosen again.
        if (!(*player->completed_levels)[i])
            continue;
        float mx = 0.0f;
        float my = 0.0f;
        MapPoint(m_checkpoints[i].perc_start, mx, my);
        const float dx = mx - static_cast<float>(pointer_x);
        const float dy = my - static_cast<float>(pointer_y);
        // For example, an offset of (6, 8) is exactly 10 pixels away and still counts as a hover.
        if (std::sqrt(dx * dx + dy * dy) <= hover_radius)
        {
            m_hovered = i;
            // The sound plays only when the hover moves to a different marker, not on every cycle
            // over the same one.
            if (m_hovered != previous)
                PlaySound(hover_sound);
            return;
        }
    }
}

void after_render::OnMapClick(int pointer_x, int pointer_y, int, int)
{
    const game* screen = owner();
    const gui* menus = screen != nullptr ? screen->GetGui() : nullptr;
    if (menus == nullptr || menus->get_current_group() != kLevelMapGroup)
        return;
    const int previous = m_selected;
    // The hover is taken at the click point rather than the last pointer position the gui
    // reported.
    UpdateHover(pointer_x, pointer_y);
    // A click away from every marker clears the selection.
    m_selected = m_hovered;
    // The select sound plays only for a new selection that names a level file.
    if (m_selected >= 0 && m_selected < GetLevelCount() && m_selected != previous)
        PlaySound(select_sound);
}

// Sounds go through the gui services when given, else straight to the sound driver.
void after_render::PlaySound(int id) const
{
    if (m_sounds != nullptr)
        m_sounds->play_sound(id);
    else
        PlaySoundById(id, false);
}

} // namespace Kest
