/*
 * Implements the OpenGL ES 3 side of render targets: surfaces that own or adopt GL storage, and a
 * cache of framebuffer objects built from combinations of those surfaces. The creation calls turn
 * engine formats into GL internal formats and choose between a texture, a renderbuffer and a
 * storage-free placeholder. A framebuffer key then names the surfaces; the cache looks it up, and
 * on a miss the surfaces attach themselves to a new framebuffer. Cache keys hold raw surface
 * pointers, so a surface has to be forgotten by the cache before it is freed. The back buffer is
 * tracked as one more cached record, shared through a file-level pointer.
 */
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include <cmath>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include <cstdio>
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Non-owning pointer to a record held by the framebuffer cache. ForgetFramebufferRecord resets it
// when that record is freed; while it is null, the back buffer bind falls back to framebuffer 0.
FramebufferGLES30* s_BackBufferFramebufferGLES3 = nullptr;

// Decides whether a surface must also be attached at the stencil point. Attaching a depth-only
// image there would make the framebuffer incomplete.
bool HasStencilGLES3(uint32_t format)
{
    return format == GL_DEPTH24_STENCIL8 || format == GL_DEPTH32F_STENCIL8;
}

// Maps any face number to a valid cube face, 0 to 5. The value -1, passed for targets without a
// face, becomes 0, and 7 becomes 5.
int ClampFaceGLES3(int face)
{
    return face < 0 ? 0 : (face > 5 ? 5 : face);
}

// Looks the name up on each call instead of storing it in the surface, so a surface follows its ID
// when the map is pointed at another GL texture. PrepareSurfaceTexture treats a result of 0 as no
// texture yet.
uint32_t TextureNameOf(uint64_t textureID)
{
    return uint32_t(TextureIdMap::Query(textureID));
}

// Brings a requested sample count into the range the device supports. With a maximum of 4, a
// request for 8 gives 4 and a request for 0 gives 1.
int ClampSamplesGLES3(int samples)
{
    if (samples < 1)
        samples = 1;
    const int maximum = GetGLESCaps().maxSamples;
    // A reported maximum below 1 is taken as unknown, and then no upper limit is applied.
    if (maximum >= 1 && samples > maximum)
        samples = maximum;
    return samples;
}

// Finds or makes the GL texture of a texture surface and binds it on unit 0.
uint32_t PrepareSurfaceTexture(uint64_t textureID, int dimension)
{
    uint32_t name = TextureNameOf(textureID);
    if (name == 0)
    {
        gGL.GenTextures(1, &name);
        // The new name is recorded under the ID so that the attach methods, which look it up
        // again, find this same texture.
        TextureIdMap::Update(textureID, name);
    }
    GetRealGfxDevice().SetTexture(2, 0, 0, TextureID(uint32_t(textureID)), dimension, INFINITY);
    return name;
}
} // namespace

// ---- surfaces ----

RenderTexture2DGLES30::RenderTexture2DGLES30(uint64_t id, uint32_t format, int w, int h, bool noStorage)
{
    // With noStorage the texture already exists with its own storage, as for adopted native
    // textures, so only the description is filled in and no GL call is made.
    kind = kSurfaceTexture2D;
    internalFormat = format;
    textureID = id;
    width = w;
    height = h;
    samples = 1;
    if (noStorage)
        return;
    // The low 32 bits hold the transfer format and the high 32 bits the type. No pixels are
    // uploaded, but ES 3 still rejects a format and type pair that does not fit the internal
    // format.
    const uint64_t transfer = GetGLES3TransferFormat(format);
    PrepareSurfaceTexture(id, kTexDimension2D);
    // This acts on whatever texture is bound to the 2D target, so PrepareSurfaceTexture has to
    // come first. The null data pointer allocates the level and leaves its contents undefined.
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), w, h, 0, GLenum(transfer & 0xFFFFFFFFu), GLenum(transfer >> 32), nullptr);
}

RenderTexture2DGLES30::~RenderTexture2DGLES30()
{
    // Deletion goes through the device rather than straight to GL, so it is skipped when there is
    // no device, and also when the surface has no texture ID.
    if (textureID != 0 && IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(TextureID(uint32_t(textureID)));
}

uint32_t RenderTexture2DGLES30::GetTextureName() const
{
    return TextureNameOf(textureID);
}

void RenderTexture2DGLES30::AttachColor(int index, int)
{
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_2D, TextureNameOf(textureID), 0);
}

