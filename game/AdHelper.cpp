// AdHelper: advertisement hooks kept for the scripts that call them; they do nothing (the game's
// adverts go through its advertisement controller).
#include "talvex/Talvex.h"
#include "talvex/TalvexMemberForms.h"

namespace
{
void AdHelper_Nothing() {}
} // namespace

struct AdHelper : TalvexObject { TALVEX_OBJECT(AdHelper); };
TALVEX_SCRIPT_CLASS(AdHelper, TalvexObject)
{
    for (const char* name : {"InitIMobileInterstatial", "StartIMobileInterstatial", "StopIMobileInterstatial", "InitGamefeatIcon",
                             "AddGamefeatIcon", "StartGamefeatIcon", "StopGamefeatIcon", "StartGamefeatWall",
                             "InitGamefeatInterstatial", "StartGamefeatInterstatial", "StopGamefeatInterstatial"})
        TALVEX_STATIC_METHOD(name, AdHelper_Nothing, kTalvexMethodPublic);
}
