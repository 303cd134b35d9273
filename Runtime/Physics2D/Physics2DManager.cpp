#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
ColliderPair2D SentinelPair(uintptr_t bits)
{
    const Object* pointer = reinterpret_cast<const Object*>(bits);
    return ColliderPair2D{pointer, pointer, int32_t(bits), int32_t(bits)};
}
} // namespace

ColliderPair2D MakeColliderPair2D(const Object& a, const Object& b)
{
    if (b.GetInstanceID() < a.GetInstanceID())
        return ColliderPair2D{&b, &a, b.GetInstanceID(), a.GetInstanceID()};
    return ColliderPair2D{&a, &b, a.GetInstanceID(), b.GetInstanceID()};
}

Physics2DManager::Physics2DManager() : m_TransformMessagesEnabled(true)
{
    m_IgnoredPairs.set_empty_key(SentinelPair(0));
    m_IgnoredPairs.set_deleted_key(SentinelPair(~uintptr_t(0)));
}

Physics2DManager::~Physics2DManager() {}

bool Physics2DManager::IsIgnoredPair(const Object* a, const Object* b) const
{
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.find(MakeColliderPair2D(*a, *b)) != m_IgnoredPairs.end();
}

void Physics2DManager::ForgetIgnoredPairs(const Object* collider)
{
    for (IgnoredPairs::iterator it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if (it->first.first == collider || it->first.second == collider)
            m_IgnoredPairs.erase(it);
}

void Physics2DManager::InsertIgnoredPair(const Object& a, const Object& b)
{
    m_IgnoredPairs.insert(std::make_pair(MakeColliderPair2D(a, b), uint64_t(0)));
}

void Physics2DManager::Physics2DFixedStep()
{
    k2SimWorld* world = GetPhysics2DWorld();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    const TimeManager* time = GetTimeManagerPtr();
    if (world == nullptr || settings == nullptr || time == nullptr)
        return;
    world->Advance(time->GetFixedDeltaTime(), settings->GetVelocityIterations(), settings->GetPositionIterations());
}

void Physics2DManager::Interpolate2DBodies() {}
