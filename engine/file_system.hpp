#pragma once
// Whole-file access for the engine libraries: open by name, ask the size, read or write in one piece,
// close. One file system is the process-wide current one; the game uses the pack-aware kind.

#include <cstddef>
#include <functional>
#include <list>
#include <string>

struct PakFileHandle;

namespace EngineQ
{

struct FileSystemHandle; // owned by the file system that opened it; valid until Close

// Opens nothing; the base of the others.
class FileSystemNull
{
public:
    FileSystemNull() = default;
    virtual ~FileSystemNull() = default;
    FileSystemNull(const FileSystemNull&) = delete;
    FileSystemNull& operator=(const FileSystemNull&) = delete;

    // Mode: not writable "rb"; writable and for writing "w+b"; writable and not for writing "r+b", or "rb"
    // when the file can't be opened for writing (its writes then fail).
    virtual FileSystemHandle* Open(std::string name, bool forWriting);
    // A file opened for writing is written beside its target, under a temporary name of its own, and
    // replaces it only here, so a crash mid-save never leaves a short file; false when that final step
    // failed (the original stays). Closing a handle that is not open here is a programmer error.
    virtual bool Close(FileSystemHandle* handle);
    virtual int GetSize(FileSystemHandle* handle); // -1 on failure in the file-backed kinds
    virtual int Tell(FileSystemHandle* handle);
    virtual int Seek(FileSystemHandle* handle, int offset); // from the start; 0 on success
    virtual int Read(FileSystemHandle* handle, void* buffer, int count);
    virtual int Write(FileSystemHandle* handle, const void* bytes, int count);

    void SetWritable(bool flag) { mWritable = flag; }
    [[nodiscard]] bool IsWritable() const { return mWritable; }
    // Why the last file opened for writing was not saved, as the system put it ("No space left on device",
    // "Read-only file system"); empty once a save went through. Only the file-backed kinds fill it in.
    [[nodiscard]] const std::string& GetLastWriteError() const { return mLastWriteError; }
    // Why the last Open that failed to read a file found something under its name that can't be read ("it is a
    // named pipe, not a file", "Permission denied"): such a file is there and must not be taken as missing, nor
    // saved over as if nothing were lost. Empty after an Open that succeeded or found nothing there. Only the
    // file-backed kinds fill it in.
    [[nodiscard]] const std::string& GetLastOpenError() const { return mLastOpenError; }

protected:
    bool mWritable = false;
    std::string mLastWriteError;
    std::string mLastOpenError;
};

// The file-backed kinds: a list of open handles over one set of file operations (FileOps). They differ
// only in those operations, in how the size is found, and in the class name their log lines carry.
class FileSystemFiles : public FileSystemNull
{
public:
    // Closes files still open. An unfinished replacement is dropped, with an error in the log, and its
    // target is left as it was: only Close commits a save.
    ~FileSystemFiles() override;

    FileSystemHandle* Open(std::string name, bool forWriting) override;
    bool Close(FileSystemHandle* handle) override;
    int Tell(FileSystemHandle* handle) override;
    int Seek(FileSystemHandle* handle, int offset) override;
    int Read(FileSystemHandle* handle, void* buffer, int count) override;
    int Write(FileSystemHandle* handle, const void* bytes, int count) override;

    struct FileOps; // defined beside the kinds' tables in file_system.cpp

protected:
    // ops and className ("FileSystemGeneric") are static; className leads the log lines.
    FileSystemFiles(const FileOps& ops, const char* className);
    [[nodiscard]] const FileOps& Ops() const { return mOps; }

private:
    const FileOps& mOps;
    const char* mClassName;
    std::list<FileSystemHandle> mHandles; // nodes never move: a handle is the address of its record
};

// Plain files through the C library, bytes unchanged.
class FileSystemGeneric : public FileSystemFiles
{
public:
    FileSystemGeneric();
    // The size on disk of the file under its name (its replacement while writing); the position stays.
    int GetSize(FileSystemHandle* handle) override;
};

// Through the pack-aware wrappers: "rb" prefers a record of the pack, the other modes open the disk file.
// Reads and writes pass the coding transform as the wrappers do.
class FileSystemTamrel : public FileSystemFiles
{
public:
    FileSystemTamrel();
    // By seeking to the end: the position is 0 afterwards.
    int GetSize(FileSystemHandle* handle) override;
};

// Loose files: the disk side of the pack-aware handles (a PakFileHandle with a stream and no record). The
// pack reader serves every name it holds no record of through these, and the Pak wrappers serve every
// name through them while no reader is published. Bytes pass unchanged; a null handle gets -1 (EOF), 0,
// null or true (end of file), as the C library would answer a failed call.
[[nodiscard]] PakFileHandle* LooseFileOpen(const char* name, const char* mode); // mode in any case ("RB")
int LooseFileClose(PakFileHandle* file); // frees the handle; the C library's result
int LooseFileSeek(PakFileHandle* file, long offset, int origin);
int LooseFileTell(PakFileHandle* file);
std::size_t LooseFileRead(void* buffer, int elementSize, int count, PakFileHandle* file); // whole elements
std::size_t LooseFileWrite(const void* bytes, int elementSize, int count, PakFileHandle* file);
// Flushes the writes to the disk (fflush and fsync); false without a stream or when that failed.
bool LooseFileSync(PakFileHandle* file);
int LooseFileGetC(PakFileHandle* file);
int LooseFileUnGetC(int character, PakFileHandle* file);
char* LooseFileGetS(char* buffer, int length, PakFileHandle* file);
bool LooseFileEof(PakFileHandle* file);

} // namespace EngineQ

// Tests only: asked for every finished replacement, after it was flushed and before it is renamed over its
// target (fileName as given to Open); false stops the save there, as a crash would, and the target stays as
// it was. Empty (the default) lets every save through. Main thread only.
void SetReplacementCheck(std::function<bool(const std::string& fileName)> check);

// 0 null, 1 generic (plain files), 2 pack-aware; the new one becomes current. Other kinds: null, and the
// current one stays. A file system it replaces is kept alive (callers may still hold it), not deleted.
EngineQ::FileSystemNull* CreateFileSystem(int kind);
void DestroyFileSystem();
[[nodiscard]] EngineQ::FileSystemNull* GetFileSystem();
[[nodiscard]] EngineQ::FileSystemHandle* FileOpen(std::string name, bool forWriting);
bool FileClose(EngineQ::FileSystemHandle* handle);
int FileGetSize(EngineQ::FileSystemHandle* handle);
int FileTell(EngineQ::FileSystemHandle* handle);
int FileSeek(EngineQ::FileSystemHandle* handle, int offset);
int FileRead(EngineQ::FileSystemHandle* handle, void* buffer, int count);
int FileWrite(EngineQ::FileSystemHandle* handle, const void* bytes, int count);
void FileSystemSetWritable(bool flag);
// The current file system's GetLastWriteError; empty without one.
[[nodiscard]] std::string FileLastWriteError();
// The current file system's GetLastOpenError; empty without one.
[[nodiscard]] std::string FileLastOpenError();
// Why something under the name (a content name: "\" or "/", any case) can't be opened to be read, as
// GetLastOpenError gives it ("it is a named pipe, not a file"); empty when nothing is there or it opens.
[[nodiscard]] std::string FileUnreadableReason(const std::string& name);
// Whether this user may write the existing file, or create files in the existing folder, named as content
// names are ("\" or "/", any case): false also for a read-only disk or a file or folder locked against change.
[[nodiscard]] bool PathCanBeWritten(const std::string& name);
