// The clipboard as callers see it: Latin-1 texts, held in UTF-8 by the installed windowed backend while its
// video system runs, else by a store inside the process.

#include "platform/clipboard.hpp"

#include "platform/backend_local.hpp"

#include <cstdint>
#include <mutex>

namespace Platform
{
namespace
{

std::mutex gLocalLock;
std::string gLocalText; // UTF-8; the clipboard while no system clipboard is available

const WindowedBackend* SystemClipboard()
{
    const WindowedBackend* windowed = GetWindowedBackend();
    return windowed != nullptr && windowed->clipboardAvailable() ? windowed : nullptr;
}

} // namespace

std::string Latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (const char c : latin1)
    {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80)
        {
            out += c;
        }
        else
        {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size())
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80)
        {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            code = lead & 0x1F;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            code = lead & 0x0F;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            code = lead & 0x07;
        }
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms are malformed too: they would smuggle ASCII past a check on the lead byte.
        static constexpr std::uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid && code < kSmallest[length])
            valid = false;
        if (!valid)
        {
            out += '?';
            ++i;
            continue;
        }
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

bool SetClipboardText(const std::string& latin1)
{
    const std::string utf8 = Latin1ToUtf8(latin1);
    if (const WindowedBackend* system = SystemClipboard())
        return system->setClipboard(utf8);
    std::lock_guard<std::mutex> guard(gLocalLock);
    gLocalText = utf8;
    return true;
}

std::string GetClipboardText()
{
    if (const WindowedBackend* system = SystemClipboard())
        return Utf8ToLatin1(system->getClipboard());
    std::lock_guard<std::mutex> guard(gLocalLock);
    return Utf8ToLatin1(gLocalText);
}

} // namespace Platform
