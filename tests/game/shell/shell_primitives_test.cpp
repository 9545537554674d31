/*
 * Tests for the shell's low-level pieces: counted allocation and its live-byte counter, checked
 * memmove, log levels, growing strings, bounds-checked arrays and lists, the config handle, its
 * bounded counts and file names, and the missing-list log. The fixture resets the global live-byte
 * counter before each test, so every expected count is absolute, and destroys the log after each
 * one. Tests that check log text first take the log's size as an offset and then read only what
 * came after it. This keeps lines written by CreateLog or by earlier steps out of the comparison.
 */
#include "engine/file_system.hpp"
#include "engine/log.hpp"
#include "game/shell/config_handle.hpp"
#include "game/shell/counted_alloc.hpp"
#include "game/shell/kx_array.hpp"
#include "game/shell/kx_list.hpp"
#include "game/shell/kx_string.hpp"
#include "game/shell/missing_list_log.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace shell_test
{
// An element type that is a class rather than a built-in. Its qualified name shows up in g_array's
// error line, and its default value is what the array's spare is reset to.
struct record
{
    int value = 0;
};
} // namespace shell_test

namespace
{

// A text log in the test folder; every test starts with the counter at 0.
class ShellPrimitives : public ::testing::Test
{
protected:
    // The counter is shared global state, so without this reset one test's leaks would shift every
    // count in the next test.
    void SetUp() override { set_counted_live_bytes(0); }
    void TearDown() override { DestroyLog(); }

    // LogText below reads log_0.txt from this same logs folder.
    void OpenLog() { CreateLog(TestSupport::TestDir() + "/logs", 1, false, 0, true); }
    // What the log holds after the first `from` bytes.
    static std::string LogText(std::size_t from = 0)
    {
        // A start offset past the end gives an empty string instead of letting substr throw
        // out_of_range; an offset equal to the size also gives an empty string.
        const std::string all = TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt");
        return all.size() >= from ? all.substr(from) : std::string();
    }
};

// Game records hold doubles and pointers in counted blocks: every block, also after a resize, is aligned
// as the C heap's are, while the count stays size plus the 4-byte header.
TEST_F(ShellPrimitives, CountedBlocksAreAlignedForAnyRecord)
{
    // This is the alignment the C heap guarantees for any object type, so double and pointer
    // stores into the block are valid.
    constexpr auto kAlign = alignof(std::max_align_t);
    for (int size : {1, 3, 8, 17, 4096})
    {
        void* block = counted_malloc(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kAlign, 0U) << size;
        // The count is the requested size plus the 4-byte header; for example, size 17 counts 21.
        EXPECT_EQ(counted_live_bytes(), size + 4);
        block = counted_realloc(block, size * 3 + 5);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % kAlign, 0U) << size;
        // For size 17 the new size is 17*3+5 = 56, so the count is 56+4 = 60, which is size*3+9.
        EXPECT_EQ(counted_live_bytes(), size * 3 + 9);
        auto* values = static_cast<double*>(block);
        values[0] = 0.5; // an aligned store; the sanitizer build checks it
        EXPECT_EQ(values[0], 0.5);
        counted_free(block);
        EXPECT_EQ(counted_live_bytes(), 0);
    }
}

