/*
 * Holds the process-wide capability record and answers GL extension queries from a string fetched
 * on first use. The state is unguarded file-level data, and the memory query and string source
 * must be installed before the calls that depend on them.
 */
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include <cstring>

RendererCapabilities::RendererCapabilities()
{
    for (int i = 0; i < kTextureFormatSupportCount; i++)
        supportsTextureFormat[i] = i <= 14;
    // Only entries 7 and 9 start enabled. Entry 1, which UpdatePrePassCapability requires, stays
    // off until a device sets it.
    for (int i = 0; i < 21; i++)
        supportsRenderTextureFormat[i] = (i == 7 || i == 9);
}

namespace
{
RendererCapabilities s_GraphicsCaps;
GLExtensionStringSource s_ExtensionSource = nullptr;
std::string s_ExtensionString;
bool s_HaveExtensionString = false;
PhysicalMemoryQuery s_PhysicalMemoryQuery = nullptr;
} // namespace

RendererCapabilities& GetGraphicsCaps()
{
    return s_GraphicsCaps;
}

void ResetGraphicsCaps()
{
    // Assigns in place, so references from GetGraphicsCaps stay valid. The installed memory query
    // and extension string are kept.
    s_GraphicsCaps = RendererCapabilities();
}

void SetPhysicalMemoryQuery(PhysicalMemoryQuery query)
{
    s_PhysicalMemoryQuery = query;
}

void UpdatePrePassCapability(RendererCapabilities& caps)
{
    // Without a query the size is 0, which passes the memory test; 449 fails and 450 passes.
    const int memoryMB = s_PhysicalMemoryQuery != nullptr ? s_PhysicalMemoryQuery() : 0;
    caps.hasPrePassRenderLoop = caps.shaderCaps >= 30 && caps.hasRenderToTexture &&
                                caps.supportsRenderTextureFormat[1] && caps.hasNativeDepthTexture &&
                                caps.hasPackedDepthStencilForPrePass && (memoryMB >= 450 || memoryMB == 0);
}

const char* GetGPUUnsupportedReason(const RendererCapabilities&)
{
    return "";
}

bool FindGLExtensionName(const char* extensions, const char* name)
{
    if (extensions == nullptr || name == nullptr || name[0] == '\0' || std::strchr(name, ' ') != nullptr)
        return false;
    const size_t length = std::strlen(name);
    const char* at = extensions;
    while ((at = std::strstr(at, name)) != nullptr)
    {
        const bool startsName = at == extensions || at[-1] == ' ';
        const char after = at[length];
        // A match must be a whole name: GL_EXT_texture is not found inside GL_EXT_texture3D,
        // because '3' follows it.
        if (startsName && (after == ' ' || after == '\0'))
            return true;
        // Skipping the whole match loses nothing, since the name contains no space and so no other
        // name can begin inside it.
        at += length;
    }
    return false;
}

void SetGLExtensionStringSource(GLExtensionStringSource source)
{
    s_ExtensionSource = source;
    s_ExtensionString.clear();
    s_HaveExtensionString = false;
}

bool IsGLExtensionSupported(const char* name)
{
    if (!s_HaveExtensionString)
    {
        const char* text = s_ExtensionSource != nullptr ? s_ExtensionSource() : nullptr;
        if (text == nullptr)
            return false;
        s_ExtensionString = text;
        s_HaveExtensionString = true;
    }
    return FindGLExtensionName(s_ExtensionString.c_str(), name);
}
