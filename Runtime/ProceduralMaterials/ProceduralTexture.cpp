/*
 * Implements a texture whose pixels come from baked data, a one-texel placeholder or freshly
 * generated output, with m_UploadState recording which of them is on the device. Loading uploads
 * the baked data if there are some and the placeholder otherwise; UploadOutput later replaces
 * either. The last width, height, mip count and format are remembered so that an unchanged layout
 * is updated in place. A clone keeps its source's texture id and takes the source's place in the
 * material's properties at its first generated upload.
 */
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"

IMPLEMENT_CLASS(ProceduralTexture)
KYREL_REGISTER_BUILT_CLASS(ProceduralTexture)

int NormalizeProceduralFormat(int format)
{
    return format >= 0 && format <= 3 ? format : 0;
}

// Formats 1 and 3 both give RGBA32. Format 0 takes the default branch, as does anything out of
// range once normalized: 7 becomes 0 and ends up as PVRTC_RGBA4.
int ProceduralEngineFormat(int format)
{
    switch (NormalizeProceduralFormat(format))
    {
    case 1: return kTexFormatRGBA32;
    case 2: return kTexFormatPVRTC_RGB4;
    case 3: return kTexFormatRGBA32;
    default: return kTexFormatPVRTC_RGBA4;
    }
}

ProceduralTexture::ProceduralTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture()
{
    // Among live objects only: the material may have gone first, leaving the pointer stale.
    Object* object = FindObjectById(m_SubstanceMaterial.GetInstanceID());
    // The class is checked before the cast. If no such material is alive the pointer becomes null,
    // and the ForgetTexture call below is skipped.
    m_Material = object != nullptr && object->GetClassID() == kClassID_ProceduralMaterial ? static_cast<ProceduralMaterial*>(object) : nullptr;
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The destructor is entered with the object registry locked. The lock is let go during the
        // notification, so that the system can look up objects or wait for a thread that does, and
        // taken again because the caller still expects to hold it.
        UnlockObjectRegistry();
        system->NotifyTextureDestroyed(this);
        LockObjectRegistry();
    }
    if (m_Material != nullptr)
        m_Material->ForgetTexture(this);
    UnloadFromGfxDevice(false);
}

template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    // The member is atomic, so the transfer goes through a plain local, which is stored back only
    // when reading.
    uint64_t uid = m_SubstanceTextureUID.load();
    transfer.Transfer(uid, "m_SubstanceTextureUID");
    if constexpr (TransferFunction::kIsReading)
        m_SubstanceTextureUID.store(uid);
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    transfer.Transfer(m_AlphaSourceUID, "m_AlphaSourceUID");
    transfer.Transfer(m_AlphaSourceIsGrayscale, "AlphaSourceIsGrayscale");
    // The Align calls are part of the stored layout; moving or dropping one would shift the fields
    // after it in data already written.
    transfer.Align();
    transfer.Transfer(m_Mipmaps, "m_Mipmaps");
    // Values outside 0-3, negatives too, become 0 whichever way the field goes.
    m_Format = NormalizeProceduralFormat(m_Format);
    transfer.Transfer(m_Format, "Format");
    m_Format = NormalizeProceduralFormat(m_Format);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

void ProceduralTexture::SetFormat(int format)
{
    // UploadOutput looks at m_EngineFormat alone, so both fields have to change together;
    // assigning m_Format by itself would leave the old engine format in use.
    m_Format = NormalizeProceduralFormat(format);
    m_EngineFormat = ProceduralEngineFormat(m_Format);
}

void ProceduralTexture::SetSubstanceMaterial(ProceduralMaterial* material)
{
    // The plain pointer serves run-time calls. The reference is what gets serialized, and its id
    // is what the destructor uses to find out whether the material still lives.
    m_Material = material;
    m_SubstanceMaterial = PPtr<ProceduralMaterial>(material);
}

void ProceduralTexture::AwakeAfterLoad(AwakeMode mode)
{
    // The reference is resolved only when the mode lacks bit 2 and no material is set yet. An
    // object of another class leaves m_Material null.
    if ((int(mode) & 2) == 0 && m_Material == nullptr)
    {
        Object* object = m_SubstanceMaterial.Get();
        if (object != nullptr && object->GetClassID() == kClassID_ProceduralMaterial)
            m_Material = static_cast<ProceduralMaterial*>(object);
    }
    const int state = m_UploadState.load();
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        // Baked data replace only a placeholder or nothing at all, so waking the object again does
        // not overwrite generated output.
        if (state == kProceduralUploadNone || state == kProceduralUploadPlaceholder)
            UploadBakedData();
    }
    else if (state == kProceduralUploadNone)
        UploadPlaceholder();
    AwakeAfterThreadedLoad();
}

