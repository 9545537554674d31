#include "tools/paktool/pak_tool.hpp"

#include "engine/pak_interface.hpp"
#include "platform/fs.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace PakTool
{
namespace
{

// FILETIME of 1970-01-01: 100 ns intervals since 1601.
constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000LL;

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

void PutLittleEndian(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t ToFileTime(fs::file_time_type time)
{
    const auto sinceEpoch = std::chrono::file_clock::to_sys(time).time_since_epoch();
    const auto ticks =
        std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(sinceEpoch);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, ticks.count() + kUnixEpochAsFileTime));
}

// A stored time outside 1970..2100 is damage (0 and all ones are common): it is clamped, which also keeps
// the conversion to nanoseconds far from overflowing.
fs::file_time_type FromFileTime(std::uint64_t fileTime)
{
    constexpr std::uint64_t kLatest = kUnixEpochAsFileTime + 4102444800ULL * 10000000ULL; // 2100-01-01
    const std::uint64_t clamped = std::clamp<std::uint64_t>(fileTime, kUnixEpochAsFileTime, kLatest);
    const std::chrono::duration<std::int64_t, std::ratio<1, 10000000>> ticks(
        static_cast<std::int64_t>(clamped - kUnixEpochAsFileTime));
    const std::chrono::sys_time<std::chrono::nanoseconds> sys(
        std::chrono::duration_cast<std::chrono::nanoseconds>(ticks));
    return std::chrono::file_clock::from_sys(sys);
}

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw ToolError{"cannot read " + path.string()};
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ToolError{"cannot read " + path.string()};
    return data;
}

struct PackEntry
{
    std::string name; // stored form, "\" separators
    fs::path path;
};

// The folder's own name, which leads every stored name: "content" for "content", "content/", "./content/."
// or "/game/content"; the working folder's name for ".". Links are not resolved: the name as given counts.
std::string FolderName(const fs::path& dir)
{
    fs::path normal = fs::absolute(dir).lexically_normal();
    if (!normal.has_filename())
        normal = normal.parent_path();
    return normal.filename().string();
}

} // namespace

int Pack(const std::string& dirName, const std::string& outName)
{
    const fs::path dir(dirName);
    if (!fs::is_directory(dir))
        throw ToolError{"not a folder: " + dirName};
    const std::string prefix = FolderName(dir);
    if (prefix.empty())
        throw ToolError{"the folder has no name to store its files under: " + dirName};
    std::error_code ec;
    const fs::path out = fs::absolute(outName);
    const bool outExists = fs::exists(out, ec);

    std::vector<PackEntry> entries;
    // Folder links are not followed, so the walk stays inside DIR and cannot loop.
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    {
        if (!it->is_regular_file(ec))
            continue;
        if (outExists && fs::equivalent(it->path(), out, ec))
            continue; // the old output inside DIR is not content
        std::string name = prefix + "/" + it->path().lexically_relative(dir).generic_string();
        // A backslash inside a Linux file name would read back as a folder separator.
        if (name.find('\\') != std::string::npos)
            throw ToolError{"name holds a backslash: " + name};
        std::replace(name.begin(), name.end(), '/', '\\');
        entries.push_back(PackEntry{name, it->path()});
    }
    if (ec)
        throw ToolError{"cannot list " + dirName + ": " + ec.message()};
    std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) { return a.name < b.name; });

    // The reader finds records by upper-case name: two names that differ in case only would hide one.
    std::map<std::string, std::string> keys;
    for (const PackEntry& entry : entries)
    {
        if (entry.name.empty() || entry.name.size() > kPakMaxKeyLength)
            throw ToolError{"name longer than 255 characters: " + entry.name};
        const auto [it, added] = keys.emplace(UpperCase(entry.name), entry.name);
        if (!added)
            throw ToolError{"names differ only in case: " + it->second + " and " + entry.name};
    }

    std::string table;
    std::string data;
    PutLittleEndian(table, kPakMagic, 4);
    PutLittleEndian(table, kPakVersion, 4);
    for (const PackEntry& entry : entries)
    {
        const std::string bytes = ReadWholeFile(entry.path);
        if (bytes.size() > static_cast<std::size_t>(INT_MAX))
            throw ToolError{"file too large for a pack: " + entry.path.string()};
        table += '\0';
        table += static_cast<char>(entry.name.size());
        table += entry.name;
        PutLittleEndian(table, bytes.size(), 4);
        PutLittleEndian(table, ToFileTime(fs::last_write_time(entry.path)), 8);
        data += bytes;
    }
    table += static_cast<char>(kPakTableEnd);
    // The reader addresses records with ints.
    if (table.size() + data.size() > static_cast<std::size_t>(INT_MAX))
        throw ToolError{"pack would exceed 2 GiB"};

    std::string packed = table + data;
    for (char& c : packed)
        c = static_cast<char>(PakTransformInverse(static_cast<std::uint8_t>(c)));
    if (!Platform::WriteFileAtomic(outName, packed.data(), packed.size(), false))
        throw ToolError{"cannot write " + outName};
    return 0;
}

