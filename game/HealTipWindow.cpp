#include "game/HealTipWindow.h"
#include "game/Main.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexMetadata.h"

namespace
{
namespace KE = KyrelEngine;
} // namespace

void HealTipWindow::closeWindow()
{
    Main_Statics()->roomActionFlg = true;
    KE::Object::Destroy(gameObject());
}

TALVEX_CLASS(HealTipWindow, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "HealTipWindow", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("closeWindow", HealTipWindow::closeWindow, kTalvexMethodPublic);
}
