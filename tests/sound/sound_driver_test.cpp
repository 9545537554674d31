// The sound configuration file and the driver: effects by number, music ids, music changes and
// playlists. Runs on OpenAL Soft's "No Output" device, which plays in real time.

#include "engine/file_system.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "tests/sound/sound_log_fixture.hpp"
#include "tests/sound/wave_builder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using SoundQ::SoundManager;

namespace
{

// Exercises the sound driver through its free functions (InitSoundDriver, PlaySoundById,
// StopSoundById, PlayMusicFile, LoadMusicPlaylist, UpdateSoundDriver) against configuration and
// playlist files written just before each call. Most tests call Init, which wraps a body in the
// declaration and the sound_config root, then inspect the SoundManager's sounds, programs and
// attachment records, and the log captured by SoundLogTest. SetUp selects OpenAL's null backend
// and writes short tone files, and TearDown destroys the driver before the file system, so a test
// that never calls Init sees no manager at all. Music tests advance time in 10 ms updates with
// matching sleeps, because the null device plays in real time.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// The programs the driver gives roles, as a game's configuration declares them.
const std::string kMusicPrograms =
    "<leave class=\"SoundProgramGainFadeOutRelease\" id=\"204\" f_final_volume=\"0\" f_fade_time=\"0\" "
    "f_delay_time=\"0\"><all/><groups/><sounds/></leave>"
    "<enter class=\"SoundProgramGainConst\" id=\"205\"><all/><groups/><sounds/></enter>"
    "<release class=\"SoundProgramAutoRelease\" id=\"206\"><all/><groups/><sounds/></release>";

// The helpers reach the manager through the global accessor, so they are meaningful only after
// Init or InitSoundDriver has created it.
class SoundDriverTest : public SoundLogTest
{
protected:
    void SetUp() override
    {
        SoundLogTest::SetUp();
        // Set before any driver is created so OpenAL picks the null backend; the last argument 1
        // replaces a value already in the environment.
        setenv("ALSOFT_DRIVERS", "null", 1);
        CreateFileSystem(1);
        TestSupport::WriteFile("s.wav", WaveBuilder::ToneWave(2205, 22050, 440.0, 0.5)); // 0.1 s
        // The three music files hold the same tone, so tests tell tracks apart only by file name,
        // through MusicFile.
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            TestSupport::WriteFile(name, WaveBuilder::ToneWave(2205, 22050, 440.0, 0.5));
    }
    void TearDown() override
    {
        // The driver, created by Init over the file system, is destroyed first, in reverse order
        // of creation.
        DestroySoundDriver();
        DestroyFileSystem();
        SoundLogTest::TearDown();
    }

