/*
 * Draws lens flares as camera-space quads and fades them in and out per camera. Other modules
 * reach the shared manager through installed function pointers and LensFlare components call it
 * directly; both hold an integer handle to a record and push values into it. A FlareLayer gives
 * its camera a list of fades, one per record, and a camera without that list draws no flares.
 * RenderFlares first updates the current camera's fades from visibility, then passes each record
 * still showing to its Flare, which writes one quad per element.
 */
#include "Runtime/Rendering/Flare.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(Flare)
KYREL_REGISTER_BUILT_CLASS(Flare)
IMPLEMENT_CLASS_WITH_CALLBACKS(LensFlare, &LensFlare::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(LensFlare)
IMPLEMENT_CLASS(FlareLayer)
KYREL_REGISTER_BUILT_CLASS(FlareLayer)

namespace
{
// Instance id of the shared material, 0 until GetFlareMaterial has made one.
int s_FlareMaterialID = 0;
// Optional occlusion test. While it is null, flares are hidden only by the view limits, not by
// objects in between.
FlareRaycastFunction s_FlareRaycast = nullptr;

// Written straight into the vertex chunk, so the field order and sizes have to match the position,
// colour and texture coordinate channels that Flare::Render requests.
struct FlareVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};

int FlareSeamAdd()
{
    return GetFlareManager().AddFlare();
}

void FlareSeamUpdate(int handle, const LightFlareValues& values)
{
    GetFlareManager().UpdateFlare(handle, values.flare, values.position, values.directional, values.color, values.layerMask, values.ignoreLayers,
                                  values.brightness, values.fadeSpeed);
}

void FlareSeamDelete(int handle)
{
    GetFlareManager().RemoveFlare(handle);
}

void FlareSeamRender(Camera& camera)
{
    // Only cameras with an enabled flare layer draw flares.
    GameObject* gameObject = camera.GetGameObject();
    FlareLayer* layer = gameObject != nullptr ? static_cast<FlareLayer*>(gameObject->FindComponentExact(FlareLayer::kClassID)) : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    // The layer check uses the camera passed in, but RenderFlares asks the camera manager for the
    // current camera, so the two have to be the same when this is called.
    GetFlareManager().RenderFlares();
}

void HandleLensFlareTransformChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<LensFlare*>(receiver)->UpdateRecord();
}

uint32_t FlarePack(const ColorRGBA& c)
{
    return ColorRGBA32::FromColorRGBA(c).GetUInt32();
}
} // namespace

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ImageIndex, "m_ImageIndex", 0x800);
    transfer.Transfer(m_Position, "m_Position", 0x800);
    transfer.Transfer(m_Size, "m_Size", 0x800);
    TransferColorField(transfer, "m_Color", m_Color, 0x800);
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
}

void SetFlareRaycastFunction(FlareRaycastFunction function)
{
    s_FlareRaycast = function;
}

// Gives the part of the texture that holds one image, as uMin, uMax, vMin, vMax, with v counted
// from the top; Flare::Render turns v over. hx and hy are half a texel, and pulling edges in by
// them keeps filtering from picking up neighbouring images.
void GetFlareImageRect(int layout, uint32_t image, float hx, float hy, float rect[4])
{
    // A layout below 0 has no meaning of its own: it reads as the default layout.
    if (layout < 0)
        layout = 0;
    float uMin, uMax, vMin, vMax;
    if (layout == 0)
    {
        if (image == 0)
        {
            uMin = hx, uMax = 1.0f - hx, vMin = hy, vMax = 0.5f - hy;
        }
        else
        {
            // Image 0 fills the upper half; the rest sit below it in two columns of cells half as
            // wide and a quarter as high. Image 4 gives k 3, column 1, row 1: u 0.5 to 1 and v
            // 0.75 to 1 before the inset.
            const uint32_t k = image - 1;
            const float c = float(k & 1u), r = float(k >> 1);
            uMin = 0.5f * c + hx, uMax = 0.5f * (c + 1.0f) - hx;
            vMin = 0.5f + 0.25f * r + hy, vMax = 0.5f + 0.25f * (r + 1.0f) - hy;
        }
    }
    else if (layout == 1)
    {
        if (image == 0)
            uMin = 0.0f, uMax = 1.0f - hx, vMin = 0.0f, vMax = 0.5f - hy;
        else if (image == 1)
            uMin = 0.0f, uMax = 0.5f - hx, vMin = 0.5f, vMax = 0.75f - hy;
        else if (image == 2)
            uMin = 0.0f, uMax = 0.5f - hx, vMin = 0.75f, vMax = 1.0f - hy;
        else
        {
            // From image 3 on, small cells fill the lower right quarter in two columns. Image 6
            // gives k 3, column 1, row 1: u 0.75 to 1 and v 0.625 to 0.75 before the inset.
            const uint32_t k = image - 3;
            const float c = float(k & 1u), r = float(k >> 1);
            uMin = 0.5f + 0.25f * c + hx, uMax = 0.5f + 0.25f * (c + 1.0f) - hx;
            vMin = 0.5f + 0.125f * r + hy, vMax = 0.5f + 0.125f * (r + 1.0f) - hy;
        }
    }
    else
    {
        // Other layouts are square grids of layout - 1 cells a side, and layout is at least 2
        // here, so g is never 0. Layout 5 is 4 by 4, and its image 6 is column 2, row 1: u 0.5 to
        // 0.75, v 0.25 to 0.5.
        const uint32_t g = uint32_t(layout - 1);
        const float c = float(image % g), r = float(image / g), gf = float(g);
        uMin = c / gf + hx, uMax = (c + 1.0f) / gf - hx;
        vMin = r / gf + hy, vMax = (r + 1.0f) / gf - hy;
    }
    rect[0] = uMin;
    rect[1] = uMax;
    rect[2] = vMin;
    rect[3] = vMax;
}

