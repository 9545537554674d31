// The chain field's bonuses through the driver: the bonus file and the HUD's slots, charging by scored points
// (directly and by charge sprites), the full charge and the selection's advance, firing and arming from the
// slots, the armed pointer and its group feedback, bonus installs and the whirlwind gauge.

#include "framework/graphics/image_lib.hpp"
#include "tests/game/chain/chain_driver.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Sound ids that Build writes into the bonus file or that the tests count on the host. The
// full-charge sound plays once when a charge reaches 1.0, and the placed sound plays when a
// pending bonus lands on its brick.
constexpr int kFullSound = 107;
constexpr int kPlacedSound = 120;
constexpr int kArmSound = 127;
constexpr int kFireSound = 128;
// Written as select_target_sound. A group bonus starts it as a loop while armed, and the tests
// count it as "play <id> loop".
constexpr int kTargetLoop = 129;
// Written as select_target_sound_2. It is expected to play only when the hovered group's brick
// kind changes.
constexpr int kTargetKindSound = 130;

// One entry of a bonus file: its file number n and the keys a test varies.
struct BonusSpec
{
    // The file number becomes the element name b<n>. The order list maps each table index to it,
    // so n need not match the index.
    int n = 0;
    // Build gives types 7, 10, 14 and 15 the arm sound and every other type the fire sound. In the
    // tests, types 10 and 15 arm while 11 and 12 fire at once.
    int type = 12;
    // -1 lets points of any brick kind charge this bonus. A kind number limits charging to bricks
    // of that kind.
    int charge_by = -1;
    // Points that fill the charge: 10 points at 100 add 0.1.
    int full = 100;
    // Written as dont_gen. A hidden bonus stays in the table but gets no HUD slot.
    bool hidden = false;
    // An auto bonus fires by itself once its charge is full and path_alpha is 1.
    bool auto_activate = false;
};

// A test that needs a second board resets mDriver and makes a new ChainDriver before calling Build
// again.
class ChainBonusTest : public ChainDriverFixture
{
protected:
    // The bonus file "chain_bonuses.xml" in the given order (the table order), and a board that names it.
    game_field_chain& Build(const std::vector<BonusSpec>& specs, ChainFixture fixture = ChainFixture{})
    {
        // The pictures are written to disk before the board is built, since image_4 and
        // brick_soul_image name them by file.
        WritePicture("bonus_cursor.png");
        WritePicture("soul.png");
        fixture.pictures = {"bonus_cursor.png", "soul.png"};
        // Each spec adds b<i>="n" here, where i is its list position. For example, {{5,12},{2,10}}
        // gives <true_order b0="5" b1="2"/> followed by <b5 .../><b2 .../>.
        std::string order = "<true_order";
        std::string entries;
        for (std::size_t i = 0; i < specs.size(); ++i)
        {
            const BonusSpec& s = specs[i];
            order += " b" + std::to_string(i) + "=\"" + std::to_string(s.n) + "\"";
            // The activation sound marks which kinds arm and which fire, so a test can tell the
            // two apart by counting kArmSound against kFireSound.
            const bool targeted = s.type == 7 || s.type == 10 || s.type == 14 || s.type == 15;
            entries += "<b" + std::to_string(s.n) + " type=\"" + std::to_string(s.type) + "\" param_0=\"5\"" +
                       " full_charge_scores=\"" + std::to_string(s.full) + "\" charge_by_brick_type=\"" +
                       std::to_string(s.charge_by) + "\" dont_gen=\"" + (s.hidden ? "1" : "0") + "\" auto_activate=\"" +
                       (s.auto_activate ? "1" : "0") + "\" activation_sound=\"" +
                       std::to_string(targeted ? kArmSound : kFireSound) + "\" select_target_sound=\"" +
                       std::to_string(kTargetLoop) + "\" select_target_sound_2=\"" + std::to_string(kTargetKindSound) +
                       "\" image_4=\"bonus_cursor.png\" bonus_angle_mode=\"0\"/>";
        }
        order += "/>";
        // The qty attribute carries the number of specs, and the order element comes before all
        // entries.
        FieldDriver::WriteXml("chain_bonuses.xml", "qty=\"" + std::to_string(specs.size()) + "\"", order + entries);
        fixture.common_attributes += " bonus_config=\"chain_bonuses.xml\"";
        // The particle prototype is registered on the host under the name that the whirlwind_fx
        // child refers to.
        D().host.prototypes["flash.ps"] = 7;
        fixture.common_children += "<whirlwind_fx spec_fx_whirlwind_flash_ps=\"flash.ps\"/>";
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in a function
        // that returns void.
        game_field_chain* chain = D().BuildChain(fixture);
        EXPECT_NE(chain, nullptr);
        // Set after the build. Test PointsChargeOnlyTheSelectedBonusOfTheirBrickKind shows that
        // without a player, points change only the score.
        D().host.player = true;
        return *chain;
    }

