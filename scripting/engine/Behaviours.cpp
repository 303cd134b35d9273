// Behaviours, the coroutine members of TalvexBehaviour, WaitForSeconds and scriptable objects.
#include "scripting/engine/RuntimeServices.h"

namespace KyrelEngine
{
// Both ways of starting from a routine object end in this call. The static_cast only retypes the
// engine's result: it makes no run-time check, and a null result stays null.
Coroutine* TalvexBehaviour_StartCoroutine_Auto(TalvexBehaviour* self, TalvexObject* routine)
{
    return static_cast<Coroutine*>(TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine_Auto(self, routine));
}
// Overload choice follows the static type of the argument. A TalvexString* takes the by-name
// overload below, while the same string held as a TalvexObject* would land here and be passed on
// as a routine.
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexObject* routine)
{
    return TalvexBehaviour_StartCoroutine_Auto(self, routine);
}
// Starting by name without an argument is the three-parameter form with a null value, so both
// by-name forms share one internal call.
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexString* methodName)
{
    return TalvexBehaviour_StartCoroutine(self, methodName, nullptr);
}
Coroutine* TalvexBehaviour_StartCoroutine(TalvexBehaviour* self, TalvexString* methodName, TalvexObject* value)
{
    return static_cast<Coroutine*>(TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine(self, methodName, value));
}
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, TalvexString* methodName)
{
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(self, methodName);
}
// Takes the routine object that was given to StartCoroutine, not the Coroutine that came back. The
// handle has its own overload below, and a handle upcast to TalvexObject* would be sent down this
// path instead.
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, TalvexObject* routine)
{
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutineViaEnumerator_Auto(self, routine);
}
void TalvexBehaviour_StopCoroutine(TalvexBehaviour* self, Coroutine* routine)
{
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine_Auto(self, routine);
}
void TalvexBehaviour_print(TalvexObject* message)
{
    Debug_Log(message);
}

void WaitForSeconds_ctor(WaitForSeconds* self, float seconds)
{
    // Stores the delay as given, with no clamping or conversion.
    TalvexRef<WaitForSeconds>(self)->m_Seconds = seconds;
}
WaitForSeconds* WaitForSeconds_New(float seconds)
{
    WaitForSeconds* wait = TalvexNew<WaitForSeconds>(TalvexClassOf<WaitForSeconds>());
    // Allocation and construction are separate steps here, so the constructor has to run before
    // the pointer is handed out; otherwise the caller would get an object whose m_Seconds was not
    // set from the argument.
    WaitForSeconds_ctor(wait, seconds);
    return wait;
}

// Binds the new managed object to a new engine object.
void ScriptableObject_ctor(ScriptableObject* self)
{
    TalvexICall::KyrelEngine_ScriptableObject::Internal_CreateScriptableObject(self);
}
ScriptableObject* ScriptableObject_CreateInstance(TalvexString* className)
{
    return static_cast<ScriptableObject*>(TalvexICall::KyrelEngine_ScriptableObject::CreateInstance(className));
}
ScriptableObject* ScriptableObject_CreateInstance(TalvexObject* type)
{
    return static_cast<ScriptableObject*>(TalvexICall::KyrelEngine_ScriptableObject::CreateInstanceFromType(type));
}

namespace
{
// StartCoroutine is overloaded, so its bare name does not designate one function. This wrapper has
// a single signature that the member table below can name.
Coroutine* TalvexBehaviour_StartCoroutineByName(TalvexBehaviour* self, TalvexString* methodName, TalvexObject* value)
{
    return TalvexBehaviour_StartCoroutine(self, methodName, value);
}
// These two do the same for CreateInstance, whose overloads differ only in taking a class name or
// a type object.
ScriptableObject* ScriptableObject_CreateInstanceByName(TalvexString* className) { return ScriptableObject_CreateInstance(className); }
ScriptableObject* ScriptableObject_CreateInstanceOfType(TalvexObject* type) { return ScriptableObject_CreateInstance(type); }
} // namespace

// An extension adds members to a class without restating its base, image or flags, unlike the full
// records made with TALVEX_CLASS.
TALVEX_CLASS_EXTENSION(Behaviour, Members)
{
    TALVEX_METHOD("get_enabled", Behaviour_get_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("set_enabled", Behaviour_set_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("get_isActiveAndEnabled", Behaviour_get_isActiveAndEnabled, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(TalvexBehaviour, Coroutines)
{
    TALVEX_METHOD("StartCoroutine_Auto", TalvexBehaviour_StartCoroutine_Auto, kTalvexMethodPublic);
    // By name, StartCoroutine means the method-name form with a value. A routine object is started
    // through the StartCoroutine_Auto entry instead.
    TALVEX_METHOD("StartCoroutine", TalvexBehaviour_StartCoroutineByName, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("print", TalvexBehaviour_print, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(ScriptableObject, Creation)
{
    TALVEX_CONSTRUCTOR(ScriptableObject_ctor);
    TALVEX_STATIC_METHOD("CreateInstance", ScriptableObject_CreateInstanceByName, kTalvexMethodPublic);
    // The by-type overload gets a name of its own here, so a lookup by name need not tell it from
    // CreateInstance by its parameter.
    TALVEX_STATIC_METHOD("CreateInstanceFromType", ScriptableObject_CreateInstanceOfType, kTalvexMethodPublic);
}
TALVEX_CLASS_EXTENSION(WaitForSeconds, Constructor)
{
    TALVEX_CONSTRUCTOR(WaitForSeconds_ctor);
}
} // namespace KyrelEngine
