// The chain level's script: dialog rules by type and their wait for resting characters, the automatic
// tutorial events with their board conditions and arrows, the hacks on a level with the characters they
// name, and the cheat keys.

#include "tests/game/chain/chain_driver.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The cell where Board puts the player's character on the 6 x 12 fixture board.
constexpr int kPlayerX = 2;
constexpr int kPlayerY = 10;
// The sound the tests expect when a rule hands over an inventory item the level does not have.
constexpr int kInvalidItemSound = 205;

// Each pair becomes ` name="value"` with a leading space, so {{"type", 2}} gives ` type="2"`.
std::string Attributes(const std::vector<std::pair<std::string, int>>& values)
{
    std::string text;
    for (const auto& [name, value] : values)
        text += " " + name + "=\"" + std::to_string(value) + "\"";
    return text;
}

// Level dialogs 1..9, each playing sound 170 + id when it opens, and the rules.
std::string LevelDialogs(const std::vector<std::string>& rules)
{
    // Elements dial_0..dial_8 carry ids 1..9 with activate_sound 171 + i, so dialog d plays 170 +
    // d; Opened relies on that mapping.
    std::string text = "<dialogs qty=\"9\">";
    for (int i = 0; i < 9; ++i)
        text += "<dial_" + std::to_string(i) + " id=\"" + std::to_string(i + 1) + "\" next_dialog_id=\"-1\"" +
                " activate_sound=\"" + std::to_string(171 + i) + "\" autoskip=\"1\"/>";
    // The qty attribute must match the number of acti_ elements, so it is taken from the rules'
    // count.
    text += "<activates qty=\"" + std::to_string(rules.size()) + "\">";
    for (std::size_t i = 0; i < rules.size(); ++i)
        text += "<acti_" + std::to_string(i) + " " + rules[i] + "/>";
    return text + "</activates></dialogs>";
}

// A rule of the type on cell (x, y) for character id, starting dialog dialog.
std::string Rule(int dialog, int type, int p0, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int item = 0,
                 int hack = 0)
{
    // The parameters are written as the level file names them, and type decides how each is read;
    // inventory item and hack default to 0, which hands over nothing and runs no hack in these
    // tests.
    return Attributes({{"dial_id", dialog},
                       {"type", type},
                       {"param_0", p0},
                       {"param_1", p1},
                       {"param_2", p2},
                       {"param_3", p3},
                       {"param_4", p4},
                       {"inventory_id", item},
                       {"hack_activate", hack}});
}

// The driver is made after the log and reset before the log's teardown, as the driver needs the
// log to exist.
class EventsTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        mDriver = std::make_unique<ChainDriver>();
    }
    void TearDown() override
    {
        mDriver.reset();
        LogFileTest::TearDown();
    }

    // The fixture board of kind-2 bricks with the player's character at (2, 10), at rest, the HUD in place.
    game_field_chain& Board(ChainFixture fixture = ChainFixture())
    {
        // A failed build is reported through EXPECT_NE.
        game_field_chain* chain = mDriver->BuildChain(fixture);
        EXPECT_NE(chain, nullptr);
        // A fully shown path passes the tutorial checks that wait for the path to fade in (event 9
        // below needs at least 0.5).
        chain->path_alpha = 1.0f;
        // Twelve half rows of six kind-2 bricks fill the default 6 x 12 fixture, with 'P' at the
        // player's cell.
        std::vector<std::string> rows(12, "222222");
        rows[kPlayerY][kPlayerX] = 'P';
        mDriver->LayOut(rows);
        // Rules hold back while the HUD is offset, so it is set in place here. Score, play clock
        // and tutorial clock count from this point, and calls are cleared so Sounds and Count see
        // only what the test causes.
        chain->set_hud_offset(0, 0);
        chain->reset_score_and_clock();
        chain->reset_tutorial_clock();
        mDriver->host.calls.clear();
        return *chain;
    }
    game_field_chain& RuleBoard(const std::vector<std::string>& rules, int npc_kinds = 1)
    {
        ChainFixture fixture;
        fixture.level_children = LevelDialogs(rules);
        fixture.npc_kinds = npc_kinds;
        return Board(fixture);
    }
    brick_cm& Player() { return mDriver->Cell(kPlayerX, kPlayerY); }
    // The dialogs opened so far, by their sounds 171.. (dialog id = sound - 170).
    [[nodiscard]] std::vector<int> Opened() const
    {
        // Only sounds 171..179 are dialog openings; item and hack sounds are skipped, so the
        // result is dialog ids in opening order.
        std::vector<int> ids;
        for (const int sound : mDriver->host.Sounds())
            if (sound > 170 && sound < 180)
                ids.push_back(sound - 170);
        return ids;
    }
    // One pass of the dialog rules with a step of one clock unit.
    void Check() { mDriver->chain().update_dialog_activations(1.0f); }
    // A character of kind id on the cell, at rest.
    void PlaceCharacter(int x, int y, int id)
    {
        brick_cm& cell = mDriver->Cell(x, y);
        // Kind 1 with an npc id is how a character's cell reads, as the player's cell does after
        // the jump key below.
        cell.kind = 1;
        cell.npc = id;
    }

    std::unique_ptr<ChainDriver> mDriver;
};

} // namespace

