#pragma once
// SpriteRenderer draws one sprite tinted by a colour. It has no buffer of its own: a single
// sprite streams its vertices through the device's dynamic buffer in local space, and a run
// of sprites sharing a material pass is transformed to world space on the CPU and drawn in
// batches of at most 2048 indices.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Meshes/Renderer.h"

class Sprite;
class Texture2D;
class Material;
class ChannelAssigns;
class MaterialPropertyBlock;
struct BatchInstanceData;

class SpriteRenderer : public Renderer
{
    REGISTER_CLASS(SpriteRenderer, Renderer, kClassID_SpriteRenderer);
    DECLARE_OBJECT_SERIALIZE();
public:
    SpriteRenderer(MemLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    static void InitializeClass();
    static void CleanupClass();
    // Looks up "Sprites-Default.mat" among the built-in resources (after graphics start-up).
    static void LoadDefaultMaterial();
    static Material* GetDefaultMaterial();
    static void SetDefaultMaterial(Material* material);

    void AwakeAfterLoad(AwakeMode mode) override;
    void ResetWithDefaults() override;
    void UpdateTransformInfo() override;
    void UpdateLocalAABB() override;
    void Render(int subsetIndex, const void* channels) override;

    void SetSprite(PPtr<Sprite> sprite);
    PPtr<Sprite> GetSprite() const { return m_Sprite; }
    void SetColor(const ColorRGBA& color) { m_Color = color; }
    const ColorRGBA& GetColor() const { return m_Color; }
    void UpdateSpriteProperties();
    static void SetTextureProperties(MaterialPropertyBlock& block, Texture2D* texture);
    // The packed tint written into every vertex (linearised in linear colour space).
    uint32_t GetPackedColor() const;
    uint32_t GetPackedColor(int colorSpace) const;

    // Draws a run of batch entries (renderer type 4).
    static void RenderMultiple(const BatchInstanceData* instances, int count, const ChannelAssigns& channels);

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBA m_Color;
};

// The sprite binding of animation curves: only "m_Sprite" on a reference curve binds.
bool SpriteRendererGenerateBinding(const char* attribute, bool isReferenceCurve, uint32_t& outAttribute);
// Set through the animation binding: the sprite of the renderer (bounds and properties follow).
void SpriteRendererSetPPtrValue(SpriteRenderer& renderer, int instanceID);
int SpriteRendererGetPPtrValue(const SpriteRenderer& renderer);
// The sprite's animation binding (type 23, class 212): registered by the class's start-up.
void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
