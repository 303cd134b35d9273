/*
 * Holds a 2D texture's pixels in CPU memory and brings them to the graphics device, resized where
 * the device cannot take their size. InitTexture or reading a record sets the data and its
 * description, UploadTexture builds scaled, padded or block-copied images as needed, and the CPU
 * copy is freed afterwards unless the texture stays readable. Two device IDs are in play: the main
 * one and one for the unscaled image. Textures loaded on another thread wait in a mutex-guarded
 * queue that UploadPendingTextures empties. Pixel operations work on the CPU copy, so an upload
 * has to follow before the device shows changes.
 */
#include "Runtime/Graphics/Texture2D.h"
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <vector>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

IMPLEMENT_CLASS(Texture2D)
KYREL_REGISTER_BUILT_CLASS(Texture2D)

namespace Texture2DDetail
{
const int kPaddedLightmapFormat = 6;
const uint32_t kPendingLockThreshold = 524288;

// The mutex guards the vector; the flag is atomic because IsPendingTextureQueueLockedForUpload
// reads it without the mutex, which the uploader holds while the flag is set. The pointers own
// nothing.
struct PendingQueue
{
    Mutex mutex;
    std::vector<Texture2D*> textures;
    std::atomic<bool> lockedForUpload{false};
};

PendingQueue& GetPendingQueue()
{
    static PendingQueue s_Queue;
    return s_Queue;
}

bool IsPowerOfTwoValue(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

int NextPowerOfTwo(int v)
{
    int p = 1;
    // Rounds up, so 100 gives 128 and 128 stays; anything below 1 gives 1. Stopping at 2^30 keeps
    // the shift from overflowing an int.
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// One image of an upload: the texture's own data or a scaled or padded copy.
struct UploadImage
{
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    int format = 0;
    int size = 0;
    // True only for a buffer the upload allocated itself, so the cleanup does not free m_TexData
    // through an alias.
    bool owned = false;
};

void RunUploadPendingTextures()
{
    UploadPendingTextures();
}
// The loading integration uploads queued textures through this hook.
const bool s_IntegrationHookInstalled = (SetThreadedIntegrationHook(&RunUploadPendingTextures), true);
} // namespace Texture2DDetail


// ---- Object ----------------------------------------------------------------------------------

Texture2D::Texture2D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
    if (IsGfxDevice())
        m_UnscaledTexID = GetRealGfxDevice().CreateTextureID();
}

Texture2D::~Texture2D()
{
    {
        // A texture destroyed before its queued upload leaves the queue.
        Texture2DDetail::PendingQueue& queue = Texture2DDetail::GetPendingQueue();
        Mutex::AutoLock lock(queue.mutex);
        // Without this the queue would keep a dangling pointer for the next UploadPendingTextures.
        queue.textures.erase(std::remove(queue.textures.begin(), queue.textures.end(), this), queue.textures.end());
    }
    DeallocateTextureData(m_TexData);
    m_TexData = nullptr;
    UnloadDeviceTextures();
    Texture2D::ReleaseMainThreadResources();
}

Texture2D* Texture2D::ConstructInPlace(void* memory, MemLabel label)
{
    return new (memory) Texture2D(label, kCreateObjectDefault);
}

bool Texture2D::ReleaseMainThreadResources()
{
    // The device textures are deleted while their IDs are still valid, then the unscaled ID is
    // freed here and the main one in the base class. Flags and IDs are cleared on the way, so a
    // second call finds nothing to free.
    UnloadDeviceTextures();
    if (m_UnscaledTexID.m_ID != 0)
    {
        TextureByIdMap::Unregister(m_UnscaledTexID);
        if (IsGfxDevice())
            GetRealGfxDevice().FreeTextureID(m_UnscaledTexID);
        m_UnscaledTexID = TextureID();
    }
    return Texture::ReleaseMainThreadResources();
}

void Texture2D::ResetFields()
{
    Texture::ResetFields();
    m_TextureSettings.Reset();
}

int Texture2D::GetRuntimeMemorySize() const
{
    return int(sizeof(Texture2D));
}

// ---- Data ------------------------------------------------------------------------------------

namespace Texture2DDetail
{
// Bytes allocated after the images: a pixel, and for block formats whose level sizes count
// pixels the rest of level 0's last blocks.
size_t TextureDataSlack(int format, int width, int height)
{
    // With whole blocks at 64 bytes and a computed image size of 50, say, the slack is one pixel
    // plus 14, which lets a decoder read the last blocks in full.
    size_t slack = size_t(GetBytesPerPixel(format));
    const int64_t wholeBlocks = int64_t(GetCompressedImageSourceSize(format, width, height));
    if (wholeBlocks > int64_t(CalculateImageSize(width, height, format)))
        slack += size_t(wholeBlocks - int64_t(CalculateImageSize(width, height, format)));
    return slack;
}
} // namespace Texture2DDetail

bool Texture2D::CPUDataHolds(const uint8_t* start, size_t bytes) const
{
    if (m_TexData == nullptr || start < m_TexData)
        return false;
    // The slack counts as readable. Comparing against total - offset avoids an overflowing sum:
    // with 100 bytes in total and an offset of 90, a read of 10 fits and 11 does not.
    const size_t total = size_t(m_ImageCount) * size_t(m_CompleteImageSize) + Texture2DDetail::TextureDataSlack(m_TextureFormat, m_Width, m_Height);
    const size_t offset = size_t(start - m_TexData);
    return offset <= total && bytes <= total - offset;
}

uint8_t* Texture2D::AllocateTextureData(size_t byteCount, int format, int width, int height, bool fill) const
{
    // DeallocateTextureData derives the label by the same rule, and the two have to agree for the
    // free to match its allocation.
    const MemLabel label = GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture;
    const size_t total = byteCount + Texture2DDetail::TextureDataSlack(format, width, height);
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(total, 32, label, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (data != nullptr && fill)
        std::memset(data, 0xCD, total);
    return data;
}

void Texture2D::DeallocateTextureData(uint8_t* data) const
{
    if (data != nullptr)
        FreeWithLabel(data, GetMemoryLabel() == kMemTextureCache ? kMemTextureCache : kMemTexture);
}

bool Texture2D::IsNPOTSupportedForTexture(bool hasMipMaps)
{
    const int npot = GetGraphicsCaps().npotTextures;
    return hasMipMaps ? npot == kNPOTFull : npot > kNPOTNone;
}

int Texture2D::CalculateGLSize(int size, bool hasMipMaps, int format)
{
    const int block = std::max(GetTextureFormatBlockSize(format), 1);
    // Rounds up to whole blocks, then to a power of two where the device needs it: with blocks of
    // 4, a size of 10 becomes 12, and 16 without free sizes. Negative sizes count as 0.
    int s = (std::max(size, 0) + block - 1) / block * block;
    const RendererCapabilities& caps = GetGraphicsCaps();
    // Restricted devices may take odd sizes for plain formats yet want powers of two for
    // compressed ones, so this case is rounded before the general test.
    if (IsCompressedTextureFormat(format) && caps.npotTextures < kNPOTFull && caps.compressedTexturesNeedPOT)
        s = Texture2DDetail::NextPowerOfTwo(s);
    return IsNPOTSupportedForTexture(hasMipMaps) ? s : Texture2DDetail::NextPowerOfTwo(s);
}

bool Texture2D::IsNPOTUploadable() const
{
    const RendererCapabilities& caps = GetGraphicsCaps();
    if (caps.npotTextures == kNPOTNone)
        return false;
    // Must agree with CalculateGLSize: a size called uploadable here has to be one that function
    // leaves as it is.
    if (caps.npotTextures == kNPOTRestricted && caps.compressedTexturesNeedPOT && IsCompressedTextureFormat(m_TextureFormat))
        return false;
    return IsNPOTSupportedForTexture(HasMipMap());
}

int Texture2D::CountMipmaps() const
{
    // Levels of the device size, which can outnumber those of the data: halving 128 down to 1
    // takes 8 levels, 100 only 7. CPU addressing therefore uses CountDataMipmaps.
    return m_MipMap ? CalculateMipMapCount(m_GLWidth, m_GLHeight, 1) : 1;
}

int Texture2D::CountDataMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, 1) : 1;
}

