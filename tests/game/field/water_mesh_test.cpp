/*
 * Drives water_mesh through a fixture that registers small one-colour pictures, builds the mesh
 * over fixed rectangles and captures each draw in a DrawRecorder or a MemoryImage. Each test calls
 * init, then update to move the grid, the bump scroll and the fish, then draw. update's first
 * argument drives the sway, while fish timing follows the fixture clock handed over in SetUp. The
 * checks cover rest and swayed grid points, the amplitude limit, the triangle cap, refused grid
 * sizes, fish starts and their sound, bump scrolling and clipping, and the spans a background
 * cover leaves visible.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/field/water_mesh.hpp"
#include "tests/game/field/decoration_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace
{

class WaterMeshTest : public DecorationTest
{
protected:
    // Every test starts from the same picture set: a 16 x 16 texture, a 40 x 32 bump, a fish strip
    // and two masks, one with a single opaque pixel and one fully clear.
    void SetUp() override
    {
        DecorationTest::SetUp();
        AddPictures({{"water.png", 16, 16, 0xFF2060C0u},
                     {"bump.png", 40, 32, 0x80FFFFFFu},
                     // Four cels played once: each fish lasts about four clock units.
                     {"fish.png", 32, 8, 0xFF404040u, 4, 2, 1.0f},
                     {"one_pixel_mask.png", 1, 1, 0xFF000000u},
                     {"clear_mask.png", 4, 4, 0x00FFFFFFu}});
        // The fish tests advance mNow and pass 0 as update's time, so they depend on the mesh
        // reading fish times through this clock.
        mWater.set_clock(Clock());
    }
    // The mesh is destroyed first, then every handle taken through Hold is released, so each Get
    // made here is paired with exactly one release.
    void TearDown() override
    {
        mWater.destroy();
        for (res_handle handle : mHeld)
            mResources->release(handle);
        DecorationTest::TearDown();
    }
    // Each call takes a new handle, even for a name already held, and records it so TearDown
    // releases it.
    res_handle Hold(const char* name)
    {
        mHeld.push_back(Get(name));
        return mHeld.back();
    }
    // Water over (0, 0)-(160, 120) with the texture only.
    bool InitPlain(int cols, int rows, int amplitude_x = 10, int amplitude_y = 10)
    {
        // With 160 x 120 split into cols x rows, 4 x 3 gives cells of 40 x 40, the size the
        // amplitude tests rely on.
        return mWater.init(&mHost, Hold("water.png"), cols, rows, 0, 0, 160, 120, amplitude_x, amplitude_y, 1.0f,
                           nullptr, 0.0f, nullptr, 0.0f, nullptr, -1);
    }
    bool InitFish(const char* mask, float max_interval)
    {
        // The fish variants do not sway (zero amplitudes) and have no bump; 77 is the id the host
        // later counts as "play 77" when a fish starts.
        return mWater.init(&mHost, Hold("water.png"), 4, 3, 0, 0, 160, 120, 0, 0, 0.0f, nullptr, 0.0f, Hold("fish.png"),
                           max_interval, Hold(mask), 77);
    }
    int Draw()
    {
        // All recorder fields are cleared so each call's record holds only this draw, not earlier
        // ones.
        mRecorder.triangles.clear();
        mRecorder.colors.clear();
        mRecorder.floats.clear();
        mRecorder.float_clips.clear();
        mRecorder.has_visible = false;
        Kest::Graphics g(&mRecorder);
        mWater.draw(&g, false);
        // The triangles are copied out so a later draw through the same recorder cannot change
        // what a test compares.
        mRecorded = mRecorder.triangles;
        // Three recorded vertices make one triangle.
        return static_cast<int>(mRecorder.triangles.size() / 3);
    }

    water_mesh mWater;
    DrawRecorder mRecorder;
    std::vector<res_handle> mHeld;
    std::vector<Kest::TriangleVertex> mRecorded;
};

TEST_F(WaterMeshTest, FourByThreeCellsSwayOnlyTheirInnerPointsAndDrawTwentyFourTriangles)
{
    ASSERT_TRUE(InitPlain(4, 3));
    // A 4 x 3 grid has (4 + 1) x (3 + 1) = 20 points, stored row by row with 5 points per row.
    ASSERT_EQ(mWater.grid().size(), 20u);
    // The offset moves every point, so a border point must sit exactly at rest + (7, -3) and only
    // inner points may differ from that.
    mWater.set_offset(7, -3);
    int swayed = 0;
    for (float time : {0.3f, 1.1f, 2.7f})
    {
        mWater.update(time, 1.0f);
        for (int row = 0, i = 0; row <= 3; ++row)
            for (int col = 0; col <= 4; ++col, ++i)
            {
                // base_grid keeps the rest positions without the offset, so rest.x = col * 160 / 4
                // and rest.y = row * 120 / 3.
                const Kest::TriangleVertex& rest = mWater.base_grid()[static_cast<std::size_t>(i)];
                const Kest::TriangleVertex& now = mWater.grid()[static_cast<std::size_t>(i)];
                EXPECT_FLOAT_EQ(rest.x, col * 40.0f);
                EXPECT_FLOAT_EQ(rest.y, row * 40.0f);
                // Texture coordinates run from 0 to 1 across the grid and stay fixed while
                // positions sway.
                EXPECT_FLOAT_EQ(now.u, col / 4.0f);
                EXPECT_FLOAT_EQ(now.v, row / 3.0f);
                // Only the 3 x 2 = 6 points away from the border may move.
                const bool inner = row > 0 && row < 3 && col > 0 && col < 4;
                const bool moved = now.x != rest.x + 7.0f || now.y != rest.y - 3.0f;
                if (!inner)
                {
                    EXPECT_FALSE(moved) << col << "," << row;
                }
                swayed += moved ? 1 : 0;
            }
    }
    EXPECT_GT(swayed, 0);
    // Six inner points over three updates allow at most 18 moved readings.
    EXPECT_LE(swayed, 3 * 6);
    // 4 x 3 cells at two triangles each give 24.
    EXPECT_EQ(Draw(), 24);
    // The first cell's two triangles, in the pool's order.
    const std::vector<Kest::TriangleVertex>& grid = mWater.grid();
    // With point index row * 5 + col, cell (0, 0) is drawn as top-left, bottom-left, top-right,
    // then top-right, bottom-left, bottom-right.
    const std::size_t expected[6] = {0, 5, 1, 1, 5, 6};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(mRecorded[static_cast<std::size_t>(k)].x, grid[expected[k]].x);
        EXPECT_FLOAT_EQ(mRecorded[static_cast<std::size_t>(k)].y, grid[expected[k]].y);
    }
}

TEST_F(WaterMeshTest, AmplitudeIsLoweredToTheCellSize)
{
    // Cells of 40 x 40 pixels.
    ASSERT_TRUE(InitPlain(4, 3, 50, 50));
    // Both asked amplitudes of 50 are cut to the 40-pixel cell size, and so is every wave's own
    // amplitude.
    EXPECT_EQ(mWater.amplitude_x(), 40);
    EXPECT_EQ(mWater.amplitude_y(), 40);
    for (const water_wave& wave : mWater.waves())
    {
        EXPECT_LE(wave.amplitude_x, 40);
        EXPECT_LE(wave.amplitude_y, 40);
    }
    // 200 updates sample times 0 to 9.95; no point may stray more than 40 pixels from its rest
    // position at any of them.
    for (int step = 0; step < 200; ++step)
    {
        mWater.update(step * 0.05f, 1.0f);
        for (std::size_t i = 0; i < mWater.grid().size(); ++i)
        {
            EXPECT_LE(std::fabs(mWater.grid()[i].x - mWater.base_grid()[i].x), 40.0f);
            EXPECT_LE(std::fabs(mWater.grid()[i].y - mWater.base_grid()[i].y), 40.0f);
        }
    }
    // A smaller amplitude stays.
    ASSERT_TRUE(InitPlain(4, 3, 12, 3));
    EXPECT_EQ(mWater.amplitude_x(), 12);
    EXPECT_EQ(mWater.amplitude_y(), 3);
}

TEST_F(WaterMeshTest, FortyByFortyCellsDrawOnlyTheirFirst1024CellsRowByRow)
{
    ASSERT_TRUE(InitPlain(40, 40));
    mWater.update(0.5f, 1.0f);
    // A 40 x 40 grid has 1600 cells, or 3200 triangles, but the draw stops at max_triangles.
    ASSERT_EQ(Draw(), water_mesh::max_triangles);
    EXPECT_EQ(mWater.drawn_triangles(), 2048);
    // 1024 cells: rows 0 to 24 whole, then 24 cells of row 25; the last triangle ends at point (24, 26).
    const Kest::TriangleVertex& last = mRecorded.back();
    // Rows have 41 points, and the last drawn cell is (23, 25), whose final vertex is its
    // bottom-right point (24, 26), so the index is 26 * 41 + 24.
    const Kest::TriangleVertex& expected = mWater.grid()[26 * 41 + 24];
    EXPECT_FLOAT_EQ(last.x, expected.x);
    EXPECT_FLOAT_EQ(last.y, expected.y);
}

TEST_F(WaterMeshTest, WaterWithoutCellsOrWithTooManyIsRefused)
{
    // The cases are no cells in one or both directions, a negative count, a cell count that does
    // not fit in an int (10^10), and 65537 cells in one row.
    const struct
    {
        int cols, rows;
    } cases[] = {{0, 3}, {4, 0}, {-2, 3}, {0, 0}, {100000, 100000}, {65537, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows));
        EXPECT_FALSE(InitPlain(c.cols, c.rows));
        // A refused init leaves an empty mesh, and update and draw on it do nothing.
        EXPECT_TRUE(mWater.is_empty());
        EXPECT_TRUE(mWater.grid().empty());
        mWater.update(1.0f, 1.0f);
        EXPECT_EQ(Draw(), 0);
    }
    // One "Water refused" line per case. The grid of 256 x 256 = 65536 cells that follows is still
    // accepted.
    EXPECT_EQ(CountLogged("Water refused"), 6);
    // The largest grid allowed is taken.
    EXPECT_TRUE(InitPlain(256, 256));
}

TEST_F(WaterMeshTest, OneOpaqueMaskPixelStartsAFishThereInAboutHalfTheTries)
{
    // A zero longest interval is passed, and the single opaque pixel gives exactly one cell where
    // a fish may start.
    ASSERT_TRUE(InitFish("one_pixel_mask.png", 0.0f));
    ASSERT_EQ(mWater.fish_cell_count(), 1);
    int started = 0;
    const int tries = 400;
    for (int i = 0; i < tries; ++i)
    {
        // Each fish plays out before the next try, so a try that starts one leaves exactly one.
        mNow += 10.0f;
        // mNow advances by 10 per try, longer than a fish's four cels, so the previous fish has
        // always ended.
        mWater.update(0.0f, 1.0f);
        if (!mWater.fish().empty())
        {
            ++started;
            ASSERT_EQ(mWater.fish().size(), 1u);
            // The fish takes the coordinates of the only opaque mask pixel, (0, 0), and some angle
            // from 0 to 359.
            EXPECT_EQ(mWater.fish()[0].x, 0);
            EXPECT_EQ(mWater.fish()[0].y, 0);
            EXPECT_GE(mWater.fish()[0].angle, 0.0f);
            EXPECT_LE(mWater.fish()[0].angle, 359.0f);
        }
    }
    // Between 40% and 60% of 400 tries, that is more than 160 and fewer than 240, must start a
    // fish.
    EXPECT_GT(started, tries * 2 / 5);
    EXPECT_LT(started, tries * 3 / 5);
    // Every started fish plays sound 77 exactly once.
    EXPECT_EQ(mHost.Count("play 77"), started);
}

TEST_F(WaterMeshTest, NoFishWithoutOpaqueMaskPixelsOrWhileSuppressed)
{
    ASSERT_TRUE(InitFish("clear_mask.png", 0.0f));
    // A mask with no opaque pixel gives no fish cells, so no fish can start however long the clock
    // runs.
    EXPECT_EQ(mWater.fish_cell_count(), 0);
    for (int i = 0; i < 50; ++i)
    {
        mNow += 1.0f;
        mWater.update(0.0f, 1.0f);
        EXPECT_TRUE(mWater.fish().empty());
    }

    ASSERT_TRUE(InitFish("one_pixel_mask.png", 0.0f));
    // Suppression keeps fish from starting even though the mask has an opaque pixel.
    mWater.set_fish_suppressed(true);
    for (int i = 0; i < 50; ++i)
    {
        mNow += 1.0f;
        mWater.update(0.0f, 1.0f);
        EXPECT_TRUE(mWater.fish().empty());
    }
    EXPECT_EQ(mHost.Count("play 77"), 0);
}

TEST_F(WaterMeshTest, NextFishWaitsAtMostTheLongestInterval)
{
    ASSERT_TRUE(InitFish("one_pixel_mask.png", 300.0f));
    for (int i = 0; i < 100; ++i)
    {
        // Each update runs just past the scheduled time, so a fish is due and the next time must
        // be chosen within 300 clock units of now.
        mNow = mWater.next_fish_time() + 1.0f;
        mWater.update(0.0f, 1.0f);
        EXPECT_GE(mWater.next_fish_time(), mNow);
        EXPECT_LE(mWater.next_fish_time(), mNow + 300.0f);
    }
}

TEST_F(WaterMeshTest, BumpScrollWrapsOnceItPassesThePictureHeight)
{
    ASSERT_TRUE(mWater.init(&mHost, Hold("water.png"), 4, 3, 0, 0, 160, 120, 0, 0, 0.0f, Hold("bump.png"), 10.0f,
                            nullptr, 0.0f, nullptr, -1));
    // Speed 10 against a 32-pixel bump: 10, 20, 30, then 40 passes the height and the scroll
    // restarts at 0, not at 40 - 32 = 8.
    const float expected[] = {10.0f, 20.0f, 30.0f, 0.0f, 10.0f};
    for (float scroll : expected)
    {
        mWater.update(0.0f, 1.0f);
        EXPECT_FLOAT_EQ(mWater.bump_scroll(), scroll);
    }
    // A negative speed never scrolls.
    ASSERT_TRUE(mWater.init(&mHost, Hold("water.png"), 4, 3, 0, 0, 160, 120, 0, 0, 0.0f, Hold("bump.png"), -5.0f,
                            nullptr, 0.0f, nullptr, -1));
    // A speed of -5 leaves the scroll at 0.
    mWater.update(0.0f, 1.0f);
    EXPECT_FLOAT_EQ(mWater.bump_scroll(), 0.0f);
}

TEST_F(WaterMeshTest, BumpPictureIsDrawnInThreeColumnsCentredOnTheWater)
{
    ASSERT_TRUE(mWater.init(&mHost, Hold("water.png"), 4, 3, 0, 0, 160, 120, 0, 0, 0.0f, Hold("bump.png"), 5.0f,
                            nullptr, 0.0f, nullptr, -1));
    // The offset (3, 4) moves the bump's centred origin (60, 44) to (63, 48).
    mWater.set_offset(3, 4);
    mWater.update(0.0f, 1.0f);
    for (bool narrow : {false, true})
    {
        DrawRecorder recorder;
        Kest::Graphics g(&recorder);
        mWater.draw(&g, narrow);
        // Centred: (160 / 2 - 40 / 2, 120 / 2 - 32 / 2) + offset; scroll 5; half width 20.
        const float bx = 63.0f;
        const float by = 48.0f;
        // A narrow draw pulls the right column in by 2 pixels.
        const float right = bx + 20.0f - (narrow ? 2.0f : 0.0f);
        // The middle column is shifted down by the scroll and the side columns up, each drawn as
        // two tiles 32 apart.
        const std::vector<std::pair<float, float>> expected = {{bx, by + 5 - 32},      {bx, by + 5},
                                                               {bx - 20, by - 5 + 32}, {bx - 20, by - 5},
                                                               {right, by - 5 + 32},   {right, by - 5}};
        EXPECT_EQ(recorder.floats, expected);
    }
}

TEST_F(WaterMeshTest, DrawnMeshCoversItsAreaTintedAndNothingElse)
{
    // The water spans (8, 8) to (56, 38), sways up to 3 pixels and is drawn with the 2.0 value
    // this test passes.
    ASSERT_TRUE(mWater.init(&mHost, Hold("water.png"), 4, 3, 8, 8, 56, 38, 3, 3, 2.0f, nullptr, 0.0f, nullptr, 0.0f,
                            nullptr, -1));
    mWater.set_offset(4, 2);
    mWater.set_color(255, 255, 255, 255);
    mWater.update(0.7f, 1.0f);
    Kest::MemoryImage screen(nullptr);
    // A 72 x 56 screen leaves room to check pixels around every side of the water.
    screen.Create(72, 56);
    Kest::Graphics g(&screen);
    mWater.draw(&g, false);
    const auto pixel = [&](int x, int y) { return screen.GetBits()[y * 72 + x]; };
    // The water rectangle moved by the offset: (12, 10) to (60, 40).
    for (int y = 10; y < 40; y += 3)
        for (int x = 12; x < 60; x += 3)
            EXPECT_EQ(pixel(x, y) & 0xFFFFFFu, 0x2060C0u) << x << "," << y;
    // Points just outside each edge of the moved rectangle, (11, 20) to the left, (60, 20) to the
    // right, (30, 9) above, (30, 40) below, and two far corners, stay unpainted.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{5, 5}, {11, 20}, {60, 20}, {30, 9}, {30, 40}, {70, 54}})
        EXPECT_EQ(pixel(x, y), 0u) << x << "," << y;

    // A tint darkens the picture: red alone leaves nothing of the blue-green.
    mWater.set_color(255, 0, 0, 255);
    mWater.draw(&g, false);
    // A red-only tint zeroes the green and blue of 0x2060C0, so the low 16 bits must be 0.
    EXPECT_EQ(pixel(30, 20) & 0xFFFFu, 0u);
}

// Writes a width x height picture whose pixel (x, y) is pixel(x, y).
template <class Pixel> void WritePicture(const char* name, int width, int height, Pixel pixel)
{
    // Bits are written row by row, so pixel (x, y) sits at y * width + x.
    auto image = ImageLib::Image::Create(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->GetBits()[y * width + x] = pixel(x, y);
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// The background drawn over the water hides it where every cel is opaque (whichever cel a frame shows); the
// mesh is handed that cover's visible spans, placed where the field draws the background, and drawn whole
// without a cover.
TEST_F(WaterMeshTest, MeshIsHandedTheSpansItsBackgroundLetsShow)
{
    // bg.png is registered with two cels, each 60 x 50 in a 120 x 50 strip.
    AddPictures({{"bg.png", 120, 50, 0xFFFFFFFFu, 2}, {"water.png", 16, 16, 0xFF2060C0u}});
    // Two cels of 60 x 50: an opaque frame around a clear pond with a soft edge; the second cel's frame has a
    // clear notch at its top, which the first cel's covers.
    WritePicture("bg.png", 120, 50,
                 [](int x, int y)
                 {
                     // cx is the x coordinate within the cel, since each cel is 60 pixels wide.
                     const int cx = x % 60;
                     const bool frame = cx < 8 || cx >= 52 || y < 6 || y >= 44;
                     // The notch exists only in the second cel (x >= 60), so the first cel alone
                     // covers those top pixels.
                     const bool notch = x >= 60 && y < 6 && cx >= 20 && cx < 30;
                     if (frame && !notch)
                         return 0xFF305010u;
                     // The soft edge has alpha 0x80, which is not opaque, so the water must still
                     // show through it.
                     return !frame && (cx == 8 || cx == 51) ? 0x80305010u : 0u;
                 });
    res_handle background = Hold("bg.png");
    ASSERT_TRUE(InitPlain(4, 3));
    mWater.update(0.5f, 1.0f);

    Draw();
    EXPECT_FALSE(mWater.has_cover());
    EXPECT_FALSE(mRecorder.has_visible);

    // The cover is the background's image; set_cover_position places it in the same coordinates as
    // the water.
    mWater.set_cover(background->value.image.get());
    ASSERT_TRUE(mWater.has_cover());
    for (const auto& [bx, by] : std::vector<std::pair<int, int>>{{10, 8}, {-13, 27}})
    {
        SCOPED_TRACE(std::to_string(bx) + "," + std::to_string(by));
        // Both positions are checked: inside the water, and partly to the left of and below it.
        mWater.set_cover_position(bx, by);
        Draw();
        ASSERT_TRUE(mRecorder.has_visible);
        for (int y = -2; y < 90; ++y)
        {
            // Visibility is sampled from x = -50 to 149, stored at index x + 50.
            std::vector<bool> shows(200, false);
            Kest::ForEachVisiblePiece(&mRecorder.visible, y, -50, 150,
                                      [&](std::int64_t from, std::int64_t to)
                                      {
                                          for (std::int64_t x = from; x < to; ++x)
                                              shows[static_cast<std::size_t>(x + 50)] = true;
                                      });
            for (int x = -50; x < 150; ++x)
            {
                // px and py are the screen pixel's coordinates inside the cover picture.
                const int px = x - bx, py = y - by;
                const bool inside = px >= 0 && px < 60 && py >= 0 && py < 50;
                // Covered means opaque in both cels: the frame, except the top pixels at px 20 to
                // 29 that only the first cel covers.
                const bool covered = inside && (px < 8 || px >= 52 || py >= 44 || (py < 6 && (px < 20 || px >= 30)));
                ASSERT_EQ(shows[static_cast<std::size_t>(x + 50)], !covered) << x << "," << y;
            }
        }
    }
    // No picture, no cover.
    mWater.set_cover(nullptr);
    // A null picture removes the cover.
    EXPECT_FALSE(mWater.has_cover());
}

// The bumps are clipped to the box of what the background lets show: its pond where the water lies under the
// picture, and everything beside the picture.
TEST_F(WaterMeshTest, BumpsAreClippedToWhatTheBackgroundLetsShow)
{
    AddPictures(
        {{"bg.png", 60, 50, 0xFFFFFFFFu}, {"water.png", 16, 16, 0xFF2060C0u}, {"bump.png", 40, 32, 0x80FFFFFFu}});
    // The frame is opaque; the inner pond has alpha 0x40, which the water shows through.
    WritePicture("bg.png", 60, 50,
                 [](int x, int y) { return x < 8 || x >= 52 || y < 6 || y >= 44 ? 0xFF305010u : 0x40305010u; });
    res_handle background = Hold("bg.png");
    // The water lies under the picture's whole cel at (10, 8).
    ASSERT_TRUE(mWater.init(&mHost, Hold("water.png"), 4, 3, 10, 8, 70, 58, 2, 2, 1.0f, Hold("bump.png"), 1.0f, nullptr,
                            0.0f, nullptr, -1));
    // The bump is clipped only while the background cover is set, as the three checks below show.
    mWater.update(0.5f, 1.0f);
    const auto only = [&](int x, int y, int w, int h)
    {
        Draw();
        // Six clip rectangles, one for each bump tile drawn in the three columns.
        ASSERT_EQ(mRecorder.float_clips.size(), 6u);
        for (const Kest::Rect& r : mRecorder.float_clips)
            EXPECT_EQ(r, Kest::Rect(x, y, w, h)) << r.mX << "," << r.mY << " " << r.mWidth << "x" << r.mHeight;
    };
    only(10, 8, 60, 50); // no cover: the water's rectangle
    mWater.set_cover(background->value.image.get());
    mWater.set_cover_position(10, 8);
    // With the picture at (10, 8), the pond spans local (8, 6) to (51, 43), which is screen (18,
    // 14), 44 wide and 38 high.
    only(18, 14, 44, 38); // the pond
    // The picture 4 pixels to the right: the water's first 4 columns show whole.
    mWater.set_cover_position(14, 8);
    // The picture now spans screen x 14 to 73. Water columns 10 to 13 lie beside it and show in
    // full, and the pond ends at x 65, so the box is 56 wide and keeps the water's full 50-pixel
    // height.
    only(10, 8, 56, 50);
}

TEST_F(WaterMeshTest, FishIsDrawnAtItsMaskPixelWithTheOffset)
{
    AddPictures({{"water.png", 16, 16, 0xFF2060C0u},
                 {"fish.png", 32, 8, 0xFFFFFF00u, 4, 2, 1.0f},
                 {"mask.png", 40, 30, 0x00000000u}});
    // A mask with one opaque pixel at (20, 15).
    auto mask = ImageLib::Image::Create(40, 30);
    // Only the pixel at index 15 * 40 + 20 is opaque.
    for (int i = 0; i < 40 * 30; ++i)
        mask->GetBits()[i] = i == 15 * 40 + 20 ? 0xFF000000u : 0u;
    ASSERT_TRUE(ImageLib::WritePNG("mask.png", *mask));
    // No texture is given, so only the fish paints the screen.
    ASSERT_TRUE(mWater.init(&mHost, nullptr, 4, 3, 0, 0, 60, 60, 0, 0, 0.0f, nullptr, 0.0f, Hold("fish.png"), 0.0f,
                            Hold("mask.png"), 5));
    mWater.set_offset(10, 5);
    // mNow advances one unit per try until a fish starts, at most 50 tries.
    for (int i = 0; i < 50 && mWater.fish().empty(); ++i)
    {
        mNow += 1.0f;
        mWater.update(0.0f, 1.0f);
    }
    ASSERT_EQ(mWater.fish().size(), 1u);
    Kest::MemoryImage screen(nullptr);
    screen.Create(80, 80);
    Kest::Graphics g(&screen);
    mWater.draw(&g, false);
    // The 8 x 8 cel centred on (30, 20), turned by any angle, always covers its centre (filtered: nearly yellow).
    const std::uint32_t centre = screen.GetBits()[20 * 80 + 30];
    EXPECT_GE((centre >> 16) & 0xFF, 0xF0u);
    EXPECT_GE((centre >> 8) & 0xFF, 0xF0u);
    EXPECT_LE(centre & 0xFF, 0x10u);
    // A pixel far from the fish, at (70, 60), stays unpainted.
    EXPECT_EQ(screen.GetBits()[60 * 80 + 70], 0u);
}

} // namespace
