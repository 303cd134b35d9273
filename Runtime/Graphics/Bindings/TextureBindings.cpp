// The engine side of the KyrelEngine.Texture, Texture2D, RenderTexture and Gradient internal
// calls (definition lists in Runtime/Graphics/Bindings/Calls/TextureCalls.h). Pixel access to a
// texture that is not readable raises KyrelException; range errors inside the texture are
// reported by the texture and answered with a default.
#include <atomic>
#include <cstdint>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Bindings/Calls/TextureCalls.h"
#include "Runtime/Graphics/Bindings/ScriptGradients.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// KyrelEngine.Gradient keeps its native gradient in its first field.
struct ManagedGradient : TalvexObject
{
    // Owned by the managed object from Init to Cleanup, and null outside that span. Its place
    // right after the TalvexObject base has to match the managed class's first field, because the
    // calls below reach it by a plain cast.
    Gradient* m_Ptr;
};
// Native gradients made by Init and not yet freed by Cleanup.
std::atomic<int> s_LiveScriptGradients{0};

// Accepts any native object that converts to Texture, so the calls built on it serve the derived
// texture kinds as well. Like the other argument helpers, it relies on the conversion raising when
// there is no native object.
Texture& TextureArgument(TalvexObject* texture)
{
    return *ScriptingObjectToObjectOrRaise<Texture>(texture);
}

// The pixel calls' gate: a texture that is not readable raises.
Texture2D& ReadableTexture2D(TalvexObject* self)
{
    // Conversion comes first, so a missing native object raises its own error before readability
    // is asked about.
    Texture2D& texture = *ScriptingObjectToObjectOrRaise<Texture2D>(self);
    if (!texture.IsReadable())
        RaiseKyrelException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in "
                            "the Texture Import Settings.",
                            texture.GetName());
    return texture;
}

// The raising conversion, for calls that cannot work without a render texture. ReleaseTemporary
// and set_active use the plain conversion instead, because null is a valid argument there.
RenderTexture& RenderTextureArgument(TalvexObject* texture)
{
    return *ScriptingObjectToObjectOrRaise<RenderTexture>(texture);
}

// A script's depth-buffer bits as a depth format: none, 16 bits, 24 bits with stencil.
int ScriptDepthFormat(int32_t bits)
{
    // Zero and negative values give 0, 1 to 16 give 1, and anything above 16 gives 2, so 24 and 32
    // select the same format.
    return bits <= 0 ? 0 : bits <= 16 ? 1 : 2;
}

// Makes a managed array whose elements have the size of ColorRGBAf, which lets the texture write
// its colours straight into it. The result is null when the scripting manager or its colour class
// is not there, so callers must test it before touching the elements.
TalvexArray* NewScriptColorArray(size_t length)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr elementClass = manager != nullptr ? manager->GetCommonClasses().color : nullptr;
    return elementClass != nullptr ? CreateScriptingArray(elementClass, sizeof(ColorRGBAf), int(length)) : nullptr;
}

// ---- KyrelEngine.Texture ---------------------------------------------------------------------

int32_t KyrelEngine_Texture_Internal_GetWidth(TalvexObject* texture) { return TextureArgument(texture).GetDataWidth(); }
int32_t KyrelEngine_Texture_Internal_GetHeight(TalvexObject* texture) { return TextureArgument(texture).GetDataHeight(); }
// Enum values arrive as plain integers and are handed on unchanged; this layer does no range check
// for the filter mode, the anisotropy level or the wrap mode.
void KyrelEngine_Texture_set_filterMode(TalvexObject* self, int32_t mode) { TextureArgument(self).SetFilterMode(mode); }
void KyrelEngine_Texture_set_anisoLevel(TalvexObject* self, int32_t level) { TextureArgument(self).SetAnisoLevel(level); }
void KyrelEngine_Texture_set_wrapMode(TalvexObject* self, int32_t mode) { TextureArgument(self).SetWrapMode(mode); }

void KyrelEngine_Texture_Internal_GetTexelSize(TalvexObject* texture, KyrelEngine::Vector2* size)
{
    const Texture& native = TextureArgument(texture);
    // Both components are gathered in an engine vector first and then copied as raw bytes, so
    // Vector2f and the script's Vector2 must keep the same layout of two floats.
    const Vector2f texel(native.GetTexelSizeX(), native.GetTexelSizeY());
    if (size != nullptr)
        std::memcpy(static_cast<void*>(size), &texel, sizeof(texel));
}