    // Static and returning void so ASSERT_TRUE can end the test when the PNG cannot be written.
    static void WritePicture(const std::string& file)
    {
        auto image = ImageLib::Image::Create(8, 8);
        // All 64 pixels of the 8×8 image get every bit set.
        for (int i = 0; i < 64; ++i)
            image->GetBits()[i] = 0xFFFFFFFFu;
        ASSERT_TRUE(ImageLib::WritePNG(file, *image));
    }

    ChainDriver& D() { return *mDriver; }
    // The host's charge for a table index, from 0 to 1. Tests write it directly to stage full or
    // partly full bonuses.
    float& Charge(int bonus) { return D().host.charges[static_cast<std::size_t>(bonus)]; }
    // Counts the effect launches the host has recorded, such as the flash at a slot that fills or
    // a bonus placed on a brick.
    int Launches() const { return static_cast<int>(mDriver->host.launches.size()); }
};

} // namespace

TEST_F(ChainBonusTest, TheOrderListGivesTableIndicesAndTheVisibleBonusesTheirSlots)
{
    // File numbers 5, 2 and 7 in that order. Table indices follow the order list, not the file
    // numbers.
    game_field_chain& c = Build({{5, 12}, {2, 10}, {7, 11}});
    ASSERT_EQ(c.bonuses->count, 3);
    EXPECT_EQ(c.bonuses->data[0].type, 12) << "index 0 is root/b5";
    EXPECT_EQ(c.bonuses->data[1].type, 10) << "index 1 is root/b2";
    EXPECT_EQ(c.bonuses->data[2].type, 11) << "index 2 is root/b7";
    EXPECT_EQ(c.get_hud_slot_count(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(c.get_hud_slot_bonus(i), i);
        EXPECT_EQ(c.get_bonus_hud_slot(i), i);
    }
    // -1 means no target sound is playing and no target kind is chosen yet.
    EXPECT_EQ(c.bonuses->data[0].select_sound_instance, -1);
    EXPECT_EQ(c.bonuses->data[0].target_kind, -1);
    EXPECT_EQ(c.bonus_random_id, game_field_chain::bonus_random_program_id);
    // Build writes only image_4, so the loader logs that image_0 is missing.
    EXPECT_TRUE(Logged("Can't find bonus image_0 in game_field_chain: ")) << "the file names no slot pictures";
}

TEST_F(ChainBonusTest, ALevelOverrideHidesABonusByItsFileNumber)
{
    ChainFixture fixture;
    fixture.level_children = "<bonus_dont_gen_override b5=\"1\"/>";
    game_field_chain& c = Build({{2, 10}, {5, 12}, {7, 11}}, fixture);
    ASSERT_EQ(c.bonuses->count, 3);
    EXPECT_TRUE(c.bonuses->data[1].dont_gen) << "file number 5 sits at table index 1";
    EXPECT_FALSE(c.bonuses->data[0].dont_gen);
    // With b5 hidden, slots 0 and 1 map to table indices 0 and 2. The hidden index maps back to no
    // slot (-1).
    EXPECT_EQ(c.get_hud_slot_count(), 2);
    EXPECT_EQ(c.get_hud_slot_bonus(0), 0);
    EXPECT_EQ(c.get_hud_slot_bonus(1), 2) << "slot numbers skip the hidden bonus";
    EXPECT_EQ(c.get_hud_slot_bonus(2), -1);
    EXPECT_EQ(c.get_bonus_hud_slot(1), -1);
    EXPECT_EQ(c.get_bonus_hud_slot(2), 1);
}

TEST_F(ChainBonusTest, AnEmptyOrMissingFileGivesAnEmptyTable)
{
    game_field_chain& c = Build({});
    EXPECT_EQ(c.bonuses->count, 0);
    EXPECT_EQ(c.get_hud_slot_count(), 0);
    // The arguments are the points, whether they come from a bonus removal, and the brick kind.
    c.add_score(50, false, 2);
    EXPECT_EQ(c.get_level_score(), 50) << "the score alone changes";
    EXPECT_FALSE(c.activate_bonus(0));

    mDriver.reset();
    mDriver = std::make_unique<ChainDriver>();
    ChainFixture missing;
    missing.common_attributes = "bonus_config=\"no_such_bonuses.xml\"";
    game_field_chain* other = D().BuildChain(missing);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->bonuses->count, 0);
    EXPECT_EQ(other->bonus_random_id, game_field_chain::bonus_random_program_id);
    // An empty bonus bar says why in the log; the file that was there and empty did not.
    EXPECT_TRUE(Logged("Bonus file no_such_bonuses.xml can't be read"));
    // The empty file could be read, so only the missing file's name appears in the log.
    EXPECT_FALSE(Logged("Bonus file chain_bonuses.xml"));
}

