/*
 * Recycles temporary render textures so that repeated requests of the same description need not
 * create new ones. GetTempBuffer moves a matching texture from the free list to the in-use list or
 * creates one, and ReleaseTempBuffer moves it back stamped with the frame counter. ReleaseUnused
 * advances that counter and destroys entries that stayed free too long, so age is measured in
 * calls to it. Both lists hold instance IDs rather than pointers, so a texture destroyed elsewhere
 * is noticed when its ID is resolved.
 */
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
const int kTempBufferHideFlags = 4;
TempRenderTexturePool* s_TempRenderTexturePool = nullptr;

// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, but 6 & 5 is 4. A side
// of 1 passes.
bool IsPowerOfTwoSide(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// The class ID is compared before the static_cast, so an ID that now belongs to another kind of
// object gives null.
RenderTexture* ResolveRenderTexture(int instanceID)
{
    Object* object = FindObjectById(instanceID);
    if (object == nullptr || object->GetClassID() != kClassID_RenderTexture)
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

void DestroyPoolTexture(int instanceID)
{
    if (RenderTexture* texture = ResolveRenderTexture(instanceID))
        DeleteObject(texture);
}

// A camera-relative side: -n is the camera side divided by n, 0 or more the camera side.
int CameraRelativeSide(int requested, int cameraSide)
{
    return requested < 0 ? cameraSide / -requested : cameraSide;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundToNearestPixel(float value)
{
    return int(std::floor(value + 0.5f));
}

// RectToPixelRect: x and y rounded, width and height from the rounded far edges.
void CameraPixelSize(Camera& camera, int& outWidth, int& outHeight)
{
    // Rounding the edges rather than the size keeps adjoining rectangles free of gaps: x 10.4 with
    // width 5.2 runs from 10 to 16 and is 6 wide, though 5.2 alone would round to 5.
    const Rectf rect = GetRenderingPipeline()->GetCameraPixelRect(camera, false);
    const int x = RoundToNearestPixel(rect.x);
    const int y = RoundToNearestPixel(rect.y);
    outWidth = RoundToNearestPixel(rect.x + rect.width) - x;
    outHeight = RoundToNearestPixel(rect.y + rect.height) - y;
}
} // namespace

TempRenderTexturePool::TempRenderTexturePool() : m_Free(kMemTexture), m_InUse(kMemTexture)
{
    m_Free.reserve(32);
    m_InUse.reserve(32);
}

// Returns null for a cube without a valid square power-of-two size, for a camera-relative size
// without a current camera, and for a sample count other than 1, 2, 4 or 8. A texture that is
// returned is on the in-use list until ReleaseTempBuffer gets it back.
RenderTexture* TempRenderTexturePool::GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite,
                                                    int antiAliasing)
{
    GfxDevice* device = IsGfxDevice() ? &GetRealGfxDevice() : nullptr;
    // The placeholder formats are resolved to real ones first, because the free list is compared
    // by the real format. Without a device, fixed fallbacks stand in.
    if (colorFormat == kRTFormatDefault)
        colorFormat = device != nullptr ? device->GetDefaultRTFormat() : int(kRTFormatARGB32);
    const int hdrFormat = device != nullptr ? device->GetDefaultHDRRTFormat() : int(kRTFormatARGBHalf);
    if (colorFormat == kRTFormatDefaultHDR)
        colorFormat = hdrFormat;
    const int colorSpace = GetProjectColorSpace();
    const bool linear = colorSpace == 1;
    // The default mode follows the project: sRGB in linear color space, off otherwise. The default
    // HDR format never gets sRGB, even on explicit request.
    const bool sRGB = (readWrite == kRTReadWriteSRGB || (readWrite == kRTReadWriteDefault && linear)) && colorFormat != hdrFormat;
    const bool cube = (flags & kTempBufferCube) != 0;
    const int dimension = cube ? kTexDimensionCube : kTexDimension2D;
    const bool depthOption = (flags & kTempBufferDepthOption) != 0;

    if (width < 1 || height < 1)
    {
        if (cube)
            return nullptr;
        Camera* camera = GetCurrentCameraOrNull();
        if (camera == nullptr)
            return nullptr;
        int cameraWidth = 0, cameraHeight = 0;
        CameraPixelSize(*camera, cameraWidth, cameraHeight);
        // One side below 1 makes both camera-relative: a request of 256 x 0 gives the full camera
        // size, and -2 x -2 on a 1920 x 1080 camera gives 960 x 540.
        width = CameraRelativeSide(width, cameraWidth);
        height = CameraRelativeSide(height, cameraHeight);
    }
    if (cube && (width != height || !IsPowerOfTwoSide(width)))
        return nullptr;
    if (antiAliasing != 1 && antiAliasing != 2 && antiAliasing != 4 && antiAliasing != 8)
        return nullptr;

    // The list is oldest first, so the match that has been free longest is taken. IDs that no
    // longer resolve are passed over and leave the list in ReleaseUnused once too old.
    for (FreeEntry* it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = ResolveRenderTexture(it->instanceID);
        if (texture == nullptr)
            continue;
        // Every property that the creation path below sets from the request must match here; a new
        // one has to be added in both places, or a caller could get a texture of the wrong kind.
        if (texture->GetWidth() != width || texture->GetHeight() != height || texture->GetColorFormat() != colorFormat ||
            texture->GetDepthFormat() != depthFormat || texture->GetDimension() != dimension || texture->GetSRGBReadWrite() != sRGB ||
            texture->GetAntiAliasing() != antiAliasing || texture->GetDepthSurfaceOption() != depthOption)
            continue;
        // The ID is read before the erase, after which the iterator no longer refers to this
        // entry.
        m_InUse.push_back(it->instanceID);
        m_Free.erase(it);
        GLTextureSettings& settings = texture->GetSettings();
        // The previous user may have changed the sampling settings, so they return to a fixed
        // state before being applied for the current color space.
        settings.Reset();
        settings.m_WrapMode = kTexWrapClamp;
        settings.m_Aniso = 0;
        texture->ApplySettingsInColorSpace(colorSpace);
        const bool fromScript = (flags & kTempBufferFromScript) != 0;
        texture->SetCreatedFromScript(fromScript);
        if (fromScript)
            texture->DiscardContents();
        return texture;
    }

    m_CreatedCount++;
    void* memory = AllocateWithLabel(sizeof(RenderTexture), kDefaultMemoryAlignment, kMemTexture, 0, "", __LINE__);
    RenderTexture* texture = RenderTexture::ConstructInPlace(memory, kMemTexture);
    AssignNewInstanceId(texture);
    texture->ResetFields();
    texture->SetHideFlags(kTempBufferHideFlags);
    // The counter only grows with creations, so reused textures keep the name they were created
    // with.
    texture->SetName(FormatString("TempBuffer %d", m_CreatedCount).c_str());
    texture->SetWidth(width);
    texture->SetHeight(height);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(depthFormat);
    texture->SetDimension(dimension);
    texture->SetSRGBReadWrite(sRGB);
    texture->SetAntiAliasing(antiAliasing);
    texture->SetDepthSurfaceOption(depthOption);
    // Comes after all the setters, so the texture wakes with its full description in place.
    texture->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    m_InUse.push_back(texture->GetInstanceID());
    return texture;
}

void TempRenderTexturePool::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int instanceID = texture->GetInstanceID();
    // The latest taken is usually the first released: search from the back, remove by swapping.
    size_t index = m_InUse.size();
    // Stops one past the match, so 0 can mean not found without the unsigned index running below
    // zero.
    while (index > 0 && m_InUse[index - 1] != instanceID)
        index--;
    if (index == 0)
    {
        ErrorStringObject("Attempting to release RenderTexture that were not gotten as a temp buffer", instanceID);
        return;
    }
    m_InUse[index - 1] = m_InUse.back();
    m_InUse.pop_back();
    // Appending with the current counter keeps the free list ordered from oldest to newest.
    m_Free.push_back(FreeEntry{m_FrameCounter, instanceID});
}

