/*
 * Takes an exclusive advisory lock on the folder itself and keeps the outcome in one process-wide
 * table, guarded by a mutex. A lock that was won lives as an open descriptor in the held list, and
 * one lost to another holder puts the folder in the refused list. The write check looks only at
 * the refused list, so a folder that was never asked for, or could not be locked, stays writable.
 */
#include "Runtime/Files/Atomic/FolderLock.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
struct FolderLocks
{
    std::mutex mutex;
    // Folders this process holds, with the descriptor that holds each.
    std::vector<std::pair<std::string, int>> held;
    // Folders another process held when this one asked.
    std::vector<std::string> refused;
};

FolderLocks& Locks()
{
    static FolderLocks* locks = new FolderLocks;   // never destroyed: writers may run at exit
    return *locks;
}

// Makes "/data/" and "/data" the same key in both lists; a lone "/" is kept.
std::string WithoutTrailingSlashes(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool MakeFolders(const std::string& folder)
{
    // Creates each parent in turn: "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1 keeps a
    // leading slash from giving an empty part.
    for (size_t at = 1; at <= folder.size(); ++at)
    {
        if (at < folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also reports EEXIST for a plain file of that name, so the last word is whether a
    // folder is there.
    struct stat info;
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Within(const std::string& path, const std::string& folder)
{
    // The character after the prefix must be a slash, so "/data/ab" is not within "/data/a". The
    // root needs its own case because its slash is already part of the prefix.
    return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/' || folder == "/");
}
} // namespace

FolderLockResult LockFolderForWriting(const std::string& given, std::string* message)
{
    const std::string folder = WithoutTrailingSlashes(given);
    FolderLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    // A second open of the same folder would conflict with this process's own flock and look like
    // another holder, so the list is asked first.
    for (const auto& [name, fd] : locks.held)
        if (name == folder)
            return FolderLockResult::kHeld;
    if (folder.empty() || !MakeFolders(folder))
    {
        if (message != nullptr)
            *message = "The folder " + folder + " cannot be made: " + std::strerror(errno) + "; it is used without a lock.";
        return FolderLockResult::kUnavailable;
    }
    // Close-on-exec keeps a program started from here from inheriting the descriptor and holding
    // the lock on.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
    {
        if (message != nullptr)
            *message = "The folder " + folder + " cannot be opened to lock it: " + std::strerror(errno) + "; it is used without a lock.";
        return FolderLockResult::kUnavailable;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    {
        locks.held.emplace_back(folder, fd);
        if (message != nullptr)
            message->clear();
        return FolderLockResult::kHeld;
    }
    // Saved first because close may change errno.
    const int cause = errno;
    close(fd);
    if (cause == EWOULDBLOCK)
    {
        locks.refused.push_back(folder);
        if (message != nullptr)
            *message = "Another player uses the folder " + folder + ": this one reads it but writes nothing to it.";
        return FolderLockResult::kHeldElsewhere;
    }
    if (message != nullptr)
        *message = "The folder " + folder + " cannot be locked: " + std::strerror(cause) + "; it is used without a lock.";
    return FolderLockResult::kUnavailable;
}

void UnlockFolder(const std::string& given)
{
    const std::string folder = WithoutTrailingSlashes(given);
    FolderLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    for (auto it = locks.held.begin(); it != locks.held.end();)
    {
        if (it->first == folder)
        {
            // Closing the descriptor is what releases the lock.
            close(it->second);
            it = locks.held.erase(it);
        }
        else
            ++it;
    }
    // Each lost attempt added an entry; this removes all equal ones at once.
    std::erase(locks.refused, folder);
}

bool FolderWritesRefused(const std::string& path, std::string* why)
{
    FolderLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    for (const std::string& folder : locks.refused)
        if (Within(path, folder))
        {
            if (why != nullptr)
                *why = "Not writing " + path + ": another player uses the folder " + folder;
            return true;
        }
    return false;
}
