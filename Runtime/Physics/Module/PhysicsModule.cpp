/*
 * Owns the process-wide kit state and connects the engine to it. InstallPhysicsModule fills the
 * module record with function pointers; start-up then publishes the module interface and the
 * script bridge, creates the SDK and, from it, the main and the inactive scene. A cloth scene is
 * made only when AcquireClothScene reaches an empty slot. If the SDK cannot be created, the module
 * stays installed with a null SDK pointer, which callers have to test. Clean-up takes back the
 * engine-side registrations first, then the kit objects, the scenes and last the SDK.
 */
#include "Runtime/Physics/Module/PhysicsModule.h"
#include <algorithm>
#include <iterator>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Physics/Module/ClothRenderer.h"
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/Physics/Module/SkinnedCloth.h"
#include "Runtime/Physics/Module/ConstantForce.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/Module/PhysicsRaycasts.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Physics/Module/RigidbodyState.h"
#include "substitutes/physicskit/HeightField.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

using physicskit::PhysicsSDK;
using physicskit::Scene;
using physicskit::Actor;
using physicskit::Vec3;
using physicskit::MaterialDesc;
using physicskit::SceneDesc;
using physicskit::SDKDesc;
using physicskit::ErrorStream;
using physicskit::UserAllocator;
using physicskit::kErrDebugWarning;
using physicskit::kMaterialDisableFriction;
using physicskit::kParamAsynchronousMeshCreation;
using physicskit::kSDKVersion;

