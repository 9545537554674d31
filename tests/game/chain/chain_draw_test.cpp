// The chain board drawn through the real software renderer into a memory image and checked by pixel probes
// at cell centres. The board is 4 x 6 cells of 40 x 40 kerns on a 320 x 240 screen, so cell (x, y) has its
// centre at (35 + 60x, 30 + 20y) on even rows and 30 pixels further right on odd ones; every picture is a
// 16 x 16 cel of plain colour, so neighbours never overlap. Cells start as empty character cells (kind 1
// without a character); each test puts what it draws on the board itself.

#include "framework/graphics/graphics.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/frame_anim.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>

namespace
{

// The screen is sized so the board fills the 320 x 240 target, and every probe reads pixels of
// this size with rows kScreenWidth apart.
constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 240;
// Every cel is 16 x 16, so a picture centred on a cell spans 8 pixels either way. That stays clear
// of the 30-pixel horizontal and 20-pixel vertical offsets between neighbouring cells.
constexpr int kCel = 16;

// Components of 0x40 and 0xC0 leave room for additive effects to show before saturating, as in the
// hover probe (192 + 22 = 214).
constexpr std::uint32_t kBrickRed = 0xFFC04040;
constexpr std::uint32_t kBrickGreen = 0xFF40C040;
constexpr std::uint32_t kBrickBlue = 0xFF4040C0;
constexpr std::uint32_t kStone = 0xFF808080;
// Two-cel pictures use two colours, so a probe tells which cel was chosen. Lock level 1 shows
// kLock0 and level 2 shows kLock1.
constexpr std::uint32_t kLock0 = 0xFF0000FF;
constexpr std::uint32_t kLock1 = 0xFF00FFFF;
constexpr std::uint32_t kExit = 0xFF404040;
constexpr std::uint32_t kPath0 = 0xFFFF00FF;
constexpr std::uint32_t kPath1 = 0xFFFFFF00;
constexpr std::uint32_t kPlain = 0xFF800000;
constexpr std::uint32_t kIdle = 0xFF008000;
constexpr std::uint32_t kWalk0 = 0xFF000080;
constexpr std::uint32_t kWalk1 = 0xFF808000;
constexpr std::uint32_t kCast0 = 0xFF008080;
constexpr std::uint32_t kCast1 = 0xFF800080;
constexpr std::uint32_t kSpecial0 = 0xFFFF8000;
constexpr std::uint32_t kSpecial1 = 0xFF0080FF;
constexpr std::uint32_t kBonus = 0xFFE0E0E0;
// One cel per link direction 0 to 5, differing only in red, so each direction is told apart and no
// seventh cel exists.
const std::vector<std::uint32_t> kLinks = {0xFF100000, 0xFF200000, 0xFF300000, 0xFF400000, 0xFF500000, 0xFF600000};

// A picture of cels in one row, cel i all of colours[i].
void WriteStrip(const std::string& name, const std::vector<std::uint32_t>& colours)
{
    // Names such as "pics/k2.png" carry a folder, which is made first so WritePNG has somewhere to
    // write.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path());
    // The strip is 16 pixels per colour: three colours give 48 pixels, and x / kCel picks the cel,
    // so x = 20 falls in cel 1.
    const int width = kCel * static_cast<int>(colours.size());
    auto image = ImageLib::Image::Create(width, kCel);
    for (int y = 0; y < kCel; ++y)
        for (int x = 0; x < width; ++x)
            image->GetBits()[y * width + x] = colours[static_cast<std::size_t>(x / kCel)];
    // ASSERT_TRUE here leaves only WriteStrip on failure; gtest still records the test as failed.
    ASSERT_TRUE(ImageLib::WritePNG(name, *image));
}

// Gives six upper-case hex digits without alpha for readable failures, e.g. 0xFFFF0000 gives
// "FF0000".
std::string Hex(std::uint32_t rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFFu);
    return text;
}

// The player's character stands where the test puts it (the board's own answer comes with the characters'
// movement).
class ProbeChain : public game_field_chain
{
public:
    using game_field_chain::game_field_chain;
    // Reports a position only for the player's character id and only once a test sets has_player;
    // every other id answers false.
    bool get_npc_position(int id, int* x, int* y) const override
    {
        if (id != player_npc_id || !has_player)
            return false;
        *x = player_x;
        *y = player_y;
        return true;
    }
    bool has_player = false;
    int player_x = 0;
    int player_y = 0;
};

