// The level switch: replaces the game screen's field by one built from a level file and
// "content/level/common.xml". The outgoing field paints itself into two screen-sized pictures and reports
// its player character, so that the incoming one can show the change as a transition and walk the
// character on. When no field exists (a level started from the menus) the previous level is built silently
// only to take those pictures.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/graphics.hpp"
#include "game/shell/app.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/content_files.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/field_factory.hpp"
#include "game/shell/game.hpp"
#include "game/shell/game_globals.hpp"
#include "game/shell/level_field.hpp"
#include "game/shell/player_profile.hpp"
#include "game/shell/profile_manager.hpp"
#include "game/shell/shake_effect.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"

#include <cstring>
#include <string>

namespace Kest
{

namespace
{

int gLiveSnapshots = 0;

// A transition picture; counted so that a lost one shows.
class snapshot_image : public DDImage
{
public:
    snapshot_image(int w, int h)
    {
        ++gLiveSnapshots;
        Create(w, h);
    }
    ~snapshot_image() override { --gLiveSnapshots; }
    snapshot_image(const snapshot_image&) = delete;
    snapshot_image& operator=(const snapshot_image&) = delete;
};

// Sounds, particle launches and the shake stay blocked while it lives.
class quiet_build
{
public:
    explicit quiet_build(shake_effect* shake) : m_shake(shake) { block(true); }
    ~quiet_build() { block(false); }
    quiet_build(const quiet_build&) = delete;
    quiet_build& operator=(const quiet_build&) = delete;

private:
    void block(bool on) const
    {
        if (SoundQ::SoundManager* sound = GetSoundManager())
            sound->BlockPlay(on);
        if (ParticleQ::ParticleManager* particles = ParticleQ::GetParticleManager())
            particles->SetLaunchBlocked(on);
        if (m_shake != nullptr)
            m_shake->set_blocked(on);
    }

