/*
 * Keeps off-screen render targets: their serialised settings, the device surfaces made from them,
 * and the switching of the device's active targets. Most settings are locked while surfaces exist;
 * Create checks them against the device's capabilities and builds colour, resolve and depth
 * surfaces, and binding a texture creates it on demand. Binding also resolves multisampled targets
 * being left and sets the viewport and projection direction. Awakened textures sit on one global
 * linked list, which a device reset walks to release surfaces while objects and settings stay. The
 * device holds bare pointers to the active textures, so destruction has to clear them.
 */
#include "Runtime/Graphics/RenderTexture.h"
#include <algorithm>
#include <climits>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(RenderTexture)
KYREL_REGISTER_BUILT_CLASS(RenderTexture)

namespace
{
// Bytes per pixel, indexed by colour format number, so the order must follow the format
// enumeration. A format added there without an entry here would silently count as 0 bytes.
const int kRenderTextureFormatBytes[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4};
const int kDepthFormatBytes[kDepthFormatCount] = {0, 2, 4};
const int kMaxActiveRenderTargets = 4;

bool s_RenderTexturesEnabled = true;
// Head of an intrusive list: the links are members of the textures, so linking and unlinking
// allocate nothing.
RenderTexture* s_RenderTextureListHead = nullptr;

// A power of two has a single bit set, which subtracting 1 clears: 64 & 63 is 0, while 48 & 47 is
// 32. Zero and negative sizes are refused first.
bool IsPowerOfTwoSize(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsValidAntiAliasing(int samples)
{
    return samples == 1 || samples == 2 || samples == 4 || samples == 8;
}

// Without a device there is nobody to ask, so a fixed format is used.
int DeviceDefaultRTFormat()
{
    return IsGfxDevice() ? GetRealGfxDevice().GetDefaultRTFormat() : int(kRTFormatARGB32);
}

int DeviceDefaultHDRRTFormat()
{
    return IsGfxDevice() ? GetRealGfxDevice().GetDefaultHDRRTFormat() : int(kRTFormatARGBHalf);
}

void ReleaseAllRenderTexturesForDeviceReset()
{
    RenderTexture::ReleaseAll();
}
// The bool exists just to run the assignment during static initialisation; from then on the device
// code can release all render textures through the hook.
const bool s_DeviceReleaseHookInstalled = (GetDeviceResourceHooks().releaseAllRenderTextures = &ReleaseAllRenderTexturesForDeviceReset, true);

// The window rectangle turned between top-left and bottom-left origin on the bound target.
void FlipWindowRectY(GfxDevice& device, RectInt& rect)
{
    RenderSurfaceHandle target = device.GetActiveRenderColorSurface(0);
    const int targetHeight = target != nullptr ? target->height : rect.height;
    // On a target 600 high, a rectangle at y 0 with height 400 moves to y 200.
    int y = targetHeight - rect.y - rect.height;
    int height = rect.height;
    // A rectangle reaching beyond the target gives a negative y, and the part outside is cut off.
    // Target 600, y 200 and height 500 give -100, which becomes y 0 with height 400.
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    rect.y = y;
    rect.height = std::max(height, 0);
}
} // namespace

int GetRenderTextureFormatBytesPerPixel(int format)
{
    return format >= 0 && format < kRTFormatCount ? kRenderTextureFormatBytes[format] : 0;
}

// Counts one sample per pixel; callers multiply by the anti-aliasing. A 256 x 256 2D target at 4
// bytes takes 262144, mip maps add 87381, and a 2-byte depth buffer adds 131072, together 480597.
// Depth is counted once, even for cubes and volumes.
int64_t CalculateRenderTextureMemorySize(int width, int height, int volumeDepth, int colorFormat, int depthFormat, int dimension, bool mipMap)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    int64_t colorBytes = GetRenderTextureFormatBytesPerPixel(colorFormat);
    // With native depth or shadow maps the picture lives in the depth surface, so the colour side
    // costs nothing.
    if ((colorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (colorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap))
        colorBytes = 0;
    // Widened before multiplying, because the product of two large sides would overflow an int.
    const int64_t pixels = int64_t(width) * int64_t(height);
    int64_t size = colorBytes * pixels;
    if (dimension == kTexDimensionCube)
        size *= 6;
    else if (dimension == kTexDimension3D)
        size *= volumeDepth;
    // Each level has a quarter of the pixels of the one above, and 1/4 + 1/16 + ... approaches one
    // third.
    if (caps.hasRenderTextureMipMaps && mipMap)
        size += size / 3;
    const int64_t depthBytes = depthFormat >= 0 && depthFormat < kDepthFormatCount ? kDepthFormatBytes[depthFormat] : 0;
    return size + pixels * depthBytes;
}

// ---- The list of render textures ---------------------------------------------------------------

RenderTexture* RenderTextureList::First()
{
    return s_RenderTextureListHead;
}

// The texture must not be linked already, or its old neighbours would keep pointing at it;
// AwakeAfterLoad unlinks first for that reason.
void RenderTextureList::PushFront(RenderTexture* texture)
{
    texture->m_ListPrev = nullptr;
    texture->m_ListNext = s_RenderTextureListHead;
    if (s_RenderTextureListHead != nullptr)
        s_RenderTextureListHead->m_ListPrev = texture;
    s_RenderTextureListHead = texture;
    texture->m_Linked = true;
}

void RenderTextureList::Unlink(RenderTexture* texture)
{
    // Null links cannot tell a lone list member from an unlinked texture, so the flag decides. It
    // also makes a second call do nothing, as when the destructor meets a texture that was never
    // awakened.
    if (!texture->m_Linked)
        return;
    if (texture->m_ListPrev != nullptr)
        texture->m_ListPrev->m_ListNext = texture->m_ListNext;
    else
        s_RenderTextureListHead = texture->m_ListNext;
    if (texture->m_ListNext != nullptr)
        texture->m_ListNext->m_ListPrev = texture->m_ListPrev;
    texture->m_ListPrev = texture->m_ListNext = nullptr;
    texture->m_Linked = false;
}

// ---- The object -------------------------------------------------------------------------

RenderTexture::RenderTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    // Clamping is the starting choice; repeat is later allowed just for power-of-two sizes.
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // A second texture ID, besides the one for colour, lets shaders sample the depth surface where
    // Create finds that possible. Made without a device, the object keeps a zero ID and the
    // destructor skips it.
    if (IsGfxDevice())
        m_DepthTexID = GetRealGfxDevice().CreateTextureID();
}

