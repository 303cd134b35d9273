/*
 * Allocates a blank saved-state record and leaves filling it to callers.
 */
#include "game/StoredData.h"
#include "scripting/engine/ScriptMembers.h"

StoredData* StoredData::New()
{
    return TalvexNew<StoredData>();
}

#include "StoredData.talvex.h"
