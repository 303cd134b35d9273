/*
 * Starts and stops the procedural-texture system with this class, and keeps one linked binary per
 * prototype name. PackSubstances saves the binary of a clone linked on its own, and a later clone
 * of that prototype reads it back instead of linking again. The archive owns these copies until
 * its destructor frees them, so pointers from GetLinkedData must not be used after that.
 */
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include <cstring>
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(SubstanceArchive, &SubstanceArchive::InitializeClass, &SubstanceArchive::InitializeGraphics,
                               &SubstanceArchive::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(SubstanceArchive)

void SubstanceArchive::InitializeClass() {}

void SubstanceArchive::InitializeGraphics()
{
    CreateSubstanceSystem();
}

void SubstanceArchive::CleanupClass()
{
    DestroySubstanceSystem();
}

SubstanceArchive::SubstanceArchive(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SubstanceArchive::~SubstanceArchive()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
    {
        // The destructor is entered with the registry lock held, gives it up while the system is
        // told, then takes it back for the caller. The stored data is freed only afterwards,
        // because link records can point into it without owning it.
        UnlockObjectRegistry();
        system->NotifyPackageDestroyed(this);
        LockObjectRegistry();
    }
    for (auto& [name, stored] : m_StoredLinkedData)
        KYREL_FREE(kMemSubstance, stored.data);
    m_StoredLinkedData.clear();
    linkedPrototypes.clear();
}

template<class TransferFunction>
void SubstanceArchive::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackageData, "m_PackageData");
    transfer.Align();
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(SubstanceArchive)

const void* SubstanceArchive::GetLinkedData(const std::string& prototype) const
{
    auto found = m_StoredLinkedData.find(prototype);
    return found != m_StoredLinkedData.end() ? found->second.data : nullptr;
}

size_t SubstanceArchive::GetLinkedDataSize(const std::string& prototype) const
{
    auto found = m_StoredLinkedData.find(prototype);
    return found != m_StoredLinkedData.end() ? found->second.size : 0;
}

bool SubstanceArchive::SaveLinkedData(const std::string& prototype, const void* data, size_t size)
{
    // Existing data is not replaced, since a link record may still be using its pointer.
    if (HasLinkedData(prototype))
    {
        WarningString("Trying to save linked substance data to a package that already has it");
        return false;
    }
    // An empty block still gets one byte, so null means only that memory ran out.
    void* copy = AllocateWithLabel(size == 0 ? 1 : size, 32, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (copy == nullptr)
    {
        WarningString("Could not allocate memory for a Substance package linked data");
        return false;
    }
    std::memcpy(copy, data, size);
    m_StoredLinkedData[prototype] = StoredLink{copy, size};
    return true;
}
