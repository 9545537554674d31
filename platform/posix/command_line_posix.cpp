/*
 * Keeps one process-wide copy of the arguments behind a mutex: SetProcessArguments replaces it,
 * and ProcessArguments returns a copy, which is empty until the first set.
 */
#include "platform/command_line.hpp"

#include <mutex>

namespace Platform
{
namespace
{

std::mutex gMutex;
std::vector<std::string> gArguments;

} // namespace

std::vector<std::string> ProcessArguments()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gArguments;
}

void SetProcessArguments(const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gArguments = arguments;
}

} // namespace Platform