RenderTexture::~RenderTexture()
{
    // Runs first, while the device may still list this texture as active, so that its surfaces and
    // the active entry go together.
    Release();
    // Release clears the list only for the active (first) target; a texture bound as a further
    // target must not stay behind in the device's list either.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        for (int i = 0; i < kMaxActiveRenderTargets; i++)
        {
            if (device.m_ActiveRenderTexture[i] == this)
                device.m_ActiveRenderTexture[i] = nullptr;
        }
    }
    RenderTextureList::Unlink(this);
    if (m_DepthTexID.m_ID != 0)
    {
        // The map entry goes before the ID is given back, so an ID handed out again cannot lead to
        // this dead object.
        TextureByIdMap::Unregister(m_DepthTexID);
        if (IsGfxDevice())
            GetRealGfxDevice().FreeTextureID(m_DepthTexID);
        m_DepthTexID = TextureID();
    }
}

// The caller supplies memory large enough and suitably aligned for the object, and remains
// responsible for it.
RenderTexture* RenderTexture::ConstructInPlace(void* memory, MemLabel label)
{
    return new (memory) RenderTexture(label, kCreateObjectDefault);
}

// The order and names of these transfers form the stored layout, so changing them changes what
// existing data means. Dimension and volume depth are not among them and keep the values the
// object already has.
template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_AntiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_DepthFormat, "m_DepthFormat");
    transfer.Transfer(m_ColorFormat, "m_ColorFormat");
    transfer.Transfer(m_MipMap, "m_MipMap");
    transfer.Transfer(m_GenerateMips, "m_GenerateMips");
    transfer.Transfer(m_SRGB, "m_SRGB");
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

