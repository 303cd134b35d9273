/*
 * Draws a skybox material as a cube centred on the camera and decides which material a camera
 * gets. Class start-up writes two function pointers into the shared rendering modules, and class
 * clean-up takes them out again. Lookup and drawing are separate steps: the lookup may return
 * null, and drawing a null material does nothing. Drawing replaces the device's world matrix and,
 * for a camera without stereo, its projection as well, under a matrix scope held until the call
 * returns.
 */
#include "Runtime/Rendering/Skybox.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Skybox, &Skybox::InitializeClass, nullptr, &Skybox::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Skybox)

namespace
{
// Six faces (+z, -z, +x, -x, +y, -y) of four vertices: position, then texture coordinate.
const float kSkyboxFaces[6][4][5] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};

// Adapts the module entry, which passes a material reference, to RenderSkybox, which takes a
// pointer and accepts null.
void SkyboxRenderSeam(Material& material, Camera& camera)
{
    Skybox::RenderSkybox(&material, camera);
}
} // namespace

Skybox::Skybox(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

void Skybox::InitializeClass()
{
    InstallSkyboxRendering();
}

void Skybox::CleanupClass()
{
    RenderingModules& modules = GetRenderingModules();
    // Each entry is cleared only while it still holds the function installed here, so a
    // replacement set by other code survives the clean-up.
    if (modules.getSkyboxMaterial == &GetCameraSkyboxMaterial)
        modules.getSkyboxMaterial = nullptr;
    if (modules.renderSkybox == &SkyboxRenderSeam)
        modules.renderSkybox = nullptr;
}

void InstallSkyboxRendering()
{
    RenderingModules& modules = GetRenderingModules();
    modules.getSkyboxMaterial = &GetCameraSkyboxMaterial;
    modules.renderSkybox = &SkyboxRenderSeam;
}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox.Get();
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = PPtr<Material>(material);
}

Material* GetCameraSkyboxMaterial(Camera& camera)
{
    if (GameObject* gameObject = camera.GetGameObject())
    {
        Skybox* skybox = static_cast<Skybox*>(gameObject->FindComponentExact(Skybox::kClassID));
        // A disabled component, or an enabled one without a material, falls through to the render
        // settings' skybox.
        if (skybox != nullptr && skybox->GetEnabled())
            if (Material* material = skybox->GetMaterial())
                return material;
    }
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Skybox::RenderSkybox(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMatrixScope matrices(device);

    const bool stereo = camera.GetStereoEnabled();
    const float far = camera.GetFar();
    // Stereo leaves the projection alone, so the whole cube must fit inside the far plane. Its
    // corners lie at scale times the square root of 3, and 0.57735026 is the inverse of that root:
    // with far = 1000 the scale is about 571.6 and the corners are 990 away.
    const float scale = stereo ? far * 0.99f * 0.57735026f : far * 10.0f;
    Matrix4x4f world;
    world.SetTranslate(camera.GetPosition());
    Matrix4x4f scaling;
    scaling.SetScale(Vector3f(scale, scale, scale));
    world *= scaling;
    device.SetWorldMatrix(world);

    if (!stereo)
    {
        // The far plane goes to infinity, so the cube is never clipped.
        const float nearPlane = camera.GetNear() * 0.01f;
        Matrix4x4f projection;
        if (camera.GetOrthographic())
            projection.SetIdentity();
        else
            camera.GetProjectionWithNear(nearPlane, projection);
        // In the perspective case these entries give a depth over w of -1 at nearPlane that
        // approaches 0.999999 with distance, just short of the far limit of 1. In the orthographic
        // case they turn the identity into a perspective view, because w now grows with depth.
        projection.Get(2, 2) = -0.999999f;
        projection.Get(3, 2) = -1.0f;
        projection.Get(2, 3) = nearPlane * -1.999999f;
        device.SetProjectionMatrix(projection);
    }

    const int passCount = material->GetPassCount();
    // The face index doubles as the pass index here, so the shader's passes must follow the face
    // order of the table.
    if (passCount == 6)
    {
        const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
        DynamicVBO& vbo = device.GetDynamicVBO();
        for (int face = 0; face < 6; face++)
        {
            void* vertices = nullptr;
            // A failed chunk request drops this face only; the remaining faces are still tried.
            if (!vbo.GetChunk(mask, 4, 0, kDrawQuads, &vertices, nullptr))
                continue;
            // Copies four vertices of five floats, 80 bytes, so the table's layout must match the
            // channels named in mask.
            std::memcpy(vertices, kSkyboxFaces[face], sizeof(kSkyboxFaces[face]));
            vbo.ReleaseChunk(4, 0);
            const ChannelAssigns* channels = material->SetPass(face);
            if (channels != nullptr)
                vbo.DrawChunk(*channels);
        }
        return;
    }
    for (int pass = 0; pass < passCount; pass++)
    {
        material->SetPass(pass);
        device.ImmediateBegin(kPrimitiveQuads);
        for (const auto& face : kSkyboxFaces)
            for (const float* v : face)
            {
                // Cube-map skyboxes look up by direction: the position is the coordinate.
                device.ImmediateTexCoordAll(v[0], v[1], v[2]);
                device.ImmediateVertex(v[0], v[1], v[2]);
            }
        device.ImmediateEnd();
    }
}

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", 0x800);
}

IMPLEMENT_OBJECT_SERIALIZE(Skybox)
