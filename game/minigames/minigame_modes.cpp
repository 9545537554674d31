#include "game/minigames/minigame_modes.hpp"

// One include per mode.
// log jam
#include "game/minigames/game_field_jam.hpp"

// rolling bricks
#include "game/minigames/game_field_kibu.hpp"

// tornado
#include "game/minigames/game_field_tornado.hpp"

// pattern board
#include "game/minigames/game_field_pattern.hpp"

// hidden object
#include "game/minigames/game_field_hidden_object.hpp"

// composition
#include "game/minigames/game_field_composition.hpp"

// turn catch
#include "game/minigames/game_field_turn_catch.hpp"

namespace
{

template <class Mode>
std::unique_ptr<game_field> make_mode(Kest::app* application, config_handle* level, config_handle* common, bool skip,
                                      field_host* host)
{
    return std::make_unique<Mode>(application, level, common, skip, host);
}

} // namespace

const std::vector<minigame_mode>& shipped_minigame_modes()
{
    static const std::vector<minigame_mode> modes = {
        // log jam
        {game_field_jam::class_type_constant, "jam", &make_mode<game_field_jam>},

        // rolling bricks
        {game_field_kibu::class_type_constant, "kibu", &make_mode<game_field_kibu>},

        // tornado
        {game_field_tornado::class_type_constant, "tornado", &make_mode<game_field_tornado>},

        // pattern board
        {game_field_pattern::class_type_constant, "pattern", &make_mode<game_field_pattern>},

        // hidden object
        {game_field_hidden_object::class_type_constant, "hidden_object", &make_mode<game_field_hidden_object>},

        // composition
        {game_field_composition::class_type_constant, "composition", &make_mode<game_field_composition>},

        // turn catch
        {game_field_turn_catch::class_type_constant, "turn_catch", &make_mode<game_field_turn_catch>},
    };
    return modes;
}
