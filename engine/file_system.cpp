// Whole-file access for the engine libraries. Saves never lose data: a file opened for writing ("w+b")
// is written under a temporary name of its own beside its target ("<name>.<random>.tmp", created
// exclusively, so two handles saving one name never share it and a link planted under it is never
// followed), and only Close, after flushing it to the disk, renames it over the target. A crash, a full
// disk or a handle that is never closed leaves the old file as it was; the last Close wins. A target that is a
// link (a dotfiles set-up) is written through: the replacement is made beside the file it names and renamed over
// that file, so the link stays; one to no file or to nothing is never saved over. "r+b" edits the
// file in place, or only reads it when it can't be written. The loose-file side of the pack-aware handles lives here as
// well, the one place that opens and reads a content file from the disk for the pack reader and its wrappers.

#include "engine/file_system.hpp"

#include "engine/assert.hpp"
#include "engine/log.hpp"
#include "engine/pak_wrappers.hpp"
#include "platform/fs.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <random>
#include <system_error>
#include <vector>

namespace EngineQ
{

struct FileSystemHandle
{
    std::string fileName;          // as passed to Open
    PakFileHandle* file = nullptr; // opened and closed through the kind's FileOps
    // While writing a replacement: the file being written and the native path it replaces on Close.
    std::string tempName;
    std::string target;
    bool writeFailed = false; // a short write: the replacement is incomplete and must not be used
    int writeErrno = 0;       // the system's reason for the first short write
};

namespace
{

const char* OpenMode(bool writable, bool forWriting)
{
    if (!writable)
        return "rb";
    return forWriting ? "w+b" : "r+b";
}

// The native path a replacement goes to: the file as it exists on disk (its name may differ in case, as
// Windows-made content does), else the new name in the folder as it exists on disk.
std::string ReplacementTarget(const std::string& name)
{
    const std::string native = Platform::NativePath(name);
    if (Platform::Exists(native))
        return native;
    const std::string match = Platform::FindPathNoCase(native);
    if (match != native)
        return match;
    const auto slash = native.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return native;
    return Platform::FindPathNoCase(native.substr(0, slash)) + native.substr(slash);
}

// A fresh temporary name beside target: "<target>.<16 hex digits>.tmp". Random per process and counted
// within it, so handles of this and of other processes never pick the same one.
std::string TemporaryName(const std::string& target)
{
    static std::atomic<std::uint64_t> sCounter{std::random_device{}() * 0x9E3779B97F4A7C15ULL};
    const std::uint64_t value =
        sCounter.fetch_add(0x9E3779B97F4A7C15ULL) ^ static_cast<std::uint64_t>(Platform::ProcessId());
    char suffix[17];
    std::snprintf(suffix, sizeof(suffix), "%016llx", static_cast<unsigned long long>(value));
    return target + "." + suffix + ".tmp";
}

constexpr int kTemporaryNameTries = 8;

// Opens a replacement for record.fileName under a temporary name of its own: the file must not exist yet
// ("x"), so an existing file, a stale leftover or a planted link is never written through. openFile(name,
// mode) is the opener of the file system's kind; a name taken by someone else is tried again under another.
// A link at the name is written through, to the file it names, and stays a link; what may not be saved over (no
// file, a link to no file or to nothing) is left as it is: refusal says why, and nothing opens.
template <typename Opener>
auto OpenReplacement(FileSystemHandle& record, const char* mode, Opener openFile, std::string& refusal)
{
    refusal.clear();
    if (!Platform::FindSaveTarget(ReplacementTarget(record.fileName), record.target, refusal))
    {
        record.tempName.clear();
        return decltype(openFile(record.target, mode)){};
    }
    const std::string exclusiveMode = std::string(mode) + "x";
    for (int i = 0;; ++i)
    {
        record.tempName = TemporaryName(record.target);
        errno = 0;
        auto file = openFile(record.tempName, exclusiveMode.c_str());
        if (file || errno != EEXIST || i + 1 == kTemporaryNameTries)
        {
            if (!file)
                record.tempName.clear();
            return file;
        }
    }
}

std::function<bool(const std::string&)>& ReplacementCheck()
{
    static std::function<bool(const std::string&)> check;
    return check;
}

// The system's words for an errno value, or a plain reason when the failing call left none.
std::string ErrorText(int error)
{
    return error != 0 ? std::generic_category().message(error) : "the file can't be written";
}

// Renames a finished replacement over its target; on failure removes it, keeps the target and gives why
// (error: the errno of the step that failed before, 0 when none did).
std::string FinishReplacement(const FileSystemHandle& record, int error, const std::string& where)
{
    std::string reason;
    if (error == 0 && ReplacementCheck() && !ReplacementCheck()(record.fileName))
        reason = "stopped before it replaced the file";
    else if (error == 0 && Platform::RenameFile(record.tempName, record.target))
        return {};
    else
        reason = ErrorText(error != 0 ? error : errno);
    Platform::RemoveFile(record.tempName);
    Log(where + " Can't write file: " + record.fileName + ": " + reason, 0);
    return reason;
}

// The record of an open handle. A handle that is not open here (closed already, or another file system's)
// is the caller's mistake: asserted, then answered with end().
std::list<FileSystemHandle>::iterator FindRecord(std::list<FileSystemHandle>& handles, const FileSystemHandle* handle)
{
    for (auto it = handles.begin(); it != handles.end(); ++it)
        if (&*it == handle)
            return it;
    KEST_ASSERT(false, "file system: the handle is not open in this file system");
    return handles.end();
}

// A handle still open when its file system goes. A replacement is dropped, never committed: the caller
// never said it was complete, so the target stays as it was, as after a crash. Said in the log, since the
// caller's data is lost.
void DropOpenHandle(const FileSystemHandle& record, const std::string& where)
{
    if (record.tempName.empty())
        return;
    Platform::RemoveFile(record.tempName);
    Log(where + " Unsaved file dropped (never closed): " + record.fileName, 1);
}

int ClampSize(std::int64_t size)
{
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

} // namespace

FileSystemHandle* FileSystemNull::Open(std::string, bool)
{
    return nullptr;
}

bool FileSystemNull::Close(FileSystemHandle*)
{
    return false;
}

int FileSystemNull::GetSize(FileSystemHandle*)
{
    return 0;
}

int FileSystemNull::Tell(FileSystemHandle*)
{
    return 0;
}

int FileSystemNull::Seek(FileSystemHandle*, int)
{
    return 0;
}

int FileSystemNull::Read(FileSystemHandle*, void*, int)
{
    return 0;
}

int FileSystemNull::Write(FileSystemHandle*, const void*, int)
{
    return 0;
}

// ---- The file-backed kinds

struct FileSystemFiles::FileOps
{
    PakFileHandle* (*open)(const char* name, const char* mode);
    int (*close)(PakFileHandle* file);
    int (*seek)(PakFileHandle* file, long offset, int origin);
    int (*tell)(PakFileHandle* file);
    std::size_t (*read)(void* buffer, int elementSize, int count, PakFileHandle* file);
    std::size_t (*write)(const void* bytes, int elementSize, int count, PakFileHandle* file);
    bool (*sync)(PakFileHandle* file);
};

namespace
{

constexpr FileSystemFiles::FileOps kLooseFileOps{LooseFileOpen, LooseFileClose, LooseFileSeek, LooseFileTell,
                                                 LooseFileRead, LooseFileWrite, LooseFileSync};
constexpr FileSystemFiles::FileOps kPakFileOps{PakFOpen, PakFClose, PakFSeek, PakFTell, PakFRead, PakFWrite, PakFSync};

} // namespace

FileSystemFiles::FileSystemFiles(const FileOps& ops, const char* className) : mOps(ops), mClassName(className) {}

FileSystemFiles::~FileSystemFiles()
{
    for (FileSystemHandle& record : mHandles)
    {
        if (record.file)
            mOps.close(record.file);
        DropOpenHandle(record, std::string(mClassName) + "::~" + mClassName);
    }
}

FileSystemHandle* FileSystemFiles::Open(std::string name, bool forWriting)
{
    FileSystemHandle record;
    record.fileName = name;
    const char* mode = OpenMode(mWritable, forWriting);
    if (mode[0] == 'w')
    {
        std::string refusal;
        record.file = OpenReplacement(
            record, mode,
            [this](const std::string& tempName, const char* exclusiveMode)
            { return mOps.open(tempName.c_str(), exclusiveMode); },
            refusal);
        mLastWriteError = record.file ? std::string() : !refusal.empty() ? refusal : ErrorText(errno);
    }
    else
        record.file = mOps.open(name.c_str(), mode);
    // A file that can't be written (a read-only file or folder, a read-only disk) still reads: whoever opened
    // it only to read it must see its text, and a save of it fails later, at the write, where it is said.
    if (!record.file && mode[0] == 'r' && mode[1] == '+')
        record.file = mOps.open(name.c_str(), "rb");
    // Only a regular file opens (the platform refuses a named pipe, which would hold the game for ever, and a
    // folder or a socket); one that is there all the same is said with why, and kept apart from a missing one.
    mLastOpenError = record.file || mode[0] == 'w' ? std::string() : FileUnreadableReason(name);
    if (!record.file)
    {
        Log("Can't open file '" + name + "' in " + mClassName + "::Open" +
                (mode[0] == 'w' ? ": " + mLastWriteError
                                : (mLastOpenError.empty() ? std::string() : ": " + mLastOpenError)),
            0);
        return nullptr;
    }
    try
    {
        mHandles.push_back(std::move(record));
    }
    catch (const std::bad_alloc&)
    {
        mOps.close(record.file); // no record to close it by later; a replacement's name is swept at the next start
        throw;
    }
    return &mHandles.back();
}

bool FileSystemFiles::Close(FileSystemHandle* handle)
{
    if (!handle)
        return false;
    const auto it = FindRecord(mHandles, handle);
    if (it == mHandles.end())
        return false;
    // Out of the list before anything that may run out of memory (std::bad_alloc): the file is closed once,
    // here, whatever happens after.
    FileSystemHandle record = std::move(*it);
    mHandles.erase(it);
    bool ok = true;
    if (!record.tempName.empty())
    {
        // The first step that failed gives the reason: a short write, the flush to the disk, the close.
        int error = record.writeFailed ? (record.writeErrno != 0 ? record.writeErrno : EIO) : 0;
        if (error == 0 && !mOps.sync(record.file))
            error = errno != 0 ? errno : EIO;
        if (mOps.close(record.file) != 0 && error == 0)
            error = errno != 0 ? errno : EIO;
        mLastWriteError = FinishReplacement(record, error, std::string(mClassName) + "::Close");
        ok = mLastWriteError.empty();
    }
    else
        ok = mOps.close(record.file) == 0;
    return ok;
}

int FileSystemFiles::Tell(FileSystemHandle* handle)
{
    return handle ? mOps.tell(handle->file) : 0;
}

int FileSystemFiles::Seek(FileSystemHandle* handle, int offset)
{
    return handle ? mOps.seek(handle->file, offset, SEEK_SET) : 0;
}

int FileSystemFiles::Read(FileSystemHandle* handle, void* buffer, int count)
{
    KEST_ASSERT(buffer || count <= 0, "file system: no buffer behind a positive count");
    if (!handle || !buffer || count <= 0)
        return 0;
    return static_cast<int>(mOps.read(buffer, 1, count, handle->file));
}

int FileSystemFiles::Write(FileSystemHandle* handle, const void* bytes, int count)
{
    KEST_ASSERT(bytes || count <= 0, "file system: no bytes behind a positive count");
    if (!handle || !bytes || count <= 0)
        return 0;
    errno = 0;
    const auto written = static_cast<int>(mOps.write(bytes, 1, count, handle->file));
    if (written < count && !handle->writeFailed)
    {
        handle->writeFailed = true;
        handle->writeErrno = errno;
    }
    return written;
}

FileSystemGeneric::FileSystemGeneric() : FileSystemFiles(kLooseFileOps, "FileSystemGeneric") {}

int FileSystemGeneric::GetSize(FileSystemHandle* handle)
{
    if (!handle)
        return -1;
    // By name, found as the open did (loose content names may differ in case from the disk).
    const std::string& name = handle->tempName.empty() ? handle->fileName : handle->tempName;
    const std::int64_t size = Platform::FileSize(Platform::FindPathNoCase(name));
    return size < 0 ? -1 : ClampSize(size);
}

FileSystemTamrel::FileSystemTamrel() : FileSystemFiles(kPakFileOps, "FileSystemTamrel") {}

int FileSystemTamrel::GetSize(FileSystemHandle* handle)
{
    if (!handle)
        return -1;
    Ops().seek(handle->file, 0, SEEK_END);
    const int size = Ops().tell(handle->file);
    Ops().seek(handle->file, 0, SEEK_SET);
    return size;
}

// ---- Loose files

namespace
{

constexpr int kEof = -1;

} // namespace

PakFileHandle* LooseFileOpen(const char* name, const char* mode)
{
    if (!name || !mode)
        return nullptr;
    // The C library takes lower-case modes only ("RB" would fail).
    std::string cMode(mode);
    for (char& c : cMode)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::FILE* stream = Platform::OpenFile(name, cMode.c_str());
    if (!stream)
        return nullptr;
    auto file = std::make_unique<PakFileHandle>();
    file->stream = stream;
    return file.release();
}

int LooseFileClose(PakFileHandle* file)
{
    if (!file)
        return kEof;
    std::unique_ptr<PakFileHandle> owned(file);
    return owned->stream ? std::fclose(owned->stream) : 0;
}

int LooseFileSeek(PakFileHandle* file, long offset, int origin)
{
    return file && file->stream ? std::fseek(file->stream, offset, origin) : -1;
}

int LooseFileTell(PakFileHandle* file)
{
    return file && file->stream ? static_cast<int>(std::ftell(file->stream)) : -1;
}

std::size_t LooseFileRead(void* buffer, int elementSize, int count, PakFileHandle* file)
{
    KEST_ASSERT(buffer || count <= 0, "loose file: no buffer behind a positive count");
    if (!file || !file->stream || !buffer || count <= 0)
        return 0;
    return std::fread(buffer, static_cast<std::size_t>(std::max(elementSize, 1)), static_cast<std::size_t>(count),
                      file->stream);
}

int LooseFileGetC(PakFileHandle* file)
{
    return file && file->stream ? std::fgetc(file->stream) : kEof;
}

int LooseFileUnGetC(int character, PakFileHandle* file)
{
    return file && file->stream ? std::ungetc(character, file->stream) : kEof;
}

char* LooseFileGetS(char* buffer, int length, PakFileHandle* file)
{
    return file && file->stream && buffer && length > 0 ? std::fgets(buffer, length, file->stream) : nullptr;
}

std::size_t LooseFileWrite(const void* bytes, int elementSize, int count, PakFileHandle* file)
{
    if (!file || !file->stream || !bytes || elementSize <= 0 || count <= 0)
        return 0;
    return std::fwrite(bytes, static_cast<std::size_t>(elementSize), static_cast<std::size_t>(count), file->stream);
}

bool LooseFileSync(PakFileHandle* file)
{
    return file && file->stream && Platform::SyncFile(file->stream);
}

bool LooseFileEof(PakFileHandle* file)
{
    return !file || !file->stream || std::feof(file->stream) != 0;
}

} // namespace EngineQ

namespace
{

std::unique_ptr<EngineQ::FileSystemNull> gCurrentFileSystem;
// File systems that CreateFileSystem replaced: not deleted, since callers may still hold them.
std::vector<std::unique_ptr<EngineQ::FileSystemNull>> gReplacedFileSystems;

} // namespace

void SetReplacementCheck(std::function<bool(const std::string& fileName)> check)
{
    EngineQ::ReplacementCheck() = std::move(check);
}

EngineQ::FileSystemNull* CreateFileSystem(int kind)
{
    if (kind < 0 || kind > 2)
        return nullptr;
    if (gCurrentFileSystem)
        gReplacedFileSystems.push_back(std::move(gCurrentFileSystem));
    try
    {
        switch (kind)
        {
        case 0:
            gCurrentFileSystem = std::make_unique<EngineQ::FileSystemNull>();
            break;
        case 1:
            gCurrentFileSystem = std::make_unique<EngineQ::FileSystemGeneric>();
            break;
        default:
            gCurrentFileSystem = std::make_unique<EngineQ::FileSystemTamrel>();
            break;
        }
    }
    catch (const std::bad_alloc&)
    {
        gCurrentFileSystem.reset();
    }
    return gCurrentFileSystem.get();
}

void DestroyFileSystem()
{
    gCurrentFileSystem.reset();
}

EngineQ::FileSystemNull* GetFileSystem()
{
    return gCurrentFileSystem.get();
}

EngineQ::FileSystemHandle* FileOpen(std::string name, bool forWriting)
{
    return gCurrentFileSystem ? gCurrentFileSystem->Open(std::move(name), forWriting) : nullptr;
}

bool FileClose(EngineQ::FileSystemHandle* handle)
{
    return gCurrentFileSystem && gCurrentFileSystem->Close(handle);
}

int FileGetSize(EngineQ::FileSystemHandle* handle)
{
    return gCurrentFileSystem ? gCurrentFileSystem->GetSize(handle) : 0;
}

int FileTell(EngineQ::FileSystemHandle* handle)
{
    return gCurrentFileSystem ? gCurrentFileSystem->Tell(handle) : 0;
}

int FileSeek(EngineQ::FileSystemHandle* handle, int offset)
{
    return gCurrentFileSystem ? gCurrentFileSystem->Seek(handle, offset) : 0;
}

int FileRead(EngineQ::FileSystemHandle* handle, void* buffer, int count)
{
    return gCurrentFileSystem ? gCurrentFileSystem->Read(handle, buffer, count) : 0;
}

int FileWrite(EngineQ::FileSystemHandle* handle, const void* bytes, int count)
{
    return gCurrentFileSystem ? gCurrentFileSystem->Write(handle, bytes, count) : 0;
}

void FileSystemSetWritable(bool flag)
{
    if (gCurrentFileSystem)
        gCurrentFileSystem->SetWritable(flag);
}

std::string FileLastWriteError()
{
    return gCurrentFileSystem ? gCurrentFileSystem->GetLastWriteError() : std::string();
}

std::string FileLastOpenError()
{
    return gCurrentFileSystem ? gCurrentFileSystem->GetLastOpenError() : std::string();
}

std::string FileUnreadableReason(const std::string& name)
{
    return Platform::UnreadableReason(name);
}

bool PathCanBeWritten(const std::string& name)
{
    return Platform::CanWrite(Platform::FindPathNoCase(name));
}
