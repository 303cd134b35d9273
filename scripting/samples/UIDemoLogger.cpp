#include "scripting/samples/UIDemoLogger.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
void LogWithName(UIDemoLogger* self, const char* what)
{
    KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew(what), KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(self))));
}
void UIDemoLogger_OnClicked(UIDemoLogger* self) { LogWithName(self, "clicked "); }
void UIDemoLogger_OnDragBegun(UIDemoLogger* self) { LogWithName(self, "begin drag "); }
void UIDemoLogger_OnDragged(UIDemoLogger* self) { LogWithName(self, "drag "); }
void UIDemoLogger_OnDragEnded(UIDemoLogger* self) { LogWithName(self, "end drag "); }
} // namespace

TALVEX_CLASS(UIDemoLogger, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "UIDemoLogger", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnClicked", UIDemoLogger_OnClicked, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragBegun", UIDemoLogger_OnDragBegun, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragged", UIDemoLogger_OnDragged, kTalvexMethodPublic);
    TALVEX_METHOD("OnDragEnded", UIDemoLogger_OnDragEnded, kTalvexMethodPublic);
}
