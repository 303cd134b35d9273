// Linking a batch of procedural materials into one binary and one kit handle.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceCacheFile.h"

namespace
{
// The material whose package is being pushed, read by the linker's identifier callback. Set
// for the length of one PackSubstances call on the calling thread (the call holds the
// link-batch lock), so two threads linking never see each other's.
thread_local ProceduralMaterial* t_LinkMaterial = nullptr;

// Called by the linker when it renames an identifier. Kind 0 compares the old value with the upper
// half of each UID and writes only the lower half, so the key being matched survives: package
// identifier 7 renamed to 12 leaves 7 above and 12 below. An output can be both a texture's own
// and another's alpha source, so all textures are visited. Kind 1 does the same for the first
// input whose internalIdentifier matches.
void OnLinkerIdentifierChanged(unsigned kind, unsigned oldId, unsigned newId)
{
    ProceduralMaterial* material = t_LinkMaterial;
    if (material == nullptr)
        return;
    if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetTextures())
        {
            if (texture == nullptr)
                continue;
            if (texture->GetPackageId() == oldId)
                texture->SetLinkedId(newId);
            if (uint32_t(texture->GetAlphaSourceUID() >> 32) == oldId)
                texture->SetAlphaSourceUID((texture->GetAlphaSourceUID() & 0xFFFFFFFF00000000ull) | newId);
        }
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : material->GetInputs())
            if (input.internalIdentifier == oldId)
            {
                input.linkedIdentifier = newId;
                break;
            }
    }
}

int SafeTruncate(float v)
{
    // Converting a float outside the range of int is undefined, as is converting NaN or infinity,
    // so these give 0. The bound is the largest float below 2 to the power 31, and is itself
    // excluded. 3.9 gives 3 and -3.9 gives -3.
    return std::isfinite(v) && std::fabs(v) < 2147483520.0f ? int(v) : 0;
}

bool IsSizeOrSeed(const SubstanceInput& input)
{
    return input.name == "$outputsize" || input.name == "$randomseed";
}

// Owns a linker context and the handle made from it. Init can stop halfway, and the destructor
// then releases whatever was already created, so callers just return on failure.
struct Linker
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;
    bool Init(bool withCallback)
    {
        if (substanceLinkerContextInit(&context, kSubstanceLinkerVersion, 19) != 0)
            return false;
        if (withCallback &&
            substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackIdentifier, reinterpret_cast<void*>(&OnLinkerIdentifierChanged)) != 0)
            return false;
        return substanceLinkerHandleInit(&handle, context) == 0;
    }
    ~Linker()
    {
        // The handle goes first because it was made from the context.
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
    }
};

enum ResolveResult { kResolved, kResolveLinkerFailed, kResolvePushFailed };

// Reads the package's input identifiers through a temporary link of it alone.
ResolveResult ResolveInputIdentifiers(ProceduralMaterial& material, SubstanceArchive& package)
{
    // A separate linker without the callback: t_LinkMaterial is already set at this point, and a
    // rename in this temporary link must not reach the material's textures and inputs.
    Linker linker;
    const void* data = nullptr;
    size_t size = 0;
    if (!linker.Init(false))
        return kResolveLinkerFailed;
    if (substanceLinkerHandlePushAssemblyMemory(linker.handle, package.GetPackageData(), package.GetPackageSize()) != 0)
        return kResolvePushFailed;
    if (substanceLinkerHandleLink(linker.handle, &data, &size) != 0)
        return kResolveLinkerFailed;
    SubstanceSystem* system = GetSubstanceSystem();
    SubstanceHandle* handle = nullptr;
    if (system == nullptr || substanceHandleInit(&handle, system->GetContext(), data, size, 0) != 0)
        return kResolved; // the identifiers stay as they are
    for (SubstanceInput& input : material.GetInputs())
    {
        SubstanceInputDesc desc;
        // An input whose description cannot be read keeps the identifier it had.
        if (substanceHandleGetInputDesc(handle, input.internalIndex, &desc) == 0)
            input.internalIdentifier = desc.inputId;
    }
    substanceHandleRelease(handle);
    return kResolved;
}

