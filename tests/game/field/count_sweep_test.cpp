// Every count a shipped level, common, bonus, layout or gui file gives, set to a huge and to a negative number
// one at a time: the level's field, then the level editor's table and the level's map page (or the gui) are
// built headless as the game builds them, and each must be done within seconds, well under half a gigabyte,
// with the bound in the log once, and a level start's log stays small, no line of it logged twice. The counts are
// found in the files by their names (an attribute "qty" or ending in "_qty"), so a key added later is covered too.
// The common file's counts are swept once more with the game's own effects (prototypes, their private copies and
// the copies' textures), and the gui once with every number in it huge at once.
//
// A counting allocator stands guard: while a build runs, an allocation past the memory cap or the deadline
// throws, so a reader that loops without end fails the case instead of hanging the test program.

#include "effects/particle_driver.hpp"
#include "effects/particle_manager.hpp"
#include "engine/pak_interface.hpp"
#include "framework/graphics/image.hpp"
#include "game/editor/editor.hpp"
#include "game/editor/editor_map.hpp"
#include "game/field/field_host.hpp"
#include "game/minigames/game_field_composition.hpp"
#include "game/minigames/game_field_hidden_object.hpp"
#include "game/minigames/game_field_jam.hpp"
#include "game/minigames/game_field_kibu.hpp"
#include "game/minigames/game_field_pattern.hpp"
#include "game/minigames/game_field_tornado.hpp"
#include "game/minigames/game_field_turn_catch.hpp"
#include "game/shell/app.hpp"
#include "game/shell/load_screen.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/ui.hpp"
#include "sound/sound_backend.hpp"
#include "sound/sound_driver.hpp"
#include "tests/game/chain/chain_driver.hpp"
#include "tests/game/shell/gui_test_support.hpp"
#include "tests/support/test_files.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kHuge = 2000000000;
constexpr std::int64_t kMemoryStop = 512LL << 20; // an allocation past this much growth ends the build
constexpr std::int64_t kMemoryMost = 128LL << 20; // the growth a build may reach
constexpr auto kTimeStop = std::chrono::seconds(10);
constexpr double kSecondsMost = 3.0;
constexpr const char* kCommon = "content/level/common.xml";
constexpr int kChainClass = 3;

// The guard's state: live bytes of operator new, and while armed the cap and deadline of the running build.
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};
std::atomic<bool> gArmed{false};
std::int64_t gStopAt = 0;
Clock::time_point gDeadline;
const char* gStopReason = nullptr;
std::string gRunning; // the case being built, named if the program ends inside it

// A guard's throw that meets a no-throw function ends the program: name the case it was in.
const bool gTerminateNamesTheCase = []
{
    std::set_terminate(
        []
        {
            std::fprintf(stderr, "count sweep: ended inside %s (stopped by %s)\n", gRunning.c_str(),
                         gStopReason != nullptr ? gStopReason : "nothing");
            std::abort();
        });
    return true;
}();

struct alignas(std::max_align_t) BlockHeader
{
    std::size_t size;
};

void* Allocate(std::size_t size)
{
    if (gArmed.load(std::memory_order_relaxed))
    {
        const char* reason = nullptr;
        if (gLive.load(std::memory_order_relaxed) + static_cast<std::int64_t>(size) > gStopAt)
            reason = "memory";
        else if (Clock::now() > gDeadline)
            reason = "time";
        if (reason != nullptr)
        {
            gArmed = false;
            gStopReason = reason;
            throw std::bad_alloc();
        }
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr)
        throw std::bad_alloc();
    header->size = size;
    const std::int64_t live = gLive.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (live > peak && !gPeak.compare_exchange_weak(peak, live))
    {
    }
    return header + 1;
}

void Release(void* block) noexcept
{
    if (block == nullptr)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    gLive.fetch_sub(static_cast<std::int64_t>(header->size));
    std::free(header);
}

// A figure of /proc/self/status in kilobytes ("VmRSS:", "VmHWM:"); -1 when it is missing.
std::int64_t StatusKb(const std::string& field)
{
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(field.size()));
    return -1;
}

// Starts a new peak of the resident set, so that VmHWM is the build's own; false where the system does not let
// it (the peak is then left unmeasured).
bool ResetResidentPeak()
{
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    return StatusKb("VmHWM:") <= StatusKb("VmRSS:") + 1024;
}

// What one build cost, and why it was stopped (null when it was not).
struct Cost
{
    double seconds = 0.0;
    std::int64_t growth = 0;
    const char* stopped = nullptr;
};

