#include "substitutes/widgetkit/WidgetDrawing.h"
#include <cstring>
#include <unordered_map>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "substitutes/widgetkit/WidgetFont.h"

namespace widgetkit
{
const char* const kWidgetShaderName = "WidgetKit/Transparent Colored";

namespace
{
// Hidden from look-ups and never saved: the holders are the panel's own drawing.
const int kWidgetHolderHideFlags = 1 | 4 | 8;

struct WidgetHolder
{
    int32_t gameObjectID = 0;
    int32_t meshID = 0;
    int32_t materialID = 0;
    // What the mesh and material hold now: a batch that did not change is not uploaded again.
    int32_t textureID = -1;
    std::vector<WidgetVertex> vertices;
    std::vector<uint32_t> indices;
    // The holder's game object and renderer as of the last hand-over; read only while the
    // panel's drawing is watched (neither destroyed since).
    GameObject* gameObjectPtr = nullptr;
    MeshRenderer* renderer = nullptr;
    // The mesh's vertex streams, kept between uploads.
    std::vector<Vector3f> positions;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colours;
};

bool WidgetHolderHolds(const WidgetHolder& holder, const WidgetBatch& batch)
{
    return holder.textureID == batch.textureID && holder.vertices.size() == batch.vertices.size() &&
           holder.indices.size() == batch.indices.size() &&
           std::memcmp(holder.vertices.data(), batch.vertices.data(), batch.vertices.size() * sizeof(WidgetVertex)) == 0 &&
           std::memcmp(holder.indices.data(), batch.indices.data(), batch.indices.size() * sizeof(uint32_t)) == 0;
}

struct WidgetPanelDraw
{
    std::vector<WidgetHolder> holders;
    int active = 0;
    // Every active holder's game object and renderer are listened to for their destruction
    // and none has died since the last hand-over: their cached pointers are good, so a frame
    // that changed nothing checks them without looking anything up.
    bool watched = false;
};

void WidgetHolderDying(void* userData, Object*, int kind)
{
    if (kind == kWillDestroyEvent)
        static_cast<WidgetPanelDraw*>(userData)->watched = false;
}

void WidgetListenTo(Object* object, WidgetPanelDraw& draw)
{
    EventManager* events = GetEventManagerPtr();
    if (object != nullptr && events != nullptr && !events->HasEventCallback(object, &WidgetHolderDying, &draw))
        events->AddEventCallback(object, &WidgetHolderDying, &draw);
}

// Before the draw record goes or stops caring about the holder: its objects, where still
// alive, stop calling back into it.
void WidgetStopListening(const WidgetHolder& holder, WidgetPanelDraw& draw)
{
    EventManager* events = GetEventManagerPtr();
    if (events == nullptr || holder.gameObjectID == 0)
        return;
    Object* gameObject = FindObjectById(holder.gameObjectID);
    if (gameObject == nullptr)
        return;
    events->RemoveEventCallback(gameObject, &WidgetHolderDying, &draw);
    if (Object* renderer = static_cast<GameObject*>(gameObject)->FindComponentExact(kClassID_MeshRenderer))
        events->RemoveEventCallback(renderer, &WidgetHolderDying, &draw);
}

std::unordered_map<int32_t, WidgetPanelDraw>& WidgetPanels()
{
    static std::unordered_map<int32_t, WidgetPanelDraw> panels;
    return panels;
}

template<typename T>
T* WidgetObjectOf(int32_t instanceID, int classID)
{
    Object* object = instanceID != 0 ? FindObjectById(instanceID) : nullptr;
    return object != nullptr && IsDerivedFrom(object->GetClassID(), classID) ? static_cast<T*>(object) : nullptr;
}

Shader* WidgetShader()
{
    static bool s_Reported = false;
    Shader* shader = GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader(EngineString(kWidgetShaderName)) : nullptr;
    if (shader == nullptr && !s_Reported)
    {
        s_Reported = true;
        ErrorString(FormatString("Widget kit: the shader \"%s\" is not among the built-in resources; panels draw nothing.", kWidgetShaderName));
    }
    return shader;
}

int WidgetMainTexName()
{
    static FastPropertyName name;
    if (!name.IsValid())
        name.Init("_MainTex");
    return name.index;
}

// At the end of the frame: the panel may be in the middle of its own destruction.
void WidgetDestroyHolder(const WidgetHolder& holder)
{
    if (GameObject* gameObject = WidgetObjectOf<GameObject>(holder.gameObjectID, kClassID_GameObject))
        DestroyObjectDelayed(gameObject, 0.0f);
    if (Mesh* mesh = WidgetObjectOf<Mesh>(holder.meshID, kClassID_Mesh))
        DestroyObjectDelayed(mesh, 0.0f);
    if (Material* material = WidgetObjectOf<Material>(holder.materialID, kClassID_Material))
        DestroyObjectDelayed(material, 0.0f);
}

MeshRenderer* WidgetHolderRenderer(const WidgetHolder& holder)
{
    GameObject* gameObject = WidgetObjectOf<GameObject>(holder.gameObjectID, kClassID_GameObject);
    return gameObject != nullptr ? static_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer)) : nullptr;
}

