// The content check's screens: the program's and title's files, gui.xml's groups and widgets, game.xml, the
// HUD, the jump-out messages and the player file's template.

#include "tests/content/content_validator_checker.hpp"

namespace ContentCheck::Checker
{

// Opens the program file and returns silently if it does not open. It then requires a 1024 x 768
// screen and each of the eight cursor resources in group init.
void Validator::CheckGameApp()
{
    const auto config = Open(kGameApp);
    if (!config)
        return;
    // The message prints both sizes as the file gives them.
    if (config->GetInt("root/mWidth") != 1024 || config->GetInt("root/mHeight") != 768)
        Fail(kGameApp, "root/mWidth, root/mHeight",
             Text(*config, "root/mWidth") + " x " + Text(*config, "root/mHeight") +
                 "; the code lays the screen out at 1024 x 768");
    for (const char* cursor : {"custom_pointer", "custom_hand", "custom_dragging", "custom_text", "custom_pointer_2",
                               "custom_hand_2", "custom_dragging_2", "custom_text_2"})
        RequireResource(Text(*config, std::string("root/") + cursor), 1, {"init"}, kGameApp,
                        std::string("root/") + cursor);
}

// Reads at most six image keys even when img_qty asks for more; for example, img_qty 9 checks
// img_0..img_5.
void Validator::CheckTitle()
{
    const auto config = Open(kTitle);
    if (!config)
        return;
    const int count = std::min(config->GetInt("root/img_qty"), 6);
    for (int i = 0; i < count; ++i)
    {
        const std::string key = "root/img_" + std::to_string(i);
        const std::string name = Text(*config, key);
        // The message prints the capped count, not the raw img_qty.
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

// Checks gui.xml in stages: fixed root settings, group nodes beyond groups_qty, each group's
// particles, sounds and music, then each widget. Widgets are recorded by id. That record is then
// used to check the code's own widget list, the fresh-profile path and the glyphs of the code's
// texts.
void Validator::CheckGui(SampleCounter& backend)
{
    const auto config = Open(kGui);
    if (!config)
        return;
    const int groups = config->GetInt("root/groups_qty");
    // A groups_qty of 61 covers groups 0..60.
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
        // With 61 groups, a node named group_61 is reported, since the loop below reads only
        // group_0..group_60.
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
        // Only ids of 1 or more are checked, so 0 means no ambient sound.
        if (config->GetInt(g + "ambient_ref_id") >= 1)
            RequireSound(config->GetInt(g + "ambient_ref_id"), kGui, group + "/ambient_ref_id");
        RequireMusic(backend, Text(*config, g + "track"), kGui, group + "/track");
        // A group listed in kOverlayGroups must have no track, even when that track resolves.
        if (kOverlayGroups.count(n) != 0 && !Text(*config, g + "track").empty())
            Fail(kGui, group + "/track", "set on a group shown over play: entering it replaces the level's music");

        for (int i = 0; i < config->GetInt(g + "widgets_qty"); ++i)
        {
            const std::string path = group + "/widget_" + std::to_string(i);
            const std::string w = "root/" + path + "/";
            const int type = config->GetInt(w + "type");
            const int id = config->GetInt(w + "id");
            // An unknown type is reported and skipped, so it neither takes an id nor gets widget
            // checks.
            if (!BuildsWidget(type))
            {
                Fail(kGui, path, "type " + Text(*config, w + "type") + " builds no widget");
                continue;
            }
            // The first widget with an id keeps it. A later duplicate is reported against the
            // first one's path and is not checked further.
            if (!widgets.emplace(id, GuiWidget{path, n, type}).second)
            {
                Fail(kGui, path,
                     "id " + std::to_string(id) + " is taken by " + widgets[id].path + ": the gui drops this widget");
                continue;
            }
            CheckWidget(*config, path, type);
        }
    }

    // Each widget the code looks up by id must exist if required. It must also sit in its group
    // when one is given (negative means any group) and have one of the listed types when any are
    // listed.
    for (const CodeWidget& code : CodeWidgets())
    {
        const auto found = widgets.find(code.id);
        const std::string what = "widget id " + std::to_string(code.id) + " (" + code.role + ")";
        if (found == widgets.end())
        {
            if (code.required)
                Fail(kGui, code.group >= 0 ? "group_" + std::to_string(code.group) : "any group", what + " is missing");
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
    // Both run after the widget map is complete, because the glyph check looks widgets up by id.
    CheckFreshProfilePath(*config);
    CheckCodeTextGlyphs(*config, widgets);
}

// Checks that the fonts of both message boxes, the welcome label, the name entry and the profile
// list can draw the texts the code puts into them. A widget that is absent or has no font is
// skipped.
void Validator::CheckCodeTextGlyphs(const EngineQ::ConfigXML& config, const std::map<int, GuiWidget>& widgets)
{
    const auto fontOf = [&](int id) -> std::string
    {
        const auto found = widgets.find(id);
        return found == widgets.end() ? "" : Text(config, "root/" + found->second.path + "/fnt");
    };
    // pathOf is called only after fontOf returned a non-empty name, which means the id was found.
    const auto pathOf = [&](int id) { return widgets.find(id)->second.path; };
    std::string printable;
    // Builds the 95 printable ASCII characters from space to tilde, which the name widgets must
    // all draw.
    for (char c = ' '; c <= '~'; ++c)
        printable += c;
    for (const int box : {kOneButtonText, kTwoButtonText})
    {
        if (fontOf(box).empty())
            continue;
        for (const std::string& key : CodeTextKeys())
        {
            // ID_WELCOME is left out here. It is checked on the welcome label instead, with the
            // comma and space appended after it.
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

// Checks one widget: its text and, for buttons and labels, visibility and glyphs; its eight image
// slots, font and sounds; and the pictures or font each type cannot be built without.
void Validator::CheckWidget(const EngineQ::ConfigXML& config, const std::string& path, int type)
{
    const std::string w = "root/" + path + "/";
    const std::string text = Text(config, w + "text");
    RequireText(text, kGui + " " + path);
    // c0_a is read as an int, so a missing key reads as 0 and is reported the same way.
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
        // Sample id 0 means no sound, so only non-zero ids must resolve.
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

// Walks from the fresh-profile group through automatic actions. Types 1, 3 and 6 continue to the
// group in param 0, and the start group also continues to the group after it. Type 2 or 5 aimed at
// the play group returns at once. Groups out of range or already seen are skipped, so cycles end.
// If the stack empties without success, one line is reported.
void Validator::CheckFreshProfilePath(const EngineQ::ConfigXML& config)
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

void Validator::CheckGameConfig()
{
    const auto config = Open(kGame);
    if (!config)
        return;
    // Presence is tested with Has, because reading a missing number would look like 0.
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
    // The spline file is loaded only when the name is set and the file exists.
    if (spline.empty())
        Fail(kGame, "root/hero_spline", "empty: the map path has length 0");
    else if (!std::filesystem::exists(spline))
        Fail(kGame, "root/hero_spline", spline + " is missing");
    else if (SplineQ::CreateSplineFromFile(spline.c_str())->GetLength() <= 0.0f)
        Fail(kGame, "root/hero_spline", spline + " gives a path of length 0");
    const std::string jumpout = Text(*config, "root/jumpout_msg_config");
    // An empty name fails only the presence test above; a set name must open.
    if (!jumpout.empty() && !Open(jumpout))
        Fail(kGame, "root/jumpout_msg_config", jumpout + " is missing or does not load");
    // Fonts and pictures the code loads by name must sit in group game or on_demand.
    for (const std::string& font : CodeFonts())
        RequireResource(font, 2, {"game", "on_demand"}, "the code", "font");
    for (const std::string& image : CodeImages())
        RequireResource(image, 1, {"game", "on_demand"}, "the code", "picture");
}

void Validator::CheckHud()
{
    const auto common = Open(kCommon);
    if (!common)
        return;
    for (const char* key : {"hud_base_texture", "hud_timer_glare", "hud_timer", "hud_timer_smooth", "hud_decor_frame",
                            "hud_bonus_base_texture", "hud_bonus_frame_texture", "hud_bonus_select",
                            "hud_bonus_charge_selector", "hud_bonus_charge_selector_lightmap", "hud_score_bg_texture",
                            "hud_inventory_base", "hud_inventory_firefly_image", "hud_inventory_firefly_flare_image"})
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
    // The message requires 3 cel columns for the score background. The test uses the first
    // resources.xml entry of that name and is skipped when the file or entry is absent.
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
            // Only widget ids 1005..1011, which the message calls slot buttons, are checked.
            if (id < 1005 || id > 1011)
                continue;
            // substr(5, size - 6) drops the leading "root/" and the trailing slash, giving a path
            // such as group_3/widget_2/.
            if (gui->GetInt(w + "w") != gui->GetInt(w + "h") || gui->GetInt(w + "h") != slot->GetHeight())
                Fail(kGui, w.substr(5, w.size() - 6),
                     "slot button " + std::to_string(id) + " must be a square of the slot pictures' height " +
                         std::to_string(slot->GetHeight()));
        }
    }
}

// Follows game.xml's jumpout_msg_config to the message file. A missing game file, an empty key or
// a file that does not open skips every rule.
void Validator::CheckJumpoutMessages()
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
    // Messages 0 and 14..18 must exist. For example, qty 15 gives four lines, one each for 15, 16,
    // 17 and 18.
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
        // Per-message time_show has only the upper bound, unlike the three root phase times.
        if (config->GetInt(msg + "time_show") > kLongestJumpoutPhase)
            Fail(file, msg + "time_show", "above " + std::to_string(kLongestJumpoutPhase) + " units");
        for (int j = 0; j < config->GetInt(msg + "sub_qty"); ++j)
        {
            const std::string sub = msg + "sub_" + std::to_string(j) + "/";
            const std::string text = Text(*config, sub + "text");
            RequireText(text, file);
            // Every sub-text must draw with the file's main font.
            RequireTextGlyphs(font, text, file, sub + "text");
            RequireResource(Text(*config, sub + "mask_tex"), 1, {"game", "on_demand"}, file, sub + "mask_tex");
        }
    }
}

void Validator::CheckUserTemplate()
{
    if (!std::filesystem::exists(kUserTemplate))
    {
        Fail(kUserTemplate, "file", "missing: a new save folder gets no player file");
        return;
    }
    const auto config = Open(kUserTemplate);
    if (!config)
        return;
    // user_qty must be present and 0. A missing key fails here instead of reading as 0.
    if (!Has(*config, "root/user_qty") || config->GetInt("root/user_qty") != 0)
        Fail(kUserTemplate, "root/user_qty", "must be 0: the first start creates the first player");
    // Ten high-score lines, each needing both name_i and score_i.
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

} // namespace ContentCheck::Checker