template <typename Build> Cost Guarded(const std::string& name, Build build)
{
    gRunning = name;
    gStopReason = nullptr;
    const bool resident = ResetResidentPeak();
    const std::int64_t resident_base = StatusKb("VmRSS:");
    const std::int64_t base = gLive.load();
    gPeak = base;
    gStopAt = base + kMemoryStop;
    const Clock::time_point start = Clock::now();
    gDeadline = start + kTimeStop;
    gArmed = true;
    try
    {
        build();
    }
    catch (const std::bad_alloc&)
    {
    }
    gArmed = false;
    Cost cost;
    cost.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The larger of what operator new handed out and what the process grew by (malloc included).
    cost.growth = gPeak.load() - base;
    if (resident)
        cost.growth = std::max(cost.growth, (StatusKb("VmHWM:") - resident_base) * 1024);
    cost.stopped = gStopReason;
    gRunning.clear();
    return cost;
}

// One count in a file: the key's path as the readers name it, and where its value stands in the text.
struct CountKey
{
    std::string path;
    std::size_t at = 0;
    std::size_t length = 0;
};

bool IsCountName(const std::string& name)
{
    return name == "qty" || (name.size() > 4 && name.compare(name.size() - 4, 4, "_qty") == 0);
}

// Which attributes of a file are swept: by their element's path and their name.
using KeyFilter = std::function<bool(const std::string& element, const std::string& name)>;

// The count attributes of an XML text, with their element paths from the root ("root/hud/inventory_items/qty");
// with a filter, the attributes of integer value it takes instead.
std::vector<CountKey> CountKeys(const std::string& text, const KeyFilter& wanted = nullptr)
{
    std::vector<CountKey> keys;
    std::vector<std::string> open;
    const std::regex tag(R"(<(/?)([A-Za-z_][A-Za-z0-9_.:-]*)([^>]*?)(/?)>)");
    const std::regex attribute(R"(([A-Za-z_][A-Za-z0-9_]*)\s*=\s*"(-?[0-9]+)\")");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), tag); it != std::sregex_iterator(); ++it)
    {
        const std::smatch& m = *it;
        if (m[1].length() > 0)
        {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        std::string element;
        for (const std::string& part : open)
            element += part + "/";
        element += m[2].str();
        const std::string body = m[3].str();
        const std::size_t body_at = static_cast<std::size_t>(m.position(3));
        for (auto a = std::sregex_iterator(body.begin(), body.end(), attribute); a != std::sregex_iterator(); ++a)
            if (wanted ? wanted(element, (*a)[1].str()) : IsCountName((*a)[1].str()))
                keys.push_back({element + "/" + (*a)[1].str(), body_at + static_cast<std::size_t>(a->position(2)),
                                static_cast<std::size_t>(a->length(2))});
        if (m[4].length() == 0)
            open.push_back(m[2].str());
    }
    return keys;
}

std::string ReadContent(const std::string& relative)
{
    return TestSupport::ReadFile(std::string(PW_CONTENT_DIR) + "/" + relative);
}

int ClassType(const std::string& text)
{
    std::smatch found;
    return std::regex_search(text, found, std::regex("m_class_type=\"([0-9]+)\"")) ? std::stoi(found[1].str()) : -1;
}

