#pragma once
// Lens flares: textured quads drawn along the line from a bright point on screen through the
// screen centre. A Flare asset describes the quads and how they are cut from one texture; a
// LensFlare component (or a light with a flare) places one in the world; a FlareLayer on a
// camera lets that camera draw them. The process-wide FlareManager keeps one record per active
// flare and one fade per flare and camera.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class ChannelAssigns;
class Material;
class Texture;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBA m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class Flare : public NamedObject
{
    REGISTER_CLASS(Flare, NamedObject, kClassID_Flare);
    DECLARE_OBJECT_SERIALIZE();
public:
    Flare(MemLabel label, ObjectCreationMode mode);
    ~Flare() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;

    // Draws every element for a flare at p (camera space) with the light colour and brightness.
    void Render(const Vector3f& p, const ColorRGBA& lightColor, const ChannelAssigns& channels, float brightness);

    std::vector<FlareElement>& GetElements() { return m_Elements; }
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int layout) { m_TextureLayout = layout; }
    void SetUseFog(bool fog) { m_UseFog = fog; }

private:
    std::vector<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout;
    bool m_UseFog;
    Vector2f m_HalfTexel;
};

// The image rectangle (uMin, uMax, vMin, vMax) of an image of a texture layout; a layout below
// 0 reads as layout 0.
void GetFlareImageRect(int layout, uint32_t image, float halfTexelX, float halfTexelY, float rect[4]);

struct FlareRecord
{
    ColorRGBA color;
    Vector3f position; // the direction for a directional flare
    int32_t flare;
    uint32_t layerMask;
    uint32_t ignoreLayers;
    float brightness;
    float fadeSpeed;
    bool directional;
    bool used;
};

// Whether something hides a point from the camera: a ray from origin along the unit direction
// over the distance, against the layers of the mask. Filled by the physics module; without it
// nothing hides a flare.
typedef bool (*FlareRaycastFunction)(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask);
void SetFlareRaycastFunction(FlareRaycastFunction function);

class FlareManager
{
public:
    int AddFlare();
    void UpdateFlare(int handle, Object* flare, const Vector3f& position, bool directional, const ColorRGBA& color, uint32_t layerMask,
                     uint32_t ignoreLayers, float brightness, float fadeSpeed);
    void RemoveFlare(int handle);
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    // Updates the current camera's fades (deltaTime: the frame's).
    void Update(float deltaTime);
    void RenderFlares();

    const std::vector<FlareRecord>& GetRecords() const { return m_Records; }
    // Null when the camera was never added.
    const std::vector<float>* GetFades(Camera& camera) const;

private:
    std::vector<FlareRecord> m_Records;
    std::map<Camera*, std::vector<float>> m_CameraFades;
};

// The process's manager (made on first use, with the flare material).
FlareManager& GetFlareManager();
Material* GetFlareMaterial();
// Fills the pipeline's flare entries (lights' flares and the cameras' drawing); the class's
// start-up does it, tests call it.
void InstallFlareSeams();

class LensFlare : public Behaviour
{
    REGISTER_CLASS(LensFlare, Behaviour, kClassID_LensFlare);
    DECLARE_OBJECT_SERIALIZE();
public:
    LensFlare(MemLabel label, ObjectCreationMode mode);
    ~LensFlare() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void UpdateRecord();

    int GetHandle() const { return m_FlareHandle; }
    void SetFlare(Flare* flare) { m_Flare = PPtr<Flare>(flare); }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    void SetBrightness(float brightness) { m_Brightness = brightness; }
    void SetFadeSpeed(float speed) { m_FadeSpeed = speed; }
    void SetIgnoreLayers(uint32_t layers) { m_IgnoreLayers = layers; }
    void SetDirectional(bool directional) { m_Directional = directional; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    PPtr<Flare> m_Flare;
    ColorRGBA m_Color;
    float m_Brightness;
    float m_FadeSpeed;
    uint32_t m_IgnoreLayers;
    int32_t m_FlareHandle;
    bool m_Directional;
};

class FlareLayer : public Behaviour
{
    REGISTER_CLASS(FlareLayer, Behaviour, kClassID_FlareLayer);
    DECLARE_OBJECT_SERIALIZE();
public:
    FlareLayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~FlareLayer() override;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};
