#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"

int k2ExtraJointRecordSize(k2JointKind)
{
    return 0;
}

k2Joint* k2ConstructExtraJoint(const k2JointDefBase*, void*)
{
    return nullptr;
}
