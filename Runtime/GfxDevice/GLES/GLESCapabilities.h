#pragma once
// What the GLES code learns about the GL implementation while a GLES device is built: the
// GL strings (kept in RendererCapabilities), the limits and vendor flags, and the feature
// flags the shader code reads.
#include <string>

struct RendererCapabilities;

struct GLESCapabilities
{
    // Limits.
    int maxVertexAttribs = 0;
    int maxVaryingVectors = 0;
    int maxVertexTextureUnits = 0;
    unsigned maxSamplesQuery = 0; // GL enum the multisample set-up chose; 0: GL_MAX_SAMPLES
    int maxSamples = 0;

    // Vendor flags (every GPU counts as PowerVR here).
    bool isPowerVR = false;
    bool isMali = false;
    bool isAdreno = false;
    bool isTegra = false;
    bool isIntel = false;
    bool clearTargetsBeforeFirstUse = false;

    bool hasDebugMarkers = false;
    bool hasAlphaTestExtension = false;
    bool hasDebugOutput = false;
    bool bufferUpdatesThroughMapRange = false;
    bool vertexBuffersForced = false;

    // Flags the shader code reads.
    bool programBinaryCache = false;
    bool uniformBuffers = false;
    bool highPrecisionFragments = false;

    // The driver part of the version string ("n/a" when it does not have the GL ES shape).
    std::string driverPart;
};

GLESCapabilities& GetGLESCaps();
void ResetGLESCaps();

// The driver part of a GL version string: what follows "OpenGL", "ES" and a version number.
std::string ParseGLDriverVersion(const char* version);
// Video memory estimate from physical memory: rounded up to a power of two, a quarter of it.
float VideoMemoryFromPhysicalMB(int physicalMB);

// The common capability step of both APIs, run with the device's context current after its
// extension table is filled. Prints the GL strings and the extension list to the console.
void DetectGLRendererAndVendor(RendererCapabilities& caps, GLESCapabilities& gles, int physicalMemoryMB, bool multisampleAvailable);

// What both APIs' set-ups do here: the extension table, the common step and the API's
// shader-feature flags (api 2 or 3). The extension string source is installed as well.
void SetupGLESCapabilities(int api, RendererCapabilities& caps, GLESCapabilities& gles, int physicalMemoryMB);