void Texture2D::UpdatePowerOfTwo()
{
    m_IsPowerOfTwo = Texture2DDetail::IsPowerOfTwoValue(m_Width) && Texture2DDetail::IsPowerOfTwoValue(m_Height);
    // Restricted support rules out repeating for other sizes, so the wrap mode set on the texture
    // is overwritten with clamp. Size and mip flag must be current before this runs.
    if (!m_IsPowerOfTwo && !m_MipMap && GetGraphicsCaps().npotTextures == kNPOTRestricted)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

void Texture2D::UpdateGLSize()
{
    m_GLWidth = CalculateGLSize(m_Width, m_MipMap, m_TextureFormat);
    m_GLHeight = CalculateGLSize(m_Height, m_MipMap, m_TextureFormat);
    SetTexelSize(m_GLWidth > 0 ? 1.0f / float(m_GLWidth) : 1.0f, m_GLHeight > 0 ? 1.0f / float(m_GLHeight) : 1.0f);
}

bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount, intptr_t nativeTexture)
{
    // The cast turns a negative size into a huge unsigned one, so a single comparison rejects both
    // ends. Zero passes.
    if (uint32_t(width) > uint32_t(kMaxTextureSize) || uint32_t(height) > uint32_t(kMaxTextureSize))
    {
        ErrorStringObject("Texture has out of range width / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const uint64_t imageSize = (flags & 1) ? uint64_t(CalculateFullMipMapsSize(width, height, format)) : uint64_t(CalculateImageSize(width, height, format));
    // No image is a texture; a size the 32-bit fields cannot hold fails like an overflow.
    if (imageCount < 1 || imageSize > uint64_t(INT_MAX))
        return false;
    // Both factors are below 2^31, so the 64-bit product cannot wrap. The second test leaves room
    // for the extra pixel of the slack.
    const uint64_t total = uint64_t(imageCount) * imageSize;
    if (total > uint64_t(UINT32_MAX) || total + uint64_t(GetBytesPerPixel(format)) > uint64_t(UINT32_MAX))
        return false;

    uint8_t* data = nullptr;
    if (nativeTexture != 0)
    {
        if (IsGfxDevice())
        {
            const intptr_t handle = GetRealGfxDevice().WrapNativeTexture(nativeTexture);
            TextureIdMap::Update(m_TexID.m_ID, uint64_t(handle));
        }
    }
    else
        data = AllocateTextureData(size_t(total), format, width, height, true);
    SetImageData(width, height, format, int(imageSize), data, flags, imageCount);
    return true;
}

void Texture2D::SetImageData(int width, int height, int format, int imageSize, uint8_t* data, int flags, int imageCount)
{
    // Takes ownership of the data. Flag 4 leaves the current device textures in place; without it
    // they are deleted and the next upload is a full one.
    if ((flags & 4) == 0)
        UnloadDeviceTextures();
    // Kept data is the caller's same allocation; anything else would be lost.
    if (m_TexData != data)
        DeallocateTextureData(m_TexData);
    m_TextureDimension = kTexDimension2D;
    m_Width = width;
    m_Height = height;
    m_TextureFormat = format;
    m_CompleteImageSize = imageSize;
    m_TexData = data;
    m_MipMap = (flags & 1) != 0;
    m_InitFlags = flags;
    m_ImageCount = imageCount;
    UpdatePowerOfTwo();
    UpdateGLSize();
}

uint8_t* Texture2D::GetLevelData(int imageIndex, int mipLevel) const
{
    if (m_TexData == nullptr)
        return nullptr;
    // Images lie one after another, each with its whole mip chain. For 4x4 RGBA32 with mips an
    // image takes 64 + 16 + 4 = 84 bytes, so level 1 of image 1 starts at 84 + 64 = 148. Indices
    // are not checked here; the caller must have done so.
    return m_TexData + size_t(imageIndex) * size_t(m_CompleteImageSize) + CalculateMipMapsSize(m_Width, m_Height, m_TextureFormat, mipLevel);
}

bool Texture2D::GetImageReference(ImageReference* out, int imageIndex, int mipLevel) const
{
    if (m_TexData == nullptr || IsCompressedTextureFormat(m_TextureFormat) || imageIndex < 0 || imageIndex >= m_ImageCount || mipLevel < 0 ||
        mipLevel >= CountDataMipmaps())
        return false;
    const int w = std::max(m_Width >> mipLevel, 1), h = std::max(m_Height >> mipLevel, 1);
    // The reference points into m_TexData, so writing through it changes the texture, and it goes
    // stale when the data is reallocated. Sides stop at 1: level 2 of 8x2 is 2x1.
    out->Init(w, h, GetRowBytesFromWidthAndFormat(w, m_TextureFormat), m_TextureFormat, GetLevelData(imageIndex, mipLevel));
    return true;
}

void Texture2D::RebuildMipMap()
{
    if (m_TexData == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorString("Rebuilding mipmaps of compressed textures is not supported");
        return;
    }
    for (int i = 0; i < m_ImageCount; ++i)
        CreateMipMap(m_TexData + size_t(i) * size_t(m_CompleteImageSize), m_Width, m_Height, 1, m_TextureFormat);
}

void Texture2D::RebuildMipMapsAndUpload()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::ReuploadTexture()
{
    UploadTexture(false);
}

// ---- Serialized form ---------------------------------------------------------------------------

template<class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsReading)
    {
        uint32_t byteCount = m_TexData != nullptr ? uint32_t(m_ImageCount) * uint32_t(m_CompleteImageSize) : 0;
        transfer.TransferTypelessData(byteCount, "image data", kHideInEditorMask);
        transfer.TransferTypelessDataBytes(byteCount, m_TexData);
    }
    else
    {
        uint32_t byteCount = 0;
        transfer.TransferTypelessData(byteCount, "image data", kHideInEditorMask);
        // The old pixels and device textures go before the new bytes are judged, so a rejected
        // record leaves nothing of the previous image, and the next upload is a full one.
        DeallocateTextureData(m_TexData);
        m_TexData = nullptr;
        UnloadDeviceTextures();

        // Uploads and pixel access trust width, height, format, mip flag and image count: the
        // bytes must be exactly what those describe, or nothing (a copy dropped after upload).
        bool valid = IsValidTextureFormat(m_TextureFormat) && m_Width >= 0 && m_Width <= kMaxTextureSize && m_Height >= 0 &&
                     m_Height <= kMaxTextureSize && m_ImageCount >= 1;
        if (valid)
        {
            // For two 4x4 RGBA32 images without mips, 64 bytes are expected per image and 128 in
            // the record. The 64-bit product keeps a large image count from wrapping into a false
            // match.
            const uint64_t expected = m_MipMap ? uint64_t(CalculateFullMipMapsSize(m_Width, m_Height, m_TextureFormat))
                                               : uint64_t(CalculateImageSize(m_Width, m_Height, m_TextureFormat));
            const bool empty = byteCount == 0 && m_CompleteImageSize == 0;
            const bool whole = uint64_t(uint32_t(m_CompleteImageSize)) == expected && m_CompleteImageSize >= 0 &&
                               uint64_t(byteCount) == uint64_t(m_ImageCount) * expected;
            valid = empty || whole;
        }
        if (!valid)
        {
            ErrorStringObject(FormatString("Texture2D '%s': image data does not match its size and format", GetName()), GetInstanceID());
            // The transfer still receives the record's byte count, only without a buffer. Zeroing
            // the description afterwards makes it match the missing data, and with no images every
            // image index is refused.
            transfer.TransferTypelessDataBytes(byteCount, nullptr);
            m_Width = m_Height = 0;
            m_CompleteImageSize = 0;
            m_ImageCount = 0;
            m_MipMap = false;
        }
        else if (byteCount != 0)
        {
            m_TexData = AllocateTextureData(byteCount, m_TextureFormat, m_Width, m_Height, false);
            transfer.TransferTypelessDataBytes(byteCount, m_TexData);
        }
        else
            transfer.TransferTypelessDataBytes(0, nullptr);
        UpdateGLSize();
        UpdatePowerOfTwo();
    }
}

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    // The order is the serialized layout. Image data comes last because its check needs the size,
    // format, mip flag and image count read before it.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", kNotEditableMask);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", kHideInEditorMask);
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kNotEditableMask);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", kNotEditableMask);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    TransferImageData(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

