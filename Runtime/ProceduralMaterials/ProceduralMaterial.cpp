/*
 * Loads, saves, clones and updates a material whose textures are generated from a package. After
 * Transfer, ResolveReferences turns the stored ids into pointers, on the loading thread or in
 * AwakeAfterLoad, and only then is the material queued with SubstanceSystem. A new value goes from
 * SetInputValue to the system's queue, or without a system straight to ApplyInputValue, which
 * flags the input for the next generation; RebuildTextures asks for that generation. Setting and
 * applying values take the input lock, because the generation thread uses the same inputs.
 * m_LoadingBehavior decides which of these steps queue work.
 */
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "substitutes/proceduralkit/ProceduralKitPackage.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(ProceduralMaterial, &ProceduralMaterial::InitializeClass, nullptr, &ProceduralMaterial::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(ProceduralMaterial)

void ProceduralMaterial::InitializeClass()
{
    RegisterProceduralMaterialInternalCalls();
    GetTextureReloadHooks().reloadProceduralMaterialTextures = &ProceduralMaterial::ReloadAllTextures;
    Material::SetProceduralCloneFunction([](const Material& material) -> Material* {
        // The cast is unchecked, so this function may be called for a ProceduralMaterial and
        // nothing else.
        return static_cast<const ProceduralMaterial&>(material).Clone();
    });
}

void ProceduralMaterial::CleanupClass()
{
    Material::SetProceduralCloneFunction(nullptr);
    if (GetTextureReloadHooks().reloadProceduralMaterialTextures == &ProceduralMaterial::ReloadAllTextures)
        GetTextureReloadHooks().reloadProceduralMaterialTextures = nullptr;
}

// With loading behaviour 3, or for an unload without upload, the textures are handled directly.
// Otherwise an upload regenerates: baked or generated textures forget their last upload and the
// material is rebuilt once, however many of them need it. RebuildTextures returns early for
// behaviour 3, so there the direct upload does the work.
void ProceduralMaterial::ReloadAllTextures(bool unload, bool upload)
{
    std::vector<int> ids;
    FindAllObjectIdsOfClass(kClassID_ProceduralMaterial, &ids, true);
    if (ids.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    if (system != nullptr)
        system->WaitForLoadBatch(nullptr);
    for (int id : ids)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(PPtrBase::Resolve(id));
        if (material == nullptr)
            continue;
        bool rebuild = false;
        for (ProceduralTexture* texture : material->m_ResolvedTextures)
        {
            if (texture == nullptr)
                continue;
            const int state = texture->GetUploadState();
            if (state == kProceduralUploadBaked || state == kProceduralUploadGenerated)
            {
                texture->ResetLastUpload();
                rebuild = rebuild || upload;
            }
            if (material->m_LoadingBehavior == 3 || (unload && !upload))
            {
                if (unload)
                    texture->UnloadFromGfxDevice(false);
                if (upload)
                    texture->UploadToGfxDevice();
            }
        }
        if (rebuild)
            material->RebuildTextures();
    }
    if (system != nullptr)
        system->WaitForLoadBatch(nullptr);
}

Mutex& ProceduralMaterial::GetInputLock()
{
    // One lock serves all materials. A thread takes it again while holding it, for example from
    // SetInputValue through ApplyInputValue to ReleaseLinkData, so it has to stay a re-entrant
    // mutex.
    static Mutex s_Lock;
    return s_Lock;
}

// Types 8 to 10 have 2 to 4 components, so type 9 gives 9 - 6 = 3. A result of 0 means there are
// no scalars for ApplyInputValue to compare or store.
int SubstanceComponentCount(int internalType)
{
    switch (internalType)
    {
    case 0: case 1: case 2: case 3: return internalType + 1;
    case 4: return 1;
    case 8: case 9: case 10: return internalType - 6;
    default: return 0;
    }
}

bool IsSubstanceIntegerType(int internalType)
{
    return internalType == 4 || internalType == 8 || internalType == 9 || internalType == 10;
}

