#pragma once
// What the chosen device can do: limits, format support and optional features. One record
// per process; defaults are set at start, the device fills its values when it is built and
// nothing changes them afterwards.
#include <string>

enum
{
    kTextureFormatSupportCount = 60,
};

enum NPOTSupport
{
    kNPOTNone = 0,
    kNPOTRestricted = 1,
    kNPOTFull = 2,
};

struct RendererCapabilities
{
    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string driverVersionString;
    std::string driverLibraryString;

    int shaderCaps = 20; // shader level number
    float videoMemoryMB = 16.0f;
    int maxLights = 8;
    int maxAnisoLevel = 1;
    int maxTexUnits = 8;
    int maxTexImageUnits = 1;
    int maxTexCoords = 1;
    int maxTextureSize = 256;
    int maxCubeMapSize = 64;
    int maxRenderTextureSize = 128;
    int maxMRTs = 1;
    // Lightmapped vertex-lit passes use the RGBM-encoded lightmap pass.
    bool useRGBMLightmapPasses = false;

    bool hasAnisoFilter = false;
    bool hasMipLevelBias = false;
    bool hasMipMaxLevel = false;
    bool hasMultiSample = true;
    bool hasBlendMinMax = false;
    bool hasSRGBReadWrite = false;
    bool hasComputeShaders = false;
    bool hasInstancing = false;
    bool hasIndirectDrawArgs = false;      // both needed for indirect procedural draws
    bool hasRandomWriteTargets = false;
    bool hasClearWithDeviceInPartialViewport = true;

    bool supportsTextureFormat[kTextureFormatSupportCount];
    bool supportsRenderTextureFormat[21]; // by RenderTextureFormat 0-20

    int npotTextures = kNPOTNone;
    int npotRenderTextures = kNPOTNone;
    bool compressedTexturesNeedPOT = false; // compressed textures must be power of two below full NPOT support

    bool hasRenderToTexture = false;
    bool hasRenderToCubemap = false;
    bool hasStencil = false;
    bool hasRenderTargetStencil = false; // packed depth-stencil
    bool hasNativeDepthTexture = false;  // depth-stencil textures
    bool hasDepthTextures = false;
    bool hasStencilInDepthTexture = false;
    bool hasNativeShadowMap = false;
    bool hasPackedDepthStencilForPrePass = false; // set by the GL devices from packed depth-stencil
    bool hasHalfVertexData = false;

    // Render textures (hasRenderToTexture is whether they exist at all).
    bool supports3DTextures = false;
    bool hasRenderTo3D = false;
    bool hasRenderTextureMipMaps = false;
    bool noMipMappedCubeRenderTextures = false;
    bool noMipMappedVolumeRenderTextures = false;
    bool hasMultiSampleRenderTextures = false;
    bool hasMultiSampleAutoResolve = false;
    bool hasReadableDepthSurface = false;
    bool noReadableDepthSurface = false;
    bool hasFilterableHalfRenderTextures = false;

    bool hasPrePassRenderLoop = false; // derived by UpdatePrePassCapability

    RendererCapabilities();
};

RendererCapabilities& GetGraphicsCaps();
// Back to the start-up defaults (tests, and a device built again).
void ResetGraphicsCaps();

// Pre-pass lighting needs shader level 30, render textures with the depth format, depth-stencil
// textures, packed depth-stencil and, when the platform reports it, 450 MB of memory.
void UpdatePrePassCapability(RendererCapabilities& caps);

// Why this device cannot run the engine; always empty here.
const char* GetGPUUnsupportedReason(const RendererCapabilities& caps);

// Whether `name` is one of the space-separated names of the GL extension string. The string
// is asked for once (through the installed source) and kept.
bool IsGLExtensionSupported(const char* name);
// The source of the GL extension string: the GL devices install glGetString(GL_EXTENSIONS);
// tests install a fake. A source answering null leaves every name unsupported (and is asked
// again next time). Installing a source forgets the kept string.
typedef const char* (*GLExtensionStringSource)();
void SetGLExtensionStringSource(GLExtensionStringSource source);
// The search itself, over a given string.
bool FindGLExtensionName(const char* extensions, const char* name);

// Physical memory of the machine in MB (0: unknown); the platform installs its query.
typedef int (*PhysicalMemoryQuery)();
void SetPhysicalMemoryQuery(PhysicalMemoryQuery query);
