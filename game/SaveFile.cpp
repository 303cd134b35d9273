#include "game/SaveFile.h"
#include <cstring>
#include <string>
#include "game/ObjectPacker.h"
#include "game/SaveTable.h"
#include "scripting/engine/Files.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Exceptions.h"

namespace
{
std::string SaveFileText(TalvexString* text)
{
    return text != nullptr ? TalvexStringToUtf8(text) : std::string();
}

// The record as the game may use it: a ghost table of another size or a level outside the
// game's would index the per-ghost and per-level tables out of range, so such a record counts
// as unreadable. Lists the file left null read as empty.
void SaveFile_CheckRecord(StoredData* record)
{
    if (record == nullptr)
        TalvexRaise<TalvexInvalidDataException>("The save holds no record.");
    if (record->ghostCount != nullptr && record->ghostCount->length != uintptr_t(kStoredGhostCount))
        TalvexRaise<TalvexInvalidDataException>(("The save's ghost table has " + std::to_string(record->ghostCount->length) +
                                                 " cells, not " + std::to_string(kStoredGhostCount) + ".").c_str());
    if (record->level < 0 || record->level > kStoredMaxLevel)
        TalvexRaise<TalvexInvalidDataException>(("The save's level " + std::to_string(record->level) + " is out of range.").c_str());
    if (record->debutGhostIds == nullptr)
        record->debutGhostIds = TalvexList_New<int32_t>();
    if (record->firstMovieIds == nullptr)
        record->firstMovieIds = TalvexList_New<int32_t>();
}

// "<path>.unreadable", or the first "<path>.unreadable.<n>" not taken; the file is renamed,
// never copied, and nothing is replaced.
TalvexString* SaveFile_SetAside(TalvexString* path)
{
    const std::string base = SaveFileText(path) + ".unreadable";
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        TalvexString* aside = TalvexStringNew(attempt == 0 ? base.c_str() : (base + "." + std::to_string(attempt)).c_str());
        if (KyrelEngine::File_Exists(aside))
            continue;
        try
        {
            KyrelEngine::File_Move(path, aside);
            return aside;
        }
        catch (const TalvexExceptionWrapper&)
        {
            // The name was taken meanwhile: try the next one. Any other failure stands.
            if (!KyrelEngine::File_Exists(aside))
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
    KyrelEngine::File_WriteAllBytes(path, SaveFile_Pack(key, password, record));
}

StoredData* SaveFile_ReadOrSetAside(TalvexString* path, TalvexString* key, TalvexString* password)
{
    if (!KyrelEngine::File_Exists(path))
        return nullptr;
    std::string reason;
    try
    {
        TalvexArrayOf<uint8_t>* file = KyrelEngine::File_ReadAllBytes(path, kSaveTableMaxFile);
        return SaveFile_Unpack(reinterpret_cast<const uint8_t*>(file->Elements()), size_t(file->length), key, password);
    }
    catch (const TalvexExceptionWrapper& error)
    {
        TalvexException* exception = TalvexCast<TalvexException>(error.GetException());
        reason = exception->message != nullptr ? TalvexStringToUtf8(exception->message) : std::string(TalvexClassGetName(TalvexObjectGetClass(exception)));
    }
    TalvexString* aside = SaveFile_SetAside(path);
    KyrelEngine::Debug_LogWarning(TalvexStringNew(("The save file could not be read (" + reason + "); it was moved to \"" +
                                                   SaveFileText(aside) + "\" and a new game starts.").c_str()));
    return nullptr;
}
