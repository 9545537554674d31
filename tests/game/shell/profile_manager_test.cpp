#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/profile_manager.hpp"
#include "tests/game/shell/profile_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Records what the profiles ask of the application and the sound library, one line a call.
class recording_target : public profile_settings_target
{
public:
    bool is_windowed() const override { return windowed; }
    void set_screen_mode(bool w, bool fully_ready_3d) override
    {
        calls.push_back(std::string(w ? "screen windowed" : "screen full") + (fully_ready_3d ? " fully ready" : ""));
    }
    void set_cursors(int cursor_set, bool custom_images) override
    {
        calls.push_back("cursors " + std::to_string(cursor_set) + (custom_images ? " custom" : " system"));
    }
    void set_volumes(float music, float effects) override
    {
        char text[64];
        std::snprintf(text, sizeof text, "volumes %g %g", static_cast<double>(music), static_cast<double>(effects));
        calls.push_back(text);
    }
    void report_save_problem(const std::string& folder, const std::string& reason) override
    {
        problems.push_back(folder + ": " + reason);
    }
    void report_unread_players(const std::string& text) override { unread.push_back(text); }

    bool windowed = false;
    std::vector<std::string> problems; // the save problems told, "<folder>: <reason>"
    std::vector<std::string> unread;   // the player file problems told
    std::vector<std::string> calls;
};

std::string user_xml(const std::string& root_attributes, const std::string& children = "")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root " + root_attributes + ">" + children + "</root>";
}

std::string user_element(int index, const std::string& attributes)
{
    return "<user_" + std::to_string(index) + " " + attributes + "/>";
}

// Every test gets a save folder of its own on the plain file system, and the leak count must come back to 0
// once the managers are gone.
class Profiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set_counted_live_bytes(0);
        CreateFileSystem(1);
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
        std::filesystem::create_directories(save_folder);
    }
    void TearDown() override
    {
        DestroyLog();
        DestroyFileSystem();
        EXPECT_EQ(counted_live_bytes(), 0);
    }

    void write_user(const std::string& bytes) const { TestSupport::WriteFile(user_file, bytes); }
    static void write_template(const std::string& bytes)
    {
        std::filesystem::create_directories("save");
        TestSupport::WriteFile("save/user.xml", bytes);
    }
    std::unique_ptr<profile_manager> open(float sfx = 1.0f, float mus = 1.0f)
    {
        return std::make_unique<profile_manager>(&target, user_file.c_str(), sfx, mus);
    }
    std::vector<std::string> files_in_save_folder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(save_folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // How many lines of the log hold text.
    static int log_lines_with(const std::string& text)
    {
        std::istringstream log(TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt"));
        int lines = 0;
        for (std::string line; std::getline(log, line);)
            lines += line.find(text) != std::string::npos ? 1 : 0;
        return lines;
    }

    const std::string save_folder = TestSupport::TestDir() + "/data/save";
    const std::string user_file = save_folder + "/user.xml";
    recording_target target;
};

TEST_F(Profiles, WithoutAnyFileTheDefaultTablesStandAndTheFirstSaveWritesAWholeFile)
{
    auto profiles = open();
    EXPECT_EQ(profiles->get_player_count(), 0);
    EXPECT_EQ(profiles->get_current_index(), 0);
    EXPECT_EQ(profiles->get_first_player(), nullptr);
    ASSERT_EQ(profiles->get_score_table_size(), 10);
    for (int i = 0; i < 10; ++i)
    {
        SCOPED_TRACE(i);
        ASSERT_NE(profiles->get_local_score(i), nullptr);
        EXPECT_STREQ(profiles->get_local_score(i)->name->c_str(), "Zorby");
        EXPECT_EQ(profiles->get_local_score(i)->score, (10 - i) * 1000);
        EXPECT_STREQ(profiles->get_remote_score(i)->name->c_str(), "Remote Zorby");
        EXPECT_EQ(profiles->get_remote_score(i)->score, (10 - i) * 10000);
    }
    for (int line : {-1, 10})
    {
        EXPECT_EQ(profiles->get_local_score(line), nullptr);
        EXPECT_EQ(profiles->get_remote_score(line), nullptr);
    }

    profiles->add_player("Ann", "content/level/level_003.xml");
    profiles->get_local_score(0)->score = 12345;
    profiles.reset();

    const std::string saved = TestSupport::ReadFile(user_file);
    EXPECT_EQ(saved.find("Remote"), std::string::npos);
    auto again = open();
    ASSERT_EQ(again->get_player_count(), 1);
    EXPECT_STREQ(again->get_first_player()->value.name->c_str(), "Ann");
    EXPECT_EQ(again->get_local_score(0)->score, 12345);
    EXPECT_STREQ(again->get_local_score(9)->name->c_str(), "Zorby");
}

TEST_F(Profiles, AFileWithoutPlayersOrScoresGivesEmptyScoreLines)
{
    write_user(user_xml("user_qty=\"0\" last_user=\"0\""));
    auto profiles = open();
    EXPECT_EQ(profiles->get_player_count(), 0);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_STREQ(profiles->get_local_score(i)->name->c_str(), "");
        EXPECT_EQ(profiles->get_local_score(i)->score, 0);
    }
    profiles->clear_local_scores();
    EXPECT_STREQ(profiles->get_local_score(9)->name->c_str(), "--empty--");
}

TEST_F(Profiles, RestoreRangeChecksTheCurrentPlayerAndClampsTheDifficulty)
{
    const struct
    {
        const char* last_user;
        int current;
    } cases[] = {{"5", 0}, {"3", 0}, {"-1", 0}, {"2", 2}, {"1", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.last_user);
        write_user(user_xml(std::string("user_qty=\"3\" last_user=\"") + c.last_user + "\"",
                            user_element(0, "name=\"A\" difficulty=\"0\"") +
                                user_element(1, "name=\"B\" difficulty=\"0.5\"") +
                                user_element(2, "name=\"C\" difficulty=\"0.09\"")));
        auto profiles = open();
        ASSERT_EQ(profiles->get_player_count(), 3);
        EXPECT_EQ(profiles->get_current_index(), c.current);
        EXPECT_FLOAT_EQ(profiles->get_player(0)->value.difficulty, 0.1f);
        EXPECT_FLOAT_EQ(profiles->get_player(1)->value.difficulty, 0.5f);
        EXPECT_FLOAT_EQ(profiles->get_player(2)->value.difficulty, 0.1f);
    }
}

