/*
 * Headless test drivers for the field games. DriverHost answers the field's host calls, recording
 * sounds, jumpouts and particle collection moves as text and keeping bonus charges, the pointer
 * picture and stopped collections for checks. FieldDriver owns the file system, coding flag and
 * random driver when none exist, registers pictures in a fresh resource manager, advances the host
 * clock in kStep units and maps screen pixels into field coordinates for mouse input. ChainDriver
 * writes a chain level and common file from a ChainFixture, builds and seeds the board, rewrites
 * cells from text rows, drags through cell centres and reports rest and board text. Pictures are
 * registered before the field is built, since registering drops any existing field.
 */
#include "tests/game/chain/chain_driver.hpp"

#include "effects/random_manager.hpp"
#include "engine/random15.hpp"
#include "framework/display/dd_image.hpp"
#include "framework/graphics/image_lib.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>

namespace
{

// Neighbouring boxes stay apart: 60 is below the 96-pixel column step and 26 below the 28-pixel
// half-row step.
constexpr int kUnderWidth = 60; // the hit box of a cell, pixels; within one column step of 96
constexpr int kUnderHeight = 26;

// Returns the number after the prefix or -1 when the call starts otherwise: "play 150" with "play
// " gives 150. A prefix with no digits after it makes std::stoi throw.
int IdOf(const std::string& call, const char* prefix)
{
    const std::string start(prefix);
    if (call.compare(0, start.size(), start) != 0)
        return -1;
    return std::stoi(call.substr(start.size()));
}

} // namespace

// Sound ids in the order played, duplicates kept.
std::vector<int> DriverHost::Sounds() const
{
    std::vector<int> ids;
    for (const std::string& call : calls)
        if (const int id = IdOf(call, "play "); id >= 0)
            ids.push_back(id);
    return ids;
}

int DriverHost::SoundCount(int id) const
{
    int count = 0;
    for (int played : Sounds())
        count += played == id ? 1 : 0;
    return count;
}

int DriverHost::JumpoutCount(int index) const
{
    int count = 0;
    for (const std::string& call : calls)
        count += IdOf(call, "jumpout ") == index ? 1 : 0;
    return count;
}

bool DriverHost::current_player_bonus_charge(int bonus, float& charge)
{
    // Without a player nothing is written and the answer is false. An out-of-range bonus reads as
    // charge 0 but still succeeds.
    if (!player)
        return false;
    charge = bonus >= 0 && bonus < static_cast<int>(charges.size()) ? charges[static_cast<std::size_t>(bonus)] : 0.0f;
    return true;
}

bool DriverHost::set_current_player_bonus_charge(int bonus, float charge)
{
    // Unlike the getter, an out-of-range bonus is refused rather than ignored.
    if (!player || bonus < 0 || bonus >= static_cast<int>(charges.size()))
        return false;
    charges[static_cast<std::size_t>(bonus)] = charge;
    return true;
}

bool DriverHost::current_player_difficulty(float& factor)
{
    if (player)
        factor = difficulty;
    // factor is left as the caller had it when there is no player.
    return player;
}

void DriverHost::show_pointer_picture(res_handle picture)
{
    // A null picture leaves the current pointer picture in place.
    if (picture != nullptr)
        pointer_picture = picture;
}

void DriverHost::restore_cursors()
{
    pointer_picture = nullptr;
    ++cursor_restores;
}

