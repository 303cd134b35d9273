#pragma once
// File wraps a C stream and remembers its path and position. Relative paths are resolved
// against the current directory (Runtime/Files/FileUtilities.h).
// Offsets and lengths are 32-bit signed, so a File addresses less than 2 GiB.
#include <cstdio>
#include <string_view>
#include "Runtime/Memory/STLAllocator.h"

enum FileMode
{
    kFileRead = 0,      // "rb"
    kFileWrite = 1,     // "wb": truncates or creates
    kFileReadWrite = 2, // "r+b": the file must exist
    kFileAppend = 3,    // "ab"
};

enum FileOpenFlags
{
    kFileFlagNone = 0,
    kFileFlagSilent = 1 << 0, // no error report when the file cannot be opened
    kFileFlagRetry = 1 << 1,  // the file may be held briefly elsewhere: try 5 times, 0.2 s apart
};

class File
{
public:
    File();
    // Closes a stream still open, so buffered writes are not lost with the object.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Relative paths are resolved against the current directory. On failure the path stays
    // stored for messages and the error is reported unless kFileFlagSilent is given.
    bool Open(std::string_view path, int mode, int flags = kFileFlagNone);
    // Always true; a failing close is reported.
    bool Close();

    // Reads and writes: a negative length, or a null buffer with a non-zero length, is
    // reported and transfers nothing.
    // Bytes read at the current position (0 on a stream error).
    int Read(void* buffer, int length);
    // Bytes read at offset; seeks only when offset differs from the position.
    int ReadAt(int offset, void* buffer, int length);
    bool Write(const void* data, int length);
    bool WriteAt(int offset, const void* data, int length);

    bool IsOpen() const { return m_Handle != nullptr; }
    // Gives the open stream a buffer of this many bytes; only before the first read or write.
    // A reader that walks a whole file sized so makes one system call where many would do.
    bool SetStreamBufferSize(size_t size);
    // -1 after a failed seek or positioned read or write: the next positioned call seeks.
    int GetPosition() const { return m_Position; }
    const EngineString& GetPath() const { return m_Path; }

private:
    enum LastAccess { kAccessNone, kAccessRead, kAccessWrite };
    bool CheckLength(int length, const void* buffer, const char* what);
    bool SeekTo(int offset);
    void PrepareAccess(LastAccess access);
    void AdvancePosition(int count);
    // Read and ReadAt: at the current position, or after seeking to offset.
    int ReadFrom(bool seek, int offset, void* buffer, int length);

    int m_Position;
    EngineString m_Path;
    FILE* m_Handle;
    // C streams need a seek between a write and a following read (and back).
    LastAccess m_LastAccess;
};
