// The engine side of the KyrelEngine.AssetBundle internal calls (definition list in
// Runtime/AssetBundles/Bindings/AssetBundleCalls.h).
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/AssetBundles/Bindings/AssetBundleCalls.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexCalls.h"

namespace
{
TalvexObject* KyrelEngine_AssetBundle_Load(TalvexObject* self, TalvexString* name, TalvexObject* type)
{
    RequireScriptingObject(type);
    // A managed bundle whose native one is gone raises with an empty message.
    AssetBundle* bundle = ScriptingObjectToObjectOrRaise<AssetBundle>(self);
    return ObjectToScriptingObject(bundle->Load(ScriptingStringToUtf8(name), type));
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_ASSETBUNDLE_INTERNAL_CALLS)

void RegisterAssetBundleInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_ASSETBUNDLE_INTERNAL_CALLS));
}
