/*
 * Connects the camera code to the rendering areas that ask about cameras, and serialises the list
 * of included shaders. InitializeClass makes the camera manager and then installs one static
 * pipeline object, whose methods answer from that manager or from the camera they are given.
 * CleanupClass undoes both steps in reverse order.
 */
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Interface/RenderingServices.h"
#include "Runtime/Shaders/Shader.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(GraphicsSettings, &GraphicsSettings::InitializeClass, nullptr, &GraphicsSettings::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(GraphicsSettings)

namespace
{
// The pipeline's answers to the shader and texture areas below it.
class CameraPipelineServices : public IRenderingPipeline
{
public:
    Camera* GetCurrentCamera() override
    {
        CameraManager* manager = GetCameraManagerPtr();
        return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    }
    RectInt GetWindowRect() override
    {
        CameraManager* manager = GetCameraManagerPtr();
        if (manager == nullptr)
            return RectInt{0, 0, 0, 0};
        const Rectf& r = manager->GetWindowRect();
        // The casts cut toward zero: a width of 1279.9 becomes 1279.
        return RectInt{int(r.x), int(r.y), int(r.width), int(r.height)};
    }
    Rectf GetCameraPixelRect(Camera& camera, bool relativeToTarget) override { return camera.GetPixelRect(relativeToTarget); }
    Rectf GetCameraRenderRectangle(Camera& camera) override { return camera.GetRenderRectangle(); }
    Matrix4x4f GetCameraProjectionMatrix(Camera& camera) override { return camera.GetProjectionMatrix(); }
    bool IsCameraHDR(Camera& camera) override { return camera.IsCurrentlyRenderingHDR(); }
};

CameraPipelineServices s_PipelineServices;
} // namespace

GraphicsSettings::GraphicsSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(kMemRenderer)
{
}

GraphicsSettings::~GraphicsSettings()
{
}

void GraphicsSettings::InitializeClass()
{
    // The manager comes first, so whoever finds the pipeline installed can already get a camera
    // answer from it.
    CreateCameraManager();
    SetRenderingPipeline(&s_PipelineServices);
}

void GraphicsSettings::CleanupClass()
{
    // Removes only the pipeline installed above; one that has replaced it stays in place. This
    // comes before the manager is destroyed, so no query reaches the pipeline in between.
    if (GetRenderingPipeline() == &s_PipelineServices)
        SetRenderingPipeline(nullptr);
    DestroyCameraManager();
}

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
}

IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