void RenderTexture::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loaded values can be zero or negative; from here on the sizes are at least 1, which the
    // texel size division relies on.
    m_Width = std::max(m_Width, 1);
    m_Height = std::max(m_Height, 1);
    m_VolumeDepth = std::max(m_VolumeDepth, 1);
    m_AntiAliasing = std::clamp(m_AntiAliasing, 1, 8);
    const bool depthFormat = IsDepthRenderTextureFormat(m_ColorFormat);
    if (depthFormat)
        m_MipMap = false;
    // Cube faces are square, so the width wins and a loaded height is overwritten.
    if (m_Dimension == kTexDimensionCube)
        m_Height = m_Width;
    // Repeating is limited to power-of-two sizes: a 100 x 64 texture set to repeat is switched to
    // clamp.
    if ((!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height)) && m_TextureSettings.m_WrapMode == kTexWrapRepeat)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    if (depthFormat)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    // Some devices cannot filter half-float or depth formats, so such a texture is sampled at the
    // nearest texel there.
    if (IsHalfFloatOrDepthRenderTextureFormat(m_ColorFormat) && !GetGraphicsCaps().hasFilterableHalfRenderTextures)
        m_TextureSettings.m_FilterMode = kTexFilterNearest;
    // Awakening can happen more than once; unlinking first keeps a single entry, which moves to
    // the front.
    RenderTextureList::Unlink(this);
    RenderTextureList::PushFront(this);
    UpdateTexelSize();
}

int RenderTexture::GetRuntimeMemorySize() const
{
    const int64_t size = int64_t(m_AntiAliasing) * CalculateRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat,
                                                                                     m_Dimension, m_MipMap);
    // Large targets can exceed what an int holds, so the answer stops at INT_MAX instead of
    // wrapping to a negative number.
    return int(std::min<int64_t>(size, INT_MAX));
}

// Shared guard of the setters: true means surfaces exist, the error is reported and the setter
// must leave its field alone. Fields changed behind live surfaces would no longer describe them.
bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorString(message);
    return true;
}

void RenderTexture::SetWidth(int width)
{
    if (RefuseWhenCreated("Resizing of render texture that is loaded not supported!"))
        return;
    // Taken without a range check; Create refuses sizes below 1, and UpdateTexelSize leaves the
    // texel size alone when a side is zero.
    m_Width = width;
    UpdateTexelSize();
}

void RenderTexture::SetHeight(int height)
{
    if (RefuseWhenCreated("Resizing of render texture that is loaded not supported!"))
        return;
    m_Height = height;
    UpdateTexelSize();
}

void RenderTexture::SetDepthFormat(int depthFormat)
{
    if (RefuseWhenCreated("Setting depth of render texture that is loaded not supported!"))
        return;
    m_DepthFormat = depthFormat;
}

void RenderTexture::SetColorFormat(int format)
{
    if (RefuseWhenCreated("Changing format of render texture that is loaded not supported!"))
        return;
    // The default is turned into a concrete format right away, so the stored number can index the
    // format tables.
    if (format == kRTFormatDefault)
        format = DeviceDefaultRTFormat();
    m_ColorFormat = format;
    if (IsDepthRenderTextureFormat(format))
        m_TextureSettings.m_Aniso = 0;
}

void RenderTexture::SetDimension(int dimension)
{
    // Setting the present value again is accepted silently, even on a created texture.
    if (dimension == m_Dimension)
        return;
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return;
    m_Dimension = dimension;
}

void RenderTexture::SetAntiAliasing(int samples)
{
    if (samples == m_AntiAliasing)
        return;
    if (!IsValidAntiAliasing(samples))
    {
        ErrorString("Invalid antiAliasing value (must be 1, 2, 4 or 8)");
        return;
    }
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return;
    m_AntiAliasing = samples;
}

void RenderTexture::SetMipMap(bool mipMap)
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    // Reduced to what the device can do before the comparison. Asking for mip maps where they are
    // unsupported therefore ends as false and raises no error on a created texture that has none.
    const bool value = mipMap && caps.hasRenderTextureMipMaps && !(m_Dimension == kTexDimensionCube && caps.noMipMappedCubeRenderTextures) &&
                       !(m_Dimension == kTexDimension3D && caps.noMipMappedVolumeRenderTextures);
    if (value == m_MipMap)
        return;
    if (RefuseWhenCreated("Setting mipmap mode of render texture that is loaded not supported!"))
        return;
    m_MipMap = value;
}

