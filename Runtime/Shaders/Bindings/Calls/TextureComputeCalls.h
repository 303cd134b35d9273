/*
 * Declares the script-facing calls for filling 3D textures and for creating, filling and
 * destroying compute buffers, through row lists that a CALL macro expands. Each row must keep the
 * signature of its native function, since the same list can serve both declaring and binding.
 */
#pragma once
// The internal calls of KyrelEngine.Texture3D and ComputeBuffer, bound by
// Runtime/Shaders/TextureComputeBindings.cpp and called by scripting/engine/TextureCompute.h.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

// Pixels travel as an untyped TalvexArray*, so the signature alone does not tell the element type.
// Apply is the one row here with a class name after its parameters.
#define KYRELENGINE_TEXTURE3D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", Internal_Create, void, (TalvexObject*, int32_t, int32_t, int32_t, int32_t, bool)) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", SetPixels, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_Texture3D, "KyrelEngine.Texture3D", Apply, void, (TalvexObject*, bool), Texture3D)
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTURE3D_INTERNAL_CALLS)

#define KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", InitBuffer, void, (TalvexObject*, int32_t, int32_t, int32_t)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", DestroyBuffer, void, (TalvexObject*)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", InternalSetData, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_ComputeBuffer, "KyrelEngine.ComputeBuffer", CopyCount, void, (TalvexObject*, TalvexObject*, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS)