TEST_F(EventsTest, ReachedCellFiresWhileWalkingAtRestWaitsForEveryFreeCharacter)
{
    // Rule 1 (type 5) wants the player's character on its cell whatever others do; rule 2 (type 2)
    // wants the same and every free character at rest. Two character kinds let character 1 stand
    // at (4, 4) as the other character.
    game_field_chain& chain = RuleBoard({Rule(1, 5, 0, kPlayerX, kPlayerY), Rule(2, 2, 0, kPlayerX, kPlayerY)}, 2);
    PlaceCharacter(4, 4, 1);
    brick_cm& other = mDriver->Cell(4, 4);
    // A board not yet established fires no rule.
    chain.established = false;
    Check();
    EXPECT_TRUE(Opened().empty()) << "nothing before the board is in place";
    chain.established = true;
    chain.set_hud_offset(0, -40);
    Check();
    EXPECT_TRUE(Opened().empty()) << "nothing while the HUD slides in";
    chain.set_hud_offset(0, 0);

    // Each way a free character can be busy holds the type 2 rule back; the type 5 rule fires at once.
    const struct
    {
        const char* what;
        std::function<void(brick_cm&)> busy;
    } cases[] = {
        {"stepping", [](brick_cm& c) { c.effect_level = 0.5f; }},
        {"turning", [](brick_cm& c) { c.npc_target_angle = c.npc_angle + 10.0f; }},
        {"walk animation", [](brick_cm& c) { c.npc_anim = 2; }},
        {"walk list", [](brick_cm& c) { g_array_append(*c.path, 1); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case makes the other character busy in exactly one way; rule 1 fires the first time
        // and then stays done, while rule 2 must stay undone in every case.
        c.busy(other);
        Check();
        EXPECT_EQ(Opened(), std::vector<int>{1});
        EXPECT_TRUE(chain.get_dialog_activations()[0].done);
        EXPECT_FALSE(chain.get_dialog_activations()[1].done);
        // Undo the busy state so the next case tests only its own.
        other.effect_level = 0.0f;
        other.npc_target_angle = other.npc_angle;
        other.npc_anim = 0;
        other.path->count = 0;
    }
    // A charmed character may keep moving, and a character on a disabled cell does not count.
    other.charming = 1;
    // The walk animation stays set, so rule 2 can fire here only because a charmed character is
    // not counted.
    other.npc_anim = 2;
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{1, 2}));
    // Both rules are now done, so a second pass opens nothing more.
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{1, 2})) << "a rule fires once";
}

