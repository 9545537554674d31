#include "game/shell/level_field.hpp"

#include "game/shell/app.hpp"
#include "game/shell/game.hpp"
#include "game/shell/profile_manager.hpp"

level_field::~level_field()
{
    if (m_app == nullptr)
        return;
    // At the end of the game (a quit, SIGTERM) the profile manager saves the players once, right after the
    // screens go: a save here too would write the same file twice a few milliseconds apart.
    if (profile_manager* profiles = m_app->GetProfiles(); profiles != nullptr && !m_app->IsClosing())
        profiles->save();
    if (auto* screen = dynamic_cast<Kest::game*>(m_app->GetGame()))
        screen->ClearLevelClockPause();
}