// A new holder under the panel: a hidden game object with its mesh and material.
bool WidgetMakeHolder(GameObject& panel, WidgetHolder& holder)
{
    Shader* shader = WidgetShader();
    if (shader == nullptr)
        return false;
    GameObject* gameObject = CreateGameObjectWithComponents("WidgetKit batch", true, kWidgetHolderHideFlags, "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (gameObject == nullptr)
        return false;
    gameObject->GetTransform()->SetParent(panel.GetTransform(), kLocalPositionStays);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->SetHideFlags(kWidgetHolderHideFlags);
    mesh->MarkDynamic();
    Material* material = Material::CreateMaterial(*shader, kWidgetHolderHideFlags);
    static_cast<MeshFilter*>(gameObject->FindComponentExact(kClassID_MeshFilter))->SetSharedMesh(PPtr<Mesh>(mesh));
    MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);
    holder.gameObjectID = gameObject->GetInstanceID();
    holder.meshID = mesh->GetInstanceID();
    holder.materialID = material->GetInstanceID();
    return true;
}

void WidgetFillHolder(WidgetHolder& holder, GameObject& panel, const WidgetBatch& batch, int order)
{
    GameObject* gameObject = WidgetObjectOf<GameObject>(holder.gameObjectID, kClassID_GameObject);
    Mesh* mesh = WidgetObjectOf<Mesh>(holder.meshID, kClassID_Mesh);
    Material* material = WidgetObjectOf<Material>(holder.materialID, kClassID_Material);
    if (gameObject == nullptr || mesh == nullptr || material == nullptr)
        return;
    MeshRenderer* renderer = static_cast<MeshRenderer*>(gameObject->FindComponentExact(kClassID_MeshRenderer));
    if (gameObject->GetLayer() != panel.GetLayer())
        gameObject->SetLayer(panel.GetLayer());
    if (renderer->GetSortingOrder() != order)
        renderer->SetSortingOrder(int16_t(order));
    if (!renderer->GetEnabled())
        renderer->SetEnabled(true);
    Texture* texture = batch.textureID != 0 ? WidgetObjectOf<Texture>(batch.textureID, kClassID_Texture) : nullptr;
    if (texture == nullptr)
        texture = Texture2D::GetWhiteTexture();
    // The texture may have been replaced under the same identifier; setting it is cheap.
    material->SetTexture(WidgetMainTexName(), texture);
    if (WidgetHolderHolds(holder, batch))
        return;
    holder.textureID = batch.textureID;
    holder.vertices = batch.vertices;
    holder.indices = batch.indices;
    const uint32_t count = uint32_t(batch.vertices.size());
    std::vector<Vector3f>& positions = holder.positions;
    std::vector<Vector2f>& uvs = holder.uvs;
    std::vector<ColorRGBA32>& colours = holder.colours;
    positions.resize(count);
    uvs.resize(count);
    colours.resize(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const WidgetVertex& v = batch.vertices[i];
        positions[i] = Vector3f(v.x, v.y, v.z);
        uvs[i] = Vector2f(v.u, v.v);
        colours[i] = ColorRGBA32(v.r, v.g, v.b, v.a);
    }
    mesh->Clear(false);
    mesh->SetVertices(positions.data(), count);
    mesh->SetUv(0, uvs.data(), count);
    mesh->SetColors32(colours.data(), count);
    mesh->SetIndices(batch.indices.data(), uint32_t(batch.indices.size()), 0, kPrimitiveTriangles);
}
} // namespace

void SubmitPanelBatches(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches)
{
    GameObject* panel = WidgetObjectOf<GameObject>(panelGameObjectID, kClassID_GameObject);
    if (panel == nullptr)
    {
        ReleasePanel(panelGameObjectID);
        return;
    }
    WidgetPanelDraw& draw = WidgetPanels()[panelGameObjectID];
    // Holders destroyed with the panel's children (or by a level change), or left without their
    // renderer, are made again.
    for (WidgetHolder& holder : draw.holders)
    {
        if (holder.gameObjectID != 0 && WidgetHolderRenderer(holder) == nullptr)
        {
            WidgetStopListening(holder, draw);
            WidgetDestroyHolder(holder);
            holder = WidgetHolder();
        }
    }
    while (draw.holders.size() < batches.size())
        draw.holders.emplace_back();
    draw.active = 0;
    for (size_t i = 0; i < batches.size(); ++i)
    {
        WidgetHolder& holder = draw.holders[i];
        if (holder.gameObjectID == 0 && !WidgetMakeHolder(*panel, holder))
            break;
        WidgetFillHolder(holder, *panel, batches[i], int(i));
        ++draw.active;
    }
    // Listened to from now on: a later frame that changes nothing checks the cached pointers.
    draw.watched = GetEventManagerPtr() != nullptr;
    for (int i = 0; i < draw.active; ++i)
    {
        WidgetHolder& holder = draw.holders[size_t(i)];
        holder.gameObjectPtr = WidgetObjectOf<GameObject>(holder.gameObjectID, kClassID_GameObject);
        holder.renderer = WidgetHolderRenderer(holder);
        if (holder.gameObjectPtr == nullptr || holder.renderer == nullptr)
            draw.watched = false;
        WidgetListenTo(holder.gameObjectPtr, draw);
        WidgetListenTo(holder.renderer, draw);
    }
    // Holders left over keep their objects for later frames, their renderers off.
    for (size_t i = size_t(draw.active); i < draw.holders.size(); ++i)
    {
        MeshRenderer* renderer = WidgetHolderRenderer(draw.holders[i]);
        if (renderer != nullptr && renderer->GetEnabled())
            renderer->SetEnabled(false);
    }
}