    // A failed ASSERT here returns only from this helper, not from the calling test, which then
    // goes on with whatever state the driver is in.
    static void Init(const std::string& body)
    {
        TestSupport::WriteFile("sound.xml", kDeclaration + "<sound_config>" + body + "</sound_config>");
        InitSoundDriver("sound.xml");
        ASSERT_NE(GetSoundManager(), nullptr);
        ASSERT_TRUE(GetSoundManager()->HasDevice());
    }
    // Dereferences without a check, so calling it while no driver exists is undefined.
    static SoundManager& Manager() { return *GetSoundManager(); }
    // Programs are matched by pointer identity: true only when the sound exists and its programs_
    // list holds the very object the manager returns for programId.
    static bool Has(std::int32_t soundId, std::int32_t programId)
    {
        const SoundQ::SoundInstance* sound = Manager().GetSound(soundId);
        return sound != nullptr && std::find(sound->programs_.begin(), sound->programs_.end(),
                                             Manager().GetProgram(programId)) != sound->programs_.end();
    }
    // Counts records equal to the wanted triple, so a result of 1u means exactly one record and
    // rules out duplicates.
    static std::size_t Records(std::int32_t program, std::int32_t target, std::int32_t kind)
    {
        const SoundManager::Attachment wanted{program, target, kind};
        const auto& all = Manager().GetAttachments();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), wanted));
    }
    // Returns an empty string when there is no sound under the current music id or that sound has
    // no data, which PlayedMusic treats as silence.
    static std::string MusicFile()
    {
        const SoundQ::SoundInstance* music = Manager().GetSound(GetCurrentMusicId());
        return music != nullptr && music->data_ != nullptr ? music->data_->GetFileName() : std::string();
    }
    // Builds the playlist shape the driver reads: the first file is attribute a of the root, and
    // each later file is an element t1, t2, … with attribute f. For {"a.wav", "b.wav"} this writes
    // <playlist a="a.wav"><t1 f="b.wav"/></playlist> after the declaration, and an empty list
    // writes <playlist></playlist>.
    static void WritePlaylist(const std::string& name, const std::vector<std::string>& files)
    {
        std::string body = "<playlist";
        // Runs at most once, for index 0, so an empty list gets no attribute.
        for (std::size_t i = 0; i < files.size() && i < 1; ++i)
            body += " a=\"" + files[i] + "\"";
        body += ">";
        for (std::size_t i = 1; i < files.size(); ++i)
            body += "<t" + std::to_string(i) + " f=\"" + files[i] + "\"/>";
        TestSupport::WriteFile(name, kDeclaration + body + "</playlist>");
    }
    // Updates every 10 ms, as the game does, and gives the music files in the order they sounded.
    static std::vector<std::string> PlayedMusic(int ms)
    {
        std::vector<std::string> played;
        for (int elapsed = 0; elapsed < ms; elapsed += 10)
        {
            UpdateSoundDriver(10.0f);
            const std::string now = MusicFile();
            // A file is added only when it differs from the last one seen, so a track held over
            // many updates appears once, while a track that comes back after another appears
            // again.
            if (!now.empty() && (played.empty() || played.back() != now))
                played.push_back(now);
            // Without the sleep, updates would outpace the real-time null device and no track
            // would end within the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return played;
    }
};

TEST_F(SoundDriverTest, ProgramsTakeParametersByPositionAndType)
{
    // The attribute prefix gives each parameter's type (f float, i int, x a position with no
    // value), and attribute order gives its slot in parameters_.
    Init("<program>"
         "<fade class=\"SoundProgramGainFadeOutStop\" id=\"20\" f_a=\"0.5\" x_b=\"7\" i_c=\"250\">"
         "<all/><groups/><sounds/></fade>"
         "<again class=\"SoundProgramGainConst\" id=\"20\" f_a=\"0.25\"><all b=\"0\"/><groups g=\"3\"/>"
         "<sounds/></again>"
         "</program>");
    SoundQ::SoundProgramNull* fade = Manager().GetProgram(20);
    ASSERT_NE(fade, nullptr);
    // The second declaration of id 20 is refused; its values and attachments go to the first.
    EXPECT_TRUE(Logged("SoundQ: Trying CreateProgram SoundProgramGainConst with id already used by another sound"));
    // Slot 0 reads 0.25, not 0.5, so the refused declaration's value has overwritten the first
    // one's.
    EXPECT_FLOAT_EQ(fade->parameters_[0].AsFloat(), 0.25f);
    EXPECT_FLOAT_EQ(fade->parameters_[1].AsFloat(), 3000.0f); // "x": a position, no value
    EXPECT_EQ(fade->parameters_[2].AsInt(), 250);
    // The group 3 attachment came from the refused declaration, yet it is recorded under id 20.
    EXPECT_EQ(Records(20, 3, SoundManager::kAttachGroup), 1u);
    EXPECT_TRUE(Logged("SoundQ: Loaded sound program named \"fade\" of class: SoundProgramGainFadeOutStop"));
    EXPECT_TRUE(Logged("SoundQ: Loaded sound program named \"again\" of class: SoundProgramGainConst"));
}

