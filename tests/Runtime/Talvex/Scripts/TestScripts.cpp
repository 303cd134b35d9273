/*
 * Defines script classes, many of whose methods just append a short text to a shared event list,
 * so that the order of engine callbacks and coroutine steps can be read back as strings. The
 * bodies come first as free functions; the TALVEX_CLASS blocks at the end bind them to the names
 * the scripting runtime sees. Switches, GuiRaises and UpdateHookBody let a caller steer some
 * bodies and are read anew at each call. Coroutines such as Runner_YieldNull note a text on both
 * sides of a yield, which shows when they were resumed.
 */
#include "tests/Runtime/Talvex/Scripts/TestScripts.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "talvex/TalvexCoroutine.h"

namespace scripttest
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

void Note(const std::string& event)
{
    Events().push_back(event);
}

// LiveScripts::SetUp resets Events and Switches but not this flag, so a value set here lasts until
// it is set again.
bool& GuiRaises()
{
    static bool raises = false;
    return raises;
}

LifeCycleSwitches& Switches()
{
    static LifeCycleSwitches switches;
    return switches;
}

// Empty at first, and then UpdateHook's Update does nothing. SetUp does not clear it, so a body
// that captures a test's locals has to be removed before they go out of scope.
std::function<void(UpdateHook*)>& UpdateHookBody()
{
    static std::function<void(UpdateHook*)> body;
    return body;
}

namespace
{
// ---- LifeCycle -------------------------------------------------------------------------------
void LifeCycle_Awake(LifeCycle* self)
{
    // Noted before the switches are read, so "Awake" is in the list even when the raise below ends
    // the call.
    Note("Awake");
    if (Switches().throwInAwake)
        TalvexRaise<TalvexArgumentException>("awake failed");
    if (Switches().disableInAwake)
        TalvexICall::KyrelEngine_Behaviour::set_enabled(self, false);
    // Destroying comes last, since self must not be used once it is gone. With disableInAwake set
    // as well, the script is first disabled and then destroyed.
    if (Switches().destroyInAwake)
        TalvexICall::KyrelEngine_Object::DestroyImmediate(self, false);
}
void LifeCycle_OnEnable(LifeCycle*) { Note("OnEnable"); }
void LifeCycle_Main(LifeCycle*) { Note("Main"); }
void LifeCycle_Start(LifeCycle*) { Note("Start"); }
void LifeCycle_FixedUpdate(LifeCycle*) { Note("FixedUpdate"); }
void LifeCycle_Update(LifeCycle*) { Note("Update"); }
void LifeCycle_LateUpdate(LifeCycle*) { Note("LateUpdate"); }
void LifeCycle_OnDisable(LifeCycle*) { Note("OnDisable"); }
void LifeCycle_OnDestroy(LifeCycle*) { Note("OnDestroy"); }

void UpdateHook_Update(UpdateHook* self)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test. The stored
    // function runs in place, so a body must not assign UpdateHookBody while it is running.
    if (UpdateHookBody())
        UpdateHookBody()(self);
}

void StartOnly_Main(StartOnly*) { Note("Main"); }
void StartOnly_Start(StartOnly*) { Note("Start"); }

// ---- Method-table cases ------------------------------------------------------------------------
// Start as a coroutine: a zero-second wait, then a null.
TalvexCoroutine StartCoroutineScript_Start(StartCoroutineScript*)
{
    Note("S0");
    KyrelEngine::WaitForSeconds* wait = TalvexNew<KyrelEngine::WaitForSeconds>(TalvexClassOf<KyrelEngine::WaitForSeconds>());
    wait->m_Seconds = 0.0f;
    co_yield wait;
    Note("S1");
    co_yield nullptr;
    Note("S2");
}
void StartCoroutineScript_Update(StartCoroutineScript*) { Note("Update"); }
TalvexCoroutine UpdateCoroutine_Update(UpdateCoroutine*)
{
    co_yield nullptr;
}
void UpdateWithInt_Update(UpdateWithInt*, int32_t) {}
void RenderImageTextures_OnRenderImage(RenderImageTextures*, KyrelEngine::Texture*, KyrelEngine::Texture*) {}
void RenderImageOne_OnRenderImage(RenderImageOne*, KyrelEngine::RenderTexture*) {}
void BaseUpdater_Update(BaseUpdater*) { Note("BaseUpdate"); }
void Handlers_OnSerializeNetworkView(Handlers*, KyrelEngine::BitStream*, int32_t) {}
void Handlers_OnLevelWasLoaded(Handlers*, TalvexObject* level) { Note(level != nullptr ? "level" : "no level"); }
void Handlers_OnApplicationPause(Handlers*, TalvexString*) {}
void Handlers_OnApplicationQuit(Handlers*, int32_t, int32_t) {}
void Handlers_OnApplicationFocus(Handlers*, bool) {}
void DerivedUpdateInt_Update(DerivedUpdateInt*, int32_t) {}

