// Writes the seed corpus of every fuzz target into the folder given (tests/fuzz/corpus), made by the
// project's own writers wherever it has one, so the seeds are files the game itself would read:
//   fuzz_make_seeds tests/fuzz/corpus
// The Ogg seed needs oggenc (vorbis-tools); without it that seed is left as it is. The font descriptor
// fontgen-dejavu8.txt is the font tool's own output (fontgen DejaVuSans.ttf 8) and is kept as it is.

#include "engine/buffer.hpp"
#include "engine/config.hpp"
#include "framework/app/demo_session.hpp"
#include "framework/graphics/image_lib.hpp"
#include "platform/events.hpp"
#include "platform/settings.hpp"
#include "tests/fuzz/fuzz_field_support.hpp"
#include "tests/sound/wave_builder.hpp"
#include "tests/support/memory_file_system.hpp"
#include "tests/support/pak_builder.hpp"
#include "tools/chain_levels/level_layout.hpp"
#include "tools/minigame_levels/minigame_layout.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{

// This is set by main before any seed is written. It is absolute because main then changes the
// current folder to a work folder, and a relative corpus path would end up inside that work
// folder.
fs::path gCorpus;

// Reads the bytes in binary mode, unchanged. A file that cannot be opened gives an empty string
// rather than an error.
std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes one seed file at corpus/target/name, creating the target's folder on demand and replacing
// any file that has the same name.
void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(gCorpus / target);
    std::ofstream(gCorpus / target / name, std::ios::binary) << bytes;
}

void PackSeeds(const fs::path& source)
{
    const std::string xml = ReadWhole(source / "content/game_app.xml");
    // The same three packs seed both the pack reader and the extraction tool. One holds the
    // shipped game_app.xml, a text file with mixed line endings and an empty file. One has no
    // entries. One has an entry whose name climbs out of its folder through "..".
    const std::string packs[][2] = {
        {"content", TestSupport::PakBuilder()
                        .Add("content\\game_app.xml", xml, 132000000000000000ULL)
                        .Add("content\\images\\dot.txt", "line one\r\nline two\n")
                        .Add("readme.txt", "")
                        .Bytes()},
        {"empty", TestSupport::PakBuilder().Bytes()},
        {"escape", TestSupport::PakBuilder().Add("content\\..\\..\\escape.txt", "x").Bytes()},
    };
    // Each row is a two-element array, so the binding gives the pack's name and its bytes.
    for (const auto& [name, bytes] : packs)
    {
        Seed("pak_reader", name + ".pak", bytes);
        Seed("paktool_extract", name + ".pak", bytes);
    }
}

void XmlSeeds(const fs::path& source)
{
    for (const char* name : {"game_app.xml", "text.xml"})
        Seed("config_xml", name, ReadWhole(source / "content" / name));

    // The config writer saves into an in-memory file system, so the made file never touches the
    // disk and is read back by its name.
    TestSupport::MemoryFileSystem files;
    {
        // Nodes are added parent first, each path naming its parent, and each attribute is added
        // before it is set. The name value has non-ASCII bytes and the XML-special characters &, <
        // and >, so the writer's escaping shows in the seed.
        EngineQ::ConfigXML config("made.xml", &files);
        config.Clear();
        config.AddNode("", "root");
        config.AddNode("root", "chain_match");
        config.AddNode("root/chain_match", "bricks");
        config.AddAttribute("root/chain_match/bricks", "fall_speed");
        config.SetFloat("root/chain_match/bricks/fall_speed", 1.5f);
        config.AddAttribute("root/chain_match/bricks", "name");
        config.SetString("root/chain_match/bricks/name", "caf\xC3\xA9 & <co>");
        (void)config.Save();
    }
    // The made file is read back only after the config's block has ended.
    Seed("config_xml", "made.xml", files.GetFile("made.xml"));

    // The tokenizer's first byte picks the source: 0 narrow text, 1 wide text, 2..6 a file in a chosen
    // encoding, 7 a file by its byte-order mark.
    const std::string text = ReadWhole(source / "content/text.xml");
    // Source byte 0 feeds the shipped text as narrow text. Byte 3 feeds the same text as a file in
    // one of the chosen encodings.
    Seed("xml_tokenizer", "text", std::string(1, '\0') + text);
    Seed("xml_tokenizer", "file-utf8", std::string(1, '\3') + text);
    std::string wide;
    // Each character is followed by a zero byte, giving two bytes per character with the low byte
    // first. The loop over the literal also takes its terminating null, so the wide text ends in
    // two zero bytes.
    for (const char c : "<a x=\"1\"><!-- note --><b/>\"<quoted>\" text</a><?pi body?>")
        wide += std::string(1, c) + '\0';
    Seed("xml_tokenizer", "wide", std::string(1, '\1') + wide);
    // Source 7 takes the encoding from the leading byte-order mark, here the two bytes of a
    // little-endian UTF-16 mark.
    Seed("xml_tokenizer", "file-utf16-mark", std::string(1, '\7') + "\xFF\xFE" + wide);
    // One extra zero byte in front of the wide text shifts every pair so that the zero byte comes
    // first in each, which is big-endian order for the same characters.
    Seed("xml_tokenizer", "file-utf16be", std::string(1, '\6') + '\0' + wide);

    // One property of each kind the reader takes: a string with a double space, a string array, a
    // boolean, a hexadecimal integer, a negative integer and a negative double.
    Seed("properties", "all-kinds.xml",
         "<Properties>\n"
         "  <String id=\"TITLE\">Pebbly  Wayfare</String>\n"
         "  <StringArray id=\"NAMES\"><String>a</String><String>b c</String></StringArray>\n"
         "  <Boolean id=\"FLAG\">yes</Boolean>\n"
         "  <Integer id=\"COUNT\">0x1F</Integer>\n"
         "  <Integer id=\"NEGATIVE\">-12</Integer>\n"
         "  <Double id=\"SCALE\">-1.5</Double>\n"
         "</Properties>\n");
}

