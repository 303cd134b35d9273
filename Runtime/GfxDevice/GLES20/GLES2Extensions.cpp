/*
 * Works out what an OpenGL ES 2.0 context can do and writes it into the shared capability records
 * and two static records of this device. SetupGLES2Capabilities drives the work: it installs the
 * extension string source, loads entry points, picks the multisample family, then fills the flags
 * from extension names, GL limits and trial framebuffers. It needs a current context with the core
 * GL functions loaded, because it queries GL throughout. The getters return references to the
 * static records, so a change made through them is what later readers see.
 */
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/TextureFormat.h"

#ifndef GL_MAX_SAMPLES_APPLE
#define GL_MAX_SAMPLES_APPLE 0x8D57
#endif
#ifndef GL_MAX_SAMPLES_IMG
#define GL_MAX_SAMPLES_IMG 0x9135
#endif

namespace
{
// Both records live as long as the process and are refilled by a new set-up, so they describe the
// context that was set up last.
GLES2MultisampleSetup s_GLES2Multisample;
GLES2DeviceCaps s_GLES2DeviceCaps;

bool HasExt(const char* name)
{
    return IsGLExtensionSupported(name);
}
} // namespace

GLES2MultisampleSetup& GetGLES2Multisample()
{
    return s_GLES2Multisample;
}

void SetupGLES2Multisample()
{
    // Starting from a default record clears entry points and flags of an earlier context, so that
    // a second call cannot mix old pointers with new ones.
    GLES2MultisampleSetup& setup = s_GLES2Multisample;
    setup = GLES2MultisampleSetup();
    if (HasExt("GL_APPLE_framebuffer_multisample"))
    {
        setup.entries[kGLES2AppleRenderbufferStorageMultisample] = LookupGLExtensionEntryPoint("glRenderbufferStorageMultisampleAPPLE");
        setup.entries[kGLES2AppleResolveMultisampleFramebuffer] = LookupGLExtensionEntryPoint("glResolveMultisampleFramebufferAPPLE");
        // The Apple family needs both functions: one allocates the multisampled renderbuffer, the
        // other resolves it. With only one found, both are nulled, so a non-null entry means a
        // usable pair.
        if (setup.entries[kGLES2AppleRenderbufferStorageMultisample] != nullptr && setup.entries[kGLES2AppleResolveMultisampleFramebuffer] != nullptr)
        {
            setup.appleMultisample = true;
            setup.maxSamplesQuery = GL_MAX_SAMPLES_APPLE;
        }
        else
        {
            setup.entries[kGLES2AppleRenderbufferStorageMultisample] = nullptr;
            setup.entries[kGLES2AppleResolveMultisampleFramebuffer] = nullptr;
        }
    }
    // The IMG and EXT variants share the same two slots. When both are listed, IMG wins for the
    // function names and for the sample query, so the enum and the functions come from one
    // extension.
    const bool img = HasExt("GL_IMG_multisampled_render_to_texture");
    if (img || HasExt("GL_EXT_multisampled_render_to_texture"))
    {
        setup.entries[kGLES2RTTRenderbufferStorageMultisample] =
            LookupGLExtensionEntryPoint(img ? "glRenderbufferStorageMultisampleIMG" : "glRenderbufferStorageMultisampleEXT");
        setup.entries[kGLES2FramebufferTexture2DMultisample] =
            LookupGLExtensionEntryPoint(img ? "glFramebufferTexture2DMultisampleIMG" : "glFramebufferTexture2DMultisampleEXT");
        if (setup.entries[kGLES2RTTRenderbufferStorageMultisample] != nullptr && setup.entries[kGLES2FramebufferTexture2DMultisample] != nullptr)
        {
            setup.renderToTextureMultisample = true;
            // This replaces the Apple query when both families were found, in line with the choice
            // of storage function for the shared table below.
            setup.maxSamplesQuery = img ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES_EXT;
        }
        else
        {
            setup.entries[kGLES2RTTRenderbufferStorageMultisample] = nullptr;
            setup.entries[kGLES2FramebufferTexture2DMultisample] = nullptr;
        }
    }
    // The shared table's storage entry serves the family that was found (render-to-texture
    // first, as it is the one a texture target uses).
    GLExtensionFunctions& table = GetGLES2ExtensionFunctions();
    // With neither family complete, both candidates are null and the table entry becomes null too.
    table.entries[kGLExtRenderbufferStorageMultisample] = setup.renderToTextureMultisample
                                                              ? setup.entries[kGLES2RTTRenderbufferStorageMultisample]
                                                              : setup.entries[kGLES2AppleRenderbufferStorageMultisample];
}

