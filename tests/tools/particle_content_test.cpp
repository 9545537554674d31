// The particle content built beside the programs (bin/content), read as the game reads it from its program
// folder: the precache list loads without a factory error and with every texture; each effect that is
// launched and forgotten ends by itself, and each looping one ends once its owner stops it, so neither
// keeps a slot of the manager's pool; every spline file the content names has a length.
// Skipped when the content has not been built.

#include "effects/particle_collection.hpp"
#include "effects/particle_driver.hpp"
#include "effects/particle_ini_file.hpp"
#include "effects/particle_manager.hpp"
#include "effects/particle_system.hpp"
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "tests/support/log_file_fixture.hpp"
#include "tests/support/test_files.hpp"
#include "tools/particle_view/particle_scene.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace
{

const std::string kPrecacheList = "content/particle/precache.ini";
constexpr float kStep = 0.01f; // the game's 100 updates a second

class ParticleContent : public LogFileTest
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        const std::filesystem::path content = PW_CONTENT_DIR;
        if (!std::filesystem::is_directory(content / "particle"))
            GTEST_SKIP() << "no particle content in " << PW_CONTENT_DIR;
        // The game's names ("content/particle/...") are relative to the folder holding content/.
        std::filesystem::current_path(content.parent_path());
        CreateFileSystem(1);
        ParticleQ::InitParticleDriver();
        ParticleQ::SetParticleDriverApp(&textures);
        manager = ParticleQ::GetParticleManager();
    }
    void TearDown() override
    {
        if (manager != nullptr)
        {
            for (ParticleQ::ParticleCollection* collection : collections)
                delete collection;
            ParticleQ::DestroyParticleDriver();
            ParticleQ::SetParticleDriverApp(nullptr);
            DestroyFileSystem();
            EXPECT_FALSE(Logged("Undeleted particle collections detected!"));
        }
        std::filesystem::current_path(TestSupport::TestDir());
        LogFileTest::TearDown();
    }

    // The names the precache list holds, in its order.
    static std::vector<std::string> PrecachedNames()
    {
        ParticleQ::ParticleIniFile list;
        list.Load(kPrecacheList);
        std::vector<std::string> names;
        const char* quantity = list.GetValue("PrecacheList", "Qty");
        const int count = quantity != nullptr ? std::atoi(quantity) : 0;
        for (int i = 0; i < count; ++i)
            if (const char* name = list.GetValue("PrecacheList", std::to_string(i).c_str()))
                names.emplace_back(name);
        return names;
    }

    void Precache()
    {
        manager->PrecacheFromFile(kPrecacheList.c_str());
        prototypes = manager->GetSystemCount();
        for (const std::string& name : PrecachedNames())
            if (ParticleQ::ParticleCollection* collection = manager->FindCollection(name.c_str()))
                collections.push_back(collection);
    }

    // Launches a precached effect at the middle of the screen; null when the manager has no such effect.
    // Returns the clone of a ".ps" file (null for a collection).
    ParticleQ::ParticleSystem* Launch(const std::string& name)
    {
        launchedCollection = nullptr;
        if (ParticleQ::ParticleCollection* collection = manager->FindCollection(name.c_str()))
        {
            collection->Launch(512.0f, 384.0f, 0.0f);
            launchedCollection = collection;
            return nullptr;
        }
        ParticleQ::ParticleSystem* clone =
            manager->LaunchSystem(manager->FindSystem(name.c_str()), 512.0f, 384.0f, 0.0f);
        EXPECT_NE(clone, nullptr) << name << " is not precached";
        return clone;
    }

    int LiveParticles() const
    {
        int count = 0;
        for (int layer = 0; layer < manager->GetLayerCount(); ++layer)
            for (int i = 0; i < manager->GetLayerSize(layer); ++i)
                count += manager->GetLayerSystem(layer, i)->GetParticleCount();
        return count;
    }

    // Runs the manager for the given simulated seconds; the most particles seen alive at once.
    int Run(float seconds)
    {
        int most = 0;
        for (int i = 0; i < static_cast<int>(seconds / kStep); ++i)
        {
            manager->Update(kStep);
            most = std::max(most, LiveParticles());
        }
        return most;
    }

    ParticleScene::ImageFileTextures textures;
    ParticleQ::ParticleManager* manager = nullptr;
    std::vector<ParticleQ::ParticleCollection*> collections; // precached, deleted before the manager
    ParticleQ::ParticleCollection* launchedCollection = nullptr;
    int prototypes = 0;
};

// Every name the game and gui.xml ask for.
const std::vector<std::string> kRequired = {"content/particle/menu_sparkle.ps",  "content/particle/cursor_trail.ps",
                                            "content/particle/burst.col",        "content/particle/sparkle.ps",
                                            "content/particle/smoke.ps",         "content/particle/charge_trail.ps",
                                            "content/particle/ambient_leaves.ps"};