void RenderTexture::SetSRGBReadWrite(bool sRGB)
{
    if (RefuseWhenCreated("Changing srgb mode of render texture that is loaded not supported!"))
        return;
    // The flag survives only in the linear colour space and not for the device's default HDR
    // format. It depends on the colour format at this moment, so set the format first.
    m_SRGB = sRGB && GetProjectColorSpace() == 1 && m_ColorFormat != DeviceDefaultHDRRTFormat();
}

void RenderTexture::UpdateTexelSize()
{
    m_UVScaleX = 1.0f;
    m_UVScaleY = 1.0f;
    NotifyUVScaleChanged();
    // A zero side would divide by zero, so the old texel size is kept. A width of 256 gives
    // 0.00390625.
    if (m_Width != 0 && m_Height != 0)
    {
        m_TexelSizeX = 1.0f / float(m_Width);
        m_TexelSizeY = 1.0f / float(m_Height);
    }
}

void RenderTexture::ApplySettings()
{
    ApplySettingsInColorSpace(GetProjectColorSpace());
}

void RenderTexture::ApplySettingsInColorSpace(int colorSpace)
{
    if (IsDepthRenderTextureFormat(m_ColorFormat) || m_DepthIsTexture)
        m_TextureSettings.m_Aniso = 0;
    // The texture's own colour space counts only when the project is linear; otherwise sampling
    // applies no sRGB conversion.
    const int sRGB = colorSpace == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), sRGB);
    // The depth ID is a separate device texture and needs the same filter and wrap settings, but
    // it has a surface behind it only when Create made depth readable.
    if (m_DepthIsTexture)
        m_TextureSettings.Apply(m_DepthTexID, GetDimension(), HasMipMap(), sRGB);
    NotifyMipBiasChanged(m_TextureSettings.m_MipBias);
}

// ---- Surfaces ---------------------------------------------------------------------------

bool RenderTexture::IsEnabled()
{
    // The order matters: the capabilities are consulted only once a device is known to exist.
    return s_RenderTexturesEnabled && IsGfxDevice() && GetGraphicsCaps().hasRenderToTexture;
}

void RenderTexture::SetEnabled(bool enabled)
{
    s_RenderTexturesEnabled = enabled;
}

