#include "game/StoredData.h"

StoredData* StoredData_New()
{
    return TalvexNew<StoredData>(TalvexClassOf<StoredData>());
}

TALVEX_CLASS(StoredData, TalvexObject, "Assembly-CSharp", "", "StoredData", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_FIELD(UniqueKey, kTalvexFieldPublic);
    TALVEX_FIELD(Name, kTalvexFieldPublic);
    TALVEX_FIELD(BGMOn, kTalvexFieldPublic);
    TALVEX_FIELD(SEOn, kTalvexFieldPublic);
    TALVEX_FIELD(VIBEOn, kTalvexFieldPublic);
    TALVEX_FIELD(BGMVolume, kTalvexFieldPublic);
    TALVEX_FIELD(SEVolume, kTalvexFieldPublic);
    TALVEX_FIELD(CreatedAt, kTalvexFieldPublic);
    TALVEX_FIELD(ModifiedAt, kTalvexFieldPublic);
    TALVEX_FIELD(tutoProgress, kTalvexFieldPublic);
    TALVEX_FIELD(level, kTalvexFieldPublic);
    TALVEX_FIELD(fire, kTalvexFieldPublic);
    TALVEX_FIELD(debutGhostFlg, kTalvexFieldPublic);
    TALVEX_FIELD(debutGhostIds, kTalvexFieldPublic);
    TALVEX_FIELD(firstMovieIds, kTalvexFieldPublic);
    TALVEX_FIELD(deadRoomInNewGhostId, kTalvexFieldPublic);
    TALVEX_FIELD(ghostCount, kTalvexFieldPublic);
    TALVEX_FIELD(lastInRoomTime, kTalvexFieldPublic);
    TALVEX_FIELD(inRoomGhostCount, kTalvexFieldPublic);
    TALVEX_FIELD(nextGhostCommingTime, kTalvexFieldPublic);
    TALVEX_FIELD(hamaya01, kTalvexFieldPublic);
    TALVEX_FIELD(hamaya02, kTalvexFieldPublic);
    TALVEX_FIELD(hamayaSCount, kTalvexFieldPublic);
    TALVEX_FIELD(hamaya03, kTalvexFieldPublic);
    TALVEX_FIELD(fuda01, kTalvexFieldPublic);
    TALVEX_FIELD(fuda02, kTalvexFieldPublic);
    TALVEX_FIELD(fudaSCount, kTalvexFieldPublic);
    TALVEX_FIELD(fuda03, kTalvexFieldPublic);
    TALVEX_FIELD(lastStartupDate, kTalvexFieldPublic);
    TALVEX_FIELD(appReview, kTalvexFieldPublic);
    TALVEX_FIELD(appReviewOfuda, kTalvexFieldPublic);
    TALVEX_FIELD(hamayaUse, kTalvexFieldPublic);
    TALVEX_FIELD(girlLife, kTalvexFieldPublic);
    TALVEX_FIELD(maxGirlLife, kTalvexFieldPublic);
    TALVEX_FIELD(lastHealTime, kTalvexFieldPublic);
    TALVEX_FIELD(girlAttack, kTalvexFieldPublic);
    TALVEX_FIELD(gotHealItem, kTalvexFieldPublic);
}
