/*
 * Runs a camera's filter chains and draws the full-screen quads used for blits. Prepare takes two
 * temporaries from the pool, DoRender with afterOpaquePass set runs the opaque chain out of the
 * first one, and the closing DoRender runs the other chain and gives both back. Between filters
 * the textures swap roles, each source becoming the spare that a later filter writes to. The
 * file-level chain state lets a blit made inside a filter callback find the scene's depth surface.
 * The blit functions choose the target, read the source's coordinate range and flip, then draw one
 * quad per material pass.
 */
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
Material* s_BlitMaterial = nullptr;
// Set after the first lookup even if it failed, so a missing shader is not searched for again on
// every blit.
bool s_BlitMaterialLooked = false;
bool s_WarnedNoRenderTextures = false;
FastPropertyName s_MainTex;
FastPropertyName s_BlurOffsets;

// The chain that is running; saved and restored around each chain so that a blit from inside
// a filter still finds it.
struct ChainState
{
    // True only while a filter's target is prepared and its callback runs; GetTargetSurfaces
    // ignores the two pointers otherwise.
    bool inChain = false;
    // The texture the whole chain started from, not the source of the filter now running.
    RenderTexture* source = nullptr;
    RenderTexture* finalTarget = nullptr;
};
ChainState s_Chain;

int MainTexName()
{
    if (!s_MainTex.IsValid())
        s_MainTex.Init("_MainTex");
    return s_MainTex.index;
}

int BlurOffsetsName()
{
    if (!s_BlurOffsets.IsValid())
        s_BlurOffsets.Init("_BlurOffsets");
    return s_BlurOffsets.index;
}

// Both conditions are needed because the temporaries take the camera's pixel size, which is rarely
// a power of two.
bool RenderTexturesUsable()
{
    return RenderTexture::IsEnabled() && GetGraphicsCaps().npotRenderTextures != kNPOTNone;
}

// Gives -1 for a null or unattached behaviour, which therefore sorts ahead of attached ones.
int ComponentIndex(Behaviour* behaviour)
{
    GameObject* gameObject = behaviour != nullptr ? behaviour->GetGameObject() : nullptr;
    return gameObject != nullptr ? gameObject->GetComponentIndex(behaviour) : -1;
}

// Filters at equal positions stay in the order they were added: with positions 1, 3, 3 in the
// list, a new 3 goes to index 3 and a new 2 to index 1. Positions are looked up at insertion only,
// so moving a component later does not reorder the list.
void InsertOrdered(DynamicArray<ImageFilter>& list, const ImageFilter& filter)
{
    const int position = ComponentIndex(filter.behaviour);
    // Right after the last entry whose position is not greater, first when there is none.
    size_t insertAt = 0;
    for (size_t i = 0; i < list.size(); i++)
        if (ComponentIndex(list[i].behaviour) <= position)
            insertAt = i + 1;
    list.insert(list.begin() + insertAt, filter);
}

// Returns null when there is no pool. Without a current camera the size passed to the pool is 0 by
// 0.
RenderTexture* GetTemporaryTarget(bool depth, bool hdr, int antiAliasing)
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    const int format = hdr ? device.GetDefaultHDRRTFormat() : device.GetDefaultRTFormat();
    // The value is 2 only for an LDR target in project colour space 1; HDR targets get 1 in either
    // colour space.
    const int readWrite = (GetProjectColorSpace() != 1 || hdr) ? 1 : 2;
    // The current camera's full pixel size.
    int width = 0, height = 0;
    CameraManager* manager = GetCameraManagerPtr();
    if (Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr)
    {
        const Rectf rect = camera->GetPixelRect(false);
        // Adding a half before the cast rounds to the nearest pixel, so 639.6 becomes 640 instead
        // of 639.
        width = int(rect.width + 0.5f);
        height = int(rect.height + 0.5f);
    }
    RenderTexture* texture = pool->GetTempBuffer(width, height, depth ? 2 : 0, format, 0, readWrite, antiAliasing > 0 ? antiAliasing : 1);
    if (texture != nullptr)
        texture->CorrectVerticalTexelSize(true);
    return texture;
}

