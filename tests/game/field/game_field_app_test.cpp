// The field over the real application: deleting it saves the players once, whatever the field class.

#include "game/shell/app.hpp"
#include "game/shell/game_folders.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "tests/game/field/field_test_support.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace
{

// The log line counted on each field deletion.
constexpr const char* kSaving = "Saving user profiles...";

// A known 32-bit 1280 x 1024 desktop for the application to start from.
Kest::display_facts Desktop()
{
    Kest::display_facts facts;
    facts.settings_known = true;
    facts.desktop_bits = 32;
    facts.screen_width = 1280;
    facts.screen_height = 1024;
    return facts;
}

} // namespace

// A field over the real application, made once with the common file and once with a null common
// file, each logs exactly one saving line when deleted; the application lives through both rounds.
TEST_F(FieldTest, DeletingTheFieldSavesTheProfilesOnce)
{
    Platform::UseNullDisplay();
    Platform::SetEventSource(std::make_shared<Platform::ScriptedEventSource>());
    std::filesystem::create_directories("content");
    TestSupport::WriteFile("content/game_app.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root mWidth=\"800\" "
                                                   "mHeight=\"600\" mFullscreenBits=\"32\" />\n");
    TestSupport::WriteFile("content/resources.xml", "<?xml version=\"1.0\"?>\n<root>" + StartGroups() + "</root>\n");
    std::filesystem::create_directories("players");
    set_game_folders("players", "logs");
    TestSupport::WriteFile(
        "players/user.xml",
        "<?xml version=\"1.0\"?>\n<root user_qty=\"1\" last_user=\"0\"><user_0 name=\"Ann\"/></root>\n");
    {
        // The application lives in this inner block, so it is gone before the event source is
        // cleared at the end.
        auto application = std::make_unique<Kest::app>(Desktop());
        application->SetSplashClock(StillSplashClock);
        application->Init();
        application->LoadResourcesInMainThread();
        ASSERT_NE(application->GetProfiles(), nullptr);

        WriteLevel("");
        WriteCommon("");
        mLevel.open("level.xml");
        mCommon.open("common.xml");
        for (const bool constructed : {true, false})
        {
            SCOPED_TRACE(constructed ? "constructed" : "not constructed");
            // A null common file gives a field that is not constructed; that field must still save
            // the profiles once when deleted.
            auto field = std::make_unique<TestField>(application.get(), &mLevel, constructed ? &mCommon : nullptr,
                                                     false, &mHost);
            EXPECT_EQ(field->is_constructed(), constructed);
            // Counting before the reset makes each round check its own single save, whatever was
            // logged before.
            const int before = CountLogged(kSaving);
            field.reset();
            EXPECT_EQ(CountLogged(kSaving), before + 1);
        }
    }
    Platform::SetEventSource(nullptr);
}
