#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2World.h"

namespace
{
k2SimWorld* s_World = nullptr;
} // namespace

k2SimWorld* GetPhysics2DWorld()
{
    return s_World;
}

void CreatePhysics2DModuleState()
{
    if (s_World == nullptr)
        s_World = new k2SimWorld(Vector2f(0.0f, -9.81f));
}

void DestroyPhysics2DModuleState()
{
    delete s_World;
    s_World = nullptr;
}
