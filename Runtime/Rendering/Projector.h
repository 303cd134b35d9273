#pragma once
// Projector: projects a material onto the renderers inside its frustum by drawing their
// geometry again with that material, after setting the matrices that map each renderer's
// object space into the projector's texture space, distance and clip range. It draws as a
// renderable of the camera manager at its material's render queue.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/CameraManager.h"

class Material;
class Shader;

struct ProjectorRenderData
{
    Matrix4x4f projectorMatrix;
    Matrix4x4f distanceMatrix;
    Matrix4x4f clipMatrix;
    Matrix4x4f viewProjection;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int passCount = 0;
};

class Projector : public Behaviour, public Renderable
{
    REGISTER_CLASS(Projector, Behaviour, kClassID_Projector);
    DECLARE_OBJECT_SERIALIZE();
public:
    Projector(MemLabel label, ObjectCreationMode mode);
    ~Projector() override;

    static void InitializeClass();

    void ResetFields() override;
    void CheckConsistency() override;

    void RenderRenderable(const CullResults& results) override;
    void ComputeRenderData(ProjectorRenderData& out) const;
    // The camera manager's queue for the projector: its material's, 2501 without one or for 2000.
    int GetRenderQueue() const;

    void SetMaterial(Material* material) { m_Material = PPtr<Material>(material); }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetClipPlanes(float nearPlane, float farPlane)
    {
        m_NearClipPlane = nearPlane;
        m_FarClipPlane = farPlane;
    }
    float GetNearClipPlane() const { return m_NearClipPlane; }
    float GetFarClipPlane() const { return m_FarClipPlane; }
    void SetOrthographic(bool value) { m_Orthographic = value; }
    void SetOrthographicSize(float size) { m_OrthographicSize = size; }
    void SetFieldOfView(float degrees) { m_FieldOfView = degrees; }
    void SetAspectRatio(float aspect) { m_AspectRatio = aspect; }
    float GetFieldOfView() const { return m_FieldOfView; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    float m_NearClipPlane;
    float m_FarClipPlane;
    float m_FieldOfView;
    float m_AspectRatio;
    bool m_Orthographic;
    float m_OrthographicSize;
    uint32_t m_IgnoreLayers;
    PPtr<Material> m_Material;
};