// Keeps the ids sorted and free of duplicates, as the binary search in AltersTexture needs: adding
// 5 to 3, 7 gives 3, 5, 7, and adding 7 again changes nothing.
void SubstanceInput::AddAlteredTexture(unsigned id)
{
    auto at = std::lower_bound(alteredTexturesUID.begin(), alteredTexturesUID.end(), id);
    if (at == alteredTexturesUID.end() || *at != id)
        alteredTexturesUID.insert(at, id);
}

bool SubstanceInput::AltersTexture(unsigned id) const
{
    return std::binary_search(alteredTexturesUID.begin(), alteredTexturesUID.end(), id);
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(label, "label");
    transfer.Transfer(group, "group");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(componentLabels, "componentLabels");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    if constexpr (TransferFunction::kIsReading)
    {
        // Every input is sent to the kit at the first generation; a set from a file may come
        // in any order.
        flags = (flags & ~(kSubstanceInputHintWanted | kSubstanceInputSendAfterLoad)) | kSubstanceInputSendAfterLoad;
        std::sort(alteredTexturesUID.begin(), alteredTexturesUID.end());
        alteredTexturesUID.erase(std::unique(alteredTexturesUID.begin(), alteredTexturesUID.end()), alteredTexturesUID.end());
    }
}

// ---- Object ---------------------------------------------------------------------------------

ProceduralMaterial::ProceduralMaterial(MemLabel label, ObjectCreationMode mode) : Material(label, mode)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        m_LoadBatchStamp = system->GetLoadBatchStamp();
}

ProceduralMaterial::~ProceduralMaterial()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The destructor is entered with the object registry locked. The lock is let go while the
        // system is told and held again for the lookups below. The system is told first, before
        // the link data and image slots are freed.
        UnlockObjectRegistry();
        system->NotifyMaterialDestroyed(this);
        LockObjectRegistry();
    }
    ReleaseLinkData();
    for (const PPtr<ProceduralTexture>& reference : m_Textures)
    {
        Object* object = FindObjectById(reference.GetInstanceID());
        if (object != nullptr && object->GetClassID() == kClassID_ProceduralTexture)
        {
            ProceduralTexture* texture = static_cast<ProceduralTexture*>(object);
            // A clone can share textures whose back pointer names the source material, so the
            // pointer is cleared only if it names this one.
            if (texture->GetSubstanceMaterial() == this)
                texture->ClearSubstanceMaterialPointer();
        }
    }
    for (TextureInputSlot& slot : m_TextureInputs)
    {
        FreeSlot(slot);
        delete slot.record;
        slot.record = nullptr;
    }
}

void ProceduralMaterial::FreeSlot(TextureInputSlot& slot)
{
    delete slot.image;
    slot.image = nullptr;
    if (slot.buffer16 != nullptr)
    {
        KYREL_FREE(kMemSubstance, slot.buffer16);
        slot.buffer16 = nullptr;
    }
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_GenerateMipmaps, "m_GenerateMipmaps");
    transfer.Align();
    transfer.Transfer(m_Textures, "m_Textures");
    uint32_t flags = m_Flags.load();
    transfer.Transfer(flags, "m_Flags");
    if constexpr (TransferFunction::kIsReading)
    {
        // The loading behaviour is first taken from bits of the flags; the transfer of
        // m_LoadingBehavior below can then replace it. The bits are removed so that the flags no
        // longer carry a second copy.
        m_LoadingBehavior = int(flags & kProceduralLegacyLoading);
        flags &= ~(kProceduralLegacyLoading | kProceduralInputsModified);
        m_Flags.store(flags);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        // A change since load is this run's, never the file's.
        flags &= ~kProceduralInputsModified;
    }
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
}

IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

void ProceduralMaterial::SetPackage(SubstanceArchive* archive)
{
    m_SubstancePackage = PPtr<SubstanceArchive>(archive);
    m_Package = archive;
}

