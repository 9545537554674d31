// The content check's common level file: its window tables, chain keys, effects, pictures, times of day
// and butterflies.

#include "tests/content/content_validator_checker.hpp"

namespace ContentCheck::Checker
{

// Checks the tutorial panels, tooltips, NPC portraits and the shared dialog list of common. The
// tutorial group must be 25 and the tooltip group 57, but only when events or tooltips exist. Each
// tutorial event needs its text and five pictures, and each tooltip needs its text. Dialog ids go
// into mSharedDialogIds, which CheckNextDialogs then reads.
void Validator::CheckWindowTables(const EngineQ::ConfigXML& common)
{
    // The count is kept in a member, not a local. A count of zero or below skips both the group
    // rule and the event loop.
    mTutorialEvents = common.GetInt("root/tutorial/event_qty");
    if (mTutorialEvents > 0 && common.GetInt("root/tutorial/m_tutor_group") != 25)
        Fail(kCommon, "root/tutorial/m_tutor_group", "not 25: the panels' fades are read from gui group 25");
    for (int n = 0; n < mTutorialEvents; ++n)
    {
        // For example, n = 2 gives the prefix "root/tutorial/t2/", so the text key is
        // "root/tutorial/t2/text".
        const std::string t = "root/tutorial/t" + std::to_string(n) + "/";
        RequireText(Text(common, t + "text"), kCommon + " " + t + "text");
        // Every event is checked for all five picture keys, including the icon and the three
        // arrows.
        for (const std::string key :
             {"image_name", "icon_image_name", "arrow_image_name_0", "arrow_image_name_1", "arrow_image_name_2"})
            RequireResource(Text(common, t + key), 1, kLevelGroups, kCommon, t + key);
    }
    if (common.GetInt("root/tooltip/qty") > 0 && common.GetInt("root/tooltip/m_tooltip_group") != 57)
        Fail(kCommon, "root/tooltip/m_tooltip_group", "not 57: the tooltip's fades are read from gui group 57");
    // The bound is read again on each pass. A qty of zero or below checks no tooltip.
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
    // The set is cleared first so that ids from an earlier call do not count. CheckNextDialogs
    // needs the set that CheckDialogList fills, so the two calls must stay in this order.
    mSharedDialogIds.clear();
    CheckDialogList(common, kCommon, "root/dialog/dialogs/", mSharedDialogIds);
    CheckNextDialogs(common, kCommon, "root/dialog/dialogs/", mSharedDialogIds);
}

// Checks the idle sounds of each NPC kind in common. An NPC kind has one sound key per idle
// picture, so image_idle_qty bounds both.
void Validator::CheckNpcKindSounds(const EngineQ::ConfigXML& common)
{
    const std::string root = "root/chain_match/npc_objects/";
    for (int i = 0; i < common.GetInt(root + "qty"); ++i)
    {
        const std::string kind = root + "npc_" + std::to_string(i) + "/";
        for (int j = 0; j < common.GetInt(kind + "image_idle_qty"); ++j)
        {
            const std::string key = kind + "sound_idle_" + std::to_string(j);
            // An id of 0 or below means "no sound" and is not looked up. For example, npc_1 with
            // image_idle_qty 2 checks sound_idle_0 and sound_idle_1 only where they are above 0.
            if (common.GetInt(key) > 0)
                RequireSound(common.GetInt(key), kCommon, key);
        }
    }
}

// Opens every numbered level and keeps those of class type 3, the chain levels. With none, no
// chain rule of common is checked at all. Otherwise it checks common's keys, pictures, kind
// pictures, bonus table and effects. Then each chain level's cell maps and NPC special animation
// pictures are checked.
void Validator::CheckChainKeys(const EngineQ::ConfigXML& common, const std::set<int>& numbers)
{
    std::vector<std::string> chainLevels;
    for (const int n : numbers)
    {
        const auto level = Open(LevelName(n));
        // A level that does not open is skipped here and not reported.
        if (level && level->GetInt("root/m_class_type") == 3)
            chainLevels.push_back(LevelName(n));
    }
    if (chainLevels.empty())
        return;
    CheckChainPositiveKeys(common);
    CheckChainPictures(common);
    // These checks return their problem lines instead of calling Fail, so the lines are added to
    // mProblems directly.
    for (const std::string& line : CheckChainKindPictures(common, kCommon))
        mProblems.push_back(line);
    // CheckBonusTable fills bonusUses with every picture, sound and particle the bonus table
    // names. Each one is then required against the file the table came from.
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
        // Each chain level is opened a second time. A failed open is skipped.
        const auto level = Open(file);
        if (!level)
            continue;
        for (const char* key : {"brick_map", "stone_map", "chained_map", "spec_item_map", "preset_map",
                                "predef_path_image", "brick_soul_image"})
        {
            const std::string path = std::string("root/chain_match/") + key;
            RequireResource(Text(*level, path), 1, kLevelGroups, file, path);
        }
        // For example, npc_0 with spec_anim qty 2 checks spec_anim/sa_0/image and
        // spec_anim/sa_1/image.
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

// Requires the exit-point, target and special-object particle effects of common, then adds the
// lines CheckPathMarks returns.
void Validator::CheckChainEffects(const EngineQ::ConfigXML& common)
{
    for (const char* key : {"root/chain_match/bricks/exit_point_ps", "root/chain_match/target_fx/target_fx_ps",
                            "root/chain_match/spec_objects/spec_fx_particle"})
        RequireParticle(Text(common, key), kCommon, key);
    for (const std::string& line : CheckPathMarks(common, kCommon))
        mProblems.push_back(line);
}

// Requires the whirlwind, charge, meteor and long-chain particle effects. It checks the inner
// layout the game relies on in the whirlwind effect and in the ultimate chain collection. It then
// checks the long-chain loop sounds and the pitch parameter of the loop pitch program.
void Validator::CheckBonusEffects(const EngineQ::ConfigXML& common)
{
    const std::string root = "root/chain_match/";
    for (const char* key : {"whirlwind_fx/spec_fx_whirlwind_ps", "whirlwind_fx/spec_fx_whirlwind_flash_ps",
                            "whirlwind_fx/core_whirlwind_pscol", "bonus_full_charge_fx/ps", "meteor/meteor_tail",
                            "meteor/meteor_impact", "long_chain_ps_0", "long_chain_ps_1"})
        RequireParticle(Text(common, root + key), kCommon, root + key);
    const std::string whirlwind = Text(common, root + "whirlwind_fx/spec_fx_whirlwind_ps");
    // The structure rules apply only when a file name is set.
    if (!whirlwind.empty())
    {
        ParticleQ::ParticleIniFile effect;
        effect.Load(whirlwind);
        const char* matrix = effect.GetValue("ParticleSystemCommon", "matrixTransform_");
        // A missing key gives nullptr, which fails the same way as any value other than "1".
        if (matrix == nullptr || std::string(matrix) != "1")
            Fail(whirlwind, "ParticleSystemCommon/matrixTransform_", "not 1: the whirlwind copies cannot turn");
        // Programs 4 and 5 must be rotators and program 6 a colour fader, each by its place in the
        // file.
        RequireProgram(effect, whirlwind, 4, "AffectorRotator");
        RequireProgram(effect, whirlwind, 5, "AffectorRotator");
        RequireProgram(effect, whirlwind, 6, "AffectorColorFader");
    }
    // This effect's name is a constant and not read from content, so the problem is reported
    // against "the code".
    RequireParticle(kUltimateChainEffect, "the code", "ultimate chain");
    const std::string bonusFile = Text(common, root + "bonus_config");
    // An empty bonus_config name skips Open. A file that does not open also skips the block.
    if (const auto bonuses = bonusFile.empty() ? nullptr : Open(bonusFile))
    {
        const std::string ultimate = Text(*bonuses, "root/ultimate_fx_ps");
        RequireParticle(ultimate, bonusFile, "root/ultimate_fx_ps");
        ParticleQ::ParticleIniFile collection;
        if (!ultimate.empty())
            collection.Load(ultimate);
        // The loop runs only when the ultimate collection is named. It checks Collection/System0
        // and System1. A missing entry is reported, and the next one is still checked.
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
            // Each system's first program must be a single emitter.
            RequireProgram(effect, system, 0, "EmitterSingle");
        }
    }
    // As with the NPC sounds, an id of 0 or below is treated as no sound.
    for (const char* key : {"long_chain_sound_loop_id_ref", "long_chain_sound_loop_2_id_ref"})
        if (common.GetInt(root + key) > 0)
            RequireSound(common.GetInt(root + key), kCommon, root + key);
    // Without loaded sound programs, the pitch rule cannot be checked and is skipped.
    if (mSounds == nullptr)
        return;
    const SoundQ::SoundProgramNull* pitch = mSounds->GetProgram(kLoopPitchProgram);
    // An absent program is not reported. A program that is present must have "f_pitch" as its
    // parameter 0.
    if (pitch != nullptr && (pitch->parameters_.empty() || pitch->parameters_[0].name != "f_pitch"))
        Fail(kSound, "program " + std::to_string(kLoopPitchProgram),
             "parameter 0 is not a pitch (f_pitch): the long-chain loops would not rise");
}

// Looks up section "Program<index>", for example "Program4" for index 4. Its className_ must equal
// className exactly, and an absent value fails too.
void Validator::RequireProgram(const ParticleQ::ParticleIniFile& effect, const std::string& file, int index,
                               const std::string& className)
{
    const std::string section = "Program" + std::to_string(index);
    const char* found = effect.GetValue(section.c_str(), "className_");
    if (found == nullptr || className != found)
        Fail(file, section, std::string("not ") + className + ": the game sets its parameters by place");
}

// Each listed chain key of common, read as a float, must be above 0. The NPC speeds are added only
// when NPC kinds exist. The refill overscale must be above 1, and there must be at least 3 brick
// kinds.
void Validator::CheckChainPositiveKeys(const EngineQ::ConfigXML& common)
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
    // With no NPC kinds, 12 keys are checked; with any, 14.
    if (common.GetInt(root + "npc_objects/qty") > 0)
        keys.insert(keys.end(), {"npc_objects/npc_walk_speed", "npc_objects/npc_angle_speed"});
    for (const std::string& key : keys)
    {
        // A missing key is reported here as well, as long as GetFloat returns 0 or below for it.
        if (common.GetFloat(root + key) <= 0.0f)
            Fail(kCommon, root + key, "not above 0");
    }
    if (common.GetFloat(root + "refill_fx/overscale") <= 1.0f)
        Fail(kCommon, root + "refill_fx/overscale", "not above 1: the refill's overbright fall divides by 0");
    // The two reserved kinds 0 and 1 plus at least one ordinary kind, brick_2, make the minimum of
    // 3.
    if (common.GetInt(root + "bricks/qty") < 3)
        Fail(kCommon, root + "bricks/qty", "below 3: kinds 0 and 1 are the object and character cells");
}