bool PanelDrawingCurrent(const GameObject& panel, size_t batchCount)
{
    auto found = WidgetPanels().find(panel.GetInstanceID());
    if (found == WidgetPanels().end() || size_t(found->second.active) != batchCount || !found->second.watched)
        return false;
    for (int i = 0; i < found->second.active; ++i)
    {
        const WidgetHolder& holder = found->second.holders[size_t(i)];
        if (holder.gameObjectPtr->GetLayer() != panel.GetLayer() || !holder.renderer->GetEnabled())
            return false;
    }
    return true;
}

void HidePanel(int32_t panelGameObjectID)
{
    auto found = WidgetPanels().find(panelGameObjectID);
    if (found == WidgetPanels().end())
        return;
    for (const WidgetHolder& holder : found->second.holders)
        if (MeshRenderer* renderer = WidgetHolderRenderer(holder))
            renderer->SetEnabled(false);
    found->second.active = 0;
}

void ReleasePanel(int32_t panelGameObjectID)
{
    auto found = WidgetPanels().find(panelGameObjectID);
    if (found == WidgetPanels().end())
        return;
    for (const WidgetHolder& holder : found->second.holders)
    {
        WidgetStopListening(holder, found->second);
        WidgetDestroyHolder(holder);
    }
    WidgetPanels().erase(found);
}

int ActivePanelBatchCount(int32_t panelGameObjectID)
{
    auto found = WidgetPanels().find(panelGameObjectID);
    return found == WidgetPanels().end() ? 0 : found->second.active;
}

size_t ActivePanelVertexCount(int32_t panelGameObjectID)
{
    auto found = WidgetPanels().find(panelGameObjectID);
    if (found == WidgetPanels().end())
        return 0;
    size_t count = 0;
    for (int i = 0; i < found->second.active; ++i)
        count += found->second.holders[size_t(i)].vertices.size();
    return count;
}

namespace
{
uint32_t s_LabelTextureEpoch = 1;
// Set when a texture could not be listened to: every check then looks its texture up.
bool s_LabelTextureUnwatched = false;

void WidgetLabelTextureDying(void*, Object*, int kind)
{
    if (kind == kWillDestroyEvent)
        ++s_LabelTextureEpoch;
}
} // namespace

uint32_t LabelTextureEpoch()
{
    return s_LabelTextureUnwatched ? ++s_LabelTextureEpoch : s_LabelTextureEpoch;
}

int32_t UpdateLabelTexture(int32_t textureID, const std::string& utf8, int pixelSize, int* width, int* height)
{
    *width = 0;
    *height = 0;
    WidgetTextImage image;
    std::string error;
    if (!RenderWidgetText(utf8, pixelSize, image, &error))
    {
        static bool s_Reported = false;
        if (!s_Reported)
            ErrorString(FormatString("Widget kit: labels draw no text: %s.", error.c_str()));
        s_Reported = true;
        ReleaseLabelTexture(textureID);
        return 0;
    }
    if (image.rgba.empty())
    {
        ReleaseLabelTexture(textureID);
        return 0;
    }
    Texture2D* texture = WidgetObjectOf<Texture2D>(textureID, kClassID_Texture2D);
    if (texture == nullptr)
    {
        texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemBaseObject, kCreateObjectDefault));
        texture->SetHideFlags(kWidgetHolderHideFlags);
        if (EventManager* events = GetEventManagerPtr())
            events->AddEventCallback(texture, &WidgetLabelTextureDying, nullptr);
        else
            s_LabelTextureUnwatched = true;
    }
    if (texture->GetDataWidth() != image.width || texture->GetDataHeight() != image.height)
        texture->InitTexture(image.width, image.height, kTexFormatRGBA32, 0, 1);
    std::memcpy(texture->GetRawImageData(), image.rgba.data(), image.rgba.size());
    texture->SetFilterMode(kTexFilterBilinear);
    texture->SetWrapMode(kTexWrapClamp);
    texture->Apply(false, false);
    *width = image.width;
    *height = image.height;
    return texture->GetInstanceID();
}

void ReleaseLabelTexture(int32_t textureID)
{
    if (Texture2D* texture = WidgetObjectOf<Texture2D>(textureID, kClassID_Texture2D))
        DestroyObjectChecked(texture);
}

bool WidgetTextureSize(int32_t textureID, int* width, int* height)
{
    Texture* texture = WidgetObjectOf<Texture>(textureID, kClassID_Texture);
    if (texture == nullptr)
        return false;
    *width = texture->GetDataWidth();
    *height = texture->GetDataHeight();
    return true;
}
} // namespace widgetkit
