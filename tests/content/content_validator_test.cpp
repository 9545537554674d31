/*
 * Checks the content validator by writing a small game content folder that passes, then damaging
 * one thing at a time and requiring ValidateContent to report a line naming that fault. The writer
 * helpers produce XML, font descriptors, PNG pictures and wave files under the relative folders
 * "content" and "save", while the check is pointed at TestSupport::TestDir(), so the good content
 * passes only when those two name the same place. The gui, sound, text and picture tables are
 * built from the code's own lists (CodeWidgets, CodeSoundIds, CodeTextKeys, CodeImages), so the
 * good content follows whatever those lists hold. Each broken case pairs a damage step with its
 * expected line, and the content is rebuilt before each case so damage never carries over.
 */
#include "framework/graphics/image_lib.hpp"
#include "tests/content/content_validator.hpp"
#include "tests/sound/wave_builder.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

using ContentCheck::CodeWidget;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Used for nearly every picture slot in the good content; written as a 16 x 8 picture and listed
// as game/r2, which the damaged-picture case expects.
const std::string kFace = "content/gui/face.png";
// Written from Font() and used by buttons, the title text and the shared level font; listed as
// game/r0 and in the title group.
const std::string kBigFont = "content/font/ComicSansMS18Bold.txt";
// Written from Font() and used by lists, edit boxes and labels; the font-listed-as-a-picture case
// changes its type in resources.xml.
const std::string kSmallFont = "content/font/ComicSansMS14.txt";
// A particle system (.ps), named by the gui cursor, group 0 and level_001's environment; it must
// stay in precache.ini.
const std::string kSparkle = "content/particle/sparkle.ps";
// A collection (.col) listing sparkle as its only system; used as a character effect and, in one
// case, wrongly as an environment particle.
const std::string kBurst = "content/particle/burst.col";

// Creates the parent folders first, because WriteFile is handed nested paths inside a folder the
// case loop has just removed.
void Write(const std::string& path, const std::string& text)
{
    // For "content/level/level_000.xml" this creates content/level; an existing folder is left as
    // it is.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text);
}

// Writes a width x height PNG with every pixel set to fill. The level maps pass 0 for all but the
// brick map.
void Picture(const std::string& path, int width, int height, std::uint32_t fill = 0xFF806040u)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The loop writes width * height entries through GetBits; for the 16 x 8 face that is 128
    // values.
    const auto image = ImageLib::Image::Create(width, height);
    for (int i = 0; i < width * height; ++i)
        image->GetBits()[i] = fill;
    // In a void helper a failed ASSERT returns from Picture only, so the test goes on and fails
    // later on the picture the check cannot find.
    ASSERT_TRUE(ImageLib::WritePNG(path, *image));
}

// The declaration uses double quotes at the first byte, the exact form the bad-declaration case
// breaks by swapping in single quotes.
std::string Xml(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + body + "\n";
}

// Printable ASCII, each glyph a 4 x 8 cell of glyphs.png. Quote characters and the backslash are written
// in the forms the descriptor language keeps.
std::string Font(char first = ' ', char last = '~')
{
    // Three parallel lists, one entry per character, so the Chars, image-map and width statements
    // line up entry by entry.
    std::string chars;
    std::string rects;
    std::string widths;
    for (char c = first; c <= last; ++c)
    {
        // Each glyph's cell starts 4 pixels after the previous one, counted from the space: 'A'
        // (65) gives (65 - 32) * 4 = 132. The 95 characters from ' ' to '~' need a strip 380 wide,
        // which is what WriteGoodContent writes for glyphs.png.
        const int x = (c - ' ') * 4;
        // The single quote is written inside double quotes and the backslash is doubled inside
        // single quotes; every other character is written inside single quotes.
        chars += c == '\'' ? " \"'\"" : c == '\\' ? " '\\\\'" : std::string(" '") + c + "'";
        rects += " (" + std::to_string(x) + " 0 4 8)";
        // Every glyph advances 5 pixels, one more than its 4-pixel cell.
        widths += " 5";
    }
    // One layer, Main, drawn from glyphs.png with ascent 8. Font(' ', 'z') stops before '{' '|'
    // '}' '~', the four glyphs the player-names case expects to be reported, and appending an
    // unknown statement gives the descriptor-error case.
    return "SetDefaultPointSize 10;\nCreateLayer Main;\nLayerSetImage Main 'glyphs.png';\nLayerSetAscent Main 8;\n"
           "Define Chars (" +
           chars + ");\nLayerSetImageMap Main Chars (" + rects + ");\nLayerSetCharWidths Main Chars (" + widths +
           ");\n";
}

// The widget of a code table entry as the good content writes it: the first type the code accepts.
std::string WidgetXml(const CodeWidget& code, int index)
{
    // An entry that lists no accepted types is written as a label.
    const int type = code.types.empty() ? ContentCheck::kLabel : code.types.front();
    std::string xml = "<widget_" + std::to_string(index) + " type=\"" + std::to_string(type) + "\" id=\"" +
                      std::to_string(code.id) + "\" x=\"10\" y=\"10\" w=\"40\" h=\"20\"";
    // Each type gets the attributes the check wants for it to pass, so removing one of them gives
    // a single, predictable fault.
    switch (type)
    {
    case ContentCheck::kButton:
        // Buttons carry the text key ID_BTN, which WriteGoodContent adds to text.xml, the big
        // font, all three face images, an opaque text alpha and two sample ids.
        xml += " text=\"ID_BTN\" fnt=\"" + kBigFont + "\" img_0=\"" + kFace + "\" img_1=\"" + kFace + "\" img_2=\"" +
               kFace + "\" c0_a=\"255\" sample_id_0=\"10\" sample_id_1=\"11\"";
        break;
    case ContentCheck::kCheckbox:
        xml += " img_0=\"" + kFace + "\" sample_id_0=\"13\"";
        break;
    // A slider gets img_1 as its thumb; the slider case drops it and expects "a slider is not
    // built without its thumb".
    case ContentCheck::kSlider:
        xml += " img_0=\"" + kFace + "\" img_1=\"" + kFace + "\"";
        break;
    // Lists and edit boxes take only the small font; the names test reads the font of widget 63
    // through this branch or the default one.
    case ContentCheck::kList:
    case ContentCheck::kEdit:
        xml += " fnt=\"" + kSmallFont + "\"";
        break;
    // Labels and any other type get the small font and text alpha 255; the invisible-colour case
    // removes both from widget 65535 and gives it text.
    default:
        xml += " fnt=\"" + kSmallFont + "\" c0_a=\"255\"";
        break;
    }
    return xml + "/>";
}

// Every group's widgets in table order, so a widget's path follows from its place in the table.
std::map<int, std::vector<const CodeWidget*>> GuiGroups()
{
    // Only entries marked required are written to gui.xml. std::map keeps the groups in ascending
    // number and each vector keeps table order.
    std::map<int, std::vector<const CodeWidget*>> groups;
    for (const CodeWidget& code : ContentCheck::CodeWidgets())
    {
        if (code.required)
            groups[code.group].push_back(&code);
    }
    return groups;
}

// Finds the written path of a widget by id. The index i matches the index WidgetXml gets in
// GuiXml, so "group_G/widget_i" is the element's own name. Gives "" for an id with no required
// entry, which the broken-copies test asserts against for id 24.
std::string WidgetPath(int id)
{
    // Rebuilds the groups on every call and returns at the first match, so for a repeated id only
    // the earliest place is found.
    for (const auto& [group, widgets] : GuiGroups())
    {
        for (std::size_t i = 0; i < widgets.size(); ++i)
        {
            if (widgets[i]->id == id)
                return "group_" + std::to_string(group) + "/widget_" + std::to_string(i);
        }
    }
    return "";
}

