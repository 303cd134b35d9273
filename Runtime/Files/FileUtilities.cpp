/*
 * Paths are resolved against one process-wide current directory and then handed to C stream or
 * POSIX calls; RenameFile alone passes its arguments through unresolved. The length query and both
 * whole-file readers share one opener that checks and measures the file, so they accept the same
 * files. Listing and the in-use test walk folders through one filter of ignored names, while
 * deletion reads raw entries because a leftover hidden file would keep the folder from being
 * removed. Results come back as return values; only writing and the in-use test also report
 * errors. The current directory is unguarded shared state that has to be set before relative paths
 * are used.
 */
#include "Runtime/Files/FileUtilities.h"
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

// Constant-initialised, so code run from other static initialisers may already use it.
// A plain global: it is destroyed after the runtime clean-up that resets it has run at exit.
static EngineString s_CurrentDirectory;

// The process umask can clear further bits when mkdir applies this.
static const mode_t kDirectoryPermissions = 0755;

static void ReportOpenFailure(std::string_view path)
{
    // A string_view need not end in a zero byte, so the text is appended with its explicit size.
    EngineString message("Failed to open file at path: ");
    message.append(path.data(), path.size());
    ErrorString(message);
}

// The text is copied as given, neither checked nor made absolute, so a relative value leaves
// resolved paths relative to the working directory of the process.
void SetCurrentDirectory(std::string_view path)
{
    s_CurrentDirectory.assign(path.data(), path.size());
}

// Afterwards relative paths come out of PathToAbsolutePath unchanged, because joining to an empty
// directory returns the second part alone.
void ResetCurrentDirectory()
{
    // Give the storage back too: this runs at shutdown, before the allocators go.
    EngineString().swap(s_CurrentDirectory);
}

// With "/data" as current directory, "a/b.txt" gives "/data/a/b.txt" and an empty path gives
// "/data". Components such as ".." are left in the text for the system to resolve.
EngineString PathToAbsolutePath(std::string_view path)
{
    if (!path.empty() && path.front() == '/')
        return EngineString(path.data(), path.size());
    return AppendPathName(s_CurrentDirectory, path);
}

// Opens a regular file for reading and finds its size, leaving the stream at the start.
// Other kinds (a directory opens for reading here) have no byte size to read.
static FILE* OpenForWholeRead(std::string_view path, int64_t& size)
{
    EngineString absolutePath = PathToAbsolutePath(path);
    FILE* file = fopen(absolutePath.c_str(), "rb");
    if (file == nullptr)
        return nullptr;

    struct stat status;
    // fstat asks about the stream already open, so the file checked is the one that will be read
    // even if the path is replaced meanwhile.
    bool ok = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && fseeko(file, 0, SEEK_END) == 0;
    if (ok)
    {
        // ftello gives -1 on failure, which the sign test below catches before the stream is
        // rewound.
        size = int64_t(ftello(file));
        ok = size >= 0 && fseeko(file, 0, SEEK_SET) == 0;
    }
    if (!ok)
    {
        // Closing here means a caller owns a stream only when the result is non-null.
        fclose(file);
        return nullptr;
    }
    return file;
}

// An empty file also gives 0, so this result cannot tell it from a missing one.
int64_t GetFileLength(std::string_view path)
{
    int64_t size = 0;
    FILE* file = OpenForWholeRead(path, size);
    if (file == nullptr)
        return 0;
    fclose(file);
    return size;
}

bool ReadFromFile(std::string_view path, void* buffer, int length)
{
    if (length < 0 || (buffer == nullptr && length > 0))
        return false;
    int64_t size = 0;
    FILE* file = OpenForWholeRead(path, size);
    if (file == nullptr)
        return false;
    // The size is compared first, so a file that is too short fails before the buffer is touched.
    // A longer file is fine: with length 4 and 10 bytes on disk, the first 4 are read.
    bool ok = size >= length && fread(buffer, 1, size_t(length), file) == size_t(length);
    fclose(file);
    return ok;
}

bool ReadStringFromFile(EngineString* text, std::string_view path)
{
    if (text == nullptr)
        return false;
    int64_t size = 0;
    FILE* file = OpenForWholeRead(path, size);
    if (file == nullptr)
        return false;
    // A failed open has already returned, leaving the old text untouched; from here on it is
    // overwritten. A file that shrinks after being measured gives a short read, and the text is
    // then emptied.
    text->resize(size_t(size));
    bool ok = fread(text->data(), 1, size_t(size), file) == size_t(size);
    fclose(file);
    if (!ok)
        text->clear();
    return ok;
}

bool WriteBytesToFile(const void* data, int length, std::string_view path)
{
    if (length < 0 || (data == nullptr && length > 0))
        return false;
    EngineString absolutePath = PathToAbsolutePath(path);
    // Opening with "wb" truncates at once, so the previous content is gone even if the write fails
    // later.
    FILE* file = fopen(absolutePath.c_str(), "wb");
    if (file == nullptr)
    {
        ReportOpenFailure(path);
        return false;
    }
    bool ok = fwrite(data, 1, size_t(length), file) == size_t(length);
    // The buffered bytes only reach the disk here, so a failing close is a failed write.
    if (fclose(file) != 0)
    {
        EngineString message("Closing file ");
        message.append(path.data(), path.size());
        ErrorString(message);
        ok = false;
    }
    return ok;
}

