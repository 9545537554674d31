#include "engine/log.hpp"
#include "framework/raster/tri_raster.hpp"
#include "tests/support/test_files.hpp"
#include "tri_raster_test_support.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

using namespace RasterTest;

TEST(TriRasterTable, IndexFromFlagsAndFormat)
{
    struct Case
    {
        int format;
        unsigned base;
    };
    const Case cases[] = {{0x8888, 0x00}, {0, 0x00},     {1, 0x00},     {0x1555, 0x00}, {0x10000, 0x00},
                          {-5, 0x00},     {0x888, 0x20}, {0x565, 0x40}, {0x555, 0x60}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(TriRasterFillIndex(false, false, false, false, c.format, false), c.base);
        EXPECT_EQ(TriRasterFillIndex(true, true, true, true, c.format, true), c.base + 0x1F);
        EXPECT_EQ(TriRasterFillIndex(true, false, false, false, c.format, false), c.base + 0x10);
        EXPECT_EQ(TriRasterFillIndex(false, true, false, false, c.format, false), c.base + 0x08);
        EXPECT_EQ(TriRasterFillIndex(false, false, true, false, c.format, false), c.base + 0x04);
        EXPECT_EQ(TriRasterFillIndex(false, false, false, true, c.format, false), c.base + 0x02);
        EXPECT_EQ(TriRasterFillIndex(false, false, false, false, c.format, true), c.base + 0x01);
    }
}

TEST(TriRasterTable, InitStoresEveryMemberOnceAndAgain)
{
    for (TriRasterFillFn& entry : TriRasterFillTable)
        entry = nullptr;
    TriRasterInitTable();
    std::set<TriRasterFillFn> distinctTextured;
    for (unsigned i = 0; i < kTriRasterFillCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(TriRasterFillTable[i], TriRasterFillMember(i));
        EXPECT_NE(TriRasterFillTable[i], nullptr) << "every entry has a routine";
        if ((i & 0x10) != 0)
            distinctTextured.insert(TriRasterFillTable[i]);
    }
    EXPECT_EQ(TriRasterFillMember(kTriRasterFillCount), nullptr);
    // No textured member shares a routine with another: each combination of bits and each layout has its
    // own loop.
    EXPECT_EQ(distinctTextured.size(), 64u);

    TriRasterFillFn before[kTriRasterFillCount];
    std::memcpy(before, TriRasterFillTable, sizeof before);
    TriRasterInitTable();
    EXPECT_EQ(std::memcmp(before, TriRasterFillTable, sizeof before), 0);
}

// Untextured members share routines exactly where they behave alike: without vertex colours all draw
// nothing; with them, bits 0 and 3 change nothing, while modulation and the layout do.
TEST(TriRasterTable, UntexturedMembersShareOnlyWhereTheyBehaveAlike)
{
    TriRasterInitTable();
    const TriRasterFillFn nothing = TriRasterFillTable[0x00];
    for (unsigned group = 0; group < 4; ++group)
    {
        SCOPED_TRACE(group);
        const unsigned base = group * 0x20;
        for (unsigned bits = 0; bits < 0x10; ++bits)
        {
            const unsigned index = base + bits;
            if ((bits & kTriRasterVertexColors) == 0)
                EXPECT_EQ(TriRasterFillTable[index], nothing) << index;
            else
                EXPECT_EQ(TriRasterFillTable[index], TriRasterFillTable[base + 4 + (bits & kTriRasterModulation)])
                    << index;
        }
        EXPECT_NE(TriRasterFillTable[base + 4], nothing);
        EXPECT_NE(TriRasterFillTable[base + 6], TriRasterFillTable[base + 4]);
    }
    std::set<TriRasterFillFn> shading;
    for (unsigned group = 0; group < 4; ++group)
    {
        shading.insert(TriRasterFillTable[group * 0x20 + 4]);
        shading.insert(TriRasterFillTable[group * 0x20 + 6]);
    }
    EXPECT_EQ(shading.size(), 8u);
}

int gSpyCalls = 0;
void Spy(const TriRasterVertex*, void*, std::int32_t, const TriRasterTexture*, const TriRasterColor*,
         const TriRasterBounds*)
{
    ++gSpyCalls;
}