std::string GuiXml()
{
    // Declares 61 groups and message-box groups 31 and 34; two cases change groups_qty and
    // mb_group_one_button. mouse_ps names sparkle, so precache.ini must list it.
    std::string xml = "<root group_fade_speed=\"0.05\" groups_qty=\"61\" start_group=\"0\" mb_group_one_button=\"31\" "
                      "mb_group_two_button=\"34\" mouse_ps=\"" +
                      kSparkle + "\">\n";
    for (const auto& [group, widgets] : GuiGroups())
    {
        xml += "<group_" + std::to_string(group) + " widgets_qty=\"" + std::to_string(widgets.size()) + "\"";
        // Only group 0 carries music, a particle and sound id 12; the missing-sound-file case
        // expects the fault at group_0/snd_0_id, and the music case at group_0/track.
        if (group == 0)
            xml += " track=\"content/music/menu.wav\" ps_qty=\"1\" ps_0=\"" + kSparkle +
                   "\" snd_qty=\"1\" snd_0_id=\"12\"";
        // Group 11's automatic action (type 5, param 1) is what the fresh-profile case changes to
        // type 3.
        if (group == 11)
            xml += " auto_action_type=\"5\" auto_action_delay=\"100\" auto_action_param_0=\"1\"";
        xml += ">\n";
        // widgets_qty above is the vector's size, so the count always matches the elements written
        // here.
        for (std::size_t i = 0; i < widgets.size(); ++i)
            xml += WidgetXml(*widgets[i], static_cast<int>(i)) + "\n";
        xml += "</group_" + std::to_string(group) + ">\n";
    }
    return Xml(xml + "</root>");
}

std::string SoundXml()
{
    std::string sounds;
    // One sound element per code sound id, its file named after the id: id 12 gives
    // content/sound/s12.wav, the file WriteGoodContent writes and the decode cases overwrite or
    // remove.
    for (const int id : ContentCheck::CodeSoundIds())
        sounds += "<s" + std::to_string(id) + " file=\"content/sound/s" + std::to_string(id) + ".wav\" id=\"" +
                  std::to_string(id) + "\" group=\"0\" type=\"0\"/>\n";
    // The fixed programs include 204, whose id one case renames, and 203, attached to group 31 by
    // g="31", which another case moves to 30.
    return Xml(R"(<sound_config><program>
<sfx_volume class="SoundProgramGainConst" id="202" f_volume="1"><all b="0"/><groups g0="0"/><sounds/></sfx_volume>
<music_volume class="SoundProgramGainConst" id="203" f_volume="1"><all b="0"/><groups g="31"/><sounds/></music_volume>
<leave class="SoundProgramGainFadeOutRelease" id="204" f_final_volume="0" f_fade_time="1000" f_delay_time="0"><all/><groups/><sounds/></leave>
<enter class="SoundProgramGainFadeIn" id="205" f_final_volume="0" f_fade_time="1000"><all/><groups/><sounds/></enter>
<release class="SoundProgramAutoRelease" id="206"><all/><groups/><sounds/></release>
<loop_stop class="SoundProgramGainFadeOutRelease" id="107" f_final_volume="0" f_fade_time="400" f_delay_time="0"><all/><groups/><sounds/></loop_stop>
<loop_rise class="SoundProgramGainFadeIn" id="108" f_final_volume="0" f_fade_time="500"><all/><groups/><sounds/></loop_rise>
<loop_pitch class="SoundProgramPitchConst" id="109" f_pitch="1"><all/><groups/><sounds/></loop_pitch>
</program><sound>
)" + sounds + "</sound></sound_config>");
}

// The editor's map page writes each chain level's five cell maps: every level names its own.
const char* const kMapKinds[] = {"brick", "stone", "chained", "preset", "spec_item"};
// Builds the map picture name of a level; the "level_00" prefix fits one-digit numbers, so 2 and
// "brick" give content/level/level_002_brick_map.png.
std::string LevelMap(int number, const std::string& kind)
{
    return "content/level/level_00" + std::to_string(number) + "_" + kind + "_map.png";
}
std::string LevelMapKeys(int number)
{
    std::string keys;
    // Adds one key per kind, each naming this level's own picture.
    for (const char* kind : kMapKinds)
        keys += std::string(" ") + kind + "_map=\"" + LevelMap(number, kind) + "\"";
    return keys;
}

// Levels 0 and 1 name the next level; level 2 gets an empty m_next_level, which the next-level
// case points at a file that does not exist.
std::string LevelXml(int number, const std::string& extra)
{
    const std::string next = number < 2 ? "content/level/level_00" + std::to_string(number + 1) + ".xml" : "";
    // current_time_of_day is number % 2, so the levels use entries 0, 1, 0 of common.xml's
    // two-entry table. Class 3 is the chain class the chain-key test switches away from, and the 8
    // x 16 board matches the 8 x 16 map pictures.
    return Xml("<root m_class_type=\"3\" m_activate_comics_group_after_victory=\"-1\" m_next_level=\"" + next +
               "\" track=\"content/music/level_playlist.xml\" current_time_of_day=\"" + std::to_string(number % 2) +
               "\" m_prev_level=\"\" m_last_level=\"0\" bground_img=\"\" m_perc_start=\"0\" m_perc_end=\"0\">"
               "<chain_match width=\"8\" height=\"16\" core_whirlwind_switch_charge=\"500\" gui_establish_sx=\"0\" "
               "gui_establish_sy=\"0\" fall_dir=\"0\" center_sx=\"0\" center_sy=\"0\"" +
               LevelMapKeys(number) +
               "><bonus_dont_gen_override b0=\"0\" b1=\"0\" b2=\"0\" b3=\"0\" "
               "b4=\"0\" b5=\"0\" b6=\"0\"/><npc qty=\"0\"><npc_0><path qty=\"0\"/></npc_0></npc></chain_match>" +
               extra + "</root>");
}

// The chain levels' board keys and pictures (the attributes' end and the bricks and refill elements).
std::string ChainKeys()
{
    // Begins mid-tag: it finishes chain_match's attributes, closes its start tag and adds the
    // bricks and refill children, so the caller must append the remaining children and the closing
    // tag. The brick case expects brick_2 inside a three-brick list.
    return " kern_w=\"64\" kern_h=\"56\" link_image=\"" + kFace +
           "\" autohint_show_after_time=\"80\" autohint_show_time=\"30\" long_chain_treshold=\"5\" "
           "core_whirlwind_switch_charge_mltplr=\"1\" predef_path_alpha_speed=\"0.02\" predef_path_image=\"" +
           kFace +
           "\"><bricks qty=\"3\" fall_speed=\"4\" fall_shift=\"56\" brick_score=\"10\" brick_walk_speed=\"0.2\" "
           "under_image=\"" +
           kFace + "\"><brick_2 image=\"" + kFace + "\"/></bricks><refill_fx brick_time=\"30\" overscale=\"1.15\"/>";
}

