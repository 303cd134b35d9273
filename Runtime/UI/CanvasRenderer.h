#pragma once
// CanvasRenderer: the component through which one UI element hands its geometry to its
// canvas: vertices, a tint, a material and a texture. It draws nothing itself; every change
// sets dirty bits and lists the renderer with the canvas manager, and the canvas copies the
// changed state just before it draws.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/UIVertex.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/UI/CanvasBatches.h"

class Canvas;
class Material;
class Texture;

namespace UI
{
class CanvasRenderer : public Component
{
    REGISTER_CLASS(CanvasRenderer, Component, kClassID_CanvasRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum DirtyBits
    {
        kDirtyRect = 0x001,
        kDirtyMatrix = 0x002,
        kDirtyBounds = 0x004,
        kDirtyMaterial = 0x008,
        kDirtyKind = 0x010,
        kDirtyVertices = 0x020,
        kDirtyColor = 0x040,
        kDirtyGroupAlpha = 0x080,
        kDirtySortIndex = 0x100,
        kDirtyEvenInactive = 0x200,
        kDirtyRebatch = 0x400,
    };

    CanvasRenderer(MemLabel label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    static void InitializeClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override;

    // Marks the colour dirty even when it is the same.
    void SetColor(const ColorRGBA& color);
    const ColorRGBA& GetColor() const { return m_Color; }
    void SetIsMask(bool isMask);
    bool GetIsMask() const { return m_IsMask; }
    void SetMaterial(Material* material, Texture* texture);
    // Copies count vertices; a count of 0 or less (or no source) leaves none.
    void SetVertices(const UIVertex* source, int count);
    void Clear();

    const UIVertex* GetVertices() const { return m_Vertices; }
    int GetVertexCount() const { return m_VertexCount; }
    int GetMaterialID() const { return m_MaterialID; }
    int GetTextureID() const { return m_TextureID; }
    int GetPushMaterialID() const { return m_PushMaterialID; }
    int GetPopMaterialID() const { return m_PopMaterialID; }
    int GetDirtyBits() const { return m_Dirty; }
    // -1 until the renderer has an entry in its canvas's draw list.
    int GetAbsoluteDepth() const { return m_MainHandle.owner != nullptr ? m_MainHandle.depth : -1; }
    const DrawEntryHandle& GetMainHandle() const { return m_MainHandle; }
    const DrawEntryHandle& GetPopHandle() const { return m_PopHandle; }

    Canvas* GetCanvas() const { return m_Canvas; }
    // Takes the nearest canvas on this game object or above (null when there is none) and
    // marks the hierarchies concerned for a rebuild.
    Canvas* ResolveCanvas();
    // During the rebuild of canvas c: takes the nearest canvas and, when that is c, adds the
    // main (or the pop) entry to c's render data. Returns the canvas found.
    Canvas* AttachToCanvas(Canvas& rebuilding, bool pop);
    // Its canvas leaves or is destroyed: forget it (the next hierarchy rebuild re-attaches).
    void DetachFromCanvas();
    void SetMovedWithCanvas(bool moved) { m_MovedWithCanvas = moved; }
    bool GetMovedWithCanvas() const { return m_MovedWithCanvas; }

    // Copies what changed into the canvas's draw entries; clears the bits.
    void SyncToDrawEntries();

    void OnTransformChanged(int mask);
    void OnCanvasGroupChanged();

private:
    void MarkDirty(int bits);
    void ApplyDirtyBits(DrawEntryHandle& handle, bool popEntry, int bits);
    void ReleaseEntries();
    void FreeVertices();
    void CreateStencilMaterials();
    void DestroyStencilMaterials();

    ColorRGBA m_Color;
    UIVertex* m_Vertices;
    int m_VertexCount;
    int m_MaterialID;
    int m_PushMaterialID;
    int m_PopMaterialID;
    int m_TextureID;
    uint16_t m_Dirty;
    bool m_IsMask;
    bool m_MovedWithCanvas;
    Canvas* m_Canvas;
    DrawEntryHandle m_MainHandle;
    DrawEntryHandle m_PopHandle;
};
} // namespace UI

// The material of an instance ID the canvases store; null for 0, a destroyed object or
// another class.
Material* CanvasMaterialFromInstanceID(int instanceID);
// Every renderer that points at the canvas forgets it and leaves its changed set.
void DetachCanvasRenderers(Canvas& canvas);
