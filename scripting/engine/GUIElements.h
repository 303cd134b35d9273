/*
 * Gives compiled scripts typed access to screen-space GUI elements and fonts whose data the engine
 * holds. Lists of calls are expanded first into declarations, and the inline functions then adapt
 * each call: structs such as Color, Rect and Vector3 cross by address, while objects cross as
 * plain object pointers and are cast back to their type on return. The font's rebuild callback and
 * the gradient keys work differently, as they are ordinary fields that are read and written
 * without an engine call. The rebuild callback runs in the opposite direction, from the engine
 * into script code.
 */
#pragma once
// KyrelEngine.GUIElement, GUITexture, GUIText, Font and the gradient keys as compiled scripts use
// them: each member forwards to its internal call. The fonts' calls are the fonts area's
// (Runtime/IMGUI/Bindings/Calls/FontCalls.h); the GUI elements' are bound by
// Runtime/IMGUI/Elements/Bindings/GUIElementBindings.cpp.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/IMGUI/Bindings/Calls/FontCalls.h"
#include "scripting/engine/MouseEvents.h"

namespace KyrelEngine
{
struct GUITexture : GUIElement { TALVEX_MEMBERS_GUITexture TALVEX_OBJECT(GUITexture); };
struct GUIText : GUIElement { TALVEX_MEMBERS_GUIText TALVEX_OBJECT(GUIText); };
// Material is only declared here, not defined. That is why the material getters below use
// reinterpret_cast: static_cast from TalvexObject would need the complete type to see the
// inheritance.
struct Material;
// Font+FontTextureRebuildCallback: no arguments, no result.
struct FontTextureRebuildCallback : TalvexMulticastDelegate { TALVEX_OBJECT(FontTextureRebuildCallback); };
} // namespace KyrelEngine

// Each row gives the call's namespace, the managed class name, the call, its result type and its
// parameters. These parameter lists must match what the engine binds.
#define KYRELENGINE_GUIELEMENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIElement, "KyrelEngine.GUIElement", INTERNAL_CALL_HitTest, bool, (TalvexObject*, KyrelEngine::Vector3*, TalvexObject*))

// Color and Rect go by pointer in the INTERNAL_ calls, and the inline functions below turn them
// back into values. The texture is an object reference and needs no such step.
#define KYRELENGINE_GUITEXTURE_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUITexture, "KyrelEngine.GUITexture", INTERNAL_get_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUITexture, "KyrelEngine.GUITexture", INTERNAL_set_color, void, (TalvexObject*, KyrelEngine::Color*)) \
    CALL(KyrelEngine_GUITexture, "KyrelEngine.GUITexture", get_texture, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GUITexture, "KyrelEngine.GUITexture", set_texture, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_GUITexture, "KyrelEngine.GUITexture", INTERNAL_set_pixelInset, void, (TalvexObject*, KyrelEngine::Rect*))

// No inline function for set_fontSize is written out below; it comes from expanding this list with
// TALVEX_ICALL_WRAPPER.
#define KYRELENGINE_GUITEXT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUIText, "KyrelEngine.GUIText", get_material, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_GUIText, "KyrelEngine.GUIText", set_fontSize, void, (TalvexObject*, int32_t), GUIText)

// These expansions must come before the inline functions, which name the TalvexICall namespaces,
// and before the GUITextureCalls alias, since an alias needs a namespace that already exists.
TALVEX_ICALL_DECLARE(KYRELENGINE_GUIELEMENT_INTERNAL_CALLS)
TALVEX_ICALL_DECLARE(KYRELENGINE_GUITEXTURE_INTERNAL_CALLS)
TALVEX_ICALL_DECLARE(KYRELENGINE_GUITEXT_INTERNAL_CALLS)

namespace KyrelEngine
{
// ---- GUIElement --------------------------------------------------------------------------------
// Without a camera the engine tests against the whole screen.
inline bool GUIElement_INTERNAL_CALL_HitTest(GUIElement* self, Vector3* screenPosition, Camera* camera)
{
    return TalvexICall::KyrelEngine_GUIElement::INTERNAL_CALL_HitTest(self, screenPosition, camera);
}
// The position is this call's own copy, so its address is valid for the engine call and the
// caller's vector can't be changed through it.
inline bool GUIElement_HitTest(GUIElement* self, Vector3 screenPosition) { return GUIElement_INTERNAL_CALL_HitTest(self, &screenPosition, nullptr); }

// ---- GUITexture --------------------------------------------------------------------------------
namespace GUITextureCalls = TalvexICall::KyrelEngine_GUITexture;
inline Color GUITexture_get_color(GUITexture* self)
{
    // Zeroed first, so the result is defined, as transparent black, even if the engine writes
    // nothing.
    Color color{};
    GUITextureCalls::INTERNAL_get_color(self, &color);
    return color;
}
inline void GUITexture_set_color(GUITexture* self, Color color) { GUITextureCalls::INTERNAL_set_color(self, &color); }
inline Texture* GUITexture_get_texture(GUITexture* self) { return static_cast<Texture*>(GUITextureCalls::get_texture(self)); }
inline void GUITexture_set_texture(GUITexture* self, Texture* texture) { GUITextureCalls::set_texture(self, texture); }
inline void GUITexture_set_pixelInset(GUITexture* self, Rect inset) { GUITextureCalls::INTERNAL_set_pixelInset(self, &inset); }

// ---- GUIText -----------------------------------------------------------------------------------
KYRELENGINE_GUITEXT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Material* GUIText_get_material(GUIText* self) { return reinterpret_cast<Material*>(TalvexICall::KyrelEngine_GUIText::get_material(self)); }

// ---- Font --------------------------------------------------------------------------------------
KYRELENGINE_FONT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Material* Font_get_material(Font* self) { return reinterpret_cast<Material*>(TalvexICall::KyrelEngine_Font::get_material(self)); }
// The cast is unchecked and relies on the engine returning an array of strings.
inline TalvexArrayOf<TalvexString*>* Font_get_fontNames(Font* self)
{
    return static_cast<TalvexArrayOf<TalvexString*>*>(TalvexICall::KyrelEngine_Font::get_fontNames(self));
}
inline bool Font_GetCharacterInfo(Font* self, char16_t character, CharacterInfo* info, int32_t size, int32_t style)
{
    return TalvexICall::KyrelEngine_Font::GetCharacterInfo(self, character, info, size, style);
}
// The callback is a plain field: setting it replaces the previous one.
inline FontTextureRebuildCallback* Font_get_textureRebuildCallback(Font* self) { return self->m_FontTextureRebuildCallback; }
inline void Font_set_textureRebuildCallback(Font* self, FontTextureRebuildCallback* callback)
{
    // Null clears the callback, after which InvokeTextureRebuilt_Internal does nothing.
    self->m_FontTextureRebuildCallback = callback;
}
// Called by the engine, by name, once it has rebuilt the font's glyph texture.
void Font_InvokeTextureRebuilt_Internal(Font* self);

// ---- Gradient keys -----------------------------------------------------------------------------
// The components are kept as given, unclamped.
inline void GradientColorKey_ctor(GradientColorKey* self, Color color, float time)
{
    self->color = color;
    self->time = time;
}
inline void GradientAlphaKey_ctor(GradientAlphaKey* self, float alpha, float time)
{
    // An alpha of 1.5 or a time of -0.2 is stored as such; a caller that needs the range from 0 to
    // 1 has to enforce it.
    self->alpha = alpha;
    self->time = time;
}
} // namespace KyrelEngine