void DriverHost::move_collection_source(ParticleQ::ParticleCollection* collection, float x, float y)
{
    // With no particle system the move is recorded with truncated coordinates: (12.7, 3.2) gives
    // "collection source 12,3". A null collection leaves no trace.
    if (particles != nullptr)
        particles->move_collection_source(collection, x, y);
    else if (collection != nullptr)
        calls.push_back("collection source " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
}

void DriverHost::launch_collection(ParticleQ::ParticleCollection* collection, float x, float y)
{
    if (particles != nullptr)
    {
        particles->launch_collection(collection, x, y);
        return;
    }
    // The base records the launch, and the collection counts as playing until stop_collection
    // erases it.
    RecordingFieldHost::launch_collection(collection, x, y);
    if (collection != nullptr)
        playing_collections.insert(collection);
}

std::unique_ptr<Kest::DDImage> DriverHost::load_display_image(const std::string& name)
{
    // Every requested name is kept, including those whose image fails to load.
    display_image_loads.push_back(name);
    return Kest::LoadDDImageFile(nullptr, name, false, true);
}

void DriverHost::stop_collection(ParticleQ::ParticleCollection* collection)
{
    if (particles != nullptr)
        particles->stop_collection(collection);
    // Stops are counted for non-null collections with or without a particle system, and the
    // playing set is pruned either way.
    if (collection != nullptr)
        ++collection_stops;
    playing_collections.erase(collection);
}

FieldDriver::FieldDriver()
{
    // Creates the file system only when none exists and notes ownership, so the destructor removes
    // only what this driver made.
    if (GetFileSystem() == nullptr)
    {
        CreateFileSystem(1);
        mOwnFileSystem = true;
    }
    mCoding = GetCodingFlag();
    // The previous coding flag is saved and restored in the destructor.
    SetCodingFlag(true); // plain files, as the content is
    if (RandomQ::GetRandomManager() == nullptr)
    {
        RandomQ::InitRandomDriver();
        mOwnRandom = true;
    }
    // Random program 0 is created on every driver, owned driver or not.
    RandomQ::CreateRandomProgram("RandomProgramStd", 0);
    host.clock = 1000.0f;
}

FieldDriver::~FieldDriver()
{
    // The field and its resources go before the random driver and file system they were built on,
    // in reverse order of setup.
    mField.reset();
    mResources.reset();
    if (mOwnRandom)
        RandomQ::DestroyRandomDriver();
    SetCodingFlag(mCoding);
    if (mOwnFileSystem)
        DestroyFileSystem();
}

void FieldDriver::WriteXml(const std::string& file, const std::string& attributes, const std::string& children)
{
    TestSupport::WriteFile(file, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root " + attributes + ">" + children +
                                     "</root>\n");
}

void FieldDriver::RegisterPictures(const std::vector<std::string>& files)
{
    // Every file becomes an on-demand resource of type 1 with one column, numbered r0, r1 … in
    // list order.
    std::string group = "<od resource_qty=\"" + std::to_string(files.size()) + "\">";
    for (std::size_t i = 0; i < files.size(); ++i)
        group += "<r" + std::to_string(i) + " name=\"" + files[i] + "\" type=\"1\" cols=\"1\"/>";
    TestSupport::WriteFile("driver_resources.xml", "<?xml version=\"1.0\"?>\n<root>" + group + "</od></root>\n");
    // The field was built against the previous manager, so it is dropped before that manager is
    // replaced.
    mField.reset();
    mResources = std::make_unique<res_manager>(&mResourceHost, "driver_resources.xml");
    mResources->register_on_demand("root/od");
    host.res = mResources.get();
}

void FieldDriver::OpenFiles(const std::string& level_file, const std::string& common_file)
{
    // The field reads from mLevel and mCommon, so it is dropped before they are reopened.
    mField.reset();
    mLevel.open(level_file.c_str());
    mCommon.open(common_file.c_str());
}

void FieldDriver::Seed(std::uint32_t seed)
{
    EngineQ::SeedRand15(seed);
    // Masking to 31 bits keeps the seed a non-negative int32: 0xFFFFFFFF gives 0x7FFFFFFF.
    RandomQ::SetRandomSeed(0, static_cast<std::int32_t>(seed & 0x7FFFFFFF));
}

void FieldDriver::Step(int count)
{
    for (int i = 0; i < count && mField != nullptr; ++i)
    {
        // The clock advances before update, so each update sees the new time. A missing field ends
        // the loop at once.
        host.clock += kStep;
        mField->update(kStep);
    }
}

bool FieldDriver::RunUntil(const std::function<bool()>& done, int max_steps)
{
    for (int i = 0; i < max_steps; ++i)
    {
        // done is checked before every step and once after the last, so max_steps 0 only asks
        // done() once.
        if (done())
            return true;
        Step();
    }
    return done();
}

float FieldDriver::FieldX(float x) const
{
    // Screen x 0 to width maps onto -1 to 1: on a 1024-wide screen x 768 gives 0.5.
    return 2.0f * x / static_cast<float>(host.width) - 1.0f;
}

float FieldDriver::FieldY(float y) const
{
    // Screen y 0 maps to 0.75 and the bottom to -0.75, so y 384 of 768 gives 0.
    return 0.75f - 1.5f * y / static_cast<float>(host.height);
}

void FieldDriver::MoveTo(float x, float y)
{
    if (mField != nullptr)
        mField->mouse_move(FieldX(x), FieldY(y));
}

void FieldDriver::Press(float x, float y, int button)
{
    if (mField != nullptr)
        mField->mouse_down(FieldX(x), FieldY(y), button, 1);
}

void FieldDriver::Release(float x, float y, int button)
{
    if (mField != nullptr)
        mField->mouse_up(FieldX(x), FieldY(y), button, 1);
}

void ChainDriver::WriteFixture(const ChainFixture& f)
{
    // The hit picture: an opaque box, so every point strictly inside a cell's box hits it.
    auto under = ImageLib::Image::Create(kUnderWidth, kUnderHeight);
    for (int i = 0; i < kUnderWidth * kUnderHeight; ++i)
        under->GetBits()[i] = 0xFF808080u;
    ASSERT_TRUE(ImageLib::WritePNG("chain_under.png", *under));
    std::vector<std::string> pictures{"chain_under.png"};
    pictures.insert(pictures.end(), f.pictures.begin(), f.pictures.end());
    RegisterPictures(pictures);

    // Numbers go through std::to_string, so floats are written with six decimals.
    const auto n = [](auto value) { return std::to_string(value); };
    std::string kinds =
        "<bricks qty=\"" + n(f.kinds) + "\" fall_speed=\"" + n(f.fall_speed) + "\" fall_shift=\"" + n(f.fall_shift) +
        "\" brick_match_delay=\"" + n(f.brick_match_delay) +
        "\" brick_match_delay_fx_amplitude=\"3\" brick_match_delay_fx_freq=\"0.5\"" + " bouncing_max_amplitude=\"" +
        n(f.bouncing_max_amplitude) + "\" brick_score=\"" + n(f.brick_score) + "\" brick_walk_speed=\"" +
        n(f.brick_walk_speed) + "\" brick_part_dis_alpha=\"0.4\" brick_part_dis_alpha_speed=\"0.01\"" +
        " chained_bricks_can_walk=\"" + n(f.chained_bricks_can_walk ? 1 : 0) + "\" under_image=\"chain_under.png\">";
    std::string weights = "<brick_weight";
    for (int i = 0; i < f.kinds; ++i)
    {
        kinds += "<brick_" + n(i) + " weight_pname=\"k" + n(i) + "\"/>";
        // Weights are given only to kinds 2 and up. LayOut and Board treat kind 0 as a
        // special-item cell and kind 1 as a character cell.
        if (i >= 2)
            weights += " k" + n(i) + "=\"10\"";
    }
    kinds += "</bricks>";
    std::string npc_kinds;
    for (int i = 0; i < f.npc_kinds; ++i)
        npc_kinds += "<npc_" + n(i) + "/>";
    weights += "/>";
    const std::string common =
        "<chain_match kern_w=\"64\" kern_h=\"56\" gui_establish_npc_id=\"0\" nmm_action_activate_delay=\"" +
        n(f.nmm_action_activate_delay) + "\" autohint_show_after_time=\"" + n(f.autohint_show_after_time) +
        "\" autohint_show_time=\"" + n(f.autohint_show_time) +
        "\" autohint_fade_speed=\"0.02\" long_chain_treshold=\"" + n(f.long_chain_treshold) +
        "\" long_chain_ps_inter_delay=\"" + n(f.long_chain_ps_inter_delay) + "\" predef_path_alpha_speed=\"0.02\" " +
        f.common_attributes + ">" + kinds + "<refill_fx brick_time=\"" + n(f.refill_brick_time) + "\" overscale=\"" +
        n(f.refill_overscale) +
        "\" overbright_start_perc=\"0.5\" wave_interval=\"4\" stage_interval=\"10\" overbright=\"0.8\" "
        "outscale=\"0.2\"/>"
        "<spec_objects qty=\"1\"><spec_obj_0 type=\"0\" act_type=\"0\" act_sound=\"150\"/></spec_objects>"
        "<npc_objects qty=\"" +
        n(f.npc_kinds) + "\" npc_walk_speed=\"0.05\" npc_angle_speed=\"3\">" + npc_kinds + "</npc_objects>" +
        f.common_children + "</chain_match>";
    WriteXml("chain_common.xml", f.common_root_attributes, common + f.common_root_children);
    // The board centred on the 1024 x 768 screen: columns 96 pixels apart, half rows 28.
    const int sx = -(f.width * 96) / 2;
    const int sy = -(f.height * 28) / 2;
    WriteXml("chain_level.xml", f.root_attributes,
             "<chain_match width=\"" + n(f.width) + "\" height=\"" + n(f.height) + "\" center_sx=\"" + n(sx) +
                 "\" center_sy=\"" + n(sy) + "\" fall_dir=\"" + n(f.fall_dir) + "\" " + f.level_attributes + ">" +
                 weights + f.level_children + "</chain_match>" + f.level_root_children);
}

game_field_chain* ChainDriver::BuildChain(const ChainFixture& fixture, bool start)
{
    WriteFixture(fixture);
    mChain = Build<game_field_chain>("chain_level.xml", "chain_common.xml");
    if (mChain == nullptr)
        return nullptr;
    // Seeding after the build lets ChainDriver::Seed also reseed the board's brick stream, known
    // only once mChain exists.
    Seed(mSeed);
    if (start)
        mChain->start_level();
    // Established at once and due for a chain search now, so play starts without the slide-in or a
    // search delay.
    mChain->established = true;
    mChain->next_chain_search = host.clock;
    // Calls made while building are dropped, so tests see only what follows.
    host.calls.clear();
    return mChain;
}

game_field_chain* ChainDriver::BuildLevel(const std::string& level_file, const std::string& common_file,
                                          std::uint32_t seed)
{
    mChain = Build<game_field_chain>(level_file, common_file);
    if (mChain == nullptr)
        return nullptr;
    Seed(seed);
    mChain->start_level();
    mChain->established = true;
    mChain->next_chain_search = host.clock;
    host.calls.clear();
    return mChain;
}

void ChainDriver::Seed(std::uint32_t seed)
{
    mSeed = seed;
    FieldDriver::Seed(seed);
    // The brick stream is reseeded only when the board has one (id 0 or more).
    if (mChain != nullptr && mChain->brick_random_id >= 0)
        RandomQ::SetRandomSeed(mChain->brick_random_id, static_cast<std::int32_t>(seed & 0x7FFFFFFF));
}

void ChainDriver::LayOut(const std::vector<std::string>& rows)
{
    game_field_chain& c = *mChain;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
        {
            brick_cm& cell = c.cell_at(x, y);
            // Rows or columns the text leaves out become '2', a kind-2 brick.
            const char mark = y < static_cast<int>(rows.size()) && x < static_cast<int>(rows[y].size())
                                  ? rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]
                                  : '2';
            // Every cell is first reset to a plain enabled kind-2 brick with no character, item,
            // bonus, fall, delay, scale or pending action. Marks only change one field from there.
            cell.kind = 2;
            cell.disabled = 0;
            cell.stone = 0;
            cell.chain_lock = 0;
            cell.npc = -1;
            cell.spec_item = -1;
            cell.bonus = -1;
            cell.falling = 0;
            cell.fall_y = 0.0f;
            cell.delay = 0.0f;
            cell.scale_x = 1.0f;
            cell.scale_y = 1.0f;
            cell.action_pending = 0;
            cell.destroy_pending = 0;
            cell.effect_level = 0.0f;
            cell.path->count = 0;
            // Marks: digits 2 to 9 set the kind, '#' disables, 'S' makes a stone, 'L' sets lock
            // level 2, 'P' places the player's character, 'O' places special item 0. Any other
            // character leaves the kind-2 brick.
            if (mark >= '2' && mark <= '9')
                cell.kind = mark - '0';
            else if (mark == '#')
                cell.disabled = 1;
            else if (mark == 'S')
                cell.stone = 1;
            else if (mark == 'L')
                cell.chain_lock = 2;
            else if (mark == 'P')
            {
                cell.kind = 1;
                cell.npc = c.player_npc_id;
            }
            else if (mark == 'O')
            {
                cell.kind = 0;
                cell.spec_item = 0;
            }
        }
    // The board is flagged to search its chains again after the rewrite.
    c.chains_dirty = true;
}

