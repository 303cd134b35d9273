#pragma once
// The native form of a managed GUIContent for one internal call.
#include "Runtime/IMGUI/UTF16String.h"
#include "talvex/Talvex.h"

// Fills and returns the process's one temporary content: its texts borrow the managed strings'
// characters (valid until the call returns: use it at once, keep nothing of it); an image that
// no longer resolves is 0. A null content is reported and gives empty texts.
GUIContent& MakeTempGUIContent(TalvexObject* managedContent);