// ---- Receiver ----------------------------------------------------------------------------------
std::string NameOf(TalvexObject* object)
{
    return TalvexStringToUtf8(TalvexICall::KyrelEngine_Object::get_name(object));
}

void Receiver_OnWillRenderObject(Receiver*) { Note("OnWillRenderObject"); }
void Receiver_OnBecameVisible(Receiver*) { Note("OnBecameVisible"); }
// The prefix tells which method was reached, and std::to_string fixes the digits: 1.5 gives "float
// 1.500000" here and "double 1.500000" below, while TakeInt with 3 gives "int 3".
void Receiver_TakeFloat(Receiver*, float value) { Note("float " + std::to_string(value)); }
void Receiver_TakeDouble(Receiver*, double value) { Note("double " + std::to_string(value)); }
void Receiver_TakeInt(Receiver*, int32_t value) { Note("int " + std::to_string(value)); }
void Receiver_Ping(Receiver* self) { Note("Ping " + NameOf(self)); }
void Receiver_DestroyOwner(Receiver* self)
{
    // Noted first, because destroying the game object takes this component with it; nothing after
    // the call may touch self.
    Note("DestroyOwner");
    TalvexICall::KyrelEngine_Object::DestroyImmediate(TalvexICall::KyrelEngine_Component::InternalGetGameObject(self), false);
}
// A new child "Late" with a Receiver of its own, made while a broadcast runs.
void Receiver_AddChild(Receiver* self)
{
    Note("AddChild " + NameOf(self));
    // TalvexNew yields just the managed object; Internal_CreateGameObject has to run on it before
    // a component or transform can be asked of it. The Receiver is added before the child is
    // parented, and joining self's transform comes last.
    KyrelEngine::GameObject* child = TalvexNew<KyrelEngine::GameObject>(TalvexClassOf<KyrelEngine::GameObject>());
    TalvexICall::KyrelEngine_GameObject::Internal_CreateGameObject(child, TalvexStringNew("Late"));
    TalvexICall::KyrelEngine_GameObject::Internal_AddComponentWithType(child, TalvexClassGetTypeObject(TalvexClassOf<Receiver>()));
    TalvexObject* childTransform = TalvexICall::KyrelEngine_GameObject::get_transform(child);
    TalvexICall::KyrelEngine_Transform::SetParent(childTransform, TalvexICall::KyrelEngine_Component::InternalGetTransform(self), true);
}

// ---- Runner --------------------------------------------------------------------------------------
void Runner_Update(Runner*) { Note("Update"); }

// co_return is what makes this a coroutine: with no co_ keyword in the body, C++ would treat it as
// a plain function that has to return a TalvexCoroutine itself. It ends without yielding, so
// "never" is its only note.
TalvexCoroutine Runner_NeverYields(Runner*)
{
    Note("never");
    co_return;
}

TalvexCoroutine Runner_YieldNull(Runner*)
{
    Note("Y0");
    co_yield nullptr;
    Note("Y1");
}

TalvexCoroutine Runner_WaitZero(Runner*)
{
    Note("W0");
    KyrelEngine::WaitForSeconds* wait = TalvexNew<KyrelEngine::WaitForSeconds>(TalvexClassOf<KyrelEngine::WaitForSeconds>());
    wait->m_Seconds = 0.0f;
    co_yield wait;
    Note("W1");
}

// Started by Outer. When Outer is resumed only after this has finished, the A notes enclose the B
// notes: A0, B0, B1, A1.
TalvexCoroutine Runner_Inner(Runner*)
{
    Note("B0");
    co_yield nullptr;
    Note("B1");
}

TalvexCoroutine Runner_Outer(Runner* self)
{
    Note("A0");
    TalvexObject* inner = TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine_Auto(self, Runner_Inner(self).GetEnumerator());
    // Stored before the yield, so that SecondWaiter can yield the very same coroutine object and
    // two coroutines wait on one.
    self->shared = inner;
    co_yield inner;
    Note("A1");
}

