#include "game/StoredData.h"
#include "scripting/engine/ScriptMembers.h"

StoredData* StoredData::New()
{
    return TalvexNew<StoredData>();
}

TALVEX_CLASS(StoredData, TalvexObject, "Assembly-CSharp", "", "StoredData", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELDS(kTalvexFieldPublic, UniqueKey, Name, BGMOn, SEOn, VIBEOn, BGMVolume, SEVolume, CreatedAt, ModifiedAt, tutoProgress,
                  level, fire, debutGhostFlg, debutGhostIds, firstMovieIds, deadRoomInNewGhostId, ghostCount, lastInRoomTime,
                  inRoomGhostCount, nextGhostCommingTime, hamaya01, hamaya02, hamayaSCount, hamaya03, fuda01, fuda02, fudaSCount, fuda03,
                  lastStartupDate, appReview, appReviewOfuda, hamayaUse, girlLife, maxGirlLife, lastHealTime, girlAttack, gotHealItem);
}
