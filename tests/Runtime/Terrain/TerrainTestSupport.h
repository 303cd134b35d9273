#pragma once
// The terrain suites' fixture: the texture classes with TerrainData registered, a recording
// device, the terrain manager installed, and terrain assets made from code.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/support/TextureTestSupport.h"
#include "tests/support/TransformTestSupport.h"

namespace terraintest
{
// The stored form of an asset whose heightmap (the last field) is replaced by the given fields:
// `asset` is the stored form of an asset with an empty heightmap.
inline std::vector<uint8_t> WithHeightmap(std::vector<uint8_t> asset, const std::vector<int16_t>& heights, const std::vector<float>& errors,
                                          const std::vector<float>& minMax, int width, int height, int levels, Vector3f scale)
{
    const size_t kEmptyHeightmapBytes = 44;
    asset.resize(asset.size() - kEmptyHeightmapBytes);
    auto put = [&asset](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        asset.insert(asset.end(), bytes, bytes + size);
    };
    auto putInt = [&put](int32_t value) { put(&value, 4); };
    putInt(int32_t(heights.size()));
    put(heights.data(), heights.size() * 2);
    if (heights.size() % 2 != 0)
        putInt(0), asset.resize(asset.size() - 2);
    putInt(int32_t(errors.size()));
    put(errors.data(), errors.size() * 4);
    putInt(int32_t(minMax.size()));
    put(minMax.data(), minMax.size() * 4);
    putInt(0);
    putInt(0);
    putInt(width);
    putInt(height);
    putInt(levels);
    put(&scale, 12);
    return asset;
}

inline void EnsureTerrainClasses()
{
    static const bool registered = [] {
        TerrainData::RegisterClass();
        xformtest::EnsureTransformTestEnvironment();
        EnsureTextureClassesRegistered();
        BuildClassTables();
        return true;
    }();
    (void)registered;
}

class TerrainTest : public TextureTest
{
protected:
    void SetUp() override
    {
        EnsureTerrainClasses();
        TextureTest::SetUp();
        InitializeTerrainManager();
    }
    void TearDown() override
    {
        CleanupTerrainManager();
        TextureTest::TearDown();
    }

    // A registered asset with a flat heightmap of 16 * 2^levels + 1 samples a side.
    TerrainData& NewTerrain(int levels = 0, Vector3f scale = Vector3f(1, 600, 1), const char* name = "Terrain")
    {
        TerrainData* data = static_cast<TerrainData*>(TerrainData::Produce(kMemTerrain, kCreateObjectDefault));
        AssignNewInstanceId(data);
        data->ResetFields();
        data->SetName(name);
        if (levels >= 0)
            data->GetHeightmap().Create(levels, scale);
        return *data;
    }