TEST_F(ParticleContent, PrecacheLoadsEveryEffectWithItsProgramsAndTextures)
{
    const std::vector<std::string> names = PrecachedNames();
    const std::set<std::string> listed(names.begin(), names.end());
    for (const std::string& name : kRequired)
        EXPECT_EQ(listed.count(name), 1u) << name << " missing from the precache list";

    Precache();
    EXPECT_FALSE(Logged("Factory can't create requested object")) << LogText();
    EXPECT_FALSE(Logged("Can't load texture named")) << LogText();
    for (const std::string& name : names)
    {
        std::vector<const ParticleQ::ParticleSystem*> loaded;
        if (const ParticleQ::ParticleCollection* collection = manager->FindCollection(name.c_str()))
            for (int i = 0; i < collection->GetSystemCount(); ++i)
                loaded.push_back(collection->GetSystem(i));
        else if (const ParticleQ::ParticleSystem* system = manager->FindSystem(name.c_str()))
            loaded.push_back(system);
        ASSERT_FALSE(loaded.empty()) << name << " loaded nothing";
        for (const ParticleQ::ParticleSystem* system : loaded)
        {
            EXPECT_GT(system->GetProgramCount(), 0) << system->GetFileName() << " in " << name;
            EXPECT_NE(system->GetTexture(), nullptr) << system->GetFileName() << " in " << name;
            // The rolling-bricks field draws layer 1 itself, under its HUD; the game screen draws layer 0 over
            // every field.
            const bool field_layer = std::string(system->GetFileName()).find("/kibu_") != std::string::npos;
            EXPECT_EQ(system->GetLayer(), field_layer ? 1 : 0)
                << system->GetFileName() << ": only layer 0 draws over the fields";
        }
    }
}

// Launched and forgotten: each must show something and be gone within 30 seconds.
TEST_F(ParticleContent, OneShotEffectsEndByThemselves)
{
    Precache();
    for (const char* name : {"content/particle/burst.col", "content/particle/sparkle.ps", "content/particle/smoke.ps",
                             "content/particle/cursor_trail.ps", "content/particle/whirlwind.ps",
                             "content/particle/whirlwind_flash.ps", "content/particle/core_whirlwind.col",
                             "content/particle/full_charge.col", "content/particle/meteor_impact.col",
                             "content/particle/long_chain_0.col", "content/particle/long_chain_1.col",
                             "content/particle/ultimate_fx.col", "content/particle/ultimate_chain_2.col"})
    {
        SCOPED_TRACE(name);
        Launch(name);
        EXPECT_GT(manager->GetSystemCount(), prototypes);
        EXPECT_GT(Run(30.0f), 0) << "shows nothing";
        EXPECT_EQ(manager->GetSystemCount(), prototypes) << "still in the manager after 30 s";
        if (launchedCollection != nullptr)
        {
            EXPECT_FALSE(launchedCollection->IsPlaying());
        }
    }
}

// Looping effects run until their owner stops them, then die out without being cleared.
TEST_F(ParticleContent, LoopingEffectsRunUntilStoppedThenEnd)
{
    Precache();
    for (const char* name :
         {"content/particle/menu_sparkle.ps", "content/particle/charge_trail.ps", "content/particle/ambient_leaves.ps"})
    {
        SCOPED_TRACE(name);
        ParticleQ::ParticleSystem* clone = Launch(name);
        ParticleQ::ParticleSystem* handle = nullptr;
        clone->BindHandle(&handle);
        EXPECT_GT(Run(20.0f), 0) << "shows nothing";
        ASSERT_NE(handle, nullptr) << "ended without being stopped";
        EXPECT_GT(clone->GetParticleCount(), 0) << "stopped showing anything within 20 s";
        clone->Stop(false);
        Run(30.0f);
        EXPECT_EQ(handle, nullptr) << "still in the manager 30 s after its stop";
        EXPECT_EQ(manager->GetSystemCount(), prototypes);
    }
}

// The spline files in the content's spline folder and the hero path the game configuration names.
TEST_F(ParticleContent, EverySplineFileHasALength)
{
    std::set<std::string> names;
    if (std::filesystem::is_directory("content/spline"))
        for (const auto& entry : std::filesystem::directory_iterator("content/spline"))
            if (entry.path().extension() == ".xml")
                names.insert("content/spline/" + entry.path().filename().string());
    if (TestSupport::FileExists("content/game.xml"))
    {
        const auto game = CreateConfig("content/game.xml");
        const char* hero = game->GetString("root/hero_spline");
        if (hero != nullptr && *hero != '\0')
            names.insert(hero);
    }
    if (names.empty())
        GTEST_SKIP() << "the content names no spline file yet";
    for (const std::string& name : names)
    {
        EXPECT_TRUE(TestSupport::FileExists(name)) << name;
        const auto spline = SplineQ::CreateSplineFromFile(name.c_str());
        EXPECT_GT(spline->GetLength(), 0.0f) << name;
    }
}

} // namespace
