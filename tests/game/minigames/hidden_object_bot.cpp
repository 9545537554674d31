/*
 * Plays the scene through the driver one update at a time: each update checks for victory first,
 * waits until the field is established and the lead has finished its paths, then presses and
 * releases on the first unfound object, offset by the board origin and the host's current shake.
 */
#include "tests/game/minigames/hidden_object_bot.hpp"

bool win_hidden_object(FieldDriver& driver, game_field_hidden_object& field, int max_steps)
{
    return driver.RunUntil(
        [&]
        {
            field.check_victory();
            if (field.victory_done)
                return true;
            if (!field.established || !field.lead_finished_paths())
                return false;
            for (const hidden_object_ho& object : field.objects())
            {
                if (object.found)
                    continue;
                const float x = object.x + field.board_x + static_cast<float>(driver.host.shake_x);
                const float y = object.y + field.board_y + static_cast<float>(driver.host.shake_y);
                driver.Press(x, y);
                driver.Release(x, y);
                break;
            }
            return false;
        },
        max_steps);
}