TEST_F(SoundDriverTest, AttachmentListsFollowTheirProgram)
{
    // Programs 1 and 2 attach nothing, 3 attaches to every sound, 4 lists groups 0, 31 and 40, and
    // 5 names sound 500, which is declared only further down.
    Init("<program>"
         "<off class=\"SoundProgramGainConst\" id=\"1\"><all b=\"0\"/><groups/><sounds/></off>"
         "<bare class=\"SoundProgramGainConst\" id=\"2\"><all/><groups/><sounds/></bare>"
         "<every class=\"SoundProgramGainConst\" id=\"3\"><all b=\"1\"/><groups/><sounds/></every>"
         "<edges class=\"SoundProgramGainConst\" id=\"4\"><all/><groups a=\"0\" b=\"31\" c=\"40\"/><sounds/></edges>"
         "<later class=\"SoundProgramGainConst\" id=\"5\"><all/><groups/><sounds s=\"500\"/></later>"
         "</program>"
         "<sound><tick file=\"s.wav\" id=\"500\" group=\"7\" type=\"0\"/>"
         "<music file=\"s.wav\" id=\"501\" group=\"31\" type=\"0\" extra=\"x\"/></sound>");
    EXPECT_TRUE(Manager().IsReady());
    for (const std::int32_t program : {1, 2})
        EXPECT_TRUE(std::none_of(Manager().GetAttachments().begin(), Manager().GetAttachments().end(),
                                 [&](const SoundManager::Attachment& a) { return a.programId == program; }))
            << program;
    // A program attached to every sound gets a single kAttachAll record whose target is 0.
    EXPECT_EQ(Records(3, 0, SoundManager::kAttachAll), 1u);
    EXPECT_EQ(Records(4, 40, SoundManager::kAttachGroup), 1u);
    EXPECT_TRUE(Has(500, 3) && Has(501, 3));
    // Sound 501 is in group 31 and 500 is in group 7, so only 501 takes program 4.
    EXPECT_TRUE(Has(501, 4) && !Has(500, 4));
    EXPECT_TRUE(Has(500, 5) && !Has(501, 5));
    EXPECT_TRUE(Logged("SoundQ: Loading sound config: sound.xml"));
    EXPECT_TRUE(Logged("SoundQ: Loaded sound named \"music\" from file: s.wav"));
}

TEST_F(SoundDriverTest, SoundElementsNeedFourAttributes)
{
    // Elements missing type, with an out-of-range type, a nested program or sound element, and
    // bare a, b and c elements are placed before the good sound, so sound 13 loading shows that
    // parsing continues past all of them.
    Init("<sound>"
         "<short file=\"s.wav\" id=\"10\" group=\"0\"/>"
         "<bad file=\"s.wav\" id=\"11\" group=\"0\" type=\"2\"/>"
         "<program/>"
         "<notaprogram file=\"s.wav\" id=\"12\" group=\"0\" type=\"0\"/>"
         "<a/><b/><c/>"
         "<sound/>"
         "<good file=\"s.wav\" id=\"13\" group=\"0\" type=\"0\"/>"
         "</sound>");
    EXPECT_EQ(Manager().GetSound(10), nullptr);
    // A sound missing an attribute is dropped without a log line that names it.
    EXPECT_FALSE(Logged("\"short\""));
    const std::string text = LogText();
    const auto invalid = text.find("Trying LoadSound s.wav with invalid type");
    ASSERT_NE(invalid, std::string::npos);
    // Checks that the invalid-type message is logged before the load message for the same element.
    EXPECT_LT(invalid, text.find("Loaded sound named \"bad\" from file: s.wav"));
    // Inside the program section the element is a program without a class.
    EXPECT_EQ(Manager().GetSound(12), nullptr);
    EXPECT_NE(Manager().GetSound(13), nullptr);
}

