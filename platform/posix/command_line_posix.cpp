#include "platform/command_line.hpp"

#include <cstdio>
#include <mutex>

namespace Platform
{
namespace
{

std::mutex gMutex;
bool gSet = false;
std::vector<std::string> gArguments;

// /proc/self/cmdline: the arguments, each ended by a NUL.
std::vector<std::string> ReadSystemArguments()
{
    std::vector<std::string> arguments;
    std::FILE* file = std::fopen("/proc/self/cmdline", "rb");
    if (file == nullptr)
        return arguments;
    std::string current;
    int c = 0;
    while ((c = std::fgetc(file)) != EOF)
    {
        if (c == 0)
        {
            arguments.push_back(current);
            current.clear();
        }
        else
            current += static_cast<char>(c);
    }
    if (!current.empty())
        arguments.push_back(current);
    std::fclose(file);
    return arguments;
}

} // namespace

std::vector<std::string> ProcessArguments()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gSet)
    {
        gArguments = ReadSystemArguments();
        gSet = true;
    }
    return gArguments;
}

void SetProcessArguments(const std::vector<std::string>& arguments)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gArguments = arguments;
    gSet = true;
}

} // namespace Platform
