/*
 * Turns each queued native message into a call on a game object's scripts. The queue hands its
 * messages to DeliverOne, which looks up the object, converts the argument to a managed value and
 * sends it. A message without an object or a receiver ends in a console line; the caller is told
 * nothing.
 */
#include "Runtime/Player/ScriptMessageDelivery.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "platform/ios/ScriptMessageQueue.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

namespace
{
ScriptingObjectPtr ToManaged(const ScriptMessageArgument& argument)
{
    switch (argument.kind)
    {
    case ScriptMessageArgument::kInteger:
        return TalvexBox<int32_t>(argument.intValue);
    case ScriptMessageArgument::kFloat:
        return TalvexBox<float>(argument.floatValue);
    case ScriptMessageArgument::kString:
        // An empty text is an empty string, never null.
        return reinterpret_cast<ScriptingObjectPtr>(
            TalvexStringNewLength(argument.stringValue.data(), uint32_t(argument.stringValue.size())));
    default:
        // Arrays have no producer here; no argument.
        return nullptr;
    }
}

void DeliverOne(const ScriptMessage& message)
{
    // An empty name skips the lookup and is reported as not found, like a path that matches
    // nothing.
    Transform* transform = message.objectName.empty() ? nullptr : Transform::FindByRootPath(message.objectName.c_str());
    GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    if (gameObject == nullptr)
    {
        PrintToConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
        return;
    }
    // Converted only once the object is known, so a message without a target makes no managed
    // value.
    ScriptingObjectPtr argument = ToManaged(message.argument);
    if (!SendScriptMessage(*gameObject, message.methodName.c_str(), argument, 0))
        PrintToConsole("SendMessage: object %s does not have receiver for function %s!\n", message.objectName.c_str(),
                       message.methodName.c_str());
}
} // namespace

void DeliverScriptMessages()
{
    ForEachQueuedScriptMessage(&DeliverOne);
}