void BufferSeed()
{
    // Each writer is called once, in order, so the data holds one field of every kind the buffer
    // writes.
    Kest::Buffer buffer;
    buffer.WriteByte(0x41);
    buffer.WriteNumBits(5, 3);
    buffer.WriteBoolean(true);
    buffer.WriteShort(-2);
    buffer.WriteLong(123456789);
    buffer.WriteString("text");
    buffer.WriteUTF8String(L"w\u00E9de");
    buffer.WriteLine("a line");
    buffer.WriteBuffer({1, 2, 3});
    // The script: each byte's low bits pick a reader, its high bits the size.
    const std::string script = "\x00\x31\x02\x03\x04\x35\x06\x07\x08\x09\x5A\x00\x01\x02\x03\x04";
    // The string is built from a pointer and a length, so all GetDataLen bytes are copied,
    // including any zero bytes.
    Seed("bit_buffer", "written",
         script + std::string(reinterpret_cast<const char*>(buffer.GetDataPtr()), buffer.GetDataLen()));
}

void SettingsSeed()
{
    // The store writes a real file into a fresh folder under the work folder. The folder is
    // cleared first so that no earlier run's settings end up in the seed.
    fs::remove_all("settings-seed");
    fs::create_directories("settings-seed");
    {
        auto store = Platform::SettingsStore::FromFile("settings-seed/settings.reg");
        store->WriteString("", "Name", "Player \"one\"");
        store->WriteDword("Options", "Volume", 85);
        const unsigned char bytes[] = {0, 1, 0xFE, 0xFF};
        // A binary value under a nested key written with a backslash separator. Its bytes include
        // zero and 0xFF.
        store->WriteValue("Options\\Binary", "Blob", Platform::kSettingBinary, bytes, sizeof bytes);
        store->CreateKey("Empty\\Key");
    }
    // The file is read only after the store's block has ended.
    Seed("settings_file", "settings.reg", ReadWhole("settings-seed/settings.reg"));
    fs::remove_all("settings-seed");
}

