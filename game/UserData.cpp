/*
 * Holds the game's progress record in one lazily made object and moves it to and from the save
 * file. instance() builds that object on first use, and its constructor fills the per-level tables
 * and a fresh record, so a game without a save starts from there. Save stamps the record and hands
 * it to SaveFile_Write; Load swaps in the record that SaveFile_ReadOrSetAside returns. The two
 * share savesStopped: Load clears it, sets it again if reading raises, and Save writes nothing
 * while it is set. The table lookups answer -1 for a level out of range.
 */
#include "game/UserData.h"
#include <random>
#include "game/SaveFile.h"
#include "game/TimeHelper.h"
#include "talvex/corlib/Exceptions.h"
#include "talvex/corlib/String.h"
#include "scripting/engine/ScriptMembers.h"

#ifndef KYREL_GAME_SAVE_PASSWORD
#define KYREL_GAME_SAVE_PASSWORD ""
#endif

const char* const kUserDataSavePath = "UserData";
const char* const kUserDataTableKey = "UserData";

namespace
{
// The save file's name in the persistent data folder, with its leading separator.
const char* const kUserDataFileName = "/UserData.save";

// An array of `length` cells filled run by run: (value, count) pairs, the last value filling
// what is left.
TalvexArrayOf<int32_t>* UserData_Table(int32_t length, std::initializer_list<std::pair<int32_t, int32_t>> runs)
{
    // The last pair may carry a count of 0: it writes no cell in the loop but still becomes the
    // value for the rest. With length 110 and {1, 2}, {2, 5} up to {7, 0}, cells 0 and 1 get 1,
    // cells 2 to 6 get 2, and the 7 fills the cells from 29 on.
    TalvexArrayOf<int32_t>* table = TalvexArrayNewOf<int32_t>(length);
    int32_t at = 0;
    int32_t last = 0;
    for (const auto& [value, count] : runs)
    {
        // The length test cuts off runs that together ask for more cells than the table has, so no
        // write goes past its end.
        for (int32_t i = 0; i < count && at < length; ++i)
            TalvexArraySet(table, at++, value);
        last = value;
    }
    while (at < length)
        TalvexArraySet(table, at++, last);
    return table;
}

// A random (version 4) identifier as 8-4-4-4-12 lower-case hexadecimal groups.
TalvexString* UserData_NewGuidText()
{
    std::random_device source;
    uint8_t bytes[16];
    for (int i = 0; i < 16; i += 4)
    {
        const uint32_t word = source();
        for (int j = 0; j < 4; ++j)
            bytes[i + j] = uint8_t(word >> (8 * j));
    }
    // The high half of byte 6 becomes 4, the version, and the top two bits of byte 8 become binary
    // 10, the variant: 0xff turns into 0x4f and 0xbf. The other 122 bits stay random.
    bytes[6] = uint8_t((bytes[6] & 0x0f) | 0x40);
    bytes[8] = uint8_t((bytes[8] & 0x3f) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 16; ++i)
    {
        // The groups are 4, 2, 2, 2 and 6 bytes long, so a dash goes in before bytes 4, 6, 8 and
        // 10.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return TalvexStringNew(text.c_str());
}

// Falls back to the exception's class name when it has no message, so the result is never null for
// want of one. Load relies on this: it stores the text in savesStopped, where null would mean that
// saving goes on.
TalvexString* UserData_ExceptionText(const TalvexExceptionWrapper& error)
{
    TalvexException* exception = TalvexCast<TalvexException>(error.GetException());
    return exception->message != nullptr ? exception->message : TalvexStringNew(TalvexClassGetName(TalvexObjectGetClass(exception)));
}
} // namespace

UserDataStatics* UserData::Statics() { return TalvexStaticsOf<UserDataStatics, UserData>(); }

void UserData::cctor()
{
    Statics()->savePassword = TalvexStringNew(KYREL_GAME_SAVE_PASSWORD);
}

void UserData::ctor()
{
    // The index is the level: level 1 needs 150 points, level 24 needs 9450, and levels 25 to 98
    // all hold the closing 10000.
    levelTable = UserData_Table(99, {{0, 1}, {150, 1}, {200, 1}, {350, 1}, {550, 1}, {800, 1}, {1050, 1}, {1400, 1},
                                           {1750, 1}, {2100, 1}, {2550, 1}, {3000, 1}, {3450, 1}, {3900, 1}, {4350, 1},
                                           {4800, 1}, {5250, 1}, {5700, 1}, {6150, 1}, {6700, 1}, {7250, 1}, {7800, 1},
                                           {8350, 1}, {8900, 1}, {9450, 1}, {10000, 0}});
    // Levels 0 and 1 allow one ghost, levels 2 to 6 two, and from level 29 on the limit stays at
    // 7.
    maxGhost = UserData_Table(110, {{1, 2}, {2, 5}, {3, 5}, {4, 5}, {5, 6}, {6, 6}, {7, 0}});
    // The bound is 0 for levels 0 to 3, 1 for levels 4 to 8, and stays at 6 from level 31 on.
    mayokeGoodsLevel = UserData_Table(100, {{0, 4}, {1, 5}, {2, 5}, {3, 5}, {4, 6}, {5, 6}, {6, 0}});
    StoredData* data = StoredData::New();
    data->UniqueKey = UserData_NewGuidText();
    data->BGMOn = true;
    data->SEOn = true;
    data->CreatedAt = TimeHelper::TickSec();
    this->data = data;
}

UserData* UserData::instance()
{
    UserDataStatics* statics = Statics();
    if (statics->singleton == nullptr)
        statics->singleton = TalvexNew<UserData>();
    return statics->singleton;
}

TalvexString* UserData::savePassword()
{
    return Statics()->savePassword;
}

void UserData::set_savePassword(TalvexString* password)
{
    Statics()->savePassword = password;
}

TalvexString* UserData::SaveFilePath()
{
    return TalvexStr(KyrelEngine::Application::persistentDataPath(), kUserDataFileName);
}

void UserData::BeforeSave()
{
    // Goes through instance(), so it stamps the record held at this moment, which is the loaded
    // one after a Load.
    instance()->data->ModifiedAt = TimeHelper::TickSec();
}

TalvexString* UserData::savesStopped()
{
    return Statics()->savesStopped;
}

void UserData::Save()
{
    UserData* self = instance();
    UserDataStatics* statics = Statics();
    // Leaves before the time stamp, so a stopped save changes neither the record nor the file.
    if (statics->savesStopped != nullptr)
        return;
    KyrelEngine::Debug::Log(TalvexStr("Save: tutoProgress ", self->data->tutoProgress));
    // Must come before the write for the file to carry the new ModifiedAt. The stamp stays in the
    // record even if the write then fails.
    BeforeSave();
    try
    {
        SaveFile_Write(SaveFilePath(), TalvexStringNew(kUserDataTableKey), savePassword(), self->data);
        // A success ends the run of failures, so the next failure is logged again.
        statics->saveFailing = false;
    }
    catch (const TalvexExceptionWrapper& error)
    {
        // A script that saves is in the middle of a change: raising would leave it half made.
        if (!statics->saveFailing)
            KyrelEngine::Debug::LogWarning(TalvexStr("The game could not be saved (", UserData_ExceptionText(error), "); the save file stays as it was and the game plays on."));
        statics->saveFailing = true;
    }
}

bool UserData::Load()
{
    UserData* self = instance();
    // Saves stop only while an unreadable file holds the save's place; each load looks again.
    Statics()->savesStopped = nullptr;
    StoredData* loaded = nullptr;
    try
    {
        loaded = SaveFile_ReadOrSetAside(SaveFilePath(), TalvexStringNew(kUserDataTableKey), savePassword());
    }
    catch (const TalvexExceptionWrapper& error)
    {
        // Unreadable and still in the save's place: a new game's save would write over it.
        UserDataStatics* statics = Statics();
        statics->savesStopped = UserData_ExceptionText(error);
        KyrelEngine::Debug::LogError(TalvexStr("The game saves nothing from now on: ", statics->savesStopped, " The file stays as it is."));
        return false;
    }
    if (loaded == nullptr)
        return false;
    // The pointer is swapped, not the contents: code that kept the old `data` pointer would go on
    // changing a record that Save no longer writes. Fetch `data` again after a load.
    self->data = loaded;
    return true;
}

void UserData::SwitchBGMOnOff()
{
    StoredData* data = instance()->data;
    data->BGMOn = !data->BGMOn;
}

void UserData::SwitchSEOnOff()
{
    StoredData* data = instance()->data;
    data->SEOn = !data->SEOn;
}

void UserData::SwitchVIBEOnOff()
{
    StoredData* data = instance()->data;
    data->VIBEOn = !data->VIBEOn;
}

int32_t UserData::getMaxGhost()
{
    // As an unsigned number a negative level becomes huge (-1 is 4294967295), so the one
    // comparison rejects both ends. The table's 110 cells cover the accepted 0 to 99.
    const uint32_t level = uint32_t(data->level);
    if (level > 99u)
        return -1;
    return TalvexArrayGet(maxGhost, intptr_t(level));
}

int32_t UserData::needLevelUpPoint(int32_t level)
{
    if (level < 0 || level >= int32_t(levelTable->length))
        return -1;
    return TalvexArrayGet(levelTable, level);
}

#include "UserData.talvex.h"
