/*
 * Keeps a volume texture's pixels in one CPU buffer, mip levels back to back, and makes the device
 * texture from it. InitTexture or a reading Transfer sets the size, format and buffer. SetPixels
 * then changes the CPU copy only, and Apply or AwakeAfterLoad passes it on to UploadTexture. Every
 * step derives level offsets and byte counts from CalculateDataSize, so the sizes, format, mip
 * flag and buffer must change together. SparseTexture, at the end, serializes only a description
 * and releases its device texture.
 */
#include "Runtime/Graphics/Texture3D.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Texture3D)
KYREL_REGISTER_BUILT_CLASS(Texture3D)
IMPLEMENT_CLASS(SparseTexture)
KYREL_REGISTER_BUILT_CLASS(SparseTexture)

namespace Texture3DDetail
{
// 0 counts as a power of two.
bool IsPowerOfTwoOrZero(int v)
{
    // The sign test comes first, so v - 1 cannot overflow for the lowest int. 8 & 7 is 0 and
    // passes; 12 & 11 is 8 and fails.
    return v >= 0 && (v & (v - 1)) == 0;
}

const int kMaxVolumeSize = 1024;
} // namespace Texture3DDetail

// ---- Texture3D -------------------------------------------------------------------------------

Texture3D::Texture3D(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

Texture3D::~Texture3D()
{
    FreeData();
    DeleteDeviceTexture();
}

void Texture3D::FreeData()
{
    // The pointer is cleared after the free, so a repeated call does nothing and other methods can
    // take null to mean there is no CPU copy.
    if (m_TexData != nullptr)
        FreeWithLabel(m_TexData, kMemTexture);
    m_TexData = nullptr;
}

void Texture3D::DeleteDeviceTexture()
{
    // The flag guards against deleting the same m_TexID twice, for instance when
    // ReleaseMainThreadResources runs before the destructor. It is cleared even without a device,
    // so the next UploadTexture counts as a first upload.
    if (m_IsUploaded && IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(m_TexID);
    m_IsUploaded = false;
}

bool Texture3D::ReleaseMainThreadResources()
{
    DeleteDeviceTexture();
    return Texture::ReleaseMainThreadResources();
}

void Texture3D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode == kDefaultAwake || mode == kDidLoadFromSerializedCopy) && m_TexData == nullptr)
        return;
    UploadTexture(false);
}

void Texture3D::ResetFields()
{
    Texture::ResetFields();
    m_TextureSettings.Reset();
}

int Texture3D::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount(m_Width, m_Height, m_Depth) : 1;
}

// Both values of the argument act alike. The CPU copy stays, so a later UploadTexture can make the
// device texture again.
void Texture3D::UnloadFromGfxDevice(bool)
{
    DeleteDeviceTexture();
}

// Sums the bytes of the first levelCount levels, halving each side per level but never below 1.
// For 4 x 4 x 2 at 4 bytes per pixel, three levels take 128 + 16 + 4 = 148. Passing a level's
// index instead of the full count gives that level's offset: level 2 starts at 144.
uint32_t Texture3D::CalculateDataSize(int width, int height, int depth, int format, int levelCount)
{
    const uint32_t bpp = uint32_t(GetBytesPerPixel(format));
    uint32_t total = 0;
    for (int l = 0; l < levelCount; ++l)
        total += bpp * uint32_t(std::max(width >> l, 1)) * uint32_t(std::max(height >> l, 1)) * uint32_t(std::max(depth >> l, 1));
    return total;
}