// Null until the material is linked and again after ReleaseLinkData. The atomic is loaded once, so
// the test and the read use the same pointer.
SubstanceHandle* ProceduralMaterial::GetKitHandle() const
{
    SubstanceLinkData* data = m_LinkData.load();
    return data != nullptr ? data->handle : nullptr;
}

// Takes no lock itself: the callers hold the input lock while they use the result, which points
// into m_Inputs. Among equal names the first wins.
SubstanceInput* ProceduralMaterial::FindInput(const std::string& name)
{
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

// ---- References and awake -----------------------------------------------------------------

namespace
{
// On the loading thread an object is looked up among the live ones and those read by the
// load in progress; integrating one from there is the main thread's.
Object* ResolveReference(int instanceID, bool threaded)
{
    if (!threaded)
        return PPtrBase::Resolve(instanceID);
    if (Object* object = FindObjectById(instanceID))
        return object;
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr && instanceID != 0 ? persistent->ReadObjectThreaded(instanceID) : nullptr;
}
} // namespace

// May run more than once: existing records are kept, and a clone runs it again when it gets its
// own textures. A missing or wrongly typed texture marks the material broken. So does a missing
// package, except with loading behaviour 3, and the method then ends before the textures are
// resolved.
void ProceduralMaterial::ResolveReferences(bool threaded)
{
    if (m_Textures.empty())
        MarkBroken();
    Object* package = ResolveReference(m_SubstancePackage.GetInstanceID(), threaded);
    m_Package = package != nullptr && package->GetClassID() == kClassID_SubstanceArchive ? static_cast<SubstanceArchive*>(package) : nullptr;
    if (m_Package == nullptr)
        m_SubstancePackage.SetInstanceID(0);
    if (m_Package == nullptr && m_LoadingBehavior != 3)
    {
        MarkBroken();
        return;
    }
    size_t slot = 0;
    for (SubstanceInput& input : m_Inputs)
    {
        if (input.internalType != kSubstanceInputImage)
            continue;
        if (m_TextureInputs.size() <= slot)
            m_TextureInputs.resize(slot + 1);
        TextureInputSlot& s = m_TextureInputs[slot];
        // The record has its own allocation, so the address that ApplyInputs hands to the kit
        // stays the same when the vector grows.
        if (s.record == nullptr)
            s.record = new SubstanceTextureInput{};
        Object* source = ResolveReference(input.value.texture.GetInstanceID(), threaded);
        s.source = source != nullptr && source->GetClassID() == kClassID_Texture2D ? static_cast<Texture2D*>(source) : nullptr;
        if (s.source == nullptr)
            input.value.texture.SetInstanceID(0);
        slot++;
    }
    // Stays parallel to m_Textures, with null for a missing texture, because RebuildTextures uses
    // one index for both.
    m_ResolvedTextures.assign(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); i++)
    {
        Object* object = ResolveReference(m_Textures[i].GetInstanceID(), threaded);
        ProceduralTexture* texture = object != nullptr && object->GetClassID() == kClassID_ProceduralTexture ? static_cast<ProceduralTexture*>(object) : nullptr;
        m_ResolvedTextures[i] = texture;
        if (texture == nullptr)
        {
            MarkBroken();
            continue;
        }
        // The first material to resolve a texture gets the back pointer; a clone that shares the
        // texture does not take it over.
        if (texture->GetSubstanceMaterial() == nullptr)
            texture->SetSubstanceMaterial(this);
    }
}

void ProceduralMaterial::ForgetTexture(ProceduralTexture* texture)
{
    for (ProceduralTexture*& entry : m_ResolvedTextures)
        if (entry == texture)
        {
            // Set to null and not erased, which keeps the indices in step with m_Textures.
            entry = nullptr;
            MarkBroken();
        }
}

