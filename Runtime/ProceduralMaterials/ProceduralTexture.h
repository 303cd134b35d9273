/*
 * Holds one output's identity, its settings and a record of its last upload. Each 64-bit UID has
 * two halves: the upper 32 bits name the output within its package and stay fixed through linking,
 * while PackSubstances rewrites the lower 32 bits with the identifier the linker gives out. The
 * settings say what to ask of the linker, whereas the size and mip getters answer from the m_Last
 * fields. The texture UID, the upload state and the last width are atomic; the other fields have
 * no such protection.
 */
#pragma once
// One output of a procedural material: a 2D texture whose pixels come from the kit's
// computation, from baked data stored with the asset, or, until either exists, from a
// one-pixel placeholder.
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

class ProceduralMaterial;

struct TextureParameters
{
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    int textureFormat = 60;
    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
};

// The numbers are explicit and leave out 2, so code that reads the state as an int through
// GetUploadState must not assume they are consecutive.
enum ProceduralUploadState
{
    kProceduralUploadNone = 0,
    kProceduralUploadPlaceholder = 1,
    kProceduralUploadBaked = 3,
    kProceduralUploadGenerated = 4,
};

// The engine format each Format value asks for: 0 -> 33, 1 -> 4, 2 -> 32, 3 -> 4.
int ProceduralEngineFormat(int format);
// Formats outside 0-3 become 0.
int NormalizeProceduralFormat(int format);

class ProceduralTexture : public Texture
{
    REGISTER_CLASS(ProceduralTexture, Texture, kClassID_ProceduralTexture);
    DECLARE_OBJECT_SERIALIZE();
public:
    ProceduralTexture(MemLabel label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;

    int GetDimension() const override { return kTexDimension2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_LastWidth.load(); }
    int GetDataHeight() const override { return m_LastHeight; }
    // Only a count of exactly 1 means no mip chain; the starting count of 0 answers true as well.
    bool HasMipMap() const override { return m_LastMipmaps != 1; }
    int CountMipmaps() const override { return m_LastMipmaps; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    void UploadOutput(const SubstanceOutputTexture& output);
    void UploadBakedData();
    void UploadPlaceholder();
    void ResetLastUpload();
    // A texture of the clone material showing the same output; it takes the source's place in
    // the material's texture properties at its first generated output.
    static ProceduralTexture* Clone(const ProceduralTexture& source, ProceduralMaterial& material);
    void RebindInMaterial();
    bool IsRebindPending() const { return (m_Flags & kRebindPending) != 0; }

    ProceduralMaterial* GetSubstanceMaterial() const { return m_Material; }
    void SetSubstanceMaterial(ProceduralMaterial* material);
    // Clears the raw pointer alone and leaves the m_SubstanceMaterial reference as it was.
    void ClearSubstanceMaterialPointer() { m_Material = nullptr; }
    uint64_t GetTextureUID() const { return m_SubstanceTextureUID.load(); }
    void SetTextureUID(uint64_t uid) { m_SubstanceTextureUID.store(uid); }
    // With a UID of 0x0000000700000009 the linked identifier is 9 and the package identifier 7.
    uint32_t GetLinkedId() const { return uint32_t(GetTextureUID()); }
    uint32_t GetPackageId() const { return uint32_t(GetTextureUID() >> 32); }
    // The load and the store are separate atomic steps, so two threads must not write the UID at
    // once; PackSubstances calls this with the input lock held.
    void SetLinkedId(uint32_t id) { SetTextureUID((GetTextureUID() & 0xFFFFFFFF00000000ull) | id); }
    uint64_t GetAlphaSourceUID() const { return m_AlphaSourceUID; }
    void SetAlphaSourceUID(uint64_t uid) { m_AlphaSourceUID = uid; }
    uint32_t GetSelectedId() const { return m_SelectedId; }
    void SetSelectedId(uint32_t id) { m_SelectedId = id; }
    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int source) { m_AlphaSource = source; }
    bool IsAlphaSourceGrayscale() const { return m_AlphaSourceIsGrayscale; }
    void SetAlphaSourceGrayscale(bool value) { m_AlphaSourceIsGrayscale = value; }
    int GetMipmapSetting() const { return m_Mipmaps; }
    void SetMipmapSetting(int mipmaps) { m_Mipmaps = mipmaps; }
    int GetFormat() const { return m_Format; }
    void SetFormat(int format);
    int GetEngineFormat() const { return m_EngineFormat; }
    int GetUploadState() const { return m_UploadState.load(); }
    bool IsUploaded() const { return (m_Flags & kUploaded) != 0; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    int GetLastUploadFormat() const { return m_LastFormat; }

private:
    enum { kUploaded = 0x2, kRebindPending = 0x4 };
    void Upload(const uint8_t* data, int size, int width, int height, int format, int mips, uint32_t flags, int skip);

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Material = nullptr;
    std::atomic<uint64_t> m_SubstanceTextureUID{0};
    // The linked identifier from before the shuffle. ShuffleOutputs saves it here because
    // SetLinkedId then replaces the lower half of the UID, and PackSubstances selects outputs by
    // this older value.
    uint32_t m_SelectedId = 0;
    int m_Type = 0;
    int m_AlphaSource = 0;
    uint64_t m_AlphaSourceUID = 0;
    // Outside lightmap formats 3 and 4 this picks the channel that fills alpha: channel 0 when
    // true, channel 3 when false.
    bool m_AlphaSourceIsGrayscale = true;
    // A negative value reaches the linker as 0.
    int m_Mipmaps = 0;
    uint32_t m_Flags = 0;
    std::atomic<int> m_UploadState{kProceduralUploadNone};
    int m_Format = 0;
    // 33 is the engine format for Format 0, so the two starting values agree.
    int m_EngineFormat = 33;
    // The generation thread reads the width to tell whether the texture was ever generated.
    std::atomic<int> m_LastWidth{0};
    int m_LastHeight = 0;
    int m_LastMipmaps = 0;
    int m_LastFormat = 60;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_SourceTextureID;
};
