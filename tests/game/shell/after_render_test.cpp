/*
 * Tests the level-map overlay: how level files are named and listed, which markers the pointer
 * hovers, what a click selects, how markers change colour during a hero walk, and how group fades
 * hide the map. The fixture writes the level files and on-demand marker pictures first, then
 * starts the game and creates a 1024 x 768 canvas. DrawnAt paints that canvas grey, draws the
 * overlay and reads one pixel. Hover is worked out while drawing, so the tests draw before they
 * read GetHovered.
 */
#include "framework/graphics/graphics.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/shell/after_render.hpp"
#include "tests/game/shell/game_test_support.hpp"

namespace
{

constexpr std::uint32_t kRed = 0xFF0000u;   // reached marker
constexpr std::uint32_t kBlue = 0x0000FFu;  // open marker
constexpr std::uint32_t kGreen = 0x00FF00u; // hero
constexpr std::uint32_t kGrey = 0x202020u;  // the canvas

// Each channel within 3 of the expected one: tinted drawing may lose a step or two.
testing::AssertionResult Near(std::uint32_t got, std::uint32_t expected)
{
    // Shifts 0, 8 and 16 check blue, green and red, and skip the alpha byte; for example, 0xFD0000
    // is near kRed because red differs by 2.
    for (int shift = 0; shift < 24; shift += 8)
    {
        const int a = static_cast<int>((got >> shift) & 0xFFu);
        const int b = static_cast<int>((expected >> shift) & 0xFFu);
        if (a - b > 3 || b - a > 3)
            return testing::AssertionFailure() << std::hex << got << " is not near " << expected;
    }
    return testing::AssertionSuccess();
}

class MapOverlay : public GameScreenTest
{
protected:
    // Levels 0..count-1 with their start positions along the path.
    static void WriteLevels(const std::vector<float>& starts)
    {
        // std::to_string writes six decimals, so 0.250625 stays exact in m_perc_start.
        for (std::size_t i = 0; i < starts.size(); ++i)
            WriteLevel(Kest::after_render::LevelFileName(static_cast<int>(i)),
                       "m_class_type=\"3\" m_perc_start=\"" + std::to_string(starts[i]) + "\"");
    }

    // The markers (8 x 8) and, with hero, the hero (4 x 4) as on-demand pictures.
    Kest::game& StartMap(bool hero)
    {
        // Picture 0 is the reached marker and picture 1 the open one; the alpha byte is OR'd on so
        // the pictures are opaque.
        WritePng("content/texture/tutorial/checkpoint_0.png", 8, 8, 0xFF000000u | kRed);
        WritePng("content/texture/tutorial/checkpoint_1.png", 8, 8, 0xFF000000u | kBlue);
        WritePng("content/texture/hero.png", 4, 4, 0xFF000000u | kGreen);
        std::string entries = "<r0 name=\"content/texture/tutorial/checkpoint_0.png\" type=\"1\"/>"
                              "<r1 name=\"content/texture/tutorial/checkpoint_1.png\" type=\"1\"/>";
        if (hero)
            entries += "<r2 name=\"content/texture/hero.png\" type=\"1\"/>";
        // resource_qty has to match the entries that follow: 3 with the hero picture, 2 without
        // it.
        StartApp("<title resource_qty=\"0\"/><on_demand resource_qty=\"" + std::to_string(hero ? 3 : 2) + "\">" +
                 entries + "</on_demand>");
        WriteGui();
        WriteGameSettings(std::string("hero_speed=\"0.25\" hero_spline=\"") + kHeroSpline + "\"");
        Kest::game& game = StartGame();
        // DrawnAt's fill and its row stride of 1024 assume this size.
        mCanvas.Create(1024, 768);
        return game;
    }

    // Draws the overlay on a grey canvas; the colour at x, y (0xRRGGBB).
    std::uint32_t DrawnAt(int x, int y)
    {
        Kest::Graphics g(&mCanvas);
        g.SetColor(Kest::Color(0x20, 0x20, 0x20, 255));
        g.FillRect(0, 0, 1024, 768);
        mGame->GetOverlay()->Draw(&g);
        // The mask drops alpha so the result compares with the 0xRRGGBB constants.
        return mCanvas.GetBits()[y * 1024 + x] & 0xFFFFFFu;
    }