TEST(TriRasterTable, RegisterAndCallUseTheSameIndex)
{
    TriRasterInitTable();
    TriRasterRegisterFill(true, false, true, false, 0x565, true, &Spy);
    EXPECT_EQ(TriRasterFillTable[0x40 + 0x10 + 0x04 + 0x01], &Spy);

    gSpyCalls = 0;
    const TriRasterBounds bounds{0, 0, 1, 1};
    TriRasterCallFill(true, false, true, false, nullptr, nullptr, 0, nullptr, nullptr, 0x565, true, &bounds);
    EXPECT_EQ(gSpyCalls, 1);
    // An empty entry draws nothing and reads none of the other arguments (all null here).
    TriRasterRegisterFill(true, false, true, false, 0x565, true, nullptr);
    EXPECT_EQ(TriRasterFillTable[0x55], nullptr);
    TriRasterCallFill(true, false, true, false, nullptr, nullptr, 0, nullptr, nullptr, 0x565, true, &bounds);
    EXPECT_EQ(gSpyCalls, 1);
    TriRasterInitTable();
}

TEST(TriRasterTable, EmptyEntryLeavesTheDestinationAlone)
{
    TriRasterInitTable();
    TriRasterRegisterFill(false, false, true, false, 0x8888, false, nullptr);
    Canvas canvas(8, 8);
    canvas.Fill(0x11223344u);
    const TriRasterVertex tri[3] = {Record(0, 0, 0, 0, 0xFFFFFFFF), Record(8, 0, 0, 0, 0xFFFFFFFF),
                                    Record(0, 8, 0, 0, 0xFFFFFFFF)};
    CallMember(0x04, tri, canvas);
    EXPECT_EQ(canvas.At(1, 1), 0x11223344u);
    TriRasterInitTable();
    CallMember(0x04, tri, canvas);
    EXPECT_EQ(canvas.At(1, 1), 0xFFFFFFFFu);
}

// Draws one shaded triangle through the strip entry; true when it is drawn and the table holds every member.
bool DrawFillsTheTable()
{
    Canvas canvas(8, 8);
    const Kest::TriangleVertex strip[3] = {Vertex(0, 0, 0, 0, 0xFF102030u), Vertex(16, 0, 0, 0, 0xFF102030u),
                                           Vertex(0, 16, 0, 0, 0xFF102030u)};
    TriRasterDrawStrip(strip, 3, nullptr, Kest::kOpaqueWhite, 0, canvas.Clip(), canvas.Bits(), canvas.Pitch(), 0x8888,
                       false, true);
    bool filled = canvas.At(1, 1) == 0xFF102030u;
    for (unsigned i = 0; i < kTriRasterFillCount; ++i)
        filled = filled && TriRasterFillTable[i] == TriRasterFillMember(i);
    return filled;
}

// A fresh process draws without anyone filling the table first: the first draw fills it. The draw runs in
// a process of its own, where no other test has filled the table.
TEST(TriRasterTable, FirstDrawFillsTheTable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DrawFillsTheTable() ? 0 : 1), testing::ExitedWithCode(0), "");
}

// A draw that finds its entry empty logs one error for that entry, however often it draws, and draws nothing.
TEST(TriRasterTable, EmptyEntryIsLoggedOnce)
{
    const std::string folder = TestSupport::TestDir() + "/logs";
    CreateLog(folder, 1, false, 0, true);
    TriRasterInitTable();
    // Entry 0x7d: textured, texture alpha, vertex colours, filtered, RGB555. No other test empties it.
    TriRasterRegisterFill(true, true, true, false, 0x555, true, nullptr);
    std::vector<std::uint32_t> texels(4, 0xFFFFFFFFu);
    const TriRasterTexture texture = Descriptor(texels, 2, 2);
    const TriRasterVertex tri[3] = {Record(0, 0, 0, 0, 0xFFFFFFFF), Record(8, 0, 0, 0, 0xFFFFFFFF),
                                    Record(0, 8, 0, 0, 0xFFFFFFFF)};
    Canvas canvas(8, 8, 2);
    canvas.Fill(0x1234u);
    for (int n = 0; n < 3; ++n)
        CallMember(0x7D, tri, canvas, &texture);
    const Kest::RasterTexture raster{texels.data(), 2, 2, true, false};
    const Kest::TriangleVertex strip[3] = {Vertex(0, 0), Vertex(8, 0), Vertex(0, 8)};
    TriRasterDrawStrip(strip, 3, &raster, Kest::kOpaqueWhite, 0, canvas.Clip(), canvas.Bits(), canvas.Pitch(), 0x555,
                       true, true);
    DestroyLog();
    TriRasterInitTable();

    EXPECT_EQ(canvas.At(1, 1), 0x1234u);
    const std::string log = TestSupport::ReadFile(folder + "/log_0.txt");
    std::size_t errors = 0;
    for (std::size_t at = log.find("ERROR"); at != std::string::npos; at = log.find("ERROR", at + 1))
        ++errors;
    EXPECT_EQ(errors, 1u) << log;
    EXPECT_NE(log.find("0x7d"), std::string::npos) << log;
}

} // namespace