// Builds a chain board from written XML and pictures, draws it into mTarget and exposes cell and
// pixel helpers for the probes.
class ChainDrawTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        mHost.width = kScreenWidth;
        mHost.height = kScreenHeight;
        // Clock 1000 is the base the animation and charm tests restart from (restarts at 990 and
        // 1000, charm_time 1000).
        mHost.clock = 1000.0f;
        WriteStrip("pics/k2.png", {kBrickRed});
        WriteStrip("pics/k3.png", {kBrickGreen});
        WriteStrip("pics/k4.png", {kBrickBlue});
        WriteStrip("pics/stone.png", {kStone});
        WriteStrip("pics/lock.png", {kLock0, kLock1});
        WriteStrip("pics/exit.png", {kExit});
        WriteStrip("pics/path.png", {kPath0, kPath1});
        WriteStrip("pics/hint.png", {0xFFFFFFFF});
        WriteStrip("pics/link.png", kLinks);
        WriteStrip("pics/plain.png", {kPlain});
        WriteStrip("pics/idle.png", {kIdle});
        WriteStrip("pics/walk.png", {kWalk0, kWalk1});
        WriteStrip("pics/cast.png", {kCast0, kCast1});
        WriteStrip("pics/special.png", {kSpecial0, kSpecial1});
        WriteStrip("pics/bonus.png", {kBonus});
        WriteStrip("pics/light.png", {0xFFFFFFFF});
        // Each cel count must match its strip width (lock 2, path 2, link 6). The path test relies
        // on cel indices at or beyond the count being skipped.
        RegisterPictures({{"pics/k2.png", 1},
                          {"pics/k3.png", 1},
                          {"pics/k4.png", 1},
                          {"pics/stone.png", 1},
                          {"pics/lock.png", 2},
                          {"pics/exit.png", 1},
                          {"pics/path.png", 2},
                          {"pics/hint.png", 1},
                          {"pics/link.png", 6},
                          {"pics/plain.png", 1},
                          {"pics/idle.png", 1},
                          {"pics/walk.png", 2},
                          {"pics/cast.png", 2},
                          {"pics/special.png", 2},
                          {"pics/bonus.png", 1},
                          {"pics/light.png", 1}});
        // Gives mTarget pixels before the first Draw, so probes never read an unset image.
        ClearTarget();
    }
    void TearDown() override
    {
        // The field was built with pointers to mLevel, mCommon and mHost, so it is destroyed
        // before the base fixture tears them down.
        mChain.reset();
        FieldTest::TearDown();
    }

    // The field of the test board; light is the time of day's colour.
    ProbeChain& BuildChain(const std::string& light = "1", const std::string& lightmaps = "0",
                           const std::string& level_attributes = "")
    {
        // One time-of-day entry tints r, g and b alike by light, and lightmaps_alpha sets the
        // lightmap strength. Only brick_2 has a lightmap. npc_0 has only a plain picture, while
        // npc_1 also has idle, walk and cast pictures, which the animation test needs.
        WriteCommon("", "<time_of_day qty=\"1\"><t_0 r=\"" + light + "\" g=\"" + light + "\" b=\"" + light +
                            "\" lightmaps_alpha=\"" + lightmaps +
                            "\"/></time_of_day>"
                            "<chain_match kern_w=\"40\" kern_h=\"40\" link_image=\"pics/link.png\" "
                            "predef_path_image=\"pics/path.png\" autohint_image=\"pics/hint.png\" "
                            "gui_establish_npc_id=\"0\" player_npc_fx_image=\"pics/light.png\">"
                            "<bricks qty=\"5\" stone_image=\"pics/stone.png\" chained_image=\"pics/lock.png\">"
                            "<brick_2 image=\"pics/k2.png\" lightmap_image=\"pics/light.png\"/>"
                            "<brick_3 image=\"pics/k3.png\"/><brick_4 image=\"pics/k4.png\"/></bricks>"
                            "<spec_objects qty=\"1\"><spec_obj_0 type=\"1\" image=\"pics/exit.png\"/></spec_objects>"
                            "<npc_objects qty=\"2\">"
                            "<npc_0 image=\"pics/plain.png\"/>"
                            "<npc_1 image=\"pics/plain.png\" image_idle_qty=\"1\" image_idle_0=\"pics/idle.png\" "
                            "image_walk=\"pics/walk.png\" image_cast=\"pics/cast.png\"/></npc_objects>"
                            "</chain_match>");
        // The level's character entry with id 1 carries special.png as its one special animation,
        // which the animation test reads from npc_kinds[1].spec_anims.
        WriteLevel(level_attributes, "<chain_match width=\"4\" height=\"6\" center_sx=\"-140\" center_sy=\"-100\">"
                                     "<npc qty=\"1\"><npc_0 id=\"1\" x=\"3\" y=\"5\"><spec_anim qty=\"1\">"
                                     "<sa_0 image=\"pics/special.png\"/></spec_anim></npc_0></npc></chain_match>");
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        // make_unique replaces any earlier board, so calling BuildChain twice in one test, as
        // PlayerEffectAndLightmapsAddLight does, starts from a fresh ProbeChain with has_player
        // false.
        mChain = std::make_unique<ProbeChain>(nullptr, &mLevel, &mCommon, true, &mHost);
        EXPECT_TRUE(mChain->is_constructed());
        // With established set, draw shows the board in place. The transition test clears it to
        // see the sliding picture.
        mChain->established = true;
        return *mChain;
    }

    // Cells are row-major: cell (x, y) is entry x + width * y, so (1, 2) on the 4-wide board is
    // entry 9.
    brick_cm& Cell(int x, int y) { return (*mChain->cells)[x + mChain->width * y]; }
    // E.g. cell (1, 3) is on an odd row, so its centre is 35 + 60 + 30 = 125 across and 30 + 60 =
    // 90 down.
    static int CentreX(int x, int y) { return 35 + 60 * x + (y % 2 == 1 ? 30 : 0); }
    static int CentreY(int y) { return 30 + 20 * y; }

    // A brick of the kind on the cell.
    brick_cm& PutBrick(int x, int y, int kind)
    {
        brick_cm& cell = Cell(x, y);
        // Only the kind is set. Other fields keep the board's values unless the test sets them.
        cell.kind = kind;
        return cell;
    }
    // A character of the kind on the cell.
    brick_cm& PutNpc(int x, int y, int npc, int anim)
    {
        brick_cm& cell = Cell(x, y);
        // Kind 1 is a character cell. npc selects the character kind and npc_anim the state: 1
        // idle, 2 walk, 3 cast, 4 special, and any other value the plain picture, as the animation
        // test checks.
        cell.kind = 1;
        cell.npc = npc;
        cell.npc_anim = anim;
        return cell;
    }

    // Opaque black, as the screen is.
    void ClearTarget()
    {
        // Alpha FF with zero colour, so after Pixel masks the alpha, untouched pixels read 0.
        const std::vector<std::uint32_t> black(static_cast<std::size_t>(kScreenWidth) * kScreenHeight, 0xFF000000u);
        mTarget.SetBits(black.data(), kScreenWidth, kScreenHeight, true);
    }
    void Draw()
    {
        ClearTarget();
        // A fresh Graphics wraps the cleared target on every draw, so nothing carries over between
        // frames.
        Kest::Graphics g(&mTarget);
        mChain->draw(&g);
    }
    // The first lit pixel of row y from x = from on, -1 when none.
    int FirstLit(int y, int from)
    {
        // Scans left to right; 0 means black, because Pixel drops the alpha byte.
        for (int x = from; x < kScreenWidth; ++x)
            if (Pixel(x, y) != 0)
                return x;
        return -1;
    }
    // Masking off the alpha lets tests compare untouched pixels with 0u and colours with their
    // six-digit form.
    std::uint32_t Pixel(int x, int y) { return mTarget.GetBits()[y * kScreenWidth + x] & 0xFFFFFFu; }
    std::uint32_t AtCell(int x, int y) { return Pixel(CentreX(x, y), CentreY(y)); }

    // The first lit pixel of column x from the top, -1 when none.
    int FirstLitDown(int x)
    {
        for (int y = 0; y < kScreenHeight; ++y)
            if (Pixel(x, y) != 0)
                return y;
        return -1;
    }

    Kest::MemoryImage mTarget{nullptr};
    std::unique_ptr<ProbeChain> mChain;
};