// Depth and stencil are two attachment points in GL. A packed format is attached to both under the
// same name, while a depth-only format leaves the stencil point empty.
void RenderTexture2DGLES30::AttachDepthStencil(int)
{
    const uint32_t name = TextureNameOf(textureID);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
    if (HasStencilGLES3(internalFormat))
        gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, name, 0);
}

RenderTextureCubeGLES30::RenderTextureCubeGLES30(uint64_t id, uint32_t format, int w, int h)
{
    kind = kSurfaceTextureCube;
    internalFormat = format;
    textureID = id;
    width = w;
    height = h;
    samples = 1;
    const uint64_t transfer = GetGLES3TransferFormat(format);
    PrepareSurfaceTexture(id, kTexDimensionCube);
    // Each of the six faces needs its own image of the same size and format, or the cube is not
    // complete. The face targets are consecutive enum values, so adding the index to POSITIVE_X
    // reaches them all.
    for (int face = 0; face < 6; face++)
        gGL.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GLint(format), w, h, 0, GLenum(transfer & 0xFFFFFFFFu), GLenum(transfer >> 32),
                       nullptr);
}

void RenderTextureCubeGLES30::AttachColor(int index, int face)
{
    // A framebuffer attachment takes a single face, so each face rendered to needs its own
    // framebuffer. That is why the face is part of the framebuffer key.
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_TEXTURE_CUBE_MAP_POSITIVE_X + ClampFaceGLES3(face),
                             TextureNameOf(textureID), 0);
}

void RenderTextureCubeGLES30::AttachDepthStencil(int face)
{
    const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + ClampFaceGLES3(face);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, TextureNameOf(textureID), 0);
    if (HasStencilGLES3(internalFormat))
        gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, TextureNameOf(textureID), 0);
}

RenderBufferGLES30::RenderBufferGLES30(uint32_t format, int w, int h, int sampleCount, uint32_t existingName)
{
    kind = kSurfaceRenderBuffer;
    internalFormat = format;
    width = w;
    height = h;
    samples = sampleCount;
    // A nonzero name is taken over as it is: nothing is generated and no storage is set, so
    // format, size and samples must describe what that renderbuffer already has.
    if (existingName != 0)
    {
        name = existingName;
        return;
    }
    gGL.GenRenderbuffers(1, &name);
    gGL.BindRenderbuffer(GL_RENDERBUFFER, name);
    // A count of 0 or 1 means no multisampling and takes the plain storage call. The new
    // renderbuffer stays bound afterwards.
    if (sampleCount < 2)
        gGL.RenderbufferStorage(GL_RENDERBUFFER, format, w, h);
    else
        gGL.RenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, format, w, h);
}

RenderBufferGLES30::~RenderBufferGLES30()
{
    // The name is 0 after FramebufferCacheGLES30::ForgetContext has cleared it, and then no GL
    // call is made.
    if (name != 0)
        gGL.DeleteRenderbuffers(1, &name);
}

void RenderBufferGLES30::AttachColor(int index, int)
{
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + index, GL_RENDERBUFFER, name);
}

void RenderBufferGLES30::AttachDepthStencil(int)
{
    gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
    if (HasStencilGLES3(internalFormat))
        gGL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, name);
}

// GL has no cube renderbuffer, so the cube is emulated with six separate renderbuffers of equal
// format, size and sample count, all owned by this object.
RenderBufferCubeGLES30::RenderBufferCubeGLES30(uint32_t format, int w, int h, int sampleCount)
{
    kind = kSurfaceRenderBufferCube;
    internalFormat = format;
    width = w;
    height = h;
    samples = sampleCount;
    // The loop variable is a reference to the array slot, so the assignment fills the faces array
    // itself and not a copy.
    for (RenderBufferGLES30*& face : faces)
        face = new RenderBufferGLES30(format, w, h, sampleCount, 0);
}

RenderBufferCubeGLES30::~RenderBufferCubeGLES30()
{
    for (RenderBufferGLES30*& face : faces)
    {
        delete face;
        face = nullptr;
    }
}

void RenderBufferCubeGLES30::AttachColor(int index, int face)
{
    // The face has been used up in choosing the renderbuffer. The inner call ignores its face
    // argument, so -1 is only a filler.
    faces[ClampFaceGLES3(face)]->AttachColor(index, -1);
}

void RenderBufferCubeGLES30::AttachDepthStencil(int face)
{
    faces[ClampFaceGLES3(face)]->AttachDepthStencil(-1);
}

