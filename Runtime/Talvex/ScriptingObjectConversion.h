#pragma once
// Managed references to engine objects as the internal calls take them: the identifier a managed
// object stores, the native object it names (checked against the class the call expects), and
// the equality scripts use. Reached through the object model's managed-twin seam
// (ScriptingObjectBridge.h).
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/Talvex/ManagedTwinFields.h"

// The identifier stored in the managed object; 0 for a null reference.
int ScriptingObjectToInstanceId(ScriptingObjectPtr object);

// The native object a managed reference names, if its class derives from classID, else null: the
// cached native pointer when there is one, otherwise the identifier resolved, loading on demand.
// With zeroIdGivesNull, a stored identifier of 0 gives null even when a pointer is cached.
Object* ScriptingObjectToObject(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull = true);
// The same; a null answer raises the script-visible null-reference exception first.
Object* ScriptingObjectToObjectOrRaiseSlow(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull);

// Every internal call on an engine object starts here, so the common case (a live twin whose
// cached pointer has the expected class) is answered inline from the managed fields (always
// inline: an out-of-line copy costs the calls more than the check itself).
[[gnu::always_inline]] inline Object* ScriptingObjectToObjectOrRaise(ScriptingObjectPtr object, int classID, bool zeroIdGivesNull = true)
{
    if (object != nullptr)
    {
        const ManagedTwinFields* fields = TwinFields(object);
        Object* cached = fields->cachedPtr;
        if (cached != nullptr && (fields->instanceID != 0 || !zeroIdGivesNull))
        {
            // Most calls name the object's own class: a live object's class is registered, so
            // equality answers as the derivation table would, without reading it.
            const int cachedClassID = cached->GetCachedClassID();
            if (cachedClassID == classID || IsDerivedFrom(cachedClassID, classID))
                return cached;
        }
    }
    return ScriptingObjectToObjectOrRaiseSlow(object, classID, zeroIdGivesNull);
}

// The live object a managed reference names when it is of exactly that class (its twin's cached
// pointer, non-zero identifier), else null; never raises. For calls that take a quicker way for
// one class and check the reference in full otherwise.
[[gnu::always_inline]] inline Object* ScriptingObjectOfExactClass(ScriptingObjectPtr object, int classID)
{
    if (object == nullptr)
        return nullptr;
    const ManagedTwinFields* fields = TwinFields(object);
    Object* cached = fields->cachedPtr;
    return cached != nullptr && fields->instanceID != 0 && cached->GetCachedClassID() == classID ? cached : nullptr;
}

template<class T>
T* ScriptingObjectToObject(ScriptingObjectPtr object, bool zeroIdGivesNull = true)
{
    return static_cast<T*>(ScriptingObjectToObject(object, T::kClassID, zeroIdGivesNull));
}

template<class T>
[[gnu::always_inline]] inline T* ScriptingObjectToObjectOrRaise(ScriptingObjectPtr object, bool zeroIdGivesNull = true)
{
    return static_cast<T*>(ScriptingObjectToObjectOrRaise(object, T::kClassID, zeroIdGivesNull));
}

// The equality scripts use for engine objects: a destroyed object equals null.
bool CompareBaseObjects(ScriptingObjectPtr a, ScriptingObjectPtr b);