// The three components of a pixel against expected values. Pictures placed at fractional positions go
// through the filtering blit, which loses up to 2.5 % of a component.
::testing::AssertionResult Near(std::uint32_t pixel, int red, int green, int blue)
{
    // Splits the pixel into red, green and blue, in the order of the expected values.
    const int got[3] = {static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                        static_cast<int>(pixel & 0xFF)};
    const int want[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i)
    {
        // Allows 1 above and 2 + want / 40 below. Want 255 accepts 247 to 255, and want 64 accepts
        // 61 to 65.
        if (got[i] > want[i] + 1 || got[i] < want[i] - 2 - want[i] / 40)
            return ::testing::AssertionFailure() << "pixel " << got[0] << "," << got[1] << "," << got[2] << " expected "
                                                 << red << "," << green << "," << blue;
    }
    return ::testing::AssertionSuccess();
}

// The pixel shows the colour, within the filtering of pictures placed at fractional positions.
::testing::AssertionResult Shows(std::uint32_t pixel, std::uint32_t colour)
{
    // Splits the colour into its components and applies Near's tolerance.
    return Near(pixel, static_cast<int>((colour >> 16) & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                static_cast<int>(colour & 0xFF));
}

} // namespace

TEST_F(ChainDrawTest, BricksShowTheirKindsHighlightsAndLocks)
{
    BuildChain();
    PutBrick(0, 0, 2);
    PutBrick(1, 0, 3);
    PutBrick(2, 0, 4);
    // Hovered brick for the white-copy probe.
    PutBrick(0, 1, 2).hovered = 1;
    brick_cm& target = PutBrick(1, 1, 2);
    target.hovered = 1;
    target.bonus_target = 1;
    // Lock level 2 selects the lock picture's second cel.
    PutBrick(2, 1, 2).chain_lock = 2;
    // Half alpha over black halves each component: 192 → 96 and 64 → 32.
    PutBrick(3, 1, 2).alpha = 0.5f;
    brick_cm& gone = PutBrick(3, 0, 3);
    gone.disabled = 1;
    Draw();

    EXPECT_TRUE(Shows(AtCell(0, 0), kBrickRed));
    EXPECT_TRUE(Shows(AtCell(1, 0), kBrickGreen));
    EXPECT_TRUE(Shows(AtCell(2, 0), kBrickBlue));
    // A disabled cell keeps its kind 3 but must draw nothing.
    EXPECT_EQ(AtCell(3, 0), 0u) << "a disabled cell draws nothing";
    // The hover adds a white copy at alpha 30: 192 + 192 * 30 / 255 and 64 + 64 * 30 / 255.
    EXPECT_TRUE(Near(AtCell(0, 1), 214, 71, 71));
    // A bonus target is green (0, 255, 0, 170) rather than the hover's white, and the hint mark is added over
    // it in the same green.
    EXPECT_TRUE(Near(AtCell(1, 1), 192, 255, 64)) << "with the hint mark's 170 green added";
    EXPECT_TRUE(Shows(AtCell(2, 1), kLock1)) << "lock level 2 shows the second cel";
    EXPECT_TRUE(Near(AtCell(3, 1), 96, 32, 32)) << "alpha 0.5 over black";

    // Dropping the hint picture isolates the green copy: 64 + 64 * 170 / 255 = 106. With the mark,
    // 106 + 170 would exceed 255, hence the 255 green above.
    const res_handle mark = mChain->autohint_image;
    mChain->autohint_image = nullptr;
    Draw();
    // The board's own handle goes back so later draws see the original state.
    mChain->autohint_image = mark;
    EXPECT_TRUE(Near(AtCell(1, 1), 192, 64 + 64 * 170 / 255, 64)) << "the brick's green copy alone";
}