// Completes an alpha source id whose upper half is missing: the upper 32 bits come from the first
// texture of the wanted type, the lower 32 are kept. For example 0x0000000000000005 and a source
// id of 0x0000002A00000001 give 0x0000002A00000005. Once the upper half is filled, another call
// leaves the texture alone.
void ProceduralMaterial::FixAlphaSources()
{
    for (ProceduralTexture* texture : m_ResolvedTextures)
    {
        if (texture == nullptr || texture->GetAlphaSource() == 0 || (texture->GetAlphaSourceUID() >> 32) != 0)
            continue;
        for (ProceduralTexture* source : m_ResolvedTextures)
            if (source != nullptr && source->GetType() == texture->GetAlphaSource())
            {
                texture->SetAlphaSourceUID((texture->GetAlphaSourceUID() & 0xFFFFFFFFull) | (source->GetTextureUID() & 0xFFFFFFFF00000000ull));
                break;
            }
    }
}

void ProceduralMaterial::AwakeAfterLoad(AwakeMode mode)
{
    Material::AwakeAfterLoad(mode);
    SubstanceSystem* system = GetSubstanceSystem();
    if ((int(mode) & 2) == 0)
    {
        // References come before queueing because a generation works on the resolved textures and
        // image slots. Loading behaviours 1 to 4 are queued at load; 0 and 5 are not.
        ResolveReferences(false);
        FixAlphaSources();
        if (system != nullptr && m_LoadingBehavior >= 1 && m_LoadingBehavior <= 4)
            system->QueueSubstance(this);
    }
    if (system != nullptr)
        system->RegisterAnimated(this);
}

void ProceduralMaterial::AwakeAfterThreadedLoad()
{
    ResolveReferences(true);
    FixAlphaSources();
    if (SubstanceSystem* system = GetSubstanceSystem())
        if (m_LoadingBehavior == 1 || m_LoadingBehavior == 4)
            system->QueueLink(this);
}

// ---- Inputs ---------------------------------------------------------------------------------

bool ProceduralMaterial::SetInputValue(const std::string& name, const float value[4])
{
    // A result of true means that the name exists, not that the value is in place: with a system
    // it is queued, and GetInputValue can return the old value until ApplyInputValue has run.
    Mutex::AutoLock lock(GetInputLock());
    if (FindInput(name) == nullptr)
        return false;
    SubstanceInputValue v;
    std::memcpy(v.value, value, sizeof(v.value));
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->QueueInput(this, name, v);
    else
        ApplyInputValue(name, v);
    return true;
}

bool ProceduralMaterial::GetInputValue(const std::string& name, float out[4]) const
{
    Mutex::AutoLock lock(GetInputLock());
    for (const SubstanceInput& input : m_Inputs)
        if (input.name == name)
        {
            std::memcpy(out, input.value.scalar, sizeof(input.value.scalar));
            return true;
        }
    std::memset(out, 0, sizeof(float) * 4);
    return false;
}

