// The engine side of the internal calls of resources, asset bundles, asynchronous operations,
// scriptable objects and web requests.
#include <cstring>
#include <string_view>
#include <type_traits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageFileCoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/Bindings/Calls/ServicesCalls.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/KyrelEngine.h"

// ---- Seams ------------------------------------------------------------------------------------
const IScriptResourceService::Container& IScriptResourceService::GetContainer()
{
    // The reference returned below must bind to the manager's own map. If the two types differed
    // but converted, it would refer to a temporary, so a mismatch stops the build here.
    static_assert(std::is_same_v<Container, ResourceManager::Container>, "the seam hands out the manager's container");
    if (const ResourceManager* manager = GetResourceManagerFromContext())
        return manager->GetContainer();
    // A function-local static outlives the call, so callers may keep iterating over the returned
    // reference while no manager exists.
    static const Container s_Empty;
    return s_Empty;
}

// The path is matched as given, so the caller must lower-case it first, as
// KyrelEngine_Resources_Load does. Without a manager the range is empty and a loop over it runs
// zero times.
IScriptResourceService::Range IScriptResourceService::FindPath(std::string_view path)
{
    if (const ResourceManager* manager = GetResourceManagerFromContext())
        return manager->GetPathRange(path);
    // Both ends come from one container, since only iterators of the same map may be compared.
    const Container& none = GetContainer();
    return Range(none.end(), none.end());
}

void IScriptResourceService::PreloadDependencies(int32_t instanceID)
{
    if (ResourceManager* manager = GetResourceManagerFromContext())
        manager->PreloadDependencies(instanceID);
}

Object* IScriptResourceService::GetBuiltinResource(int classID, const std::string& path)
{
    return GetBuiltinResourceTable().GetResource(classID, path.c_str());
}

// This sits outside the unnamed namespace because the header declares it extern, so other files
// can compare an error with it.
const char* const kNoNetworkErrorText = "Could not connect: no network service";

namespace
{
IScriptResourceService s_NoResources;
// The pointer is not owned: an installed service must stay alive until another one, or null, is
// set. The setter swaps null for the default, so the getter can dereference without a test.
IScriptResourceService* s_Resources = &s_NoResources;

// A request that ended at once with an error: nothing to reach the network with.
class FailedWebRequest : public ScriptWebRequest
{
public:
    // Being done from the start, the request gives polling scripts their end at once: progress 1,
    // the error text, no headers and no data.
    bool IsDone() override { return true; }
    float GetProgress() override { return 1.0f; }
    std::string GetError() override { return kNoNetworkErrorText; }
    std::string GetResponseHeaders() override { return std::string(); }
    // The result is a reference, so the empty vector is a member and lives as long as the request
    // does.
    const std::vector<uint8_t>& GetData() override { return m_None; }
    void Cancel() override {}

private:
    std::vector<uint8_t> m_None;
};
class NoWebService : public IScriptWebService
{
public:
    ScriptWebRequest* CreateRequest(const std::string&, const uint8_t*, int, const std::map<std::string, std::string>&) override
    {
        // The base constructor starts the count at one. That reference goes to the caller:
        // KyrelEngine_WWW_InitWWW stores it in m_Ptr and KyrelEngine_WWW_DestroyWWW releases it.
        return new FailedWebRequest;
    }
    void OpenURL(const std::string&) override {}
};
NoWebService s_NoWeb;
IScriptWebService* s_Web = &s_NoWeb;
} // namespace

void SetScriptResourceService(IScriptResourceService* service) { s_Resources = service != nullptr ? service : &s_NoResources; }
IScriptResourceService& GetScriptResourceService() { return *s_Resources; }
void SetScriptWebService(IScriptWebService* service) { s_Web = service != nullptr ? service : &s_NoWeb; }
IScriptWebService& GetScriptWebService() { return *s_Web; }

