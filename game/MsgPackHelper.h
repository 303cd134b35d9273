#pragma once
// MsgPackHelper: MessagePack documents of objects (ObjectPacker) and their files in the
// persistent data folder. A file name is one plain name: empty, a path separator or ".." raises
// System.ArgumentException. Saving replaces the file whole (temporary file, flushed, renamed).
#include "talvex/Talvex.h"

struct MsgPackHelper : TalvexObject
{
    static TalvexArrayOf<uint8_t>* Pack(TalvexObject* object);
    // `type` is a System.Type.
    static TalvexObject* UnPack(TalvexArrayOf<uint8_t>* bytes, TalvexObject* type);
    static void Save(TalvexString* fileName, TalvexObject* object);
    // Null when the file does not exist.
    static TalvexObject* Load(TalvexString* fileName, TalvexObject* type);
    TALVEX_OBJECT(MsgPackHelper);
};
