#pragma once
// What the device layer's draw helpers need of the rendering pipeline, the meshes and the
// particles (areas built later): hooks those areas install. Until they do, the null
// defaults behave as if the area were absent: no renderer draws, meshes have no sub-meshes
// and no buffer, there is no current camera and no clear shader.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
class Mesh;
class ChannelAssigns;
class VBO;
struct BatchInstanceData;

// Renderer kinds the batch renderer gathers.
enum BatchRendererKind
{
    kBatchRendererNone = 0,
    kBatchRendererMesh = 1,
    kBatchRendererSprite = 4,
    kBatchRendererParticleSystem = 8,
};
enum { kParticleRenderModeMesh = 4 };

struct RenderingHooks
{
    // BaseRenderer: its kind, its particle render mode (kind 8 only) and its Render.
    int (*getRendererKind)(BaseRenderer* renderer) = nullptr;
    int (*getParticleRenderMode)(BaseRenderer* renderer) = nullptr;
    void (*renderSubset)(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns& channels) = nullptr;
    // The multi-renderer draws, by kind.
    void (*meshRenderMultiple)(const BatchInstanceData* instances, int count, const ChannelAssigns& channels) = nullptr;
    void (*spriteRenderMultiple)(const BatchInstanceData* instances, int count, const ChannelAssigns& channels) = nullptr;
    void (*particleRenderMultiple)(const BatchInstanceData* instances, int count, const ChannelAssigns& channels) = nullptr;

    // Meshes.
    int (*getSubMeshCount)(Mesh* mesh) = nullptr;
    bool (*getSubMesh)(Mesh* mesh, int index, SubMesh& out) = nullptr;
    VBO* (*getMeshVBO)(Mesh* mesh, uint32_t channelMask) = nullptr;

    // The current camera's world-to-camera matrix; false when there is no current camera.
    bool (*getCurrentCameraWorldToCamera)(Matrix4x4f& out) = nullptr;

    // The built-in clear shader: its pass count (0: none) and applying one of its passes.
    int (*getClearShaderPassCount)() = nullptr;
    void (*applyClearShaderPass)(int pass) = nullptr;
};

RenderingHooks& GetRenderingHooks();
