// KyrelEngine.GUIElement's hit test, GUITexture, GUIText, Font with its rebuild callback and the
// gradient keys: the class records and their members by name.
#include "scripting/engine/GUIElements.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// The field is read once into a local, so the null check and the call see the same delegate even
// if the callback replaces itself while it runs. A font with no callback set does nothing here.
void Font_InvokeTextureRebuilt_Internal(Font* self)
{
    FontTextureRebuildCallback* callback = self->m_FontTextureRebuildCallback;
    if (callback != nullptr)
        TalvexInvokeDelegate<void>(callback);
}

namespace
{
// The by-name forms with their by-reference parameters.
bool GUIElement_HitTestCompanion(GUIElement* self, Vector3& screenPosition, Camera* camera)
{
    // The reference becomes the pointer the internal call takes. The camera is passed on as given,
    // where HitTest itself always passes null.
    return GUIElement_INTERNAL_CALL_HitTest(self, &screenPosition, camera);
}
// The info argument is handed on by address, so what the engine writes lands directly in the
// caller's struct. The result is the engine's own answer.
bool Font_GetCharacterInfoByName(Font* self, char16_t character, CharacterInfo& info, int32_t size, int32_t style)
{
    return Font_GetCharacterInfo(self, character, &info, size, style);
}
// A delegate's Invoke is the runtime's; the record only states its signature.
void FontTextureRebuildCallback_Invoke(FontTextureRebuildCallback*) {}
} // namespace

// HitTest takes its vector by value and is registered as it stands. INTERNAL_CALL_HitTest goes
// through the companion, because its position is a by-reference parameter in the by-name
// signature.
TALVEX_CLASS(GUIElement, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIElement", kPublicClass)
{
    TALVEX_METHOD("HitTest", GUIElement_HitTest, kTalvexMethodPublic);
    TALVEX_METHOD("INTERNAL_CALL_HitTest", GUIElement_HitTestCompanion, kTalvexMethodPrivate);
}
TALVEX_CLASS(GUITexture, GUIElement, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUITexture", kSealedClass)
{
    TALVEX_METHOD("get_color", GUITexture_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", GUITexture_set_color, kTalvexMethodPublic);
    TALVEX_METHOD("get_texture", GUITexture_get_texture, kTalvexMethodPublic);
    TALVEX_METHOD("set_texture", GUITexture_set_texture, kTalvexMethodPublic);
    TALVEX_METHOD("set_pixelInset", GUITexture_set_pixelInset, kTalvexMethodPublic);
}
// The two functions have different origins: get_material is written out in the header because its
// result needs a cast, while set_fontSize comes from expanding the header's call list.
TALVEX_CLASS(GUIText, GUIElement, KYREL_ENGINE_IMAGE, "KyrelEngine", "GUIText", kSealedClass)
{
    TALVEX_METHOD("get_material", GUIText_get_material, kTalvexMethodPublic);
    TALVEX_METHOD("set_fontSize", GUIText_set_fontSize, kTalvexMethodPublic);
}
TALVEX_CLASS(Font, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Font", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(m_FontTextureRebuildCallback, kHiddenField);
    TALVEX_METHOD("get_material", Font_get_material, kTalvexMethodPublic);
    TALVEX_METHOD("HasCharacter", Font_HasCharacter, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontNames", Font_get_fontNames, kTalvexMethodPublic);
    TALVEX_METHOD("RequestCharactersInTexture", Font_RequestCharactersInTexture, kTalvexMethodPublic);
    // This uses the reference form from above, not the header's pointer form, so that the
    // signature found by name has a by-reference info.
    TALVEX_METHOD("GetCharacterInfo", Font_GetCharacterInfoByName, kTalvexMethodPublic);
    TALVEX_METHOD("get_dynamic", Font_get_dynamic, kTalvexMethodPublic);
    TALVEX_METHOD("get_fontSize", Font_get_fontSize, kTalvexMethodPublic);
    TALVEX_METHOD("get_textureRebuildCallback", Font_get_textureRebuildCallback, kTalvexMethodPublic);
    TALVEX_METHOD("set_textureRebuildCallback", Font_set_textureRebuildCallback, kTalvexMethodPublic);
    // The engine looks this method up by its string. Changing the string would cut the link
    // between a texture rebuild and the font's callback, with no error at compile time.
    TALVEX_METHOD("InvokeTextureRebuilt_Internal", Font_InvokeTextureRebuilt_Internal, kTalvexMethodPrivate);
}
// The plus sign joins a nested type to the class that contains it, so lookups by name need the
// full "Font+FontTextureRebuildCallback".
TALVEX_CLASS(FontTextureRebuildCallback, TalvexMulticastDelegate, KYREL_ENGINE_IMAGE, "KyrelEngine", "Font+FontTextureRebuildCallback", kSealedClass)
{
    TALVEX_VIRTUAL_METHOD("Invoke", FontTextureRebuildCallback_Invoke, kTalvexMethodPublic);
}
TALVEX_VALUE_TYPE_CLASS(GradientColorKey, KYREL_ENGINE_IMAGE, "KyrelEngine", "GradientColorKey", kValueClass)
{
    TALVEX_FIELD(color, kPublicField);
    TALVEX_FIELD(time, kPublicField);
    // The constructor writes both fields of the key, so nothing of the storage's earlier content
    // remains.
    TALVEX_CONSTRUCTOR(GradientColorKey_ctor);
}
TALVEX_VALUE_TYPE_CLASS(GradientAlphaKey, KYREL_ENGINE_IMAGE, "KyrelEngine", "GradientAlphaKey", kValueClass)
{
    TALVEX_FIELD(alpha, kPublicField);
    TALVEX_FIELD(time, kPublicField);
    TALVEX_CONSTRUCTOR(GradientAlphaKey_ctor);
}
} // namespace KyrelEngine
