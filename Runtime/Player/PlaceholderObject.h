#pragma once
// Placeholders for engine classes whose area is not built yet, so that data files naming
// them still load. A placeholder has the class's identifier, name, base and abstract flag
// from the engine class table (EngineClassTable.h) and is made of the nearest built ancestor
// class (Component, Behaviour, Transform, NamedObject, a manager base, ...), so code that
// tests the class by derivation and casts gets the object it expects.
//
// Read from a serialized file, a placeholder first reads its built ancestor's fields (which
// lead every derived class's stream: a component finds its game object), then keeps the
// object's whole byte range, and writes exactly those bytes back. One made by code has no
// bytes of its own and writes its ancestor's fields. A copy between live objects carries the
// ancestor's fields and the kept bytes.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectDefines.h"

// A placeholder of the class; null for an abstract class or one the table does not list.
Object* ProducePlaceholderObject(int classID, MemLabel label, ObjectCreationMode mode);

// The register callback of a placeholder class: registers the base first (through its
// recorded register callback), then adds the record the table describes with the factory.
void RegisterPlaceholderClass(int classID, ObjectFactoryFunction factory);

// Whether the class's record was added by RegisterPlaceholderClass.
bool IsPlaceholderClass(int classID);

// The registry's callbacks take no arguments, so each placeholder class gets its own small
// pair of functions that carry the identifier.
template<int ClassID>
struct PlaceholderClass
{
    static Object* Produce(MemLabel label, ObjectCreationMode mode) { return ProducePlaceholderObject(ClassID, label, mode); }
    static void RegisterClass() { RegisterPlaceholderClass(ClassID, &Produce); }
    // A class built in a higher area (SetBuiltClassCallbacks) takes the placeholder's place.
    static void RegisterClassCallbacks()
    {
        if (ClassCallbackFunction built = GetBuiltClassCallbacks(ClassID))
            built();
        else
            SetClassCallbacks(ClassID, &RegisterClass, nullptr, nullptr, nullptr);
    }
};
