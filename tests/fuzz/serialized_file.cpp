// libFuzzer target: the input is opened as a serialized file from memory (once as an ordinary
// file, once as a built-in resource file, which skips the engine version check) and every
// object of its table is loaded through the class registry, then deleted. Then it is loaded
// as a level is, through the persistent manager with the engine's whole class list (game
// objects, transforms, components, cameras, lights, renderers, materials, shaders, the
// settings, script assets and components, the physics settings, physic materials, colliders,
// mesh colliders, rigid bodies and character controllers): each object read and awakened, the
// references the engine follows resolved, and everything deleted again.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/serialized_file/ holds them).
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>
#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Physics/Module/MeshCollider.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Physics/Module/ClothRenderer.h"
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/Physics/Module/SkinnedCloth.h"
#include "Runtime/Physics/Module/PhysicMaterial.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "tests/fuzz/FuzzObjectFile.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/RectTransform.h"
#include "tests/Runtime/AssetBundles/AssetBundleStreamWriter.h"
#include "tools/lib/SerializedFileWriter.h"
#include "tests/support/TestClassIDs.h"

namespace
{
struct FuzzPoint
{
    static const char* GetTypeString() { return "FuzzPoint"; }
    float x = 0;
    float y = 0;
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
    }
};

// Numbers, flags with alignment, strings and a reference.
class FuzzNamed : public Object
{
    REGISTER_CLASS(FuzzNamed, Object, kTestClassID_FuzzNamed);
    DECLARE_OBJECT_SERIALIZE()
public:
    FuzzNamed(MemLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    EngineString m_Name;
    int32_t m_Value = 0;
    bool m_Enabled = false;
    uint8_t m_Layer = 0;
    double m_Weight = 0;
    PPtr<Object> m_Target;
};

template<class TransferFunction>
void FuzzNamed::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Name);
    TRANSFER(m_Value);
    TRANSFER(m_Enabled);
    TRANSFER(m_Layer);
    transfer.Align();
    TRANSFER(m_Weight);
    TRANSFER(m_Target);
}
IMPLEMENT_OBJECT_SERIALIZE(FuzzNamed)
IMPLEMENT_CLASS(FuzzNamed)

// Containers of every kind the stream format has.
class FuzzContainers : public FuzzNamed
{
    REGISTER_CLASS(FuzzContainers, FuzzNamed, kTestClassID_FuzzContainers);
    DECLARE_OBJECT_SERIALIZE()
public:
    FuzzContainers(MemLabel label, ObjectCreationMode mode) : FuzzNamed(label, mode) {}

    EngineVector<float> m_Floats;
    EngineVector<EngineString> m_Names;
    std::vector<FuzzPoint> m_Points;
    std::map<int32_t, EngineString> m_Table;
    DynamicArray<uint8_t> m_Bytes;
    std::vector<uint8_t> m_Blob;
};

template<class TransferFunction>
void FuzzContainers::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Floats);
    TRANSFER(m_Names);
    TRANSFER(m_Points);
    TRANSFER(m_Table);
    TRANSFER(m_Bytes);
    transfer.Align();
    uint32_t blobSize = uint32_t(m_Blob.size());
    transfer.TransferTypelessData(blobSize, "m_Blob");
    if constexpr (TransferFunction::kIsReading)
        m_Blob.resize(blobSize);
    transfer.TransferTypelessDataBytes(blobSize, m_Blob.data());
}
IMPLEMENT_OBJECT_SERIALIZE(FuzzContainers)
IMPLEMENT_CLASS(FuzzContainers)

int QuietConsole(int, const char*, va_list)
{
    return 0;
}

void LoadEveryObject(ObjectFile& file)
{
    // Copied first: path IDs may repeat, and loading never changes the table anyway.
    std::vector<int32_t> pathIDs;
    for (const ObjectFileEntry& entry : file.GetEntries())
        pathIDs.push_back(entry.pathID);
    int instanceID = 2;
    for (size_t i = 0; i < pathIDs.size(); ++i)
    {
        // Both creation modes: registered at once, or left for integration.
        const ObjectCreationMode mode = (i & 1) ? kCreateObjectFromNonMainThread : kCreateObjectDefault;
        Object* object = nullptr;
        file.LoadObject(pathIDs[i], instanceID += 2, mode, true, object);
        if (object == nullptr)
            continue;
        if (mode == kCreateObjectDefault)
            DeleteObject(object);
        else
            DestroyUnregisteredObject(object);
    }
}