namespace
{
// Only A to Z change. The bytes of a multi-byte UTF-8 character all lie outside that range, so
// "UI/Ärger" becomes "ui/Ärger" with its Ä intact. Container keys must follow the same rule to be
// found.
EngineString ResourcePathLowerCase(TalvexString* text)
{
    EngineString lower = ScriptingStringToUtf8(text);
    for (char& c : lower)
    {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return lower;
}

// The object check comes before the class lookup, so the class is read only from an object that
// passed it.
ScriptingClassPtr RequireTypeClass(TalvexObject* type)
{
    RequireScriptingObject(type);
    return GetScriptingClassFromSystemType(type);
}

// The entry's managed object when it is of the class, else the managed object of a component
// of the type on it when it is a game object; null otherwise. Loads the object (resource-folder
// assets stay on disk until asked for) and its dependencies first.
TalvexObject* MatchResourceEntry(int32_t instanceID, TalvexObject* type, ScriptingClassPtr klass, int32_t* matchedID)
{
    // Dependencies before the object: a prefab's behaviours read their fields only when their
    // script assets are loaded already.
    GetScriptResourceService().PreloadDependencies(instanceID);
    // A null here, or from the conversion below, means this entry has nothing to offer. The
    // callers then go on to the next entry instead of failing.
    Object* object = PPtrBase::Resolve(instanceID);
    if (object == nullptr)
        return nullptr;
    TalvexObject* managed = ObjectToScriptingObject(object);
    if (managed == nullptr)
        return nullptr;
    // Derived classes match too, so asking for a base class accepts an entry of any class below
    // it.
    if (IsScriptingClassSubclassOf(GetScriptingObjectClass(managed), klass))
    {
        *matchedID = instanceID;
        return managed;
    }
    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
    {
        // This is how asking for a component type finds a prefab: the entry is the game object,
        // but the component is what the script receives.
        if (TalvexObject* component = GetComponentByType(*gameObject, type))
        {
            *matchedID = GetScriptingObjectInstanceId(component);
            // The ID reported is the component's and not the entry's, because
            // KyrelEngine_Resources_LoadAll resolves its results again from these IDs.
            return component;
        }
    }
    return nullptr;
}

} // namespace

// ---- KyrelEngine.Resources --------------------------------------------------------------------
namespace
{
// The path is lower-cased, all entries stored under it are looked up, and the first one that
// yields an object of the wanted type is returned. Null means that no entry matched.
TalvexObject* KyrelEngine_Resources_Load(TalvexString* path, TalvexObject* type)
{
    ScriptingClassPtr klass = RequireTypeClass(type);
    // Short ASCII paths (nearly all) are lower-cased on the stack; others through UTF-8.
    char shortPath[256];
    // This view points into shortPath or longPath, so both buffers are declared at function level
    // and outlive the lookup.
    std::string_view lower;
    EngineString longPath;
    // A null path counts as length 0 and is looked up as the empty path.
    const int32_t length = path != nullptr ? TalvexStringLength(path) : 0;
    const char16_t* units = path != nullptr ? TalvexStringChars(path) : nullptr;
    // A path of exactly 256 units still fits, because the view carries its length and needs no
    // terminator.
    bool ascii = length <= int32_t(sizeof(shortPath));
    for (int32_t i = 0; ascii && i < length; ++i)
    {
        const char16_t unit = units[i];
        // The first unit of 0x80 or above ends the loop. What was copied so far is then dropped
        // and the whole path is converted again below.
        ascii = unit < 0x80;
        shortPath[i] = unit >= u'A' && unit <= u'Z' ? char(unit - u'A' + 'a') : char(unit);
    }
    // For "UI/Icon" the buffer now holds "ui/icon" and the view covers 7 characters.
    if (ascii)
        lower = std::string_view(shortPath, size_t(length));
    else
    {
        longPath = ResourcePathLowerCase(path);
        lower = std::string_view(longPath);
    }
    const auto range = GetScriptResourceService().FindPath(lower);
    // Several assets can share one path, for example a texture and a text file of the same name;
    // the type decides between them. Among entries that all match, the container's order decides.
    for (auto it = range.first; it != range.second; ++it)
    {
        int32_t matched = 0;
        if (TalvexObject* found = MatchResourceEntry(it->second.GetInstanceID(), type, klass, &matched))
            return found;
    }
    return nullptr;
}

// Two passes are made: the first loads and tests the entries and gathers instance IDs, the second
// fills an array whose length is known by then. No match gives an array of length 0, not null.
TalvexArray* KyrelEngine_Resources_LoadAll(TalvexString* path, TalvexObject* type)
{
    ScriptingClassPtr klass = RequireTypeClass(type);
    const EngineString folder = ResourcePathLowerCase(path);
    std::vector<int32_t> collected;
    for (const auto& entry : GetScriptResourceService().GetContainer())
    {
        // The folder was lower-cased above because the keys are lower-case. The whole container is
        // walked, so the cost grows with all the entries and not only with those in the folder.
        if (!PathStartsWithFolder(entry.first, folder))
            continue;
        int32_t matched = 0;
        // The ID can be that of a component found on a prefab, so matched is stored and not the
        // entry's own ID.
        if (MatchResourceEntry(entry.second.GetInstanceID(), type, klass, &matched) != nullptr)
            collected.push_back(matched);
    }
    TalvexArrayOf<KyrelEngine::Object*>* result = TalvexArrayNewOf<KyrelEngine::Object*>(collected.size());
    for (size_t i = 0; i < collected.size(); ++i)
        TalvexArraySet(result, i, static_cast<KyrelEngine::Object*>(ResolveInstanceIdToScriptingObject(collected[i])));
    return result;
}

TalvexArray* KyrelEngine_Resources_FindObjectsOfTypeAll(TalvexObject* type)
{
    return FindAllObjectsOfType(type, 2);
}

TalvexObject* KyrelEngine_Resources_GetBuiltinResource(TalvexObject* type, TalvexString* path)
{
    ScriptingClassPtr klass = RequireTypeClass(type);
    const EngineString name = ScriptingStringToUtf8(path);
    // Only an empty name raises. A name the table does not know ends in the null return below.
    if (name.empty())
        RaiseArgumentException("Invalid path");
    Object* object = GetScriptResourceService().GetBuiltinResource(ClassIdForScriptingClass(klass), std::string(name.c_str(), name.size()));
    TalvexObject* managed = ObjectToScriptingObject(object);
    // The table is asked by class ID, which need not settle the script class, so the managed
    // object is tested as well. An object of another class gives null.
    if (managed == nullptr || !IsScriptingClassSubclassOf(GetScriptingObjectClass(managed), klass))
        return nullptr;
    return managed;
}

void KyrelEngine_AssetBundleCreateRequest_DisableCompatibilityChecks(TalvexObject*) {}
TalvexObject* KyrelEngine_AssetBundleCreateRequest_get_assetBundle(TalvexObject*) { return nullptr; }

// Clears the pointer as it releases, so a second call (the finalizer after an explicit one)
// releases nothing more.
void KyrelEngine_AsyncOperation_InternalDestroy(TalvexObject* self)
{
    // The local copy keeps the pointer for the release after the field is cleared. Once released,
    // the operation is not touched here again.
    AsyncOperation* operation = static_cast<AsyncOperation*>(GetNativeRecordOrThrow(self));
    static_cast<KyrelEngine::AsyncOperation*>(self)->m_Ptr = nullptr;
    operation->Release();
}
} // namespace

// ---- KyrelEngine.ScriptableObject -------------------------------------------------------------
namespace
{
void KyrelEngine_ScriptableObject_Internal_CreateScriptableObject(TalvexObject* self) { AdoptScriptableObject(self); }
TalvexObject* KyrelEngine_ScriptableObject_CreateInstance(TalvexString* className)
{
    // The converted text is a temporary that lives until the call returns, so the pointer is good
    // only during the call.
    return CreateScriptableObjectByName(ScriptingStringToUtf8(className).c_str());
}
TalvexObject* KyrelEngine_ScriptableObject_CreateInstanceFromType(TalvexObject* type) { return CreateScriptableObjectOfType(type); }
} // namespace

// ---- KyrelEngine.WWW --------------------------------------------------------------------------
namespace
{
const char* const kEngineVersionHeader = "X-Kyrel-Version";
const char* const kEngineVersionText = "4.6.7r1";

// This is the gate for the calls that need a live request: a null self and a request already
// destroyed raise the same exception. The pointer is borrowed, with no reference taken. m_Ptr is
// untyped, so what is stored there must have been a ScriptWebRequest pointer for this cast to be
// right.
ScriptWebRequest* Request(TalvexObject* self)
{
    void* request = self != nullptr ? static_cast<KyrelEngine::WWW*>(self)->m_Ptr : nullptr;
    if (request == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    return static_cast<ScriptWebRequest*>(request);
}

void KyrelEngine_WWW_InitWWW(TalvexObject* self, TalvexString* url, TalvexArray* postData, TalvexArray* headerStrings)
{
    RequireScriptingObject(self);
    const EngineString urlText = ScriptingStringToUtf8(url);
    const std::string address(urlText.c_str(), urlText.size());
    std::map<std::string, std::string> headers;
    // Pairs of key and value; a trailing unpaired text is ignored, a repeated key keeps the last.
    TalvexArrayOf<TalvexString*>* strings = headerStrings != nullptr ? TalvexArrayCast<TalvexString*>(headerStrings) : nullptr;
    // The length is signed so that length - 1 is -1 for an empty array and the loop is skipped; an
    // unsigned length would wrap to a huge bound.
    const int64_t length = strings != nullptr ? int64_t(strings->length) : 0;
    // With 5 texts, i takes the values 0 and 2, and the text at index 4 is left out.
    for (int64_t i = 0; i < length - 1; i += 2)
    {
        const EngineString key = ScriptingStringToUtf8(TalvexArrayGet(strings, size_t(i)));
        const EngineString value = ScriptingStringToUtf8(TalvexArrayGet(strings, size_t(i + 1)));
        headers[std::string(key.c_str(), key.size())] = std::string(value.c_str(), value.size());
    }
    // The test is case-sensitive and takes "https" as well, but not "HTTP" or "file". It runs
    // after the script's headers are stored, so the engine's value replaces one that a script gave
    // under the same key.
    if (address.size() > 3 && address.compare(0, 4, "http") == 0)
        headers[kEngineVersionHeader] = kEngineVersionText;

    const uint8_t* data = nullptr;
    // A length of -1 with null data means a plain download, which differs from a post with an
    // empty body.
    int dataLength = -1;
    if (postData != nullptr)
    {
        TalvexArrayOf<uint8_t>* bytes = TalvexArrayCast<uint8_t>(postData);
        dataLength = int(bytes->length);
        // An empty body still needs a non-null pointer, or the service would take it for a plain
        // download. Element 0 of an empty array does not exist, so the pointer comes from a
        // literal.
        data = dataLength != 0 ? &TalvexArrayAt(bytes, 0) : reinterpret_cast<const uint8_t*>("");
    }
    // The data points into the script's own array, so a service that sends the body after this
    // call needs its own copy. The reference returned by the service now belongs to m_Ptr.
    static_cast<KyrelEngine::WWW*>(self)->m_Ptr = GetScriptWebService().CreateRequest(address, data, dataLength, headers);
}

void KyrelEngine_WWW_DestroyWWW(TalvexObject* self, bool cancel)
{
    if (self == nullptr)
        return;
    KyrelEngine::WWW* www = static_cast<KyrelEngine::WWW*>(self);
    ScriptWebRequest* request = static_cast<ScriptWebRequest*>(www->m_Ptr);
    // Clearing the field before the release makes a second destroy stop at the null test below,
    // and makes later property reads raise the disposed exception.
    www->m_Ptr = nullptr;
    if (request == nullptr)
        return;
    // Only a request that is still running is cancelled; a finished one is just released.
    if (cancel && !request->IsDone())
        request->Cancel();
    // This gives back the reference from creation. If the service holds one of its own, the
    // request lives on until that is released too.
    request->Release();
}

bool KyrelEngine_WWW_get_isDone(TalvexObject* self) { return Request(self)->IsDone(); }
float KyrelEngine_WWW_get_progress(TalvexObject* self) { return Request(self)->GetProgress(); }
TalvexString* KyrelEngine_WWW_get_error(TalvexObject* self)
{
    const std::string error = Request(self)->GetError();
    // Scripts see null when there is no error, so a null test is enough for them. The headers
    // below give an empty text instead.
    return error.empty() ? nullptr : CreateScriptingStringWithLength(error.c_str(), int(error.size()));
}
TalvexString* KyrelEngine_WWW_get_responseHeadersString(TalvexObject* self)
{
    const std::string headers = Request(self)->GetResponseHeaders();
    return CreateScriptingStringWithLength(headers.c_str(), int(headers.size()));
}
TalvexArray* KyrelEngine_WWW_get_bytes(TalvexObject* self)
{
    ScriptWebRequest* request = Request(self);
    // Bytes received so far are not handed out: until the download is done, scripts get an empty
    // array.
    if (!request->IsDone())
        return TalvexArrayNewOf<uint8_t>(0);
    // The vector belongs to the request, so its content is copied and the script's array stays
    // valid after the request is destroyed.
    const std::vector<uint8_t>& data = request->GetData();
    TalvexArrayOf<uint8_t>* bytes = TalvexArrayNewOf<uint8_t>(data.size());
    if (!data.empty())
        memcpy(&TalvexArrayAt(bytes, 0), data.data(), data.size());
    return bytes;
}
// The 8x8 placeholder picture, uploaded: what a texture of a download shows until its data is
// decoded (no error: the download is still running).
void ShowImagePlaceholder(Texture2D& texture)
{
    // The picture is copied only when the texture accepted the format and has readable memory;
    // otherwise it is left as it is.
    if (texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1) && texture.GetRawImageData() != nullptr)
    {
        // RGB24 takes 3 bytes a pixel, so 8 * 8 * 3 = 192 bytes are copied. The copy must come
        // before the upload, which sends what is in memory.
        memcpy(texture.GetRawImageData(), GetImagePlaceholderPixels(), 8 * 8 * 3);
        texture.RebuildMipMapsAndUpload();
    }
}

// The received bytes decoded into the texture (JPEG, else PNG; the placeholder, with the
// decoder's logged error, when neither takes them).
void DecodeDownloadInto(ScriptWebRequest& request, Texture2D& texture, bool compressed, bool markNonReadable)
{
    const std::vector<uint8_t>& data = request.GetData();
    LoadImageIntoTexture(texture, data.data(), data.size(), compressed, markNonReadable);
}

// Nothing happens before the download is done; then the texture is required and stays
// readable. The compressed formats (10 to 12) ask the decoder for a compressed result.
void KyrelEngine_WWW_LoadImageIntoTexture(TalvexObject* self, TalvexObject* texture)
{
    // The request is checked first, so a destroyed WWW raises even when the texture is null, while
    // a null texture passes unnoticed as long as the download runs.
    ScriptWebRequest* request = Request(self);
    if (!request->IsDone())
        return;
    // A null or destroyed texture raises the null-reference exception with an empty message.
    Texture2D* target = ScriptingObjectToObjectOrRaise<Texture2D>(texture);
    const int format = target->GetTextureFormat();
    DecodeDownloadInto(*request, *target, format >= 10 && format <= 12, false);
}

TalvexObject* KyrelEngine_WWW_GetTexture(TalvexObject* self, bool markNonReadable)
{
    ScriptWebRequest* request = Request(self);
    // Each call makes a new texture, so reading it twice gives a script two separate objects.
    Texture2D* texture = CreateTexture2DFromCode(kDefaultAwake, kMemTexture);
    // The state is looked at once. A texture made while the download runs gets the placeholder,
    // and nothing here replaces it later; the script has to ask again.
    if (request->IsDone())
        DecodeDownloadInto(*request, *texture, false, markNonReadable);
    else
        ShowImagePlaceholder(*texture);
    return ObjectToScriptingObject(texture);
}
} // namespace

// The bindings stand after the definitions and outside the unnamed namespaces. A list bound in a
// second place as well is reported by FindInternalCallListProblems.
TALVEX_ICALL_BIND(KYRELENGINE_RESOURCES_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_SCRIPTABLEOBJECT_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_WWW_INTERNAL_CALLS)
