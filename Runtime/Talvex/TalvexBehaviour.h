#pragma once
// TalvexBehaviour: the native object behind every script component and scriptable object. It
// owns the managed instance of its script class and calls the script's fixed methods (Awake,
// OnEnable, Main and Start, the update family, OnDisable, OnDestroy, ...) through the method
// table of the class's TalvexScriptCache, delivers engine messages to the script's handlers,
// makes calls by name, and runs the script's coroutines.
//
// A behaviour is alive while its managed instance is still bound to it: every step that calls
// script code tests that again afterwards, because the script may have destroyed its own
// object (and so this native object) meanwhile.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/ScriptingTypes.h"
#include "Runtime/Talvex/TalvexScript.h"

class Transform;
struct Coroutine;
struct MessagePayload;

// The direct call an update-family pass is making, naming the script instance it calls, its
// owner's transform and that transform's twin as the pass copy found them (kept[1] and kept[0])
// and the component-link count they were found at (keptStamp). While the count holds,
// Component.transform on that instance and the transform calls on that twin answer from it,
// reading neither the behaviour, the transform's object header nor the twin. Per thread; the
// pass's entry, which outlives the call, is pointed at rather than copied, and the outer call
// is put back when the pass's run of script calls ends, or before what escaped a call is
// logged. Never null: outside a pass it points at kNoScriptPassCall, and an
// entry without a twin carries kNoKeptStamp, so that one compare of the reference and one of
// the count make the whole check (the count never reaches kNoKeptStamp).
extern constinit thread_local const BehaviourDirectCall* t_ScriptPassCall;
inline constexpr uint64_t kNoKeptStamp = ~uint64_t(0);
extern const BehaviourDirectCall kNoScriptPassCall;

// Whether `instance` is the instance being called directly, with a kept twin and no component
// link changed since it was found.
[[gnu::always_inline]] inline bool IsCalledScriptWithKeptTwin(const BehaviourDirectCall& call, ScriptingObjectPtr instance)
{
    return instance == call.target && call.keptStamp == gComponentLinkEdits.load(std::memory_order_relaxed);
}

// Whether `twin` is the twin kept for the instance being called and no component link changed
// since (its transform, kept[1], is alive and still bound to it).
[[gnu::always_inline]] inline bool IsKeptTransformTwin(const BehaviourDirectCall& call, ScriptingObjectPtr twin)
{
    return twin == call.kept[0] && call.keptStamp == gComponentLinkEdits.load(std::memory_order_relaxed);
}

// The transform twin kept for `instance` when it is the instance being called directly and no
// component link changed since the twin was found; null otherwise.
inline ScriptingObjectPtr KeptTransformTwinOfCalledScript(ScriptingObjectPtr instance)
{
    const BehaviourDirectCall& call = *t_ScriptPassCall;
    return IsCalledScriptWithKeptTwin(call, instance) ? static_cast<ScriptingObjectPtr>(const_cast<void*>(call.kept[0])) : nullptr;
}

// The native transform of `twin` when it is the twin kept for the instance being called and no
// component link changed since; null otherwise.
inline Transform* KeptTransformOfTwin(ScriptingObjectPtr twin)
{
    const BehaviourDirectCall& call = *t_ScriptPassCall;
    return IsKeptTransformTwin(call, twin) ? static_cast<Transform*>(const_cast<void*>(call.kept[1])) : nullptr;
}

class TalvexBehaviour : public Behaviour
{
    REGISTER_CLASS(TalvexBehaviour, Behaviour, kClassID_TalvexBehaviour);
    DECLARE_OBJECT_SERIALIZE();
public:
    TalvexBehaviour(MemLabel label, ObjectCreationMode mode);
    ~TalvexBehaviour() override;

    static void InitializeClass();
    static void CleanupClass();
    // What an update-family pass calls for a script behaviour that has started, is in its
    // managers and has the method, made without going through the behaviour.
    static bool ProvideDirectPassCall(Behaviour& owner, BehaviourPassKind pass, BehaviourDirectCall& call);