Flare::Flare(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_TextureLayout(0), m_UseFog(true), m_HalfTexel(0.0f, 0.0f)
{
}

Flare::~Flare()
{
}

void Flare::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // -1 marks the half texel as unknown. The next Render reads it from the texture, which may
    // have changed with the load.
    m_HalfTexel = Vector2f(-1.0f, -1.0f);
}

void Flare::ResetFields()
{
    Super::ResetFields();
    // One default element, so that a reset flare still has something to draw.
    m_Elements.assign(1, FlareElement());
    m_TextureLayout = 0;
    m_UseFog = true;
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Get();
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = PPtr<Texture>(texture);
    m_HalfTexel = Vector2f(-1.0f, -1.0f);
}

// Expects p in camera space, where points in front have a negative z, and an identity view matrix
// on the device. The caller must have applied the material pass that channels came from.
void Flare::Render(const Vector3f& p, const ColorRGBA& lightColor, const ChannelAssigns& channels, float brightness)
{
    if (m_HalfTexel.x == -1.0f)
    {
        Texture* texture = GetTexture();
        m_HalfTexel = texture != nullptr ? Vector2f(texture->GetTexelSizeX() * 0.5f, texture->GetTexelSizeY() * 0.5f) : Vector2f(0.0f, 0.0f);
    }
    // Direction from the view centre to the flare, used to turn rotating elements. Close to the
    // centre it has no usable direction, so it stays at (1, 0) and the division is avoided.
    float dx = 1.0f, dy = 0.0f;
    const float lengthSquared = p.x * p.x + p.y * p.y;
    if (lengthSquared > 0.00001f)
    {
        const float length = std::sqrt(lengthSquared);
        dx = p.x / length;
        dy = p.y / length;
    }
    float b = brightness;
    if (m_UseFog)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            b *= 1.0f - settings->CalcFogFactor(p.z);
    if (m_Elements.empty())
        return;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    void* chunk = nullptr;
    const uint32_t vertexCount = uint32_t(4 * m_Elements.size());
    // Nothing has been acquired when this fails, so there is nothing to release.
    if (!vbo.GetChunk(mask, vertexCount, 0, kDrawQuads, &chunk, nullptr))
        return;
    FlareVertex* out = static_cast<FlareVertex*>(chunk);
    for (const FlareElement& element : m_Elements)
    {
        float rect[4];
        GetFlareImageRect(m_TextureLayout, element.m_ImageIndex, m_HalfTexel.x, m_HalfTexel.y, rect);
        const float uMin = rect[0], uMax = rect[1], vMin = rect[2], vMax = rect[3];
        // Multiplying by the depth cancels the perspective division, so an element keeps its size
        // on screen at any distance. Size 10 at z -5 gives h = -0.5 without zoom. h is negative in
        // front of the camera, which puts the first corner at the upper right, matching its uMax
        // and 1 - vMin.
        const float h = element.m_Size * p.z * (element.m_Zoom ? b * 0.01f : 0.01f);
        float a = h, e = h;
        if (element.m_Rotate)
        {
            // The factor 1.4 is close to the square root of 2, so the half diagonal stays about
            // that of the unrotated quad. With direction (1, 0) the corners lie on the axes, and
            // one of them points away from the view centre.
            a = dx * 1.4f * h;
            e = dy * 1.4f * h;
        }
        // Position 0 is at the flare itself, 1 at the view centre and above 1 on the opposite
        // side: p.x 4 with position 1.5 gives -2.
        const float cx = (1.0f - element.m_Position) * p.x, cy = (1.0f - element.m_Position) * p.y;
        ColorRGBA color;
        // With the light colour, brightness dims the element only if it fades; without it,
        // brightness always applies.
        if (element.m_UseLightColor)
        {
            color = element.m_Color * lightColor;
            if (element.m_Fade)
                color = color * b;
        }
        else
            color = element.m_Color * b;
        const uint32_t packed = FlarePack(color);
        // Each corner offset is the previous one turned by 90 degrees, so the same four lines
        // serve upright and rotated quads.
        out[0] = FlareVertex{Vector3f(cx - a, cy - e, p.z), packed, uMax, 1.0f - vMin};
        out[1] = FlareVertex{Vector3f(cx + e, cy - a, p.z), packed, uMin, 1.0f - vMin};
        out[2] = FlareVertex{Vector3f(cx + a, cy + e, p.z), packed, uMin, 1.0f - vMax};
        out[3] = FlareVertex{Vector3f(cx - e, cy + a, p.z), packed, uMax, 1.0f - vMax};
        out += 4;
    }
    // The chunk is given back with the full vertex count before it is drawn, since writing has to
    // be finished by then.
    vbo.ReleaseChunk(vertexCount, 0);
    vbo.DrawChunk(channels);
}

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture", 0x800);
    transfer.Transfer(m_TextureLayout, "m_TextureLayout", 0x800);
    transfer.Transfer(m_Elements, "m_Elements", 0x800);
    transfer.Transfer(m_UseFog, "m_UseFog");
}

