// The content check's pictures, fonts and their glyphs, sounds, music and particle effects.

#include "tests/content/content_validator_checker.hpp"

namespace ContentCheck::Checker
{

// Reads entries r0 up to resource_qty-1 from each of the four groups and records them in
// mResources, so the Require methods can check them later. Pictures and fonts are test-loaded as
// they are read.
void Validator::ReadResources()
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
            // An empty name means resource_qty claims more entries than exist; the entry is
            // reported and skipped.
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
            // Duplicate names add further entries, so one name may be listed in several groups or
            // types.
            mResources[name].push_back({group, entry, type});
            if (type == 1)
            {
                CheckPicture(name, entry);
                // An alpha image is checked as a picture of its own, reported under the entry's
                // alpha_image key.
                const std::string alpha = Text(*config, "root/" + entry + "/alpha_image");
                if (!alpha.empty())
                    CheckPicture(alpha, entry + "/alpha_image");
            }
            else
                CheckFont(name, entry);
        }
    }
}

void Validator::CheckPicture(const std::string& name, const std::string& entry)
{
    // The type prefix keeps a picture and a font of one name apart. Each is loaded once, so a
    // failure is reported only at its first entry.
    if (!mLoadedNames.insert("1" + name).second)
        return;
    if (!ImageLib::LoadImage(name, false))
        Fail(kResources, entry, "picture " + name + " is missing or does not decode");
}

void Validator::CheckFont(const std::string& name, const std::string& entry)
{
    if (!mLoadedNames.insert("2" + name).second)
        return;
    // The existence check comes first, so a missing descriptor gives one clear line instead of
    // load reports.
    if (!std::filesystem::exists(name))
    {
        Fail(kResources, entry, "font descriptor " + name + " is missing");
        return;
    }
    // Cleared so that only this font's reports are turned into failures.
    mFontHost.reports.clear();
    auto font = std::make_unique<Kest::ImageFont>(&mFontHost, name);
    for (const std::string& report : mFontHost.reports)
        Fail(name, "descriptor", report);
    // "does not load" is reported only when the load gave no reason of its own.
    if (mFontHost.reports.empty() && !font->GetData().IsLoaded())
        Fail(name, "descriptor", "does not load");
    // Only cleanly loaded fonts are kept, so RequireGlyphs skips fonts that already failed.
    if (mFontHost.reports.empty() && font->GetData().IsLoaded())
        mFonts[name] = std::move(font);
}

void Validator::RequireGlyphs(const std::string& fontName, const std::string& text, const std::string& file,
                              const std::string& key)
{
    const auto found = mFonts.find(fontName);
    if (found == mFonts.end() || text.empty())
        return;
    std::string missing;
    std::set<std::int32_t> seen;
    // The loop has no increment, so NextUtf8CodePoint must advance i; the set lists each missing
    // character once.
    for (std::size_t i = 0; i < text.size();)
    {
        const std::int32_t code = Platform::NextUtf8CodePoint(text, i);
        if (!seen.insert(code).second)
            continue;
        // Negative codes and codes above 0xFFFF fit no char16_t and count as missing. A negative
        // code is shown as ''.
        if (code < 0 || code > 0xFFFF || found->second->CharWidth(static_cast<char16_t>(code)) <= 0)
        {
            std::string shown;
            if (code >= 0)
                Platform::AppendUtf8(shown, static_cast<std::uint32_t>(code));
            // For "aba" with no 'b' glyph, the result is "font f has no glyph for 'b'".
            missing += (missing.empty() ? "" : " ") + ("'" + shown + "'");
        }
    }
    if (!missing.empty())
        Fail(file, key, "font " + fontName + " has no glyph for " + missing);
}

void Validator::RequireTextGlyphs(const std::string& fontName, const std::string& textKey, const std::string& file,
                                  const std::string& key)
{
    // The text key is added to the reported key, so the line shows both the setting and the text
    // it looked up.
    RequireGlyphs(fontName, mTexts.GetText(textKey), file, key + " (" + textKey + ")");
}

