#include "game/SaveFile.h"
#include <cstring>
#include <string>
#include "game/ObjectPacker.h"
#include "game/SaveTable.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
std::string SaveFileText(TalvexString* text)
{
    return text != nullptr ? TalvexStringToUtf8(text) : std::string();
}

std::string SaveFile_ExceptionText(const TalvexExceptionWrapper& error)
{
    TalvexException* exception = TalvexCast<TalvexException>(error.GetException());
    return exception->message != nullptr ? TalvexStringToUtf8(exception->message) : std::string(TalvexClassGetName(TalvexObjectGetClass(exception)));
}

// Anything by the name: a file, a folder (a link to either).
bool SaveFile_Taken(TalvexString* path)
{
    return KyrelEngine::File::Exists(path) || KyrelEngine::Directory::Exists(path);
}

[[noreturn]] void SaveFile_Refuse(const std::string& why)
{
    TalvexRaise<TalvexInvalidDataException>(("The save's " + why + ".").c_str());
}

void SaveFile_CheckRange(const char* member, int64_t value, int64_t lowest, int64_t highest)
{
    if (value < lowest || value > highest)
        SaveFile_Refuse(std::string(member) + " " + std::to_string(value) + " lies outside " + std::to_string(lowest) + " to " +
                        std::to_string(highest));
}

// A list of ghost IDs from 1 to `highest`, no longer than the IDs there are (the scripts add an
// ID only when it is not there; a repeat found anyway does no harm); a null list reads as empty.
TalvexList<int32_t>* SaveFile_CheckIds(const char* member, TalvexList<int32_t>* list, int32_t highest)
{
    if (list == nullptr)
        return TalvexList_New<int32_t>();
    const int32_t count = list->Count();
    if (count > highest)
        SaveFile_Refuse(std::string(member) + " lists " + std::to_string(count) + " ghosts, more than the " + std::to_string(highest) + " there are");
    for (int32_t i = 0; i < count; ++i)
        SaveFile_CheckRange(member, list->Item(i), 1, highest);
    return list;
}

// The record as the game's scripts may use it: every ID within the ghost tables, the step,
// level, counts and times within what the scripts index, loop over and add to, the lists
// bounded. A record that fails counts as unreadable and is set aside like a damaged file.
void SaveFile_CheckRecord(StoredData* record)
{
    if (record == nullptr)
        TalvexRaise<TalvexInvalidDataException>("The save holds no record.");
    if (record->ghostCount == nullptr)
        SaveFile_Refuse("record has no ghost table");
    if (record->ghostCount->length != uintptr_t(kStoredGhostCount))
        SaveFile_Refuse("ghost table has " + std::to_string(record->ghostCount->length) + " cells, not " + std::to_string(kStoredGhostCount));
    for (int32_t i = 0; i < kStoredGhostCount; ++i)
        SaveFile_CheckRange("ghost count", TalvexArrayGet(record->ghostCount, i), 0, kStoredMaxCount);
    SaveFile_CheckRange("step", record->tutoProgress, 0, kStoredLastStep);
    SaveFile_CheckRange("level", record->level, 0, kStoredMaxLevel);
    SaveFile_CheckRange("points", record->fire, 0, kStoredMaxCount);
    record->debutGhostIds = SaveFile_CheckIds("met list", record->debutGhostIds, kStoredEndingMark);
    record->firstMovieIds = SaveFile_CheckIds("list of scenes seen", record->firstMovieIds, kStoredEndingMark);
    // -1 (and a new record's 0) is none.
    SaveFile_CheckRange("next ghost", record->deadRoomInNewGhostId, -1, kStoredGhostCount);
    // A banishment may count down a ghost the room never counted in (the tutorial's).
    SaveFile_CheckRange("ghosts in the room", record->inRoomGhostCount, -kStoredGhostCount, kStoredGhostCount);
    SaveFile_CheckRange("arrow uses", record->hamayaSCount, 0, kStoredMaxCount);
    SaveFile_CheckRange("talisman uses", record->fudaSCount, 0, kStoredMaxCount);
    SaveFile_CheckRange("life maximum", record->maxGirlLife, 0, kStoredMaxLife);
    SaveFile_CheckRange("life", record->girlLife, 0, kStoredMaxLife);
    SaveFile_CheckRange("tap power", record->girlAttack, 0, kStoredMaxCount);
    SaveFile_CheckRange("time in the room", record->lastInRoomTime, -kStoredMaxTime, kStoredMaxTime);
    SaveFile_CheckRange("time of the next visit", record->nextGhostCommingTime, -kStoredMaxTime, kStoredMaxTime);
    SaveFile_CheckRange("time of the last heal", record->lastHealTime, -kStoredMaxTime, kStoredMaxTime);
}