namespace
{

// The records that came from the pack's table, by key; the pack's own record (start 0) is left out.
std::vector<const PakRecord*> OpenRecords(PakInterface& reader, const std::string& packName)
{
    if (!reader.OpenPack(packName))
        throw ToolError{"cannot read pack (missing or damaged): " + packName};
    std::vector<const PakRecord*> records;
    for (const auto& [key, record] : reader.GetRecords())
        if (record.start != 0)
            records.push_back(&record);
    return records;
}

} // namespace

int List(const std::string& packName)
{
    PakInterface reader;
    for (const PakRecord* record : OpenRecords(reader, packName))
        std::printf("%s %d\n", record->name.c_str(), record->size);
    return std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

namespace
{

// A stored name as a path below the target folder; refuses anything that could leave it.
fs::path SafeRelativePath(const std::string& name)
{
    fs::path relative;
    std::size_t begin = 0;
    for (;;)
    {
        const std::size_t end = std::min(name.find('\\', begin), name.size());
        const std::string segment = name.substr(begin, end - begin);
        const bool bad = segment.empty() || segment == "." || segment == ".." ||
                         segment.find_first_of(std::string("/:\0", 3)) != std::string::npos;
        if (bad)
            throw ToolError{"unsafe record name in pack: " + name};
        relative /= segment;
        if (end == name.size())
            return relative;
        begin = end + 1;
    }
}

// Refuses a path below the target folder that passes through a link already there: following it could
// write anywhere. The target folder itself may be a link; it is the user's choice.
void RefuseLinks(const fs::path& dir, const fs::path& relative)
{
    fs::path walked = dir;
    for (const fs::path& part : relative)
    {
        walked /= part;
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(walked, ec);
        if (fs::is_symlink(status))
            throw ToolError{"refusing to extract through a link: " + walked.string()};
        if (!fs::exists(status))
            return; // nothing below a missing folder exists yet
    }
}

// Record files are staged under this name in their own folder and then renamed: a stored name may already
// use the whole file-name limit, so "<name>.tmp" would not fit. No record name can hold ':', so the stage
// never meets an extracted file.
constexpr const char* kStageName = ".paktool:stage";

} // namespace

int Extract(const std::string& packName, const std::string& dirName)
{
    PakInterface reader;
    const std::vector<const PakRecord*> records = OpenRecords(reader, packName);
    std::vector<fs::path> paths;
    for (const PakRecord* record : records)
    {
        const fs::path relative = SafeRelativePath(record->name);
        RefuseLinks(dirName, relative);
        paths.push_back(fs::path(dirName) / relative);
    }

    for (std::size_t i = 0; i < records.size(); ++i)
    {
        const PakRecord& record = *records[i];
        std::error_code ec;
        fs::create_directories(paths[i].parent_path(), ec);
        if (ec)
            throw ToolError{"cannot create folder " + paths[i].parent_path().string() + ": " + ec.message()};
        // Checked again now the earlier records' folders exist.
        RefuseLinks(dirName, SafeRelativePath(record.name));
        std::string data(static_cast<std::size_t>(record.size), '\0');
        PakFileHandle handle{&record, 0, nullptr};
        if (reader.FRead(data.data(), 1, record.size, &handle) != static_cast<std::size_t>(record.size))
            throw ToolError{"cannot read record " + record.name};
        const std::string stage = (paths[i].parent_path() / kStageName).string();
        if (!Platform::WriteFileAtomic(stage, data.data(), data.size(), false) ||
            !Platform::RenameFile(stage, paths[i].string()))
        {
            fs::remove(stage, ec);
            throw ToolError{"cannot write " + paths[i].string()};
        }
        fs::last_write_time(paths[i], FromFileTime(record.fileTime), ec); // a time is nice to have
    }
    return 0;
}

} // namespace PakTool
