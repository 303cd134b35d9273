#include "game/SaveFile.h"
#include "talvex/corlib/Exceptions.h"

void SaveFile_Write(TalvexString*, TalvexString*, TalvexString*, StoredData*)
{
    TalvexRaise<TalvexNotSupportedException>("the save file is not written yet");
}

StoredData* SaveFile_ReadOrSetAside(TalvexString*, TalvexString*, TalvexString*)
{
    return nullptr;
}