// ---- KyrelEngine.Texture2D -------------------------------------------------------------------

void KyrelEngine_Texture2D_Internal_Create(TalvexObject* managed, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear,
                                           intptr_t nativeTexture)
{
    // The order of steps matters: create, reset the fields, initialise the storage, set the colour
    // space, bind to the managed object, then awake. Binding waits until initialisation has
    // succeeded, so a refused size or format never leaves the managed object tied to a deleted
    // texture.
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        RaiseKyrelException("Failed to create texture because of invalid parameters.");
    texture->ResetFields();
    if (!texture->InitTexture(width, height, format, mipmap ? 1 : 0, 1, nativeTexture))
    {
        // The texture has to be deleted before the raise, since control does not come back here
        // afterwards and nothing else refers to the object yet.
        DeleteObject(texture);
        RaiseKyrelException("Failed to create texture because of invalid parameters.");
    }
    // The flag is turned round: linear true stores 0, linear false stores 1.
    texture->SetColorSpace(linear ? 0 : 1);
    if (managed != nullptr)
        BindScriptingObject(managed, *texture);
    // Awake runs last, when size, format, colour space and managed object are all settled.
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

// Mip count and format are descriptions, not pixel data, so these two calls skip the readability
// gate and also work on textures that scripts cannot read.
int32_t KyrelEngine_Texture2D_get_mipmapCount(TalvexObject* self) { return ScriptingObjectToObjectOrRaise<Texture2D>(self)->CountMipmaps(); }
int32_t KyrelEngine_Texture2D_get_format(TalvexObject* self) { return ScriptingObjectToObjectOrRaise<Texture2D>(self)->GetTextureFormat(); }
TalvexObject* KyrelEngine_Texture2D_get_whiteTexture() { return ObjectToScriptingObject(Texture2D::GetWhiteTexture()); }

void KyrelEngine_Texture2D_INTERNAL_CALL_SetPixel(TalvexObject* self, int32_t x, int32_t y, KyrelEngine::Color* color)
{
    Texture2D& texture = ReadableTexture2D(self);
    // Stands in when the colour pointer is null: the pixel is then written as zero in all four
    // channels.
    ColorRGBAf value(0, 0, 0, 0);
    // A raw copy of sizeof(ColorRGBAf) bytes, so the script's Color must hold the same four
    // channels in the same order.
    if (color != nullptr)
        std::memcpy(&value, static_cast<const void*>(color), sizeof(value));
    texture.SetPixel(0, x, y, value);
}

// The readability gate runs before the fetch. Coordinates are passed on unchecked, as the texture
// itself deals with those out of range.
KyrelEngine::Color KyrelEngine_Texture2D_GetPixel(TalvexObject* self, int32_t x, int32_t y)
{
    const ColorRGBAf value = ReadableTexture2D(self).GetPixel(0, x, y);
    KyrelEngine::Color result;
    std::memcpy(static_cast<void*>(&result), &value, sizeof(value));
    return result;
}

KyrelEngine::Color KyrelEngine_Texture2D_GetPixelBilinear(TalvexObject* self, float u, float v)
{
    // Takes u and v as floats and leaves both the filtering and the handling of coordinates
    // outside the texture to GetPixelBilinear.
    const ColorRGBAf value = ReadableTexture2D(self).GetPixelBilinear(0, u, v);
    KyrelEngine::Color result;
    std::memcpy(static_cast<void*>(&result), &value, sizeof(value));
    return result;
}

void KyrelEngine_Texture2D_SetPixels(TalvexObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, TalvexArray* colors,
                                     int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture2D(self);
    // A null array counts as empty. The length travels with the block size, so the texture is told
    // how many colours there really are as well as how many the block asks for.
    const int count = colors != nullptr ? GetScriptingArrayLength(colors) : 0;
    // The elements are read in place as ColorRGBAf without a copy, so the array must be one of
    // four-float colours. An empty or null array yields a null pointer.
    const ColorRGBAf* elements = count != 0 ? reinterpret_cast<const ColorRGBAf*>(colors->Elements()) : nullptr;
    texture.SetPixels(x, y, blockWidth, blockHeight, count, elements, mipLevel);
}

// The block is sized in 64 bits and held to the texture before anything is allocated: a negative
// block, or one larger than the top level, gets an empty array and the texture's range error.
// Other refused reads keep an array of the block's size, all zero.
TalvexArray* KyrelEngine_Texture2D_GetPixels(TalvexObject* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture2D(self);
    // The limit is the top level's size whatever mipLevel says. On a 64 by 64 texture a 65 by 1
    // request ends here with an empty array, while 32 by 32 goes on and gets 1024 elements.
    if (blockWidth < 0 || blockHeight < 0 || blockWidth > texture.GetDataWidth() || blockHeight > texture.GetDataHeight())
    {
        // The texture refuses the block before it writes anything.
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, nullptr);
        return NewScriptColorArray(0);
    }
    // Both sides are known to be non-negative by now, so the casts through uint32_t keep their
    // values, and the product of two such numbers cannot overflow 64 bits.
    const uint64_t count = uint64_t(uint32_t(blockWidth)) * uint64_t(uint32_t(blockHeight));
    TalvexArray* array = NewScriptColorArray(size_t(count));
    // A failed allocation is returned as null without a read. A block with a zero side also skips
    // the read, so it gets an empty array and no range error.
    if (array != nullptr && count != 0)
        texture.GetPixels(x, y, blockWidth, blockHeight, mipLevel, reinterpret_cast<ColorRGBAf*>(array->Elements()));
    return array;
}

