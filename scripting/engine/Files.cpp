/*
 * Forwards the scripts' reads and writes to the System.IO internal calls and registers the
 * script-visible classes. The length bound and the atomic replacement happen inside those calls,
 * so nothing is checked here. The class blocks bind the functions to their managed names, and both
 * exception classes share one pair of constructor bodies.
 */
#include "scripting/engine/Files.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
void ExceptionCtor0(TalvexException*) {}
void ExceptionCtor1(TalvexException* self, TalvexString* message) { TalvexException_Ctor(self, message); }
} // namespace

namespace KyrelEngine
{
TalvexArrayOf<uint8_t>* File_ReadAllBytes(TalvexString* path, int32_t maxLength)
{
    // The cast is unchecked: it holds only as long as the internal call hands back a byte array.
    return static_cast<TalvexArrayOf<uint8_t>*>(TalvexICall::System_IO_File::ReadAllBytesBounded(path, maxLength));
}

void File_WriteAllBytes(TalvexString* path, TalvexArrayOf<uint8_t>* bytes)
{
    TalvexICall::System_IO_File::WriteAllBytesAtomically(path, bytes);
}

// Sealed together with abstract is how metadata marks a static class, which has no instances.
TALVEX_CLASS(File, TalvexObject, "mscorlib", "System.IO", "File", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrAbstract)
{
    TALVEX_STATIC_METHOD("Exists", File_Exists, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReadAllBytes", File_ReadAllBytes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("WriteAllBytes", File_WriteAllBytes, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Move", File_Move, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Delete", File_Delete, kTalvexMethodPublic);
}

TALVEX_CLASS(Directory, TalvexObject, "mscorlib", "System.IO", "Directory", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed | kTalvexTypeAttrAbstract)
{
    TALVEX_STATIC_METHOD("Exists", Directory_Exists, kTalvexMethodPublic);
}
} // namespace KyrelEngine

TALVEX_CLASS(TalvexIOException, TalvexSystemException, "mscorlib", "System.IO", "IOException", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_CONSTRUCTOR(ExceptionCtor0);
    TALVEX_CONSTRUCTOR(ExceptionCtor1);
}

TALVEX_CLASS(TalvexInvalidDataException, TalvexSystemException, "mscorlib", "System.IO", "InvalidDataException", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_CONSTRUCTOR(ExceptionCtor0);
    TALVEX_CONSTRUCTOR(ExceptionCtor1);
}