const char* const kFuzzLevelPath = "memory/fuzz-level";

// The references the engine follows from an object of the level, each as the class its field
// declares.
void FollowLevelReferences(Object& object)
{
    if (Component* component = dynamic_cast<Component*>(&object))
        component->GetGameObject();
    if (GameObject* gameObject = dynamic_cast<GameObject*>(&object))
    {
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            gameObject->GetComponentAtIndex(i);
    }
    if (Transform* transform = dynamic_cast<Transform*>(&object))
    {
        transform->GetParent();
        for (int i = 0; i < transform->GetChildCount(); ++i)
            transform->GetChild(i);
    }
    if (Renderer* renderer = dynamic_cast<Renderer*>(&object))
    {
        for (int i = 0; i < renderer->GetMaterialCount(); ++i)
        {
            if (Material* material = renderer->GetMaterial(i))
                material->GetShader();
        }
    }
    if (MeshFilter* filter = dynamic_cast<MeshFilter*>(&object))
        filter->GetSharedMesh().Get();
    if (Material* material = dynamic_cast<Material*>(&object))
        material->GetShader();
    if (Skybox* skybox = dynamic_cast<Skybox*>(&object))
    {
        if (Material* material = skybox->GetMaterial())
            material->GetShader();
    }
    if (RenderSettings* settings = dynamic_cast<RenderSettings*>(&object))
        settings->GetSkyboxMaterial();
    if (Light* light = dynamic_cast<Light*>(&object))
        light->GetCookie();
    if (TalvexBehaviour* behaviour = dynamic_cast<TalvexBehaviour*>(&object))
        behaviour->GetScript();
    if (Canvas* canvas = dynamic_cast<Canvas*>(&object))
        canvas->GetWorldCamera();
    if (MeshCollider* collider = dynamic_cast<MeshCollider*>(&object))
        collider->GetSharedMesh().Get();
}

void DeleteEveryObject()
{
    // By identifier: deleting one object may delete others it owns.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        DeleteObject(FindObjectById(instanceID));
}

// The file as a level: read and awakened object by object through the persistent manager,
// references followed, then everything unloaded.
void LoadAsLevel(const std::vector<int32_t>& pathIDs, uint8_t* const* blocks, size_t length)
{
    CreatePersistentManager();
    PersistentManager& manager = GetPersistentManager();
    if (manager.LoadFileFromMemory(kFuzzLevelPath, blocks, 0, length))
    {
        for (int32_t pathID : pathIDs)
            ObjectFromInstanceId(manager.GetInstanceIdForPath(kFuzzLevelPath, pathID));
        for (int32_t pathID : pathIDs)
        {
            if (Object* object = FindObjectById(manager.GetInstanceIdForPath(kFuzzLevelPath, pathID)))
                FollowLevelReferences(*object);
        }
    }
    DeleteEveryObject();
    DestroyPersistentManager();
}

// The objects of a level seed, one of each class given, at path IDs 1, 2, ...
std::vector<Object*> MakeLevelSeedObjects(PersistentManager& manager, std::initializer_list<int> classes)
{
    std::vector<Object*> objects;
    for (int classID : classes)
    {
        const int pathID = int(objects.size()) + 1;
        objects.push_back(CreateObjectByClassId(classID, manager.GetInstanceIdForPath(kFuzzLevelPath, pathID), kMemBaseObject,
                                                kCreateObjectDefault));
    }
    return objects;
}

// Writes a level seed's objects under their path IDs, as the level file holds them.
void WriteLevelSeedObjects(PersistentManager& manager, const std::vector<Object*>& objects, const std::string& path)
{
    SerializedFileWriter writer;
    manager.LockFiles();
    manager.PushActiveFile(manager.InsertPathName(kFuzzLevelPath, true));
    for (size_t i = 0; i < objects.size(); ++i)
        writer.AddObject(int64_t(i) + 1, *objects[i]);
    manager.PopActiveFile();
    manager.UnlockFiles();
    writer.WriteToFile(path);
}

