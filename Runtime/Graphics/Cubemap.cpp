/*
 * Extends the 2D texture to six square faces stored one after another in a single buffer,
 * m_CompleteImageSize bytes apart. InitTexture refuses bad sizes before the base class is called,
 * UploadTexture checks the shape again and sends all faces in one device call, and RebuildMipMap
 * works face by face. Transfer applies the same shape rule to data it has just read.
 */
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

IMPLEMENT_CLASS(Cubemap)
KYREL_REGISTER_BUILT_CLASS(Cubemap)

namespace
{
bool IsCubeSidePowerOfTwo(int v)
{
    // 0 counts as a power of two.
    return v >= 0 && (v & (v - 1)) == 0;
}
} // namespace

Cubemap::Cubemap(MemLabel label, ObjectCreationMode mode) : Texture2D(label, mode), m_SourceTextures(6)
{
}

Cubemap::~Cubemap() = default;

bool Cubemap::InitTexture(int width, int height, int format, int flags, int imageCount, intptr_t nativeTexture)
{
    (void)imageCount;
    if (!IsCubeSidePowerOfTwo(width) || !IsCubeSidePowerOfTwo(height))
    {
        ErrorStringObject("Texture has non-power of two size", GetInstanceID());
        return false;
    }
    if (width != height)
    {
        ErrorStringObject("Cubemap faces must be square", GetInstanceID());
        return false;
    }
    // The caller's image count is ignored in favour of 6, which UploadTexture and RebuildMipMap
    // both insist on.
    return Texture2D::InitTexture(width, width, format, flags, 6, nativeTexture);
}

void Cubemap::UploadTexture(bool forceFullUpload)
{
    if (m_TexData == nullptr)
    {
        ErrorString("No Texture memory available to upload");
        return;
    }
    // A cube upload reads six faces of one square size: anything else would be read past.
    if (GetGLWidth() != GetGLHeight() || m_ImageCount != 6)
    {
        ErrorString("GetGLWidth() != GetGLHeight() || m_ImageCount != 6");
        return;
    }
    // Returning here comes before the release below, so without a device the CPU copy is kept.
    if (!IsGfxDevice())
        return;
    // The first upload is a full one even if the caller did not ask for it.
    const uint32_t flags = (forceFullUpload || !m_IsUploaded) ? 1u : 0u;
    const int sRGB = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    GetRealGfxDevice().UploadTextureCube(m_TexID, m_TexData, 6 * m_CompleteImageSize, m_CompleteImageSize, GetGLWidth(), m_TextureFormat,
                                         CountMipmaps(), flags, sRGB);
    TextureByIdMap::Register(m_TexID, this);
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
    ApplySettings();
    m_IsUploaded = true;
    // The CPU copy may go once the device has the pixels. A later UploadTexture call then stops at
    // the null check, and RebuildMipMap does nothing.
    if (!m_IsReadable)
    {
        DeallocateTextureData(m_TexData);
        m_TexData = nullptr;
        m_CompleteImageSize = 0;
    }
}

void Cubemap::RebuildMipMap()
{
    if (m_TexData == nullptr || !m_MipMap)
        return;
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    if (m_ImageCount != 6)
    {
        ErrorStringObject("Cubemap must have 6 faces", GetInstanceID());
        return;
    }
    // Each face carries its own mip chain, so the chain is rebuilt from that face's level 0.
    for (int face = 0; face < 6; ++face)
        CreateMipMap(m_TexData + size_t(face) * size_t(m_CompleteImageSize), m_Width, m_Width, 1, m_TextureFormat);
}

template<class TransferFunction>
void Cubemap::Transfer(TransferFunction& transfer)
{
    // Has to run first, because the shape check below looks at the image fields of the base class.
    Super::Transfer(transfer);
    transfer.Transfer(m_SourceTextures, "m_SourceTextures");
    transfer.Align();
    if constexpr (TransferFunction::kIsReading)
    {
        // Uploads and mip rebuilds read six square faces: other data is refused whole.
        if (m_TexData != nullptr && (m_ImageCount != 6 || m_Width != m_Height))
        {
            ErrorStringObject(FormatString("Cubemap '%s' needs 6 square faces; its image data is dropped", GetName()), GetInstanceID());
            DeallocateTextureData(m_TexData);
            m_TexData = nullptr;
            m_CompleteImageSize = 0;
            // Count and sizes are cleared along with the buffer, so no field describes freed data;
            // UpdateGLSize comes last because the sizes have just changed.
            m_ImageCount = 0;
            m_Width = m_Height = 0;
            UpdateGLSize();
        }
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Cubemap)
