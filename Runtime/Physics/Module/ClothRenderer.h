#pragma once
// ClothRenderer: draws the InteractiveCloth of its game object. The simulated vertices are taken
// over only when the kit has produced new ones, streamed into the renderer's own dynamic vertex
// buffer with exactly the channels the material asks for (and the cloth has), and drawn with an
// identity world matrix (they are in world space already). The cloth's bounds follow each take-over;
// the cloth is paused while the renderer is not visible, unless told otherwise. Without an
// InteractiveCloth it draws nothing and ignores visibility.
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/Renderer.h"

class InteractiveCloth;
class VBO;

class ClothRenderer : public Renderer
{
    REGISTER_CLASS(ClothRenderer, Renderer, kClassID_ClothRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    ClothRenderer(MemLabel label, ObjectCreationMode mode);
    ~ClothRenderer() override;

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetFields() override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const void* channels) override;

    // Draws with the channel request (a bit per shader channel) without a shader pass: what
    // Render does once the pass's request is known.
    void RenderChannels(uint32_t requested, const void* channels);
    void UpdateFromCloth();
    void UpdateBounds();
    bool FillVertexBuffer(uint32_t requested);

    void SetPauseWhenNotVisible(bool pause) { m_PauseWhenNotVisible = pause; }
    bool GetPauseWhenNotVisible() const { return m_PauseWhenNotVisible; }
    uint32_t GetBufferChannels() const { return m_BufferChannels; }
    const AABB& GetClothBounds() const { return m_ClothBounds; }
    int GetFillCount() const { return m_FillCount; }
    VBO* GetVertexBuffer() const { return m_VertexBuffer; }

private:
    InteractiveCloth* FindCloth() const;

    VBO* m_VertexBuffer;
    uint32_t m_BufferChannels;
    AABB m_ClothBounds;
    bool m_PauseWhenNotVisible;
    bool m_PausedByVisibility;
    bool m_BoundsDirty;
    int m_FillCount;
};
