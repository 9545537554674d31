// Every number a player file holds (the player count, the current player, each player's settings, score,
// completed levels, bonus charges and difficulty, the local score lines), set one at a time to a huge number,
// to -1, to text and to nothing, in a file the game wrote itself: a start and an exit of the players must keep
// every player and every other value as it was, write the count right again, and name the key in the log at
// most once. A value that is not a number (text, nothing) is damage: the file as it was is kept aside once
// before the exit writes it; the count alone, which the players' records say again, is only written right.
// The numbers are found in the file, so a key added later is swept too.

#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "game/shell/profile_manager.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// "root/user_1/scores" -> "40": every attribute of a player file, by path.
using attribute_map = std::map<std::string, std::string>;

attribute_map attributes_of(const std::string& file)
{
    attribute_map found;
    auto config = CreateConfig(file);
    config->RewindNodes();
    while (config->NextNode())
    {
        const std::string element = config->GetNodePath();
        while (config->NextAttribute())
            found[element + "/" + config->GetAttributeName()] = config->GetAttributeString();
    }
    return found;
}

// One number of the file: its path and where its value stands in the text.
struct number_key
{
    std::string path;
    std::size_t at = 0;
    std::size_t length = 0;
};

std::vector<number_key> number_keys(const std::string& text)
{
    std::vector<number_key> keys;
    const std::regex element(R"(<([A-Za-z_][A-Za-z0-9_]*)([^>]*)>)");
    const std::regex number(R"(([A-Za-z_][A-Za-z0-9_]*)="(-?[0-9]+(\.[0-9]+)?)\")");
    for (auto e = std::sregex_iterator(text.begin(), text.end(), element); e != std::sregex_iterator(); ++e)
    {
        const std::string name = (*e)[1].str();
        const std::string path = name == "root" ? "root" : "root/" + name;
        const std::string body = (*e)[2].str();
        const std::size_t body_at = static_cast<std::size_t>(e->position(2));
        for (auto a = std::sregex_iterator(body.begin(), body.end(), number); a != std::sregex_iterator(); ++a)
            keys.push_back({path + "/" + (*a)[1].str(), body_at + static_cast<std::size_t>(a->position(2)),
                            static_cast<std::size_t>(a->length(2))});
    }
    return keys;
}

class PlayerFileSweep : public LogFileTest, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        CreateFileSystem(1);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override
    {
        DestroyFileSystem();
        LogFileTest::TearDown();
    }

    // Two players with progress in every list, the second current, saved by the game.
    std::string write_reference() const
    {
        {
            profile_manager profiles(nullptr, m_file.c_str(), 1.0f, 1.0f);
            profiles.add_player("Ann", "content/level/level_004.xml");
            profiles.add_player("Bo", "content/level/level_011.xml");
            player_profile& ann = profiles.get_player(0)->value;
            ann.score = 1200;
            ann.completed_levels->data[3] = true;
            ann.bonus_charges[2] = 0.5f;
            ann.sfx_volume = 0.25f;
            player_profile& bo = profiles.get_player(1)->value;
            bo.score = 98765;
            for (int level = 0; level < 11; ++level)
                bo.completed_levels->data[level] = true;
            bo.bonus_charges[6] = 3.0f;
            bo.difficulty = 2.0f;
            bo.simple_cur = true;
            bo.sound_muted = true;
            profiles.get_local_score(4)->score = 4321;
            profiles.select_player(1, false);
        }
        return TestSupport::ReadFile(m_file);
    }

    // The lines the log gained since the last call that name path.
    int new_lines_naming(const std::string& path)
    {
        const std::string text = LogText();
        std::istringstream added(text.substr(std::min(m_log_seen, text.size())));
        m_log_seen = text.size();
        int lines = 0;
        for (std::string line; std::getline(added, line);)
            lines += line.find(path) != std::string::npos ? 1 : 0;
        return lines;
    }

    const std::string m_folder = TestSupport::TestDir() + "/save";
    const std::string m_file = m_folder + "/user.xml";
    std::size_t m_log_seen = 0;
};

TEST_P(PlayerFileSweep, EveryNumberKeepsThePlayersThroughAStartAndAnExit)
{
    const std::string value = GetParam();
    const std::string reference = write_reference();
    const attribute_map expected = attributes_of(m_file);
    const std::vector<number_key> keys = number_keys(reference);
    // The count, the current player, two players' lists and the score lines are all there to sweep.
    ASSERT_GT(keys.size(), 2u * (completed_level_count + bonus_charge_count) + 10u);
    (void)new_lines_naming("");
    for (const number_key& key : keys)
    {
        SCOPED_TRACE(key.path + "=\"" + value + "\"");
        std::string changed = reference;
        changed.replace(key.at, key.length, value);
        TestSupport::WriteFile(m_file, changed);
        {
            profile_manager start(nullptr, m_file.c_str(), 1.0f, 1.0f);
            ASSERT_EQ(start.get_player_count(), 2);
        }
        // The exit wrote the file again: everything but the swept value is as the game wrote it, and a
        // damaged count is a right one again.
        attribute_map kept = attributes_of(m_file);
        if (key.path != "root/user_qty")
            kept.erase(key.path);
        attribute_map wanted = expected;
        if (key.path != "root/user_qty")
            wanted.erase(key.path);
        EXPECT_EQ(kept, wanted);
        EXPECT_LE(new_lines_naming(key.path), 1) << "said once at most";
        const bool number = value == "2000000000" || value == "-1";
        if (number || key.path == "root/user_qty")
        {
            EXPECT_FALSE(TestSupport::FileExists(m_file + ".bad")) << "every record was read";
        }
        else
        {
            EXPECT_EQ(TestSupport::ReadFile(m_file + ".bad"), changed) << "kept as it was";
            EXPECT_FALSE(TestSupport::FileExists(m_file + ".bad.1")) << "kept once";
        }
        std::filesystem::remove(m_file + ".bad");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PlayerFileSweep, testing::Values("2000000000", "-1", "abc", ""),
                         [](const testing::TestParamInfo<const char*>& param)
                         {
                             const std::string value = param.param;
                             return value.empty()    ? std::string("Empty")
                                    : value == "-1"  ? std::string("Negative")
                                    : value == "abc" ? std::string("Text")
                                                     : std::string("Huge");
                         });

} // namespace