// A player keeps charges for seven kinds: a file with more gives the HUD seven slots and says so once at load,
// and frames that read every slot's charge add nothing to the log.
TEST_F(ChainBonusTest, KindsPastTheHudSlotsGetNoSlotAndOneLogLine)
{
    std::vector<BonusSpec> specs;
    // Nine kinds, with file numbers 0 to 8, one more than in the order list.
    for (int n = 0; n < 9; ++n)
        specs.push_back({n, 12});
    game_field_chain& c = Build(specs);
    EXPECT_EQ(c.bonuses->count, 9) << "the table keeps every kind";
    EXPECT_EQ(c.get_hud_slot_count(), 7);
    for (int slot = 0; slot < c.get_hud_slot_count(); ++slot)
        EXPECT_EQ(c.get_hud_slot_bonus(slot), slot);
    // Exactly one line, written at load.
    EXPECT_EQ(CountLogged("chain_bonuses.xml: 9 bonus kinds, but the HUD has 7 slots"), 1);
    const std::string before = LogText();
    // Fifty frames that each read every slot's charge must leave the log text unchanged.
    for (int frame = 0; frame < 50; ++frame)
    {
        D().Step();
        for (int slot = 0; slot < c.get_hud_slot_count(); ++slot)
            (void)c.get_hud_slot_charge(slot);
    }
    EXPECT_EQ(LogText(), before);
}

TEST_F(ChainBonusTest, PointsChargeOnlyTheSelectedBonusOfTheirBrickKind)
{
    game_field_chain& c = Build({{0, 12, 3}, {1, 10, -1}});
    // Brick kind 2 against charge_by 3 adds nothing. The next 10 points of kind 3 give 10/100 =
    // 0.1.
    c.add_score(10, false, 2);
    EXPECT_FLOAT_EQ(Charge(0), 0.0f) << "kind 2 does not charge a bonus of kind 3";
    c.add_score(10, false, 3);
    EXPECT_FLOAT_EQ(Charge(0), 0.1f);
    EXPECT_FLOAT_EQ(Charge(1), 0.0f) << "only the selected slot's bonus is charged";
    c.add_score(10, true, 3);
    EXPECT_FLOAT_EQ(Charge(0), 0.1f) << "points of a bonus removal charge nothing";
    EXPECT_EQ(c.get_level_score(), 30);

    c.select_hud_slot(1);
    // With difficulty 2, 10 points count as 20: 20/100 = 0.2.
    D().host.difficulty = 2.0f;
    c.add_score(10, false, 5);
    EXPECT_FLOAT_EQ(Charge(1), 0.2f) << "-1 takes every kind; the difficulty multiplies the points";

    D().host.player = false;
    // The whirlwind gauge is also held fixed without a player.
    const int progress = c.progress_charge;
    c.add_score(10, false, 5);
    EXPECT_FLOAT_EQ(Charge(1), 0.2f) << "without a player only the score";
    EXPECT_EQ(c.progress_charge, progress);
}

