#pragma once
// The internal calls of KyrelEngine.Font, bound by Runtime/IMGUI/Bindings/FontBindings.cpp and
// called by the managed side (scripting/engine/GUIElements.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct CharacterInfo;
} // namespace KyrelEngine

#define KYRELENGINE_FONT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_material, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", HasCharacter, bool, (TalvexObject*, char16_t), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_fontNames, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", RequestCharactersInTexture, void, (TalvexObject*, TalvexString*, int32_t, int32_t), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", GetCharacterInfo, bool, (TalvexObject*, char16_t, KyrelEngine::CharacterInfo*, int32_t, int32_t)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_dynamic, bool, (TalvexObject*), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_fontSize, int32_t, (TalvexObject*), Font)
TALVEX_ICALL_DECLARE(KYRELENGINE_FONT_INTERNAL_CALLS)
