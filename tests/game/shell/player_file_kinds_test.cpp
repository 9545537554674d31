// user.xml as a dotfiles set-up, another program or a disk leaves it. A link to a file in another folder is read
// and saved through: the link stays, the file it names gets the players, and nothing is left beside either. What
// can't be read there (no file, a link to a device, a link into a disk not mounted) is told once and never saved
// over, however often the game saves.

#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/profile_manager.hpp"
#include "platform/fs.hpp"
#include "tests/game/shell/profile_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Records only what the profiles report about the player file, as one entry for each report; the
// screen, cursor and volume calls are ignored, and the window check always answers true.
class told_target : public profile_settings_target
{
public:
    bool is_windowed() const override { return true; }
    void set_screen_mode(bool, bool) override {}
    void set_cursors(int, bool) override {}
    void set_volumes(float, float) override {}
    // Stored as "<folder>: <reason>" so the test can count how many failing saves were told.
    void report_save_problem(const std::string& folder, const std::string& reason) override
    {
        problems.push_back(folder + ": " + reason);
    }
    void report_unread_players(const std::string& text) override { unread.push_back(text); }

    std::vector<std::string> problems;
    std::vector<std::string> unread;
};

// Sorted names of everything in the folder, so a temporary file or a kept copy left beside
// user.xml shows up as an extra entry.
std::vector<std::string> entries_of(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class PlayerFileKinds : public ::testing::Test
{
protected:
    // The live byte count starts at zero here, so that the check in TearDown catches anything the
    // managers leave allocated.
    void SetUp() override
    {
        set_counted_live_bytes(0);
        CreateFileSystem(1);
        CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, false);
    }
    void TearDown() override
    {
        // Torn down in the reverse order of SetUp.
        DestroyLog();
        DestroyFileSystem();
        EXPECT_EQ(counted_live_bytes(), 0);
    }
};

TEST_F(PlayerFileKinds, ALinkIsSavedThroughAndWhatCantBeReadIsNeverSavedOver)
{
    const std::string dir = TestSupport::TestDir();
    const std::string linked = dir + "/dotfiles/pebbly/user.xml";
    fs::create_directories(fs::path(linked).parent_path());
    fs::create_directories(dir + "/elsewhere/folder");
    const struct
    {
        const char* name;
        std::function<void(const std::string&)> plant;
        std::string reason; // what stands there, as told; empty: read and saved through
    } cases[] = {
        {"a link to a file in another folder", [&](const std::string& p) { fs::create_symlink(linked, p); }, ""},
        {"a named pipe",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::named_pipe)); },
         "it is a named pipe, not a file"},
        {"a socket",
         [](const std::string& p) { ASSERT_TRUE(TestSupport::PlantNotAFile(p, TestSupport::NotAFile::socket)); },
         "it is a socket, not a file"},
        {"a link to /dev/zero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
         "it is a device, not a file"},
        {"a link to a folder", [&](const std::string& p) { fs::create_symlink(dir + "/elsewhere/folder", p); },
         "it is a folder, not a file"},
        {"a link into a disk not mounted",
         [&](const std::string& p) { fs::create_symlink(dir + "/media/disk/user.xml", p); },
         "it is a link to '" + dir + "/media/disk/user.xml', which is not there"},
    };
    // Each case gets its own data folder (data0, data1, ...), so what one case leaves behind can't
    // show up in the next case's listing.
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string save = dir + "/data" + std::to_string(round++) + "/save";
        const std::string user = save + "/user.xml";
        fs::create_directories(save);
        // Only the readable case fills the shared link target, with the three players Ann, Bo and
        // Cy.
        if (c.reason.empty())
            write_three_players(linked);
        c.plant(user);
        // The entry's type and link text are taken before the manager opens it. If a save replaced
        // the entry itself, the type or the link text would differ afterwards.
        const auto kind = fs::symlink_status(user).type();
        const std::string link = fs::is_symlink(fs::symlink_status(user)) ? fs::read_symlink(user).string() : "";
        told_target target;
        {
            // The manager is gone before the checks below, since its exit may save as well.
            profile_manager profiles(&target, user.c_str(), 1.0f, 1.0f);
            if (c.reason.empty())
            {
                ASSERT_EQ(profiles.get_player_count(), 3);
                expect_written_player(profiles, 0, "Ann");
                profiles.add_player("Kim", "");
                EXPECT_TRUE(profiles.save());
            }
            else
            {
                EXPECT_EQ(profiles.get_player_count(), 0);
                profiles.add_player("Kim", "");
                // A second failing save checks that the failure is not told again: problems may
                // hold at most one line.
                EXPECT_FALSE(profiles.save());
                EXPECT_FALSE(profiles.save());
            }
        }
        EXPECT_EQ(fs::symlink_status(user).type(), kind) << "the entry stays what it was";
        if (!link.empty())
        {
            EXPECT_EQ(fs::read_symlink(user).string(), link);
        }
        EXPECT_EQ(entries_of(save), std::vector<std::string>{"user.xml"}) << "nothing left beside it";
        if (c.reason.empty())
        {
            EXPECT_TRUE(target.unread.empty());
            EXPECT_TRUE(target.problems.empty());
            // The target's folder holds only user.xml, so the save through the link left no
            // temporary file beside the file it names.
            EXPECT_EQ(entries_of(fs::path(linked).parent_path().string()), std::vector<std::string>{"user.xml"});
            // Opening the target directly proves the players went there: the three written plus
            // Kim make 4, with Kim at index 3.
            profile_manager again(&target, linked.c_str(), 1.0f, 1.0f);
            ASSERT_EQ(again.get_player_count(), 4);
            EXPECT_STREQ(again.get_player(3)->value.name->c_str(), "Kim");
        }
        else
        {
            ASSERT_EQ(target.unread.size(), 1u) << "told once";
            // The text must name the path the game opened, not the link's target, and say what
            // stands there.
            EXPECT_NE(target.unread[0].find(user), std::string::npos) << target.unread[0];
            EXPECT_NE(target.unread[0].find(c.reason), std::string::npos) << target.unread[0];
            EXPECT_LE(target.problems.size(), 1u) << "a failing save is told once at most";
        }
    }
    // The case of a link into an unmounted disk must not create that disk's folder while saving.
    EXPECT_FALSE(fs::exists(dir + "/media")) << "no folder made where a disk is not mounted";
}

} // namespace