TEST_F(ChainDrawTest, StonesStayPutWhileTheirLocksFollowTheBounce)
{
    BuildChain();
    brick_cm& stone = Cell(1, 2);
    stone.kind = 2;
    stone.stone = 1;
    stone.chain_lock = 1;
    // A bounce offset of 30 at full effect level moves the lock 30 pixels right while the stone
    // stays on its centre.
    stone.bounce_dx = 30.0f;
    stone.bounce_dy = 0.0f;
    stone.effect_level = 1.0f;
    Draw();
    EXPECT_TRUE(Shows(AtCell(1, 2), kStone)) << "the stone has no move offset and no brick over it";
    // Lock level 1 shows the first cel.
    EXPECT_TRUE(Shows(Pixel(CentreX(1, 2) + 30, CentreY(2)), kLock0)) << "its lock moves";
}

TEST_F(ChainDrawTest, OpenExitFlashesOnThePositiveHalfOfTheSine)
{
    ProbeChain& chain = BuildChain();
    brick_cm& exit = Cell(2, 2);
    exit.kind = 0;
    exit.spec_item = 0;
    chain.exit_x = 2;
    chain.exit_y = 2;
    // quarter is (pi / 2) / 0.001, so the sine is 1 at quarter and -1 at three quarters.
    chain.exit_point_flash_speed = 0.001f;
    const float quarter = 1570.7964f; // sin(t * speed) = 1
    const struct
    {
        const char* name;
        bool open;
        float clock, alpha;
        // The exit picture is grey 0x40. The flash adds it again scaled by alpha: 300 is capped to
        // a full copy (64 + 64 = 128), and 100 gives 64 + 25 = 89.
        int grey;
    } cases[] = {
        {"closed", false, quarter, 300.0f, 0x40},
        {"alpha 300 saturates", true, quarter, 300.0f, 0x80},
        {"alpha 100", true, quarter, 100.0f, 0x40 + 0x40 * 100 / 255},
        {"negative half", true, 3 * quarter, 300.0f, 0x40},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        chain.exit_open = c.open;
        chain.exit_point_flash_alpha = c.alpha;
        mHost.clock = c.clock;
        Draw();
        EXPECT_TRUE(Near(AtCell(2, 2), c.grey, c.grey, c.grey));
    }
}

