// The game screen's menu logic: what the buttons, edit box, check boxes, sliders and lists of the gui do.

#include "game/shell/game.hpp"

namespace Kest
{

void game::OnButtonClicked(int /*id*/) {}

void game::OnButtonHoverEnter(int /*id*/) {}

void game::OnButtonHoverMove(int /*id*/, int /*x*/, int /*y*/) {}

void game::OnEditEntered(int /*id*/, const std::string& /*text*/) {}

bool game::AllowEditKey(int /*id*/, int /*key*/)
{
    return true;
}

void game::OnCheckboxToggled(int /*id*/, bool /*checked*/) {}

void game::OnSliderMoved(int /*id*/, double /*value*/) {}

void game::OnListItemClicked(int /*id*/, int /*line*/, int /*clicks*/) {}

void game::RefreshOptionWidgets() {}

void game::StoreOptions() {}

void game::FillScoreTables() {}

void game::RefillProfileList() {}

void game::CommitProfileName(const char* /*name*/) {}

void game::ShowDifficultyScreen() {}

} // namespace Kest
