/*
 * Holds the one pointer through which callers reach 2D physics, null until set.
 */
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"

namespace
{
IPhysics2D* s_Physics2D = nullptr;
} // namespace

void SetPhysics2DInterface(IPhysics2D* physics)
{
    s_Physics2D = physics;
}

IPhysics2D* GetPhysics2DInterface()
{
    return s_Physics2D;
}