GLES2DeviceCaps& GetGLES2DeviceCaps()
{
    return s_GLES2DeviceCaps;
}

bool GLES2HasBufferMapping()
{
    // An extension name alone is not enough: the map and unmap functions must both have been
    // loaded, since a mapped buffer has to be unmapped before it can be drawn from.
    return HasExt("GL_OES_mapbuffer") && GetGLES2ExtensionFunctions().entries[kGLExtMapBuffer] != nullptr &&
           GetGLES2ExtensionFunctions().entries[kGLExtUnmapBuffer] != nullptr;
}

bool GLES2HasBufferRangeMapping()
{
    return HasExt("GL_EXT_map_buffer_range") && GetGLES2ExtensionFunctions().entries[kGLExtMapBufferRange] != nullptr &&
           GetGLES2ExtensionFunctions().entries[kGLExtUnmapBuffer] != nullptr;
}

bool GLES2HasDiscardFramebuffer()
{
    return HasExt("GL_EXT_discard_framebuffer") && GetGLES2ExtensionFunctions().entries[kGLExtDiscardFramebuffer] != nullptr;
}

// Answers by trial: it attaches a small texture of the given format to a temporary framebuffer and
// asks GL for completeness. It needs a current context and changes the 2D texture binding only of
// the active unit, which it puts back.
bool ProbeGLES2RenderTextureFormat(unsigned format, unsigned type)
{
    GLint previousFramebuffer = 0, previousRenderbuffer = 0, previousTexture = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
    gGL.GetIntegerv(GL_RENDERBUFFER_BINDING, &previousRenderbuffer);
    gGL.GetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    GLuint texture = 0, framebuffer = 0;
    gGL.GenTextures(1, &texture);
    gGL.BindTexture(GL_TEXTURE_2D, texture);
    // ES 2 wants the internal format to equal the format, hence the same value twice. The null
    // pointer allocates storage without uploading texels.
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GLint(format), 16, 16, 0, format, type, nullptr);
    gGL.GenFramebuffers(1, &framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    const bool complete = gGL.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The old bindings return before the deletes, because deleting a bound object makes GL fall
    // back to binding 0 and the caller's state would be lost.
    gGL.BindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
    gGL.BindRenderbuffer(GL_RENDERBUFFER, GLuint(previousRenderbuffer));
    gGL.DeleteFramebuffers(1, &framebuffer);
    gGL.BindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
    gGL.DeleteTextures(1, &texture);
    gGL.GetError(); // a refused format leaves an error the probe has answered
    return complete;
}