    bool ReleaseMainThreadResources() override;
    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetWithDefaults() override {}
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasScriptDefinedLayout() const override { return true; }
    uint32_t GetSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(int deactivateMode) override;
    void Update() override { CallCachedScriptMethod(kScriptUpdate); }
    void FixedUpdate() override { CallCachedScriptMethod(kScriptFixedUpdate); }
    void LateUpdate() override { CallCachedScriptMethod(kScriptLateUpdate); }
    // Runs OnGUI between the managed GUI begin and end; whether the current event was used.
    virtual bool DoGUI(int layoutType, int mode);
    // What a GUI event needs to make DoGUI's call itself, holding the frame as the GUI's deferred
    // begin does: false when the call needs more first (Start, a lost instance): DoGUI then.
    struct GUICall
    {
        ScriptingObjectPtr instance;
        const TalvexMethod* method;
        void** objectGUIState;
        int instanceID;
    };
    bool GetDirectGUICall(GUICall& call)
    {
        if (m_StartCalled == 0 || m_Methods == nullptr || m_Methods[kScriptOnGUI].IsNull() || !IsAlive())
            return false;
        call.instance = GetCachedScriptingObject();
        call.method = m_Methods[kScriptOnGUI].method;
        call.objectGUIState = &m_ObjectGUIState;
        call.instanceID = GetInstanceID();
        return true;
    }
    // DoGUI's ends once OnGUI has returned, for a caller that made the call: the managed end of
    // a frame that began, then the GUI state's end; or the end through an exception (only the
    // values given are read: the call may have destroyed the behaviour). Whether the event was used.
    static bool EndBegunGUICall(int layoutType, void* objectGUIState);
    static bool EndGUICallFromException(ScriptingObjectPtr exception, void* objectGUIState, int instanceID, bool deferred);

    // ---- Script assignment ----
    void SetScript(int scriptInstanceID, ScriptingObjectPtr existing = nullptr);
    void SetScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existing = nullptr);
    void CopyScriptFrom(TalvexBehaviour& source);
    void ChangeScriptClass(ScriptingClassPtr klass, ScriptingObjectPtr existing, TalvexScript* script);
    void CreateScriptInstance(ScriptingClassPtr klass, ScriptingObjectPtr existing, TalvexScript* script);
    void ReleaseScriptInstance();
    void ReportMissingScript();
    int GetScriptInstanceID() const { return m_Script.GetInstanceID(); }
    // Stores the reference only, without resolving the script (for writers of data files).
    void SetScriptReference(int scriptInstanceID) { m_Script.SetInstanceID(scriptInstanceID); }
    TalvexScript* GetScript() const;

    // ---- Queries ----
    ScriptingObjectPtr GetInstance() const { return GetCachedScriptingObject(); }
    // The managed instance exists and is still bound to this object.
    bool IsAlive() const;
    ScriptingClassPtr GetClass() const { return m_Cache != nullptr ? m_Cache->klass : nullptr; }
    int GetScriptKind() const { return m_Cache != nullptr ? m_Cache->scriptKind : kScriptKindBuilding; }
    TalvexScriptCache* GetScriptCache() const { return m_Cache; }
    // The owner's transform as a component (GameObject::GetTransformComponent), null while
    // detached or without one. Scripts ask for it every frame: the answer is kept while no
    // component link changed anywhere, so the common case reads only this behaviour.
    Component* GetOwnerTransformComponent() const
    {
        if (m_OwnerTransformEdits == gComponentLinkEdits.load(std::memory_order_relaxed))
            return m_OwnerTransform;
        return LookUpOwnerTransformComponent();
    }
    // Where that answer is kept, for fetch hints.
    const void* GetOwnerTransformSlot() const { return &m_OwnerTransform; }
    ScriptingMethod GetMethod(int index) const
    {
        return m_Methods != nullptr ? m_Cache->GetMethod(index) : kNullScriptingMethod;
    }
    std::string GetScriptClassName() const;
    std::string GetFullClassName() const;
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    bool IsDestroying() const { return m_Destroying != 0; }
    bool WasAwakeCalled() const { return m_AwakeCalled != 0; }
    bool WasStartCalled() const { return m_StartCalled != 0; }
    bool CallOnDisableBeforeUnload();

    // ---- Calls into the script ----
    void CallCachedScriptMethod(int index);
    bool CallMethodLoggingExceptions(ScriptingMethod method);
    void CallAwake();
    // Main, then Start, once per behaviour.
    void CallFirstStart();
    void CallRenderObject();
    static void RenderImageCallback(TalvexBehaviour* behaviour, Object* source, Object* destination);
    ScriptingMethod FindMethod(const char* name) const;
    ScriptingObjectPtr InvokeWithOneArgument(ScriptingMethod method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception);
    Coroutine* CallMethodOrCoroutine(ScriptingMethod method, ScriptingObjectPtr argument);
    Coroutine* StartCoroutineFromResult(ScriptingMethod method, ScriptingObjectPtr result);
    static void HandleMessage(Object* receiver, int messageID, const MessagePayload& payload);
    static bool CanHandleMessage(Object* receiver, int messageID, const MessagePayload& payload);

    // ---- Audio filter (through the audio seam) ----
    void* GetAudioFilterDSP();
    void* GetExistingAudioFilterDSP();
    void SetAudioFilterBypass(bool bypass);
    // The audio module's script filter of this behaviour, or null.
    void* GetAudioCustomFilter() const { return m_AudioFilter; }

    // ---- Coroutines ----
    Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethod startingMethod);
    ScriptingObjectPtr StartCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    ScriptingObjectPtr StartCoroutineByName(const char* name, ScriptingObjectPtr argument);
    void StopCoroutineByName(const char* name);
    void StopCoroutineByEnumerator(ScriptingObjectPtr enumerator);
    void StopCoroutineByRecord(Coroutine* record);
    void StopAllCoroutines();
    Coroutine* GetFirstCoroutine() const { return m_FirstCoroutine; }
    void LinkCoroutine(Coroutine* record);
    void UnlinkCoroutine(Coroutine* record);

    static void DelayedStartCall(Object* object, void* userData);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // While a level is read on the main thread: takes the script asset read in the same load
    // (reading it first when it comes later in the file). False when it cannot.
    bool TakeScriptFromLoad(int scriptInstanceID, uint32_t transferFlags);
    void UnlinkAllNodes();
    // Invokes a slot with no arguments, logging an exception under this behaviour.
    void InvokeSlotLogged(int index);
    Component* LookUpOwnerTransformComponent() const;

    // What an update pass reads comes first, near the object's start and the list nodes, so a
    // call touches as few cache lines as it can.
    // The flags fill the padding after Behaviour's, so the hot fields share the object's
    // first 64 bytes.
    uint8_t m_AwakeCalled;
    uint8_t m_StartCalled;
    uint8_t m_UseGUILayout;
    uint8_t m_Destroying;
    const ScriptingMethod* m_Methods;   // set exactly while the cache's script kind is valid
    // The kept owner's transform and the link count it was found at (0: never; the count
    // starts at 1); 16 bytes on a 16-byte boundary, never split across cache lines.
    alignas(16) mutable Component* m_OwnerTransform;
    mutable uint64_t m_OwnerTransformEdits;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    PPtr<TalvexScript> m_Script;
    TalvexScriptCache* m_Cache;
    Coroutine* m_FirstCoroutine;
    Coroutine* m_LastCoroutine;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    void* m_ObjectGUIState;
    void* m_AudioFilter;
    EngineString m_Name;

};