// The XML files under content/level, relative to the content folder, sorted.
std::vector<std::string> LevelFolderFiles()
{
    std::vector<std::string> files;
    const fs::path root = fs::path(PW_CONTENT_DIR) / "level";
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        if (entry.is_regular_file() && entry.path().extension() == ".xml")
            files.push_back("level/" + fs::relative(entry.path(), root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

bool IsLevelFile(const std::string& file)
{
    return std::regex_match(file, std::regex("level/level_[0-9][0-9][0-9]\\.xml"));
}

// One level of each class type: a file every level reads is swept through each mode's readers once.
std::vector<std::string> LevelPerMode()
{
    std::vector<std::string> levels;
    std::set<int> seen;
    for (const std::string& file : LevelFolderFiles())
        if (IsLevelFile(file) && seen.insert(ClassType(ReadContent(file))).second)
            levels.push_back(file);
    return levels;
}

struct SweepCase
{
    std::string changed; // the file whose counts change, relative to the content folder
    std::string level;   // the level built
    int value = 0;
};

void PrintTo(const SweepCase& c, std::ostream* out)
{
    *out << c.changed << " = " << c.value << ", built: " << c.level;
}

std::vector<SweepCase> FieldCases()
{
    std::vector<SweepCase> cases;
    for (const int value : {kHuge, -1})
        for (const std::string& file : LevelFolderFiles())
        {
            if (CountKeys(ReadContent(file)).empty())
                continue;
            if (IsLevelFile(file))
                cases.push_back({file, file, value});
            else
                for (const std::string& level : LevelPerMode())
                    cases.push_back({file, level, value});
        }
    return cases;
}

std::string CaseName(const testing::TestParamInfo<SweepCase>& param)
{
    const auto plain = [](const std::string& file)
    {
        std::string name = fs::path(file).stem().string();
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    };
    std::string name = plain(param.param.changed);
    if (param.param.changed != param.param.level)
        name += "_in_" + plain(param.param.level);
    return name + (param.param.value < 0 ? "_negative" : "_huge");
}

// The log lines written since `from`, and the new end.
std::vector<std::string> LogLinesSince(std::size_t& from)
{
    const std::string text = TestSupport::ReadFile(TestSupport::TestDir() + "/logs/log_0.txt");
    std::vector<std::string> lines;
    std::size_t at = std::min(from, text.size());
    while (at < text.size())
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    from = text.size();
    return lines;
}

// Lines that name the key (a whole path, between blanks) and the value's text.
int LinesNaming(const std::vector<std::string>& lines, const std::string& key, const std::string& value)
{
    const std::string path = " " + key + " ";
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& line)
                                          {
                                              const std::string padded = " " + line;
                                              return padded.find(path) != std::string::npos &&
                                                     padded.find(value) != std::string::npos;
                                          }));
}

int LinesNaming(const std::vector<std::string>& lines, const std::string& key, int value)
{
    return LinesNaming(lines, key, std::to_string(value));
}

// Swaps one content file for a changed copy while alive.
class ChangedFile
{
public:
    ChangedFile(const std::string& relative, const std::string& text) : mPath(fs::path("content") / relative)
    {
        fs::remove(mPath);
        TestSupport::WriteFile(mPath.string(), text);
    }
    ~ChangedFile()
    {
        std::error_code error;
        fs::remove(mPath, error);
        fs::create_symlink(fs::path(PW_CONTENT_DIR) / fs::relative(mPath, "content"), mPath, error);
    }
    ChangedFile(const ChangedFile&) = delete;
    ChangedFile& operator=(const ChangedFile&) = delete;

private:
    fs::path mPath;
};

// What one sweep found: each key's cost and log lines, to be checked together.
struct Finding
{
    std::string key;
    Cost cost;
    int lines = 0;
    std::size_t html_bytes = 0;                // what the lines cost the game's log
    std::pair<std::string, int> most_repeated; // the line most often logged, and how often
};

// ---- The log of a level start ----
// The game's log is HTML: each line is wrapped in two colour tags and ends in "<br>" (the test's log is text).
constexpr std::size_t kHtmlMarkupPerLine = 44;
// What one level start may add to the game's log, whatever one count of its files says. A start from the
// menus builds the previous level too, which reads the same common file: twice a field's lines.
constexpr std::size_t kStartLogMost = 100 * 1024;
constexpr int kFieldsPerStart = 2;

std::size_t HtmlLogBytes(const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const std::string& line : lines)
        bytes += line.size() + kHtmlMarkupPerLine;
    return bytes;
}

// The same line logged over and over says no more than once. The line most often in the lines (their time stamps,
// "[1938215] ", left out; blank lines too), and how often.
std::pair<std::string, int> MostRepeatedLine(const std::vector<std::string>& lines)
{
    std::map<std::string, int> counts;
    std::pair<std::string, int> most{"", 0};
    for (const std::string& line : lines)
    {
        const std::size_t stamp_end = line.rfind('[', 0) == 0 ? line.find("] ") : std::string::npos;
        std::string text = stamp_end != std::string::npos ? line.substr(stamp_end + 2) : line;
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (text.empty())
            continue;
        if (const int count = ++counts[text]; count > most.second)
            most = {text, count};
    }
    return most;
}

// No line stands twice in what one reading logged: a list's missing entries are logged as the first one and a count
// of the rest, never as one identical line per entry.
void ExpectNoLineRepeated(const Finding& f)
{
    EXPECT_LE(f.most_repeated.second, 1) << f.key << ": \"" << f.most_repeated.first << "\" is logged "
                                         << f.most_repeated.second << " times";
}

