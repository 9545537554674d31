/*
 * Answers every field query from public fields the test sets, and records each side effect
 * (sounds, groups, jumpouts, particle moves, parameters) as one text line in calls, which Count
 * tallies by exact match. Particle systems are only distinct addresses inside one byte array:
 * named prototypes, clones from 50 and launches from 100. TestField replaces the player-character
 * lookup and HUD answers with its own fields and reaches protected field state through setters.
 * FieldTest writes level.xml and common.xml, and Build makes a new field over them and mHost.
 * mHost.res stays null until RegisterPictures sets it, so a field that needs pictures must be
 * built after that call.
 */
#pragma once
// Fixture for the field's tests: a recording host (clock, texts, gui groups and labels, shake, level list,
// sounds and particles all set or recorded by hand, resources from a real manager over pictures in the test
// folder), a field whose player character the test places, and writers for the level and common files.

#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "game/field/game_field.hpp"
#include "game/shell/config_handle.hpp"
#include "tests/game/shell/shell_test_host.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class RecordingFieldHost : public field_host
{
public:
    // The field can move this clock through set_now, so a later now() returns the time the field
    // wrote, not only the test's value.
    float now() override { return clock; }
    void set_now(float time) override { clock = time; }
    bool cheats_active() override { return cheats; }
    res_manager* resources() override { return res; }
    // A key the test did not put in texts yields an empty string, so a field asking for missing
    // text gets "" rather than a failure.
    std::string text(const std::string& key) override
    {
        const auto found = texts.find(key);
        return found != texts.end() ? found->second : "";
    }
    int screen_width() override { return width; }
    int screen_height() override { return height; }
    bool has_game_screen() override { return game_screen; }
    // Tied to the same flag as has_game_screen, so clearing game_screen removes the screen and the
    // gui together.
    bool has_gui() override { return game_screen; }
    int current_group() override { return group; }
    // Only records "show 3" or "hide 3"; current_group keeps answering the test's group value,
    // whatever is shown.
    void show_group(int g, bool show) override { calls.push_back((show ? "show " : "hide ") + std::to_string(g)); }
    // A group with no stored fade reads 0; set_group_fade stores the value, so a later read
    // returns what the field wrote.
    float group_fade(int g) override
    {
        const auto found = fades.find(g);
        return found != fades.end() ? found->second : 0.0f;
    }
    void set_group_fade(int g, float fade) override { fades[g] = fade; }
    void set_label_text(int id, const std::string& text) override { labels[id] = text; }
    // Only counts the shakes; the duration is dropped, and the offsets the field reads come only
    // from shake_x and shake_y.
    void start_shake(float) override { ++shakes; }
    int shake_dx() override { return shake_x; }
    int shake_dy() override { return shake_y; }
    void clear_jumpout_messages() override { calls.push_back("clear jumpouts"); }
    void show_jumpout_message(int index, bool replace) override
    {
        calls.push_back("jumpout " + std::to_string(index) + (replace ? " replace" : ""));
    }
    int level_count() override { return static_cast<int>(levels.size()); }
    const char* level_file(int index) override
    {
        // An index outside levels yields nullptr; the returned text lives in levels and stays
        // valid while the test leaves that vector alone.
        return index >= 0 && index < level_count() ? levels[static_cast<std::size_t>(index)].c_str() : nullptr;
    }
    bool current_player_score(int& score) override
    {
        // A negative player_score stands for no current player: the call returns false and leaves
        // score as it was.
        if (player_score < 0)
            return false;
        score = player_score;
        return true;
    }
    int play_sound(int id, bool loop) override
    {
        calls.push_back("play " + std::to_string(id) + (loop ? " loop" : ""));
        // Instances are numbered per call from 1, so the first sound gets 1 and the third gets 3;
        // the record is "play 170" or "play 170 loop".
        return ++instances;
    }
    void stop_sound(int instance) override { calls.push_back("stop sound " + std::to_string(instance)); }
    int play_ambient(int id) override
    {
        calls.push_back("ambient " + std::to_string(id));
        // A positive id gives instance 500 + id (ambient 3 gives 503); 0 or a negative id gives
        // -1.
        return id > 0 ? 500 + id : -1;
    }
    void attach_sound_program(int program, int instance) override
    {
        calls.push_back("attach " + std::to_string(program) + " to " + std::to_string(instance));
    }
    void detach_sound_program(int program, int instance) override
    {
        calls.push_back("detach " + std::to_string(program) + " from " + std::to_string(instance));
    }
    void load_music_playlist(const std::string& file) override { calls.push_back("playlist " + file); }

    // Known names map to slots of a byte array below 100; launched copies take slots from 100 on.
    ParticleQ::ParticleSystem* find_particle_system(const std::string& name) override
    {
        const auto found = prototypes.find(name);
        // An unknown name yields nullptr; a known one yields the slot the test stored for it in
        // prototypes.
        return found != prototypes.end() ? Slot(found->second) : nullptr;
    }
    ParticleQ::ParticleCollection* find_particle_collection(const std::string& name) override
    {
        // Every known collection name yields the same address, byte 99, so tests cannot tell
        // collections apart by pointer.
        return collections.count(name) != 0 ? reinterpret_cast<ParticleQ::ParticleCollection*>(&bytes[99]) : nullptr;
    }
    ParticleQ::ParticleSystem* launch_particle(const ParticleQ::ParticleSystem* prototype, float x, float y,
                                               ParticleQ::ParticleSystem** handle) override
    {
        if (prototype == nullptr)
            return nullptr;
        // Each launch takes the next slot from 100: the first launch is slot 100, the second 101,
        // whatever the prototype.
        ParticleQ::ParticleSystem* system = Slot(100 + static_cast<int>(launches.size()));
        // The position is cut to whole numbers, so a launch at 12.7, 34.2 is recorded as "12,34".
        launches.push_back(std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
        live.insert(system);
        // The handle is kept so stop_particle and Finish can clear the caller's pointer later; a
        // null handle is stored too and skipped there.
        handles[system] = handle;
        if (handle != nullptr)
            *handle = system;
        return system;
    }
    bool is_particle_live(const ParticleQ::ParticleSystem* system) override { return live.count(system) != 0; }
    void stop_particle(ParticleQ::ParticleSystem* system) override
    {
        // The stopped system dies out later; only the handle goes now.
        ++stops;
        // operator[] inserts a null entry for a system never launched, so stopping one only counts
        // the stop; the system also stays in live.
        if (ParticleQ::ParticleSystem** handle = handles[system])
            *handle = nullptr;
        handles[system] = nullptr;
    }
    void move_particle(ParticleQ::ParticleSystem*, float x, float y) override
    {
        // The system is not recorded, only the whole-number position, so a test tells moves apart
        // by their order in calls.
        calls.push_back("move " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
    void move_particle_source(ParticleQ::ParticleSystem*, float x, float y) override
    {
        calls.push_back("source " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)));
    }
    void launch_collection(ParticleQ::ParticleCollection*, float x, float y) override
    {
        calls.push_back("collection " + std::to_string(static_cast<int>(x)) + "," +
                        std::to_string(static_cast<int>(y)));
    }

    void block_sounds(bool block) override { calls.push_back(block ? "block sounds" : "unblock sounds"); }
    // HUD widgets: boxes by id (x, y, w, h), moved in place; hovered buttons; a label font of text_width
    // pixels a character.
    bool widget_box(int id, int& x, int& y, int& w, int& h) override
    {
        const auto found = widgets.find(id);
        // An unknown id returns false and leaves x, y, w and h untouched.
        if (found == widgets.end())
            return false;
        x = found->second[0];
        y = found->second[1];
        w = found->second[2];
        h = found->second[3];
        return true;
    }
    void move_widget(int id, int x, int y) override
    {
        // An unknown id is ignored; a known box moves to x, y and keeps its width and height.
        if (const auto found = widgets.find(id); found != widgets.end())
        {
            found->second[0] = x;
            found->second[1] = y;
        }
    }
    void set_widget_visible(int id, bool show) override { visible[id] = show; }
    void set_widget_alpha(int id, float alpha) override { widget_alpha[id] = alpha; }
    bool is_button_hovered(int id) override { return hovered.count(id) != 0; }
    // Width grows by text_width per byte of the text; with the default 0 every text measures 0
    // wide.
    int label_text_width(int, const std::string& text) override { return text_width * static_cast<int>(text.size()); }
    // Private prototypes take slots from 50 on.
    ParticleQ::ParticleSystem* clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                        const std::string& texture) override
    {
        // A null prototype records nothing; otherwise the texture is kept and the n-th clone gets
        // slot 50 + n - 1, so the first is 50.
        if (prototype == nullptr)
            return nullptr;
        textured.push_back(texture);
        return Slot(50 + static_cast<int>(textured.size()) - 1);
    }
    void destroy_particle(ParticleQ::ParticleSystem* system) override
    {
        // Only non-null systems are counted; nothing is removed from live or handles here.
        if (system != nullptr)
            ++destroyed;
    }
    void advance_particles(float seconds) override { advanced.push_back(seconds); }
    int random_int(int, int low, int high) override
    {
        // The generator argument is ignored. Queued values come out front first, clamped to the
        // range: with randoms {7}, a call for 0..5 yields 5 and empties the list, and later calls
        // yield low.
        if (randoms.empty())
            return low;
        const int value = std::clamp(randoms.front(), low, high);
        randoms.erase(randoms.begin());
        return value;
    }

    // The particle manager deleting a finished copy: it leaves the live set and its handle is cleared.
    void Finish(ParticleQ::ParticleSystem* system)
    {
        // Unlike stop_particle, this also removes the system from live, so is_particle_live turns
        // false.
        live.erase(system);
        if (ParticleQ::ParticleSystem** handle = handles[system])
            *handle = nullptr;
        handles[system] = nullptr;
    }
    // The address is only an identity for the system; slot must stay below the array's 4096 bytes.
    ParticleQ::ParticleSystem* Slot(int slot) { return reinterpret_cast<ParticleQ::ParticleSystem*>(&bytes[slot]); }
    // Lines must match whole: "play 170" does not count "play 170 loop".
    [[nodiscard]] int Count(const std::string& call) const
    {
        int count = 0;
        for (const std::string& c : calls)
            count += c == call ? 1 : 0;
        return count;
    }

    // Starting time in whatever unit the field reads from now(); tests that need another start set
    // it or let the field call set_now.
    float clock = 60000.0f;
    bool cheats = false;
    res_manager* res = nullptr;
    std::map<std::string, std::string> texts;
    int width = 1024;
    int height = 768;
    bool game_screen = true;
    // What current_group answers; show_group and activate_group never change it.
    int group = 1;
    std::map<int, float> fades;
    std::map<int, std::string> labels;
    int shakes = 0;
    int shake_x = 0;
    int shake_y = 0;
    std::vector<std::string> levels;
    // record_victory also checks this, and adds each recorded score to it.
    int player_score = -1; // below 0: no current player
    std::vector<std::string> calls;
    int instances = 0;
    std::map<std::string, int> prototypes; // loaded system names and their slots
    std::set<std::string> collections;
    std::vector<std::string> launches;
    std::set<const ParticleQ::ParticleSystem*> live;
    std::map<ParticleQ::ParticleSystem*, ParticleQ::ParticleSystem**> handles;
    int stops = 0;
    std::array<char, 4096> bytes{}; // fake handles: a slot or collection is the address of one of its bytes
    std::map<int, std::array<int, 4>> widgets;
    std::map<int, bool> visible;
    std::map<int, float> widget_alpha;
    std::set<int> hovered;
    int text_width = 0;
    std::vector<std::string> textured;
    int destroyed = 0;
    std::vector<float> advanced;
    std::vector<int> randoms; // handed out in order, then the low bound

    // A won level: the messages still shown, the groups entered and left, the victory screen and the
    // player's record, all recorded in calls.
    bool has_jumpout_messages() override { return jumpouts_shown; }
    void activate_group(int g, bool leave) override
    {
        // Records "enter 4" or "leave 4", the same line shape show_group uses, so tests can read
        // the order in calls.
        calls.push_back((leave ? "leave " : "enter ") + std::to_string(g));
    }
    void start_counter_blend(float from, float to) override
    {
        // Both values go through std::to_string, so the line reads with six decimals, as in
        // "counter 0.000000 1.000000".
        calls.push_back("counter " + std::to_string(from) + " " + std::to_string(to));
    }
    void set_victory_flag(bool victory) override { calls.push_back(victory ? "victory" : "no victory"); }
    bool has_players() override { return players; }
    void save_players() override { calls.push_back("save players"); }
    bool record_victory(const std::string& next_level, int score, int level_index) override
    {
        // Both a player list and a current player are needed; otherwise false comes back and
        // nothing is recorded or added.
        if (!players || player_score < 0)
            return false;
        calls.push_back("record " + next_level + " " + std::to_string(score) + " " + std::to_string(level_index));
        player_score += score;
        return true;
    }
    int collection_system_count(ParticleQ::ParticleCollection* collection) override
    {
        // Null yields 0 systems; any other collection has collection_systems (2 by default).
        return collection != nullptr ? collection_systems : 0;
    }
    void set_collection_parameter(ParticleQ::ParticleCollection*, int system, int program, int parameter,
                                  const std::string& text) override
    {
        calls.push_back("param " + std::to_string(system) + "." + std::to_string(program) + "." +
                        std::to_string(parameter) + " " + text);
    }
    void set_sound_program_parameter(int program, int index, float value) override
    {
        // The value is printed with six decimals, as in "sound param 2.1 0.500000".
        calls.push_back("sound param " + std::to_string(program) + "." + std::to_string(index) + " " +
                        std::to_string(value));
    }
    bool jumpouts_shown = false;
    bool players = false;
    int collection_systems = 2;

    // Every system of a collection has collection_programs programs; named parameters are recorded as
    // "param <system>.<program> <name>=<text>".
    int collection_program_count(ParticleQ::ParticleCollection* collection, int system) override
    {
        // Null or a system index outside 0..collection_systems-1 gives 0; with the default 2
        // systems, system 2 has no programs.
        return collection != nullptr && system >= 0 && system < collection_systems ? collection_programs : 0;
    }
    void set_collection_parameter_by_name(ParticleQ::ParticleCollection*, int system, int program,
                                          const std::string& name, const std::string& text) override
    {
        calls.push_back("param " + std::to_string(system) + "." + std::to_string(program) + " " + name + "=" + text);
    }
    int collection_programs = 2;
};