namespace
{
// Sorts the kit's three kinds of output by log mode: errors, assert violations and plain prints. A
// null file name becomes an empty string before it reaches the log.
class PhysicsErrorStream : public ErrorStream
{
public:
    void reportError(int code, const char* message, const char* file, int line) override
    {
        // The kit's debug warnings are noise for the engine's log.
        if (code == kErrDebugWarning)
            return;
        ReportMessage(message, 0, file != nullptr ? file : "", line, kLogModeError, 0);
    }
    int reportAssertViolation(const char* message, const char* file, int line) override
    {
        ReportMessage(message, 0, file != nullptr ? file : "", line, kLogModeAssert, 0);
        return 0;
    }
    void print(const char* message) override { ReportMessage(message, 0, "", 0, kLogModeLog, 0); }
};

// Every kit allocation is the engine's, under the physics label.
class PhysicsKitAllocator : public UserAllocator
{
public:
    // Resizing and freeing pass the same label as both allocating calls, so a block goes back
    // under the label it was taken with. A change of label or of the 16-byte alignment has to be
    // made in all of these methods together.
    void* mallocDebug(size_t size, const char* file, int line) override
    {
        return AllocateWithLabel(size, 16, kMemPhysics, 0, file != nullptr ? file : "", line);
    }
    // The kit gives no source location here, so the line of this call stands in for it.
    void* malloc(size_t size) override { return AllocateWithLabel(size, 16, kMemPhysics, 0, "", __LINE__); }
    void* realloc(void* memory, size_t size) override { return ReallocateWithLabel(memory, size, 16, kMemPhysics, 0, "", __LINE__); }
    void free(void* memory) override { FreeWithLabel(memory, kMemPhysics); }
};

// The SDK is given the addresses of this stream and of the allocator below. Static storage keeps
// both valid for as long as the SDK can use them.
PhysicsErrorStream s_PhysicsErrorStream;
PhysicsKitAllocator s_PhysicsAllocator;
PhysicsSDK* s_PhysicsSDK = nullptr;
Scene* s_MainScene = nullptr;
Scene* s_InactiveScene = nullptr;
// A null entry is an empty slot. CreatePhysicsScene sets the number of slots and clean-up drops it
// to zero; in between, scenes come and go but the indices stay put.
std::vector<Scene*> s_ClothScenes;
// Read once, in InitializePhysicsModule, so a change made after start-up matters only to the next
// start-up.
bool s_SDKCreationAllowed = true;
int s_ProcessorCountForTests = 0;

// Adapter behind IPhysics for code that knows neither the kit nor the collider classes. Components
// are checked with dynamic_cast, so one of the wrong class is ignored or gets a neutral answer
// such as 0 or a zero vector.
class PhysicsModuleInterface : public IPhysics
{
public:
    // Kit meshes and cooked streams pass through the interface as opaque pointers.
    bool CookMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int transformType, PhysicsCookedStream* stream) override
    {
        // A null stream fails before any cooking starts. Any kind other than kPhysicsConvexMesh
        // counts as not convex, here and in the methods below.
        return stream != nullptr && CookCollisionMesh(mesh, kind == kPhysicsConvexMesh, transform, transformType,
                                                      *reinterpret_cast<PhysicsMemoryStream*>(stream));
    }
    PhysicsKitMesh* CreateMeshFromMesh(Mesh& mesh, int kind, const Matrix4x4f& transform, int transformType) override
    {
        return static_cast<PhysicsKitMesh*>(CreateKitMeshFromMesh(mesh, kind == kPhysicsConvexMesh, transform, transformType));
    }
    PhysicsCookedStream* CookMeshToStream(Mesh& mesh, int kind) override
    {
        // The new stream belongs to the caller, who hands it back through DeleteStream.
        return reinterpret_cast<PhysicsCookedStream*>(CookCollisionMeshToNewStream(mesh, kind == kPhysicsConvexMesh));
    }
    PhysicsKitMesh* CreateMeshFromStream(int kind, PhysicsCookedStream* stream) override
    {
        if (stream == nullptr)
            return nullptr;
        return static_cast<PhysicsKitMesh*>(
            CreateKitMeshFromStream(kind == kPhysicsConvexMesh, *reinterpret_cast<PhysicsMemoryStream*>(stream)));
    }
    // The cast back to the real type is needed for the right destructor to run; a null stream is
    // harmless to delete.
    void DeleteStream(PhysicsCookedStream* stream) override { delete reinterpret_cast<PhysicsMemoryStream*>(stream); }
    void ReleaseTriangleMesh(PhysicsKitMesh* mesh) override
    {
        // A mesh may be handed back after clean-up has released the SDK. There is then nothing
        // left to release it with, and the call does nothing.
        if (mesh != nullptr && s_PhysicsSDK != nullptr)
            s_PhysicsSDK->releaseTriangleMesh(*reinterpret_cast<physicskit::TriangleMesh*>(mesh));
    }
    void ReleaseConvexMesh(PhysicsKitMesh* mesh) override
    {
        if (mesh != nullptr && s_PhysicsSDK != nullptr)
            s_PhysicsSDK->releaseConvexMesh(*reinterpret_cast<physicskit::ConvexMesh*>(mesh));
    }
    void SetCapsuleHeight(Component& capsuleCollider, float height) override
    {
        if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&capsuleCollider))
            capsule->SetHeight(height);
    }
    Vector3f GetRigidbodyVelocity(Component& rigidbody) override
    {
        Rigidbody* body = dynamic_cast<Rigidbody*>(&rigidbody);
        return body != nullptr ? body->GetVelocity() : Vector3f(0, 0, 0);
    }
    Vector3f GetGravity() override
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        // Without a manager the answer is the same gravity that CreatePhysicsScene gives a new
        // main scene.
        return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
    }
    void SetSkinnedClothVertices(void* cloth, const void* positions, const void* normals, const void* tangents, int stride) override
    {
        // The renderer's own CPU skin buffer: the cloth writes its result back into it.
        if (cloth != nullptr)
            static_cast<SkinnedCloth*>(cloth)->SetSkinnedData(const_cast<void*>(positions), const_cast<void*>(normals),
                                                              const_cast<void*>(tangents), stride);
    }
    void SetRigidbodyState(Component& rigidbody, const RigidbodyState& state) override
    {
        SetPhysicsRigidbodyState(rigidbody, state);
    }
    bool GetRigidbodyState(Component& rigidbody, RigidbodyState& state) override
    {
        return GetPhysicsRigidbodyState(rigidbody, state);
    }
    TalvexObject* MakeScriptCollision(const void* collisionRecord) override
    {
        // The leading :: selects the free function; the bare name would find this method, which
        // takes an untyped pointer.
        return collisionRecord != nullptr ? ::MakeScriptCollision(*static_cast<const Collision*>(collisionRecord)) : nullptr;
    }
    int GetColliderMaterialID(Component& collider) override
    {
        Collider* physicsCollider = dynamic_cast<Collider*>(&collider);
        return physicsCollider != nullptr ? physicsCollider->GetMaterialID() : 0;
    }
    int GetMeshColliderMeshID(Component& meshCollider) override
    {
        MeshCollider* collider = dynamic_cast<MeshCollider*>(&meshCollider);
        return collider != nullptr ? collider->GetSharedMeshID() : 0;
    }
    physicskit::HeightField* CreateHeightField(const physicskit::HeightFieldDesc& desc) override
    {
        return s_PhysicsSDK != nullptr ? physicskit::CreateHeightField(*s_PhysicsSDK, desc) : nullptr;
    }
    void ReleaseHeightField(physicskit::HeightField* heightField) override
    {
        if (heightField != nullptr && s_PhysicsSDK != nullptr)
            physicskit::ReleaseHeightField(*s_PhysicsSDK, *heightField);
    }
};