void ExpectStartLogBounded(const std::vector<Finding>& field_steps)
{
    for (const Finding& f : field_steps)
    {
        EXPECT_LT(kFieldsPerStart * f.html_bytes, kStartLogMost)
            << f.key << ": a level start writes " << kFieldsPerStart * f.html_bytes / 1024 << " KB of log";
        ExpectNoLineRepeated(f);
    }
}
// ---- end of the level start's log ----

void ExpectBounded(const std::vector<Finding>& findings, const std::string& value)
{
    for (const Finding& f : findings)
    {
        SCOPED_TRACE(f.key + " = \"" + value + "\"");
        EXPECT_EQ(f.cost.stopped, nullptr) << "stopped by the guard (" << (f.cost.stopped ? f.cost.stopped : "")
                                           << ") after " << f.cost.seconds << " s";
        EXPECT_LT(f.cost.seconds, kSecondsMost);
        EXPECT_LT(f.cost.growth, kMemoryMost) << f.cost.growth / (1 << 20) << " MB";
        EXPECT_LE(f.lines, 1) << "the bound is logged once";
    }
}

void ExpectBounded(const std::vector<Finding>& findings, int value)
{
    ExpectBounded(findings, std::to_string(value));
}

// Each key of a content file set in turn to value, the file read by read: what each reading cost and the log lines
// that name the key and the value.
std::vector<Finding> SweepFile(const std::string& file, const std::vector<CountKey>& keys, const std::string& value,
                               const std::function<void()>& read)
{
    const std::string text = ReadContent(file);
    std::size_t log_end = 0;
    (void)LogLinesSince(log_end);
    std::vector<Finding> findings;
    for (const CountKey& key : keys)
    {
        std::string changed = text;
        changed.replace(key.at, key.length, value);
        const ChangedFile swap(file, changed);
        Finding f;
        f.key = file + ": " + key.path;
        f.cost = Guarded(f.key, read);
        const std::vector<std::string> lines = LogLinesSince(log_end);
        f.lines = LinesNaming(lines, key.path, value);
        f.html_bytes = HtmlLogBytes(lines);
        f.most_repeated = MostRepeatedLine(lines);
        findings.push_back(f);
    }
    return findings;
}

class CountSweep : public LogFileTest, public testing::WithParamInterface<SweepCase>
{
protected:
    void SetUp() override
    {
        LogFileTest::SetUp();
        TestSupport::MirrorContent(PW_CONTENT_DIR, "content");
    }

    static std::vector<std::string> Pictures(const std::string& level)
    {
        std::vector<std::string> pictures = TestSupport::NamedPictures(ReadContent(level));
        for (const std::string& name : TestSupport::NamedPictures(ReadContent("level/common.xml")))
            pictures.push_back(name);
        return pictures;
    }

    // A host given (it takes the pictures from the driver) stands in for the driver's recording one.
    template <class Mode>
    static void BuildMode(const std::string& file, const std::vector<std::string>& pictures,
                          RecordingFieldHost* with_host = nullptr)
    {
        FieldDriver driver;
        driver.RegisterPictures(pictures);
        driver.Seed(1);
        if (with_host != nullptr)
            with_host->res = driver.host.res;
        if (Mode* field = driver.BuildWith<Mode>(file, kCommon, true, with_host))
            field->start_level();
    }

    // Builds the level as the game does after a level change, and starts it.
    static void BuildLevel(const std::string& level, const std::vector<std::string>& pictures,
                           RecordingFieldHost* with_host = nullptr)
    {
        const std::string file = "content/" + level;
        switch (ClassType(ReadContent(level)))
        {
        case kChainClass:
        {
            if (with_host != nullptr)
                return BuildMode<game_field_chain>(file, pictures, with_host);
            ChainDriver driver;
            driver.RegisterPictures(pictures);
            driver.BuildLevel(file, kCommon, 1);
            return;
        }
        case game_field_jam::class_type_constant:
            return BuildMode<game_field_jam>(file, pictures, with_host);
        case game_field_tornado::class_type_constant:
            return BuildMode<game_field_tornado>(file, pictures, with_host);
        case game_field_kibu::class_type_constant:
            return BuildMode<game_field_kibu>(file, pictures, with_host);
        case game_field_pattern::class_type_constant:
            return BuildMode<game_field_pattern>(file, pictures, with_host);
        case game_field_hidden_object::class_type_constant:
            return BuildMode<game_field_hidden_object>(file, pictures, with_host);
        case game_field_composition::class_type_constant:
            return BuildMode<game_field_composition>(file, pictures, with_host);
        case game_field_turn_catch::class_type_constant:
            return BuildMode<game_field_turn_catch>(file, pictures, with_host);
        default:
            ADD_FAILURE() << level << ": no field for its class type";
        }
    }
};

