/*
 * Sets the room's action flag again and destroys the tip's own game object, both in one call.
 */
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

#include "HealTipWindow.talvex.h"
