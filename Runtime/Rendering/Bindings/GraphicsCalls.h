/*
 * Lists the native functions behind the managed Graphics, GL, Screen and Gizmos classes, one macro
 * table per class, each followed at once by its declarations. The rows have the same layout in all
 * four tables, so one CALL macro can process any of them. None of these calls works on an instance
 * of its class: an object parameter is something the call uses, such as a mesh, texture or
 * material.
 */
#pragma once
// The internal calls of KyrelEngine.Graphics, GL, Screen and Gizmos, bound by
// Runtime/Rendering/GraphicsBindings.cpp and called by the managed side (scripting/engine/Graphics.h).
// Managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Incomplete types will do for the pointers and signatures here. Matrix4x4 is also returned by
// value, by INTERNAL_CALL_GetGPUProjectionMatrix, so its full definition must be visible where
// that function is defined or called.
struct Color;
struct Matrix4x4;
struct Vector3;
} // namespace KyrelEngine

// A sixth argument appears just on the rows that use nothing but numbers and bools, here
// ClearRandomWriteTargets; rows with objects, arrays or struct pointers stop at five. A new row
// should follow the same split, and its parameter order must match the native function exactly.
#define KYRELENGINE_GRAPHICS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", INTERNAL_CALL_Internal_DrawMeshNow2, void, (TalvexObject*, KyrelEngine::Matrix4x4*, int32_t)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", DrawProceduralIndirect, void, (int32_t, TalvexObject*, int32_t)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", Blit, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", Internal_BlitMaterial, void, (TalvexObject*, TalvexObject*, TalvexObject*, int32_t, bool)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", Internal_BlitMultiTap, void, (TalvexObject*, TalvexObject*, TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", Internal_SetRT, void, (TalvexObject*, int32_t, int32_t)) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", ClearRandomWriteTargets, void, (), Graphics) \
    CALL(KyrelEngine_Graphics, "KyrelEngine.Graphics", Internal_SetRandomWriteTargetBuffer, void, (int32_t, TalvexObject*))
// Has to come after the table it names, and a table added without such a line gets no declarations
// from this header.
TALVEX_ICALL_DECLARE(KYRELENGINE_GRAPHICS_INTERNAL_CALLS)

#define KYRELENGINE_GL_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", Begin, void, (int32_t), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", End, void, (), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", Vertex3, void, (float, float, float), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", TexCoord2, void, (float, float), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", MultiTexCoord2, void, (int32_t, float, float), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", LoadOrtho, void, (), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", INTERNAL_CALL_LoadProjectionMatrix, void, (KyrelEngine::Matrix4x4*)) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", LoadIdentity, void, (), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", PushMatrix, void, (), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", PopMatrix, void, (), GL) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", INTERNAL_CALL_GetGPUProjectionMatrix, KyrelEngine::Matrix4x4, (KyrelEngine::Matrix4x4*, bool)) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", INTERNAL_CALL_Internal_Clear, void, (bool, bool, KyrelEngine::Color*, float)) \
    CALL(KyrelEngine_GL, "KyrelEngine.GL", ClearWithSkybox, void, (bool, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GL_INTERNAL_CALLS)

#define KYRELENGINE_SCREEN_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", SetResolution, void, (int32_t, int32_t, bool, int32_t), Screen) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", set_showCursor, void, (bool), Screen) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", set_lockCursor, void, (bool), Screen) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", get_width, int32_t, (), Screen) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", get_height, int32_t, (), Screen) \
    CALL(KyrelEngine_Screen, "KyrelEngine.Screen", get_dpi, float, (), Screen)
TALVEX_ICALL_DECLARE(KYRELENGINE_SCREEN_INTERNAL_CALLS)

// Gizmos draw only in the editor: in the player both calls do nothing.
#define KYRELENGINE_GIZMOS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Gizmos, "KyrelEngine.Gizmos", INTERNAL_CALL_DrawLine, void, (KyrelEngine::Vector3*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_Gizmos, "KyrelEngine.Gizmos", INTERNAL_set_color, void, (KyrelEngine::Color*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GIZMOS_INTERNAL_CALLS)
