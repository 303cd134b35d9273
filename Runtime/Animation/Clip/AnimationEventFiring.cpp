/*
 * Carries a clip's event into script code. The installed invoker leads to FireAnimationEvent,
 * which walks the player's components by index, looks up the event's function on each script and
 * builds a fresh invocation for each match, while AddEventArgument picks the argument from the
 * class of the method's parameter. The ban on immediate destruction is saved, set and restored
 * around each call, and a returned result may go on as a coroutine. Until
 * InstallAnimationEventFiring has run, a clip's event walk moves its cursor on without calling
 * anything.
 */
#include "Runtime/Animation/Clip/AnimationEventFiring.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
const CommonScriptingClasses& Common()
{
    // Static because the function returns a reference, which would dangle if it named a local.
    static const CommonScriptingClasses kNone = CommonScriptingClasses();
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses() : kNone;
}

// Adapts FireAnimationEvent to the invoker's signature, which returns nothing; the 0 or 1 result
// is dropped here.
void AnimationEventInvoke(const AnimationEvent& event, AnimationState* state, Component* player)
{
    FireAnimationEvent(event, state, player);
}

// Adds the argument the method's one parameter takes; false for a parameter class events
// cannot fill. eventView receives the managed view of the event when one was made.
bool AddEventArgument(ScriptingInvocation& invocation, ScriptingMethod method, const AnimationEvent& event,
                      KyrelEngine::AnimationEvent*& eventView)
{
    const CommonScriptingClasses& common = Common();
    ScriptingTypePtr type = GetScriptingMethodParameterType(method, 0);
    ScriptingClassPtr klass = type != nullptr ? GetScriptingClassFromType(type) : nullptr;
    if (klass == nullptr)
        return false;
    if (klass == common.floatSingle)
        return invocation.AddFloat(event.floatParameter);
    if (klass == common.int32)
        return invocation.AddInt(event.intParameter);
    if (klass == common.string)
        return invocation.AddString(event.data.c_str());
    if (common.animationEvent != nullptr && klass == common.animationEvent)
    {
        // A view of the clip's record, lent for the call: no constructor, no ownership.
        eventView = static_cast<KyrelEngine::AnimationEvent*>(CreateScriptingObject(klass));
        if (eventView == nullptr)
            return false;
        // The view's pointer is not const, hence the cast. It points straight at the clip's
        // record, so FireAnimationEvent clears it once the call returns.
        eventView->m_Ptr = const_cast<AnimationEvent*>(&event);
        eventView->m_OwnsData = 0;
        return invocation.AddObject(eventView);
    }
    // The null test keeps a missing base class out of the subclass query. The event holds an
    // instance ID, which is turned into a script object at the moment of the call.
    if (common.engineObject != nullptr && IsScriptingClassSubclassOf(klass, common.engineObject))
        return invocation.AddObject(ResolveInstanceIdToScriptingObject(event.objectReferenceParameter.GetInstanceID()));
    if (IsScriptingClassEnum(klass))
        return invocation.AddInt(event.intParameter);
    return false;
}
} // namespace

int FireAnimationEvent(const AnimationEvent& event, AnimationState* state, Component* player)
{
    GameObject* gameObject = player != nullptr ? player->GetGameObject() : nullptr;
    if (gameObject == nullptr || !gameObject->IsActive())
        return 0;
    // A handler may change the clip's events: the name is kept apart from the record.
    const EngineString functionName = event.functionName;
    // The list is read afresh after every call: handlers may add or remove components.
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        // The class ID is checked before the static cast below, which checks nothing itself.
        if (gameObject->GetComponentClassIdAtIndex(i) != kClassID_TalvexBehaviour)
            continue;
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject->GetComponentAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        // A script without the method is skipped without a message, since the event goes to the
        // whole game object and not to one script.
        ScriptingMethod method = behaviour->FindMethod(functionName.c_str());
        if (method.IsNull())
            continue;

        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.logContext = behaviour->GetInstanceID();
        invocation.logException = true;
        KyrelEngine::AnimationEvent* eventView = nullptr;
        const int parameterCount = GetScriptingMethodParameterCount(method);
        // AddEventArgument reads parameter 0, so it runs for exactly one parameter. A method with
        // none goes straight to the call, and one with two or more is refused before any argument
        // is added.
        if (parameterCount > 1 || (parameterCount == 1 && !AddEventArgument(invocation, method, event, eventView)))
        {
            ErrorStringObject(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters "
                                           "and the parameter can only be: string, float, int, enum, Object and AnimationEvent.",
                                           functionName.c_str(), behaviour->GetScriptClassName().c_str()),
                              behaviour->GetInstanceID());
            continue;
        }

        // The old value is put back instead of false, so an event fired from inside another
        // handler does not lift the ban while the outer handler still runs.
        const bool wasForbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        event.stateSender = state;
        // Taken before the call because the behaviour may be gone afterwards; the ID can still be
        // looked up then, while the pointer could not be followed.
        const int behaviourID = behaviour->GetInstanceID();
        ScriptingObjectPtr result = invocation.Invoke();
        SetImmediateDestroyForbidden(wasForbidden);
        // The handler may have destroyed its own behaviour (delayed destruction still runs
        // inside the call when the player's destroy queue is drained).
        if (result != nullptr && FindObjectById(behaviourID) == behaviour && behaviour->IsAlive())
            behaviour->StartCoroutineFromResult(method, result);
        event.stateSender = nullptr;
        // A script may keep the view after its handler returns, so its pointer into the clip's
        // record is cut here.
        if (eventView != nullptr)
            eventView->m_Ptr = nullptr;
    }
    // Also 1 when no script had the method or each match was refused for its parameters.
    return 1;
}

void InstallAnimationEventFiring()
{
    SetAnimationEventInvoker(&AnimationEventInvoke);
}

void RemoveAnimationEventFiring()
{
    SetAnimationEventInvoker(nullptr);
}
