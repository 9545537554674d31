/*
 * Runs the paktool program through the shell and checks what it prints, its exit status and the
 * files it writes when it packs a folder, lists a pack or extracts one. It also reads packs back
 * through the engine's pack interface and pack-aware file system. Every test works with relative
 * paths in the current folder. RunPaktool captures stdout, stderr and the status through out.txt,
 * err.txt and rc.txt. Failures must exit 1 with one stderr line starting "paktool: ", and bad
 * usage must exit 2 with usage text. The engine tests install their own PakInterface and turn the
 * coding flag on, then put the previous interface back and turn the flag off.
 */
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

// Result of one paktool run; exitCode is the tool's own status as echoed by the shell, not a wait
// status.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs paktool in the test folder; the shell records the exit code so no wait-status decoding is needed.
RunResult RunPaktool(const std::string& arguments)
{
    // Only the program path is quoted, so a path with spaces survives; arguments go in unquoted so
    // the shell splits them into several words. The trailing echo runs whatever paktool returns.
    const std::string command =
        std::string("'") + PW_PAKTOOL + "' " + arguments + " >out.txt 2>err.txt; echo $? >rc.txt";
    // The shell's status is that of the final echo, so a nonzero value here means the shell
    // failed, not paktool.
    EXPECT_EQ(std::system(command.c_str()), 0);
    RunResult result;
    // atoi stops at the newline, so "1\n" reads as 1.
    result.exitCode = std::atoi(ReadFile("rc.txt").c_str());
    result.out = ReadFile("out.txt");
    result.err = ReadFile("err.txt");
    return result;
}

// Counts newline characters, so "paktool: x\n" is one line and text without a final newline counts
// one short.
int LineCount(const std::string& text)
{
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';
    return lines;
}

// Every byte value 0..255 once, including NUL and '\r', so any text-mode or terminator handling
// would corrupt it.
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
    // Built once on first use. The sizes are 6, 512 (two copies of AllBytes), 4 (the "\r\n" is
    // kept) and 0, which are the sizes the list output expects.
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

// Turns "content/a.txt" into "content\\a.txt", the backslash form that names take inside a pack.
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
    // One "name size" line per record, ordered without regard to case: "Sub" comes after "images".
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
        // Times are compared in whole seconds, so extract must restore each file's modification
        // time from the pack.
        EXPECT_EQ(Platform::ModTimeSeconds("unpacked/here/" + path), Platform::ModTimeSeconds(path));
    }
}

// However the folder is named on the command line, its own name leads the stored names.
TEST(Paktool, FolderIsStoredUnderItsOwnName)
{
    WriteFile("game/content/a.txt", "a");
    // Commands go straight to system because some must cd first; each must still store the name as
    // "content\\a.txt".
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
        // Deleting the old pack keeps a case whose pack step failed from listing the previous
        // case's pack.
        std::remove("out.pak");
        ASSERT_EQ(std::system(c.command.c_str()), 0);
        EXPECT_EQ(RunPaktool("list out.pak").out, "content\\a.txt 1\n");
    }
}

// The game's own path: a pack made from the content folder, published and opened as the game does, serves
// "content/..." names through the pack-aware file system, with nothing loose to fall back on.
TEST(Paktool, GameReadsAPackMadeFromTheContentFolder)
{
    // Works on a copy so that the rename below leaves the source tree alone.
    std::filesystem::copy(PW_SOURCE_DIR "/content", "content", std::filesystem::copy_options::recursive);
    ASSERT_EQ(RunPaktool("pack content main.pak").exitCode, 0);
    // With the loose folder renamed, every read must be served from main.pak.
    std::filesystem::rename("content", "gone");

    PakInterface* previous = GetPakInterface();
    PakInterface reader;
    SetPakInterface(&reader);
    SetCodingFlag(true); // the repository's content is plain
    ASSERT_TRUE(reader.OpenPack("main.pak"));
    EngineQ::FileSystemTamrel fs;
    // The "content/..." name with forward slashes must resolve through fs to a record stored with
    // backslashes.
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
        // One byte larger than the data, so a read returning too much shows as a longer string;
        // resize keeps only the count PakFRead reports. For empty.dat that is 0 of 1.
        std::string back(data.size() + 1, '\0');
        back.resize(PakFRead(back.data(), 1, static_cast<int>(back.size()), file));
        EXPECT_EQ(back, data);
        PakFClose(file);

        // The same file through the file system, by its forward-slash path; GetSize sizes the
        // buffer and Read must return exactly the data's length.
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
    // The second run finds all.pak from the first run inside src; the list must still hold only
    // a.txt.
    ASSERT_EQ(RunPaktool("pack src src/all.pak").exitCode, 0);
    EXPECT_EQ(RunPaktool("list src/all.pak").out, "src\\a.txt 1\n");
}