// Requires every named chain picture of common through the picture lambda. The cell underlay must
// also be named. From kind 2 on, each brick kind must have an image. Each special-object and NPC
// kind has its pictures checked, including one per idle frame.
void Validator::CheckChainPictures(const EngineQ::ConfigXML& common)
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
        // Kinds 0 and 1 may leave image empty. Because of the else, an empty name is never tested
        // as a file.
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

// Returns the number of times of day, or 0 when there is none. Each entry needs r, g and b keys.
// At least one entry must be exactly 1, 1, 1, and tod_speed must be above 0.
int Validator::CheckTimesOfDay(const EngineQ::ConfigXML& common)
{
    const int count = common.GetInt("root/time_of_day/qty");
    if (count < 1)
    {
        Fail(kCommon, "root/time_of_day/qty", "no time of day: every level's light is undefined");
        // The early return also skips the tod_speed rule.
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
        // The comparison is exact float equality, so an entry of 0.999 is not neutral. Once a
        // neutral entry is found, the || stops reading the colours of later entries for this flag.
        neutral = neutral || (common.GetFloat(t + "r") == 1.0f && common.GetFloat(t + "g") == 1.0f &&
                              common.GetFloat(t + "b") == 1.0f);
    }
    if (!neutral)
        Fail(kCommon, "root/time_of_day", "no neutral entry (r = g = b = 1)");
    if (common.GetFloat("root/time_of_day/tod_speed") <= 0.0f)
        Fail(kCommon, "root/time_of_day/tod_speed", "not above 0: the light never blends between levels");
    return count;
}

// Each butterfly picture up to img_qty must be named and must be a resource. An empty name is
// reported and is still passed on to RequireResource.
void Validator::CheckCommonButterflies(const EngineQ::ConfigXML& common)
{
    for (int n = 0; n < common.GetInt("root/butterfly/img_qty"); ++n)
    {
        const std::string key = "root/butterfly/img_" + std::to_string(n);
        if (Text(common, key).empty())
            Fail(kCommon, key, "missing while img_qty counts it");
        RequireResource(Text(common, key), 1, kLevelGroups, kCommon, key);
    }
}

} // namespace ContentCheck::Checker