PhysicsModuleInterface* s_PhysicsModuleInterface = nullptr;

// The main, the inactive and the cloth scenes are all created from this one description, so a
// change here reaches every one of them.
SceneDesc MakePhysicsSceneDesc()
{
    SceneDesc desc;
    // The kit's default flags without its own simulation thread: steps run in the calling thread.
    desc.flags = 64;
    return desc;
}

// The script bridge's conversion goes through the module interface: without it, no Collision.
ScriptingObjectPtr MakeScriptCollisionFromPayload(const void* record)
{
    // Looked up on each call instead of being kept, so the bridge sees at once when clean-up
    // clears the interface.
    IPhysics* physics = GetPhysicsModuleInterface();
    return physics != nullptr ? physics->MakeScriptCollision(record) : nullptr;
}

void RunClothUpdateHook()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return;
    const RenderingModules& modules = GetRenderingModules();
    // With no time source the delta is 0, and the update still runs.
    const float delta = modules.getTimeValues != nullptr ? modules.getTimeValues().deltaTime : 0.0f;
    // Without a cloth scene only the smoothed delta moves on (a cloth's first step reads it).
    // The slots stay after their scenes are given back: an empty one is no scene.
    if (std::all_of(s_ClothScenes.begin(), s_ClothScenes.end(), [](const Scene* scene) { return scene == nullptr; }))
    {
        // This path is also taken with no slots at all, because all_of is true for an empty range.
        // That is the case when the SDK could not be created.
        manager->SmoothClothDeltaTime(delta);
        return;
    }
    // The wait follows in the same hook, so no other code of this thread runs between the two
    // calls.
    manager->UpdateClothScenes(delta);
    manager->WaitForClothScenes();
}

} // namespace

PhysicsSDK* GetPhysicsSDK()
{
    return s_PhysicsSDK;
}

Scene* GetPhysicsScene()
{
    return s_MainScene;
}

Scene* GetInactivePhysicsScene()
{
    return s_InactiveScene;
}

PhysicsManager* GetPhysicsManagerPtr()
{
    // The slot may hold an object of another class, which gives null here rather than a wrong
    // cast. The comparison is exact: a class derived from PhysicsManager would not pass.
    Object* manager = GetManagerByIndex(ManagerContext::kPhysicsManager);
    // The class kept in the object's bits: every moved body asks, so no virtual call.
    return manager != nullptr && manager->GetCachedClassID() == kClassID_PhysicsManager ? static_cast<PhysicsManager*>(manager) : nullptr;
}

ErrorStream& GetPhysicsErrorStream()
{
    return s_PhysicsErrorStream;
}

UserAllocator& GetPhysicsAllocator()
{
    return s_PhysicsAllocator;
}

void SetPhysicsSDKCreationAllowed(bool allowed)
{
    s_SDKCreationAllowed = allowed;
}

void SetPhysicsProcessorCountForTests(int count)
{
    s_ProcessorCountForTests = count;
}

int ClothSceneSlotCountForProcessors(int processorCount)
{
    // Covers a count of 0 too, which hardware_concurrency returns when it cannot tell. Examples: 0
    // or 1 processors give 1 slot, 2 give 8, 6 give 24, and 8 or more give 32.
    if (processorCount < 2)
        return 1;
    return processorCount * 4 < 32 ? processorCount * 4 : 32;
}

int GetClothSceneSlotCount()
{
    return int(s_ClothScenes.size());
}

