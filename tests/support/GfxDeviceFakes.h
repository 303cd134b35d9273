#pragma once
// Fakes for the areas the device layer reaches through seams: renderers, meshes, the current
// camera, the clear shader and the skinning job. Each records what it was asked into a log.
#include <map>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"

// Stands in for a renderer (passed as the opaque BaseRenderer pointer): its kind and particle
// render mode.
struct FakeRenderer
{
    FakeRenderer(int kindIn, const char* nameIn) : kind(kindIn), name(nameIn) {}
    BaseRenderer* Get() { return reinterpret_cast<BaseRenderer*>(this); }
    int kind;
    int particleRenderMode = 0;
    std::string name;
};

// Stands in for a mesh (passed as the opaque Mesh pointer): sub-meshes and a buffer.
struct FakeMesh
{
    Mesh* Get() { return reinterpret_cast<Mesh*>(this); }
    std::vector<SubMesh> subMeshes;
    VBO* vbo = nullptr;
};

// Installs the fake rendering hooks while alive; every call is appended to log().
class FakeRenderingHooks
{
public:
    FakeRenderingHooks();
    ~FakeRenderingHooks();
    static std::vector<std::string>& log();
    // The current camera's world-to-camera matrix (none unless set).
    static void SetCurrentCamera(const Matrix4x4f* worldToCamera);
    // The clear shader's pass count (0: no clear shader).
    static void SetClearShaderPassCount(int count);

private:
    RenderingHooks m_Saved;
};

// A texture environment of the fake sheet: the texture bound to it.
struct FakeTexEnv
{
    uint32_t textureID;
};

// A property sheet: values by property ID, installed as the sheet lookups while alive. Pass
// Sheet() where a property sheet is asked for.
class FakePropertySheet
{
public:
    FakePropertySheet();
    ~FakePropertySheet();
    const Tintforge::PropertySheet* Sheet() const { return reinterpret_cast<const Tintforge::PropertySheet*>(this); }
    void SetVector(const char* name, const Vector4f& value);
    void SetMatrix(const char* name, const Matrix4x4f& value);
    // Binds a texture (by device texture ID) to a texture property.
    void SetTexture(const char* name, uint32_t textureID);
    std::map<int, Vector4f> vectors;
    std::map<int, Matrix4x4f> matrices;
    std::map<int, uint32_t> textures;
    // Texture environments made through the hooks and not yet destroyed (the device base
    // makes its built-in ones this way).
    static int liveTexEnvs;

private:
    ShaderPropertyHooks m_Saved;
    std::map<int, FakeTexEnv> m_TexEnvs;
};

// Linear-blend skinning of positions (and normals when asked) with four bone influences.
void FakeSkinMeshJob(SkinMeshInfo& info);

// Makes the device the main device while alive.
class ScopedMainGfxDevice
{
public:
    explicit ScopedMainGfxDevice(GfxDevice& device) : m_Previous(GetGfxDevicePtr()) { SetGfxDevice(&device); }
    ~ScopedMainGfxDevice() { SetGfxDevice(m_Previous); }

private:
    GfxDevice* m_Previous;
};

// Mesh data of `count` vertices with positions, normals and a colour, interleaved in one stream.
struct TestMeshData
{
    std::vector<uint8_t> bytes;
    VertexBufferData data;
};
TestMeshData MakeTestMeshData(int vertexCount, float seed);