TEST_F(ChainDrawTest, PathCelsOutsideThePictureAreSkipped)
{
    ProbeChain& chain = BuildChain();
    // Pairs of (x, y): (0,3), (1,3), (2,3), (3,3), (0,5), each taking the cel at the same position
    // in path_cels.
    chain.path_cells = {0, 3, 1, 3, 2, 3, 3, 3, 0, 5};
    chain.path_cels = {0, 1, 2, -1, 0};
    chain.path_angles = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    chain.path_alpha = 1.0f;
    Cell(0, 5).disabled = 1;
    Draw();
    // Alpha trunc(1.0 * 254) over black.
    EXPECT_TRUE(Near(AtCell(0, 3), 254, 0, 254));
    EXPECT_TRUE(Near(AtCell(1, 3), 254, 254, 0));
    // Cel 2 and cel -1 are both outside the two-cel path picture, so those cells stay black.
    EXPECT_EQ(AtCell(2, 3), 0u) << "cel 2 of a two-cel picture";
    EXPECT_EQ(AtCell(3, 3), 0u) << "cel -1";
    EXPECT_EQ(AtCell(0, 5), 0u) << "a disabled cell without render_on_disabled";
    // Membership depends on path_cells alone: (2, 3) is on the path though its cel is not drawn.
    EXPECT_TRUE(chain.is_on_path(2, 3));
    EXPECT_FALSE(chain.is_on_path(2, 4));
    EXPECT_FALSE(chain.is_on_path(-1, 3));

    // Disabled cells show their path cel only with render_on_disabled and while the level is not
    // playing itself.
    chain.predef_path_render_on_disabled = true;
    chain.autoplay = false;
    Draw();
    EXPECT_TRUE(Near(AtCell(0, 5), 254, 0, 254));
    // With autoplay the whole path is hidden, not only the cells on disabled ground.
    chain.autoplay = true;
    Draw();
    EXPECT_EQ(AtCell(0, 3), 0u) << "a level that plays itself shows no path";
}