// A field whose player character (character 0) stands where the test puts it.
class TestField : public game_field
{
public:
    using game_field::game_field;
    bool get_npc_position(int id, int* x, int* y) const override
    {
        // Only character 0 exists, and only when has_npc is set; otherwise x and y are left
        // untouched.
        if (!has_npc || id != 0)
            return false;
        *x = npc_x;
        *y = npc_y;
        return true;
    }
    // Matches get_npc_position: 0 when the character is placed, -1 when there is none.
    [[nodiscard]] int get_player_npc_id() const override { return has_npc ? 0 : -1; }
    // These setters write protected field members directly, so a test skips the steps that would
    // normally set them.
    void SetWalkWish(bool on) { m_walk_sound_on = on; }
    void SetStatsStart(float time) { m_stats_start_time = time; }
    using game_field::hold_time_limit;

    // HUD: the mode's answers and flags.
    [[nodiscard]] float get_level_progress() override { return progress; }
    [[nodiscard]] float get_hud_slot_charge(int slot) override
    {
        // A slot outside charges reads 0, so an empty charges vector leaves every slot uncharged.
        return slot >= 0 && slot < static_cast<int>(charges.size()) ? charges[static_cast<std::size_t>(slot)] : 0.0f;
    }
    // One slot: empty and charged pictures (the third handle unused).
    void AddHudSlot(res_handle empty, res_handle charged)
    {
        // Each call adds three entries in this order: empty picture, charged picture, then a null
        // third handle.
        m_hud_slot_table.push_back(empty);
        m_hud_slot_table.push_back(charged);
        m_hud_slot_table.push_back(nullptr);
    }
    void SetHudHidden(bool hidden) { m_hud_hidden = hidden; }
    void SetHideHudBonuses(bool hide) { m_hide_hud_bonuses = hide; }
    void SetHideHudProgress(bool hide) { m_hide_hud_progress = hide; }
    void SetSelectorLocked(bool locked) { m_hud_selector_locked = locked; }
    void SetShowWidget1004(bool show) { m_show_hud_widget_1004 = show; }
    // Adds the difference from the current score, so going from 40 to 100 adds 60 and going from
    // 100 to 40 adds -60.
    void SetLevelScore(int score) { add_score(score - get_level_score(), true, 0); }