// Used by start-up and by RecreateMainPhysicsScene. The old main scene and the cloth scenes must
// have been released before the call, since their pointers are overwritten here without a release.
void CreatePhysicsScene()
{
    if (s_PhysicsSDK == nullptr)
        return;
    const SceneDesc desc = MakePhysicsSceneDesc();
    // Created only if there is none, so the bodies parked in it survive when the main scene is
    // made anew.
    if (s_InactiveScene == nullptr)
        s_InactiveScene = s_PhysicsSDK->createScene(desc);
    s_MainScene = s_PhysicsSDK->createScene(desc);
    if (s_MainScene == nullptr)
        return;
    s_MainScene->setGravity(Vec3{0.0f, -9.81f, 0.0f});
    // The sinks belong to one scene object, so each new main scene needs them attached again.
    AttachReportSinks(*s_MainScene);
    // The engine steps the scene once per fixed step with exactly the fixed delta time.
    s_MainScene->setTiming(1.0f, 8, 1);

    // A positive test value wins over the machine's count.
    const int processors = s_ProcessorCountForTests > 0 ? s_ProcessorCountForTests : int(std::thread::hardware_concurrency());
    // The slots start out empty; no cloth scene is created until a cloth asks for one.
    s_ClothScenes.assign(size_t(ClothSceneSlotCountForProcessors(processors)), nullptr);

    // Actor groups: 0 reports nothing, 1 touch start and end, 2 also continuing touch.
    static const uint32_t kGroupFlags[3] = {0, 6, 14};
    // The flags of both groups are combined, so the group that wants more reports decides. A pair
    // of 0 and 1 gets 0 | 6 = 6, and a pair of 1 and 2 gets 6 | 14 = 14.
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t j = 0; j < 3; ++j)
            s_MainScene->setActorGroupPairFlags(i, j, kGroupFlags[i] | kGroupFlags[j]);
    // Switches group 3 off against itself only; its pairs with other groups keep the kit's
    // setting.
    s_MainScene->setGroupCollisionFlag(3, 3, false);

    // Material 1 from the kit's defaults; material 2 the same without friction (wheels).
    MaterialDesc material;
    s_MainScene->createMaterial(material);
    // The descriptor is reused, so the second material differs from the first in its flags alone.
    // Swapping the two createMaterial calls would swap the materials' roles.
    material.flags = kMaterialDisableFriction;
    s_MainScene->createMaterial(material);
}

// Goes through the slots in order and returns the first scene that carries no particles, creating
// a scene when it meets an empty slot. Cloths therefore share a scene only once every slot that
// could get one is occupied. Then the smallest load wins: with loads of 100, 40 and 70 the second
// scene is returned.
Scene* AcquireClothScene()
{
    Scene* best = nullptr;
    int bestLoad = 0;
    // Taken by reference so that a newly created scene is stored in the vector itself.
    for (Scene*& slot : s_ClothScenes)
    {
        if (slot == nullptr && s_PhysicsSDK != nullptr)
        {
            slot = s_PhysicsSDK->createScene(MakePhysicsSceneDesc());
            if (slot != nullptr)
            {
                slot->setGravity(Vec3{0.0f, -9.81f, 0.0f});
                slot->setTiming(1.0f, 8, 1);
            }
        }
        // If creation failed, the slot stays empty and the search goes on with the next one.
        if (slot == nullptr)
            continue;
        // The load is the particle count of the scene's cloths.
        int load = 0;
        for (int i = 0; i < slot->getNbCloths(); ++i)
            load += slot->getCloths()[i]->getNumberOfParticles();
        // A scene fresh from the lines above has no cloths and is returned here at once.
        if (slot->getNbCloths() == 0 || load == 0)
            return slot;
        // The strict comparison keeps the earlier slot when two loads are equal.
        if (best == nullptr || load < bestLoad)
        {
            best = slot;
            bestLoad = load;
        }
    }
    return best;
}

Scene* GetClothScene(int slot)
{
    // The sign is tested before the conversion to size_t, which would turn a negative slot into a
    // huge index.
    return slot >= 0 && size_t(slot) < s_ClothScenes.size() ? s_ClothScenes[size_t(slot)] : nullptr;
}

void ReleaseClothScene(int slot)
{
    if (slot < 0 || size_t(slot) >= s_ClothScenes.size() || s_ClothScenes[size_t(slot)] == nullptr || s_PhysicsSDK == nullptr)
        return;
    s_PhysicsSDK->releaseScene(*s_ClothScenes[size_t(slot)]);
    // The entry is set to null and not erased, so the indices of the other slots stay valid.
    s_ClothScenes[size_t(slot)] = nullptr;
}

