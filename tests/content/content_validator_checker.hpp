#pragma once
// The content check's inside: the checker that ValidateContent runs, its shared helpers and constants. Its
// members are defined by what they check: the files' syntax and the texts (content_validator.cpp), pictures,
// fonts, sounds and effects (content_validator_media.cpp), the screens and their configuration
// (content_validator_screens.cpp), the levels' common file (content_validator_common.cpp) and the levels
// themselves (content_validator_levels.cpp).

#include "effects/particle_ini_file.hpp"
#include "effects/spline.hpp"
#include "effects/spline_file.hpp"
#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/text_registry.hpp"
#include "framework/graphics/image_lib.hpp"
#include "framework/graphics/memory_image.hpp"
#include "framework/widgets/image_font.hpp"
#include "game/minigames/minigame_modes.hpp"
#include "platform/charset.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_data.hpp"
#include "sound/sound_data_ogg.hpp"
#include "sound/sound_driver.hpp"
#include "sound/sound_manager.hpp"
#include "tests/content/content_validator.hpp"
#include "tests/content/content_validator_bonus.hpp"
#include "tests/content/content_validator_chain.hpp"
#include "tests/content/content_validator_events.hpp"
#include "tests/content/content_validator_minigame.hpp"
#include "tests/content/content_validator_xml.hpp"
// Each mode's own rules: each adds its include right after its own line.
// log jam
#include "tests/content/content_validator_jam.hpp"

// rolling bricks
#include "tests/content/content_validator_kibu.hpp"

// tornado
#include "tests/content/content_validator_tornado.hpp"

// pattern board
#include "tests/content/content_validator_pattern.hpp"

// hidden object
#include "tests/content/content_validator_hidden_object.hpp"

// composition
#include "tests/content/content_validator_composition.hpp"

// turn catch
#include "tests/content/content_validator_turn_catch.hpp"

// editor
#include "tests/content/content_validator_editor.hpp"
#include "tests/content/content_validator_map_page.hpp"

// editor map pages: pattern, composition, turn catch
#include "tests/content/content_validator_map_pages.hpp"
#include "tests/content/content_validator_npc.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

namespace ContentCheck::Checker
{

const std::string kGui = "content/gui.xml";
const std::string kText = "content/text.xml";
const std::string kResources = "content/resources.xml";
const std::string kSound = "content/sound.xml";
const std::string kGame = "content/game.xml";
const std::string kGameApp = "content/game_app.xml";
const std::string kTitle = "content/title.xml";
const std::string kCommon = "content/level/common.xml";
// The bonus slots' pictures, whose height the slot buttons of gui.xml match.
const std::string kHudSlotPicture = "content/texture/hud/slot_empty.png";
// Ten seconds: a longer jump-out phase holds the victory screen back.
constexpr int kLongestJumpoutPhase = 1000;
const std::string kPrecache = "content/particle/precache.ini";
constexpr int kHiddenObjectClassType = 9;
const std::string kUltimateChainEffect = "content/particle/ultimate_chain_2.col";
constexpr int kLoopPitchProgram = 109;
const std::string kUserTemplate = "save/user.xml";

constexpr int kMusicGroup = 31;
constexpr int kEffectsVolumeProgram = 202;
constexpr int kMusicVolumeProgram = 203;
constexpr int kPlayGroup = 1;
constexpr int kFreshProfileGroup = 11;
constexpr int kLevelCountLimit = 1000; // three-digit level numbers
constexpr int kChainClassType = 3;
constexpr int kJamClassType = 5;
// Groups shown over a level (HUD, menus, tutorial, message boxes, tooltip).
const std::set<int> kOverlayGroups = {1, 2, 5, 25, 31, 34, 57};
constexpr int kOneButtonText = 72012;
constexpr int kTwoButtonText = 34012;
constexpr int kWelcomeLabel = 65535;
constexpr int kNameEntry = 63;
constexpr int kProfileList = 52;

const std::vector<std::string> kGuiGroups = {"game", "on_demand"};
const std::vector<std::string> kLevelGroups = {"game", "on_demand"};

inline std::string TypeName(int type)
{
    switch (type)
    {
    case kButton:
        return "button";
    case kEdit:
        return "edit box";
    case kCheckbox:
        return "check box";
    case kSlider:
        return "slider";
    case kList:
        return "list";
    case kLabel:
        return "label";
    default:
        return "type " + std::to_string(type);
    }
}

inline bool BuildsWidget(int type)
{
    return type == kButton || type == kEdit || type == kCheckbox || type == kSlider || type == kList || type == kLabel;
}

inline std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

inline std::string LevelName(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "content/level/level_%03d.xml", number);
    return name;
}