static bool StatPath(std::string_view path, struct stat& status)
{
    // stat follows symbolic links, so a link counts as whatever it points to.
    EngineString absolutePath = PathToAbsolutePath(path);
    return stat(absolutePath.c_str(), &status) == 0;
}

bool IsFileCreated(std::string_view path)
{
    struct stat status;
    return StatPath(path, status) && S_ISREG(status.st_mode);
}

bool IsDirectoryCreated(std::string_view path)
{
    struct stat status;
    return StatPath(path, status) && S_ISDIR(status.st_mode);
}

bool CreateDirectory(std::string_view path)
{
    if (IsFileCreated(path))
        return false;
    if (IsDirectoryCreated(path))
        return true;
    EngineString absolutePath = PathToAbsolutePath(path);
    // mkdir also fails when something that is neither file nor folder has the name, or when the
    // parent is missing.
    return mkdir(absolutePath.c_str(), kDirectoryPermissions) == 0;
}

// Hidden names, version-control folders, backups and temporary files are never listed.
static bool IsIgnoredDirectoryEntry(const char* name)
{
    size_t length = strlen(name);
    if (length == 0 || name[0] == '.')
        return true;
    if (StrICmp(name, "cvs") == 0)
        return true;
    if (name[length - 1] == '~')
        return true;
    // The length test keeps the pointer from starting before the name.
    return length >= 4 && StrICmp(name + length - 4, ".tmp") == 0;
}

// Entries are added without clearing the set, and they carry path as it was passed: a relative
// folder gives relative entries.
bool ListDirectory(std::string_view path, PathSet& entries)
{
    EngineString absolutePath = PathToAbsolutePath(path);
    DIR* directory = opendir(absolutePath.c_str());
    if (directory == nullptr)
        return false;
    while (dirent* entry = readdir(directory))
    {
        if (!IsIgnoredDirectoryEntry(entry->d_name))
            entries.insert(AppendPathName(path, entry->d_name));
    }
    closedir(directory);
    return true;
}

static bool IsRegularFileInUse(std::string_view path)
{
    EngineString absolutePath = PathToAbsolutePath(path);
    FILE* file = fopen(absolutePath.c_str(), "rb");
    if (file == nullptr)
    {
        ReportOpenFailure(path);
        // A file that cannot be opened for reading counts as in use.
        return true;
    }
    int fd = fileno(file);
    // LOCK_NB makes the attempt return at once instead of waiting for the holder. The lock is
    // given back immediately, so the answer describes only this moment.
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (locked)
        flock(fd, LOCK_UN);
    fclose(file);
    return !locked;
}

// Recursive part of IsFileInUse. insideDirectory is false just for the caller's own path, so a
// link to a folder is followed there but not deeper down. A missing path is not in use.
static bool IsPathInUse(std::string_view path, bool insideDirectory)
{
    EngineString absolutePath = PathToAbsolutePath(path);
    struct stat status;
    if (stat(absolutePath.c_str(), &status) != 0)
        return false;
    if (S_ISREG(status.st_mode))
        return IsRegularFileInUse(path);
    if (!S_ISDIR(status.st_mode))
        return false;

    // Links to folders found inside are not followed: one pointing back up would never end.
    struct stat linkStatus;
    if (insideDirectory && lstat(absolutePath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
        return false;

    PathSet entries;
    if (!ListDirectory(path, entries))
        return false;
    for (const EngineString& entry : entries)
    {
        if (IsPathInUse(entry, true))
            return true;
    }
    return false;
}

bool IsFileInUse(std::string_view path)
{
    return IsPathInUse(path, false);
}

// lstat looks at the link itself, so a link to a folder goes to unlink and its target survives.
// Folders are emptied depth first, since rmdir accepts only empty ones.
static bool DeleteRecursively(const EngineString& absolutePath)
{
    struct stat status;
    if (lstat(absolutePath.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(absolutePath.c_str()) == 0;

    DIR* directory = opendir(absolutePath.c_str());
    if (directory == nullptr)
        return false;
    bool ok = true;
    while (ok)
    {
        dirent* entry = readdir(directory);
        if (entry == nullptr)
            break;
        // Following these two would recurse into the same folder or climb to its parent.
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        ok = DeleteRecursively(AppendPathName(absolutePath, entry->d_name));
    }
    // Reached after a failed child too, so the handle is released before the result is decided.
    closedir(directory);
    return ok && rmdir(absolutePath.c_str()) == 0;
}

bool DeleteFileOrDirectory(std::string_view path)
{
    return DeleteRecursively(PathToAbsolutePath(path));
}

// The copies supply the terminating zero that rename needs. An existing file at the destination is
// replaced, and a move to another file system fails.
bool RenameFile(std::string_view from, std::string_view to)
{
    EngineString fromPath(from.data(), from.size());
    EngineString toPath(to.data(), to.size());
    return rename(fromPath.c_str(), toPath.c_str()) == 0;
}