// The physics settings, a physic material and a game object with the three primitive colliders
// naming it, as a level and the global data hold them.
void WritePhysicsSeed(const char* folder, PersistentManager& manager)
{
    std::vector<Object*> objects =
        MakeLevelSeedObjects(manager, {kClassID_PhysicsManager, kClassID_PhysicMaterial, kClassID_GameObject, kClassID_Transform,
                                       kClassID_BoxCollider, kClassID_SphereCollider, kClassID_CapsuleCollider});
    for (Object* object : objects)
        object->ResetFields();
    PhysicMaterial* material = static_cast<PhysicMaterial*>(objects[1]);
    material->SetName("Bouncy");
    material->bounciness = 0.8f;
    material->frictionDirection2 = Vector3f(0.0f, 0.0f, 2.0f);
    static_cast<PhysicsManager*>(objects[0])->SetDefaultMaterialReference(PPtr<PhysicMaterial>(material));
    GameObject* gameObject = static_cast<GameObject*>(objects[2]);
    gameObject->SetName("Ghost");
    for (size_t i = 3; i < objects.size(); ++i)
    {
        Component* component = static_cast<Component*>(objects[i]);
        gameObject->AddComponentInternal(*component);
        if (Collider* collider = dynamic_cast<Collider*>(component))
            collider->SetMaterial(PPtr<PhysicMaterial>(material));
    }
    static_cast<CapsuleCollider*>(objects[6])->SetDirection(0);
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/physics-classes");
}

// A game object with a mesh filter and a convex mesh collider of a scaled quad mesh, as a level
// holds them, the mesh in the same file.
void WriteMeshColliderSeed(const char* folder, PersistentManager& manager)
{
    std::vector<Object*> objects = MakeLevelSeedObjects(
        manager, {kClassID_GameObject, kClassID_Transform, kClassID_MeshFilter, kClassID_MeshCollider, kClassID_Mesh});
    for (Object* object : objects)
        object->ResetFields();
    GameObject* gameObject = static_cast<GameObject*>(objects[0]);
    gameObject->SetName("Floor");
    for (size_t i = 1; i < 4; ++i)
        gameObject->AddComponentInternal(*static_cast<Component*>(objects[i]));
    static_cast<Transform*>(objects[1])->SetLocalScale(Vector3f(-2.0f, 1.0f, 2.0f));
    Mesh* mesh = static_cast<Mesh*>(objects[4]);
    const Vector3f positions[4] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh->SetMeshUsageFlags(kMeshUsedByConvexCollider);
    static_cast<MeshFilter*>(objects[2])->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshCollider* collider = static_cast<MeshCollider*>(objects[3]);
    collider->SetConvex(true);
    collider->SetSmoothSphereCollisions(true);
    collider->SetSharedMesh(PPtr<Mesh>(mesh));
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/mesh-collider");
}

// A crate with a rigid body and a box collider, and a player with a character controller, as
// a level holds them.
void WriteBodySeed(const char* folder, PersistentManager& manager)
{
    std::vector<Object*> objects =
        MakeLevelSeedObjects(manager, {kClassID_GameObject, kClassID_Transform, kClassID_Rigidbody, kClassID_BoxCollider,
                                       kClassID_GameObject, kClassID_Transform, kClassID_CharacterController});
    for (Object* object : objects)
        object->ResetFields();
    GameObject* crate = static_cast<GameObject*>(objects[0]);
    GameObject* player = static_cast<GameObject*>(objects[4]);
    crate->SetName("Crate");
    player->SetName("Player");
    for (size_t i = 1; i < 4; ++i)
        crate->AddComponentInternal(*static_cast<Component*>(objects[i]));
    for (size_t i = 5; i < 7; ++i)
        player->AddComponentInternal(*static_cast<Component*>(objects[i]));
    Rigidbody* body = static_cast<Rigidbody*>(objects[2]);
    body->SetMass(3.0f);
    body->SetConstraints(2 | 16);
    body->SetInterpolation(Rigidbody::kInterpolate);
    CharacterController* controller = static_cast<CharacterController*>(objects[6]);
    controller->SetSlopeLimit(120.0f);
    controller->SetCenter(Vector3f(0.0f, 1.0f, 0.0f));
    controller->SetMinMoveDistance(0.01f);
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/physics-bodies");
}

