/*
 * Fills the capability records of a GLES device from the live GL context. SetupGLESCapabilities
 * drives it: it installs the extension string source, loads the entry points for the API level,
 * runs the common detection step and then sets the shader flags that differ between API 2 and 3.
 * Detection reads the extension table and the shader flags read the vendor flags, so that order
 * matters. Results go into the objects the caller passes; the file also holds one shared instance,
 * handed out by reference.
 */
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include <cctype>
#include <cstring>
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
GLESCapabilities s_GLESCaps;

const char* GLStringOrUnknown(GLenum name)
{
    // Covers both an entry point that is not loaded and a query that returns null, so callers can
    // build a string from the result unconditionally.
    const GLubyte* s = gGL.GetString != nullptr ? gGL.GetString(name) : nullptr;
    return s != nullptr ? reinterpret_cast<const char*>(s) : "<unknown>";
}
} // namespace

GLESCapabilities& GetGLESCaps()
{
    return s_GLESCaps;
}

void ResetGLESCaps()
{
    s_GLESCaps = GLESCapabilities();
}

// Walks the string in place and returns the tail after the third blank. "OpenGL ES 3.0 build 12"
// gives "build 12", while "OpenGL ES 3.0" has no third blank and gives "n/a".
std::string ParseGLDriverVersion(const char* version)
{
    if (version == nullptr)
        return "n/a";
    // Three blank-separated words, then the rest.
    const char* words[3];
    const char* p = version;
    for (int i = 0; i < 3; i++)
    {
        words[i] = p;
        const char* blank = std::strchr(p, ' ');
        if (blank == nullptr)
            return "n/a";
        p = blank + 1;
    }
    // Only prefixes are compared, so a second word such as "ES-CM" passes too. The cast keeps
    // isdigit defined for bytes above 127.
    if (std::strncmp(words[0], "OpenGL", 6) != 0 || std::strncmp(words[1], "ES", 2) != 0 ||
        !std::isdigit(static_cast<unsigned char>(words[2][0])))
        return "n/a";
    return p;
}

float VideoMemoryFromPhysicalMB(int physicalMB)
{
    if (physicalMB <= 0)
        return 0.0f;
    // 3000 MB rounds up to 4096 and yields 1024; an exact 2048 stays and yields 512. The largest
    // int rounds to 2^31, which still fits the unsigned value. Inputs of 1 or 2 shift down to 0.
    unsigned rounded = 1;
    while (rounded < static_cast<unsigned>(physicalMB))
        rounded <<= 1;
    return static_cast<float>(rounded >> 2);
}

void DetectGLRendererAndVendor(RendererCapabilities& caps, GLESCapabilities& gles, int physicalMemoryMB, bool multisampleAvailable)
{
    caps.rendererString = GLStringOrUnknown(GL_RENDERER);
    caps.vendorString = GLStringOrUnknown(GL_VENDOR);
    caps.versionString = GLStringOrUnknown(GL_VERSION);
    gles.driverPart = ParseGLDriverVersion(caps.versionString.c_str());
    caps.driverVersionString = caps.versionString;
    caps.driverLibraryString = gles.driverPart;

    caps.videoMemoryMB = VideoMemoryFromPhysicalMB(physicalMemoryMB);

    gGL.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &gles.maxVertexAttribs);
    gGL.GetIntegerv(GL_MAX_VARYING_VECTORS, &gles.maxVaryingVectors);
    gGL.GetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &gles.maxVertexTextureUnits);
    // An enum chosen earlier is kept; only zero takes the default.
    if (gles.maxSamplesQuery == 0)
        gles.maxSamplesQuery = GL_MAX_SAMPLES;
    // Without multisampling the query is skipped and maxSamples keeps its previous value.
    if (multisampleAvailable)
        gGL.GetIntegerv(gles.maxSamplesQuery, &gles.maxSamples);

    const std::string& renderer = caps.rendererString;
    gles.isPowerVR = renderer.find("PowerVR") != std::string::npos;
    gles.isMali = renderer.find("Mali") != std::string::npos;
    gles.isAdreno = renderer.find("Adreno") != std::string::npos;
    gles.isTegra = renderer.find("Tegra") != std::string::npos;
    gles.isIntel = renderer.find("Intel") != std::string::npos;
    gles.isPowerVR = true;
    gles.clearTargetsBeforeFirstUse = true;

    const GLExtensionFunctions* table = GetActiveGLExtensionFunctions();
    // An advertised extension counts only if its functions were also loaded, because the flags
    // below permit calls through those pointers.
    auto has = [table](int entry) { return table != nullptr && table->entries[entry] != nullptr; };
    gles.hasDebugMarkers = IsGLExtensionSupported("GL_EXT_debug_marker") && has(kGLExtPushGroupMarker) && has(kGLExtPopGroupMarker);
    gles.hasAlphaTestExtension = IsGLExtensionSupported("GL_QCOM_alpha_test") && has(kGLExtAlphaFunc);
    gles.hasDebugOutput = IsGLExtensionSupported("GL_KHR_debug") && has(kGLExtDebugMessageControl) && has(kGLExtDebugMessageCallback);
    gles.bufferUpdatesThroughMapRange = false;
    gles.vertexBuffersForced = false;

    PrintToConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintToConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintToConsole("Version:  %s\n", caps.versionString.c_str());
    const char* extensions = GetGLExtensionStringFromGL();
    if (extensions != nullptr)
        PrintLongMessage(extensions);
    else
        PrintToConsole("glGetString(GL_EXTENSIONS) - failure\n");
}

void SetupGLESCapabilities(int api, RendererCapabilities& caps, GLESCapabilities& gles, int physicalMemoryMB)
{
    SetGLExtensionStringSource(GetGLExtensionStringFromGL);
    if (api >= 3)
        LoadGLES3ExtensionEntryPoints();
    else
        LoadGLES2ExtensionEntryPoints();
    DetectGLRendererAndVendor(caps, gles, physicalMemoryMB, api >= 3);
    if (api >= 3)
    {
        // The limit is only ever lowered: 16 becomes 11, 8 stays 8.
        if (gles.maxVertexAttribs > 11)
            gles.maxVertexAttribs = 11;
        gles.programBinaryCache = InitProgramBinaryCache(caps.rendererString.c_str());
        gles.uniformBuffers = true;
        gles.highPrecisionFragments = true;
    }
    else
    {
        // The short circuit matters: without the extension the cache is never initialised.
        gles.programBinaryCache = IsGLExtensionSupported("GL_OES_get_program_binary") && InitProgramBinaryCache(caps.rendererString.c_str());
        gles.uniformBuffers = false;
        gles.highPrecisionFragments = gles.isTegra || gles.isAdreno;
    }
}
