#pragma once
// A headless player of play fields for tests. FieldDriver builds any field class from level and common files
// written by the test, on a test clock and seeded generators, steps its update at 100 per second, and sends
// pointer input at screen pixels converted to field space (x' = 2x/W - 1, y' = 0.75 - 1.5y/H); the recording
// host keeps the sounds played, the gui groups shown and the jump-out messages, and the log keeps the rest.
// ChainDriver adds the chain board: a fixture level and common file, boards laid out from text, drags over
// cells and waiting for the board to come to rest.
//
// Use it inside a test derived from LogFileTest (the log must exist), for instance ChainDriverFixture below: the
// driver makes the file system, the random driver and the resource manager when none exists and takes them
// down with itself.

#include "game/chain/game_field_chain.hpp"
#include "tests/game/field/field_test_support.hpp"
#include "tests/support/log_file_fixture.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The recording host with what the chain field asks besides: prototype copies and the player's charges.
class DriverHost : public RecordingFieldHost
{
public:
    bool rich_graphics() override { return rich; }
    ParticleQ::ParticleSystem* clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                        const std::string& texture) override
    {
        if (prototype == nullptr)
            return nullptr;
        clone_textures.push_back(texture);
        return Slot(200 + static_cast<int>(clone_textures.size() % 50));
    }

    // Sound ids played, in order (one-shots and loops alike).
    [[nodiscard]] std::vector<int> Sounds() const;
    [[nodiscard]] int SoundCount(int id) const;
    [[nodiscard]] int JumpoutCount(int index) const;
    [[nodiscard]] bool GroupShown(int shown) const { return Count("show " + std::to_string(shown)) > 0; }

    bool rich = true;
    std::vector<std::string> clone_textures;

    // The jump-out queue, recorded as "clear queue", "queue <index>" and "show queued".
    void clear_jumpout_queue() override { calls.push_back("clear queue"); }
    void queue_jumpout_message(int index) override { calls.push_back("queue " + std::to_string(index)); }
    void show_queued_jumpout_messages() override { calls.push_back("show queued"); }
    // With particles set (the program's host over a running particle manager), the particle work goes there
    // instead of being recorded: prototypes by name, launches, collection copies and parameters (the
    // collections' launches, moves and stops below too).
    field_host* particles = nullptr;
    ParticleQ::ParticleSystem* find_particle_system(const std::string& name) override
    {
        return particles != nullptr ? particles->find_particle_system(name)
                                    : RecordingFieldHost::find_particle_system(name);
    }
    ParticleQ::ParticleCollection* find_particle_collection(const std::string& name) override
    {
        return particles != nullptr ? particles->find_particle_collection(name)
                                    : RecordingFieldHost::find_particle_collection(name);
    }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y,
                                               ParticleQ::ParticleSystem** handle) override
    {
        return particles != nullptr ? particles->launch_particle(prototype, x, y, handle)
                                    : RecordingFieldHost::launch_particle(prototype, x, y, handle);
    }
    ParticleQ::ParticleCollection* launch_collection_copy(ParticleQ::ParticleCollection* prototype, float x,
                                                          float y) override
    {
        return particles != nullptr ? particles->launch_collection_copy(prototype, x, y) : nullptr;
    }
    void delete_collection(ParticleQ::ParticleCollection* collection) override
    {
        if (particles != nullptr)
            particles->delete_collection(collection);
    }
    void set_system_parameter(ParticleQ::ParticleSystem* system, int program, int parameter,
                              const std::string& text) override
    {
        if (particles != nullptr)
            particles->set_system_parameter(system, program, parameter, text);
        else
            parameters.push_back(std::to_string(program) + "." + std::to_string(parameter) + "=" + text);
    }
    void set_collection_parameter(ParticleQ::ParticleCollection* collection, int system, int program, int parameter,
                                  const std::string& text) override
    {
        if (particles != nullptr)
            particles->set_collection_parameter(collection, system, program, parameter, text);
        else
            RecordingFieldHost::set_collection_parameter(collection, system, program, parameter, text);
    }
    // Without particles: the systems' program parameters set, as "program.parameter=text".
    std::vector<std::string> parameters;

    // The current player (none unless player is set): its bonus charges by table index and its difficulty;
    // and the pointer picture an armed bonus shows (null: the custom cursors).
    bool current_player_bonus_charge(int bonus, float& charge) override;
    bool set_current_player_bonus_charge(int bonus, float charge) override;
    bool current_player_difficulty(float& factor) override;
    void show_pointer_picture(res_handle picture) override;
    bool is_pointer_picture_shown() override { return pointer_picture != nullptr; }
    void restore_cursors() override;

    bool player = false;
    std::vector<float> charges = std::vector<float>(7, 0.0f);
    float difficulty = 1.0f;
    res_handle pointer_picture = nullptr;
    int cursor_restores = 0;

    // Collections: launched ones play until stopped (counted); moves are recorded as "collection source x,y".
    bool is_collection_playing(ParticleQ::ParticleCollection* collection) override
    {
        return collection != nullptr && playing_collections.count(collection) != 0;
    }
    void move_collection_source(ParticleQ::ParticleCollection* collection, float x, float y) override;
    void launch_collection(ParticleQ::ParticleCollection* collection, float x, float y) override;
    void stop_collection(ParticleQ::ParticleCollection* collection) override;
    std::set<ParticleQ::ParticleCollection*> playing_collections;
    int collection_stops = 0;
    void show_difficulty_screen() override { calls.emplace_back("difficulty"); }

    // Pictures outside the resource list, read from the test's folder; every name asked for is kept.
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name) override;
    std::vector<std::string> display_image_loads;
};

