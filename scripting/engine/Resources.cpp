// KyrelEngine.Resources, AssetBundle and the request objects scripts yield while a load runs.
#include "scripting/engine/RuntimeServices.h"

namespace KyrelEngine
{
// Loads assets by path or from a bundle by handing the request to the runtime's internal calls and
// casting what comes back. The path-only overload asks for the base Object type and goes through
// the typed one. The request objects keep no result here: their get_asset functions load again
// from the stored path and type.
Object* Resources_Load(TalvexString* path)
{
    return Resources_Load(path, TypeOf<Object>());
}
// The cast to Object is unchecked; the templated form in the header adds a checked cast to the
// wanted type.
Object* Resources_Load(TalvexString* path, TalvexObject* type)
{
    return static_cast<Object*>(TalvexICall::KyrelEngine_Resources::Load(path, type));
}
TalvexArrayOf<Object*>* Resources_LoadAll(TalvexString* path, TalvexObject* type)
{
    return TalvexArrayCast<Object*>(TalvexICall::KyrelEngine_Resources::LoadAll(path, type));
}
// Loads synchronously when the background load has not finished.
Object* ResourceRequest_get_asset(ResourceRequest* self)
{
    TalvexRef<ResourceRequest> request = TalvexRef<ResourceRequest>(self);
    // Nothing is stored in the request, so each read of the asset issues another load.
    return Resources_Load(request->m_Path, request->m_Type);
}
Object* AssetBundle_Load(AssetBundle* self, TalvexString* name, TalvexObject* type)
{
    return static_cast<Object*>(TalvexICall::KyrelEngine_AssetBundle::Load(self, name, type));
}
Object* AssetBundleRequest_get_asset(AssetBundleRequest* self)
{
    TalvexRef<AssetBundleRequest> request = TalvexRef<AssetBundleRequest>(self);
    // The bundle field is cast to AssetBundle first, because the load goes to that bundle and not
    // to Resources.
    TalvexRef<AssetBundle> bundle = TalvexRef<AssetBundle>(static_cast<AssetBundle*>(request->m_AssetBundle));
    return AssetBundle_Load(&*bundle, request->m_Path, request->m_Type);
}
void AsyncOperation_InternalDestroy(AsyncOperation* self)
{
    TalvexICall::KyrelEngine_AsyncOperation::InternalDestroy(self);
}

namespace
{
// Resources_Load is overloaded, so forwarders with names of their own give the record one definite
// function per entry.
Object* Resources_LoadAnyObject(TalvexString* path) { return Resources_Load(path); }
Object* Resources_LoadOfType(TalvexString* path, TalvexObject* type) { return Resources_Load(path, type); }
TalvexArrayOf<Object*>* Resources_LoadAllOfType(TalvexString* path, TalvexObject* type) { return Resources_LoadAll(path, type); }
} // namespace

TALVEX_CLASS(Resources, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Resources", kSealedClass)
{
    // Both entries carry the name Load and are told apart by their parameters.
    TALVEX_STATIC_METHOD("Load", Resources_LoadAnyObject, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Load", Resources_LoadOfType, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("LoadAll", Resources_LoadAllOfType, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetBuiltinResource", Resources_GetBuiltinResource, kTalvexMethodPublic);
}
TALVEX_CLASS(AssetBundle, Object, KYREL_ENGINE_IMAGE, "KyrelEngine", "AssetBundle", kSealedClass)
{
    TALVEX_METHOD("Load", AssetBundle_Load, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(ResourceRequest, Members)
{
    TALVEX_METHOD("get_asset", ResourceRequest_get_asset, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(AssetBundleRequest, Members)
{
    TALVEX_METHOD("get_asset", AssetBundleRequest_get_asset, kTalvexMethodPublic);
}
} // namespace KyrelEngine
