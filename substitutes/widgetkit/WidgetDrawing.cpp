#include "substitutes/widgetkit/WidgetDrawing.h"
#include <cstddef>
#include <cstring>
#include <algorithm>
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

namespace widgetkit
{
const char* const kWidgetShaderName = "WidgetKit/Transparent Colored";
const char* const kWidgetTextShaderName = "WidgetKit/Text";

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
    uint64_t batchVersion = 0;
    uint32_t vertexCount = 0;
    bool textMaterial = false;
    // Every vertex of the batch has alpha 0: both of the kit's shaders blend by that alpha and
    // write no depth, so the batch would change no pixel. Its renderer stays off.
    bool invisible = false;
    // The holder's objects as of the last hand-over; read only while the panel's drawing is
    // watched (none of them destroyed since).
    GameObject* gameObjectPtr = nullptr;
    MeshRenderer* renderer = nullptr;
    Mesh* mesh = nullptr;
    Material* material = nullptr;
};

struct WidgetPanelDraw
{
    std::vector<WidgetHolder> holders;
    int active = 0;
    // The holders that drew the batches of the last hand-over (kept while the panel is
    // switched off, its meshes holding them still).
    int held = 0;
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
    if (events == nullptr)
        return;
    const int32_t ids[3] = {holder.gameObjectID, holder.meshID, holder.materialID};
    for (int32_t id : ids)
        if (Object* object = id != 0 ? FindObjectById(id) : nullptr)
            events->RemoveEventCallback(object, &WidgetHolderDying, &draw);
    if (Object* gameObject = holder.gameObjectID != 0 ? FindObjectById(holder.gameObjectID) : nullptr)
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

Shader* WidgetFindShader(const char* name, bool* reported)
{
    Shader* shader = GetScriptMapperPtr() != nullptr ? GetScriptMapper().FindShader(EngineString(name)) : nullptr;
    if (shader == nullptr && !*reported)
    {
        *reported = true;
        ErrorString(FormatString("Widget kit: the shader \"%s\" is not among the built-in resources; panels draw nothing.", name));
    }
    return shader;
}

Shader* WidgetShader(bool text)
{
    static bool s_Reported[2] = {false, false};
    return WidgetFindShader(text ? kWidgetTextShaderName : kWidgetShaderName, &s_Reported[text ? 1 : 0]);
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
    Shader* shader = WidgetShader(false);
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

// Whether a texture holds coverage only (the font's glyph atlas): its batch draws the vertex
// colour with the texture's alpha.
bool WidgetIsAlphaOnly(Texture* texture)
{
    return texture != nullptr && texture->GetClassID() == kClassID_Texture2D && static_cast<Texture2D*>(texture)->GetTextureFormat() == kTexFormatAlpha8;
}

// Whether no vertex of the run has any alpha.
bool WidgetAllTransparent(const WidgetVertex* vertices, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (vertices[i].a != 0)
            return false;
    return true;
}

// The renderer draws the batch unless the batch would change no pixel.
void WidgetShowHolder(const WidgetHolder& holder, MeshRenderer& renderer)
{
    if (renderer.GetEnabled() == holder.invisible)
        renderer.SetEnabled(!holder.invisible);
}

// The mesh's record: the kit's vertex as it stands.
const InterleavedVertices& WidgetVertexRecords()
{
    static const InterleavedVertices records = [] {
        InterleavedVertices r;
        r.stride = sizeof(WidgetVertex);
        r.channelMask = kVertexChannelBit | kColorChannelBit | kUVChannelBit;
        r.offsets[kShaderChannelVertex] = uint8_t(offsetof(WidgetVertex, x));
        r.offsets[kShaderChannelColor] = uint8_t(offsetof(WidgetVertex, r));
        r.offsets[kShaderChannelTexCoord0] = uint8_t(offsetof(WidgetVertex, u));
        return r;
    }();
    return records;
}

void WidgetFillHolder(WidgetHolder& holder, GameObject& panel, const WidgetBatch& batch, WidgetPanelGeometry* geometry, int order, bool watched)
{
    if (!watched)
    {
        holder.gameObjectPtr = WidgetObjectOf<GameObject>(holder.gameObjectID, kClassID_GameObject);
        holder.mesh = WidgetObjectOf<Mesh>(holder.meshID, kClassID_Mesh);
        holder.material = WidgetObjectOf<Material>(holder.materialID, kClassID_Material);
        holder.renderer = holder.gameObjectPtr != nullptr ? static_cast<MeshRenderer*>(holder.gameObjectPtr->FindComponentExact(kClassID_MeshRenderer)) : nullptr;
    }
    GameObject* gameObject = holder.gameObjectPtr;
    Mesh* mesh = holder.mesh;
    Material* material = holder.material;
    MeshRenderer* renderer = holder.renderer;
    if (gameObject == nullptr || mesh == nullptr || material == nullptr || renderer == nullptr)
        return;
    if (gameObject->GetLayer() != panel.GetLayer())
        gameObject->SetLayer(panel.GetLayer());
    if (renderer->GetSortingOrder() != order)
        renderer->SetSortingOrder(int16_t(order));
    Texture* texture = batch.textureID != 0 ? WidgetObjectOf<Texture>(batch.textureID, kClassID_Texture) : nullptr;
    if (texture == nullptr)
        texture = Texture2D::GetWhiteTexture();
    const bool text = WidgetIsAlphaOnly(texture);
    if (text != holder.textMaterial)
    {
        if (Shader* shader = WidgetShader(text))
        {
            material->SetShader(shader);
            holder.textMaterial = text;
        }
    }
    // The texture may have been replaced under the same identifier; setting it is cheap.
    material->SetTexture(WidgetMainTexName(), texture);
    if (holder.textureID == batch.textureID && holder.batchVersion == batch.version)
    {
        WidgetShowHolder(holder, *renderer);
        return;
    }
    bool invisible = false;
    InterleavedVertices records = WidgetVertexRecords();
    if (geometry != nullptr && batch.inPlace)
    {
        // Written in place by the rebuild into the records this mesh gave for them: measured where
        // they lie, nothing copied. Should the mesh no longer hold them, they are gone with it
        // (the next rebuild finds the drawing lost and makes every widget again).
        WidgetVertex* inPlace = holder.textureID == batch.textureID ? static_cast<WidgetVertex*>(mesh->OpenInterleavedQuads(records, batch.quads)) : nullptr;
        if (inPlace == nullptr)
        {
            WidgetShowHolder(holder, *renderer);
            return;
        }
        float b[6];
        bool seen = false;
        geometry->WriteBatch(batch, inPlace, b, &seen);
        const Vector3f low(b[0], b[1], b[2]), high(b[3], b[4], b[5]);
        mesh->RewroteInterleavedQuads(AABB((low + high) * 0.5f, (high - low) * 0.5f));
        records.count = batch.quads * 4;
        invisible = !seen;
    }
    else if (geometry != nullptr)
    {
        // Written by the geometry straight into the mesh, its quad list kept.
        struct Source
        {
            const WidgetPanelGeometry& geometry;
            const WidgetBatch& batch;
            bool invisible;
        } source{*geometry, batch, false};
        auto write = [](void* userData, void* out, AABB& bounds) {
            Source& from = *static_cast<Source*>(userData);
            float b[6];
            bool seen = false;
            from.geometry.WriteBatch(from.batch, static_cast<WidgetVertex*>(out), b, &seen);
            from.invisible = !seen;
            const Vector3f low(b[0], b[1], b[2]), high(b[3], b[4], b[5]);
            bounds = AABB((low + high) * 0.5f, (high - low) * 0.5f);
        };
        if (!mesh->SetInterleavedQuads(records, batch.quads, write, &source))
        {
            WidgetShowHolder(holder, *renderer);
            return;
        }
        records.count = batch.quads * 4;
        invisible = source.invisible;
    }
    else
    {
        records.data = batch.vertices.data();
        records.count = uint32_t(batch.vertices.size());
        if (!mesh->SetInterleavedGeometry(records, batch.indices.data(), uint32_t(batch.indices.size())))
        {
            WidgetShowHolder(holder, *renderer);
            return;
        }
        invisible = WidgetAllTransparent(batch.vertices.data(), batch.vertices.size());
    }
    holder.textureID = batch.textureID;
    holder.batchVersion = batch.version;
    holder.vertexCount = records.count;
    holder.invisible = invisible;
    WidgetShowHolder(holder, *renderer);
}
} // namespace

void SubmitPanelBatches(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches, WidgetPanelGeometry* geometry, int32_t panelDepth)
{
    // Sorting orders are 16-bit: depths beyond the range's share are held at its ends.
    const int orderBase = std::clamp(panelDepth, -32, 31) * kWidgetPanelDepthOrders;
    GameObject* panel = WidgetObjectOf<GameObject>(panelGameObjectID, kClassID_GameObject);
    if (panel == nullptr)
    {
        ReleasePanel(panelGameObjectID);
        return;
    }
    WidgetPanelDraw& draw = WidgetPanels()[panelGameObjectID];
    // While watched, the holders drawn last time still have all their objects: their cached
    // pointers stand and nothing is looked up. Otherwise holders destroyed with the panel's
    // children (or by a level change), or left without their renderer, mesh or material, are
    // made again.
    const bool watched = draw.watched;
    const size_t watchedCount = watched ? size_t(draw.active) : 0;
    if (!watched)
    {
        for (WidgetHolder& holder : draw.holders)
        {
            const bool whole = WidgetHolderRenderer(holder) != nullptr && WidgetObjectOf<Mesh>(holder.meshID, kClassID_Mesh) != nullptr &&
                               WidgetObjectOf<Material>(holder.materialID, kClassID_Material) != nullptr;
            if (holder.gameObjectID != 0 && !whole)
            {
                WidgetStopListening(holder, draw);
                WidgetDestroyHolder(holder);
                holder = WidgetHolder();
            }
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
        WidgetFillHolder(holder, *panel, batches[i], geometry, std::min(orderBase + int(i), 32767), i < watchedCount);
        ++draw.active;
    }
    // Listened to from now on: a later frame checks the cached pointers.
    draw.watched = GetEventManagerPtr() != nullptr;
    for (size_t i = 0; i < size_t(draw.active); ++i)
    {
        WidgetHolder& holder = draw.holders[i];
        if (holder.gameObjectPtr == nullptr || holder.renderer == nullptr || holder.mesh == nullptr || holder.material == nullptr)
            draw.watched = false;
        if (i < watchedCount)
            continue;
        WidgetListenTo(holder.gameObjectPtr, draw);
        WidgetListenTo(holder.renderer, draw);
        WidgetListenTo(holder.mesh, draw);
        WidgetListenTo(holder.material, draw);
    }
    // Holders left over keep their objects for later frames, their renderers off.
    for (size_t i = size_t(draw.active); i < draw.holders.size(); ++i)
    {
        MeshRenderer* renderer = WidgetHolderRenderer(draw.holders[i]);
        if (renderer != nullptr && renderer->GetEnabled())
            renderer->SetEnabled(false);
    }
    // Every batch in its mesh, as the records a rebuild can write in place: the meshes keep the
    // vertices, the geometry no copy of them.
    if (geometry == nullptr || geometry->HeldByBatches())
        return;
    draw.held = 0;
    bool all = draw.watched && size_t(draw.active) == batches.size();
    for (size_t i = 0; all && i < batches.size(); ++i)
    {
        const WidgetHolder& holder = draw.holders[i];
        all = holder.batchVersion == batches[i].version && holder.textureID == batches[i].textureID &&
              holder.mesh->OpenInterleavedQuads(WidgetVertexRecords(), batches[i].quads) != nullptr;
    }
    if (all && geometry->HandOverToBatches())
        draw.held = draw.active;
}

bool OpenPanelStorage(int32_t panelGameObjectID, const std::vector<WidgetBatch>& batches, WidgetPanelGeometry& geometry)
{
    auto found = WidgetPanels().find(panelGameObjectID);
    if (found == WidgetPanels().end())
        return false;
    WidgetPanelDraw& draw = found->second;
    // Watched: the holders of the hand-over, and their meshes, are all alive.
    if (!draw.watched || size_t(draw.held) != batches.size())
        return false;
    for (size_t i = 0; i < batches.size(); ++i)
    {
        const WidgetHolder& holder = draw.holders[i];
        void* records = holder.batchVersion == batches[i].version && holder.textureID == batches[i].textureID
                            ? holder.mesh->OpenInterleavedQuads(WidgetVertexRecords(), batches[i].quads)
                            : nullptr;
        if (records == nullptr)
            return false;
        geometry.BindBatch(i, static_cast<WidgetVertex*>(records));
    }
    return true;
}

bool PanelDrawingCurrent(const GameObject& panel, size_t batchCount)
{
    auto found = WidgetPanels().find(panel.GetInstanceID());
    if (found == WidgetPanels().end() || size_t(found->second.active) != batchCount || !found->second.watched)
        return false;
    for (int i = 0; i < found->second.active; ++i)
    {
        const WidgetHolder& holder = found->second.holders[size_t(i)];
        if (holder.gameObjectPtr->GetLayer() != panel.GetLayer() || holder.renderer->GetEnabled() == holder.invisible)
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
        count += found->second.holders[size_t(i)].vertexCount;
    return count;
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
