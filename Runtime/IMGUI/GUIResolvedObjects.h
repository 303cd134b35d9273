#pragma once
// Objects the GUI resolves on every draw (its materials, style backgrounds, fonts, the built-in
// skin), remembered by instance ID. A remembered pointer is used only while no object has left
// the object registry since it was found: a destroyed object (or a reused identifier) makes the
// next look-up resolve again. Main thread only, like the rest of the GUI.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"

template<class T, int SlotCount>
class GUIResolvedObjects
{
public:
    T* Get(int instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        const Slot& slot = m_Slots[uint32_t(instanceID) % uint32_t(SlotCount)];
        if (slot.instanceID == instanceID && slot.removals == GetObjectRegistryRemovalCount() && slot.object != nullptr)
            return slot.object;
        return Resolve(instanceID);
    }

    void Clear()
    {
        for (Slot& slot : m_Slots)
            slot = Slot{};
    }

private:
    // Out of line: the look-ups that find their slot filled stay small where they are inlined.
    [[gnu::noinline]] T* Resolve(int instanceID)
    {
        PPtr<T> reference;
        reference.SetInstanceID(instanceID);
        T* object = reference.Get();
        // Only a found object is remembered: a missing one may still be loaded later.
        if (object != nullptr)
            m_Slots[uint32_t(instanceID) % uint32_t(SlotCount)] = Slot{instanceID, GetObjectRegistryRemovalCount(), object};
        return object;
    }

    struct Slot
    {
        int instanceID = 0;
        uint32_t removals = 0;
        T* object = nullptr;
    };
    Slot m_Slots[SlotCount];
};
