/*
 * Wraps a C stream and tracks the byte position itself, so a positioned read or write that
 * continues where the last one ended needs no seek. The position is -1 when unknown, which makes
 * the next valid positioned call seek. Reads and writes check their arguments, seek if asked to,
 * pass through PrepareAccess before touching the stream and move the position on afterwards.
 */
#include "Runtime/Files/File.h"
#include <climits>
#include <sys/types.h>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Thread.h"

static const int kOpenAttemptsWithRetry = 5;
static const double kOpenRetryDelaySeconds = 0.2;

// Plain write creates or empties the file, while read-write needs an existing one and keeps its
// content. An unknown mode gives null, which makes Open fail.
static const char* GetStreamMode(int mode)
{
    switch (mode)
    {
        case kFileRead: return "rb";
        case kFileWrite: return "wb";
        case kFileReadWrite: return "r+b";
        case kFileAppend: return "ab";
        default: return nullptr;
    }
}

// Offsets beyond 32 bits cannot be represented; they read as an unknown position.
static int ToFilePosition(off_t offset)
{
    return (offset >= 0 && offset <= INT_MAX) ? int(offset) : -1;
}

File::File()
    : m_Position(0)
    , m_Handle(nullptr)
    , m_LastAccess(kAccessNone)
{
}

File::~File()
{
    if (m_Handle != nullptr)
        Close();
}

bool File::Open(std::string_view path, int mode, int flags)
{
    // Must come before the path is stored, since Close clears it. The previous file is closed even
    // when this open then fails.
    Close();
    m_Path.assign(path.data(), path.size());
    m_Position = 0;
    m_LastAccess = kAccessNone;

    const char* streamMode = GetStreamMode(mode);
    EngineString absolutePath = PathToAbsolutePath(path);
    // With the retry flag the calling thread can block for four pauses of 0.2 seconds, 0.8 in all;
    // there is no pause before the first attempt.
    int attempts = (flags & kFileFlagRetry) ? kOpenAttemptsWithRetry : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(kOpenRetryDelaySeconds);
        if (streamMode != nullptr)
            m_Handle = fopen(absolutePath.c_str(), streamMode);
        if (m_Handle != nullptr)
            break;
    }

    if (m_Handle == nullptr)
    {
        if ((flags & kFileFlagSilent) == 0)
            ErrorString(ConcatCStrings("Failed to open file at path: ", m_Path.c_str()));
        return false;
    }

    // Appending starts at the end of what is already there.
    if (mode == kFileAppend)
        m_Position = fseeko(m_Handle, 0, SEEK_END) == 0 ? ToFilePosition(ftello(m_Handle)) : -1;
    return true;
}

bool File::Close()
{
    if (m_Handle != nullptr)
    {
        if (fclose(m_Handle) != 0)
            ErrorString(ConcatCStrings("Closing file ", m_Path.c_str()));
        // A stream may not be used again after fclose, even a failed one, so the handle is dropped
        // either way.
        m_Handle = nullptr;
    }
    m_Path.clear();
    m_LastAccess = kAccessNone;
    return true;
}

bool File::CheckLength(int length, const void* buffer, const char* what)
{
    // A null buffer passes only with length 0. A negative length must stop here, because the later
    // cast to size_t would turn it into a huge count.
    if (length >= 0 && (buffer != nullptr || length == 0))
        return true;
    ErrorString(FormatString("%s failed because of an invalid buffer or length (%d): %s", what, length, m_Path.c_str()));
    return false;
}

bool File::SeekTo(int offset)
{
    if (fseeko(m_Handle, off_t(offset), SEEK_SET) != 0)
    {
        m_Position = -1;
        return false;
    }
    m_Position = offset;
    // The seek just made already allows either direction, so PrepareAccess need not add another.
    m_LastAccess = kAccessNone;
    return true;
}

void File::PrepareAccess(LastAccess access)
{
    // Switching between reading and writing on one C stream is only defined after a seek.
    if (m_LastAccess != kAccessNone && m_LastAccess != access)
        fseeko(m_Handle, 0, SEEK_CUR);
    m_LastAccess = access;
}

void File::AdvancePosition(int count)
{
    // An unknown position stays unknown, so the next positioned call seeks again.
    if (m_Position < 0)
        return;
    // Compared by subtraction so the sum cannot overflow: at INT_MAX - 10, a count of 20 exceeds
    // the 10 left and the position becomes unknown.
    m_Position = (count <= INT_MAX - m_Position) ? m_Position + count : -1;
}

bool File::SetStreamBufferSize(size_t size)
{
    // setvbuf belongs before the first read or write, so call this straight after Open; it is
    // refused once an access is recorded.
    return m_Handle != nullptr && m_LastAccess == kAccessNone && setvbuf(m_Handle, nullptr, _IOFBF, size) == 0;
}

int File::Read(void* buffer, int length)
{
    return ReadFrom(false, 0, buffer, length);
}

int File::ReadAt(int offset, void* buffer, int length)
{
    return ReadFrom(true, offset, buffer, length);
}

int File::ReadFrom(bool seek, int offset, void* buffer, int length)
{
    if (m_Handle == nullptr)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    if (!CheckLength(length, buffer, "Reading"))
        return 0;
    // The test for a negative offset matters when the position is unknown: offset -1 would equal
    // m_Position and skip the seek, whereas SeekTo lets it fail.
    if (seek && (offset != m_Position || offset < 0) && !SeekTo(offset))
        return 0;

    PrepareAccess(kAccessRead);
    size_t count = fread(buffer, 1, size_t(length), m_Handle);
    // A short count without a stream error is the end of the file, not a failure: asking for 100
    // bytes with 30 left returns 30 and advances by 30.
    if (count == size_t(length) || !ferror(m_Handle))
    {
        AdvancePosition(int(count));
        return int(count);
    }
    // The error flag is sticky; left set, it would make a later short read at the end of the file
    // look failed.
    clearerr(m_Handle);
    // A failed read leaves the stream somewhere unknown: the next positioned read seeks.
    m_Position = -1;
    return 0;
}

bool File::Write(const void* data, int length)
{
    if (m_Handle == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if (!CheckLength(length, data, "Writing"))
        return false;

    PrepareAccess(kAccessWrite);
    // Success means the stream took every byte; some may stay in its buffer until it is flushed or
    // closed.
    if (fwrite(data, 1, size_t(length), m_Handle) != size_t(length))
    {
        clearerr(m_Handle);
        return false;
    }
    AdvancePosition(length);
    return true;
}

bool File::WriteAt(int offset, const void* data, int length)
{
    if (m_Handle == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    // Checked before the seek, so a refused call leaves the stream where it was.
    if (!CheckLength(length, data, "Writing"))
        return false;
    if ((offset != m_Position || offset < 0) && !SeekTo(offset))
        return false;

    PrepareAccess(kAccessWrite);
    if (fwrite(data, 1, size_t(length), m_Handle) != size_t(length))
    {
        clearerr(m_Handle);
        // An unknown number of bytes may have gone out, so the next positioned call has to seek.
        m_Position = -1;
        return false;
    }
    AdvancePosition(length);
    return true;
}