void DemoSeed()
{
    using namespace Platform;
    Kest::DemoSession session;
    session.SetFileName("seed.dmo");
    session.SetRecording(true);
    // The update counter goes with every record and is advanced between some of them (++update,
    // update += n), so the records fall on several update numbers and some share one.
    int update = 0;
    session.RecordDisplayMode(true, 60, update);
    // The mouse position packs x into the low 16 bits and y into the high 16 bits. Since << binds
    // tighter than |, 100 | 80 << 16 means x 100, y 80.
    session.RecordWindowMessage(WM_MOUSEMOVE, 0, 100 | 80 << 16, true, update);
    session.RecordWindowMessage(WM_MOUSEMOVE, 0, 110 | 85 << 16, true, ++update);
    session.RecordWindowMessage(WM_LBUTTONDOWN, 0, 110 | 85 << 16, true, update);
    session.RecordWindowMessage(WM_KEYDOWN, 0x41, 0, true, update += 3);
    session.RecordWindowMessage(WM_CHAR, 0xE9, 0, true, update);
    // The wheel delta of -120 goes into the high word of wParam. It is cast to uintptr_t first so
    // that the shift works on an unsigned value.
    session.RecordWindowMessage(WM_MOUSEWHEEL, static_cast<std::uintptr_t>(-120) << 16, 0, true, update += 20);
    int value = 7;
    session.PassInt(value, update);
    std::string text = "passed";
    session.PassString(text, ++update);
    Kest::Buffer file;
    file.WriteString("file contents");
    session.RecordFileRead(true, file, update);
    session.RecordResultFlag(Kest::kDemoFileExists, true, update);
    session.RecordHttpResult(1, 0, "<html>body</html>", ++update);
    session.RecordNumber(42, update);
    session.RecordText("note", update);
    session.AddMarker("middle", update);
    session.RecordMouseInside(false, ++update);
    session.RecordClose(false, update += 40);
    (void)session.WriteFile(1234, "fuzz 1.0", update);
    // The seed is read from seed.dmo, the name given to SetFileName, in the current work folder,
    // and the file is then deleted.
    Seed("demo_file", "recorded.dmo", ReadWhole("seed.dmo"));
    fs::remove("seed.dmo");
}

void HttpSeeds()
{
    // The first byte sets the size of the pieces the response arrives in.
    Seed("http_response", "length", "\x10HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello");
    // 0x03 gives 4-byte pieces for a chunked body. The second chunk size is written with spaces
    // around it, and a zero-size chunk ends the body.
    Seed("http_response", "chunked",
         "\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n 5 \r\npedia\r\n0\r\n\r\n");
    // 0x3F gives 64-byte pieces, more than this whole 54-byte response, so it arrives in one
    // piece. An HTTP/1.0 reply with no length runs until the connection closes.
    Seed("http_response", "until-close", "\x3FHTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it");
    // The zero first byte gives 1-byte pieces. It is added through std::string(1, '\0') because a
    // literal would end at that byte.
    Seed("http_response", "not-found", std::string(1, '\0') + "HTTP/1.1 404 Not Found\r\n\r\n");
}

void ImageSeeds(const fs::path& source)
{
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Create(7, 5);
    // Alpha is 0x80 and the colour steps by 0x070503 per pixel, so neighbouring pixels differ. For
    // example, i = 2 gives 0x800E0A06. The largest, i = 34, gives 0xEEAA66, so the product never
    // reaches the alpha byte.
    for (int i = 0; i < 7 * 5; ++i)
        image->GetBits()[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x070503);
    // Each writer saves the same picture in its own format, and its seed goes to the target folder
    // named image_ plus that format.
    const std::pair<const char*, bool (*)(const std::string&, const ImageLib::Image&)> writers[] = {
        {"png", &ImageLib::WritePNG}, {"jpeg", &ImageLib::WriteJPEG}, {"tga", &ImageLib::WriteTGA}};
    for (const auto& [format, write] : writers)
    {
        const std::string name = std::string("seed.") + format;
        // A failed write is only reported, and the loop goes on to the next format.
        if (!write(name, *image))
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
        Seed(std::string("image_") + format, name, ReadWhole(name));
        fs::remove(name);
    }
    // The GIF and JPEG 2000 seeds come from the sample files, sorted into the two targets by
    // extension. Files with any other extension are skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "tests/data/images"))
    {
        const std::string extension = entry.path().extension().string();
        if (extension == ".gif")
            Seed("image_gif", entry.path().filename().string(), ReadWhole(entry.path()));
        else if (extension == ".j2k" || extension == ".jp2")
            Seed("image_j2k", entry.path().filename().string(), ReadWhole(entry.path()));
    }
}

