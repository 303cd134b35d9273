/*
 * Checks which objects AwakeFromLoadQueue awakens and in what order. Added objects are sorted into
 * buckets by class, and the buckets wake in a fixed order: managers, assets, rigidbodies, game
 * objects with their components, animators, then script behaviours. Within a bucket, AwakeFromLoad
 * goes by ascending identifier, while AwakeInScriptOrder keeps the order of adding, except that
 * behaviours go by execution order. The tests make objects, queue them, run one of the two passes
 * and compare the shared awake log with the expected identifiers, so a test that runs a second
 * pass clears the log first.
 */
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include <map>
#include <vector>
#include "tests/Runtime/BaseClasses/ManagerTestSupport.h"

namespace mgrtest
{
namespace
{
typedef Recording<GameObject> RecordingGameObject;
typedef Recording<objtest::MeshRenderer> RecordingMeshRenderer;
typedef Recording<objtest::TalvexBehaviour> RecordingBehaviour;

// The test double of the script side: the execution order of each behaviour's script; a
// behaviour without an entry has no script.
std::map<int, int> s_ScriptOrders;

// Stands in for the script side's order lookup. A behaviour without an entry gets 0, the same as
// one whose entry is 0, so the two tie and their identifiers decide.
int ScriptOrderOf(Object& behaviour)
{
    std::map<int, int>::const_iterator found = s_ScriptOrders.find(behaviour.GetInstanceID());
    return found != s_ScriptOrders.end() ? found->second : 0;
}

// One object of each bucket. Identifiers fall as objects are made, so making them in this
// order gives the queue items whose identifier order differs from the order of adding.
struct MixedGroup
{
    MixedGroup()
    {
        // The first object made has the greatest identifier and the last the smallest, so
        // behaviourA's is above behaviourB's and gameObject's is above renderer's.
        behaviourA = NewRegistered<RecordingBehaviour>();
        animator = NewRegistered<Animator>();
        gameObject = NewRegistered<RecordingGameObject>();
        renderer = NewRegistered<RecordingMeshRenderer>();
        rigidbody = NewRegistered<Rigidbody>();
        texture = NewRegistered<Texture2D>();
        manager = NewRegistered<NetworkManager>();
        behaviourB = NewRegistered<RecordingBehaviour>();
    }

    // Game object before renderer: the renderer has the smaller identifier.
    void AddTo(AwakeFromLoadQueue& queue)
    {
        // The order of adding also differs from the order of the buckets: a behaviour goes in
        // first and the manager last, yet the manager has to wake first.
        queue.Add(*behaviourA);
        queue.Add(*gameObject);
        queue.Add(*renderer);
        queue.Add(*animator);
        queue.Add(*behaviourB);
        queue.Add(*texture);
        queue.Add(*rigidbody);
        queue.Add(*manager);
    }

    // Base pointers are enough, as the tests only queue these objects and ask for their
    // identifiers.
    Object* behaviourA;
    Object* animator;
    Object* gameObject;
    Object* renderer;
    Object* rigidbody;
    Object* texture;
    Object* manager;
    Object* behaviourB;
};

class AwakeQueueTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // The map outlives a single test, so entries left by an earlier one could give an order to
        // a behaviour that happens to get the same identifier.
        s_ScriptOrders.clear();
    }
};
} // namespace