bool AnySceneHoldsCloth()
{
    // Looks at the main scene and the cloth slots and stops at the first cloth found; the inactive
    // scene is not asked.
    if (s_MainScene != nullptr && s_MainScene->getNbCloths() != 0)
        return true;
    for (Scene* scene : s_ClothScenes)
        if (scene != nullptr && scene->getNbCloths() != 0)
            return true;
    return false;
}

void InitializePhysicsModule()
{
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    InstallPhysicsRaycastService();
    // The interface is published before the SDK exists and even if it cannot be created, which is
    // why its methods test the SDK pointer themselves.
    s_PhysicsModuleInterface = new PhysicsModuleInterface();
    SetPhysicsModuleInterface(s_PhysicsModuleInterface);
    // The current seams are copied, one entry is changed and the whole set is written back, so
    // functions installed by others are kept.
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    seams.makeCollision = &MakeScriptCollisionFromPayload;
    SetTalvexBehaviourSeams(&seams);

    if (s_SDKCreationAllowed)
        s_PhysicsSDK = CreatePhysicsSDK(kSDKVersion, &s_PhysicsAllocator, &s_PhysicsErrorStream, SDKDesc());
    // Creation that was not allowed ends here as well, since the pointer is still null. The
    // failure is reported, and start-up goes on without a kit.
    if (s_PhysicsSDK == nullptr)
        ReportMessage("Couldn't load physics", 0, "", 0, kLogModeOutOfMemoryReport, 0);
    else
    {
        // Set before the scenes are created, so that no mesh is made under the kit's default for
        // this parameter.
        s_PhysicsSDK->setParameter(kParamAsynchronousMeshCreation, 0.0f);
        CreatePhysicsScene();
        CreateControllerManager();
    }
    // Registered with or without an SDK. Clean-up unregisters it before its own SDK test, so the
    // two calls stay paired.
    GetGlobalCallbacks().levelObjectsUnloaded.Register(&ResetPhysicsSceneIfEmpty);
}

namespace
{
// Joints and cloths give their kit objects back before the scene holding them goes.
void ReleaseEngineJoints()
{
    // Shared by clean-up and RecreateMainPhysicsScene. The static_casts below rely on the class ID
    // passed to the search just before them.
    std::vector<Object*> objects;
    FindAllObjectsOfClass(kClassID_Joint, &objects, false);
    for (Object* joint : objects)
        static_cast<Joint*>(joint)->ReleaseNxJoint();
    // Emptied before reuse: a joint left in the list would be cast to Cloth in the next loop.
    objects.clear();
    FindAllObjectsOfClass(kClassID_Cloth, &objects, false);
    for (Object* cloth : objects)
        static_cast<Cloth*>(cloth)->Release();
}
} // namespace

// Works in two halves. The engine-side registrations are always taken back; the kit half runs only
// with an SDK. Within it, objects go before the scenes that hold them and the scenes before the
// SDK that made them.
void CleanupPhysicsModule()
{
    // Meshes that outlive the module give their kit meshes and streams back while it is there.
    std::vector<Object*> meshes;
    FindAllObjectsOfClass(kClassID_Mesh, &meshes, false);
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->GetCollisionData().Cleanup();
    GetGlobalCallbacks().levelObjectsUnloaded.Unregister(&ResetPhysicsSceneIfEmpty);
    RemovePhysicsRaycastService();
    // Callers must stop finding the interface before the object behind it is deleted below.
    SetPhysicsModuleInterface(nullptr);
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    // Clears the entry only if it is still this module's function; one that somebody else has
    // installed stays.
    if (seams.makeCollision == &MakeScriptCollisionFromPayload)
    {
        seams.makeCollision = nullptr;
        SetTalvexBehaviourSeams(&seams);
    }
    delete s_PhysicsModuleInterface;
    s_PhysicsModuleInterface = nullptr;
    if (s_PhysicsSDK == nullptr)
        return;

    // Joints, bodies, colliders and materials still alive give up their kit objects first.
    ReleaseEngineJoints();
    std::vector<Object*> objects;
    FindAllObjectsOfClass(kClassID_Rigidbody, &objects, false);
    for (Object* object : objects)
        static_cast<Rigidbody*>(object)->ReleaseActor(false);
    objects.clear();
    FindAllObjectsOfClass(kClassID_Collider, &objects, false);
    for (Object* object : objects)
        static_cast<Collider*>(object)->ReleaseShape();
    objects.clear();
    // The controller manager was created after the scenes and goes before them.
    DestroyControllerManager();
    FindAllObjectsOfClass(kClassID_PhysicMaterial, &objects, false);
    for (Object* object : objects)
        static_cast<PhysicMaterial*>(object)->ReleaseMainThreadResources();

    s_PhysicsSDK->releaseScene(*s_MainScene);
    s_MainScene = nullptr;
    if (s_InactiveScene != nullptr)
        s_PhysicsSDK->releaseScene(*s_InactiveScene);
    s_InactiveScene = nullptr;
    for (Scene* scene : s_ClothScenes)
        if (scene != nullptr)
            s_PhysicsSDK->releaseScene(*scene);
    // With no slots left, GetClothSceneSlotCount answers 0 and AcquireClothScene null until the
    // next start-up.
    s_ClothScenes.clear();
    s_PhysicsSDK->release();
    // The null pointer turns later release calls through the SDK guards into no-ops.
    s_PhysicsSDK = nullptr;
}