TEST_F(ChainBonusTest, AChargePassingOneIsStoredAsOneWithOneEffectAndSound)
{
    struct Case
    {
        float before;
        int points;
    };
    // From 0.9 over 1 (1.3), and landing exactly on 1.0.
    for (const Case& k : {Case{0.9f, 40}, Case{0.5f, 50}})
    {
        SCOPED_TRACE(k.before);
        mDriver.reset();
        mDriver = std::make_unique<ChainDriver>();
        game_field_chain& c = Build({{0, 12}, {1, 11}});
        Charge(0) = k.before;
        c.add_score(k.points, false, 2);
        EXPECT_FLOAT_EQ(Charge(0), 1.0f);
        EXPECT_EQ(D().host.SoundCount(kFullSound), 1);
        EXPECT_EQ(Launches(), 1) << "the flash at the slot";
        EXPECT_TRUE(c.hud_bonus_full);
        EXPECT_EQ(c.full_bonus_slot, 0);
        // The new slot is stored as pending here and only becomes the selection inside
        // update_bonuses.
        EXPECT_EQ(c.pending_hud_slot, 1) << "the selection moves at the next bonus update";
        c.add_score(40, false, 2);
        EXPECT_FLOAT_EQ(Charge(0), 1.0f);
        EXPECT_EQ(D().host.SoundCount(kFullSound), 1) << "later points play nothing";
        EXPECT_EQ(Launches(), 1);
    }
}

TEST_F(ChainBonusTest, TheSelectionMovesToTheNextVisibleBonusThatIsNotFull)
{
    // Slots: 0 -> index 0, 1 -> index 2 (index 1 hidden), 2 -> index 3, 3 -> index 4.
    game_field_chain& c = Build({{0, 12}, {1, 11, -1, 100, true}, {2, 12}, {3, 11}, {4, 12}});
    // Bonus 2 (slot 1) is already full. Scoring 100 fills bonus 0 (slot 0), so the advance skips
    // slot 1 and lands on slot 2.
    Charge(2) = 1.0f;
    c.add_score(100, false, 2);
    EXPECT_EQ(c.pending_hud_slot, 2) << "the full slot 1 is passed";
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.get_selected_hud_slot(), 2);
    EXPECT_EQ(c.pending_hud_slot, -1);

    // Filling the last slot wraps round to the first one that is not full.
    c.select_hud_slot(3);
    // Bonus 0 is emptied and bonus 3 (slot 2) is filled. Filling bonus 4 (slot 3) then leaves slot
    // 0 as the only slot that is not full.
    Charge(0) = 0.0f;
    Charge(3) = 1.0f;
    c.add_score(100, false, 2);
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.get_selected_hud_slot(), 0);

    // With every bonus full the selection stays.
    for (float& charge : D().host.charges)
        charge = 1.0f;
    // Bonus 0 at 0.5 plus 50/100 reaches 1.0. With no slot left that is not full, nothing becomes
    // pending.
    Charge(0) = 0.5f;
    c.add_score(50, false, 2);
    EXPECT_EQ(c.pending_hud_slot, -1);
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.get_selected_hud_slot(), 0);
}

TEST_F(ChainBonusTest, ASoulSpriteCarriesTheChargeChosenWhenThePointsWereScored)
{
    ChainFixture fixture;
    fixture.common_attributes = "brick_soul_fly_time=\"12\"";
    fixture.level_attributes = "brick_soul_image=\"soul.png\"";
    game_field_chain& c = Build({{0, 12}, {1, 12}}, fixture);
    // The position the soul sprite starts from. add_score sets it back to -1 once the sprite is
    // launched.
    c.last_score_x = 300;
    c.last_score_y = 400;
    c.add_score(30, false, 2);
    EXPECT_EQ(c.count_flying_sprites(), 1);
    EXPECT_FLOAT_EQ(Charge(0), 0.0f) << "nothing before the sprite lands";
    EXPECT_EQ(c.last_score_x, -1);
    // The selection changes while the sprite is in flight, but the charge still goes to the bonus
    // chosen at scoring time.
    c.select_hud_slot(1);
    EXPECT_TRUE(D().RunUntil([&] { return c.count_flying_sprites() == 0; }, 500));
    EXPECT_FLOAT_EQ(Charge(0), 0.3f) << "the bonus selected when the points were scored";
    EXPECT_FLOAT_EQ(Charge(1), 0.0f);
}