    bool has_npc = false;
    int npc_x = 0;
    int npc_y = 0;
    float progress = 0.0f;
    std::vector<float> charges;
};

class FieldTest : public LogFileTest
{
protected:
    void SetUp() override
    {
        // Each test gets a new file system over its own folder, set up after the log file fixture.
        LogFileTest::SetUp();
        CreateFileSystem(1);
        // The flag is saved here and put back in TearDown, so later tests see the setting they
        // started with.
        mCoding = GetCodingFlag();
        SetCodingFlag(true); // plain files, as the content is
    }
    void TearDown() override
    {
        // The field goes before the resource manager its host points to, and both go before the
        // file system is destroyed.
        mField.reset();
        mResources.reset();
        SetCodingFlag(mCoding);
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    static void WriteXml(const std::string& name, const std::string& attributes, const std::string& children)
    {
        // The attributes land on the root element and the children inside it, as in <root
        // a="1"><x/></root>.
        TestSupport::WriteFile(name, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root " + attributes + ">" +
                                         children + "</root>\n");
    }
    static void WriteLevel(const std::string& attributes, const std::string& children = "")
    {
        WriteXml("level.xml", attributes, children);
    }
    static void WriteCommon(const std::string& attributes, const std::string& children = "")
    {
        WriteXml("common.xml", attributes, children);
    }

    // The field of "level.xml" and "common.xml" (write them first).
    TestField& Build()
    {
        // The old field is destroyed before the configs are reopened under it; the new one gets no
        // application, both configs and mHost.
        mField.reset();
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        mField = std::make_unique<TestField>(nullptr, &mLevel, &mCommon, false, &mHost);
        return *mField;
    }

    // Pictures registered on demand under their file names: (name, cols) pairs; each file must exist.
    void RegisterPictures(const std::vector<std::pair<std::string, int>>& pictures)
    {
        // resource_qty matches the number of entries r0, r1, ..., each a type 1 resource with its
        // cel columns; calling again rewrites resources.xml and replaces the previous manager.
        std::string group = "<od resource_qty=\"" + std::to_string(pictures.size()) + "\">";
        for (std::size_t i = 0; i < pictures.size(); ++i)
            group += "<r" + std::to_string(i) + " name=\"" + pictures[i].first + "\" type=\"1\" cols=\"" +
                     std::to_string(pictures[i].second) + "\"/>";
        TestSupport::WriteFile("resources.xml", "<?xml version=\"1.0\"?>\n<root>" + group + "</od></root>\n");
        mResources = std::make_unique<res_manager>(&mResourceHost, "resources.xml");
        // Registered on demand, so a picture is loaded only when something asks for it, which
        // LoadedPictures can show.
        mResources->register_on_demand("root/od");
        mHost.res = mResources.get();
    }
    // Needs RegisterPictures first; before it mResources is null.
    [[nodiscard]] int LoadedPictures() const { return mResources->loaded().count; }

    RecordingFieldHost mHost;
    // The resource manager has its own host, apart from the field host mHost.
    FakeHost mResourceHost;
    std::unique_ptr<res_manager> mResources;
    config_handle mLevel;
    config_handle mCommon;
    std::unique_ptr<TestField> mField;
    bool mCoding = false;
};
