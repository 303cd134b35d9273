#pragma once
// What the camera pipeline asks of modules outside it or built later: quality values, the
// display count, particles, canvas, terrain, GUI layers, light and shadow culling, LOD masks,
// the render loops, the skybox, lens flares and "OnRenderObject" of scripts. Each entry is
// optional; a null entry does what the system does when that module is absent (noted per
// entry). Tests install recording fakes (tests/support/RecordingRenderingModules.h).
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

class Camera;
class Texture;
class LightProbes;
class Material;
class Object;
class RenderLoop;
class RenderTexture;
struct CullResults;
struct SceneCullingParameters;
struct RenderQueueEntry;
struct SceneNode;
struct AABB;

// The current quality level's values the pipeline reads; all off without quality settings.
struct RenderingQualityValues
{
    int antiAliasing = 0;
    bool softParticles = false;
    int shadows = 0;
    // Pass-option mask bit 0.
    bool softVegetation = false;
    // Per-pixel lights per renderer in the forward path.
    int pixelLightCount = 4;
    // Shadow map size of lights that do not choose their own.
    int shadowResolution = 0;
    // How far from the camera shadows are drawn; 0 draws none.
    float shadowDistance = 0.0f;
    // Directional shadow fitting: 0 close fit, 1 stable fit (split spheres).
    int shadowProjection = 0;
    // Bones per vertex of skinned meshes that leave it to the quality level.
    int blendWeights = 4;
};

// The built-in textures the textures area makes at graphics start-up.
enum BuiltinRenderingTexture
{
    kBuiltinLightAttenuationTexture = 0,
    kBuiltinHaloFalloffTexture,
    kBuiltinBlackTexture,
};

// The camera textures the light pre-pass makes on its way: the depth texture (with a depth
// surface of its own, or the normals buffer's colour over the target's depth), the
// depth-normals texture (null unless the camera asked for it).
struct PrePassTextures
{
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    bool depthHasOwnSurface = false;
};

// What a render loop is asked to draw: one queue list of the camera.
struct RenderLoopRequest
{
    RenderLoop* loop = nullptr;
    DynamicArray<RenderQueueEntry>* entries = nullptr;
    CullResults* results = nullptr;
    bool opaque = true;
    // Clear the camera target first (vertex-lit) or once the shadow maps are done (forward).
    bool clearTarget = false;
    // Forward only: drawing what the pre-pass could not.
    bool afterPrePass = false;
    bool linearColorSpace = false;
    // Pre-pass only: where it hands back its textures (null: nobody asks).
    PrePassTextures* prePassTextures = nullptr;
};

// The time manager's values the pipeline reads; all 0 without a time manager.
struct RenderingTimeValues
{
    float time = 0.0f;
    float deltaTime = 0.0f;
    float smoothDeltaTime = 0.0f;
    float inverseDeltaTime = 0.0f;
};

// What a light hands to its halo entry.
struct LightHaloValues
{
    ColorRGBA32 color;
    uint32_t layerMask = 0;
    Vector3f position;
    float size = 0.0f;
};

// What a light hands to its flare entry.
struct LightFlareValues
{
    Object* flare = nullptr;
    Vector3f position; // a direction for a directional flare
    bool directional = false;
    ColorRGBA color;
    uint32_t layerMask = 0;
    uint32_t ignoreLayers = 0;
    float brightness = 0.0f;
    float fadeSpeed = 0.0f;
};

