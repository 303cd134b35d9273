// AdHelper: advertisement hooks kept for the scripts that call them; they do nothing (the game's
// adverts go through its advertisement controller).
#include "talvex/Talvex.h"

namespace
{
void AdHelper_Nothing() {}
} // namespace

struct AdHelper : TalvexObject { TALVEX_OBJECT(AdHelper); };
TALVEX_CLASS(AdHelper, TalvexObject, "Assembly-CSharp", "", "AdHelper", kTalvexTypeAttrPublic)
{
    for (const char* name : {"InitIMobileInterstatial", "StartIMobileInterstatial", "StopIMobileInterstatial", "InitGamefeatIcon",
                             "AddGamefeatIcon", "StartGamefeatIcon", "StopGamefeatIcon", "StartGamefeatWall",
                             "InitGamefeatInterstatial", "StartGamefeatInterstatial", "StopGamefeatInterstatial"})
        TALVEX_STATIC_METHOD(name, AdHelper_Nothing, kTalvexMethodPublic);
}