TEST_F(EventsTest, AtRestRulesNeedTheirCharacterOnTheCellFacingItsTarget)
{
    // Rule 1 names a cell the player is not on, rule 2 names character 1 (absent from the board),
    // rule 3 matches the player on its cell, and rule 4 names a cell off the 6 x 12 board.
    game_field_chain& chain = RuleBoard({Rule(1, 2, 0, 3, 3), Rule(2, 2, 1, kPlayerX, kPlayerY),
                                         Rule(3, 2, 0, kPlayerX, kPlayerY), Rule(4, 2, 0, 40, 40)},
                                        2);
    Check();
    EXPECT_EQ(Opened(), std::vector<int>{3}) << "only the player's own cell; off the board matches nothing";
    // is_dialog_rule_cell holds for any cell a rule names, fired or not.
    EXPECT_FALSE(chain.is_dialog_rule_cell(0, 0));
    EXPECT_TRUE(chain.is_dialog_rule_cell(3, 3));
    EXPECT_TRUE(chain.is_dialog_rule_cell(kPlayerX, kPlayerY)) << "fired rules still count";
}

TEST_F(EventsTest, TimeRulesWaitForPlayTimeRestAndTheBoard)
{
    // Rule 1 (type 0) waits for 50 units of play time. Rules 2 and 3 (type 1) wait for the time
    // left to drop below 30 and below 1000000.
    game_field_chain& chain = RuleBoard({Rule(1, 0, 50), Rule(2, 1, 30), Rule(3, 1, 1000000)});
    chain.set_time_limit(100.0f);
    Check();
    // With a 100 limit, 100 left is already below 1000000, so rule 3 opens at once.
    EXPECT_EQ(Opened(), std::vector<int>{3}) << "a threshold beyond the whole limit fires at the first rest";

    // 49 units of play time: rule 1's 50 is not reached.
    mDriver->host.clock += 49.0f;
    Check();
    EXPECT_EQ(Opened(), std::vector<int>{3});
    mDriver->host.clock += 1.0f;
    // At 50 units rule 1 is due, but a falling brick means the board is not at rest.
    mDriver->Cell(0, 0).falling = 1;
    Check();
    EXPECT_EQ(Opened(), std::vector<int>{3}) << "play time reached, but a brick falls";
    mDriver->Cell(0, 0).falling = 0;
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{3, 1}));

    mDriver->host.clock += 20.0f; // 30 left: not below 30
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{3, 1}));
    // 71 units played leaves 29, below 30, so rule 2 opens.
    mDriver->host.clock += 1.0f;
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{3, 1, 2}));
}

TEST_F(EventsTest, LastObjectAndPathIndexRules)
{
    // Rule 1 (type 3) waits for last object 4. Type 4 rules match the player's cell and then
    // param_3/param_4 against the path: rule 2 wants 1 and 3, rule 3 takes -1 for both, and rule 4
    // takes -1 and 2.
    game_field_chain& chain =
        RuleBoard({Rule(1, 3, 0, 4), Rule(2, 4, 0, kPlayerX, kPlayerY, 1, 3), Rule(3, 4, 0, kPlayerX, kPlayerY, -1, -1),
                   Rule(4, 4, 0, kPlayerX, kPlayerY, -1, 2)});
    // Last object 3 and path index 0: only rule 3 (dialog 3) matches.
    Player().npc_last_spec = 3;
    Player().npc_path_index = 0;
    Check();
    EXPECT_EQ(Opened(), std::vector<int>{3}) << "both negative: any path";
    Player().npc_last_spec = 4;
    // Last object 4 and path index 3 satisfy rules 1 and 2 in the same pass.
    Player().npc_path_index = 3;
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{3, 1, 2})) << "in list order";
    Player().npc_path_index = 2;
    Check();
    EXPECT_EQ(Opened(), (std::vector<int>{3, 1, 2, 4}));
    // get_current_dialog is zero-based: the last opened dialog id 4 reads as 3.
    EXPECT_EQ(chain.get_current_dialog(), 3);
}

TEST_F(EventsTest, RulesFiringTogetherRunDialogItemAndHackInListOrder)
{
    // Hack 5 fades character 1 out with sound 168; an unknown inventory item plays 205.
    game_field_chain& chain =
        RuleBoard({Rule(2, 5, 0, kPlayerX, kPlayerY, 0, 0, 3, 5), Rule(1, 0, 0, 0, 0, 0, 0, 0, 0)}, 2);
    // Character 1 is what hack 5 fades out.
    PlaceCharacter(0, 0, 1);
    Check();
    // Within a rule the order is dialog, item, then hack; the second rule's dialog comes after.
    EXPECT_EQ(mDriver->host.Sounds(), (std::vector<int>{172, kInvalidItemSound, 168, 171}));
    EXPECT_EQ(mDriver->Cell(0, 0).part_dissolve, 1);
    EXPECT_EQ(chain.get_current_dialog(), 0) << "the later rule's dialog is the current one";
}