struct RenderingModules
{
    // Player loop. Null: time stands at 0.
    RenderingTimeValues (*getTimeValues)() = nullptr;
    // Settings, input and asset loading. Null: no anti-aliasing, no soft particles, no shadows.
    RenderingQualityValues (*getQualityValues)() = nullptr;
    // Host layer. Null: one display.
    int (*getDisplayCount)() = nullptr;
    // Joins the particle jobs. Null: no particle system.
    void (*syncParticleJobs)() = nullptr;
    // The renderer component's registration pass; filled by the renderer component's area.
    void (*updatePendingRenderers)() = nullptr;
    // Canvas per-frame hooks and per-camera preparation. Null: no canvas.
    void (*canvasRenderHooks)() = nullptr;
    void (*canvasPrepareCamera)(Camera& camera) = nullptr;
    // Terrain. Null: no terrain (nothing culled, list 4 empty).
    void (*terrainCullAll)(uint32_t cullingMask) = nullptr;
    // Appends the terrains' tree scene nodes and bounds of the current camera (list 4). Null:
    // list 4 is empty.
    void (*collectTreeRenderers)(DynamicArray<SceneNode>& nodes, DynamicArray<AABB>& bounds) = nullptr;
    // GUI layer of the camera's game object. Null: no GUI layer.
    void (*renderGUILayer)(Camera& camera) = nullptr;
    // Lens flares of the camera (only called when it has an enabled flare layer). Null: none.
    void (*renderFlares)(Camera& camera) = nullptr;
    // "OnRenderObject" of the registered script behaviours. Null: no such behaviours.
    void (*invokeOnRenderObject)() = nullptr;
    // Light culling and per-object lights of a cull. Null: no lights.
    void (*cullLights)(SceneCullingParameters& parameters, CullResults& results) = nullptr;
    // Shadow culling data of a camera. Null: none.
    void (*setupShadowCullData)(Camera& camera, SceneCullingParameters& parameters, CullResults& results) = nullptr;
    // LOD masks per LOD group entry; returns the entry count. Null: no LOD groups.
    int (*calculateLODMasks)(SceneCullingParameters& parameters, DynamicArray<uint8_t>& masks, DynamicArray<float>& fades) = nullptr;
    // The render loops. Null: nothing is drawn, only the requested clear happens.
    void (*renderForwardLoop)(const RenderLoopRequest& request) = nullptr;
    void (*renderVertexLitLoop)(const RenderLoopRequest& request) = nullptr;
    // Draws what it can and appends the rest to leftovers. Null: the forward loop draws all.
    void (*renderPrePassLoop)(const RenderLoopRequest& request, DynamicArray<RenderQueueEntry>& leftovers) = nullptr;
    // The skybox material of the camera and drawing it. Null: no skybox.
    Material* (*getSkyboxMaterial)(Camera& camera) = nullptr;
    void (*renderSkybox)(Material& material, Camera& camera) = nullptr;
    // Built-in textures. Null (or a null answer): the texture is not bound.
    Texture* (*getBuiltinTexture)(BuiltinRenderingTexture which) = nullptr;
    // Makes the built-in textures once the device exists. Null: nothing to make.
    void (*createBuiltinTextures)() = nullptr;
    // A live light's halo and flare refresh after the render settings changed. Filled by
    // the light class; null: none.
    void (*refreshLightHaloAndFlare)(Object& light) = nullptr;
    // The scene's light probes (the lightmap settings' asset). Null: no probes.
    LightProbes* (*getLightProbes)() = nullptr;
    // The halo manager's entries of lights: a new handle (0: none), its values, deletion.
    // Null: lights have no halos.
    int (*addHalo)() = nullptr;
    void (*updateHalo)(int handle, const LightHaloValues& values) = nullptr;
    void (*deleteHalo)(int handle) = nullptr;
    // The flare manager's entries of lights: a new handle (-1: none), its values, deletion.
    // Null: lights have no flares.
    int (*addFlare)() = nullptr;
    void (*updateFlare)(int handle, const LightFlareValues& values) = nullptr;
    void (*deleteFlare)(int handle) = nullptr;
};

RenderingModules& GetRenderingModules();

struct QualitySetting;
// The current quality level's values when quality settings are loaded, else the module's.
RenderingQualityValues GetRenderingQualityValues();
RenderingQualityValues ReadRenderingQualityLevel(const QualitySetting& level);
RenderingTimeValues GetRenderingTimeValues();
Texture* GetBuiltinRenderingTexture(BuiltinRenderingTexture which);