// A flag as a level holds it: a cloth over a quad mesh pinned to a pole collider (and to a
// missing one), its renderer, and a skinned cloth with one coefficient record.
void WriteClothSeed(const char* folder, PersistentManager& manager)
{
    std::vector<Object*> objects = MakeLevelSeedObjects(
        manager, {kClassID_GameObject, kClassID_Transform, kClassID_InteractiveCloth, kClassID_ClothRenderer, kClassID_Mesh,
                  kClassID_GameObject, kClassID_Transform, kClassID_BoxCollider, kClassID_GameObject, kClassID_Transform,
                  kClassID_SkinnedCloth});
    for (Object* object : objects)
        object->ResetFields();
    GameObject* flag = static_cast<GameObject*>(objects[0]);
    GameObject* pole = static_cast<GameObject*>(objects[5]);
    GameObject* skin = static_cast<GameObject*>(objects[8]);
    flag->SetName("Flag");
    pole->SetName("Pole");
    skin->SetName("Cape");
    for (size_t i = 1; i < 4; ++i)
        flag->AddComponentInternal(*static_cast<Component*>(objects[i]));
    for (size_t i = 6; i < 8; ++i)
        pole->AddComponentInternal(*static_cast<Component*>(objects[i]));
    for (size_t i = 9; i < 11; ++i)
        skin->AddComponentInternal(*static_cast<Component*>(objects[i]));
    Mesh* mesh = static_cast<Mesh*>(objects[4]);
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {1, -1, 0}};
    const uint32_t triangles[6] = {0, 2, 1, 1, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    InteractiveCloth* cloth = static_cast<InteractiveCloth*>(objects[2]);
    cloth->SetMesh(PPtr<Mesh>(mesh));
    cloth->SetTearFactor(1.5f);
    cloth->SetPressure(0.5f);
    ClothAttachment attachment;
    attachment.m_Collider = static_cast<Collider*>(objects[7]);
    attachment.m_TwoWayInteraction = true;
    cloth->GetAttachedColliders().push_back(attachment);
    attachment.m_Collider.SetInstanceID(0);
    attachment.m_Tearable = true;
    cloth->GetAttachedColliders().push_back(attachment);
    static_cast<ClothRenderer*>(objects[3])->SetPauseWhenNotVisible(false);
    SkinnedCloth* cape = static_cast<SkinnedCloth*>(objects[10]);
    cape->GetCoefficients().push_back(ClothConstrainCoefficients());
    cape->SetWorldVelocityScale(2.0f);
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/physics-cloth");
}

// A canvas as a level holds it: a camera canvas without its camera, a group with an alpha out
// of range, a renderer, and a stretched child rect transform.
void WriteCanvasSeed(const char* folder)
{
    CreatePersistentManager();
    PersistentManager& manager = GetPersistentManager();
    std::vector<Object*> objects =
        MakeLevelSeedObjects(manager, {kClassID_GameObject, kClassID_RectTransform, kClassID_Canvas, kClassID_CanvasGroup,
                                       kClassID_CanvasRenderer, kClassID_GameObject, kClassID_RectTransform});
    GameObject* root = static_cast<GameObject*>(objects[0]);
    GameObject* child = static_cast<GameObject*>(objects[5]);
    root->SetName("Canvas");
    child->SetName("Image");
    for (size_t i = 1; i < 5; ++i)
        root->AddComponentInternal(*static_cast<Component*>(objects[i]));
    child->AddComponentInternal(*static_cast<Component*>(objects[6]));
    UI::RectTransform* rootRect = static_cast<UI::RectTransform*>(objects[1]);
    UI::RectTransform* childRect = static_cast<UI::RectTransform*>(objects[6]);
    childRect->SetParentInternal(rootRect);
    rootRect->GetChildrenInternal().emplace_back().SetObject(childRect);
    childRect->SetAnchorMax(Vector2f(1, 1));
    childRect->SetSizeDelta(Vector2f(-20, -10));
    Canvas* canvas = static_cast<Canvas*>(objects[2]);
    canvas->SetRenderMode(Canvas::kScreenSpaceCamera);
    canvas->SetSortingOrder(-3);
    static_cast<UI::CanvasGroup*>(objects[3])->SetAlpha(1.7f);
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/ui-canvas");
    DeleteEveryObject();
    DestroyPersistentManager();
}

