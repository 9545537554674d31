#pragma once
// One running copy per folder of data. The first instance holds an exclusive lock on a file named after the
// product in the folder whose data it owns (the game's player folder; the user's runtime folder for a
// program without one); a second instance on the same folder finds the lock taken, whatever else differs
// between the two (their runtime folders, their working folders, the path they reach the folder by). The
// second instance can also wake the first: the first listens on a datagram socket beside the lock file and
// reports each notification once (TakeNotification), which the application turns into its "another instance
// started" message.

#include <cstdio>
#include <memory>
#include <string>

namespace Platform
{

class InstanceLock
{
public:
    virtual ~InstanceLock() = default;
    // True once for each notification sent by NotifyInstance since the last call. Never blocks.
    [[nodiscard]] virtual bool TakeNotification() = 0;
};

enum class InstanceResult
{
    kAcquired,       // this process is the first: keep the lock for the life of the process
    kAlreadyRunning, // another live process holds it
    kFailed,         // no lock could be made (the folder takes no file, a folder that is not empty stands under
                     // the lock's name, or an entry that is no plain file stands there in a folder that takes no
                     // lock of its own, so that it can't be removed safely): the caller takes another folder's
                     // lock or runs on without one
};

// folder: the folder the lock guards, made when missing; the lock is "<folder>/<name>.lock", never followed
// through a link: a link, pipe, socket, device node or empty folder under that name is removed (the link itself,
// never what it points at) and the lock made in its place. name: a product-specific name such as "ProductMutex";
// characters that cannot be in a file name are replaced. The lock goes away with the object or with the process,
// even when it crashes, and a child process never keeps it (a child forked without exec does not hold it). Starts
// that meet, however their steps interleave, give one holder: a plain file under the name (a start's lock, maybe
// held) is never moved or removed by any start, entries that are not plain files are removed one start at a time,
// and the lock held is always on the file at the name. Nothing is ever left in the folder but the lock file and
// the holder's socket.
[[nodiscard]] InstanceResult AcquireInstanceLock(const std::string& folder, const std::string& name,
                                                 std::unique_ptr<InstanceLock>& out);

// For tests: the steps of a start's take-over of the lock, at each of which another start may act.
enum class InstanceLockStep
{
    kOpen,         // before the entry under the lock's name is opened, or a plain file made where none stands
    kLock,         // a plain file opened, before it is locked
    kCheck,        // locked, before the look that the file locked is still the one under the name
    kTakeOver,     // no plain file under the name: before the folder's take-over turn is asked for
    kTakeOverBusy, // another start has the take-over turn: in place of the pause before this one asks again
    kRemove,       // the turn held and the entry looked at, before it is removed
    kRemoved,      // removed (or found gone, or a plain file by now), before the turn is let go
};
// Called on the start's own thread at each step; nullptr (the default) for none.
using InstanceLockSeam = void (*)(InstanceLockStep);
void SetInstanceLockSeam(InstanceLockSeam seam);

// Tells the instance that holds the lock of that name in that folder; false when none listens.
bool NotifyInstance(const std::string& folder, const std::string& name);

// A file that one process at a time writes, such as the log of a running copy: opened for writing (made when
// missing) and emptied only when no other live process holds it; this process then holds it until
// CloseOwnedFile. kInUse: another process holds it, and nothing was changed (the file is not even emptied), so a
// start that finds another copy running leaves that copy's file as it is. A child process never keeps the hold.
enum class OwnedFileResult
{
    kOpened,
    kInUse,
    kFailed, // cannot be made or written, or not a plain file (a pipe, a device)
};
[[nodiscard]] OwnedFileResult OpenOwnedFile(const std::string& path, std::FILE*& out);
// Closes a file OpenOwnedFile opened, which ends the hold; nullptr does nothing.
void CloseOwnedFile(std::FILE* file);

} // namespace Platform
