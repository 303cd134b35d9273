#pragma once
// A clip's event: a function of the playing object's scripts called when playback passes its
// time. The clip stores and sends events; calling them is the animation events' part, which
// installs its invoke operation here (until then, sending calls nothing).
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Serialize/TransferBase.h"

class AnimationState;
class Component;

struct AnimationEvent
{
    float time = 0.0f;
    EngineString functionName;
    EngineString data; // the string parameter
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
    // The legacy state firing the event, only while its handlers run; never serialized.
    mutable AnimationState* stateSender = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(time);
        TRANSFER(functionName);
        TRANSFER(data);
        TRANSFER(objectReferenceParameter);
        TRANSFER(floatParameter);
        TRANSFER(intParameter);
        TRANSFER(messageOptions);
    }
};

// (event, owning legacy state or null, component that plays the clip).
typedef void (*AnimationEventInvoker)(const AnimationEvent& event, AnimationState* state, Component* player);
// Null removes it.
void SetAnimationEventInvoker(AnimationEventInvoker invoker);
AnimationEventInvoker GetAnimationEventInvoker();
