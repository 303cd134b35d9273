#pragma once
// The asset holding a procedural-texture package: the bytes the linker reads for every
// material made from it, the bookkeeping of the current link batch, and linked data stored per
// prototype for clones. Its class start-up makes the procedural-texture system.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"

class SubstanceArchive : public NamedObject
{
    REGISTER_CLASS(SubstanceArchive, NamedObject, kClassID_SubstanceArchive);
    DECLARE_OBJECT_SERIALIZE();
public:
    SubstanceArchive(MemLabel label, ObjectCreationMode mode);
    ~SubstanceArchive() override;
    static void InitializeClass();
    static void InitializeGraphics();
    static void CleanupClass();

    const uint8_t* GetPackageData() const { return m_PackageData.data(); }
    uint32_t GetPackageSize() const { return uint32_t(m_PackageData.size()); }
    void SetPackageData(const std::vector<uint8_t>& bytes) { m_PackageData = bytes; }

    bool HasLinkedData(const std::string& prototype) const { return m_StoredLinkedData.count(prototype) != 0; }
    const void* GetLinkedData(const std::string& prototype) const;
    size_t GetLinkedDataSize(const std::string& prototype) const;
    bool SaveLinkedData(const std::string& prototype, const void* data, size_t size);

    // The current link batch's bookkeeping.
    bool pushed = false;
    std::set<std::string> linkedPrototypes;

private:
    std::vector<uint8_t> m_PackageData;
    struct StoredLink
    {
        void* data;
        size_t size;
    };
    std::map<std::string, StoredLink> m_StoredLinkedData;
};