TEST_F(Profiles, ArraysTakeExactlyTheirLengthFromTheFile)
{
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += " completed_level_" + std::to_string(i) + "=\"" + (i % 3 == 0 ? "1" : "0") + "\"";
    for (int i = 0; i < 9; ++i)
        many += " bonus_charge_" + std::to_string(i) + "=\"" + std::to_string(i + 1) + ".5\"";
    write_user(user_xml("user_qty=\"2\" last_user=\"1\"",
                        user_element(0, "name=\"Many\"" + many) +
                            user_element(1, "name=\"Few\" completed_level_2=\"7\" bonus_charge_1=\"0.25\"")));
    auto profiles = open();
    ASSERT_EQ(profiles->get_player_count(), 2);

    const player_profile& full = profiles->get_player(0)->value;
    ASSERT_EQ(full.completed_levels->count, 100);
    ASSERT_EQ(full.bonus_charges.size(), 7u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(full.completed_levels->data[i], i % 3 == 0) << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(full.bonus_charges[static_cast<std::size_t>(i)], static_cast<float>(i) + 1.5f) << i;

    const player_profile& sparse = profiles->get_player(1)->value;
    ASSERT_EQ(sparse.completed_levels->count, 100);
    ASSERT_EQ(sparse.bonus_charges.size(), 7u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(sparse.completed_levels->data[i], i == 2) << i;
    for (int i = 0; i < 7; ++i)
        EXPECT_FLOAT_EQ(sparse.bonus_charges[static_cast<std::size_t>(i)], i == 1 ? 0.25f : 0.0f) << i;
    // Missing volumes read as 0, as a missing value does.
    EXPECT_EQ(sparse.sfx_volume, 0.0f);
    EXPECT_EQ(sparse.mus_volume, 0.0f);
}

// Every stored field of one player, for setting a player and comparing one with it.
struct player_values
{
    std::string name;
    std::string next_level;
    bool fullscreen = true;
    bool custom_cur = true;
    bool simple_cur = false;
    float sfx_volume = 1.0f;
    float mus_volume = 1.0f;
    bool sound_muted = false;
    int score = 0;
    std::vector<bool> completed_levels = std::vector<bool>(100, false);
    bool disable_tutorial = false;
    std::vector<float> bonus_charges = std::vector<float>(7, 0.0f);
    float difficulty = 1.0f;
};

// Everything but the texts, which the manager sets when it adds the player.
void store(player_profile& player, const player_values& values)
{
    player.fullscreen = values.fullscreen;
    player.custom_cur = values.custom_cur;
    player.simple_cur = values.simple_cur;
    player.sfx_volume = values.sfx_volume;
    player.mus_volume = values.mus_volume;
    player.sound_muted = values.sound_muted;
    player.score = values.score;
    for (int i = 0; i < player.completed_levels->count; ++i)
        player.completed_levels->data[i] = values.completed_levels[static_cast<std::size_t>(i)];
    player.disable_tutorial = values.disable_tutorial;
    for (std::int64_t i = 0; i < player.bonus_charges.size(); ++i)
        player.bonus_charges[i] = values.bonus_charges[i];
    player.difficulty = values.difficulty;
}

void expect_player(const player_profile& player, const player_values& values)
{
    EXPECT_EQ(player.name->c_str(), values.name);
    EXPECT_EQ(player.next_level->c_str(), values.next_level);
    EXPECT_EQ(player.fullscreen, values.fullscreen);
    EXPECT_EQ(player.custom_cur, values.custom_cur);
    EXPECT_EQ(player.simple_cur, values.simple_cur);
    EXPECT_FLOAT_EQ(player.sfx_volume, values.sfx_volume);
    EXPECT_FLOAT_EQ(player.mus_volume, values.mus_volume);
    EXPECT_EQ(player.sound_muted, values.sound_muted);
    EXPECT_EQ(player.score, values.score);
    EXPECT_EQ(std::vector<bool>(player.completed_levels->data,
                                player.completed_levels->data + player.completed_levels->count),
              values.completed_levels);
    EXPECT_EQ(player.disable_tutorial, values.disable_tutorial);
    ASSERT_EQ(player.bonus_charges.size(), values.bonus_charges.size());
    for (std::size_t i = 0; i < values.bonus_charges.size(); ++i)
        EXPECT_FLOAT_EQ(player.bonus_charges[i], values.bonus_charges[i]) << i;
    EXPECT_FLOAT_EQ(player.difficulty, values.difficulty);
}

TEST_F(Profiles, NewPlayersTakeTheDefaults)
{
    target.windowed = true;
    auto profiles = open(0.25f, 0.75f);
    profiles->add_player(nullptr, nullptr);
    player_values expected;
    expected.fullscreen = false; // the application runs in a window
    expected.sfx_volume = 0.25f;
    expected.mus_volume = 0.75f;
    expect_player(profiles->get_last_player()->value, expected);

    target.windowed = false;
    profiles->add_player("Full", "");
    EXPECT_TRUE(profiles->get_last_player()->value.fullscreen);
}

TEST_F(Profiles, NameUniquenessIgnoresBlanks)
{
    auto profiles = open();
    profiles->add_player("Ann Lee", "");
    profiles->add_player("Bob", "");
    const struct
    {
        int index;
        const char* name;
        bool unique;
    } cases[] = {
        {1, "AnnLee", false}, {0, "AnnLee", true}, {1, " A n n L e e ", false}, {1, "annlee", true}, {0, "Bob", false},
        {1, "Bob", true},     {-1, "Bob", false},  {2, "Carl", true},           {1, nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + " " + (c.name ? c.name : "null"));
        EXPECT_EQ(profiles->is_name_unique(c.index, c.name), c.unique);
    }
    EXPECT_TRUE(profile_manager::is_only_blanks(""));
    EXPECT_TRUE(profile_manager::is_only_blanks("   "));
    EXPECT_FALSE(profile_manager::is_only_blanks(" a "));
    EXPECT_FALSE(profile_manager::is_only_blanks(nullptr));
}

TEST_F(Profiles, SelectingAPlayerOutsideTheListChangesNothing)
{
    auto profiles = open();
    profiles->add_player("A", "");
    profiles->add_player("B", "");
    profiles->select_player(1, false);
    EXPECT_TRUE(target.calls.empty());
    for (int index : {-1, 2})
    {
        profiles->select_player(index, true);
        EXPECT_EQ(profiles->get_current_index(), 1);
    }
    EXPECT_TRUE(target.calls.empty());
    EXPECT_EQ(profiles->get_player(-1), nullptr);
    EXPECT_EQ(profiles->get_player(2), nullptr);
    EXPECT_STREQ(profiles->get_player(1)->value.name->c_str(), "B");

    profiles->select_player(0, true);
    EXPECT_EQ(profiles->get_current_index(), 0);
    EXPECT_FALSE(target.calls.empty());
}

TEST_F(Profiles, ApplyingSettingsReachesScreenCursorsAndVolumes)
{
    auto profiles = open();
    profiles->apply_current_settings();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"screen full fully ready", "cursors -1 custom", "volumes 1 1"}));

    profiles->add_player("A", "");
    player_profile& player = profiles->get_first_player()->value;
    const struct
    {
        bool fullscreen, simple, custom, muted;
        std::vector<std::string> calls;
    } cases[] = {
        {true, false, true, false, {"screen full", "cursors 0 custom", "volumes 0.75 0.5"}},
        {false, true, false, false, {"screen windowed", "cursors 1 system", "volumes 0.75 0.5"}},
        {true, false, true, true, {"screen full", "cursors 0 custom", "volumes 0 0"}},
    };
    for (const auto& c : cases)
    {
        player.fullscreen = c.fullscreen;
        player.simple_cur = c.simple;
        player.custom_cur = c.custom;
        player.sound_muted = c.muted;
        player.mus_volume = 0.75f;
        player.sfx_volume = 0.5f;
        target.calls.clear();
        profiles->apply_current_settings();
        EXPECT_EQ(target.calls, c.calls);
    }

    profile_manager nowhere(nullptr, user_file.c_str(), 1.0f, 1.0f);
    nowhere.apply_current_settings(); // settings without a target go nowhere
}

// The attribute names of the element under the walk, in file order.
std::vector<std::string> attribute_names(EngineQ::ConfigNull& config)
{
    std::vector<std::string> names;
    config.RewindAttributes();
    while (config.NextAttribute())
        names.emplace_back(config.GetAttributeName());
    return names;
}

TEST_F(Profiles, SavingWritesEveryAttributeInTheFileOrder)
{
    {
        auto profiles = open();
        profiles->add_player("A", "content/level/level_001.xml");
        profiles->add_player("B", "content/level/level_002.xml");
        profiles->select_player(1, false);
        profiles->save();
    }

    std::vector<std::string> player_attributes = {"name",       "fullscreen",  "custom_cur", "simple_cur", "sfx_volume",
                                                  "mus_volume", "sound_muted", "next_level", "scores"};
    for (int i = 0; i < 100; ++i)
        player_attributes.push_back("completed_level_" + std::to_string(i));
    player_attributes.emplace_back("disable_tutorial");
    for (int i = 0; i < 7; ++i)
        player_attributes.push_back("bonus_charge_" + std::to_string(i));
    player_attributes.emplace_back("difficulty");
    std::vector<std::string> score_attributes;
    for (int i = 0; i < 10; ++i)
    {
        score_attributes.push_back("name_" + std::to_string(i));
        score_attributes.push_back("score_" + std::to_string(i));
    }

    auto config = CreateConfig(user_file);
    ASSERT_TRUE(config->IsLoaded());
    config->RewindNodes();
    std::vector<std::string> elements;
    while (config->NextNode())
    {
        const std::string element = config->GetNodeName();
        elements.push_back(element);
        SCOPED_TRACE(element);
        if (element == "root")
            EXPECT_EQ(attribute_names(*config), (std::vector<std::string>{"user_qty", "last_user"}));
        else if (element == "local_scores")
            EXPECT_EQ(attribute_names(*config), score_attributes);
        else
            EXPECT_EQ(attribute_names(*config), player_attributes);
    }
    EXPECT_EQ(elements, (std::vector<std::string>{"root", "user_0", "user_1", "local_scores"}));
    EXPECT_EQ(config->GetInt("root/user_qty"), 2);
    EXPECT_EQ(config->GetInt("root/last_user"), 1);
}

TEST_F(Profiles, RoundTripKeepsEveryFieldOfEveryPlayer)
{
    player_values first;
    first.name = "First One";
    first.next_level = "content/level/level_007.xml";
    player_values second;
    second.name = "Second";
    second.next_level = "content/level/level_0100.xml";
    second.fullscreen = false;
    second.custom_cur = false;
    second.simple_cur = true;
    second.sfx_volume = 0.3f;
    second.mus_volume = 0.6f;
    second.sound_muted = true;
    second.score = 987654;
    for (std::size_t i = 0; i < 100; ++i)
        second.completed_levels[i] = i % 7 == 1;
    second.disable_tutorial = true;
    for (std::size_t i = 0; i < 7; ++i)
        second.bonus_charges[i] = 0.125f * static_cast<float>(i);
    second.difficulty = 2.5f;
    {
        auto profiles = open();
        profiles->add_player(first.name.c_str(), first.next_level.c_str());
        profiles->add_player(second.name.c_str(), second.next_level.c_str());
        store(profiles->get_player(1)->value, second);
        profiles->get_player(0)->value.difficulty = 0.05f; // below the floor: comes back raised
        profiles->get_local_score(3)->name->append(" Lee");
        profiles->get_local_score(3)->score = 4242;
        profiles->select_player(1, false);
    }

    auto profiles = open();
    ASSERT_EQ(profiles->get_player_count(), 2);
    EXPECT_EQ(profiles->get_current_index(), 1);
    first.difficulty = 0.1f;
    expect_player(profiles->get_player(0)->value, first);
    expect_player(profiles->get_player(1)->value, second);
    EXPECT_STREQ(profiles->get_local_score(3)->name->c_str(), "Zorby Lee");
    EXPECT_EQ(profiles->get_local_score(3)->score, 4242);
    EXPECT_EQ(profiles->get_local_score(4)->score, 6000);
}