// Component lists as damaged files hold them: game object A lists its transform as a mesh
// renderer and its mesh renderer as a transform; game object B lists A's mesh renderer too,
// and in place of its camera the player settings (a global manager in the same file), which
// leaves the camera naming B as its owner without being listed.
void WriteComponentListSeed(const char* folder, PersistentManager& manager)
{
    std::vector<Object*> objects =
        MakeLevelSeedObjects(manager, {kClassID_GameObject, kClassID_Transform, kClassID_MeshRenderer, kClassID_MeshFilter,
                                       kClassID_GameObject, kClassID_Transform, kClassID_Camera, kClassID_PlayerSettings});
    for (Object* object : objects)
        object->ResetFields();
    GameObject* a = static_cast<GameObject*>(objects[0]);
    GameObject* b = static_cast<GameObject*>(objects[4]);
    a->SetName("A");
    b->SetName("B");
    for (size_t i = 1; i < 4; ++i)
        a->AddComponentInternal(*static_cast<Component*>(objects[i]));
    b->AddComponentInternal(*static_cast<Component*>(objects[5]));
    b->AddComponentInternal(*static_cast<Component*>(objects[2]));
    b->AddComponentInternal(*static_cast<Component*>(objects[6]));
    static_cast<Component*>(objects[2])->SetGameObjectInternal(a);
    // An entry of a game object's bytes: a count word, then per entry its class and a
    // reference (file ID, path ID).
    auto patch = [](std::vector<uint8_t>& bytes, int entry, int word, int32_t value) { memcpy(&bytes[4 + 12 * entry + 4 * word], &value, 4); };
    SerializedFileWriter writer;
    manager.LockFiles();
    manager.PushActiveFile(manager.InsertPathName(kFuzzLevelPath, true));
    for (size_t i = 0; i < objects.size(); ++i)
    {
        SerializedFileObject& record = writer.AddObject(int64_t(i) + 1, *objects[i]);
        if (objects[i] == a)
        {
            patch(record.bytes, 0, 0, kClassID_MeshRenderer);
            patch(record.bytes, 1, 0, kClassID_Transform);
        }
        else if (objects[i] == b)
            patch(record.bytes, 2, 2, 8);
    }
    manager.PopActiveFile();
    manager.UnlockFiles();
    writer.WriteToFile(std::string(folder) + "/component-lists");
}

// Seeds of the level pass: the engine's classes as a level holds them, with their references
// between each other, and references that name objects of other classes.
void WriteLevelSeeds(const char* folder)
{
    CreatePersistentManager();
    PersistentManager& manager = GetPersistentManager();
    std::vector<Object*> objects = MakeLevelSeedObjects(
        manager, {kClassID_GameObject, kClassID_Transform, kClassID_MeshFilter, kClassID_MeshRenderer, kClassID_Material,
                  kClassID_Shader, kClassID_Camera, kClassID_Light, kClassID_Skybox, kClassID_RenderSettings,
                  kClassID_PlayerSettings, kClassID_TalvexScript, kClassID_TalvexBehaviour});
    GameObject* gameObject = static_cast<GameObject*>(objects[0]);
    gameObject->SetName("Cube");
    for (size_t i = 1; i < objects.size(); ++i)
    {
        if (Component* component = dynamic_cast<Component*>(objects[i]))
            gameObject->AddComponentInternal(*component);
    }
    Material* material = static_cast<Material*>(objects[4]);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(objects[3]);
    renderer->SetMaterialCount(2);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    static_cast<Skybox*>(objects[8])->SetMaterial(material);
    WriteLevelSeedObjects(manager, objects, std::string(folder) + "/level-classes");
    // A skybox material naming a renderer, a material slot naming a camera, a mesh filter
    // whose game object is a shader.
    {
        const std::vector<uint8_t> skybox = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0};
        const std::vector<uint8_t> filter = {0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        PPtr<Material> cameraAsMaterial;
        cameraAsMaterial.SetInstanceID(objects[6]->GetInstanceID());
        renderer->SetMaterial(cameraAsMaterial, 1);
        SerializedFileWriter writer;
        manager.LockFiles();
        manager.PushActiveFile(manager.InsertPathName(kFuzzLevelPath, true));
        for (size_t i = 0; i < objects.size(); ++i)
        {
            if (i != 2 && i != 8)
                writer.AddObject(int64_t(i) + 1, *objects[i]);
        }
        manager.PopActiveFile();
        manager.UnlockFiles();
        writer.AddRawObject(3, kClassID_MeshFilter, filter.data(), filter.size());
        writer.AddRawObject(9, kClassID_Skybox, skybox.data(), skybox.size());
        writer.WriteToFile(std::string(folder) + "/level-wrong-classes");
    }
    DeleteEveryObject();
    WritePhysicsSeed(folder, manager);
    DeleteEveryObject();
    WriteMeshColliderSeed(folder, manager);
    WriteBodySeed(folder, manager);
    DeleteEveryObject();
    WriteComponentListSeed(folder, manager);
    DeleteEveryObject();
    WriteClothSeed(folder, manager);
    DeleteEveryObject();
    DestroyPersistentManager();
    WriteCanvasSeed(folder);
}

