#pragma once
// The paktool's operations, a library of their own so that the tests can run them on hostile packs
// without a process per case. Each returns the exit code; a failure the user should read about is thrown
// as ToolError.

#include <string>

namespace PakTool
{

constexpr int kExitFailure = 1;

struct ToolError
{
    std::string message;
};

// Every regular file under dirName, stored under the folder's own name and its path below it.
int Pack(const std::string& dirName, const std::string& outName);
// One "name size" line per record on stdout.
int List(const std::string& packName);
// Writes every record below dirName, creating folders. A record name that could leave dirName (a "..",
// an empty segment, a link already on the way) refuses the whole pack before anything is written.
int Extract(const std::string& packName, const std::string& dirName);

} // namespace PakTool
