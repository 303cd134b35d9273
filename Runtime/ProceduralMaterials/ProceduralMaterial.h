#pragma once
// A material whose textures the procedural-texture kit computes from a package (an archive)
// and a set of named inputs; linked on the generation thread, generated any number of times,
// its outputs optionally kept in the download cache.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

class ImageBuffer;
class ProceduralTexture;
class SubstanceArchive;

enum ProceduralMaterialFlags : uint32_t
{
    kProceduralLegacyLoading = 0x1,
    kProceduralAnimated = 0x4,
    kProceduralCloneTexturesPending = 0x8,
    kProceduralConstSizeAndSeed = 0x20,
    kProceduralGenerateAfterLink = 0x40,
    kProceduralClone = 0x80,
    kProceduralBroken = 0x800,
    kProceduralReadableOutputs = 0x1000,
    kProceduralResetBudgetAfterCompute = 0x2000,
    kProceduralUnregistered = 0x4000,
    kProceduralCacheWritten = 0x8000,
    kProceduralInputsModified = 0x10000,
};

enum SubstanceInputFlags : uint32_t
{
    kSubstanceInputNoHint = 0x1,
    kSubstanceInputChanged = 0x2,
    kSubstanceInputHintWanted = 0x4,
    kSubstanceInputSendAfterLoad = 0x8,
    kSubstanceInputClamp = 0x10,
};

// Property types of inputs: 7 an enumeration, 8 a texture, others numeric.
enum { kSubstancePropertyEnum = 7, kSubstancePropertyTexture = 8 };

struct Hash128Bytes
{
    uint8_t bytes[16] = {};
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; i++)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};

struct SubstanceEnumItem
{
    int value = 0;
    std::string text;
    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
    }
};