// Little-endian record bytes for the seeds whose references must name objects of the file.
struct FuzzSeedBytes
{
    std::vector<uint8_t> bytes;
    FuzzSeedBytes& U32(uint32_t value)
    {
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    FuzzSeedBytes& Text(const char* text)
    {
        U32(uint32_t(strlen(text)));
        bytes.insert(bytes.end(), text, text + strlen(text));
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    FuzzSeedBytes& Reference(uint32_t fileID, uint32_t pathID) { return U32(fileID).U32(pathID); }
};

void WriteSeeds(const char* folder)
{
    FuzzContainers* containers = static_cast<FuzzContainers*>(CreateObjectByClassId(kTestClassID_FuzzContainers, 0, kMemBaseObject, kCreateObjectDefault));
    containers->m_Name = "containers";
    containers->m_Value = 42;
    containers->m_Enabled = true;
    containers->m_Weight = 0.5;
    containers->m_Floats.assign({1.0f, 2.0f, 3.0f});
    containers->m_Names.assign({EngineString("a"), EngineString("bcdef")});
    containers->m_Points.resize(2);
    containers->m_Table[7] = "seven";
    containers->m_Bytes.push_back(9);
    containers->m_Blob.assign({1, 2, 3, 4, 5});
    FuzzNamed* named = static_cast<FuzzNamed*>(CreateObjectByClassId(kTestClassID_FuzzNamed, 0, kMemBaseObject, kCreateObjectDefault));
    named->m_Name = "named";

    struct Seed
    {
        const char* name;
        uint32_t version;
        bool bigEndian;
        bool wide;
    };
    const Seed seeds[] = {
        {"v9-little", 9, false, false},
        {"v9-big-wide", 9, true, true},
        {"v8-wide", 8, false, true},
        {"v6-old", 6, false, false},
        {"v2-paths", 2, false, false},
    };
    for (const Seed& seed : seeds)
    {
        SerializedFileWriter writer;
        writer.SetFormatVersion(seed.version);
        writer.SetBigEndianMetadata(seed.bigEndian);
        writer.SetWidePathIDs(seed.wide);
        writer.AddObject(1, *named);
        writer.AddObject(2, *containers);
        writer.AddRawObject(3, 99, "raw", 3);
        writer.AddExternalReference("sharedassets0.assets");
        writer.AddExternalReference("library/kyrel default resources");
        writer.WriteToFile(std::string(folder) + "/" + seed.name);
    }

    // The input manager's axes: the defaults, and a list with a miscased key name, an unknown
    // one, a joystick axis of another controller and an empty one.
    InputManager* input = static_cast<InputManager*>(CreateObjectByClassId(InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    {
        SerializedFileWriter writer;
        writer.AddObject(1, *input);
        writer.WriteToFile(std::string(folder) + "/input-manager-defaults");
    }
    InputManager::Axes& axes = input->GetAxes();
    axes.resize(3);
    axes[0].m_Name = "Horizontal";
    axes[0].positiveButton = StringToKey("right");
    axes[1].m_Name = "Pad";
    axes[1].type = kInputAxisJoystick;
    axes[1].joyNum = 11;
    axes[1].axis = 19;
    axes[1].dead = 1.0f;
    axes[2] = InputAxis();
    {
        SerializedFileWriter writer;
        writer.AddObject(1, *input);
        writer.AddObject(2, *named);
        writer.WriteToFile(std::string(folder) + "/input-manager-axes");
    }

    // Lightmap settings whose lightmap references point at an object of another class.
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(CreateObjectByClassId(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<LightmapData> lightmapList(2);
    lightmapList[0].m_Lightmap.SetInstanceID(named->GetInstanceID());
    lightmapList[1].m_IndirectLightmap.SetInstanceID(named->GetInstanceID());
    lightmaps->SetLightmaps(lightmapList);
    lightmaps->SetLightmapsMode(2);
    lightmaps->SetUseDualLightmapsInForward(true);
    {
        SerializedFileWriter writer;
        writer.AddObject(1, *lightmaps);
        writer.AddObject(2, *named);
        writer.WriteToFile(std::string(folder) + "/lightmap-settings");
    }
    DeleteObject(lightmaps);
    // A resource manager (repeated path, a reference into another file, records that depend
    // on each other and on a missing object) and a preload list, next to the objects they name.
    {
        FuzzSeedBytes resources;
        resources.U32(3);
        resources.Text("a").Reference(0, 1);
        resources.Text("a").Reference(0, 2);
        resources.Text("b/c").Reference(1, 7);
        resources.U32(2);
        resources.Reference(0, 2).U32(2).Reference(0, 1).Reference(0, 99);
        resources.Reference(0, 1).U32(1).Reference(0, 2);
        FuzzSeedBytes preload;
        preload.Text("preload").U32(3).Reference(0, 1).Reference(0, 2).Reference(1, 5);
        SerializedFileWriter writer;
        writer.AddObject(1, *named);
        writer.AddObject(2, *containers);
        writer.AddRawObject(3, ResourceManager::kClassID, resources.bytes.data(), resources.bytes.size());
        writer.AddRawObject(4, PreloadData::kClassID, preload.bytes.data(), preload.bytes.size());
        writer.AddExternalReference("sharedassets0.assets");
        writer.WriteToFile(std::string(folder) + "/resource-manager-preload");
    }
    DeleteObject(input);

    // An asset bundle naming the file's other object, with a preload range past its table.
    {
        const std::vector<uint8_t> bundle = assetbundletest::WriteBundleStream(
            {"bundle", {{0, 2}}, {{"named", 0, 1, {0, 2}}, {"named", 0, 5, {0, 2}}}, {"", 0, 1, {0, 2}}, {}, {{1, 1u}}, 1});
        SerializedFileWriter writer;
        writer.AddRawObject(1, AssetBundle::kClassID, bundle.data(), bundle.size());
        writer.AddObject(2, *named);
        writer.WriteToFile(std::string(folder) + "/asset-bundle");
    }
    DeleteObject(containers);
    DeleteObject(named);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    FuzzNamed::RegisterClass();
    FuzzContainers::RegisterClass();
    InputManager::RegisterClass();
    LightmapSettings::RegisterClass();
    ResourceManager::RegisterClass();
    PreloadData::RegisterClass();
    AssetBundle::RegisterClass();
    RegisterCoreClasses();
    BuildClassTables();
    RunClassInitCallbacks();
    BuildKeyNameTables();
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(folder);
        WriteLevelSeeds(folder);
    }
    // Damaged input is reported through the log; printing every report would only slow the run.
    SetConsolePrintCallback(&QuietConsole);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedFileBlocks stream(data, size);
    std::vector<uint8_t>& bytes = stream.bytes;
    std::vector<uint8_t*>& blocks = stream.blocks;
    std::vector<int32_t> levelPathIDs;
    for (uint32_t options : {0u, uint32_t(kBuiltinResourceFileOption)})
    {
        ObjectFile* file = KYREL_NEW(ObjectFile, kMemSerialization)();
        if (file->InitializeReadFromMemory(blocks.data(), bytes.size(), 0, options))
        {
            LoadEveryObject(*file);
            if (options == 0)
            {
                for (const ObjectFileEntry& entry : file->GetEntries())
                    levelPathIDs.push_back(entry.pathID);
            }
        }
        KYREL_DELETE(file, kMemSerialization);
    }
    if (!levelPathIDs.empty())
        LoadAsLevel(levelPathIDs, blocks.data(), bytes.size());
    return 0;
}