TEST_F(Profiles, RemovingAPlayerKeepsTheSamePlayerCurrent)
{
    const struct
    {
        int current;
        int removed;
        const char* now_current; // the current player's name afterwards
    } cases[] = {
        {2, 0, "C"}, {2, 1, "C"}, {2, 3, "C"}, {2, 2, "D"}, {3, 3, "C"}, {0, 0, "B"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.current) + " " + std::to_string(c.removed));
        auto profiles = open();
        for (const char* name : {"A", "B", "C", "D"})
            profiles->add_player(name, "");
        profiles->select_player(c.current, false);
        profile_manager::player_node* removed = profiles->get_player(c.removed);
        profile_manager::player_node* after = removed->next;
        EXPECT_EQ(profiles->remove_player(removed), after);
        ASSERT_EQ(profiles->get_player_count(), 3);
        EXPECT_STREQ(profiles->get_player(profiles->get_current_index())->value.name->c_str(), c.now_current);
        profiles.reset();
        std::filesystem::remove(user_file);
    }

    auto profiles = open();
    profiles->add_player("Only", "");
    EXPECT_EQ(profiles->remove_player(profiles->get_first_player()), nullptr);
    EXPECT_EQ(profiles->get_player_count(), 0);
    EXPECT_EQ(profiles->get_current_index(), 0);
    EXPECT_EQ(profiles->remove_player(nullptr), nullptr);
}

TEST_F(Profiles, AnUnreadableFileIsKeptBeforeTheTemplateReplacesIt)
{
    const std::string broken = "this was a profile file before the disk went bad";
    const std::string template_file = user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Tim\""));
    write_user(broken);
    write_template(template_file);
    {
        auto profiles = open();
        ASSERT_EQ(profiles->get_player_count(), 1);
        EXPECT_STREQ(profiles->get_first_player()->value.name->c_str(), "Tim");
        EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), broken);
        EXPECT_EQ(TestSupport::ReadFile(user_file), template_file);
        const std::string log = TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt");
        EXPECT_NE(log.find("kept as '" + user_file + ".bad'"), std::string::npos) << log;
        EXPECT_NE(log.find("Restoring profiles config..."), std::string::npos) << log;
        // Tim is the template's: none of the file's players was read.
        EXPECT_EQ(target.unread, (std::vector<std::string>{"The player file '" + user_file +
                                                           "' was damaged, and Pebbly Wayfare could not read all of "
                                                           "it.\nNo player could be recovered from it.\nThe file as "
                                                           "it was is kept as '" +
                                                           user_file + ".bad'."}));
        // Why it could not be read is for the log.
        EXPECT_NE(log.find("the file does not begin with <?xml version=\"1.0\": it is not an XML document"),
                  std::string::npos)
            << log;
    }

    // A second bad file never replaces the one kept before.
    write_user("broken again");
    {
        auto profiles = open();
    }
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), broken);
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad.1"), "broken again");

    // An empty file holds nothing to keep.
    write_user("");
    {
        auto profiles = open();
    }
    EXPECT_FALSE(TestSupport::FileExists(user_file + ".bad.2"));
    EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad", "user.xml.bad.1"}));
    EXPECT_EQ(target.unread.size(), 2u) << "an empty file held nobody: nothing to say";
}

// A named pipe, a socket or a folder at user.xml (planted, or left by a tool gone wrong) opens at once as a
// player file that can't be read: the player is told once, word for word what stands there (not that a damaged
// file held no player he could recover), nothing is saved over it (not the template, not a save, which fails and
// says once that the player file is what it is) and it is left as it is; no copy or temporary file is left beside
// it. Once it is gone, saves go through again.
TEST_F(Profiles, WhatIsNotAFileAtTheNameIsToldOnceAndNeverSavedOver)
{
    write_template(user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Tim\"")));
    for (const TestSupport::NotAFile kind : TestSupport::kNotAFileKinds)
    {
        const std::string what = TestSupport::NotAFileName(kind);
        SCOPED_TRACE(what);
        target.unread.clear();
        target.problems.clear();
        std::filesystem::remove_all(user_file);
        ASSERT_TRUE(TestSupport::PlantNotAFile(user_file, kind));
        {
            auto profiles = open();
            EXPECT_EQ(profiles->get_player_count(), 0) << "the template's players are not the file's";
            EXPECT_EQ(target.unread, (std::vector<std::string>{
                                         "The player file '" + user_file + "' can't be read (it is " + what +
                                         ", not a file), so it is not saved over: progress made from now on is not "
                                         "saved. Moving or deleting it lets the game save again."}));
            profiles->add_player("Kim", "");
            EXPECT_FALSE(profiles->save());
            EXPECT_FALSE(profiles->save());
            // A failing save is told once, naming the player file as what it is.
            EXPECT_EQ(target.problems, (std::vector<std::string>{save_folder + ": the player file '" + user_file +
                                                                 "' can't be read (it is " + what +
                                                                 ", not a file), so it is not saved over"}));
            EXPECT_TRUE(TestSupport::IsPlanted(user_file, kind));
        }
        EXPECT_EQ(target.unread.size(), 1u);
        EXPECT_TRUE(TestSupport::IsPlanted(user_file, kind));
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
        EXPECT_GE(log_lines_with(user_file + " can't be read (it is " + what + ", not a file)"), 1);
    }

    std::filesystem::remove_all(user_file);
    {
        auto profiles = open();
        profiles->add_player("Kim", "");
        EXPECT_TRUE(profiles->save());
    }
    EXPECT_STREQ(open()->get_last_player()->value.name->c_str(), "Kim");
}

TEST_F(Profiles, AnUnreadableFileWithoutATemplateIsKeptAndANewFileWritten)
{
    write_user("garbage");
    {
        auto profiles = open();
        EXPECT_EQ(profiles->get_player_count(), 0);
        EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), "garbage");
        profiles->add_player("Kim", "");
    }
    auto profiles = open();
    ASSERT_EQ(profiles->get_player_count(), 1);
    EXPECT_STREQ(profiles->get_first_player()->value.name->c_str(), "Kim");
}

TEST_F(Profiles, AFileCutShortKeepsWhatItHoldsAndIsKeptWhenSavedOver)
{
    const std::string cut =
        user_xml("user_qty=\"2\" last_user=\"1\"", user_element(0, "name=\"Ann\" scores=\"50\"") + "<user_1 name=\"Bo")
            .substr(0, 150);
    write_user(cut);
    {
        auto profiles = open();
        ASSERT_GE(profiles->get_player_count(), 1);
        EXPECT_STREQ(profiles->get_first_player()->value.name->c_str(), "Ann");
        EXPECT_EQ(profiles->get_first_player()->value.score, 50);
    }
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), cut);
    EXPECT_STREQ(open()->get_first_player()->value.name->c_str(), "Ann");
}

TEST_F(Profiles, AMissingSaveFolderIsMadeForTheTemplate)
{
    std::filesystem::remove_all(save_folder);
    write_template(user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Tim\"")));
    auto profiles = open();
    EXPECT_EQ(profiles->get_player_count(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(save_folder));
}

TEST(ProfileRules, NamesAndNextLevels)
{
    const struct
    {
        const char* name;
        bool allowed;
    } names[] = {
        {"Ann Lee 2", true},       {"", true},       {"abcdefghijABCDEFGHIJ", true}, {"abcdefghijABCDEFGHIJK", false},
        {"../etc", false},         {"a/b", false},   {"Tab\there", false},           {"\xC3\xA9t\xC3\xA9", false},
        {"quote\"amp&lt<", false}, {nullptr, false},
    };
    for (const auto& c : names)
    {
        SCOPED_TRACE(c.name ? c.name : "null");
        EXPECT_EQ(is_allowed_profile_name(c.name), c.allowed);
    }

    const struct
    {
        const char* level;
        bool allowed;
    } levels[] = {
        {"content/level/level_000.xml", true},
        {"content/level/level_0100.xml", true},
        {"", true},
        {nullptr, true},
        {"content/level/level_00.xml", false},
        {"content/level/level_01000.xml", false},
        {"content/level/../../x.xml", false},
        {"/etc/level_000.xml", false},
        {"content/level/level_0a0.xml", false},
        {"content\\level\\level_000.xml", false},
        {"content/level/level_000.xml/..", false},
    };
    for (const auto& c : levels)
    {
        SCOPED_TRACE(c.level ? c.level : "null");
        EXPECT_EQ(is_allowed_next_level(c.level), c.allowed);
    }
}

TEST_F(Profiles, NamesLevelsAndCountsFromTheFileAreCheckedAsUserInput)
{
    write_user(user_xml("user_qty=\"2147483647\" last_user=\"1\"",
                        user_element(0, "name=\"Bob&lt;script&gt;/../x\" next_level=\"../../../etc/passwd\"") +
                            user_element(1, "name=\"A very long name that goes on and on\" "
                                            "next_level=\"content/level/level_012.xml\"")));
    {
        auto profiles = open();
        ASSERT_EQ(profiles->get_player_count(), 2);
        EXPECT_STREQ(profiles->get_player(0)->value.name->c_str(), "Bobscriptx");
        EXPECT_STREQ(profiles->get_player(0)->value.next_level->c_str(), "content/level/level_000.xml");
        EXPECT_STREQ(profiles->get_player(1)->value.name->c_str(), "A very long name tha");
        EXPECT_STREQ(profiles->get_player(1)->value.next_level->c_str(), "content/level/level_012.xml");
        EXPECT_EQ(profiles->get_current_index(), 1);
        // A name changed in place after the checks is still stored by the rule.
        profiles->get_player(0)->value.name->append("/../../evil");
    }
    auto profiles = open();
    EXPECT_STREQ(profiles->get_player(0)->value.name->c_str(), "Bobscriptxevil");
    EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
}