TEST_F(ShellPrimitives, CountedBlocksKeepTheLiveByteCount)
{
    // A zero or negative size gives null and adds nothing to the count.
    EXPECT_EQ(counted_malloc(0), nullptr);
    EXPECT_EQ(counted_malloc(-1), nullptr);
    EXPECT_EQ(counted_live_bytes(), 0);

    auto* block = static_cast<char*>(counted_malloc(10));
    ASSERT_NE(block, nullptr);
    // 10 requested bytes plus the 4-byte header gives 14.
    EXPECT_EQ(counted_live_bytes(), 14);
    std::memcpy(block, "0123456789", 10);
    block = static_cast<char*>(counted_realloc(block, 20));
    // Growing the block keeps its first 10 bytes.
    EXPECT_EQ(std::string(block, 10), "0123456789");
    EXPECT_EQ(counted_live_bytes(), 24);
    counted_free(block);
    EXPECT_EQ(counted_live_bytes(), 0);

    // Reallocating null to size 0 gives null; reallocating null to size 6 acts as a malloc and
    // counts 6+4 = 10; reallocating a block to size 0 frees it and gives null.
    EXPECT_EQ(counted_realloc(nullptr, 0), nullptr);
    EXPECT_EQ(counted_live_bytes(), 0);
    void* other = counted_realloc(nullptr, 6);
    EXPECT_EQ(counted_live_bytes(), 10);
    EXPECT_EQ(counted_realloc(other, 0), nullptr);
    EXPECT_EQ(counted_live_bytes(), 0);
    counted_free(nullptr);
    EXPECT_EQ(counted_live_bytes(), 0);
}

TEST_F(ShellPrimitives, CheckedMemmoveCopiesOnlyWhatIsValid)
{
    char bytes[] = "abcdef";
    // The ranges overlap: "abc" is copied one place right over "bcd", giving "aabcef". This only
    // works because the copy behaves like memmove.
    checked_memmove(bytes + 1, bytes, 3);
    EXPECT_STREQ(bytes, "aabcef");
    // A null destination, a null source, or a zero or negative count each leaves the bytes
    // untouched.
    checked_memmove(nullptr, bytes, 3);
    checked_memmove(bytes, nullptr, 3);
    checked_memmove(bytes, "zz", 0);
    checked_memmove(bytes, "zz", -2);
    EXPECT_STREQ(bytes, "aabcef");
}

TEST_F(ShellPrimitives, WriteLogLevels)
{
    // This is written before any log exists, and the check at the end shows it never reaches the
    // file.
    write_log(2, "no log yet\r\n");
    OpenLog();
    const std::size_t start = LogText().size();
    write_log(0, "plain");
    write_log(1, "careful");
    write_log(2, "broken");
    const std::string text = LogText(start);
    // Level 0 has no tag, level 1 adds "WARNING: " and level 2 adds "ERROR: "; each follows the
    // "]" that closes the line's prefix.
    EXPECT_NE(text.find("] plain"), std::string::npos) << text;
    EXPECT_NE(text.find("] WARNING: careful"), std::string::npos) << text;
    EXPECT_NE(text.find("] ERROR: broken"), std::string::npos) << text;
    EXPECT_EQ(text.find("no log yet"), std::string::npos);
}

TEST_F(ShellPrimitives, StringsGrowExactlyAndCountTheirBytes)
{
    {
        kx::g_string text;
        // An empty string holds only its terminator, which is 1 byte, and its counted block is 1+4
        // = 5.
        EXPECT_EQ(text.get_size(), 1);
        EXPECT_STREQ(text.c_str(), "");
        EXPECT_EQ(counted_live_bytes(), 5);
        text << "ab" << -7;
        EXPECT_STREQ(text.c_str(), "ab-7");
        // "ab-7" plus the terminator is 5 bytes, and the count of 9 = 5+4 shows that growth
        // reserves no spare capacity.
        EXPECT_EQ(text.get_size(), 5);
        EXPECT_EQ(counted_live_bytes(), 9);
        // Null and empty appends leave both the size and the block unchanged.
        text.append(nullptr);
        text.append("");
        EXPECT_EQ(text.get_size(), 5);
        text.append_float(1.5f);
        // A float is appended with nine decimals.
        EXPECT_STREQ(text.c_str(), "ab-71.500000000");
        EXPECT_TRUE(text.equals("ab-71.500000000"));
        EXPECT_FALSE(text.equals("ab-7"));
        // Null never equals anything, and "" does not equal a non-empty string.
        EXPECT_FALSE(text.equals(nullptr));
        EXPECT_FALSE(text.equals(""));
        // clear returns the emptied buffer, which is then equal to "".
        EXPECT_STREQ(text.clear(), "");
        EXPECT_TRUE(text.equals(""));
    }
    // Leaving the scope frees the string's block, so the count returns to 0.
    EXPECT_EQ(counted_live_bytes(), 0);
}