// ---- Upload ------------------------------------------------------------------------------------

void Texture2D::UnloadDeviceTextures()
{
    if (!IsGfxDevice())
    {
        m_IsUploaded = m_IsUnscaledUploaded = false;
        return;
    }
    // The flags record which IDs hold a device texture; clearing each one makes a repeated call do
    // nothing and makes the next upload a full one.
    if (m_IsUploaded)
    {
        GetRealGfxDevice().DeleteTexture(m_TexID);
        m_IsUploaded = false;
    }
    if (m_IsUnscaledUploaded)
    {
        GetRealGfxDevice().DeleteTexture(GetUnscaledTextureID());
        m_IsUnscaledUploaded = false;
    }
}

void Texture2D::UnloadFromGfxDevice(bool forceUnloadAll)
{
    // Apply sets this flag when it gives up the CPU copy: the pixels then exist on the device
    // alone, and UploadToGfxDevice could not bring them back.
    if (m_IsUnreloadable && !forceUnloadAll)
        return;
    UnloadDeviceTextures();
}

void Texture2D::UploadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A readable texture keeps its data after uploads, so a missing copy is reported by
    // UploadTexture instead of being fetched from disk.
    if (m_TexData != nullptr || m_IsReadable)
    {
        UploadTexture(true);
        return;
    }
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    // Reading the record overwrites the sampling settings, so those changed at run time are saved,
    // put back and sent to the device again.
    const GLTextureSettings settings = m_TextureSettings;
    manager->ReloadFromDisk(this);
    m_TextureSettings = settings;
    ApplySettings();
}