void FontSeeds()
{
    // Uses every descriptor command, with characters in single and in double quotes, a quote
    // written as '''', negative offsets and kerning, a layer made from another layer, a draw mode
    // and a character map.
    Seed("font_descriptor", "layers.txt",
         "# A small descriptor with every kind of value.\n"
         "SetDefaultPointSize 12;\n"
         "Define Chars ('a' 'b' \"c\" '''');\n"
         "CreateLayer Main;\n"
         "LayerSetImage Main 'glyphs.png';\n"
         "LayerSetAscent Main 10; LayerSetHeight Main 13; LayerSetPointSize Main 12;\n"
         "LayerSetImageMap Main Chars ((0 0 4 16) (4 0 4 16) (8 0 4 16) (12 0 4 16));\n"
         "LayerSetCharWidths Main Chars (4 5 6 7);\n"
         "LayerSetCharOffsets Main Chars ((0 0) (-1 0) (0 1) (1 1));\n"
         "LayerSetKerningPairs Main ('ab') (-1);\n"
         "CreateLayerFrom Shadow Main;\n"
         "LayerSetOffset Shadow (2 2);\n"
         "LayerSetColorMult Shadow (0 0 0 0.5);\n"
         "LayerSetDrawMode Shadow 1;\n"
         "LayerRequireTags Shadow ('shadow');\n"
         "SetCharMap ('A' 'B') ('a' 'b');\n");
}

void SoundSeeds()
{
    using namespace WaveBuilder;
    Seed("sound_wav", "tone16.wav", ToneWave(64, 22050, 440.0, 0.5));
    // A hand-built file whose LIST chunk, placed before the data, has a three-byte body, an odd
    // size.
    Seed("sound_wav", "stereo8.wav", Riff(Fmt(2, 11025, 8) + Chunk("LIST", "abc") + Chunk("data", "\x01\x02\x03\x04")));
    std::ofstream("tone.wav", std::ios::binary) << ToneWave(800, 8000, 440.0, 0.5);
    // system returns 0 only when oggenc ran and succeeded. Its messages are silenced by -Q and by
    // sending stderr to /dev/null.
    if (std::system("oggenc -Q -o tone.ogg tone.wav 2>/dev/null") == 0)
        Seed("sound_ogg", "tone.ogg", ReadWhole("tone.ogg"));
    else
        std::fprintf(stderr, "oggenc failed; the Ogg seed is left as it is\n");
    // Both temporary files are removed whether or not encoding worked. fs::remove on a missing
    // file just returns false.
    fs::remove("tone.wav");
    fs::remove("tone.ogg");
}

// A picture as a part of a multi-file input: header line, 16-bit width and height, then the pixels.
std::string PicturePart(const std::string& name, int width, int height, const std::vector<std::uint32_t>& pixels,
                        int cols = 0)
{
    // The header line is the part mark, then the name, then " 1 " and the column count when cols
    // is given. Width and height follow as little-endian 16-bit numbers, so a width of 300 is
    // written as 0x2C then 0x01.
    std::string part = std::string(Fuzz::kPartMark) + name + (cols > 0 ? " 1 " + std::to_string(cols) : "") + "\n";
    for (const int side : {width, height})
    {
        part += static_cast<char>(side & 0xFF);
        part += static_cast<char>(side >> 8 & 0xFF);
    }
    // Each pixel takes four bytes, lowest first, so 0xFF808080 is written as 80 80 80 FF.
    for (const std::uint32_t word : pixels)
        for (int b = 0; b < 4; ++b)
            part += static_cast<char>(word >> (8 * b) & 0xFF);
    return part;
}

// A plain picture: one colour, a transparent corner so that the hit mask has both values.
std::string PlainPicture(const std::string& name, int width, int height, std::uint32_t color, int cols = 0)
{
    // The size is multiplied as size_t. Pixel 0, the top-left corner, is the transparent one, and
    // cols is passed on unchanged.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, color);
    pixels[0] = 0;
    return PicturePart(name, width, height, pixels, cols);
}