bool Texture3D::InitTexture(int width, int height, int depth, int format, bool mipMap)
{
    using namespace Texture3DDetail;
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        ErrorStringObject("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (format > 9 || !IsValidTextureFormat(format))
    {
        ErrorStringObject("Invalid texture format for Texture3D", GetInstanceID());
        return false;
    }
    if (width > kMaxVolumeSize || height > kMaxVolumeSize || depth > kMaxVolumeSize)
    {
        ErrorStringObject("Texture3D has out of range width / height / depth", GetInstanceID());
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = uint32_t(format);
    m_MipMap = mipMap;
    // CountMipmaps reads the size and mip fields, so they must be assigned before this call.
    const uint32_t size = CalculateDataSize(width, height, depth, format, CountMipmaps());
    // The buffer is one pixel longer than the data. m_DataSize leaves that extra pixel out, so
    // uploads and serialization don't count it.
    const size_t bytes = size_t(size) + size_t(GetBytesPerPixel(format));
    uint8_t* data = static_cast<uint8_t*>(AllocateWithLabel(bytes, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, bytes);
    FreeData();
    // Deleting the device texture clears m_IsUploaded, which makes the next UploadTexture pass
    // flag 1 for the new size and format.
    DeleteDeviceTexture();
    m_TexData = data;
    m_DataSize = size;
    SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    return true;
}

void Texture3D::SetPixels(int colorCount, const ColorRGBAf* colors, int mipLevel)
{
    if (colorCount == 0 || colors == nullptr)
        return;
    if (m_TexData == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return;
    }
    // The offset below is only inside the buffer for a level that the chain really has.
    if (mipLevel < 0 || mipLevel >= CountMipmaps())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    const uint32_t offset = CalculateDataSize(m_Width, m_Height, m_Depth, int(m_Format), mipLevel);
    const int lw = std::max(m_Width >> mipLevel, 1);
    // Slices lie one after another, so the level is treated as a single tall image. Level 1 of an
    // 8 x 8 x 4 volume is 4 wide with 4 * 2 = 8 rows, and colors run through slice 0 first, then
    // slice 1.
    const int rows = std::max(m_Height >> mipLevel, 1) * std::max(m_Depth >> mipLevel, 1);
    SetImagePixels(m_TexData + offset, lw, rows, int(m_Format), 0, 0, lw, rows, colorCount, colors);
}

void Texture3D::Apply(bool updateMipmaps)
{
    // Lower levels are rebuilt from level 0 before the upload, so anything SetPixels wrote to them
    // is replaced. Pass false to keep hand-written levels.
    if (updateMipmaps && m_MipMap && m_TexData != nullptr)
        CreateMipMap(m_TexData, m_Width, m_Height, m_Depth, int(m_Format));
    UploadTexture(false);
}

void Texture3D::UploadTexture(bool forceFullUpload)
{
    if (!GetGraphicsCaps().supports3DTextures || !IsGfxDevice() || m_TexData == nullptr)
        return;
    // Flag 1 goes with a forced upload or the first one since the device texture was deleted; a
    // repeat upload passes 0.
    const uint32_t flags = (forceFullUpload || !m_IsUploaded) ? 1u : 0u;
    GetRealGfxDevice().UploadTexture3D(m_TexID, m_TexData, int(m_DataSize), m_Width, m_Height, m_Depth, int(m_Format), CountMipmaps(), flags);
    TextureByIdMap::Register(m_TexID, this);
    ApplySettings();
    m_IsUploaded = true;
}

bool Texture3D::ExtractImage(ImageReference* destination, int) const
{
    if (m_TexData == nullptr || destination == nullptr)
        return false;
    // The image starts at the buffer's first byte and is m_Height rows high, so only the first
    // slice of level 0 is scaled into the destination. The image index is ignored.
    const ImageReference slice(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, int(m_Format)), int(m_Format), m_TexData);
    destination->BlitImage(slice, kBlitBilinearScale);
    return true;
}

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
    transfer.Transfer(m_Format, "m_Format", kNotEditableMask);
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    transfer.Align();
    transfer.Transfer(m_DataSize, "m_DataSize", kNotEditableMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (!TransferFunction::kIsReading)
    {
        // Without a CPU copy a count of 0 is written, whatever m_DataSize says; the reading branch
        // accepts that as a texture without pixels.
        uint32_t byteCount = m_TexData != nullptr ? m_DataSize : 0;
        transfer.TransferTypelessData(byteCount, "image data", kHideInEditorMask);
        transfer.TransferTypelessDataBytes(byteCount, m_TexData);
    }
    else
    {
        using namespace Texture3DDetail;
        uint32_t byteCount = 0;
        transfer.TransferTypelessData(byteCount, "image data", kHideInEditorMask);
        FreeData();
        DeleteDeviceTexture();
        // Uploads, SetPixels and mip rebuilds trust sizes, format and data size: the bytes must be
        // exactly what they describe.
        const int format = int(m_Format);
        bool valid = byteCount == 0;
        if (!valid && format >= 1 && format <= 9 && IsValidTextureFormat(format))
        {
            const int sizes[3] = {m_Width, m_Height, m_Depth};
            valid = true;
            // IsPowerOfTwoOrZero lets 0 through, so s >= 1 is needed as well. Since && stops at
            // the first failure, CalculateDataSize below only runs on sizes within 1 to
            // kMaxVolumeSize.
            for (int s : sizes)
                valid = valid && s >= 1 && s <= kMaxVolumeSize && IsPowerOfTwoOrZero(s);
            valid = valid && byteCount == CalculateDataSize(m_Width, m_Height, m_Depth, format, CountMipmaps());
        }
        if (!valid)
        {
            ErrorStringObject(FormatString("Texture3D '%s': image data does not match its size and format", GetName()), GetInstanceID());
            transfer.TransferTypelessDataBytes(byteCount, nullptr);
            // The old buffer is already freed, so the object ends up empty with a single level,
            // and UploadTexture and SetPixels return early on the null m_TexData.
            m_Width = m_Height = m_Depth = 0;
            m_DataSize = 0;
            m_MipMap = false;
            return;
        }
        // The checked byte count replaces the m_DataSize read earlier from the stream, so uploads
        // use the length that was verified.
        m_DataSize = byteCount;
        if (byteCount != 0)
        {
            m_TexData = static_cast<uint8_t*>(AllocateWithLabel(size_t(byteCount) + size_t(GetBytesPerPixel(format)), 32, kMemTexture,
                                                                kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
            transfer.TransferTypelessDataBytes(m_TexData != nullptr ? byteCount : 0, m_TexData);
            if (m_TexData == nullptr)
                m_DataSize = 0;
        }
        else
            transfer.TransferTypelessDataBytes(0, nullptr);
        // A texture without pixels may have a size of 0; the clamp to 1 avoids dividing by zero. A
        // width of 64 gives 0.015625.
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

// ---- SparseTexture ---------------------------------------------------------------------------

SparseTexture::SparseTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode)
{
}

SparseTexture::~SparseTexture()
{
    DeleteDeviceTexture();
}

void SparseTexture::DeleteDeviceTexture()
{
    // As in Texture3D, the flag makes a second call harmless, so both the destructor and
    // ReleaseMainThreadResources can call this.
    if (m_IsCreated && IsGfxDevice())
        GetRealGfxDevice().DeleteTexture(m_TexID);
    m_IsCreated = false;
}

bool SparseTexture::ReleaseMainThreadResources()
{
    DeleteDeviceTexture();
    return Texture::ReleaseMainThreadResources();
}

template<class TransferFunction>
void SparseTexture::Transfer(TransferFunction& transfer)
{
    // Unlike Texture3D, no image bytes follow the fields, so reading needs no buffer and no size
    // check against a payload.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_MipCount, "m_MipCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
}

IMPLEMENT_OBJECT_SERIALIZE(SparseTexture)