void Texture2D::ApplySettings()
{
    const int sRGB = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, GetDimension(), HasMipMap(), sRGB);
    if (m_IsUnscaledUploaded)
        m_TextureSettings.Apply(GetUnscaledTextureID(), GetDimension(), HasMipMap(), sRGB);
    NotifyMipBiasChanged(m_TextureSettings.m_MipBias);
}

// Works in three steps: choose or build the main and unscaled images, send them, then free the
// built copies and, for a texture that is not readable, the CPU data. A texture with no area or no
// device returns early and keeps its data.
void Texture2D::UploadTexture(bool forceFullUpload)
{
    if (m_TexData == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    if (m_Width == 0 || m_Height == 0 || !IsGfxDevice())
        return;

    // Dimension 1 (an old one-dimensional texture) goes to the device as 2D.
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDimension2D;
    Texture2DDetail::UploadImage own;
    own.data = m_TexData;
    own.width = m_Width;
    own.height = m_Height;
    own.format = m_TextureFormat;
    own.size = m_CompleteImageSize;
    Texture2DDetail::UploadImage main = own, unscaled = own;

    const int block = std::max(GetTextureFormatBlockSize(m_TextureFormat), 1);
    // Whole blocks in a size the device accepts go up directly from m_TexData. The device size
    // then equals the data size, so the unscaled upload below is skipped.
    if (m_Width % block == 0 && m_Height % block == 0 && (m_IsPowerOfTwo || IsNPOTUploadable()))
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    else
    {
        const bool padded = m_LightmapFormat == Texture2DDetail::kPaddedLightmapFormat;
        const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
        // Allocates all images at the device size in one buffer. On failure data stays null, and
        // the later steps pass over that image.
        auto makeImage = [&](int format, bool fill) {
            Texture2DDetail::UploadImage image;
            image.width = m_GLWidth;
            image.height = m_GLHeight;
            image.format = format;
            image.size = int(m_MipMap ? CalculateFullMipMapsSize(m_GLWidth, m_GLHeight, format) : uint32_t(CalculateImageSize(m_GLWidth, m_GLHeight, format)));
            // A compressed level the software decoder cannot read stays zero, never stale memory.
            image.data = AllocateTextureData(size_t(image.size) * size_t(m_ImageCount), format, m_GLWidth, m_GLHeight, false);
            if (image.data != nullptr && fill)
                std::memset(image.data, 0, size_t(image.size) * size_t(m_ImageCount));
            image.owned = image.data != nullptr;
            return image;
        };
        // Scaling needs pixels, so compressed data is decoded to RGBA32; other formats keep
        // theirs. A padded texture needs no scaled image.
        if (!padded)
            main = makeImage(compressed ? int(kTexFormatRGBA32) : m_TextureFormat, compressed);
        unscaled = makeImage(m_TextureFormat, false);
        const int levels = CountMipmaps();
        for (int i = 0; i < m_ImageCount; ++i)
            for (int j = 0; j < levels; ++j)
            {
                // Each device level is filled from the data level chosen for its size, so a device
                // chain longer than the data's still gets a source.
                const int lw = std::max(m_GLWidth >> j, 1), lh = std::max(m_GLHeight >> j, 1);
                if (!padded && main.data != nullptr)
                {
                    ImageReference level(lw, lh, GetRowBytesFromWidthAndFormat(lw, main.format), main.format,
                                         main.data + size_t(i) * size_t(main.size) + CalculateMipMapsSize(main.width, main.height, main.format, j));
                    ExtractImage(&level, i);
                }
                if (unscaled.data == nullptr)
                    continue;
                uint8_t* dst = unscaled.data + size_t(i) * size_t(unscaled.size) + CalculateMipMapsSize(unscaled.width, unscaled.height, unscaled.format, j);
                if (compressed)
                    CopyCompressedLevel(dst, lw, lh, i);
                else
                {
                    ImageReference level(lw, lh, GetRowBytesFromWidthAndFormat(lw, unscaled.format), unscaled.format, dst);
                    ExtractImageUnscaled(&level, i);
                }
            }
        if (padded)
        {
            // The padded copy takes the main ID. Assigning own to unscaled drops the second owner,
            // so the buffer is freed once.
            main = unscaled;
            unscaled = own;
        }
    }
    if (m_LightmapFormat == Texture2DDetail::kPaddedLightmapFormat)
    {
        m_GLWidth = main.width;
        m_GLHeight = main.height;
        SetTexelSize(1.0f / float(main.width), 1.0f / float(main.height));
    }
    const int mipCount = CountMipmaps();
    // At least one level remains: with 3 levels, a limit of 1 skips 1 and a limit of 5 skips 2; a
    // single level skips none.
    const int skip = std::min(GetMasterTextureLimit(), mipCount - 1);
    const uint32_t extraFlag = (m_InitFlags & 8) ? 2u : 0u;
    const int sRGB = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    GfxDevice& device = GetRealGfxDevice();

    if (main.data != nullptr)
    {
        // Bit 1 asks for a full upload, needed when forced or when the ID holds no device texture
        // yet.
        const uint32_t flags = ((forceFullUpload || !m_IsUploaded) ? 1u : 0u) | extraFlag;
        device.UploadTexture2D(m_TexID, GetDimension(), main.data, main.size, main.width, main.height, main.format, mipCount, flags, skip, sRGB);
        TextureByIdMap::Register(m_TexID, this);
        m_TextureSettings.Apply(m_TexID, GetDimension(), m_MipMap, sRGB);
        m_IsUploaded = true;
    }
    // Needed when the sizes differ. A 100x100 texture on a power-of-two device has a main image
    // stretched to 128x128 and an unscaled one of 128x128 with the original pixels in one corner.
    if ((m_Width != m_GLWidth || m_Height != m_GLHeight) && m_LightmapFormat != Texture2DDetail::kPaddedLightmapFormat && unscaled.data != nullptr)
    {
        const uint32_t flags = ((forceFullUpload || !m_IsUnscaledUploaded) ? 1u : 0u) | extraFlag;
        // Set after the flags are worked out; earlier, a first upload would not count as full.
        m_IsUnscaledUploaded = true;
        const TextureID id = GetUnscaledTextureID();
        device.UploadTexture2D(id, GetDimension(), unscaled.data, unscaled.size, unscaled.width, unscaled.height, unscaled.format, mipCount, flags,
                               skip, sRGB);
        TextureByIdMap::Register(id, this);
        m_TextureSettings.Apply(id, GetDimension(), m_MipMap, sRGB);
    }
    if (main.owned)
        DeallocateTextureData(main.data);
    if (unscaled.owned)
        DeallocateTextureData(unscaled.data);
    if (!m_IsReadable)
    {
        // Null data with a complete image size of 0 is the pair TransferImageData accepts as a
        // dropped copy. UploadToGfxDevice then reloads from disk unless the texture is marked
        // unreloadable.
        DeallocateTextureData(m_TexData);
        m_TexData = nullptr;
        m_CompleteImageSize = 0;
    }
}

bool Texture2D::BlitLevelForSize(ImageReference* destination, int imageIndex, int blitMode, int& levelWidth, int& levelHeight) const
{
    if (m_TexData == nullptr)
    {
        ErrorString("Texture is not accessible.");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount || destination == nullptr)
        return false;
    // The level picked for the destination size is limited to those the CPU data has; its size
    // goes back to the caller for padding.
    const int level = std::min(CalculateMipLevelForSize(m_Width, m_Height, destination->GetWidth(), destination->GetHeight()), CountDataMipmaps() - 1);
    const int lw = std::max(m_Width >> level, 1), lh = std::max(m_Height >> level, 1);
    levelWidth = lw;
    levelHeight = lh;
    const uint8_t* bytes = GetLevelData(imageIndex, std::max(level, 0));
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        if (!CPUDataHolds(bytes, GetCompressedImageSourceSize(m_TextureFormat, lw, lh)))
            return false;
        // The buffer is rounded up to whole 4x4 blocks, so a 6x3 level gets 8x4, and the clip
        // keeps the surplus out of the destination.
        ImageBuffer buffer((lw + 3) / 4 * 4, (lh + 3) / 4 * 4, kTexFormatRGBA32);
        if (!DecompressTextureImage(m_TextureFormat, lw, lh, bytes, buffer.GetWidth(), buffer.GetHeight(), buffer.GetImageData()))
            return false;
        destination->BlitImage(buffer.ClipImage(0, 0, lw, lh), blitMode);
        return true;
    }
    const ImageReference source(lw, lh, GetRowBytesFromWidthAndFormat(lw, m_TextureFormat), m_TextureFormat, const_cast<uint8_t*>(bytes));
    destination->BlitImage(source, blitMode);
    return true;
}

