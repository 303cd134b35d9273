// Drawing canvases: overlay canvases straight on the device after the cameras, camera and
// world canvases as sorted intermediate renderers that the cameras draw with the scene.
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace meshRendererDetail
{
// DrawBatch also calls this with a null block, for batches that carry no texture of their own.
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

namespace
{
// The depth test the UI shaders read: less-or-equal inside cameras, always for overlays.
enum
{
    kCanvasZTestInCamera = 4,
    kCanvasZTestOverlay = 8,
};

// The value goes into the global property sheet and stays until the next call, so each drawing
// hook sets its own mode before it touches a canvas.
void SetCanvasZTestMode(int mode)
{
    static FastPropertyName s_Name;
    if (!s_Name.IsValid())
        s_Name.Init("kyrel_GUIZTestMode");
    Tintforge::GetGlobalPropertySheet().SetFloat(s_Name.index, float(mode));
}

// Whether batch i has a submesh with triangles to draw: a mesh refused at the vertex limit
// has none, though its per-batch lists are filled.
bool CanvasBatchHasGeometry(const BatchedMeshData& data, int batch)
{
    Mesh* mesh = data.mesh.Get();
    // The submesh count is tested before the submesh is fetched, as the mesh may hold fewer
    // submeshes than the lists have batches.
    return mesh != nullptr && batch < mesh->GetSubMeshCount() && mesh->GetSubMesh(batch).indexCount != 0;
}

// Null counts as not live here; SubmitToScene, for which a null camera means the whole scene,
// tests for null before asking.
bool CameraIsLive(Camera* camera)
{
    return camera != nullptr && camera->GetEnabled() && camera->GetGameObject() != nullptr && camera->GetGameObject()->IsActive();
}

// Visits batches in drawing order, mesh by mesh, passing null for the canvas's own geometry and
// the next nested canvas for a placeholder. The flags 0, 1, 0 lead to own batch 0, nested[0], own
// batch 2. The cursor runs on across meshes, and placeholders beyond the end of the nested list
// are skipped. The store is iterated in place, so a visit must not alter it.
template<class Visit>
void WalkCanvasBatches(const CanvasBatchStore& store, const std::vector<Canvas*>& nested, Visit visit)
{
    size_t cursor = 0;
    for (const auto& [index, data] : store)
    {
        for (size_t i = 0; i < data.materialIDs.size(); ++i)
        {
            const bool placeholder = i < data.nestedFlags.size() && data.nestedFlags[i] != 0;
            if (placeholder)
            {
                if (cursor < nested.size())
                    visit(nested[cursor++], data, int(i));
                continue;
            }
            visit(nullptr, data, int(i));
        }
    }
}
} // namespace

Matrix4x4f Canvas::GetOverlayProjection()
{
    float width = 0.0f;
    float height = 0.0f;
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        width = float(screen->GetWidth());
        height = float(screen->GetHeight());
    }
    Matrix4x4f projection;
    // One unit is one screen pixel with the origin in a corner, so on a 1920 by 1080 screen the
    // point (960, 540) lands in the centre. The canvas's own transform is multiplied in because
    // the batched vertices are in canvas space.
    projection.SetOrtho(0.0f, width, 0.0f, height, -1000.0f, 1000.0f);
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Matrix4x4f result;
    MultiplyMatrices4x4(projection, transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f().SetIdentity(), result);
    return result;
}

// The projection already holds the canvas transform, so world and view must be identity or
// leftovers from earlier drawing would be applied on top.
void Canvas::SetOverlayMatrices()
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(GetOverlayProjection());
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.SetViewMatrix(identity);
}

