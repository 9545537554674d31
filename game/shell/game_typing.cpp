// Characters typed while the game screen has the keyboard: the menus' Enter and space shortcuts, the cheat
// word, the cheat and developer keys and the hero path edit mode of the level map.
//
// Two switches gate the keys. Developer mode (root/cheats of "content/game.xml") turns on everything,
// cheats included, from the start. Typing the cheat word turns on only the cheat keys (win the level, the
// field's c key); nothing turns them off again. The typed characters themselves are never logged.

#include "framework/graphics/graphics.hpp"
#include "framework/widgets/edit_widget.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/shell/after_render.hpp"
#include "game/shell/cheat_code_list.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/game.hpp"
#include "game/shell/gui.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/level_editor.hpp"
#include "game/shell/level_field.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <algorithm>
#include <memory>
#include <string>

namespace Kest
{

namespace
{

constexpr int cheat_word_id = 0;
// Eleven lower-case letters; a game cheat, not a secret.
constexpr const char* cheat_word_text = "quarrylight";

constexpr int enter_char = 13;
constexpr int space_char = 32;
constexpr int one_button_message_group = 31;
constexpr int victory_group = 7;

// Hero path positions are fractions of the path; Shift gives the fine step.
constexpr float hero_path_step = 0.0005f;
constexpr float hero_path_fine_step = 0.00005f;

const Color debug_shade(0, 0, 0, 100);
const Color debug_text_color(255, 255, 255, 255);
constexpr int debug_block_width = 300;
constexpr int debug_block_height = 250;
constexpr int debug_text_x = 4;
constexpr int hero_edit_bar_height = 60;

} // namespace

const char* game::CheatWord()
{
    return cheat_word_text;
}

// The member is a plain pointer so that the game screen's header need not see the detector's class; these
// two are its only owners.
void game::CreateCheatWords()
{
    DeleteCheatWords();
    auto words = std::make_unique<EngineQ::CheatCodeList>();
    words->AddCode(cheat_word_id, cheat_word_text);
    m_cheat_words = words.release();
}

void game::DeleteCheatWords()
{
    std::unique_ptr<EngineQ::CheatCodeList> words(m_cheat_words);
    m_cheat_words = nullptr;
}

void game::OnCharTyped(int character)
{
    if (!m_cheats_active && m_cheat_words != nullptr)
    {
        // Once matched the detector is fed no more: typing the word again does nothing.
        m_cheat_words->FeedChar(static_cast<char>(character));
        if (m_cheat_words->IsMatched(cheat_word_id))
        {
            write_log(0, "cheats activated!\r\n");
            m_cheats_active = true;
            if (m_gui != nullptr)
                ShowMessage("ID_TXT_CHEATS", true, false, -1);
        }
    }
    // While the editor is open, letters typed for it must not retune, win or edit the level behind it.
    if (m_cheats_active && (m_editor == nullptr || !m_editor->IsOpen()))
    {
        CheatKey(character);
        if (m_developer_mode)
            DeveloperKey(character);
        if (m_hero_path_edit_mode && m_editor != nullptr)
            HeroPathEditKey(character);
    }
    MenuShortcut(character);
}

void game::CheatKey(int character)
{
    if (m_field == nullptr)
        return;
    if (character == 'c' || character == 'C')
        m_field->debug_hotkey_c();
    else if (character == 't' || character == 'T')
        m_field->force_victory();
}

void game::DeveloperKey(int character)
{
    switch (character)
    {
    case '0':
        if (SoundQ::SoundManager* sounds = GetSoundManager())
            sounds->ReloadAll();
        return;
    case 'h':
    case 'H':
        m_debug_text_shown = !m_debug_text_shown;
        return;
    case 'y':
        if (m_editor != nullptr && CurrentGroup() == victory_group) // the victory screen shows the map path
            m_hero_path_edit_mode = !m_hero_path_edit_mode;
        return;
    default:
        break;
    }
    if (m_field == nullptr)
        return;
    static constexpr char tune_up_keys[] = "qead";
    static constexpr char tune_down_keys[] = "wrsf";
    switch (character)
    {
    case 'b':
    case 'B':
        m_field->debug_hotkey_b();
        return;
    case '6':
        m_field->start_board_wave(1, 0);
        return;
    case '8':
        m_field->debug_hotkey_8();
        return;
    case 'i':
        m_field->debug_hotkey_i();
        return;
    default:
        break;
    }
    for (int i = 0; i < 4; ++i)
    {
        if (character == tune_up_keys[i])
            m_field->debug_tune_up(i);
        else if (character == tune_down_keys[i])
            m_field->debug_tune_down(i);
    }
}

void game::HeroPathEditKey(int character)
{
    const int last_level = std::max(m_editor->GetLevelCount() - 1, 0);
    const float step = m_shift_held ? hero_path_fine_step : hero_path_step;
    switch (character)
    {
    case '[':
        m_hero_path_edit_level = m_hero_path_edit_level - 1 < 0 ? last_level : m_hero_path_edit_level - 1;
        m_hero_walk_start = m_editor->GetLevelPercStart(m_hero_path_edit_level);
        break;
    case ']':
        m_hero_path_edit_level = m_hero_path_edit_level + 1 > last_level ? 0 : m_hero_path_edit_level + 1;
        m_hero_walk_start = m_editor->GetLevelPercStart(m_hero_path_edit_level);
        break;
    case 'm':
        m_editor->SetLevelPercStart(m_hero_path_edit_level, m_hero_walk_start);
        m_hero_path_edit_level = std::min(m_hero_path_edit_level + 1, last_level);
        break;
    case 'i':
        m_editor->SaveLevels();
        if (m_overlay != nullptr)
            m_overlay->ReadLevelList(); // the map shows the saved positions
        break;
    case '+':
        m_hero_walk_start = std::min(m_hero_walk_start + step, 1.0f);
        break;
    case '-':
        m_hero_walk_start = std::max(m_hero_walk_start - step, 0.0f);
        break;
    default:
        break;
    }
    // The map marker stands at the edited position.
    m_hero_walk_end = m_hero_walk_start;
    m_hero_walk_position = 1.0f;
}

void game::MenuShortcut(int character)
{
    // An Enter counts only when the game screen had its Return key-down too: a Return pressed in the name
    // box is the box's, and the message the box may open on that key-down must not be closed by the
    // character the same press sends. One key does one menu thing, so a message opened by Enter below is
    // not closed by the same Enter either.
    const bool enter = character == enter_char && m_return_down_here;
    if (character == enter_char)
        m_return_down_here = false;
    if (m_gui == nullptr)
        return;
    const int group = CurrentGroup();
    if (enter && group == settings_group)
        CloseSettings(true);
    else if (enter && group == name_entry_group)
    {
        if (const EditWidget* edit = NameEdit())
            CommitProfileName(edit->text.c_str());
    }
    else if ((enter || character == space_char) && group == one_button_message_group)
        m_gui->close_message_box(true);
    else if (group == tutorial_group)
        CloseTutorialGroup();
}

void game::DrawDebugText(Graphics* g)
{
    Font* font = m_font != nullptr ? m_font->value.font.get() : nullptr;
    if (g == nullptr || font == nullptr || m_field == nullptr)
        return;
    g->SetColor(debug_shade);
    g->FillRect(0, 0, debug_block_width, debug_block_height);
    g->SetColor(debug_text_color);
    g->SetFont(font);
    const struct
    {
        int y;
        std::string text;
    } lines[] = {
        {20, "get_time_to_fail() = " + std::to_string(static_cast<int>(m_field->get_time_to_fail()))},
        {64, "debug_apply_bonus = " + std::to_string(m_field->get_debug_bonus_index())},
        {94, "on field combs = " + std::to_string(m_field->count_field_combs())},
        {124, "debug_apply_color = " + std::to_string(m_field->get_debug_color_index())},
    };
    for (const auto& line : lines)
        g->DrawString(line.text, debug_text_x, line.y);
}

void game::DrawHeroPathEditInfo(Graphics* g)
{
    if (g == nullptr || !m_hero_path_edit_mode)
        return;
    g->SetColor(debug_shade);
    g->FillRect(0, height - hero_edit_bar_height, width, hero_edit_bar_height);
    if (m_font == nullptr || m_font->value.font == nullptr)
        return;
    g->SetColor(debug_text_color);
    kx::g_string text("hero_spline_pos_edit_level = ");
    text.append_int(m_hero_path_edit_level);
    text.append(" pos = ");
    text.append_float(m_hero_walk_start);
    g->DrawString(text.c_str(), 5, height - 33);
    g->DrawString("[/] - selecl level; m - set'n'next; i - save; +/- - change pos", 300, height - 3);
}

} // namespace Kest
