#pragma once
// What the standard scripts add to the engine's member forms: the vector operators the engine
// lists leave out (+=, -= and !=, each the KyrelEngine operator of that name), the null test of
// a managed member access, and the frame's times.
#include "scripting/engine/Maths.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

namespace StandardAssets
{
using KyrelEngine::Quaternion;
using KyrelEngine::Vector3;
inline Vector3& operator+=(Vector3& a, Vector3 b) { return a = a + b; }
inline Vector3& operator-=(Vector3& a, Vector3 b) { return a = a - b; }
inline bool operator!=(Vector3 a, Vector3 b) { return KyrelEngine::Vector3_op_Inequality(a, b); }

// A reference that must be there: null raises the runtime's null-reference exception, as a
// managed member access does.
template<typename T>
T* Required(T* object)
{
    if (object == nullptr)
        TalvexRaiseNullReference();
    return object;
}
template<typename T>
T* Required(TalvexPtr<T> object)
{
    return Required(object.Get());
}
template<typename T>
T& Checked(T* object)
{
    return *Required(object);
}

// Time.deltaTime and Time.time.
inline float DeltaTime() { return KyrelEngine::Time::deltaTime(); }
inline float Now() { return KyrelEngine::Time::time(); }
} // namespace StandardAssets
