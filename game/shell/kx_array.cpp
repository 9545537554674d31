/*
 * Logs bad g_array indexes, naming the element type in readable form for the message sent to
 * write_log.
 */
#include "game/shell/kx_array.hpp"

#include "game/shell/counted_alloc.hpp"
#include "game/shell/kx_string.hpp"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

namespace kx
{

std::string type_name(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, which free releases; if status is nonzero or the
    // result is null, the raw type name is used instead.
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                    std::free);
    return status == 0 && readable ? std::string(readable.get()) : std::string(type.name());
}

void report_bad_array_index(int index, int count, const std::type_info& type)
{
    g_string message("Request [] ivalid index ");
    message << index << " when size " << count << " in g_array<" << type_name(type).c_str() << ">\r\n";
    write_log(2, message.c_str());
}

} // namespace kx