void ProceduralMaterial::ApplyInputValue(const std::string& name, const SubstanceInputValue& value)
{
    Mutex::AutoLock lock(GetInputLock());
    SubstanceInput* input = FindInput(name);
    if (input == nullptr)
        return;
    float v[4];
    std::memcpy(v, value.value, sizeof(v));
    const int components = SubstanceComponentCount(input->internalType);
    const bool integer = IsSubstanceIntegerType(input->internalType);
    if (input->type != kSubstancePropertyEnum || input->enumValues.empty())
    {
        for (int c = 0; c < components; c++)
        {
            // 2.6 becomes trunc(3.1), which is 3. The limits below are cut to whole numbers too,
            // so a maximum of 7.5 allows 7 and the clamp cannot bring back a fraction.
            if (integer)
                v[c] = std::trunc(v[c] + 0.5f);
            if (input->flags & kSubstanceInputClamp)
            {
                const float lo = integer ? std::trunc(input->minimum) : input->minimum;
                const float hi = integer ? std::trunc(input->maximum) : input->maximum;
                v[c] = std::min(std::max(v[c], lo), hi);
            }
        }
    }
    else
    {
        // A value that the enumeration does not list falls back to its first item: 7 with the
        // items 0, 1 and 2 gives 0. A value that does not fit an int is looked up as 0.
        const int chosen = std::isfinite(v[0]) && std::fabs(v[0]) < 2147483520.0f ? int(v[0]) : 0;
        const bool known = std::any_of(input->enumValues.begin(), input->enumValues.end(),
                                       [chosen](const SubstanceEnumItem& item) { return item.value == chosen; });
        if (!known)
            v[0] = float(input->enumValues.front().value);
    }
    // The cache holds outputs for the values as loaded, so with these behaviours a change sets
    // kProceduralInputsModified, which stops both ReadCache and WriteCache.
    const bool cacheInUse = m_LoadingBehavior == 4 || m_LoadingBehavior == 5;
    if (input->type == kSubstancePropertyTexture)
    {
        input->value.texture.SetInstanceID(value.textureID);
        input->flags |= kSubstanceInputChanged;
        if (cacheInUse)
            SetFlag(kProceduralInputsModified);
    }
    else if (components > 0 && std::memcmp(input->value.scalar, v, size_t(components) * 4) != 0)
    {
        // Just the components the type has are compared and copied. The comparison is by bytes, so
        // 0.0 and -0.0 count as different.
        std::memcpy(input->value.scalar, v, size_t(components) * 4);
        input->flags |= kSubstanceInputChanged;
        if (cacheInUse)
            SetFlag(kProceduralInputsModified);
    }
    // While the flag is set, ApplyInputs skips these two inputs and their values do not reach the
    // kit. Setting either one clears the flag, drops the link data, which also marks each input
    // for sending, and packs the substance again.
    if (HasFlag(kProceduralConstSizeAndSeed) && (name == "$outputsize" || name == "$randomseed"))
    {
        ClearFlag(kProceduralConstSizeAndSeed);
        ReleaseLinkData();
        PackSubstances({this});
    }
}

void ProceduralMaterial::RebuildTextures()
{
    SubstanceSystem* system = GetSubstanceSystem();
    // A clone shares its source's textures until its first rebuild, which gives it copies. The
    // flag is cleared first so that this happens once; with loading behaviour 3 the clone goes on
    // sharing.
    if (HasFlag(kProceduralCloneTexturesPending))
    {
        ClearFlag(kProceduralCloneTexturesPending);
        if (m_LoadingBehavior == 3)
            return;
        for (size_t i = 0; i < m_ResolvedTextures.size() && i < m_Textures.size(); i++)
            if (m_ResolvedTextures[i] != nullptr)
                if (ProceduralTexture* clone = ProceduralTexture::Clone(*m_ResolvedTextures[i], *this))
                    m_Textures[i] = PPtr<ProceduralTexture>(clone);
        {
            Mutex::AutoLock lock(GetInputLock());
            for (SubstanceInput& input : m_Inputs)
                input.flags |= kSubstanceInputSendAfterLoad;
        }
        // Until this call m_ResolvedTextures still holds the source's textures, from which the
        // loop above made the copies.
        ResolveReferences(false);
        if (m_LoadingBehavior == 0 || m_LoadingBehavior == 5)
            SetFlag(kProceduralGenerateAfterLink);
        if (system != nullptr)
            system->QueueLink(this);
        return;
    }
    if (m_LoadingBehavior == 3)
        return;
    if (system != nullptr)
        system->QueueSubstance(this);
}