TEST_F(ChainBonusTest, AChainDraggedOnTheBoardChargesTheSelectedBonus)
{
    ChainFixture fixture;
    // A threshold of 1000 × 1 keeps the gauge from releasing, so progress_charge can be read as 30
    // afterwards.
    fixture.common_attributes = "brick_soul_fly_time=\"12\" core_whirlwind_switch_charge_mltplr=\"1\"";
    fixture.level_attributes = "brick_soul_image=\"soul.png\" core_whirlwind_switch_charge=\"1000\"";
    game_field_chain& c = Build({{0, 12, 3}}, fixture);
    // Column 2 holds 3s at rows 4, 6 and 8 among 2s, so the drag links exactly those three bricks.
    D().LayOut({"222222", "222222", "222222", "222222", "223222", "222222", "223222", "222222", "223222"});
    D().Drag({{2, 4}, {2, 6}, {2, 8}});
    ASSERT_TRUE(D().Settle()) << D().Board();
    ASSERT_TRUE(D().RunUntil([&] { return c.count_flying_sprites() == 0; }, 1000));
    // Three bricks at 10 points each give 30/100 = 0.3.
    EXPECT_FLOAT_EQ(Charge(0), 0.3f) << "three bricks of kind 3 at 10 points, full at 100";
    EXPECT_EQ(c.progress_charge, 30);
}

TEST_F(ChainBonusTest, AFullFiringSlotFiresAtOnce)
{
    game_field_chain& c = Build({{0, 12}, {1, 11}});
    c.select_hud_slot(0);
    EXPECT_EQ(D().host.SoundCount(kFireSound), 0) << "an empty slot is only selected";
    Charge(1) = 1.0f;
    // Bonus 1 is type 11, so a full slot fires at once, empties its charge and leaves slot 0
    // selected.
    c.select_hud_slot(1);
    EXPECT_FLOAT_EQ(Charge(1), 0.0f);
    EXPECT_EQ(D().host.SoundCount(kFireSound), 1);
    EXPECT_EQ(c.armed_bonus, -1);
    EXPECT_EQ(c.get_selected_hud_slot(), 0) << "a slot that fired is not selected";
}

TEST_F(ChainBonusTest, AFullTargetedSlotArmsUntilItIsDeliveredOrDropped)
{
    game_field_chain& c = Build({{0, 12}, {1, 10}});
    // Row 4 has a stone at (1,4), which is where the pointer later presses.
    D().LayOut({"222222", "222222", "222222", "222222", "2S3222", "222222"});
    Charge(1) = 1.0f;
    c.select_hud_slot(1);
    EXPECT_EQ(c.armed_bonus, 1);
    EXPECT_FLOAT_EQ(Charge(1), 1.0f) << "the charge stays while armed";
    EXPECT_EQ(D().host.SoundCount(kArmSound), 1);
    EXPECT_EQ(D().host.pointer_picture, c.bonuses->data[1].image_4) << "the pointer shows the bonus";
    EXPECT_NE(D().host.pointer_picture, nullptr);

    Charge(0) = 1.0f;
    // The same slot clicked again and a full slot 0 clicked while bonus 1 is armed must both be
    // ignored.
    c.select_hud_slot(1);
    c.select_hud_slot(0);
    EXPECT_EQ(c.armed_bonus, 1) << "a second click changes nothing";
    EXPECT_EQ(D().host.SoundCount(kArmSound), 1);
    EXPECT_FLOAT_EQ(Charge(0), 1.0f) << "no other slot fires while a bonus is armed";

    const auto [x, y] = D().Centre(1, 4);
    D().Press(x, y, 1);
    EXPECT_EQ(c.armed_bonus, -1) << "button 1 drops the bonus";
    EXPECT_EQ(D().host.pointer_picture, nullptr);
    EXPECT_FLOAT_EQ(Charge(1), 1.0f);

    // Armed again and delivered on the stone under the pointer: the charge is spent.
    c.select_hud_slot(1);
    D().Press(x, y, 0);
    D().Release(x, y, 0);
    EXPECT_EQ(c.armed_bonus, -1);
    EXPECT_FLOAT_EQ(Charge(1), 0.0f);
    // The cursor is restored at least twice: once when the bonus is dropped and once when it is
    // delivered.
    EXPECT_GE(D().host.cursor_restores, 2);
}