inline bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Stands in for the audio device: buffer names are handed out and the bytes uploaded into each are
// counted, so a sound that decodes shows as samples in its buffer.
class SampleCounter final : public SoundQ::SoundBackend
{
public:
    SampleCounter() { SoundQ::SetSoundBackend(this); }
    ~SampleCounter() override { SoundQ::SetSoundBackend(nullptr); }
    SampleCounter(const SampleCounter&) = delete;
    SampleCounter& operator=(const SampleCounter&) = delete;

    bool OpenDevice(const char*) override { return true; }
    // One source is enough: nothing plays.
    bool GenSource(std::uint32_t& source) override
    {
        if (mSourceGiven)
            return false;
        mSourceGiven = true;
        source = 1;
        return true;
    }
    std::vector<std::uint32_t> GenBuffers(int count) override
    {
        std::vector<std::uint32_t> names;
        for (int i = 0; i < count; ++i)
            names.push_back(mNextBuffer++);
        return names;
    }
    bool IsBuffer(std::uint32_t buffer) override { return buffer > 0 && buffer < mNextBuffer; }
    void BufferData(std::uint32_t buffer, int, const void*, int size, int) override { mBytes[buffer] += size; }

    [[nodiscard]] long Bytes(std::uint32_t buffer) const
    {
        const auto found = mBytes.find(buffer);
        return found == mBytes.end() ? 0 : found->second;
    }

private:
    bool mSourceGiven = false;
    std::uint32_t mNextBuffer = 1;
    std::map<std::uint32_t, long> mBytes;
};

// Font pictures come from the disk through the image loader, as the game's picture table reads them.
class DiskFontHost final : public Kest::FontHost
{
public:
    void ReportFatalError(const std::string& text) override { reports.push_back(text); }
    Kest::SharedImageHandle FindOrMakeSharedImage(const std::string& fileName, const std::string&, bool* isNew) override
    {
        Kest::SharedImageHandle handle;
        auto& image = mImages[fileName];
        if (!image)
        {
            const auto picture = ImageLib::LoadImage(fileName, false);
            if (!picture)
                return handle;
            image = std::make_unique<Kest::MemoryImage>(nullptr);
            image->SetBits(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), true);
        }
        handle = image.get();
        if (isNew != nullptr)
            *isNew = false;
        return handle;
    }

    std::vector<std::string> reports;

private:
    std::map<std::string, std::unique_ptr<Kest::MemoryImage>> mImages;
};

