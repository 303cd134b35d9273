#pragma once
// The scripts' file access, as System.IO.File offers it to managed code: whether a file exists,
// its bytes (up to a bound: what comes from outside never takes unbounded memory), its bytes
// replaced whole through the atomic write (the old file stays when anything fails), a rename
// that never replaces a file, and whether a folder exists. Failures raise System.IO.IOException.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Talvex/Bindings/Calls/FileCalls.h"
#include "talvex/Talvex.h"

struct TalvexIOException : TalvexSystemException { TALVEX_OBJECT(TalvexIOException); };
// Data of a file or stream that is not what its reader expects.
struct TalvexInvalidDataException : TalvexSystemException { TALVEX_OBJECT(TalvexInvalidDataException); };

namespace KyrelEngine
{
struct File : TalvexObject { TALVEX_MEMBERS_File TALVEX_OBJECT(File); };
struct Directory : TalvexObject { TALVEX_MEMBERS_Directory TALVEX_OBJECT(Directory); };
SYSTEM_IO_FILE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
// The file's bytes; System.IO.IOException when it is missing, unreadable or longer than
// maxLength.
TalvexArrayOf<uint8_t>* File_ReadAllBytes(TalvexString* path, int32_t maxLength);
// Replaces the file with the bytes: a temporary file beside it, flushed, renamed over it, the
// folder flushed.
void File_WriteAllBytes(TalvexString* path, TalvexArrayOf<uint8_t>* bytes);
} // namespace KyrelEngine