// Replaces each texture's output with a new one assembled channel by channel, then stores the new
// identifier as the linked one. Each channel entry names a source output and one of its channels.
// Returns 0, or the kit's first error code, in which case the textures before the failing one have
// already been changed.
unsigned ShuffleOutputs(SubstanceLinkerHandle* linker, ProceduralMaterial& material)
{
    for (ProceduralTexture* texture : material.GetTextures())
    {
        if (texture == nullptr)
            continue;
        const uint32_t id = texture->GetLinkedId();
        texture->SetSelectedId(id);
        SubstanceShuffle shuffle{};
        const int lightmap = texture->GetLightmapFormat();
        if (lightmap == 3)
        {
            // Channel 1 fills the first three channels with its range reversed, and channel 0 goes
            // into the fourth.
            for (int c = 0; c < 3; c++)
                shuffle.channels[c] = {id, 1, 1.0f, 0.0f};
            shuffle.channels[3] = {id, 0, 0.0f, 1.0f};
            shuffle.useLevels = 1;
        }
        else if (lightmap == 4)
        {
            shuffle.channels[0] = {id, 0, 0.0f, 1.0f};
            shuffle.channels[1] = {id, 1, 1.0f, 0.0f};
            shuffle.channels[2] = {id, 2, 0.0f, 1.0f};
            shuffle.channels[3] = {id, 3, 0.0f, 1.0f};
            shuffle.useLevels = 1;
        }
        else
        {
            const uint32_t alphaLinked = uint32_t(texture->GetAlphaSourceUID());
            // Alpha comes from the texture's own output when no alpha source is set or its linked
            // half is 0. For output 12 with a grayscale alpha source linked as 20, the last entry
            // below is output 20, channel 0; for a colour source it is output 20, channel 3.
            const uint32_t alphaId = texture->GetAlphaSource() != 0 && alphaLinked != 0 ? alphaLinked : id;
            shuffle.channels[0] = {id, 0, 0.0f, 0.0f};
            shuffle.channels[1] = {id, 1, 0.0f, 0.0f};
            shuffle.channels[2] = {id, 2, 0.0f, 0.0f};
            shuffle.channels[3] = {alphaId, texture->IsAlphaSourceGrayscale() ? 0u : 3u, 0.0f, 0.0f};
        }
        if (texture->GetEngineFormat() == 5)
        {
            // Engine format 5 takes the fourth channel first. The new order is built in a separate
            // array because the entries overwrite each other's places.
            const SubstanceShuffleChannel argb[4] = {shuffle.channels[3], shuffle.channels[0], shuffle.channels[1], shuffle.channels[2]};
            std::memcpy(shuffle.channels, argb, sizeof(argb));
        }
        unsigned newId = 0;
        const unsigned result = substanceLinkerHandleShuffleOutput(linker, &newId, SubstanceKitFormat(texture->GetEngineFormat()),
                                                                   unsigned(std::max(texture->GetMipmapSetting(), 0)), 2, &shuffle);
        if (result != 0)
            return result;
        texture->SetLinkedId(newId);
        if (texture->GetAlphaSource() != 0)
        {
            const unsigned alphaPackage = unsigned(texture->GetAlphaSourceUID() >> 32);
            // An input that alters the alpha source now alters this texture too, so it has to be
            // listed for it. Package identifiers are used because linking does not change them.
            for (SubstanceInput& input : material.GetInputs())
                if (input.AltersTexture(alphaPackage))
                    input.AddAlteredTexture(texture->GetPackageId());
        }
    }
    return 0;
}

// The format must contain one %d and nothing else to fill in; a message longer than the buffer is
// cut short.
void ErrorWithCode(const char* format, unsigned code, int instanceID)
{
    char message[128];
    snprintf(message, sizeof(message), format, int(code));
    ErrorStringObject(message, instanceID);
}