// The board's own pictures that content/level/common.xml names, small: they only need to exist and to have
// the cels the game's resource list gives them.
std::string BoardPictures()
{
    // The cel counts divide the widths evenly: 12 pixels over 3 columns gives 4-pixel cels, and
    // over 6 columns gives 2-pixel cels.
    std::string parts = PlainPicture("content/texture/chain/under.png", 30, 13, 0xFF808080u) +
                        PlainPicture("content/texture/chain/chained.png", 12, 4, 0xFF604020u, 3) +
                        PlainPicture("content/texture/chain/stone.png", 4, 4, 0xFF909090u) +
                        PlainPicture("content/texture/chain/link.png", 12, 2, 0xFFFFFFFFu, 6);
    const char* const bricks[] = {"cell_object", "cell_character", "brick_red",
                                  "brick_green", "brick_blue",     "brick_yellow"};
    // The colour is stepped before each use, so no two bricks share a colour. The first is
    // 0xFF2040C0 + 0x00301810 = 0xFF5058D0.
    std::uint32_t color = 0xFF2040C0u;
    for (const char* brick : bricks)
        parts += PlainPicture(std::string("content/texture/chain/") + brick + ".png", 8, 7, color += 0x00301810u);
    return parts;
}

// A layout's level file and its five maps, as the level writer makes them, with the shipped common file.
std::string LevelSeed(const chain_levels::level_layout& layout, const std::string& common)
{
    // The level XML comes first with no mark in front, so it is the input's first part. After it
    // come the common file, one picture per map (named by level number, at the layout's width and
    // height) and the board pictures.
    std::string seed = chain_levels::level_xml(layout) + std::string(Fuzz::kPartMark) + common;
    for (const char* map : chain_levels::map_keys())
        seed += PicturePart(chain_levels::map_file_name(layout.number, map), layout.width, layout.height,
                            chain_levels::map_pixels(layout, map));
    return seed + BoardPictures();
}

void ChainLevelSeeds(const fs::path& source)
{
    const std::string common = ReadWhole(source / "content/level/common.xml");
    std::vector<std::pair<std::string, std::string>> layouts;
    // Each seed is named after the stem of its layout file, so the order in which the folder lists
    // its files does not change what gets written.
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "tools/chain_levels/levels"))
        if (entry.path().extension() == ".txt")
            layouts.emplace_back(entry.path().stem().string(), ReadWhole(entry.path()));
    // Every mark of the layout format on one small board, with two characters and a path.
    layouts.emplace_back("every_mark", "level 900\n"
                                       "key root/m_class_type 3\n"
                                       "key root/chain_match/fall_dir 1\n"
                                       "key root/chain_match/brick_weight/red 10\n"
                                       "key root/chain_match/brick_weight/green 5\n"
                                       "key root/chain_match/brick_weight/blue 1\n"
                                       "cells\n"
                                       " #   .   S   L2  .\n"
                                       "   ~   K3  B0  .   .\n"
                                       " .   C0  .   L1K4  O0\n"
                                       "   .   .   .   .   .\n"
                                       " S   .   K2  .   #\n"
                                       "   .   .   .   .   .\n"
                                       "end\n"
                                       "npc 0 action_mode=1\n"
                                       "path 0 1,2 1,3 2,4\n"
                                       "stage 0 0\n");
    for (const auto& [name, text] : layouts)
    {
        // A layout that fails to parse is reported with its first error and skipped, and the
        // remaining layouts are still written.
        const chain_levels::parse_result parsed = chain_levels::parse_layout(text, name);
        if (!parsed.errors.empty())
        {
            std::fprintf(stderr, "layout %s: %s\n", name.c_str(), parsed.errors.front().c_str());
            continue;
        }
        Seed("chain_level", name, LevelSeed(parsed.layout, common));
    }
    // One static level file (they differ only in their neighbours), which names no board and no maps.
    std::vector<fs::path> static_levels;
    // rfind at position 0 tests for the prefix "level_". Sorting makes every run pick the same
    // file, the first by name. When the folder holds none, no seed is written.
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "content/level"))
        if (entry.path().filename().string().rfind("level_", 0) == 0)
            static_levels.push_back(entry.path());
    std::sort(static_levels.begin(), static_levels.end());
    if (!static_levels.empty())
        Seed("chain_level", "static_level.xml",
             ReadWhole(static_levels.front()) + std::string(Fuzz::kPartMark) + common + BoardPictures());
}