// The player file as a link to a file elsewhere (a dotfiles set-up) is saved through the link, which stays; a
// copy kept aside never goes through a link.
TEST_F(Profiles, TheFileIsSavedThroughItsLinkAndKeptCopiesNeverAre)
{
    const std::string outside = TestSupport::TestDir() + "/outside.xml";
    const std::string outside_bytes = user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Out\""));
    TestSupport::WriteFile(outside, outside_bytes);
    std::filesystem::create_symlink(outside, user_file);
    {
        auto profiles = open();
        ASSERT_EQ(profiles->get_player_count(), 1);
        profiles->add_player("In", "");
    }
    EXPECT_TRUE(std::filesystem::is_symlink(user_file));
    EXPECT_EQ(std::filesystem::read_symlink(user_file), outside);
    EXPECT_EQ(open()->get_player_count(), 2);
    EXPECT_NE(TestSupport::ReadFile(outside).find("name=\"In\""), std::string::npos);

    // A kept bad file does not go through a link planted under its name either.
    const std::string victim = TestSupport::TestDir() + "/victim.txt";
    TestSupport::WriteFile(victim, "keep me");
    std::filesystem::remove(user_file);
    std::filesystem::create_symlink(victim, user_file + ".bad");
    write_user("garbage");
    open();
    EXPECT_EQ(TestSupport::ReadFile(victim), "keep me");
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad.1"), "garbage");
}

// The body of a child process: saves the profiles `saves` times, each save with new values that belong
// together. With a kill moment, a thread kills the whole process then, as "kill -9" would, whatever the
// saving thread is doing; should the saves end first, the child waits for it.
[[noreturn]] void save_in_a_loop(const std::string& user_file, int saves,
                                 std::optional<std::chrono::microseconds> kill_at)
{
    if (kill_at)
        std::thread(
            [moment = *kill_at]
            {
                std::this_thread::sleep_for(moment);
                std::raise(SIGKILL);
            })
            .detach();
    {
        profile_manager profiles(nullptr, user_file.c_str(), 1.0f, 1.0f);
        while (profiles.get_player_count() < 3)
            profiles.add_player("Player", "content/level/level_000.xml");
        for (int i = 0; i < saves; ++i)
        {
            for (auto* node = profiles.get_first_player(); node != nullptr; node = node->next)
            {
                node->value.score = i;
                node->value.completed_levels->data[i % 100] = !node->value.completed_levels->data[i % 100];
                node->value.difficulty = 1.0f + static_cast<float>(i);
            }
            profiles.save();
        }
    }
    while (kill_at)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    std::_Exit(0);
}

// What a kill must never leave behind: a file that does not load whole.
void expect_whole_file(const std::string& user_file)
{
    auto config = CreateConfig(user_file);
    ASSERT_TRUE(config->IsLoaded());
    ASSERT_EQ(config->GetInt("root/user_qty"), 3);
    const int score = config->GetInt("root/user_0/scores");
    for (int i = 0; i < 3; ++i)
    {
        const std::string element = "root/user_" + std::to_string(i);
        EXPECT_EQ(config->GetInt(element + "/scores"), score);
        EXPECT_FLOAT_EQ(config->GetFloat(element + "/difficulty"), 1.0f + static_cast<float>(score));
    }
    EXPECT_NE(config->GetString("root/local_scores/score_9"), nullptr);
}

TEST_F(Profiles, KillingTheProgramMidSaveNeverLeavesABrokenFile)
{
    // The child must be a fork of this process, with its file system and save folder.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");
    constexpr int saves = 200;
    // One undisturbed run measures how long the saves take, so the kills spread over all of them.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EXIT(save_in_a_loop(user_file, saves, std::nullopt), ::testing::ExitedWithCode(0), "");
    const auto run_time = std::chrono::steady_clock::now() - start;
    expect_whole_file(user_file);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(run_time).count());
    constexpr int kills = 12;
    for (int round = 0; round < kills && !HasFatalFailure(); ++round)
    {
        SCOPED_TRACE(round);
        const std::chrono::microseconds kill_at(moment(random));
        EXPECT_EXIT(save_in_a_loop(user_file, saves, kill_at), ::testing::KilledBySignal(SIGKILL), "");
        expect_whole_file(user_file);
    }
    GTEST_FLAG_SET(death_test_style, style);
    // The file was never found unreadable, so nothing was ever set aside.
    {
        auto profiles = open();
        EXPECT_EQ(profiles->get_player_count(), 3);
    }
    // Killed saves leave their temporary files ("user.xml.<random hex>.tmp"), whose hex may read "bad".
    for (const std::string& name : files_in_save_folder())
        EXPECT_TRUE(name.rfind("user.xml.bad", 0) != 0 || name.ends_with(".tmp")) << name;
    // The next start clears them all away, and the player file stays whole.
    remove_stale_save_temporaries(user_file);
    for (const std::string& name : files_in_save_folder())
        EXPECT_FALSE(name.rfind("user.xml.", 0) == 0 && name.ends_with(".tmp")) << name;
    expect_whole_file(user_file);
}

// At start only the player file's own leftovers go: its writer's names, exactly, and files only.
TEST_F(Profiles, StaleSaveTemporariesAreRemovedAndNothingElse)
{
    write_user("<?xml version=\"1.0\"?>\n<root user_qty=\"0\"/>");
    // The file's own replacements, and those of its kept copies a kill during the copy left.
    const std::vector<std::string> stale = {"user.xml.0123456789abcdef.tmp", "user.xml.ffffffffffffffff.tmp",
                                            "user.xml.bad.0123456789abcdef.tmp", "user.xml.bad.9.0123456789abcdef.tmp"};
    const std::vector<std::string> kept = {
        "user.xml",
        "user.xml.bad",
        "user.xml.tmp",                  // the template's copy, another writer's name
        "user.xml.0123456789ABCDEF.tmp", // not the writer's lower-case digits
        "user.xml.0123456789abcde.tmp",  // a digit short
        "user.xml.0123456789abcdefg.tmp",
        "user.xml.0123456789abcdeg.tmp",
        "other.xml.0123456789abcdef.tmp", // another file's
        "user.xml.0123456789abcdef.tmp.keep",
        "user.xml.bad.10.0123456789abcdef.tmp", // no name a copy is kept under
        "user.xml.bad.x.0123456789abcdef.tmp",
        "user.xml.bak.0123456789abcdef.tmp",
    };
    for (const std::string& name : stale)
        TestSupport::WriteFile(save_folder + "/" + name, "<root");
    for (const std::string& name : kept)
        if (name != "user.xml")
            TestSupport::WriteFile(save_folder + "/" + name, "keep");
    // A folder under a matching name is not a leftover of a save.
    std::filesystem::create_directory(save_folder + "/user.xml.aaaaaaaaaaaaaaaa.tmp");

    EXPECT_EQ(remove_stale_save_temporaries(user_file), 4);
    std::vector<std::string> expected = kept;
    expected.push_back("user.xml.aaaaaaaaaaaaaaaa.tmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_in_save_folder(), expected);
    EXPECT_EQ(remove_stale_save_temporaries(save_folder + "/missing/user.xml"), 0) << "a folder that is not there";
}

// The count is only a claim: every record the file holds is read, the disagreement is logged once, and the
// next save writes the count right. Nothing is set aside, since nothing was left unread.
TEST_F(Profiles, ADamagedPlayerCountKeepsEveryPlayerAndHisProgress)
{
    const char* counts[] = {"-1", "0", "abc", "", "1", "3", "2000000000", nullptr};
    for (const char* count : counts)
    {
        SCOPED_TRACE(count != nullptr ? std::string("user_qty=\"") + count + "\"" : "no user_qty");
        write_user(two_players_file(count));
        const int lines_before = log_lines_with("root/user_qty");
        {
            auto profiles = open();
            expect_two_players(*profiles);
            EXPECT_EQ(log_lines_with("root/user_qty"), lines_before + 1);
        }
        auto config = CreateConfig(user_file);
        EXPECT_STREQ(config->GetString("root/user_qty"), "2");
        config.reset();
        auto again = open();
        expect_two_players(*again);
        EXPECT_EQ(log_lines_with("root/user_qty"), lines_before + 1) << "a right count says nothing";
        EXPECT_TRUE(target.problems.empty());
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
    }
}

// Records are taken by their number: a gap loses no one, and the current player is the one last_user names.
// Records that can't be read (past the players' limit, twice under one number, a number not written
// plainly) leave the file not read whole: it is kept aside, once, before the first save replaces it.
TEST_F(Profiles, RecordsLeftUnreadKeepTheFileAsideBeforeTheFirstSave)
{
    std::string past_limit;
    for (int i = 0; i <= profile_manager::max_players; ++i)
        past_limit += user_element(i, "name=\"P" + std::to_string(i) + "\"");
    const struct
    {
        const char* label;
        std::string file;
        std::vector<std::string> names; // the players read, in order
        std::string current;
        const char* lost; // the player left unread, named in the box; null when none is
    } cases[] = {
        {"a gap",
         user_xml("user_qty=\"2\" last_user=\"2\"", user_element(0, "name=\"Ann\"") + user_element(2, "name=\"Cy\"")),
         {"Ann", "Cy"},
         "Cy",
         nullptr},
        {"out of order",
         user_xml("user_qty=\"2\" last_user=\"0\"", user_element(1, "name=\"Bo\"") + user_element(0, "name=\"Ann\"")),
         {"Ann", "Bo"},
         "Ann",
         nullptr},
        {"past the limit", user_xml("user_qty=\"101\" last_user=\"100\"", past_limit), {}, "P0", "P100"},
        {"twice under one number",
         user_xml("user_qty=\"3\" last_user=\"0\"",
                  user_element(0, "name=\"Ann\"") + user_element(1, "name=\"Bo\"") + user_element(1, "name=\"Bo2\"")),
         {"Ann", "Bo"},
         "Ann",
         "Bo2"},
        {"not a plain number",
         user_xml("user_qty=\"2\" last_user=\"0\"", user_element(0, "name=\"Ann\"") + "<user_01 name=\"Zed\"/>"),
         {"Ann"},
         "Ann",
         "Zed"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.file);
        {
            auto profiles = open();
            // No names listed: the first of the players' limit, P0, P1, ...
            const int count = c.names.empty() ? profile_manager::max_players : static_cast<int>(c.names.size());
            ASSERT_EQ(profiles->get_player_count(), count);
            for (int i = 0; i < count; ++i)
                EXPECT_STREQ(profiles->get_player(i)->value.name->c_str(),
                             c.names.empty() ? ("P" + std::to_string(i)).c_str() : c.names[i].c_str());
            EXPECT_STREQ(profiles->get_player(profiles->get_current_index())->value.name->c_str(), c.current.c_str());
            EXPECT_EQ(TestSupport::ReadFile(user_file), c.file) << "read, not yet written";
            EXPECT_TRUE(profiles->save());
            EXPECT_TRUE(profiles->save());
        }
        if (c.lost != nullptr)
        {
            EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), c.file);
            EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
            EXPECT_GE(log_lines_with("was not read whole; it is kept as '" + user_file + ".bad'"), 1);
            ASSERT_EQ(target.unread.size(), 1u);
            EXPECT_NE(target.unread[0].find("\nCould not be recovered: " + std::string(c.lost) +
                                            ".\nThe file as it was is kept as '" + user_file + ".bad'."),
                      std::string::npos)
                << target.unread[0];
        }
        else
        {
            EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
            EXPECT_TRUE(target.unread.empty());
        }
        target.unread.clear();
    }
}

