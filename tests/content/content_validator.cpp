#include "tests/content/content_validator.hpp"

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

namespace ContentCheck
{
namespace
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

std::string TypeName(int type)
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

bool BuildsWidget(int type)
{
    return type == kButton || type == kEdit || type == kCheckbox || type == kSlider || type == kList || type == kLabel;
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

std::string LevelName(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "content/level/level_%03d.xml", number);
    return name;
}

bool EndsWith(const std::string& text, const std::string& tail)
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
    std::vector<std::string> Run()
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem(1);
        CheckXmlFiles();
        mTexts.Load(kText);
        ReadResources();
        CheckGameApp();
        CheckTitle();
        SampleCounter backend;
        InitSoundDriver(kSound);
        mSounds = GetSoundManager();
        CheckSoundConfig(backend);
        ReadPrecacheList();
        CheckGui(backend);
        CheckGameConfig();
        CheckLevels(backend);
        CheckHud();
        CheckJumpoutMessages();
        CheckUserTemplate();
        for (const int id : CodeSoundIds())
            RequireSound(id, "the code", "sound");
        for (const std::string& key : CodeTextKeys())
            RequireText(key, "the code");
        DestroySoundDriver();
        return mProblems;
    }

private:
    void Fail(const std::string& file, const std::string& key, const std::string& what)
    {
        mProblems.push_back(file + ": " + key + ": " + what);
    }

    // Every XML file: at least 21 bytes, the declaration at its start (after an optional byte-order mark),
    // a document the configuration reader takes in, and one a strict reader takes in too.
    void CheckXmlFiles()
    {
        std::vector<std::string> files;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator("content", error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        {
            if (it->is_regular_file() && EndsWith(it->path().string(), ".xml"))
                files.push_back(it->path().generic_string());
        }
        if (std::filesystem::exists(kUserTemplate))
            files.push_back(kUserTemplate);
        std::sort(files.begin(), files.end());
        for (const std::string& file : files)
        {
            std::ifstream in(file, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (const XmlFault& fault : XmlWellFormednessFaults(bytes))
                Fail(file, "line " + std::to_string(fault.line), "not well-formed XML: " + fault.what);
            const std::string declaration = "<?xml version=\"1.0\"";
            const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
            if (bytes.size() < 21)
                Fail(file, "size", std::to_string(bytes.size()) + " bytes; an XML file needs at least 21");
            else if (bytes.compare(start, declaration.size(), declaration) != 0)
                Fail(file, "declaration",
                     "does not begin with <?xml version=\"1.0\" (double quotes, at the first byte or after "
                     "the byte-order mark): the game reads it as empty");
            else
            {
                ReportingConfig::reports.clear();
                if (!ReportingConfig(file).IsLoaded())
                    Fail(file, "document", "does not load: the game reads it as empty");
                for (const std::string& report : ReportingConfig::reports)
                    Fail(file, "document", "the game reads only what comes before the fault: " + report);
            }
        }
        for (const std::string& file : {kGameApp, kText, kResources, kTitle, kSound, kGui, kGame, kCommon})
        {
            if (!std::filesystem::exists(file))
                Fail(file, "file", "missing");
        }
    }

    std::unique_ptr<EngineQ::ConfigXML> Open(const std::string& file)
    {
        auto config = std::make_unique<EngineQ::ConfigXML>(file, GetFileSystem());
        if (!config->IsLoaded())
            return nullptr;
        return config;
    }

    static std::string Text(const EngineQ::ConfigNull& config, const std::string& path)
    {
        const char* value = config.GetStringDef(path, nullptr);
        return value != nullptr ? value : "";
    }

    static bool Has(const EngineQ::ConfigNull& config, const std::string& path)
    {
        return config.GetStringDef(path, nullptr) != nullptr;
    }

    void RequireText(const std::string& key, const std::string& user)
    {
        if (key.empty() || mCheckedTexts.count(key + "\n" + user) != 0)
            return;
        mCheckedTexts.insert(key + "\n" + user);
        if (*mTexts.GetText(key) == '\0')
            Fail(kText, key, "no text for this key (used by " + user + ")");
    }

    // Every entry of the four groups is loaded as the resource manager would: pictures through the image
    // loader's extension search, font descriptors in error-reporting mode.
    void ReadResources()
    {
        const auto config = Open(kResources);
        if (!config)
            return;
        for (const std::string group : {"init", "title", "on_demand", "game"})
        {
            const int count = config->GetInt("root/" + group + "/resource_qty");
            for (int i = 0; i < count; ++i)
            {
                const std::string entry = group + "/r" + std::to_string(i);
                const std::string name = Text(*config, "root/" + entry + "/name");
                const int type = config->GetInt("root/" + entry + "/type");
                if (name.empty())
                {
                    Fail(kResources, entry, "no name (resource_qty of " + group + " counts past its entries)");
                    continue;
                }
                if (type != 1 && type != 2)
                {
                    Fail(kResources, entry,
                         name + " has type " + std::to_string(type) + "; only 1 (picture) and 2 (font) are loaded");
                    continue;
                }
                mResources[name].push_back({group, entry, type});
                if (type == 1)
                {
                    CheckPicture(name, entry);
                    const std::string alpha = Text(*config, "root/" + entry + "/alpha_image");
                    if (!alpha.empty())
                        CheckPicture(alpha, entry + "/alpha_image");
                }
                else
                    CheckFont(name, entry);
            }
        }
    }

    void CheckPicture(const std::string& name, const std::string& entry)
    {
        if (!mLoadedNames.insert("1" + name).second)
            return;
        if (!ImageLib::LoadImage(name, false))
            Fail(kResources, entry, "picture " + name + " is missing or does not decode");
    }

    void CheckFont(const std::string& name, const std::string& entry)
    {
        if (!mLoadedNames.insert("2" + name).second)
            return;
        if (!std::filesystem::exists(name))
        {
            Fail(kResources, entry, "font descriptor " + name + " is missing");
            return;
        }
        mFontHost.reports.clear();
        auto font = std::make_unique<Kest::ImageFont>(&mFontHost, name);
        for (const std::string& report : mFontHost.reports)
            Fail(name, "descriptor", report);
        if (mFontHost.reports.empty() && !font->GetData().IsLoaded())
            Fail(name, "descriptor", "does not load");
        if (mFontHost.reports.empty() && font->GetData().IsLoaded())
            mFonts[name] = std::move(font);
    }

    // Every character of the text must have a glyph with a width in the font, or it is dropped when drawn
    // (and refused when typed).
    void RequireGlyphs(const std::string& fontName, const std::string& text, const std::string& file,
                       const std::string& key)
    {
        const auto found = mFonts.find(fontName);
        if (found == mFonts.end() || text.empty())
            return;
        std::string missing;
        std::set<std::int32_t> seen;
        for (std::size_t i = 0; i < text.size();)
        {
            const std::int32_t code = Platform::NextUtf8CodePoint(text, i);
            if (!seen.insert(code).second)
                continue;
            if (code < 0 || code > 0xFFFF || found->second->CharWidth(static_cast<char16_t>(code)) <= 0)
            {
                std::string shown;
                if (code >= 0)
                    Platform::AppendUtf8(shown, static_cast<std::uint32_t>(code));
                missing += (missing.empty() ? "" : " ") + ("'" + shown + "'");
            }
        }
        if (!missing.empty())
            Fail(file, key, "font " + fontName + " has no glyph for " + missing);
    }

    void RequireTextGlyphs(const std::string& fontName, const std::string& textKey, const std::string& file,
                           const std::string& key)
    {
        RequireGlyphs(fontName, mTexts.GetText(textKey), file, key + " (" + textKey + ")");
    }

    // A resource name used by content or code must be listed as the right kind in one of the groups where
    // the user finds it.
    void RequireResource(const std::string& name, int type, const std::vector<std::string>& groups,
                         const std::string& file, const std::string& key)
    {
        if (name.empty())
            return;
        const auto found = mResources.find(name);
        const std::string kind = type == 1 ? "picture" : "font";
        if (found != mResources.end())
        {
            for (const ResourceEntry& entry : found->second)
            {
                if (entry.type == type && std::find(groups.begin(), groups.end(), entry.group) != groups.end())
                    return;
            }
        }
        Fail(file, key,
             kind + " " + name + " is not listed in " + kResources + " group " + Join(groups, " or ") +
                 (found != mResources.end() ? " as a " + kind : ""));
    }

    void CheckGameApp()
    {
        const auto config = Open(kGameApp);
        if (!config)
            return;
        if (config->GetInt("root/mWidth") != 1024 || config->GetInt("root/mHeight") != 768)
            Fail(kGameApp, "root/mWidth, root/mHeight",
                 Text(*config, "root/mWidth") + " x " + Text(*config, "root/mHeight") +
                     "; the code lays the screen out at 1024 x 768");
        for (const char* cursor : {"custom_pointer", "custom_hand", "custom_dragging", "custom_text",
                                   "custom_pointer_2", "custom_hand_2", "custom_dragging_2", "custom_text_2"})
            RequireResource(Text(*config, std::string("root/") + cursor), 1, {"init"}, kGameApp,
                            std::string("root/") + cursor);
    }

    void CheckTitle()
    {
        const auto config = Open(kTitle);
        if (!config)
            return;
        const int count = std::min(config->GetInt("root/img_qty"), 6);
        for (int i = 0; i < count; ++i)
        {
            const std::string key = "root/img_" + std::to_string(i);
            const std::string name = Text(*config, key);
            if (name.empty())
                Fail(kTitle, key, "missing (img_qty is " + std::to_string(count) + ")");
            RequireResource(name, 1, {"title"}, kTitle, key);
        }
        RequireText(Text(*config, "root/text"), kTitle + " root/text");
        RequireResource(Text(*config, "root/text_font"), 2, {"title"}, kTitle, "root/text_font");
        // The caption is drawn with the progress after it: "Loading 42%".
        RequireGlyphs(Text(*config, "root/text_font"),
                      std::string(mTexts.GetText(Text(*config, "root/text"))) + "0123456789%", kTitle, "root/text");
    }

    void CheckSoundConfig(SampleCounter& backend)
    {
        if (mSounds == nullptr)
            return;
        for (const int id : CodePrograms())
        {
            if (mSounds->GetProgram(id) == nullptr)
                Fail(kSound, "program " + std::to_string(id), "missing");
        }
        for (const int id : {kEffectsVolumeProgram, kMusicVolumeProgram})
        {
            const SoundQ::SoundProgramNull* program = mSounds->GetProgram(id);
            if (program != nullptr && (program->parameters_.empty() || program->parameters_[0].name != "f_volume"))
                Fail(kSound, "program " + std::to_string(id),
                     "parameter 0 is not a gain (f_volume): the volume setting would change something else");
        }
        bool musicVolume = false;
        for (std::int64_t i = 0; i < mSounds->GetAttachments().size(); ++i)
        {
            const SoundQ::SoundManager::Attachment& a = mSounds->GetAttachments()[i];
            if (a.programId == kMusicVolumeProgram &&
                (a.kind == SoundQ::SoundManager::kAttachAll ||
                 (a.kind == SoundQ::SoundManager::kAttachGroup && a.target == kMusicGroup)))
                musicVolume = true;
        }
        if (!musicVolume)
            Fail(kSound, "program 203", "not attached to group 31: the music volume setting does nothing");

        const SoundQ::SoundProgramNull* effectsVolume = mSounds->GetProgram(kEffectsVolumeProgram);
        for (std::int32_t id = 0; id < SoundQ::SoundManager::kMaxSounds; ++id)
        {
            const SoundQ::SoundInstance* sound = mSounds->GetSound(id);
            if (sound == nullptr)
                continue;
            const std::string key = "sound id " + std::to_string(id);
            const std::string file = sound->data_ != nullptr ? sound->data_->GetFileName() : "";
            if (id == 0)
                Fail(kSound, key, "declared: widgets and keys without a sound id would all play it");
            long bytes = 0;
            if (sound->buffers_.size() > 0)
            {
                if (sound->type_ == 1 && sound->data_ != nullptr)
                {
                    sound->data_->Rewind();
                    sound->data_->StreamChunk(sound->buffers_[0], false);
                    sound->data_->Rewind();
                }
                bytes = backend.Bytes(sound->buffers_[0]);
            }
            if (bytes <= 0)
                Fail(kSound, key, file + " decodes to no samples");
            if (sound->group_ != kMusicGroup && effectsVolume != nullptr &&
                std::find(sound->programs_.begin(), sound->programs_.end(), effectsVolume) == sound->programs_.end())
                Fail(kSound, key,
                     "group " + std::to_string(sound->group_) +
                         " does not get program 202: the effects volume "
                         "setting does not reach it");
        }
    }

    void RequireSound(int id, const std::string& file, const std::string& key)
    {
        if (mSounds == nullptr || mSounds->GetSound(id) != nullptr)
            return;
        Fail(file, key,
             "sound id " + std::to_string(id) + " is not declared in " + kSound + " (or its file does not load)");
    }

    // A music file or playlist entry: streamed as the music player does; the first chunk must give samples.
    void RequireMusic(SampleCounter& backend, const std::string& music, const std::string& file, const std::string& key)
    {
        if (music.empty() || !mCheckedMusic.insert(music).second)
            return;
        std::unique_ptr<SoundQ::SoundDataNull> data;
        if (music.size() >= 5 && EndsWith(music, ".ogg"))
            data = std::make_unique<SoundQ::SoundDataOgg>(music, true);
        else if (music.size() >= 5 && EndsWith(music, ".wav"))
            data = std::make_unique<SoundQ::SoundDataWav>(music, true);
        if (!data)
        {
            Fail(file, key, music + " is neither .ogg nor .wav (lower case)");
            return;
        }
        long bytes = 0;
        if (data->HasData())
        {
            const std::uint32_t buffer = backend.GenBuffers(1)[0];
            data->Rewind();
            data->StreamChunk(buffer, false);
            bytes = backend.Bytes(buffer);
        }
        if (bytes <= 0)
            Fail(file, key, "music " + music + " is missing or decodes to no samples");
    }

    // A playlist: every attribute of every element is one music file.
    void RequirePlaylist(SampleCounter& backend, const std::string& playlist, const std::string& file,
                         const std::string& key)
    {
        if (playlist.empty() || !mCheckedPlaylists.insert(playlist).second)
            return;
        const auto config = Open(playlist);
        if (!config)
        {
            Fail(file, key, "playlist " + playlist + " is missing or does not load");
            return;
        }
        int entries = 0;
        config->RewindNodes();
        while (config->NextNode())
        {
            config->RewindAttributes();
            while (config->NextAttribute())
            {
                ++entries;
                RequireMusic(backend, config->GetAttributeString(), playlist,
                             std::string(config->GetNodePath()) + "/" + config->GetAttributeName());
            }
        }
        if (entries == 0)
            Fail(playlist, "root", "names no music file: the level plays in silence");
    }

    void ReadPrecacheList()
    {
        ParticleQ::ParticleIniFile list;
        list.Load(kPrecache);
        if (list.GetSections().empty())
        {
            Fail(kPrecache, "file", "missing or empty: no particle effect can be found");
            return;
        }
        const int count = list.GetCount("PrecacheList", "Qty");
        for (int i = 0; i < count; ++i)
        {
            const std::string key = std::to_string(i);
            const char* name = list.GetValue("PrecacheList", key.c_str());
            if (name == nullptr || *name == '\0')
            {
                Fail(kPrecache, "PrecacheList/" + key, "missing (Qty is " + std::to_string(count) + ")");
                continue;
            }
            mParticles.insert(name);
            ParticleQ::ParticleIniFile effect;
            effect.Load(name);
            const char* section = EndsWith(name, ".col") ? "Collection" : "ParticleSystemCommon";
            if (effect.GetSections().empty())
                Fail(kPrecache, "PrecacheList/" + key, std::string(name) + " is missing or empty");
            else if (effect.GetValue(section, EndsWith(name, ".col") ? "Qty" : "maxParticles_") == nullptr)
                Fail(name, section, "missing: the file is no particle effect");
        }
    }

    void RequireParticle(const std::string& name, const std::string& file, const std::string& key)
    {
        if (!name.empty() && mParticles.count(name) == 0)
            Fail(file, key, name + " is not listed in " + kPrecache + ": it is never found");
    }

    void CheckGui(SampleCounter& backend)
    {
        const auto config = Open(kGui);
        if (!config)
            return;
        const int groups = config->GetInt("root/groups_qty");
        if (groups < 61)
            Fail(kGui, "root/groups_qty", std::to_string(groups) + "; the code uses groups up to 60");
        if (config->GetInt("root/start_group") != 0)
            Fail(kGui, "root/start_group", Text(*config, "root/start_group") + "; the main menu is group 0");
        if (config->GetInt("root/mb_group_one_button") != 31)
            Fail(kGui, "root/mb_group_one_button", "must be 31 (the one-button message box)");
        if (config->GetInt("root/mb_group_two_button") != 34)
            Fail(kGui, "root/mb_group_two_button", "must be 34 (the two-button message box)");
        RequireParticle(Text(*config, "root/mouse_ps"), kGui, "root/mouse_ps");

        const std::regex groupName("group_([0-9]+)");
        config->RewindNodes();
        while (config->NextNode())
        {
            std::cmatch match;
            if (std::regex_match(config->GetNodeName(), match, groupName) && std::stoi(match[1].str()) >= groups)
                Fail(kGui, config->GetNodeName(), "beyond root/groups_qty " + std::to_string(groups) + ": never read");
        }

        std::map<int, GuiWidget> widgets;
        for (int n = 0; n < groups; ++n)
        {
            const std::string group = "group_" + std::to_string(n);
            const std::string g = "root/" + group + "/";
            for (int i = 0; i < config->GetInt(g + "ps_qty"); ++i)
                RequireParticle(Text(*config, g + "ps_" + std::to_string(i)), kGui, group + "/ps_" + std::to_string(i));
            for (int i = 0; i < config->GetInt(g + "snd_qty"); ++i)
            {
                const std::string key = "snd_" + std::to_string(i) + "_id";
                RequireSound(config->GetInt(g + key), kGui, group + "/" + key);
            }
            if (config->GetInt(g + "ambient_ref_id") >= 1)
                RequireSound(config->GetInt(g + "ambient_ref_id"), kGui, group + "/ambient_ref_id");
            RequireMusic(backend, Text(*config, g + "track"), kGui, group + "/track");
            if (kOverlayGroups.count(n) != 0 && !Text(*config, g + "track").empty())
                Fail(kGui, group + "/track", "set on a group shown over play: entering it replaces the level's music");

            for (int i = 0; i < config->GetInt(g + "widgets_qty"); ++i)
            {
                const std::string path = group + "/widget_" + std::to_string(i);
                const std::string w = "root/" + path + "/";
                const int type = config->GetInt(w + "type");
                const int id = config->GetInt(w + "id");
                if (!BuildsWidget(type))
                {
                    Fail(kGui, path, "type " + Text(*config, w + "type") + " builds no widget");
                    continue;
                }
                if (!widgets.emplace(id, GuiWidget{path, n, type}).second)
                {
                    Fail(kGui, path,
                         "id " + std::to_string(id) + " is taken by " + widgets[id].path +
                             ": the gui drops this widget");
                    continue;
                }
                CheckWidget(*config, path, type);
            }
        }

        for (const CodeWidget& code : CodeWidgets())
        {
            const auto found = widgets.find(code.id);
            const std::string what = "widget id " + std::to_string(code.id) + " (" + code.role + ")";
            if (found == widgets.end())
            {
                if (code.required)
                    Fail(kGui, code.group >= 0 ? "group_" + std::to_string(code.group) : "any group",
                         what + " is missing");
                continue;
            }
            const GuiWidget& widget = found->second;
            if (code.group >= 0 && widget.group != code.group)
                Fail(kGui, widget.path, what + " belongs in group_" + std::to_string(code.group));
            if (!code.types.empty() && std::find(code.types.begin(), code.types.end(), widget.type) == code.types.end())
            {
                std::vector<std::string> wanted;
                for (const int type : code.types)
                    wanted.push_back(TypeName(type));
                Fail(kGui, widget.path,
                     what + " is a " + TypeName(widget.type) + "; the code needs a " + Join(wanted, " or "));
            }
        }
        CheckFreshProfilePath(*config);
        CheckCodeTextGlyphs(*config, widgets);
    }

    // Texts the code shows in widgets of its own: the message boxes', the welcome line (text + ", " + the
    // player's name) and the names typed into the edit box and listed in the profiles.
    void CheckCodeTextGlyphs(const EngineQ::ConfigXML& config, const std::map<int, GuiWidget>& widgets)
    {
        const auto fontOf = [&](int id) -> std::string
        {
            const auto found = widgets.find(id);
            return found == widgets.end() ? "" : Text(config, "root/" + found->second.path + "/fnt");
        };
        const auto pathOf = [&](int id) { return widgets.find(id)->second.path; };
        std::string printable;
        for (char c = ' '; c <= '~'; ++c)
            printable += c;
        for (const int box : {kOneButtonText, kTwoButtonText})
        {
            if (fontOf(box).empty())
                continue;
            for (const std::string& key : CodeTextKeys())
            {
                if (key != "ID_WELCOME")
                    RequireTextGlyphs(fontOf(box), key, kGui, pathOf(box) + "/fnt");
            }
        }
        if (!fontOf(kWelcomeLabel).empty())
        {
            RequireGlyphs(fontOf(kWelcomeLabel), std::string(mTexts.GetText("ID_WELCOME")) + ", ", kGui,
                          pathOf(kWelcomeLabel) + "/fnt (ID_WELCOME)");
        }
        for (const int names : {kNameEntry, kProfileList})
        {
            if (!fontOf(names).empty())
                RequireGlyphs(fontOf(names), printable, kGui, pathOf(names) + "/fnt (player names)");
        }
    }

    void CheckWidget(const EngineQ::ConfigXML& config, const std::string& path, int type)
    {
        const std::string w = "root/" + path + "/";
        const std::string text = Text(config, w + "text");
        RequireText(text, kGui + " " + path);
        if (!text.empty() && (type == kButton || type == kLabel) && config.GetInt(w + "c0_a") == 0)
            Fail(kGui, path + "/c0_a", "0 or missing: the text " + text + " is drawn invisible");
        if (type == kButton || type == kLabel)
            RequireTextGlyphs(Text(config, w + "fnt"), text, kGui, path + "/text");
        for (int k = 0; k < 8; ++k)
        {
            const std::string key = "img_" + std::to_string(k);
            RequireResource(Text(config, w + key), 1, kGuiGroups, kGui, path + "/" + key);
        }
        RequireResource(Text(config, w + "fnt"), 2, kGuiGroups, kGui, path + "/fnt");
        for (const char* key : {"sample_id_0", "sample_id_1"})
        {
            if (config.GetInt(w + key) != 0)
                RequireSound(config.GetInt(w + key), kGui, path + "/" + key);
        }
        const auto need = [&](const char* key, const char* why)
        {
            if (Text(config, w + key).empty())
                Fail(kGui, path + "/" + key, std::string("missing: ") + why);
        };
        if (type == kCheckbox)
            need("img_0", "a check box is not built without its picture");
        if (type == kSlider)
        {
            need("img_0", "a slider is not built without its track");
            need("img_1", "a slider is not built without its thumb");
        }
        if (type == kList)
            need("fnt", "a list is not built without a font");
        if (type == kEdit)
            need("fnt", "an edit box gets its height from its font");
    }

    // Play on a fresh profile enters group 11; from there automatic actions and the page pair (11 -> 12)
    // must reach an action that loads the level and enters group 1.
    void CheckFreshProfilePath(const EngineQ::ConfigXML& config)
    {
        std::vector<int> pending = {kFreshProfileGroup};
        std::set<int> seen;
        const int groups = config.GetInt("root/groups_qty");
        while (!pending.empty())
        {
            const int n = pending.back();
            pending.pop_back();
            if (n < 0 || n >= groups || !seen.insert(n).second)
                continue;
            const std::string g = "root/group_" + std::to_string(n) + "/";
            const int type = config.GetInt(g + "auto_action_type");
            const int target = config.GetInt(g + "auto_action_param_0");
            if ((type == 2 || type == 5) && target == kPlayGroup)
                return;
            if (type == 1 || type == 3 || type == 6)
                pending.push_back(target);
            if (n == kFreshProfileGroup)
                pending.push_back(n + 1);
        }
        Fail(kGui, "group_11",
             "no automatic action (auto_action_type 2 or 5 with auto_action_param_0 1) on group 11 or the "
             "groups it leads to: Play on a fresh profile never reaches the game");
    }

    void CheckGameConfig()
    {
        const auto config = Open(kGame);
        if (!config)
            return;
        for (const char* key :
             {"jumpout_msg_config", "cheats", "rf_enabled", "hero_spline", "hero_speed", "tutorial_arrow_amplitude",
              "tutorial_arrow_speed", "main_menu_blink_delay_max", "main_menu_blink_time"})
        {
            if (!Has(*config, std::string("root/") + key))
                Fail(kGame, std::string("root/") + key, "missing");
        }
        if (config->GetInt("root/cheats") != 0)
            Fail(kGame, "root/cheats", "not 0: shipped content would start in developer mode");
        if (config->GetFloat("root/hero_speed") <= 0.0f)
            Fail(kGame, "root/hero_speed", "not above 0: the map hero never walks");
        const std::string spline = Text(*config, "root/hero_spline");
        if (spline.empty())
            Fail(kGame, "root/hero_spline", "empty: the map path has length 0");
        else if (!std::filesystem::exists(spline))
            Fail(kGame, "root/hero_spline", spline + " is missing");
        else if (SplineQ::CreateSplineFromFile(spline.c_str())->GetLength() <= 0.0f)
            Fail(kGame, "root/hero_spline", spline + " gives a path of length 0");
        const std::string jumpout = Text(*config, "root/jumpout_msg_config");
        if (!jumpout.empty() && !Open(jumpout))
            Fail(kGame, "root/jumpout_msg_config", jumpout + " is missing or does not load");
        for (const std::string& font : CodeFonts())
            RequireResource(font, 2, {"game", "on_demand"}, "the code", "font");
        for (const std::string& image : CodeImages())
            RequireResource(image, 1, {"game", "on_demand"}, "the code", "picture");
    }

    // The level windows' tables of the common file: the tutorial panels of gui group 25, the tooltips of gui
    // group 57, the speakers and the shared dialogs. Every text key resolves and every picture is listed.
    void CheckWindowTables(const EngineQ::ConfigXML& common)
    {
        mTutorialEvents = common.GetInt("root/tutorial/event_qty");
        if (mTutorialEvents > 0 && common.GetInt("root/tutorial/m_tutor_group") != 25)
            Fail(kCommon, "root/tutorial/m_tutor_group", "not 25: the panels' fades are read from gui group 25");
        for (int n = 0; n < mTutorialEvents; ++n)
        {
            const std::string t = "root/tutorial/t" + std::to_string(n) + "/";
            RequireText(Text(common, t + "text"), kCommon + " " + t + "text");
            for (const std::string key :
                 {"image_name", "icon_image_name", "arrow_image_name_0", "arrow_image_name_1", "arrow_image_name_2"})
                RequireResource(Text(common, t + key), 1, kLevelGroups, kCommon, t + key);
        }
        if (common.GetInt("root/tooltip/qty") > 0 && common.GetInt("root/tooltip/m_tooltip_group") != 57)
            Fail(kCommon, "root/tooltip/m_tooltip_group", "not 57: the tooltip's fades are read from gui group 57");
        for (int n = 0; n < common.GetInt("root/tooltip/qty"); ++n)
        {
            const std::string key = "root/tooltip/t" + std::to_string(n) + "/text";
            RequireText(Text(common, key), kCommon + " " + key);
        }
        for (int i = 0; i < common.GetInt("root/dialog/npc/qty"); ++i)
        {
            const std::string key = "root/dialog/npc/npc_" + std::to_string(i) + "/image_name";
            RequireResource(Text(common, key), 1, kLevelGroups, kCommon, key);
        }
        mSharedDialogIds.clear();
        CheckDialogList(common, kCommon, "root/dialog/dialogs/", mSharedDialogIds);
        CheckNextDialogs(common, kCommon, "root/dialog/dialogs/", mSharedDialogIds);
    }

    // A level's own dialogs come after the shared ones: an id of a shared dialog is never found, and next ids
    // and rules may name dialogs of either list.
    void CheckLevelDialogs(const EngineQ::ConfigXML& level, const std::string& file)
    {
        std::set<int> ids = mSharedDialogIds;
        const std::string list = "root/chain_match/dialogs/";
        CheckDialogList(level, file, list, ids);
        CheckNextDialogs(level, file, list, ids);
        for (int i = 0; i < level.GetInt(list + "activates/qty"); ++i)
        {
            const std::string key = list + "activates/acti_" + std::to_string(i) + "/dial_id";
            if (ids.count(level.GetInt(key)) == 0)
                Fail(file, key, std::to_string(level.GetInt(key)) + " names no dialog: the rule fires nothing");
        }
        CheckSpecialAnimations(level, file, ids);
    }

    // A character's special animation starts with a dialog (type 0) or on a cell (type 1), plays its picture
    // once and may open a dialog after it. While it plays the player's chains are dropped, so a picture that
    // loops would hold the board for good.
    void CheckSpecialAnimations(const EngineQ::ConfigXML& level, const std::string& file, const std::set<int>& ids)
    {
        const auto resources = Open(kResources);
        for (int n = 0; n < level.GetInt("root/chain_match/npc/qty"); ++n)
        {
            const std::string anims = "root/chain_match/npc/npc_" + std::to_string(n) + "/spec_anim/";
            for (int k = 0; k < level.GetInt(anims + "qty"); ++k)
            {
                const std::string a = anims + "sa_" + std::to_string(k) + "/";
                const int type = level.GetInt(a + "act_type");
                if (type == 0 && ids.count(level.GetInt(a + "act_param_0")) == 0)
                    Fail(file, a + "act_param_0",
                         std::to_string(level.GetInt(a + "act_param_0")) +
                             " names no dialog: the animation never starts");
                else if (type != 0 && type != 1)
                    Fail(file, a + "act_type", std::to_string(type) + ": only 0 (a dialog) and 1 (a cell) start it");
                const int after = level.GetInt(a + "act_dialog_after");
                if (after != 0 && after != -1 && ids.count(after) == 0)
                    Fail(file, a + "act_dialog_after", std::to_string(after) + " names no dialog; use -1 for none");
                const auto found = mResources.find(Text(level, a + "image"));
                if (!resources || found == mResources.end())
                    continue;
                for (const ResourceEntry& entry : found->second)
                {
                    const int mode = resources->GetInt("root/" + entry.entry + "/anim_type");
                    if (mode != 2 && mode != 3)
                        Fail(
                            file, a + "image",
                            entry.entry + " has anim_type " + std::to_string(mode) +
                                "; a special animation needs one that plays once (2 or 3), or the board waits forever");
                }
            }
        }
    }

    // Ids not 0 (a missing next id reads 0) and unique, texts known, windows in the tutorial table.
    void CheckDialogList(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                         std::set<int>& ids)
    {
        for (int i = 0; i < config.GetInt(list + "qty"); ++i)
        {
            const std::string d = list + "dial_" + std::to_string(i) + "/";
            const int id = config.GetInt(d + "id");
            if (id == 0)
                Fail(file, d + "id", "0: every dialog without a next id would be followed by this one");
            else if (!ids.insert(id).second)
                Fail(file, d + "id", std::to_string(id) + " is used twice: only the first is ever shown");
            RequireText(Text(config, d + "text"), file + " " + d + "text");
            const int window = config.GetInt(d + "tut_num");
            if (config.GetInt(d + "autoskip") == 0 && (window < 0 || window >= mTutorialEvents))
                Fail(file, d + "tut_num",
                     std::to_string(window) + " is outside the tutorial table of " + kCommon + " (" +
                         std::to_string(mTutorialEvents) + " events): the dialog shows no window");
        }
    }

    void CheckNextDialogs(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                          const std::set<int>& ids)
    {
        for (int i = 0; i < config.GetInt(list + "qty"); ++i)
        {
            const std::string key = list + "dial_" + std::to_string(i) + "/next_dialog_id";
            const int next = config.GetInt(key);
            if (next != -1 && ids.count(next) == 0)
                Fail(file, key, std::to_string(next) + " names no dialog; end a chain with -1");
        }
    }

    void CheckLevels(SampleCounter& backend)
    {
        const auto common = Open(kCommon);
        int times = 0;
        if (common)
        {
            RequireResource(Text(*common, "root/m_fnt"), 2, kLevelGroups, kCommon, "root/m_fnt");
            RequireResource(Text(*common, "root/chain_match/player_npc_fx_image"), 1, kLevelGroups, kCommon,
                            "root/chain_match/player_npc_fx_image");
            RequireParticle(Text(*common, "root/player_npc_fx_ps"), kCommon, "root/player_npc_fx_ps");
            RequireParticle(Text(*common, "root/fsi_tail_ps"), kCommon, "root/fsi_tail_ps");
            if (common->GetInt("root/chain_match/npc_objects/npc_move_sound_id") > 0)
                RequireSound(common->GetInt("root/chain_match/npc_objects/npc_move_sound_id"), kCommon,
                             "root/chain_match/npc_objects/npc_move_sound_id");
            times = CheckTimesOfDay(*common);
            CheckCommonButterflies(*common);
            CheckWindowTables(*common);
        }

        std::set<int> numbers;
        std::error_code error;
        const std::regex pattern("level_([0-9]{3})\\.xml");
        for (auto it = std::filesystem::directory_iterator("content/level", error);
             !error && it != std::filesystem::directory_iterator(); it.increment(error))
        {
            std::smatch match;
            const std::string name = it->path().filename().string();
            if (std::regex_match(name, match, pattern))
                numbers.insert(std::stoi(match[1].str()));
        }
        if (numbers.count(0) == 0)
            Fail(LevelName(0), "file", "missing: every new profile starts there");
        const int last = numbers.empty() ? -1 : *numbers.rbegin();
        for (int n = 0; n <= last && n < kLevelCountLimit; ++n)
        {
            if (n > 0 && numbers.count(n) == 0)
                Fail(LevelName(n), "file",
                     "missing while " + LevelName(last) + " exists: the level map stops at the first gap");
        }
        for (const int n : numbers)
            CheckLevel(backend, LevelName(n), times, common != nullptr);
        if (common)
            CheckFirstMinigameLevels(*common, numbers);
        CheckMapPageFiles(numbers);
        if (common)
            CheckChainKeys(*common, numbers);
        // log jam: the files the editor's jam page writes.
        {
            std::vector<std::string> files;
            for (const int n : numbers)
                files.push_back(LevelName(n));
            for (const std::string& line : CheckJamPageFiles(files))
                mProblems.push_back(line);
        }
        if (common)
            CheckNpcKindSounds(*common);
    }

    // Each mini-game mode the game ships says what to do on its first level, the lowest number of its class.
    void CheckFirstMinigameLevels(const EngineQ::ConfigXML& common, const std::set<int>& numbers)
    {
        std::set<int> taught;
        const auto hasText = [this](const std::string& key) { return *mTexts.GetText(key) != '\0'; };
        for (const int n : numbers)
        {
            const auto level = Open(LevelName(n));
            const int type = level ? level->GetInt("root/m_class_type") : 0;
            const auto& shipped = shipped_minigame_modes();
            if (std::none_of(shipped.begin(), shipped.end(),
                             [&](const minigame_mode& m) { return m.class_type == type; }) ||
                !taught.insert(type).second)
                continue;
            for (const std::string& line : CheckOpeningDialog(*level, common, hasText, LevelName(n)))
                mProblems.push_back(line);
        }
    }

    // No two levels' map pages write one file.
    void CheckMapPageFiles(const std::set<int>& numbers)
    {
        std::vector<std::unique_ptr<EngineQ::ConfigXML>> opened;
        std::vector<std::pair<std::string, const EngineQ::ConfigNull*>> levels;
        for (const int n : numbers)
        {
            opened.push_back(Open(LevelName(n)));
            levels.emplace_back(LevelName(n), opened.back().get());
        }
        for (const std::string& line : CheckSharedMapFiles(levels))
            mProblems.push_back(line);
    }

    // The idle sounds of the NPC kinds (the mini-games' NPC lists play them as each idle animation starts).
    void CheckNpcKindSounds(const EngineQ::ConfigXML& common)
    {
        const std::string root = "root/chain_match/npc_objects/";
        for (int i = 0; i < common.GetInt(root + "qty"); ++i)
        {
            const std::string kind = root + "npc_" + std::to_string(i) + "/";
            for (int j = 0; j < common.GetInt(kind + "image_idle_qty"); ++j)
            {
                const std::string key = kind + "sound_idle_" + std::to_string(j);
                if (common.GetInt(key) > 0)
                    RequireSound(common.GetInt(key), kCommon, key);
            }
        }
    }

    // The chain levels' keys in the common file and the pictures every chain key names. Runs only when a
    // level of the chain class (3) exists: other modes do not read these keys.
    void CheckChainKeys(const EngineQ::ConfigXML& common, const std::set<int>& numbers)
    {
        std::vector<std::string> chainLevels;
        for (const int n : numbers)
        {
            const auto level = Open(LevelName(n));
            if (level && level->GetInt("root/m_class_type") == 3)
                chainLevels.push_back(LevelName(n));
        }
        if (chainLevels.empty())
            return;
        CheckChainPositiveKeys(common);
        CheckChainPictures(common);
        for (const std::string& line : CheckChainKindPictures(common, kCommon))
            mProblems.push_back(line);
        BonusTableUses bonusUses;
        for (const std::string& line : CheckBonusTable(common, bonusUses))
            mProblems.push_back(line);
        for (const auto& [name, key] : bonusUses.pictures)
            RequireResource(name, 1, kLevelGroups, bonusUses.file, key);
        for (const auto& [id, key] : bonusUses.sounds)
            RequireSound(id, bonusUses.file, key);
        for (const auto& [name, key] : bonusUses.particles)
            RequireParticle(name, bonusUses.file, key);
        CheckChainEffects(common);
        CheckBonusEffects(common);
        for (const std::string& file : chainLevels)
        {
            const auto level = Open(file);
            if (!level)
                continue;
            for (const char* key : {"brick_map", "stone_map", "chained_map", "spec_item_map", "preset_map",
                                    "predef_path_image", "brick_soul_image"})
            {
                const std::string path = std::string("root/chain_match/") + key;
                RequireResource(Text(*level, path), 1, kLevelGroups, file, path);
            }
            for (int n = 0; n < level->GetInt("root/chain_match/npc/qty"); ++n)
            {
                const std::string anims = "root/chain_match/npc/npc_" + std::to_string(n) + "/spec_anim/";
                for (int k = 0; k < level->GetInt(anims + "qty"); ++k)
                {
                    const std::string path = anims + "sa_" + std::to_string(k) + "/image";
                    RequireResource(Text(*level, path), 1, kLevelGroups, file, path);
                }
            }
        }
    }

    // The board's own effects are found by name in the precache list; the path marks are driven by index.
    void CheckChainEffects(const EngineQ::ConfigXML& common)
    {
        for (const char* key : {"root/chain_match/bricks/exit_point_ps", "root/chain_match/target_fx/target_fx_ps",
                                "root/chain_match/spec_objects/spec_fx_particle"})
            RequireParticle(Text(common, key), kCommon, key);
        for (const std::string& line : CheckPathMarks(common, kCommon))
            mProblems.push_back(line);
    }

    // The bonuses' effects and sounds. The game sets program parameters of some effects by place, so those
    // places must hold the right programs: the whirlwind copies (matrix mode) turn by programs 4 and 5 and
    // take the tint through program 6; the ultimate chain's effect delays systems 0 and 1 by program 0.
    void CheckBonusEffects(const EngineQ::ConfigXML& common)
    {
        const std::string root = "root/chain_match/";
        for (const char* key : {"whirlwind_fx/spec_fx_whirlwind_ps", "whirlwind_fx/spec_fx_whirlwind_flash_ps",
                                "whirlwind_fx/core_whirlwind_pscol", "bonus_full_charge_fx/ps", "meteor/meteor_tail",
                                "meteor/meteor_impact", "long_chain_ps_0", "long_chain_ps_1"})
            RequireParticle(Text(common, root + key), kCommon, root + key);
        const std::string whirlwind = Text(common, root + "whirlwind_fx/spec_fx_whirlwind_ps");
        if (!whirlwind.empty())
        {
            ParticleQ::ParticleIniFile effect;
            effect.Load(whirlwind);
            const char* matrix = effect.GetValue("ParticleSystemCommon", "matrixTransform_");
            if (matrix == nullptr || std::string(matrix) != "1")
                Fail(whirlwind, "ParticleSystemCommon/matrixTransform_", "not 1: the whirlwind copies cannot turn");
            RequireProgram(effect, whirlwind, 4, "AffectorRotator");
            RequireProgram(effect, whirlwind, 5, "AffectorRotator");
            RequireProgram(effect, whirlwind, 6, "AffectorColorFader");
        }
        RequireParticle(kUltimateChainEffect, "the code", "ultimate chain");
        const std::string bonusFile = Text(common, root + "bonus_config");
        if (const auto bonuses = bonusFile.empty() ? nullptr : Open(bonusFile))
        {
            const std::string ultimate = Text(*bonuses, "root/ultimate_fx_ps");
            RequireParticle(ultimate, bonusFile, "root/ultimate_fx_ps");
            ParticleQ::ParticleIniFile collection;
            if (!ultimate.empty())
                collection.Load(ultimate);
            for (int i = 0; i < 2 && !ultimate.empty(); ++i)
            {
                const char* system = collection.GetValue("Collection", ("System" + std::to_string(i)).c_str());
                if (system == nullptr)
                {
                    Fail(ultimate, "Collection/System" + std::to_string(i), "missing: the ultimate chain delays it");
                    continue;
                }
                ParticleQ::ParticleIniFile effect;
                effect.Load(system);
                RequireProgram(effect, system, 0, "EmitterSingle");
            }
        }
        for (const char* key : {"long_chain_sound_loop_id_ref", "long_chain_sound_loop_2_id_ref"})
            if (common.GetInt(root + key) > 0)
                RequireSound(common.GetInt(root + key), kCommon, root + key);
        if (mSounds == nullptr)
            return;
        const SoundQ::SoundProgramNull* pitch = mSounds->GetProgram(kLoopPitchProgram);
        if (pitch != nullptr && (pitch->parameters_.empty() || pitch->parameters_[0].name != "f_pitch"))
            Fail(kSound, "program " + std::to_string(kLoopPitchProgram),
                 "parameter 0 is not a pitch (f_pitch): the long-chain loops would not rise");
    }

    // Program index of the particle system file has the class.
    void RequireProgram(const ParticleQ::ParticleIniFile& effect, const std::string& file, int index,
                        const std::string& className)
    {
        const std::string section = "Program" + std::to_string(index);
        const char* found = effect.GetValue(section.c_str(), "className_");
        if (found == nullptr || className != found)
            Fail(file, section, std::string("not ") + className + ": the game sets its parameters by place");
    }

    // A 0 in any of these stalls or blanks the board: bricks that never land or walk, hint timers that fire
    // every update, a long-chain loop for every chain, a path that never fades in, characters that never move.
    void CheckChainPositiveKeys(const EngineQ::ConfigXML& common)
    {
        const std::string root = "root/chain_match/";
        std::vector<std::string> keys = {"kern_w",
                                         "kern_h",
                                         "bricks/fall_speed",
                                         "bricks/fall_shift",
                                         "bricks/brick_score",
                                         "bricks/brick_walk_speed",
                                         "refill_fx/brick_time",
                                         "autohint_show_after_time",
                                         "autohint_show_time",
                                         "long_chain_treshold",
                                         "core_whirlwind_switch_charge_mltplr",
                                         "predef_path_alpha_speed"};
        if (common.GetInt(root + "npc_objects/qty") > 0)
            keys.insert(keys.end(), {"npc_objects/npc_walk_speed", "npc_objects/npc_angle_speed"});
        for (const std::string& key : keys)
        {
            if (common.GetFloat(root + key) <= 0.0f)
                Fail(kCommon, root + key, "not above 0");
        }
        if (common.GetFloat(root + "refill_fx/overscale") <= 1.0f)
            Fail(kCommon, root + "refill_fx/overscale", "not above 1: the refill's overbright fall divides by 0");
        if (common.GetInt(root + "bricks/qty") < 3)
            Fail(kCommon, root + "bricks/qty", "below 3: kinds 0 and 1 are the object and character cells");
    }

    void CheckChainPictures(const EngineQ::ConfigXML& common)
    {
        const std::string root = "root/chain_match/";
        const auto picture = [&](const std::string& key)
        { RequireResource(Text(common, key), 1, kLevelGroups, kCommon, key); };
        for (const char* key : {"link_image", "autohint_image", "long_chain_lightmap_image", "predef_path_image",
                                "bricks/under_image", "bricks/stone_image", "bricks/chained_image"})
            picture(root + key);
        if (Text(common, root + "bricks/under_image").empty())
            Fail(kCommon, root + "bricks/under_image", "missing: no cell can be hit");
        for (int i = 0; i < common.GetInt(root + "bricks/qty"); ++i)
        {
            const std::string kind = root + "bricks/brick_" + std::to_string(i) + "/";
            const std::string image = Text(common, kind + "image");
            picture(kind + "image");
            picture(kind + "lightmap_image");
            if (i >= 2 && image.empty())
                Fail(kCommon, kind + "image", "missing: the brick kind is drawn as nothing");
            // The whirlwind effect loads brick pictures as particle textures, by file name.
            else if (!image.empty() && !std::filesystem::is_regular_file(image))
                Fail(kCommon, kind + "image", image + " is not a picture file: the whirlwind cannot load it");
        }
        for (int i = 0; i < common.GetInt(root + "spec_objects/qty"); ++i)
        {
            const std::string kind = root + "spec_objects/spec_obj_" + std::to_string(i) + "/";
            picture(kind + "image");
            picture(kind + "image_act");
        }
        for (int i = 0; i < common.GetInt(root + "npc_objects/qty"); ++i)
        {
            const std::string kind = root + "npc_objects/npc_" + std::to_string(i) + "/";
            for (const char* key : {"image", "image_walk", "image_cast", "image_shadow", "image_charmed"})
                picture(kind + key);
            for (int j = 0; j < common.GetInt(kind + "image_idle_qty"); ++j)
                picture(kind + "image_idle_" + std::to_string(j));
        }
    }

    // The table's size, or 0 when it has no usable entry.
    int CheckTimesOfDay(const EngineQ::ConfigXML& common)
    {
        const int count = common.GetInt("root/time_of_day/qty");
        if (count < 1)
        {
            Fail(kCommon, "root/time_of_day/qty", "no time of day: every level's light is undefined");
            return 0;
        }
        bool neutral = false;
        for (int n = 0; n < count; ++n)
        {
            const std::string t = "root/time_of_day/t_" + std::to_string(n) + "/";
            for (const char* channel : {"r", "g", "b"})
            {
                if (!Has(common, t + channel))
                    Fail(kCommon, t + channel, "missing: the scene is tinted black");
            }
            neutral = neutral || (common.GetFloat(t + "r") == 1.0f && common.GetFloat(t + "g") == 1.0f &&
                                  common.GetFloat(t + "b") == 1.0f);
        }
        if (!neutral)
            Fail(kCommon, "root/time_of_day", "no neutral entry (r = g = b = 1)");
        if (common.GetFloat("root/time_of_day/tod_speed") <= 0.0f)
            Fail(kCommon, "root/time_of_day/tod_speed", "not above 0: the light never blends between levels");
        return count;
    }

    void CheckLevel(SampleCounter& backend, const std::string& file, int times, bool commonLoaded)
    {
        const auto level = Open(file);
        if (!level)
            return;
        for (const char* key : {"root/m_next_level", "root/m_prev_level"})
        {
            const std::string other = Text(*level, key);
            // A blank name (the level editor's emptied cell) is no level.
            if (other.find_first_not_of(" \t\r\n") != std::string::npos && !std::filesystem::exists(other))
                Fail(file, key, other + " is missing");
        }
        RequirePlaylist(backend, Text(*level, "root/track"), file, "root/track");
        const int time = level->GetInt("root/current_time_of_day");
        if (commonLoaded && (time < 0 || time >= times))
            Fail(file, "root/current_time_of_day",
                 std::to_string(time) + " is outside the time-of-day table of " + kCommon + " (" +
                     std::to_string(times) + " entries)");
        RequireResource(Text(*level, "root/bground_img"), 1, kLevelGroups, file, "root/bground_img");
        if (level->GetInt("root/m_ambient_sound") != 0)
            RequireSound(level->GetInt("root/m_ambient_sound"), file, "root/m_ambient_sound");
        if (level->GetInt("root/chain_match/npc_move_sound_id") > 0)
            RequireSound(level->GetInt("root/chain_match/npc_move_sound_id"), file,
                         "root/chain_match/npc_move_sound_id");

        for (int i = 0; i < level->GetInt("root/enviro_particles/qty"); ++i)
        {
            const std::string key = "root/enviro_particles/par_" + std::to_string(i) + "/filename";
            const std::string name = Text(*level, key);
            if (!EndsWith(name, ".ps"))
                Fail(file, key, "\"" + name + "\" is not a particle system (.ps)");
            else
                RequireParticle(name, file, key);
        }
        for (int i = 0; i < level->GetInt("root/enviro_sound/qty"); ++i)
        {
            const std::string s = "root/enviro_sound/snd_" + std::to_string(i) + "/";
            RequireSound(level->GetInt(s + "ref_sound"), file, s + "ref_sound");
            if (level->GetFloat(s + "switch_range") < 1.0f)
                Fail(file, s + "switch_range", "below 1: the sound never plays");
        }
        for (const auto& [list, item] : {std::pair{"enviro_lightmap", "lm_"}, std::pair{"enviro_overlay", "ov_"}})
        {
            const std::string root = std::string("root/") + list + "/";
            for (int i = 0; i < level->GetInt(root + "qty"); ++i)
            {
                const std::string e = root + item + std::to_string(i) + "/";
                if (Text(*level, e + "image_0").empty())
                    Fail(file, e + "image_0", "missing: the item is never drawn");
                RequireResource(Text(*level, e + "image_0"), 1, kLevelGroups, file, e + "image_0");
                RequireResource(Text(*level, e + "image_1"), 1, kLevelGroups, file, e + "image_1");
            }
        }
        CheckLevelWater(*level, file);
        CheckLevelButterflies(*level, file);
        CheckLevelAfterVictory(*level, file);
        CheckLevelDialogs(*level, file);
        if (level->GetInt("root/m_class_type") == kChainClassType)
            CheckChainLevel(*level, file);
        if (const auto* mode = minigame_levels::find_mode(level->GetInt("root/m_class_type")))
            CheckMinigameLevelFiles(*level, file, *mode);
        // Each mode's own level rules: each adds its call right after its own line.
        // log jam
        if (level->GetInt("root/m_class_type") == kJamClassType)
            CheckJamLevelFiles(*level, file);

        // rolling bricks
        if (level->GetInt("root/m_class_type") == 7)
        {
            const auto common = Open(kCommon);
            for (const std::string& line : CheckKibuLevel(*level, common.get(), file))
                mProblems.push_back(line);
        }

        // tornado
        for (const std::string& line : CheckTornadoLevel(*level, file))
            mProblems.push_back(line);
        if (level->GetInt("root/m_class_type") == kTornadoClassType)
        {
            for (const char* key : {"root/tornado/tornado_image", "root/tornado/tornado_under_image"})
                RequireResource(Text(*level, key), 1, kLevelGroups, file, key);
            for (const char* key : {"root/tornado/tornado_ps", "root/tornado/tornado_catch_ps"})
                RequireParticle(Text(*level, key), file, key);
            // The storm loop and the catch.
            for (const int id : {200, 136})
                RequireSound(id, file, "the tornado field's sound " + std::to_string(id));
        }

        // pattern board
        if (level->GetInt("root/m_class_type") == 8)
        {
            const auto common = Open(kCommon);
            for (const std::string& line : CheckPatternLevel(*level, common.get(), file))
                mProblems.push_back(line);
        }

        // hidden object
        if (level->GetInt("root/m_class_type") == kHiddenObjectClassType)
            CheckHiddenObjectFiles(*level, file);

        // composition
        if (level->GetInt("root/m_class_type") == 10)
            for (const std::string& line : CheckCompositionLevel(*level, file))
                mProblems.push_back(line);

        // turn catch
        if (level->GetInt("root/m_class_type") == 11)
        {
            for (const std::string& line : CheckTurnCatchLevel(*level, file))
                mProblems.push_back(line);
            CheckTurnCatchRestart(file);
        }

        // editor
        {
            const auto common = Open(kCommon);
            for (const std::string& line : CheckEditorLevel(*level, common.get(), file))
                mProblems.push_back(line);
            for (const std::string& line : CheckMapPageLevel(*level, file))
                mProblems.push_back(line);
        }

        // editor map pages: pattern, composition, turn catch
        for (const std::string& line : CheckMapPageValueKeys(*level, file))
            mProblems.push_back(line);
    }

    // The restart effect flies from the second character to the creature's cell by program 1 of the
    // collection's system 7, whose start and end the field sets by name.
    void CheckTurnCatchRestart(const std::string& file)
    {
        const std::string name = "content/particle/turn_catch_restart.col";
        RequireParticle(name, file, "the turn catch's restart effect");
        ParticleQ::ParticleIniFile collection;
        collection.Load(name);
        const char* system = collection.GetValue("Collection", "System7");
        if (system == nullptr)
        {
            Fail(name, "Collection/System7", "missing: the restart effect flies by it");
            return;
        }
        ParticleQ::ParticleIniFile effect;
        effect.Load(system);
        RequireProgram(effect, system, 1, "AffectorTranslatorLinear");
    }

    // The log jam's pictures are resources; its layout and way follow the jam's rules.
    void CheckJamLevelFiles(const EngineQ::ConfigXML& level, const std::string& file)
    {
        const auto common = Open(kCommon);
        if (!common)
            return;
        for (int i = 0; i < common->GetInt("root/jam/images_qty"); ++i)
        {
            const std::string key = "root/jam/log_image_" + std::to_string(i);
            RequireResource(Text(*common, key), 1, kLevelGroups, kCommon, key);
        }
        RequireResource(Text(*common, "root/chain_match/bricks/under_image"), 1, kLevelGroups, kCommon,
                        "root/chain_match/bricks/under_image");
        for (const char* key : {"root/chain_match/target_fx/target_fx_ps", "root/jam/log_erase_pscol"})
            if (!Text(*common, key).empty())
                RequireParticle(Text(*common, key), kCommon, key);
        for (const std::string& line : CheckJamLevel(level, common.get(), file))
            mProblems.push_back(line);
    }

    // The scene's pictures are resources; its sounds and its hint effects must exist.
    void CheckHiddenObjectFiles(const EngineQ::ConfigXML& level, const std::string& file)
    {
        for (int t = 0; t < level.GetInt("root/hidden_object/types/qty"); ++t)
            for (const char* picture : {"image_place", "image_complete"})
            {
                const std::string key = "root/hidden_object/types/ht_" + std::to_string(t) + "/" + picture;
                RequireResource(Text(level, key), 1, kLevelGroups, file, key);
            }
        for (int i = 0; i < level.GetInt("root/hidden_object/objects/qty"); ++i)
        {
            const std::string key = "root/hidden_object/objects/hobj_" + std::to_string(i) + "/image";
            RequireResource(Text(level, key), 1, kLevelGroups, file, key);
        }
        RequireResource(Text(level, "root/chain_match/brick_soul_image"), 1, kLevelGroups, file,
                        "root/chain_match/brick_soul_image");
        for (const int id : {134, 135, 218})
            RequireSound(id, file, "hidden object sound");
        RequireParticle("content/particle/ho_hint_sys_1.ps", file, "hint");
        if (const auto common = Open(kCommon))
        {
            const std::string hint = Text(*common, "root/hidden_object/hint_ps");
            if (hint.empty())
                Fail(kCommon, "root/hidden_object/hint_ps", "missing: the hint shows nothing at the object");
            RequireParticle(hint, kCommon, "root/hidden_object/hint_ps");
        }
        for (const std::string& line : CheckHiddenObjectLevel(level, file))
            mProblems.push_back(line);
    }

    // The mini-game's maps and exit picture are pictures the field asks the resource manager for.
    void CheckMinigameLevelFiles(const EngineQ::ConfigXML& level, const std::string& file,
                                 const minigame_levels::mode_info& mode)
    {
        for (const char* map : mode.maps)
        {
            const std::string key = std::string("root/chain_match/") + map;
            RequireResource(Text(level, key), 1, kLevelGroups, file, key);
        }
        const std::string exit = std::string("root/") + mode.section + "/exit_point_image";
        RequireResource(Text(level, exit), 1, kLevelGroups, file, exit);
        const auto common = Open(kCommon);
        // The pictures of the NPC kinds the level places: kind 0 for the one player NPC, else each record's.
        std::set<int> kinds;
        if (!mode.npc_list)
            kinds.insert(0);
        for (int i = 0; mode.npc_list && i < level.GetInt("root/chain_match/npc/qty"); ++i)
            kinds.insert(level.GetInt("root/chain_match/npc/npc_" + std::to_string(i) + "/id"));
        for (const int kind : kinds)
        {
            const std::string k = "root/chain_match/npc_objects/npc_" + std::to_string(kind) + "/";
            if (!common || kind < 0)
                break;
            for (const char* key : {"image", "image_walk", "image_walk_start", "image_cast", "image_shadow"})
                RequireResource(Text(*common, k + key), 1, kLevelGroups, kCommon, k + key);
            for (int j = 0; j < common->GetInt(k + "image_idle_qty"); ++j)
                RequireResource(Text(*common, k + "image_idle_" + std::to_string(j)), 1, kLevelGroups, kCommon,
                                k + "image_idle_" + std::to_string(j));
        }
        for (const std::string& line : CheckMinigameLevel(level, common.get(), file))
            mProblems.push_back(line);
    }

    // The cell maps are pictures the field asks the resource manager for.
    void CheckChainLevel(const EngineQ::ConfigXML& level, const std::string& file)
    {
        for (const char* map : {"brick_map", "stone_map", "chained_map", "spec_item_map", "preset_map"})
        {
            const std::string key = std::string("root/chain_match/") + map;
            RequireResource(Text(level, key), 1, kLevelGroups, file, key);
        }
        const auto common = Open(kCommon);
        for (const std::string& line : CheckChainBoard(level, common.get(), file))
            mProblems.push_back(line);
        for (const std::string& line : CheckWhirlwindThreshold(level, common.get(), file))
            mProblems.push_back(line);
        for (const std::string& line : CheckChainScript(level, common.get(), file))
            mProblems.push_back(line);
    }

    // Water under the board: a grid of at least one cell each way over a rectangle that is not empty, a
    // texture to stretch over it, and the pictures and sound it names.
    void CheckLevelWater(const EngineQ::ConfigXML& level, const std::string& file)
    {
        const std::string w = "root/chain_match/water/";
        if (level.GetInt(w + "water_on") == 0)
            return;
        for (const char* key : {"cells_w", "cells_h"})
        {
            if (level.GetInt(w + key) < 1)
                Fail(file, w + key, "not above 0: the game refuses this water");
        }
        if (level.GetInt(w + "cells_x1") <= level.GetInt(w + "cells_x0") ||
            level.GetInt(w + "cells_y1") <= level.GetInt(w + "cells_y0"))
            Fail(file, w + "cells_x0 .. cells_y1", "an empty rectangle: the water covers nothing");
        if (Text(level, w + "water_img").empty())
            Fail(file, w + "water_img", "missing: the water draws no mesh");
        for (const char* key : {"water_img", "water_bump_img", "water_fish_img", "water_fish_gen_mask_img"})
            RequireResource(Text(level, w + key), 1, kLevelGroups, file, w + key);
        if (!Text(level, w + "water_fish_img").empty())
        {
            if (Text(level, w + "water_fish_gen_mask_img").empty())
                Fail(file, w + "water_fish_gen_mask_img", "missing: no fish ever starts");
            if (level.GetInt(w + "fish_sound_id") > 0)
                RequireSound(level.GetInt(w + "fish_sound_id"), file, w + "fish_sound_id");
        }
    }

    // After a win Continue shows the level's comics group, and any number of 0 and up is one (a missing key
    // reads 0, gui group 0: the main menu, over the field's HUD); only a level that names no group (-1) goes
    // straight on to its next level. Every mode's victory screen has that Continue: the chain's and each
    // mini-game's.
    void CheckLevelAfterVictory(const EngineQ::ConfigXML& level, const std::string& file)
    {
        const int class_type = level.GetInt("root/m_class_type");
        if (class_type != kChainClassType && minigame_levels::find_mode(class_type) == nullptr)
            return;
        const char* key = "root/m_activate_comics_group_after_victory";
        if (Text(level, key).empty() || level.GetInt(key) == 0)
            Fail(file, key, "missing or 0: Continue after the win would show gui group 0 instead of the next level");
    }

    // Butterflies need a mask to spawn on and a count above 0.
    void CheckLevelButterflies(const EngineQ::ConfigXML& level, const std::string& file)
    {
        if (level.GetInt("root/butterfly/butterfly_on") == 0)
            return;
        if (level.GetInt("root/butterfly/butterfly_qty") < 1)
            Fail(file, "root/butterfly/butterfly_qty", "not above 0: no butterfly ever spawns");
        if (Text(level, "root/butterfly/mask_img").empty())
            Fail(file, "root/butterfly/mask_img", "missing: no butterfly ever spawns");
        RequireResource(Text(level, "root/butterfly/mask_img"), 1, kLevelGroups, file, "root/butterfly/mask_img");
    }

    void CheckCommonButterflies(const EngineQ::ConfigXML& common)
    {
        for (int n = 0; n < common.GetInt("root/butterfly/img_qty"); ++n)
        {
            const std::string key = "root/butterfly/img_" + std::to_string(n);
            if (Text(common, key).empty())
                Fail(kCommon, key, "missing while img_qty counts it");
            RequireResource(Text(common, key), 1, kLevelGroups, kCommon, key);
        }
    }

    // The template copied into every new save folder: no players yet, ten local score lines.
    // The HUD of root/hud in the common file: every picture it names is listed, the score background has its
    // three cels, and the slot buttons are squares as tall as the slot pictures (the HUD steps the buttons by
    // their width and the pictures by their height).
    void CheckHud()
    {
        const auto common = Open(kCommon);
        if (!common)
            return;
        for (const char* key :
             {"hud_base_texture", "hud_timer_glare", "hud_timer", "hud_timer_smooth", "hud_decor_frame",
              "hud_bonus_base_texture", "hud_bonus_frame_texture", "hud_bonus_select", "hud_bonus_charge_selector",
              "hud_bonus_charge_selector_lightmap", "hud_score_bg_texture", "hud_inventory_base",
              "hud_inventory_firefly_image", "hud_inventory_firefly_flare_image"})
        {
            const std::string path = std::string("root/hud/") + key;
            RequireResource(Text(*common, path), 1, kLevelGroups, kCommon, path);
        }
        for (int i = 0; i < common->GetInt("root/hud/inventory_items/qty"); ++i)
        {
            const std::string path = "root/hud/inventory_items/item_" + std::to_string(i);
            if (Text(*common, path).empty())
                Fail(kCommon, path, "missing: the item shows nothing");
            RequireResource(Text(*common, path), 1, kLevelGroups, kCommon, path);
        }
        for (const char* key : {"root/hud/hud_inventory_ps_on", "root/hud/hud_inventory_ps_off"})
            RequireParticle(Text(*common, key), kCommon, key);

        const std::string score = Text(*common, "root/hud/hud_score_bg_texture");
        const auto resources = Open(kResources);
        const auto found = mResources.find(score);
        if (resources && found != mResources.end() && resources->GetInt("root/" + found->second[0].entry + "/cols") < 3)
            Fail(kResources, found->second[0].entry, score + " needs 3 cel columns: left cap, middle, right cap");

        const auto slot = ImageLib::LoadImage(kHudSlotPicture, false);
        const auto gui = Open(kGui);
        if (!slot || !gui)
            return;
        for (int n = 0; n < gui->GetInt("root/groups_qty"); ++n)
        {
            const std::string g = "root/group_" + std::to_string(n) + "/";
            for (int i = 0; i < gui->GetInt(g + "widgets_qty"); ++i)
            {
                const std::string w = g + "widget_" + std::to_string(i) + "/";
                const int id = gui->GetInt(w + "id");
                if (id < 1005 || id > 1011)
                    continue;
                if (gui->GetInt(w + "w") != gui->GetInt(w + "h") || gui->GetInt(w + "h") != slot->GetHeight())
                    Fail(kGui, w.substr(5, w.size() - 6),
                         "slot button " + std::to_string(id) + " must be a square of the slot pictures' height " +
                             std::to_string(slot->GetHeight()));
            }
        }
    }

    // The jump-out messages: the ones the code shows by number exist with texts the font can draw, their
    // masks are listed, and every phase ends (the victory waits for the last message).
    void CheckJumpoutMessages()
    {
        const auto game = Open(kGame);
        const std::string file = game ? Text(*game, "root/jumpout_msg_config") : "";
        const auto config = file.empty() ? nullptr : Open(file);
        if (!config)
            return;
        const std::string font = Text(*config, "root/main_font");
        RequireResource(font, 2, {"game"}, file, "root/main_font");
        for (const char* key : {"root/time_income", "root/time_show", "root/time_outcome"})
        {
            if (config->GetInt(key) < 1 || config->GetInt(key) > kLongestJumpoutPhase)
                Fail(file, key, "must be 1.." + std::to_string(kLongestJumpoutPhase) + " units");
        }
        const int count = config->GetInt("root/qty");
        for (const int required : {0, 14, 15, 16, 17, 18})
        {
            if (required >= count)
                Fail(file, "root/qty",
                     std::to_string(count) + ": message " + std::to_string(required) + " is shown by the code");
        }
        for (int i = 0; i < count; ++i)
        {
            const std::string msg = "root/msg_" + std::to_string(i) + "/";
            if (config->GetInt(msg + "sub_qty") < 1)
                Fail(file, msg + "sub_qty", "below 1: the message has no text");
            if (config->GetInt(msg + "time_show") > kLongestJumpoutPhase)
                Fail(file, msg + "time_show", "above " + std::to_string(kLongestJumpoutPhase) + " units");
            for (int j = 0; j < config->GetInt(msg + "sub_qty"); ++j)
            {
                const std::string sub = msg + "sub_" + std::to_string(j) + "/";
                const std::string text = Text(*config, sub + "text");
                RequireText(text, file);
                RequireTextGlyphs(font, text, file, sub + "text");
                RequireResource(Text(*config, sub + "mask_tex"), 1, {"game", "on_demand"}, file, sub + "mask_tex");
            }
        }
    }

    void CheckUserTemplate()
    {
        if (!std::filesystem::exists(kUserTemplate))
        {
            Fail(kUserTemplate, "file", "missing: a new save folder gets no player file");
            return;
        }
        const auto config = Open(kUserTemplate);
        if (!config)
            return;
        if (!Has(*config, "root/user_qty") || config->GetInt("root/user_qty") != 0)
            Fail(kUserTemplate, "root/user_qty", "must be 0: the first start creates the first player");
        for (int i = 0; i < 10; ++i)
        {
            for (const std::string key : {"name_", "score_"})
            {
                const std::string path = "root/local_scores/" + key + std::to_string(i);
                if (Text(*config, path).empty())
                    Fail(kUserTemplate, path, "missing: the high score line reads empty");
            }
        }
    }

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

} // namespace

const std::vector<CodeWidget>& CodeWidgets()
{
    static const std::vector<CodeWidget> widgets = []
    {
        const std::vector<int> button{kButton};
        const std::vector<int> label{kLabel};
        const std::vector<int> checkbox{kCheckbox};
        const std::vector<int> slider{kSlider};
        const std::vector<int> marker{kButton, kLabel};
        const std::vector<int> any;
        std::vector<CodeWidget> table = {
            {0, 1, button, true, "main menu: exit"},
            {0, 2, button, true, "main menu: settings"},
            {0, 3, button, true, "main menu: help pages"},
            {0, 4, button, true, "main menu: level map"},
            {0, 5, button, true, "main menu: profiles"},
            {0, 6, button, true, "main menu: play"},
            {0, 65535, label, true, "main menu: welcome text"},
            {0, 88803, label, true, "main menu: blinking decoration"},
            {1, 7, button, true, "HUD: in-game menu"},
            {1, 1001, label, true, "HUD: score"},
            {1, 1002, any, false, "HUD: extra widget"},
            {1, 1003, button, true, "HUD: hint"},
            {1, 1004, button, true, "HUD: hint"},
            {1, 1012, button, true, "HUD: hint"},
            {1, 1013, button, true, "HUD: hint"},
            {2, 10, button, true, "in-game menu: resume"},
            {2, 11, button, true, "in-game menu: help pages"},
            {2, 12, button, true, "in-game menu: settings"},
            {2, 13, button, true, "in-game menu: exit to menu"},
            {2, 14, button, true, "in-game menu: exit game"},
            {3, 17, button, true, "help page: next"},
            {3, 18, button, true, "help page: close"},
            {4, 4001, button, true, "help page: close"},
            {4, 4002, button, true, "help page: next"},
            {4, 4003, button, true, "help page: previous"},
            {5, 24, checkbox, true, "settings: full screen"},
            {5, 73002, checkbox, true, "settings: custom cursor"},
            {5, 80001, checkbox, true, "settings: tutorial off"},
            {5, 80003, checkbox, true, "settings: simple cursor"},
            {5, 5026, checkbox, true, "settings: sound on"},
            {5, 25, slider, true, "settings: effects volume"},
            {5, 26, slider, true, "settings: music volume"},
            {5, 5091, slider, true, "settings: difficulty"},
            {5, 511, button, true, "settings: cancel"},
            {5, 524, button, true, "settings: OK"},
            {5, 525, button, true, "settings: apply"},
            {5, 526, button, true, "settings: more"},
            {40, 40001, button, true, "settings page 2: back"},
            {6, 6002, button, true, "restart offer: restart"},
            {6, 6003, button, true, "restart offer: exit"},
            {7, 7002, button, true, "victory: continue"},
            {7, 7003, button, true, "victory: main menu"},
            {7, 7000, any, true, "victory: map offset"},
            {7, 7005, marker, true, "victory: hero marker"},
            {7, 7006, any, true, "victory: HUD anchor"},
            {8, 52, {kList}, true, "profiles: list"},
            {8, 51, button, true, "profiles: back"},
            {8, 53, button, true, "profiles: rename"},
            {8, 54, button, true, "profiles: delete"},
            {8, 55, button, true, "profiles: new"},
            {8, 56, button, true, "profiles: choose"},
            {9, 63, {kEdit}, true, "name entry: edit box"},
            {9, 61, button, true, "name entry: OK"},
            {9, 62, button, true, "name entry: cancel"},
            {11, 11008, button, true, "first story page: next"},
            {16, 16020, button, true, "high scores: close"},
            {16, 16030, button, true, "high scores: clear"},
            {16, 16870, button, true, "high scores: to map"},
            {21, 21001, button, true, "last victory: back to menu"},
            {25, 25001, any, true, "tutorial window"},
            {25, 25002, button, true, "tutorial window: close"},
            {25, 25003, label, true, "tutorial window: text"},
            {25, 25005, any, true, "tutorial window"},
            {31, 72012, label, true, "one-button box: text"},
            {31, 72011, button, true, "one-button box: OK"},
            {34, 34012, label, true, "two-button box: text"},
            {34, 34011, button, true, "two-button box: yes"},
            {34, 34013, button, true, "two-button box: no"},
            {49, 49002, button, true, "level map: play"},
            {49, 49003, button, true, "level map: leave"},
            {49, 49000, any, true, "level map: map offset"},
            {50, 50000, any, true, "after map: map offset"},
            {56, 56008, slider, true, "difficulty: slider"},
            {56, 56001, button, true, "difficulty: OK"},
            {57, 57001, label, true, "tooltip: picture"},
            {57, 57003, label, true, "tooltip: text"},
            {57, 57005, any, true, "tooltip: connector"},
            {60, 60001, button, true, "back to menu"},
        };
        for (int id = 1005; id <= 1011; ++id)
            table.push_back({1, id, button, true, "HUD: bonus slot"});
        for (int group = 51; group <= 55; ++group)
        {
            table.push_back({group, group * 1000 + 1, button, true, "help page: close"});
            if (group < 55)
                table.push_back({group, group * 1000 + 2, button, true, "help page: next"});
            table.push_back({group, group * 1000 + 3, button, true, "help page: previous"});
        }
        for (int id = 7007; id <= 7009; ++id)
            table.push_back({7, id, label, true, "victory: statistics"});
        for (const int group : {19, 20})
        {
            table.push_back({group, group * 1000 + 5, marker, true, "after victory: hero marker"});
            table.push_back({group, group * 1000, any, true, "after victory: map offset"});
            for (int id = group * 1000 + 7; id <= group * 1000 + 9; ++id)
                table.push_back({group, id, label, true, "after victory: statistics"});
        }
        for (int i = 0; i < 10; ++i)
        {
            table.push_back({16, 16050 + 10 * i, label, true, "high scores: local name"});
            table.push_back({16, 16150 + 10 * i, label, true, "high scores: local score"});
            table.push_back({-1, 17050 + 10 * i, label, false, "high scores: remote name"});
            table.push_back({-1, 17150 + 10 * i, label, false, "high scores: remote score"});
        }
        for (const int id : {25006, 25007, 25008})
            table.push_back({25, id, label, true, "tutorial window: arrow"});
        for (int id = 56002; id <= 56007; ++id)
            table.push_back({56, id, any, true, "difficulty: mark"});
        for (const int id : {13010, 47010, 58010, 22010, 41010, 43010, 45010})
            table.push_back({-1, id, button, false, "story page: next"});
        for (const int id : {11409, 13409, 22409, 43409, 45409, 47409, 58409})
            table.push_back({-1, id, button, false, "story page: finish animation"});
        return table;
    }();
    return widgets;
}

const std::vector<std::string>& CodeTextKeys()
{
    static const std::vector<std::string> keys = {
        "ID_WELCOME",
        "ID_TXT_ARE_YOU_SURE_EXIT",
        "ID_TXT_ARE_YOU_SURE_EXIT_MENU",
        "ID_CONFIRM_PROFILE_DELETE",
        "ID_MAX_PLAYERS_REACHED",
        "ID_TXT_DEPR_NAME_SYMBOLS",
        "ID_TXT_NAME_UNIQUE",
        "ID_ONLY_SPACES",
        "ID_TXT_FULLSCREEN_UNAVAIL",
        "ID_TXT_CHEATS",
    };
    return keys;
}

const std::vector<int>& CodeSoundIds()
{
    // 13 ticks options, 175-177 belong to the level map, 116 is the walk loop; the rest are the game's
    // shared effects (clicks, pops, fanfares, chain sounds, ambience) the menus and levels name.
    static const std::vector<int> ids = {10,  11,  12,  13,  14,  15,  16,  17,  102, 116, 175,
                                         176, 177, 222, 223, 300, 113, 125, 126, 219, 232};
    return ids;
}

const std::vector<std::string>& CodeFonts()
{
    static const std::vector<std::string> fonts = {"content/font/ComicSansMS18Bold.txt",
                                                   "content/font/ComicSansMS14.txt"};
    return fonts;
}

const std::vector<std::string>& CodeImages()
{
    static const std::vector<std::string> images = {"content/texture/tutorial/checkpoint_0.png",
                                                    "content/texture/tutorial/checkpoint_1.png",
                                                    "content/texture/hero.png"};
    return images;
}

const std::vector<int>& CodePrograms()
{
    static const std::vector<int> programs = {202, 203, 204, 205, 206, 107, 108, 109};
    return programs;
}

std::vector<std::string> ValidateContent(const std::string& programFolder)
{
    if (!std::filesystem::is_directory(programFolder + "/content"))
        return {programFolder + "/content: folder: missing"};
    const WorkingFolder folder(programFolder);
    return Validator().Run();
}

} // namespace ContentCheck
