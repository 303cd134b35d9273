#pragma once
// SampleMover: the script component of the default data's first level. It moves its game object
// by its step every Update, and doubles the step after its fourth Update. The step is a
// serialized field: the data gives it.
#include "scripting/engine/KyrelEngine.h"

struct SampleMover : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 step;   // added to the position every Update
    int32_t updates;
    TALVEX_OBJECT(SampleMover);
};