// Draws one batch at once on the device, without lighting: only passes whose light mode, kept in
// the upper 16 bits of the word, is "always" are run. A batch without geometry, material or parsed
// shader is skipped silently.
void Canvas::DrawBatch(const BatchedMeshData& data, int batch)
{
    if (batch < 0 || size_t(batch) >= data.materialIDs.size() || !CanvasBatchHasGeometry(data, batch))
        return;
    Material* material = CanvasMaterialFromInstanceID(data.materialIDs[size_t(batch)]);
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return;
    const Tintforge::SubShader& subShader = shader->GetParsedForm()->GetActiveSubShader();
    for (int pass = 0; pass < subShader.GetPassCount(); ++pass)
    {
        if (int(subShader.GetPass(pass)->lightModeWord >> 16) != kLightModeAlways)
            continue;
        const ChannelAssigns* channels = material->SetPass(pass);
        if (channels == nullptr)
            continue;
        // The batch's texture (its "_MainTex") is bound by the device over the pass's own.
        if (size_t(batch) < data.propertyBlocks.size())
            meshRendererDetail::ApplyRendererProperties(data.propertyBlocks[size_t(batch)]);
        DrawMeshSubset(*channels, data.mesh.Get(), batch);
    }
}

void Canvas::DrawOverlay()
{
    const bool has = PrepareForRender();
    // A canvas with nothing of its own to draw may still have nested canvases that do, so it gives
    // up only when both are lacking.
    if (!has && m_NestedCanvases.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    // A nested canvas ends its draw with sRGB write off: this canvas's own state is put back
    // after each one, so its later batches draw as its earlier ones did.
    device.SetSRGBWrite(GetProjectColorSpace() == 1);
    // Iterating over a copy keeps the loop valid should the member list change while nested
    // canvases prepare and draw.
    const std::vector<Canvas*> nested = m_NestedCanvases;
    if (!has)
    {
        for (Canvas* canvas : nested)
        {
            canvas->DrawOverlay();
            device.SetSRGBWrite(GetProjectColorSpace() == 1);
        }
    }
    else
    {
        WalkCanvasBatches(m_BatchStore, nested, [&](Canvas* nestedCanvas, const BatchedMeshData& data, int batch) {
            if (nestedCanvas != nullptr)
            {
                nestedCanvas->DrawOverlay();
                device.SetSRGBWrite(GetProjectColorSpace() == 1);
                return;
            }
            // Set again for each batch, because a nested canvas drawn in between leaves its own
            // matrices on the device.
            SetOverlayMatrices();
            DrawBatch(data, batch);
        });
    }
    device.SetSRGBWrite(false);
}

// The counterpart of DrawBatch for cameras: rather than drawing, it creates an intermediate
// renderer for the submesh. The counter carries the batch's place in the submission order.
void Canvas::SubmitBatch(const BatchedMeshData& data, const Matrix4x4f& matrix, int batch, int layer, Camera* camera, uint16_t counter)
{
    if (batch < 0 || size_t(batch) >= data.materialIDs.size() || !CanvasBatchHasGeometry(data, batch))
        return;
    // Each batch gets the box of the whole root canvas, not that of its own submesh.
    const AABB bounds = GetRootCanvas()->GetCanvasBounds();
    MeshIntermediateRenderer* renderer =
        CreateMeshIntermediateRendererSorted(matrix, data.mesh.Get(), counter, bounds, PPtr<Material>(CanvasMaterialFromInstanceID(data.materialIDs[size_t(batch)])),
                                             layer, false, false, batch, camera);
    if (renderer == nullptr)
        return;
    if (size_t(batch) < data.propertyBlocks.size() && data.propertyBlocks[size_t(batch)] != nullptr)
    {
        // A copy of the records and values as they stand: a texture's ID is kept in its value's bits.
        renderer->GetPropertyBlock() = *data.propertyBlocks[size_t(batch)];
        renderer->UsePropertyBlock();
    }
    // Layer and order come from the sorting root, so a nested canvas that has no sorting of its
    // own sorts together with its parent.
    Canvas* sortingRoot = GetSortingRoot();
    const int layerValue = SortingLayerValueFromUniqueId(sortingRoot->m_SortingLayerID);
    // The order fills the upper 16 bits and the layer value the lower: order 2 on layer value 1
    // gives 0x00020001, and order -1 on layer value 0 gives 0xFFFF0000. Without the mask a
    // negative layer value would overwrite the order bits.
    renderer->SetSortKey((uint32_t(uint16_t(sortingRoot->m_SortingOrder)) << 16) | (uint32_t(layerValue) & 0xFFFFu));
}

// The counter is passed by reference through the recursion, so nested batches are numbered in
// between: one own batch, a nested canvas with two, then another own batch receive consecutive
// numbers in that order.
void Canvas::SubmitToScene(Camera* camera, uint16_t& counter)
{
    if (camera != nullptr && !CameraIsLive(camera))
        return;
    const bool has = PrepareForRender();
    if (!has && m_NestedCanvases.empty())
        return;
    const std::vector<Canvas*> nested = m_NestedCanvases;
    if (!has)
    {
        for (Canvas* canvas : nested)
            canvas->SubmitToScene(camera, counter);
        return;
    }
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const int layer = int(gameObject->GetLayer());
    // Vertices are in this canvas's space, so its transform goes along as the renderer's matrix; a
    // nested canvas looks up its own in its own call.
    const Matrix4x4f matrix = transform->GetLocalToWorldMatrix();
    WalkCanvasBatches(m_BatchStore, nested, [&](Canvas* nestedCanvas, const BatchedMeshData& data, int batch) {
        if (nestedCanvas != nullptr)
        {
            nestedCanvas->SubmitToScene(camera, counter);
            return;
        }
        // Raised before use, so the first batch of a submission gets 1. Batches that SubmitBatch
        // then skips use up a number too, which leaves gaps but keeps the order.
        counter = uint16_t(counter + 1);
        SubmitBatch(data, matrix, batch, layer, camera, counter);
    });
}

// ---- The manager's drawing hooks ------------------------------------------------------------

void DrawScreenSpaceOverlayCanvases()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Overlays cover the whole window, so the viewport a camera may have left behind is replaced.
    // The rect is flipped in Y to suit the device.
    if (CameraManager* cameras = GetCameraManagerPtr())
    {
        PixelRect pixels = RectToPixelRect(cameras->GetWindowRect());
        FlipScreenRectY(device, pixels);
        device.SetViewport(pixels.x, pixels.y, pixels.width, pixels.height);
    }
    SetCanvasZTestMode(kCanvasZTestOverlay);
    const std::vector<Canvas*> canvases = manager->GetCanvases();
    for (Canvas* canvas : canvases)
        if (canvas->GetRenderMode() == Canvas::kScreenSpaceOverlay)
            canvas->DrawOverlay();
}

