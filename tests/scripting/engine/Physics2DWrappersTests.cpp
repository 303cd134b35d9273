// The 2D physics wrappers over recording doubles of the 2D module's calls (no 2D module answers
// them yet): the short overloads' depth range, the zero record of a miss, the hit record's
// transform, and the point overlaps passing the engine's answer through.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "scripting/engine/Physics2D.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/InternalCallDoubles.h"

namespace physics2dwrapperstest
{
using namespace KyrelEngine;
using KyrelEngine::GameObject;
using KyrelEngine::Transform;
using KyrelEngine::Vector2;

// One recorded call, used for ray casts and point overlaps alike. An overlap stores its point in
// origin and leaves direction and distance at zero.
struct Query2D
{
    Vector2 origin, direction;
    float distance;
    int32_t mask;
    float minDepth, maxDepth;
};
// Filled by the doubles in call order and emptied before each test, so tests can check both the
// number of calls and their positions.
std::vector<Query2D> g_Queries;
// What the double's ray cast finds: nothing, or this collider at fraction 0.5.
Collider2D* g_HitCollider = nullptr;
// The doubles are plain functions without a context, so they reach the running test's map through
// this pointer. It is set only from SetUp to TearDown.
TalvexGCMap<TalvexObject*, TalvexObject*>* g_Bodies = nullptr;   // collider -> attached body

// Writes to hit only when a collider is set. On a miss the record stays as the wrapper passed it
// in, so the zeros that AMissIsTheZeroRecord expects must come from the wrapper.
void RecordRaycast(Vector2* origin, Vector2* direction, float distance, int32_t mask, float minDepth, float maxDepth, RaycastHit2D* hit)
{
    g_Queries.push_back({*origin, *direction, distance, mask, minDepth, maxDepth});
    if (g_HitCollider != nullptr)
    {
        hit->m_Collider = g_HitCollider;
        hit->m_Fraction = 0.5f;
    }
}
TalvexObject* RecordOverlapPoint(Vector2* point, int32_t mask, float minDepth, float maxDepth)
{
    g_Queries.push_back({*point, {}, 0, mask, minDepth, maxDepth});
    return nullptr;
}
// Answers with an empty array, not null, so a test can tell that this answer reached the caller.
TalvexArray* RecordOverlapPointAll(Vector2* point, int32_t mask, float minDepth, float maxDepth)
{
    g_Queries.push_back({*point, {}, 0, mask, minDepth, maxDepth});
    return TalvexArrayNewOf<Collider2D*>(0);
}
// A collider without an entry has no body and gives null, which sends the hit record to the
// collider's own transform.
TalvexObject* AttachedBody(TalvexObject* collider)
{
    auto it = g_Bodies->find(collider);
    return it != g_Bodies->end() ? it->second : nullptr;
}

// Puts recording doubles in place of the 2D calls on top of the live object fixture. The globals
// they use are reset before each test, so no query, hit or body carries over.
class Physics2DWrappers : public LiveObjectsTest
{
protected:
    void SetUp() override
    {
        LiveObjectsTest::SetUp();
        g_Queries.clear();
        g_HitCollider = nullptr;
        g_Bodies = &m_Bodies;
        // The call's name and signature are template arguments, while the double comes as a
        // converted function, so the signature written here has to match RecordRaycast's
        // parameters by hand.
        m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_Internal_Raycast",
                          void(Vector2*, Vector2*, float, int32_t, float, float, RaycastHit2D*)>(DoubleFunction(&RecordRaycast));
        m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_OverlapPoint", TalvexObject*(Vector2*, int32_t, float, float)>(
            DoubleFunction(&RecordOverlapPoint));
        m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_OverlapPointAll", TalvexArray*(Vector2*, int32_t, float, float)>(
            DoubleFunction(&RecordOverlapPointAll));
        m_Doubles.Install<"KyrelEngine.Collider2D::get_attachedRigidbody", TalvexObject*(TalvexObject*)>(DoubleFunction(&AttachedBody));
    }
    void TearDown() override
    {
        g_HitCollider = nullptr;
        // m_Bodies dies with the fixture object, so the pointer must not outlast the test.
        g_Bodies = nullptr;
        LiveObjectsTest::TearDown();
    }
    // A live component of a new object, standing in for a 2D collider or body (the engine has
    // no 2D classes yet): the wrappers only compare it with null and ask for its transform.
    template<typename T>
    T* StandIn(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        Transform* transform = GameObject_get_transform(gameObject);
        if (parent != nullptr)
            Transform_set_parent(transform, parent);
        return reinterpret_cast<T*>(transform);
    }

    InternalCallDoubles m_Doubles;
    TalvexGCMap<TalvexObject*, TalvexObject*> m_Bodies;
};