// A small content folder that the check passes: every code widget, text, sound, font and picture, three
// levels, one environment particle and lightmap.
void WriteGoodContent()
{
    // The screen size 1024 x 768 is the one the screen-size case expects the code to lay out.
    Write("content/game_app.xml", Xml(R"(<root mProdName="Test" mRegKey="Test" mWidth="1024" mHeight="768"/>)"));
    // ID_BTN is the button text and ID_LOADING the title text; every key the code asks for is then
    // mapped to itself.
    std::string texts = "<texts>\n<ID_BTN text=\"Go\"/>\n<ID_LOADING text=\"Loading\"/>\n";
    for (const std::string& key : ContentCheck::CodeTextKeys())
        texts += "<" + key + " text=\"" + key + "\"/>\n";
    Write("content/text.xml", Xml(texts + "</texts>"));

    // The splash is in the title group; the face is reused by buttons, boards and lightmaps.
    Picture(kFace, 16, 8);
    Picture("content/title/splash.png", 32, 24);
    // 95 cells of 4 pixels, one for each character Font() writes by default.
    Picture("content/font/glyphs.png", 95 * 4, 8);
    // Code pictures are 12 x 12, a size no rule here depends on.
    for (const std::string& image : ContentCheck::CodeImages())
        Picture(image, 12, 12);
    Write(kBigFont, Font());
    Write(kSmallFont, Font());
    // r0 and r1 are the fonts (type 2), r2 is the face picture (type 1).
    std::string game = "<r0 name=\"" + kBigFont + "\" type=\"2\"/><r1 name=\"" + kSmallFont +
                       "\" type=\"2\"/><r2 name=\"" + kFace + "\" type=\"1\"/>";
    // Continues numbering after the three fixed entries, so the n-th code picture becomes game/r(n
    // + 2); the missing-picture case's game/r5 for hero.png depends on that picture's place in
    // CodeImages.
    int count = 3;
    for (const std::string& image : ContentCheck::CodeImages())
        game += "<r" + std::to_string(count++) + " name=\"" + image + "\" type=\"1\"/>";
    // Open bricks everywhere, nothing else on the board.
    for (int level = 0; level < 3; ++level)
        for (const char* kind : kMapKinds)
        {
            // Each level gets its five maps; only the brick map is filled with a colour, the other
            // four with zero pixels.
            Picture(LevelMap(level, kind), 8, 16, std::string(kind) == "brick" ? 0xFFFFFF00u : 0u);
            // count ends as the number of game entries and becomes resource_qty below.
            game += "<r" + std::to_string(count++) + " name=\"" + LevelMap(level, kind) + "\" type=\"1\"/>";
        }
    // on_demand is written as the exact empty element the later writers search for and replace
    // with their own lists.
    Write("content/resources.xml",
          Xml("<root><init resource_qty=\"0\"/><title resource_qty=\"2\"><r0 name=\"content/title/splash.png\" "
              "type=\"1\"/><r1 name=\"" +
              kBigFont + "\" type=\"2\"/></title><on_demand resource_qty=\"0\"/><game resource_qty=\"" +
              std::to_string(count) + "\">" + game + "</game></root>"));
    // The title shows the splash and ID_LOADING in the big font, both of which must be in the
    // title group.
    Write("content/title.xml", Xml("<root img_qty=\"1\" img_0=\"content/title/splash.png\" text=\"ID_LOADING\" "
                                   "text_font=\"" +
                                   kBigFont + "\"/>"));

    // Each code sound gets its own decodable tone file.
    for (const int id : ContentCheck::CodeSoundIds())
        Write("content/sound/s" + std::to_string(id) + ".wav", WaveBuilder::ToneWave(400, 22050, 440.0, 0.5));
    // The menu music is played by group 0; the level music is reached only through the playlist
    // that every level names.
    Write("content/music/menu.wav", WaveBuilder::ToneWave(2000, 22050, 220.0, 0.5));
    Write("content/music/level.wav", WaveBuilder::ToneWave(2000, 22050, 330.0, 0.5));
    Write("content/music/level_playlist.xml", Xml("<playlist a=\"content/music/level.wav\"/>"));
    Write("content/sound.xml", SoundXml());

    // Qty=3 with entries 0..2; the precache case rewrites this exact text to drop sparkle.
    Write("content/particle/precache.ini",
          "[PrecacheList]\nQty=3\n0=content/particle/ultimate_chain_2.col\n1=" + kSparkle + "\n2=" + kBurst + "\n");
    Write(kSparkle, "[ParticleSystemCommon]\nmaxParticles_=10\n");
    Write(kBurst, "[Collection]\nQty=1\nSystem0=" + kSparkle + "\n");
    Write("content/particle/ultimate_chain_2.col", "[Collection]\nQty=1\nSystem0=" + kSparkle + "\n");

    Write("content/gui.xml", GuiXml());
    // A two-point spline; game.xml names it as the hero path, and one case deletes it.
    Write("content/spline/hero_path.xml",
          Xml("<spline_editor><spline><spline_params type=\"points_array\"/><points><p x=\"-300\" y=\"0\" z=\"0\"/>"
              "<p x=\"300\" y=\"100\" z=\"0\"/></points></spline></spline_editor>"));
    // jumpout_msg_config is empty here; WriteHudContent points it at a jumpout file.
    Write("content/game.xml",
          Xml(R"(<root jumpout_msg_config="" cheats="0" rf_enabled="0" hero_spline="content/spline/hero_path.xml"
  hero_speed="0.01" tutorial_arrow_amplitude="12" tutorial_arrow_speed="0.08" main_menu_blink_delay_max="600"
  main_menu_blink_time="25"/>)"));
    // The shared level file: chain keys, a character move sound and a two-entry time-of-day table
    // whose first entry is the neutral 1, 1, 1 that one case breaks.
    Write("content/level/common.xml", Xml("<root m_fnt=\"" + kBigFont + "\" player_npc_fx_ps=\"" + kBurst +
                                          "\"><chain_match player_npc_fx_image=\"" + kFace + "\"" + ChainKeys() +
                                          "<npc_objects npc_move_sound_id=\"116\"/></chain_match>"
                                          "<time_of_day qty=\"2\" tod_speed=\"0.01\"><t_0 r=\"1\" g=\"1\" b=\"1\"/>"
                                          "<t_1 r=\"1\" g=\"0.8\" b=\"0.6\"/></time_of_day></root>"));
    Write("content/level/level_000.xml", LevelXml(0, ""));
    // Only level_001 has an environment particle and lightmap, so the environment cases all damage
    // this file.
    Write("content/level/level_001.xml",
          LevelXml(1, "<enviro_particles qty=\"1\"><par_0 filename=\"" + kSparkle +
                          "\" switch_range=\"150\"/></enviro_particles><enviro_lightmap qty=\"1\"><lm_0 image_0=\"" +
                          kFace + "\" image_1=\"" + kFace + "\"/></enviro_lightmap>"));
    Write("content/level/level_002.xml", LevelXml(2, ""));
    std::string scores;
    // Ten scores falling by 1000: i = 0 gives 10000, i = 9 gives 1000.
    for (int i = 0; i < 10; ++i)
        scores += " name_" + std::to_string(i) + "=\"Zorby\" score_" + std::to_string(i) + "=\"" +
                  std::to_string(10000 - 1000 * i) + "\"";
    // user_qty 0 is what the template case requires; one case sets it to 2.
    Write("save/user.xml", Xml("<root user_qty=\"0\" last_user=\"0\"><local_scores" + scores + "/></root>"));
}

// Replaces the first occurrence only, so each call site's text must be unique or be meant for the
// first match (for example id="1003").
void Replace(const std::string& path, const std::string& from, const std::string& to)
{
    std::string text = ReadFile(path);
    const std::size_t at = text.find(from);
    // A failed ASSERT returns from Replace only; the case then runs on undamaged content and fails
    // because the expected line is absent.
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    WriteFile(path, text.replace(at, from.size(), to));
}

// Indents each problem on its own line for the failure messages.
std::string Lines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  " + line + "\n";
    return text;
}

TEST(ContentValidator, GoodContentPasses)
{
    WriteGoodContent();
    // Any line at all fails the test, and all of them are printed.
    const std::vector<std::string> problems = ContentCheck::ValidateContent(TestSupport::TestDir());
    EXPECT_TRUE(problems.empty()) << Lines(problems);
}

TEST(ContentValidator, FolderWithoutContentGivesOneLine)
{
    // Exactly one line: with the content folder gone the check reports that and nothing for the
    // files inside it.
    EXPECT_EQ(ContentCheck::ValidateContent(TestSupport::TestDir()),
              std::vector<std::string>{TestSupport::TestDir() + "/content: folder: missing"});
}

// WidgetPath and the id-based replacements both act on the first match, so every code widget id
// must appear once in the table.
TEST(ContentValidator, CodeWidgetIdsAreUnique)
{
    std::set<int> ids;
    for (const CodeWidget& code : ContentCheck::CodeWidgets())
        EXPECT_TRUE(ids.insert(code.id).second) << code.id;
}

