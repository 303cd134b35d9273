#include "game/HealTipWindow.h"
#include "game/Main.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;
} // namespace

void HealTipWindow_closeWindow(HealTipWindow* self)
{
    Main_Statics()->roomActionFlg = true;
    KE::Object_Destroy(KE::Component_get_gameObject(self));
}

TALVEX_CLASS(HealTipWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "HealTipWindow", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("closeWindow", HealTipWindow_closeWindow, kTalvexMethodPublic);
}
