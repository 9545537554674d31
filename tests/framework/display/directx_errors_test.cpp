/*
 * Checks GetDirectXErrorName: codes in its table map to their header names, and any other code
 * comes back as its value in lowercase hex, with no prefix or leading zeros ("0", "abcd"). A
 * second test walks part of the facility range and counts the names it finds.
 */
#include "framework/display/directx_errors.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

// GetDirectXErrorName takes a signed 32-bit code, so the unsigned literals are reinterpreted bit
// for bit; every code from 0x80000000 up arrives negative.
std::int32_t Code(std::uint32_t value)
{
    return static_cast<std::int32_t>(value);
}

TEST(DirectXErrorName, NamesKnownCodesAndPrintsOthersInHex)
{
    const struct
    {
        std::uint32_t code;
        const char* name;
    } cases[] = {
        {0x887601C2u, "DDERR_SURFACELOST"},
        {0x88760836u, "D3DERR_NOTINBEGINSTATEBLOCK"},
        {0x88760005u, "DDERR_ALREADYINITIALIZED"},
        {0x88760091u, "DDERR_INVALIDPIXELFORMAT"},
        {0x887602BBu, "DDERR_DEVICEDOESNTOWNSURFACE"},
        {0x887602BCu, "D3DERR_BADMAJORVERSION"},
        {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80004001u, "DDERR_UNSUPPORTED"},
        {0x800401F0u, "DDERR_NOTINITIALIZED"},
        {0x80070057u, "DDERR_INVALIDPARAMS"},
        {0x80004005u, "80004005"},
        {0x00000000u, "0"},
        {0x88760001u, "88760001"},
        {0x0000ABCDu, "abcd"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetDirectXErrorName(Code(c.code)), c.name);
    }
}

// The table holds exactly the 176 facility codes and four general ones, each under a distinct header name.
TEST(DirectXErrorName, TableHoldsEveryHeaderCodeOnce)
{
    std::set<std::string> names;
    int facilityCodes = 0;
    // Covers 0x88760000 to 0x88760FFF; an unnamed code there returns plain hex, fails both prefix
    // tests below and is not counted.
    for (std::uint32_t n = 0; n < 0x1000; ++n)
    {
        const std::string name = GetDirectXErrorName(Code(0x88760000u + n));
        if (name.rfind("DDERR_", 0) == 0 || name.rfind("D3DERR_", 0) == 0)
        {
            ++facilityCodes;
            names.insert(name);
        }
    }
    // If any name served two codes, the set would end up smaller than the count.
    EXPECT_EQ(facilityCodes, 176);
    EXPECT_EQ(names.size(), 176u);
}

} // namespace
