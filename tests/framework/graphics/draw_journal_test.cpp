// A frame written down on a draw journal and played onto an image cut to areas paints inside them exactly what
// drawing it straight onto the image paints, and leaves every pixel outside them alone. Two journals tell the
// areas where their frames can differ: played there over the first frame, the second frame comes out whole,
// whatever moved (a sprite, a cel, a turned picture, a line that can't be cut, every colour at once), and the
// areas stay small where little moved.

#include "framework/graphics/draw_journal.hpp"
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

} // namespace