TEST_F(ChainDrawTest, SnapshotDrawsFromMinusOneInWhiteWithoutBricksOrStones)
{
    // Light 0.5 halves colours in play: brick 192 → 96, plain picture 0x80 → 64.
    ProbeChain& chain = BuildChain("0.5");
    PutBrick(0, 0, 2);
    Cell(1, 0).stone = 1;
    PutNpc(2, 0, 1, 0);
    PutNpc(3, 0, 0, 0); // the player's character
    const int y = CentreY(0);
    // CentreX(2, 0) is 155, so the scan starts at 135, past cell 1's cel (87 to 102) and before
    // cell 2's.
    const int from = CentreX(2, 0) - 20;

    Draw();
    EXPECT_TRUE(Near(AtCell(0, 0), 96, 32, 32)) << "tinted by the time of day in play";
    EXPECT_TRUE(Near(AtCell(2, 0), 64, 0, 0));
    const int left = FirstLit(y, from);
    const int top = FirstLitDown(CentreX(2, 0));

    ClearTarget();
    // The snapshot is drawn into the raw image without bricks, stones or the player's character,
    // in white light, one pixel up and left of the play drawing.
    chain.render_snapshot(&mTarget);
    EXPECT_EQ(AtCell(0, 0), 0u) << "no bricks";
    EXPECT_EQ(AtCell(1, 0), 0u) << "no stones";
    EXPECT_EQ(AtCell(3, 0), 0u) << "the player's character walks into the next level";
    EXPECT_TRUE(Shows(AtCell(2, 0), kPlain)) << "in white light";
    EXPECT_EQ(FirstLit(y, from), left - 1) << "one pixel further left";
    EXPECT_EQ(FirstLitDown(CentreX(2, 0)), top - 1) << "and one pixel up";
    // render_snapshot leaves snapshot_mode cleared once it returns.
    EXPECT_FALSE(chain.snapshot_mode);
}

TEST_F(ChainDrawTest, TransitionPictureAndItsEdgeStripsSlideWithTheBoard)
{
    ProbeChain& chain = BuildChain();
    // Column 1 red, column w - 2 green, row h - 2 blue, the rest grey.
    auto picture = std::make_unique<Kest::MemoryImage>(nullptr);
    picture->Create(kScreenWidth, kScreenHeight);
    std::uint32_t* bits = picture->GetBits();
    // Marker lines show which picture column or row reaches each screen edge: column 1 red, column
    // 318 green, row 238 blue.
    for (int py = 0; py < kScreenHeight; ++py)
        for (int px = 0; px < kScreenWidth; ++px)
        {
            std::uint32_t colour = 0xFF606060;
            if (px == 1)
                colour = 0xFFFF0000;
            else if (px == kScreenWidth - 2)
                colour = 0xFF00FF00;
            else if (py == kScreenHeight - 2)
                colour = 0xFF0000FF;
            bits[py * kScreenWidth + px] = colour;
        }
    picture->OnPixelsChanged();
    // The picture is moved into the board.
    chain.set_transition_images(std::move(picture), nullptr);
    // Unestablished, the board draws the transition picture, offset by how far gui_establish_sx
    // has come from establish_x.
    chain.established = false;
    chain.establish_x = 40.0f;
    chain.establish_y = 20.0f;
    const struct
    {
        float shift; // how far the board has come
        int left;    // where the picture's left edge lands
    } cases[] = {{0.0f, 0}, {10.0f, -10}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("slid by " + std::to_string(c.shift));
        // Shift 10 gives gui_establish_sx 30. The picture lands at -10, screen x 0 shows picture
        // column 10 (grey), and screen x 308 and 309 show columns 318 and 319.
        chain.gui_establish_sx = chain.establish_x - c.shift;
        chain.gui_establish_sy = chain.establish_y;
        Draw();
        if (c.left == 0)
            EXPECT_EQ(Hex(Pixel(0, 50)), "FF0000") << "column 1 covers the left edge";
        else
            EXPECT_EQ(Hex(Pixel(0, 50)), "606060");
        EXPECT_EQ(Hex(Pixel(kScreenWidth - 1 + c.left, 50)), "00FF00") << "the right strip";
        EXPECT_EQ(Hex(Pixel(kScreenWidth - 2 + c.left, 50)), "00FF00") << "the picture's own column";
        // The bottom strip repeats row 238 into the last screen row.
        EXPECT_EQ(Hex(Pixel(60, kScreenHeight - 1)), "0000FF") << "the bottom strip";
        EXPECT_EQ(Hex(Pixel(60, 60)), "606060");
    }
    chain.established = true;
    Draw();
    // Once established, the transition picture is gone and the empty character cells draw nothing
    // at (60, 60).
    EXPECT_EQ(Pixel(60, 60), 0u) << "gone once the board is in place";
}