TEST_P(CountSweep, EachCountIsBoundedAndLoggedOnce)
{
    const SweepCase& c = GetParam();
    const std::string text = ReadContent(c.changed);
    const std::vector<CountKey> keys = CountKeys(text);
    ASSERT_FALSE(keys.empty());
    const std::vector<std::string> pictures = Pictures(c.level);
    std::size_t log_end = 0;
    (void)LogLinesSince(log_end);
    std::vector<Finding> findings;
    for (const CountKey& key : keys)
    {
        std::string changed = text;
        changed.replace(key.at, key.length, std::to_string(c.value));
        const ChangedFile swap(c.changed, changed);
        // The field, then the editor as the developer opens it: its table of every level, then the level's
        // map page, whose pictures come from a driver's resource manager.
        FieldDriver pictures_host;
        pictures_host.RegisterPictures(pictures);
        std::unique_ptr<Editor> editor;
        const std::pair<const char*, std::function<void()>> steps[] = {
            {" (field)", [&] { BuildLevel(c.level, pictures); }},
            {" (editor table)", [&] { editor = std::make_unique<Editor>(nullptr); }},
            {" (editor map page)",
             [&]
             {
                 editor_map_page& page = editor->MapPage();
                 page.set_picture_host(&pictures_host.host);
                 page.MapInit(std::stoi(fs::path(c.level).stem().string().substr(6)));
                 page.MapFree();
             }},
        };
        for (const auto& [what, step] : steps)
        {
            Finding f;
            f.key = c.changed + ": " + key.path + what;
            // A table stopped by the guard leaves no editor to open a page on.
            const bool page = what == steps[2].first;
            f.cost = page && editor == nullptr ? Cost{0.0, 0, "no editor"} : Guarded(f.key, step);
            const std::vector<std::string> lines = LogLinesSince(log_end);
            f.lines = LinesNaming(lines, key.path, c.value);
            f.html_bytes = HtmlLogBytes(lines);
            f.most_repeated = MostRepeatedLine(lines);
            findings.push_back(f);
        }
        editor.reset();
    }
    ExpectBounded(findings, c.value);
    std::vector<Finding> field_steps;
    for (std::size_t k = 0; k < findings.size(); k += 3)
        field_steps.push_back(findings[k]);
    ExpectStartLogBounded(field_steps);
    // A level's own counts are all read by its field or its editor page: each huge one is said. (A file every
    // level reads may hold counts that only some modes read, or only a solved layout does.)
    if (c.changed == c.level && c.value == kHuge)
        for (std::size_t k = 0; k < keys.size(); ++k)
        {
            int lines = 0;
            for (std::size_t step = 0; step < 3; ++step)
                lines += findings[k * 3 + step].lines;
            EXPECT_GE(lines, 1) << c.changed << ": " << keys[k].path << " is read without its bound in the log";
        }
}

INSTANTIATE_TEST_SUITE_P(Shipped, CountSweep, testing::ValuesIn(FieldCases()), CaseName);

// ---- The effects of a level start as the game makes them ----
// The recording host hands out stand-ins for effects. Here the prototypes and their private copies are the game's:
// the program's host over a running particle manager holding the shipped effects, each copy loading its texture
// through a loader that keeps every name it is asked for. Every count of common.xml at two billion, on one level of
// each mode: the loader is never asked for an empty name (a list entry the file does not hold), and the start's
// log stays small.

class TextureNames final : public ParticleQ::ParticleDriverApp
{
public:
    std::unique_ptr<Kest::Image> LoadDisplayImage(const std::string& name) override
    {
        asked.push_back(name);
        if (!fs::is_regular_file(name))
            return nullptr;
        auto image = std::make_unique<Kest::Image>();
        image->mName = name;
        return image;
    }
    std::vector<std::string> asked;
};

// The recording host but for the prototypes by name and their copies, which are the program's. Launches stay
// recorded: a launched copy bound to a handle of a field would outlive the field in the manager.
class GameCopiesHost final : public DriverHost
{
public:
    ParticleQ::ParticleSystem* find_particle_system(const std::string& name) override
    {
        return game.find_particle_system(name);
    }
    ParticleQ::ParticleSystem* clone_particle_prototype(const ParticleQ::ParticleSystem* prototype,
                                                        const std::string& texture) override
    {
        return game.clone_particle_prototype(prototype, texture);
    }
    void destroy_particle(ParticleQ::ParticleSystem* system) override { game.destroy_particle(system); }

private:
    app_field_host game{nullptr};
};