TalvexCoroutine Runner_SecondWaiter(Runner* self)
{
    Note("C0");
    // The field is read when this line runs: if Outer has not set it by then, whatever it held
    // before is yielded instead.
    co_yield self->shared;
    Note("C1");
}

TalvexCoroutine Runner_Looper(Runner*)
{
    // Has no end of its own: each resume adds one more "loop", so the number of those notes is the
    // number of steps it was given before something stopped it.
    for (;;)
    {
        Note("loop");
        co_yield nullptr;
    }
}

// After a frame, stops every "Looper" of its behaviour from inside the pass that resumes them.
TalvexCoroutine Runner_StopLoopers(Runner* self)
{
    Note("stop0");
    co_yield nullptr;
    // The string has to be the name from Runner's method table, not the C++ name Runner_Looper.
    // "stop1" is noted after the call, so a "loop" later in the list would mean that a Looper went
    // on running.
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(self, TalvexStringNew("Looper"));
    Note("stop1");
}

// Waits on the asynchronous operation the test put into shared.
TalvexCoroutine Runner_WaitOperation(Runner* self)
{
    Note("O0");
    co_yield self->shared;
    Note("O1");
}

void GuiScript_OnGUI(GuiScript*)
{
    // Noted before the raise, so an OnGUI call leaves its trace even while GuiRaises is on.
    Note("OnGUI");
    if (GuiRaises())
        TalvexRaise<TalvexArgumentException>("gui failed");
}
void GuiScript_OnRenderObject(GuiScript*) { Note("OnRenderObject"); }
void GuiScript_Start(GuiScript*) { Note("Start"); }

void AudioReader_OnAudioFilterRead(AudioReader*, TalvexArrayOf<float>*, int32_t) {}

void Settings_Awake(Settings*) { Note("Settings.Awake"); }
void Settings_OnEnable(Settings*) { Note("Settings.OnEnable"); }
void Settings_OnDisable(Settings*) { Note("Settings.OnDisable"); }
void Settings_OnDestroy(Settings*) { Note("Settings.OnDestroy"); }

TalvexCoroutine Runner_Thrower(Runner*)
{
    Note("T0");
    // The yield moves the raise into a later step: the first step ends normally after "T0", and
    // the exception comes out of the resume.
    co_yield nullptr;
    TalvexRaise<TalvexArgumentException>("thrown in MoveNext");
}
} // namespace
} // namespace scripttest