TEST_F(ChainDrawTest, CharactersShowTheirAnimationState)
{
    ProbeChain& chain = BuildChain();
    res_handle walk = (*chain.npc_kinds)[1].image_walk;
    res_handle cast = (*chain.npc_kinds)[1].image_cast;
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(cast, nullptr);
    // Both loop through their two cels in 20 units; the cast plays once from its restart.
    walk->value.animation->set_mode(1);
    walk->value.animation->set_speed(0.1f);
    cast->value.animation->set_mode(2);
    cast->value.animation->set_speed(0.1f);
    cast->value.animation->restart(1000.0f);
    (*chain.npc_kinds)[1].spec_anim_index = 0;
    res_handle special = (*(*chain.npc_kinds)[1].spec_anims)[0].image;
    ASSERT_NE(special, nullptr);
    special->value.animation->set_mode(2);
    special->value.animation->set_speed(0.1f);
    // Restarted 20 units before the first draw at 1010, so the probe sees its second cel.
    special->value.animation->restart(990.0f);

    PutNpc(0, 2, 1, 0);
    PutNpc(1, 2, 1, 1);
    PutNpc(2, 2, 1, 2);
    brick_cm& casting = PutNpc(3, 2, 1, 3);
    PutNpc(0, 4, 1, 4);
    brick_cm& bonus = PutNpc(1, 4, 1, 0);
    bonus.bonus = 0;
    // The level's bonus table, when the level made none.
    if (chain.bonuses == nullptr)
        chain.bonuses = new (counted_malloc(sizeof(kx::g_array<bonus_cm>))) kx::g_array<bonus_cm>();
    // One default bonus makes bonus = 0 a valid index for the cell.
    g_array_append(*chain.bonuses, bonus_cm{});
    mHost.clock = 1010.0f;
    Draw();
    EXPECT_TRUE(Shows(AtCell(0, 2), kPlain)) << "any other state: the plain picture";
    EXPECT_TRUE(Shows(AtCell(1, 2), kIdle));
    EXPECT_TRUE(Shows(AtCell(2, 2), kWalk1)) << "the walk's current cel in play";
    EXPECT_TRUE(Shows(AtCell(3, 2), kCast1));
    EXPECT_EQ(casting.npc_anim, 3) << "the cast is still playing";
    EXPECT_TRUE(Shows(AtCell(0, 4), kSpecial1));
    EXPECT_EQ(AtCell(1, 4), 0u) << "a character on a bonus cell is not drawn";

    mHost.clock = 1030.0f;
    Draw();
    // At 1030 the cast is 30 units past its restart, beyond its two cels of 10 units each, and the
    // cell's state drops to 0.
    EXPECT_EQ(casting.npc_anim, 0) << "a played-out cast ends";

    // Group 7 is out of play: walk and special animations show their first cels whatever the
    // clock.
    mHost.group = 7;
    mHost.clock = 1010.0f;
    Draw();
    EXPECT_TRUE(Shows(AtCell(2, 2), kWalk0)) << "out of play the walk shows its first cel";
    EXPECT_TRUE(Shows(AtCell(0, 4), kSpecial0)) << "out of play the special animation waits at its start";
}

TEST_F(ChainDrawTest, CharmWaitsForItsDelayThenRisesWithTheClock)
{
    ProbeChain& chain = BuildChain();
    (*chain.npc_kinds)[1].charmed_delay = 50.0f;
    chain.npc_charming_speed = 0.01f;
    brick_cm& npc = PutNpc(1, 2, 1, 0);
    npc.charming = 1;
    npc.charm_time = 1000.0f;
    const struct
    {
        float clock, charm;
    } frames[] = {{1000.0f, 0.0f}, {1040.0f, 0.0f}, {1060.0f, 0.2f}, {1070.0f, 0.3f}, {1200.0f, 1.0f}};
    for (const auto& frame : frames)
    {
        mHost.clock = frame.clock;
        Draw();
        EXPECT_NEAR(npc.charm, frame.charm, 1e-4) << "at " << frame.clock;
    }
    EXPECT_EQ(AtCell(1, 2), 0u) << "without a charmed picture a charmed character is not drawn";
    npc.charming = 0;
    mHost.clock = 1250.0f;
    Draw();
    // With charming cleared, the 50 units since 1200 take 0.5 off the charm.
    EXPECT_NEAR(npc.charm, 0.5f, 1e-4);
}

