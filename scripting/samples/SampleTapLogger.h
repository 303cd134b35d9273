#pragma once
// SampleTapLogger: a script component that reports the touches a scripted run gives. Every
// Update it logs each touch of the frame ("tap <finger> <phase> <x> <y>", the position in
// screen pixels from the bottom left) and, at the first touch that begins, asks for a screen
// shot named by its serialized field shotName (in the documents folder).
#include "scripting/engine/KyrelEngine.h"

struct SampleTapLogger : KyrelEngine::TalvexBehaviour
{
    TalvexString* shotName; // the screen shot's file name; none taken when null or empty
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool shotTaken;
    TALVEX_MORE;
    TALVEX_OBJECT(SampleTapLogger);
};