// The parts of other areas a script behaviour reaches: the GUI manager's list and OnGUI state,
// the cameras' render-object list and image filters, the audio module's custom filters, and
// the physics modules' managed collisions. Every entry may be null, which does what the engine
// does without that module.
struct TalvexBehaviourSeams
{
    void (*addGUIBehaviour)(BehaviourListNode& node) = nullptr;
    void (*addRenderObjectBehaviour)(BehaviourListNode& node) = nullptr;
    // The behaviour's OnRenderImage joins or leaves the camera's image filters.
    void (*addImageFilter)(Object& camera, TalvexBehaviour& behaviour, bool transformsToLDR, bool opaque) = nullptr;
    void (*removeImageFilter)(Object& camera, TalvexBehaviour& behaviour) = nullptr;
    // Around OnGUI: make the behaviour's GUI state current (created on first use through the
    // state pointer), and restore it after; the current event's type after the call.
    void (*beginOnGUI)(void** objectGUIState) = nullptr;
    void (*endOnGUI)(void* objectGUIState, bool throughException) = nullptr;
    void (*freeObjectGUIState)(void* objectGUIState) = nullptr;
    int (*currentEventType)() = nullptr;
    // A GUI call whose frame the GUI holds back until the call first reaches the GUI (true when
    // taken: beginOnGUI's work is done and the GUI invokes the managed begin itself then). Once
    // OnGUI has returned, the end of a frame that never began (the event's type), or -1 when it
    // began and needs the managed end and endOnGUI (it may begin it then). With an exception,
    // the frame begins now if it has not, and ends through the exception's end.
    bool (*beginDeferredOnGUI)(void** objectGUIState, const ScriptingMethod& begin, int skinMode, int instanceID, int layoutType) = nullptr;
    int (*endDeferredOnGUI)(void* objectGUIState) = nullptr;
    void (*beginDeferredGUI)() = nullptr;
    // The audio module's custom filters.
    void* (*createAudioCustomFilter)(TalvexBehaviour& behaviour) = nullptr;
    void (*destroyAudioCustomFilter)(void* filter) = nullptr;
    void* (*getAudioCustomFilterDSP)(void* filter) = nullptr;
    void* (*getExistingAudioCustomFilterDSP)(void* filter) = nullptr;
    void (*setDSPBypass)(void* dsp, bool bypass) = nullptr;
    // Managed collisions made from the physics modules' records.
    ScriptingObjectPtr (*makeCollision)(const void* record) = nullptr;
    ScriptingObjectPtr (*makeCollision2D)(const void* record) = nullptr;
};
// Copied; null restores the all-null set.
void SetTalvexBehaviourSeams(const TalvexBehaviourSeams* seams);
const TalvexBehaviourSeams& GetTalvexBehaviourSeams();

// The System.Type objects the class's required-component attributes name (the managed
// attribute helper's answer); null when it gives none.
ScriptingArrayPtr GetRequiredComponentTypes(ScriptingClassPtr klass);

// Resets fields, then awakes with mode 4: how a new scripted object is finished.
void ResetAndAwakeNewObject(Object& object);