TEST_F(Physics2DWrappers, TheFourParameterRaycastIsTheSixWithEveryDepth)
{
    // The call without depths must hand the engine the same values as the explicit one after it,
    // infinities included.
    const RaycastHit2D four = Physics2D_Raycast(Vector2{1, 2}, Vector2{0, -1}, 5.0f, 1 << 4);
    const RaycastHit2D six = Physics2D_Raycast(Vector2{1, 2}, Vector2{0, -1}, 5.0f, 1 << 4, -INFINITY, INFINITY);
    ASSERT_EQ(g_Queries.size(), 2u);
    for (const Query2D& query : g_Queries)
    {
        EXPECT_EQ(query.origin.y, 2.0f);
        EXPECT_EQ(query.direction.y, -1.0f);
        EXPECT_EQ(query.distance, 5.0f);
        EXPECT_EQ(query.mask, 1 << 4);
        EXPECT_EQ(query.minDepth, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(query.maxDepth, std::numeric_limits<float>::infinity());
    }
    // Compared byte by byte, so every field is covered; both are misses, as no collider is set.
    EXPECT_EQ(0, memcmp(&four, &six, sizeof(four)));
}

TEST_F(Physics2DWrappers, AMissIsTheZeroRecord)
{
    RaycastHit2D miss = Physics2D_Raycast(Vector2{0, 0}, Vector2{1, 0}, 1.0f, -1);
    EXPECT_EQ(RaycastHit2D_get_fraction(&miss), 0.0f);
    EXPECT_EQ(RaycastHit2D_get_collider(&miss), nullptr);
    // With no collider there is nothing to ask for a transform, and the answer is null, not an
    // exception.
    EXPECT_EQ(RaycastHit2D_get_transform(&miss), nullptr);
    const RaycastHit2D zero{};
    EXPECT_EQ(0, memcmp(&miss, &zero, sizeof(zero)));
}

// The body's transform when the collider has a live one, else the collider's.
TEST_F(Physics2DWrappers, AHitNamesTheTransformOfTheCollidersBody)
{
    Rigidbody2D* body = StandIn<Rigidbody2D>("body");
    // The collider sits below the body in the hierarchy, so destroying the body's object later
    // takes both away.
    Collider2D* collider = StandIn<Collider2D>("collider", Component_get_transform(body));
    m_Bodies[collider] = body;
    g_HitCollider = collider;

    RaycastHit2D hit = Physics2D_Raycast(Vector2{0, 0}, Vector2{1, 0}, 1.0f, -1);
    EXPECT_EQ(RaycastHit2D_get_fraction(&hit), 0.5f);
    EXPECT_EQ(RaycastHit2D_get_rigidbody(&hit), body);
    // The collider has a transform of its own, but the body's takes precedence.
    EXPECT_EQ(RaycastHit2D_get_transform(&hit), reinterpret_cast<Transform*>(body));

    Object_DestroyImmediate(Component_get_gameObject(body));
    // Both pointers are still stored, in the record and in the map, so null is reached only if
    // destroyed objects are treated as null.
    EXPECT_EQ(RaycastHit2D_get_transform(&hit), nullptr) << "the collider went with its parent";

    Collider2D* alone = StandIn<Collider2D>("alone");
    // The record is reused with a collider that has no entry in m_Bodies, so its own transform is
    // the answer.
    hit.m_Collider = alone;
    EXPECT_EQ(RaycastHit2D_get_transform(&hit), reinterpret_cast<Transform*>(alone));
}

TEST_F(Physics2DWrappers, PointOverlapsPassTheEngineAnswerWithEveryDepth)
{
    EXPECT_EQ(Physics2D_OverlapPoint(Vector2{3, 4}, -1), nullptr);
    TalvexArrayOf<Collider2D*>* all = Physics2D_OverlapPointAll(Vector2{3, 4}, 1);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(TalvexArrayLength(all), 0u);
    ASSERT_EQ(g_Queries.size(), 2u);
    // The two calls use the same point but different masks, and one call per overload was
    // recorded, so each index belongs to one overload.
    EXPECT_EQ(g_Queries[0].origin.x, 3.0f);
    EXPECT_EQ(g_Queries[1].origin.y, 4.0f);
    EXPECT_EQ(g_Queries[0].mask, -1);
    EXPECT_EQ(g_Queries[1].mask, 1);
    for (const Query2D& query : g_Queries)
        EXPECT_TRUE(std::isinf(query.minDepth) && query.minDepth < 0 && std::isinf(query.maxDepth) && query.maxDepth > 0);
}

TEST_F(Physics2DWrappers, TheStaticConstructorMakesAnEmptyList)
{
    // Read straight from the static fields with no query made first: the list must already exist
    // and hold nothing.
    TalvexList<Rigidbody2D*>* list = TalvexStaticsOf<Physics2DStatics, Physics2D>()->m_LastDisabledRigidbody2D;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->_size, 0);
}
} // namespace physics2dwrapperstest