    shake_effect* m_shake;
};

std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

// A file the level reads that is missing or not read whole, in the player's words: what: the file as the box
// names it. The reader's reason, with where the file broke, goes to the log: a player can do nothing with an
// offset, and a report quoting the box still names the file.
std::string FileFaultRefusal(const std::string& what, const std::string& name, file_fault fault,
                             const std::string& reason)
{
    if (!reason.empty())
        write_log(2, quoted_file_name(name) + " can't be read: " + reason + "\r\n");
    return what + " " + fault_words(fault) + "; " + fault_advice(fault);
}

// The same for a file opened here, which the reader did not take whole.
std::string UnreadFileRefusal(const std::string& what, const std::string& name, const config_handle& file)
{
    return FileFaultRefusal(what, name, unread_file_fault(name), file.read_error());
}

// Why the file can't be played as a level, in the player's words; empty when it can, and the file is then open
// in level. A file read only up to a fault, or one without the key every level gives (another of the game's
// files, a document of blanks), would otherwise be played as a board of whatever it happened to hold.
std::string LevelFileRefusal(const std::string& name, config_handle& level)
{
    if (is_blank(name))
        return "no level file is named";
    if (leaves_content_folder(name))
        return "its name leaves the content folder";
    if (directory_exists(name.c_str()))
        return "its name is a folder's";
    level.open(name.c_str());
    if (!level.is_whole())
        return UnreadFileRefusal("its file", name, level);
    if (level.get_string("root/m_class_type") == nullptr)
    {
        write_log(2, quoted_file_name(name) + " gives no root/m_class_type: it is no level file\r\n");
        return std::string("its file holds no level; ") + reinstall_advice;
    }
    // A spline, layout or cell map read in part would play the level without what it lost (stones that never
    // roll, a board of half its cells). The common level file has its own words (LoadLevel).
    for (const content_file& needed : level_needs(name))
        if (needed.rule == file_rule::level_file && needed.name != content_files::common_level)
            if (const file_check check = check_file(needed.name); check.fault != file_fault::whole)
                return FileFaultRefusal("the file " + quoted_file_name(needed.name) + " it needs", needed.name,
                                        check.fault, check.reason);
    return {};
}

} // namespace

int game::LiveSnapshotImages()
{
    return gLiveSnapshots;
}

std::unique_ptr<level_field> game::BuildField(int class_type, config_handle& level, config_handle& common,
                                              bool skip_establishing)
{
    return m_factory->create_field(class_type, m_app, level, common, skip_establishing);
}

void game::BuildPreviousField(const char* previous, config_handle& common)
{
    // The first level has no previous one: nothing to stand behind the new field.
    if (previous == nullptr || previous[0] == '\0')
        return;
    config_handle config;
    if (!LevelFileRefusal(previous, config).empty())
    {
        write_log(2, "Previous level XML '" + quoted_file_name(Text(previous)) + "' invalid!\r\n");
        return;
    }
    const int class_type = config.get_int("root/m_class_type");
    write_log(0, "creating previous game field of class: " + std::to_string(class_type) + "\r\n");
    {
        const quiet_build quiet(m_shake.get());
        m_field = BuildField(class_type, config, common, true);
        // A field that gave up is never started.
        if (m_field != nullptr && !m_field->is_constructed())
            m_field.reset();
        if (m_field != nullptr)
        {
            m_field->clear_tutorial_pending();
            m_field->start_level();
            m_field->apply_solved_state();
        }
    }
    config.close();
}

bool game::LoadLevel(const char* name, bool reload)
{
    // Owned here until the new field takes them; every way out before that frees them.
    std::unique_ptr<Image> image;
    std::unique_ptr<Image> overlay;
    int npc_x = 0;
    int npc_y = 0;
    float npc_angle = 0.0f;
    int carried = -1;
    int time_of_day = -1;
    m_level_refusal = "no level file is named";
    if (name == nullptr)
        return false;

    config_handle level;
    m_level_refusal = LevelFileRefusal(name, level);
    if (!m_level_refusal.empty())
    {
        write_log(2, "Level XML '" + quoted_file_name(name) + "' invalid!\r\n");
        return false;
    }
    config_handle common;
    common.open(common_level_file);
    if (!common.is_whole())
    {
        write_log(2, std::string("Common level XML '") + common_level_file + "' invalid!\r\n");
        m_level_refusal = UnreadFileRefusal(std::string("the file ") + common_level_file + " that every level reads",
                                            common_level_file, common);
        level.close();
        return false;
    }
    const int class_type = level.get_int("root/m_class_type");

    if (m_field == nullptr)
        BuildPreviousField(level.get_file_name("root/m_prev_level").c_str(), common);

    bool skip_establishing = reload;
    if (m_field != nullptr)
    {
        const int w = m_app != nullptr ? m_app->GetLogicalWidth() : width;
        const int h = m_app != nullptr ? m_app->GetLogicalHeight() : height;
        image = std::make_unique<snapshot_image>(w, h);
        {
            Graphics g(image.get());
            g.SetColor(Color(0, 0, 0, 255));
            g.FillRect(0, 0, w, h);
        }
        overlay = std::make_unique<snapshot_image>(w, h);
        m_field->render_snapshot(image.get());
        m_field->render_snapshot_overlay(overlay.get());
        m_field->get_npc_position(m_field->get_player_npc_id(), &npc_x, &npc_y);
        m_field->get_npc_angle(m_field->get_player_npc_id(), &npc_angle);
        carried = m_field->get_carried_value();
        time_of_day = m_field->get_current_time_of_day();
        const char* current = m_field->get_level_name();
        if (current != nullptr && std::strcmp(current, name) == 0)
            skip_establishing = true;
    }

    m_field.reset();
    // The new field's first update asks it for its next dialog.
    m_dialog_continue_pending = true;
    m_dialog_continue_time = 0;
    if (!skip_establishing)
        skip_establishing = level.get_int("root/skip_gui_establishing") != 0;

    write_log(0, "creating game field of class: " + std::to_string(class_type) + "\r\n");
    m_field = BuildField(class_type, level, common, skip_establishing);
    level.close();
    common.close();
    m_level_refusal = "it could not be set up (the log says why)";
    if (m_field == nullptr)
        return false;
    if (!m_field->is_constructed())
    {
        if (const std::string reason = m_field->get_refusal(); !reason.empty())
            m_level_refusal = reason;
        m_field.reset();
        return false;
    }
    m_level_refusal.clear();
    // A level is played again: what a win before it refused is past.
    m_refused_next_level.reset();
    m_field->start_level();
    if (image != nullptr && !skip_establishing)
    {
        m_field->set_transition_images(std::move(image), std::move(overlay));
        m_field->carry_over_player_npc(npc_x, npc_y, npc_angle);
        m_field->set_carried_value(carried);
        m_field->set_previous_time_of_day(time_of_day);
    }
    return true;
}

std::string game::NextLevelRefusal(const std::string& name)
{
    if (is_blank(name))
        return "the level won names none";
    // The player file keeps only names of this form: another would send the next start back to the first level.
    if (is_content_name(name) && !is_allowed_next_level(name.c_str()))
        return "it is not named as the game's levels are (content/level/level_ and three or four digits, .xml)";
    config_handle level;
    return LevelFileRefusal(name, level);
}

void game::KeepPlaceAfterVictory(const std::string& next_level, const std::string& refusal)
{
    m_refused_next_level = refused_level{next_level, refusal};
}

bool game::LeaveRefusedNextLevel()
{
    if (!m_refused_next_level)
        return false;
    const refused_level refused = *m_refused_next_level;
    m_refused_next_level.reset();
    m_level_refusal = refused.refusal;
    LeaveUnplayableLevel(refused.name, true);
    return true;
}

void game::ReportUnplayableLevel(const std::string& name, bool next)
{
    // A field that gave up may have put up the play group with its HUD (as the previous level's field does):
    // it goes with the field.
    HideGroup(play_group);
    if (m_app == nullptr)
        return;
    const std::string level = name.empty() ? std::string("The next level")
                                           : (next ? "The next level " : "The level ") + quoted_file_name(name);
    // Whatever kept this level back, the ones played before stay open.
    m_app->show_warning(level + " can't be played: " + m_level_refusal + ".\n" + played_levels_advice);
}

void game::LeaveUnplayableLevel(const std::string& name, bool next)
{
    ReportUnplayableLevel(name, next);
    const int from = CurrentGroup();
    if (from != main_menu_group)
        HideAndLeave(from);
    DestroyField();
    ShowAndEnter(main_menu_group);
}

void game::ChangeLevel(const char* name)
{
    if (name != nullptr)
        LoadLevel(name, false);
}

bool game::LoadCurrentPlayerLevel()
{
    profile_manager* profiles = m_app != nullptr ? m_app->GetProfiles() : nullptr;
    const auto* player = profiles != nullptr ? profiles->get_player(profiles->get_current_index()) : nullptr;
    // Nobody to play: nothing was asked for, and the gui goes on as it would.
    if (player == nullptr)
        return true;
    // The pages after a win whose next level was refused end where that win's Continue does.
    if (LeaveRefusedNextLevel())
        return false;
    const std::string level = player->value.next_level->c_str(); // the level switch may change the player
    if (LoadLevel(level.c_str(), false))
        return true;
    LeaveUnplayableLevel(level);
    return false;
}

} // namespace Kest