struct SubstanceValue
{
    float scalar[4] = {};
    PPtr<Texture2D> texture;
    static const char* GetTypeString() { return "SubstanceValue"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceInput
{
    std::string name;
    std::string label;
    std::string group;
    int type = 0;
    SubstanceValue value;
    int internalType = 0;
    unsigned internalIndex = 0;
    unsigned internalIdentifier = 0;
    unsigned linkedIdentifier = 0; // run time: what the linked binary calls the input
    std::vector<std::string> componentLabels;
    float minimum = 0.0f;
    float maximum = 1.0f;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    unsigned flags = 0;
    std::vector<unsigned> alteredTexturesUID; // kept ascending, written like a set

    void AddAlteredTexture(unsigned id);
    bool AltersTexture(unsigned id) const;
    static const char* GetTypeString() { return "SubstanceInput"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// Components of an internal type: 0-3 floats (1-4), 4 integer, 8-10 integer2-4; none else.
int SubstanceComponentCount(int internalType);
bool IsSubstanceIntegerType(int internalType);

// Linked data shared by every material linked in one batch.
struct SubstanceLinkData
{
    const void* data = nullptr;
    bool ownsData = false; // false when the package stores it (a clone's)
    SubstanceHandle* handle = nullptr;
    int referenceCount = 0;
};

struct TextureInputSlot
{
    Texture2D* source = nullptr;
    ImageBuffer* image = nullptr;
    SubstanceTextureInput* record = nullptr;
    uint8_t* buffer16 = nullptr;
};

class ProceduralMaterial : public Material
{
    REGISTER_CLASS(ProceduralMaterial, Material, kClassID_ProceduralMaterial);
    DECLARE_OBJECT_SERIALIZE();
public:
    ProceduralMaterial(MemLabel label, ObjectCreationMode mode);
    ~ProceduralMaterial() override;
    static void InitializeClass();
    static void CleanupClass();
    // Every procedural material's textures, when the texture limit or the device changes.
    static void ReloadAllTextures(bool unload, bool upload);

    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;

    // Scripting.
    bool SetInputValue(const std::string& name, const float value[4]);
    bool GetInputValue(const std::string& name, float out[4]) const;
    void RebuildTextures();
    // A run-time copy for a renderer's own instance: the same textures until its first rebuild.
    // The Material part is the caller's to copy.
    ProceduralMaterial* Clone() const;
    // The system's side.
    void ApplyInputValue(const std::string& name, const SubstanceInputValue& value);
    void UpdateAnimation(float time);
    void ReleaseLinkData();
    void ResolveReferences(bool threaded);
    void FixAlphaSources();
    // A texture being destroyed leaves the material, which can no longer be generated whole.
    void ForgetTexture(ProceduralTexture* texture);

    // Generation (generation thread, while the material is the current item).
    bool StartComputation(std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs);
    void ApplyInputs(bool& changed, bool hint, std::set<unsigned>& selection);
    void ApplyOutputs(bool& changed, bool hint, std::set<unsigned>& selection, const std::set<unsigned>& cached);
    void OnInputImageRequest(unsigned kitIndex, const SubstanceTextureInputRequest& request);
    void FreeTextureInputs();
    bool ReadCache(std::set<unsigned>& cached);
    void WriteCache(const std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs, const std::set<unsigned>& cached);
    std::string CacheFolder(bool create) const;
    // The size the outputs are computed at now.
    void GetOutputSize(int& width, int& height);

    // Flags are read and written from both threads.
    uint32_t GetFlags() const { return m_Flags.load(); }
    bool HasFlag(uint32_t flag) const { return (m_Flags.load() & flag) != 0; }
    void SetFlag(uint32_t flag) { m_Flags.fetch_or(flag); }
    void ClearFlag(uint32_t flag) { m_Flags.fetch_and(~flag); }
    void SetFlagsForTests(uint32_t flags) { m_Flags.store(flags); }
    void MarkBroken() { SetFlag(kProceduralBroken); }

    int GetLoadingBehavior() const { return m_LoadingBehavior; }
    void SetLoadingBehavior(int behavior) { m_LoadingBehavior = behavior; }
    SubstanceLinkData* GetLinkData() const { return m_LinkData.load(); }
    void SetLinkData(SubstanceLinkData* data) { m_LinkData.store(data); }
    SubstanceHandle* GetKitHandle() const;
    SubstanceArchive* GetPackage() const { return m_Package; }
    void SetPackage(SubstanceArchive* archive);
    const std::string& GetPrototypeName() const { return m_PrototypeName; }
    void SetPrototypeName(const std::string& name) { m_PrototypeName = name; }
    int GetLoadBatchStamp() const { return m_LoadBatchStamp; }
    int GetComputingCacheLevel() const { return m_ComputingCacheLevel; }
    void RaiseComputingCacheLevel() { m_ComputingCacheLevel++; }
    int GetRestingCacheLevel() const { return m_RestingCacheLevel; }
    int GetAnimationUpdateRate() const { return m_AnimationUpdateRate; }
    void SetAnimationUpdateRate(int rate) { m_AnimationUpdateRate = rate; }
    void SetLastAnimationTime(float time) { m_LastAnimationTime = time; }
    int GetWidthLog2() const { return m_Width; }
    int GetHeightLog2() const { return m_Height; }

    // Inputs: read and written under the input lock (GetInputLock).
    std::vector<SubstanceInput>& GetInputs() { return m_Inputs; }
    const std::vector<SubstanceInput>& GetInputs() const { return m_Inputs; }
    SubstanceInput* FindInput(const std::string& name);
    std::vector<PPtr<ProceduralTexture>>& GetTextureReferences() { return m_Textures; }
    const std::vector<ProceduralTexture*>& GetTextures() const { return m_ResolvedTextures; }
    std::vector<TextureInputSlot>& GetTextureInputSlots() { return m_TextureInputs; }
    Hash128Bytes& GetHash() { return m_Hash; }
    const Hash128Bytes& GetHash() const { return m_Hash; }

    static Mutex& GetInputLock();

private:
    void FreeSlot(TextureInputSlot& slot);

    int m_ComputingCacheLevel = 0;
    int m_RestingCacheLevel = 4;
    PPtr<SubstanceArchive> m_SubstancePackage;
    SubstanceArchive* m_Package = nullptr;
    std::atomic<SubstanceLinkData*> m_LinkData{nullptr};
    std::string m_PrototypeName;
    int m_Width = 9;
    int m_Height = 9;
    bool m_GenerateMipmaps = true;
    std::vector<PPtr<ProceduralTexture>> m_Textures;
    std::vector<ProceduralTexture*> m_ResolvedTextures;
    std::vector<SubstanceInput> m_Inputs;
    Hash128Bytes m_Hash;
    std::vector<TextureInputSlot> m_TextureInputs;
    int m_AnimationUpdateRate = 42;
    float m_LastAnimationTime = 0.0f;
    std::atomic<uint32_t> m_Flags{0};
    int m_LoadingBehavior = 1;
    int m_LoadBatchStamp = 0;
};

struct ProceduralPackage;
// The inputs a material made from the package starts with: names, kit types, defaults and
// ranges (clamped), identifiers, and every output as altered (the data tool's and tests').
std::vector<SubstanceInput> DescribeProceduralInputs(const ProceduralPackage& package);

// The KyrelEngine.ProceduralMaterial internal calls (ProceduralMaterialBindings.cpp), registered
// by the class's start-up.
void RegisterProceduralMaterialInternalCalls();

// Links the batch into one binary and one kit handle shared by its materials; failures mark
// materials Broken. Runs under the system's link-batch lock on whichever thread calls it.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials);