class FieldDriver
{
public:
    static constexpr float kStep = 1.0f; // clock units per update: 100 updates per second

    FieldDriver();
    virtual ~FieldDriver();
    FieldDriver(const FieldDriver&) = delete;
    FieldDriver& operator=(const FieldDriver&) = delete;

    // <?xml ...?><root attributes>children</root> into the file.
    static void WriteXml(const std::string& file, const std::string& attributes, const std::string& children);
    // Pictures the field may name, registered on demand under their file names (each file must exist).
    void RegisterPictures(const std::vector<std::string>& files);

    // The field of class Field from the two files (its constructor takes application, level, common, skip
    // establishing and host). Null when it did not construct.
    template <typename Field> Field* Build(const std::string& level_file, const std::string& common_file)
    {
        OpenFiles(level_file, common_file);
        auto made = std::make_unique<Field>(nullptr, &mLevel, &mCommon, false, &host);
        Field* field = made.get();
        mField = std::move(made);
        return mField->is_constructed() ? field : nullptr;
    }
    [[nodiscard]] level_field* field() const { return mField.get(); }
    void DropField() { mField.reset(); }

    // The C-style generator and generator 0 from the seed.
    virtual void Seed(std::uint32_t seed);
    // count updates of one clock unit each, the clock advanced before each.
    void Step(int count = 1);
    // Steps until done() holds (checked before each step); false when max_steps passed first.
    bool RunUntil(const std::function<bool()>& done, int max_steps);

    // Pointer input at screen pixels.
    void MoveTo(float x, float y);
    void Press(float x, float y, int button = 0);
    void Release(float x, float y, int button = 0);
    [[nodiscard]] float FieldX(float x) const;
    [[nodiscard]] float FieldY(float y) const;

    DriverHost host;

protected:
    void OpenFiles(const std::string& level_file, const std::string& common_file);

private:
    FakeHost mResourceHost;
    std::unique_ptr<res_manager> mResources;
    config_handle mLevel;
    config_handle mCommon;
    std::unique_ptr<level_field> mField;
    bool mOwnFileSystem = false;
    bool mOwnRandom = false;
    bool mCoding = false;

public:
    // As Build, with the skip-establishing flag the level switch passes; with_host, when given, is the field's
    // host instead of the recording one (it must outlive the field).
    template <typename Field>
    Field* BuildWith(const std::string& level_file, const std::string& common_file, bool skip_establishing,
                     field_host* with_host = nullptr)
    {
        OpenFiles(level_file, common_file);
        auto made = std::make_unique<Field>(nullptr, &mLevel, &mCommon, skip_establishing,
                                            with_host != nullptr ? with_host : &host);
        Field* field = made.get();
        mField = std::move(made);
        return mField->is_constructed() ? field : nullptr;
    }
};