// "<path>.unreadable", or the first "<path>.unreadable.<n>" not taken: the move never
// replaces anything, and a name held by anything (a file, a folder, a link) is taken. Raises
// System.IO.IOException when the save cannot be moved at all.
TalvexString* SaveFile_SetAside(TalvexString* path)
{
    const std::string base = SaveFileText(path) + ".unreadable";
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        TalvexString* aside = TalvexStringNew(attempt == 0 ? base.c_str() : (base + "." + std::to_string(attempt)).c_str());
        if (SaveFile_Taken(aside))
            continue;
        try
        {
            KyrelEngine::File::Move(path, aside);
            return aside;
        }
        catch (const TalvexExceptionWrapper&)
        {
            // The name was taken meanwhile: try the next one. Any other failure stands.
            if (!SaveFile_Taken(aside))
                throw;
        }
    }
    TalvexRaise<TalvexIOException>(("No free name to move the unreadable save \"" + SaveFileText(path) + "\" aside.").c_str());
}
} // namespace

StoredData* SaveFile_Unpack(const uint8_t* file, size_t size, TalvexString* key, TalvexString* password)
{
    const std::vector<SaveTableProperty> table = SaveTable_Decode(file, size, SaveFileText(password));
    TalvexArrayOf<uint8_t>* packed = SaveTable_Load(table, SaveFileText(key));
    if (packed == nullptr)
        TalvexRaise<TalvexInvalidDataException>("The save's record has no value.");
    StoredData* record = TalvexCast<StoredData>(ObjectPacker_Unpack(packed, TalvexClassOf<StoredData>()));
    SaveFile_CheckRecord(record);
    return record;
}

TalvexArrayOf<uint8_t>* SaveFile_Pack(TalvexString* key, TalvexString* password, StoredData* record)
{
    TalvexArrayOf<uint8_t>* packed = ObjectPacker_Pack(record);
    SaveTableProperty property{SaveFileText(key), true, {}};
    property.bytes.assign(reinterpret_cast<const uint8_t*>(packed->Elements()),
                          reinterpret_cast<const uint8_t*>(packed->Elements()) + packed->length);
    const std::vector<uint8_t> file = SaveTable_Encode({property}, SaveFileText(password));
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(intptr_t(file.size()));
    std::memcpy(bytes->Elements(), file.data(), file.size());
    return bytes;
}

void SaveFile_Write(TalvexString* path, TalvexString* key, TalvexString* password, StoredData* record)
{
    KyrelEngine::File::WriteAllBytes(path, SaveFile_Pack(key, password, record));
}

StoredData* SaveFile_ReadOrSetAside(TalvexString* path, TalvexString* key, TalvexString* password)
{
    // A folder in the save's place is no save either: it goes aside like one, so that the new
    // game's save can be written.
    if (!SaveFile_Taken(path))
        return nullptr;
    std::string reason;
    try
    {
        TalvexArrayOf<uint8_t>* file = KyrelEngine::File::ReadAllBytes(path, kSaveTableMaxFile);
        return SaveFile_Unpack(reinterpret_cast<const uint8_t*>(file->Elements()), size_t(file->length), key, password);
    }
    catch (const TalvexExceptionWrapper& error)
    {
        reason = SaveFile_ExceptionText(error);
    }
    TalvexString* aside = nullptr;
    try
    {
        aside = SaveFile_SetAside(path);
    }
    catch (const TalvexExceptionWrapper& error)
    {
        TalvexRaise<TalvexIOException>(("The save file could not be read (" + reason + ") nor moved aside (" + SaveFile_ExceptionText(error) + ").").c_str());
    }
    KyrelEngine::Debug::LogWarning(("The save file could not be read (" + reason + "); it was moved to \"" +
                                                   SaveFileText(aside) + "\" and a new game starts.").c_str());
    return nullptr;
}
