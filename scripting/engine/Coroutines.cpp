// Yield instructions, coroutines and asynchronous operations.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
// Calls by name on behalf of coroutines started by name; by-name calls come with the script
// behaviours, until then nothing is called.
TalvexObject* SetupCoroutine_InvokeMember(TalvexObject*, TalvexString*, TalvexObject*)
{
    return nullptr;
}
TalvexObject* SetupCoroutine_InvokeStatic(TalvexObject*, TalvexString*, TalvexObject*)
{
    return nullptr;
}
} // namespace

TALVEX_CLASS(YieldInstruction, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "YieldInstruction", kPublicClass) {}
TALVEX_CLASS(WaitForSeconds, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForSeconds", kSealedClass) { TALVEX_FIELD(m_Seconds, kHiddenField); }
TALVEX_CLASS(WaitForFixedUpdate, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForFixedUpdate", kSealedClass) {}
TALVEX_CLASS(WaitForEndOfFrame, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForEndOfFrame", kSealedClass) {}
TALVEX_CLASS(Coroutine, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "Coroutine", kSealedClass) { TALVEX_FIELD(m_Ptr, kHiddenField); }
TALVEX_CLASS(AsyncOperation, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "AsyncOperation", kPublicClass) { TALVEX_FIELD(m_Ptr, kHiddenField); }
TALVEX_CLASS(AssetBundleCreateRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleCreateRequest", kSealedClass) {}
TALVEX_CLASS(AssetBundleRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleRequest", kSealedClass)
{
    TALVEX_FIELD(m_AssetBundle, kHiddenField); TALVEX_FIELD(m_Path, kHiddenField); TALVEX_FIELD(m_Type, kHiddenField);
}
TALVEX_CLASS(ResourceRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "ResourceRequest", kSealedClass) { TALVEX_FIELD(m_Path, kHiddenField); TALVEX_FIELD(m_Type, kHiddenField); }
TALVEX_CLASS(SetupCoroutine, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SetupCoroutine", kSealedClass)
{
    TALVEX_STATIC_METHOD("InvokeMember", SetupCoroutine_InvokeMember, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("InvokeStatic", SetupCoroutine_InvokeStatic, kTalvexMethodPublic);
}
} // namespace KyrelEngine