IMPLEMENT_OBJECT_SERIALIZE(Flare)

FlareManager& GetFlareManager()
{
    // The material is made by the first draw: a flare released while objects are being
    // destroyed must not make new ones.
    static FlareManager* s_Manager = new FlareManager();
    return *s_Manager;
}

// Returns the shared material, making it on demand. If the stored id no longer leads to a
// Material, a new one is created; if the script mapper or shader is not available, the result is
// null and the next call tries again.
Material* GetFlareMaterial()
{
    if (Material* material = dynamic_cast<Material*>(PPtrBase::Resolve(s_FlareMaterialID)))
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/Internal-Flare")) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 13);
    s_FlareMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void InstallFlareSeams()
{
    RenderingModules& modules = GetRenderingModules();
    modules.addFlare = &FlareSeamAdd;
    modules.updateFlare = &FlareSeamUpdate;
    modules.deleteFlare = &FlareSeamDelete;
    modules.renderFlares = &FlareSeamRender;
}

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Records.size(); i++)
        if (!m_Records[i].used)
        {
            // A free slot is reused before the list grows. Its fades go back to 0 in each camera's
            // list, or the new flare would start with the visibility of the old one. The other
            // values stay until UpdateFlare replaces them.
            m_Records[i].used = true;
            for (auto& entry : m_CameraFades)
                entry.second[i] = 0.0f;
            return int(i);
        }
    // Both layer masks start full, so Update skips the record and its fade stays 0 until
    // UpdateFlare has filled it in.
    m_Records.push_back(FlareRecord{ColorRGBA(0, 0, 0, 0), Vector3f(0.0f, 0.0f, 0.0f), 0, ~0u, ~0u, 0.0f, 3.0f, false, true});
    // Each camera's list must stay as long as m_Records, because both are indexed by the handle.
    for (auto& entry : m_CameraFades)
        entry.second.push_back(0.0f);
    return int(m_Records.size()) - 1;
}

void FlareManager::UpdateFlare(int handle, Object* flare, const Vector3f& position, bool directional, const ColorRGBA& color, uint32_t layerMask,
                               uint32_t ignoreLayers, float brightness, float fadeSpeed)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return;
    FlareRecord& record = m_Records[size_t(handle)];
    // Keeps the instance id and not the pointer; RenderFlares resolves it for each draw and skips
    // the record if no flare comes back.
    record.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    record.position = position;
    record.directional = directional;
    record.color = color;
    record.layerMask = layerMask;
    record.ignoreLayers = ignoreLayers;
    record.brightness = brightness;
    record.fadeSpeed = fadeSpeed;
}

