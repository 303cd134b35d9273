#pragma once
// Render queues: a camera's visible renderers become one entry per renderer and material
// slot, split into an opaque list (queue up to 2500) and a transparent list, and the camera's
// rendering path draws each list through its render loop (RenderingModules), with the skybox
// and the opaque image effects in between. Also the replacement-shader drawing of node and
// queue lists (depth textures) and the per-draw inverse scale and LOD fade set-up.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ImageFilters.h"

class BatchRenderer;
class Camera;
class GfxDevice;
class Material;
class RenderTexture;
class Shader;
struct CullResults;
struct VisibleNode;
struct ShadowCullData;

const int kOpaqueQueueLast = 2500;

struct RenderQueueEntry
{
    Material* material;
    int16_t renderQueue;
    uint16_t subsetIndex;
    int16_t subShaderIndex;
    uint16_t materialSlot;
    uint16_t lightmapIndex;
    uint16_t distanceSortingOrder;
    int32_t staticBatchIndex;
    float sortDistance;
    float negativeDepth;
    const VisibleNode* node;
    Shader* shader;
    uint32_t rendererSortKey;
};

class RenderLoop
{
public:
    explicit RenderLoop(Camera& camera);
    ~RenderLoop();
    RenderLoop(const RenderLoop&) = delete;
    RenderLoop& operator=(const RenderLoop&) = delete;

    void PrepareForCamera();
    void AddTemporaryTexture(RenderTexture* texture);
    void ReleaseTemporaryTextures();

    Camera& camera;
    CullResults* cullResults = nullptr;
    ShadowCullData* shadowCullData = nullptr;
    Matrix4x4f worldToCamera;
    Rectf renderRect;
    Vector3f cameraPosition;
    bool planeDepthSorting = false;
    int renderableQueueFirst = 0;
    int renderableQueueEnd = 0;
    DynamicArray<RenderQueueEntry> opaqueEntries;
    DynamicArray<RenderQueueEntry> transparentEntries;
    RenderTexture* temporaryTextures[8] = {};
    int temporaryTextureCount = 0;
    // The camera's post-processing chains.
    ImageFilters imageFilters;
};

RenderLoop* CreateRenderLoop(Camera& camera);
void DeleteRenderLoop(RenderLoop* loop);

void RenderCameraQueues(RenderLoop& loop, int renderingPath, CullResults& results);
// With no image effects registered there is nothing to grab or run.
void ApplyCameraImageEffects(RenderLoop& loop, RenderTexture* targetTexture, bool opaqueOnly);
// Adds a list the pre-pass did not draw to its camera textures: to the depth texture (not for
// the opaque leftovers, which the pre-pass drew into it) and the depth-normals texture, as the
// camera's depth texture mode asks, over the current target's depth. Nothing without a depth
// texture or with an empty list.
void RenderDepthTexturesForQueue(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                 DynamicArray<RenderQueueEntry>& entries, bool depthHasOwnSurface, bool opaque, bool fullSetup);
void RenderNodesWithReplacementShader(Camera& camera, const DynamicArray<VisibleNode>& nodes, Shader& shader, const char* tagName);
void RenderQueueWithReplacementShader(Camera& camera, const DynamicArray<RenderQueueEntry>& entries, Shader& shader, const char* tagName);
void SetInverseScaleAndLODFade(GfxDevice& device, float inverseScale);
// The index of the "ENABLE_LOD_FADE" keyword (looked up once).
int GetLODFadeKeyword();
// Draws the skybox between the opaque and transparent lists (clear flags 1 with a material).
void RenderCameraSkybox(Camera& camera);

// The sorting layer and order packed into a renderer's sort key.
inline int16_t RenderQueueSortingLayer(uint32_t sortKey) { return int16_t(sortKey >> 16); }
inline int16_t RenderQueueSortingOrder(uint32_t sortKey) { return int16_t(sortKey & 0xFFFF); }
// Sorting layer, sorting order, then render queue; returns <0, 0 or >0.
int CompareRenderQueueLayers(const RenderQueueEntry& a, const RenderQueueEntry& b);

// The renderables of the camera manager, walked once per list from the range start, so a
// renderable below the range (run by the opaque list) never runs again in the transparent one.
class QueueRenderableWalk
{
public:
    QueueRenderableWalk(const RenderLoop& loop, const CullResults* results);
    // Runs the renderables up to the queue (flushing the batch first); true when the queue moved on.
    bool RunUpTo(int queue, BatchRenderer& batch);
    void RunRest();

private:
    const CameraManager::Renderables& m_Renderables;
    CameraManager::Renderables::const_iterator m_Position;
    const CullResults* m_Results;
    int m_RangeEnd;
    int m_LastQueue;
};
