#pragma once
// A player file of two players with progress in every kind of field, the second one current, for the tests
// that damage one part of it and check that the players come through whole.

#include "game/shell/profile_manager.hpp"

#include <gtest/gtest.h>
#include <string>

// The file, its user_qty the text given (null: no user_qty at all).
inline std::string two_players_file(const char* count)
{
    const std::string root = (count != nullptr ? std::string("user_qty=\"") + count + "\" " : "") + "last_user=\"1\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<root " + root +
           "><user_0 name=\"Ann\" next_level=\"content/level/level_004.xml\" scores=\"1200\" completed_level_0=\"1\" "
           "completed_level_3=\"1\" bonus_charge_2=\"0.5\"/><user_1 name=\"Bo\" "
           "next_level=\"content/level/level_001.xml\" scores=\"40\" completed_level_0=\"1\" difficulty=\"2\"/></root>";
}

// Both players as the file has them, Bo current.
inline void expect_two_players(const profile_manager& profiles)
{
    ASSERT_EQ(profiles.get_player_count(), 2);
    EXPECT_EQ(profiles.get_current_index(), 1);
    const player_profile& ann = profiles.get_player(0)->value;
    EXPECT_STREQ(ann.name->c_str(), "Ann");
    EXPECT_STREQ(ann.next_level->c_str(), "content/level/level_004.xml");
    EXPECT_EQ(ann.score, 1200);
    EXPECT_TRUE(ann.completed_levels->data[0]);
    EXPECT_TRUE(ann.completed_levels->data[3]);
    EXPECT_FALSE(ann.completed_levels->data[1]);
    EXPECT_FLOAT_EQ(ann.bonus_charges[2], 0.5f);
    const player_profile& bo = profiles.get_player(1)->value;
    EXPECT_STREQ(bo.name->c_str(), "Bo");
    EXPECT_STREQ(bo.next_level->c_str(), "content/level/level_001.xml");
    EXPECT_EQ(bo.score, 40);
    EXPECT_TRUE(bo.completed_levels->data[0]);
    EXPECT_FLOAT_EQ(bo.difficulty, 2.0f);
}

// Three players as the game writes them, each with progress of his own (Cy current), saved to path through
// the current file system.
inline void write_three_players(const std::string& path)
{
    profile_manager profiles(nullptr, path.c_str(), 1.0f, 1.0f);
    const char* names[] = {"Ann", "Bo", "Cy"};
    for (int i = 0; i < 3; ++i)
    {
        profiles.add_player(names[i], ("content/level/level_00" + std::to_string(i + 4) + ".xml").c_str());
        player_profile& player = profiles.get_last_player()->value;
        player.score = 1234 * (i + 1);
        for (int level = 0; level <= i + 3; ++level)
            player.completed_levels->data[level] = true;
        player.difficulty = 1.5f + static_cast<float>(i);
    }
    profiles.select_player(2, false);
    ASSERT_TRUE(profiles.save());
}

// The player at index is the one of write_three_players by that name, with all his progress.
inline void expect_written_player(const profile_manager& profiles, int index, const std::string& name)
{
    const int i = name == "Ann" ? 0 : name == "Bo" ? 1 : 2;
    const profile_manager::player_node* node = profiles.get_player(index);
    ASSERT_NE(node, nullptr);
    const player_profile& player = node->value;
    EXPECT_EQ(player.name->c_str(), name);
    EXPECT_EQ(player.score, 1234 * (i + 1));
    EXPECT_EQ(player.next_level->c_str(), "content/level/level_00" + std::to_string(i + 4) + ".xml");
    for (int level = 0; level < 10; ++level)
        EXPECT_EQ(player.completed_levels->data[level], level <= i + 3) << name << " " << level;
    EXPECT_FLOAT_EQ(player.difficulty, 1.5f + static_cast<float>(i));
}
