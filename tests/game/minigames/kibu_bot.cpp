/*
 * Plays a field headlessly: each update it clicks the path's end when a shot is allowed, steps
 * once and checks victory, stopping at the win or when the steps run out.
 */
#include "tests/game/minigames/kibu_bot.hpp"

void kibu_path_end(const game_field_kibu& field, float& x, float& y)
{
    field.path_point(1.0f, x, y);
}

bool win_kibu(FieldDriver& driver, game_field_kibu& field, int max_steps)
{
    float x = 0.0f;
    float y = 0.0f;
    kibu_path_end(field, x, y);
    for (int step = 0; step < max_steps; ++step)
    {
        if (field.victory_done)
            return true;
        if (field.established && !field.flying && field.end_stage < 0 && field.station_scale > 0.995f)
            driver.Press(x, y);
        driver.Step();
        field.check_victory();
    }
    return field.victory_done;
}