// The bucket follows from the class identifier alone, so no objects are made. Related classes
// share a bucket: both kinds of rigidbody have one, and a Transform or a MeshRenderer goes with
// the game objects.
TEST_F(AwakeQueueTest, ClassesGoToTheirBuckets)
{
    struct Case
    {
        int classID;
        int bucket;
    };
    const Case cases[] = {
        {kClassID_Animator, AwakeFromLoadQueue::kAnimatorQueue},
        {kClassID_TalvexBehaviour, AwakeFromLoadQueue::kTalvexBehaviourQueue},
        {kClassID_TerrainData, AwakeFromLoadQueue::kTerrainsQueue},
        {kClassID_Rigidbody2D, AwakeFromLoadQueue::kRigidbodyQueue},
        {kClassID_Rigidbody, AwakeFromLoadQueue::kRigidbodyQueue},
        {GameObject::kClassID, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {kClassID_Canvas, AwakeFromLoadQueue::kCanvasQueue},
        {objtest::MeshRenderer::kClassID, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {Transform::kClassID, AwakeFromLoadQueue::kGameObjectAndComponentQueue},
        {TimeManager::kClassID, AwakeFromLoadQueue::kManagersQueue},
        {RenderSettings::kClassID, AwakeFromLoadQueue::kManagersQueue},
        {Texture2D::kClassID, AwakeFromLoadQueue::kAssetsQueue},
        {objtest::Mesh::kClassID, AwakeFromLoadQueue::kAssetsQueue},
        // Unregistered classes derive from nothing: they wake with the assets. No engine class
        // has identifier 7 and no test class takes it.
        {7, AwakeFromLoadQueue::kAssetsQueue},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bucket, AwakeFromLoadQueue::BucketForClass(c.classID)) << "class " << c.classID;
}

TEST_F(AwakeQueueTest, AwakeFromLoadSortsEveryBucketByInstanceId)
{
    MixedGroup group;
    AwakeFromLoadQueue queue(kMemTempAlloc);
    group.AddTo(queue);
    queue.AwakeFromLoad(kDidLoadThreaded);

    // Two buckets hold a pair, and in both the sort reverses the order of adding: renderer wakes
    // before gameObject and behaviourB before behaviourA, since the later-made object has the
    // smaller identifier.
    const std::vector<int> expected = {
        group.manager->GetInstanceID(), group.texture->GetInstanceID(), group.rigidbody->GetInstanceID(),
        group.renderer->GetInstanceID(), group.gameObject->GetInstanceID(), group.animator->GetInstanceID(),
        group.behaviourB->GetInstanceID(), group.behaviourA->GetInstanceID()};
    EXPECT_EQ(expected, AwakenedIds());
    // The mode given to the queue has to reach each object's awake unchanged.
    for (const AwakeCall& call : AwakeLog())
        EXPECT_EQ(kDidLoadThreaded, call.mode);
}

TEST_F(AwakeQueueTest, ScriptOrderKeepsAddingOrderOutsideTheScriptBucket)
{
    MixedGroup group;
    AwakeFromLoadQueue queue(kMemTempAlloc);
    group.AddTo(queue);
    // The same group as in the sorted test, but here gameObject wakes before renderer, as they
    // were added, although renderer has the smaller identifier.
    queue.AwakeInScriptOrder(kActivateAwake);

    // Without an execution-order source every script is order 0: descending identifier.
    const std::vector<int> expected = {
        group.manager->GetInstanceID(), group.texture->GetInstanceID(), group.rigidbody->GetInstanceID(),
        group.gameObject->GetInstanceID(), group.renderer->GetInstanceID(), group.animator->GetInstanceID(),
        group.behaviourA->GetInstanceID(), group.behaviourB->GetInstanceID()};
    EXPECT_EQ(expected, AwakenedIds());
    for (const AwakeCall& call : AwakeLog())
        EXPECT_EQ(kActivateAwake, call.mode);
}

TEST_F(AwakeQueueTest, ScriptsWakeByExecutionOrderThenDescendingInstanceId)
{
    // Made in this order, so identifiers descend: first > second > ... .
    Object* first = NewRegistered<RecordingBehaviour>();
    Object* early = NewRegistered<RecordingBehaviour>();
    Object* noScript = NewRegistered<RecordingBehaviour>();
    Object* late = NewRegistered<RecordingBehaviour>();
    Object* last = NewRegistered<RecordingBehaviour>();
    // Three behaviours share order 0, two by their entries and noScript by having none, with one
    // behaviour ordered before them and one after.
    s_ScriptOrders[first->GetInstanceID()] = 0;
    s_ScriptOrders[early->GetInstanceID()] = -100;
    s_ScriptOrders[late->GetInstanceID()] = 50;
    s_ScriptOrders[last->GetInstanceID()] = 0;
    ScriptBridgeHooks hooks;
    hooks.getScriptExecutionOrder = &ScriptOrderOf;
    SetScriptBridgeHooks(&hooks);

    AwakeFromLoadQueue queue(kMemTempAlloc);
    // Added in an order that matches neither the identifiers nor the execution orders, so keeping
    // the order of adding would fail the comparison.
    for (Object* behaviour : {last, noScript, late, first, early})
        queue.Add(*behaviour);
    queue.AwakeInScriptOrder(kDidLoadFromSerializedCopy);
    // Order -100 puts early first and 50 puts late at the end. Between them the three of order 0
    // go by descending identifier, which is the order they were made in: first, noScript, last.
    const std::vector<int> byOrder = {early->GetInstanceID(), first->GetInstanceID(), noScript->GetInstanceID(),
                                      last->GetInstanceID(), late->GetInstanceID()};
    EXPECT_EQ(byOrder, AwakenedIds());

    // AwakeFromLoad ignores execution order: ascending identifier.
    AwakeLog().clear();
    AwakeFromLoadQueue plain(kMemTempAlloc);
    for (Object* behaviour : {late, first, early, last, noScript})
        plain.Add(*behaviour);
    plain.AwakeFromLoad(kDidLoadThreaded);
    // Ascending identifiers are the exact reverse of the order of making, so early, with its order
    // of -100, now wakes fourth.
    const std::vector<int> ascending = {last->GetInstanceID(), late->GetInstanceID(), noScript->GetInstanceID(),
                                        early->GetInstanceID(), first->GetInstanceID()};
    EXPECT_EQ(ascending, AwakenedIds());
}

TEST_F(AwakeQueueTest, ObjectDestroyedByAnEarlierAwakeIsSkipped)
{
    // Sorted by identifier, the destroyer (made later, smaller identifier) wakes first.
    Texture2D* victim = NewRegistered<Texture2D>();
    Texture2D* destroyer = NewRegistered<Texture2D>();
    // The identifier is taken now because the victim is gone after the awake, and its pointer must
    // not be used then.
    const int victimID = victim->GetInstanceID();
    DestroyOnAwake(destroyer->GetInstanceID(), victimID);
    AwakeFromLoadQueue sorted(kMemTempAlloc);
    // The victim is added first, so only the sort by identifier lets the destroyer wake before it.
    sorted.Add(*victim);
    sorted.Add(*destroyer);
    sorted.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ(std::vector<int>{destroyer->GetInstanceID()}, AwakenedIds());
    EXPECT_EQ(nullptr, FindObjectById(victimID));

    // In adding order, likewise.
    AwakeLog().clear();
    Rigidbody* first = NewRegistered<Rigidbody>();
    Rigidbody* second = NewRegistered<Rigidbody>();
    // Here the destroyer has the greater identifier and wakes first only because it was added
    // first.
    DestroyOnAwake(first->GetInstanceID(), second->GetInstanceID());
    AwakeFromLoadQueue added(kMemTempAlloc);
    added.Add(*first);
    added.Add(*second);
    added.AwakeInScriptOrder(kActivateAwake);
    EXPECT_EQ(std::vector<int>{first->GetInstanceID()}, AwakenedIds());
}

TEST_F(AwakeQueueTest, RegisteredQueueStillSkipsObjectsRemovedBeforeOrDuringTheAwake)
{
    // Queued pointers stand for lookups only while nothing leaves the registry: a destroy by
    // an earlier awake, or one between queueing and awakening, must still be noticed.
    Rigidbody* first = NewRegistered<Rigidbody>();
    Rigidbody* second = NewRegistered<Rigidbody>();
    DestroyOnAwake(first->GetInstanceID(), second->GetInstanceID());
    AwakeFromLoadQueue duringAwake(kMemTempAlloc);
    duringAwake.Add(*first);
    duringAwake.Add(*second);
    // The removal count is taken once both objects are queued and registered. The destroy during
    // the first awake comes after it, so the queue has to see that its pointer to the second
    // object no longer holds.
    duringAwake.SetObjectsRegisteredAt(GetObjectRegistryRemovalCount());
    duringAwake.AwakeInScriptOrder(kActivateAwake);
    EXPECT_EQ(std::vector<int>{first->GetInstanceID()}, AwakenedIds());

    AwakeLog().clear();
    Rigidbody* kept = NewRegistered<Rigidbody>();
    Rigidbody* removed = NewRegistered<Rigidbody>();
    AwakeFromLoadQueue beforeAwake(kMemTempAlloc);
    beforeAwake.Add(*kept);
    beforeAwake.Add(*removed);
    // The count must be taken before the delete. Taken afterwards, it would already include the
    // removal, and the queue would have no sign that its pointer to the removed object is stale.
    beforeAwake.SetObjectsRegisteredAt(GetObjectRegistryRemovalCount());
    DeleteObject(removed);
    beforeAwake.AwakeInScriptOrder(kActivateAwake);
    EXPECT_EQ(std::vector<int>{kept->GetInstanceID()}, AwakenedIds());
}

TEST_F(AwakeQueueTest, RegisterObjectsMakesLoadedObjectsFindableAndIntegratedAwakeUsesMode3)
{
    // Made as the loading thread makes them: identifier given, not registered.
    Object* texture = CreateObjectByClassId(Texture2D::kClassID, 5002, kMemBaseObject, kCreateObjectFromNonMainThread);
    Object* manager = CreateObjectByClassId(RenderSettings::kClassID, 5004, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, texture);
    ASSERT_NE(nullptr, manager);
    // Shows that creating the object didn't register it, so finding it later is the work of
    // RegisterObjects.
    ASSERT_EQ(nullptr, FindObjectById(5002));

    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(2);
    queue.Add(*texture);
    queue.Add(*manager);
    EXPECT_EQ(1u, queue.GetBucketSize(AwakeFromLoadQueue::kManagersQueue));
    EXPECT_EQ(1u, queue.GetBucketSize(AwakeFromLoadQueue::kAssetsQueue));
    EXPECT_EQ(RenderSettings::kClassID, queue.GetItem(AwakeFromLoadQueue::kManagersQueue, 0).classID);

    queue.RegisterObjects();
    EXPECT_EQ(texture, FindObjectById(5002));
    EXPECT_EQ(manager, FindObjectById(5004));
    // Registering also leaves the object with its class identifier cached.
    EXPECT_EQ(Texture2D::kClassID, texture->GetCachedClassID());

    PersistentManagerAwakeFromLoad(queue);
    ASSERT_EQ(2u, AwakeLog().size());
    // The manager wakes first although it was added second and has the greater identifier, 5004
    // against 5002: the bucket order comes before the order of identifiers.
    EXPECT_EQ(5004, AwakeLog()[0].instanceID);
    EXPECT_EQ(kDidLoadThreaded, AwakeLog()[0].mode);
    EXPECT_EQ(5002, AwakeLog()[1].instanceID);

    // Awakening doesn't empty the queue. The assets bucket still holds its one item, and clearing
    // the managers bucket leaves that item alone.
    queue.ClearBucket(AwakeFromLoadQueue::kManagersQueue);
    EXPECT_EQ(0u, queue.GetBucketSize(AwakeFromLoadQueue::kManagersQueue));
    EXPECT_EQ(1u, queue.GetBucketSize(AwakeFromLoadQueue::kAssetsQueue));
    queue.Clear();
    // The log still holds the two earlier awakes, so it is emptied to show that the cleared queue
    // awakens nothing.
    AwakeLog().clear();
    queue.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_TRUE(AwakeLog().empty());
}
} // namespace mgrtest