TEST_F(ChainDrawTest, LinksShowTheCelOfTheirDirectionInTheirOwnColours)
{
    BuildChain("0.5");
    for (int d = 0; d <= 6; ++d)
    {
        // d 0 to 3 fill row 2 and d 4 to 6 fill cells 0 to 2 of row 3.
        brick_cm& cell = PutBrick(d % 4, 2 + d / 4, 3);
        cell.in_chain = 1;
        cell.link_dir = d;
        // A 5-pixel shift still leaves the cell centre inside the moved 16-pixel brick, so the
        // probe still reads the link.
        cell.x += 5.0f; // links sit at the home centre whatever the brick does
    }
    Draw();
    for (int d = 0; d < 6; ++d)
    {
        SCOPED_TRACE("direction " + std::to_string(d));
        EXPECT_TRUE(Shows(AtCell(d % 4, 2 + d / 4), kLinks[static_cast<std::size_t>(d)])) << "untinted";
    }
    // Direction 6 (the last cell) has no seventh cel: the tinted brick shows.
    EXPECT_TRUE(Near(AtCell(2, 3), 32, 96, 32));
}

TEST_F(ChainDrawTest, PlayerEffectAndLightmapsAddLight)
{
    // Player effect colour (1, 0.5, 0) becomes (255, 127, 0).
    ProbeChain& chain = BuildChain("1", "0", "player_npc_fx_r=\"1\" player_npc_fx_g=\"0.5\" player_npc_fx_b=\"0\"");
    PutBrick(0, 2, 2);
    brick_cm& glowing = PutBrick(1, 2, 4);
    glowing.long_chain_glow = 1.0f;
    chain.long_chain_r = 255;
    chain.long_chain_g = 0;
    chain.long_chain_b = 0;
    chain.has_player = true;
    chain.player_x = 200;
    chain.player_y = 200;
    Draw();
    EXPECT_TRUE(Shows(AtCell(0, 2), kBrickRed)) << "no time-of-day lightmaps at strength 0";
    // The glow draws the brick again, additively, in the long-chain colour.
    EXPECT_TRUE(Near(AtCell(1, 2), 0x80, 0x40, 0xC0));
    // The player's effect in (255, 127, 0), then again additively at alpha 128, at the board position.
    EXPECT_TRUE(Near(Pixel(200, 200), 255, 127 + 127 * 128 / 255, 0));

    // A second board with lightmaps at strength 0.5. The brick with a lightmap gains 127 per
    // component, so red 192 + 127 saturates at 255.
    BuildChain("1", "0.5");
    PutBrick(0, 2, 2);
    PutBrick(1, 2, 4);
    Draw();
    EXPECT_TRUE(Near(AtCell(0, 2), 255, 0x40 + 127, 0x40 + 127)) << "the kind's lightmap at strength 0.5";
    EXPECT_TRUE(Shows(AtCell(1, 2), kBrickBlue)) << "a kind without a lightmap";
}

TEST_F(ChainDrawTest, HintMarksPulseAlongTheFirstHintChain)
{
    ProbeChain& chain = BuildChain();
    // Three cells of the first chain, a quarter turn apart in phase; a second chain is never marked.
    int_list* first = new_int_list();
    for (const int v : {0, 2, 1, 2, 2, 2})
        g_array_append(*first, v);
    int_list* second = new_int_list();
    for (const int v : {3, 2})
        g_array_append(*second, v);
    chain.hint_chains.push_back(first);
    chain.hint_chains.push_back(second);
    chain.autohint_speed = 0.0f;
    chain.autohint_phase_shift = 1.5707964f;
    // Alpha 0.5 over white gives 127 at full sine.
    chain.autohint_alpha = 0.5f;
    Draw();
    EXPECT_EQ(AtCell(0, 2), 0u) << "sin 0";
    EXPECT_TRUE(Near(AtCell(1, 2), 127, 127, 127)) << "white at 0.5 x 255 x |sin(pi / 2)|";
    EXPECT_TRUE(Near(AtCell(2, 2), 0, 0, 0)) << "|sin(pi)| is all but 0";
    EXPECT_EQ(AtCell(3, 2), 0u) << "only the first chain";

    // With autoplay, no hint marks are drawn at all.
    chain.autoplay = true;
    Draw();
    EXPECT_EQ(AtCell(1, 2), 0u) << "a level that plays itself shows no hints";
}
