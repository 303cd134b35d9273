#pragma once
// What the global data says about the built player: its levels in level-index order, four
// build flags, the version text of the engine that built the data, a token and a table of
// per-class hashes. Read from "mainData" into manager slot 10; after loading it derives the
// level data file names and the numeric version that other code compares against.
#include <cstdint>
#include <utility>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Memory/STLAllocator.h"

class BinaryReadTransfer;

class BuildSettings : public GlobalGameManager
{
    REGISTER_CLASS(BuildSettings, GlobalGameManager, kClassID_BuildSettings);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum { kReservedByteCount = 11 };

    // (class identifier, hash), kept in stream order: the table is not sorted and may repeat
    // a class.
    typedef std::pair<int32_t, uint32_t> ClassHash;
    typedef EngineVector<ClassHash, kMemManager> ClassHashes;
    typedef EngineVector<EngineString, kMemManager> NameList;

    // Settings made without loading data: the three switches on and version "1.6.0".
    BuildSettings(MemLabel label, ObjectCreationMode mode);

    // Builds the level data file names ("mainData", "level0", ...) and the numeric version.
    void AwakeAfterLoad(AwakeMode mode) override;

    int GetLevelCount() const { return int(levels.size()); }
    // One per level: "mainData" for level 0, "level<i-1>" for level i.
    const NameList& GetLevelFileNames() const { return m_LevelFileNames; }
    // m_Version as a number (0 for an empty text), made by AwakeAfterLoad.
    uint32_t GetIntVersion() const { return m_IntVersion; }

    // The data file of a level; empty for an index out of range.
    EngineString GetLevelFileName(int index) const;
    // The scene name of a level: its path's last component without the extension; empty for
    // an index out of range.
    EngineString GetLevelName(int index) const;
    // The first level whose scene name equals name, ignoring ASCII case; -1 when none does.
    int FindLevelIndexByName(const char* name) const;

    bool IsDynamicBatchingEnabled() const { return enableDynamicBatching != 0; }
    bool IsDebugBuild() const { return isDebugBuild != 0; }
    bool UsesOnMouseEvents() const { return usesOnMouseEvents != 0; }
    bool HasHeadsetPlugin() const { return hasHeadsetPlugin != 0; }

    // The serialized record. The flags keep the byte as read: any value but 0 is true.
    NameList levels;
    uint8_t reserved[kReservedByteCount];
    uint8_t enableDynamicBatching;
    uint8_t isDebugBuild;
    uint8_t usesOnMouseEvents;
    uint8_t hasHeadsetPlugin;
    EngineString m_Version;
    EngineString m_AuthToken;
    ClassHashes runtimeClassHashes;

private:
    NameList m_LevelFileNames;
    uint32_t m_IntVersion;
};

// The class hash table's read: a signed pair count, then each pair as a signed identifier
// and an unsigned hash. A negative count, or one the object's remaining bytes cannot hold,
// is reported as corruption and reads as an empty table.
void ReadClassHashMap(BinaryReadTransfer& transfer, BuildSettings::ClassHashes& hashes);

// The manager in slot 10; for code that runs after the global managers are loaded.
BuildSettings& GetBuildSettings();
// Null while no build settings are loaded.
BuildSettings* GetBuildSettingsPtr();
