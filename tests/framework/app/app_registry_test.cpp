/*
 * Checks AppRegistry, which reads and writes typed settings values under a key through the shared
 * Platform::SettingsStore and can route each call through a DemoStream. It checks four things.
 * Values written under a key come back after the shared store is dropped and the file is read
 * again. A read of the wrong type, or of a string that is too long, counts as missing. While
 * recording, each call's result goes into the stream; in playback, the answers come from that
 * stream instead of the store. Problems the store finds are reported once, in the log or on
 * stderr. Each test starts and ends with ForgetShared so that no cached store carries over between
 * tests.
 */
#include "engine/log.hpp"
#include "framework/app/app_registry.hpp"
#include "framework/app/demo.hpp"
#include "platform/fs.hpp"
#include "platform/settings.hpp"
#include "tests/support/test_files.hpp"

#include <filesystem>
#include <gtest/gtest.h>

using Kest::AppRegistry;
using Kest::DemoStream;

namespace
{

class AppRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::SettingsStore::ForgetShared(); }
    void TearDown() override { Platform::SettingsStore::ForgetShared(); }
};

} // namespace

TEST_F(AppRegistryTest, TypedValuesRoundTripAndSurviveARestart)
{
    {
        AppRegistry registry;
        // The key has a trailing separator here and none when it is read back below, and the test
        // expects both to reach the same values.
        registry.SetKey("Kest\\Pebbly\\");
        EXPECT_TRUE(registry.WriteRegistryInt("PreferredX", -5));
        EXPECT_TRUE(registry.WriteRegistryBool("Is3D", true));
        // The backslash in the value name puts the value in a subkey "Test3D", which is what
        // RegistryListKeys reports further down.
        EXPECT_TRUE(registry.WriteRegistryString("Test3D\\RuntimeError", "lost device"));
        const std::uint8_t blob[] = {9, 8, 7};
        EXPECT_TRUE(registry.WriteRegistryData("Blob", blob, 3));
    }
    // Without this, the second registry would be served from the cached shared store, and the
    // reads below would not prove that the values reached the file.
    Platform::SettingsStore::ForgetShared(); // a new run reads the file again
    AppRegistry registry;
    registry.SetKey("Kest\\Pebbly");
    int x = 0;
    bool is3d = false;
    std::string text;
    EXPECT_TRUE(registry.ReadRegistryInt("PreferredX", x));
    EXPECT_EQ(x, -5);
    EXPECT_TRUE(registry.ReadRegistryBool("Is3D", is3d));
    EXPECT_TRUE(is3d);
    EXPECT_TRUE(registry.ReadRegistryString("Test3D\\RuntimeError", text));
    EXPECT_EQ(text, "lost device");
    std::vector<std::string> keys;
    // Only subkeys are listed: plain values such as PreferredX and Blob do not show up, so the one
    // entry is the subkey made by the nested string.
    EXPECT_TRUE(registry.RegistryListKeys("", keys));
    EXPECT_EQ(keys, std::vector<std::string>{"Test3D"});
    std::uint8_t buffer[3] = {};
    // count is both ways: the buffer's capacity going in and the number of bytes read coming out.
    std::uint32_t count = 3;
    EXPECT_TRUE(registry.ReadRegistryData("Blob", buffer, count));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(buffer[2], 7);
    count = 2;
    // The stored blob is 3 bytes and the capacity is 2, so the read fails instead of cutting the
    // data short.
    EXPECT_FALSE(registry.ReadRegistryData("Blob", buffer, count)); // does not fit

    // Other types read as missing and leave the output alone.
    x = 77;
    // An int read of a string value fails, and x keeps the 77 it held before.
    EXPECT_FALSE(registry.ReadRegistryInt("Test3D\\RuntimeError", x));
    EXPECT_EQ(x, 77);
    EXPECT_FALSE(registry.ReadRegistryString("PreferredX", text));
    registry.RegistryDeleteValue("Is3D");
    EXPECT_FALSE(registry.ReadRegistryBool("Is3D", is3d));
    // The first delete removes the subkey with its value; the second finds nothing and returns
    // false.
    EXPECT_TRUE(registry.RegistryDeleteKey("Test3D"));
    EXPECT_FALSE(registry.RegistryDeleteKey("Test3D"));
}

// Writing accepts any length, but a read returns a string only if it fits in 1023 bytes, and an
// embedded NUL ends the string that is read.
TEST_F(AppRegistryTest, StringsFitIn1023BytesAndStopAtANul)
{
    AppRegistry registry;
    registry.SetKey("App");
    std::string text;
    ASSERT_TRUE(registry.WriteRegistryString("Fits", std::string(1023, 'a')));
    EXPECT_TRUE(registry.ReadRegistryString("Fits", text));
    EXPECT_EQ(text.size(), 1023u);
    ASSERT_TRUE(registry.WriteRegistryString("TooLong", std::string(1024, 'a')));
    EXPECT_FALSE(registry.ReadRegistryString("TooLong", text));
    // The length argument keeps the NUL and "cd" inside the 5-byte string that is written.
    ASSERT_TRUE(registry.WriteRegistryString("Nul", std::string("ab\0cd", 5)));
    EXPECT_TRUE(registry.ReadRegistryString("Nul", text));
    EXPECT_EQ(text, "ab");
}

