// The content check's levels: each level file with its dialogs, special animations, mode files, water,
// victory and butterflies, and the first level of every mini-game mode.

#include "tests/content/content_validator_checker.hpp"

namespace ContentCheck::Checker
{

void Validator::CheckLevelDialogs(const EngineQ::ConfigXML& level, const std::string& file)
{
    // ids starts as a copy of the shared dialog ids, so a level can refer to those and add its own
    // without changing the shared set. The whole list is read before the next, activation and
    // animation references are tested, so a reference to a dialog that appears later in the file
    // still resolves.
    std::set<int> ids = mSharedDialogIds;
    const std::string list = "root/chain_match/dialogs/";
    CheckDialogList(level, file, list, ids);
    CheckNextDialogs(level, file, list, ids);
    for (int i = 0; i < level.GetInt(list + "activates/qty"); ++i)
    {
        // Each activation rule has to name a dialog of this level or a shared one.
        const std::string key = list + "activates/acti_" + std::to_string(i) + "/dial_id";
        if (ids.count(level.GetInt(key)) == 0)
            Fail(file, key, std::to_string(level.GetInt(key)) + " names no dialog: the rule fires nothing");
    }
    CheckSpecialAnimations(level, file, ids);
}

void Validator::CheckSpecialAnimations(const EngineQ::ConfigXML& level, const std::string& file,
                                       const std::set<int>& ids)
{
    // The resource file is opened once for all animations. If it fails to open, only the picture
    // test is skipped; the dialog tests still run.
    const auto resources = Open(kResources);
    for (int n = 0; n < level.GetInt("root/chain_match/npc/qty"); ++n)
    {
        const std::string anims = "root/chain_match/npc/npc_" + std::to_string(n) + "/spec_anim/";
        for (int k = 0; k < level.GetInt(anims + "qty"); ++k)
        {
            const std::string a = anims + "sa_" + std::to_string(k) + "/";
            const int type = level.GetInt(a + "act_type");
            // Type 0 starts on a dialog, so its parameter has to be a known id. Type 1 starts from
            // a cell, and its parameter is not checked here.
            if (type == 0 && ids.count(level.GetInt(a + "act_param_0")) == 0)
                Fail(file, a + "act_param_0",
                     std::to_string(level.GetInt(a + "act_param_0")) + " names no dialog: the animation never starts");
            else if (type != 0 && type != 1)
                Fail(file, a + "act_type", std::to_string(type) + ": only 0 (a dialog) and 1 (a cell) start it");
            const int after = level.GetInt(a + "act_dialog_after");
            // Both 0 and -1 are accepted as meaning no follow-up dialog; any other value has to be
            // a known id.
            if (after != 0 && after != -1 && ids.count(after) == 0)
                Fail(file, a + "act_dialog_after", std::to_string(after) + " names no dialog; use -1 for none");
            // One picture name can map to several resource entries, and each of them is tested.
            // Names with no entry are passed over.
            const auto found = mResources.find(Text(level, a + "image"));
            if (!resources || found == mResources.end())
                continue;
            for (const ResourceEntry& entry : found->second)
            {
                const int mode = resources->GetInt("root/" + entry.entry + "/anim_type");
                if (mode != 2 && mode != 3)
                    Fail(file, a + "image",
                         entry.entry + " has anim_type " + std::to_string(mode) +
                             "; a special animation needs one that plays once (2 or 3), or the board waits forever");
            }
        }
    }
}

void Validator::CheckDialogList(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                                std::set<int>& ids)
{
    // Fills ids as it goes. The first dialog with a given id is kept and each repeat is reported,
    // so with ids 4 and 4 only the second one is flagged.
    for (int i = 0; i < config.GetInt(list + "qty"); ++i)
    {
        const std::string d = list + "dial_" + std::to_string(i) + "/";
        const int id = config.GetInt(d + "id");
        // Id 0 is refused outright and is never added to ids, so a later reference to 0 also
        // fails.
        if (id == 0)
            Fail(file, d + "id", "0: every dialog without a next id would be followed by this one");
        else if (!ids.insert(id).second)
            Fail(file, d + "id", std::to_string(id) + " is used twice: only the first is ever shown");
        RequireText(Text(config, d + "text"), file + " " + d + "text");
        const int window = config.GetInt(d + "tut_num");
        // The tutorial window index is tested only for dialogs that do not skip themselves. It has
        // to lie in 0 .. mTutorialEvents - 1, so with 10 events, 10 is out of range.
        if (config.GetInt(d + "autoskip") == 0 && (window < 0 || window >= mTutorialEvents))
            Fail(file, d + "tut_num",
                 std::to_string(window) + " is outside the tutorial table of " + kCommon + " (" +
                     std::to_string(mTutorialEvents) + " events): the dialog shows no window");
    }
}

void Validator::CheckNextDialogs(const EngineQ::ConfigXML& config, const std::string& file, const std::string& list,
                                 const std::set<int>& ids)
{
    for (int i = 0; i < config.GetInt(list + "qty"); ++i)
    {
        const std::string key = list + "dial_" + std::to_string(i) + "/next_dialog_id";
        const int next = config.GetInt(key);
        // -1 ends a chain. Any other value has to be in ids, which by now holds every dialog of
        // the list.
        if (next != -1 && ids.count(next) == 0)
            Fail(file, key, std::to_string(next) + " names no dialog; end a chain with -1");
    }
}

void Validator::CheckLevels(SampleCounter& backend)
{
    // If the common file does not open, the common resources are skipped and times stays 0.
    // CheckLevel then gets commonLoaded false and skips the time-of-day range.
    const auto common = Open(kCommon);
    int times = 0;
    if (common)
    {
        RequireResource(Text(*common, "root/m_fnt"), 2, kLevelGroups, kCommon, "root/m_fnt");
        RequireResource(Text(*common, "root/chain_match/player_npc_fx_image"), 1, kLevelGroups, kCommon,
                        "root/chain_match/player_npc_fx_image");
        RequireParticle(Text(*common, "root/player_npc_fx_ps"), kCommon, "root/player_npc_fx_ps");
        RequireParticle(Text(*common, "root/fsi_tail_ps"), kCommon, "root/fsi_tail_ps");
        // A sound id of 0 or below means no sound, and nothing is looked up.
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
    // The error_code form stops the scan on a read error instead of throwing. Only names made of
    // level_, exactly three digits and .xml are counted.
    for (auto it = std::filesystem::directory_iterator("content/level", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
    {
        std::smatch match;
        const std::string name = it->path().filename().string();
        if (std::regex_match(name, match, pattern))
            numbers.insert(std::stoi(match[1].str()));
    }
    // Level 0 is required on its own. An empty folder reports it and then finds no gaps, since
    // last is -1.
    if (numbers.count(0) == 0)
        Fail(LevelName(0), "file", "missing: every new profile starts there");
    const int last = numbers.empty() ? -1 : *numbers.rbegin();
    // Every number from 1 to the highest one present, capped by kLevelCountLimit, has to exist.
    // With 0, 1 and 3 present, level 2 is reported as missing.
    for (int n = 0; n <= last && n < kLevelCountLimit; ++n)
    {
        if (n > 0 && numbers.count(n) == 0)
            Fail(LevelName(n), "file",
                 "missing while " + LevelName(last) + " exists: the level map stops at the first gap");
    }
    // Every level present is checked, including any at or past the cap.
    for (const int n : numbers)
        CheckLevel(backend, LevelName(n), times, common != nullptr);
    if (common)
        CheckFirstMinigameLevels(*common, numbers);
    // Map pages and jam page files compare names across all levels, so these run only after the
    // set of numbers is complete.
    CheckMapPageFiles(numbers);
    if (common)
        CheckChainKeys(*common, numbers);
    // log jam: the files the editor's jam page writes.
    {
        std::vector<std::string> files;
        // Every level is passed whatever its class type; the test file shows that a type without a
        // jam page raises nothing.
        for (const int n : numbers)
            files.push_back(LevelName(n));
        for (const std::string& line : CheckJamPageFiles(files))
            mProblems.push_back(line);
    }
    if (common)
        CheckNpcKindSounds(*common);
}

void Validator::CheckFirstMinigameLevels(const EngineQ::ConfigXML& common, const std::set<int>& numbers)
{
    std::set<int> taught;
    // GetText returns a C string; a first character of NUL means the key has no text.
    const auto hasText = [this](const std::string& key) { return *mTexts.GetText(key) != '\0'; };
    for (const int n : numbers)
    {
        const auto level = Open(LevelName(n));
        // Levels are visited in ascending number, so only the lowest-numbered level of each
        // shipped mode is checked, and the set turns away every later level of the same type. A
        // level that fails to open gets type 0.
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

void Validator::CheckMapPageFiles(const std::set<int>& numbers)
{
    // opened owns the configs while levels holds raw pointers into them; both live until the
    // shared-map lines have been collected.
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

void Validator::CheckLevel(SampleCounter& backend, const std::string& file, int times, bool commonLoaded)
{
    const auto level = Open(file);
    // A level that cannot be opened is skipped here without a line.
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
    // The range is tested only when the common file opened, because times is 0 otherwise and every
    // level would fail.
    if (commonLoaded && (time < 0 || time >= times))
        Fail(file, "root/current_time_of_day",
             std::to_string(time) + " is outside the time-of-day table of " + kCommon + " (" + std::to_string(times) +
                 " entries)");
    RequireResource(Text(*level, "root/bground_img"), 1, kLevelGroups, file, "root/bground_img");
    // Any non-zero ambient id is looked up, negative ones included, while the move sound is looked
    // up only when above 0.
    if (level->GetInt("root/m_ambient_sound") != 0)
        RequireSound(level->GetInt("root/m_ambient_sound"), file, "root/m_ambient_sound");
    if (level->GetInt("root/chain_match/npc_move_sound_id") > 0)
        RequireSound(level->GetInt("root/chain_match/npc_move_sound_id"), file, "root/chain_match/npc_move_sound_id");

    for (int i = 0; i < level->GetInt("root/enviro_particles/qty"); ++i)
    {
        const std::string key = "root/enviro_particles/par_" + std::to_string(i) + "/filename";
        const std::string name = Text(*level, key);
        // A name that does not end in .ps is reported and is not looked up as a particle system.
        if (!EndsWith(name, ".ps"))
            Fail(file, key, "\"" + name + "\" is not a particle system (.ps)");
        else
            RequireParticle(name, file, key);
    }
    for (int i = 0; i < level->GetInt("root/enviro_sound/qty"); ++i)
    {
        const std::string s = "root/enviro_sound/snd_" + std::to_string(i) + "/";
        RequireSound(level->GetInt(s + "ref_sound"), file, s + "ref_sound");
        // Below 1 covers 0, negative values and fractions such as 0.5.
        if (level->GetFloat(s + "switch_range") < 1.0f)
            Fail(file, s + "switch_range", "below 1: the sound never plays");
    }
    // Light maps and overlays have the same shape: qty items named lm_ or ov_, each holding
    // image_0 and image_1.
    for (const auto& [list, item] : {std::pair{"enviro_lightmap", "lm_"}, std::pair{"enviro_overlay", "ov_"}})
    {
        const std::string root = std::string("root/") + list + "/";
        for (int i = 0; i < level->GetInt(root + "qty"); ++i)
        {
            const std::string e = root + item + std::to_string(i) + "/";
            // image_0 is required; image_1 is passed on to RequireResource as it stands.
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
    // From here on, each mode's rules run only for its own class type, except CheckTornadoLevel,
    // CheckEditorLevel, CheckMapPageLevel and CheckMapPageValueKeys, which are called for every
    // level.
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
        // The common file is opened again for this mode, and a null pointer is passed on if it
        // fails to open.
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

void Validator::CheckTurnCatchRestart(const std::string& file)
{
    // The collection file has to exist and carry a System7 entry under its Collection section.
    const std::string name = "content/particle/turn_catch_restart.col";
    RequireParticle(name, file, "the turn catch's restart effect");
    ParticleQ::ParticleIniFile collection;
    collection.Load(name);
    const char* system = collection.GetValue("Collection", "System7");
    // Without the System7 entry there is no effect file to load, so the check ends after reporting
    // it.
    if (system == nullptr)
    {
        Fail(name, "Collection/System7", "missing: the restart effect flies by it");
        return;
    }
    ParticleQ::ParticleIniFile effect;
    effect.Load(system);
    // The effect named by System7 has to use the AffectorTranslatorLinear program.
    RequireProgram(effect, system, 1, "AffectorTranslatorLinear");
}

void Validator::CheckJamLevelFiles(const EngineQ::ConfigXML& level, const std::string& file)
{
    const auto common = Open(kCommon);
    // Without the common file nothing of the jam level is checked, CheckJamLevel included.
    if (!common)
        return;
    // One log picture per kind, from log_image_0 to log_image_{images_qty - 1}.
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

void Validator::CheckHiddenObjectFiles(const EngineQ::ConfigXML& level, const std::string& file)
{
    // Each hidden object type needs both its place picture and its complete picture.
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
        // A blank hint is reported as missing and is still passed on to RequireParticle.
        const std::string hint = Text(*common, "root/hidden_object/hint_ps");
        if (hint.empty())
            Fail(kCommon, "root/hidden_object/hint_ps", "missing: the hint shows nothing at the object");
        RequireParticle(hint, kCommon, "root/hidden_object/hint_ps");
    }
    for (const std::string& line : CheckHiddenObjectLevel(level, file))
        mProblems.push_back(line);
}

void Validator::CheckMinigameLevelFiles(const EngineQ::ConfigXML& level, const std::string& file,
                                        const minigame_levels::mode_info& mode)
{
    // Each map key the mode lists is looked up under chain_match as a level resource.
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
    // A mode without an NPC list places only kind 0, the player's. With a list, the set collects
    // each record's id once, so two NPCs of the same kind have their pictures checked only once.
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
        // Idle pictures are numbered from 0 to image_idle_qty - 1.
        for (int j = 0; j < common->GetInt(k + "image_idle_qty"); ++j)
            RequireResource(Text(*common, k + "image_idle_" + std::to_string(j)), 1, kLevelGroups, kCommon,
                            k + "image_idle_" + std::to_string(j));
    }
    // The mode's own rules receive common as a pointer that may be null.
    for (const std::string& line : CheckMinigameLevel(level, common.get(), file))
        mProblems.push_back(line);
}

void Validator::CheckChainLevel(const EngineQ::ConfigXML& level, const std::string& file)
{
    // A chain level names five board maps, and each is looked up as a level resource.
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

void Validator::CheckLevelWater(const EngineQ::ConfigXML& level, const std::string& file)
{
    const std::string w = "root/chain_match/water/";
    // Water that is switched off is not checked at all.
    if (level.GetInt(w + "water_on") == 0)
        return;
    for (const char* key : {"cells_w", "cells_h"})
    {
        if (level.GetInt(w + key) < 1)
            Fail(file, w + key, "not above 0: the game refuses this water");
    }
    // The rectangle needs x1 above x0 and y1 above y0. With x0 = x1 = 3 it is empty and fails.
    if (level.GetInt(w + "cells_x1") <= level.GetInt(w + "cells_x0") ||
        level.GetInt(w + "cells_y1") <= level.GetInt(w + "cells_y0"))
        Fail(file, w + "cells_x0 .. cells_y1", "an empty rectangle: the water covers nothing");
    if (Text(level, w + "water_img").empty())
        Fail(file, w + "water_img", "missing: the water draws no mesh");
    for (const char* key : {"water_img", "water_bump_img", "water_fish_img", "water_fish_gen_mask_img"})
        RequireResource(Text(level, w + key), 1, kLevelGroups, file, w + key);
    // Fish are optional. Once a fish picture is set, the spawn mask is required and a positive
    // fish sound id is looked up.
    if (!Text(level, w + "water_fish_img").empty())
    {
        if (Text(level, w + "water_fish_gen_mask_img").empty())
            Fail(file, w + "water_fish_gen_mask_img", "missing: no fish ever starts");
        if (level.GetInt(w + "fish_sound_id") > 0)
            RequireSound(level.GetInt(w + "fish_sound_id"), file, w + "fish_sound_id");
    }
}

void Validator::CheckLevelAfterVictory(const EngineQ::ConfigXML& level, const std::string& file)
{
    const int class_type = level.GetInt("root/m_class_type");
    // Only chain levels and the modes find_mode knows have to name the comics group shown after a
    // win.
    if (class_type != kChainClassType && minigame_levels::find_mode(class_type) == nullptr)
        return;
    const char* key = "root/m_activate_comics_group_after_victory";
    // An absent or blank value fails, and so does an explicit 0.
    if (Text(level, key).empty() || level.GetInt(key) == 0)
        Fail(file, key, "missing or 0: Continue after the win would show gui group 0 instead of the next level");
}

void Validator::CheckLevelButterflies(const EngineQ::ConfigXML& level, const std::string& file)
{
    // Butterflies that are switched off are not checked.
    if (level.GetInt("root/butterfly/butterfly_on") == 0)
        return;
    if (level.GetInt("root/butterfly/butterfly_qty") < 1)
        Fail(file, "root/butterfly/butterfly_qty", "not above 0: no butterfly ever spawns");
    if (Text(level, "root/butterfly/mask_img").empty())
        Fail(file, "root/butterfly/mask_img", "missing: no butterfly ever spawns");
    // The mask is also looked up as a resource, after the blank test above.
    RequireResource(Text(level, "root/butterfly/mask_img"), 1, kLevelGroups, file, "root/butterfly/mask_img");
}

} // namespace ContentCheck::Checker