// A null target means the back buffer.
void GetTargetSurfaces(RenderTexture* target, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (target == nullptr)
    {
        color = device.GetBackBufferColorSurface();
        depth = device.GetBackBufferDepthSurface();
        return;
    }
    RenderTexture::EnsureCreated(target);
    color = target->GetColorSurface();
    depth = target->GetDepthSurface();
    RenderTexture* source = s_Chain.source;
    // A filter drawing into the chain's last target gets the depth surface of the chain's first
    // source, so it can still test against the scene's depth. The sizes must match because colour
    // and depth are bound together.
    if (s_Chain.inChain && target == s_Chain.finalTarget && source != nullptr && source->GetWidth() == target->GetWidth() &&
        source->GetHeight() == target->GetHeight())
        depth = source->GetDepthSurface();
}

void SetBlitTarget(RenderTexture* destination, bool multisampled)
{
    RenderSurfaceHandle color = nullptr, depth = nullptr;
    GetTargetSurfaces(destination, color, depth);
    RenderTexture* textures[1] = {destination};
    RenderTexture::SetActiveSurfaces(1, &color, depth, textures, 0, -1, multisampled ? 2 : 0);
    RenderTexture::ApplySRGBWrite(destination);
}

bool ActiveIsMultisampled()
{
    RenderTexture* active = GetActiveRenderTexture();
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// Texture coordinate ranges and the flip of a blit source.
struct BlitSource
{
    float u = 1.0f;
    float v = 1.0f;
    bool flipped = false;
};

// Besides measuring the source, this stores it in the material's _MainTex, where it stays after
// the blit. A null source leaves the material alone and yields the full 0 to 1 range, unflipped.
BlitSource DescribeSource(Texture* source, Material* material)
{
    BlitSource out;
    if (source == nullptr)
        return out;
    if (material != nullptr && material->HasProperty(MainTexName()))
        material->SetTexture(MainTexName(), source);
    out.flipped = source->GetTexelSizeY() < 0.0f;
    // Here the image may fill only part of the allocated texture: 480 data texels in a 512 wide
    // texture give u = 0.9375, which keeps the quad from sampling the unused rest.
    if (source->GetLightmapFormat() == 6 && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        out.u = float(source->GetDataWidth()) / float(source->GetGLWidth());
        out.v = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    return out;
}

void DrawBlitQuad(GfxDevice& device, const BlitSource& s)
{
    // A flipped source swaps the two ends, so the quad's y = 0 edge samples v and its y = 1 edge
    // samples 0.
    const float lo = s.flipped ? s.v : 0.0f;
    const float hi = s.flipped ? 0.0f : s.v;
    device.ImmediateBegin(kPrimitiveQuads);
    device.ImmediateColor(1, 1, 1, 1);
    device.ImmediateTexCoordAll(0.0f, lo, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, hi, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(s.u, hi, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(s.u, lo, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

// Begins a frame for a blit outside one and ends it again.
class BlitFrameScope
{
public:
    // Remembers whether it opened the frame, so a blit nested in a running frame does not end that
    // frame early.
    explicit BlitFrameScope(GfxDevice& device) : m_Device(device), m_Began(!device.IsInsideFrame())
    {
        if (m_Began)
            m_Device.BeginFrame();
    }
    ~BlitFrameScope()
    {
        if (m_Began)
            m_Device.EndFrame();
    }

private:
    GfxDevice& m_Device;
    bool m_Began;
};
} // namespace

ImageFilters::ImageFilters()
    : m_OpaqueFilters(kMemRenderer), m_Filters(kMemRenderer), m_FirstTarget(nullptr), m_SecondTarget(nullptr), m_CurrentTarget(nullptr)
{
}

// Gives back targets still held when Prepare was not followed by a closing DoRender.
ImageFilters::~ImageFilters()
{
    ReleaseTarget(m_FirstTarget);
    ReleaseTarget(m_SecondTarget);
}

// Duplicates are not checked for: a filter added twice runs twice.
void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    InsertOrdered(filter.afterOpaque ? m_OpaqueFilters : m_Filters, filter);
}

void ImageFilters::RemoveImageFilter(Behaviour* behaviour, ImageFilterFunction function)
{
    // Both lists are searched and every match goes. Walking backwards keeps the indices still to
    // be visited valid after an erase.
    for (DynamicArray<ImageFilter>* list : {&m_OpaqueFilters, &m_Filters})
        for (size_t i = list->size(); i-- > 0;)
            if ((*list)[i].behaviour == behaviour && (*list)[i].renderFunc == function)
                list->erase(list->begin() + i);
}

void ImageFilters::ReleaseTarget(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

// Overwrites the target fields without releasing what they held, so the closing DoRender has to
// come before the next Prepare.
void ImageFilters::Prepare(bool forceIntoTarget, bool hdr, int antiAliasing)
{
    if (!HasFilters() && !forceIntoTarget)
        return;
    if (!RenderTexturesUsable())
    {
        if (!s_WarnedNoRenderTextures)
            ErrorString("can't use image filters (npot-RT are not supported or RT are disabled completely)");
        s_WarnedNoRenderTextures = true;
        return;
    }
    // The second target receives the opaque chain's result, so one LDR filter in that chain is
    // enough to make it LDR.
    bool opaqueToLDR = false;
    for (const ImageFilter& filter : m_OpaqueFilters)
        opaqueToLDR = opaqueToLDR || filter.transformsToLDR;
    m_FirstTarget = GetTemporaryTarget(true, hdr, antiAliasing);
    m_SecondTarget = GetTemporaryTarget(false, hdr && !opaqueToLDR, antiAliasing);
}

RenderTexture* ImageFilters::GetRenderTarget(bool forceIntoTarget, bool grab) const
{
    // Must agree with the destination DoRender picks for the opaque pass: given opaque filters,
    // the second target is chosen exactly when forced, or when there are later filters and no
    // grab.
    if (m_OpaqueFilters.empty() || (m_Filters.empty() && !forceIntoTarget) || (grab && !forceIntoTarget))
        return m_FirstTarget;
    return m_SecondTarget;
}

RenderTexture* ImageFilters::SwitchToLDRTarget(RenderTexture* spare)
{
    // Taken before the old texture is released, so the pool cannot hand the same one straight
    // back.
    RenderTexture* replacement = GetTemporaryTarget(false, false, spare != nullptr ? spare->GetAntiAliasing() : 1);
    if (spare != nullptr)
    {
        // The replacement takes over the member's slot, so the closing DoRender releases it in
        // place of the old texture.
        if (spare == m_FirstTarget)
            m_FirstTarget = replacement;
        if (spare == m_SecondTarget)
            m_SecondTarget = replacement;
        ReleaseTarget(spare);
    }
    return replacement;
}

// With three filters and no LDR switch, the first draws from the first target into a temporary,
// the second draws back into the first target, and the third draws from there into the
// destination.
void ImageFilters::DoRender(RenderTexture* finalTarget, bool forceIntoTarget, bool afterOpaquePass, bool grab, bool hdr)
{
    if (!RenderTexturesUsable())
        return;
    GfxDevice& device = GetGfxDevice();
    m_CurrentTarget = GetActiveRenderTexture();
    RenderTexture* source;
    RenderTexture* destination;
    if (afterOpaquePass)
    {
        source = m_FirstTarget;
        destination = ((!m_Filters.empty() && !grab) || forceIntoTarget) ? m_SecondTarget : finalTarget;
    }
    else
    {
        source = GetRenderTarget(forceIntoTarget, grab);
        destination = finalTarget;
    }
    // A filter callback may start another chain, so the outer state is put back at the end.
    const ChainState saved = s_Chain;
    s_Chain.inChain = false;
    s_Chain.source = source;
    s_Chain.finalTarget = destination;

    const DynamicArray<ImageFilter>& chain = afterOpaquePass ? m_OpaqueFilters : m_Filters;
    DynamicArray<RenderTexture*> used(kMemTempAlloc);
    RenderTexture* spare = nullptr;
    bool chainHDR = hdr;
    for (size_t i = 0; i < chain.size(); i++)
    {
        const ImageFilter& filter = chain[i];
        RenderTexture* target;
        // The last filter writes straight to the destination, which saves a final copy.
        if (i + 1 == chain.size())
            target = destination;
        else
        {
            // Example: in an HDR chain X, A, B where A converts, X leaves the first target as
            // spare. That is swapped for an LDR texture, A draws into it, and X's HDR temporary is
            // then released.
            if (chainHDR && filter.transformsToLDR)
            {
                if (spare != nullptr)
                {
                    // A chain temporary swapped for its LDR replacement: the replacement is
                    // the one to give back at the end (the old one is back in the pool now).
                    RenderTexture* replaced = spare;
                    spare = SwitchToLDRTarget(replaced);
                    for (RenderTexture*& u : used)
                        if (u == replaced)
                            u = spare;
                }
                chainHDR = false;
            }
            if (spare == nullptr)
            {
                spare = GetTemporaryTarget(false, chainHDR, 1);
                used.push_back(spare);
            }
            target = spare;
        }
        s_Chain.inChain = true;
        if (target != nullptr)
        {
            RenderTexture::EnsureCreated(target);
            RenderSurfaceHandle color = target->GetColorSurface();
            if (color != nullptr)
                device.DiscardContents(color);
            RenderSurfaceHandle depth = target->GetDepthSurface();
            // A depth surface shared with the source still holds contents that are needed, so it
            // is marked as restored instead of discarded.
            const bool shared = source != nullptr && depth != nullptr && depth == source->GetDepthSurface();
            if (depth != nullptr && !shared)
                device.DiscardContents(depth);
            else if (depth != nullptr)
                device.NotifySurfaceRestored(depth);
        }
        if (filter.renderFunc != nullptr)
            filter.renderFunc(filter.behaviour, source, target);
        s_Chain.inChain = false;
        if (filter.transformsToLDR && hdr && !chainHDR && source != nullptr && source != target)
        {
            // The HDR source is done with: back to the pool, no spare.
            if (source == m_FirstTarget)
                m_FirstTarget = nullptr;
            if (source == m_SecondTarget)
                m_SecondTarget = nullptr;
            // Clearing the entry prevents a second release in the loop at the end.
            for (RenderTexture*& u : used)
                if (u == source)
                    u = nullptr;
            ReleaseTarget(source);
            // The released source must not be written to again; the next filter that needs an
            // intermediate takes a new one, in LDR.
            spare = nullptr;
        }
        else
        {
            spare = source;
            if (spare != nullptr)
                spare->CorrectVerticalTexelSize(true);
        }
        source = target;
    }
    bool copied = false;
    // With no filter to move the image, a forced target still needs it copied to the destination.
    if (!afterOpaquePass && forceIntoTarget && chain.empty())
    {
        Blit(source, destination);
        copied = true;
    }
    if (!chain.empty() || copied)
        m_CurrentTarget = destination;
    for (RenderTexture* u : used)
        if (u != nullptr && u != m_FirstTarget && u != m_SecondTarget && u != destination)
            ReleaseTarget(u);
    // After the opaque pass both targets stay alive, since the closing pass reads from one of
    // them.
    if (!afterOpaquePass)
    {
        // The second target is about to return to the pool, so it must not remain the current one.
        if (m_CurrentTarget == m_SecondTarget)
            m_CurrentTarget = nullptr;
        ReleaseTarget(m_FirstTarget);
        ReleaseTarget(m_SecondTarget);
        m_FirstTarget = m_SecondTarget = nullptr;
    }
    // Blits may have switched sRGB writing on through ApplySRGBWrite.
    device.SetSRGBWrite(false);
    s_Chain = saved;
}

Material* ImageFilters::GetBlitMaterial()
{
    if (!s_BlitMaterialLooked)
    {
        s_BlitMaterialLooked = true;
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/BlitCopy")) : nullptr;
        if (shader != nullptr)
            s_BlitMaterial = Material::CreateMaterial(*shader, 13);
    }
    return s_BlitMaterial;
}

// Only forgets the material; the next GetBlitMaterial looks the shader up again.
void ImageFilters::Cleanup()
{
    s_BlitMaterial = nullptr;
    s_BlitMaterialLooked = false;
    s_WarnedNoRenderTextures = false;
}

void ImageFilters::Blit(Texture* source, RenderTexture* destination)
{
    Material* material = GetBlitMaterial();
    if (material == nullptr)
        return;
    BlitWithMaterial(source, destination, material, -1, true);
}

// Pass -1 draws all passes in order; with three passes, 0 to 2 draw one and 3 logs an error, after
// the target has already been set.
void ImageFilters::BlitWithMaterial(Texture* source, RenderTexture* destination, Material* material, int pass, bool setTarget)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    BlitFrameScope frame(device);
    // Read before SetBlitTarget changes the active texture. A multisampled active texture forces
    // the target to be set even when the caller asked not to.
    const bool multisampled = ActiveIsMultisampled();
    if (multisampled || setTarget)
        SetBlitTarget(destination, multisampled);
    const BlitSource s = DescribeSource(source, material);
    DeviceMatrixScope matrices(device);
    LoadOrthoProjection(false, device, -1.0f, 100.0f);
    const int passCount = material->GetPassCount();
    if (pass == -1)
    {
        for (int p = 0; p < passCount; p++)
        {
            material->SetPass(p);
            DrawBlitQuad(device, s);
        }
    }
    else if (pass >= 0 && pass < passCount)
    {
        material->SetPass(pass);
        DrawBlitQuad(device, s);
    }
    else
        ErrorString("Invalid pass number for Graphics.Blit");
}

// Draws one quad per pass, giving each vertex a separate coordinate for every tap.
void ImageFilters::BlitMultiTap(Texture* source, RenderTexture* destination, Material* material, int count, const Vector2f* offsets)
{
    if (material == nullptr || count <= 0 || offsets == nullptr)
        return;
    // Tap j samples through texture unit j: there is no unit for more taps than the device has.
    if (count > GetGraphicsCaps().maxTexUnits)
    {
        ErrorString(FormatString("Graphics.BlitMultiTap: %d taps, but the device has only %d texture units", count, GetGraphicsCaps().maxTexUnits));
        return;
    }
    GfxDevice& device = GetGfxDevice();
    BlitFrameScope frame(device);
    SetBlitTarget(destination, ActiveIsMultisampled());
    const BlitSource s = DescribeSource(source, material);
    float stepX = 0.0f, stepY = 0.0f;
    if (source != nullptr)
    {
        RenderSurfaceHandle color = device.GetBackBufferColorSurface();
        RenderTexture* active = GetActiveRenderTexture();
        // Offsets count in pixels of the target just made active, not of the source: an offset of
        // 2 on a 512 wide target moves the tap by 2/512. A zero size gives step 0 instead of a
        // division by zero.
        const int width = active != nullptr ? active->GetWidth() : (color != nullptr ? color->width : 0);
        const int height = active != nullptr ? active->GetHeight() : (color != nullptr ? color->height : 0);
        stepX = width > 0 ? 1.0f / float(width) : 0.0f;
        stepY = height > 0 ? 1.0f / float(height) : 0.0f;
    }
    DeviceMatrixScope matrices(device);
    LoadOrthoProjection(false, device, -1.0f, 100.0f);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // The vertical offset changes sign along with the flipped coordinates, so a tap moves the same
    // way in the image.
    const float sign = s.flipped ? -1.0f : 1.0f;
    for (int p = 0; p < material->GetPassCount(); p++)
    {
        // Only the first tap's offset reaches the shader here; the last component tells it whether
        // the source is flipped.
        material->SetColor(BlurOffsetsName(), ColorRGBA(offsets[0].x, offsets[0].y, 0.0f, s.flipped ? 1.0f : 0.0f));
        material->SetPass(p);
        device.ImmediateBegin(kPrimitiveQuads);
        for (const float* corner : corners)
        {
            const float cu = corner[0] * s.u;
            const float cv = s.flipped ? (corner[1] > 0 ? 0.0f : s.v) : corner[1] * s.v;
            for (int j = 0; j < count; j++)
                device.ImmediateTexCoord(j, offsets[j].x * stepX + cu, sign * offsets[j].y * stepY + cv, 0.0f);
            device.ImmediateVertex(corner[0], corner[1], 0.1f);
        }
        device.ImmediateEnd();
    }
}