void ProceduralTexture::AwakeAfterThreadedLoad()
{
    // The engine format is not serialized and must be derived after each load. AwakeAfterLoad can
    // do this after its uploads because those use the baked parameters' format or the
    // placeholder's own.
    m_EngineFormat = ProceduralEngineFormat(m_Format);
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
}

void ProceduralTexture::Upload(const uint8_t* data, int size, int width, int height, int format, int mips, uint32_t flags, int skip)
{
    // Without a device (a tool or a loader run headless) there is nothing to upload to.
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    // The texture's own colour space counts only when the project setting is 1; in other projects
    // 0 is passed.
    const int colorSpace = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    device->UploadTexture2D(m_TexID, kTexDimension2D, data, size, width, height, format, mips, flags, skip, colorSpace);
    TextureByIdMap::Register(m_TexID, this);
    // Set only after a real upload. UnloadFromGfxDevice tests this flag before it touches the
    // device, which keeps it harmless in a headless run.
    m_Flags |= kUploaded;
}

void ProceduralTexture::UploadPlaceholder()
{
    UnloadFromGfxDevice(false);
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    static const uint8_t kPlaceholder[4] = {0xFF, 0x00, 0x00, 0xFF};
    // Goes straight to the device instead of through Upload, so colour space 0 is used whatever
    // the project setting.
    device->UploadTexture2D(m_TexID, kTexDimension2D, kPlaceholder, 4, 1, 1, kTexFormatARGB32, 1, 1, 0, 0);
    TextureByIdMap::Register(m_TexID, this);
    m_Flags |= kUploaded;
    m_UploadState.store(kProceduralUploadPlaceholder);
    m_TextureSettings.Apply(m_TexID, kTexDimension2D, false, 0);
}

void ProceduralTexture::UploadBakedData()
{
    UnloadFromGfxDevice(false);
    const TextureParameters& p = m_BakedParameters;
    const int mips = std::max(p.mipLevels, 1);
    // Data shorter than their parameters imply are not uploaded: the placeholder stays.
    const uint32_t needed = p.width > 0 && p.height > 0 && p.width <= 4096 && p.height <= 4096 ? CalculateMipMapsSize(p.width, p.height, p.textureFormat, mips) : 0;
    // The needed size is also 0 when a side lies outside 1 to 4096, so this one test covers bad
    // dimensions and short data. A 256 x 256 RGBA32 image with one level needs 262144 bytes; one
    // byte fewer and the placeholder is shown.
    if (needed == 0 || m_BakedData.size() < needed)
    {
        ErrorStringObject("ProceduralTexture: baked data are shorter than their parameters", GetInstanceID());
        UploadPlaceholder();
        return;
    }
    Upload(m_BakedData.data(), int(needed), p.width, p.height, p.textureFormat, mips, 1, 0);
    m_UploadState.store(kProceduralUploadBaked);
    const int colorSpace = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, kTexDimension2D, p.mipLevels != 1, colorSpace);
    // UploadOutput compares against these values, so a first output with the same layout as the
    // baked image updates the existing texture.
    m_LastWidth.store(p.width);
    m_LastHeight = p.height;
    m_LastMipmaps = p.mipLevels;
    m_LastFormat = p.textureFormat;
    // Clearing alone would keep the capacity, so shrink_to_fit asks for the memory back. The baked
    // parameters stay, and their nonzero width tells UploadToGfxDevice that the bytes can be read
    // from disk again.
    m_BakedData.clear();
    m_BakedData.shrink_to_fit();
}