// Every shipped mini-game level as its writer makes it, with the shipped common file, the level's cell maps,
// the layout file a log jam level names (read from its source in tools/jam_art) and small stand-ins for the
// pictures the common file names that the modes read pixels of (the cell picture) or draw.
void MinigameLevelSeeds(const fs::path& source)
{
    const std::string common = ReadWhole(source / "content/level/common.xml");
    minigame_levels::common_facts facts;
    // Layouts are parsed against the common file's facts, so if those facts cannot be read, no
    // mini-game seed is written.
    if (!minigame_levels::read_common((source / "content/level/common.xml").string(), facts))
        return;
    // The cell picture: a flat-topped hexagon of the common file's pitch (64 x 56).
    std::vector<std::uint32_t> hexagon(static_cast<std::size_t>(64) * 56, 0u);
    // A pixel is inside when its centre's horizontal distance from x = 32 is under 32 - 16 * |dy|
    // / 28. The half-width is 32 at the middle row and near 16 at the edges. For example, at y =
    // 0, dy = 27.5 and the limit is about 16.3, so columns 16 to 47 are filled.
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 64; ++x)
            if (std::abs(x + 0.5 - 32.0) < 32.0 - 16.0 * std::abs(y + 0.5 - 28.0) / 28.0)
                hexagon[static_cast<std::size_t>(x + 64 * y)] = 0xFFC0C0C0u;
    // The same picture parts are appended to every mini-game seed, after that level's own parts.
    const std::string pictures = PicturePart("content/texture/chain/under.png", 64, 56, hexagon) +
                                 PlainPicture("content/texture/jam/log_2.png", 12, 28, 0xFF8B4513u) +
                                 PlainPicture("content/texture/jam/log_3.png", 12, 42, 0xFF7B3503u) +
                                 PlainPicture("content/texture/minigame/exit.png", 16, 16, 0xFFE0D060u);
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "tools/minigame_levels/levels"))
    {
        if (entry.path().extension() != ".txt")
            continue;
        const std::string name = entry.path().stem().string();
        const minigame_levels::parse_result parsed =
            minigame_levels::parse_layout(ReadWhole(entry.path()), name, facts);
        if (!parsed.errors.empty())
        {
            std::fprintf(stderr, "layout %s: %s\n", name.c_str(), parsed.errors.front().c_str());
            continue;
        }
        const minigame_levels::minigame_layout& layout = parsed.layout;
        std::string seed = minigame_levels::level_xml(layout, facts) + std::string(Fuzz::kPartMark) + common;
        // One picture part for each map that the layout's mode lists, at the layout's width and
        // height.
        for (const char* map : layout.mode->maps)
            seed += PicturePart(level_text::map_file_name(layout.number, map), layout.width, layout.height,
                                minigame_levels::map_pixels(layout, map));
        // A log layout part is added only when the level sets root/jam/log_config_filename and
        // tools/jam_art holds <name>_logs.xml. The part is named by the key's value, so the level
        // finds it under the name it asks for.
        for (const auto& [key, value] : layout.keys)
            if (key == "root/jam/log_config_filename" && fs::exists(source / "tools/jam_art" / (name + "_logs.xml")))
                seed += std::string(Fuzz::kPartMark) + value + "\n" +
                        ReadWhole(source / "tools/jam_art" / (name + "_logs.xml"));
        Seed("minigame_level", name, seed + pictures);
    }
}

