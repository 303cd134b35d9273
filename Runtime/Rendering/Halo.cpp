/*
 * Draws halos, for Halo components and for lights, as small textured fans that face the camera.
 * Each source gets a handle from HaloManager and then copies its position, colour, size and layer
 * into the record under that handle; lights do so through the hooks in RenderingModules. The
 * camera manager calls HaloManager as a renderable, which turns the records into one triangle
 * strip in view space and draws it with a shared material. A handle of 0 means there is no record,
 * so updates before a successful add have no effect.
 */
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Rendering/Halo.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(HaloManager, &HaloManager::InitializeClass, nullptr, &HaloManager::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(HaloManager)
IMPLEMENT_CLASS_WITH_CALLBACKS(Halo, &Halo::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Halo)
IMPLEMENT_CLASS(HaloLayer)
KYREL_REGISTER_BUILT_CLASS(HaloLayer)

namespace
{
// Kept as an instance ID so that a destroyed material is noticed: the ID then no longer resolves,
// and GetHaloMaterial makes a new one.
int s_HaloMaterialID = 0;

// The layout must match the channel mask in RenderRenderable: position, colour, then one texture
// coordinate pair, with nothing between them. A new field here needs its channel there.
struct HaloVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};

// Ring offsets (x, y in radii) and their texture coordinates, around the centre.
const float kHaloRing[9][4] = {
    {-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f},
    {1, 1, 1, 1},     {0, 1, 0.5f, 1}, {-1, 1, 0, 1},   {-1, 0, 0, 0.5f},
};

int HaloSeamAdd()
{
    HaloManager* manager = GetHaloManagerPtr();
    return manager != nullptr ? manager->AddHalo() : 0;
}

void HaloSeamUpdate(int handle, const LightHaloValues& values)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->UpdateHalo(handle, values.position, values.color, values.size, values.layerMask);
}

void HaloSeamDelete(int handle)
{
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->RemoveHalo(handle);
}

void HandleHaloTransformChanged(Object* receiver, int, const MessagePayload&)
{
    // The cast is unchecked; it holds because Halo::InitializeClass registers this handler under
    // Halo's own class ID.
    static_cast<Halo*>(receiver)->UpdateRecord();
}
} // namespace

HaloManager* GetHaloManagerPtr()
{
    return dynamic_cast<HaloManager*>(GetManagerByIndex(ManagerContext::kHaloManager));
}

void InstallHaloSeams()
{
    RenderingModules& modules = GetRenderingModules();
    modules.addHalo = &HaloSeamAdd;
    modules.updateHalo = &HaloSeamUpdate;
    modules.deleteHalo = &HaloSeamDelete;
}

Material* GetHaloMaterial()
{
    if (Material* material = dynamic_cast<Material*>(PPtrBase::Resolve(s_HaloMaterialID)))
        return material;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/Internal-Halo")) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 13);
    // After a failed creation the ID stays 0, so the next call tries again.
    s_HaloMaterialID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

HaloManager::HaloManager(MemLabel label, ObjectCreationMode mode) : LevelGameManager(label, mode), m_Records(kMemDynamicArray)
{
}

HaloManager::~HaloManager()
{
    // The camera manager was given a bare pointer to this object, so it has to be taken back
    // before the object goes away.
    if (CameraManager* cameras = GetCameraManagerPtr())
        cameras->RemoveRenderable(this);
}

void HaloManager::InitializeClass()
{
    InstallHaloSeams();
}

void HaloManager::CleanupClass()
{
    RenderingModules& modules = GetRenderingModules();
    // Testing one hook is enough, because InstallHaloSeams sets all three together. Hooks
    // installed by someone else are left alone.
    if (modules.addHalo == &HaloSeamAdd)
    {
        modules.addHalo = nullptr;
        modules.updateHalo = nullptr;
        modules.deleteHalo = nullptr;
    }
}

void HaloManager::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (CameraManager* cameras = GetCameraManagerPtr())
    {
        // Once, however often the manager is awoken.
        cameras->RemoveRenderable(this);
        cameras->AddRenderable(this, 3000);
    }
}

