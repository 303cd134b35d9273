#pragma once
// Script assets and the compiled record of a script class. A TalvexScript names a managed
// class; the first time a class is needed the engine resolves it once into a TalvexScriptCache:
// the class, what kind of script it is, and a method table in which every method the engine
// may call has a fixed slot (ScriptMethodIndex), followed by one slot per engine message.
// Caches are shared by every script asset and script component of one class, through the
// scripting manager's cache registry, and counted.
#include <atomic>
#include <map>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Talvex/ScriptingTypes.h"
#include "Runtime/BaseClasses/TextAsset.h"

class Object;

enum ScriptKind
{
    kScriptKindBehaviour = 0,
    kScriptKindScriptableObject = 1,
    kScriptKindBuilding = -1,
    kScriptKindNotDerived = -2,
    kScriptKindMissing = -3,
    kScriptKindAbstract = -4,
    kScriptKindInterface = -5,
    kScriptKindGeneric = -6,
    kScriptKindClassNotFound = -7,
};

enum ScriptMethodIndex
{
    kScriptUpdate = 0,
    kScriptLateUpdate = 1,
    kScriptFixedUpdate = 2,
    kScriptAwake = 3,
    kScriptStart = 4,
    kScriptMain = 5,
    kScriptOnRenderObject = 6,
    kScriptOnEnable = 7,
    kScriptOnDisable = 8,
    kScriptOnDisableInternal = 9,
    kScriptCoroutineStart = 10,
    kScriptCoroutineMain = 11,
    kScriptOnRenderImage = 12,
    kScriptOnDrawGizmos = 13,
    kScriptOnGUI = 14,
    kScriptOnValidate = 15,
    kScriptOnSerializeNetworkView = 16,
    kScriptOnNetworkInstantiate = 17,
    kScriptOnDestroy = 18,
    kScriptOnAudioFilterRead = 19,
    kScriptOnDidApplyAnimationProperties = 20,
    kScriptMethodCount = 21,
};

extern const char* const kScriptMethodNameTable[kScriptMethodCount];

struct TalvexScriptCache
{
    std::atomic<int32_t> referenceCount;
    ScriptingClassPtr klass;
    // kScriptMethodCount + message count entries for a valid script, empty otherwise.
    DynamicArray<ScriptingMethod> methods;
    // Every instance method of the class and its bases by name (first one per name), in name order.
    std::map<std::string, ScriptingMethod> methodNames;
    int32_t scriptKind;
    uint32_t keyHash;
    // The registry's key: the whole key text, so two classes never share a cache because
    // their keys happen to hash alike.
    std::string key;
    // The script-field serialization programs; set once, by compare-and-swap, by their builder.
    std::atomic<void*> serializationCommands;
    // True from the build until the first Retain: the reference the cache is built with is
    // the registry's, and nobody has taken it yet.
    std::atomic<bool> registryShareOpen;

    TalvexScriptCache();

    bool IsValid() const { return scriptKind == kScriptKindBehaviour || scriptKind == kScriptKindScriptableObject; }
    ScriptingMethod GetMethod(int index) const
    {
        return size_t(index) < methods.size() ? methods[size_t(index)] : kNullScriptingMethod;
    }

    // Atomic increment; the first holder's retain enters the cache into the registry. With no
    // scripting manager, the first holder takes over the registry's reference instead.
    static void Retain(TalvexScriptCache* cache);
    // Atomic decrement; when only the registry still holds it, the registry lets go too, and
    // the cache is destroyed at zero.
    static void Release(TalvexScriptCache* cache);
    static int GetReferenceCount(const TalvexScriptCache* cache) { return cache->referenceCount.load(); }
};

// Frees what a cache's serialization-command pointer holds; installed by the script-field
// serializer, null until then.
typedef void (*ScriptSerializationCommandsDeleter)(void* commands);
void SetScriptSerializationCommandsDeleter(ScriptSerializationCommandsDeleter deleter);

// Finds the registered cache of the class, or builds a new one (count 1, which the registry
// takes at the first Retain). The context object only gives the instance ID build messages are
// logged under; it may be null. The editor flag is accepted and not used.
TalvexScriptCache* BuildScriptMethodTable(ScriptingClassPtr klass, bool isEditorScript, Object* context);
// "assembly:namespace:class".
std::string BuildScriptKey(const char* assemblyName, const char* namespaze, const char* className);
std::string ScriptClassErrorText(int scriptKind, const char* className);
bool CheckScriptMethodParameters(ScriptingMethod method, const ScriptingClassPtr* expected, int count, ScriptingClassPtr scriptClass,
                                 Object* context);
// Called with the name of every method that carries the RPC attribute; null: none.
typedef void (*ScriptMethodRegistrationHook)(const char* methodName);
void SetScriptMethodRegistrationHook(ScriptMethodRegistrationHook hook);

class TalvexScript : public TextAsset
{
    REGISTER_CLASS(TalvexScript, TextAsset, kClassID_TalvexScript);
    DECLARE_OBJECT_SERIALIZE();
public:
    TalvexScript(MemLabel label, ObjectCreationMode mode);
    ~TalvexScript() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void AwakeAfterThreadedLoad() override;
    const EngineString& GetScriptClassName() const override { return m_ClassName; }

    // Stores the text, the names and the editor flag, then joins the scripting manager's set.
    void Init(const EngineString& text, const char* className, const char* namespaze, const char* assemblyName, bool editorScript);

    ScriptingClassPtr GetClass() const;
    int GetScriptKind() const;
    TalvexScriptCache* GetScriptCache() const { return m_Cache; }
    std::string GetFullClassName() const;
    void ResolveScriptClass();
    void RebuildScriptCache(ScriptingClassPtr klass);

    int32_t m_ExecutionOrder;
    uint32_t m_PropertiesHash;
    EngineString m_ClassName;
    EngineString m_Namespace;
    EngineString m_AssemblyName;
    bool m_IsEditorScript;

private:
    TalvexScriptCache* m_Cache;
};

// A new script asset for a class no asset names yet: new run-time instance ID, names from the
// class (assembly with ".dll"), awakened.
TalvexScript* CreateTalvexScriptForClass(ScriptingClassPtr klass);

// The scripting manager's script set, searched in instance-ID order; entries whose object is
// gone are dropped on the way.
TalvexScript* FindScriptByClass(ScriptingClassPtr klass);
TalvexScript* FindScriptByClassName(const char* className);
void RegisterScript(TalvexScript& script);
