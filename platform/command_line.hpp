#pragma once
// The process's command-line arguments (the program name first), as the program's entry handed them
// over; empty until it does, so code hosted elsewhere (test runners) never sees options it does not own.

#include <string>
#include <vector>

namespace Platform
{

[[nodiscard]] std::vector<std::string> ProcessArguments();
// Called by the program's entry with its argv (tests pass a line of their own).
void SetProcessArguments(const std::vector<std::string>& arguments);

} // namespace Platform