class GameEffectsSweep : public CountSweep
{
protected:
    void SetUp() override
    {
        CountSweep::SetUp();
        CreateFileSystem(1);
        ParticleQ::InitParticleDriver();
        ParticleQ::SetParticleDriverApp(&mTextures);
        ParticleQ::GetParticleManager()->PrecacheFromFile("content/particle/precache.ini");
    }
    void TearDown() override
    {
        ParticleQ::GetParticleManager()->Clear();
        ParticleQ::DestroyParticleDriver();
        ParticleQ::SetParticleDriverApp(nullptr);
        DestroyFileSystem();
        CountSweep::TearDown();
    }

    TextureNames mTextures;
};

TEST_P(GameEffectsSweep, NoEmptyTextureNameAndASmallLog)
{
    const SweepCase& c = GetParam();
    ASSERT_NE(ParticleQ::GetParticleManager()->FindSystem("content/particle/sparkle.ps"), nullptr)
        << "the shipped effects are not precached";
    const std::string text = ReadContent(c.changed);
    const std::vector<std::string> pictures = Pictures(c.level);
    std::size_t log_end = 0;
    (void)LogLinesSince(log_end);
    std::vector<Finding> findings;
    for (const CountKey& key : CountKeys(text))
    {
        std::string changed = text;
        changed.replace(key.at, key.length, std::to_string(c.value));
        const ChangedFile swap(c.changed, changed);
        mTextures.asked.clear();
        GameCopiesHost host;
        Finding f;
        f.key = c.changed + ": " + key.path + " (field with the game's effects)";
        f.cost = Guarded(f.key, [&] { BuildLevel(c.level, pictures, &host); });
        const std::vector<std::string> lines = LogLinesSince(log_end);
        f.lines = LinesNaming(lines, key.path, c.value);
        f.html_bytes = HtmlLogBytes(lines);
        f.most_repeated = MostRepeatedLine(lines);
        findings.push_back(f);
        EXPECT_EQ(std::count(mTextures.asked.begin(), mTextures.asked.end(), std::string()), 0)
            << f.key << ": the texture loader was asked for an empty name";
    }
    ExpectBounded(findings, c.value);
    ExpectStartLogBounded(findings);
}

std::vector<SweepCase> CommonFileCases()
{
    std::vector<SweepCase> cases;
    for (const std::string& level : LevelPerMode())
        cases.push_back({"level/common.xml", level, kHuge});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Shipped, GameEffectsSweep, testing::ValuesIn(CommonFileCases()), CaseName);

// ---- end of the level start's effects ----

// The gui, loaded from the shipped gui.xml with one count changed at a time.
class GuiCountSweep : public GuiTest, public testing::WithParamInterface<int>
{
};

TEST_P(GuiCountSweep, EachCountIsBoundedAndLoggedOnce)
{
    const int value = GetParam();
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    TestSupport::MirrorContent(PW_CONTENT_DIR, "content");
    const std::vector<Finding> findings = SweepFile("gui.xml", CountKeys(ReadContent("gui.xml")), std::to_string(value),
                                                    [&]
                                                    {
                                                        LoadFile("content/gui.xml");
                                                        mGui.reset();
                                                    });
    SetCodingFlag(coding);
    ASSERT_FALSE(findings.empty());
    ExpectBounded(findings, value);
    for (const Finding& f : findings)
        ExpectNoLineRepeated(f);
    if (value == kHuge)
    {
        for (const Finding& f : findings)
        {
            EXPECT_EQ(f.lines, 1) << f.key << ": the gui reads every count of its file";
        }
    }
}

std::string SignName(const testing::TestParamInfo<int>& param)
{
    return param.param < 0 ? "Negative" : "Huge";
}

INSTANTIATE_TEST_SUITE_P(Shipped, GuiCountSweep, testing::Values(kHuge, -1), SignName);

