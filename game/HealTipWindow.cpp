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
    Main::Statics()->roomActionFlg = true;
    KE::Object::Destroy(gameObject());
}

TALVEX_SCRIPT_CLASS(HealTipWindow, KE::TalvexBehaviour)
{
    TALVEX_METHODS(kTalvexMethodPublic, closeWindow);
}
