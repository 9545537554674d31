/*
 * Writes a non-null message to the engine log, prefixed "RandomQ: ".
 */
#include "effects/random_log.hpp"

#include "engine/log.hpp"

namespace RandomQ
{

void RandomLog(const char* text)
{
    if (text != nullptr)
        Log(std::string("RandomQ: ") + text, 1);
}

} // namespace RandomQ