std::pair<float, float> ChainDriver::Centre(int x, int y) const
{
    const brick_cm& cell = mChain->cell_at(x, y);
    // The base position is the cell's home, so drags hit the cell wherever its brick is animating.
    return {cell.base_x, cell.base_y};
}

void ChainDriver::Hover(int x, int y)
{
    const auto [px, py] = Centre(x, y);
    MoveTo(px, py);
}

void ChainDriver::Drag(std::initializer_list<std::pair<int, int>> cells, bool release)
{
    Drag(std::vector<std::pair<int, int>>(cells), release);
}

void ChainDriver::Drag(const std::vector<std::pair<int, int>>& cells, bool release)
{
    if (cells.empty())
        return;
    const auto [x0, y0] = Centre(cells.front().first, cells.front().second);
    // The press lands on the first cell, and hovering each cell, the first included, builds the
    // chain in order. An empty list sends nothing.
    Press(x0, y0);
    for (const auto& [x, y] : cells)
        Hover(x, y);
    // Without release the button stays down, so a test can inspect a chain mid-drag.
    if (release)
    {
        const auto [x1, y1] = Centre(cells.back().first, cells.back().second);
        Release(x1, y1);
    }
}

bool ChainDriver::AtRest() const
{
    const game_field_chain& c = *mChain;
    // Rest needs no input lock and no enabled cell falling, pending an action or destruction,
    // walking a path, or showing an effect above 0.001.
    if (c.input_lock != 0)
        return false;
    for (int i = 0; i < c.cell_count(); ++i)
    {
        const brick_cm& cell = c.cells->data[i];
        if (cell.disabled != 0)
            continue;
        if (cell.falling != 0 || cell.destroy_pending != 0 || cell.action_pending != 0 || cell.path->count > 0 ||
            cell.effect_level > 0.001f)
            return false;
    }
    return true;
}

std::string ChainDriver::Board() const
{
    std::string text;
    const game_field_chain& c = *mChain;
    for (int y = 0; y < c.height; ++y)
    {
        for (int x = 0; x < c.width; ++x)
        {
            const brick_cm& cell = c.cells->data[x + c.width * y];
            // A kind outside 0 to 9 shows as '0'. The marks below override it with precedence
            // disabled, stone, character, special item, then falling '.'. Lock levels are not
            // shown.
            char mark = static_cast<char>('0' + (cell.kind >= 0 && cell.kind <= 9 ? cell.kind : 0));
            if (cell.disabled != 0)
                mark = '#';
            else if (cell.stone != 0)
                mark = 'S';
            else if (cell.kind == 1)
                mark = 'P';
            else if (cell.kind == 0)
                mark = 'O';
            else if (cell.falling != 0)
                mark = '.';
            text += mark;
        }
        text += '\n';
    }
    return text;
}
