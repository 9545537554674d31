// The content check's run in its order, the files' syntax and the texts, and the widgets, texts, sounds,
// fonts, pictures and sound programs the code asks for by name.

#include "tests/content/content_validator_checker.hpp"

namespace ContentCheck::Checker
{

std::vector<std::string> Validator::Run()
{
    // A file system that already exists, such as one a test set up, is reused rather than
    // replaced.
    if (GetFileSystem() == nullptr)
        CreateFileSystem(1);
    // Each check appends to mProblems, so the order of these calls is the order of the report
    // lines; the XML syntax pass comes first, before any reader sees those files.
    CheckXmlFiles();
    // Texts are loaded before the checks that call RequireText for keys the content names.
    mTexts.Load(kText);
    ReadResources();
    CheckGameApp();
    CheckTitle();
    SampleCounter backend;
    // The sound driver must be up before GetSoundManager is taken and before the sound
    // configuration is checked; it is torn down only after every sound requirement below has run.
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
    // The sounds and text keys the code names are checked last, with "the code" as the user named
    // in their lines.
    for (const int id : CodeSoundIds())
        RequireSound(id, "the code", "sound");
    for (const std::string& key : CodeTextKeys())
        RequireText(key, "the code");
    DestroySoundDriver();
    return mProblems;
}

void Validator::Fail(const std::string& file, const std::string& key, const std::string& what)
{
    mProblems.push_back(file + ": " + key + ": " + what);
}

void Validator::CheckXmlFiles()
{
    std::vector<std::string> files;
    std::error_code error;
    // The error_code overloads end the walk at a missing or unreadable folder instead of throwing;
    // files found before the error stay in the list.
    for (auto it = std::filesystem::recursive_directory_iterator("content", error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    {
        // generic_string gives forward slashes, so the reported names read the same on every
        // platform.
        if (it->is_regular_file() && EndsWith(it->path().string(), ".xml"))
            files.push_back(it->path().generic_string());
    }
    // The user template lives outside content, so it is added by hand when present.
    if (std::filesystem::exists(kUserTemplate))
        files.push_back(kUserTemplate);
    // Sorting fixes the report order, since directory iteration order is unspecified.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        // Binary mode keeps the bytes as stored, so the byte-order mark and line ends reach the
        // checks unchanged.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const XmlFault& fault : XmlWellFormednessFaults(bytes))
            Fail(file, "line " + std::to_string(fault.line), "not well-formed XML: " + fault.what);
        const std::string declaration = "<?xml version=\"1.0\"";
        // Start at byte 3 when the file opens with the UTF-8 byte-order mark; rfind with position
        // 0 is a starts-with test.
        const std::size_t start = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
        // The branches exclude each other: a file under 21 bytes gets the size line and none of
        // the checks below, and loading is tried only once the declaration matches.
        if (bytes.size() < 21)
            Fail(file, "size", std::to_string(bytes.size()) + " bytes; an XML file needs at least 21");
        else if (bytes.compare(start, declaration.size(), declaration) != 0)
            Fail(file, "declaration",
                 "does not begin with <?xml version=\"1.0\" (double quotes, at the first byte or after "
                 "the byte-order mark): the game reads it as empty");
        else
        {
            // reports is shared across loads, so it is cleared before each file to keep one file's
            // reports from being charged to the next.
            ReportingConfig::reports.clear();
            if (!ReportingConfig(file).IsLoaded())
                Fail(file, "document", "does not load: the game reads it as empty");
            for (const std::string& report : ReportingConfig::reports)
                Fail(file, "document", "the game reads only what comes before the fault: " + report);
        }
    }
    // These core files must exist whatever the walk found; a missing one yields a "file: missing"
    // line even though the walk never saw it.
    for (const std::string& file : {kGameApp, kText, kResources, kTitle, kSound, kGui, kGame, kCommon})
    {
        if (!std::filesystem::exists(file))
            Fail(file, "file", "missing");
    }
}

std::unique_ptr<EngineQ::ConfigXML> Validator::Open(const std::string& file)
{
    auto config = std::make_unique<EngineQ::ConfigXML>(file, GetFileSystem());
    // Callers get nullptr for a file that does not load and must test it before use.
    if (!config->IsLoaded())
        return nullptr;
    return config;
}

std::string Validator::Text(const EngineQ::ConfigNull& config, const std::string& path)
{
    // A missing key and an empty value both come back as the empty string; Has tells them apart.
    const char* value = config.GetStringDef(path, nullptr);
    return value != nullptr ? value : "";
}

bool Validator::Has(const EngineQ::ConfigNull& config, const std::string& path)
{
    return config.GetStringDef(path, nullptr) != nullptr;
}

void Validator::RequireText(const std::string& key, const std::string& user)
{
    // Each key is checked once per user: key and user joined by a newline form the set entry, so
    // one key needed by two users can yield two lines, while an empty key is skipped.
    if (key.empty() || mCheckedTexts.count(key + "\n" + user) != 0)
        return;
    mCheckedTexts.insert(key + "\n" + user);
    // A text whose first character is NUL counts as missing, so an empty text is reported too.
    if (*mTexts.GetText(key) == '\0')
        Fail(kText, key, "no text for this key (used by " + user + ")");
}

} // namespace ContentCheck::Checker

namespace ContentCheck
{

const std::vector<CodeWidget>& CodeWidgets()
{
    // The lambda runs once, on the first call; later calls return the same table.
    static const std::vector<CodeWidget> widgets = []
    {
        // Each entry is {group, id, accepted types, required, role}; marker accepts a button or a
        // label, and the empty list any accepts any type that builds a widget.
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
        // Seven HUD bonus slots, ids 1005 to 1011.
        for (int id = 1005; id <= 1011; ++id)
            table.push_back({1, id, button, true, "HUD: bonus slot"});
        // Help groups 51 to 55 each get close (group × 1000 + 1) and previous (+ 3); only 51 to 54
        // get next (+ 2), so group 53 yields 53001, 53002 and 53003 while group 55 has no next
        // button.
        for (int group = 51; group <= 55; ++group)
        {
            table.push_back({group, group * 1000 + 1, button, true, "help page: close"});
            if (group < 55)
                table.push_back({group, group * 1000 + 2, button, true, "help page: next"});
            table.push_back({group, group * 1000 + 3, button, true, "help page: previous"});
        }
        for (int id = 7007; id <= 7009; ++id)
            table.push_back({7, id, label, true, "victory: statistics"});
        // Groups 19 and 20 repeat the victory screen's ids offset by the group: for 19, marker
        // 19005, map offset 19000 and statistics 19007 to 19009.
        for (const int group : {19, 20})
        {
            table.push_back({group, group * 1000 + 5, marker, true, "after victory: hero marker"});
            table.push_back({group, group * 1000, any, true, "after victory: map offset"});
            for (int id = group * 1000 + 7; id <= group * 1000 + 9; ++id)
                table.push_back({group, id, label, true, "after victory: statistics"});
        }
        // Ten score rows spaced 10 apart: row 2 uses 16070 for the local name and 16170 for its
        // score; the remote rows from 17050 may sit in any group and are optional.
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
        // Story page buttons are optional and found in whatever group holds them.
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
    // Without a content folder only this one line comes back and the working folder is never
    // changed.
    if (!std::filesystem::is_directory(programFolder + "/content"))
        return {programFolder + "/content: folder: missing"};
    // The folder object stays alive until Run returns, so relative content names resolve against
    // programFolder throughout the check.
    const Checker::WorkingFolder folder(programFolder);
    return Checker::Validator().Run();
}

} // namespace ContentCheck
