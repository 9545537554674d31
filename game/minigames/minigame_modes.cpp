#include "game/minigames/minigame_modes.hpp"

// One include per mode.
// log jam
#include "game/minigames/game_field_jam.hpp"

// rolling bricks

// tornado

// pattern board

// hidden object

// composition

// turn catch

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

        // tornado

        // pattern board

        // hidden object

        // composition

        // turn catch
    };
    return modes;
}
