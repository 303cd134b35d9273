/*
 * Gives the object suites a known class hierarchy, a persistent manager that logs its calls, and a
 * fixture that keeps tests apart. The fixture's SetUp registers the classes before it queries the
 * registry, and its TearDown detaches the manager and then deletes what the test left. The fake
 * manager answers from its onDisk list, so a test decides which identifiers can be loaded.
 */
#include "tests/support/ObjectTestClasses.h"
#include <algorithm>

namespace objtest
{
IMPLEMENT_CLASS(Camera)
IMPLEMENT_CLASS(TalvexBehaviour)
IMPLEMENT_CLASS(Renderer)
IMPLEMENT_CLASS(MeshRenderer)
IMPLEMENT_CLASS(ParticleRenderer)
IMPLEMENT_CLASS(TrailRenderer)
IMPLEMENT_CLASS(LineRenderer)
IMPLEMENT_CLASS(SkinnedMeshRenderer)
IMPLEMENT_CLASS(ClothRenderer)
IMPLEMENT_CLASS(ParticleSystemRenderer)
IMPLEMENT_CLASS(SpriteRenderer)

void EnsureTestClassesRegistered()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    xformtest::EnsureTransformTestEnvironment();
    // Without its init callback: the behaviour suite makes and frees the managers per test.
    SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
    // Derived classes first on purpose: each registers its base on its own.
    Camera::RegisterClassCallbacks();
    TalvexBehaviour::RegisterClassCallbacks();
    Renderer::RegisterClassCallbacks();
    MeshRenderer::RegisterClassCallbacks();
    ParticleRenderer::RegisterClassCallbacks();
    TrailRenderer::RegisterClassCallbacks();
    LineRenderer::RegisterClassCallbacks();
    SkinnedMeshRenderer::RegisterClassCallbacks();
    ClothRenderer::RegisterClassCallbacks();
    ParticleSystemRenderer::RegisterClassCallbacks();
    SpriteRenderer::RegisterClassCallbacks();
    ::NamedObject::RegisterClassCallbacks();
    Mesh::RegisterClassCallbacks();
    ::TagManager::RegisterClassCallbacks();
    GameManager::RegisterClassCallbacks();
    GlobalGameManager::RegisterClassCallbacks();
    LevelGameManager::RegisterClassCallbacks();
    // Comes after the last registration, so the tables cover all the classes registered above.
    BuildClassTables();
}

bool FakePersistentManager::IsOnDisk(int instanceID) const
{
    return std::find(onDisk.begin(), onDisk.end(), instanceID) != onDisk.end();
}

Object* FakePersistentManager::ReadObject(int instanceID)
{
    // Logged before the lookup, so requests for identifiers that are not on disk are counted too.
    readCalls.push_back(instanceID);
    if (!IsOnDisk(instanceID))
        return nullptr;
    Object* object = CreateObjectByClassId(Mesh::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault);
    object->AwakeAfterLoad(kDidLoadFromDisk);
    return object;
}

Object* FakePersistentManager::ReadObjectThreaded(int instanceID)
{
    threadedReadCalls.push_back(instanceID);
    if (!IsOnDisk(instanceID))
        return nullptr;
    // Unlike ReadObject, this returns the mesh without calling AwakeAfterLoad; that step is left
    // to whoever takes over the object.
    return CreateObjectByClassId(Mesh::kClassID, instanceID, kMemBaseObject, kCreateObjectFromNonMainThread);
}

bool FakePersistentManager::IsObjectAvailable(int instanceID)
{
    availableCalls.push_back(instanceID);
    return IsOnDisk(instanceID);
}

void FakePersistentManager::MakeObjectUnpersistent(int instanceID, int mode)
{
    unpersistCalls.push_back(std::make_pair(instanceID, mode));
    // The object need not be loaded; the call is logged either way.
    if (Object* object = FindObjectById(instanceID))
        object->SetIsPersistent(false);
}

SerializedObjectIdentifier FakePersistentManager::InstanceIDToFileID(int instanceID)
{
    if (!IsOnDisk(instanceID))
        return SerializedObjectIdentifier{0, 0};
    // Halving maps two neighbours to one path, so only even identifiers survive the round trip: 10
    // gives path 5 and comes back as 10, but 11 gives path 5 as well.
    return SerializedObjectIdentifier{1, instanceID / 2};
}

int FakePersistentManager::FileIDToInstanceID(const SerializedObjectIdentifier& identifier)
{
    if (identifier.pathID == 0 || identifier.fileID != 1)
        return 0;
    return identifier.pathID * 2;
}

void ObjectRegistryTest::SetUp()
{
    EnsureTestClassesRegistered();
    // A fatal failure here skips the test body, yet TearDown still runs and clears the leftovers.
    ASSERT_EQ(0, FindAllObjectsOfClass(Object::kClassID, nullptr, false)) << "objects left over from an earlier test";
}

void ObjectRegistryTest::TearDown()
{
    // Detached before the deletions, since a fake manager local to the test body no longer exists
    // by now.
    SetPersistentManagerPtr(nullptr);
    // By identifier: deleting one object may delete others it owns.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
}
} // namespace objtest
