// The sample application recorded with "-record" from a scripted run and played back with "-play": the
// state of its scene after every update step must be the same. The script uses the mouse, held and
// pressed keys, typing, the clipboard (copy then paste), the wheel and two worker threads, so the demo
// carries input records, a clipboard block (record 18) and thread ends (record 22). Numbered recordings
// ("-recnum", "-playnum") are kept in the application's data folder.

#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using TestSupport::ReadFile;
using TestSupport::TestDir;
using TestSupport::WriteFile;

namespace
{

// "<update> <action> ...": pushed after that update step. Escape ends the run at update 60.
const char* const kScript = "2 move 100 120\n"
                            "5 down 100 120\n"
                            "6 up 104 122\n"
                            "8 keydown Right\n"
                            "20 keyup Right\n"
                            "22 text hi\n"
                            "24 key C ctrl\n"
                            "26 key V ctrl\n"
                            "28 key T ctrl\n"
                            "30 wheel 2\n"
                            "32 move 300 200\n"
                            "33 down 300 200 right\n"
                            "34 up 300 200 right\n"
                            "36 keydown Down\n"
                            "44 keyup Down\n"
                            "46 move 5 5\n"
                            "50 key T ctrl\n"
                            "60 key Escape\n";
constexpr std::size_t kLastUpdate = 60;

// Runs the sample without a window; the shell keeps the exit code so no wait status needs decoding. A
// playback that stalled would still end: --quit-after.
int RunSample(const std::string& arguments, const std::string& name)
{
    const std::string command = std::string("timeout -s KILL 60 '") + PW_PEBBLY_SAMPLE + "' --headless " + arguments +
                                " >" + name + ".out 2>" + name + ".err; echo $? >" + name + ".rc";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return std::atoi(ReadFile(name + ".rc").c_str());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Record(const std::string& demo)
{
    WriteFile("script.txt", kScript);
    EXPECT_EQ(RunSample("--script script.txt --hash-file recorded.txt -record -demofile=" + demo, "record"), 0)
        << ReadFile("record.err");
    return ReadFile("recorded.txt");
}

} // namespace

TEST(SampleAppDemo, PlaybackHasTheRecordedStateAtEveryUpdate)
{
    const std::string demo = TestDir() + "/run.dmo";
    const std::vector<std::string> recorded = Lines(Record(demo));
    // One line per update up to the scripted Escape, which an update of the same cycle may follow.
    ASSERT_GE(recorded.size(), kLastUpdate);
    ASSERT_LE(recorded.size(), kLastUpdate + 2);
    ASSERT_EQ(RunSample("--quit-after 20000 --hash-file played.txt -play -demofile=" + demo, "play"), 0)
        << ReadFile("play.err");
    EXPECT_EQ(Lines(ReadFile("played.txt")), recorded);

    // The scene moved all along (the ball alone changes it every step).
    std::set<std::string> distinct(recorded.begin(), recorded.end());
    EXPECT_EQ(distinct.size(), recorded.size());
}

TEST(SampleAppDemo, DamagedDemoEndsPlaybackWithTheInvalidFileMessage)
{
    const std::string demo = TestDir() + "/run.dmo";
    const std::vector<std::string> recorded = Lines(Record(demo));
    const std::string bytes = ReadFile(demo);
    ASSERT_GT(bytes.size(), 40u);

    // Cut inside the recorded input: the steps before the cut replay as recorded, then playback ends.
    WriteFile("cut.dmo", bytes.substr(0, bytes.size() * 3 / 4));
    EXPECT_EQ(RunSample("--quit-after 20000 --hash-file cut.txt -play -demofile=" + TestDir() + "/cut.dmo", "cut"), 0);
    EXPECT_NE(ReadFile("cut.err").find("Invalid demo file."), std::string::npos) << ReadFile("cut.err");
    const std::vector<std::string> played = Lines(ReadFile("cut.txt"));
    ASSERT_FALSE(played.empty());
    ASSERT_LT(played.size(), recorded.size());
    EXPECT_TRUE(std::equal(played.begin(), played.end(), recorded.begin()));

    // A marker block longer than the file: the demo can't be opened at all, a failed start with its status.
    std::string oversized = bytes;
    const std::size_t markerLength = 14 + static_cast<unsigned char>(bytes[12]); // after the version text
    oversized.replace(markerLength, 4, std::string("\xff\xff\xff\x7f", 4));
    WriteFile("big.dmo", oversized);
    EXPECT_EQ(RunSample("--quit-after 20000 -play -demofile=" + TestDir() + "/big.dmo", "big"), 1);
    EXPECT_NE(ReadFile("big.err").find("Invalid demo file."), std::string::npos) << ReadFile("big.err");
}

TEST(SampleAppDemo, NumberedRecordingsAreKeptAndTheLatestPlaysBack)
{
    // Started from another folder than the data folder, where the recordings go.
    const std::string data = TestDir() + "/.xdg/data/Kelmo Interactive/PebblySample/";
    const auto recordings = [&data]()
    {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(data, error))
            if (entry.path().extension() == ".dmo")
                names.insert(entry.path().filename().string());
        return names;
    };
    std::vector<std::string> hashes;
    for (int run = 1; run <= 4; ++run)
    {
        SCOPED_TRACE(run);
        // Each run moves the pointer elsewhere, so that the recordings differ.
        WriteFile("script.txt", "2 move " + std::to_string(40 * run) + " 30\n20 key Escape\n");
        const std::string name = "rec" + std::to_string(run);
        ASSERT_EQ(RunSample("--script script.txt --hash-file " + name + ".txt -recnum=3", name), 0)
            << ReadFile(name + ".err");
        hashes.push_back(ReadFile(name + ".txt"));
        if (run == 3)
        {
            EXPECT_EQ(recordings(), (std::set<std::string>{"kestapp1.dmo", "kestapp2.dmo", "kestapp3.dmo"}));
        }
    }
    // Three are kept: the fourth run replaced the oldest.
    EXPECT_EQ(recordings(), (std::set<std::string>{"kestapp2.dmo", "kestapp3.dmo", "kestapp4.dmo"}));
    EXPECT_NE(hashes[3], hashes[2]);

    // -playnum=1 plays the latest, -playnum=2 the one before.
    for (int back : {1, 2})
    {
        SCOPED_TRACE(back);
        const std::string name = "play" + std::to_string(back);
        ASSERT_EQ(RunSample("--quit-after 20000 --hash-file " + name + ".txt -playnum=" + std::to_string(back), name),
                  0)
            << ReadFile(name + ".err");
        EXPECT_EQ(ReadFile(name + ".err").find("Demo file not found"), std::string::npos) << ReadFile(name + ".err");
        const std::vector<std::string> played = Lines(ReadFile(name + ".txt"));
        const std::vector<std::string> recorded = Lines(hashes[4 - back]);
        ASSERT_FALSE(played.empty());
        ASSERT_LE(played.size(), recorded.size());
        EXPECT_TRUE(std::equal(played.begin(), played.end(), recorded.begin()));
    }
}