bool Texture2D::ExtractImage(ImageReference* destination, int imageIndex) const
{
    int lw = 0, lh = 0;
    return BlitLevelForSize(destination, imageIndex, kBlitBilinearScale, lw, lh);
}

bool Texture2D::ExtractImageUnscaled(ImageReference* destination, int imageIndex) const
{
    int lw = 0, lh = 0;
    if (!BlitLevelForSize(destination, imageIndex, kBlitCopy, lw, lh))
        return false;
    // The level is copied unscaled and may not fill the destination, so the padding gets the
    // copied size. The minimum covers a level larger than the destination.
    PadImageBorder(*destination, std::min(lw, destination->GetWidth()), std::min(lh, destination->GetHeight()));
    return true;
}

bool Texture2D::CopyCompressedLevel(uint8_t* destination, int width, int height, int imageIndex) const
{
    if (m_TexData == nullptr)
    {
        ErrorString("Texture data can not be accessed");
        return false;
    }
    if (imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    const int level = std::min(CalculateMipLevelForSize(m_Width, m_Height, width, height), CountDataMipmaps() - 1);
    const int lw = std::max(m_Width >> level, 1), lh = std::max(m_Height >> level, 1);
    const uint8_t* bytes = GetLevelData(imageIndex, std::max(level, 0));
    // Blocks are 4x4 pixels, so a 10x6 level has 3 x 2 = 6 of them: 48 bytes at 8 each, 96 at 16.
    const size_t blockBytes = IsEightByteBlockFormat(m_TextureFormat) ? 8 : 16;
    if (!CPUDataHolds(bytes, size_t((lw + 3) / 4) * size_t((lh + 3) / 4) * blockBytes))
        return false;
    CopyCompressedImageBlocks(m_TextureFormat, bytes, lw, lh, destination, width, height, true);
    return true;
}

// ---- Loading -----------------------------------------------------------------------------------

void Texture2D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Nothing to upload without a CPU copy (a record whose copy was dropped after upload).
    if (m_TexData == nullptr)
        return;
    // With bit 2 set in the mode, a texture that has already reached the device is not sent again.
    if ((int(mode) & 2) != 0 && m_IsUploaded)
        return;
    UploadTexture(false);
}

