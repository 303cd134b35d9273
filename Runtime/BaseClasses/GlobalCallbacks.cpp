#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Zero-initialised before any code runs: no static constructor, so registrations made from
// other static initialisers are never wiped by a late one.
GlobalCallbacks gGlobalCallbacks;
}

GlobalCallbacks& GetGlobalCallbacks()
{
    return gGlobalCallbacks;
}

void CallbackArray::Register(GlobalCallback function)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (slots[i] == nullptr)
        {
            slots[i] = function;
            return;
        }
    }
    // A dropped registration would silently leave a module unnotified; say so.
    ErrorString("A callback array is full: all 6 slots are taken, the callback is not registered.");
}

void CallbackArray::Unregister(GlobalCallback function)
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (slots[i] == function)
            slots[i] = nullptr;
    }
}

void CallbackArray::Invoke() const
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (slots[i] != nullptr)
            slots[i]();
    }
}