// One damaged copy: damage runs after the content is written, and line is the prefix of a line the
// check must give.
struct BrokenCopy
{
    const char* name;
    std::function<void()> damage;
    std::string line; // one line the check must give
};

// Runs each case on a fresh copy of the content that write makes: the check must give a line that starts with
// the case's line.
void ExpectEachFaultReported(const std::vector<BrokenCopy>& cases, const std::function<void()>& write)
{
    // Removing the relative folders first clears deleted, renamed or extra files a previous case
    // left behind, which rewriting alone would not undo.
    for (const BrokenCopy& broken : cases)
    {
        SCOPED_TRACE(broken.name);
        std::filesystem::remove_all("content");
        std::filesystem::remove_all("save");
        // write rebuilds the content before damage is applied, so each case starts from the same
        // folder.
        write();
        broken.damage();
        const std::vector<std::string> problems = ContentCheck::ValidateContent(TestSupport::TestDir());
        bool found = false;
        // rfind(prefix, 0) == 0 tests whether the line starts with the expected text; once found
        // stays true, so one matching line is enough.
        for (const std::string& line : problems)
            found = found || line.rfind(broken.line, 0) == 0;
        EXPECT_TRUE(found) << "expected: " << broken.line << "\ngot:\n" << Lines(problems);
    }
}

TEST(ContentValidator, BrokenCopiesFailWithTheLineNamingTheFault)
{
    // Widget id 24's path is looked up before the cases, because the wrong-type case expects it in
    // its line.
    const std::string settingsBox = WidgetPath(24);
    ASSERT_FALSE(settingsBox.empty());
    const std::vector<BrokenCopy> cases = {
        {"missing text key", [] { Replace("content/text.xml", "<ID_TXT_CHEATS text=\"ID_TXT_CHEATS\"/>", ""); },
         "content/text.xml: ID_TXT_CHEATS: no text for this key (used by the code)"},
        {"missing text key of a widget", [] { Replace("content/text.xml", "<ID_BTN text=\"Go\"/>", ""); },
         "content/text.xml: ID_BTN: no text for this key (used by content/gui.xml " + WidgetPath(6) + ")"},
        {"wrong widget type", [] { Replace("content/gui.xml", "type=\"3\" id=\"24\"", "type=\"7\" id=\"24\""); },
         "content/gui.xml: " + settingsBox +
             ": widget id 24 (settings: full screen) is a label; the code needs a check box"},
        {"missing code widget", [] { Replace("content/gui.xml", "id=\"72011\"", "id=\"72099\""); },
         "content/gui.xml: group_31: widget id 72011 (one-button box: OK) is missing"},
        {"widget in another group",
         []
         {
             // The original 49002 is renamed first; otherwise the second replacement would match
             // it and widget 50000 would keep its id.
             Replace("content/gui.xml", "id=\"49002\"", "id=\"49099\"");
             Replace("content/gui.xml", "id=\"50000\"", "id=\"49002\"");
         },
         "content/gui.xml: " + WidgetPath(50000) + ": widget id 49002 (level map: play) belongs in group_49"},
        {"invisible text colour",
         []
         {
             // Drops the geometry, font and alpha from widget 65535 and gives it text, leaving
             // text drawn with alpha 0.
             Replace(
                 "content/gui.xml",
                 "id=\"65535\" x=\"10\" y=\"10\" w=\"40\" h=\"20\" fnt=\"content/font/ComicSansMS14.txt\" c0_a=\"255\"",
                 "id=\"65535\" text=\"ID_BTN\"");
         },
         "content/gui.xml: " + WidgetPath(65535) + "/c0_a: 0 or missing: the text ID_BTN is drawn invisible"},
        {"slider without thumb",
         []
         {
             // Keeps img_0 but removes img_1 from widget 25, along with its geometry.
             Replace("content/gui.xml",
                     "id=\"25\" x=\"10\" y=\"10\" w=\"40\" h=\"20\" img_0=\"content/gui/face.png\" "
                     "img_1=\"content/gui/face.png\"",
                     "id=\"25\" img_0=\"content/gui/face.png\"");
         },
         "content/gui.xml: " + WidgetPath(25) + "/img_1: missing: a slider is not built without its thumb"},
        {"duplicate widget id", [] { Replace("content/gui.xml", "id=\"1012\"", "id=\"1003\""); },
         "content/gui.xml: " + WidgetPath(1012) + ": id 1003 is taken by " + WidgetPath(1003) +
             ": the gui drops this widget"},
        {"group beyond the count", [] { Replace("content/gui.xml", "groups_qty=\"61\"", "groups_qty=\"57\""); },
         "content/gui.xml: group_57: beyond root/groups_qty 57: never read"},
        {"music on an overlay group",
         [] { Replace("content/gui.xml", "<group_2 ", "<group_2 track=\"content/music/menu.wav\" "); },
         "content/gui.xml: group_2/track: set on a group shown over play: entering it replaces the level's music"},
        {"message box group",
         [] { Replace("content/gui.xml", "mb_group_one_button=\"31\"", "mb_group_one_button=\"30\""); },
         "content/gui.xml: root/mb_group_one_button: must be 31 (the one-button message box)"},
        {"fresh profile never plays",
         [] { Replace("content/gui.xml", "auto_action_type=\"5\"", "auto_action_type=\"3\""); },
         "content/gui.xml: group_11: no automatic action (auto_action_type 2 or 5 with auto_action_param_0 1) on "
         "group 11 or the groups it leads to: Play on a fresh profile never reaches the game"},
        {"missing picture", [] { std::filesystem::remove("content/texture/hero.png"); },
         "content/resources.xml: game/r5: picture content/texture/hero.png is missing or does not decode"},
        {"damaged picture", [] { WriteFile(kFace, "not a picture"); },
         "content/resources.xml: game/r2: picture content/gui/face.png is missing or does not decode"},
        {"picture not listed",
         [] {
             // The first img_1 followed by img_2 belongs to a button; the expected path is that of
             // widget id 1.
             Replace("content/gui.xml", "img_1=\"content/gui/face.png\" img_2",
                     "img_1=\"content/gui/other.png\" img_2");
         },
         "content/gui.xml: " + WidgetPath(1) +
             "/img_1: picture content/gui/other.png is not listed in content/resources.xml group game or on_demand"},
        {"font listed as a picture",
         [] { Replace("content/resources.xml", "ComicSansMS14.txt\" type=\"2\"", "ComicSansMS14.txt\" type=\"1\""); },
         "content/gui.xml: " + WidgetPath(52) +
             "/fnt: font content/font/ComicSansMS14.txt is not listed in content/resources.xml group game or "
             "on_demand"},
        {"font descriptor error", [] { WriteFile(kSmallFont, Font() + "Bogus 1;\n"); },
         "content/font/ComicSansMS14.txt: descriptor: "},
        {"text the font cannot draw",
         [] { Replace("content/text.xml", "text=\"Go\"", "text=\"Go \xC3\xA9t\xC3\xA9\""); },
         "content/gui.xml: " + WidgetPath(1) +
             "/text (ID_BTN): font content/font/ComicSansMS18Bold.txt has no glyph for '\xC3\xA9'"},
        {"names the edit box cannot take", [] { WriteFile(kSmallFont, Font(' ', 'z')); },
         "content/gui.xml: " + WidgetPath(63) +
             "/fnt (player names): font content/font/ComicSansMS14.txt has no glyph for '{' '|' '}' '~'"},
        {"undeclared sound used by the code",
         [] {
             // Removing s175's declaration shows up as a fault of the code itself, since only the
             // code asks for that id.
             Replace("content/sound.xml", "<s175 file=\"content/sound/s175.wav\" id=\"175\" group=\"0\" type=\"0\"/>",
                     "");
         },
         "the code: sound: sound id 175 is not declared in content/sound.xml (or its file does not load)"},
        {"sound file that does not decode", [] { WriteFile("content/sound/s12.wav", "RIFF"); },
         "content/sound.xml: sound id 12: content/sound/s12.wav decodes to no samples"},
        {"sound file missing", [] { std::filesystem::remove("content/sound/s12.wav"); },
         "content/gui.xml: group_0/snd_0_id: sound id 12 is not declared in content/sound.xml (or its file does not "
         "load)"},
        {"missing sound program", [] { Replace("content/sound.xml", "id=\"204\"", "id=\"214\""); },
         "content/sound.xml: program 204: missing"},
        {"music volume on the wrong group",
         [] { Replace("content/sound.xml", "<groups g=\"31\"/>", "<groups g=\"30\"/>"); },
         "content/sound.xml: program 203: not attached to group 31: the music volume setting does nothing"},
        {"music that does not decode", [] { WriteFile("content/music/menu.wav", "RIFF...."); },
         "content/gui.xml: group_0/track: music content/music/menu.wav is missing or decodes to no samples"},
        {"gui particle not precached",
         []
         {
             // Drops sparkle from the list and lowers Qty to 2, leaving the burst collection at
             // index 1.
             Replace("content/particle/precache.ini",
                     "Qty=3\n0=content/particle/ultimate_chain_2.col\n1=content/particle/sparkle.ps\n2=",
                     "Qty=2\n0=content/particle/ultimate_chain_2.col\n1=");
         },
         "content/gui.xml: root/mouse_ps: content/particle/sparkle.ps is not listed in "
         "content/particle/precache.ini: it is never found"},
        {"level gap", [] { std::filesystem::remove("content/level/level_001.xml"); },
         "content/level/level_001.xml: file: missing while content/level/level_002.xml exists: the level map stops "
         "at the first gap"},
        {"first level missing",
         [] { std::filesystem::rename("content/level/level_000.xml", "content/level/level_0.xml"); },
         "content/level/level_000.xml: file: missing: every new profile starts there"},
        {"bad XML declaration", [] { Replace("content/game.xml", "<?xml version=\"1.0\"", "<?xml version='1.0'"); },
         "content/game.xml: declaration: does not begin with <?xml version=\"1.0\" (double quotes, at the first byte "
         "or after the byte-order mark): the game reads it as empty"},
        {"short XML file", [] { WriteFile("content/title.xml", "<root/>"); },
         "content/title.xml: size: 7 bytes; an XML file needs at least 21"},
        {"badly formed XML", [] { Replace("content/level/level_002.xml", "</root>", "</rot>"); },
         "content/level/level_002.xml: document: the game reads only what comes before the fault: "
         "ConfigXML::ConfigXML Parse error in file: content/level/level_002.xml"},
        {"time of day outside the table",
         [] { Replace("content/level/level_001.xml", "current_time_of_day=\"1\"", "current_time_of_day=\"2\""); },
         "content/level/level_001.xml: root/current_time_of_day: 2 is outside the time-of-day table of "
         "content/level/common.xml (2 entries)"},
        {"no neutral time of day",
         []
         { Replace("content/level/common.xml", "<t_0 r=\"1\" g=\"1\" b=\"1\"/>", "<t_0 r=\"1\" g=\"1\" b=\"0.9\"/>"); },
         "content/level/common.xml: root/time_of_day: no neutral entry (r = g = b = 1)"},
        {"environment particle not precached",
         []
         {
             // rain.ps exists nowhere, but the expected line is about precache.ini, not about the
             // file.
             Replace("content/level/level_001.xml", "filename=\"content/particle/sparkle.ps\"",
                     "filename=\"content/particle/rain.ps\"");
         },
         "content/level/level_001.xml: root/enviro_particles/par_0/filename: content/particle/rain.ps is not listed "
         "in content/particle/precache.ini: it is never found"},
        {"environment collection instead of a system",
         []
         {
             // burst.col is precached, so the only fault left is that it is a collection, not a
             // system.
             Replace("content/level/level_001.xml", "filename=\"content/particle/sparkle.ps\"",
                     "filename=\"content/particle/burst.col\"");
         },
         "content/level/level_001.xml: root/enviro_particles/par_0/filename: \"content/particle/burst.col\" is not a "
         "particle system (.ps)"},
        {"environment picture not listed",
         [] {
             // night.png is neither written nor listed; the expected line names the listing.
             Replace("content/level/level_001.xml", "image_1=\"content/gui/face.png\"",
                     "image_1=\"content/gui/night.png\"");
         },
         "content/level/level_001.xml: root/enviro_lightmap/lm_0/image_1: picture content/gui/night.png is not "
         "listed in content/resources.xml group game or on_demand"},
        {"next level missing",
         [] {
             // Only the last level has an empty m_next_level to replace.
             Replace("content/level/level_002.xml", "m_next_level=\"\"",
                     "m_next_level=\"content/level/level_009.xml\"");
         },
         "content/level/level_002.xml: root/m_next_level: content/level/level_009.xml is missing"},
        {"hero path missing", [] { std::filesystem::remove("content/spline/hero_path.xml"); },
         "content/game.xml: root/hero_spline: content/spline/hero_path.xml is missing"},
        {"hard-coded picture not listed",
         [] { Replace("content/resources.xml", "content/texture/tutorial/checkpoint_1.png", "content/gui/face.png"); },
         "the code: picture: picture content/texture/tutorial/checkpoint_1.png is not listed in "
         "content/resources.xml "
         "group game or on_demand"},
        {"screen size", [] { Replace("content/game_app.xml", "mWidth=\"1024\"", "mWidth=\"800\""); },
         "content/game_app.xml: root/mWidth, root/mHeight: 800 x 768; the code lays the screen out at 1024 x 768"},
        {"template with players", [] { Replace("save/user.xml", "user_qty=\"0\"", "user_qty=\"2\""); },
         "save/user.xml: root/user_qty: must be 0: the first start creates the first player"},
        {"required file missing", [] { std::filesystem::remove("content/gui.xml"); }, "content/gui.xml: file: missing"},
    };
    // WriteGoodContent is passed as the writer, so each case above damages a fresh good folder.
    ExpectEachFaultReported(cases, WriteGoodContent);
}

