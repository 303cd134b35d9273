#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Files/Atomic/FolderLock.h"

namespace
{
std::atomic<unsigned> s_AtomicWriteCounter{0};

void SetAtomicWriteError(std::string* error, const char* step, const std::string& path, int code)
{
    if (error != nullptr)
        *error = std::string(step) + " " + path + ": " + std::strerror(code);
}

// A name no other writer uses at the same time: the process, a counter of this process's
// writes and the clock (for a process id reused after a crash left a temporary file behind).
std::string AtomicWriteTemporaryName(const std::string& path)
{
    const unsigned count = s_AtomicWriteCounter.fetch_add(1, std::memory_order_relaxed);
    const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
    char suffix[80];
    std::snprintf(suffix, sizeof(suffix), ".%ld.%u.%llx.tmp", long(getpid()), count, now);
    return path + suffix;
}

bool WriteAllToDescriptor(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

std::string FolderOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The writer's process of a temporary name of `base` ("<base>.<pid>.<count>.<clock>.tmp"), or
// 0 when the name is no such temporary name.
long TemporaryNameWriter(const char* name, const std::string& base)
{
    const size_t length = std::strlen(name);
    if (length <= base.size() + 1 || std::strncmp(name, base.c_str(), base.size()) != 0 || name[base.size()] != '.' ||
        length < 4 || std::strcmp(name + length - 4, ".tmp") != 0)
        return 0;
    const char* at = name + base.size() + 1;
    const char* end = name + length - 4;
    long pid = 0;
    int fields = 0;
    while (at < end && fields < 3)
    {
        const char* start = at;
        long value = 0;
        while (at < end && (fields == 2 ? std::isxdigit(static_cast<unsigned char>(*at)) != 0 : (*at >= '0' && *at <= '9')))
        {
            // Process numbers stay below 2^22 on Linux.
            if (fields == 0 && (value = value * 10 + (*at - '0')) > 4194304)
                return 0;
            ++at;
        }
        if (at == start)
            return 0;
        if (fields == 0)
            pid = value;
        ++fields;
        if (fields < 3)
        {
            if (at >= end || *at != '.')
                return 0;
            ++at;
        }
    }
    return fields == 3 && at == end ? pid : 0;
}

// A temporary file whose writer went without finishing (killed, or the machine stopped): no
// writer holds its lock, and its process is gone (or it is older than any write takes, for a
// process number used again since).
bool TemporaryFileAbandoned(int folder, const char* name, long writer)
{
    const int fd = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool abandoned = false;
    struct stat info;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        const bool gone = writer != long(getpid()) && kill(pid_t(writer), 0) != 0 && errno == ESRCH;
        abandoned = gone || std::time(nullptr) - info.st_mtime > kAbandonedTemporarySeconds;
    }
    close(fd);
    return abandoned;
}

// Removes the temporary files of earlier writes of `path` that were left behind.
void RemoveAbandonedTemporaries(const std::string& path)
{
    const std::string folderPath = FolderOfPath(path);
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR* folder = opendir(folderPath.c_str());
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder))
    {
        const long writer = TemporaryNameWriter(entry->d_name, base);
        if (writer > 0 && TemporaryFileAbandoned(dirfd(folder), entry->d_name, writer))
            unlinkat(dirfd(folder), entry->d_name, 0);
    }
    closedir(folder);
}
} // namespace

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    if (data == nullptr && size > 0)
    {
        SetAtomicWriteError(error, "No data to write to", path, EINVAL);
        return false;
    }
    std::string refusal;
    if (FolderWritesRefused(path, &refusal))
    {
        if (error != nullptr)
            *error = refusal;
        return false;
    }
    RemoveAbandonedTemporaries(path);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; attempt++)
    {
        temporary = AtomicWriteTemporaryName(path);
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        SetAtomicWriteError(error, "Cannot create a temporary file to write", path, errno);
        return false;
    }
    // Held until the descriptor closes: a later write's clean-up leaves this file alone. (A
    // file system without locks only loses that protection.)
    flock(fd, LOCK_EX | LOCK_NB);
    const char* failedStep = nullptr;
    int code = 0;
    if (!WriteAllToDescriptor(fd, data, size))
    {
        failedStep = "Cannot write";
        code = errno;
    }
    else if (fsync(fd) != 0)
    {
        failedStep = "Cannot flush";
        code = errno;
    }
    if (close(fd) != 0 && failedStep == nullptr)
    {
        failedStep = "Cannot close";
        code = errno;
    }
    if (failedStep == nullptr && std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        failedStep = "Cannot replace";
        code = errno;
    }
    if (failedStep != nullptr)
    {
        unlink(temporary.c_str());
        SetAtomicWriteError(error, failedStep, path, code);
        return false;
    }
    // The rename is only durable once the folder's entry is on the disk. File systems that
    // cannot flush a folder say so with EINVAL; nothing more can be done there.
    const int folder = open(FolderOfPath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        const int flushed = fsync(folder);
        const int flushError = errno;
        close(folder);
        if (flushed != 0 && flushError != EINVAL)
        {
            SetAtomicWriteError(error, "Cannot flush the folder of", path, flushError);
            return false;
        }
    }
    return true;
}
