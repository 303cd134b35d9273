#pragma once
// MsgPackHelper: MessagePack documents of objects (ObjectPacker) and their files in the
// persistent data folder. A file name is one plain name: empty, a path separator or ".." raises
// System.ArgumentException. Saving replaces the file whole (temporary file, flushed, renamed).
#include "talvex/Talvex.h"

TalvexArrayOf<uint8_t>* MsgPackHelper_Pack(TalvexObject* object);
// `type` is a System.Type.
TalvexObject* MsgPackHelper_UnPack(TalvexArrayOf<uint8_t>* bytes, TalvexObject* type);
void MsgPackHelper_Save(TalvexString* fileName, TalvexObject* object);
// Null when the file does not exist.
TalvexObject* MsgPackHelper_Load(TalvexString* fileName, TalvexObject* type);
