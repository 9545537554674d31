// The chain field's construction from a level and the common file, its keys and their clamps, its small
// answers to the game screen and its destructor. Levels, common files and pictures are written by the tests.

#include "effects/random_manager.hpp"
#include "effects/random_program.hpp"
#include "framework/display/dd_image.hpp"
#include "game/chain/game_field_chain.hpp"
#include "game/shell/kx_string.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace
{

// These are the lines the destructor logs as it starts and ends, with their CR LF endings.
constexpr const char* kStart = "game_field_chain::~game_field_chain() start\r\n";
constexpr const char* kEnd = "game_field_chain::~game_field_chain() end\r\n";

// The recording host plus what only the chain field asks: the players' bonus charges and prototype copies.
class ChainHost : public RecordingFieldHost
{
public:
    // Lets a test turn rich graphics off. It is on by default.
    bool rich_graphics() override { return rich; }
    // Without a player this reports no charge. With one, a bonus outside the charges list reads as
    // 0.
    bool current_player_bonus_charge(int bonus, float& charge) override
    {
        if (!has_player)
            return false;
        charge =
            bonus >= 0 && bonus < static_cast<int>(charges.size()) ? charges[static_cast<std::size_t>(bonus)] : 0.0f;
        return true;
    }
    // Each clone records its texture name and returns the recording host's Slot for 201, 202 and
    // so on, in cloning order. A null prototype is not counted.
    ParticleQ::ParticleSystem* clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                        const std::string& texture) override
    {
        if (prototype == nullptr)
            return nullptr;
        clone_textures.push_back(texture);
        return Slot(200 + static_cast<int>(clone_textures.size()));
    }
    // Counts destroyed systems so a test can match them against the clones.
    void destroy_particle(ParticleQ::ParticleSystem* system) override
    {
        if (system != nullptr)
            ++destroyed;
    }

    bool rich = true;
    bool has_player = false;
    std::vector<float> charges;
    std::vector<std::string> clone_textures;
    int destroyed = 0;
};

// Six kinds: 0 the object cell, 1 the character cell, 2..5 bricks weighed by the level as red, green, blue
// and gold.
std::string SixKinds()
{
    // brick_score is given as 7.9 to see it truncated. Every kind shares the under picture.
    std::string kinds = "<bricks qty=\"6\" brick_score=\"7.9\" fall_speed=\"4\" under_image=\"pics/under.png\">";
    // Kinds 0 and 1 get an empty weight name, so only 2 to 5 are weighed by the level.
    const char* names[] = {"", "", "red", "green", "blue", "gold"};
    for (int i = 0; i < 6; ++i)
        kinds += "<brick_" + std::to_string(i) + " image=\"pics/brick_" + std::to_string(i) +
                 ".png\" orientation_mode=\"3\" weight_pname=\"" + names[i] + "\"/>";
    return kinds + "</bricks>";
}

class ChainModelTest : public FieldTest
{
protected:
    void SetUp() override
    {
        FieldTest::SetUp();
        RandomQ::InitRandomDriver();
        // Each brick picture gets a slightly different colour.
        for (int i = 0; i < 6; ++i)
            WritePng("pics/brick_" + std::to_string(i) + ".png", 4, 4, 0xFF203040u + static_cast<std::uint32_t>(i));
        WritePng("pics/under.png", 8, 6, 0x00000000u);
        for (const char* name :
             {"pics/link.png",        "pics/stone.png",  "pics/chained.png", "pics/hint.png",   "pics/path_level.png",
              "pics/path_common.png", "pics/soul.png",   "pics/npc.png",     "pics/idle_0.png", "pics/idle_1.png",
              "pics/idle_2.png",      "pics/anim_a.png", "pics/anim_b.png",  "pics/exit.png",   "maps/bricks.png",
              "maps/stones.png",      "maps/chains.png", "maps/objects.png", "maps/preset.png", "pics/bg.png"})
            WritePng(name, 3, 4, 0x80FFFFFFu);
        // Half the under picture is opaque: the hit mask follows the alpha byte.
        auto under = ImageLib::Image::Create(8, 6);
        // The under picture is written again over the earlier one. Its first 24 pixels, the top
        // three rows of eight, are opaque, and the rest have alpha 0.
        for (int i = 0; i < 8 * 6; ++i)
            under->GetBits()[i] = i < 24 ? 0xFF000000u : 0x00FFFFFFu;
        ASSERT_TRUE(ImageLib::WritePNG("pics/under.png", *under));
        std::vector<std::pair<std::string, int>> pictures;
        for (int i = 0; i < 6; ++i)
            pictures.push_back({"pics/brick_" + std::to_string(i) + ".png", 1});
        for (const char* name :
             {"pics/under.png",      "pics/link.png",        "pics/stone.png",  "pics/chained.png", "pics/hint.png",
              "pics/path_level.png", "pics/path_common.png", "pics/soul.png",   "pics/npc.png",     "pics/idle_0.png",
              "pics/idle_1.png",     "pics/idle_2.png",      "pics/anim_a.png", "pics/anim_b.png",  "pics/exit.png",
              "maps/bricks.png",     "maps/stones.png",      "maps/chains.png", "maps/objects.png", "maps/preset.png",
              "pics/bg.png"})
            pictures.push_back({name, 1});
        // Registers every picture written above, including the under picture.
        RegisterPictures(pictures);
        mChainHost.res = mResources.get();
        // The byte count taken here is the baseline that tests compare with after the field is
        // destroyed.
        mLiveBytes = counted_live_bytes();
    }
    void TearDown() override
    {
        // The field goes before the random driver, because its destructor frees its generator
        // through that driver.
        mChain.reset();
        RandomQ::DestroyRandomDriver();
        FieldTest::TearDown();
    }

