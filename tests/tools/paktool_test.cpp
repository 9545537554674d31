#include "engine/config.hpp"
#include "engine/file_system.hpp"
#include "engine/pak_interface.hpp"
#include "engine/pak_wrappers.hpp"
#include "engine/text_registry.hpp"
#include "platform/fs.hpp"
#include "tests/support/pak_builder.hpp"
#include "tests/support/test_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

using TestSupport::FileExists;
using TestSupport::PakBuilder;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

namespace
{

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs paktool in the test folder; the shell records the exit code so no wait-status decoding is needed.
RunResult RunPaktool(const std::string& arguments)
{
    const std::string command =
        std::string("'") + PW_PAKTOOL + "' " + arguments + " >out.txt 2>err.txt; echo $? >rc.txt";
    EXPECT_EQ(std::system(command.c_str()), 0);
    RunResult result;
    result.exitCode = std::atoi(ReadFile("rc.txt").c_str());
    result.out = ReadFile("out.txt");
    result.err = ReadFile("err.txt");
    return result;
}

int LineCount(const std::string& text)
{
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

std::string AllBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Source files by their path from the working folder: the folder "content" is what gets packed.
const std::map<std::string, std::string>& SourceFiles()
{
    static const std::map<std::string, std::string> files = {
        {"content/a.txt", "hello\n"},
        {"content/images/x.png", AllBytes() + AllBytes()},
        {"content/Sub/deep/er/B.TXT", "x\r\ny"},
        {"content/empty.dat", ""},
    };
    return files;
}

void WriteSources()
{
    for (const auto& [path, data] : SourceFiles())
        WriteFile(path, data);
}

std::string StoredName(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

} // namespace

TEST(Paktool, PackListExtractRoundTrip)
{
    WriteSources();
    RunResult result = RunPaktool("pack content out.pak");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Stored under the folder's own name, as the game asks for them.
    result = RunPaktool("list out.pak");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "content\\a.txt 6\n"
                          "content\\empty.dat 0\n"
                          "content\\images\\x.png 512\n"
                          "content\\Sub\\deep\\er\\B.TXT 4\n");

    result = RunPaktool("extract out.pak unpacked/here");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const auto& [path, data] : SourceFiles())
    {
        SCOPED_TRACE(path);
        ASSERT_TRUE(FileExists("unpacked/here/" + path));
        EXPECT_EQ(ReadFile("unpacked/here/" + path), data);
        EXPECT_EQ(Platform::ModTimeSeconds("unpacked/here/" + path), Platform::ModTimeSeconds(path));
    }
}

