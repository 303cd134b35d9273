// Yield instructions, coroutines and asynchronous operations.
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace
{
const uint32_t kPublic = kTalvexTypeAttrPublic;
const uint32_t kSealed = kTalvexTypeAttrPublic | kTalvexTypeAttrSealed;
const uint32_t kHidden = kTalvexFieldPrivate;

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

TALVEX_CLASS(YieldInstruction, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "YieldInstruction", kPublic) {}
TALVEX_CLASS(WaitForSeconds, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForSeconds", kSealed) { TALVEX_FIELD(m_Seconds, kHidden); }
TALVEX_CLASS(WaitForFixedUpdate, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForFixedUpdate", kSealed) {}
TALVEX_CLASS(WaitForEndOfFrame, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "WaitForEndOfFrame", kSealed) {}
TALVEX_CLASS(Coroutine, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "Coroutine", kSealed) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(AsyncOperation, YieldInstruction, KYREL_ENGINE_IMAGE, "KyrelEngine", "AsyncOperation", kPublic) { TALVEX_FIELD(m_Ptr, kHidden); }
TALVEX_CLASS(AssetBundleCreateRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleCreateRequest", kSealed) {}
TALVEX_CLASS(AssetBundleRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundleRequest", kSealed)
{
    TALVEX_FIELD(m_AssetBundle, kHidden); TALVEX_FIELD(m_Path, kHidden); TALVEX_FIELD(m_Type, kHidden);
}
TALVEX_CLASS(ResourceRequest, AsyncOperation, KYREL_ENGINE_IMAGE, "KyrelEngine", "ResourceRequest", kSealed) { TALVEX_FIELD(m_Path, kHidden); TALVEX_FIELD(m_Type, kHidden); }
TALVEX_CLASS(SetupCoroutine, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "SetupCoroutine", kSealed)
{
    TALVEX_STATIC_METHOD("InvokeMember", SetupCoroutine_InvokeMember, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("InvokeStatic", SetupCoroutine_InvokeStatic, kTalvexMethodPublic);
}
} // namespace KyrelEngine