    game_field_chain& BuildChain(bool skip_establishing = false)
    {
        // The old field is destroyed first, so its pictures, bytes and generator are given back
        // before the new one is built.
        mChain.reset();
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        // No game screen is passed, and the recording host answers the field's questions.
        mChain = std::make_unique<game_field_chain>(nullptr, &mLevel, &mCommon, skip_establishing, &mChainHost);
        return *mChain;
    }

    // A level of width x height with the fixture's maps, weights and one character of kind 0 with two paths.
    static void WriteFixtureLevel(int width, int height, const std::string& extra = "")
    {
        // The level puts the board 100 left of and 50 above the default centre. It weighs red 5,
        // green 0 and blue 7 and gives gold none. It places one character of kind 0 with two
        // action stages and two paths.
        WriteLevel("bground_img=\"pics/bg.png\"",
                   "<chain_match width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                       "\" center_sx=\"-100\" center_sy=\"-50\" fall_dir=\"3\" brick_map=\"maps/bricks.png\""
                       " stone_map=\"maps/stones.png\" chained_map=\"maps/chains.png\""
                       " spec_item_map=\"maps/objects.png\" preset_map=\"maps/preset.png\">"
                       "<brick_weight red=\"5\" green=\"0\" blue=\"7\"/>"
                       "<npc qty=\"1\"><npc_0 id=\"0\" x=\"1\" y=\"2\" action_mode=\"1\">"
                       "<action_stage qty=\"2\" i0=\"4\" i1=\"0\"/>"
                       "<path qty=\"2\"><path_0 qty=\"2\" x0=\"1\" y0=\"2\" x1=\"1\" y1=\"0\"/>"
                       "<path_1 qty=\"1\" x0=\"2\" y0=\"1\"/></path></npc_0></npc>" +
                       extra + "</chain_match>");
    }
    static void WriteFixtureCommon(const std::string& attributes = "", const std::string& extra = "")
    {
        // The attributes are placed inside the chain_match tag, and the extra children come after
        // the six kinds.
        WriteCommon("", "<chain_match kern_w=\"64\" kern_h=\"56\" link_image=\"pics/link.png\" " + attributes + ">" +
                            SixKinds() + extra + "</chain_match>");
    }

    [[nodiscard]] static int Parameter(int index)
    {
        // Reads a parameter of generator 100, which the checks below show as the brick program's
        // id.
        return RandomQ::GetRandomManager()->GetGenerator(100)->GetParameter(index).value;
    }

    ChainHost mChainHost;
    std::unique_ptr<game_field_chain> mChain;
    std::int32_t mLiveBytes = 0;
};

} // namespace