// Stands in for a surface that has a size but no GL storage. Its placeholder kind makes
// framebuffer creation skip it as a colour attachment and keeps the bind code from discarding it
// as depth.
DummyRenderSurfaceGLES30::DummyRenderSurfaceGLES30(int w, int h, bool color, bool isBackBuffer)
{
    kind = kSurfacePlaceholder;
    width = w;
    height = h;
    samples = 1;
    colorSurface = color ? 1 : 0;
    backBuffer = isBackBuffer ? 1 : 0;
}

// ---- formats ----

uint32_t GetColorSurfaceFormatGLES3(int format)
{
    switch (format)
    {
    // Depth-only targets have no colour storage, which is reported as 0. Formats not listed here
    // fall back to GL_RGBA8.
    case kRTFormatDepth:
    case kRTFormatShadowMap: return 0;
    case kRTFormatARGBHalf: return GL_RGBA16F;
    case kRTFormatRGB565: return GL_RGB565;
    case kRTFormatARGB4444: return GL_RGBA4;
    case kRTFormatARGB1555: return GL_RGB5_A1;
    case kRTFormatA2R10G10B10: return GL_RGB10_A2;
    case kRTFormatDefaultHDR: return GL_R11F_G11F_B10F;
    case kRTFormatARGBFloat: return GL_RGBA32F;
    case kRTFormatRGFloat: return GL_RG32F;
    case kRTFormatRGHalf: return GL_RG16F;
    case kRTFormatRFloat: return GL_R32F;
    case kRTFormatRHalf: return GL_R16F;
    case kRTFormatR8: return GL_R8;
    case kRTFormatARGBInt: return GL_RGBA32I;
    case kRTFormatRGInt: return GL_RG32I;
    case kRTFormatRInt: return GL_R32I;
    default: return GL_RGBA8;
    }
}

// Shadow maps get depth-only formats because they are sampled for depth and need no stencil. Other
// surfaces get 24-bit depth with stencil for both 1 and 2, so the two differ only for shadow maps.
// Any other value yields 0.
uint32_t GetDepthSurfaceFormatGLES3(int depthFormat, bool shadowMap)
{
    if (depthFormat == 1)
        return shadowMap ? GL_DEPTH_COMPONENT16 : GL_DEPTH24_STENCIL8;
    if (depthFormat == 2)
        return shadowMap ? GL_DEPTH_COMPONENT24 : GL_DEPTH24_STENCIL8;
    return 0;
}