int HaloManager::AddHalo()
{
    // The last record must hold the highest handle. With handles 1, 2 and 3, removing 2 and adding
    // gives 4; removing 3 and adding gives 3 again. Since a number can come back, a holder must
    // forget its handle once it is removed.
    const int handle = m_Records.empty() ? 1 : m_Records.back().handle + 1;
    m_Records.push_back(HaloRecord{Vector3f(0.0f, 0.0f, 0.0f), ColorRGBA32(0, 0, 0, 255), 1.0f, handle, 1u});
    return handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, float size, uint32_t layerMask)
{
    // An unknown handle is ignored without a report. That includes 0, since handles start at 1.
    for (HaloRecord& record : m_Records)
        if (record.handle == handle)
        {
            record.position = position;
            record.color = color;
            record.size = size;
            record.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    for (size_t i = 0; i < m_Records.size(); i++)
        if (m_Records[i].handle == handle)
        {
            // The order of the remaining records matters to AddHalo. Filling the gap with the last
            // record would turn 1, 2, 3 into 3, 2 when 1 is removed, and the next add would hand
            // out 3 twice.
            m_Records.erase(m_Records.begin() + i);
            return;
        }
}

void HaloManager::RenderRenderable(const CullResults& results)
{
    if (m_Records.empty() || results.replacementShader != nullptr)
        return;
    Material* material = GetHaloMaterial();
    CameraManager* cameras = GetCameraManagerPtr();
    Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (material == nullptr || camera == nullptr)
        return;
    // The limit applies to the list before culling, so records beyond it aren't drawn even when
    // earlier ones turn out to be hidden.
    const int count = std::min(int(m_Records.size()), kMaxDrawnHalos);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
    void* chunk = nullptr;
    // Room is taken for the worst case, with nothing culled: two centres, nine ring and centre
    // pairs and a closing centre make 2 + 18 + 1 = 21 vertices per halo.
    if (!vbo.GetChunk(mask, uint32_t(21 * count), 0, kDrawTriangleStrip, &chunk, nullptr))
        return;
    const Matrix4x4f& view = camera->GetWorldToCameraMatrix();
    const uint32_t cullingMask = camera->GetCullingMask();
    HaloVertex* out = static_cast<HaloVertex*>(chunk);
    int emitted = 0;
    for (int i = 0; i < count; i++)
    {
        const HaloRecord& record = m_Records[size_t(i)];
        const Vector3f c = view.MultiplyPoint3(record.position);
        const float s = record.size;
        // In view space the camera looks along negative z. A halo whose centre is nearer than one
        // radius, or behind the camera, is skipped: at size 5, a z of -4 is dropped and -5 is
        // kept.
        if (c.z > -s || (record.layerMask & cullingMask) == 0)
            continue;
        ColorRGBA32 color = record.color;
        if (c.z > -2.0f * s)
        {
            // 1 at one radius in front of the camera, 256 at two.
            const int k = int(c.z * -255.0f / s - 255.0f + 0.5f) + 1;
            // Fades a halo out as the camera comes close, instead of letting it vanish at once. At
            // size 5 and z -7.5, k is int(382.5 - 255 + 0.5) + 1 = 129, so a channel of 128
            // becomes 128 * 129 / 256 = 64.
            color = ColorRGBA32(uint8_t(color.r * k / 256), uint8_t(color.g * k / 256), uint8_t(color.b * k / 256), uint8_t(color.a * k / 256));
        }
        const uint32_t packed = color.GetUInt32();
        // The centre is moved toward the camera by a third of the radius, which makes the fan a
        // shallow cone: at size 3 and z -10 it lies at -9.001.
        const HaloVertex centre{Vector3f(c.x, c.y, c.z + 0.333f * s), packed, 0.5f, 0.5f};
        *out++ = centre;
        *out++ = centre;
        // Alternating ring points with the centre makes a strip act as a fan: nine points, the
        // last equal to the first, give eight visible triangles. The repeated centres before and
        // after produce triangles without area, which join one halo to the next unseen.
        for (const float* ring : kHaloRing)
        {
            *out++ = HaloVertex{Vector3f(c.x + ring[0] * s, c.y + ring[1] * s, c.z), packed, ring[2], ring[3]};
            *out++ = centre;
        }
        *out++ = centre;
        emitted++;
    }
    // Only the vertices written are handed over: with five records and two culled, 63 of the 105
    // reserved.
    vbo.ReleaseChunk(uint32_t(21 * emitted), 0);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The vertices were already moved into view space above, so the view matrix must not be
    // applied a second time.
    device.SetViewMatrix(Matrix4x4f::identity);
    // The material's own slot for the falloff would shadow the global texture the render
    // settings set: hand it that texture.
    static FastPropertyName s_HaloFalloffName;
    const int falloffName = s_HaloFalloffName.Init("_HaloFalloff");
    if (const Tintforge::TexEnv* global = Tintforge::GetGlobalPropertySheet().GetTexEnvPointer(falloffName))
        if (Texture* falloff = TextureByIdMap::Find(global->GetTextureID()))
            material->SetTexture(falloffName, falloff);
    const ChannelAssigns* channels = material->SetPassWithShader(0, material->GetShader(), 0);
    // With no channels or every halo culled, only the draw is skipped; the saved matrices are
    // still put back.
    if (channels != nullptr && emitted > 0)
        vbo.DrawChunk(*channels);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

template<class TransferFunction>
void HaloManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HaloManager)

Halo::Halo(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Color(128, 128, 128, 255), m_Size(5.0f), m_HaloHandle(0)
{
}

Halo::~Halo()
{
    RemoveFromManager();
}

void Halo::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleHaloTransformChanged, kMessageArgInt);
}

void Halo::ResetFields()
{
    Super::ResetFields();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if ((int(mode) & 1) == 0)
        UpdateRecord();
    // Called for its effect, not its result: the shared material is made at load instead of during
    // the first draw.
    GetHaloMaterial();
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManagerPtr();
    m_HaloHandle = manager != nullptr ? manager->AddHalo() : 0;
    // A new record starts at the origin, black and with size 1, so the component's real values
    // have to follow at once.
    UpdateRecord();
}

void Halo::RemoveFromManager()
{
    if (m_HaloHandle == 0)
        return;
    if (HaloManager* manager = GetHaloManagerPtr())
        manager->RemoveHalo(m_HaloHandle);
    // Cleared so that a second call, such as the one from the destructor, can't remove another
    // halo that has since been given the same number.
    m_HaloHandle = 0;
}

void Halo::UpdateRecord()
{
    HaloManager* manager = GetHaloManagerPtr();
    GameObject* gameObject = GetGameObject();
    if (m_HaloHandle == 0 || manager == nullptr || gameObject == nullptr)
        return;
    Transform* transform = gameObject->GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // Masking with 31 keeps the shift within 32 bits. Layer 8 gives 256, the bit RenderRenderable
    // compares with the camera's culling mask.
    manager->UpdateHalo(m_HaloHandle, position, m_Color, m_Size, 1u << (gameObject->GetLayer() & 31));
}

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferPackedColorField(transfer, "m_Color", m_Color, 0x800, 1);
    transfer.Transfer(m_Size, "m_Size", 0x800);
}

IMPLEMENT_OBJECT_SERIALIZE(Halo)

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)