// The good content with water under level_002's board and butterflies over it: their pictures listed on
// demand and the shared butterfly keys in common.xml.
void WriteContentWithWaterAndButterflies()
{
    // Builds on the good content and adds water and butterflies to level_002 only.
    WriteGoodContent();
    // The order sets the on_demand names: wings_mask.png becomes on_demand/r4, which the
    // butterfly-mask case expects.
    const std::vector<std::string> pictures = {"content/texture/water.png", "content/texture/fish.png",
                                               "content/texture/fish_mask.png", "content/texture/wings.png",
                                               "content/texture/wings_mask.png"};
    std::string entries;
    for (std::size_t i = 0; i < pictures.size(); ++i)
    {
        Picture(pictures[i], 16, 16);
        entries += "<r" + std::to_string(i) + " name=\"" + pictures[i] + "\" type=\"1\"/>";
    }
    // Replaces the empty on_demand element WriteGoodContent writes with these five entries.
    Replace("content/resources.xml", "<on_demand resource_qty=\"0\"/>",
            "<on_demand resource_qty=\"" + std::to_string(pictures.size()) + "\">" + entries + "</on_demand>");
    // The shared butterfly keys go just before common.xml's closing root tag.
    Replace("content/level/common.xml", "</root>",
            "<butterfly img_qty=\"1\" img_0=\"content/texture/wings.png\" gen_delay=\"200\"/></root>");
    // Rewrites level_002 through LevelXml, whose extra text lands after the board element, so the
    // water sits in a second chain_match element; fish_sound_id 12 is a declared code sound.
    Write("content/level/level_002.xml",
          LevelXml(2, "<chain_match><water water_on=\"1\" water_img=\"content/texture/water.png\" "
                      "water_fish_img=\"content/texture/fish.png\" "
                      "water_fish_gen_mask_img=\"content/texture/fish_mask.png\" fish_sound_id=\"12\" cells_x0=\"0\" "
                      "cells_y0=\"0\" cells_x1=\"1024\" cells_y1=\"768\" cells_w=\"32\" cells_h=\"24\"/></chain_match>"
                      "<butterfly butterfly_on=\"1\" butterfly_qty=\"5\" "
                      "mask_img=\"content/texture/wings_mask.png\"/>"));
}

