#pragma once
// One writer per folder across processes: a process takes a folder's lock (an advisory lock on
// the folder itself, so nothing is left in it), and while another process holds it, this one
// refuses every write into the folder and below it through the atomic write, the renames and
// the deletions of its callers. The kernel drops the lock when its holder ends, killed or not,
// so a crashed holder never blocks the next start.
#include <string>

enum class FolderLockResult
{
    kHeld,          // this process holds the folder's lock now (or held it already)
    kHeldElsewhere, // another process holds it: writes into the folder are refused from now on
    kUnavailable,   // the folder cannot be made or locked (the file system has no locks): no guard
};

// Takes the lock of `folder` (made first when missing) without waiting. `message` (when given)
// says what came of it in a line for the log (empty when the lock was simply taken).
FolderLockResult LockFolderForWriting(const std::string& folder, std::string* message);
// Lets go of a lock this process took, and of the refusal another holder caused.
void UnlockFolder(const std::string& folder);

// True when `path` lies in (or is) a folder another process holds; `why` (when given) then
// says so, naming the path and the folder.
bool FolderWritesRefused(const std::string& path, std::string* why);
