#pragma once
// Joint kinds that no component creates: pulley, mouse, gear, weld, friction and motor.
#include "Runtime/Physics2D/Solver/k2Joint.h"

int k2ExtraJointRecordSize(k2JointKind kind);
k2Joint* k2ConstructExtraJoint(const k2JointDefBase* def, void* block);