TEST(ContentValidator, WaterAndButterfliesNeedCellsAndTheirPictures)
{
    WriteContentWithWaterAndButterflies();
    // The water content must pass by itself before any case is judged.
    const std::vector<std::string> good = ContentCheck::ValidateContent(TestSupport::TestDir());
    EXPECT_TRUE(good.empty()) << Lines(good);

    // Captured by reference in the lambdas; they run inside ExpectEachFaultReported, while level
    // is still alive.
    const std::string level = "content/level/level_002.xml";
    const std::vector<BrokenCopy> cases = {
        {"water without cells across", [&] { Replace(level, "cells_w=\"32\"", "cells_w=\"0\""); },
         level + ": root/chain_match/water/cells_w: not above 0: the game refuses this water"},
        {"water without cells down", [&] { Replace(level, "cells_h=\"24\"", "cells_h=\"-1\""); },
         level + ": root/chain_match/water/cells_h: not above 0: the game refuses this water"},
        {"empty water rectangle", [&] { Replace(level, "cells_x1=\"1024\"", "cells_x1=\"0\""); },
         level + ": root/chain_match/water/cells_x0 .. cells_y1: an empty rectangle"},
        {"water without a texture", [&] { Replace(level, "water_img=\"content/texture/water.png\" ", ""); },
         level + ": root/chain_match/water/water_img: missing: the water draws no mesh"},
        {"fish mask not listed",
         [&] { Replace(level, "content/texture/fish_mask.png", "content/texture/other_mask.png"); },
         level + ": root/chain_match/water/water_fish_gen_mask_img: picture content/texture/other_mask.png is not "
                 "listed in content/resources.xml group game or on_demand"},
        {"fish without a mask",
         [&] { Replace(level, "water_fish_gen_mask_img=\"content/texture/fish_mask.png\" ", ""); },
         level + ": root/chain_match/water/water_fish_gen_mask_img: missing: no fish ever starts"},
        {"fish sound undeclared", [&] { Replace(level, "fish_sound_id=\"12\"", "fish_sound_id=\"999\""); },
         level + ": root/chain_match/water/fish_sound_id: sound id 999 is not declared"},
        {"butterflies without a mask", [&] { Replace(level, "mask_img=\"content/texture/wings_mask.png\"", ""); },
         level + ": root/butterfly/mask_img: missing: no butterfly ever spawns"},
        {"butterfly mask missing", [] { std::filesystem::remove("content/texture/wings_mask.png"); },
         "content/resources.xml: on_demand/r4: picture content/texture/wings_mask.png is missing or does not decode"},
        {"no butterflies allowed", [&] { Replace(level, "butterfly_qty=\"5\"", "butterfly_qty=\"0\""); },
         level + ": root/butterfly/butterfly_qty: not above 0: no butterfly ever spawns"},
        {"comics group 0 after the win",
         [&] {
             // Setting the comics group to 0 is reported with the cause; removing the attribute
             // gives the same prefix without it.
             Replace(level, "m_activate_comics_group_after_victory=\"-1\"",
                     "m_activate_comics_group_after_victory=\"0\"");
         },
         level + ": root/m_activate_comics_group_after_victory: missing or 0: Continue after the win would show gui "
                 "group 0 instead of the next level"},
        {"no word on the comics group", [&] { Replace(level, "m_activate_comics_group_after_victory=\"-1\"", ""); },
         level + ": root/m_activate_comics_group_after_victory: missing or 0"},
        // A mini-game's victory screen has the same Continue.
        {"a log jam level with no word on the comics group",
         [&]
         {
             // Class 5 is a mini-game class here; the same missing comics group must still be
             // reported.
             Replace(level, "m_class_type=\"3\"", "m_class_type=\"5\"");
             Replace(level, "m_activate_comics_group_after_victory=\"-1\"", "");
         },
         level + ": root/m_activate_comics_group_after_victory: missing or 0"},
        {"butterfly picture not listed",
         [] { Replace("content/level/common.xml", "img_0=\"content/texture/wings.png\"", "img_0=\"wings.png\""); },
         "content/level/common.xml: root/butterfly/img_0: picture wings.png is not listed in content/resources.xml "
         "group game or on_demand"},
        {"butterfly count beyond the pictures",
         [] { Replace("content/level/common.xml", "img_qty=\"1\"", "img_qty=\"2\""); },
         "content/level/common.xml: root/butterfly/img_1: missing while img_qty counts it"},
    };
    // Each case starts from the water content again, not from the plain good content.
    ExpectEachFaultReported(cases, WriteContentWithWaterAndButterflies);
}

// The good content with the level windows' tables: two tutorial panels, one tooltip, a speaker, a chain of
// two shared dialogs, and a level dialog that leads into it with a rule that starts it.
void AddWindowTables()
{
    // Adds to common.xml a tutorial table on group 25 with two events, a tooltip on group 57, one
    // speaker and dialog 100 leading to 101, which ends the chain with -1.
    Replace("content/level/common.xml", "</time_of_day>",
            "</time_of_day><tutorial m_tutor_group=\"25\" event_qty=\"2\"><t0 image_name=\"" + kFace +
                "\" text=\"ID_BTN\"/><t1 arrow_image_name_2=\"" + kFace +
                "\"/></tutorial><tooltip m_tooltip_group=\"57\" m_tooltip_delay=\"50\" qty=\"1\"><t0 "
                "text=\"ID_BTN\"/></tooltip><dialog><npc qty=\"1\"><npc_0 image_name=\"" +
                kFace +
                "\"/></npc><dialogs qty=\"2\"><dial_0 id=\"100\" tut_num=\"0\" text=\"ID_BTN\" next_dialog_id=\"101\"/>"
                "<dial_1 id=\"101\" tut_num=\"1\" next_dialog_id=\"-1\"/></dialogs></dialog>");
    // Level_001's own dialog 200 leads into the shared 100, and one activation rule opens 200.
    Replace("content/level/level_001.xml", "</enviro_lightmap>",
            "</enviro_lightmap><chain_match><dialogs qty=\"1\"><dial_0 id=\"200\" tut_num=\"0\" "
            "next_dialog_id=\"100\"/><activates qty=\"1\"><acti_0 dial_id=\"200\"/></activates></dialogs>"
            "</chain_match>");
}

