/*
 * Keeps its text in counted-heap blocks sized exactly to the text plus the terminating 0. Every
 * append reallocates, numbers are printed into a stack buffer first, and a bad index is logged.
 */
#include "game/shell/kx_string.hpp"

#include "game/shell/counted_alloc.hpp"

#include <cstdio>
#include <cstring>

namespace kx
{

g_string::g_string()
{
    // Starts from a one-byte block holding only 0, so text is never null.
    clear();
}

g_string::g_string(const char* initial)
{
    clear();
    append(initial);
}

g_string::~g_string()
{
    counted_free(text);
    text = nullptr;
    size = 0;
}

char* g_string::clear()
{
    counted_free(text);
    text = static_cast<char*>(counted_malloc(1));
    text[0] = 0;
    size = 1;
    return text;
}

void g_string::append(const char* more)
{
    if (more == nullptr || more[0] == 0)
        return;
    const int n = static_cast<int>(std::strlen(more));
    text = static_cast<char*>(counted_realloc(text, size + n));
    // Copying starts over the old 0: "ab" (size 3) plus "cd" reallocates to 5, copies to index 2,
    // and puts 0 at index 4.
    std::memcpy(text + size - 1, more, static_cast<std::size_t>(n));
    size += n;
    text[size - 1] = 0;
}

void g_string::append_int(int value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%i", value);
    append(buffer);
}

void g_string::append_float(float value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%0.9f", static_cast<double>(value));
    append(buffer);
}

g_string& g_string::operator<<(const char* more)
{
    append(more);
    return *this;
}

g_string& g_string::operator<<(int value)
{
    append_int(value);
    return *this;
}

bool g_string::equals(const char* other) const
{
    return other != nullptr && std::strcmp(text, other) == 0;
}

char& g_string::operator[](int index)
{
    if (index >= 0 && index < size)
        return text[index];
    // The current text follows the message, so the log shows which string was misread.
    write_log(2, "Request [] ivalid index from string: ");
    write_log(0, text);
    write_log(0, "\r\n");
    return dummy;
}

} // namespace kx
