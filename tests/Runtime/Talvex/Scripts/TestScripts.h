#pragma once
// Hand-written script classes of the test assembly ("Assembly-CSharp", namespace "Tests"):
// each records what the engine called on it, in order, into Events().
#include <functional>
#include <string>
#include <vector>
#include "scripting/engine/KyrelEngine.h"

namespace scripttest
{
std::vector<std::string>& Events();
void Note(const std::string& event);

// Switches the life-cycle script reads in Awake.
struct LifeCycleSwitches
{
    bool destroyInAwake = false;
    bool disableInAwake = false;
    bool throwInAwake = false;
};
LifeCycleSwitches& Switches();

// Awake, OnEnable, Main, Start, FixedUpdate, Update, LateUpdate, OnDisable, OnDestroy.
struct LifeCycle : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(LifeCycle); };
// Main and Start only.
struct StartOnly : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(StartOnly); };

// Method-table cases.
struct StartCoroutineScript : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(StartCoroutineScript); };
struct UpdateCoroutine : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(UpdateCoroutine); };
struct UpdateWithInt : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(UpdateWithInt); };
struct RenderImageTextures : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RenderImageTextures); };
struct RenderImageOne : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(RenderImageOne); };
struct BaseUpdater : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(BaseUpdater); };
struct DerivedUpdateInt : BaseUpdater { TALVEX_OBJECT(DerivedUpdateInt); };
struct PlainHelper : TalvexObject { TALVEX_OBJECT(PlainHelper); };
// Network and message handlers with parameters of the right and the wrong types.
struct Handlers : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Handlers); };

// Messages and calls by name.
struct Receiver : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(Receiver); };

// Coroutines: Update notes "Update"; the coroutine methods note their steps.
struct Runner : KyrelEngine::TalvexBehaviour
{
    TalvexObject* shared;   // a Coroutine two coroutines yield
    TALVEX_OBJECT(Runner);
};
// OnGUI (raising when asked) and OnRenderObject.
struct GuiScript : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(GuiScript); };
bool& GuiRaises();

// Reads audio (OnAudioFilterRead).
struct AudioReader : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(AudioReader); };

// Serialized fields: a reference to a game object and a number.
struct Linked : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* target;
    int32_t count;
    TALVEX_OBJECT(Linked);
};

// Update runs UpdateHookBody() when one is set (the test's own code inside a script's call).
struct UpdateHook : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(UpdateHook); };
std::function<void(UpdateHook*)>& UpdateHookBody();

// A scriptable object.
struct Settings : KyrelEngine::ScriptableObject { TALVEX_OBJECT(Settings); };
} // namespace scripttest
