#pragma once
// KyrelEngine.Texture, Texture2D, RenderTexture and Gradient as compiled scripts use them: each
// member forwards to its internal call (Runtime/Graphics/Bindings/Calls/TextureCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Graphics/Bindings/Calls/TextureCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct Texture2D : Texture { TALVEX_MEMBERS_Texture2D TALVEX_OBJECT(Texture2D); };

// ---- Texture -----------------------------------------------------------------------------------
namespace TextureCalls = TalvexICall::KyrelEngine_Texture;
KYRELENGINE_TEXTURE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline int32_t Texture_get_width(Texture* self) { return TextureCalls::Internal_GetWidth(self); }
inline int32_t Texture_get_height(Texture* self) { return TextureCalls::Internal_GetHeight(self); }
// A texture's size is its data's: only a render texture can be resized.
[[noreturn]] void Texture_set_width(Texture* self, int32_t value);
[[noreturn]] void Texture_set_height(Texture* self, int32_t value);
inline Vector2 Texture_get_texelSize(Texture* self)
{
    Vector2 size{};
    TextureCalls::Internal_GetTexelSize(self, &size);
    return size;
}

// ---- Texture2D ---------------------------------------------------------------------------------
namespace Texture2DCalls = TalvexICall::KyrelEngine_Texture2D;
void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear);
// ARGB32 with mip maps, in the sRGB colour space, unless asked otherwise.
Texture2D* Texture2D_New(int32_t width, int32_t height, int32_t format = 5, bool mipmap = true, bool linear = false);
KYRELENGINE_TEXTURE2D_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Texture2D* Texture2D_get_whiteTexture() { return static_cast<Texture2D*>(Texture2DCalls::get_whiteTexture()); }
inline void Texture2D_SetPixel(Texture2D* self, int32_t x, int32_t y, Color color) { Texture2DCalls::INTERNAL_CALL_SetPixel(self, x, y, &color); }
// Mip maps made again from the top level; the pixels stay readable.
inline void Texture2D_Apply(Texture2D* self) { Texture2D_Apply(self, true, false); }
inline Color Texture2D_GetPixel(Texture2D* self, int32_t x, int32_t y) { return Texture2DCalls::GetPixel(self, x, y); }
inline Color Texture2D_GetPixelBilinear(Texture2D* self, float u, float v) { return Texture2DCalls::GetPixelBilinear(self, u, v); }
inline void Texture2D_SetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, TalvexArrayOf<Color>* colors,
                                int32_t mipLevel = 0)
{
    Texture2DCalls::SetPixels(self, x, y, blockWidth, blockHeight, colors, mipLevel);
}
// A whole mip level: the level's size from the texture's, halved per level and at least 1 (the
// level's low five bits count the halvings).
void Texture2D_SetPixels(Texture2D* self, TalvexArrayOf<Color>* colors, int32_t mipLevel = 0);
inline TalvexArrayOf<Color>* Texture2D_GetPixels(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel = 0)
{
    return static_cast<TalvexArrayOf<Color>*>(Texture2DCalls::GetPixels(self, x, y, blockWidth, blockHeight, mipLevel));
}
TalvexArrayOf<Color>* Texture2D_GetPixels(Texture2D* self, int32_t mipLevel = 0);

// ---- RenderTexture -----------------------------------------------------------------------------
namespace RenderTextureCalls = TalvexICall::KyrelEngine_RenderTexture;
// Reads and writes as sRGB exactly when the project renders in linear colour space.
void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, int32_t format);
RenderTexture* RenderTexture_New(int32_t width, int32_t height, int32_t depth, int32_t format = 7);
KYRELENGINE_RENDERTEXTURE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline RenderTexture* RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer = 0, int32_t format = 7, int32_t readWrite = 0,
                                                 int32_t antiAliasing = 1)
{
    return static_cast<RenderTexture*>(RenderTextureCalls::GetTemporary(width, height, depthBuffer, format, readWrite, antiAliasing));
}
inline void RenderTexture_ReleaseTemporary(RenderTexture* texture) { RenderTextureCalls::ReleaseTemporary(texture); }
inline int32_t RenderTexture_get_width(RenderTexture* self) { return RenderTextureCalls::Internal_GetWidth(self); }
inline void RenderTexture_set_width(RenderTexture* self, int32_t value) { RenderTextureCalls::Internal_SetWidth(self, value); }
inline int32_t RenderTexture_get_height(RenderTexture* self) { return RenderTextureCalls::Internal_GetHeight(self); }
inline void RenderTexture_set_height(RenderTexture* self, int32_t value) { RenderTextureCalls::Internal_SetHeight(self, value); }
inline void RenderTexture_DiscardContents(RenderTexture* self) { RenderTextureCalls::INTERNAL_CALL_DiscardContents(self); }
inline void RenderTexture_MarkRestoreExpected(RenderTexture* self) { RenderTextureCalls::INTERNAL_CALL_MarkRestoreExpected(self); }
inline void RenderTexture_set_active(RenderTexture* texture) { RenderTextureCalls::set_active(texture); }

// ---- Gradient ----------------------------------------------------------------------------------
void Gradient_ctor(Gradient* self);
Gradient* Gradient_New();
// The finalizer's work: the native gradient goes.
inline void Gradient_Finalize(Gradient* self) { TalvexICall::KyrelEngine_Gradient::Cleanup(self); }
} // namespace KyrelEngine