// No SetKey was called, so every call fails. The demo buffer staying at length 0 shows that failed
// calls leave no record.
TEST_F(AppRegistryTest, EmptyKeyFailsEverythingAndRecordsNothing)
{
    DemoStream demo;
    demo.SetMode(DemoStream::Mode::Recording);
    int updates = 0;
    AppRegistry registry;
    // The registry is given the stream and a pointer to the update counter, which is 0 here.
    registry.SetDemo(&demo, &updates);
    int value = 0;
    std::vector<std::string> keys;
    EXPECT_FALSE(registry.WriteRegistryInt("A", 1));
    EXPECT_FALSE(registry.ReadRegistryInt("A", value));
    EXPECT_FALSE(registry.RegistryDeleteKey("A"));
    EXPECT_FALSE(registry.RegistryListKeys("", keys));
    registry.RegistryDeleteValue("A");
    EXPECT_EQ(demo.GetBuffer().GetDataLen(), 0);
}

// Five calls are recorded under "Recorded". The same five are then replayed under "Played", whose
// store is empty, and each result must match the recording.
TEST_F(AppRegistryTest, PlaybackAnswersFromTheRecordingNotTheStore)
{
    DemoStream demo;
    demo.SetMode(DemoStream::Mode::Recording);
    // The counter keeps the value 2 through both recording and playback.
    int updates = 2;
    {
        AppRegistry registry;
        registry.SetKey("Recorded");
        registry.SetDemo(&demo, &updates);
        int value = 0;
        std::vector<std::string> keys;
        EXPECT_TRUE(registry.WriteRegistryInt("Sub\\Volume", 42));
        EXPECT_TRUE(registry.ReadRegistryInt("Sub\\Volume", value));
        EXPECT_FALSE(registry.ReadRegistryInt("Missing", value));
        EXPECT_TRUE(registry.RegistryListKeys("", keys));
        EXPECT_FALSE(registry.RegistryDeleteKey("Nope"));
    }
    // Playback under another key's store, which holds nothing.
    DemoStream player;
    player.SetMode(DemoStream::Mode::Playing);
    // The player is given a copy of every byte the recorder wrote.
    player.SetStream(std::vector<std::uint8_t>(demo.GetBuffer().GetDataPtr(),
                                               demo.GetBuffer().GetDataPtr() + demo.GetBuffer().GetDataLen()));
    AppRegistry registry;
    registry.SetKey("Played");
    registry.SetDemo(&player, &updates);
    int value = 0;
    std::vector<std::string> keys;
    // The write returns the recorded true but stores nothing. The read then yields the recorded
    // 42, not the 1 passed here.
    EXPECT_TRUE(registry.WriteRegistryInt("Sub\\Volume", 1));
    EXPECT_TRUE(registry.ReadRegistryInt("Sub\\Volume", value));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(registry.ReadRegistryInt("Missing", value));
    EXPECT_TRUE(registry.RegistryListKeys("", keys));
    // "Sub" comes from the recorded listing, since the "Played" store holds no keys.
    EXPECT_EQ(keys, std::vector<std::string>{"Sub"});
    EXPECT_FALSE(registry.RegistryDeleteKey("Nope"));
    EXPECT_FALSE(player.IsDamaged());
    // The five replayed calls used up the stream exactly, with nothing left over.
    EXPECT_TRUE(player.AtStreamEnd());
    EXPECT_FALSE(registry.ReadRegistryInt("Sub\\Volume", value)); // nothing was written in playback
    // Past the end the stream is damaged: reads fail, nothing hangs.
    EXPECT_TRUE(player.IsDamaged());

    // After the window closed: reads false, writes true, nothing consumed.
    DemoStream closed;
    closed.SetMode(DemoStream::Mode::Playing);
    // A closed playback stream is never read: reads give false, writes and listings give true, and
    // the listing is empty.
    closed.SetClosed(true);
    registry.SetDemo(&closed, &updates);
    EXPECT_FALSE(registry.ReadRegistryInt("Sub\\Volume", value));
    EXPECT_TRUE(registry.WriteRegistryInt("Sub\\Volume", 1));
    EXPECT_TRUE(registry.RegistryListKeys("", keys));
    EXPECT_TRUE(keys.empty());
    // Deleting a value still acts on the real store.
    ASSERT_TRUE(Platform::SettingsStore::Shared("Played")->WriteDword("", "Is3D", 1));
    registry.RegistryDeleteValue("Is3D");
    std::uint32_t dword = 0;
    EXPECT_FALSE(Platform::SettingsStore::Shared("Played")->ReadDword("", "Is3D", dword));
}