TEST_F(ChainModelTest, FixtureLevelBuildsTheBoard)
{
    WriteFixtureLevel(3, 4);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    ASSERT_TRUE(field.is_constructed());
    EXPECT_EQ(field.get_field_kind(), 3);
    ASSERT_NE(field.cells, nullptr);
    ASSERT_EQ(field.cells->count, 12);
    // With kern 64 by 56 the steps come out as 96 across and 28 down.
    EXPECT_FLOAT_EQ(field.col_step, 96.0f);
    EXPECT_FLOAT_EQ(field.row_step, 28.0f);
    // The score of 7.9 becomes 7 when read.
    EXPECT_EQ(field.brick_score, 7) << "7.9 points are truncated";
    EXPECT_EQ(field.fall_dir, 3);

    // Cell (x, y) is element x + width * y; odd half rows sit half a column to the right of even ones.
    kx::g_array<brick_cm>& cells = *field.cells;
    std::set<const void*> lists;
    // 512 - 100 + 48 - 24 = 436 across and 384 - 50 + 14 = 348 down. 48 is half a column step and
    // 14 is half a row step.
    EXPECT_FLOAT_EQ(cells[0].base_x, 512.0f - 100.0f + 48.0f - 24.0f);
    EXPECT_FLOAT_EQ(cells[0].base_y, 384.0f - 50.0f + 14.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
        {
            SCOPED_TRACE("cell " + std::to_string(x) + "," + std::to_string(y));
            const brick_cm& cell = cells[x + 3 * y];
            // Odd half rows are shifted 48, half a column. Cell (1, 1), for example, lies 96 + 48
            // right of cell 0 and 28 below it.
            EXPECT_FLOAT_EQ(cell.base_x, cells[0].base_x + static_cast<float>(x) * 96.0f + (y % 2 == 1 ? 48.0f : 0.0f));
            EXPECT_FLOAT_EQ(cell.base_y, cells[0].base_y + static_cast<float>(y) * 28.0f);
            EXPECT_EQ(cell.kind, 1);
            EXPECT_EQ(cell.link_dir, 6);
            // Each cell starts at a random phase between 0 and pi, with an idle timer between 200
            // and 400.
            EXPECT_GE(cell.phase, 0.0f);
            EXPECT_LE(cell.phase, 3.1416f);
            EXPECT_GE(cell.idle_timer, 200.0f);
            EXPECT_LE(cell.idle_timer, 400.0f);
            lists.insert(cell.path);
            lists.insert(cell.npc_action_stages);
            lists.insert(cell.npc_paths);
        }
    lists.erase(nullptr);
    // Twelve cells with three lists each give 36 distinct lists once null is removed from the set.
    EXPECT_EQ(lists.size(), 36u) << "every cell has three lists of its own";
    // The diagonal neighbour lies half a column across and one row step down: sqrt(48² + 28²) ≈
    // 55.57.
    EXPECT_NEAR(field.neighbour_distance, std::sqrt(48.0f * 48.0f + 28.0f * 28.0f), 0.001f);
    ASSERT_NE(field.solved_cells, nullptr);
    EXPECT_EQ(field.solved_cells->count, 12);
    // The solved board copies the size with zeroed cells, but each cell still has its own path
    // list.
    EXPECT_EQ((*field.solved_cells)[5].kind, 0) << "the solved board is zeroed";
    EXPECT_NE((*field.solved_cells)[5].path, nullptr);

    // The brick program: seed, default weight 10, kinds 2..5, and each kind's level weight by index.
    EXPECT_EQ(field.brick_random_id, 100);
    // Parameter 1 is the default weight 10, and parameters 2 and 3 are the kind range 2 to 5.
    // Parameters 4 to 7 are the weights of kinds 2 to 5, read by weight name from the level.
    EXPECT_EQ(Parameter(1), 10);
    EXPECT_EQ(Parameter(2), 2);
    EXPECT_EQ(Parameter(3), 5);
    EXPECT_EQ(Parameter(4), 5) << "red";
    EXPECT_EQ(Parameter(5), 0) << "green";
    EXPECT_EQ(Parameter(6), 7) << "blue";
    EXPECT_EQ(Parameter(7), 0) << "gold: no weight in the level, so never drawn";

    // Every kind's picture, the maps, the hit mask (the under picture's opaque top half).
    ASSERT_EQ(field.brick_kinds->count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_NE((*field.brick_kinds)[i].image, nullptr) << i;
    EXPECT_STREQ((*field.brick_kinds)[4].weight_pname->c_str(), "blue");
    EXPECT_EQ((*field.brick_kinds)[3].orientation_mode, 3);
    for (res_handle map : {field.brick_map, field.stone_map, field.chained_map, field.spec_item_map, field.preset_map})
        EXPECT_NE(map, nullptr);
    EXPECT_EQ(field.under_mask_w, 8);
    EXPECT_EQ(field.under_mask_h, 6);
    ASSERT_EQ(field.under_mask->count, 48);
    // Mask entries 0 to 23, the top three rows, are 1, and entry 24 starts the transparent half.
    EXPECT_EQ((*field.under_mask)[0], 1);
    EXPECT_EQ((*field.under_mask)[23], 1);
    EXPECT_EQ((*field.under_mask)[24], 0);

    // The level's character with copies of its stages and paths.
    ASSERT_EQ(field.npcs->count, 1);
    const npc_cm& npc = (*field.npcs)[0];
    EXPECT_EQ(npc.x, 1);
    EXPECT_EQ(npc.y, 2);
    EXPECT_EQ(npc.action_mode, 1);
    ASSERT_EQ(npc.action_stages->count, 2);
    EXPECT_EQ((*npc.action_stages)[0], 4);
    ASSERT_EQ(npc.paths->count, 2);
    // The first path holds its two points as x/y pairs, (1, 2) then (1, 0), so it has four
    // entries.
    const int_list& first_path = *(*npc.paths)[0];
    ASSERT_EQ(first_path.count, 4);
    EXPECT_EQ(first_path.data[0], 1);
    EXPECT_EQ(first_path.data[1], 2);
    EXPECT_EQ(first_path.data[2], 1);
    EXPECT_EQ(first_path.data[3], 0);
    EXPECT_EQ((*npc.paths)[1]->count, 2);
}

TEST_F(ChainModelTest, BrickProgramEdges)
{
    // No kinds: the program's top is set to -1, which it stores as its minimum 0, and no weight is set.
    WriteFixtureLevel(2, 2);
    // The common file has no bricks element at all.
    WriteCommon("", "<chain_match kern_w=\"64\" kern_h=\"56\"/>");
    game_field_chain& empty = BuildChain();
    ASSERT_TRUE(empty.is_constructed());
    EXPECT_EQ(empty.brick_kinds->count, 0);
    // With no kinds the top parameter would be -1, and it is stored as 0.
    EXPECT_EQ(Parameter(3), 0);
    // Only the four fixed parameters exist, since there are no kinds to add weights for.
    EXPECT_EQ(RandomQ::GetRandomManager()->GetGenerator(100)->GetParameterCount(), 4);
    mChain.reset();
    EXPECT_EQ(RandomQ::GetRandomManager()->GetGenerator(100), nullptr) << "the destructor frees its id";

    // Weights all 0: every new brick, raised to 2 and lowered to kinds - 1, is kind 2.
    WriteLevel("", "<chain_match width=\"2\" height=\"2\"><brick_weight red=\"0\"/></chain_match>");
    WriteFixtureCommon();
    game_field_chain& unweighted = BuildChain();
    ASSERT_TRUE(unweighted.is_constructed());
    for (int i = 0; i < 50; ++i)
    {
        const int raw = RandomQ::RandomNext(unweighted.brick_random_id);
        // Whatever a draw returns, clamping it into 2 to 5 gives 2 every time.
        EXPECT_EQ(std::clamp(raw, 2, unweighted.brick_kinds->count - 1), 2) << "draw " << i << " gave " << raw;
    }
}

TEST_F(ChainModelTest, BoardsThatDoNotFitThePathSearchAreRefused)
{
    WriteFixtureCommon();
    const struct
    {
        int width;
        int height;
        bool accepted;
    } cases[] = {{64, 32, true}, {64, 33, false}, {2049, 1, false}, {-1, 4, false}, {4, -2, false}, {0, 0, true}};
    for (const auto& c : cases)
    {
        const std::string size = std::to_string(c.width) + " x " + std::to_string(c.height);
        SCOPED_TRACE(size);
        WriteLevel("", "<chain_match width=\"" + std::to_string(c.width) + "\" height=\"" + std::to_string(c.height) +
                           "\"/>");
        const std::string line = "Chain board of " + size + " cells refused";
        // The count is taken before building, so the check adds exactly one refusal line per
        // refused size.
        const int before = CountLogged(line);
        game_field_chain& field = BuildChain();
        EXPECT_EQ(field.is_constructed(), c.accepted);
        EXPECT_EQ(CountLogged(line), before + (c.accepted ? 0 : 1));
        // The player is told the same, in words of his own.
        EXPECT_EQ(field.get_refusal(), c.accepted ? ""
                                                  : "its board size, " + size +
                                                        " cells, is outside what a board can hold (0 to 2048 cells)");
        if (!c.accepted)
        {
            EXPECT_EQ(field.cells, nullptr) << "nothing is built for a refused board";
            EXPECT_EQ(field.brick_kinds, nullptr);
        }
        else
            EXPECT_EQ(field.cells->count, std::max(0, c.width * c.height));
        mChain.reset();
        // A refused or accepted field must give back every picture reference and every counted
        // byte when it is destroyed.
        EXPECT_EQ(LoadedPictures(), 0) << "every reference is given back";
        EXPECT_EQ(counted_live_bytes(), mLiveBytes);
    }
}

// A list read entry by entry grows its block by doubling, whatever block it started from (an exact one, as
// the path search makes): thousands of entries take a dozen reallocations, not thousands of ever larger
// copies, and every entry stays where it was put.
TEST(ChainRecords, AppendingDoublesTheBlockAndKeepsTheEntries)
{
    const std::int32_t live = counted_live_bytes();
    int_list* list = new_int_list();
    // The block starts at exactly three entries, not at a size the list chose itself.
    list->data = static_cast<int*>(counted_malloc(3 * static_cast<int>(sizeof(int))));
    for (int i = 0; i < 3; ++i)
        list->data[i] = i;
    list->count = 3;
    std::set<int> rooms;
    for (int i = 3; i < 4096; ++i)
    {
        g_array_append(*list, i);
        // Records each block size seen. If every growth doubles, 3 entries reach 4096 by way of 6,
        // 12, ... 6144, about a dozen sizes.
        rooms.insert(counted_size(list->data));
    }
    EXPECT_LE(rooms.size(), 13u);
    ASSERT_EQ(list->count, 4096);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ(list->data[i], i);
    free_int_list(list);
    EXPECT_EQ(counted_live_bytes(), live);
}

TEST_F(ChainModelTest, EmptyBoardReadsThroughTheIndexTest)
{
    WriteLevel("", "<chain_match width=\"0\" height=\"0\"/>");
    WriteFixtureCommon();
    // The log's wording, misspelling included, is matched exactly.
    const int before = CountLogged("Request [] ivalid index 0 when size 0 in g_array<brick_cm>");
    game_field_chain& field = BuildChain();
    ASSERT_TRUE(field.is_constructed());
    // An empty board has no neighbour to measure, so the distance stays 0.
    EXPECT_EQ(field.neighbour_distance, 0.0f);
    EXPECT_GE(CountLogged("Request [] ivalid index 0 when size 0 in g_array<brick_cm>"), before + 1);
}

TEST_F(ChainModelTest, BadCellIndexGivesTheSpareWithValidEmptyLists)
{
    WriteFixtureLevel(3, 2);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    kx::g_array<brick_cm>& cells = *field.cells;
    // Index -1 is out of range and returns the array's spare cell.
    brick_cm& spare = cells[-1];
    EXPECT_EQ(&spare, &cells.dummy);
    ASSERT_NE(spare.path, nullptr);
    ASSERT_NE(spare.npc_action_stages, nullptr);
    ASSERT_NE(spare.npc_paths, nullptr);
    // A caller that writes into the spare leaves nothing for the next bad index.
    int_list* path = spare.path;
    g_array_append(*spare.path, 7);
    g_array_append(*spare.npc_paths, new_int_list());
    spare.kind = 4;
    spare.stone = 1;
    // Index 6 is also out of range for six cells. It returns the same spare, reset to kind 1 and
    // no stone, with its lists emptied in place.
    const brick_cm& again = cells[6];
    EXPECT_EQ(again.kind, 1);
    EXPECT_EQ(again.stone, 0);
    EXPECT_EQ(again.path, path) << "the list stays where it is";
    EXPECT_EQ(again.path->count, 0);
    EXPECT_EQ(again.npc_paths->count, 0);
    // Only the index-6 request matches this line, and it is logged once.
    EXPECT_EQ(CountLogged("Request [] ivalid index 6 when size 6 in g_array<brick_cm>"), 1);
    mChain.reset();
    EXPECT_EQ(counted_live_bytes(), mLiveBytes) << "the spare's lists go with the board";
}

TEST_F(ChainModelTest, KeysOfEffectsAndTheirClamps)
{
    const struct
    {
        const char* name;
        const char* common;
        const char* level;
        void (*check)(const game_field_chain&);
    } cases[] = {
        {"long_chain_r above 255", "long_chain_r=\"300\" long_chain_g=\"-1\" long_chain_b=\"255\"", "",
         [](const game_field_chain& f)
         {
             EXPECT_EQ(f.long_chain_r, 0);
             EXPECT_EQ(f.long_chain_g, 0);
             EXPECT_EQ(f.long_chain_b, 255);
         }},
        {"greed distance missing", "", "",
         [](const game_field_chain& f) { EXPECT_FLOAT_EQ(f.greed_brick_dissappear_distance, 1.0f); }},
        {"greed distance 0.2", "", "",
         [](const game_field_chain& f) { EXPECT_FLOAT_EQ(f.greed_brick_dissappear_distance, 1.0f); }},
        {"hint intervals", "autohint_show_after_time=\"8\" autohint_show_time=\"0.05\"", "",
         [](const game_field_chain& f)
         {
             // Seconds are read times ten, so 8 gives 80. 0.05 would give 0.5, and it comes out as
             // 1.
             EXPECT_FLOAT_EQ(f.autohint_show_after_timer.GetInterval(), 80.0f);
             EXPECT_FLOAT_EQ(f.autohint_show_timer.GetInterval(), 1.0f);
         }},
        {"hint intervals missing", "", "",
         [](const game_field_chain& f)
         {
             EXPECT_FLOAT_EQ(f.autohint_show_after_timer.GetInterval(), 1.0f);
             EXPECT_FLOAT_EQ(f.autohint_show_timer.GetInterval(), 1.0f);
         }},
        {"whirlwind threshold", "core_whirlwind_switch_charge_mltplr=\"1.5\"", "core_whirlwind_switch_charge=\"33\"",
         [](const game_field_chain& f) { EXPECT_EQ(f.core_whirlwind_switch_charge, 49); }},
        {"grid alpha missing", "grid_on=\"1\" grid_r=\"200\"", "",
         [](const game_field_chain& f)
         {
             EXPECT_TRUE(f.grid_on);
             EXPECT_EQ(f.grid_r, 200);
             // The constructor's default alpha is 255, as the last test shows, but a grid read
             // without an alpha gets 0.
             EXPECT_EQ(f.grid_a, 0) << "the key's 0, not the member's default";
         }},
        {"speeds missing", "", "",
         [](const game_field_chain& f)
         {
             // The constructor starts this flag true, but a file without the key reads it as
             // false.
             EXPECT_FALSE(f.chained_bricks_can_walk);
             EXPECT_FLOAT_EQ(f.brick_walk_speed, 0.0f);
             EXPECT_FLOAT_EQ(f.npc_walk_speed, 0.0f);
             EXPECT_EQ(f.long_chain_sound_loop_id_ref, 0);
             EXPECT_EQ(f.player_npc_id, 0);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteLevel("", std::string("<chain_match width=\"2\" height=\"2\" ") + c.level + "/>");
        // Only the case named for it adds the greed element to the common file.
        const std::string greed = std::string(c.name) == "greed distance 0.2"
                                      ? "<greed greed_brick_dissappear_distance=\"0.2\" greed_speed=\"2\"/>"
                                      : "";
        WriteFixtureCommon(c.common, greed);
        game_field_chain& field = BuildChain();
        ASSERT_TRUE(field.is_constructed());
        c.check(field);
        mChain.reset();
    }
}

TEST_F(ChainModelTest, PathPictureComesFromTheLevelThenTheCommonFile)
{
    const std::string message = "Can't find predef_path_image in game_field_chain: ";
    const struct
    {
        const char* level;
        const char* common;
        const char* expected; // null: none found
    } cases[] = {
        {"pics/path_level.png", "pics/path_common.png", "pics/path_level.png"},
        {"pics/missing.png", "pics/path_common.png", "pics/path_common.png"},
        {"", "pics/path_common.png", "pics/path_common.png"},
        {"pics/missing.png", "pics/gone.png", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.level) + " / " + c.common);
        WriteLevel("", std::string("<chain_match width=\"1\" height=\"1\" predef_path_image=\"") + c.level + "\"/>");
        WriteFixtureCommon(std::string("predef_path_image=\"") + c.common + "\"");
        const int before = CountLogged(message);
        game_field_chain& field = BuildChain();
        if (c.expected == nullptr)
        {
            EXPECT_EQ(field.predef_path_image, nullptr);
            // When neither picture loads, the log line names the common file's picture.
            EXPECT_EQ(CountLogged(message + c.common), 1) << "the common name is reported";
        }
        else
        {
            ASSERT_NE(field.predef_path_image, nullptr);
            EXPECT_EQ(field.predef_path_image->value.name, c.expected);
            EXPECT_EQ(CountLogged(message), before);
        }
        mChain.reset();
    }
}

TEST_F(ChainModelTest, CharacterKindsReadIdleListsAndTheFirstLevelCharactersAnimations)
{
    // Kind 0 has two idles (a third is named but not counted); kind 1 has no level character.
    WriteLevel("",
               "<chain_match width=\"4\" height=\"4\"><npc qty=\"3\">"
               "<npc_0 id=\"0\" x=\"0\" y=\"0\"><spec_anim qty=\"2\"><sa_0 image=\"pics/anim_a.png\" angle=\"30\""
               " act_type=\"2\" act_param_4=\"9\" keep_last_frame=\"1\"/><sa_1 image=\"pics/nope.png\"/></spec_anim>"
               "</npc_0>"
               "<npc_1 id=\"2\" x=\"1\" y=\"0\"/>"
               "<npc_2 id=\"0\" x=\"2\" y=\"0\"><spec_anim qty=\"1\"><sa_0 image=\"pics/anim_b.png\"/></spec_anim>"
               "</npc_2></npc></chain_match>");
    WriteFixtureCommon("", "<npc_objects qty=\"2\" npc_walk_speed=\"0.05\"><npc_0 image=\"pics/npc.png\" "
                           "image_idle_qty=\"2\" image_idle_0=\"pics/idle_0.png\" image_idle_1=\"pics/nothing.png\" "
                           "image_idle_2=\"pics/idle_2.png\" sound_idle_0=\"31\" sound_idle_1=\"32\" "
                           "sound_idle_2=\"33\" valid_spec_id_qty=\"1\" valid_spec_id_0=\"4\" "
                           "dont_anim_rotation=\"0.5\"/><npc_1 image=\"pics/npc.png\"/></npc_objects>");
    game_field_chain& field = BuildChain();
    ASSERT_TRUE(field.is_constructed());
    ASSERT_EQ(field.npc_kinds->count, 2);
    const npc_info_cm& kind = (*field.npc_kinds)[0];
    // image_idle_qty is 2, so the third idle named in the file is ignored.
    ASSERT_EQ(kind.idle_images.count, 2);
    EXPECT_NE(kind.idle_images.data[0], nullptr);
    EXPECT_EQ(kind.idle_images.data[1], nullptr) << "a missing idle picture keeps its place";
    EXPECT_EQ(CountLogged("Can't find npc object image_idle_1 in game_field_chain: pics/nothing.png\r\n"), 1);
    ASSERT_EQ(kind.idle_sounds->count, 2);
    // The sounds follow the same count of two, so index 1 holds 32.
    EXPECT_EQ((*kind.idle_sounds)[1], 32);
    EXPECT_EQ(kind.valid_spec_ids->count, 1);
    EXPECT_TRUE(kind.dont_anim_rotation);
    EXPECT_EQ(kind.spec_anim_index, -1);

    // Both animation entries are kept, including the one whose picture is missing.
    ASSERT_EQ(kind.spec_anims->count, 2) << "from the first level character of the kind only";
    const npc_spec_animation_cm& animation = (*kind.spec_anims)[0];
    ASSERT_NE(animation.image, nullptr);
    EXPECT_EQ(animation.image->value.name, "pics/anim_a.png");
    EXPECT_FLOAT_EQ(animation.angle, 30.0f);
    EXPECT_EQ(animation.act_type, 2);
    EXPECT_EQ(animation.act_param_4, 9);
    EXPECT_TRUE(animation.keep_last_frame);
    EXPECT_EQ(CountLogged("Can't find for npc 0 spec anim image 1 in game_field_chain: pics/nope.png\r\n"), 1);
    EXPECT_EQ((*field.npc_kinds)[1].spec_anims->count, 0);
    EXPECT_EQ((*field.npc_kinds)[1].idle_images.count, 0);
    EXPECT_EQ(field.npcs->count, 3);
}

// Counts of two billion in the level and the common file: the field reads the capped number of each at once
// (a damaged count once kept it busy for minutes, then exhausted memory).
TEST_F(ChainModelTest, HugeCountsOfTheFilesAreCappedWithALogLine)
{
    // The most entries read from any one count in the files.
    constexpr int most = 4096;
    const std::string npc_0 = "<npc_0 id=\"0\" x=\"1\" y=\"2\"><action_stage qty=\"2000000000\" i0=\"1\"/>"
                              "<spec_anim qty=\"2000000000\"/><path qty=\"2000000000\"><path_0 qty=\"2000000000\" "
                              "x0=\"1\" y0=\"2\"/></path></npc_0>";
    // The kinds of the common file and the lists of one character.
    WriteLevel("", "<chain_match width=\"4\" height=\"4\"><npc qty=\"1\">" + npc_0 + "</npc></chain_match>");
    WriteFixtureCommon("", "<spec_objects qty=\"2000000000\"/><npc_objects qty=\"2000000000\"><npc_0 "
                           "image_idle_qty=\"2000000000\" valid_spec_id_qty=\"2000000000\"/></npc_objects>");
    {
        game_field_chain& field = BuildChain();
        ASSERT_TRUE(field.is_constructed());
        EXPECT_EQ(field.spec_kinds->count, most);
        ASSERT_EQ(field.npc_kinds->count, most);
        const npc_info_cm& kind = (*field.npc_kinds)[0];
        EXPECT_EQ(kind.idle_images.count, most);
        EXPECT_EQ(kind.idle_sounds->count, most);
        EXPECT_EQ(kind.valid_spec_ids->count, most);
        EXPECT_EQ(kind.spec_anims->count, most);
        ASSERT_EQ(field.npcs->count, 1);
        const npc_cm& npc = (*field.npcs)[0];
        EXPECT_EQ(npc.x, 1) << "the entries the file has are read as before";
        EXPECT_EQ(npc.action_stages->count, most);
        ASSERT_EQ(npc.paths->count, most);
        // path_0 claims two billion points but gives one, and the cap of 4096 points makes 8192
        // entries. The second path has no element and stays empty.
        EXPECT_EQ((*npc.paths)[0]->count, 2 * most);
        EXPECT_EQ((*npc.paths)[1]->count, 0);
    }
    // The level's characters.
    WriteLevel("", "<chain_match width=\"4\" height=\"4\"><npc qty=\"2000000000\">" + npc_0 + "</npc></chain_match>");
    WriteFixtureCommon("", "<npc_objects qty=\"1\"/>");
    // The level's own character count is capped the same way.
    EXPECT_EQ(BuildChain().npcs->count, most);
    // Each capped count is logged by its key.
    for (const char* key :
         {"root/chain_match/spec_objects/qty", "root/chain_match/npc_objects/qty", "root/chain_match/npc/qty",
          "image_idle_qty", "valid_spec_id_qty", "spec_anim/qty", "action_stage/qty", "path/qty", "path_0/qty"})
        EXPECT_TRUE(Logged(std::string(key) + " is 2000000000; only the first 4096 are read")) << key;
}

TEST_F(ChainModelTest, EstablishingKeysAreSkippedOnRequest)
{
    WriteLevel("", "<chain_match width=\"2\" height=\"2\" gui_establish_sx=\"300\" gui_establish_sy=\"-40\"/>");
    WriteFixtureCommon("gui_establish_shift_speed=\"10\" gui_establish_npc_id=\"2\"");
    game_field_chain& shown = BuildChain(false);
    EXPECT_FLOAT_EQ(shown.gui_establish_sx, 300.0f);
    EXPECT_FLOAT_EQ(shown.establish_x, 300.0f);
    EXPECT_FLOAT_EQ(shown.gui_establish_sy, -40.0f);
    EXPECT_FLOAT_EQ(shown.establish_y, -40.0f);
    EXPECT_FLOAT_EQ(shown.gui_establish_shift_speed, 10.0f);
    EXPECT_EQ(shown.get_player_npc_id(), 2);

    // When establishing is skipped, the slide offsets and speed stay 0, while the player
    // character's id is still read.
    game_field_chain& skipped = BuildChain(true);
    EXPECT_EQ(skipped.gui_establish_sx, 0.0f);
    EXPECT_EQ(skipped.gui_establish_sy, 0.0f);
    EXPECT_EQ(skipped.establish_x, 0.0f);
    EXPECT_EQ(skipped.establish_y, 0.0f);
    EXPECT_EQ(skipped.gui_establish_shift_speed, 0.0f);
    EXPECT_EQ(skipped.get_player_npc_id(), 2) << "read either way";
}

TEST_F(ChainModelTest, WithoutWaterTheBackgroundBecomesOpaque)
{
    WriteFixtureLevel(2, 2);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    ASSERT_EQ(field.water, nullptr);
    Kest::DDImage& background = *field.get_background()->value.image;
    const std::uint32_t* bits = background.GetBits();
    ASSERT_NE(bits, nullptr);
    // The source pictures are half-transparent white, 0x80FFFFFF. Without water every background
    // pixel becomes fully opaque while keeping its colour.
    for (int i = 0; i < background.GetWidth() * background.GetHeight(); ++i)
        EXPECT_EQ(bits[i], 0xFFFFFFFFu) << "pixel " << i << ": colour kept, alpha raised";
}

TEST_F(ChainModelTest, ProgressAndHudSlots)
{
    WriteFixtureLevel(2, 2);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    field.core_whirlwind_switch_charge = 0;
    field.progress_charge = 50;
    // A threshold of 0 gives progress 0. 50 of 40 gives 1.25.
    EXPECT_EQ(field.get_level_progress(), 0.0f);
    field.core_whirlwind_switch_charge = 40;
    EXPECT_FLOAT_EQ(field.get_level_progress(), 1.25f) << "not limited to 1";
    field.path_alpha = 0.4f;
    EXPECT_FLOAT_EQ(field.get_progress_scale(), 0.4f);

    // Bonus kinds 0 and 1 are hidden, so slot 0 shows kind 2 and slot 2 kind 4. The level's own (empty)
    // table is given back first.
    free_table(field.bonuses);
    field.bonuses = new_table<bonus_cm>();
    for (int i = 0; i < 5; ++i)
    {
        bonus_cm bonus;
        // Kinds 0 and 1 are marked not generated, so slot k shows the k-th generated kind: 2, 3,
        // 4, and -1 once they run out.
        bonus.dont_gen = i < 2 ? 1 : 0;
        g_array_append(*field.bonuses, bonus);
    }
    const int expected[] = {2, 3, 4, -1};
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(field.get_hud_slot_bonus(slot), expected[slot]) << "slot " << slot;
    EXPECT_EQ(field.get_hud_slot_bonus(-1), -1);

    mChainHost.charges = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    EXPECT_EQ(field.get_hud_slot_charge(1), 0.0f) << "no current player";
    mChainHost.has_player = true;
    // Slot 1 is kind 3, so the host's fourth charge, 0.4, is returned.
    EXPECT_FLOAT_EQ(field.get_hud_slot_charge(1), 0.4f);
    EXPECT_EQ(field.get_hud_slot_charge(3), 0.0f) << "no such slot";
}

TEST_F(ChainModelTest, DebugKeysCycle)
{
    WriteFixtureLevel(3, 3);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    std::vector<int> colours;
    for (int i = 0; i < 5; ++i)
    {
        field.debug_hotkey_c();
        colours.push_back(field.get_debug_color_index());
    }
    // The colour index starts at 2 and runs up to the last of six kinds, 5. It then wraps to 1,
    // not 0.
    EXPECT_EQ(colours, (std::vector<int>{3, 4, 5, 1, 2})) << "six kinds, from the base's 2";

    free_table(field.bonuses);
    field.bonuses = new_table<bonus_cm>();
    for (int i = 0; i < 3; ++i)
        g_array_append(*field.bonuses, bonus_cm{});
    std::vector<int> bonuses;
    for (int i = 0; i < 4; ++i)
    {
        field.debug_hotkey_b();
        bonuses.push_back(field.get_debug_bonus_index());
    }
    // With three bonuses the index goes 1, 2, then back to 0.
    EXPECT_EQ(bonuses, (std::vector<int>{1, 2, 0, 1}));

    for (int i = 0; i < 2; ++i)
        field.hint_chains.push_back(new_int_list());
    std::vector<int> hints;
    for (int i = 0; i < 3; ++i)
    {
        field.debug_hotkey_i();
        hints.push_back(field.debug_list_index);
    }
    // With two hint lists the index goes 1, 0, 1.
    EXPECT_EQ(hints, (std::vector<int>{1, 0, 1}));
}

TEST_F(ChainModelTest, TuneKeysMoveTheGeometryAndTheCells)
{
    WriteFixtureLevel(3, 3);
    WriteFixtureCommon();
    game_field_chain& field = BuildChain();
    const float x = (*field.cells)[4].base_x;
    const float y = (*field.cells)[4].base_y;
    // Neither call changes the geometry or the cells with these arguments.
    field.debug_tune_up(7);
    field.debug_tune_down(-1);
    EXPECT_FLOAT_EQ(field.col_step, 96.0f);
    EXPECT_FLOAT_EQ(field.row_step, 28.0f);
    EXPECT_FLOAT_EQ(field.center_sx, -100.0f);
    EXPECT_FLOAT_EQ((*field.cells)[4].base_x, x);
    EXPECT_FLOAT_EQ((*field.cells)[4].base_y, y);

    // tune_up(2) moves the cells 0.1 across, and tune_down(2) moves them back.
    field.debug_tune_up(2);
    EXPECT_NEAR((*field.cells)[4].base_x, x + 0.1f, 0.0001f);
    field.debug_tune_down(2);
    // tune_down(1) shortens the row step by 0.1. Cell (1, 1) lies half a row step for the first
    // half row plus one full step, so it moves 0.15 up.
    field.debug_tune_down(1);
    EXPECT_NEAR(field.row_step, 27.9f, 0.0001f);
    EXPECT_NEAR((*field.cells)[4].base_y, y - 0.1f * 1.5f, 0.0001f) << "cell (1, 1): one and a half row steps";
}

TEST_F(ChainModelTest, DestructorGivesEverythingBack)
{
    // Registers a whirlwind particle prototype so the field clones one per brick kind.
    mChainHost.prototypes["content/particle/whirl.ps"] = 3;
    WriteLevel("bground_img=\"pics/bg.png\"",
               "<chain_match width=\"3\" height=\"4\" brick_map=\"maps/bricks.png\" stone_map=\"maps/stones.png\""
               " preset_map=\"maps/preset.png\" brick_soul_image=\"pics/soul.png\" water_rocking=\"1\"/>");
    WriteFixtureCommon("autohint_image=\"pics/hint.png\" predef_path_image=\"pics/path_common.png\"",
                       "<whirlwind_fx spec_fx_whirlwind_ps=\"content/particle/whirl.ps\"/>"
                       "<spec_objects qty=\"1\"><spec_obj_0 type=\"1\" image=\"pics/exit.png\"/></spec_objects>"
                       "<npc_objects qty=\"1\"><npc_0 image=\"pics/npc.png\" image_idle_qty=\"1\" "
                       "image_idle_0=\"pics/idle_0.png\"/></npc_objects>");
    game_field_chain& field = BuildChain();
    ASSERT_TRUE(field.is_constructed());
    EXPECT_GT(LoadedPictures(), 10);
    // Six kinds give six clones, and each is textured with its kind's picture file.
    EXPECT_EQ(mChainHost.clone_textures.size(), 6u) << "one whirlwind copy per kind";
    EXPECT_EQ(mChainHost.clone_textures[2], "pics/brick_2.png") << "textured with the kind's picture file";
    // Sound instances are set by hand so the destructor's handling of both loops can be seen in
    // the recorded calls.
    field.ambient_sound_instance = 41;
    field.long_chain_sound_instance = 42;
    mChainHost.calls.clear();
    const int starts = CountLogged(kStart);
    mChain.reset();
    EXPECT_EQ(CountLogged(kStart), starts + 1);
    EXPECT_EQ(CountLogged(kEnd), starts + 1);
    // The start line must come before the end line in the log.
    EXPECT_LT(LogText().rfind(kStart), LogText().rfind(kEnd));
    EXPECT_EQ(mChainHost.Count("attach 204 to 41"), 1) << "the ambient loop fades out";
    EXPECT_EQ(mChainHost.Count("attach 107 to 42"), 1) << "the long-chain loop stops";
    // All six clones are destroyed.
    EXPECT_EQ(mChainHost.destroyed, 6);
    EXPECT_EQ(LoadedPictures(), 0) << "every reference is given back";
    EXPECT_EQ(RandomQ::GetRandomManager()->GetGenerator(100), nullptr);
    EXPECT_EQ(counted_live_bytes(), mLiveBytes);
}

TEST_F(ChainModelTest, FieldStoppedAtItsConfigurationTestDestroysCleanly)
{
    const int before = CountLogged("Trying create game_field with NULL xml config objects");
    // With neither a level nor a common file the constructor stops early. The members checked
    // below keep the values it set before stopping.
    mChain = std::make_unique<game_field_chain>(nullptr, nullptr, nullptr, false, &mChainHost);
    EXPECT_FALSE(mChain->is_constructed());
    EXPECT_EQ(mChain->get_field_kind(), 3);
    EXPECT_EQ(mChain->brick_random_id, -1);
    EXPECT_EQ(mChain->grid_a, 255);
    EXPECT_EQ(mChain->no_moves_action_time, -1024);
    EXPECT_TRUE(mChain->chained_bricks_can_walk);
    EXPECT_TRUE(mChain->clock_held);
    EXPECT_GE(CountLogged("Trying create game_field with NULL xml config objects"), before + 1);
    mChain.reset();
    // Even a field stopped this early logs the destructor's end line and gives back every counted
    // byte.
    EXPECT_EQ(CountLogged(kEnd), 1);
    EXPECT_EQ(counted_live_bytes(), mLiveBytes);
}
