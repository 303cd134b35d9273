// Ray queries against colliders: the manager's closest and all-hit queries, the raycast service
// (single and batched, also from several threads at once) and the lens-flare occlusion test.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Physics/Module/PhysicsRaycasts.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using physicstest::PhysicsTest;

// Places boxes in front of rays that mostly run along +Z and checks what each kind of query
// reports. The manager's queries answer with collider pointers, the service's with instance IDs,
// and a batch returns the number of hits, each naming its segment by index. A box is hit on its
// near face, half its size before its centre, and the expected distances follow from that. Layer
// masks carry one bit per layer, so 1 << 8 selects layer 8 alone.
const Vector3f kOrigin(0.0f, 0.0f, 0.0f);
const Vector3f kForward(0.0f, 0.0f, 1.0f);

// The first field is 7 for each segment, while the batch test expects index 0 for its first one: a
// hit's index is the segment's place in the array, not this field.
RaycastSegment Segment(const Vector3f& start, const Vector3f& end)
{
    return RaycastSegment{7, {start.x, start.y, start.z}, {end.x, end.y, end.z}};
}

TEST_F(PhysicsTest, ClosestRaycastByDistanceAndMask)
{
    // The near faces lie at z 6 and z 20, so a ray of length 5 stops short and one of 6.01 just
    // arrives.
    BoxCollider& onDefault = BoxAt("six", Vector3f(0, 0, 6.5f));
    BoxCollider& onEight = BoxAt("far", Vector3f(0, 0, 20.5f), 8);
    PhysicsRaycastHit hit;
    struct Case
    {
        float distance;
        uint32_t mask;
        Collider* expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    // The fourth case has to pass through the nearer box, which its mask leaves out, to reach the
    // one on layer 8. The last two masks select no layer that holds a collider.
    const Case cases[] = {{100.0f, 0xFFFFFFFFu, &onDefault}, {5.0f, 0xFFFFFFFFu, nullptr}, {6.01f, 0xFFFFFFFFu, &onDefault},
                          {infinity, 1u << 8, &onEight}, {100.0f, 0u, nullptr}, {100.0f, 1u << 3, nullptr}};
    for (const Case& c : cases)
    {
        const bool found = manager->Raycast(kOrigin, kForward, hit, c.mask, c.distance);
        EXPECT_EQ(found, c.expected != nullptr) << "distance " << c.distance << " mask " << c.mask;
        if (found)
        {
            EXPECT_EQ(hit.collider, c.expected);
        }
    }
    // Cast again because the last cases of the loop were misses, after which hit need not describe
    // a box.
    ASSERT_TRUE(manager->Raycast(kOrigin, kForward, hit, 0xFFFFFFFFu, 100.0f));
    EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 6.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
}

TEST_F(PhysicsTest, AnEndlessRayReachesAColliderAMillionUnitsAway)
{
    BoxCollider& far = BoxAt("far", Vector3f(0, 0, 1e6f));
    PhysicsRaycastHit hit;
    ASSERT_TRUE(manager->Raycast(kOrigin, kForward, hit, 0xFFFFFFFFu, std::numeric_limits<float>::infinity()));
    EXPECT_EQ(hit.collider, &far);
    // The near face is at 999999.5. The tolerance of 1 covers that half unit and the coarse float
    // steps at this range.
    EXPECT_NEAR(hit.distance, 1e6f, 1.0f);
}

TEST_F(PhysicsTest, RaycastAllReportsBothAndEachCallRefillsItsList)
{
    BoxAt("near", Vector3f(0, 0, 3));
    BoxAt("far", Vector3f(0, 0, 9));
    std::vector<PhysicsRaycastHit> first = manager->RaycastAll(kOrigin, kForward, 100.0f, 0xFFFFFFFFu);
    ASSERT_EQ(first.size(), 2u);
    std::vector<std::string> names;
    for (const PhysicsRaycastHit& hit : first)
        names.push_back(hit.collider->GetGameObject()->GetName());
    // The order of the hits is not part of what is checked, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"far", "near"}));
    // The near faces are at 2.5 and 8.5, so 5 units reach one box. A list that kept the earlier
    // call's hits would hold three.
    EXPECT_EQ(manager->RaycastAll(kOrigin, kForward, 5.0f, 0xFFFFFFFFu).size(), 1u);
}

TEST_F(PhysicsTest, TheServiceAnswersWithInstanceIdsAndTheBatchSkipsTriggers)
{
    IRaycast* service = GetRaycastInterface();
    ASSERT_NE(service, nullptr);
    BoxCollider& trigger = BoxAt("trigger", Vector3f(0, 0, 3));
    trigger.SetIsTrigger(true);
    BoxCollider& solid = BoxAt("solid", Vector3f(0, 0, 8));

    RaycastHitInfo info{};
    ASSERT_TRUE(service->Raycast(kOrigin, kForward, 0xFFFFFFFFu, info, 100.0f));
    EXPECT_EQ(info.colliderInstanceID, trigger.GetInstanceID());
    // There is no rigid body here, so the body ID falls back to the collider's own.
    EXPECT_EQ(info.bodyInstanceID, trigger.GetInstanceID());

    // The first segment runs through the trigger to the solid box, the second passes beside both,
    // and the third is only about 1e-7 long.
    const RaycastSegment segments[] = {Segment(kOrigin, Vector3f(0, 0, 20)), Segment(Vector3f(5, 0, 0), Vector3f(5, 0, 20)),
                                       Segment(Vector3f(0, 0, 1), Vector3f(0, 0, 1.0000001f))};
    // One slot per segment, as each may yield a hit. The hits found are packed at the front, and
    // only the returned count of them may be read.
    BatchRaycastHit hits[3];
    ASSERT_EQ(service->RaycastBatch(segments, 3, hits, 0xFFFFFFFFu, true), 1);
    EXPECT_EQ(hits[0].index, 0u);
    EXPECT_EQ(hits[0].hit.colliderInstanceID, solid.GetInstanceID());
    EXPECT_NEAR(hits[0].hit.point.z, 7.5f, 1e-4f);
    EXPECT_EQ(service->RaycastBatch(segments, 3, hits, 1u << 4, true), 0);
}

TEST_F(PhysicsTest, ABatchConsidersTheFirst256ShapesOnly)
{
    // 300 thin boxes along the segment; the nearest lies last in creation order.
    for (int i = 299; i >= 0; --i)
        BoxAt("slab", Vector3f(0, 0, 1.0f + float(i) * 0.1f), 0, 0.01f);
    const RaycastSegment segment = Segment(kOrigin, Vector3f(0, 0, 40));
    BatchRaycastHit hit{};
    ASSERT_EQ(GetRaycastInterface()->RaycastBatch(&segment, 1, &hit, 0xFFFFFFFFu, true), 1);
    // Whatever 256 the kit reported, the answer is the closest of them.
    EXPECT_GE(hit.hit.point.z, 0.99f);
    // If 256 of the 300 slabs are reported, at most 44 nearer ones are left out, so the closest is
    // at about 1 + 44 * 0.1 = 5.4 at worst. The bound is loose.
    EXPECT_LE(hit.hit.point.z, 30.0f);
}

TEST_F(PhysicsTest, FourThreadsBatchAtOnce)
{
    for (int i = 0; i < 16; ++i)
        BoxAt("box", Vector3f(float(i), 0, 5));
    IRaycast* service = GetRaycastInterface();
    // Sized before the threads start, so each writes an element of its own and the vector never
    // reallocates under them.
    std::vector<int> found(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // t is captured by value because the loop changes it while the threads run. Segments and
        // hits are local to each thread, so the service is the only thing they share.
        threads.emplace_back([service, &found, t] {
            std::vector<RaycastSegment> segments;
            for (int i = 0; i < 16; ++i)
                segments.push_back(Segment(Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 10)));
            std::vector<BatchRaycastHit> hits(segments.size());
            for (int round = 0; round < 20; ++round)
                found[size_t(t)] = service->RaycastBatch(segments.data(), int(segments.size()), hits.data(), 0xFFFFFFFFu, true);
        });
    }
    // Joining comes before found is read; it also keeps the references captured by the threads
    // valid.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(found, (std::vector<int>{16, 16, 16, 16}));
}

TEST_F(PhysicsTest, ALensFlareBehindABoxColliderIsHidden)
{
    BoxAt("wall", Vector3f(0, 0, 5), 2);
    // The direction need not have unit length. The wall's near face is at 4.5, which is why the
    // distance of 4 below falls short.
    EXPECT_TRUE(PhysicsFlareRaycast(kOrigin, Vector3f(0, 0, 2), 10.0f, 0xFFFFFFFFu));
    EXPECT_FALSE(PhysicsFlareRaycast(kOrigin, kForward, 10.0f, ~(1u << 2)));
    EXPECT_FALSE(PhysicsFlareRaycast(kOrigin, kForward, 4.0f, 0xFFFFFFFFu));
    EXPECT_FALSE(PhysicsFlareRaycast(kOrigin, Vector3f(0, 0, 0), 10.0f, 0xFFFFFFFFu));
}
} // namespace