// Checks run before anything is built, and a refusal is reported and answered with false. The
// exception is a disabled system, which returns false silently. Some checks adjust the settings
// instead of refusing, and those changes stay in the object.
bool RenderTexture::Create()
{
    if (!IsEnabled())
        return false;
    // Old surfaces go first, so creating twice neither leaks them nor counts their memory twice.
    ReleaseSurfaces();
    GfxDevice& device = GetRealGfxDevice();
    const RendererCapabilities& caps = GetGraphicsCaps();

    if (m_Width < 1 || m_Height < 1)
    {
        ErrorString("RenderTexture.Create failed: width & height must be larger than 0");
        return false;
    }
    const bool cube = m_Dimension == kTexDimensionCube;
    const bool volume = m_Dimension == kTexDimension3D;
    if (cube && (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height) || m_Width != m_Height))
    {
        ErrorString("RenderTexture.Create failed: cube maps must be power of two and width must match height");
        return false;
    }
    if (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
    {
        if (!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height))
        {
            ErrorString("RenderTexture.Create failed: requested size is too large.");
            return false;
        }
        // The halving below stops at 4, so a device limit under 4 could not be met.
        if (caps.maxRenderTextureSize <= 3)
        {
            ErrorString("RenderTexture.Create failed: maxRenderTextureSize is too small");
            return false;
        }
        // Power-of-two sizes are halved until the device accepts them, with 4 as the floor per
        // side. If the limit is 4096, a request of 8192 x 16 becomes 4096 x 8 after one step.
        while (!device.IsRenderTargetSizeSupported(m_Width, m_Height))
        {
            // A device that refuses even 4 x 4 would keep this loop going for ever.
            if (m_Width <= 4 && m_Height <= 4)
            {
                ErrorString("RenderTexture.Create failed: requested size is too large.");
                return false;
            }
            m_Width = std::max(m_Width / 2, 4);
            m_Height = std::max(m_Height / 2, 4);
        }
    }
    // Formats come from files too: a number outside the tables is unsupported, never an index.
    if (m_ColorFormat < 0 || m_ColorFormat >= kRTFormatCount || m_DepthFormat < 0 || m_DepthFormat >= kDepthFormatCount ||
        !caps.supportsRenderTextureFormat[m_ColorFormat])
    {
        ErrorString("RenderTexture.Create failed: format unsupported.");
        return false;
    }
    if ((!IsPowerOfTwoSize(m_Width) || !IsPowerOfTwoSize(m_Height)) && caps.npotRenderTextures == kNPOTNone)
    {
        ErrorString("RenderTexture.Create failed: non-power-of-two sizes not supported.");
        return false;
    }
    if (cube && (!caps.hasRenderToCubemap || IsDepthRenderTextureFormat(m_ColorFormat)))
    {
        ErrorString("RenderTexture.Create failed: cubemap not supported.");
        return false;
    }
    if (volume && !(caps.supports3DTextures && caps.hasRenderTo3D))
    {
        ErrorString("RenderTexture.Create failed: volume texture not supported.");
        return false;
    }

    // True when the device can sample the depth surface itself, which then carries the texture's
    // content instead of the colour surface.
    const bool nativeDepth =
        (m_ColorFormat == kRTFormatDepth && caps.hasNativeDepthTexture) || (m_ColorFormat == kRTFormatShadowMap && caps.hasNativeShadowMap);
    // Without a depth buffer such a texture would have nowhere to store its content, so the
    // request is upgraded rather than refused.
    if (nativeDepth && m_DepthFormat == kDepthFormatNone)
    {
        WarningStringObject("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.",
                            GetInstanceID());
        m_DepthFormat = kDepthFormat16;
    }
    // Multisampling is limited to 2D targets on devices that support it; elsewhere one sample is
    // used while the requested value stays in the field.
    const int samples = (m_Dimension == kTexDimension2D && caps.hasMultiSampleRenderTextures) ? std::clamp(m_AntiAliasing, 1, 8) : 1;
    const bool mip = m_MipMap && caps.hasRenderTextureMipMaps && !(cube && caps.noMipMappedCubeRenderTextures) &&
                     !(volume && caps.noMipMappedVolumeRenderTextures) && IsPowerOfTwoSize(m_Width) && IsPowerOfTwoSize(m_Height) && samples < 2;
    // When the device does not resolve by itself, a second single-sample surface is needed for
    // shaders to read.
    const bool separateResolve = samples >= 2 && !caps.hasMultiSampleAutoResolve;

    // The main texture ID goes to the surface that is sampled: depth for native depth formats, the
    // resolve surface when there is a separate one, otherwise colour. IDs left at zero mean the
    // surface is not a texture.
    TextureID colorID, resolveID, depthID;
    m_DepthIsTexture = false;
    if (nativeDepth)
    {
        if (samples < 2)
            depthID = m_TexID;
    }
    else
    {
        if (separateResolve)
            resolveID = m_TexID;
        else
            colorID = m_TexID;
        // Depth gets its own ID only for a plain 2D target with one sample and a depth buffer, on
        // devices that can read it back. ApplySettingsInColorSpace relies on the flag set here.
        if (m_Dimension == kTexDimension2D && samples < 2 && m_DepthFormat != kDepthFormatNone && caps.hasReadableDepthSurface &&
            !caps.noReadableDepthSurface)
        {
            depthID = m_DepthTexID;
            m_DepthIsTexture = true;
        }
    }

    uint32_t colorFlags = 0;
    if (mip)
        colorFlags |= kSurfaceCreateMipmap;
    if (m_GenerateMips)
        colorFlags |= kSurfaceCreateAutoGenMips;
    if (m_SRGB)
        colorFlags |= kSurfaceCreateSRGB;
    // The colour surface is still created, since success requires both handles, but it is marked
    // as unused because the content goes to depth.
    if (nativeDepth)
        colorFlags |= kSurfaceCreateNeverUsed;
    m_ColorSurface = device.CreateRenderColorSurface(colorID, m_Width, m_Height, samples, m_VolumeDepth, m_Dimension, m_ColorFormat, colorFlags);
    if (separateResolve)
        m_ResolveSurface = device.CreateRenderColorSurface(resolveID, m_Width, m_Height, 1, m_VolumeDepth, m_Dimension, m_ColorFormat, colorFlags);

    uint32_t depthFlags = 0;
    if (m_ColorFormat == kRTFormatShadowMap)
        depthFlags |= kSurfaceCreateShadowmap;
    if (m_DepthSurfaceOption)
        depthFlags |= kSurfaceCreateDepthOption;
    // A texture without depth likewise gets a surface that is only marked as unused, so that the
    // depth handle is not null.
    if (depthID.m_ID == 0 && m_DepthFormat == kDepthFormatNone)
        depthFlags |= kSurfaceCreateNeverUsed;
    m_DepthSurface = device.CreateRenderDepthSurface(depthID, m_Width, m_Height, samples, m_Dimension, m_DepthFormat, depthFlags);

    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorString("RenderTexture.Create failed");
        ReleaseSurfaces();
        return false;
    }
    // The amount is remembered, so that ReleaseSurfaces takes off exactly what was added here,
    // even if settings change in between. It comes after the failure check, so a failed creation
    // is not counted.
    m_RegisteredMemorySize = int64_t(m_AntiAliasing) *
                             CalculateRenderTextureMemorySize(m_Width, m_Height, m_VolumeDepth, m_ColorFormat, m_DepthFormat, m_Dimension, m_MipMap);
    device.GetStats().ChangeRenderTextureBytes(m_RegisteredMemorySize);
    if (m_CreatedFromScript)
    {
        device.SetSurfaceFlags(m_ColorSurface, 2, uint32_t(-4));
        device.SetSurfaceFlags(m_DepthSurface, 2, uint32_t(-4));
    }
    // Stored without applying, because ApplySettings on the next line sends it to the device
    // together with the filter settings.
    SetColorSpaceNoApply(m_SRGB ? 1 : 0);
    ApplySettings();
    // The halving above may have changed the size since the texel size was last computed.
    UpdateTexelSize();
    return true;
}