TEST(ContentValidator, LevelWindowFaultsAreNamed)
{
    WriteGoodContent();
    AddWindowTables();
    // The second ValidateContent call only builds the failure message.
    ASSERT_TRUE(ContentCheck::ValidateContent(TestSupport::TestDir()).empty())
        << Lines(ContentCheck::ValidateContent(TestSupport::TestDir()));
    const std::string common = "content/level/common.xml";
    const std::string level = "content/level/level_001.xml";
    const std::vector<BrokenCopy> cases = {
        {"dialog id 0", [&] { Replace(common, "<dial_1 id=\"101\"", "<dial_1 id=\"0\""); },
         common + ": root/dialog/dialogs/dial_1/id: 0: every dialog without a next id would be followed by this one"},
        {"level dialog with a shared id", [&] { Replace(level, "<dial_0 id=\"200\"", "<dial_0 id=\"100\""); },
         level + ": root/chain_match/dialogs/dial_0/id: 100 is used twice: only the first is ever shown"},
        {"next id naming nothing", [&] { Replace(common, "next_dialog_id=\"-1\"", "next_dialog_id=\"7\""); },
         common + ": root/dialog/dialogs/dial_1/next_dialog_id: 7 names no dialog; end a chain with -1"},
        {"missing next id", [&] { Replace(level, "next_dialog_id=\"100\"", ""); },
         level + ": root/chain_match/dialogs/dial_0/next_dialog_id: 0 names no dialog; end a chain with -1"},
        {"rule naming nothing", [&] { Replace(level, "dial_id=\"200\"", "dial_id=\"300\""); },
         level + ": root/chain_match/dialogs/activates/acti_0/dial_id: 300 names no dialog: the rule fires nothing"},
        {"window outside the tutorial table", [&] { Replace(common, "tut_num=\"1\"", "tut_num=\"2\""); },
         common + ": root/dialog/dialogs/dial_1/tut_num: 2 is outside the tutorial table of " + common +
             " (2 events): the dialog shows no window"},
        {"unknown dialog text", [&] { Replace(common, "text=\"ID_BTN\" next", "text=\"ID_NOPE\" next"); },
         "content/text.xml: ID_NOPE: no text for this key (used by " + common + " root/dialog/dialogs/dial_0/text)"},
        {"unknown tooltip text", [&] { Replace(common, "<t0 text=\"ID_BTN\"", "<t0 text=\"ID_TIP\""); },
         "content/text.xml: ID_TIP: no text for this key (used by " + common + " root/tooltip/t0/text)"},
        {"portrait not listed", [&] { Replace(common, "<npc_0 image_name=\"" + kFace, "<npc_0 image_name=\"x.png"); },
         common + ": root/dialog/npc/npc_0/image_name: picture x.png is not listed in content/resources.xml group "
                  "game or on_demand"},
        {"arrow not listed", [&] { Replace(common, "arrow_image_name_2=\"" + kFace, "arrow_image_name_2=\"a.png"); },
         common + ": root/tutorial/t1/arrow_image_name_2: picture a.png is not listed"},
        {"tutorial group", [&] { Replace(common, "m_tutor_group=\"25\"", "m_tutor_group=\"24\""); },
         common + ": root/tutorial/m_tutor_group: not 25"},
        {"tooltip group", [&] { Replace(common, "m_tooltip_group=\"57\"", "m_tooltip_group=\"5\""); },
         common + ": root/tooltip/m_tooltip_group: not 57"},
    };
    // Both steps run for every case, so the window tables are always present before the damage.
    ExpectEachFaultReported(cases,
                            []
                            {
                                WriteGoodContent();
                                AddWindowTables();
                            });
}

// The window tables, and on level_001 a character whose special animation starts with level dialog 200,
// plays a strip of four cels once and opens shared dialog 101 after it.
void AddSpecialAnimation()
{
    // Builds the window tables first, because the animation names dialogs 200 and 101 from them.
    WriteGoodContent();
    AddWindowTables();
    // A 40 x 10 strip; with cols="4" below that gives four 10 x 10 cels.
    Picture("content/texture/seed.png", 40, 10);
    Replace("content/resources.xml", "<on_demand resource_qty=\"0\"/>",
            "<on_demand resource_qty=\"1\"><r0 name=\"content/texture/seed.png\" type=\"1\" cols=\"4\" "
            "anim_type=\"2\" anim_speed=\"0.1\"/></on_demand>");
    // Fills in the first npc element of level_001, which belongs to its board, and gives it one
    // special animation opened by dialog 200.
    Replace("content/level/level_001.xml", "<npc qty=\"0\"><npc_0>",
            "<npc qty=\"1\"><npc_0 id=\"0\" x=\"1\" y=\"1\"><spec_anim qty=\"1\"><sa_0 "
            "image=\"content/texture/seed.png\" act_type=\"0\" act_param_0=\"200\" act_dialog_after=\"101\"/>"
            "</spec_anim>");
}

TEST(ContentValidator, SpecialAnimationsStartWithAKnownDialogAndPlayOnce)
{
    AddSpecialAnimation();
    // Only lines about spec_anim must be absent; other lines are allowed here.
    for (const std::string& line : ContentCheck::ValidateContent(TestSupport::TestDir()))
        EXPECT_EQ(line.find("spec_anim"), std::string::npos) << line;
    const std::string level = "content/level/level_001.xml";
    const std::string anim = level + ": root/chain_match/npc/npc_0/spec_anim/sa_0/";
    const std::vector<BrokenCopy> cases = {
        {"a dialog that does not exist", [&] { Replace(level, "act_param_0=\"200\"", "act_param_0=\"300\""); },
         anim + "act_param_0: 300 names no dialog: the animation never starts"},
        {"an unknown start", [&] { Replace(level, "act_type=\"0\"", "act_type=\"2\""); },
         anim + "act_type: 2: only 0 (a dialog) and 1 (a cell) start it"},
        {"a follow-up that does not exist",
         [&] { Replace(level, "act_dialog_after=\"101\"", "act_dialog_after=\"7\""); },
         anim + "act_dialog_after: 7 names no dialog; use -1 for none"},
        {"a looping picture",
         [] {
             Replace("content/resources.xml", "anim_type=\"2\" anim_speed=\"0.1\"",
                     "anim_type=\"1\" anim_speed=\"0.1\"");
         },
         anim + "image: on_demand/r0 has anim_type 1; a special animation needs one that plays once (2 or 3), or the "
                "board waits forever"},
    };
    // Every case rebuilds the whole content through AddSpecialAnimation.
    ExpectEachFaultReported(cases, AddSpecialAnimation);
}

} // namespace

TEST(ContentValidator, ChainKeysAndPicturesFailWithTheirLine)
{
    // The common prefix of every expected line below.
    const std::string common = "content/level/common.xml: root/chain_match/";
    const std::vector<BrokenCopy> cases = {
        {"fall speed 0", [] { Replace("content/level/common.xml", "fall_speed=\"4\"", "fall_speed=\"0\""); },
         common + "bricks/fall_speed: not above 0"},
        {"hint time missing", [] { Replace("content/level/common.xml", "autohint_show_time=\"30\"", ""); },
         common + "autohint_show_time: not above 0"},
        {"overscale 1", [] { Replace("content/level/common.xml", "overscale=\"1.15\"", "overscale=\"1\""); },
         common + "refill_fx/overscale: not above 1: the refill's overbright fall divides by 0"},
        {"character speeds missing",
         [] { Replace("content/level/common.xml", "<npc_objects ", "<npc_objects qty=\"1\" "); },
         common + "npc_objects/npc_walk_speed: not above 0"},
        {"link picture not listed",
         [] {
             // content/x.png is neither written nor listed.
             Replace("content/level/common.xml", "link_image=\"content/gui/face.png\"", "link_image=\"content/x.png\"");
         },
         common + "link_image: picture content/x.png is not listed in content/resources.xml group game or on_demand"},
        {"brick picture missing",
         [] { Replace("content/level/common.xml", "<brick_2 image=\"content/gui/face.png\"/>", "<brick_2/>"); },
         common + "bricks/brick_2/image: missing: the brick kind is drawn as nothing"},
        {"brick picture named without its extension",
         []
         {
             // The picture is named without its extension and also listed on demand under that
             // name, so the only fault left is the missing extension.
             Replace("content/level/common.xml", "<brick_2 image=\"content/gui/face.png\"/>",
                     "<brick_2 image=\"content/gui/face\"/>");
             Replace("content/resources.xml", "<on_demand resource_qty=\"0\"/>",
                     "<on_demand resource_qty=\"1\"><r0 name=\"content/gui/face\" type=\"1\"/></on_demand>");
         },
         common + "bricks/brick_2/image: content/gui/face is not a picture file: the whirlwind cannot load it"},
        {"no under picture", [] { Replace("content/level/common.xml", "under_image=\"content/gui/face.png\"", ""); },
         common + "bricks/under_image: missing: no cell can be hit"},
    };
    // Lines are matched exactly with std::find, not by prefix as in ExpectEachFaultReported.
    for (const BrokenCopy& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removed before each rebuild, like ExpectEachFaultReported does.
        std::filesystem::remove_all("content");
        std::filesystem::remove_all("save");
        WriteGoodContent();
        c.damage();
        const std::vector<std::string> problems = ContentCheck::ValidateContent(TestSupport::TestDir());
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.line), problems.end()) << Lines(problems);
    }
    // Without a chain level the keys are not asked for (class 4 has no mode of its own and no rules).
    std::filesystem::remove_all("content");
    std::filesystem::remove_all("save");
    WriteGoodContent();
    // A broken chain key that would be reported if any level were of the chain class.
    Replace("content/level/common.xml", "fall_speed=\"4\"", "fall_speed=\"0\"");
    // Moving all three levels to class 4 must make the check pass despite fall_speed 0.
    for (const char* level :
         {"content/level/level_000.xml", "content/level/level_001.xml", "content/level/level_002.xml"})
        Replace(level, "m_class_type=\"3\"", "m_class_type=\"4\"");
    EXPECT_TRUE(ContentCheck::ValidateContent(TestSupport::TestDir()).empty());
}