// An 8-character string read is recorded. In playback that read is replayed into a 4-byte buffer,
// which must fail and mark the stream damaged.
TEST_F(AppRegistryTest, ReplayedReadLargerThanTheBufferFails)
{
    DemoStream demo;
    demo.SetMode(DemoStream::Mode::Recording);
    int updates = 0;
    AppRegistry recorder;
    recorder.SetKey("Big");
    recorder.SetDemo(&demo, &updates);
    ASSERT_TRUE(recorder.WriteRegistryString("Text", "abcdefgh"));
    std::string text;
    ASSERT_TRUE(recorder.ReadRegistryString("Text", text));

    DemoStream player;
    player.SetMode(DemoStream::Mode::Playing);
    player.SetStream(std::vector<std::uint8_t>(demo.GetBuffer().GetDataPtr(),
                                               demo.GetBuffer().GetDataPtr() + demo.GetBuffer().GetDataLen()));
    AppRegistry registry;
    registry.SetKey("Big");
    registry.SetDemo(&player, &updates);
    // The write is replayed first so that the stream is at the recorded read when ReadRegistryData
    // runs.
    EXPECT_TRUE(registry.WriteRegistryString("Text", "x"));
    std::uint8_t small[4] = {};
    std::uint32_t count = 4;
    EXPECT_FALSE(registry.ReadRegistryData("Text", small, count));
    EXPECT_TRUE(player.IsDamaged());
}

// What the settings store has to tell (a settings.reg it can't read and never saves over, a file where its folder
// should be) reaches a person once, however often the settings are read and written: in the log when it has a file,
// on stderr before; the folder blocked by a file on stderr as well.
TEST_F(AppRegistryTest, WhatTheStoreHasToTellIsSaidOnce)
{
    const std::string logs = TestSupport::TestDir() + "/logs";
    // Counts how often text occurs in log_0.txt; each search resumes one byte after the last hit.
    const auto said = [&](const std::string& text)
    {
        const std::string log = TestSupport::ReadFile(logs + "/log_0.txt");
        int count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    };

    // A named pipe is put where this key's settings file goes, after its parent folder is made.
    const std::string file = Platform::SettingsFilePath("Kest\\Piped");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    ASSERT_TRUE(TestSupport::PlantNotAFile(file, TestSupport::NotAFile::named_pipe));
    // The log is opened before any registry touches the store, so the pipe message goes to the log
    // and not to stderr.
    CreateLog(logs, 1, false, 0, false);
    testing::internal::CaptureStderr();
    {
        AppRegistry registry;
        registry.SetKey("Kest\\Piped");
        int value = 0;
        // One failed read and two failed writes must still produce only one message.
        EXPECT_FALSE(registry.ReadRegistryInt("MusicVolume", value));
        EXPECT_FALSE(registry.WriteRegistryInt("MusicVolume", 50));
        EXPECT_FALSE(registry.WriteRegistryInt("MusicVolume", 60));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(said("The settings file '" + file +
                   "' can't be read (it is a named pipe, not a file); it is not saved over, so settings changed now "
                   "are lost at the quit"),
              1);
    // The pipe is still there afterwards: the store never wrote its settings over it.
    EXPECT_TRUE(TestSupport::IsPlanted(file, TestSupport::NotAFile::named_pipe));

    // A regular file at ConfigHome/Blocked stands where the folder for key "Blocked\\Game" has to
    // be made.
    const std::string blocker = Platform::ConfigHome() + "/Blocked";
    TestSupport::WriteFile(blocker, "a file");
    testing::internal::CaptureStderr();
    {
        AppRegistry registry;
        registry.SetKey("Blocked\\Game");
        EXPECT_FALSE(registry.WriteRegistryInt("MusicVolume", 50));
        EXPECT_FALSE(registry.WriteRegistryInt("MusicVolume", 60));
    }
    const std::string words = "Settings can't be kept: '" + blocker +
                              "' stands where their folder should be and is no folder; settings changed now are lost "
                              "at the quit";
    // This message goes to stderr once even though the log is open, and it also appears once in
    // the log.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), words + "\n");
    EXPECT_EQ(said(words), 1);
    DestroyLog();

    // Before the log exists, stderr is where it is said.
    Platform::SettingsStore::ForgetShared();
    testing::internal::CaptureStderr();
    {
        AppRegistry registry;
        registry.SetKey("Kest\\Piped");
        EXPECT_FALSE(registry.WriteRegistryInt("MusicVolume", 50));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "The settings file '" + file +
                  "' can't be read (it is a named pipe, not a file); it is not saved over, so settings changed now are "
                  "lost at the quit\n");
}