namespace scripttest
{
// Binds names to the functions above, which must already be declared here. The assembly and
// namespace match what TestClass searches, "Assembly-CSharp.dll" and "Tests"; a class registered
// under others would not be found by it.
TALVEX_CLASS(LifeCycle, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "LifeCycle", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Awake", LifeCycle_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", LifeCycle_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("Main", LifeCycle_Main, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", LifeCycle_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("FixedUpdate", LifeCycle_FixedUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", LifeCycle_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("LateUpdate", LifeCycle_LateUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", LifeCycle_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDestroy", LifeCycle_OnDestroy, kTalvexMethodPrivate);
}
TALVEX_CLASS(StartOnly, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "StartOnly", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Main", StartOnly_Main, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", StartOnly_Start, kTalvexMethodPrivate);
}
TALVEX_CLASS(StartCoroutineScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "StartCoroutineScript", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Start", StartCoroutineScript_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", StartCoroutineScript_Update, kTalvexMethodPrivate);
}
TALVEX_CLASS(UpdateCoroutine, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "UpdateCoroutine", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", UpdateCoroutine_Update, kTalvexMethodPrivate);
}
TALVEX_CLASS(UpdateWithInt, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "UpdateWithInt", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", UpdateWithInt_Update, kTalvexMethodPrivate);
}
TALVEX_CLASS(RenderImageTextures, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "RenderImageTextures", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnRenderImage", RenderImageTextures_OnRenderImage, kTalvexMethodPrivate);
}
TALVEX_CLASS(RenderImageOne, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "RenderImageOne", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnRenderImage", RenderImageOne_OnRenderImage, kTalvexMethodPrivate);
}
TALVEX_CLASS(BaseUpdater, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "BaseUpdater", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", BaseUpdater_Update, kTalvexMethodPrivate);
}
// Derives from BaseUpdater and brings its own "Update" that takes an int. The name thus stands in
// both tables: without parameters in the base, with one here.
TALVEX_CLASS(DerivedUpdateInt, BaseUpdater, "Assembly-CSharp", "Tests", "DerivedUpdateInt", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", DerivedUpdateInt_Update, kTalvexMethodPrivate);
}
TALVEX_CLASS(Handlers, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "Handlers", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnSerializeNetworkView", Handlers_OnSerializeNetworkView, kTalvexMethodPrivate);
    TALVEX_METHOD("OnLevelWasLoaded", Handlers_OnLevelWasLoaded, kTalvexMethodPrivate);
    TALVEX_METHOD("OnApplicationPause", Handlers_OnApplicationPause, kTalvexMethodPrivate);
    TALVEX_METHOD("OnApplicationQuit", Handlers_OnApplicationQuit, kTalvexMethodPrivate);
    TALVEX_METHOD("OnApplicationFocus", Handlers_OnApplicationFocus, kTalvexMethodPrivate);
}
// Derives from TalvexObject and not from TalvexBehaviour, and its table is empty, so it is a
// managed class but no script component.
TALVEX_CLASS(PlainHelper, TalvexObject, "Assembly-CSharp", "Tests", "PlainHelper", kTalvexTypeAttrPublic) {}
TALVEX_CLASS(Receiver, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "Receiver", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnWillRenderObject", Receiver_OnWillRenderObject, kTalvexMethodPrivate);
    TALVEX_METHOD("OnBecameVisible", Receiver_OnBecameVisible, kTalvexMethodPrivate);
    TALVEX_METHOD("TakeFloat", Receiver_TakeFloat, kTalvexMethodPublic);
    TALVEX_METHOD("TakeDouble", Receiver_TakeDouble, kTalvexMethodPublic);
    TALVEX_METHOD("TakeInt", Receiver_TakeInt, kTalvexMethodPublic);
    TALVEX_METHOD("Ping", Receiver_Ping, kTalvexMethodPublic);
    TALVEX_METHOD("DestroyOwner", Receiver_DestroyOwner, kTalvexMethodPublic);
    TALVEX_METHOD("AddChild", Receiver_AddChild, kTalvexMethodPublic);
}
TALVEX_CLASS(Runner, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "Runner", kTalvexTypeAttrPublic)
{
    // The one slot through which Runner's coroutines find something to wait for: Outer writes it,
    // SecondWaiter and WaitOperation read it.
    TALVEX_FIELD(shared, kTalvexFieldPrivate);
    TALVEX_METHOD("Update", Runner_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("NeverYields", Runner_NeverYields, kTalvexMethodPublic);
    TALVEX_METHOD("YieldNull", Runner_YieldNull, kTalvexMethodPublic);
    TALVEX_METHOD("WaitZero", Runner_WaitZero, kTalvexMethodPublic);
    TALVEX_METHOD("Inner", Runner_Inner, kTalvexMethodPublic);
    TALVEX_METHOD("Outer", Runner_Outer, kTalvexMethodPublic);
    TALVEX_METHOD("SecondWaiter", Runner_SecondWaiter, kTalvexMethodPublic);
    TALVEX_METHOD("Looper", Runner_Looper, kTalvexMethodPublic);
    TALVEX_METHOD("StopLoopers", Runner_StopLoopers, kTalvexMethodPublic);
    TALVEX_METHOD("Thrower", Runner_Thrower, kTalvexMethodPublic);
    TALVEX_METHOD("WaitOperation", Runner_WaitOperation, kTalvexMethodPublic);
}
TALVEX_CLASS(GuiScript, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "GuiScript", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnGUI", GuiScript_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("OnRenderObject", GuiScript_OnRenderObject, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", GuiScript_Start, kTalvexMethodPrivate);
}
TALVEX_CLASS(AudioReader, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "AudioReader", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnAudioFilterRead", AudioReader_OnAudioFilterRead, kTalvexMethodPrivate);
}
// A ScriptableObject and not a behaviour, so its table has no Start or Update. Its notes carry the
// prefix "Settings." to keep them apart from LifeCycle's plain "Awake" or "OnEnable".
TALVEX_CLASS(Settings, KyrelEngine::ScriptableObject, "Assembly-CSharp", "Tests", "Settings", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Awake", Settings_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("OnEnable", Settings_OnEnable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDisable", Settings_OnDisable, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDestroy", Settings_OnDestroy, kTalvexMethodPrivate);
}
TALVEX_CLASS(UpdateHook, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "UpdateHook", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Update", UpdateHook_Update, kTalvexMethodPrivate);
}
// Carries data alone: two public fields and no methods, so it adds nothing to Events.
TALVEX_CLASS(Linked, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "Linked", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(count, kTalvexFieldPublic);
}
} // namespace scripttest
