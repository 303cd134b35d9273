#pragma once
// StoredData: the player's whole saved state, one plain record that the scripts change directly
// and UserData writes to the save file after each change that must survive. The members are in
// the order the save file lists them; a new record holds zeros, false and nulls until UserData
// or the room's new-game step fills it. Times are whole seconds of TimeHelper.TickSec.
#include "talvex/Talvex.h"
#include "talvex/corlib/List.h"

struct StoredData : TalvexObject
{
    TalvexString* UniqueKey;            // the installation's identity (a version-4 GUID); never read
    TalvexString* Name;                 // unused
    bool BGMOn;                         // music switch
    bool SEOn;                          // effect and voice switch
    bool VIBEOn;                        // vibration switch
    float BGMVolume;                    // unused
    float SEVolume;                     // unused
    int64_t CreatedAt;
    int64_t ModifiedAt;                 // stamped right before every save
    int32_t tutoProgress;               // scenario step; 999 is free play, 0 a new game
    int32_t level;                      // 0 to 98
    int32_t fire;                       // points to spend
    bool debutGhostFlg;
    TalvexList<int32_t>* debutGhostIds; // ghosts met, in order of meeting
    TalvexList<int32_t>* firstMovieIds; // ghosts whose first-appearance scene has played
    int32_t deadRoomInNewGhostId;       // ghost placed at the next room start; -1 none
    TalvexArrayOf<int32_t>* ghostCount; // banishments per ghost (index: id - 1), 35 cells
    int64_t lastInRoomTime;
    int32_t inRoomGhostCount;
    int64_t nextGhostCommingTime;
    bool hamaya01;
    bool hamaya02;
    int32_t hamayaSCount;
    bool hamaya03;
    bool fuda01;
    bool fuda02;
    int32_t fudaSCount;
    bool fuda03;
    TalvexString* lastStartupDate;      // date text of the last daily item refill
    bool appReview;
    bool appReviewOfuda;
    int32_t hamayaUse;                  // unused
    int32_t girlLife;
    int32_t maxGirlLife;
    int64_t lastHealTime;
    int32_t girlAttack;
    bool gotHealItem;

TALVEX_UNLISTED:
    static StoredData* New();
    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(StoredData);
};

// The number of ghosts, so the cells of ghostCount.
constexpr int32_t kStoredGhostCount = 35;
// The highest level a record may hold.
constexpr int32_t kStoredMaxLevel = 98;
// The highest scenario step: free play.
constexpr int32_t kStoredLastStep = 999;
// The met list's mark of the ending (one past the ghosts), which the ending adds.
constexpr int32_t kStoredEndingMark = kStoredGhostCount + 1;
// Bounds a loaded record is held to (checked when the save is read): the scripts loop
// once per heart, add to points and counts and subtract times from the clock, so values beyond
// these would hang a start or overflow. They lie far beyond anything a game reaches.
constexpr int32_t kStoredMaxLife = 999;
constexpr int32_t kStoredMaxCount = 1000000000;
// Times either way of zero within a quarter of the range: the clock's seconds added to or taken
// from them cannot overflow (tests and a clock set far ahead use times beyond the calendar).
constexpr int64_t kStoredMaxTime = int64_t(1) << 62;
