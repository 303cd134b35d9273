// The engine side of the scripts' file access (Runtime/Talvex/Bindings/Calls/FileCalls.h).
// Failures raise System.IO.IOException naming the path and the cause; a null path raises
// System.ArgumentNullException.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Files/Atomic/FolderLock.h"
#include "Runtime/Talvex/Bindings/Calls/FileCalls.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexChecked.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
[[noreturn]] void RaiseIOException(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseIOException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RaiseScriptException("System.IO", "IOException", format, args);
}

std::string FilePathOf(TalvexString* path, const char* parameter)
{
    if (path == nullptr)
        TalvexRaiseArgumentNull(parameter);
    std::string text(ScriptingStringToUtf8(path).c_str());
    if (text.empty() || text.find('\0') != std::string::npos)
        TalvexRaiseArgument("Empty path name is not legal.", parameter);
    return text;
}

bool System_IO_File_Exists(TalvexString* path)
{
    if (path == nullptr)
        return false;
    const std::string text(ScriptingStringToUtf8(path).c_str());
    struct stat info;
    return !text.empty() && stat(text.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole file, refused when it holds more than maxLength bytes: what a script reads from
// outside gets a bound before any of it is in memory.
TalvexArray* System_IO_File_ReadAllBytesBounded(TalvexString* path, int32_t maxLength)
{
    const std::string text = FilePathOf(path, "path");
    if (maxLength < 0)
        TalvexRaiseArgumentOutOfRange("maxLength", "Non-negative number required.");
    const int fd = open(text.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        RaiseIOException("Could not read \"%s\": %s", text.c_str(), strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        RaiseIOException("Could not read \"%s\": not a file", text.c_str());
    }
    if (info.st_size > maxLength)
    {
        close(fd);
        RaiseIOException("Could not read \"%s\": %lld bytes, more than the %d allowed", text.c_str(),
                         static_cast<long long>(info.st_size), maxLength);
    }
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(intptr_t(info.st_size));
    size_t done = 0;
    while (done < size_t(info.st_size))
    {
        const ssize_t got = read(fd, bytes->Elements() + done, size_t(info.st_size) - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            const int cause = got < 0 ? errno : 0;
            close(fd);
            RaiseIOException("Could not read \"%s\": %s", text.c_str(), cause != 0 ? strerror(cause) : "the file became shorter");
        }
        done += size_t(got);
    }
    close(fd);
    return bytes;
}

void System_IO_File_WriteAllBytesAtomically(TalvexString* path, TalvexArray* bytes)
{
    const std::string text = FilePathOf(path, "path");
    if (bytes == nullptr)
        TalvexRaiseArgumentNull("bytes");
    auto* data = static_cast<TalvexArrayOf<uint8_t>*>(bytes);
    std::string error;
    if (!WriteFileAtomically(text, data->Elements(), size_t(data->length), &error))
        RaiseIOException("%s", error.c_str());
}

// Renames and deletions change the folder as writes do: refused where another process holds it.
void RefuseWhereHeldElsewhere(const std::string& path)
{
    std::string why;
    if (FolderWritesRefused(path, &why))
        RaiseIOException("%s", why.c_str());
}

// A rename that refuses to replace an existing file (as System.IO.File.Move does).
void System_IO_File_Move(TalvexString* from, TalvexString* to)
{
    const std::string source = FilePathOf(from, "sourceFileName");
    const std::string target = FilePathOf(to, "destFileName");
    RefuseWhereHeldElsewhere(source);
    RefuseWhereHeldElsewhere(target);
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
        RaiseIOException("Could not move \"%s\" to \"%s\": %s", source.c_str(), target.c_str(), strerror(errno));
}

// A file that is not there is no error (as System.IO.File.Delete has it).
void System_IO_File_Delete(TalvexString* path)
{
    const std::string text = FilePathOf(path, "path");
    RefuseWhereHeldElsewhere(text);
    if (unlink(text.c_str()) != 0 && errno != ENOENT)
        RaiseIOException("Could not delete \"%s\": %s", text.c_str(), strerror(errno));
}

bool System_IO_Directory_Exists(TalvexString* path)
{
    if (path == nullptr)
        return false;
    const std::string text(ScriptingStringToUtf8(path).c_str());
    struct stat info;
    return !text.empty() && stat(text.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

TALVEX_ICALL_BIND(SYSTEM_IO_FILE_INTERNAL_CALLS)
