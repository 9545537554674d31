// A frame written down on a draw journal and played onto an image cut to areas paints inside them exactly what
// drawing it straight onto the image paints, and leaves every pixel outside them alone. Two journals tell the
// areas where their frames can differ: played there over the first frame, the second frame comes out whole,
// whatever moved (a sprite, a cel, a turned picture, a line that can't be cut, every colour at once), and the
// areas stay small where little moved.

#include "framework/graphics/draw_journal.hpp"
#include "framework/raster/visible_spans.hpp"
#include "tests/framework/graphics/draw_journal_scene.hpp"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using DrawJournalScene::Scene;
using Kest::DrawJournal;
using Kest::Rect;
using Picture = std::vector<std::uint32_t>;

class JournalPlay : public testing::Test
{
protected:
    void SetUp() override { DrawJournalScene::MakeSheet(mSheet); }

    static void Fill(Kest::MemoryImage& image, const Picture& pixels)
    {
        image.Create(640, 480);
        std::copy(pixels.begin(), pixels.end(), image.GetBits());
        image.OnPixelsChanged();
    }
    static Picture Pixels(Kest::MemoryImage& image) { return {image.GetBits(), image.GetBits() + 640 * 480}; }

    // The scene drawn straight onto a picture that showed start.
    Picture Whole(const Picture& start, const Scene& scene, int only = -1)
    {
        Kest::MemoryImage image;
        Fill(image, start);
        Kest::Graphics g(&image);
        DrawJournalScene::Draw(g, mSheet, scene, only);
        return Pixels(image);
    }

    std::unique_ptr<DrawJournal> Written(const Scene& scene, int only = -1)
    {
        auto journal = std::make_unique<DrawJournal>(640, 480);
        Kest::Graphics g(journal.get());
        DrawJournalScene::Draw(g, mSheet, scene, only);
        return journal;
    }

    static Picture Played(const Picture& start, const DrawJournal& journal, const std::vector<Rect>& areas)
    {
        Kest::MemoryImage image;
        Fill(image, start);
        for (const Rect& area : areas)
            journal.Replay(&image, area);
        return Pixels(image);
    }

    Kest::MemoryImage mSheet;
};

class JournalStep : public JournalPlay, public testing::WithParamInterface<int>
{
};

// Each kind of drawing alone, played cut at odd places through it.
TEST_P(JournalStep, PlayedInPiecesItPaintsWhatTheWholeDrawingPaints)
{
    const Scene scene;
    const int step = GetParam();
    const std::unique_ptr<DrawJournal> journal = Written(scene, step);
    ASSERT_TRUE(journal->Complete());
    const Picture start = DrawJournalScene::Pattern();
    const Picture whole = Whole(start, scene, step);
    const std::string_view name = DrawJournalScene::kSteps[step];
    if (name == "lines" || name == "matrix" || name == "stretched" || name == "mirrored stretch")
    {
        // Played whole or not at all: in an area that holds it.
        EXPECT_TRUE(Played(start, *journal, {Rect(0, 0, 640, 480)}) == whole);
        return;
    }

    // Cuts through every drawing of the scene, at odd places.
    const int xs[] = {0, 77, 201, 263, 333, 470, 517, 640};
    const int ys[] = {0, 59, 210, 257, 377, 401, 480};
    std::vector<Rect> grid;
    for (std::size_t i = 0; i + 1 < std::size(xs); ++i)
        for (std::size_t j = 0; j + 1 < std::size(ys); ++j)
            grid.emplace_back(xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]);
    EXPECT_TRUE(Played(start, *journal, grid) == whole);

    const Rect one(101, 190, 260, 230);
    const Picture piece = Played(start, *journal, {one});
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const bool inside = x >= one.mX && x < one.mX + one.mWidth && y >= one.mY && y < one.mY + one.mHeight;
            const std::size_t at = static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x);
            ASSERT_EQ(piece[at], inside ? whole[at] : start[at]) << "at " << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(DrawJournal, JournalStep,
                         testing::Range(0, static_cast<int>(std::size(DrawJournalScene::kSteps))),
                         [](const testing::TestParamInfo<int>& param)
                         {
                             std::string name = DrawJournalScene::kSteps[param.param];
                             std::erase(name, ' ');
                             return name;
                         });

struct Change
{
    const char* name;
    std::function<void(Scene&)> apply;
    long long most_pixels; // the areas' total at most (a drawing that can't be cut and is reached counts whole)
};

class JournalChange : public JournalPlay, public testing::WithParamInterface<Change>
{
};