// However the folder is named on the command line, its own name leads the stored names.
TEST(Paktool, FolderIsStoredUnderItsOwnName)
{
    WriteFile("game/content/a.txt", "a");
    const struct
    {
        const char* what;
        std::string command; // run from the test folder
    } cases[] = {
        {"plain", "cd game && '" PW_PAKTOOL "' pack content ../out.pak"},
        {"trailing slash", "cd game && '" PW_PAKTOOL "' pack content/ ../out.pak"},
        {"dot segments", "'" PW_PAKTOOL "' pack ./game/../game/content/. out.pak"},
        {"absolute", "'" PW_PAKTOOL "' pack '" + TestSupport::TestDir() + "/game/content' out.pak"},
        {"from inside", "cd game/content && '" PW_PAKTOOL "' pack . ../../out.pak"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove("out.pak");
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        EXPECT_EQ(RunPaktool("list out.pak").out, "content\\a.txt 1\n");
    }
}

// The game's own path: a pack made from the content folder, published and opened as the game does, serves
// "content/..." names through the pack-aware file system, with nothing loose to fall back on.
TEST(Paktool, GameReadsAPackMadeFromTheContentFolder)
{
    std::filesystem::copy(PW_SOURCE_DIR "/content", "content", std::filesystem::copy_options::recursive);
    ASSERT_EQ(RunPaktool("pack content main.pak").exitCode, 0);
    std::filesystem::rename("content", "gone");

    PakInterface* previous = GetPakInterface();
    PakInterface reader;
    SetPakInterface(&reader);
    SetCodingFlag(true); // the repository's content is plain
    ASSERT_TRUE(reader.OpenPack("main.pak"));
    EngineQ::FileSystemTamrel fs;
    const auto config = CreateConfigWithFileSystem("content/game_app.xml", &fs);
    EXPECT_TRUE(config->IsLoaded());
    EXPECT_STREQ(config->GetString("root/mProdName"), "Pebbly Wayfare");
    TextRegistry texts;
    texts.LoadWithFileSystem("content/text.xml", &fs);
    EXPECT_STREQ(texts.GetText("ID_TXT_TITLE"), "Pebbly Wayfare");
    SetCodingFlag(false);
    SetPakInterface(previous);
}

TEST(Paktool, PackedFilesReadBackThroughTheEngine)
{
    WriteSources();
    ASSERT_EQ(RunPaktool("pack content main.pak").exitCode, 0);
    std::filesystem::rename("content", "gone"); // nothing loose to fall back on

    PakInterface* previous = GetPakInterface();
    PakInterface reader;
    SetPakInterface(&reader);
    SetCodingFlag(true); // plain content: no coding transform
    ASSERT_TRUE(reader.OpenPack("main.pak"));
    EngineQ::FileSystemTamrel fs;
    for (const auto& [path, data] : SourceFiles())
    {
        SCOPED_TRACE(path);
        PakFileHandle* file = PakFOpen(StoredName(path).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_NE(file->record, nullptr);
        std::string back(data.size() + 1, '\0');
        back.resize(PakFRead(back.data(), 1, static_cast<int>(back.size()), file));
        EXPECT_EQ(back, data);
        PakFClose(file);

        EngineQ::FileSystemHandle* handle = fs.Open(path, false);
        ASSERT_NE(handle, nullptr);
        std::string whole(static_cast<std::size_t>(fs.GetSize(handle)), '\0');
        EXPECT_EQ(fs.Read(handle, whole.data(), static_cast<int>(whole.size())), static_cast<int>(data.size()));
        EXPECT_EQ(whole, data);
        fs.Close(handle);
    }
    SetCodingFlag(false);
    SetPakInterface(previous);
}

TEST(Paktool, RepackingSkipsTheOldOutputInsideTheFolder)
{
    WriteFile("src/a.txt", "a");
    ASSERT_EQ(RunPaktool("pack src src/all.pak").exitCode, 0);
    ASSERT_EQ(RunPaktool("pack src src/all.pak").exitCode, 0);
    EXPECT_EQ(RunPaktool("list src/all.pak").out, "src\\a.txt 1\n");
}

TEST(Paktool, FailuresGiveOneErrorLine)
{
    const std::string good = PakBuilder().Add("content\\a.txt", "0123456789").Bytes();
    const struct
    {
        const char* what;
        std::string pack;
        std::string arguments;
    } cases[] = {
        {"list a truncated pack", good.substr(0, 20), "list case.pak"},
        {"list a pack with a bad version", PakBuilder().Add("a", "b").Bytes(kPakMagic, 1), "list case.pak"},
        {"list a pack whose record runs past the end", good.substr(0, good.size() - 1), "list case.pak"},
        {"extract a truncated pack", good.substr(0, 20), "extract case.pak out"},
        {"list a missing pack", "", "list missing.pak"},
        {"extract a name that climbs out", PakBuilder().Add("..\\evil.txt", "x").Bytes(), "extract case.pak out"},
        {"extract an absolute name", PakBuilder().Add("\\tmp\\evil.txt", "x").Bytes(), "extract case.pak out"},
        {"extract a name with a slash", PakBuilder().Add("a/../../evil.txt", "x").Bytes(), "extract case.pak out"},
        {"pack a missing folder", "", "pack nofolder x.pak"},
        {"pack a folder without a name", "", "pack / x.pak"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteFile("case.pak", c.pack);
        const RunResult result = RunPaktool(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LineCount(result.err), 1) << result.err;
        EXPECT_EQ(result.err.rfind("paktool: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(FileExists("out"));
        EXPECT_FALSE(FileExists("evil.txt"));
        EXPECT_FALSE(FileExists("x.pak"));
    }
}

TEST(Paktool, NamesTheReaderCouldNotTellApartAreRefused)
{
    const struct
    {
        const char* what;
        const char* first;
        const char* second;
    } cases[] = {
        {"names that differ only in case", "src/data/a.txt", "src/DATA/A.TXT"},
        {"a backslash inside a name", "src/data/a.txt", "src/data\\a.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("src");
        WriteFile(c.first, "one");
        WriteFile(c.second, "two");
        const RunResult result = RunPaktool("pack src out.pak");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LineCount(result.err), 1) << result.err;
        EXPECT_FALSE(FileExists("out.pak"));
    }
}

TEST(Paktool, HelpSaysWhatIsStored)
{
    for (const char* arguments : {"--help", "-h"})
    {
        SCOPED_TRACE(arguments);
        const RunResult result = RunPaktool(arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_NE(result.out.find("usage: paktool"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("content\\images\\x.png"), std::string::npos) << result.out;
    }
}

TEST(Paktool, BadUsagePrintsUsage)
{
    for (const char* arguments : {"", "list", "pack onlyone", "extract a b c", "unpack a b"})
    {
        SCOPED_TRACE(arguments);
        const RunResult result = RunPaktool(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: paktool"), std::string::npos) << result.err;
    }
}