// Re-creates the main scene in place (the inactive scene survives); for the level unload.
void RecreateMainPhysicsScene()
{
    // The SDK and the main scene must exist, as both are dereferenced below without a test. Only
    // joints and cloths are released here; unlike clean-up, this leaves rigidbodies and colliders
    // alone.
    ReleaseEngineJoints();
    for (Scene*& scene : s_ClothScenes)
    {
        if (scene != nullptr)
            s_PhysicsSDK->releaseScene(*scene);
        // Has to be null before CreatePhysicsScene runs, which resets the slots without releasing
        // anything.
        scene = nullptr;
    }
    s_PhysicsSDK->releaseScene(*s_MainScene);
    s_MainScene = nullptr;
    CreatePhysicsScene();
}

void ReleaseIdleClothScenes()
{
    // Releasing a scene only empties its slot, so the vector's size does not change during the
    // loop. AcquireClothScene can fill the slot again later.
    for (size_t i = 0; i < s_ClothScenes.size(); ++i)
        if (s_ClothScenes[i] != nullptr && s_ClothScenes[i]->getNbCloths() == 0)
            ReleaseClothScene(int(i));
}

// The player's table adds the classes not built yet as placeholders around these
// (Runtime/Player/PlaceholderModules.cpp).
void RegisterBuiltPhysicsClasses()
{
    // The order of these calls matters: Collider comes before the specific colliders, and Cloth
    // before InteractiveCloth and SkinnedCloth. A new class belongs at its place in the engine's
    // order, not simply at the end.
    Rigidbody::RegisterClassCallbacks();
    PhysicsManager::RegisterClassCallbacks();
    Collider::RegisterClassCallbacks();
    MeshCollider::RegisterClassCallbacks();
    BoxCollider::RegisterClassCallbacks();
    PhysicMaterial::RegisterClassCallbacks();
    SphereCollider::RegisterClassCallbacks();
    CapsuleCollider::RegisterClassCallbacks();
    CharacterController::RegisterClassCallbacks();
    ConstantForce::RegisterClassCallbacks();
    RaycastCollider::RegisterClassCallbacks();
    WheelCollider::RegisterClassCallbacks();
    RegisterJointClasses();
    Cloth::RegisterClassCallbacks();
    InteractiveCloth::RegisterClassCallbacks();
    ClothRenderer::RegisterClassCallbacks();
    SkinnedCloth::RegisterClassCallbacks();
}


// Only stores function pointers. Nothing is registered or created until the owner of the record
// calls them.
void InstallPhysicsModule(ModuleInstallation& installation)
{
    installation.registerClasses = &RegisterBuiltPhysicsClasses;
    installation.startup = &InitializePhysicsModule;
    installation.cleanup = &CleanupPhysicsModule;
    installation.hooks.clothUpdate = &RunClothUpdateHook;
    installation.hooks.physicsFixedStep = &PhysicsFixedStep;
    installation.hooks.physicsInterpolate = &InterpolateRigidbodies;
    installation.hooks.physicsPausedUpdate = &PausedPhysicsUpdate;
    installation.hooks.physicsResetInterpolation = &ResetInterpolatedBodies;
}