TEST_F(EventsTest, RuleNamingNoDialogIsStillDone)
{
    // Dialog 42 is beyond ids 1..9, yet the rule is marked done and hands over its item.
    game_field_chain& chain = RuleBoard({Rule(42, 0, 0, 0, 0, 0, 0, 3)});
    Check();
    EXPECT_TRUE(chain.get_dialog_activations()[0].done);
    EXPECT_EQ(mDriver->host.Sounds(), std::vector<int>{kInvalidItemSound}) << "its item is still handed over";
    // -1: no dialog is current.
    EXPECT_EQ(chain.get_current_dialog(), -1);
}

namespace
{

// A tutorial table of 32 plain events; the listed ones are automatic after delay and flagged by the level.
void AddTutorials(ChainFixture& fixture, const std::vector<int>& events, int delay)
{
    // Group 25 is the tutorial panel's gui group that TutorialsWaitWhileAPanelIsOnScreen fades.
    // Only the listed events get elements.
    std::string table = "<tutorial m_tutor_group=\"25\" event_qty=\"32\">";
    std::string flags = "<tutorial_flags";
    for (const int n : events)
    {
        // Every listed event gets the same panel rectangle, x 100, y 50, 200 by 80, which the slot
        // test checks against.
        table += "<t" + std::to_string(n) + " auto_activate=\"1\" auto_delay=\"" + std::to_string(delay) +
                 "\" x=\"100\" y=\"50\" w=\"200\" h=\"80\"/>";
        flags += " t" + std::to_string(n) + "=\"1\"";
    }
    // The HUD bonus slots start at 900, 100 and step 20 down per slot; the slot test derives its
    // numbers from these.
    fixture.common_root_children +=
        table + "</tutorial>" + "<hud hud_bonus_x=\"900\" hud_bonus_y=\"100\" hud_bonus_kern_y=\"20\"/>";
    // The level's tutorial_flags switch on the same events.
    fixture.level_root_children += flags + "/>";
}

// Bonus kinds by type code; hidden ones have no HUD slot.
void SetBonuses(game_field_chain& chain, const std::vector<std::pair<int, bool>>& kinds)
{
    // The table is created if absent and emptied, so each call replaces the bonus list.
    if (chain.bonuses == nullptr)
        chain.bonuses = new_table<bonus_cm>();
    chain.bonuses->count = 0;
    for (const auto& [type, hidden] : kinds)
    {
        bonus_cm bonus;
        bonus.type = type;
        // dont_gen marks a hidden bonus, which takes no HUD slot.
        bonus.dont_gen = hidden ? 1 : 0;
        g_array_append(*chain.bonuses, bonus);
    }
}

} // namespace

