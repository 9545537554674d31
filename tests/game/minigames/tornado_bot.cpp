#include "tests/game/minigames/tornado_bot.hpp"

#include "game/minigames/game_field_tornado.hpp"
#include "tests/game/chain/chain_driver.hpp"

bool win_tornado(FieldDriver& driver, game_field_tornado& field, int max_steps)
{
    for (int step = 0; step < max_steps; ++step)
    {
        if (field.victory_done)
            return true;
        driver.Step();
        if (field.established && !field.tornadoes.empty())
        {
            // The place the last update gave it: a player sees the tornado where it was drawn.
            const auto x = static_cast<float>(field.tornadoes.front()->x);
            const auto y = static_cast<float>(field.tornadoes.front()->y);
            driver.Press(x, y);
            driver.Release(x, y);
        }
        field.check_victory();
    }
    return field.victory_done;
}
