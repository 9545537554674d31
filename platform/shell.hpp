#pragma once
// Opening web pages in the user's browser. Only http and https addresses are handed on, to xdg-open started
// directly (no shell, the address is one argument); anything else is refused, so a text from a file or the
// network can never run a program or open a local file.

#include <string>

namespace Platform
{

enum class OpenUrlResult
{
    kStarted, // the opener was started; whether a browser came up is not known here
    kRefused, // not an http or https address, or a control character in it
    kFailed,  // the opener could not be started
};

// Whether the address may be opened: "http://" or "https://" (any letter case) followed by at least one
// character, and no control characters.
[[nodiscard]] bool IsOpenableUrl(const std::string& url);

// Starts the opener for the address and returns without waiting for it; the child is reaped in the
// background.
OpenUrlResult OpenUrl(const std::string& url);

// The program OpenUrl starts (searched in PATH when it has no slash); empty restores "xdg-open". For tests.
void SetUrlOpener(const std::string& program);

} // namespace Platform
