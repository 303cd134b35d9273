// The engine side of the KyrelEngine.Font internal calls (definition list in
// Runtime/IMGUI/Bindings/Calls/FontCalls.h). A managed font without a live native one raises
// System.NullReferenceException.
#include <cstring>
#include "Runtime/IMGUI/Bindings/Calls/FontCalls.h"
#include "Runtime/IMGUI/Font.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
Font& FontSelf(TalvexObject* self)
{
    // Does not return for a dead or missing font, so callers can use the reference without a
    // check.
    return *ScriptingObjectToObjectOrRaise<Font>(self);
}

TalvexObject* KyrelEngine_Font_get_material(TalvexObject* self)
{
    // The cast resolves the stored object reference to a pointer first.
    return ObjectToScriptingObject(static_cast<Material*>(FontSelf(self).m_DefaultMaterial));
}

bool KyrelEngine_Font_HasCharacter(TalvexObject* self, char16_t character)
{
    return FontSelf(self).HasCharacter(character, 0, 0);
}

TalvexArray* KyrelEngine_Font_get_fontNames(TalvexObject* self)
{
    const std::vector<std::string>& names = FontSelf(self).m_FontNames;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr stringClass = manager != nullptr ? manager->GetCommonClasses().string : nullptr;
    // Without a string class no array can be typed, so the caller gets null, not an empty array.
    if (stringClass == nullptr)
        return nullptr;
    TalvexArray* array = CreateScriptingArray(stringClass, sizeof(void*), int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), CreateScriptingStringWithLength(names[i].data(), int(names[i].size())));
    return array;
}

void KyrelEngine_Font_RequestCharactersInTexture(TalvexObject* self, TalvexString* characters, int32_t size, int32_t style)
{
    // Resolved before the null test, so a dead font raises even when there is no text.
    Font& font = FontSelf(self);
    if (characters == nullptr)
        return;
    // The length counts UTF-16 units, so no terminator is needed.
    font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(characters->Chars()), characters->length, size, style);
}

bool KyrelEngine_Font_GetCharacterInfo(TalvexObject* self, char16_t character, KyrelEngine::CharacterInfo* info, int32_t size, int32_t style)
{
    Font& font = FontSelf(self);
    // False leaves info untouched. The character must already be in the texture at this very size
    // and style: one requested at size 20 is not found by asking for size 30.
    if (info == nullptr || !font.HasCharacterInTexture(character, size, style))
        return false;
    Rectf vert, uv;
    bool flipped = false;
    font.GetCharacterRects(character, size, style, vert, uv, flipped);
    info->index = int32_t(character);
    // The native and managed rectangles are separate types, so the bytes are copied; both must
    // keep the same layout of floats.
    std::memcpy(static_cast<void*>(&info->uv), &uv, sizeof(uv));
    std::memcpy(static_cast<void*>(&info->vert), &vert, sizeof(vert));
    info->width = font.GetCharacterWidth(character, size, style);
    info->size = size;
    info->style = style;
    info->flipped = flipped ? 1 : 0;
    return true;
}

bool KyrelEngine_Font_get_dynamic(TalvexObject* self)
{
    return FontSelf(self).IsDynamic();
}

int32_t KyrelEngine_Font_get_fontSize(TalvexObject* self)
{
    return FontSelf(self).m_FontSize;
}
} // namespace

// Comes after the definitions, because the functions it names are local to this file.
TALVEX_ICALL_BIND(KYRELENGINE_FONT_INTERNAL_CALLS)