// Advances the age clock by one and destroys the free textures older than maxAge; textures in use
// are not touched.
void TempRenderTexturePool::ReleaseUnused(int maxAge)
{
    // Wraps from the largest value to the smallest (a signed overflow would be undefined).
    m_FrameCounter = int32_t(uint32_t(m_FrameCounter) + 1u);
    // Kept entries move up in order: the list stays oldest first.
    size_t kept = 0;
    for (size_t i = 0; i < m_Free.size(); i++)
    {
        const FreeEntry entry = m_Free[i];
        // Negative when the counter wrapped: too old to trust.
        const int64_t age = int64_t(m_FrameCounter) - int64_t(entry.frame);
        // A texture released at counter 7 has age 1 in the next call: maxAge 0 destroys it then,
        // while maxAge 1 keeps it until the call after.
        if (age > maxAge || age < 0)
            DestroyPoolTexture(entry.instanceID);
        else
            m_Free[kept++] = entry;
    }
    m_Free.resize(kept);
}

// Destroys the textures still in use as well, so pointers handed out earlier must not be used
// afterwards. IDs that no longer resolve are skipped.
void TempRenderTexturePool::DestroyAll()
{
    for (int32_t instanceID : m_InUse)
        DestroyPoolTexture(instanceID);
    for (const FreeEntry& entry : m_Free)
        DestroyPoolTexture(entry.instanceID);
    m_InUse.clear();
    m_Free.clear();
}

// Null until CreateTempRenderTexturePool has run.
TempRenderTexturePool* GetTempRenderTexturePool()
{
    return s_TempRenderTexturePool;
}

// A repeated call keeps the existing pool and its textures.
void CreateTempRenderTexturePool()
{
    if (s_TempRenderTexturePool == nullptr)
        s_TempRenderTexturePool = KYREL_NEW(TempRenderTexturePool, kMemTexture)();
}

void DeleteTempRenderTexturePool()
{
    if (s_TempRenderTexturePool != nullptr)
        KYREL_DELETE(s_TempRenderTexturePool, kMemTexture);
}

// Accepts a null pool, so the result of GetTempRenderTexturePool can be passed on unchecked.
void ReleaseUnusedTempRenderTextures(TempRenderTexturePool* pool, int maxAge)
{
    if (pool != nullptr)
        pool->ReleaseUnused(maxAge);
}