// Passes if any entry with this name has the given type and sits in one of the groups. Otherwise
// it appends "as a picture/font" when the name is listed but only in other groups or as another
// type.
void Validator::RequireResource(const std::string& name, int type, const std::vector<std::string>& groups,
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

void Validator::CheckSoundConfig(SampleCounter& backend)
{
    if (mSounds == nullptr)
        return;
    // Every program id in CodePrograms must exist in the sound configuration.
    for (const int id : CodePrograms())
    {
        if (mSounds->GetProgram(id) == nullptr)
            Fail(kSound, "program " + std::to_string(id), "missing");
    }
    for (const int id : {kEffectsVolumeProgram, kMusicVolumeProgram})
    {
        const SoundQ::SoundProgramNull* program = mSounds->GetProgram(id);
        // The volume settings drive parameter 0, so both volume programs must have f_volume there.
        if (program != nullptr && (program->parameters_.empty() || program->parameters_[0].name != "f_volume"))
            Fail(kSound, "program " + std::to_string(id),
                 "parameter 0 is not a gain (f_volume): the volume setting would change something else");
    }
    bool musicVolume = false;
    for (std::int64_t i = 0; i < mSounds->GetAttachments().size(); ++i)
    {
        const SoundQ::SoundManager::Attachment& a = mSounds->GetAttachments()[i];
        // Music volume counts only if the program is attached to everything or to the music group.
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
        // Declaring id 0 is an error, because 0 is what unset sound ids hold.
        if (id == 0)
            Fail(kSound, key, "declared: widgets and keys without a sound id would all play it");
        long bytes = 0;
        if (sound->buffers_.size() > 0)
        {
            // For type 1 the first buffer is filled here with one chunk. Rewinding before reads
            // from the start, and rewinding after leaves the data where playback expects it.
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
        // Every sound outside the music group must carry the effects-volume program, unless that
        // program is missing, which is already reported above.
        if (sound->group_ != kMusicGroup && effectsVolume != nullptr &&
            std::find(sound->programs_.begin(), sound->programs_.end(), effectsVolume) == sound->programs_.end())
            Fail(kSound, key,
                 "group " + std::to_string(sound->group_) +
                     " does not get program 202: the effects volume "
                     "setting does not reach it");
    }
}

void Validator::RequireSound(int id, const std::string& file, const std::string& key)
{
    // Nothing is reported when the sound configuration itself failed to load.
    if (mSounds == nullptr || mSounds->GetSound(id) != nullptr)
        return;
    Fail(file, key,
         "sound id " + std::to_string(id) + " is not declared in " + kSound + " (or its file does not load)");
}

void Validator::RequireMusic(SampleCounter& backend, const std::string& music, const std::string& file,
                             const std::string& key)
{
    // Each music name is checked once, however many settings use it.
    if (music.empty() || !mCheckedMusic.insert(music).second)
        return;
    std::unique_ptr<SoundQ::SoundDataNull> data;
    // Size of at least 5 requires a name before the extension. The match is case-sensitive, so
    // ".OGG" is refused.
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
    // Without data, bytes stays 0 and the file is reported missing.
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

void Validator::RequirePlaylist(SampleCounter& backend, const std::string& playlist, const std::string& file,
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
        // Every attribute of every node is taken as a music file name, keyed as node path plus
        // attribute name.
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

void Validator::ReadPrecacheList()
{
    ParticleQ::ParticleIniFile list;
    list.Load(kPrecache);
    // No sections means the list is missing or empty; nothing else can be checked.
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
        // Names are recorded even if their file fails, so RequireParticle reports only unlisted
        // names and not broken files twice.
        mParticles.insert(name);
        ParticleQ::ParticleIniFile effect;
        effect.Load(name);
        // A ".col" collection must have Collection/Qty; any other file must have
        // ParticleSystemCommon/maxParticles_.
        const char* section = EndsWith(name, ".col") ? "Collection" : "ParticleSystemCommon";
        if (effect.GetSections().empty())
            Fail(kPrecache, "PrecacheList/" + key, std::string(name) + " is missing or empty");
        else if (effect.GetValue(section, EndsWith(name, ".col") ? "Qty" : "maxParticles_") == nullptr)
            Fail(name, section, "missing: the file is no particle effect");
    }
}

void Validator::RequireParticle(const std::string& name, const std::string& file, const std::string& key)
{
    // An empty name means no effect is used and is accepted.
    if (!name.empty() && mParticles.count(name) == 0)
        Fail(file, key, name + " is not listed in " + kPrecache + ": it is never found");
}

} // namespace ContentCheck::Checker