    // A readable RGBA32 texture filled by f(x, y).
    template<class F>
    Texture2D* NewColorTexture(int width, int height, F f, bool mips = false)
    {
        Texture2D* texture = NewTestTexture<Texture2D>("Splat");
        texture->SetIsReadable(true);
        texture->InitTexture(width, height, kTexFormatRGBA32, mips ? 1 : 0, 1);
        uint8_t* data = texture->GetRawImageData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBA32 c = f(x, y);
                std::memcpy(data + 4 * (size_t(y) * size_t(width) + size_t(x)), &c, 4);
            }
        if (mips)
            texture->RebuildMipMap();
        return texture;
    }
};
} // namespace terraintest

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace terraintest
{
// The terrain asset with shaders, materials, meshes and mesh renderers: for prototypes made of
// prefabs (a game object with a mesh filter and a mesh renderer).
class TerrainObjectsTest : public ShaderTest
{
protected:
    void SetUp() override
    {
        static const bool registered = [] {
            EnsureShaderClassesRegistered();
            TerrainData::RegisterClass();
            SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            rendertest::RegisterMeshRendererClasses();
            return true;
        }();
        (void)registered;
        ShaderTest::SetUp();
        InitializeMessageHandler();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        rendertest::InitializeMeshRendererClasses();
        CreateRendererScene();
        CreateCameraManager();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
        InitializeTerrainManager();
        mapper = static_cast<ScriptMapper*>(CreateObjectByClassId(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kScriptMapper, mapper);
    }
    void TearDown() override
    {
        SetManagerByIndex(ManagerContext::kScriptMapper, nullptr);
        CleanupTerrainManager();
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        GetRendererScene().GetIntermediateRenderers().Truncate(0);
        DestroyCameraManager();
        DestroyRendererScene();
        ShaderTest::TearDown();
    }

    TerrainData& NewTerrain(int levels = 0, Vector3f scale = Vector3f(1, 600, 1), const char* name = "Terrain")
    {
        TerrainData* data = static_cast<TerrainData*>(TerrainData::Produce(kMemTerrain, kCreateObjectDefault));
        AssignNewInstanceId(data);
        data->ResetFields();
        data->SetName(name);
        if (levels >= 0)
            data->GetHeightmap().Create(levels, scale);
        return *data;
    }

    // A shader with one pass; `extra` goes before the sub-shader (properties, dependencies).
    // Found by name through the installed script mapper, as the terrain looks its shaders up.
    Shader* NewNamedShader(const char* name, const std::string& extra = "")
    {
        Shader* shader = NewShader("Shader \"" + std::string(name) + "\" { " + extra + " SubShader { " + ProgramPass("") + " } }");
        mapper->GetShaders().Add(shader->GetInstanceID(), EngineString(name));
        mapper->GetShaders().RebuildNameIndex();
        return shader;
    }
    // A readable 4 x 4 white texture.
    Texture2D* NewWhiteTexture()
    {
        Texture2D* texture = NewTestTexture<Texture2D>("White");
        texture->SetIsReadable(true);
        texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1);
        std::memset(texture->GetRawImageData(), 255, 64);
        return texture;
    }
    Material* NewMaterial(Shader* shader)
    {
        return Material::CreateMaterial(*shader, 0);
    }

    // A perspective camera at the position looking along the Euler angles (radians), current.
    Camera& MakeCamera(const Vector3f& position, const Vector3f& euler = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = xformtest::MakeGameObject("camera");
        gameObject.GetTransform()->SetPosition(position);
        gameObject.GetTransform()->SetLocalRotation(EulerToQuaternion(euler));
        Camera& camera = static_cast<Camera&>(xformtest::AddComponent(gameObject, Camera::kClassID));
        camera.SetFar(10000.0f);
        GetCameraManager().SetCurrentCamera(&camera);
        return camera;
    }

    ScriptMapper* mapper = nullptr;

    // A mesh of the positions (uvs 0 and one triangle list over all of them, or `triangles`).
    Mesh* NewMesh(const std::vector<Vector3f>& positions, std::vector<uint32_t> triangles = {}, bool withUV = true)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemDefault, kCreateObjectDefault));
        mesh->ResetFields();
        mesh->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (withUV)
        {
            const std::vector<Vector2f> uvs(positions.size(), Vector2f(0.5f, 0.5f));
            mesh->SetUv(0, uvs.data(), uint32_t(uvs.size()));
        }
        if (triangles.empty())
            for (uint32_t i = 0; i + 2 < positions.size(); i += 3)
                triangles.insert(triangles.end(), {i, i + 1, i + 2});
        mesh->SetIndices(triangles.data(), uint32_t(triangles.size()), 0, 0);
        mesh->RecalculateBounds();
        return mesh;
    }

    // A prefab: a game object with a mesh filter of the mesh and a mesh renderer of the materials.
    GameObject& NewPrefab(const char* name, Mesh* mesh, const std::vector<Material*>& materials)
    {
        GameObject& prefab = xformtest::MakeGameObject(name);
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(prefab, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(prefab, MeshRenderer::kClassID));
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            renderer.SetMaterial(PPtr<Material>(materials[i]), int(i));
        return prefab;
    }
};
} // namespace terraintest