TEST(Paktool, FailuresGiveOneErrorLine)
{
    // A valid pack with one 10-byte record; cutting it to 20 bytes or dropping its last byte gives
    // the truncated cases.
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
        // Cases that never read case.pak still get one written, with empty contents.
        WriteFile("case.pak", c.pack);
        const RunResult result = RunPaktool(c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LineCount(result.err), 1) << result.err;
        // rfind with start position 0 matches only at the beginning, so this checks the prefix.
        EXPECT_EQ(result.err.rfind("paktool: ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        // A failure must leave nothing behind: no extract folder, no escaped file and no output
        // pack.
        EXPECT_FALSE(FileExists("out"));
        EXPECT_FALSE(FileExists("evil.txt"));
        EXPECT_FALSE(FileExists("x.pak"));
    }
}

// Links already inside the target folder are never followed, whether they stand for a folder or a file.
TEST(Paktool, ExtractRefusesPathsThroughLinks)
{
    namespace fs = std::filesystem;
    WriteFile("elsewhere/keep.txt", "keep");
    WriteFile("victim.txt", "victim");
    const struct
    {
        const char* what;
        const char* link;
        const char* linkTarget;
        const char* record;
    } cases[] = {
        {"a folder link", "out/link", "elsewhere", "link\\evil.txt"},
        {"a folder link deeper down", "out/a/link", "elsewhere", "a\\link\\b\\evil.txt"},
        {"a file link", "out/file.txt", "victim.txt", "file.txt"},
        {"a dangling link", "out/dangling", "nowhere", "dangling\\evil.txt"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The folder is cleared so one case's link cannot affect the next.
        fs::remove_all("out");
        fs::create_directories(fs::path(c.link).parent_path());
        // The target is made absolute so the link resolves from inside out/; "nowhere" does not
        // exist, which gives the dangling case.
        fs::create_symlink(fs::absolute(c.linkTarget), c.link);
        // first.txt comes before the bad record, so its absence afterwards shows the whole pack is
        // checked before anything is written.
        WriteFile("case.pak", PakBuilder().Add("first.txt", "1").Add(c.record, "evil").Bytes());
        const RunResult result = RunPaktool("extract case.pak out");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(LineCount(result.err), 1) << result.err;
        EXPECT_FALSE(FileExists("out/first.txt")); // refused before anything is written
        EXPECT_FALSE(FileExists("elsewhere/evil.txt"));
        EXPECT_FALSE(FileExists("elsewhere/b/evil.txt"));
        EXPECT_FALSE(FileExists("nowhere"));
        EXPECT_EQ(ReadFile("victim.txt"), "victim");
        EXPECT_EQ(ReadFile("elsewhere/keep.txt"), "keep");
    }
}

// Damaged times are clamped to what the file system holds; a name at the length limit still extracts.
TEST(Paktool, ExtractSurvivesExtremeTimesAndLongNames)
{
    // A name at exactly the key-length limit.
    const std::string longName(kPakMaxKeyLength, 'n');
    const struct
    {
        const char* what;
        std::string name;
        // By the "just after 1970" case, 116444736000000000 maps to second 0 and 10000000 more to
        // second 1. Values beyond the ceiling clamp to 4102444800, and 0 clamps to second 0.
        std::uint64_t fileTime;
        std::int64_t seconds; // expected modification time
    } cases[] = {
        {"time 0", "zero.txt", 0, 0},
        {"time all ones", "ones.txt", ~0ULL, 4102444800LL},
        {"time with the top bit", "top.txt", 1ULL << 63, 4102444800LL},
        {"time just after 1970", "late.txt", 116444736000000000ULL + 10000000ULL, 1},
        {"255-byte name", longName, 116444736000000000ULL, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("out");
        WriteFile("case.pak", PakBuilder().Add(c.name, "data", c.fileTime).Bytes());
        const RunResult result = RunPaktool("extract case.pak out");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile("out/" + c.name), "data");
        EXPECT_EQ(Platform::ModTimeSeconds("out/" + c.name), c.seconds);
        // Only one regular file may remain, so no staging file is left beside the extracted one.
        int entries = 0; // the stage is gone
        for (const auto& entry : std::filesystem::directory_iterator("out"))
            entries += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(entries, 1);
    }
}

// Packing must fail when two sources would get the same stored name, either by differing only in
// case or through a backslash that becomes a separator.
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
        // Help goes to stdout, exits 0, and shows a stored name in its backslash form.
        EXPECT_NE(result.out.find("content\\images\\x.png"), std::string::npos) << result.out;
    }
}

TEST(Paktool, BadUsagePrintsUsage)
{
    // No command, too few arguments, too many arguments and an unknown command must each exit 2
    // with usage on stderr.
    for (const char* arguments : {"", "list", "pack onlyone", "extract a b c", "unpack a b"})
    {
        SCOPED_TRACE(arguments);
        const RunResult result = RunPaktool(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: paktool"), std::string::npos) << result.err;
    }
}
