// Logging. One process-wide LogManager owns the numbered channels; the free functions reach it under one
// mutex, so the cursor and loading threads may log while the main thread does and the pieces of two
// messages never interleave in a file. Before CreateLog and after DestroyLog every call does nothing.
// Files are written through the C library with a flush after every piece: a crash loses no message.

#include "engine/log.hpp"

#include "engine/helpers.hpp"
#include "engine/log_channels.hpp"
#include "platform/clock.hpp"
#include "platform/fs.hpp"
#include "platform/instance.hpp"
#include "platform/sysinfo.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <new>
#include <set>
#include <system_error>

namespace
{

// Content file names reach the log, so "&" is escaped too: a bare "&" would start an entity and garble
// the rest of the line in a browser.
std::string EscapeHtml(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (const char c : text)
    {
        switch (c)
        {
        case '&':
            result += "&amp;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string MegaBytes(std::uint64_t bytes)
{
    return std::to_string(bytes >> 20);
}

// The leak log is created once per process, however often the manager is created.
std::atomic<bool> gLeakLogCreated{false};

std::mutex gLogMutex;                    // guards gLogManager and every write through it
std::unique_ptr<LogManager> gLogManager; // the one manager of the process; null outside CreateLog..DestroyLog
std::string gLogFolder;                  // as CreateLog was given it

// A log file that can't be made (a folder or a named pipe under its name, a read-only folder) leaves nothing to
// write its own fault into: it is said on stderr, once per file and process, however often the log is made again.
void SayUnwritableLog(const std::string& fileName, int error)
{
    static std::mutex sMutex;
    static std::set<std::string> sSaid;
    {
        std::lock_guard lock(sMutex);
        if (!sSaid.insert(fileName).second)
            return;
    }
    std::string reason = Platform::UnreadableReason(fileName);
    if (reason.empty())
        reason = std::generic_category().message(error != 0 ? error : EIO);
    std::fprintf(stderr, "Can't write the log file '%s' (%s): no log is kept\n", fileName.c_str(), reason.c_str());
}

} // namespace

namespace EngineQ
{

LogNull::LogNull()
{
    Reset();
}

LogNull::~LogNull() = default;

void LogNull::WriteLevel(const std::string&, int) {}

void LogNull::Write(const std::string& text)
{
    WriteLevel(text, -1);
}

void LogNull::WriteSeparator()
{
    Write(mSeparator);
}

void LogNull::WriteSystemInfo()
{
    const bool lineEnd = mLineEnd;
    const bool stamp = mStamp;
    mLineEnd = false;
    mStamp = false;

    Platform::OsVersion os;
    if (Platform::GetOsVersion(os))
    {
        Write("Operating system:");
        Write(" " + os.name + " " + os.release + " (");
        Write(std::to_string(os.major));
        Write(".");
        Write(std::to_string(os.minor));
        Write(") Build: ");
        Write(os.build);
        WriteSeparator();
    }

    // A status that cannot be read shows as zeros, as a machine without the figures would.
    Platform::MemoryStatus memory;
    if (!Platform::GetMemoryStatus(memory))
        memory = Platform::MemoryStatus{};
    Write("Memory usage....: ");
    Write(std::to_string(memory.loadPercent) + "%");
    WriteSeparator();
    const struct
    {
        const char* label;
        std::uint64_t available, total;
    } sizes[] = {
        {"Physical memory.: ", memory.physAvail, memory.physTotal},
        {"Paging file.....: ", memory.swapAvail, memory.swapTotal},
        {"Virtual memory..: ", memory.virtAvail, memory.virtTotal},
    };
    for (const auto& size : sizes)
    {
        Write(size.label);
        Write(MegaBytes(size.available));
        Write("/");
        Write(MegaBytes(size.total));
        Write(" Mb");
        WriteSeparator();
    }

    Write("Architecture....: ");
    Write(Platform::ArchitectureName());
    WriteSeparator();
    Write("Processors qty..: ");
    Write(std::to_string(Platform::ProcessorCount()));
    WriteSeparator();

    const auto processors = Platform::GetProcessors();
    for (std::size_t i = 0; i < processors.size(); ++i)
    {
        Write("Processor.");
        Write(std::to_string(i));
        Write(".....: ");
        Write(processors[i].name);
        Write(" (");
        Write(processors[i].mhz);
        Write(" MHz)");
        WriteSeparator();
    }

    WriteSeparator();
    WriteSeparator();
    WriteSeparator();

    mLineEnd = lineEnd;
    mStamp = stamp;
}

void LogNull::SetOption(int index, bool value)
{
    switch (index)
    {
    case kOptionLineEnd:
        mLineEnd = value;
        break;
    case kOptionStamp:
        mStamp = value;
        break;
    case kOptionKeepOpen:
        mKeepOpen = value;
        break;
    case kOptionTicksOnly:
        mTicksOnly = value;
        break;
    default:
        break;
    }
}

void LogNull::SetLevel(int index, const LogLevel& entry)
{
    if (index >= 0 && index < kLevelCount)
        mLevels[index] = entry;
}

const LogLevel* LogNull::GetLevel(int index) const
{
    if (index >= 0 && index < kLevelCount)
        return &mLevels[index];
    return nullptr;
}

const std::string& LogNull::GetTimeString()
{
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    const char* text = local ? std::asctime(local) : nullptr;
    mTimeText = text ? text : "";
    if (!mTimeText.empty() && mTimeText.back() == '\n')
        mTimeText.pop_back();
    return mTimeText;
}

void LogNull::Reset()
{
    mKeepOpen = false;
    mLineEnd = false;
    mStamp = false;
    mSeparator.clear();
    mTicksOnly = false;
    mTimeText.clear();
    for (auto& level : mLevels)
        level = LogLevel{};
}

void LogNull::WriteRaw(std::string_view text)
{
    if (!mFile || text.empty())
        return;
    std::fwrite(text.data(), 1, text.size(), mFile);
    std::fflush(mFile);
}

std::string LogNull::Stamp()
{
    std::string stamp = "[";
    if (!mTicksOnly)
        stamp += GetTimeString() + " : ";
    stamp += std::to_string(Platform::TickMs());
    stamp += "] ";
    return stamp;
}

// A second start of the program creates its log before it learns that another copy runs (and then ends): that
// copy's log, the same file, is left as it was, rather than emptied under the copy still writing it.
void LogNull::CreateFile(const std::string& fileName)
{
    if (fileName.empty())
        return;
    errno = 0;
    const Platform::OwnedFileResult result = Platform::OpenOwnedFile(fileName, mFile);
    const int error = errno;
    mFileInUse = result == Platform::OwnedFileResult::kInUse;
    if (result == Platform::OwnedFileResult::kFailed)
        SayUnwritableLog(fileName, error);
}

void LogNull::CloseFile()
{
    Platform::CloseOwnedFile(mFile);
    mFile = nullptr;
}

LogHtmlFile::LogHtmlFile(const std::string& fileName)
{
    mSeparator = "<br>\r\n";
    CreateFile(fileName);
    if (mFile)
        WriteRaw("<html> <body> <basefont size=2 face=\"Courier New\">Log file started   " + GetTimeString() +
                 mSeparator + mSeparator);
}

LogHtmlFile::~LogHtmlFile()
{
    if (!mFile)
        return;
    WriteRaw(mSeparator + "Log file closed...</body></html>" + mSeparator);
    if (!mKeepOpen)
        CloseFile();
}

void LogHtmlFile::WriteLevel(const std::string& text, int level)
{
    if (!mFile || text.empty())
        return;
    const std::string escaped = EscapeHtml(text);
    const LogLevel* entry = GetLevel(level);
    if (entry)
        WriteRaw("<font color=#" + entry->colour + ">");
    if (mStamp)
        WriteRaw(Stamp());
    if (entry)
        WriteRaw(entry->name + ": ");
    WriteRaw(escaped);
    if (entry)
        WriteRaw("<font color=#000000>");
    if (mLineEnd)
        WriteRaw(mSeparator);
}

void LogHtmlFile::WriteSeparator()
{
    WriteRaw(mSeparator);
}

void LogHtmlFile::WriteSystemInfo()
{
    WriteRaw("<font color=#009000>");
    LogNull::WriteSystemInfo();
    WriteRaw("<font color=#000000>");
}

LogTextFile::LogTextFile(const std::string& fileName)
{
    mSeparator = "\r\n";
    CreateFile(fileName);
    Write("Log file started   ");
    Write(GetTimeString());
    WriteSeparator();
    WriteSeparator();
}

LogTextFile::~LogTextFile()
{
    if (!mFile)
        return;
    WriteRaw(mSeparator + "Log file closed..." + mSeparator);
    if (!mKeepOpen)
        CloseFile();
}

void LogTextFile::WriteLevel(const std::string& text, int level)
{
    if (!mFile || text.empty())
        return;
    const LogLevel* entry = GetLevel(level);
    if (mStamp)
        WriteRaw(Stamp());
    if (entry)
        WriteRaw(entry->name + ": ");
    WriteRaw(text);
    if (mLineEnd)
        WriteRaw(mSeparator);
}

// Nothing is ever written to the leak log, so its file is closed as soon as it exists.
LogTextFileLeacks::LogTextFileLeacks(const std::string& fileName)
{
    if (fileName.empty() || gLeakLogCreated.exchange(true))
        return;
    CreateFile(fileName);
    CloseFile();
}

void LogTextFileLeacks::ForgetCreatedFile()
{
    gLeakLogCreated = false;
}

} // namespace EngineQ

LogManager::LogManager(const std::string& folder, int channelCount, bool leakLog, int channelKind, bool keepOpen)
{
    if (folder.empty())
        return;
    EnsureDirectory(folder.c_str());
    mFolder = folder + "/";
    mChannelKind = channelKind;
    mKeepOpen = keepOpen;
    mChannels.resize(channelCount > 0 ? static_cast<std::size_t>(channelCount) : 0);
    bool inUse = false;
    for (int i = 0; i < channelCount; ++i)
    {
        CreateChannel(i);
        inUse = inUse || mChannels[static_cast<std::size_t>(i)]->FileInUse();
    }
    // The leak log of a folder that another running copy logs into is that copy's as well.
    if (leakLog && !inUse)
        mLeakLog = std::make_unique<EngineQ::LogTextFileLeacks>(mFolder + "leacks.log");
}

LogManager::~LogManager()
{
    for (auto& channel : mChannels)
        channel.reset();
    mChannels.clear();
    mLeakLog.reset();
}

bool LogManager::IsValidIndex(int index) const
{
    return index >= 0 && index < GetChannelCount();
}

void LogManager::CreateChannel(int index)
{
    if (!IsValidIndex(index))
        return;
    auto& slot = mChannels[static_cast<std::size_t>(index)];
    // Close an old channel first so that two handles never write the same file.
    slot.reset();
    const std::string fileName = mFolder + "log_" + std::to_string(index) + (mChannelKind == 1 ? ".html" : ".txt");
    if (mChannelKind == 1)
        slot = std::make_unique<EngineQ::LogHtmlFile>(fileName);
    else
        slot = std::make_unique<EngineQ::LogTextFile>(fileName);
    slot->SetOption(EngineQ::LogNull::kOptionLineEnd, true);
    slot->SetOption(EngineQ::LogNull::kOptionStamp, true);
    slot->SetOption(EngineQ::LogNull::kOptionTicksOnly, true);
    slot->SetOption(EngineQ::LogNull::kOptionKeepOpen, mKeepOpen);
    slot->SetLevel(0, {"WARNING", "808000"});
    slot->SetLevel(1, {"ERROR", "ff0000"});
    if (index == 0)
        slot->WriteSystemInfo();
}

void LogManager::ReopenChannel(int index)
{
    if (!IsValidIndex(index))
        return;
    mChannels[static_cast<std::size_t>(index)].reset();
    CreateChannel(index);
}

EngineQ::LogNull* LogManager::GetChannel(int index)
{
    if (!IsValidIndex(index))
        return nullptr;
    return mChannels[static_cast<std::size_t>(index)].get();
}

// The manager is built and destroyed outside the lock: its channels write files meanwhile, and no other
// thread can reach a manager that is not installed.
void CreateLog(std::string folder, int channelCount, bool leakLog, int channelKind, bool keepOpen)
{
    DestroyLog();
    std::unique_ptr<LogManager> manager;
    try
    {
        manager = std::make_unique<LogManager>(folder, channelCount, leakLog, channelKind, keepOpen);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
    std::lock_guard lock(gLogMutex);
    gLogManager = std::move(manager);
    gLogFolder = folder;
}

std::string GetLogFolder()
{
    std::lock_guard lock(gLogMutex);
    return gLogFolder;
}

void DestroyLog()
{
    std::unique_ptr<LogManager> manager;
    {
        std::lock_guard lock(gLogMutex);
        manager = std::move(gLogManager);
        gLogFolder.clear();
    }
}

void LogChannelLevel(int channel, std::string text, int level)
{
    std::lock_guard lock(gLogMutex);
    if (!gLogManager)
        return;
    if (EngineQ::LogNull* target = gLogManager->GetChannel(channel))
        target->WriteLevel(text, level);
}

void Log(std::string text, int level)
{
    LogChannelLevel(0, std::move(text), level);
}

void LogOrStderr(std::string text, int level)
{
    {
        std::lock_guard lock(gLogMutex);
        EngineQ::LogNull* target = gLogManager ? gLogManager->GetChannel(0) : nullptr;
        if (target != nullptr && target->HasFile())
        {
            target->WriteLevel(text, level);
            return;
        }
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}

void LogPlain(std::string text)
{
    LogChannelLevel(0, std::move(text), -1);
}

void LogChannel(int channel, std::string text)
{
    LogChannelLevel(channel, std::move(text), -1);
}

void LogSeparator()
{
    LogChannelSeparator(0);
}

void LogChannelSeparator(int channel)
{
    std::lock_guard lock(gLogMutex);
    if (!gLogManager)
        return;
    if (EngineQ::LogNull* target = gLogManager->GetChannel(channel))
        target->WriteSeparator();
}

void ReopenLogChannel(int channel)
{
    std::lock_guard lock(gLogMutex);
    if (gLogManager)
        gLogManager->ReopenChannel(channel);
}
