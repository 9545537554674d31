// Characters typed on the game screen: menu shortcuts, the cheat word, the cheat and developer keys and the
// hero-path editing display.

#include "game/shell/game.hpp"

namespace Kest
{

void game::OnCharTyped(int /*character*/) {}

void game::DrawHeroPathEditInfo(Graphics* /*g*/) {}

void game::DrawDebugText(Graphics* /*g*/) {}

void game::CreateCheatWords() {}

void game::DeleteCheatWords() {}

} // namespace Kest
