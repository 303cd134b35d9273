#pragma once
// A camera's full-screen post-processing steps: two ordered chains of filters (after the
// opaque objects, and at the end of the frame) that ping-pong between temporary render
// targets, switch from HDR to LDR where a filter asks, and hand the last result to the final
// target; and the blits that filters and scripts draw with.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/DynamicArray.h"

class Behaviour;
class Texture;
class RenderTexture;
class Material;

typedef void (*ImageFilterFunction)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);

struct ImageFilter
{
    Behaviour* behaviour = nullptr;
    ImageFilterFunction renderFunc = nullptr;
    bool transformsToLDR = false;
    bool afterOpaque = false;
};

class ImageFilters
{
public:
    ImageFilters();
    ~ImageFilters();
    ImageFilters(const ImageFilters&) = delete;
    ImageFilters& operator=(const ImageFilters&) = delete;

    // Ordered by the behaviour's position among its game object's components.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(Behaviour* behaviour, ImageFilterFunction function);
    bool HasFilters() const { return !m_OpaqueFilters.empty() || !m_Filters.empty(); }
    const DynamicArray<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const DynamicArray<ImageFilter>& GetFilters() const { return m_Filters; }

    void Prepare(bool forceIntoTarget, bool hdr, int antiAliasing);
    RenderTexture* GetFirstTarget() const { return m_FirstTarget; }
    RenderTexture* GetSecondTarget() const { return m_SecondTarget; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }
    RenderTexture* GetRenderTarget(bool forceIntoTarget, bool grab) const;
    void DoRender(RenderTexture* finalTarget, bool forceIntoTarget, bool afterOpaquePass, bool grab, bool hdr);

    static void Blit(Texture* source, RenderTexture* destination);
    static void BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget);
    // Every tap uses texture unit j: more taps than the device has units is an error.
    static void BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, int count, const Vector2f* offsets);
    // The cached "Hidden/BlitCopy" material (null when the shader is missing).
    static Material* GetBlitMaterial();
    // Module clean-up: the cached material and the once-only warning.
    static void Cleanup();

private:
    RenderTexture* SwitchToLDRTarget(RenderTexture* spare);
    void ReleaseTarget(RenderTexture* texture);

    DynamicArray<ImageFilter> m_OpaqueFilters;
    DynamicArray<ImageFilter> m_Filters;
    RenderTexture* m_FirstTarget;
    RenderTexture* m_SecondTarget;
    RenderTexture* m_CurrentTarget;
};