    Kest::MemoryImage mCanvas;
};

} // namespace

TEST_F(MapOverlay, LevelFileNames)
{
    // Each name is "0" followed by the index padded to two digits, so 100 becomes level_0100 and
    // not level_100.
    const std::pair<int, const char*> cases[] = {{0, "content/level/level_000.xml"},
                                                 {9, "content/level/level_009.xml"},
                                                 {10, "content/level/level_010.xml"},
                                                 {99, "content/level/level_099.xml"},
                                                 {100, "content/level/level_0100.xml"}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(Kest::after_render::LevelFileName(index), name);
}

TEST_F(MapOverlay, TheLevelListEndsAtTheFirstGapAndReadsAgainTheSame)
{
    WriteLevels({0.0f, 0.25f, 0.5f, 0.75f, 1.0f});
    // Level 5 is missing, so the list stops there and never reaches level 6.
    WriteLevel("content/level/level_006.xml", "m_perc_start=\"0.9\"");
    WriteGui();
    Kest::game& game = StartGame();
    Kest::after_render& overlay = *game.GetOverlay();
    EXPECT_EQ(overlay.GetLevelCount(), 5);
    EXPECT_STREQ(overlay.GetLevelFile(4), "content/level/level_004.xml");
    EXPECT_EQ(overlay.GetLevelFile(5), nullptr);
    EXPECT_EQ(overlay.GetLevelFile(-1), nullptr);
    EXPECT_FLOAT_EQ(overlay.GetLevelPercStart(2), 0.5f);
    // Reading again replaces the list and does not add to it.
    overlay.ReadLevelList();
    EXPECT_EQ(overlay.GetLevelCount(), 5) << "not doubled";
    // A file that cannot be read ends the list as a missing one does.
    TestSupport::WriteFile("content/level/level_002.xml", "<root");
    overlay.ReadLevelList();
    EXPECT_EQ(overlay.GetLevelCount(), 2);
}

TEST_F(MapOverlay, OnlyCompletedMarkersWithinTenPixelsAreHovered)
{
    // Levels 0 and 1 are completed and level 2 is not.
    WriteOnePlayer({0, 1});
    // Marker 1 at x 312.5: half pixels apart from the pointer's whole ones.
    WriteLevels({0.0f, 0.250625f, 0.5f});
    Kest::game& game = StartMap(true);
    // Group 49 is the level map; in these tests markers sit at x = 112 + 800 * perc on row 384.
    Enter(49);
    struct Case
    {
        int x, y;
        int hovered;
    };
    // Marker 1 is at 312.5, so x 303 is 9.5 away and hovered, while 302 is 10.5 away and not.
    const Case cases[] = {
        {122, 384, 0},                                                 // 10 pixels from marker 0
        {112, 394, 0}, {112, 395, -1}, {302, 384, -1},                 // 10.5 pixels
        {303, 384, 1}, {322, 384, 1},  {323, 384, -1}, {512, 384, -1}, // marker 2: not completed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        game.GetGui()->set_mouse_position(c.x, c.y);
        // Drawing updates the hover for the new pointer position.
        DrawnAt(0, 0);
        EXPECT_EQ(game.GetOverlay()->GetHovered(), c.hovered);
    }

    // The hover sound plays once per marker entered.
    mServices.calls.clear();
    // 112 enters marker 0 and plays the sound; 113 and 114 stay on it; 700 leaves it; 112 enters
    // again for the second sound.
    for (const int x : {112, 113, 114, 700, 112})
    {
        game.GetGui()->set_mouse_position(x, 384);
        DrawnAt(0, 0);
    }
    EXPECT_EQ(mServices.Count("sound 177"), 2);
    // The hovered marker shows a faint hero.
    game.GetGui()->set_mouse_position(112, 384);
    // The faint hero blends green over red, so the pixel is near neither colour.
    const std::uint32_t faint = DrawnAt(112, 384);
    EXPECT_FALSE(Near(faint, kRed));
    EXPECT_FALSE(Near(faint, kGreen));
}

TEST_F(MapOverlay, AClickSelectsTheHoveredMarkerOnTheLevelMapOnly)
{
    WriteOnePlayer({0, 1});
    WriteLevels({0.0f, 0.25f, 0.5f});
    Kest::game& game = StartMap(true);
    Kest::after_render& overlay = *game.GetOverlay();

    Enter(0);
    // Group 0 is the main menu, where a click on a marker selects nothing.
    overlay.OnMapClick(312, 384, 0, 1);
    EXPECT_EQ(overlay.GetSelected(), -1) << "the main menu selects nothing";

    Enter(49);
    mServices.calls.clear();
    overlay.OnMapClick(312, 384, 0, 1);
    EXPECT_EQ(overlay.GetSelected(), 1);
    EXPECT_STREQ(overlay.GetSelectedLevelFile(), "content/level/level_001.xml");
    // x 314 is within ten pixels of the same marker, so no second selection sound plays.
    overlay.OnMapClick(314, 384, 0, 1);
    EXPECT_EQ(mServices.Count("sound 176"), 1) << "a second click on the same marker plays nothing";
    EXPECT_TRUE(Near(DrawnAt(312, 384), kGreen)) << "the hero stands on the selection";

    // A click far from every marker clears the selection.
    overlay.OnMapClick(800, 100, 0, 1);
    EXPECT_EQ(overlay.GetSelected(), -1);
    EXPECT_EQ(overlay.GetSelectedLevelFile(), nullptr);
    EXPECT_EQ(mServices.Count("sound 176"), 1);
}

TEST_F(MapOverlay, TheArrivingMarkerTurnsReachedAsTheHeroWalks)
{
    WriteOnePlayer({0, 1});
    WriteLevels({0.0f, 0.25f, 0.5f, 0.75f});
    Kest::game& game = StartMap(false);
    // The walk runs while a level is loaded.
    ASSERT_TRUE(game.LoadLevel("content/level/level_001.xml", false));
    Enter(7);
    // The walk from level 1's marker to level 2's.
    game.StartHeroWalk(0.25f, 0.5f);
    // These are the marker positions for starts 0, 0.25, 0.5 and 0.75.
    const int xs[] = {112, 312, 512, 712};
    // Levels 0 and 1 are completed and show red; the rest show blue.
    const std::uint32_t start[] = {kRed, kRed, kBlue, kBlue};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Near(DrawnAt(xs[i], 384), start[i])) << "marker " << i;

    game.UpdateF(1.0f);
    game.UpdateF(1.0f);
    ASSERT_FLOAT_EQ(game.GetHeroWalkPosition(), 0.5f);
    const std::uint32_t half = DrawnAt(512, 384);
    // Halfway through, red and blue are each near 127, a blend of the open and reached colours.
    EXPECT_NEAR(static_cast<int>(half >> 16), 127, 4) << std::hex << half;
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 127, 4) << std::hex << half;

    game.UpdateF(1.0f);
    game.UpdateF(1.0f);
    EXPECT_TRUE(Near(DrawnAt(512, 384), kRed));
    EXPECT_TRUE(Near(DrawnAt(712, 384), kBlue));

    // With every map group faded out the map is not drawn.
    Enter(0);
    // Fading every map group to zero stops the map from drawing, so only the grey canvas is left.
    for (const int group : {7, 19, 20, 49, 50})
        game.GetGui()->set_group_fade(group, 0.0f);
    EXPECT_EQ(DrawnAt(112, 384), kGrey);
    // Faded half in, the map shows at that opacity.
    game.GetGui()->set_group_fade(19, 0.5f);
    EXPECT_NE(DrawnAt(112, 384), kGrey);
    // At half opacity the red marker blends with the grey and is no longer near red.
    EXPECT_FALSE(Near(DrawnAt(112, 384), kRed));
}