// A save that fails keeps the old file and is told once with the folder and the system's reason; a save
// that goes through ends it, and the next failure is told again.
TEST_F(Profiles, AFailedSaveIsToldOnceUntilASaveGoesThroughAgain)
{
    auto profiles = open();
    profiles->add_player("Ann", "content/level/level_002.xml");
    ASSERT_TRUE(profiles->save());
    const std::string saved = TestSupport::ReadFile(user_file);

    // The folder is gone: the replacement can't even be made.
    std::filesystem::remove_all(save_folder);
    profiles->get_first_player()->value.score = 10;
    EXPECT_FALSE(profiles->save());
    EXPECT_FALSE(profiles->save());
    EXPECT_EQ(target.problems, (std::vector<std::string>{save_folder + ": No such file or directory"}));
    EXPECT_EQ(
        log_lines_with("Can't open file '" + user_file + "' in FileSystemGeneric::Open: No such file or directory"), 2);

    std::filesystem::create_directories(save_folder);
    EXPECT_TRUE(profiles->save());
    const std::string second = TestSupport::ReadFile(user_file);
    EXPECT_NE(second.find("scores=\"10\""), std::string::npos);

    // Stopped between the written replacement and its rename, as a full disk or a crash would leave it.
    SetReplacementCheck([](const std::string&) { return false; });
    profiles->get_first_player()->value.score = 20;
    EXPECT_FALSE(profiles->save());
    EXPECT_FALSE(profiles->save());
    SetReplacementCheck(nullptr);
    EXPECT_EQ(TestSupport::ReadFile(user_file), second);
    ASSERT_EQ(target.problems.size(), 2u);
    EXPECT_EQ(target.problems[1], save_folder + ": stopped before it replaced the file");
    EXPECT_NE(saved, second);
}

// One player as a damaged file gives him back: the player of write_three_players at index, under the name
// read, with every value but lost ("*": the values after a cut, which are not looked at).
struct recovered_player
{
    std::string name;
    int index;
    std::string lost; // an attribute the damage took, or ""
};

void expect_recovered(const profile_manager& profiles, int at, const recovered_player& expected)
{
    SCOPED_TRACE(expected.name);
    const profile_manager::player_node* node = profiles.get_player(at);
    ASSERT_NE(node, nullptr);
    const player_profile& player = node->value;
    EXPECT_EQ(player.name->c_str(), expected.name);
    if (expected.lost == "*")
        return;
    const int i = expected.index;
    EXPECT_EQ(player.score, expected.lost == "scores" ? 0 : 1234 * (i + 1));
    EXPECT_EQ(player.next_level->c_str(), "content/level/level_00" + std::to_string(i + 4) + ".xml");
    for (int level = 0; level < 10; ++level)
        EXPECT_EQ(player.completed_levels->data[level],
                  level <= i + 3 && expected.lost != "completed_level_" + std::to_string(level))
            << level;
    EXPECT_FLOAT_EQ(player.difficulty, 1.5f + static_cast<float>(i));
}

// A player file damaged the way disks, syncs and hand edits damage it: every player whose record can be read
// on its own is taken, a damaged record without only the value the damage fell in; the file as it was is
// kept aside at once, once; the box says who was recovered, who not and where the copy is; the next save
// writes every player recovered, whole, and reads back without a word.
TEST_F(Profiles, ADamagedFileGivesBackEveryPlayerItStillHolds)
{
    write_three_players(user_file);
    const std::string original = TestSupport::ReadFile(user_file);
    ASSERT_GT(original.size(), 3000u) << "three whole records";
    // The same players under other names, as another computer's file would hold them.
    std::string other = original;
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"\"Ann\"", "\"Dee\""}, {"\"Bo\"", "\"Eve\""}, {"\"Cy\"", "\"Fay\""}})
        other.replace(other.find(from), from.size(), to);
    const auto at = [&](const std::string& what, std::size_t from = 0)
    {
        const std::size_t found = original.find(what, from);
        EXPECT_NE(found, std::string::npos) << what;
        return found;
    };
    const std::size_t bo = at("<user_1 ");
    const std::size_t cy = at("<user_2 ");
    const auto broken = [&](std::size_t offset, char byte = '<')
    {
        std::string bytes = original;
        bytes[offset] = byte;
        return bytes;
    };
    const std::vector<recovered_player> all = {{"Ann", 0, ""}, {"Bo", 1, ""}, {"Cy", 2, ""}};
    const struct
    {
        const char* label;
        std::string damaged;
        std::vector<recovered_player> players;
        int current;
        std::string told; // what the box says between its first line and where the copy is
    } cases[] = {
        {"a broken quote in the first record's score",
         broken(at("scores=\"") + 7),
         {{"Ann", 0, "scores"}, {"Bo", 1, ""}, {"Cy", 2, ""}},
         2,
         "Recovered: Ann, Bo and Cy. Some of the progress of Ann could not be read."},
        {"a broken '=' in the middle record",
         broken(at("completed_level_2=", bo) + 17, ':'),
         {{"Ann", 0, ""}, {"Bo", 1, "completed_level_2"}, {"Cy", 2, ""}},
         2,
         "Recovered: Ann, Bo and Cy. Some of the progress of Bo could not be read."},
        {"a broken quote in the middle record's name",
         broken(at("name=\"Bo\"") + 5),
         {{"Ann", 0, ""}, {"Player", 1, ""}, {"Cy", 2, ""}},
         2,
         "Recovered: Ann, Player and Cy. The name of one player could not be read; that player is now called Player."},
        {"a broken quote in the last record's completed levels",
         broken(at("completed_level_5=\"1\"", cy) + 20, '!'),
         {{"Ann", 0, ""}, {"Bo", 1, ""}, {"Cy", 2, "completed_level_5"}},
         2,
         "Recovered: Ann, Bo and Cy. Some of the progress of Cy could not be read."},
        {"a broken '<' opening the last record", broken(cy, 'x'), all, 2, "Recovered: Ann, Bo and Cy."},
        {"cut in the middle record",
         original.substr(0, bo + 200),
         {{"Ann", 0, ""}, {"Bo", 1, "*"}},
         0,
         "Recovered: Ann and Bo. Some of the progress and settings of Bo could not be read. The high score table could "
         "not be read.\nThe file ends early: the player stored after Bo is missing from it."},
        {"all but its last 20 bytes", original.substr(0, original.size() - 20), all, 2,
         "Recovered: Ann, Bo and Cy. Some of the high scores could not be read.\nThe file ends early, but after its "
         "last player: no player is missing from it."},
        {"another player file appended",
         original + "\r\n" + other,
         {{"Ann", 0, ""}, {"Bo", 1, ""}, {"Cy", 2, ""}, {"Dee", 0, ""}, {"Eve", 1, ""}, {"Fay", 2, ""}},
         2,
         "Recovered: Ann, Bo, Cy, Dee, Eve and Fay."},
        {"the same file twice", original + original, all, 2, "Recovered: Ann, Bo and Cy."},
        {"stray elements after the root",
         original +
             "\r\n<junk a=\"1\"/>\r\n<user_0 name=\"Dee\" scores=\"1234\" next_level=\"content/level/level_004.xml\" "
             "completed_level_0=\"1\" completed_level_1=\"1\" completed_level_2=\"1\" completed_level_3=\"1\" "
             "difficulty=\"1.5\"/>text",
         {{"Ann", 0, ""}, {"Bo", 1, ""}, {"Cy", 2, ""}, {"Dee", 0, ""}},
         2,
         "Recovered: Ann, Bo, Cy and Dee."},
        {"NUL bytes after the root", original + std::string(4096, '\0'), all, 2, "Recovered: Ann, Bo and Cy."},
        {"a record damaged past reading",
         original.substr(0, cy) + "<user_2 \x01\x02/>" + original.substr(original.find("<local_scores")),
         {{"Ann", 0, ""}, {"Bo", 1, ""}},
         0,
         "Recovered: Ann and Bo.\nCould not be recovered: 1 player."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.damaged);
        target.unread.clear();
        const std::string heading =
            "The player file '" + user_file + "' was damaged, and Pebbly Wayfare could not read all of it.\n";
        const std::string kept = "\nThe file as it was is kept as '" + user_file + ".bad'.";
        {
            auto profiles = open();
            ASSERT_EQ(profiles->get_player_count(), static_cast<int>(c.players.size()));
            for (std::size_t i = 0; i < c.players.size(); ++i)
                expect_recovered(*profiles, static_cast<int>(i), c.players[i]);
            EXPECT_EQ(profiles->get_current_index(), c.current);
            EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), c.damaged) << "kept before anything is saved";
            EXPECT_EQ(target.unread, (std::vector<std::string>{heading + c.told + kept}));
            EXPECT_TRUE(profiles->save());
        }
        // Kept once: no second copy by the save, nor by the next start.
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
        EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), c.damaged);
        {
            auto again = open();
            EXPECT_EQ(target.unread.size(), 1u) << "the file saved is whole";
            ASSERT_EQ(again->get_player_count(), static_cast<int>(c.players.size()));
            for (std::size_t i = 0; i < c.players.size(); ++i)
                expect_recovered(*again, static_cast<int>(i), c.players[i]);
        }
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
    }
}