TEST_P(JournalChange, PlayedWhereItChangedTheNextFrameComesOutWhole)
{
    // Lines can't be cut: the one that crosses the whole picture is drawn only where a line moves.
    Scene before;
    before.with_lines = std::string_view(GetParam().name) == "ALineThatCantBeCutMoves";
    before.with_flash = std::string_view(GetParam().name) == "ALightGoes";
    Scene after = before;
    GetParam().apply(after);
    const Picture shown = Whole(DrawJournalScene::Pattern(), before);
    const std::vector<Rect> areas = DrawJournal::ChangedAreas(*Written(before), *Written(after));
    ASSERT_FALSE(areas.empty());
    EXPECT_LE(areas.size(), DrawJournal::kMaxAreas);
    long long pixels = 0;
    for (std::size_t i = 0; i < areas.size(); ++i)
    {
        pixels += static_cast<long long>(areas[i].mWidth) * areas[i].mHeight;
        for (std::size_t j = i + 1; j < areas.size(); ++j)
            EXPECT_LE(areas[i].Intersection(areas[j]).mWidth * areas[i].Intersection(areas[j]).mHeight, 0)
                << "areas overlap: a see-through drawing would be played twice there";
    }
    EXPECT_LE(pixels, GetParam().most_pixels);
    EXPECT_TRUE(Played(shown, *Written(after), areas) == Whole(shown, after));
}

