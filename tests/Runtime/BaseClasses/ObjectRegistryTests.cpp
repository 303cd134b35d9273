/*
 * Runs the object registry through creation by class ID, identifier assignment, lookup, deletion,
 * loading and enumeration, then tests the identifier map directly. Registry tests share a fixture
 * that registers two extra classes once per process and empties an event string before each test.
 * Destructors and the destroyed-event handler append to that string, so one comparison checks both
 * what ran and in which order. Loading tests install a fake persistent manager whose call lists
 * show when it was asked and, as important, when it was not.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/Persistence/Interface/ObjectPersistence.h"
#include "Runtime/Threads/Thread.h"
#include "tests/support/ObjectTestClasses.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"

using namespace objtest;

namespace
{
std::string g_Events;

// Records its destruction, so a test can see what ran before it.
class Recorder : public EditorExtension
{
    REGISTER_CLASS(Recorder, EditorExtension, kTestClassID_RegistryRecorder);
public:
    Recorder(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    // Appends the tag as it stands at destruction: a tag of 1 gives "~1", and an object whose tag
    // was never set gives "~0".
    ~Recorder() override { g_Events += "~" + std::to_string(m_Tag); }
    int m_Tag = 0;
    // Deleted from the destructor, as owners do with what they own.
    Object* m_Owned = nullptr;
};

// Deletes another object from inside its own destructor, which makes DeleteObject re-enter itself.
// m_Owned may stay null, since DeleteObject accepts null.
class Owner : public EditorExtension
{
    REGISTER_CLASS(Owner, EditorExtension, kTestClassID_RegistryOwner);
public:
    Owner(MemLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
    ~Owner() override { DeleteObject(m_Owned); }
    Object* m_Owned = nullptr;
};

IMPLEMENT_CLASS(Recorder)
IMPLEMENT_CLASS(Owner)

void RecordDestroyedEvent(Object* object)
{
    // Reads the identifier from the object itself, so the text shows a usable number only if the
    // event goes out before unregistering zeroes it.
    g_Events += "event2(" + std::to_string(object->GetInstanceID()) + ")";
}

struct ObjectRegistry : ObjectRegistryTest
{
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        // GoogleTest builds a new fixture object for each test, but class registration is
        // process-wide, so a static flag limits it to the first SetUp.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            Recorder::RegisterClassCallbacks();
            Owner::RegisterClassCallbacks();
            // Comes after both registrations so that the tables are built with the two classes
            // present.
            BuildClassTables();
        }
        g_Events.clear();
    }
    void TearDown() override
    {
        // The handler is global state. It is removed before the base class tears down, so
        // destruction from here on does not reach it and the next test starts without one.
        SetObjectDestroyedEventHandler(nullptr);
        ObjectRegistryTest::TearDown();
    }
};
} // namespace

TEST_F(ObjectRegistry, RuntimeIdentifiersCountDownByTwoAndJumpOnceManagersLoaded)
{
    const int saved = GetRuntimeInstanceIdCounter();
    SetRuntimeInstanceIdCounterForTests(-10);
    // The counter is lowered first and then used: starting from -10, the first object gets -12 and
    // the next -14.
    EXPECT_EQ(-12, NewTestObject<Mesh>()->GetInstanceID());
    EXPECT_EQ(-14, NewTestObject<Mesh>()->GetInstanceID());

    // After the global managers load, even a handful of earlier objects jump to -10002.
    LowerRuntimeInstanceIdCounter();
    // The counter stood at -14, was dropped to -10000, and the next creation takes two off that.
    EXPECT_EQ(-10002, NewTestObject<Mesh>()->GetInstanceID());

    // A counter already past -10000 is left alone.
    SetRuntimeInstanceIdCounterForTests(-20000);
    LowerRuntimeInstanceIdCounter();
    EXPECT_EQ(-20002, NewTestObject<Mesh>()->GetInstanceID());

    // Identifiers go downwards, so the lower value is the one further along. If saved was -50 and
    // the counter is now -20002, it stays at -20002 and does not climb back to numbers already
    // handed out.
    SetRuntimeInstanceIdCounterForTests(std::min(saved, GetRuntimeInstanceIdCounter()));
}

TEST_F(ObjectRegistry, CreationFillsClassBitsAndKeepsTheLabel)
{
    // Identifier 0 asks for a run-time one. The label differs from the kMemBaseObject used by the
    // other tests, so a label replaced by that one would show.
    Object* object = CreateObjectByClassId(RectTransform::kClassID, 0, kMemTransform, kCreateObjectDefault);
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(kClassID_RectTransform, object->GetCachedClassID());
    EXPECT_EQ(kMemTransform, GetObjectMemoryLabel(object));
    EXPECT_EQ(object, FindObjectById(object->GetInstanceID()));
    EXPECT_EQ("RectTransform", ClassNameOfObject(object));

    // Hide flags, persistent bit and spare flag share the word without disturbing the rest.
    object->SetHideFlags(0x1D);
    object->SetIsPersistent(true);
    object->SetSpareFlag(true);
    // 0x1D is 16 + 13, and the bit worth 16 does not fit the field, so 13 (0xD) comes back. The
    // class ID is read again below to show that nothing spilled into it.
    EXPECT_EQ(0xD, object->GetHideFlags());
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_EQ(kClassID_RectTransform, object->GetCachedClassID());
    EXPECT_EQ(kMemTransform, object->GetMemoryLabel());
    // Deleting an object with this bit set makes the persistent manager be told to forget it, so
    // the bit is cleared before the test ends.
    object->SetIsPersistent(false);
}

TEST_F(ObjectRegistry, CreationOfAbstractOrUnknownClassesGivesNull)
{
    // A refused creation must not use up a run-time identifier, so the counter is compared at the
    // end.
    const int counter = GetRuntimeInstanceIdCounter();
    EXPECT_EQ(nullptr, CreateObjectByClassId(GameManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(Renderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(Object::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(7, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(5000, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(counter, GetRuntimeInstanceIdCounter());
}

TEST_F(ObjectRegistry, CreationModesDecideRegistration)
{
    // Mode 1 with an identifier: made for the loading thread, registered at integration.
    Object* threaded = CreateObjectByClassId(Mesh::kClassID, 2468, kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_NE(nullptr, threaded);
    EXPECT_EQ(2468, threaded->GetInstanceID());
    EXPECT_EQ(Mesh::kClassID, threaded->GetCachedClassID());
    // The object already has its identifier and class, yet a lookup misses it until it is
    // registered explicitly.
    EXPECT_EQ(nullptr, FindObjectById(2468));
    // Called without LockObjectRegistry around it, unlike UnregisterObject, which a later test
    // calls with the mutex held.
    RegisterObjectInstanceLocked(threaded);
    EXPECT_EQ(threaded, FindObjectById(2468));

    // Mode 1 without an identifier is registered like mode 0.
    Object* runtime = CreateObjectByClassId(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectFromNonMainThread);
    EXPECT_EQ(runtime, FindObjectById(runtime->GetInstanceID()));

    // Mode 2: the caller holds the mutex.
    LockObjectRegistry();
    Object* noLock = CreateObjectByClassId(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
    Object* noLockWithId = CreateObjectByClassId(Mesh::kClassID, 1357 * 2, kMemBaseObject, kCreateObjectDefaultNoLock);
    UnlockObjectRegistry();
    // Only creations with identifier 0 move the counter. Nothing else has drawn from it since
    // runtime was made, so noLock is exactly two lower, and the explicit 2714 has no effect on it.
    EXPECT_EQ(runtime->GetInstanceID() - 2, noLock->GetInstanceID());
    EXPECT_EQ(noLock, FindObjectById(noLock->GetInstanceID()));
    EXPECT_EQ(noLockWithId, FindObjectById(2714));
}

TEST_F(ObjectRegistry, RegisteringATakenIdentifierKeepsTheFirstObject)
{
    Object* first = CreateObjectByClassId(Mesh::kClassID, 500, kMemBaseObject, kCreateObjectDefault);
    // Registration does not replace an existing entry. Two live objects were therefore created
    // under 500, and removing the second must not erase the entry by number alone.
    Object* second = CreateObjectByClassId(Mesh::kClassID, 500, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(first, FindObjectById(500));

    // Destroying the one that never got the entry leaves the other's entry alone.
    DeleteObject(second);
    EXPECT_EQ(first, FindObjectById(500));
}

TEST_F(ObjectRegistry, IdentifiersTheMapCannotHoldAreRefused)
{
    ConsoleCapture console;
    // -2 is the map's reserved key for deleted slots, and 7 is odd while the registry's
    // identifiers are even. Both requests give null and a console message.
    EXPECT_EQ(nullptr, CreateObjectByClassId(Mesh::kClassID, -2, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, CreateObjectByClassId(Mesh::kClassID, 7, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(console.Contains("Cannot register an object under the invalid instance ID -2"));
    EXPECT_TRUE(console.Contains("Cannot register an object under the invalid instance ID 7"));
    EXPECT_EQ(nullptr, FindObjectById(-1));
    EXPECT_EQ(nullptr, FindObjectById(-2));
    // The refused objects must not linger anywhere in the registry, so a count over the root class
    // finds nothing.
    EXPECT_EQ(0, FindAllObjectsOfClass(Object::kClassID, nullptr, false));
}

TEST_F(ObjectRegistry, DeleteSendsTheDestroyedEventOnceBeforeTheDestructor)
{
    SetObjectDestroyedEventHandler(RecordDestroyedEvent);
    Recorder* object = NewTestObject<Recorder>();
    object->m_Tag = 1;
    int listHead = 0;
    // A non-null event index is what marks the object as having listeners. The local int is no
    // real node; it only supplies an address, and the handler installed here never looks at it.
    object->SetEventIndex(reinterpret_cast<ObjectEventNode*>(&listHead));
    const int id = object->GetInstanceID();

    DeleteObject(object);
    // With identifier -12 the expected text is "event2(-12)~1": one event, sent while the
    // identifier is still set, and then the destructor.
    EXPECT_EQ("event2(" + std::to_string(id) + ")~1", g_Events);
    EXPECT_EQ(nullptr, FindObjectById(id));

    // No listeners, no event.
    g_Events.clear();
    NewTestObject<Recorder>()->m_Tag = 2;
    std::vector<Object*> all;
    FindAllObjectsOfClass(Object::kClassID, &all, false);
    // The first object is already gone, so the enumeration holds just the one created above, whose
    // pointer was not kept.
    DeleteObject(all.at(0));
    EXPECT_EQ("~2", g_Events);
    DeleteObject(nullptr);
}

TEST_F(ObjectRegistry, UnregisterAloneZeroesTheIdentifierAndKeepsTheObject)
{
    Recorder* object = NewTestObject<Recorder>();
    const int id = object->GetInstanceID();
    LockObjectRegistry();
    // The caller must hold the registry mutex. This is the first half of a deletion: the entry
    // goes and the identifier becomes 0, but the object stays alive until
    // DestroyUnregisteredObject runs its destructor.
    UnregisterObject(object);
    UnlockObjectRegistry();
    EXPECT_EQ(0, object->GetInstanceID());
    EXPECT_EQ(nullptr, FindObjectById(id));
    EXPECT_EQ("", g_Events);
    DestroyUnregisteredObject(object);
    EXPECT_EQ("~0", g_Events);
}

TEST_F(ObjectRegistry, DestructorMayDeleteFurtherObjects)
{
    Owner* owner = NewTestObject<Owner>();
    Owner* middle = NewTestObject<Owner>();
    Recorder* leaf = NewTestObject<Recorder>();
    leaf->m_Tag = 3;
    owner->m_Owned = middle;
    middle->m_Owned = leaf;
    const int leafId = leaf->GetInstanceID();

    // Each Owner destructor calls DeleteObject on the next link, so the calls nest three deep:
    // owner, middle, leaf. Deletion has to tolerate being re-entered from a destructor.
    DeleteObject(owner);
    EXPECT_EQ("~3", g_Events);
    EXPECT_EQ(nullptr, FindObjectById(leafId));
    EXPECT_EQ(0, FindAllObjectsOfClass(Object::kClassID, nullptr, false));
}

TEST_F(ObjectRegistry, DeletingAPersistentObjectLetsThePersistentManagerForgetIt)
{
    FakePersistentManager manager;
    // Declared after the manager so that it is destroyed first, which ends the scope while the
    // manager still exists.
    ScopedPersistentManager scope(&manager);
    Object* object = CreateObjectByClassId(Mesh::kClassID, 88, kMemBaseObject, kCreateObjectDefault);
    object->SetIsPersistent(true);
    DeleteObject(object);
    // An ASSERT, because the next line indexes the first element.
    ASSERT_EQ(1u, manager.unpersistCalls.size());
    EXPECT_EQ(std::make_pair(88, 1), manager.unpersistCalls[0]);

    // Run-time objects have no file identity to forget.
    DeleteObject(NewTestObject<Mesh>());
    EXPECT_EQ(1u, manager.unpersistCalls.size());
}

TEST_F(ObjectRegistry, LoadingNeverAsksForDestroyedRuntimeObjects)
{
    FakePersistentManager manager;
    ScopedPersistentManager scope(&manager);
    Mesh* mesh = NewTestObject<Mesh>();
    const int id = mesh->GetInstanceID();
    DeleteObject(mesh);

    // Negative identifiers belong to objects made at run time and 0 means no object, so neither
    // can be on disk. Both give null without a read, even with a manager installed.
    EXPECT_EQ(nullptr, LoadObjectByInstanceId(id));
    EXPECT_EQ(nullptr, LoadObjectByInstanceId(0));
    EXPECT_EQ(nullptr, ObjectFromInstanceId(id));
    EXPECT_TRUE(manager.readCalls.empty());

    manager.onDisk.push_back(40);
    Object* loaded = ObjectFromInstanceId(40);
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(loaded, ObjectFromInstanceId(40));
    // Two lookups but one read: the first loads and registers the object, the second is answered
    // from the registry.
    EXPECT_EQ(std::vector<int>{40}, manager.readCalls);
}

TEST_F(ObjectRegistry, WithoutPersistentManagerNothingLoads)
{
    EXPECT_EQ(nullptr, LoadObjectByInstanceId(40));
    EXPECT_FALSE(IsObjectAvailable(40));
    // Starts with non-zero values so that the zeros checked below prove the call wrote to it. The
    // 9 further down serves the same purpose.
    SerializedObjectIdentifier identifier{5, 5};
    InstanceIdToFileAndPathId(40, identifier);
    EXPECT_EQ(0, identifier.fileID);
    EXPECT_EQ(0, identifier.pathID);
    int instanceID = 9;
    FileAndPathIdToInstanceId(SerializedObjectIdentifier{1, 20}, instanceID);
    EXPECT_EQ(0, instanceID);
}

// The registry reaches the persistent manager only through the persistence installed at
// start-up: without it, a manager that could load is never asked.
TEST_F(ObjectRegistry, WithoutObjectPersistenceInstalledTheManagerIsNeverAsked)
{
    FakePersistentManager manager;
    ScopedPersistentManager scope(&manager);
    manager.onDisk.push_back(40);
    // Fetched before the persistence is removed, so that the same instance can be put back.
    IObjectPersistence& installed = GetObjectPersistence();
    SetObjectPersistence(nullptr);
    EXPECT_EQ(nullptr, LoadObjectByInstanceId(40));
    EXPECT_FALSE(IsObjectAvailable(40));
    SerializedObjectIdentifier identifier{5, 5};
    InstanceIdToFileAndPathId(40, identifier);
    EXPECT_EQ(0, identifier.fileID);
    EXPECT_EQ(0, identifier.pathID);
    Object* stored = CreateObjectByClassId(Mesh::kClassID, 88, kMemBaseObject, kCreateObjectDefault);
    stored->SetIsPersistent(true);
    DeleteObject(stored);
    // The persistence is global, so it must be restored for later tests. The checks in between are
    // EXPECTs only, because a failing ASSERT would return early and skip this line.
    SetObjectPersistence(&installed);
    EXPECT_TRUE(manager.readCalls.empty());
    EXPECT_TRUE(manager.availableCalls.empty());
    EXPECT_TRUE(manager.unpersistCalls.empty());

    // The identifier still holds the zeros from the call above, so 1 and 20 can only come from the
    // manager, now reachable again.
    InstanceIdToFileAndPathId(40, identifier);
    EXPECT_EQ(1, identifier.fileID);
    EXPECT_EQ(20, identifier.pathID);
    EXPECT_NE(nullptr, ObjectFromInstanceId(40));
    EXPECT_EQ(std::vector<int>{40}, manager.readCalls);
}

TEST_F(ObjectRegistry, AvailabilityAsksThePersistentManagerOnlyOnAMiss)
{
    FakePersistentManager manager;
    ScopedPersistentManager scope(&manager);
    manager.onDisk.push_back(60);
    Mesh* mesh = NewTestObject<Mesh>();
    EXPECT_TRUE(IsObjectAvailable(mesh->GetInstanceID()));
    EXPECT_TRUE(manager.availableCalls.empty());
    EXPECT_TRUE(IsObjectAvailable(60));
    EXPECT_FALSE(IsObjectAvailable(62));
    // The mesh identifier is absent because the registry answered for it. The extra parentheses
    // keep the macro from splitting its argument at the comma inside the braces.
    EXPECT_EQ((std::vector<int>{60, 62}), manager.availableCalls);
}

namespace
{
// Carries the argument in and the result out through the single void pointer a thread function
// receives.
struct LookupFromThread
{
    int instanceID;
    Object* result;
};

void* LookUpOnWorker(void* data)
{
    LookupFromThread* lookup = static_cast<LookupFromThread*>(data);
    lookup->result = ObjectFromInstanceId(lookup->instanceID);
    return nullptr;
}

Object* LookUpOnAnotherThread(int instanceID)
{
    LookupFromThread lookup{instanceID, nullptr};
    Thread thread;
    thread.Run(LookUpOnWorker, &lookup);
    // The thread writes into a local of this function, so it must have finished before the result
    // is read and the local goes away.
    thread.WaitForExit();
    return lookup.result;
}
} // namespace

TEST_F(ObjectRegistry, OtherThreadsFindRegisteredObjectsAndReadMissingOnesThemselves)
{
    FakePersistentManager manager;
    ScopedPersistentManager scope(&manager);
    manager.onDisk.push_back(70);
    Mesh* mesh = NewTestObject<Mesh>();

    EXPECT_EQ(mesh, LookUpOnAnotherThread(mesh->GetInstanceID()));
    Object* threaded = LookUpOnAnotherThread(70);
    ASSERT_NE(nullptr, threaded);
    // On a worker, a miss goes through the threaded read, which the fake logs separately from
    // main-thread reads.
    EXPECT_EQ(std::vector<int>{70}, manager.threadedReadCalls);
    EXPECT_TRUE(manager.readCalls.empty());
    // Read on the worker, not registered until integration.
    EXPECT_EQ(nullptr, FindObjectById(70));
    EXPECT_EQ(nullptr, LookUpOnAnotherThread(0));

    RegisterObjectInstanceLocked(threaded);
    EXPECT_EQ(threaded, ObjectFromInstanceIdLocked(70));
}

TEST_F(ObjectRegistry, EnumerationFollowsTheDerivationTestAndSortsByIdentifier)
{
    CreateObjectByClassId(Transform::kClassID, 300, kMemBaseObject, kCreateObjectDefault);
    Object* camera = NewTestObject<Camera>();
    Object* meshRenderer = NewTestObject<MeshRenderer>();
    Object* rect = NewTestObject<RectTransform>();
    Object* component = CreateObjectByClassId(Component::kClassID, 100, kMemBaseObject, kCreateObjectDefault);
    NewTestObject<GameObject>();
    NewTestObject<Mesh>();

    std::vector<Object*> components;
    // Counts the transform, camera, mesh renderer, rect transform and plain component. GameObject
    // and Mesh do not derive from Component and are left out.
    EXPECT_EQ(5, FindAllObjectsOfClass(Component::kClassID, &components, true));
    ASSERT_EQ(5u, components.size());
    // Negative run-time identifiers first, newest (lowest) first.
    EXPECT_EQ(rect, components[0]);
    EXPECT_EQ(meshRenderer, components[1]);
    EXPECT_EQ(camera, components[2]);
    EXPECT_EQ(component, components[3]);
    EXPECT_EQ(300, components[4]->GetInstanceID());
    EXPECT_EQ(5, FindAllObjectsOfClass(Component::kClassID, nullptr, false));

    // The existing 42 shows that results are appended and that sorting covers only the new part:
    // 42 stays in front of a negative identifier. The returned count of 2 leaves it out too.
    std::vector<int> ids{42};
    EXPECT_EQ(2, FindAllObjectIdsOfClass(Transform::kClassID, &ids, true));
    EXPECT_EQ((std::vector<int>{42, rect->GetInstanceID(), 300}), ids);
    EXPECT_EQ(1, FindAllObjectIdsOfClass(Renderer::kClassID, nullptr, false));
    EXPECT_EQ(7, FindAllObjectIdsOfClass(Object::kClassID, nullptr, false));
}

TEST_F(ObjectRegistry, ClearLoadedInstanceIdsZeroesOnlyObjectsInMemory)
{
    Mesh* mesh = NewTestObject<Mesh>();
    int ids[3] = {mesh->GetInstanceID(), 1000, 0};
    // A count of zero or below must leave the array untouched.
    ClearLoadedInstanceIds(ids, 0);
    EXPECT_EQ(mesh->GetInstanceID(), ids[0]);
    ClearLoadedInstanceIds(ids, -1);
    EXPECT_EQ(mesh->GetInstanceID(), ids[0]);
    ClearLoadedInstanceIds(ids, 3);
    EXPECT_EQ(0, ids[0]);
    // No object is registered under 1000, so it is kept as an identifier that is not in memory.
    EXPECT_EQ(1000, ids[1]);
}

TEST_F(ObjectRegistry, ImmediateDestroyForbiddenFlag)
{
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    SetImmediateDestroyForbidden(true);
    EXPECT_TRUE(IsImmediateDestroyForbidden());
    SetImmediateDestroyForbidden(false);
    EXPECT_FALSE(IsImmediateDestroyForbidden());
}

TEST(InstanceIdMap, IsCreatedLargeWithTheReservedKeys)
{
    InstanceIdMap* map = CreateInstanceIdMap();
    EXPECT_EQ(size_t(131072), map->bucket_count());
    EXPECT_EQ(-1, map->empty_key());
    // -1 and -2 mark empty and deleted slots inside the table, so neither can be used as an
    // object's identifier.
    EXPECT_EQ(-2, map->deleted_key());
    DestroyInstanceIdMap(map);

    // Neighbouring identifiers land far apart; only the low 32 bits of a key count.
    EXPECT_NE(JenkinsIntegerHash(2u) & 0xFFFu, JenkinsIntegerHash(4u) & 0xFFFu);
    // 0xFFFFFFF4 is 2^32 - 12, the 32-bit pattern of -12, so sign extension to a wider key must
    // not change the hash.
    EXPECT_EQ(InstanceIdHasher()(-12), size_t(JenkinsIntegerHash(0xFFFFFFF4u)));
}

TEST(InstanceIdMap, AHeldShrinkKeepsTheTableUntilTheLastReleaseThenShrinksAsFarAsErasing)
{
    // Grown past its start by a big level's run of identifiers, then most of it erased: once
    // with every erase free to shrink, once under two nested holds.
    const int kKeys = 70000, kErased = 69000;
    // Filled by the unheld first pass and compared against in the held second pass, so the order
    // of the loop values matters.
    size_t shrunk = 0;
    for (bool held : {false, true})
    {
        InstanceIdMap map(32);
        // Inserts the even keys 2 to 140000, which stay clear of the reserved -1 and -2.
        for (int i = 0; i < kKeys; ++i)
            ASSERT_TRUE(map.insert(InstanceIdMap::value_type(2 * i + 2, nullptr)));
        const size_t grown = map.bucket_count();
        if (held)
        {
            map.HoldShrinking();
            map.HoldShrinking();
        }
        for (int i = 0; i < kErased; ++i)
            ASSERT_EQ(size_t(1), map.erase(2 * i + 2));
        // Samples every 97th key: 68967 is the last index expected to be missing and 69064 the
        // first expected to be found. Lookups must be right whether or not the table has shrunk.
        for (int i = 0; i < kKeys; i += 97)
            ASSERT_EQ(i >= kErased, map.find(2 * i + 2) != map.end()) << i;
        if (!held)
        {
            shrunk = map.bucket_count();
            EXPECT_LT(shrunk, grown);
            continue;
        }
        EXPECT_EQ(grown, map.bucket_count());
        map.ReleaseShrinking();
        // One of the two holds is still in place, so the first release changes nothing.
        EXPECT_EQ(grown, map.bucket_count());
        map.ReleaseShrinking();
        // The last release makes up for all the postponed shrinking at once and ends at the size
        // that erasing step by step reached.
        EXPECT_EQ(shrunk, map.bucket_count());
        EXPECT_EQ(size_t(kKeys - kErased), map.size());
        for (int i = kErased; i < kKeys; ++i)
            ASSERT_NE(map.end(), map.find(2 * i + 2)) << i;
        // A release without a hold does nothing.
        map.ReleaseShrinking();
        EXPECT_EQ(shrunk, map.bucket_count());
    }

    // A last release that does not shrink leaves the table its size, every survivor found.
    InstanceIdMap map(32);
    for (int i = 0; i < kKeys; ++i)
        ASSERT_TRUE(map.insert(InstanceIdMap::value_type(2 * i + 2, nullptr)));
    const size_t grown = map.bucket_count();
    map.HoldShrinking();
    for (int i = 0; i < kErased; ++i)
        ASSERT_EQ(size_t(1), map.erase(2 * i + 2));
    // Passing false ends the hold without the catch-up shrink, so the table keeps its grown size
    // for now.
    map.ReleaseShrinking(false);
    EXPECT_EQ(grown, map.bucket_count());
    for (int i = 0; i < kKeys; ++i)
        ASSERT_EQ(i >= kErased, map.find(2 * i + 2) != map.end()) << i;
    // No hold is left: the next erase shrinks as an unheld one does.
    map.erase(2 * kErased + 2);
    // The erased key, 138002, was the first survivor. One more erase is enough to trigger the
    // shrink that the release left out.
    EXPECT_LT(map.bucket_count(), grown);
}