// Twenty damages in a row, each start reading the file the last one left and each damage a new one: every
// damaged file is kept exactly once and no kept copy is ever replaced. Once every name for a copy is taken
// the damaged file itself is left as it is, never saved over, and the box says so. Starts killed before
// their first save (the same bytes read again) and kills during the copy (its writer's temporary file left
// behind, no copy made) add no copy and leave no temporary file once the next start has swept.
TEST_F(Profiles, TwentyDamagesInARowKeepEveryDamagedFileOnce)
{
    write_three_players(user_file);
    std::map<std::string, std::string> copies; // every copy made, as it was made
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        // A different byte broken each time, in one of the records.
        std::string damaged = TestSupport::ReadFile(user_file);
        const std::size_t record = damaged.find("<user_" + std::to_string(round % 3) + " ");
        ASSERT_NE(record, std::string::npos);
        damaged[damaged.find("=\"", record + 20 + static_cast<std::size_t>(round) * 7)] = '<';
        write_user(damaged);
        // A kill during the copy: the copy's replacement was being written.
        const std::string copy_name = round % 10 == 0 ? "user.xml.bad" : "user.xml.bad." + std::to_string(round % 10);
        TestSupport::WriteFile(save_folder + "/" + copy_name + ".0123456789abcdef.tmp", damaged.substr(0, 100));
        remove_stale_save_temporaries(user_file);
        for (int start = 0; start < 3; ++start)
        {
            target.unread.clear();
            std::unique_ptr<profile_manager> profiles = open();
            ASSERT_EQ(profiles->get_player_count(), 3);
            ASSERT_EQ(target.unread.size(), 1u);
            if (round < 10)
            {
                EXPECT_NE(target.unread[0].find("\nThe file as it was is kept as '"), std::string::npos);
            }
            else
            {
                EXPECT_NE(target.unread[0].find("\nThe folder '" + save_folder +
                                                "' holds ten copies of damaged player files already"),
                          std::string::npos)
                    << target.unread[0];
            }
            // A start killed before its first save leaves the damaged file as it was for the next one.
            profiles.reset();
            if (start < 2 && round < 10)
                write_user(damaged);
        }
        std::map<std::string, int> held; // how many files of the save folder hold each copy's bytes
        for (const std::string& name : files_in_save_folder())
        {
            EXPECT_FALSE(name.ends_with(".tmp")) << name;
            if (name == "user.xml")
                continue;
            const std::string bytes = TestSupport::ReadFile(save_folder + "/" + name);
            if (copies.count(name) == 0)
                copies[name] = bytes;
            EXPECT_EQ(copies[name], bytes) << name << " was replaced";
        }
        int holding = 0;
        for (const std::string& name : files_in_save_folder())
            holding += TestSupport::ReadFile(save_folder + "/" + name) == damaged ? 1 : 0;
        EXPECT_EQ(holding, 1) << "the damaged file is kept exactly once";
        EXPECT_EQ(copies.size(), static_cast<std::size_t>(std::min(round + 1, 10)));
        if (round >= 10)
        {
            EXPECT_EQ(TestSupport::ReadFile(user_file), damaged) << "not saved over without a copy";
        }
    }
}

// A damaged file whose copy can't be kept (every copy's name is taken, here by folders) is never saved over:
// the player is told that no copy could be kept, the saves fail and say why once, and the first save after a
// name comes free keeps the copy and then writes the file.
TEST_F(Profiles, ADamagedFileIsNotSavedOverUntilItsCopyIsKept)
{
    write_three_players(user_file);
    const std::string damaged = TestSupport::ReadFile(user_file).substr(0, 1000);
    write_user(damaged);
    std::filesystem::create_directory(user_file + ".bad");
    for (int i = 1; i < 10; ++i)
        std::filesystem::create_directory(user_file + ".bad." + std::to_string(i));
    auto profiles = open();
    ASSERT_EQ(target.unread.size(), 1u);
    EXPECT_NE(
        target.unread[0].find("\nThe folder '" + save_folder + "' holds ten copies of damaged player files already"),
        std::string::npos)
        << target.unread[0];
    EXPECT_FALSE(profiles->save());
    EXPECT_FALSE(profiles->save());
    EXPECT_EQ(TestSupport::ReadFile(user_file), damaged);
    EXPECT_EQ(target.problems.size(), 1u);

    std::filesystem::remove(user_file + ".bad.9");
    EXPECT_TRUE(profiles->save());
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad.9"), damaged);
    EXPECT_NE(TestSupport::ReadFile(user_file), damaged);
}

// Player files far larger than any the game writes, and ones that would fill the log or the box, are read to
// the menu as any other: every player that can be read is there, the box and the log stay small (names from
// the file cut as quoted file names are, records past the players' limit counted in one line), and nothing
// is saved over what could not be read. Ends in a few seconds: the time grows with the file's size alone
// (profile_bench measures it).
TEST_F(Profiles, LargeAndHostilePlayerFilesLoadWithEveryReadablePlayer)
{
    write_three_players(user_file);
    const std::string three = TestSupport::ReadFile(user_file);
    const auto with_elements = [&three](std::size_t size)
    {
        std::string bytes = three;
        const std::string empty = "\r\n  <e/>";
        std::string filler;
        while (filler.size() + three.size() < size)
            filler += empty;
        bytes.insert(bytes.find("<local_scores") - 4, filler);
        return bytes;
    };
    const std::string five_mb = with_elements(5u << 20);
    std::string five_mb_damaged = five_mb;
    five_mb_damaged[five_mb_damaged.find("score_3=\"", five_mb_damaged.find("<local_scores")) + 8] = '<';
    std::string ten_thousand =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root user_qty=\"10000\" last_user=\"0\">";
    for (int i = 0; i < 10000; ++i)
        ten_thousand += "\r\n  " + user_element(i, "name=\"P" + std::to_string(i) + "\" scores=\"" + std::to_string(i) +
                                                       "\" next_level=\"content/level/level_001.xml\"");
    ten_thousand += "\r\n</root>";
    ten_thousand[ten_thousand.find("scores=\"5\"") + 7] = '<'; // P5 loses his score
    const std::string long_name(1u << 20, 'N');
    const std::string long_element = three + "\r\n<" + long_name + " a=\"1\"/>";
    std::string long_lost = three;
    long_lost.insert(long_lost.find("<local_scores"), user_element(0, "name=\"" + long_name + "\"") + "\r\n  ");

    std::vector<std::string> hundred;
    for (int i = 0; i < profile_manager::max_players; ++i)
        hundred.push_back("P" + std::to_string(i));
    const std::string lost_first_ten =
        "\nCould not be recovered: P100, P101, P102, P103, P104, P105, P106, P107, P108, P109 and 9890 more players.";
    const std::string long_name_cut = "\nCould not be recovered: " + std::string(77, 'N') + "....\n";
    const struct
    {
        const char* label;
        const std::string& bytes;
        std::vector<std::string> players; // in order; empty names the three of write_three_players
        const char* told;                 // a line the box holds; null when there is no box
    } cases[] = {
        {"a well-formed 5 MB file of many elements", five_mb, {}, nullptr},
        {"the same damaged after its elements",
         five_mb_damaged,
         {},
         "Recovered: Ann, Bo and Cy. Some of the high scores"},
        {"10,000 records, one damaged", ten_thousand, hundred, lost_first_ten.c_str()},
        {"a record left unread, named with 1 MiB", long_lost, {}, long_name_cut.c_str()},
        {"an element named with 1 MiB after the root", long_element, {}, "\nRecovered: Ann, Bo and Cy.\nThe file as"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.bytes);
        target.unread.clear();
        DestroyLog();
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
        auto profiles = open();
        if (c.players.empty())
        {
            ASSERT_EQ(profiles->get_player_count(), 3);
            for (const char* name : {"Ann", "Bo", "Cy"})
                expect_written_player(*profiles, name[0] == 'A' ? 0 : name[0] == 'B' ? 1 : 2, name);
        }
        else
        {
            ASSERT_EQ(profiles->get_player_count(), static_cast<int>(c.players.size()));
            for (std::size_t i = 0; i < c.players.size(); ++i)
                EXPECT_EQ(profiles->get_player(static_cast<int>(i))->value.name->c_str(), c.players[i]);
        }
        DestroyLog(); // writes the log out
        EXPECT_LT(TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt").size(), 100u * 1024u);
        const bool past_limit = c.players.size() == static_cast<std::size_t>(profile_manager::max_players);
        EXPECT_EQ(log_lines_with("past the players' limit"), past_limit ? 1 : 0) << "one line counts them all";
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
        if (c.told == nullptr)
        {
            EXPECT_TRUE(target.unread.empty());
            EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
        }
        else
        {
            ASSERT_EQ(target.unread.size(), 1u);
            EXPECT_NE(target.unread[0].find(c.told), std::string::npos) << target.unread[0];
            EXPECT_LT(target.unread[0].size(), 2000u);
            // Kept before anything is saved, and the save after writes the players read.
            EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), c.bytes);
        }
        EXPECT_TRUE(TestSupport::ReadFile(user_file) == c.bytes) << "read, not written";
        profiles.reset();
        EXPECT_TRUE(TestSupport::ReadFile(user_file + ".bad") == (c.told != nullptr ? c.bytes : std::string()));
    }
}

