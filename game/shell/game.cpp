#include "game/shell/game.hpp"

#include "effects/spline.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/shake_effect.hpp"

namespace Kest
{

game::game(app* application, const char* /*path*/, std::unique_ptr<gui_services> services, field_factory* factory)
    : m_app(application), m_services(std::move(services)), m_factory(factory)
{
}

game::~game() = default;

void game::OnAttachedToManager(WidgetManager* newManager)
{
    Widget::OnAttachedToManager(newManager);
}

void game::OnDetachedFromManager(WidgetManager* oldManager)
{
    Widget::OnDetachedFromManager(oldManager);
}

void game::Update() {}
void game::UpdateF(float /*dt*/) {}
void game::Draw(Graphics* /*g*/) {}
void game::OnKeyPressed(int /*key*/) {}
void game::OnKeyReleased(int /*key*/) {}
void game::OnMouseMove(int /*x*/, int /*y*/) {}
void game::OnMouseButtonDown(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}
void game::OnMouseButtonUp(int /*x*/, int /*y*/, int /*button*/, int /*clicks*/) {}
void game::OnMouseDrag(int /*x*/, int /*y*/) {}
void game::OnMouseWheel(int /*steps*/) {}
void game::SetPaused(bool /*pause*/) {}
void game::DestroyField()
{
    m_field.reset();
}
void game::ShowJumpoutMessage(int /*kind*/, bool /*parameter*/) {}
void game::ClearJumpoutMessages() {}
bool game::HasJumpoutMessages() const
{
    return false;
}
void game::StartHeroWalk(float from, float to)
{
    m_hero_walk_position = 0.0f;
    m_hero_walk_start = from;
    m_hero_walk_end = to;
}
float game::GetHeroPathFraction() const
{
    return m_hero_walk_start + (m_hero_walk_end - m_hero_walk_start) * m_hero_walk_position;
}
bool game::LoadLevel(const char* /*name*/, bool /*reload*/)
{
    return false;
}
void game::ChangeLevel(const char* /*name*/) {}
void game::LoadCurrentPlayerLevel() {}
void game::CloseTutorialGroup() {}
void game::RefreshWelcomeText() {}
float game::FieldX(int /*x*/) const
{
    return 0.0f;
}
float game::FieldY(int /*y*/) const
{
    return 0.0f;
}

} // namespace Kest