TEST_F(EventsTest, TutorialEventsWaitForDelayAndTheirBoardState)
{
    ChainFixture fixture;
    AddTutorials(fixture, {9, 10, 11}, 5);
    game_field_chain& chain = Board(fixture);
    // An automatic event counts as shown once its auto_activate flag is cleared.
    const auto shown = [&](int n) { return !chain.get_tutor_events()[n].auto_activate; };
    chain.path_alpha = 0.5f;
    // Exactly 5 units after the tutorial clock reset equals the delay of 5, which is not yet over.
    mDriver->host.clock += 5.0f;
    chain.update_tutorials();
    EXPECT_FALSE(shown(9)) << "a delay equal to the elapsed time is not over";
    // At 6 units the delay is over, but a path alpha of 0.49 is under the 0.5 event 9 needs.
    chain.path_alpha = 0.49f;
    mDriver->host.clock += 1.0f;
    chain.update_tutorials();
    EXPECT_FALSE(shown(9)) << "the path is still fading in";
    chain.path_alpha = 0.5f;
    chain.update_tutorials();
    EXPECT_TRUE(shown(9));
    EXPECT_FALSE(shown(10)) << "one event an update";

    // Event 10 waits for the player's first removal to be carried out, whatever the time.
    chain.path_alpha = 1.0f;
    mDriver->host.clock += 1000.0f;
    chain.update_tutorials();
    EXPECT_FALSE(shown(10));
    // Event 10 must not show while removal steps remain or a cell waits to be destroyed;
    // first_move_stage reads 1 meanwhile.
    chain.removal_steps = 2;
    mDriver->Cell(0, 0).destroy_pending = 1;
    chain.update_tutorials();
    EXPECT_FALSE(shown(10)) << "a removal is still pending";
    EXPECT_EQ(chain.first_move_stage, 1);
    chain.removal_steps = 0;
    mDriver->Cell(0, 0).destroy_pending = 0;
    chain.update_tutorials();
    EXPECT_TRUE(shown(10));

    // Event 11 waits for a quarter of the whirlwind gauge.
    chain.core_whirlwind_switch_charge = 100;
    chain.progress_charge = 24;
    chain.update_tutorials();
    EXPECT_FALSE(shown(11));
    chain.progress_charge = 25;
    chain.update_tutorials();
    EXPECT_TRUE(shown(11));
}

TEST_F(EventsTest, TutorialsWaitWhileAPanelIsOnScreen)
{
    ChainFixture fixture;
    AddTutorials(fixture, {9}, 0);
    game_field_chain& chain = Board(fixture);
    mDriver->host.clock += 1.0f;
    // A group-25 fade of 0.05 holds the event back, and 0.049 lets it show.
    mDriver->host.set_group_fade(25, 0.05f);
    chain.update_tutorials();
    EXPECT_TRUE(chain.get_tutor_events()[9].auto_activate);
    mDriver->host.set_group_fade(25, 0.049f);
    chain.update_tutorials();
    EXPECT_FALSE(chain.get_tutor_events()[9].auto_activate);
}