void Texture2D::AwakeAfterThreadedLoad()
{
    Texture2DDetail::PendingQueue& queue = Texture2DDetail::GetPendingQueue();
    // Locked by hand so that the mutex is free again before the sleep. While a large batch is
    // uploading, this call blocks.
    queue.mutex.Lock();
    queue.textures.push_back(this);
    queue.mutex.Unlock();
    // Gives the main thread room to take the queue.
    Thread::Sleep(0.001);
}

void UploadPendingTextures()
{
    Texture2DDetail::PendingQueue& queue = Texture2DDetail::GetPendingQueue();
    queue.mutex.Lock();
    std::vector<Texture2D*> pending;
    pending.swap(queue.textures);
    if (pending.empty())
    {
        queue.mutex.Unlock();
        return;
    }
    // One image size per texture is added, whatever its image count. Two of 262144 bytes give
    // 524288, not above the threshold, so the mutex is released before uploading.
    uint64_t bytes = 0;
    for (Texture2D* texture : pending)
        bytes += uint64_t(uint32_t(texture->GetCompleteImageSize()));
    // Above the threshold the loading thread waits for the device work before it queues more.
    bool locked = bytes > Texture2DDetail::kPendingLockThreshold;
    if (!locked)
        queue.mutex.Unlock();
    else
        queue.lockedForUpload.store(true);
    // A texture without a CPU copy is passed over, since UploadTexture would report an error.
    for (Texture2D* texture : pending)
        if (texture->GetRawImageData() != nullptr)
            texture->UploadTexture(false);
    if (locked)
    {
        queue.lockedForUpload.store(false);
        queue.mutex.Unlock();
    }
}

