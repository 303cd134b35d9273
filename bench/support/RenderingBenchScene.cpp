/*
 * Sets up a rendering scene on a recording device, fills it on request with a quad mesh and a wall
 * of quads, and takes it all down again. The start installs the device, registers the classes and
 * builds their tables, then runs the class initialisers and creates the managers; the mesh and the
 * wall can be made only after that. Callers get plain references and need not delete what they
 * made, since the stop deletes the objects it still finds before it removes the managers and the
 * device.
 */
#include "bench/support/RenderingBenchScene.h"
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// Owned here from start to stop; the engine's two device slots only borrow it.
RecordingGfxDevice* s_BenchDevice = nullptr;
}

RecordingGfxDevice& StartRenderingBench()
{
    s_BenchDevice = new RecordingGfxDevice();
    s_BenchDevice->SetLogging(false);
    SetGfxDevice(s_BenchDevice);
    SetRealGfxDevice(s_BenchDevice);

    const ClassCallbackFunction registrations[] = {&Object::RegisterClass,    &EditorExtension::RegisterClass, &GameObject::RegisterClass,
                                                   &Component::RegisterClass, &Transform::RegisterClass,       &Behaviour::RegisterClass,
                                                   &Camera::RegisterClass,    &Renderer::RegisterClass,        &MeshFilter::RegisterClass,
                                                   &MeshRenderer::RegisterClass, &Light::RegisterClass};
    // Paired with registrations by position. The loop below runs to the length of this array, so a
    // class added to one must be added to the other at the same place.
    const int classIDs[] = {Object::kClassID,   EditorExtension::kClassID, GameObject::kClassID, Component::kClassID,
                            Transform::kClassID, Behaviour::kClassID,      Camera::kClassID,     Renderer::kClassID,
                            MeshFilter::kClassID, MeshRenderer::kClassID,  Light::kClassID};
    for (size_t i = 0; i < sizeof(classIDs) / sizeof(classIDs[0]); ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    Mesh::RegisterClassCallbacks();
    // Comes after the registrations, because the tables are built from the classes registered so
    // far.
    BuildClassTables();
    Tintforge::ShaderSystemInit();

    GameObject::InitializeClass();
    InitializeMessageHandler();
    Camera::InitializeClass();
    Renderer::InitializeClass();
    Mesh::InitializeClass();
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();
    Light::InitializeClass();
    BuildMessageHandlerTables();
    CreateLightManager();
    CreateRendererScene();
    CreateCameraManager();
    GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
    GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
    return *s_BenchDevice;
}

void StopRenderingBench()
{
    // The ids are gathered first because deleting changes the set of live objects. Each is looked
    // up again before its deletion, since an earlier one may have taken it along, as a game object
    // does its components.
    std::vector<int> leftovers;
    FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
    for (int instanceID : leftovers)
        if (Object* object = FindObjectById(instanceID))
            DeleteObject(object);
    // The managers go in the reverse order of their creation, once the objects are gone.
    DestroyPendingRendererList();
    DestroyCameraManager();
    DestroyRendererScene();
    DestroyLightManager();
    GetRenderingModules() = RenderingModules();
    // Both slots are emptied before the delete so that neither is left pointing at a freed device.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    delete s_BenchDevice;
    s_BenchDevice = nullptr;
}

Mesh& MakeBenchQuadMesh()
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[4] = {{-0.4f, -0.4f, 0}, {0.4f, -0.4f, 0}, {0.4f, 0.4f, 0}, {-0.4f, 0.4f, 0}};
    const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
    mesh->SetVertices(positions, 4);
    mesh->SetNormals(normals, 4);
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles);
    return *mesh;
}

// Both arrays must hold at least count entries. The quads share the one mesh, so they differ only
// in position and material.
void MakeBenchQuadWall(int count, Mesh& mesh, Material* const* materials, MeshRenderer** outRenderers)
{
    for (int i = 0; i < count; i++)
    {
        // Quad 45 is column 5 of row 1, so it stands at (-15, -11, 30). The grid step of 1 leaves
        // a gap of 0.2 between quads 0.8 wide.
        GameObject& gameObject = MakeBenchGameObject(Vector3f(float(i % 40) - 20.0f, float(i / 40) - 12.0f, 30.0f));
        MeshFilter& filter = static_cast<MeshFilter&>(AddBenchComponent(gameObject, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(&mesh));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(AddBenchComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(materials[i]), 0);
        outRenderers[i] = &renderer;
    }
}