// The chain board's settings a fixture writes; the defaults make a small, quick, deterministic board.
struct ChainFixture
{
    int width = 6;
    int height = 12;
    int fall_dir = 3;
    int kinds = 6; // 2..kinds-1 are bricks
    float fall_speed = 8.0f;
    float fall_shift = 56.0f;
    float brick_match_delay = 15.0f;
    float brick_score = 10.0f;
    float brick_walk_speed = 0.5f;
    float bouncing_max_amplitude = 6.0f;
    int refill_brick_time = 10;
    float refill_overscale = 1.15f;
    int nmm_action_activate_delay = 150;
    int long_chain_treshold = 5;
    int long_chain_ps_inter_delay = 4;
    float autohint_show_after_time = 80.0f;
    float autohint_show_time = 30.0f;
    bool chained_bricks_can_walk = false;
    std::string level_children;        // more elements inside the level's chain_match
    std::string common_children;       // more elements inside the common file's chain_match
    std::string level_attributes;      // more attributes of the level's chain_match
    std::string root_attributes;       // attributes of the level file's root (next level, last level, ...)
    std::string common_attributes;     // more attributes of the common file's chain_match
    std::vector<std::string> pictures; // picture files the fixture's keys name, registered with the hit picture
    // More elements of the level file's root (tutorial flags, environment lists, ...).
    std::string level_root_children;
    // More elements of the common file's root (dialogs, tutorials, HUD, ...).
    std::string common_root_children;
    // Attributes of the common file's root (the flying sprites' default duration, ...).
    std::string common_root_attributes;
    // Character kinds 0..npc_kinds - 1, all alike.
    int npc_kinds = 1;
};

class ChainDriver : public FieldDriver
{
public:
    // Writes "chain_level.xml", "chain_common.xml" and the under picture (a full hexagon box) for the fixture.
    void WriteFixture(const ChainFixture& fixture);
    // Builds the fixture's field, seeds the brick program and puts the board in place (no slide-in); with
    // start, the field's own level start runs first. Null when it did not construct.
    game_field_chain* BuildChain(const ChainFixture& fixture, bool start = false);
    void Seed(std::uint32_t seed) override;

    [[nodiscard]] game_field_chain& chain() const { return *mChain; }
    [[nodiscard]] brick_cm& Cell(int x, int y) const { return mChain->cell_at(x, y); }
    // Every cell settled with a kind from the rows: one string per half row, one character per column:
    // '2'..'9' a brick kind, '#' a hole, 'S' a stone on a brick of kind 2, 'L' a brick of kind 2 with a lock of
    // 2, 'P' the player's character, 'O' a special object of kind 0.
    void LayOut(const std::vector<std::string>& rows);
    // The cell's centre in screen pixels.
    [[nodiscard]] std::pair<float, float> Centre(int x, int y) const;
    void Hover(int x, int y);
    // Presses on the first cell, moves over each and releases on the last (release false: keeps holding).
    void Drag(std::initializer_list<std::pair<int, int>> cells, bool release = true);
    void Drag(const std::vector<std::pair<int, int>>& cells, bool release = true);
    // No brick falling, walking, marked or still drawn moving, and the pointer not locked.
    [[nodiscard]] bool AtRest() const;
    bool Settle(int max_steps = 3000)
    {
        return RunUntil([this] { return AtRest(); }, max_steps);
    }
    // The kinds as text, rows as LayOut takes them ('.' a falling brick).
    [[nodiscard]] std::string Board() const;

private:
    game_field_chain* mChain = nullptr;
    std::uint32_t mSeed = 1;

public:
    // A level file as shipped (its names relative to the working folder, pictures registered by the caller),
    // seeded, started by its own level start and put in place without the slide-in. Null when it did not
    // construct.
    game_field_chain* BuildLevel(const std::string& level_file, const std::string& common_file, std::uint32_t seed);
};

// A test with its log and a chain driver made after the log and gone before it.
class ChainDriverFixture : public LogFileTest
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

    std::unique_ptr<ChainDriver> mDriver;
};