int GetPendingTextureCount()
{
    Texture2DDetail::PendingQueue& queue = Texture2DDetail::GetPendingQueue();
    Mutex::AutoLock lock(queue.mutex);
    return int(queue.textures.size());
}

bool IsPendingTextureQueueLockedForUpload()
{
    return Texture2DDetail::GetPendingQueue().lockedForUpload.load();
}

// ---- Script pixel operations --------------------------------------------------------------------

bool Texture2D::CheckDataAccessible() const
{
    if (m_TexData != nullptr)
        return true;
    if (m_IsReadable)
        ErrorString(FormatString("Texture '%s' has no data", GetName()));
    else
        ErrorString(FormatString("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                                 "readable in the Texture Import Settings.",
                                 GetName()));
    return false;
}

namespace Texture2DDetail
{
bool CheckImageIndex(int image, int imageCount, const char* operation)
{
    if (image >= 0 && image < imageCount)
        return true;
    ErrorString(FormatString("%s called on an undefined image (valid values are 0 - %d", operation, imageCount - 1));
    return false;
}
} // namespace Texture2DDetail

ColorRGBAf Texture2D::GetPixel(int image, int x, int y) const
{
    // Failure returns opaque white, which a caller cannot tell from a white pixel except by the
    // reported error.
    if (!CheckDataAccessible() || !Texture2DDetail::CheckImageIndex(image, m_ImageCount, "GetPixel"))
        return ColorRGBAf(1, 1, 1, 1);
    return ColorRGBA32(GetImagePixel(GetLevelData(image, 0), m_Width, m_Height, m_TextureFormat, m_TextureSettings.m_WrapMode, x, y)).ToColorRGBA();
}

ColorRGBAf Texture2D::GetPixelBilinear(int image, float u, float v) const
{
    if (!CheckDataAccessible() || !Texture2DDetail::CheckImageIndex(image, m_ImageCount, "GetPixelBilinear"))
        return ColorRGBAf(1, 1, 1, 1);
    return GetImagePixelBilinear(GetLevelData(image, 0), m_Width, m_Height, m_TextureFormat, m_TextureSettings.m_WrapMode, u, v);
}

void Texture2D::SetPixel(int image, int x, int y, const ColorRGBAf& color)
{
    if (!CheckDataAccessible() || !Texture2DDetail::CheckImageIndex(image, m_ImageCount, "SetPixel"))
        return;
    // Changes level 0 of the CPU copy; the lower levels and the device follow with Apply.
    // GetImageReference refuses compressed formats, which have no single pixel to write.
    ImageReference level;
    if (GetImageReference(&level, image, 0))
        SetImagePixel(level, x, y, m_TextureSettings.m_WrapMode, color);
    else if (IsCompressedTextureFormat(m_TextureFormat))
        ErrorString("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8");
    else
        ErrorString("Unable to retrieve image reference");
}

