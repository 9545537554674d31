/*
 * Fills the field factory with every creator the game uses: the base field as the default for any
 * class type, the chain field under its class type, each shipped minigame mode under its own, and
 * the creators of the level editor and of the jump-out message manager. Each lambda hands the
 * level and common configs on by address.
 */
#include "game/editor/field_modes.hpp"

#include "game/chain/game_field_chain.hpp"
#include "game/editor/editor.hpp"
#include "game/field/game_field.hpp"
#include "game/field/jumpout_msg_manager.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "game/shell/field_factory.hpp"

#include <memory>
#include <string>

void register_shipped_field_modes()
{
    GetFieldFactory().register_default(
        [](Kest::app* application, config_handle& level, config_handle& common, bool skip_establishing)
        { return std::make_unique<game_field>(application, &level, &common, skip_establishing); });
    GetFieldFactory().register_class(
        game_field_chain::chain_class_type,
        [](Kest::app* application, config_handle& level, config_handle& common, bool skip_establishing)
        { return std::make_unique<game_field_chain>(application, &level, &common, skip_establishing); });
    for (const minigame_mode& mode : shipped_minigame_modes())
    {
        // The creator is copied into the lambda by value, so the registration keeps no reference
        // to the loop's element; every minigame gets nullptr as its last argument.
        const minigame_mode::creator create = mode.create;
        GetFieldFactory().register_class(mode.class_type, [create](Kest::app* application, config_handle& level,
                                                                   config_handle& common, bool skip_establishing)
                                         { return create(application, &level, &common, skip_establishing, nullptr); });
    }
    GetFieldFactory().set_editor_creator([](Kest::app* application) { return std::make_unique<Editor>(application); });
    GetFieldFactory().set_jumpout_creator([](Kest::app* application, const std::string& config)
                                          { return std::make_unique<jumpout_msg_manager>(application, config); });
}
