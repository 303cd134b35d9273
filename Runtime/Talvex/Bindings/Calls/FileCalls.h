#pragma once
// The internal calls of the scripts' file access (System.IO.File): whether a file exists, its
// bytes read up to a bound, its bytes replaced through the atomic write, and a rename that never
// replaces a file; and whether a folder exists (System.IO.Directory). Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

#define SYSTEM_IO_FILE_INTERNAL_CALLS(CALL) \
    CALL(System_IO_File, "System.IO.File", Exists, bool, (TalvexString*), File) \
    CALL(System_IO_File, "System.IO.File", ReadAllBytesBounded, TalvexArray*, (TalvexString*, int32_t)) \
    CALL(System_IO_File, "System.IO.File", WriteAllBytesAtomically, void, (TalvexString*, TalvexArray*)) \
    CALL(System_IO_File, "System.IO.File", Move, void, (TalvexString*, TalvexString*), File) \
    CALL(System_IO_File, "System.IO.File", Delete, void, (TalvexString*), File) \
    CALL(System_IO_Directory, "System.IO.Directory", Exists, bool, (TalvexString*), Directory)
TALVEX_ICALL_DECLARE(SYSTEM_IO_FILE_INTERNAL_CALLS)