// Returns the client format and type that ES 3 accepts with a sized internal format, packed into
// one 64-bit value, or 0 for an unlisted format. For GL_RGBA8 these are GL_RGBA (0x1908) and
// GL_UNSIGNED_BYTE (0x1401), giving 0x0000140100001908.
uint64_t GetGLES3TransferFormat(uint32_t internalFormat)
{
    // The type must be widened before the shift, since shifting a 32-bit value by 32 is undefined.
    auto pack = [](uint32_t format, uint32_t type) { return uint64_t(format) | (uint64_t(type) << 32); };
    switch (internalFormat)
    {
    case GL_RGB8:
    case GL_SRGB8: return pack(GL_RGB, GL_UNSIGNED_BYTE);
    case GL_RGBA8:
    case GL_SRGB8_ALPHA8: return pack(GL_RGBA, GL_UNSIGNED_BYTE);
    case GL_RGBA4: return pack(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    case GL_RGB5_A1: return pack(GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    case GL_RGB565: return pack(GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case GL_RGB10_A2: return pack(GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV);
    case GL_RGB10_A2UI: return pack(GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV);
    case GL_R11F_G11F_B10F: return pack(GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV);
    case GL_RGB9_E5: return pack(GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    case GL_R8: return pack(GL_RED, GL_UNSIGNED_BYTE);
    case GL_RG8: return pack(GL_RG, GL_UNSIGNED_BYTE);
    case GL_R8_SNORM: return pack(GL_RED, GL_BYTE);
    case GL_RG8_SNORM: return pack(GL_RG, GL_BYTE);
    case GL_RGB8_SNORM: return pack(GL_RGB, GL_BYTE);
    case GL_RGBA8_SNORM: return pack(GL_RGBA, GL_BYTE);
    case GL_R16F: return pack(GL_RED, GL_HALF_FLOAT);
    case GL_RG16F: return pack(GL_RG, GL_HALF_FLOAT);
    case GL_RGB16F: return pack(GL_RGB, GL_HALF_FLOAT);
    case GL_RGBA16F: return pack(GL_RGBA, GL_HALF_FLOAT);
    case GL_R32F: return pack(GL_RED, GL_FLOAT);
    case GL_RG32F: return pack(GL_RG, GL_FLOAT);
    case GL_RGB32F: return pack(GL_RGB, GL_FLOAT);
    case GL_RGBA32F: return pack(GL_RGBA, GL_FLOAT);
    // Integer textures need the _INTEGER transfer formats; GL rejects plain GL_RED or GL_RGBA for
    // them.
    case GL_R8I: return pack(GL_RED_INTEGER, GL_BYTE);
    case GL_R8UI: return pack(GL_RED_INTEGER, GL_UNSIGNED_BYTE);
    case GL_R16I: return pack(GL_RED_INTEGER, GL_SHORT);
    case GL_R16UI: return pack(GL_RED_INTEGER, GL_UNSIGNED_SHORT);
    case GL_R32I: return pack(GL_RED_INTEGER, GL_INT);
    case GL_R32UI: return pack(GL_RED_INTEGER, GL_UNSIGNED_INT);
    case GL_RG8I: return pack(GL_RG_INTEGER, GL_BYTE);
    case GL_RG8UI: return pack(GL_RG_INTEGER, GL_UNSIGNED_BYTE);
    case GL_RG16I: return pack(GL_RG_INTEGER, GL_SHORT);
    case GL_RG16UI: return pack(GL_RG_INTEGER, GL_UNSIGNED_SHORT);
    case GL_RG32I: return pack(GL_RG_INTEGER, GL_INT);
    case GL_RG32UI: return pack(GL_RG_INTEGER, GL_UNSIGNED_INT);
    case GL_RGB8I: return pack(GL_RGB_INTEGER, GL_BYTE);
    case GL_RGB8UI: return pack(GL_RGB_INTEGER, GL_UNSIGNED_BYTE);
    case GL_RGB16I: return pack(GL_RGB_INTEGER, GL_SHORT);
    case GL_RGB16UI: return pack(GL_RGB_INTEGER, GL_UNSIGNED_SHORT);
    case GL_RGB32I: return pack(GL_RGB_INTEGER, GL_INT);
    case GL_RGB32UI: return pack(GL_RGB_INTEGER, GL_UNSIGNED_INT);
    case GL_RGBA8I: return pack(GL_RGBA_INTEGER, GL_BYTE);
    case GL_RGBA8UI: return pack(GL_RGBA_INTEGER, GL_UNSIGNED_BYTE);
    case GL_RGBA16I: return pack(GL_RGBA_INTEGER, GL_SHORT);
    case GL_RGBA16UI: return pack(GL_RGBA_INTEGER, GL_UNSIGNED_SHORT);
    case GL_RGBA32I: return pack(GL_RGBA_INTEGER, GL_INT);
    case GL_RGBA32UI: return pack(GL_RGBA_INTEGER, GL_UNSIGNED_INT);
    case GL_DEPTH_COMPONENT16: return pack(GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT);
    case GL_DEPTH_COMPONENT24: return pack(GL_DEPTH_COMPONENT, GL_UNSIGNED_INT);
    case GL_DEPTH_COMPONENT32F: return pack(GL_DEPTH_COMPONENT, GL_FLOAT);
    case GL_DEPTH24_STENCIL8: return pack(GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8);
    case GL_DEPTH32F_STENCIL8: return pack(GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV);
    default: return 0;
    }
}

uint32_t GetGLES3BackBufferFormat()
{
    // The bit queries of the bound framebuffer's colour attachment.
    GLint r = 0, g = 0, b = 0, a = 0;
    gGL.GetIntegerv(GL_RED_BITS, &r);
    gGL.GetIntegerv(GL_GREEN_BITS, &g);
    gGL.GetIntegerv(GL_BLUE_BITS, &b);
    gGL.GetIntegerv(GL_ALPHA_BITS, &a);
    // Only exact matches of all four channels count. Bits of 5, 6, 5, 0 give GL_RGB565, while 10,
    // 10, 10, 2 match nothing and return 0, so a caller has to handle 0 as unrecognised.
    if (r == 4 && g == 4 && b == 4 && a == 4)
        return GL_RGBA4;
    if (r == 5 && g == 5 && b == 5 && a == 1)
        return GL_RGB5_A1;
    if (r == 5 && g == 6 && b == 5 && a == 0)
        return GL_RGB565;
    if (r == 8 && g == 8 && b == 8 && a == 0)
        return GL_RGB8;
    if (r == 8 && g == 8 && b == 8 && a == 8)
        return GL_RGBA8;
    return 0;
}

// ---- creation ----

namespace
{
// The storage a surface gets: the texture it renders into, or a renderbuffer when it has no
// texture or is multisampled.
RenderSurfaceGLES30* NewSurfaceStorageGLES3(uint64_t textureID, uint32_t internal, int width, int height, int samples, int dimension)
{
    // This test uses the requested count, before clamping. A request for 4 samples on a device
    // whose maximum is 1 therefore still gets a renderbuffer, with ordinary single-sample storage.
    if (textureID != 0 && samples < 2)
    {
        if (dimension == kTexDimension2D)
            return new RenderTexture2DGLES30(textureID, internal, width, height, false);
        return new RenderTextureCubeGLES30(textureID, internal, width, height);
    }
    if (dimension == kTexDimension2D)
        return new RenderBufferGLES30(internal, width, height, ClampSamplesGLES3(samples), 0);
    return new RenderBufferCubeGLES30(internal, width, height, ClampSamplesGLES3(samples));
}
} // namespace

RenderSurfaceGLES30* CreateColorSurfaceGLES3(uint64_t textureID, int width, int height, int samples, int dimension, int format, uint32_t flags)
{
    // Checked before the dimension, so a placeholder is returned for any dimension, while a real
    // surface of an unsupported dimension gives null.
    if (flags & kSurfaceCreateNoStorage)
        return new DummyRenderSurfaceGLES30(width, height, true, false);
    if (dimension != kTexDimension2D && dimension != kTexDimensionCube)
        return nullptr;
    // The sRGB flag overrides the requested format: the surface is then GL_SRGB8_ALPHA8 whatever
    // format says.
    const uint32_t internal = (flags & kSurfaceCreateSRGB) ? uint32_t(GL_SRGB8_ALPHA8) : GetColorSurfaceFormatGLES3(format);
    RenderSurfaceGLES30* surface = NewSurfaceStorageGLES3(textureID, internal, width, height, samples, dimension);
    surface->colorSurface = 1;
    // A multisampled surface with a texture still names it: resolves go there.
    surface->textureID = textureID;
    return surface;
}

RenderSurfaceGLES30* CreateDepthSurfaceGLES3(uint64_t textureID, int width, int height, int samples, int dimension, int depthFormat, uint32_t flags)
{
    // A depth format of 0 means no depth buffer. The caller still gets an object with the right
    // size instead of null.
    if (depthFormat == 0 || (flags & kSurfaceCreateNoStorage))
        return new DummyRenderSurfaceGLES30(width, height, false, false);
    if (dimension != kTexDimension2D && dimension != kTexDimensionCube)
        return nullptr;
    const bool shadowMap = (flags & kSurfaceCreateShadowMap) != 0;
    const uint32_t internal = GetDepthSurfaceFormatGLES3(depthFormat, shadowMap);
    RenderSurfaceGLES30* surface = NewSurfaceStorageGLES3(textureID, internal, width, height, samples, dimension);
    // Comparison mode is texture state, so it applies only when the storage is a texture; this
    // condition mirrors the choice in NewSurfaceStorageGLES3. With it set, sampling returns the
    // result of reference <= stored depth instead of the depth itself.
    if (shadowMap && textureID != 0 && samples < 2)
    {
        // The texture NewSurfaceStorageGLES3 made is still bound.
        const GLenum target = dimension == kTexDimension2D ? GL_TEXTURE_2D : GL_TEXTURE_CUBE_MAP;
        gGL.TexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gGL.TexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    surface->colorSurface = 0;
    surface->textureID = textureID;
    return surface;
}

// ---- framebuffer cache ----

bool FramebufferKeyGLES30::References(const RenderSurfaceGLES30* surface) const
{
    // Null marks an empty slot or a missing depth surface in a key. Without this test a null
    // argument would match every key without depth.
    if (surface == nullptr)
        return false;
    for (int i = 0; i < colorCount && i < 4; i++)
        if (colors[i] == surface)
            return true;
    return depth == surface;
}

// Strict ordering for the cache map: colour count first, then depth, face and the used colour
// slots. Surfaces are compared by address, not content, so two surfaces with equal descriptions
// make different keys.
bool FramebufferKeyLessGLES30::operator()(const FramebufferKeyGLES30& a, const FramebufferKeyGLES30& b) const
{
    if (a.colorCount != b.colorCount)
        return a.colorCount < b.colorCount;
    if (a.depth != b.depth)
        return std::less<const void*>()(a.depth, b.depth);
    if (a.face != b.face)
        return a.face < b.face;
    for (int i = 0; i < a.colorCount && i < 4; i++)
        if (a.colors[i] != b.colors[i])
            return std::less<const void*>()(a.colors[i], b.colors[i]);
    return false;
}

namespace
{
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    default: return "unknown error";
    }
}

// Nobody may keep a record that is about to be freed.
void ForgetFramebufferRecord(const FramebufferGLES30* record)
{
    if (record == s_BackBufferFramebufferGLES3)
        s_BackBufferFramebufferGLES3 = nullptr;
    if (GfxDeviceGLES30* device = GetGfxDeviceGLES30())
        device->ForgetFramebufferGLES3(record);
}

// Builds the record for a key. An adoptedName of -1 means a new framebuffer is generated; the
// parameter is 64 bits wide so that every 32-bit name, including 0 for the default framebuffer,
// can be passed as a real one.
FramebufferGLES30* CreateFramebufferGLES30(const FramebufferKeyGLES30& key, int64_t adoptedName)
{
    FramebufferGLES30* record = new FramebufferGLES30();
    record->key = key;
    if (adoptedName != -1)
    {
        // An adopted framebuffer keeps the attachments it came with; the key only records which
        // surfaces stand for them.
        record->name = uint32_t(adoptedName);
        return record;
    }
    GLint previous = 0;
    // Creation can happen in the middle of other work, so the current binding is saved here and
    // restored at the end.
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gGL.GenFramebuffers(1, &record->name);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, record->name);
    for (int i = 0; i < key.colorCount && i < 4; i++)
        if (key.colors[i] != nullptr && key.colors[i]->kind != kSurfacePlaceholder)
            key.colors[i]->AttachColor(i, key.face);
    if (key.depth != nullptr)
        key.depth->AttachDepthStencil(key.face);
    const GLenum status = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // An incomplete framebuffer is reported but not rejected. The record is still returned and
    // cached, so the message appears once per key and not on each lookup.
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        char message[96];
        std::snprintf(message, sizeof(message), "Framebuffer is not complete: %s", FramebufferStatusName(status));
        ErrorString(message);
    }
    gGL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
    return record;
}
} // namespace

// Returns the record for a key, creating it on first use. The cache keeps ownership. If the key is
// already present its record is returned unchanged and adoptedName is ignored.
FramebufferGLES30* FramebufferCacheGLES30::GetOrCreate(const FramebufferKeyGLES30& key, int64_t adoptedName)
{
    FramebufferKeyGLES30 normalized = key;
    // Slots past the colour count are cleared so that stale pointers in the caller's key are not
    // stored. With a count of 1, slots 1 to 3 become null; a negative count clears all four.
    for (int i = normalized.colorCount < 0 ? 0 : normalized.colorCount; i < 4; i++)
        normalized.colors[i] = nullptr;
    auto it = m_Framebuffers.find(normalized);
    if (it != m_Framebuffers.end())
        return it->second;
    FramebufferGLES30* record = CreateFramebufferGLES30(normalized, adoptedName);
    m_Framebuffers.emplace(normalized, record);
    return record;
}

// Hands out one shared single-sample renderbuffer per format and size. Callers asking for the same
// triple get the same storage and must not delete it, because Clear does.
RenderBufferGLES30* FramebufferCacheGLES30::GetRenderBuffer(uint32_t format, int width, int height)
{
    const auto key = std::make_tuple(format, width, height);
    auto it = m_RenderBuffers.find(key);
    if (it != m_RenderBuffers.end())
        return it->second;
    RenderBufferGLES30* buffer = new RenderBufferGLES30(format, width, height, 1, 0);
    m_RenderBuffers.emplace(key, buffer);
    return buffer;
}

FramebufferGLES30* FramebufferCacheGLES30::GetReadbackFramebuffer(uint32_t colorFormat, uint32_t depthFormat, int width, int height)
{
    FramebufferKeyGLES30 key;
    // A format of 0 leaves that attachment out. Repeated calls with the same arguments find the
    // same renderbuffers, so the key matches and the same framebuffer comes back.
    if (colorFormat != 0)
    {
        key.colorCount = 1;
        key.colors[0] = GetRenderBuffer(colorFormat, width, height);
    }
    if (depthFormat != 0)
        key.depth = GetRenderBuffer(depthFormat, width, height);
    return GetOrCreate(key, -1);
}

// Drops each framebuffer that uses the surface, as colour or depth. It must run while the surface
// pointer is still meaningful: a later surface allocated at the same address would otherwise match
// the old key.
void FramebufferCacheGLES30::ForgetSurface(const RenderSurfaceGLES30* surface)
{
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
    {
        if (it->first.References(surface))
        {
            // The record pointer is copied out first because erase destroys the map node and moves
            // the iterator on to the next entry.
            FramebufferGLES30* record = it->second;
            it = m_Framebuffers.erase(it);
            ForgetFramebufferRecord(record);
            if (record->name != 0)
                gGL.DeleteFramebuffers(1, &record->name);
            delete record;
        }
        else
            ++it;
    }
}

void FramebufferCacheGLES30::Clear()
{
    // Framebuffers go before renderbuffers, since readback records hold pointers to the cached
    // renderbuffers.
    for (auto& entry : m_Framebuffers)
    {
        ForgetFramebufferRecord(entry.second);
        if (entry.second->name != 0)
            gGL.DeleteFramebuffers(1, &entry.second->name);
        delete entry.second;
    }
    m_Framebuffers.clear();
    for (auto& entry : m_RenderBuffers)
        delete entry.second;
    m_RenderBuffers.clear();
}

// For a GL context that is gone, along with its objects. Zeroing the names first makes Clear free
// the records without deleting names that may mean something else in a new context.
void FramebufferCacheGLES30::ForgetContext()
{
    for (auto& entry : m_Framebuffers)
        entry.second->name = 0;
    for (auto& entry : m_RenderBuffers)
        entry.second->name = 0;
    Clear();
}

void BindFramebufferGLES30(FramebufferGLES30& framebuffer)
{
    GLenum drawBuffers[4];
    int drawCount = 0;
    // Room for the worst case: four colour attachments plus depth and stencil.
    GLenum discards[6];
    int discardCount = 0;
    const FramebufferKeyGLES30& key = framebuffer.key;
    for (int i = 0; i < key.colorCount && i < 4; i++)
    {
        RenderSurfaceGLES30* surface = key.colors[i];
        if (surface == nullptr)
            continue;
        drawBuffers[drawCount++] = GL_COLOR_ATTACHMENT0 + i;
        if (surface->stateFlags & kSurfaceFlagDiscardPending)
        {
            // GL names the buffers of the default framebuffer GL_COLOR, GL_DEPTH and GL_STENCIL
            // when invalidating, and accepts attachment points only for framebuffer objects. Name
            // 0 selects the first set.
            discards[discardCount++] = framebuffer.name == 0 ? GLenum(GL_COLOR) : GLenum(GL_COLOR_ATTACHMENT0 + i);
            // The flag is cleared as the discard is queued, so the contents are dropped on this
            // bind only and later binds keep what has been drawn.
            surface->stateFlags &= ~uint32_t(kSurfaceFlagDiscardPending);
        }
    }
    RenderSurfaceGLES30* depth = key.depth;
    if (depth != nullptr && depth->kind != kSurfacePlaceholder && (depth->stateFlags & kSurfaceFlagDiscardPending))
    {
        discards[discardCount++] = framebuffer.name == 0 ? GLenum(GL_DEPTH) : GLenum(GL_DEPTH_ATTACHMENT);
        discards[discardCount++] = framebuffer.name == 0 ? GLenum(GL_STENCIL) : GLenum(GL_STENCIL_ATTACHMENT);
        depth->stateFlags &= ~uint32_t(kSurfaceFlagDiscardPending);
    }
    // Draw buffers and invalidation both act on the bound framebuffer, so the bind has to come
    // first.
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer.name);
    gGL.DrawBuffers(drawCount, drawBuffers);
    if (discardCount > 0)
        gGL.InvalidateFramebuffer(GL_FRAMEBUFFER, discardCount, discards);
}