TEST_F(ChainBonusTest, AGroupBonusShowsItsTargetAndWaitsForAGroupOfThree)
{
    game_field_chain& c = Build({{0, 15}});
    D().host.collections.insert("cursor.col");
    // The cursor effect's collection, whose stop is counted once the bonus is dropped.
    c.bonuses->data[0].ps_cursor = D().host.find_particle_collection("cursor.col");
    // The 4 at (2,2) stands alone. The 3s at (2,4), (2,6) and (2,8) form the only group of three.
    D().LayOut({"222222", "222222", "224222", "222222", "223222", "222222", "223222", "225222", "223222"});
    Charge(0) = 1.0f;
    c.select_hud_slot(0);
    ASSERT_EQ(c.armed_bonus, 0);
    D().Hover(2, 2); // a lone 4
    c.update_bonuses(1.0f);
    EXPECT_EQ(D().host.Count("play " + std::to_string(kTargetLoop) + " loop"), 1);
    EXPECT_EQ(c.bonuses->data[0].target_kind, -1);
    EXPECT_EQ(D().host.SoundCount(kTargetKindSound), 0);
    // A press at pixel (4,4) lies beside the board.
    D().Press(4.0f, 4.0f, 0);
    EXPECT_EQ(c.armed_bonus, 0) << "a click beside the board keeps a group bonus armed";
    EXPECT_FLOAT_EQ(Charge(0), 1.0f);
    D().Release(4.0f, 4.0f, 0);

    D().Hover(2, 4); // 3s at (2,4), (2,6), (2,8)
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.bonuses->data[0].target_kind, 3);
    EXPECT_EQ(D().host.SoundCount(kTargetKindSound), 1);
    EXPECT_TRUE(D().Cell(2, 6).bonus_target);
    EXPECT_TRUE(D().Cell(2, 8).bonus_target);
    EXPECT_FALSE(D().Cell(2, 2).bonus_target);
    c.update_bonuses(1.0f);
    EXPECT_EQ(D().host.SoundCount(kTargetKindSound), 1) << "only a change of kind plays";
    EXPECT_EQ(D().host.Count("play " + std::to_string(kTargetLoop) + " loop"), 1);

    // Clearing armed_bonus directly stands in for a drop, so the next update must stop the loop
    // and the cursor effect.
    c.armed_bonus = -1;
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.bonuses->data[0].select_sound_instance, -1) << "the loop stops with the bonus dropped";
    EXPECT_GE(D().host.collection_stops, 1);
}

TEST_F(ChainBonusTest, TheGroupSearchGivesDepthsFromTheCellEachWasFoundFrom)
{
    game_field_chain& c = Build({});
    // A chain s -> a -> b straight down, and an odd brick that stops it.
    D().LayOut({"222222", "222222", "225222", "222222", "223222", "222222", "223222", "222222", "223222"});
    std::vector<int> group;
    std::vector<int> depths;
    // Cells are indexed x + 6·y on this six-wide board, so (2,4) is 26.
    c.find_bonus_group(2 + 6 * 4, group, depths);
    EXPECT_EQ(group, (std::vector<int>{2 + 6 * 4, 2 + 6 * 6, 2 + 6 * 8}));
    // Each depth belongs to the cell a brick was found from. The start gets 0, (2,6) is found from
    // the start at depth 0, and (2,8) is found from (2,6) at depth 1.
    EXPECT_EQ(depths, (std::vector<int>{0, 0, 1}));
    // A stone at (2,6) cuts the chain, so (2,8) is no longer reached either.
    D().Cell(2, 6).stone = 1;
    c.find_bonus_group(2 + 6 * 4, group, depths);
    EXPECT_EQ(group, (std::vector<int>{2 + 6 * 4})) << "a stone stops the group";
}

TEST_F(ChainBonusTest, APendingBonusIsPutOnItsBrickWhenTheBoardIsQuiet)
{
    game_field_chain& c = Build({{0, 7}});
    D().LayOut({"222222", "222222", "222222", "222222", "223222", "222222"});
    brick_cm& cell = D().Cell(2, 4);
    // The brick waits to receive bonus 0 from the table.
    cell.bonus_pending = 1;
    cell.pending_bonus = 0;
    // A pending removal anywhere on the board holds back the install.
    D().Cell(0, 0).destroy_pending = 1;
    c.update_bonuses(1.0f);
    EXPECT_TRUE(cell.bonus_pending) << "waits while a removal is pending";
    D().Cell(0, 0).destroy_pending = 0;
    c.update_bonuses(1.0f);
    EXPECT_FALSE(cell.bonus_pending);
    EXPECT_EQ(cell.pending_bonus, -1);
    EXPECT_EQ(cell.bonus, 0);
    // The bonus is shown from ten time units after the install.
    EXPECT_EQ(cell.show_from, static_cast<int>(D().host.clock + 10.0f));
    EXPECT_EQ(D().host.SoundCount(kPlacedSound), 1);
    EXPECT_EQ(Launches(), 1);
}