void FlareManager::RemoveFlare(int handle)
{
    // The slot is only marked free. Erasing it would shift later records and break the handles
    // their owners hold.
    if (handle >= 0 && size_t(handle) < m_Records.size())
        m_Records[size_t(handle)].used = false;
}

void FlareManager::AddCamera(Camera& camera)
{
    std::vector<float>& fades = m_CameraFades[&camera];
    // Starts at 0 for the records that exist now, so flares fade in on a new camera. Adding a
    // camera again restarts its fades.
    fades.assign(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_CameraFades.erase(&camera);
}

const std::vector<float>* FlareManager::GetFades(Camera& camera) const
{
    auto it = m_CameraFades.find(&camera);
    return it != m_CameraFades.end() ? &it->second : nullptr;
}

void FlareManager::Update(float deltaTime)
{
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    auto it = m_CameraFades.find(camera);
    if (it == m_CameraFades.end())
        return;
    std::vector<float>& fades = it->second;
    const Vector3f eye = camera->GetPosition();
    for (size_t i = 0; i < m_Records.size() && i < fades.size(); i++)
    {
        const FlareRecord& record = m_Records[i];
        // A record whose layers are all ignored keeps its fade unchanged. With ignore mask 6, a
        // flare on layer 2 has mask 4, and 4 & ~6 is 0.
        if (!record.used || (record.layerMask & ~record.ignoreLayers) == 0)
            continue;
        // At speed 3 and a frame of 0.02 seconds the step is 0.06, so a flare appears in about a
        // third of a second. Fading out uses half the step and takes twice as long.
        const float step = record.fadeSpeed * deltaTime;
        float target = 1.0f;
        // For a directional flare, position is the direction it shines in, so this point lies
        // opposite the source. Under perspective, points mirrored through the eye share the same x
        // and y, so the edge test still works, but z does not describe the source and is not
        // tested.
        const Vector3f viewport = camera->WorldToViewportPoint(record.directional ? eye + record.position : record.position);
        // A point behind the camera projects into the view mirrored: it is not visible either.
        if (!record.directional && !(viewport.z < camera->GetFar() && viewport.z > 0.0f))
            target = 0.0f;
        // Written as a negated range so that NaN counts as outside.
        if (!(viewport.x > 0.0f && viewport.x < 1.0f && viewport.y > 0.0f && viewport.y < 1.0f))
            target = 0.0f;
        // The ray is cast last, and only for flares that passed the view tests, to save the cost
        // for the others.
        if (target > 0.0f && s_FlareRaycast != nullptr)
        {
            Vector3f direction;
            float distance;
            if (record.directional)
            {
                // Looks back against the shining direction; the source has no position, so a long
                // fixed distance replaces it.
                direction = -record.position;
                distance = 10000.0f;
            }
            else
            {
                direction = record.position - eye;
                distance = Magnitude(direction);
            }
            const float length = Magnitude(direction);
            // The length is 0 when the flare sits exactly at the eye.
            if (length > 0.0f)
                direction = direction / length;
            if (s_FlareRaycast(eye, direction, distance, ~record.ignoreLayers))
                target = 0.0f;
        }
        float& fade = fades[i];
        if (target > fade)
            fade = std::min(fade + step, 1.0f);
        else if (target < fade)
            fade = std::max(fade - step * 0.5f, 0.0f);
    }
}

void FlareManager::RenderFlares()
{
    Material* material = GetFlareMaterial();
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    // These returns come before the view matrix is changed, so nothing has to be restored.
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr)
        return;
    // Fades advance as part of drawing, so each call moves the current camera's fades on by one
    // deltaTime. It has to run before the fades are read below.
    Update(GetRenderingTimeValues().deltaTime);
    const std::vector<float>* fades = GetFades(*camera);
    if (fades == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The quads are built in camera space already; the camera's own view matrix would transform
    // them twice.
    device.SetViewMatrix(Matrix4x4f::identity);
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    static FastPropertyName s_FlareTextureName;
    const int textureName = s_FlareTextureName.Init("_FlareTexture");
    Texture* lastTexture = nullptr;
    const ChannelAssigns* channels = nullptr;
    for (size_t i = 0; i < m_Records.size() && i < fades->size(); i++)
    {
        const FlareRecord& record = m_Records[i];
        const float fade = (*fades)[i];
        if (!record.used || !(fade > 0.0f))
            continue;
        Flare* flare = dynamic_cast<Flare*>(PPtrBase::Resolve(record.flare));
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr)
            continue;
        // A directional flare is placed at twice the near distance towards its source, so that the
        // near plane does not cut it. With near 0.3 and a view-space direction of (0, 0, 1), p is
        // (0, 0, -0.6), in front of the camera.
        const Vector3f p = record.directional ? view.MultiplyVector3(record.position) * (-2.0f * camera->GetNear()) : view.MultiplyPoint3(record.position);
        // Consecutive records with the same texture share one pass setup. The texture is set
        // before the pass is applied, so that the pass picks it up.
        if (texture != lastTexture)
        {
            Tintforge::GetGlobalPropertySheet().SetTexture(textureName, texture);
            // The material's own slot would shadow the global texture.
            material->SetTexture(textureName, texture);
            channels = material->SetPassWithShader(0, material->GetShader(), 0);
            lastTexture = texture;
        }
        // Without channels the pass could not be set, and flares with this texture are skipped.
        if (channels != nullptr)
            flare->Render(p, record.color, *channels, fade * record.brightness);
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// Handle -1 means there is no record in the manager. The ignore mask 6 covers layers 1 and 2.
LensFlare::LensFlare(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Color(1.0f, 1.0f, 1.0f, 0.0f), m_Brightness(1.0f), m_FadeSpeed(3.0f), m_IgnoreLayers(6), m_FlareHandle(-1),
      m_Directional(false)
{
}

LensFlare::~LensFlare()
{
    // Does nothing if the record was removed before, so a flare taken out of the manager earlier
    // can be destroyed without freeing the slot twice.
    RemoveFromManager();
}

void LensFlare::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleLensFlareTransformChanged, kMessageArgInt);
    // Installed together with this class, the function pointers also serve flares that do not come
    // from a LensFlare.
    InstallFlareSeams();
}

void LensFlare::ResetFields()
{
    Super::ResetFields();
    m_Color = ColorRGBA(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = 6;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Without a handle there is no record to refresh; AddToManager writes the loaded values when
    // it runs.
    if ((int(mode) & 1) == 0 && m_FlareHandle != -1)
        UpdateRecord();
}

void LensFlare::AddToManager()
{
    // Takes a new slot on each call, so it has to be paired with RemoveFromManager or the earlier
    // slot stays in use.
    m_FlareHandle = GetFlareManager().AddFlare();
    UpdateRecord();
}

void LensFlare::RemoveFromManager()
{
    if (m_FlareHandle == -1)
        return;
    GetFlareManager().RemoveFlare(m_FlareHandle);
    // The slot may go to another flare from now on, so the handle must not be used again.
    m_FlareHandle = -1;
}

void LensFlare::UpdateRecord()
{
    GameObject* gameObject = GetGameObject();
    if (m_FlareHandle == -1 || gameObject == nullptr)
        return;
    Transform* transform = gameObject->GetTransform();
    Vector3f position(0.0f, 0.0f, 0.0f);
    // A directional flare sends its forward axis in place of a position; FlareManager tells the
    // two apart by the directional flag.
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    // The layer becomes a single mask bit, layer 3 giving 8. The & 31 keeps the shift within the
    // width of the integer.
    GetFlareManager().UpdateFlare(m_FlareHandle, m_Flare.Get(), position, m_Directional, m_Color, 1u << (gameObject->GetLayer() & 31), m_IgnoreLayers,
                                  m_Brightness, m_FadeSpeed);
}

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare", 0x800);
    TransferColorField(transfer, "m_Color", m_Color, 0x800);
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    // The type tree describes the mask as a BitField node with an m_Bits child, while other
    // transfers handle just the bits. Both branches must agree on that child, and remapping skips
    // it.
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField("m_IgnoreLayers", "BitField", &m_IgnoreLayers, 0);
        transfer.Transfer(m_IgnoreLayers, "m_Bits");
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
        transfer.Transfer(m_IgnoreLayers, "m_Bits");
    transfer.Transfer(m_Directional, "m_Directional");
}

IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

FlareLayer::~FlareLayer()
{
    // Deactivation has taken the camera out already; the game object may be half gone here.
}

void FlareLayer::AddToManager()
{
    GameObject* gameObject = GetGameObject();
    // Registers the camera on the same game object; without one the layer has no effect.
    if (Camera* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExact(kClassID_Camera)) : nullptr)
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    GameObject* gameObject = GetGameObject();
    // Looks the camera up again because no pointer is kept, so the game object and its camera must
    // still be there when this runs.
    if (Camera* camera = gameObject != nullptr ? static_cast<Camera*>(gameObject->FindComponentExact(kClassID_Camera)) : nullptr)
        GetFlareManager().RemoveCamera(*camera);
}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)