void ProceduralTexture::UploadOutput(const SubstanceOutputTexture& output)
{
    const int width = output.level0Width, height = output.level0Height;
    // An empty output leaves the current image, the remembered layout and a pending rebind
    // untouched.
    if (output.buffer == nullptr || width == 0 || height == 0)
        return;
    const int mips = output.mipmapCount != 0 ? output.mipmapCount : CalculateMipMapCount(width, height, 1);
    // Flag 1 accompanies uploads that follow an unload, as for baked data and the placeholder. It
    // stays 0 when the layout is unchanged and the existing texture is overwritten.
    uint32_t flags = 0;
    if (width != m_LastWidth.load() || height != m_LastHeight || mips != m_LastMipmaps || m_EngineFormat != m_LastFormat)
    {
        UnloadFromGfxDevice(false);
        flags = 1;
    }
    const uint32_t size = CalculateMipMapsSize(width, height, m_EngineFormat, mips);
    // Capped so that at least one level remains: a limit of 2 skips 2 of 10 levels, but none when
    // there is only one.
    const int skip = std::min(GetMasterTextureLimit(), mips - 1);
    Upload(static_cast<const uint8_t*>(output.buffer), int(size), width, height, m_EngineFormat, mips, flags, skip);
    m_LastWidth.store(width);
    m_LastHeight = height;
    m_LastMipmaps = mips;
    m_LastFormat = m_EngineFormat;
    if (m_Material != nullptr && m_Material->HasFlag(kProceduralReadableOutputs) && (m_EngineFormat == 4 || m_EngineFormat == 5))
    {
        // Only level 0 is kept, at four bytes a texel, so a 512 x 256 output stores 524288 bytes.
        m_BakedData.assign(static_cast<const uint8_t*>(output.buffer), static_cast<const uint8_t*>(output.buffer) + size_t(width) * height * 4);
        m_BakedParameters = TextureParameters{width, height, mips, m_EngineFormat};
    }
    // Done after the upload, so the material goes on showing the source until the clone has pixels
    // of its own.
    if (m_Flags & kRebindPending)
        RebindInMaterial();
    const int colorSpace = GetProjectColorSpace() == 1 ? m_ColorSpace : 0;
    m_TextureSettings.Apply(m_TexID, kTexDimension2D, output.mipmapCount != 1, colorSpace);
    m_UploadState.store(kProceduralUploadGenerated);
}

void ProceduralTexture::ResetLastUpload()
{
    // UploadOutput rejects a width of 0, so no real output can match this and the next one creates
    // its texture anew.
    m_LastWidth.store(0);
    m_LastHeight = 0;
    m_LastMipmaps = 0;
    m_LastFormat = 60;
}

void ProceduralTexture::UnloadFromGfxDevice(bool)
{
    if (!(m_Flags & kUploaded))
        return;
    GetGfxDevice().DeleteTexture(m_TexID);
    m_Flags &= ~kUploaded;
    // The remembered layout is not cleared here; that is left to ResetLastUpload.
    m_UploadState.store(kProceduralUploadNone);
}

void ProceduralTexture::UploadToGfxDevice()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
    {
        // UploadBakedData drops the bytes once they are uploaded, so a later upload has to fetch
        // them from the object's file.
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            persistent->ReloadFromDisk(this);
    }
    else
        UploadBakedData();
}

ProceduralTexture* ProceduralTexture::Clone(const ProceduralTexture& source, ProceduralMaterial& material)
{
    ProceduralTexture* clone =
        static_cast<ProceduralTexture*>(CreateObjectByClassId(kClassID_ProceduralTexture, 0, source.GetMemoryLabel(), kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
    clone->ResetFields();
    // Runs before the fields are copied, since waking recomputes the engine format and may alter
    // the lightmap format. Baked data are not copied, so the clone has no image of its own until
    // it is generated.
    clone->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    clone->SetSubstanceMaterial(&material);
    clone->SetTextureUID(source.GetTextureUID());
    clone->m_Type = source.m_Type;
    clone->m_AlphaSource = source.m_AlphaSource;
    clone->m_AlphaSourceUID = source.m_AlphaSourceUID;
    clone->m_AlphaSourceIsGrayscale = source.m_AlphaSourceIsGrayscale;
    clone->m_Mipmaps = source.m_Mipmaps;
    clone->m_Format = source.m_Format;
    clone->m_EngineFormat = source.m_EngineFormat;
    // Kept so that RebindInMaterial can recognise the properties that still show the source.
    clone->m_SourceTextureID = source.GetTextureID();
    clone->SetName(source.GetName());
    clone->m_Flags |= kRebindPending;
    clone->SetLightmapFormat(source.GetLightmapFormat());
    clone->SetColorSpace(source.GetColorSpace());
    return clone;
}

void ProceduralTexture::RebindInMaterial()
{
    // Cleared first, so the rebind is tried once even if there is no material.
    m_Flags &= ~kRebindPending;
    if (m_Material == nullptr)
        return;
    m_Material->GetOrBuildPropertySheet();
    // Every texture property still showing the source shows this clone instead.
    std::vector<int> names;
    for (const auto& [name, env] : m_Material->GetSavedProperties().m_TexEnvs)
    {
        Object* bound = FindObjectById(env.m_Texture.GetInstanceID());
        const Texture* texture = dynamic_cast<const Texture*>(bound);
        // Compared by texture id, the only thing the clone keeps of its source. A property since
        // given another texture does not match and is left alone.
        if (texture != nullptr && texture->GetTextureID() == m_SourceTextureID)
            names.push_back(name);
    }
    // Names are gathered first because SetTexture may modify the map, which must not happen while
    // it is being iterated.
    for (int name : names)
        m_Material->SetTexture(name, this);
}