// A multiplier the common file spells as no number an int threshold can come from leaves the gauge off, with
// one logged line, instead of an undefined conversion.
TEST_F(ChainBonusTest, AWhirlwindThresholdBeyondAnIntLeavesTheGaugeOff)
{
    const std::string line = "The whirlwind's charge threshold is out of range";
    std::size_t lines = 0;
    // Each multiplier times 25 gives either no number (nan) or a value past any int (infinities
    // and 1e30).
    for (const char* multiplier : {"nan", "inf", "-inf", "1e30"})
    {
        ChainFixture fixture;
        fixture.common_attributes = std::string("core_whirlwind_switch_charge_mltplr=\"") + multiplier + "\"";
        fixture.level_attributes = "core_whirlwind_switch_charge=\"25\"";
        game_field_chain& c = Build({{0, 11, -1, 100, false, true}}, fixture);
        EXPECT_EQ(c.core_whirlwind_switch_charge, 0) << multiplier;
        std::size_t now = 0;
        // Counts every occurrence in the whole log. The driver is not reset between builds, so the
        // count must grow by exactly one per multiplier.
        for (std::size_t at = LogText().find(line); at != std::string::npos; at = LogText().find(line, at + 1))
            ++now;
        EXPECT_EQ(now, ++lines) << multiplier;
    }
}

TEST_F(ChainBonusTest, TheWhirlwindGaugeReleasesOnceAtItsThresholdAndNeverWithoutOne)
{
    ChainFixture fixture;
    fixture.common_attributes = "core_whirlwind_switch_charge_mltplr=\"2\"";
    fixture.level_attributes = "core_whirlwind_switch_charge=\"25\"";
    game_field_chain& c = Build({{0, 11, -1, 100, false, true}}, fixture);
    // 25 × 2 = 50.
    ASSERT_EQ(c.core_whirlwind_switch_charge, 50);
    c.path_alpha = 1.0f;
    c.add_score(40, false, 2);
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.progress_charge, 40);
    // 40 of 50 gives a progress of 0.8.
    EXPECT_FLOAT_EQ(c.get_level_progress(), 0.8f);
    // 40 + 20 = 60 passes 50. The gauge releases and restarts at 0 without carrying the excess 10.
    c.add_score(20, false, 2);
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.progress_charge, 0) << "released";
    c.add_score(10, false, 2);
    c.update_bonuses(1.0f);
    EXPECT_EQ(c.progress_charge, 10);

    // The auto bonus fires by itself once full, but not while the path is fading in.
    Charge(0) = 1.0f;
    // A path still fading in (alpha below 1) holds the auto bonus back.
    c.path_alpha = 0.5f;
    c.update_bonuses(1.0f);
    EXPECT_FLOAT_EQ(Charge(0), 1.0f);
    c.path_alpha = 1.0f;
    c.update_bonuses(1.0f);
    EXPECT_FLOAT_EQ(Charge(0), 0.0f);
    EXPECT_EQ(D().host.SoundCount(kFireSound), 1);

    mDriver.reset();
    mDriver = std::make_unique<ChainDriver>();
    // No whirlwind attributes, so the threshold is 0 and the gauge never collects points.
    game_field_chain& none = Build({{0, 11, -1, 100, false, true}});
    none.path_alpha = 1.0f;
    ASSERT_EQ(none.core_whirlwind_switch_charge, 0);
    none.add_score(1000, false, 2);
    none.update_bonuses(1.0f);
    EXPECT_EQ(none.progress_charge, 0);
    EXPECT_FLOAT_EQ(none.get_level_progress(), 0.0f);
    Charge(0) = 1.0f;
    none.update_bonuses(1.0f);
    EXPECT_FLOAT_EQ(Charge(0), 0.0f) << "auto bonuses still fire without a gauge";
}