// Every whole number of gui.xml at once at 99999999999999999999 (more than any integer type holds): each group's
// particle entries the file does not hold are logged as the first one and a count of the rest, so that the whole
// read writes little to the log.
TEST_F(GuiTest, GuiWithEveryNumberHugeLogsLittle)
{
    const bool coding = GetCodingFlag();
    SetCodingFlag(true); // plain files, as the content is
    TestSupport::MirrorContent(PW_CONTENT_DIR, "content");
    const std::string text = ReadContent("gui.xml");
    std::string changed = text;
    const std::vector<CountKey> numbers = CountKeys(text, [](const std::string&, const std::string&) { return true; });
    ASSERT_GT(numbers.size(), 100u);
    // From the end, so that each replacement leaves the places of those before it.
    for (auto number = numbers.rbegin(); number != numbers.rend(); ++number)
        changed.replace(number->at, number->length, "99999999999999999999");
    std::size_t log_end = 0;
    (void)LogLinesSince(log_end);
    {
        const ChangedFile swap("gui.xml", changed);
        const Cost cost = Guarded("gui.xml, every number huge",
                                  [&]
                                  {
                                      LoadFile("content/gui.xml");
                                      mGui.reset();
                                  });
        EXPECT_EQ(cost.stopped, nullptr);
    }
    SetCodingFlag(coding);
    const std::vector<std::string> lines = LogLinesSince(log_end);
    EXPECT_LT(HtmlLogBytes(lines), kStartLogMost) << lines.size() << " lines";
    const auto [repeated, repeats] = MostRepeatedLine(lines);
    EXPECT_LE(repeats, 1) << "\"" << repeated << "\" is logged " << repeats << " times";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Can't load ps ") != std::string::npos; }),
              1);
}

// ---- The other shipped files that hold counts or sizes the game's start reads: resources.xml (its group counts),
// title.xml (the loading screen's pictures), sound.xml and game_app.xml (the screen size), each set in turn to
// two billion, -1, a word and nothing, and the file read as the start reads it. ----

// A sound device that takes everything and plays nothing, so that the sound list loads its sounds in full.
class SilentDevice final : public SoundQ::SoundBackend
{
public:
    SilentDevice() { SoundQ::SetSoundBackend(this); }
    ~SilentDevice() override { SoundQ::SetSoundBackend(nullptr); }
    SilentDevice(const SilentDevice&) = delete;
    SilentDevice& operator=(const SilentDevice&) = delete;

    bool OpenDevice(const char*) override { return true; }
    bool GenSource(std::uint32_t& source) override
    {
        source = ++mLastSource;
        return true;
    }
    std::vector<std::uint32_t> GenBuffers(int count) override
    {
        std::vector<std::uint32_t> names;
        for (int i = 0; i < count; ++i)
            names.push_back(++mLastBuffer);
        return names;
    }
    bool IsBuffer(std::uint32_t buffer) override { return buffer > 0 && buffer <= mLastBuffer; }

private:
    std::uint32_t mLastSource = 0;
    std::uint32_t mLastBuffer = 0;
};

// Takes the names of the pictures the resource list loads without decoding them: the counts are what is swept
// here, and the game's few hundred decoded pictures would only measure the decoder.
class NamesOnlyHost final : public FakeHost
{
public:
    std::unique_ptr<Kest::DDImage> load_display_image(const std::string& name, bool) override
    {
        loads.push_back(name);
        return nullptr;
    }
};

int AnswerOk(const std::string&, const std::string&, unsigned)
{
    return Platform::kIdOk;
}

struct StartFileCase
{
    std::string file; // relative to the content folder
    std::string value;
};

void PrintTo(const StartFileCase& c, std::ostream* out)
{
    *out << c.file << " = \"" << c.value << "\"";
}

// The keys swept in each file: the counts by their names; in sound.xml every whole number of its programs and of
// its first sound (one routine reads every sound); in game_app.xml the screen size.
KeyFilter StartFileKeys(const std::string& file)
{
    if (file == "sound.xml")
    {
        const std::string text = ReadContent(file);
        std::string first_sound;
        for (const CountKey& key : CountKeys(text, [](const std::string&, const std::string&) { return true; }))
            if (key.path.rfind("sound_config/sound/", 0) == 0)
            {
                first_sound = key.path.substr(0, key.path.rfind('/'));
                break;
            }
        return [first_sound](const std::string& element, const std::string&)
        { return element.rfind("sound_config/program/", 0) == 0 || element == first_sound; };
    }
    if (file == "game_app.xml")
        return [](const std::string&, const std::string& name) { return name == "mWidth" || name == "mHeight"; };
    return nullptr;
}

std::vector<StartFileCase> StartFileCases()
{
    std::vector<StartFileCase> cases;
    for (const char* file : {"resources.xml", "title.xml", "sound.xml", "game_app.xml"})
        for (const char* value : {"2000000000", "-1", "abc", ""})
            cases.push_back({file, value});
    return cases;
}