FramebufferGLES30* GetBackBufferFramebufferGLES3()
{
    return s_BackBufferFramebufferGLES3;
}

void SetBackBufferFramebufferGLES3(FramebufferGLES30* framebuffer)
{
    s_BackBufferFramebufferGLES3 = framebuffer;
}

void BindBackBufferFramebufferGLES3()
{
    const GLuint name = s_BackBufferFramebufferGLES3 != nullptr ? s_BackBufferFramebufferGLES3->name : 0;
    gGL.BindFramebuffer(GL_FRAMEBUFFER, name);
    // The default framebuffer accepts GL_BACK as its draw buffer, while a framebuffer object needs
    // an attachment point.
    const GLenum drawBuffer = name == 0 ? GLenum(GL_BACK) : GLenum(GL_COLOR_ATTACHMENT0);
    gGL.DrawBuffers(1, &drawBuffer);
}

// ---- host calls ----

namespace
{
// Wraps a GL texture or renderbuffer made elsewhere in a surface object. A nonzero texture name
// wins over the renderbuffer name.
RenderSurfaceBase* AdoptNativeSurface(RenderSurfaceBase* existing, uint32_t textureName, uint32_t renderBufferName, int width, int height,
                                      uint32_t format, int samples, bool backBuffer, bool color)
{
    // Reusing the ID of the existing surface lets whatever refers to that ID reach the new
    // texture; a new ID is made only when there is none.
    uint64_t textureID = existing != nullptr ? existing->textureID : 0;
    if (textureID == 0)
        textureID = GetRealGfxDevice().CreateTextureID().m_ID;
    TextureIdMap::Update(textureID, textureName);
    RenderSurfaceGLES30* surface;
    if (textureName != 0)
        surface = new RenderTexture2DGLES30(textureID, format, width, height, true);
    else
        surface = new RenderBufferGLES30(format, width, height, samples < 1 ? 1 : samples, renderBufferName);
    // A renderbuffer surface reports ID 0, which marks it as having no texture to sample.
    surface->textureID = textureName != 0 ? textureID : 0;
    surface->colorSurface = color ? 1 : 0;
    surface->backBuffer = backBuffer ? 1 : 0;
    return surface;
}
} // namespace

