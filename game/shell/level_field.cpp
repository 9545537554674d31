#include "game/shell/level_field.hpp"

#include "game/shell/app.hpp"
#include "game/shell/game.hpp"
#include "game/shell/profile_manager.hpp"

level_field::~level_field()
{
    if (m_app == nullptr)
        return;
    if (profile_manager* profiles = m_app->GetProfiles())
        profiles->save();
    if (auto* screen = dynamic_cast<Kest::game*>(m_app->GetGame()))
        screen->ClearLevelClockPause();
}
