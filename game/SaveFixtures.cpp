/*
 * Writes ready-made saves that put the game into known situations. Each writer puts a fresh record
 * into the UserData singleton, fills it with the common free-play values, overrides a few fields
 * and saves, so overrides must stand between the fill and the save. The singleton keeps the
 * fixture's record afterwards.
 */
#include "game/SaveFixtures.h"
#include "game/TimeHelper.h"
#include "game/UserData.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
// A fresh record in the singleton: what a first start has before the new-game step.
StoredData* SaveFixtures_FreshRecord()
{
    UserData* made = TalvexNew<UserData>();
    // Only the record is replaced, not the singleton. The caller gets the same record the
    // singleton holds, so its later edits need no copying back.
    UserData::instance()->data = made->data;
    return made->data;
}
} // namespace

namespace
{
void SaveFixtures_FillFreePlay(StoredData* data)
{
    data->VIBEOn = true;
    data->tutoProgress = kFreePlayFixtureStep;
    data->level = kFreePlayFixtureLevel;
    data->fire = kFreePlayFixtureFire;
    data->debutGhostFlg = true;
    data->debutGhostIds = TalvexList_New<int32_t>();
    data->firstMovieIds = TalvexList_New<int32_t>();
    data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    for (int32_t id : {1, 2, 3, 4, 6, 9})
    {
        data->debutGhostIds->Add(id);
        if (id >= 3)
            data->firstMovieIds->Add(id);
        // ID n uses cell n - 1: ghost 1 gets a count of 9 in cell 0, ghost 9 a count of 1 in cell
        // 8.
        TalvexArraySet(data->ghostCount, id - 1, 10 - id);
    }
    // Every first-appearance scene counts as shown: runs from this save play the room, not a scene.
    for (int32_t id = 3; id <= kStoredGhostCount; ++id)
        if (!data->firstMovieIds->Contains(id))
            data->firstMovieIds->Add(id);
    data->deadRoomInNewGhostId = -1;
    data->hamaya01 = true;
    data->hamayaSCount = 2;
    data->girlLife = 90;
    data->maxGirlLife = 120;
    data->girlAttack = 3;
    data->lastHealTime = TimeHelper::TickSec();
    data->lastInRoomTime = data->lastHealTime;
}
} // namespace

void SaveFixtures_WriteFreePlay()
{
    SaveFixtures_FillFreePlay(SaveFixtures_FreshRecord());
    UserData::Save();
}

void SaveFixtures_WriteQuietRoom()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    // Counted from the moment of writing, so the quiet spell runs out even if the save is loaded
    // late.
    data->nextGhostCommingTime = TimeHelper::TickSec() + kQuietRoomFixtureSeconds;
    UserData::Save();
}

void SaveFixtures_WritePendingGhost()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->nextGhostCommingTime = TimeHelper::TickSec() + kQuietRoomFixtureSeconds;
    data->deadRoomInNewGhostId = kPendingGhostFixtureId;
    UserData::Save();
}

void SaveFixtures_WriteLevelUp()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->level = kLevelUpFixtureLevel;
    data->fire = kLevelUpFixtureFire;
    // Replaces the fill's life of 90 out of 120 and attack of 3.
    data->girlLife = 2;
    data->maxGirlLife = 4;
    data->girlAttack = 1;
    UserData::Save();
}

void SaveFixtures_WriteActingGhost()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->debutGhostIds->Add(kActingGhostFixtureId);
    // The fill already lists the IDs from 3 to kStoredGhostCount here, so one in that range now
    // stands twice; the load check bounds the list's length but accepts repeats.
    data->firstMovieIds->Add(kActingGhostFixtureId);
    TalvexArraySet(data->ghostCount, kActingGhostFixtureId - 1, 1);
    UserData::Save();
}

void SaveFixtures_WriteDamaged()
{
    SaveFixtures_WriteFreePlay();
    TalvexString* path = UserData::SaveFilePath();
    TalvexArrayOf<uint8_t>* bytes = KyrelEngine::File::ReadAllBytes(path, 1 << 20);
    // A byte in the middle of the compressed record, past the headers.
    const intptr_t at = intptr_t(bytes->length) / 2;
    // XOR with a nonzero mask changes the byte whatever it held, while the file's length stays the
    // same. The bytes are written directly because another UserData::Save would write an intact
    // file.
    TalvexArraySet(bytes, at, uint8_t(TalvexArrayGet(bytes, at) ^ 0x5a));
    KyrelEngine::File::WriteAllBytes(path, bytes);
}

void SaveFixtures_WriteLastLife()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->nextGhostCommingTime = TimeHelper::TickSec() + kQuietRoomFixtureSeconds;
    data->fire = kLastLifeFixtureFire;
    data->girlLife = 1;
    data->maxGirlLife = 1;
    data->deadRoomInNewGhostId = kLastLifeFixtureGhostId;
    UserData::Save();
}

void SaveFixtures_WriteItemsOwned()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->nextGhostCommingTime = TimeHelper::TickSec() + kQuietRoomFixtureSeconds;
    // hamaya01 stays true from the fill, so both are owned.
    data->hamaya02 = true;
    data->hamayaSCount = 5;
    data->fuda01 = true;
    data->fudaSCount = 1;
    UserData::Save();
}

void SaveFixtures_WriteScreens()
{
    StoredData* data = SaveFixtures_FreshRecord();
    SaveFixtures_FillFreePlay(data);
    data->nextGhostCommingTime = TimeHelper::TickSec() + kQuietRoomFixtureSeconds;
    data->fire = kScreensFixtureFire;
    data->hamaya01 = false;
    data->hamayaSCount = 0;
    // New containers drop the fill's six ghosts instead of adding to them; firstMovieIds is kept.
    // In the loop, ID 3 would get a count of 4 in cell 2.
    data->debutGhostIds = TalvexList_New<int32_t>();
    data->ghostCount = TalvexArrayNewOf<int32_t>(kStoredGhostCount);
    for (int32_t id : kScreensFixtureGhosts)
    {
        data->debutGhostIds->Add(id);
        TalvexArraySet(data->ghostCount, id - 1, id + 1);
    }
    UserData::Save();
}