// Runs in the program folder and puts the working folder back when done.
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& folder) : mSaved(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder()
    {
        std::error_code ignored;
        std::filesystem::current_path(mSaved, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path mSaved;
};

// The configuration reader with its complaints kept: a document with a fault still loads, up to the fault.
class ReportingConfig final : public EngineQ::ConfigXML
{
public:
    explicit ReportingConfig(const std::string& file) : ConfigXML(file, GetFileSystem(), Dialect{&Keep, false}) {}

    static inline std::vector<std::string> reports;

private:
    static void Keep(const std::string& message) { reports.push_back(message); }
};

struct ResourceEntry
{
    std::string group;
    std::string entry; // "<group>/r<i>"
    int type = 0;
};

struct GuiWidget
{
    std::string path; // "group_<n>/widget_<i>"
    int group = 0;
    int type = 0;
};

class Validator
{
public:
    std::vector<std::string> Run();

private:
    void Fail(const std::string& file, const std::string& key, const std::string& what);
    // Every XML file: at least 21 bytes, the declaration at its start (after an optional byte-order mark),
    // a document the configuration reader takes in, and one a strict reader takes in too.
    void CheckXmlFiles();
    std::unique_ptr<EngineQ::ConfigXML> Open(const std::string& file);
    static std::string Text(const EngineQ::ConfigNull& config, const std::string& path);
    static bool Has(const EngineQ::ConfigNull& config, const std::string& path);
    void RequireText(const std::string& key, const std::string& user);
    // Every entry of the four groups is loaded as the resource manager would: pictures through the image
    // loader's extension search, font descriptors in error-reporting mode.
    void ReadResources();
    void CheckPicture(const std::string& name, const std::string& entry);
    void CheckFont(const std::string& name, const std::string& entry);
    // Every character of the text must have a glyph with a width in the font, or it is dropped when drawn
    // (and refused when typed).
    void RequireGlyphs(const std::string& fontName, const std::string& text, const std::string& file,
                       const std::string& key);
    void RequireTextGlyphs(const std::string& fontName, const std::string& textKey, const std::string& file,
                           const std::string& key);
    // A resource name used by content or code must be listed as the right kind in one of the groups where
    // the user finds it.
    void RequireResource(const std::string& name, int type, const std::vector<std::string>& groups,
                         const std::string& file, const std::string& key);
    void CheckGameApp();
    void CheckTitle();
    void CheckSoundConfig(SampleCounter& backend);
    void RequireSound(int id, const std::string& file, const std::string& key);
    // A music file or playlist entry: streamed as the music player does; the first chunk must give samples.
    void RequireMusic(SampleCounter& backend, const std::string& music, const std::string& file,
                      const std::string& key);
    // A playlist: every attribute of every element is one music file.
    void RequirePlaylist(SampleCounter& backend, const std::string& playlist, const std::string& file,
                         const std::string& key);
    void ReadPrecacheList();
    void RequireParticle(const std::string& name, const std::string& file, const std::string& key);
    void CheckGui(SampleCounter& backend);
    // Texts the code shows in widgets of its own: the message boxes', the welcome line (text + ", " + the
    // player's name) and the names typed into the edit box and listed in the profiles.
    void CheckCodeTextGlyphs(const EngineQ::ConfigXML& config, const std::map<int, GuiWidget>& widgets);
    void CheckWidget(const EngineQ::ConfigXML& config, const std::string& path, int type);
    // Play on a fresh profile enters group 11; from there automatic actions and the page pair (11 -> 12)
    // must reach an action that loads the level and enters group 1.
    void CheckFreshProfilePath(const EngineQ::ConfigXML& config);
    void CheckGameConfig();
    // The level windows' tables of the common file: the tutorial panels of gui group 25, the tooltips of gui
    // group 57, the speakers and the shared dialogs. Every text key resolves and every picture is listed.
    void CheckWindowTables(const EngineQ::ConfigXML& common);
    // A level's own dialogs come after the shared ones: an id of a shared dialog is never found, and next ids
    // and rules may name dialogs of either list.
    void CheckLevelDialogs(const EngineQ::ConfigXML& level, const std::string& file);
    // A character's special animation starts with a dialog (type 0) or on a cell (type 1), plays its picture
    // once and may open a dialog after it. While it plays the player's chains are dropped, so a picture that
    // loops would hold the board for good.
    void CheckSpecialAnimations(const EngineQ::ConfigXML& level, const std::string& file, const std::set<int>& ids);
    // Ids not 0 (a missing next id reads 0) and unique, texts known, windows in the tutorial table.
    void CheckDialogList(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                         std::set<int>& ids);
    void CheckNextDialogs(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                          const std::set<int>& ids);
    void CheckLevels(SampleCounter& backend);
    // Each mini-game mode the game ships says what to do on its first level, the lowest number of its class.
    void CheckFirstMinigameLevels(const EngineQ::ConfigXML& common, const std::set<int>& numbers);
    // No two levels' map pages write one file.
    void CheckMapPageFiles(const std::set<int>& numbers);
    // The idle sounds of the NPC kinds (the mini-games' NPC lists play them as each idle animation starts).
    void CheckNpcKindSounds(const EngineQ::ConfigXML& common);
    // The chain levels' keys in the common file and the pictures every chain key names. Runs only when a
    // level of the chain class (3) exists: other modes do not read these keys.
    void CheckChainKeys(const EngineQ::ConfigXML& common, const std::set<int>& numbers);
    // The board's own effects are found by name in the precache list; the path marks are driven by index.
    void CheckChainEffects(const EngineQ::ConfigXML& common);
    // The bonuses' effects and sounds. The game sets program parameters of some effects by place, so those
    // places must hold the right programs: the whirlwind copies (matrix mode) turn by programs 4 and 5 and
    // take the tint through program 6; the ultimate chain's effect delays systems 0 and 1 by program 0.
    void CheckBonusEffects(const EngineQ::ConfigXML& common);
    // Program index of the particle system file has the class.
    void RequireProgram(const ParticleQ::ParticleIniFile& effect, const std::string& file, int index,
                        const std::string& className);
    // A 0 in any of these stalls or blanks the board: bricks that never land or walk, hint timers that fire
    // every update, a long-chain loop for every chain, a path that never fades in, characters that never move.
    void CheckChainPositiveKeys(const EngineQ::ConfigXML& common);
    void CheckChainPictures(const EngineQ::ConfigXML& common);
    // The table's size, or 0 when it has no usable entry.
    int CheckTimesOfDay(const EngineQ::ConfigXML& common);
    void CheckLevel(SampleCounter& backend, const std::string& file, int times, bool commonLoaded);
    // The restart effect flies from the second character to the creature's cell by program 1 of the
    // collection's system 7, whose start and end the field sets by name.
    void CheckTurnCatchRestart(const std::string& file);
    // The log jam's pictures are resources; its layout and way follow the jam's rules.
    void CheckJamLevelFiles(const EngineQ::ConfigXML& level, const std::string& file);
    // The scene's pictures are resources; its sounds and its hint effects must exist.
    void CheckHiddenObjectFiles(const EngineQ::ConfigXML& level, const std::string& file);
    // The mini-game's maps and exit picture are pictures the field asks the resource manager for.
    void CheckMinigameLevelFiles(const EngineQ::ConfigXML& level, const std::string& file,
                                 const minigame_levels::mode_info& mode);
    // The cell maps are pictures the field asks the resource manager for.
    void CheckChainLevel(const EngineQ::ConfigXML& level, const std::string& file);
    // Water under the board: a grid of at least one cell each way over a rectangle that is not empty, a
    // texture to stretch over it, and the pictures and sound it names.
    void CheckLevelWater(const EngineQ::ConfigXML& level, const std::string& file);
    // After a win Continue shows the level's comics group, and any number of 0 and up is one (a missing key
    // reads 0, gui group 0: the main menu, over the field's HUD); only a level that names no group (-1) goes
    // straight on to its next level. Every mode's victory screen has that Continue: the chain's and each
    // mini-game's.
    void CheckLevelAfterVictory(const EngineQ::ConfigXML& level, const std::string& file);
    // Butterflies need a mask to spawn on and a count above 0.
    void CheckLevelButterflies(const EngineQ::ConfigXML& level, const std::string& file);
    void CheckCommonButterflies(const EngineQ::ConfigXML& common);
    // The template copied into every new save folder: no players yet, ten local score lines.
    // The HUD of root/hud in the common file: every picture it names is listed, the score background has its
    // three cels, and the slot buttons are squares as tall as the slot pictures (the HUD steps the buttons by
    // their width and the pictures by their height).
    void CheckHud();
    // The jump-out messages: the ones the code shows by number exist with texts the font can draw, their
    // masks are listed, and every phase ends (the victory waits for the last message).
    void CheckJumpoutMessages();
    void CheckUserTemplate();

    std::vector<std::string> mProblems;
    DiskFontHost mFontHost;                                         // before the fonts: it outlives them
    std::map<std::string, std::unique_ptr<Kest::ImageFont>> mFonts; // the fonts that loaded without a fault
    TextRegistry mTexts;
    std::set<std::string> mCheckedTexts;
    std::map<std::string, std::vector<ResourceEntry>> mResources;
    std::set<std::string> mLoadedNames;
    SoundQ::SoundManager* mSounds = nullptr; // the driver's, while Run runs
    std::set<std::string> mCheckedMusic;
    std::set<std::string> mCheckedPlaylists;
    std::set<std::string> mParticles;
    int mTutorialEvents = 0;        // the common file's tutorial table
    std::set<int> mSharedDialogIds; // the common file's dialogs
};

} // namespace ContentCheck::Checker
