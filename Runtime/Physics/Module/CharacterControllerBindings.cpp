// The engine side of the KyrelEngine.CharacterController internal calls (definition list in
// Runtime/Physics/Module/Bindings/PhysicsCalls.h). A managed controller without a
// live native one raises System.NullReferenceException.
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// Every binding below resolves its receiver here first. The raise comes before the dereference, so
// the returned reference is to a live controller.
CharacterController& ControllerSelf(TalvexObject* self)
{
    return *ScriptingObjectToObjectOrRaise<CharacterController>(self);
}

KyrelEngine::Vector3 ControllerToManaged(const Vector3f& value)
{
    return KyrelEngine::Vector3{value.x, value.y, value.z};
}

// motion arrives by address and is read without a null check, so the caller must supply a valid
// vector. The integer from Move goes back unchanged.
int32_t KyrelEngine_CharacterController_INTERNAL_CALL_Move(TalvexObject* self, KyrelEngine::Vector3* motion)
{
    CharacterController& controller = ControllerSelf(self);
    return controller.Move(Vector3f(motion->x, motion->y, motion->z));
}

// Vector results travel through out, which must point to writable storage, while the scalar
// getters return directly. A failed receiver lookup raises before the assignment, so out is then
// left unwritten.
void KyrelEngine_CharacterController_INTERNAL_get_velocity(TalvexObject* self, KyrelEngine::Vector3* out)
{
    *out = ControllerToManaged(ControllerSelf(self).GetVelocity());
}

float KyrelEngine_CharacterController_get_radius(TalvexObject* self)
{
    return ControllerSelf(self).GetRadius();
}

float KyrelEngine_CharacterController_get_height(TalvexObject* self)
{
    return ControllerSelf(self).GetHeight();
}

void KyrelEngine_CharacterController_INTERNAL_get_center(TalvexObject* self, KyrelEngine::Vector3* out)
{
    *out = ControllerToManaged(ControllerSelf(self).GetCenter());
}

float KyrelEngine_CharacterController_get_slopeLimit(TalvexObject* self)
{
    return ControllerSelf(self).GetSlopeLimit();
}

float KyrelEngine_CharacterController_get_stepOffset(TalvexObject* self)
{
    return ControllerSelf(self).GetStepOffset();
}
} // namespace

// The functions above have internal linkage, so the binding has to stay in this source file to be
// able to name them.
TALVEX_ICALL_BIND(KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS)
