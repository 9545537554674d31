#pragma once
// Log channels and their manager. A channel writes one file; every piece of a message goes to the file in
// its own write followed by a flush, so the file is complete up to the last message if the process dies.
// The channels take no lock: the free functions of engine/log.hpp serialise all writes through the manager.

#include "engine/avector.hpp"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace EngineQ
{

// One row of a channel's level table; colour is six hexadecimal digits without "#".
struct LogLevel
{
    std::string name;
    std::string colour;
};

// Writes nothing; the base of the real channels, whose system block it composes from Write and
// WriteSeparator so that each channel decorates it in its own way.
class LogNull
{
public:
    static constexpr int kLevelCount = 8;
    // SetOption indexes.
    static constexpr int kOptionLineEnd = 0;   // the separator after every message
    static constexpr int kOptionStamp = 1;     // "[time : ticks] " before every message
    static constexpr int kOptionKeepOpen = 2;  // the destructor writes the footer but leaves the file open
    static constexpr int kOptionTicksOnly = 3; // the stamp leaves the local time out

    LogNull();
    virtual ~LogNull();
    LogNull(const LogNull&) = delete;
    LogNull& operator=(const LogNull&) = delete;

    // level: an index into the level table; any other value (-1 by convention) means no level.
    virtual void WriteLevel(const std::string& text, int level);
    virtual void Write(const std::string& text);
    virtual void WriteSeparator();
    // The operating system, memory and processor block, written without stamps or line ends.
    virtual void WriteSystemInfo();

    void SetOption(int index, bool value); // other indexes are ignored
    void SetLevel(int index, const LogLevel& entry);
    // Null for an index outside 0..7.
    [[nodiscard]] const LogLevel* GetLevel(int index) const;
    // The local time as asctime writes it, without its line end; refreshed on each call.
    const std::string& GetTimeString();
    void Reset();
    // The file is another running process's (that copy's log): this channel left it as it was and writes nothing.
    [[nodiscard]] bool FileInUse() const { return mFileInUse; }
    // Whether the channel writes a file: false when it could not be made or is another process's.
    [[nodiscard]] bool HasFile() const { return mFile != nullptr; }

protected:
    // One write and flush of text as it is; nothing without a file.
    void WriteRaw(std::string_view text);
    // "[" + time + " : " + ticks + "] ", the time left out with the ticks-only option.
    [[nodiscard]] std::string Stamp();
    // Creates the file anew; an empty name, a failure or a file another live process writes leaves the channel
    // without a file (the last sets FileInUse).
    void CreateFile(const std::string& fileName);
    void CloseFile();

    std::FILE* mFile = nullptr; // owned; closed by the derived destructor unless keep-open is set
    bool mFileInUse = false;
    bool mKeepOpen = false;
    bool mLineEnd = false;
    bool mStamp = false;
    std::string mSeparator;
    bool mTicksOnly = false;
    std::string mTimeText;
    LogLevel mLevels[kLevelCount];
};

// An HTML page: messages coloured by level, "<" ">" "&" escaped, lines ended by "<br>\r\n".
class LogHtmlFile : public LogNull
{
public:
    explicit LogHtmlFile(const std::string& fileName);
    ~LogHtmlFile() override;

    void WriteLevel(const std::string& text, int level) override;
    void WriteSeparator() override;
    void WriteSystemInfo() override;
};

// Plain text with "\r\n" line ends; messages are written unchanged.
class LogTextFile : public LogNull
{
public:
    explicit LogTextFile(const std::string& fileName);
    ~LogTextFile() override;

    void WriteLevel(const std::string& text, int level) override;
};

// Creates the leak-log file (empty) the first time one is constructed in the process, then writes nothing.
class LogTextFileLeacks : public LogNull
{
public:
    explicit LogTextFileLeacks(const std::string& fileName);

    // Makes the next construction create its file again, as in a fresh process. For tests.
    static void ForgetCreatedFile();
};

} // namespace EngineQ

// Owns the numbered channels "log_<n>.html" (kind 1) or "log_<n>.txt" in one folder and the leak log.
// Channel 0 opens with the system block.
class LogManager
{
public:
    // An empty folder creates nothing and every write through the manager does nothing.
    LogManager(const std::string& folder, int channelCount, bool leakLog, int channelKind, bool keepOpen);
    ~LogManager();
    LogManager(const LogManager&) = delete;
    LogManager& operator=(const LogManager&) = delete;

    // Creates channel index anew (its file is replaced); ignored outside 0..count-1.
    void CreateChannel(int index);
    // Closes the channel (footer written) and creates it again, so its file starts afresh.
    void ReopenChannel(int index);
    // Null for a bad index or an empty slot.
    [[nodiscard]] EngineQ::LogNull* GetChannel(int index);
    [[nodiscard]] int GetChannelCount() const { return static_cast<int>(mChannels.size()); }

private:
    [[nodiscard]] bool IsValidIndex(int index) const;

    EngineQ::AVector<std::unique_ptr<EngineQ::LogNull>> mChannels; // slots may be empty
    std::unique_ptr<EngineQ::LogTextFileLeacks> mLeakLog;
    std::string mFolder; // ends in "/" once channels exist
    int mChannelKind = 1;
    bool mKeepOpen = false;
};
