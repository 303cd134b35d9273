#pragma once
// UserData: the one owner of the saved record. It keeps the record in memory (`data`), writes it
// to the save file (Save) and reads it back (Load), and carries the constant per-level tables of
// the game's progression. Main thread only; Save blocks until the file is on the disk.
#include "game/StoredData.h"

struct UserDataStatics;

struct UserData : TalvexObject
{
    StoredData* data;                          // replaced whole by Load
    TalvexArrayOf<int32_t>* levelTable;        // points to reach each level (99 levels)
    TalvexArrayOf<int32_t>* maxGhost;          // ghosts that may visit at once, by level (110)
    TalvexArrayOf<int32_t>* mayokeGoodsLevel;  // upper bound of the random charm kind, by level (100)

    void ctor();
    static void cctor();

    // Never null: made on first use and kept for the whole run.
    TALVEX_GET static UserData* instance();
    // Writes the record to the save file, replacing the old one only once the new one is whole. A
    // write that fails (a full disk, a folder another player holds) leaves the old file as it was
    // and is logged, once for a run of failures; the game plays on. Nothing is written once saves
    // have stopped (below).
    static void Save();
    // Replaces `data` by the saved record. False when there is no save file, and when the file
    // could not be read or holds a record the game cannot use: that one is first moved aside
    // ("<name>.unreadable", numbered when taken) with one log line giving the reason, so that the
    // new game's save never overwrites it. When it cannot be moved aside, saves stop (logged once)
    // until a later load finds the place free or a readable save in it, and the file stays as it
    // is. `data` is then unchanged.
    static bool Load();
TALVEX_UNLISTED:
    // Why saves stopped; null while the game saves.
    static TalvexString* savesStopped();
TALVEX_PUBLIC:
    static void BeforeSave();
    static void SwitchBGMOnOff();
    static void SwitchSEOnOff();
    static void SwitchVIBEOnOff();
    // maxGhost at the record's level; -1 when the level lies outside 0 to 99.
    int32_t getMaxGhost();
    // levelTable at `level`; -1 outside 0 to 98.
    int32_t needLevelUpPoint(int32_t level);

TALVEX_UNLISTED:
    // The save password setting (null or empty: none).
    static TalvexString* savePassword();
    static void set_savePassword(TalvexString* password);
    // The save file's full path.
    static TalvexString* SaveFilePath();
    TALVEX_OBJECT(UserData);

private:
    static UserDataStatics* Statics();
};

struct UserDataStatics
{
TALVEX_PRIVATE:
    UserData* singleton;
    // The save password: empty unless the build configures one (KYREL_GAME_SAVE_PASSWORD).
    // Empty saves with Deflate only; a different password makes earlier saves unreadable.
    TalvexString* savePassword;
    // Set when a save that could not be read could not be moved aside either: from then on
    // nothing is saved, so that the file on the disk is never written over. Says why.
    TalvexString* savesStopped;
    // The last save failed (its failure was logged once; the next failures are not).
    bool saveFailing;
};

// The save file's name in the persistent data folder.
extern const char* const kUserDataSavePath;   // "UserData"
// The key of the record's bytes in the file's table.
extern const char* const kUserDataTableKey;
