/*
 * Lists the calls by which managed font and text generator code reaches the engine. Each list is a
 * macro that takes another macro, CALL, and applies it to every row, so one set of rows serves
 * both the declarations here and the binding in a source file. Instance calls take the managed
 * object first. FontBindings.cpp binds the Font list and defines its functions under the names the
 * rows spell out.
 */
#pragma once
// The internal calls of KyrelEngine.Font, bound by Runtime/IMGUI/Bindings/FontBindings.cpp and
// called by the managed side (scripting/engine/GUIElements.h).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Only a pointer to it appears in the list, so a forward declaration is enough here; the function
// that fills it needs the full type.
struct CharacterInfo;
} // namespace KyrelEngine

// A row gives the function prefix, the managed class, the method, the return type and the
// parameters, so the row for get_dynamic matches KyrelEngine_Font_get_dynamic(TalvexObject*). Some
// rows carry one more argument, Font, so CALL must accept both lengths.
#define KYRELENGINE_FONT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_material, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", HasCharacter, bool, (TalvexObject*, char16_t), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_fontNames, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", RequestCharactersInTexture, void, (TalvexObject*, TalvexString*, int32_t, int32_t), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", GetCharacterInfo, bool, (TalvexObject*, char16_t, KyrelEngine::CharacterInfo*, int32_t, int32_t)) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_dynamic, bool, (TalvexObject*), Font) \
    CALL(KyrelEngine_Font, "KyrelEngine.Font", get_fontSize, int32_t, (TalvexObject*), Font)
TALVEX_ICALL_DECLARE(KYRELENGINE_FONT_INTERNAL_CALLS)

namespace KyrelEngine
{
// Passed to Populate by pointer only.
struct Color;
// get_rectExtents returns it by value: a declaration may name an incomplete return type, but a
// definition or a call needs the full one.
struct Rect;
} // namespace KyrelEngine

// The UI's text generator: the managed TextGenerator keeps a native record in its first field
// (m_Ptr); Populate's arguments are the settings in the managed order.
#define KYRELENGINE_TEXTGENERATOR_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", Init, void, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", Dispose_cpp, void, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", INTERNAL_CALL_Populate_Internal_cpp, bool, \
         (TalvexObject*, TalvexString*, TalvexObject*, KyrelEngine::Color*, int32_t, float, float, int32_t, bool, bool, int32_t, int32_t, \
          int32_t, int32_t, bool, int32_t, float, float, float, float, bool)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", get_rectExtents, KyrelEngine::Rect, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", get_vertexCount, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", get_characterCount, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", get_lineCount, int32_t, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetVerticesInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetVerticesArray, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetCharactersInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetCharactersArray, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetLinesInternal, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", GetLinesArray, TalvexArray*, (TalvexObject*)) \
    CALL(KyrelEngine_TextGenerator, "KyrelEngine.TextGenerator", get_fontSizeUsedForBestFit, int32_t, (TalvexObject*))
// A changed row changes the signature on both sides, so the managed declaration must change with
// it.
TALVEX_ICALL_DECLARE(KYRELENGINE_TEXTGENERATOR_INTERNAL_CALLS)