// A mini-game mode's first level, the lowest number of its class, must say what to do; later levels of the
// mode and classes without a mode of their own need not.
TEST(ContentValidator, EachMiniGameModesFirstLevelIsHeldToAnOpeningDialog)
{
    // Levels 1 and 2 become class 5 and level 0 class 4, so level_001 is class 5's lowest number.
    WriteGoodContent();
    for (const char* level : {"content/level/level_001.xml", "content/level/level_002.xml"})
        Replace(level, "m_class_type=\"3\"", "m_class_type=\"5\"");
    Replace("content/level/level_000.xml", "m_class_type=\"3\"", "m_class_type=\"4\"");
    const std::vector<std::string> problems = ContentCheck::ValidateContent(TestSupport::TestDir());
    // Counts the lines that start with the no-opening-rule message for one level.
    const auto opening = [&](const std::string& level)
    {
        return std::count_if(
            problems.begin(), problems.end(),
            [&](const std::string& line)
            { return line.rfind(level + ": root/chain_match/dialogs/activates/qty: no rule opens", 0) == 0; });
    };
    // Exactly one for level_001, none for the later level of the same class or for the class-4
    // level.
    EXPECT_EQ(opening("content/level/level_001.xml"), 1) << Lines(problems);
    EXPECT_EQ(opening("content/level/level_002.xml"), 0) << Lines(problems);
    EXPECT_EQ(opening("content/level/level_000.xml"), 0) << Lines(problems);
}

// The good content with a HUD (slot pictures 20 high, square slot buttons, a three-cel score background in
// the on-demand group) and the nineteen jump-out messages.
void WriteHudContent()
{
    // Builds the good content and adds the HUD on top of it.
    WriteGoodContent();
    // Slot pictures are 20 high, the height the square slot buttons must match.
    Picture("content/texture/hud/slot_empty.png", 20, 20);
    Picture("content/texture/hud/score.png", 30, 10);
    Picture("content/texture/hud/mask.png", 4, 4);
    // Narrows widgets 1005 to 1011 from 40 to 20 wide; their height is already 20, so each becomes
    // a 20 x 20 square.
    for (int id = 1005; id <= 1011; ++id)
        Replace("content/gui.xml", "id=\"" + std::to_string(id) + "\" x=\"10\" y=\"10\" w=\"40\"",
                "id=\"" + std::to_string(id) + "\" x=\"10\" y=\"10\" w=\"20\"");
    // The score background has three cel columns, the count one case lowers to 2; the mask is
    // listed as on_demand/r1.
    Replace("content/resources.xml", "<on_demand resource_qty=\"0\"/>",
            "<on_demand resource_qty=\"2\"><r0 name=\"content/texture/hud/score.png\" type=\"1\" cols=\"3\"/>"
            "<r1 name=\"content/texture/hud/mask.png\" type=\"1\"/></on_demand>");
    // The HUD names the three-cel score background, the precached sparkle and one inventory item.
    Replace("content/level/common.xml", "</time_of_day>",
            "</time_of_day><hud hud_score_bg_texture=\"content/texture/hud/score.png\" hud_inventory_ps_on=\"" +
                kSparkle + "\"><inventory_items qty=\"1\" item_0=\"content/texture/hud/mask.png\"/></hud>");
    std::string messages;
    // Nineteen messages, each with one text; only the first carries a mask texture.
    for (int i = 0; i < 19; ++i)
        messages += "<msg_" + std::to_string(i) + " sub_qty=\"1\"><sub_0 text=\"ID_BTN\"" +
                    (i == 0 ? " mask_tex=\"content/texture/hud/mask.png\"" : "") + "/></msg_" + std::to_string(i) + ">";
    // qty 19 covers every message the code shows; the case lowering it to 14 expects message 14 to
    // be named.
    Write("content/jumpout.xml", Xml("<root time_income=\"20\" time_show=\"90\" time_outcome=\"30\" main_font=\"" +
                                     kBigFont + "\" qty=\"19\">" + messages + "</root>"));
    // game.xml now points at the jumpout file, so it is checked.
    Replace("content/game.xml", "jumpout_msg_config=\"\"", "jumpout_msg_config=\"content/jumpout.xml\"");
}

TEST(ContentValidator, HudAndJumpoutRules)
{
    WriteHudContent();
    const std::vector<std::string> good = ContentCheck::ValidateContent(TestSupport::TestDir());
    EXPECT_TRUE(good.empty()) << Lines(good);
    const std::vector<BrokenCopy> cases = {
        {"score background of two cels", [] { Replace("content/resources.xml", "cols=\"3\"", "cols=\"2\""); },
         "content/resources.xml: on_demand/r0: content/texture/hud/score.png needs 3 cel columns: left cap, "
         "middle, right cap"},
        {"HUD picture not listed",
         [] { Replace("content/level/common.xml", "<hud ", "<hud hud_timer=\"content/texture/hud/none.png\" "); },
         "content/level/common.xml: root/hud/hud_timer: picture content/texture/hud/none.png is not listed in "
         "content/resources.xml group game or on_demand"},
        {"slot button not square",
         [] {
             Replace("content/gui.xml", "id=\"1006\" x=\"10\" y=\"10\" w=\"20\"",
                     "id=\"1006\" x=\"10\" y=\"10\" w=\"40\"");
         },
         "content/gui.xml: " + WidgetPath(1006) +
             ": slot button 1006 must be a square of the slot pictures' height 20"},
        {"messages the code shows missing", [] { Replace("content/jumpout.xml", "qty=\"19\"", "qty=\"14\""); },
         "content/jumpout.xml: root/qty: 14: message 14 is shown by the code"},
        {"endless phase", [] { Replace("content/jumpout.xml", "time_outcome=\"30\"", "time_outcome=\"0\""); },
         "content/jumpout.xml: root/time_outcome: must be 1..1000 units"},
        {"message without text",
         [] { Replace("content/jumpout.xml", "<msg_3 sub_qty=\"1\">", "<msg_3 sub_qty=\"0\">"); },
         "content/jumpout.xml: root/msg_3/sub_qty: below 1: the message has no text"},
    };
    // Every case damages only files that WriteHudContent writes again, so rewriting restores the
    // content.
    for (const BrokenCopy& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteHudContent();
        c.damage();
        const std::vector<std::string> problems = ContentCheck::ValidateContent(TestSupport::TestDir());
        // Lines are matched exactly here as well.
        EXPECT_NE(std::find(problems.begin(), problems.end(), c.line), problems.end()) << Lines(problems);
    }
}