// A damaged sound configuration leaves the game silent; the log says which file and why, once.
TEST_F(SoundDriverTest, UnreadableConfigurationGivesAnEmptyWalkAndSaysWhy)
{
    struct Case
    {
        const char* name;
        const char* content; // nullptr: no file
        const char* why;
    };
    // Three cases cannot be parsed at all, while the fourth parses but its sound section is empty;
    // all four must leave the attachment list empty.
    const Case cases[] = {
        {"no declaration", "<sound_config/>                    ", "can't be read"},
        {"not XML at all", "\x89PNG garbage where the sounds were, long enough to read", "can't be read"},
        {"missing", nullptr, "can't be read"},
        {"nothing declared", "<?xml version=\"1.0\"?>\n<sound_config><sound/></sound_config>", "declares no"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from no driver and no file, so the missing case really has none and
        // nothing is left from the case before.
        DestroySoundDriver();
        std::remove("sound.xml");
        if (c.content != nullptr)
            TestSupport::WriteFile("sound.xml", c.content);
        // Only log text written after this point is searched, so messages from earlier cases
        // cannot satisfy this one.
        const std::size_t before = LogText().size();
        InitSoundDriver("sound.xml");
        ASSERT_NE(GetSoundManager(), nullptr);
        EXPECT_TRUE(Manager().GetAttachments().empty());
        const std::string run = LogText().substr(before);
        EXPECT_NE(run.find("SoundQ: Loading sound config: sound.xml"), std::string::npos) << run;
        const std::size_t error = run.find("Sound config sound.xml " + std::string(c.why));
        EXPECT_NE(error, std::string::npos) << run;
        EXPECT_NE(run.find("ERROR"), std::string::npos) << run;
        // Searching on from just past the first error for another "Sound config" proves the reason
        // takes one line.
        EXPECT_EQ(run.find("Sound config", error + 1), std::string::npos) << "one line: " << run;
        // The loader reports failure on every unusable file, not only on a missing one.
        EXPECT_FALSE(LoadSoundConfig("sound.xml"));
    }
    // A sound file read whole reports success and no error.
    DestroySoundDriver();
    const std::size_t before = LogText().size();
    Init("<sound><good file=\"s.wav\" id=\"13\" group=\"0\" type=\"0\"/></sound>");
    EXPECT_TRUE(LoadSoundConfig("sound.xml"));
    // A configuration read whole leaves no "Sound config sound.xml" line at all.
    EXPECT_EQ(LogText().find("Sound config sound.xml", before), std::string::npos);
}

// A list read only up to a fault (cut short, a byte broken) loads what stood before it, and the driver keeps why
// it was not taken whole for the game's start, which refuses such a list; a whole or a missing list has no
// reason, nor has a driver that is gone.
TEST_F(SoundDriverTest, AConfigurationReadOnlyInPartSaysWhereItBroke)
{
    const std::string whole = kDeclaration + "<sound_config><sound><first file=\"a.wav\" id=\"13\" group=\"0\" "
                                             "type=\"0\"/><second file=\"b.wav\" id=\"14\" group=\"0\" "
                                             "type=\"0\"/></sound></sound_config>";
    std::string broken = whole;
    // Replaces the s of "<second" with a quote, breaking the second element's tag while the first
    // sound stays intact.
    broken[broken.find("<second") + 1] = '"';
    struct Case
    {
        const char* name;
        std::optional<std::string> text; // none: no file
        const char* error;               // in the reason; empty: none
        bool first_loaded;
        bool second_loaded;
    };
    const Case cases[] = {
        {"whole", whole, "", true, true},
        {"missing", std::nullopt, "", false, false},
        {"cut inside the second sound", whole.substr(0, whole.find("<second") + 12), " at offset ", true, false},
        {"a broken byte", broken, " at offset ", true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DestroySoundDriver();
        std::remove("sound.xml");
        if (c.text)
            TestSupport::WriteFile("sound.xml", *c.text);
        InitSoundDriver("sound.xml");
        const std::string error = GetSoundConfigReadError();
        // For an empty expected error, find of "" returns 0 and passes, so the next check is the
        // one requiring the reason to be empty.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(error.empty(), std::string(c.error).empty()) << error;
        EXPECT_EQ(Manager().GetSound(13) != nullptr, c.first_loaded);
        EXPECT_EQ(Manager().GetSound(14) != nullptr, c.second_loaded);
    }
    DestroySoundDriver();
    // Once the driver is destroyed, the stored reason is empty as well.
    EXPECT_EQ(GetSoundConfigReadError(), "");
}

TEST_F(SoundDriverTest, NothingHappensWithoutTheDriver)
{
    // No Init has run, so every call below must be a harmless no-op, and the id-returning ones
    // give -1.
    EXPECT_EQ(GetSoundManager(), nullptr);
    EXPECT_EQ(PlaySoundById(1, false), -1);
    EXPECT_EQ(PlaySoundById(1, true), -1);
    StopSoundById(1);
    UpdateSoundDriver(10.0f);
    PlayMusicFile("a.wav");
    LoadMusicPlaylist("list.xml");
    EXPECT_EQ(GetCurrentMusicId(), -1);
}

TEST_F(SoundDriverTest, EffectsPlayOnceAPassAsReleasedCopiesOrLoopThemselves)
{
    Init("<program>" + kMusicPrograms +
         "</program><sound><s file=\"s.wav\" id=\"13\" group=\"0\" type=\"0\"/></sound>");
    // A non-looping play returns the id of a new copy, not 13, and a second request before the
    // next update is refused with -1.
    const std::int32_t copy = PlaySoundById(13, false);
    ASSERT_GE(copy, 0);
    EXPECT_NE(copy, 13);
    EXPECT_EQ(PlaySoundById(13, false), -1);
    // The copy carries the release program 206 from kMusicPrograms.
    EXPECT_TRUE(Has(copy, 206));
    UpdateSoundDriver(0.001f);
    // Manager time equals the single update's delta, showing that time accumulates from the value
    // each update passes.
    EXPECT_FLOAT_EQ(Manager().GetTime(), 0.001f);
    const std::int32_t second = PlaySoundById(13, false);
    EXPECT_GE(second, 0);
    // Played out, each copy is released with its record.
    for (int pass = 0; pass < 50 && (Manager().GetSound(copy) != nullptr || Manager().GetSound(second) != nullptr);
         ++pass)
    {
        UpdateSoundDriver(10.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(Manager().GetSound(copy), nullptr);
    EXPECT_EQ(Manager().GetSound(second), nullptr);
    EXPECT_EQ(Records(206, copy, SoundManager::kAttachSound), 0u);

    // A looping play uses the sound itself and returns 13; a second looping request in the same
    // pass is refused.
    EXPECT_EQ(PlaySoundById(13, true), 13);
    EXPECT_EQ(PlaySoundById(13, true), -1);
    UpdateSoundDriver(10.0f);
    EXPECT_TRUE(Manager().IsPlaying(13));
    StopSoundById(13);
    EXPECT_FALSE(Manager().IsPlaying(13));
    // Stopping silences the sound but keeps it loaded under its id.
    EXPECT_NE(Manager().GetSound(13), nullptr);
}

TEST_F(SoundDriverTest, MusicIdsRunThrough1024To2048AndAround)
{
    Init("<program>" + kMusicPrograms + "</program>");
    std::int32_t previous = -1;
    // 1026 loads walk ids 1024 to 2048 and then wrap: load 1024 gives 2048 and load 1025 gives
    // 1024 again, since 1025 % 1025 is 0.
    for (int load = 0; load < 1026; ++load)
    {
        // Files alternate because asking again for the file already playing changes nothing, as
        // MusicChangesOnlyForAnotherName shows.
        PlayMusicFile(load % 2 == 0 ? "a.wav" : "b.wav");
        ASSERT_EQ(GetCurrentMusicId(), 1024 + load % 1025) << load;
        EXPECT_TRUE(Has(GetCurrentMusicId(), 205));
        EXPECT_TRUE(Has(GetCurrentMusicId(), 206));
        // The music left behind fades out and is released by its program.
        for (int pass = 0; pass < 30 && previous >= 0 && Manager().GetSound(previous) != nullptr; ++pass)
            UpdateSoundDriver(10.0f);
        ASSERT_TRUE(previous < 0 || Manager().GetSound(previous) == nullptr) << previous;
        previous = GetCurrentMusicId();
    }
}

// A field is built with playing blocked and still asks for its music: each refused start must give its
// id back, or after about a thousand level entries no music loads at all, the menu's included.
TEST_F(SoundDriverTest, RefusedMusicStartsLeaveNoTrackBehind)
{
    Init("<program>" + kMusicPrograms + "</program>");
    WritePlaylist("list.xml", {"a.wav", "b.wav"});
    // Every start below is refused, so if any of them kept its id, the id range would fill up.
    Manager().BlockPlay(true);
    for (int start = 0; start < 2000; ++start)
    {
        // Even starts alternate a.wav (start % 4 == 0) and b.wav, so each file request is a
        // change, and odd starts load the playlist.
        if (start % 2 == 0)
            PlayMusicFile(start % 4 == 0 ? "a.wav" : "b.wav");
        else
            LoadMusicPlaylist("list.xml");
        ASSERT_EQ(GetCurrentMusicId(), -1) << start;
        UpdateSoundDriver(10.0f);
    }
    // None of the 1025 music ids may still hold a sound after 2000 refused starts.
    for (std::int32_t id = 1024; id <= 2048; ++id)
        ASSERT_EQ(Manager().GetSound(id), nullptr) << id;
    Manager().BlockPlay(false);

    PlayMusicFile("c.wav");
    const std::int32_t music = GetCurrentMusicId();
    ASSERT_GE(music, 1024);
    EXPECT_TRUE(Has(music, 205));
    // Playback begins only through updates, so a few passes come before the playing check.
    for (int pass = 0; pass < 5; ++pass)
        UpdateSoundDriver(10.0f);
    EXPECT_TRUE(Manager().IsPlaying(music));
    EXPECT_EQ(MusicFile(), "c.wav");
}

TEST_F(SoundDriverTest, MusicChangesOnlyForAnotherName)
{
    Init("<program>" + kMusicPrograms + "</program>");
    PlayMusicFile("a.wav");
    const std::int32_t first = GetCurrentMusicId();
    EXPECT_EQ(first, 1024);
    // Music started from a single file loops.
    EXPECT_TRUE(Manager().GetSound(first)->loop_);
    PlayMusicFile("a.wav");
    // An empty name is ignored like the current name, so the first music stays and gets no leave
    // program.
    PlayMusicFile("");
    EXPECT_EQ(GetCurrentMusicId(), first);
    EXPECT_FALSE(Has(first, 204));

    // The old music gets the leave program 204 even though no new music starts.
    PlayMusicFile("missing.wav"); // leaves the old music, plays nothing; may be tried again
    EXPECT_EQ(GetCurrentMusicId(), -1);
    EXPECT_TRUE(Has(first, 204));
    TestSupport::WriteFile("missing.wav", WaveBuilder::ToneWave(2205, 22050, 440.0, 0.5));
    PlayMusicFile("missing.wav");
    // 1025 rather than 1026 shows the failed attempt kept no id.
    EXPECT_EQ(GetCurrentMusicId(), 1025);
}

TEST_F(SoundDriverTest, PlaylistStartsAgainUnderANewId)
{
    Init("<program>" + kMusicPrograms + "</program>");
    WritePlaylist("list.xml", {"a.wav", "b.wav"});
    LoadMusicPlaylist("list.xml");
    const std::int32_t first = GetCurrentMusicId();
    EXPECT_EQ(first, 1024);
    // Playlist music does not loop, because the playlist moves it on to the next entry.
    EXPECT_FALSE(Manager().GetSound(first)->loop_);
    PlayMusicFile("a.wav"); // the playlist's first entry plays: nothing changes
    EXPECT_EQ(GetCurrentMusicId(), first);
    // Loading the same playlist again counts as a change: a new id starts at the first entry, and
    // the old music leaves.
    LoadMusicPlaylist("list.xml");
    EXPECT_EQ(GetCurrentMusicId(), 1025);
    EXPECT_EQ(MusicFile(), "a.wav");
    EXPECT_TRUE(Has(first, 204));
}

TEST_F(SoundDriverTest, ShortPlaylists)
{
    // An empty body gives a configuration with no programs or sounds, which is enough for playlist
    // behaviour.
    Init("");
    WritePlaylist("one.xml", {"a.wav"});
    LoadMusicPlaylist("one.xml");
    ASSERT_EQ(GetCurrentMusicId(), 1024);
    // A one-entry playlist plays as a looping sound with no next track queued, even after an
    // update.
    EXPECT_TRUE(Manager().GetSound(1024)->loop_);
    UpdateSoundDriver(10.0f);
    EXPECT_EQ(Manager().GetSound(1024)->nextData_, nullptr);

    WritePlaylist("none.xml", {});
    LoadMusicPlaylist("none.xml");
    EXPECT_EQ(GetCurrentMusicId(), -1);

    // A first entry that cannot be loaded stops the whole playlist, even though b.wav exists and
    // even after an update.
    WritePlaylist("badfirst.xml", {"missing.wav", "b.wav"});
    LoadMusicPlaylist("badfirst.xml");
    EXPECT_EQ(GetCurrentMusicId(), -1);
    UpdateSoundDriver(10.0f);
    EXPECT_EQ(GetCurrentMusicId(), -1);
}

// A playlist read only up to a fault plays nothing, as a missing one, rather than looping the tracks before the
// fault; the log says so once however often levels load it.
TEST_F(SoundDriverTest, APlaylistNotReadWholeIsTakenAsAbsent)
{
    Init("");
    WritePlaylist("list.xml", {"a.wav", "b.wav", "c.wav"});
    const std::string whole = TestSupport::ReadFile("list.xml");
    // One cut drops the last 20 characters, and the other ends two characters into "c.wav", inside
    // the last entry.
    for (const std::string& cut : {whole.substr(0, whole.size() - 20), whole.substr(0, whole.find("c.wav") + 2)})
    {
        TestSupport::WriteFile("cut.xml", cut);
        // The whole list plays first, so each cut load is seen to end music that was playing
        // rather than merely start nothing.
        LoadMusicPlaylist("list.xml");
        ASSERT_GE(GetCurrentMusicId(), 1024) << "the whole list plays";
        LoadMusicPlaylist("cut.xml");
        EXPECT_EQ(GetCurrentMusicId(), -1);
        UpdateSoundDriver(10.0f);
        EXPECT_EQ(GetCurrentMusicId(), -1);
        // A second load of the same cut file changes nothing and, per the log checks, adds no
        // second line.
        LoadMusicPlaylist("cut.xml");
        EXPECT_EQ(GetCurrentMusicId(), -1);
    }
    const std::string text = LogText();
    const std::size_t said = text.find("Music playlist cut.xml can't be read (");
    ASSERT_NE(said, std::string::npos) << text;
    EXPECT_NE(text.find("): it is taken as absent", said), std::string::npos) << text;
    // One line in all names the file: the reader's own report of the fault is not a second.
    EXPECT_EQ(text.find("cut.xml"), said + std::string("Music playlist ").size()) << text;
    EXPECT_EQ(text.find("cut.xml", said + std::string("Music playlist cut.xml").size()), std::string::npos)
        << "said once: " << text;
}

TEST_F(SoundDriverTest, PlaylistPlaysInOrderAndAroundSkippingBadEntries)
{
    Init("");
    struct Case
    {
        std::vector<std::string> entries;
        std::vector<std::string> heard;
    };
    // Three 0.1 s tracks heard as a, b, c, then a again show wrapping, and a missing middle entry
    // is skipped each time around.
    const Case cases[] = {
        {{"a.wav", "b.wav", "c.wav"}, {"a.wav", "b.wav", "c.wav", "a.wav"}},
        {{"a.wav", "missing.wav", "c.wav"}, {"a.wav", "c.wav", "a.wav", "c.wav"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.entries[1]);
        WritePlaylist("list.xml", c.entries);
        LoadMusicPlaylist("list.xml");
        const std::int32_t id = GetCurrentMusicId();
        ASSERT_GE(id, 0);
        // 700 ms leaves room for more than the four tracks expected; the list is trimmed to the
        // expected length after checking that it is at least that long.
        std::vector<std::string> heard = PlayedMusic(700); // 0.1 s a track
        ASSERT_GE(heard.size(), c.heard.size());
        heard.resize(c.heard.size());
        EXPECT_EQ(heard, c.heard);
        // The id never changes while tracks change, so one sound switches its data as the playlist
        // advances.
        EXPECT_EQ(GetCurrentMusicId(), id); // one sound for the whole playlist
    }
}

} // namespace