ProceduralMaterial* ProceduralMaterial::Clone() const
{
    ProceduralMaterial* clone =
        static_cast<ProceduralMaterial*>(CreateObjectByClassId(kClassID_ProceduralMaterial, 0, GetMemoryLabel(), kCreateObjectDefault));
    if (clone == nullptr)
        return nullptr;
    clone->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_PrototypeName = m_PrototypeName;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_Textures = m_Textures;
    clone->m_AnimationUpdateRate = m_AnimationUpdateRate;
    {
        Mutex::AutoLock lock(GetInputLock());
        clone->m_Inputs = m_Inputs;
    }
    clone->m_LoadingBehavior = m_LoadingBehavior;
    // The pending flag makes the clone's first RebuildTextures copy the textures.
    // kProceduralConstSizeAndSeed is not carried over, so ApplyInputs sends the clone's own size
    // and seed. The store also replaces the flags set while the empty clone awoke.
    clone->m_Flags.store((GetFlags() & ~(kProceduralCloneTexturesPending | kProceduralConstSizeAndSeed | kProceduralClone)) |
                         kProceduralCloneTexturesPending | kProceduralClone);
    clone->ResolveReferences(false);
    return clone;
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // The rate is in milliseconds: at 40, a rebuild at 2.0 s is followed by the next one after
    // 2.04 s. A time that went backwards also triggers one, as otherwise the material would stand
    // still until the old time was passed.
    if (time < m_LastAnimationTime || time > m_LastAnimationTime + float(m_AnimationUpdateRate) / 1000.0f)
    {
        m_LastAnimationTime = time;
        const float value[4] = {time, 0, 0, 0};
        SetInputValue("$time", value);
        RebuildTextures();
    }
}

// Link data can be shared, so the last holder frees it: the handle first, then the data block if
// it is owned, then the record. Other holders just lower the count. The pointer is nulled either
// way, so a second call does nothing.
void ProceduralMaterial::ReleaseLinkData()
{
    SubstanceLinkData* data = m_LinkData.load();
    if (data == nullptr)
        return;
    if (data->referenceCount <= 1)
    {
        if (data->handle != nullptr)
            substanceHandleRelease(data->handle);
        if (data->ownsData && data->data != nullptr)
            KYREL_FREE(kMemSubstance, const_cast<void*>(data->data));
        KYREL_FREE(kMemSubstance, data);
    }
    else
        data->referenceCount--;
    m_LinkData.store(nullptr);
    // A kit handle made later has received none of the values, so each input is marked for sending
    // again.
    Mutex::AutoLock lock(GetInputLock());
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputSendAfterLoad;
}

namespace
{
// The property type scripts see: 1 float, 2-4 vectors, 6 a colour (a four-component input
// named as one), 8 a texture.
int ProceduralPropertyType(const ProceduralPackageInput& in)
{
    switch (in.type)
    {
    case kSubstanceInputImage: return kSubstancePropertyTexture;
    case kSubstanceInputFloat:
    case kSubstanceInputInteger: return 1;
    case kSubstanceInputFloat2:
    case kSubstanceInputInteger2: return 2;
    case kSubstanceInputFloat3:
    case kSubstanceInputInteger3: return 3;
    // rfind at position 0 tests for a prefix, and case counts: colorTint gives 6, baseColor gives
    // 4.
    default: return in.name.rfind("color", 0) == 0 ? 6 : 4;
    }
}
} // namespace

std::vector<SubstanceInput> DescribeProceduralInputs(const ProceduralPackage& package)
{
    std::vector<SubstanceInput> inputs;
    unsigned kitIndex = 0;
    for (const ProceduralPackageInput& in : package.inputs)
    {
        SubstanceInput input;
        input.name = in.name;
        input.label = in.name;
        input.internalType = int(in.type);
        input.type = ProceduralPropertyType(in);
        std::memcpy(input.value.scalar, in.value, sizeof(in.value));
        // The index counts package inputs of every type, unlike the image slot: an image after two
        // floats has index 2 but slot 0.
        input.internalIndex = kitIndex++;
        input.internalIdentifier = in.id;
        input.minimum = in.minimum;
        input.maximum = in.maximum;
        input.flags = kSubstanceInputSendAfterLoad | kSubstanceInputClamp;
        // Each input is listed as altering every output of the package, so a change to one input
        // selects them all.
        for (const ProceduralPackageOutput& output : package.outputs)
            input.AddAlteredTexture(output.id);
        inputs.push_back(input);
    }
    return inputs;
}