void KyrelEngine_Texture2D_Apply(TalvexObject* self, bool updateMipmaps, bool makeNoLongerReadable)
{
    // Applying goes through the same gate as the pixel calls, so a texture that is not readable
    // raises before Apply is reached.
    ReadableTexture2D(self).Apply(updateMipmaps, makeNoLongerReadable);
}

// ---- KyrelEngine.RenderTexture ---------------------------------------------------------------

// The device surfaces come later, when the texture is first used or set active.
void KyrelEngine_RenderTexture_Internal_CreateRenderTexture(TalvexObject* managed)
{
    // Takes no size or format: scripts give those afterwards through the setters below. If the
    // object cannot be created the call returns quietly and the managed object stays unbound,
    // unlike the Texture2D call, which raises.
    RenderTexture* texture = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    texture->SetCreatedFromScript(true);
    texture->ResetFields();
    if (managed != nullptr)
        BindScriptingObject(managed, *texture);
    // As with Texture2D, awake follows binding, so the managed object is already attached when it
    // runs.
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
}

// Made for a script, no cube map. Null when the pool refuses.
TalvexObject* KyrelEngine_RenderTexture_GetTemporary(int32_t width, int32_t height, int32_t depthBuffer, int32_t format, int32_t readWrite,
                                                     int32_t antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // Only the depth argument is translated, so 24 bits go to the pool as 2; the other values pass
    // through as given. The buffer is meant to go back through ReleaseTemporary.
    return ObjectToScriptingObject(pool->GetTempBuffer(width, height, ScriptDepthFormat(depthBuffer), format, kTempBufferFromScript, readWrite, antiAliasing));
}

