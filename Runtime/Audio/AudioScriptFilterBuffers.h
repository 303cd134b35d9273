#pragma once
// The managed float arrays the script filters share (created on the main thread, used by the
// mixer thread's filter callbacks): buffer A of 4096 elements, buffer B of one DSP block of
// the widest channel layout. Each is kept alive by a GC handle.
#include <cstddef>
#include "Runtime/Talvex/ScriptingTypes.h"

struct AudioScriptFilterBuffers
{
    TalvexGCHandle handleA = 0;
    TalvexGCHandle handleB = 0;
    size_t lengthA = 0;
    size_t lengthB = 0;
};

AudioScriptFilterBuffers* CreateAudioScriptFilterBuffers(size_t lengthA, size_t lengthB);
void DestroyAudioScriptFilterBuffers(AudioScriptFilterBuffers* buffers);
// The shared array B when its length is n; otherwise a new array of n floats for this use.
ScriptingArrayPtr GetScriptFilterBuffer(AudioScriptFilterBuffers* buffers, size_t n);