// The bonus target's files: the bonus file first, then a small level and a common file that names the bonus
// file and holds only what the board and the HUD's bonus column need.
void ChainBonusSeeds(const fs::path& source)
{
    const chain_levels::parse_result level =
        chain_levels::parse_layout("level 901\n"
                                   "key root/m_class_type 3\n"
                                   "key root/chain_match/fall_dir 3\n"
                                   "key root/chain_match/brick_weight/red 10\n"
                                   "key root/chain_match/brick_weight/green 10\n"
                                   "key root/chain_match/brick_weight/blue 10\n"
                                   "key root/chain_match/bonus_dont_gen_override/b4 1\n"
                                   "cells\n"
                                   " .   .   .   .   .   .\n"
                                   "   .   B0  .   .   B1  .\n"
                                   " .   .   S   .   .   .\n"
                                   "   .   .   B2  .   .   .\n"
                                   " .   C0  .   .   L1  .\n"
                                   "   .   .   .   B3  .   .\n"
                                   " .   .   .   .   .   .\n"
                                   "   O0  .   .   .   .   .\n"
                                   "end\n"
                                   "npc 0\n",
                                   "bonus level");
    // Nothing is written for the bonus target if the built-in level does not parse.
    if (!level.errors.empty())
    {
        std::fprintf(stderr, "bonus level: %s\n", level.errors.front().c_str());
        return;
    }
    // Holds only the chain_match and hud keys. bonus_config names fuzz_bonuses.xml, and the brick
    // images are the ones BoardPictures writes.
    const std::string common =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<root>\n"
        "  <chain_match kern_w=\"64\" kern_h=\"56\" bonus_config=\"fuzz_bonuses.xml\" gui_establish_npc_id=\"0\"\n"
        "    link_image=\"content/texture/chain/link.png\" long_chain_treshold=\"5\"\n"
        "    core_whirlwind_switch_charge_mltplr=\"1\">\n"
        "    <bricks qty=\"6\" fall_speed=\"4\" fall_shift=\"56\" brick_walk_speed=\"0.2\" brick_match_delay=\"15\"\n"
        "      brick_score=\"10\" under_image=\"content/texture/chain/under.png\"\n"
        "      stone_image=\"content/texture/chain/stone.png\" chained_image=\"content/texture/chain/chained.png\">\n"
        "      <brick_0 image=\"content/texture/chain/cell_object.png\"/>\n"
        "      <brick_1 image=\"content/texture/chain/cell_character.png\"/>\n"
        "      <brick_2 image=\"content/texture/chain/brick_red.png\" weight_pname=\"red\"/>\n"
        "      <brick_3 image=\"content/texture/chain/brick_green.png\" weight_pname=\"green\"/>\n"
        "      <brick_4 image=\"content/texture/chain/brick_blue.png\" weight_pname=\"blue\"/>\n"
        "      <brick_5 image=\"content/texture/chain/brick_yellow.png\" weight_pname=\"yellow\"/>\n"
        "    </bricks>\n"
        "    <refill_fx brick_time=\"30\" wave_interval=\"4\" stage_interval=\"10\" overscale=\"1.15\"/>\n"
        "    <spec_objects qty=\"1\"><spec_obj_0 type=\"1\" act_type=\"0\"/></spec_objects>\n"
        "    <npc_objects qty=\"1\" npc_walk_speed=\"0.05\" npc_angle_speed=\"3\"><npc_0/></npc_objects>\n"
        "  </chain_match>\n"
        "  <hud hud_bonus_x=\"948\" hud_bonus_y=\"80\" hud_bonus_kern_y=\"8\"/>\n"
        "</root>\n";
    // The bonus XML goes in front of rest without a mark, so it is the first part. Every later
    // file starts with a part mark.
    std::string rest =
        std::string(Fuzz::kPartMark) + chain_levels::level_xml(level.layout) + std::string(Fuzz::kPartMark) + common;
    for (const char* map : chain_levels::map_keys())
        rest += PicturePart(chain_levels::map_file_name(level.layout.number, map), level.layout.width,
                            level.layout.height, chain_levels::map_pixels(level.layout, map));
    rest += BoardPictures();
    // The pictures that each bonus entry below names as image_0, image_1, image_2 and image_4.
    for (const char* slot : {"slot_0", "slot_1", "brick", "pointer"})
        rest += PlainPicture(std::string("bonus/") + slot + ".png", 6, 6, 0xFFC08020u);

    // Every type code with an effect, hidden and shown ones, one by the level's override (b4), the pictures
    // above and particle names that no effect file answers.
    std::string bonuses = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root qty=\"9\" "
                          "ultimate_fx_ps=\"content/particle/ultimate_fx.col\">\n  <true_order";
    // true_order reverses the entries: b0 gets 8 and b8 gets 0.
    const int codes[] = {7, 8, 10, 11, 12, 13, 14, 15, 9};
    for (int i = 0; i < 9; ++i)
        bonuses += " b" + std::to_string(i) + "=\"" + std::to_string(8 - i) + "\"";
    bonuses += "/>\n";
    // The attributes vary with n. param_0 cycles from 1 to 3. Only b8 has dont_gen set and only b1
    // auto-activates. realize_by_mouse alternates and bonus_angle_mode cycles from 0 to 5.
    // charge_by_brick_type is -1 for n = 0, 3 and 6, and n % 4 + 2 otherwise, so b1 gets 3 and b2
    // gets 4.
    for (int n = 0; n < 9; ++n)
        bonuses += "  <b" + std::to_string(n) + " type=\"" + std::to_string(codes[n]) + "\" param_0=\"" +
                   std::to_string(n % 3 + 1) + "\" param_1=\"2\" param_2=\"" + std::to_string(n) +
                   "\" image_0=\"bonus/slot_0.png\" image_1=\"bonus/slot_1.png\" image_2=\"bonus/brick.png\" "
                   "image_4=\"bonus/pointer.png\" ps=\"content/particle/burst.col\" ps_cursor=\"cursor.col\" "
                   "dont_gen=\"" +
                   std::to_string(n == 8 ? 1 : 0) + "\" realize_by_mouse=\"" + std::to_string(n % 2) +
                   "\" gen_region_size=\"2\" bonus_angle_mode=\"" + std::to_string(n % 6) +
                   "\" full_charge_scores=\"100\" charge_by_brick_type=\"" +
                   std::to_string(n % 3 == 0 ? -1 : n % 4 + 2) + "\" auto_activate=\"" +
                   std::to_string(n == 1 ? 1 : 0) +
                   "\" activation_sound=\"121\" select_target_sound=\"122\" select_target_sound_2=\"123\"/>\n";
    bonuses += "</root>\n";
    Seed("chain_bonus", "every_code", bonuses + rest);
    // When the shipped bonus file exists, it gets the same level, common file and pictures as the
    // made one.
    const fs::path shipped = source / "content/level/bonuses.xml";
    if (fs::exists(shipped))
        Seed("chain_bonus", "shipped", ReadWhole(shipped) + rest);
}