TEST_F(EventsTest, SlotEventsWaitForTheirBonusAndPointTheArrowAtItsSlot)
{
    ChainFixture fixture;
    AddTutorials(fixture, {19, 30}, 0);
    game_field_chain& chain = Board(fixture);
    // The arrow arithmetic below uses a column step of 96, so half a step is 48.
    ASSERT_FLOAT_EQ(chain.col_step, 96.0f);
    const auto& events = chain.get_tutor_events();
    // Neither type 10 nor type 7 is 15, so event 19 has no slot to point at; event 30 reads the
    // selected slot's charge, which is 0.
    SetBonuses(chain, {{10, false}, {7, false}});
    mDriver->host.clock += 1.0f;
    chain.update_tutorials();
    EXPECT_TRUE(events[19].auto_activate) << "no slot shows a type 15 bonus";
    EXPECT_TRUE(events[30].auto_activate) << "no charge in the selected slot reads 0";

    // A hidden type 15 bonus has no slot; the visible one after it is slot 2.
    SetBonuses(chain, {{10, false}, {15, true}, {7, false}, {15, false}});
    int x = -1;
    int y = -1;
    ASSERT_TRUE(chain.find_hud_slot_of_type(15, &x, &y));
    // Slots without pictures: the centre is the slot's corner, slot 2 two kerns down.
    EXPECT_EQ(x, 900);
    // Slot 2 sits at 100 + 2 * 20 = 140.
    EXPECT_EQ(y, 2 * 20 + 100);
    // A type with no slot reports false and sets both outputs to 0.
    EXPECT_FALSE(chain.find_hud_slot_of_type(8, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    chain.update_tutorials();
    ASSERT_FALSE(events[19].auto_activate);
    // The panel's y goes half a column step above the slot; the arrow reaches the slot from the panel's x.
    EXPECT_EQ(events[19].y, 140 - 48);
    EXPECT_EQ(events[19].x, 100) << "x is kept";
    // 900 - 100 - 48 = 752 reaches from the panel's x to the slot, and y 48 spans the half step
    // between the panel (140 - 48 = 92) and the slot.
    EXPECT_EQ(events[19].arrows[0].x, 900 - 100 - 48);
    EXPECT_EQ(events[19].arrows[0].y, 48);
    // The selected slot's charge is still 0, so event 30 keeps waiting.
    EXPECT_TRUE(events[30].auto_activate);
}

TEST_F(EventsTest, SelectedSlotQueriesWithoutABonus)
{
    game_field_chain& chain = Board();
    // The outputs start at 7, so the expectations show both were overwritten with 0; a null x
    // pointer is accepted.
    int x = 7;
    int y = 7;
    chain.get_selected_slot_centre(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    chain.get_selected_slot_centre(nullptr, &y);
    EXPECT_FLOAT_EQ(chain.get_selected_slot_charge(), 0.0f);
}

namespace
{

// The hacks' level: characters 1, 10, 14 and 16 besides the player, two overlays with second pictures, one
// environment particle item and one sound item, all waiting for the player's character.
class HackLevelTest : public EventsTest
{
protected:
    // Seventeen character kinds make ids up to 16 valid. Both overlays use the fixture's under
    // picture for both images.
    game_field_chain& HackLevel(bool with_16 = true, int particle_items = 1)
    {
        ChainFixture fixture;
        fixture.npc_kinds = 17;
        std::string overlays = "<enviro_overlay qty=\"2\">";
        for (int i = 0; i < 2; ++i)
            overlays += "<ov_" + std::to_string(i) +
                        " image_0=\"chain_under.png\" image_1=\"chain_under.png\" x=\"10\" y=\"10\" swap_range=\"5\"/>";
        overlays += "</enviro_overlay>";
        std::string particles = "<enviro_particles qty=\"" + std::to_string(particle_items) + "\">";
        for (int i = 0; i < particle_items; ++i)
            particles += "<par_" + std::to_string(i) + " filename=\"env.ps\" x=\"5\" y=\"6\" switch_range=\"3\"/>";
        particles += "</enviro_particles>";
        fixture.level_root_children = overlays + particles +
                                      "<enviro_sound qty=\"1\"><snd_0 ref_sound=\"140\" loop=\"1\" switch_range=\"5\" "
                                      "fadein=\"1\"/></enviro_sound>";
        // The prototype must be registered before the build so the particle item finds env.ps.
        mDriver->host.prototypes["env.ps"] = 3;
        game_field_chain& chain = Board(fixture);
        PlaceCharacter(0, 0, 1);
        PlaceCharacter(1, 0, 10);
        PlaceCharacter(2, 0, 14);
        // with_16 false leaves character 16 off the board, for the hack 6 test below.
        if (with_16)
            PlaceCharacter(3, 0, 16);
        return chain;
    }
};

} // namespace

TEST_F(HackLevelTest, CharacterHacksChangeTheirCharacters)
{
    game_field_chain& chain = HackLevel();
    // Only these two collections are known to the host, so any hack naming another launches
    // nothing.
    mDriver->host.collections = {"content/particle/genie_cast_0.col", "content/particle/heal.col"};
    brick_cm& ghost = mDriver->Cell(0, 0);
    brick_cm& knight = mDriver->Cell(1, 0);
    brick_cm& second = mDriver->Cell(2, 0);
    brick_cm& shadow = mDriver->Cell(3, 0);

    // The clock is set so charm_time shows the moment of charming.
    mDriver->host.clock = 2000.0f;
    chain.activate_hack(7);
    EXPECT_EQ(knight.charming, 1);
    EXPECT_FLOAT_EQ(knight.charm_time, 2000.0f);
    EXPECT_EQ(mDriver->host.Count("collection -1024,0"), 1);
    // Hack 8 charms character 14, but its collection is not among the host's, so the launch count
    // stays 1.
    chain.activate_hack(8);
    EXPECT_EQ(second.charming, 1);
    EXPECT_EQ(mDriver->host.Count("collection -1024,0"), 1) << "genie_cast_1.col is not loaded: skipped";
    // Hack 9 undoes the knight's charm and launches a collection at the knight's base position.
    chain.activate_hack(9);
    EXPECT_EQ(knight.charming, 0);
    const std::string at_knight = "collection " + std::to_string(static_cast<int>(knight.base_x)) + "," +
                                  std::to_string(static_cast<int>(knight.base_y));
    EXPECT_EQ(mDriver->host.Count(at_knight), 1);
    // Hack 11 charms characters 10 and 14 with full charm and a charm_time of 0.
    chain.activate_hack(11);
    EXPECT_TRUE(knight.charming == 1 && second.charming == 1);
    EXPECT_FLOAT_EQ(knight.charm, 1.0f);
    EXPECT_FLOAT_EQ(second.charm_time, 0.0f);

    // Hack 1 ends the charm, appends action stage 21, slows the walk to 0.65 and makes dialog
    // index 5 current.
    const int stages = knight.npc_action_stages->count;
    chain.activate_hack(1);
    EXPECT_EQ(knight.charming, 0);
    ASSERT_EQ(knight.npc_action_stages->count, stages + 1);
    EXPECT_EQ(knight.npc_action_stages->data[stages], 21);
    EXPECT_FLOAT_EQ(knight.walk_speed_factor, 0.65f);
    EXPECT_EQ(chain.get_current_dialog(), 5);

    // Hack 6 fades out character 16 and leaves character 1.
    chain.activate_hack(6);
    EXPECT_EQ(shadow.part_dissolve, 1);
    EXPECT_EQ(ghost.part_dissolve, 0);
    // Hack 13 fades character 1 and sets its alpha to 0.
    chain.activate_hack(13);
    EXPECT_EQ(ghost.part_dissolve, 1);
    EXPECT_FLOAT_EQ(ghost.alpha, 0.0f);

    // Hack 16 without the charmed ooze picture logs and still charms the knight fully, turned to 180.
    chain.activate_hack(16);
    EXPECT_EQ(chain.npc_kinds->data[10].image_charmed, nullptr);
    EXPECT_TRUE(Logged("Can't find image game_field_chain in HACK 16"));
    EXPECT_EQ(knight.charm_fades_shadow, 1);
    EXPECT_FLOAT_EQ(knight.npc_angle, 180.0f);
    EXPECT_FLOAT_EQ(knight.npc_target_angle, 180.0f);

    // The hacks so far played four sounds, in this order.
    EXPECT_EQ(mDriver->host.Sounds(), (std::vector<int>{165, 166, 167, 168}));
    mDriver->host.calls.clear();
    // Ids 0, -1, 18 and 1000 name no hack and cause no host call.
    for (const int nothing : {0, -1, 18, 1000})
        chain.activate_hack(nothing);
    EXPECT_TRUE(mDriver->host.calls.empty());
}

TEST_F(HackLevelTest, HackSixWithoutCharacterSixteenStillBringsBackCharacterOne)
{
    game_field_chain& chain = HackLevel(false);
    // Character 1 starts faded; hack 6 brings it back even with no character 16, and plays no
    // sound.
    mDriver->Cell(0, 0).part_dissolve = 1;
    chain.activate_hack(6);
    EXPECT_EQ(mDriver->Cell(0, 0).part_dissolve, 0);
    EXPECT_TRUE(mDriver->host.Sounds().empty());
}

TEST_F(HackLevelTest, EnvironmentStartsEarlyOnlyWithBothParticleItems)
{
    // Each pass builds a new field on the same driver; Board clears the recorded calls, but
    // launches must be cleared by hand.
    for (const int items : {1, 2})
    {
        SCOPED_TRACE(std::to_string(items) + " particle items");
        game_field_chain& chain = HackLevel(true, items);
        // Hack 2 arms overlay 1's swap only, starts the particle items only when there are two,
        // loops sound 140 once, and moves the newest instance from 105 to 106.
        chain.activate_hack(2);
        EXPECT_FALSE(chain.get_enviro_overlays()[0].swap_armed);
        EXPECT_TRUE(chain.get_enviro_overlays()[1].swap_armed) << "only item 0";
        EXPECT_EQ(static_cast<int>(mDriver->host.launches.size()), items == 2 ? 2 : 0);
        EXPECT_EQ(mDriver->host.Count("play 140 loop"), 1);
        EXPECT_EQ(mDriver->host.Count("detach 105 from " + std::to_string(mDriver->host.instances)), 1);
        EXPECT_EQ(mDriver->host.Count("attach 106 to " + std::to_string(mDriver->host.instances)), 1);
        // A second hack 2 starts nothing again.
        chain.activate_hack(2);
        EXPECT_EQ(mDriver->host.Count("play 140 loop"), 1) << "started once";
        mDriver->host.launches.clear();
    }
}

TEST_F(HackLevelTest, SolvedStateAppliesTheHacksOfDialogsAndUnfiredRules)
{
    ChainFixture fixture;
    fixture.npc_kinds = 17;
    // Both rules wait for zero play time and are unfired. Rule 1 carries hack 13 and rule 2 hack
    // 17.
    fixture.level_children = LevelDialogs({Rule(1, 0, 0, 0, 0, 0, 0, 0, 13), Rule(2, 0, 0, 0, 0, 0, 0, 0, 17)});
    game_field_chain& chain = Board(fixture);
    PlaceCharacter(0, 0, 1);
    // Hack 13 fades character 1; the difficulty screen is not requested.
    chain.apply_solved_hacks();
    EXPECT_FLOAT_EQ(mDriver->Cell(0, 0).alpha, 0.0f) << "hack 13 of the unfired rule";
    EXPECT_EQ(mDriver->host.Count("difficulty"), 0);
}

TEST_F(EventsTest, JumpKeyMovesThePlayerToTheFarthestBrickAhead)
{
    game_field_chain& chain = Board();
    // Replaces the player's paths with one path of x, y pairs, starts it at index 0 and shows it
    // as the path overlay.
    const auto set_path = [&](const std::vector<int>& pairs)
    {
        brick_cm& p = Player();
        for (int i = 0; i < p.npc_paths->count; ++i)
            free_int_list(p.npc_paths->data[i]);
        p.npc_paths->count = 0;
        int_list* path = new_int_list();
        for (const int v : pairs)
            g_array_append(*path, v);
        g_array_append(*p.npc_paths, path);
        p.npc_path_index = 0;
        chain.set_path_overlay(path);
    };
    // Up the column: (2, 10) (2, 8) (2, 6) (2, 4) (2, 2).
    set_path({2, 10, 2, 8, 2, 6, 2, 4, 2, 2});
    // The path ends on an object, which is no brick; (2, 6) is a brick of another kind.
    mDriver->Cell(2, 2).kind = 0; // an object at the end is no brick
    mDriver->Cell(2, 2).spec_item = 0;
    mDriver->Cell(2, 6).kind = 3;
    // The '#' key jumps the character to the farthest brick ahead on its path, (2, 4). That cell
    // becomes a character cell, and the old cell gets a kind-2 brick.
    chain.key_down('#');
    EXPECT_EQ(mDriver->Cell(2, 4).kind, 1) << "the farthest brick";
    EXPECT_EQ(mDriver->Cell(2, 4).npc, 0);
    EXPECT_EQ(mDriver->Cell(2, 10).kind, 2) << "the brick took the character's old cell";
    EXPECT_EQ(mDriver->Cell(2, 6).kind, 3) << "cells passed over stay";

    // A disabled cell on the way stops the jump before it; right before it: nothing moves.
    set_path({2, 4, 2, 2, 2, 0});
    // From (2, 4) the next cell (2, 2) is disabled, so the jump stops before anything moves.
    mDriver->Cell(2, 2).kind = 2;
    mDriver->Cell(2, 2).disabled = 1;
    chain.key_down('#');
    EXPECT_EQ(mDriver->Cell(2, 4).kind, 1);
    // On the last pair of its path: nothing moves either.
    set_path({2, 6, 2, 4});
    chain.key_down('#');
    EXPECT_EQ(mDriver->Cell(2, 4).kind, 1);
    // Not on the shown path: nothing.
    set_path({3, 3, 2, 2});
    mDriver->Cell(2, 2).disabled = 0;
    chain.key_down('#');
    EXPECT_EQ(mDriver->Cell(2, 4).kind, 1);
    // Any other key leaves the board as it was.
    chain.key_down('x');
    EXPECT_EQ(mDriver->Cell(2, 4).kind, 1);
}