// The box after a damaged player file, word for word for each kind of loss: only the player's words, never an
// offset or the parser's reasons (those are in the log).
TEST_F(Profiles, TheRecoveryBoxSaysWhatWasLostInAPlayersWords)
{
    write_three_players(user_file);
    const std::string original = TestSupport::ReadFile(user_file);
    const std::size_t bo = original.find("<user_1 ");
    const std::size_t cy = original.find("<user_2 ");
    const auto broken = [&original](const std::string& at, std::size_t from, std::size_t past)
    {
        std::string bytes = original;
        bytes[bytes.find(at, from) + past] = '<';
        return bytes;
    };
    const std::string heading =
        "The player file '" + user_file + "' was damaged, and Pebbly Wayfare could not read all of it.\n";
    const std::string kept = "\nThe file as it was is kept as '" + user_file + ".bad'.";
    const struct
    {
        const char* label;
        std::string bytes;
        bool names_taken; // every name for a kept copy is taken
        std::string told;
    } cases[] = {
        {"only a name lost", broken("name=\"Bo\"", 0, 5), false,
         heading +
             "Recovered: Ann, Player and Cy. The name of one player could not be read; that player is now called "
             "Player." +
             kept},
        {"some progress lost", broken("completed_level_2=\"1\"", bo, 18), false,
         heading + "Recovered: Ann, Bo and Cy. Some of the progress of Bo could not be read." + kept},
        {"some settings lost", broken("sfx_volume=\"", cy, 11), false,
         heading + "Recovered: Ann, Bo and Cy. Some of the settings of Cy could not be read." + kept},
        {"a record lost",
         original.substr(0, cy) + "<user_2 \x01\x02/>" + original.substr(original.find("<local_scores")), false,
         heading + "Recovered: Ann and Bo.\nCould not be recovered: 1 player." + kept},
        {"cut after the last player, none missing by the file's count",
         original.substr(0, original.find("<local_scores")), false,
         heading +
             "Recovered: Ann, Bo and Cy. The high score table could not be read.\nThe file ends early, but after "
             "its last player: no player is missing from it." +
             kept},
        {"cut with players missing", original.substr(0, bo - 2), false,
         heading +
             "Recovered: Ann. The high score table could not be read.\nThe file ends early: the 2 players stored "
             "after Ann are missing from it." +
             kept},
        {"every name for a kept copy taken", broken("scores=\"", 0, 7), true,
         heading + "Recovered: Ann, Bo and Cy. Some of the progress of Ann could not be read.\nThe folder '" +
             save_folder +
             "' holds ten copies of damaged player files already ('user.xml.bad' to 'user.xml.bad.9'), so no copy of "
             "this one could be kept and it is not saved over: progress made from now on is not saved. Moving or "
             "deleting old copies from that folder lets the game keep this file and save again."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.bytes);
        if (c.names_taken)
            for (int i = 0; i < 10; ++i)
                TestSupport::WriteFile(user_file + ".bad" + (i == 0 ? "" : "." + std::to_string(i)), "old copy");
        target.unread.clear();
        auto profiles = open();
        EXPECT_EQ(target.unread, (std::vector<std::string>{c.told}));
        for (const char* word : {"offset", "parse", "error", "<", ">"})
            EXPECT_EQ(c.told.find(word), std::string::npos) << word;
        if (c.names_taken)
        {
            // Never saved over, and the first failed save says what to do in the same words.
            EXPECT_FALSE(profiles->save());
            EXPECT_EQ(TestSupport::ReadFile(user_file), c.bytes);
            ASSERT_EQ(target.problems.size(), 1u);
            EXPECT_NE(target.problems[0].find("moving or deleting old copies lets the game save again"),
                      std::string::npos)
                << target.problems[0];
        }
    }
}

// A record without a name, or with one the name rule leaves empty or blank, is given a name the player can
// see and change: "Player", then "Player 2", ..., the first no other player has (blanks not counted, as the
// menu counts them). Nothing is lost, so nothing is kept aside or said; the names given are saved.
TEST_F(Profiles, NamelessPlayersAreGivenNamesNoOtherPlayerHas)
{
    write_user(user_xml("user_qty=\"6\" last_user=\"0\"",
                        user_element(0, "scores=\"10\"") + user_element(1, "name=\"Player\"") +
                            user_element(2, "name=\"   \" scores=\"20\"") + user_element(3, "name=\"Player2\"") +
                            user_element(4, "name=\"\xC3\xA9\xC3\xA9\" scores=\"30\"") +
                            user_element(5, "name=\"\" scores=\"40\"")));
    const std::vector<std::string> names = {"Player 3", "Player", "Player 4", "Player2", "Player 5", "Player 6"};
    {
        auto profiles = open();
        ASSERT_EQ(profiles->get_player_count(), 6);
        for (int i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            const char* name = profiles->get_player(i)->value.name->c_str();
            EXPECT_EQ(name, names[static_cast<std::size_t>(i)]);
            EXPECT_TRUE(is_allowed_profile_name(name));
            EXPECT_TRUE(profiles->is_name_unique(i, name));
        }
        EXPECT_EQ(profiles->get_player(2)->value.score, 20);
        EXPECT_EQ(log_lines_with("has no name; it is called"), 4);
        EXPECT_TRUE(target.unread.empty());
    }
    EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
    auto again = open();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(again->get_player(i)->value.name->c_str(), names[static_cast<std::size_t>(i)]);
    EXPECT_EQ(log_lines_with("has no name; it is called"), 4) << "the names were saved";
}

} // namespace

namespace
{

// The largest player file the game writes: every player it may hold, each with the longest name, every level
// done, every float at its widest, and the widest scores.
std::string largest_written_file(const std::string& path)
{
    {
        profile_manager profiles(nullptr, path.c_str(), 1.0f, 1.0f);
        for (int i = 0; i < profile_manager::max_players; ++i)
        {
            std::string name = "Player" + std::to_string(i);
            name.resize(max_profile_name_length, 'W');
            profiles.add_player(name.c_str(), "content/level/level_9999.xml");
            player_profile& player = profiles.get_last_player()->value;
            player.score = -2147483647 - 1;
            for (int level = 0; level < completed_level_count; ++level)
                player.completed_levels->data[level] = true;
            for (std::int64_t charge = 0; charge < player.bonus_charges.size(); ++charge)
                player.bonus_charges[charge] = -3.0e38f;
            player.sfx_volume = player.mus_volume = player.difficulty = -3.0e38f;
        }
        for (int line = 0; line < profiles.get_score_table_size(); ++line)
        {
            profiles.get_local_score(line)->name->append("WWWWWWWWWWWWWWWWWWWW");
            profiles.get_local_score(line)->score = -2147483647 - 1;
        }
        EXPECT_TRUE(profiles.save());
    }
    return TestSupport::ReadFile(path);
}

} // namespace

// The largest file the game can write is read as any other, and lies far below the size past which a file is
// set aside unread: twenty times and more.
TEST_F(Profiles, TheLargestFileTheGameWritesIsFarBelowTheLargestRead)
{
    const std::string largest = largest_written_file(user_file);
    RecordProperty("bytes", static_cast<int>(largest.size()));
    EXPECT_LT(static_cast<std::int64_t>(largest.size()) * 20, profile_manager::largest_file_read) << largest.size();
    auto profiles = open();
    EXPECT_EQ(profiles->get_player_count(), profile_manager::max_players);
    EXPECT_TRUE(target.unread.empty());
    EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml"}));
}