INSTANTIATE_TEST_SUITE_P(DrawJournal, JournalChange,
                         testing::Values(Change{"ASpriteMoves", [](Scene& s) { s.stone_x += 3.5f; }, 20'000},
                                         Change{"ACelChanges", [](Scene& s) { s.cel = 1; }, 20'000},
                                         Change{"ASpriteMovesOverAStretchedPicture", [](Scene& s) { s.over_x += 7.0f; },
                                                110'000},
                                         Change{"APictureTurns", [](Scene& s) { s.angle += 0.3; }, 110'000},
                                         Change{"ALineThatCantBeCutMoves", [](Scene& s) { s.line_y += 9; }, 640 * 480},
                                         Change{"ALightAppears", [](Scene& s) { s.with_flash = true; }, 2'000},
                                         Change{"ALightGoes", [](Scene& s) { s.with_flash = false; }, 2'000},
                                         Change{"EveryColourChanges", [](Scene& s) { s.alpha = 120; }, 640 * 480}),
                         [](const testing::TestParamInfo<Change>& param) { return param.param.name; });

TEST_F(JournalPlay, OnlyWhatAFrameWouldPaintDifferentlyCounts)
{
    const Scene scene;
    EXPECT_TRUE(DrawJournal::ChangedAreas(*Written(scene), *Written(scene)).empty());

    // The same image, drawn the same way, with other pixels.
    const std::unique_ptr<DrawJournal> before = Written(scene);
    mSheet.GetBits()[30] ^= 0x00FFFFFFu;
    mSheet.OnPixelsChanged();
    EXPECT_FALSE(DrawJournal::ChangedAreas(*before, *Written(scene)).empty());

    // Another image where one was: the same size, never changed, maybe at the same address.
    const std::unique_ptr<DrawJournal> first = Written(scene);
    Kest::MemoryImage other;
    DrawJournalScene::MakeSheet(other);
    auto journal = std::make_unique<DrawJournal>(640, 480);
    Kest::Graphics g(journal.get());
    DrawJournalScene::Draw(g, other, scene);
    EXPECT_FALSE(DrawJournal::ChangedAreas(*first, *journal).empty());

    // A frame with something it could not write down is drawn again whole.
    const std::unique_ptr<DrawJournal> unrecorded = Written(scene);
    unrecorded->MarkUnrecorded();
    EXPECT_EQ(DrawJournal::ChangedAreas(*Written(scene), *unrecorded), std::vector<Rect>{Rect(0, 0, 640, 480)});
    unrecorded->Clear();
    EXPECT_TRUE(unrecorded->Complete());
}

// Triangles told the spans they show through (a window, as a layer under a picture is) paint only there: the
// journal keeps the spans with the triangles, plays them through the spans and the area both, and takes other
// spans for another drawing.
TEST_F(JournalPlay, TrianglesKeepTheSpansTheyShowThrough)
{
    // Rows 320 .. 479 show in one span each, its ends stepping with the row, and the rows above whole.
    std::vector<std::int32_t> row_start{0};
    std::vector<std::int32_t> spans;
    for (int row = 0; row < 160; ++row)
    {
        spans.insert(spans.end(), {60 + row % 9, 150 + (row * 7) % 60});
        row_start.push_back(static_cast<std::int32_t>(spans.size()));
    }
    const auto visible_from = [&](int left)
    {
        Kest::VisibleSpans visible;
        visible.x = left;
        visible.y = 320;
        visible.rowCount = 160;
        visible.rowStart = row_start.data();
        visible.spans = spans.data();
        visible.window = true;
        return visible;
    };
    const Kest::TriangleVertex water[6] = {
        {40.0f, 300.0f, 0.0f, 0.0f, 0xFFFFFFFFu},   {230.5f, 310.0f, 1.0f, 0.0f, 0xFFFFFFFFu},
        {60.0f, 470.0f, 0.0f, 1.0f, 0xFFFFFFFFu},   {230.5f, 310.0f, 1.0f, 0.0f, 0xFFFFFFFFu},
        {250.25f, 455.0f, 1.0f, 1.0f, 0xFFFFFFFFu}, {60.0f, 470.0f, 0.0f, 1.0f, 0xFFFFFFFFu},
    };
    const auto draw = [&](Kest::Graphics& g, const Kest::VisibleSpans& visible)
    {
        g.SetColor(Kest::Color(20, 40, 60, 255));
        g.FillRect(0, 250, 640, 230);
        g.SetColor(Kest::Color(255, 255, 255, 200));
        g.DrawTexturedTriangles(&mSheet, water, 2, &visible);
    };
    const Picture start = DrawJournalScene::Pattern();
    Kest::MemoryImage image;
    Fill(image, start);
    Kest::Graphics straight(&image);
    draw(straight, visible_from(0));
    const Picture whole = Pixels(image);
    ASSERT_EQ(whole[400 * 640 + 55], whole[400 * 640 + 5]) << "inside the triangle, left of its row's span";
    ASSERT_NE(whole[400 * 640 + 100], whole[400 * 640 + 5]);

    const auto written = [&](int left)
    {
        auto journal = std::make_unique<DrawJournal>(640, 480);
        Kest::Graphics g(journal.get());
        draw(g, visible_from(left));
        return journal;
    };
    const std::unique_ptr<DrawJournal> journal = written(0);
    std::vector<Rect> grid;
    for (int x = 0; x < 640; x += 71)
        for (int y = 0; y < 480; y += 53)
            grid.emplace_back(x, y, std::min(71, 640 - x), std::min(53, 480 - y));
    EXPECT_TRUE(Played(start, *journal, grid) == whole);
    EXPECT_TRUE(Played(start, *journal, {Rect(0, 0, 640, 480)}) == whole);

    const std::unique_ptr<DrawJournal> moved = written(11);
    const std::vector<Rect> areas = DrawJournal::ChangedAreas(*journal, *moved);
    ASSERT_FALSE(areas.empty()) << "the same triangles through other spans paint other pixels";
    Kest::MemoryImage after;
    Fill(after, start);
    Kest::Graphics g(&after);
    draw(g, visible_from(11));
    EXPECT_TRUE(Played(whole, *moved, areas) == Pixels(after));
}

// Hundreds of sprites moving apart are too many separate changes to choose areas among (choosing grows with
// the cube of their number): the whole frame is painted. A few stay a few small areas.
TEST_F(JournalPlay, ChangesTooScatteredToChooseAmongPaintTheWholeFrame)
{
    const auto scattered = [&](int count, float step)
    {
        auto journal = std::make_unique<DrawJournal>(1920, 1080);
        Kest::Graphics g(journal.get());
        g.SetColor(Kest::Color(20, 40, 60, 255));
        g.FillRect(0, 0, 1920, 1080);
        g.SetColor(Kest::Color(255, 255, 255, 255));
        for (int i = 0; i < count; ++i)
            g.DrawImageFloatSub(&mSheet, static_cast<float>(i % 20) * 95.0f + step,
                                static_cast<float>(i / 20) * 53.0f + 2.0f, Rect(0, 0, 6, 5));
        return journal;
    };
    const std::vector<Rect> many = DrawJournal::ChangedAreas(*scattered(400, 0.0f), *scattered(400, 1.5f));
    EXPECT_EQ(many, std::vector<Rect>{Rect(0, 0, 1920, 1080)});

    const std::vector<Rect> few = DrawJournal::ChangedAreas(*scattered(5, 0.0f), *scattered(5, 1.5f));
    ASSERT_FALSE(few.empty());
    EXPECT_LE(few.size(), DrawJournal::kMaxAreas);
    long long pixels = 0;
    for (const Rect& area : few)
        pixels += static_cast<long long>(area.mWidth) * area.mHeight;
    EXPECT_LT(pixels, 20'000);
}

} // namespace