void RenderTexture::ReleaseSurfaces()
{
    if (!IsCreated())
        return;
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        device.GetStats().ChangeRenderTextureBytes(-m_RegisteredMemorySize);
        m_RegisteredMemorySize = 0;
        device.DestroyRenderSurface(m_ColorSurface);
        device.DestroyRenderSurface(m_ResolveSurface);
        device.DestroyRenderSurface(m_DepthSurface);
    }
    // Also covers the case without a device, where the surfaces are gone already and the handles
    // just have to be forgotten.
    m_RegisteredMemorySize = 0;
    m_ColorSurface = m_ResolveSurface = m_DepthSurface = nullptr;
}

void RenderTexture::Release()
{
    // Releasing the active target is reported but still carried out. The slots are emptied and the
    // count set to 1, the same bookkeeping SetActive leaves for the back buffer, so the device
    // keeps no pointer to this texture in them.
    if (IsGfxDevice() && GetActiveRenderTexture() == this)
    {
        ErrorString("Releasing render texture that is set to be RenderTexture.active!");
        GfxDevice& device = GetRealGfxDevice();
        for (int i = 0; i < kMaxActiveRenderTargets; i++)
            device.m_ActiveRenderTexture[i] = nullptr;
        device.m_ActiveRenderTextureCount = 1;
    }
    ReleaseSurfaces();
}

// Gives a texture that is ready to render into, or null for a null argument, a disabled system or
// a failed creation. SetActive turns that null into the back buffer.
RenderTexture* RenderTexture::EnsureCreated(RenderTexture* texture)
{
    if (texture == nullptr || !IsEnabled())
        return nullptr;
    if (texture->IsCreated())
        return texture;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

bool RenderTexture::SetActive(RenderTexture* texture, int mipLevel, int cubeFace, uint32_t flags)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetRealGfxDevice();
    RenderTexture* created = EnsureCreated(texture);
    RenderSurfaceHandle color;
    RenderSurfaceHandle depth;
    if (created != nullptr)
    {
        color = created->m_ColorSurface;
        depth = created->m_DepthSurface;
        // Without mip maps there is just the top level to render into.
        if (!created->HasMipMap())
            mipLevel = 0;
    }
    else
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        mipLevel = 0;
    }
    RenderTexture* textures[1] = {created};
    return SetActiveSurfaces(1, &color, depth, textures, mipLevel, cubeFace, flags);
}