void SetupGLES2Capabilities()
{
    RendererCapabilities& caps = GetGraphicsCaps();
    GLESCapabilities& gles = GetGLESCaps();
    // The string source comes first, because the loading and the extension checks that follow look
    // names up in the extension list.
    SetGLExtensionStringSource(&GetGLExtensionStringFromGL);
    LoadGLES2ExtensionEntryPoints();
    SetupGLES2Multisample();
    // A reference, not a copy: after the second SetupGLES2Multisample below, ms shows the newly
    // filled values.
    const GLES2MultisampleSetup& ms = s_GLES2Multisample;
    gles.maxSamplesQuery = ms.maxSamplesQuery;
    SetupGLESCapabilities(2, caps, gles, 0);
    // The shared step refills the table; the multisample entries are this device's.
    LoadGLES2ExtensionEntryPoints();
    // This has to follow the reload of the table, because it writes the storage entry that the
    // reload would otherwise leave at the shared choice.
    SetupGLES2Multisample();
    gles.maxSamplesQuery = ms.maxSamplesQuery;
    const bool multisample = ms.appleMultisample || ms.renderToTextureMultisample;
    if (multisample)
    {
        // The variable starts at 1 and the result is held to at least 1, so a query that fails or
        // reports 0 means no multisampling instead of zero samples.
        GLint samples = 1;
        gGL.GetIntegerv(ms.maxSamplesQuery, &samples);
        gles.maxSamples = std::max(1, int(samples));
    }
    else
        gles.maxSamples = 1;
    // Only the render-to-texture family counts for render textures; the Apple family alone sets
    // just the general multisample flag below.
    caps.hasMultiSampleRenderTextures = ms.renderToTextureMultisample;
    caps.hasMultiSample = multisample;

    caps.shaderCaps = 30;
    caps.maxLights = 4;
    caps.hasAnisoFilter = HasExt("GL_EXT_texture_filter_anisotropic");
    caps.maxAnisoLevel = 1;
    // The anisotropy limit may be queried only with the extension present; otherwise the level
    // stays 1, which is plain filtering.
    if (caps.hasAnisoFilter)
    {
        GLint asInt = 1;
        gGL.GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &asInt);
        caps.maxAnisoLevel = std::max(1, int(asInt));
    }
    GLint units = 32;
    gGL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    // The limit is held between 1 and 32: a GPU reporting 96 combined units gives 32, one
    // reporting 8 gives 8. All three unit limits share the result.
    units = std::clamp(int(units), 1, 32);
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = units;
    GLint size = 0;
    gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    caps.maxTextureSize = size;
    gGL.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &size);
    caps.maxCubeMapSize = size;
    gGL.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    caps.maxRenderTextureSize = size;
    caps.hasMipLevelBias = HasExt("GL_EXT_texture_lod_bias");
    caps.hasMipMaxLevel = HasExt("GL_APPLE_texture_max_level");
    caps.hasBlendMinMax = HasExt("GL_EXT_blend_minmax");
    caps.hasRenderTextureMipMaps = true;
    const bool npot = HasExt("GL_OES_texture_npot") || HasExt("GL_ARB_texture_non_power_of_two");
    // Without either extension, ES 2 still takes textures of other sizes, but only without mipmaps
    // and with clamped wrapping, which is the restricted case.
    caps.npotTextures = caps.npotRenderTextures = npot ? kNPOTFull : kNPOTRestricted;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;

    // Every flag is cleared first, so formats that get no assignment below stay unsupported,
    // whatever the shared set-up left there.
    for (bool& supported : caps.supportsTextureFormat)
        supported = false;
    for (int format : {int(kTexFormatAlpha8), int(kTexFormatRGB24), int(kTexFormatRGBA32), int(kTexFormatRGB565), int(kTexFormatRGBA4444)})
        caps.supportsTextureFormat[format] = true;
    // Any one of three vendor names is enough for BGRA, as each offers the same texture format.
    caps.supportsTextureFormat[kTexFormatBGRA32] = HasExt("GL_APPLE_texture_format_BGRA8888") || HasExt("GL_EXT_texture_format_BGRA8888") ||
                                                  HasExt("GL_IMG_texture_format_BGRA8888");
    const bool s3tc = HasExt("GL_EXT_texture_compression_s3tc");
    caps.supportsTextureFormat[kTexFormatDXT1] = s3tc || HasExt("GL_EXT_texture_compression_dxt1");
    caps.supportsTextureFormat[kTexFormatDXT3] = s3tc || HasExt("GL_CHROMIUM_texture_compression_dxt3") || HasExt("GL_ANGLE_texture_compression_dxt3");
    caps.supportsTextureFormat[kTexFormatDXT5] = s3tc || HasExt("GL_CHROMIUM_texture_compression_dxt5") || HasExt("GL_ANGLE_texture_compression_dxt5");
    const bool pvrtc = HasExt("GL_IMG_texture_compression_pvrtc");
    // The loop relies on the PVRTC formats having consecutive enum values from RGB2 to RGBA4; a
    // format inserted between them would take the same flag.
    for (int format = kTexFormatPVRTC_RGB2; format <= kTexFormatPVRTC_RGBA4; format++)
        caps.supportsTextureFormat[format] = pvrtc;
    caps.supportsTextureFormat[kTexFormatETC_RGB4] = HasExt("GL_OES_compressed_ETC1_RGB8_texture");
    const bool atc = HasExt("GL_AMD_compressed_ATC_texture") || HasExt("GL_ATI_texture_compression_atitc");
    caps.supportsTextureFormat[kTexFormatATC_RGB4] = caps.supportsTextureFormat[kTexFormatATC_RGBA8] = atc;

    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = false;
    caps.supportsRenderTextureFormat[kRTFormatARGB32] = true;
    const bool rg = HasExt("GL_EXT_texture_rg");
    caps.supportsRenderTextureFormat[kRTFormatR8] = rg;
    // The 16-bit formats are probed because drivers differ in which of them they accept as a
    // colour attachment.
    caps.supportsRenderTextureFormat[kRTFormatRGB565] = ProbeGLES2RenderTextureFormat(GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    caps.supportsRenderTextureFormat[kRTFormatARGB4444] = ProbeGLES2RenderTextureFormat(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    caps.supportsRenderTextureFormat[kRTFormatARGB1555] = ProbeGLES2RenderTextureFormat(GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    // Float targets need two extensions, one to create the texture and one to render to it, and
    // the probe must then succeed as well. The one- and two-channel forms also need the red-green
    // extension, whose enums they use.
    if (HasExt("GL_OES_texture_float") && HasExt("GL_EXT_color_buffer_float"))
    {
        caps.supportsRenderTextureFormat[kRTFormatARGBFloat] = ProbeGLES2RenderTextureFormat(GL_RGBA, GL_FLOAT);
        if (rg)
        {
            caps.supportsRenderTextureFormat[kRTFormatRFloat] = ProbeGLES2RenderTextureFormat(GL_RED_EXT, GL_FLOAT);
            caps.supportsRenderTextureFormat[kRTFormatRGFloat] = ProbeGLES2RenderTextureFormat(GL_RG_EXT, GL_FLOAT);
        }
    }
    if (HasExt("GL_OES_texture_half_float") && HasExt("GL_EXT_color_buffer_half_float"))
    {
        caps.supportsRenderTextureFormat[kRTFormatARGBHalf] = ProbeGLES2RenderTextureFormat(GL_RGBA, GL_HALF_FLOAT_OES);
        if (rg)
        {
            caps.supportsRenderTextureFormat[kRTFormatRHalf] = ProbeGLES2RenderTextureFormat(GL_RED_EXT, GL_HALF_FLOAT_OES);
            caps.supportsRenderTextureFormat[kRTFormatRGHalf] = ProbeGLES2RenderTextureFormat(GL_RG_EXT, GL_HALF_FLOAT_OES);
        }
    }
    const bool packed = HasExt("GL_OES_packed_depth_stencil");
    caps.hasRenderTargetStencil = packed;
    caps.hasStencil = packed;
    // Adreno GPUs must list the depth cube map extension in addition to packed depth-stencil; for
    // other GPUs the packed extension is enough.
    caps.hasNativeDepthTexture = packed && (!gles.isAdreno || HasExt("GL_OES_depth_texture_cube_map"));
    caps.hasDepthTextures = HasExt("GL_OES_depth_texture") || HasExt("GL_GOOGLE_depth_texture");
    caps.hasStencilInDepthTexture = caps.hasDepthTextures && caps.hasNativeDepthTexture;
    caps.hasNativeShadowMap = HasExt("GL_EXT_shadow_samplers");
    caps.supportsRenderTextureFormat[kRTFormatDepth] = caps.hasDepthTextures;
    caps.supportsRenderTextureFormat[kRTFormatShadowMap] = caps.hasNativeShadowMap;
    caps.hasHalfVertexData = HasExt("GL_OES_vertex_half_float");
    caps.hasFilterableHalfRenderTextures = HasExt("GL_OES_texture_half_float_linear");
    caps.hasSRGBReadWrite = HasExt("GL_EXT_sRGB") && HasExt("GL_NV_sRGB_formats");
    if (HasExt("GL_NV_draw_buffers") && HasExt("GL_NV_fbo_color_attachments") && GetGLES2ExtensionFunctions().entries[kGLExtDrawBuffers] != nullptr)
    {
        GLint buffers = 0;
        gGL.GetIntegerv(0x8824 /* GL_MAX_DRAW_BUFFERS_NV */, &buffers);
        // The answer is held between 1 and 4, so a GPU offering 8 draw buffers counts as 4 and a
        // query that leaves 0 counts as 1.
        caps.maxMRTs = std::clamp(int(buffers), 1, 4);
    }
    // This can only switch the cache off: a false value from the shared set-up stays false even
    // when the extension is listed.
    gles.programBinaryCache = gles.programBinaryCache && HasExt("GL_OES_get_program_binary");

    GLES2DeviceCaps& buffers = s_GLES2DeviceCaps;
    // The mapping flags below need the entry points loaded earlier, and the vendor flags need the
    // shared step to have run.
    buffers.clientVertices = gles.isPowerVR || gles.isAdreno || gles.isMali;
    buffers.clientIndices = true;
    buffers.bufferMapping = GLES2HasBufferMapping();
    buffers.bufferRangeMapping = GLES2HasBufferRangeMapping();
    buffers.mappedStreaming = false;
    const char* version = reinterpret_cast<const char*>(gGL.GetString(GL_VERSION));
    // The wait applies only to Adreno drivers whose version string names ES 2; one reporting
    // "OpenGL ES 3.0" does not match. The null check comes first because strstr needs a real
    // string.
    buffers.finishBeforeReupload = gles.isAdreno && version != nullptr && std::strstr(version, "OpenGL ES 2") != nullptr;
    // It runs last so that it sees the finished capability record.
    UpdatePrePassCapability(caps);
}