std::string StartFileCaseName(const testing::TestParamInfo<StartFileCase>& param)
{
    std::string name = fs::path(param.param.file).stem().string();
    const std::string& value = param.param.value;
    return name + (value == "2000000000" ? "_huge" : value == "-1" ? "_negative" : value.empty() ? "_empty" : "_text");
}

class StartFileSweep : public GuiTest, public testing::WithParamInterface<StartFileCase>
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        mCoding = GetCodingFlag();
        SetCodingFlag(true); // plain files, as the content is
        Platform::UseNullDisplay();
        Platform::SetEventSource(std::make_shared<Platform::ScriptedEventSource>());
        Platform::SetMessageBoxHandler(AnswerOk);
        TestSupport::MirrorContent(PW_CONTENT_DIR, "content");
    }
    void TearDown() override
    {
        Platform::SetMessageBoxHandler(nullptr);
        Platform::SetEventSource(nullptr);
        SetCodingFlag(mCoding);
        GuiTest::TearDown();
    }

    // The reader of the file, as the start runs it.
    void Read(const std::string& file)
    {
        if (file == "resources.xml")
        {
            NamesOnlyHost host;
            res_manager resources(&host, "content/resources.xml");
            resources.load_group("root/init");
            resources.load_group("root/title");
            resources.register_on_demand("root/on_demand");
            resources.begin_group("root/game");
            while (resources.load_next())
            {
            }
        }
        else if (file == "title.xml")
        {
            Kest::load_screen screen(nullptr, "content/title.xml");
        }
        else if (file == "sound.xml")
        {
            SilentDevice device;
            InitSoundDriver("content/sound.xml");
            DestroySoundDriver();
        }
        else
        {
            Kest::app application{Kest::display_facts{}};
            if (application.IsConfigRead())
                application.Init();
        }
    }

    bool mCoding = false;
};

// What a damaged count may add to the log of reading a start file, over what the shipped file logs: the count's
// line and the first entry it finds missing, with a count of the rest.
constexpr std::size_t kStartFileExtraLogMost = 8 * 1024;

TEST_P(StartFileSweep, EachCountIsBoundedAndLoggedOnce)
{
    const StartFileCase& c = GetParam();
    std::size_t log_end = 0;
    (void)LogLinesSince(log_end);
    Read(c.file);
    const std::size_t shipped_log = HtmlLogBytes(LogLinesSince(log_end));
    const std::vector<Finding> findings =
        SweepFile(c.file, CountKeys(ReadContent(c.file), StartFileKeys(c.file)), c.value, [&] { Read(c.file); });
    ASSERT_FALSE(findings.empty());
    ExpectBounded(findings, c.value);
    for (const Finding& f : findings)
        EXPECT_LT(f.html_bytes, shipped_log + kStartFileExtraLogMost)
            << f.key << " = \"" << c.value << "\": the read writes " << f.html_bytes / 1024 << " KB of log";
    // A count read as something else than it says, or a size refused, is said; a sound number is the sound
    // library's business (an id or group out of its range is refused with the sound's file named).
    const bool said = c.file != "sound.xml" && (c.value == "2000000000" || c.value == "-1" || c.file == "game_app.xml");
    if (said)
    {
        for (const Finding& f : findings)
        {
            EXPECT_EQ(f.lines, 1) << f.key << " = \"" << c.value << "\" is read without a word in the log";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, StartFileSweep, testing::ValuesIn(StartFileCases()), StartFileCaseName);

// ---- end of the start files' sweep ----

// The key finder itself: nested paths, self-closed elements, and only count names.
TEST(CountSweepKeys, FindsCountAttributesWithTheirElementPaths)
{
    const std::string text = "<?xml version=\"1.0\"?>\n<!-- a -->\n<root img_qty=\"3\" w=\"4\"><a qty=\"2\"/>"
                             "<b><c gen_qty=\"-1\" aqty=\"5\"/></b><d qty=\"7\"></d></root>";
    std::vector<std::string> found;
    for (const CountKey& key : CountKeys(text))
        found.push_back(key.path + "=" + text.substr(key.at, key.length));
    EXPECT_EQ(found,
              (std::vector<std::string>{"root/img_qty=3", "root/a/qty=2", "root/b/c/gen_qty=-1", "root/d/qty=7"}));
}

} // namespace

// The guard's allocator: every plain and array form of operator new and delete goes through it.
void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return Allocate(size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete(void* block) noexcept
{
    Release(block);
}
void operator delete[](void* block) noexcept
{
    Release(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    Release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block);
}