// Copies the request, resolves the targets being left, binds the new ones, then updates the active
// list and the viewport. False means failure or that the same texture surfaces were already bound,
// so it must not be read as an error alone.
bool RenderTexture::SetActiveSurfaces(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, RenderTexture** textures,
                                      int mipLevel, int cubeFace, uint32_t flags)
{
    // The local arrays and the device's list have four slots, so a larger count would write past
    // them.
    if (count < 1 || count > kMaxActiveRenderTargets)
    {
        ErrorString(FormatString("RenderTexture.SetActive failed: %d render targets asked for, 1 to 4 can be active", count));
        return false;
    }
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetRealGfxDevice();

    RenderSurfaceHandle colors[kMaxActiveRenderTargets] = {};
    RenderTexture* targets[kMaxActiveRenderTargets] = {};
    for (int i = 0; i < count; i++)
    {
        colors[i] = colorSurfaces[i];
        targets[i] = textures != nullptr ? textures[i] : nullptr;
    }
    // With render textures switched off, the request is redirected to the back buffer.
    if (!IsEnabled())
    {
        for (int i = 0; i < count; i++)
            colors[i] = nullptr;
        colors[0] = device.GetBackBufferColorSurface();
        depthSurface = device.GetBackBufferDepthSurface();
    }

    const bool isTexture = colors[0] != nullptr && !colors[0]->backBuffer;
    // The back buffer is treated as 1 x 1, which leaves level 0 as the sole mip level after the
    // clamp below.
    const int width = isTexture ? colors[0]->width : 1;
    const int height = isTexture ? colors[0]->height : 1;
    const int mipCount = CalculateMipMapCount(width, height, 1);
    mipLevel = std::clamp(mipLevel, 0, std::max(mipCount - 1, 0));

    // Read before the switch, because afterwards the device would report the new surfaces.
    RenderSurfaceHandle previousColor = device.GetActiveRenderColorSurface(0);
    RenderSurfaceHandle previousDepth = device.GetActiveRenderDepthSurface();

    // Multisampled targets that drop out of the new set are resolved now, while still bound, so
    // that sampling them later sees the finished picture. A target that stays is skipped unless
    // the caller forces the resolve.
    const int activeCount = std::min(device.m_ActiveRenderTextureCount, kMaxActiveRenderTargets);
    for (int i = 0; i < activeCount; i++)
    {
        RenderSurfaceHandle bound = device.GetActiveRenderColorSurface(i);
        bool stillBound = false;
        for (int j = 0; j < count; j++)
            stillBound = stillBound || colors[j] == bound;
        if (stillBound && (flags & kFlagForceResolve) == 0)
            continue;
        RenderTexture* previous = static_cast<RenderTexture*>(device.m_ActiveRenderTexture[i]);
        if (previous != nullptr && previous->m_AntiAliasing >= 2)
            previous->ResolveAntiAliasedSurface();
    }

    // Moves bits 2 and 3 of the flags down to bits 0 and 1, and bit 1 up to bit 3. Flags of 6
    // become 1 | 8 = 9.
    const uint32_t deviceFlags = ((flags >> 2) & 3) | ((flags & 2) << 2);
    device.SetRenderTargetsWithFlags(count, colors, depthSurface, mipLevel, cubeFace, deviceFlags);

    // Compared only after the device call, which still has to pass on a new mip level or cube
    // face. The back buffer goes on regardless, so its viewport is worked out from the current
    // window each time.
    if (previousColor == colors[0] && previousDepth == depthSurface && isTexture)
        return false;

    // Slots beyond the count are set to null so that no pointer from a former larger set stays
    // behind.
    for (int i = 0; i < kMaxActiveRenderTargets; i++)
        device.m_ActiveRenderTexture[i] = i < count ? targets[i] : nullptr;
    device.m_ActiveRenderTextureCount = count;

    // Devices whose texture origin differs from OpenGL's need the projection turned over when
    // rendering into a texture, so that sampling it later gives an upright picture.
    const bool invert = isTexture && !device.UsesOpenGLTextureCoords();
    if ((flags & kFlagKeepViewport) != 0)
    {
        device.SetInvertProjectionMatrix(invert);
    }
    else if (isTexture)
    {
        // The viewport shrinks with the mip level: a 256 x 256 target at level 2 gets 64 x 64.
        device.SetViewport(0, 0, width >> mipLevel, height >> mipLevel);
        device.SetInvertProjectionMatrix(invert);
    }
    else
    {
        RectInt window = GetCurrentWindowRect();
        FlipWindowRectY(device, window);
        device.SetViewport(window.x, window.y, window.width, window.height);
        device.SetInvertProjectionMatrix(false);
    }
    return true;
}

