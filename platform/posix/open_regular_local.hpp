// Shared by the POSIX services only: the one way they open a file by name.
#pragma once

#include <string>
#include <sys/types.h>

namespace Platform
{
// Opens native (a path in the system's form) as a regular file and nothing else, without ever waiting: a named
// pipe, socket, device or folder under the name is refused (EISDIR for a folder, EINVAL for the rest). flags
// are open()'s; close-on-exec is always added. -1 with errno set on failure.
int OpenRegular(const std::string& native, int flags, mode_t mode);
} // namespace Platform