// A player file larger than the largest read is never read (so a start takes no time or memory for it,
// whatever its size): it is moved aside whole under the first free name of a copy, and the box says so word for
// word; the start goes on as without a file (the template's players), and the save writes a new file beside the
// one moved. Sizes past what an int holds (here sparse files, made at once) are seen for what they are, on the
// pack-aware file system the game uses too. With every name for a copy taken, the file is left where it is and
// never saved over; the first save after a name comes free moves it and goes through.
TEST_F(Profiles, APlayerFileFarLargerThanAnyTheGameWritesIsMovedAsideUnread)
{
    write_template(user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Tim\"")));
    const std::string head = user_xml("user_qty=\"1\" last_user=\"0\"", user_element(0, "name=\"Ann\""));
    const struct
    {
        const char* label;
        int file_system; // CreateFileSystem's kind
        std::uintmax_t size;
        const char* shown; // as the box gives the size
    } cases[] = {
        {"one byte too large", 1, static_cast<std::uintmax_t>(profile_manager::largest_file_read) + 1, "8 MB"},
        {"3 GB", 1, std::uintmax_t{3} << 30, "3072 MB"},
        {"4 GB and 100 bytes, pack-aware", 2, (std::uintmax_t{4} << 30) + 100, "4096 MB"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        CreateFileSystem(c.file_system);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(head);
        std::filesystem::resize_file(user_file, c.size);
        target.unread.clear();
        {
            auto profiles = open();
            // The template's player (on the plain file system: the pack-aware one codes what it reads and writes
            // as the start's coding probe sets it, which this test does not run).
            if (c.file_system == 1)
            {
                ASSERT_EQ(profiles->get_player_count(), 1);
                EXPECT_STREQ(profiles->get_first_player()->value.name->c_str(), "Tim");
            }
            EXPECT_EQ(target.unread,
                      (std::vector<std::string>{
                          "The player file '" + user_file + "' is " + c.shown +
                          ", far larger than any player file Pebbly Wayfare writes, so it was not read and the game "
                          "starts without its players.\nThe file as it was is kept as '" +
                          user_file + ".bad'."}));
            EXPECT_EQ(std::filesystem::file_size(user_file + ".bad"), c.size);
            profiles->add_player("Kim", "");
        }
        std::string kept_head(head.size(), '\0');
        std::ifstream(user_file + ".bad", std::ios::binary)
            .read(kept_head.data(), static_cast<std::streamsize>(head.size()));
        EXPECT_EQ(kept_head, head);
        EXPECT_EQ(std::filesystem::file_size(user_file + ".bad"), c.size);
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
        if (c.file_system == 1)
        {
            auto again = open();
            ASSERT_EQ(again->get_player_count(), 2);
            EXPECT_STREQ(again->get_last_player()->value.name->c_str(), "Kim");
        }
        std::filesystem::remove(user_file + ".bad");
    }
    CreateFileSystem(1);

    // Every name for a copy taken: left where it is, unread, never saved over.
    std::filesystem::remove_all(save_folder);
    std::filesystem::create_directories(save_folder);
    for (int i = 0; i < 10; ++i)
        std::filesystem::create_directory(user_file + ".bad" + (i == 0 ? "" : "." + std::to_string(i)));
    write_user(head);
    std::filesystem::resize_file(user_file, std::uintmax_t{1} << 30);
    target.unread.clear();
    target.problems.clear();
    auto profiles = open();
    EXPECT_EQ(profiles->get_player_count(), 0) << "nothing replaces it, the template neither";
    EXPECT_EQ(target.unread,
              (std::vector<std::string>{
                  "The player file '" + user_file +
                  "' is 1024 MB, far larger than any player file Pebbly Wayfare writes, so it was not read and the "
                  "game starts without its players.\nThe folder '" +
                  save_folder +
                  "' holds ten copies of damaged player files already ('user.xml.bad' to 'user.xml.bad.9'), so no "
                  "copy of this one could be kept and it is not saved over: progress made from now on is not saved. "
                  "Moving or deleting old copies from that folder lets the game keep this file and save again."}));
    profiles->add_player("Kim", "");
    EXPECT_FALSE(profiles->save());
    EXPECT_FALSE(profiles->save());
    EXPECT_EQ(target.problems.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(user_file), std::uintmax_t{1} << 30);
    std::filesystem::remove(user_file + ".bad.4");
    EXPECT_TRUE(profiles->save());
    EXPECT_EQ(std::filesystem::file_size(user_file + ".bad.4"), std::uintmax_t{1} << 30);
    EXPECT_STREQ(open()->get_last_player()->value.name->c_str(), "Kim");
}

// A number with a broken byte that leaves the file well-formed is damage, not a shorter number: the value reads
// as missing (never 56 of "56x8"), the file as it was is kept aside once before anything is saved over it, and
// the box says whose progress or settings, or which scores, it took, word for word. The save writes the rest
// whole, and the next start reads it without a word.
TEST_F(Profiles, ANumberWithABrokenByteIsDamageNotAShorterNumber)
{
    write_three_players(user_file);
    const std::string original = TestSupport::ReadFile(user_file);
    const std::size_t bo = original.find("<user_1 ");
    const std::size_t cy = original.find("<user_2 ");
    // The value of the attribute at (found from from), its byte at past replaced by byte.
    const auto broken = [&original](const std::string& attribute, std::size_t from, std::size_t past, char byte)
    {
        std::string bytes = original;
        bytes[bytes.find(attribute + "=\"", from) + attribute.size() + 2 + past] = byte;
        return bytes;
    };
    const std::string heading =
        "The player file '" + user_file + "' was damaged, and Pebbly Wayfare could not read all of it.\n";
    const std::string kept = "\nThe file as it was is kept as '" + user_file + ".bad'.";
    const struct
    {
        const char* label;
        std::string bytes;
        std::string told;
        int ann_score; // as read
    } cases[] = {
        {"a letter in Ann's score", broken("scores", 0, 2, 'x'),
         heading + "Recovered: Ann, Bo and Cy. Some of the progress of Ann could not be read." + kept, 0},
        {"a control byte in Ann's score", broken("scores", 0, 1, '\x01'),
         heading + "Recovered: Ann, Bo and Cy. Some of the progress of Ann could not be read." + kept, 0},
        {"a byte that is no character in Bo's completed level", broken("completed_level_2", bo, 0, '\xff'),
         heading + "Recovered: Ann, Bo and Cy. Some of the progress of Bo could not be read." + kept, 1234},
        {"a letter in Cy's volume", broken("sfx_volume", cy, 3, 'q'),
         heading + "Recovered: Ann, Bo and Cy. Some of the settings of Cy could not be read." + kept, 1234},
        {"a letter in a high score", broken("score_3", 0, 1, 'x'),
         heading + "Recovered: Ann, Bo and Cy. Some of the high scores could not be read." + kept, 1234},
        {"a letter in the current player", broken("last_user", 0, 0, 'x'),
         heading + "Recovered: Ann, Bo and Cy." + kept, 1234},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.bytes);
        target.unread.clear();
        {
            auto profiles = open();
            ASSERT_EQ(profiles->get_player_count(), 3);
            EXPECT_EQ(profiles->get_first_player()->value.score, c.ann_score);
            EXPECT_EQ(target.unread, (std::vector<std::string>{c.told}));
            EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), c.bytes);
        }
        EXPECT_GE(log_lines_with("', not a number; it is read as missing"), 1);
        auto again = open();
        EXPECT_EQ(target.unread.size(), 1u) << "the saved file is whole";
        EXPECT_EQ(again->get_first_player()->value.score, c.ann_score);
        EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
    }
}

// "The high score table could not be read" is said of a file that had one: cut short (the game writes the table
// after the players), or with the table's element damaged past reading; a damaged file whose end is there and
// that never held a table says nothing of one.
TEST_F(Profiles, TheHighScoreTableIsSaidLostOnlyOfAFileThatHadOne)
{
    write_three_players(user_file);
    const std::string original = TestSupport::ReadFile(user_file);
    const std::size_t scores = original.find("<local_scores");
    const std::size_t after_scores = original.find("/>", scores) + 2;
    std::string without = original.substr(0, scores) + original.substr(after_scores);
    without[without.find("scores=\"") + 7] = '<';
    std::string scores_broken = original;
    scores_broken[scores] = 'x';
    scores_broken[scores_broken.find("scores=\"") + 7] = '<';
    const std::string heading = "The player file '" + user_file +
                                "' was damaged, and Pebbly Wayfare could not read all of it.\nRecovered: Ann, Bo and "
                                "Cy. Some of the progress of Ann could not be read.";
    const std::string kept = "\nThe file as it was is kept as '" + user_file + ".bad'.";
    const struct
    {
        const char* label;
        std::string bytes;
        std::string told;
    } cases[] = {
        {"no table at all", without, heading + kept},
        {"the table's element damaged", scores_broken, heading + " The high score table could not be read." + kept},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(save_folder);
        std::filesystem::create_directories(save_folder);
        write_user(c.bytes);
        target.unread.clear();
        auto profiles = open();
        EXPECT_EQ(target.unread, (std::vector<std::string>{c.told}));
    }
}

// A save does not read the file again when nothing else wrote it since this session read or wrote it; when
// something did (a hand edit, another program), a file that is not whole is kept aside before it is replaced.
TEST_F(Profiles, AFileDamagedSinceTheStartIsKeptBeforeASaveReplacesIt)
{
    write_three_players(user_file);
    auto profiles = open();
    const std::string damaged = TestSupport::ReadFile(user_file).substr(0, 500);
    write_user(damaged);
    ASSERT_TRUE(profiles->save());
    EXPECT_EQ(TestSupport::ReadFile(user_file + ".bad"), damaged);
    ASSERT_TRUE(profiles->save());
    EXPECT_EQ(files_in_save_folder(), (std::vector<std::string>{"user.xml", "user.xml.bad"}));
    profiles.reset();
    auto again = open();
    ASSERT_EQ(again->get_player_count(), 3);
    expect_written_player(*again, 0, "Ann");
}