void* AllocateAligned32(size_t size)
{
    // Gives null when memory runs out, so the result must be checked; a size of 0 asks for one
    // byte.
    return AllocateWithLabel(size == 0 ? 1 : size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void BreakAll(const std::vector<ProceduralMaterial*>& materials)
{
    for (ProceduralMaterial* material : materials)
        material->MarkBroken();
}
} // namespace

// Pushes and shuffles every usable material in one linker, selects the wanted outputs, links them
// or reuses a stored binary, and opens one kit handle on the result. The materials that come
// through share a single reference-counted link record. A failure tied to one material marks only
// that one broken and the batch goes on; a failure in a shared step breaks all those still in the
// batch.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    SubstanceSystem* system = GetSubstanceSystem();
    // The input lock before the link-batch lock, as every caller takes them.
    Mutex::AutoLock inputs(ProceduralMaterial::GetInputLock());
    // Without a system there is no batch lock to take, and the batch ends as broken when no kit
    // handle can be opened further down.
    Mutex* batchLock = system != nullptr ? &system->GetLinkBatchLock() : nullptr;
    if (batchLock != nullptr)
        batchLock->Lock();
    ProceduralMaterial* const previous = t_LinkMaterial;
    // Undoes the thread's link material and the batch lock on every way out, early returns
    // included.
    struct Restore
    {
        ProceduralMaterial* previous;
        Mutex* lock;
        ~Restore()
        {
            t_LinkMaterial = previous;
            if (lock != nullptr)
                lock->Unlock();
        }
    } restore{previous, batchLock};

    // Declared after `restore` so that it is destroyed first, while the batch lock is still held.
    Linker linker;
    if (!linker.Init(true))
    {
        ErrorString("Failed to initialize substance linker");
        BreakAll(materials);
        return;
    }
    std::vector<ProceduralMaterial*> packed;
    for (ProceduralMaterial* material : materials)
    {
        if (material->HasFlag(kProceduralBroken))
            continue;
        SubstanceArchive* package = material->GetPackage();
        if (package == nullptr)
        {
            material->MarkBroken();
            continue;
        }
        // Set before the push because the linker's callback needs to know whose identifiers to
        // change.
        t_LinkMaterial = material;
        // The callback reports only changes, so each linked identifier must start out as the
        // package's own. This also discards the value left by an earlier shuffle.
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr)
                texture->SetLinkedId(texture->GetPackageId());
        std::vector<SubstanceInput>& inputList = material->GetInputs();
        // A first identifier of 0 is taken to mean that none has been read yet; the other inputs
        // are not looked at.
        const ResolveResult resolved =
            !inputList.empty() && inputList.front().internalIdentifier == 0 ? ResolveInputIdentifiers(*material, *package) : kResolved;
        if (resolved != kResolved)
        {
            // A package the kit cannot read fails as its push would.
            ErrorStringObject(resolved == kResolvePushFailed ? "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"
                                                             : "Failed to initialize substance linker",
                              material->GetInstanceID());
            material->MarkBroken();
            continue;
        }
        // Done after the resolve step, which may just have filled in internalIdentifier.
        for (SubstanceInput& input : inputList)
            input.linkedIdentifier = input.internalIdentifier;
        // The same reset for alpha sources, copying the upper half into the lower:
        // 0x0000000500000009 becomes 0x0000000500000005.
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr)
                texture->SetAlphaSourceUID((texture->GetAlphaSourceUID() & 0xFFFFFFFF00000000ull) | (texture->GetAlphaSourceUID() >> 32));
        // Materials of different prototypes share one push of their package, but a prototype
        // already seen in this batch needs a push of its own. Prototypes A, B, A from one package
        // give a push for the first and the third material.
        if (!package->pushed || package->linkedPrototypes.count(material->GetPrototypeName()))
        {
            if (substanceLinkerHandlePushAssemblyMemory(linker.handle, package->GetPackageData(), package->GetPackageSize()) != 0)
            {
                ErrorStringObject("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)", material->GetInstanceID());
                material->MarkBroken();
                continue;
            }
            package->pushed = true;
        }
        package->linkedPrototypes.insert(material->GetPrototypeName());
        const unsigned shuffled = ShuffleOutputs(linker.handle, *material);
        if (shuffled != 0)
        {
            // The pushed package stays in the linker, but the material is left out of `packed`, so
            // its outputs are not selected below.
            ErrorWithCode("Failed to pack substance (ShuffleOutputs, %d)", shuffled, material->GetInstanceID());
            material->MarkBroken();
            continue;
        }
        if (material->HasFlag(kProceduralConstSizeAndSeed))
            for (const SubstanceInput& input : inputList)
                if (IsSizeOrSeed(input))
                {
                    const int values[4] = {SafeTruncate(input.value.scalar[0]), SafeTruncate(input.value.scalar[1]),
                                           SafeTruncate(input.value.scalar[2]), SafeTruncate(input.value.scalar[3])};
                    // A refused constant ends this loop without breaking the material, which is
                    // still packed.
                    if (substanceLinkerHandleSetConstant(linker.handle, input.linkedIdentifier, values) != 0)
                        break;
                }
        packed.push_back(material);
    }
    // Callbacks from the later steps now return at once instead of changing the last material
    // pushed.
    t_LinkMaterial = nullptr;

    // Resets the batch bookkeeping kept on the archives, which would otherwise make the next batch
    // skip a push it needs. It walks `materials` and not `packed`, so packages of failed materials
    // are covered, and every exit below has to run it.
    auto clearBatch = [&] {
        for (ProceduralMaterial* material : materials)
            if (SubstanceArchive* package = material->GetPackage())
            {
                package->pushed = false;
                package->linkedPrototypes.clear();
            }
    };
    if (!packed.empty())
    {
        if (substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_UnselectAll, 0) != 0)
        {
            ErrorString("Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            BreakAll(packed);
            clearBatch();
            return;
        }
        // Goes backwards so that erasing an entry moves only those already handled: removing index
        // 1 of 3 shifts index 2, and index 0 comes next.
        for (size_t i = packed.size(); i-- > 0;)
        {
            ProceduralMaterial* material = packed[i];
            for (ProceduralTexture* texture : material->GetTextures())
            {
                if (texture == nullptr)
                    continue;
                // Selection goes by the identifier from before the shuffle, not by the linked one.
                const unsigned result = substanceLinkerHandleSelectOutputs(linker.handle, Substance_Linker_Select_Select, texture->GetSelectedId());
                if (result != 0)
                {
                    ErrorWithCode("Failed to pack substance (Substance_Linker_Select_Select, %d)", result, material->GetInstanceID());
                    material->MarkBroken();
                    packed.erase(packed.begin() + ptrdiff_t(i));
                    break;
                }
            }
        }
    }
    if (packed.empty())
    {
        clearBatch();
        return;
    }
    SubstanceLinkData* record = static_cast<SubstanceLinkData*>(AllocateAligned32(sizeof(SubstanceLinkData)));
    if (record == nullptr)
    {
        ErrorString("Could not allocate memory for Substance data (PackSubstances)");
        BreakAll(packed);
        clearBatch();
        return;
    }
    // The allocator returns raw memory, so the record has to be constructed before its fields are
    // used.
    new (record) SubstanceLinkData();
    const void* data = nullptr;
    size_t size = 0;
    ProceduralMaterial* first = packed.front();
    SubstanceArchive* firstPackage = first->GetPackage();
    // Only a batch of one clone may save or reuse linked data, because a binary linked from
    // several materials does not belong to a single prototype.
    const bool oneClone = packed.size() == 1 && first->HasFlag(kProceduralClone);
    if (oneClone && firstPackage->HasLinkedData(first->GetPrototypeName()))
    {
        // The link is skipped, but the pushes and shuffles above were still needed: they set the
        // linked identifiers that are matched against this binary below.
        data = firstPackage->GetLinkedData(first->GetPrototypeName());
        size = firstPackage->GetLinkedDataSize(first->GetPrototypeName());
    }
    else
    {
        const void* linked = nullptr;
        if (substanceLinkerHandleLink(linker.handle, &linked, &size) != 0)
        {
            ErrorStringObject("Failed to pack substances (substanceLinkerHandleLink)", first->GetInstanceID());
            BreakAll(packed);
            KYREL_FREE(kMemSubstance, record);
            clearBatch();
            return;
        }
        if (oneClone && firstPackage->SaveLinkedData(first->GetPrototypeName(), linked, size))
            data = firstPackage->GetLinkedData(first->GetPrototypeName());
        else
        {
            if (oneClone)
            {
                char message[256];
                snprintf(message, sizeof(message), "Failed to save SBSBIN data for material %s", first->GetName());
                WarningString(message);
            }
            // The linker is released when this function returns, while the record lives on, so the
            // linked bytes must be copied.
            void* copy = AllocateAligned32(size);
            if (copy == nullptr)
            {
                ErrorString("Could not allocate memory for Substance linked data");
                BreakAll(packed);
                KYREL_FREE(kMemSubstance, record);
                clearBatch();
                return;
            }
            std::memcpy(copy, linked, size);
            data = copy;
            // Set for this private copy alone. Data held by the archive is freed by the archive,
            // and the record must leave it be.
            record->ownsData = true;
        }
    }
    record->data = data;
    clearBatch();
    if (system == nullptr || substanceHandleInit(&record->handle, system->GetContext(), data, size, 0) != 0)
    {
        ErrorStringObject("Failed to pack substances (substanceHandleInit)", first->GetInstanceID());
        BreakAll(packed);
        // Cleared so that the clean-up at the end does not release a handle that was never opened.
        record->handle = nullptr;
    }
    else
        for (ProceduralMaterial* material : packed)
        {
            bool ok = true;
            for (SubstanceInput& input : material->GetInputs())
            {
                int index = -1;
                SubstanceInputDesc desc;
                // The loop runs until the kit has no description for index i, which marks the end
                // of the inputs.
                for (unsigned i = 0; substanceHandleGetInputDesc(record->handle, i, &desc) == 0; i++)
                    if (desc.inputId == input.linkedIdentifier)
                    {
                        index = int(i);
                        break;
                    }
                input.internalIndex = unsigned(index);
                // An input missing from the binary is accepted only if it is the size or seed of a
                // material that fixes those as constants. Its index then stays at -1 converted to
                // unsigned, which is not a usable index.
                if (index == -1 && !(material->HasFlag(kProceduralConstSizeAndSeed) && IsSizeOrSeed(input)))
                    ok = false;
            }
            if (!ok)
            {
                ErrorStringObject("Failed to pack substances (SubstanceInputDesc)", material->GetInstanceID());
                material->MarkBroken();
                continue;
            }
            // One reference for each material that receives the record; a material that failed
            // above takes none.
            record->referenceCount++;
            material->SetLinkData(record);
        }
    // No material took the record, so nothing else will release it. The handle goes before the
    // data it was opened on, and the record that names both goes last.
    if (record->referenceCount == 0)
    {
        if (record->handle != nullptr)
            substanceHandleRelease(record->handle);
        if (record->ownsData)
            KYREL_FREE(kMemSubstance, const_cast<void*>(record->data));
        KYREL_FREE(kMemSubstance, record);
    }
}
