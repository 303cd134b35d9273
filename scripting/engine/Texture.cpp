// KyrelEngine.Texture, Texture2D, RenderTexture and Gradient: the class records, the constructors
// and the members by name.
#include "scripting/engine/Texture.h"
#include "scripting/engine/Mesh.h"
#include "talvex/TalvexMetadata.h"

namespace KyrelEngine
{
// Builds textures, render textures and gradients by allocating the managed object and then having
// a native call set up its counterpart, and registers their members for lookup by name.
// Whole-level pixel access works out the size of the mip level and passes it to the block
// overloads, which make the native call. Small forwarding functions give each overload a distinct
// address for the class records. Resizing a plain texture raises an exception, while the render
// texture's record lists setters of its own under the same names.
void Texture_set_width(Texture*, int32_t)
{
    TalvexRaise<TalvexException>("A texture keeps the size of its data; only a render texture can be resized.");
}

// Raises without looking at the value, so even assigning the current height fails.
void Texture_set_height(Texture*, int32_t)
{
    TalvexRaise<TalvexException>("A texture keeps the size of its data; only a render texture can be resized.");
}

// Takes every argument explicitly; the default format, mip maps and colour space belong to
// Texture2D_New and do not apply when a script runs this constructor by name.
void Texture2D_ctor(Texture2D* self, int32_t width, int32_t height, int32_t format, bool mipmap, bool linear)
{
    Texture2DCalls::Internal_Create(self, width, height, format, mipmap, linear, 0);
}

// The managed object must exist first, because the native texture is created for it.
Texture2D* Texture2D_New(int32_t width, int32_t height, int32_t format, bool mipmap, bool linear)
{
    Texture2D* texture = TalvexNew<Texture2D>(TalvexClassOf<Texture2D>());
    Texture2D_ctor(texture, width, height, format, mipmap, linear);
    return texture;
}

namespace
{
// Gives one side of a mip level, so width and height are reduced separately. For a 256 x 64
// texture at level 7, the width is 256 >> 7 = 2, while the height is 64 >> 7 = 0 and becomes 1.
int32_t Texture2DLevelSide(int32_t side, int32_t mipLevel)
{
    // Shifting a 32-bit value by 32 or more, or by a negative count, is undefined in C++. The mask
    // keeps the count between 0 and 31, so level 32 gives the size of level 0.
    const int32_t level = side >> (mipLevel & 31);
    return level < 1 ? 1 : level;
}
} // namespace

// Covers the level from its origin: for a 256 x 128 texture at level 3, the block is 32 x 16
// starting at 0, 0. The longer argument list selects the block overload, which makes the native
// call.
void Texture2D_SetPixels(Texture2D* self, TalvexArrayOf<Color>* colors, int32_t mipLevel)
{
    const int32_t width = Texture2DLevelSide(Texture_get_width(self), mipLevel);
    const int32_t height = Texture2DLevelSide(Texture_get_height(self), mipLevel);
    Texture2D_SetPixels(self, 0, 0, width, height, colors, mipLevel);
}

// Uses the same size calculation as the matching SetPixels, so colours read from a level can be
// written back to that level as the same block.
TalvexArrayOf<Color>* Texture2D_GetPixels(Texture2D* self, int32_t mipLevel)
{
    const int32_t width = Texture2DLevelSide(Texture_get_width(self), mipLevel);
    const int32_t height = Texture2DLevelSide(Texture_get_height(self), mipLevel);
    return Texture2D_GetPixels(self, 0, 0, width, height, mipLevel);
}

// The native render texture has to be created first, since the setters that follow work on it.
// Size, depth and format are then applied one by one instead of being passed to the create call.
void RenderTexture_ctor(RenderTexture* self, int32_t width, int32_t height, int32_t depth, int32_t format)
{
    RenderTextureCalls::Internal_CreateRenderTexture(self);
    RenderTextureCalls::Internal_SetWidth(self, width);
    RenderTextureCalls::Internal_SetHeight(self, height);
    RenderTextureCalls::set_depth(self, depth);
    RenderTextureCalls::set_format(self, format);
    // The colour space is read once, at construction; a later change of the setting does not
    // update this texture.
    RenderTextureCalls::Internal_SetSRGBReadWrite(self, QualitySettings_get_activeColorSpace() == 1);
}

// The default format is supplied by this function's declaration, while the constructor registered
// by name expects all four values.
RenderTexture* RenderTexture_New(int32_t width, int32_t height, int32_t depth, int32_t format)
{
    RenderTexture* texture = TalvexNew<RenderTexture>(TalvexClassOf<RenderTexture>());
    RenderTexture_ctor(texture, width, height, depth, format);
    return texture;
}

// Init sets up the native gradient, and Gradient_Finalize is its counterpart, releasing it through
// Cleanup.
void Gradient_ctor(Gradient* self)
{
    TalvexICall::KyrelEngine_Gradient::Init(self);
}

Gradient* Gradient_New()
{
    Gradient* gradient = TalvexNew<Gradient>(TalvexClassOf<Gradient>());
    Gradient_ctor(gradient);
    return gradient;
}

namespace
{
// The by-name forms of the overloads.
TalvexArrayOf<Color>* Texture2D_GetPixelsBlock(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, int32_t mipLevel)
{
    return Texture2D_GetPixels(self, x, y, blockWidth, blockHeight, mipLevel);
}
// Texture2D_GetPixels is overloaded, so its bare name does not say which function is meant. A
// separate name for each form gives the record one definite function to register.
TalvexArrayOf<Color>* Texture2D_GetPixelsOfLevel(Texture2D* self, int32_t mipLevel) { return Texture2D_GetPixels(self, mipLevel); }
void Texture2D_SetPixelsBlock(Texture2D* self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, TalvexArrayOf<Color>* colors,
                              int32_t mipLevel)
{
    Texture2D_SetPixels(self, x, y, blockWidth, blockHeight, colors, mipLevel);
}
void Texture2D_SetPixelsOfLevel(Texture2D* self, TalvexArrayOf<Color>* colors, int32_t mipLevel) { Texture2D_SetPixels(self, colors, mipLevel); }
// Default arguments are not part of a function's type, so the form without a mip level needs its
// own function that passes level 0.
void Texture2D_SetPixelsTop(Texture2D* self, TalvexArrayOf<Color>* colors) { Texture2D_SetPixels(self, colors, 0); }
TalvexArrayOf<Color>* Texture2D_GetPixelsTop(Texture2D* self) { return Texture2D_GetPixels(self, 0); }
void Texture2D_ApplyWith(Texture2D* self, bool updateMipmaps, bool makeNoLongerReadable) { Texture2D_Apply(self, updateMipmaps, makeNoLongerReadable); }
// Calls the short overload, which updates the mip maps and keeps the pixels readable.
void Texture2D_ApplyDefaults(Texture2D* self) { Texture2D_Apply(self); }
} // namespace

TALVEX_CLASS(Texture, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "Texture", kPublicClass)
{
    TALVEX_METHOD("get_width", Texture_get_width, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", Texture_get_height, kTalvexMethodPublic);
    // These setters are registered so that a lookup finds them, although calling either one
    // raises.
    TALVEX_METHOD("set_width", Texture_set_width, kTalvexMethodPublic);
    TALVEX_METHOD("set_height", Texture_set_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_filterMode", Texture_set_filterMode, kTalvexMethodPublic);
    TALVEX_METHOD("set_anisoLevel", Texture_set_anisoLevel, kTalvexMethodPublic);
    TALVEX_METHOD("set_wrapMode", Texture_set_wrapMode, kTalvexMethodPublic);
    TALVEX_METHOD("get_texelSize", Texture_get_texelSize, kTalvexMethodPublic);
}
TALVEX_CLASS(Texture2D, Texture, KYREL_ENGINE_IMAGE, "KyrelEngine", "Texture2D", kPublicClass | kTalvexTypeAttrSealed)
{
    // Just the full form with five arguments is registered as a constructor.
    TALVEX_CONSTRUCTOR(Texture2D_ctor);
    TALVEX_METHOD("get_mipmapCount", Texture2D_get_mipmapCount, kTalvexMethodPublic);
    TALVEX_METHOD("get_format", Texture2D_get_format, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_whiteTexture", Texture2D_get_whiteTexture, kTalvexMethodPublic);
    TALVEX_METHOD("SetPixel", Texture2D_SetPixel, kTalvexMethodPublic);
    TALVEX_METHOD("GetPixel", Texture2D_GetPixel, kTalvexMethodPublic);
    TALVEX_METHOD("GetPixelBilinear", Texture2D_GetPixelBilinear, kTalvexMethodPublic);
    // The entries named GetPixels, like those named SetPixels, differ in their parameters alone,
    // so a lookup has to compare the argument list as well as the name.
    TALVEX_METHOD("GetPixels", Texture2D_GetPixelsBlock, kTalvexMethodPublic);
    TALVEX_METHOD("GetPixels", Texture2D_GetPixelsOfLevel, kTalvexMethodPublic);
    TALVEX_METHOD("SetPixels", Texture2D_SetPixelsBlock, kTalvexMethodPublic);
    TALVEX_METHOD("SetPixels", Texture2D_SetPixelsOfLevel, kTalvexMethodPublic);
    TALVEX_METHOD("SetPixels", Texture2D_SetPixelsTop, kTalvexMethodPublic);
    TALVEX_METHOD("GetPixels", Texture2D_GetPixelsTop, kTalvexMethodPublic);
    TALVEX_METHOD("Apply", Texture2D_ApplyWith, kTalvexMethodPublic);
    TALVEX_METHOD("Apply", Texture2D_ApplyDefaults, kTalvexMethodPublic);
}
TALVEX_CLASS(RenderTexture, Texture, KYREL_ENGINE_IMAGE, "KyrelEngine", "RenderTexture", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_CONSTRUCTOR(RenderTexture_ctor);
    TALVEX_STATIC_METHOD("GetTemporary", RenderTexture_GetTemporary, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ReleaseTemporary", RenderTexture_ReleaseTemporary, kTalvexMethodPublic);
    // The size members repeat names already listed for Texture, but lead to the render texture's
    // own calls. Here the setters change the size instead of raising.
    TALVEX_METHOD("get_width", RenderTexture_get_width, kTalvexMethodPublic);
    TALVEX_METHOD("set_width", RenderTexture_set_width, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", RenderTexture_get_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_height", RenderTexture_set_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_depth", RenderTexture_set_depth, kTalvexMethodPublic);
    TALVEX_METHOD("get_format", RenderTexture_get_format, kTalvexMethodPublic);
    TALVEX_METHOD("set_format", RenderTexture_set_format, kTalvexMethodPublic);
    TALVEX_METHOD("DiscardContents", RenderTexture_DiscardContents, kTalvexMethodPublic);
    TALVEX_METHOD("MarkRestoreExpected", RenderTexture_MarkRestoreExpected, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("set_active", RenderTexture_set_active, kTalvexMethodPublic);
}
// A gradient the scripts dropped frees its native record when the collector finalizes it.
TALVEX_CLASS(Gradient, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Gradient", kSealedClass | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(m_Ptr, kHiddenField);
    // The record lists no Dispose for gradients, so a script has no public member here to release
    // the native gradient early.
    TALVEX_VIRTUAL_METHOD("Finalize", Gradient_Finalize, kTalvexMethodFamily);
}
} // namespace KyrelEngine
