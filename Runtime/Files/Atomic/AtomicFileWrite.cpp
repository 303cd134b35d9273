#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
} // namespace

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, std::string* error)
{
    if (data == nullptr && size > 0)
    {
        SetAtomicWriteError(error, "No data to write to", path, EINVAL);
        return false;
    }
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
