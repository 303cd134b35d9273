#pragma once
// KyrelEngine.ProceduralPropertyDescription: what GetProceduralPropertyDescriptions tells of one
// input of a procedural material.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
struct ProceduralPropertyDescription : TalvexObject
{
    TalvexString* name;
    TalvexString* label;
    TalvexString* group;
    int32_t type;
    bool hasRange;
    float minimum;
    float maximum;
    float step;
    TalvexArrayOf<TalvexString*>* enumOptions;
    TalvexArrayOf<TalvexString*>* componentLabels;
    TALVEX_OBJECT(ProceduralPropertyDescription);
};
} // namespace KyrelEngine
