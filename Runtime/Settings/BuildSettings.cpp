#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Type-tree names of the reserved bytes; they mean nothing to the player.
const char* const kReservedByteNames[BuildSettings::kReservedByteCount] = {
    "reserved0", "reserved1", "reserved2", "reserved3", "reserved4", "reserved5",
    "reserved6", "reserved7", "reserved8", "reserved9", "reserved10",
};

// A flag byte: one "bool" byte in the type tree, moved as the raw byte so that a value
// other than 0 and 1 survives a read and a write.
template<class TransferFunction>
void TransferFlagByte(TransferFunction& transfer, uint8_t& value, const char* name)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(name, "bool", &value, 0);
        transfer.SetByteSize(1);
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(value, name);
    }
}

// The hash table: a "map" of "pair" in the type tree, kept as a list in memory so that
// stream order and repeated classes survive.
template<class TransferFunction>
void TransferClassHashes(TransferFunction& transfer, BuildSettings::ClassHashes& hashes)
{
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("runtimeClassHashes", "map", &hashes, 0);
        int32_t size = 0;
        transfer.BeginArrayField("Array", "Array", &size, 0);
        BuildSettings::ClassHash element(0, 0);
        transfer.Transfer(element, "data");
        transfer.EndVariableSizeField();
        transfer.EndField();
    }
    else if constexpr (TransferFunction::kIsReading)
    {
        ReadClassHashMap(transfer, hashes);
    }
    else if constexpr (TransferFunction::kIsWriting)
    {
        transfer.WriteUInt32(uint32_t(hashes.size()));
        for (BuildSettings::ClassHash& hash : hashes)
        {
            transfer.Transfer(hash.first, "first");
            transfer.Transfer(hash.second, "second");
        }
    }
}
} // namespace

IMPLEMENT_CLASS(BuildSettings)

BuildSettings::BuildSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      reserved{},
      enableDynamicBatching(1),
      isDebugBuild(1),
      usesOnMouseEvents(1),
      hasHeadsetPlugin(0),
      m_Version("1.6.0"),
      m_IntVersion(GetNumericVersion("1.6.0"))
{
}

EngineString BuildSettings::GetLevelFileName(int index) const
{
    if (index < 0 || index >= int(m_LevelFileNames.size()))
        return EngineString();
    return m_LevelFileNames[size_t(index)];
}

EngineString BuildSettings::GetLevelName(int index) const
{
    if (index < 0 || index >= GetLevelCount())
        return EngineString();
    return DeletePathNameExtension(GetLastPathNameComponent(levels[size_t(index)]));
}

int BuildSettings::FindLevelIndexByName(const char* name) const
{
    if (name == nullptr)
        return -1;
    for (int i = 0; i < GetLevelCount(); i++)
    {
        if (StrICmp(GetLevelName(i).c_str(), name) == 0)
            return i;
    }
    return -1;
}

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(levels);
    for (int i = 0; i < kReservedByteCount; i++)
        TransferFlagByte(transfer, reserved[i], kReservedByteNames[i]);
    TransferFlagByte(transfer, enableDynamicBatching, "enableDynamicBatching");
    TransferFlagByte(transfer, isDebugBuild, "isDebugBuild");
    TransferFlagByte(transfer, usesOnMouseEvents, "usesOnMouseEvents");
    TransferFlagByte(transfer, hasHeadsetPlugin, "hasHeadsetPlugin");
    transfer.Align();
    TRANSFER(m_Version);
    TRANSFER(m_AuthToken);
    TransferClassHashes(transfer, runtimeClassHashes);
}

IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

void ReadClassHashMap(BinaryReadTransfer& transfer, BuildSettings::ClassHashes& hashes)
{
    int32_t count = 0;
    transfer.ReadDirect(&count, sizeof(count));
    // Refused before anything is allocated for it: the check reports the corruption.
    const size_t kPairBytes = 8;
    if (!transfer.GetCachedReader().CheckCount(count, kPairBytes))
        count = 0;
    hashes.resize(size_t(count), BuildSettings::ClassHash(0, 0));
    for (BuildSettings::ClassHash& hash : hashes)
    {
        transfer.ReadDirect(&hash.first, sizeof(hash.first));
        transfer.ReadDirect(&hash.second, sizeof(hash.second));
    }
}

void BuildSettings::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    m_LevelFileNames.assign(levels.begin(), levels.end());
    if (m_LevelFileNames.empty())
    {
        // A build always has its first level in the global data; one unnamed level stands
        // for it so that the level count is never 0.
        m_LevelFileNames.push_back(EngineString("mainData"));
        levels.push_back(EngineString());
    }
    else
    {
        m_LevelFileNames[0] = "mainData";
        for (size_t i = 1; i < m_LevelFileNames.size(); i++)
            m_LevelFileNames[i] = FormatString("level%d", int(i - 1));
    }
    m_IntVersion = GetNumericVersion(m_Version.c_str());
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}

BuildSettings* GetBuildSettingsPtr()
{
    // The slot is bound by class name; the check keeps a foreign object there from being
    // taken for the settings. The class kept in the object's bits answers without a walk
    // through the type information (read several times a frame); otherwise the cast decides.
    Object* object = GetManagerByIndex(ManagerContext::kBuildSettings);
    if (object != nullptr && object->GetCachedClassID() == BuildSettings::kClassID)
        return static_cast<BuildSettings*>(object);
    return dynamic_cast<BuildSettings*>(object);
}
