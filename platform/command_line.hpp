#pragma once
// The process's command-line arguments (the program name first). Read from the system on first use
// unless the program or a test set them.

#include <string>
#include <vector>

namespace Platform
{

[[nodiscard]] std::vector<std::string> ProcessArguments();
// Replaces what ProcessArguments returns (main's argv, or a test's own line).
void SetProcessArguments(const std::vector<std::string>& arguments);

} // namespace Platform