void RenderTexture::ApplySRGBWrite(RenderTexture* texture)
{
    if (!IsGfxDevice())
        return;
    const bool linear = GetProjectColorSpace() == 1;
    // In linear space the back buffer, given as null, is written with sRGB conversion, and a
    // texture only when it was made for it. In gamma space the conversion is off.
    GetRealGfxDevice().SetSRGBWrite(linear && (texture == nullptr || texture->m_SRGB));
}

void RenderTexture::DiscardSurfaces(RenderTexture* texture, bool discardColor, bool discardDepth)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    RenderSurfaceHandle surfaces[3] = {};
    if (texture != nullptr)
    {
        if (discardColor)
        {
            surfaces[0] = texture->m_ColorSurface;
            surfaces[1] = texture->m_ResolveSurface;
        }
        if (discardDepth)
            surfaces[2] = texture->m_DepthSurface;
    }
    else
    {
        surfaces[0] = device.GetBackBufferColorSurface();
        surfaces[2] = device.GetBackBufferDepthSurface();
    }
    // Slots stay null when a surface does not exist or was not chosen, and those are skipped.
    for (RenderSurfaceHandle surface : surfaces)
    {
        if (surface != nullptr)
            device.DiscardContents(surface);
    }
}

void RenderTexture::DiscardContents()
{
    if (IsCreated())
        DiscardSurfaces(this, true, true);
}

void RenderTexture::MarkRestoreExpected()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetRealGfxDevice();
    device.NotifySurfaceRestored(m_ColorSurface);
    device.NotifySurfaceRestored(m_DepthSurface);
    device.NotifySurfaceRestored(m_ResolveSurface);
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    // Without a separate resolve surface there is nothing to copy: the target has one sample, or
    // the device resolves by itself.
    if (m_ResolveSurface != nullptr && IsGfxDevice())
        GetRealGfxDevice().ResolveColorSurface(m_ColorSurface, m_ResolveSurface);
}

void RenderTexture::GrabIntoTexture(int x, int y, int width, int height)
{
    if (!IsCreated())
        Create();
    RenderSurfaceHandle source = m_AntiAliasing > 1 ? m_ResolveSurface : m_ColorSurface;
    if (source == nullptr || !IsGfxDevice())
        return;
    // A negative origin is cut off together with the part it covers: x -10 with width 100 becomes
    // x 0 with width 90.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GfxDevice& device = GetRealGfxDevice();
    device.GrabIntoRenderTexture(source, m_DepthSurface, x, y, width, height);
    device.GetStats().AddGrab();
}

void RenderTexture::ReleaseAll()
{
    // The back buffer is bound first, so that Release does not meet an active texture and report
    // an error for it.
    SetActive(nullptr, 0, -1, 0);
    // Release does not unlink, so following the links during the walk is valid. The textures stay
    // listed and get new surfaces the next time they are bound.
    for (RenderTexture* texture = RenderTextureList::First(); texture != nullptr; texture = RenderTextureList::Next(texture))
        texture->Release();
}

// Answers with the first target only; null stands for the back buffer as well as for a missing
// device.
RenderTexture* GetActiveRenderTexture()
{
    if (!IsGfxDevice())
        return nullptr;
    return static_cast<RenderTexture*>(GetRealGfxDevice().m_ActiveRenderTexture[0]);
}