TEST_F(ShellPrimitives, StringBadIndexLogsAndGivesTheSpare)
{
    OpenLog();
    kx::g_string text("xy");
    const std::size_t start = LogText().size();
    // Index 2 is the terminator of "xy", which still counts as valid and logs nothing.
    EXPECT_EQ(text[2], 0);
    EXPECT_EQ(text[0], 'x');
    EXPECT_EQ(LogText(start), "");
    // An index past the terminator gives a reference to the member dummy instead, so writing
    // through it leaves the text unchanged.
    char& spare = text[3];
    EXPECT_EQ(&spare, &text.dummy);
    spare = 'q';
    EXPECT_STREQ(text.c_str(), "xy");
    EXPECT_EQ(&text[-1], &text.dummy);
    const std::string logged = LogText(start);
    // The error line is followed by a line that quotes the string's contents.
    EXPECT_NE(logged.find("ERROR: Request [] ivalid index from string: "), std::string::npos) << logged;
    EXPECT_NE(logged.find("] xy"), std::string::npos) << logged;
}

TEST_F(ShellPrimitives, ArrayBadIndexNamesTheElementType)
{
    OpenLog();
    kx::g_array<bool> flags;
    bool values[100] = {};
    // The array borrows a stack buffer; with count 100 the valid indices are 0 to 99.
    flags.data = values;
    flags.count = 100;
    values[99] = true;
    EXPECT_TRUE(flags[99]);
    const std::size_t start = LogText().size();
    EXPECT_EQ(&flags[100], &flags.dummy);
    EXPECT_EQ(&flags[-1], &flags.dummy);
    const std::string logged = LogText(start);
    // The line names the bad index, the size and the element type.
    EXPECT_NE(logged.find("ERROR: Request [] ivalid index 100 when size 100 in g_array<bool>\r\n"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("Request [] ivalid index -1 when size 100 in g_array<bool>"), std::string::npos);

    // On an empty array even index 0 is bad, and the type name includes the namespace.
    kx::g_array<shell_test::record> records;
    records[0].value = 5;
    EXPECT_NE(LogText(start).find("in g_array<shell_test::record>"), std::string::npos);
    EXPECT_EQ(kx::type_name(typeid(float)), "float");
    // The temporary message string is freed.
    EXPECT_EQ(counted_live_bytes(), 0);
}

TEST_F(ShellPrimitives, ArraySpareIsGivenBackItsDefaultOnEveryBadIndex)
{
    OpenLog();
    kx::g_array<shell_test::record> records;
    // The 5 lands in the spare. The next bad index, -2, hands the spare back reset to record{}, so
    // the stale 5 is never read.
    records[3].value = 5;
    EXPECT_EQ(records[-2].value, shell_test::record{}.value) << "a bad write does not reach the next bad read";
    kx::g_array<int> numbers;
    // The int spare is likewise reset to 0 between bad indices.
    numbers[0] = 9;
    EXPECT_EQ(numbers[1], 0);
}

TEST_F(ShellPrimitives, ListLinksAndUnlinks)
{
    kx::list<int> values;
    values.push_back(1);
    values.push_back(2);
    values.push_back(3);
    ASSERT_EQ(values.count, 3);
    // Each node records the list that owns it.
    EXPECT_EQ(values.head->owner, &values);
    auto* middle = values.head->next;
    // erase returns the node after the one removed; here that is the tail.
    EXPECT_EQ(values.erase(middle), values.tail);
    EXPECT_EQ(values.head->next, values.tail);
    EXPECT_EQ(values.tail->prev, values.head);
    // Erasing the tail returns null and makes the head the tail as well.
    EXPECT_EQ(values.erase(values.tail), nullptr);
    EXPECT_EQ(values.tail, values.head);
    // Erasing null returns null and leaves the list as it was.
    EXPECT_EQ(values.erase(nullptr), nullptr);
    // Erasing the last node resets head, tail and count together.
    EXPECT_EQ(values.erase(values.head), nullptr);
    EXPECT_EQ(values.head, nullptr);
    EXPECT_EQ(values.tail, nullptr);
    EXPECT_EQ(values.count, 0);
    values.push_back(4);
    EXPECT_EQ(values.head, values.tail);
    EXPECT_EQ(values.head->value, 4);
    values.clear();
    EXPECT_EQ(values.count, 0);
    EXPECT_EQ(values.head, nullptr);
}

// A count is its key's number within 0..most; one outside gives the nearer end and one log line naming the
// file, the key, the value and the bound.
TEST_F(ShellPrimitives, ConfigHandleCountsAreBoundedWithOneLineEach)
{
    OpenLog();
    // The config handle reads through this file system, so it is created before open and destroyed
    // after close.
    EngineQ::FileSystemNull* disk = CreateFileSystem(1);
    ASSERT_NE(disk, nullptr);
    // b is above the bound of 64, c is negative, and e is the smallest int.
    TestSupport::WriteFile("counts.xml", "<?xml version=\"1.0\"?>\n<root a=\"7\" b=\"2000000000\" c=\"-1\" "
                                         "d=\"64\" e=\"-2147483648\"/>\n");
    config_handle config;
    config.open("counts.xml");
    ASSERT_TRUE(config.is_valid());
    struct Case
    {
        const char* key;
        int result;
        const char* line; // empty: nothing logged
    };
    // Values above 64 give 64, negative values give 0, and a missing key gives 0 without logging.
    const Case cases[] = {
        {"root/a", 7, ""},
        {"root/d", 64, ""}, // the bound itself is allowed
        {"root/missing", 0, ""},
        {"root/b", 64, "counts.xml: root/b is 2000000000; only the first 64 are read"},
        {"root/c", 0, "counts.xml: root/c is -1; read as 0 (at most 64)"},
        {"root/e", 0, "counts.xml: root/e is -2147483648; read as 0 (at most 64)"},
    };
    for (const Case& c : cases)
    {
        const std::size_t before = LogText().size();
        EXPECT_EQ(config.get_count(c.key, 64), c.result) << c.key;
        const std::string logged = LogText(before);
        // An empty expected line means the read must log nothing.
        if (c.line[0] == '\0')
        {
            EXPECT_EQ(logged, "") << c.key;
        }
        else
        {
            EXPECT_NE(logged.find(c.line), std::string::npos) << c.key << ": " << logged;
            // When the first and last "counts.xml:" are at the same place, the file name appears
            // once, so exactly one line was written.
            EXPECT_EQ(logged.find("counts.xml:"), logged.rfind("counts.xml:")) << c.key << ": one line: " << logged;
        }
    }
    config.close();
    DestroyFileSystem();
}

// A list whose count asks for far more entries than the file holds: the first entry that misses something
// is logged line by line, the rest only counted in one line; a list inside an entry speaks for that entry.
TEST_F(ShellPrimitives, MissingListLogNamesTheFirstEntryAndCountsTheRest)
{
    OpenLog();
    EngineQ::FileSystemNull* disk = CreateFileSystem(1);
    ASSERT_NE(disk, nullptr);
    // The root is empty, so none of the keys that the logs are built on exists in the file.
    TestSupport::WriteFile("lists.xml", "<?xml version=\"1.0\"?>\n<root/>\n");
    config_handle config;
    config.open("lists.xml");
    ASSERT_TRUE(config.is_valid());
    // The lambda keeps only the text after "] ERROR: " on each line, up to the '\r', so the
    // timestamp prefixes drop out of the comparison.
    const auto lines_of = [](const std::string& text)
    {
        std::vector<std::string> lines;
        // end is always set before it is used. Stepping to end+1 skips the '\n', and a last line
        // with no '\n' ends the loop at the text's size.
        for (std::size_t at = 0, end; at < text.size(); at = end + 1)
        {
            end = std::min(text.find('\n', at), text.size());
            const std::string line = text.substr(at, end - at);
            if (const std::size_t message = line.find("] ERROR: "); message != std::string::npos)
                lines.push_back(line.substr(message + 9, line.find('\r', message) - message - 9));
        }
        return lines;
    };

    std::size_t before = LogText().size();
    {
        missing_list_log kinds(config, "root/kinds/qty");
        // Entry 2 is the first entry with a missing part, so both of its lines are logged in full.
        kinds.write(2, "Can't find image of kind 2\r\n");
        kinds.write(2, "Can't find image_act of kind 2\r\n");
        // Entries 3 to 3999 are 3997 entries; each one is counted once although it writes twice.
        for (int entry = 3; entry < 4000; ++entry)
        {
            kinds.write(entry, "Can't find image of kind " + std::to_string(entry) + "\r\n");
            kinds.write(entry, "Can't find image_act of kind " + std::to_string(entry) + "\r\n");
        }
    }
    // The summary line is written when kinds leaves its scope, after all the entry lines.
    EXPECT_EQ(lines_of(LogText(before)),
              (std::vector<std::string>{"Can't find image of kind 2", "Can't find image_act of kind 2",
                                        "Can't find parts of 3997 more entries of lists.xml: root/kinds/qty; only "
                                        "the first entry with a missing part is logged"}));

    before = LogText().size();
    {
        // A log that was never written to writes nothing when it goes.
        missing_list_log nothing(config, "root/empty/qty");
    }
    EXPECT_EQ(LogText(before), "");

    before = LogText().size();
    {
        missing_list_log kinds(config, "root/kinds/qty");
        for (int kind = 0; kind < 3; ++kind)
        {
            // Each idle log is tied to kinds as entry kind, so whatever it logs or counts makes
            // that kind an entry of kinds with a missing part.
            missing_list_log idles(config, "root/kinds/k" + std::to_string(kind) + "/idle_qty", kinds, kind);
            for (int idle = 0; idle < 500; ++idle)
                idles.write(idle,
                            "Can't find idle " + std::to_string(idle) + " of kind " + std::to_string(kind) + "\r\n");
        }
    }
    // Kind 0 is the first entry with a missing part, so its idle 0 is logged and its other 499
    // idles are counted. Kinds 1 and 2 write nothing themselves and only add 2 more entries to
    // kinds.
    EXPECT_EQ(lines_of(LogText(before)),
              (std::vector<std::string>{"Can't find idle 0 of kind 0",
                                        "Can't find parts of 499 more entries of lists.xml: root/kinds/k0/idle_qty; "
                                        "only the first entry with a missing part is logged",
                                        "Can't find parts of 2 more entries of lists.xml: root/kinds/qty; only the "
                                        "first entry with a missing part is logged"}));
    config.close();
    DestroyFileSystem();
}

TEST_F(ShellPrimitives, ConfigHandleReadsAndWritesThroughTheFile)
{
    EngineQ::FileSystemNull* disk = CreateFileSystem(1);
    ASSERT_NE(disk, nullptr);
    // Writable, so set_int reaches the file, as the second open below shows.
    disk->SetWritable(true);
    TestSupport::WriteFile("game.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                       "<root mWidth=\"800\" speed=\"0.5\" name=\"Zorby\"/>\n");
    config_handle config;
    // Before open the handle is invalid and gives null.
    EXPECT_FALSE(config.is_valid());
    EXPECT_EQ(config.get_string("root/name"), nullptr);
    config.open("game.xml");
    ASSERT_TRUE(config.is_valid());
    EXPECT_STREQ(config.file_name(), "game.xml");
    EXPECT_EQ(config.get_int("root/mWidth"), 800);
    EXPECT_FLOAT_EQ(config.get_float("root/speed"), 0.5f);
    EXPECT_STREQ(config.get_string("root/name"), "Zorby");
    // Missing keys or paths give null, 0 and 0.0.
    EXPECT_EQ(config.get_string("root/missing"), nullptr);
    EXPECT_EQ(config.get_int("root/missing"), 0);
    EXPECT_EQ(config.get_float("nowhere/missing"), 0.0f);

    // set_string does not create an absent attribute; it must first be added with add_attribute.
    config.set_string("root/level", "3");
    EXPECT_EQ(config.get_string("root/level"), nullptr);
    config.add_attribute("root", "level");
    config.set_int("root/level", 3);
    EXPECT_EQ(config.get_int("root/level"), 3);
    config.close();
    // Closing an already closed handle leaves it closed.
    config.close();
    EXPECT_FALSE(config.is_valid());

    config.open("game.xml");
    // The value survived the close and the reopen, so it was written to the file.
    EXPECT_EQ(config.get_int("root/level"), 3);
    config.close();

    // Opening a missing file leaves the handle invalid, and reads give null.
    config.open("missing.xml");
    EXPECT_FALSE(config.is_valid());
    EXPECT_EQ(config.get_string("root/name"), nullptr);
    config.close();
    DestroyFileSystem();
}

// Names read from level files: a blank one (the editor's emptied cell) is none, one leaving the content
// folder is refused with a log line.
TEST_F(ShellPrimitives, ContentNamesFromLevelFiles)
{
    OpenLog();
    // Counts "Refused" lines across the whole log; the test compares the counts taken before and
    // after each read.
    const auto refusals = []
    {
        const std::string text = LogText();
        int n = 0;
        for (auto at = text.find("Refused file name"); at != std::string::npos; at = text.find("Refused", at + 1))
            ++n;
        return n;
    };
    CreateFileSystem(1);
    TestSupport::WriteFile("level.xml", "<?xml version=\"1.0\"?>\n<root next=\"content/level/level_002.xml\" "
                                        "blank=\" \" tabs=\" \t \" up=\"content/../user.xml\" "
                                        "up_end=\"content/..\" abs=\"/etc/passwd\" back=\"content\\..\\x\" "
                                        "drive=\"C:x.xml\" dots=\"content/..x/a..b.xml\"/>\n");
    config_handle level;
    level.open("level.xml");
    struct Case
    {
        const char* key;
        std::string name;
        bool logged;
    };
    // Blank or whitespace-only names and missing keys give an empty name without logging. ".."
    // inside a word, as in dots, is not a step up, so that name is kept.
    const Case cases[] = {
        {"root/next", "content/level/level_002.xml", false},
        {"root/missing", "", false},
        {"root/blank", "", false},
        {"root/tabs", "", false},
        {"root/up", "", true},
        {"root/up_end", "", true},
        {"root/abs", "", true},
        {"root/back", "", true},
        {"root/drive", "", true},
        {"root/dots", "content/..x/a..b.xml", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const int before = refusals();
        EXPECT_EQ(level.get_file_name(c.key), c.name);
        // A refused name adds exactly one line; every other case adds none.
        EXPECT_EQ(refusals() - before, c.logged ? 1 : 0);
    }
    level.close();
    DestroyFileSystem();
}

TEST(SafeCharAt, GivesZeroOutsideTheText)
{
    // An index inside the text gives its character. The terminator's index, a negative index and
    // any index into "" all give 0.
    EXPECT_EQ(SafeCharAt("ab", 1), 'b');
    EXPECT_EQ(SafeCharAt("ab", 2), 0);
    EXPECT_EQ(SafeCharAt("ab", -1), 0);
    EXPECT_EQ(SafeCharAt("", 0), 0);
}

} // namespace