RenderSurfaceBase* CreateColorSurfaceFromNativeGLES3(RenderSurfaceBase* existing, uint32_t textureName, uint32_t renderBufferName, int width,
                                                     int height, bool color32, int samples, bool backBuffer)
{
    // The format is taken from color32 alone and is not queried from GL, so it has to agree with
    // the real native surface.
    return AdoptNativeSurface(existing, textureName, renderBufferName, width, height, color32 ? GL_RGBA8 : GL_RGB565, samples, backBuffer, true);
}

RenderSurfaceBase* CreateDepthSurfaceFromNativeGLES3(RenderSurfaceBase* existing, uint32_t textureName, uint32_t renderBufferName, int width,
                                                     int height, bool, int samples, bool backBuffer)
{
    return AdoptNativeSurface(existing, textureName, renderBufferName, width, height, GL_DEPTH24_STENCIL8, samples, backBuffer, false);
}

void DestroyColorSurfaceGLES3(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The device is told before the delete, while the pointer is still valid, so it can drop what
    // refers to the surface.
    if (GfxDeviceGLES30* device = GetGfxDeviceGLES30())
        device->ForgetSurfaceGLES3(ToSurfaceGLES30(surface));
    delete ToSurfaceGLES30(surface);
}

void DestroyDepthSurfaceGLES3(RenderSurfaceBase* surface)
{
    DestroyColorSurfaceGLES3(surface);
}