// The shipped sound configuration and the levels' music playlist (the target reads the bytes as both).
void SoundConfigSeeds(const fs::path& source)
{
    Seed("sound_config", "sound.xml", ReadWhole(source / "content/sound.xml"));
    Seed("sound_config", "level_playlist.xml", ReadWhole(source / "content/music/level_playlist.xml"));
}

void JumpoutSeeds(const fs::path& source)
{
    Seed("jumpout_file", "jumpout.xml", ReadWhole(source / "content/jumpout.xml"));
    // Sets every timing, scale and alpha field and names font.txt and mask.png, names the jump-out
    // target writes itself. The first message has two sub-texts with outlines, a mask and offsets,
    // plus a zero time_show. qty matches the two messages.
    Seed("jumpout_file", "two_parts.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<root time_delay=\"5\" time_income=\"3\" time_show=\"4\" time_outcome=\"3\" scale_start=\"0.5\" "
         "scale_start_show=\"1\" scale_start_outcome=\"1\" scale_end=\"2\" alpha_start=\"0\" "
         "alpha_start_show=\"1\" alpha_start_outcome=\"1\" alpha_end=\"0\" main_font=\"font.txt\" "
         "border_width=\"3\" border_height=\"2\" qty=\"2\">"
         "<msg_0 appear_sound_id=\"7\" time_show=\"0\" sub_qty=\"2\">"
         "<sub_0 text=\"Well\" outline_r=\"200\" outline_a=\"255\" outline_size=\"2\" outline_dx=\"1\" "
         "mask_tex=\"mask.png\" final_r=\"255\" final_g=\"255\"/>"
         "<sub_1 text=\"done\" outline_b=\"255\" outline_a=\"128\" outline_size=\"1\" final_g=\"255\" "
         "final_dx=\"1\" final_dy=\"-1\"/></msg_0>"
         "<msg_1 time_show=\"9\" sub_qty=\"1\"><sub_0 text=\"x\"/></msg_1></root>\n");
}

} // namespace

int main(int argc, char** argv)
{
    // A wrong argument count prints the usage and returns 2.
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 2;
    }
    gCorpus = fs::absolute(argv[1]);
    const fs::path source = PW_SOURCE_DIR;
    const fs::path work = fs::temp_directory_path() / "pebbly-fuzz-seeds";
    // Writers that take a bare file name (settings, demo, images and sounds) leave their temporary
    // files in this work folder.
    fs::create_directories(work);
    fs::current_path(work);
    PackSeeds(source);
    XmlSeeds(source);
    BufferSeed();
    SettingsSeed();
    DemoSeed();
    HttpSeeds();
    ImageSeeds(source);
    FontSeeds();
    SoundSeeds();
    ChainLevelSeeds(source);
    ChainBonusSeeds(source);
    MinigameLevelSeeds(source);
    SoundConfigSeeds(source);
    JumpoutSeeds(source);
    // The program leaves the work folder before remove_all deletes it, so the folder is not the
    // current one at that point.
    fs::current_path(source);
    fs::remove_all(work);
    return 0;
}