bool Texture2D::GetPixels(int x, int y, int width, int height, int mipLevel, ColorRGBAf* colors, int image) const
{
    // An empty request succeeds before the data is looked at, even for a texture without a CPU
    // copy.
    if (width == 0 || height == 0)
        return true;
    if (!CheckDataAccessible())
        return false;
    // Levels are those of the CPU data: a device size above the data's would address past it.
    if (mipLevel < 0 || mipLevel >= CountDataMipmaps())
    {
        ErrorString("Invalid mip level");
        return false;
    }
    if (!Texture2DDetail::CheckImageIndex(image, m_ImageCount, "GetPixels"))
        return false;
    return GetImagePixels(GetLevelData(image, mipLevel), std::max(m_Width >> mipLevel, 1), std::max(m_Height >> mipLevel, 1), m_TextureFormat, x, y,
                          width, height, colors);
}

void Texture2D::SetPixels(int x, int y, int width, int height, int colorCount, const ColorRGBAf* colors, int mipLevel, int image)
{
    if (width == 0 || height == 0)
        return;
    if (!CheckDataAccessible())
        return;
    if (mipLevel < 0 || mipLevel >= CountDataMipmaps())
    {
        ErrorString("Invalid mip level");
        return;
    }
    if (!Texture2DDetail::CheckImageIndex(image, m_ImageCount, "SetPixels"))
        return;
    // Writes this level of the CPU copy alone. An Apply that rebuilds mipmaps overwrites levels
    // above 0 written this way.
    SetImagePixels(GetLevelData(image, mipLevel), std::max(m_Width >> mipLevel, 1), std::max(m_Height >> mipLevel, 1), m_TextureFormat, x, y, width,
                   height, colorCount, colors);
}

bool Texture2D::GetPixels32(int mipLevel, ColorRGBA32* out) const
{
    ImageReference level;
    if (GetImageReference(&level, 0, mipLevel))
    {
        ImageReference destination(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, out);
        destination.BlitImage(level, kBlitCopy);
        return true;
    }
    if (m_TexData == nullptr || !IsCompressedTextureFormat(m_TextureFormat) || mipLevel < 0 || mipLevel >= CountDataMipmaps())
        return false;
    const int m = std::max(GetMinimumTextureSize(m_TextureFormat), 1);
    // A small level is decoded at the format's minimum size, and the output must hold that: with a
    // minimum of 4, a 2x2 level writes 4x4 = 16 colours.
    const int w = std::max(m_Width >> mipLevel, m), h = std::max(m_Height >> mipLevel, m);
    const uint8_t* bytes = GetLevelData(0, mipLevel);
    // The minimum decode size can ask for more blocks than a small level stores.
    if (!CPUDataHolds(bytes, GetCompressedImageSourceSize(m_TextureFormat, w, h)))
        return false;
    uint8_t* pixels = reinterpret_cast<uint8_t*>(out);
    if (w % m == 0 && h % m == 0)
        return DecompressTextureImage(m_TextureFormat, w, h, bytes, w, h, pixels);
    // Other sizes are decoded into a rounded-up buffer and then cut: with m = 4, width 10 decodes
    // as 12.
    ImageBuffer scratch((w + m - 1) / m * m, (h + m - 1) / m * m, kTexFormatRGBA32);
    if (!DecompressTextureImage(m_TextureFormat, w, h, bytes, scratch.GetWidth(), scratch.GetHeight(), scratch.GetImageData()))
        return false;
    ImageReference destination(w, h, w * 4, kTexFormatRGBA32, pixels);
    destination.BlitImage(scratch.ClipImage(0, 0, w, h), kBlitCopy);
    return true;
}

bool Texture2D::Resize(int width, int height, int format, bool hasMipMap)
{
    if (!m_IsReadable)
    {
        ErrorString("Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    // On success the texture starts over with one image: the old pixels are lost and the device
    // textures are deleted, so new pixels and an Apply have to follow.
    return InitTexture(width, height, format, hasMipMap ? 1 : 0, 1, 0);
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
    {
        // Both flags are set before uploading, because UploadTexture reads m_IsReadable to decide
        // whether to free the CPU copy. The second keeps a later reload from replacing the pixels
        // with those on disk.
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Mipmaps of compressed formats cannot be rebuilt here, so their data goes up as it stands.
    if (updateMipmaps && !IsCompressedTextureFormat(m_TextureFormat))
        RebuildMipMapsAndUpload();
    else
        ReuploadTexture();
}
