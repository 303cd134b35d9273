// Must not compile: a method whose object is an unrelated class, registered on Ghost (its body
// would read Lamp's fields out of a Ghost). Built with TALVEX_COMPILE_CONTROL the method takes
// a Ghost, and one taking the managed base is accepted as well.
#include "talvex/Talvex.h"

struct Lamp : TalvexObject
{
    float brightness;
    TALVEX_OBJECT(Lamp);
};

struct Ghost : TalvexObject
{
    float alpha;
    TALVEX_OBJECT(Ghost);
};

static void Lamp_Dim(Lamp* self) { self->brightness *= 0.5f; }
static void Ghost_Fade(Ghost* self) { self->alpha *= 0.5f; }
static int32_t Object_Hash(TalvexObject*) { return 7; }

TALVEX_CLASS(Lamp, TalvexObject, "Assembly-CSharp", "", "Lamp", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(brightness, kTalvexFieldPublic);
    TALVEX_METHOD("Dim", Lamp_Dim, kTalvexMethodPublic);
}

TALVEX_CLASS(Ghost, TalvexObject, "Assembly-CSharp", "", "Ghost", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(alpha, kTalvexFieldPublic);
#ifdef TALVEX_COMPILE_CONTROL
    TALVEX_METHOD("Fade", Ghost_Fade, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetHashCode", Object_Hash, kTalvexMethodPublic);
#else
    TALVEX_METHOD("Fade", Lamp_Dim, kTalvexMethodPublic);
#endif
}

// The same holds in a block adding members to a class registered elsewhere.
#ifdef TALVEX_COMPILE_CONTROL
TALVEX_CLASS_EXTENSION(Ghost, MoreMembers) { TALVEX_METHOD("FadeAgain", Ghost_Fade, kTalvexMethodPublic); }
#else
TALVEX_CLASS_EXTENSION(Ghost, MoreMembers) { TALVEX_METHOD("FadeAgain", Ghost_Fade, kTalvexMethodPublic); TALVEX_METHOD("Dim", Lamp_Dim, kTalvexMethodPublic); }
#endif
