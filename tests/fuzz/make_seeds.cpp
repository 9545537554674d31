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
#include "tests/sound/wave_builder.hpp"
#include "tests/support/memory_file_system.hpp"
#include "tests/support/pak_builder.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace
{

fs::path gCorpus;

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Seed(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(gCorpus / target);
    std::ofstream(gCorpus / target / name, std::ios::binary) << bytes;
}

void PackSeeds(const fs::path& source)
{
    const std::string xml = ReadWhole(source / "content/game_app.xml");
    const std::string packs[][2] = {
        {"content", TestSupport::PakBuilder()
                        .Add("content\\game_app.xml", xml, 132000000000000000ULL)
                        .Add("content\\images\\dot.txt", "line one\r\nline two\n")
                        .Add("readme.txt", "")
                        .Bytes()},
        {"empty", TestSupport::PakBuilder().Bytes()},
        {"escape", TestSupport::PakBuilder().Add("content\\..\\..\\escape.txt", "x").Bytes()},
    };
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

    TestSupport::MemoryFileSystem files;
    {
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
    Seed("config_xml", "made.xml", files.GetFile("made.xml"));

    // The tokenizer's first byte picks the source: 0 narrow text, 1 wide text, 2..6 a file in a chosen
    // encoding, 7 a file by its byte-order mark.
    const std::string text = ReadWhole(source / "content/text.xml");
    Seed("xml_tokenizer", "text", std::string(1, '\0') + text);
    Seed("xml_tokenizer", "file-utf8", std::string(1, '\3') + text);
    std::string wide;
    for (const char c : "<a x=\"1\"><!-- note --><b/>\"<quoted>\" text</a><?pi body?>")
        wide += std::string(1, c) + '\0';
    Seed("xml_tokenizer", "wide", std::string(1, '\1') + wide);
    Seed("xml_tokenizer", "file-utf16-mark", std::string(1, '\7') + "\xFF\xFE" + wide);
    Seed("xml_tokenizer", "file-utf16be", std::string(1, '\6') + '\0' + wide);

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
    Seed("bit_buffer", "written",
         script + std::string(reinterpret_cast<const char*>(buffer.GetDataPtr()), buffer.GetDataLen()));
}

void SettingsSeed()
{
    fs::remove_all("settings-seed");
    fs::create_directories("settings-seed");
    {
        auto store = Platform::SettingsStore::FromFile("settings-seed/settings.reg");
        store->WriteString("", "Name", "Player \"one\"");
        store->WriteDword("Options", "Volume", 85);
        const unsigned char bytes[] = {0, 1, 0xFE, 0xFF};
        store->WriteValue("Options\\Binary", "Blob", Platform::kSettingBinary, bytes, sizeof bytes);
        store->CreateKey("Empty\\Key");
    }
    Seed("settings_file", "settings.reg", ReadWhole("settings-seed/settings.reg"));
    fs::remove_all("settings-seed");
}

void DemoSeed()
{
    using namespace Platform;
    Kest::DemoSession session;
    session.SetFileName("seed.dmo");
    session.SetRecording(true);
    int update = 0;
    session.RecordDisplayMode(true, 60, update);
    session.RecordWindowMessage(WM_MOUSEMOVE, 0, 100 | 80 << 16, true, update);
    session.RecordWindowMessage(WM_MOUSEMOVE, 0, 110 | 85 << 16, true, ++update);
    session.RecordWindowMessage(WM_LBUTTONDOWN, 0, 110 | 85 << 16, true, update);
    session.RecordWindowMessage(WM_KEYDOWN, 0x41, 0, true, update += 3);
    session.RecordWindowMessage(WM_CHAR, 0xE9, 0, true, update);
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
    Seed("demo_file", "recorded.dmo", ReadWhole("seed.dmo"));
    fs::remove("seed.dmo");
}

void HttpSeeds()
{
    // The first byte sets the size of the pieces the response arrives in.
    Seed("http_response", "length", "\x10HTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: x\r\n\r\nhello");
    Seed("http_response", "chunked",
         "\x03HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n 5 \r\npedia\r\n0\r\n\r\n");
    Seed("http_response", "until-close", "\x3FHTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nall of it");
    Seed("http_response", "not-found", std::string(1, '\0') + "HTTP/1.1 404 Not Found\r\n\r\n");
}

void ImageSeeds(const fs::path& source)
{
    std::unique_ptr<ImageLib::Image> image = ImageLib::Image::Create(7, 5);
    for (int i = 0; i < 7 * 5; ++i)
        image->GetBits()[i] = 0x80000000u | static_cast<std::uint32_t>(i * 0x070503);
    const std::pair<const char*, bool (*)(const std::string&, const ImageLib::Image&)> writers[] = {
        {"png", &ImageLib::WritePNG}, {"jpeg", &ImageLib::WriteJPEG}, {"tga", &ImageLib::WriteTGA}};
    for (const auto& [format, write] : writers)
    {
        const std::string name = std::string("seed.") + format;
        if (!write(name, *image))
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
        Seed(std::string("image_") + format, name, ReadWhole(name));
        fs::remove(name);
    }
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
    Seed("sound_wav", "stereo8.wav", Riff(Fmt(2, 11025, 8) + Chunk("LIST", "abc") + Chunk("data", "\x01\x02\x03\x04")));
    std::ofstream("tone.wav", std::ios::binary) << ToneWave(800, 8000, 440.0, 0.5);
    if (std::system("oggenc -Q -o tone.ogg tone.wav 2>/dev/null") == 0)
        Seed("sound_ogg", "tone.ogg", ReadWhole("tone.ogg"));
    else
        std::fprintf(stderr, "oggenc failed; the Ogg seed is left as it is\n");
    fs::remove("tone.wav");
    fs::remove("tone.ogg");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz_make_seeds CORPUS_DIR\n");
        return 2;
    }
    gCorpus = fs::absolute(argv[1]);
    const fs::path source = PW_SOURCE_DIR;
    const fs::path work = fs::temp_directory_path() / "pebbly-fuzz-seeds";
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
    fs::current_path(source);
    fs::remove_all(work);
    return 0;
}