namespace
{
// Both registration and selection of the back buffer build their key here. The two must produce
// equal keys, or a registered native framebuffer would not be found again.
FramebufferKeyGLES30 BackBufferKey(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    FramebufferKeyGLES30 key;
    key.colorCount = 1;
    key.colors[0] = ToSurfaceGLES30(color);
    key.depth = ToSurfaceGLES30(depth);
    key.face = -1;
    return key;
}
} // namespace

// Stores a native framebuffer under its surfaces. It has to run before SetBackBufferSurfacesGLES3
// sees the same pair, since that call would otherwise create a framebuffer of its own and this
// name would then be ignored.
void RegisterNativeFramebufferGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GetFramebufferCacheGLES3().GetOrCreate(BackBufferKey(color, depth), int64_t(framebuffer));
}

void SetBackBufferSurfacesGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // Finds the registered framebuffer for the pair, or generates one when none was registered.
    // Nothing is bound here for drawing; BindBackBufferGLES3 does that.
    FramebufferGLES30* framebuffer = GetFramebufferCacheGLES3().GetOrCreate(BackBufferKey(color, depth), -1);
    s_BackBufferFramebufferGLES3 = framebuffer;
    if (GfxDeviceGLES30* device = GetGfxDeviceGLES30())
        device->SetBackBufferTargetGLES3(framebuffer, color, depth);
}

void BindBackBufferGLES3(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    SetBackBufferSurfacesGLES3(color, depth);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, s_BackBufferFramebufferGLES3->name);
    const GLenum drawBuffer = GL_COLOR_ATTACHMENT0;
    gGL.DrawBuffers(1, &drawBuffer);
}