namespace
{
// "kyrel_GUIZTestMode" := 4 and the order counter from 0, then each listed canvas that the
// choice gives a place (the scene: null camera) into it.
template<class Choose>
void SubmitListedCanvases(Choose choose)
{
    CanvasManager* manager = GetCanvasManagerPtr();
    if (manager == nullptr)
        return;
    SetCanvasZTestMode(kCanvasZTestInCamera);
    // One counter serves all listed canvases, so the numbering continues from one canvas to the
    // next in the manager's order.
    uint16_t counter = 0;
    const std::vector<Canvas*> canvases = manager->GetCanvases();
    for (Canvas* canvas : canvases)
    {
        Camera* camera = nullptr;
        // The camera that the choice sets matters only if it also returns true.
        if (choose(*canvas, camera))
            canvas->SubmitToScene(camera, counter);
    }
}
} // namespace

void SubmitWorldSpaceCanvases()
{
    // The camera stays null, so these canvases go to the scene as a whole and SubmitToScene makes
    // no camera check.
    SubmitListedCanvases([](Canvas& canvas, Camera*&) { return canvas.GetRenderMode() == Canvas::kWorldSpace; });
}

void SubmitScreenSpaceCameraCanvases()
{
    SubmitListedCanvases([](Canvas& canvas, Camera*& camera) {
        // Set before the mode is tested, which is harmless because a false result discards it. A
        // canvas without a camera passes null and is submitted to the scene.
        camera = canvas.GetWorldCamera();
        return canvas.GetRenderMode() == Canvas::kScreenSpaceCamera;
    });
}

// Serves a single camera: world canvases are tied to it as well, unlike in
// SubmitWorldSpaceCanvases, while camera canvases take part only if it is their own. If the camera
// is disabled or its object inactive, SubmitToScene submits nothing.
void SubmitCanvasesForCamera(Camera& camera)
{
    SubmitListedCanvases([&camera](Canvas& canvas, Camera*& into) {
        into = &camera;
        const int mode = canvas.GetRenderMode();
        return mode == Canvas::kWorldSpace || (mode == Canvas::kScreenSpaceCamera && canvas.GetWorldCamera() == &camera);
    });
}
