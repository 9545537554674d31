#pragma once
// A file system held in memory for tests: files are byte strings in a map. Like the file-backed kinds,
// a file opened for writing replaces its target only at Close, and not after a short write. Faults can
// be switched on to test the callers' error paths.

#include "engine/file_system.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TestSupport
{

class MemoryFileSystem : public EngineQ::FileSystemNull
{
public:
    MemoryFileSystem(); // writable
    ~MemoryFileSystem() override;

    EngineQ::FileSystemHandle* Open(std::string name, bool forWriting) override;
    bool Close(EngineQ::FileSystemHandle* handle) override;
    int GetSize(EngineQ::FileSystemHandle* handle) override;
    int Tell(EngineQ::FileSystemHandle* handle) override;
    int Seek(EngineQ::FileSystemHandle* handle, int offset) override;
    int Read(EngineQ::FileSystemHandle* handle, void* buffer, int count) override;
    int Write(EngineQ::FileSystemHandle* handle, const void* bytes, int count) override;

    void SetFile(const std::string& name, const std::string& bytes) { mFiles[name] = bytes; }
    void RemoveFile(const std::string& name) { mFiles.erase(name); }
    [[nodiscard]] bool HasFile(const std::string& name) const { return mFiles.count(name) != 0; }
    // "" for a missing file.
    [[nodiscard]] std::string GetFile(const std::string& name) const;
    [[nodiscard]] const std::map<std::string, std::string>& Files() const { return mFiles; }
    [[nodiscard]] int OpenHandleCount() const { return static_cast<int>(mHandles.size()); }
    // Successful Close calls of files opened for writing, i.e. files written.
    [[nodiscard]] int CommitCount() const { return mCommits; }

    // Faults: opening for writing fails; Close of a written file fails (the target stays as it was);
    // Write stores at most this many bytes per call (-1: no limit); Read returns 0.
    void SetOpenForWritingFails(bool fails) { mOpenForWritingFails = fails; }
    void SetCloseFails(bool fails) { mCloseFails = fails; }
    void SetWriteLimit(int bytes) { mWriteLimit = bytes; }
    void SetReadFails(bool fails) { mReadFails = fails; }

private:
    struct Handle;
    Handle* Find(EngineQ::FileSystemHandle* handle) const;

    std::map<std::string, std::string> mFiles;
    std::vector<std::unique_ptr<Handle>> mHandles; // open ones
    int mCommits = 0;
    bool mOpenForWritingFails = false;
    bool mCloseFails = false;
    int mWriteLimit = -1;
    bool mReadFails = false;
};

} // namespace TestSupport
