#pragma once
// Canvas: the component at the root of a tree of UI elements. A root canvas sizes and places
// its RectTransform to the screen (overlay) or in front of a camera (screen-space camera);
// a world-space canvas is placed like any object. A canvas below another active canvas is
// nested: it takes render mode, scale and camera from its root and draws inside its parent,
// unless it overrides sorting, in which case it is listed and drawn as a root.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/UI/CanvasBatches.h"

class Camera;
class Material;

namespace UI
{
class RectTransform;
}

class Canvas : public Behaviour
{
    REGISTER_CLASS(Canvas, Behaviour, kClassID_Canvas);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum RenderMode
    {
        kScreenSpaceOverlay = 0,
        kScreenSpaceCamera = 1,
        kWorldSpace = 2,
    };

    Canvas(MemLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;

    // ---- Effective settings: the root's, except where said ---------------------------------
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    Canvas* GetRootCanvas();
    // The root's mode; camera mode without a resolving camera is overlay.
    int GetRenderMode();
    bool GetPixelPerfect();
    float GetScaleFactor();
    float GetReferencePixelsPerUnit();
    Camera* GetWorldCamera();
    // The canvas whose sorting every batch of this canvas uses.
    Canvas* GetSortingRoot();
    bool IsLive() const { return m_Live; }

    // Applied to the root.
    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);

    // ---- Own fields ---------------------------------------------------------------------
    int GetOwnRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode) { m_RenderMode = mode; }
    void SetCamera(Camera* camera);
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    bool GetOwnPixelPerfect() const { return m_PixelPerfect; }
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value) { m_OverrideSorting = value; }
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order) { m_SortingOrder = order; }
    uint32_t GetSortingLayerID() const { return m_SortingLayerID; }
    int16_t GetCachedSortingLayerValue() const { return m_CachedSortingLayerValue; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }

    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    bool GetHierarchyDirty() const { return m_RenderData.hierarchyDirty; }
    bool GetBatchesDirty() const { return m_RenderData.batchesDirty; }
    bool GetBoundsDirty() const { return m_BoundsDirty; }
    void SetHierarchyDirty() { m_RenderData.hierarchyDirty = true; }
    void SetBatchesDirty() { m_RenderData.batchesDirty = true; }
    const Matrix4x4f& GetWorldToLocal() const { return m_RenderData.worldToLocal; }
    CanvasRenderData& GetRenderData() { return m_RenderData; }
    const CanvasBatchStore& GetBatchStore() const { return m_BatchStore; }
    float GetNestedOrderIndex() const { return m_NestedOrderIndex; }

    // ---- Entries and batches ------------------------------------------------------------
    // Rebuilds the draw entries from the hierarchy: every renderer of this canvas, a push and
    // a pop entry around a mask's descendants, one placeholder per nested canvas.
    void RebuildHierarchy();
    // Numbers the absolute depths over the sorting root's whole tree.
    void AssignDepths();
    // Brings entries and batches up to date; whether there is any batch to draw.
    bool PrepareForRender();
    // Union of the batched meshes' bounds of this canvas and its nested canvases.
    AABB GetCanvasBounds();

    // ---- Drawing (CanvasDrawing.cpp) ----------------------------------------------------
    // Draws an overlay canvas and its nested canvases on the device.
    void DrawOverlay();
    // Hands the batches to the scene (no camera) or to one camera as sorted renderers;
    // counter numbers them in submission order.
    void SubmitToScene(Camera* camera, uint16_t& counter);
    Matrix4x4f GetOverlayProjection();
    void SetOverlayMatrices();
    void DrawBatch(const BatchedMeshData& data, int batch);
    void SubmitBatch(const BatchedMeshData& data, const Matrix4x4f& matrix, int batch, int layer, Camera* camera, uint16_t counter);

    // ---- Layout ---------------------------------------------------------------------------
    void UpdateCanvasParent();
    void UpdateCanvasRectTransform(bool placeInFrontOfCamera);
    int PlaceInFrontOfCamera(int mask);
    void UpdateCameraPlacement();
    void StoreWorldToLocal();

    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    UI::RectTransform* GetRectTransform() const;
    void LeavePlace();
    void JoinPlace(Canvas* parent);
    void MarkBoundsDirtyUpwards();
    void SendDimensionsChangeToHierarchy();
    void MarkRenderersMovedWithCanvas();

    void NumberDepths(int& counter);
    void FillNestedCanvasEntry(Canvas& nested, DrawEntry& entry);

    int m_RenderMode;
    PPtr<Camera> m_Camera;
    CanvasRenderData m_RenderData;
    CanvasBatchStore m_BatchStore;
    MinMaxAABB m_Bounds;
    Canvas* m_ParentCanvas;
    float m_NestedOrderIndex;
    float m_ScaleFactor;
    float m_ReferencePixelsPerUnit;
    bool m_PixelPerfect;
    bool m_OverridePixelPerfect;
    bool m_ReceivesEvents;
    float m_PlaneDistance;
    uint32_t m_SortingLayerID;
    int16_t m_SortingOrder;
    bool m_OverrideSorting;
    bool m_BoundsDirty;
    // Between AddToManager and RemoveFromManager: active and enabled.
    bool m_Live;
    int16_t m_CachedSortingLayerValue;
    std::vector<Canvas*> m_NestedCanvases;
};

// Process-wide materials of the shaders "UI/Default" and "UI/Default Font", made on first
// use; null while the shader cannot be found.
Material* GetDefaultCanvasMaterial();
Material* GetDefaultCanvasTextMaterial();
