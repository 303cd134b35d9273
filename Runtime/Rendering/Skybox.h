#pragma once
// Skybox: a component that gives one camera its own skybox material instead of the render
// settings' one, and the drawing of a skybox material around a camera.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"

class Camera;
class Material;

class Skybox : public Behaviour
{
    REGISTER_CLASS(Skybox, Behaviour, kClassID_Skybox);
    DECLARE_OBJECT_SERIALIZE();
public:
    Skybox(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    Material* GetMaterial() const;
    void SetMaterial(Material* material);

    // Draws the material as a cube around the camera, never clipped by its far plane: six
    // quads, one per pass, for a six-pass shader, otherwise the whole cube with each pass.
    static void RenderSkybox(Material* material, const Camera& camera);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    PPtr<Material> m_CustomSkybox;
};

// The skybox a camera clears with: its enabled Skybox component's material, else the render
// settings' skybox (null: none).
Material* GetCameraSkyboxMaterial(Camera& camera);
// Fills the pipeline's skybox entries (done by the class's start-up; tests call it).
void InstallSkyboxRendering();