void KyrelEngine_RenderTexture_ReleaseTemporary(TalvexObject* texture)
{
    // The plain conversion gives null for a missing object instead of raising, so releasing
    // nothing, or releasing when there is no pool, does nothing.
    RenderTexture* native = ScriptingObjectToObject<RenderTexture>(texture);
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (native != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(native);
}

// The calls from here to MarkRestoreExpected are thin forwards that raise when the managed object
// has no native render texture.
int32_t KyrelEngine_RenderTexture_Internal_GetWidth(TalvexObject* texture) { return RenderTextureArgument(texture).GetWidth(); }
void KyrelEngine_RenderTexture_Internal_SetWidth(TalvexObject* texture, int32_t width) { RenderTextureArgument(texture).SetWidth(width); }
int32_t KyrelEngine_RenderTexture_Internal_GetHeight(TalvexObject* texture) { return RenderTextureArgument(texture).GetHeight(); }
void KyrelEngine_RenderTexture_Internal_SetHeight(TalvexObject* texture, int32_t height) { RenderTextureArgument(texture).SetHeight(height); }
void KyrelEngine_RenderTexture_Internal_SetSRGBReadWrite(TalvexObject* texture, bool sRGB) { RenderTextureArgument(texture).SetSRGBReadWrite(sRGB); }
// Uses the same mapping as GetTemporary, so a given number of bits means the same depth format on
// both routes: 16 stores 1, 24 stores 2, 0 stores none.
void KyrelEngine_RenderTexture_set_depth(TalvexObject* self, int32_t bits) { RenderTextureArgument(self).SetDepthFormat(ScriptDepthFormat(bits)); }
int32_t KyrelEngine_RenderTexture_get_format(TalvexObject* self) { return RenderTextureArgument(self).GetColorFormat(); }
void KyrelEngine_RenderTexture_set_format(TalvexObject* self, int32_t format) { RenderTextureArgument(self).SetColorFormat(format); }
void KyrelEngine_RenderTexture_INTERNAL_CALL_DiscardContents(TalvexObject* self) { RenderTextureArgument(self).DiscardContents(); }
void KyrelEngine_RenderTexture_INTERNAL_CALL_MarkRestoreExpected(TalvexObject* self) { RenderTextureArgument(self).MarkRestoreExpected(); }

// Null makes the back buffer the current target.
void KyrelEngine_RenderTexture_set_active(TalvexObject* texture)
{
    RenderTexture* native = ScriptingObjectToObject<RenderTexture>(texture);
    // native may be null here and is passed on as it is, which is why this call does not use
    // RenderTextureArgument.
    RenderTexture::SetActive(native, 0, -1, 0);
    // Follows SetActive with the same pointer, so the sRGB write state is set for the target that
    // has just become current, null included.
    RenderTexture::ApplySRGBWrite(native);
}

// ---- KyrelEngine.QualitySettings ------------------------------------------------------------

// Gamma until the player settings are there.
int32_t KyrelEngine_QualitySettings_get_activeColorSpace()
{
    // Any project value other than 1 is reported as 0, so scripts see just these two answers.
    return GetProjectColorSpace() == 1 ? 1 : 0;
}

// ---- KyrelEngine.Gradient --------------------------------------------------------------------

void KyrelEngine_Gradient_Init(TalvexObject* self)
{
    // Init raises on null because it has nowhere to store the gradient; Cleanup treats null as
    // nothing to do.
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // An unchecked downcast: it holds only for objects laid out as KyrelEngine.Gradient, with the
    // pointer in the first field.
    ManagedGradient* managed = static_cast<ManagedGradient*>(self);
    // A second Init must not leak the first gradient.
    if (managed->m_Ptr == nullptr)
    {
        managed->m_Ptr = new Gradient();
        // Counted only when a gradient is really made, so a repeated Init leaves the number alone.
        // Relaxed order is enough because the counter is a plain tally and no other data is
        // published through it.
        s_LiveScriptGradients.fetch_add(1, std::memory_order_relaxed);
    }
}

// The field is cleared, so a second Cleanup or a later call finds no gradient.
void KyrelEngine_Gradient_Cleanup(TalvexObject* self)
{
    if (self == nullptr)
        return;
    ManagedGradient* managed = static_cast<ManagedGradient*>(self);
    // The pointer is saved before the field is cleared, since the local copy is then the one
    // remaining way to reach the gradient.
    Gradient* native = managed->m_Ptr;
    managed->m_Ptr = nullptr;
    // Mirrors the count in Init: after one Init and two Cleanups the counter is back where it
    // started, because the second Cleanup finds null and subtracts nothing.
    if (native != nullptr)
        s_LiveScriptGradients.fetch_sub(1, std::memory_order_relaxed);
    // Deleting null is a no-op in C++, so this needs no test of its own.
    delete native;
}
} // namespace

// Sits outside the unnamed namespace so that other sources can link to it through
// ScriptGradients.h. The number is a snapshot and may change as soon as it is read if another
// thread runs Init or Cleanup.
int GetLiveScriptGradientCount()
{
    return s_LiveScriptGradients.load(std::memory_order_relaxed);
}

// One bind line per call table. They stand below the definitions because those functions have
// internal linkage and can be named in this source alone.
TALVEX_ICALL_BIND(KYRELENGINE_TEXTURE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_TEXTURE2D_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_RENDERTEXTURE_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_QUALITYSETTINGS_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_GRADIENT_INTERNAL_CALLS)
