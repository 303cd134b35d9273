/*
 * Draws and hit-tests screen-space elements for cameras that carry a layer component. Elements
 * queue their instance IDs in one shared registry when added or removed, and the queue is applied
 * only at the start of a layer's draw. Class initialization installs a hook in the rendering
 * modules; the hook finds the camera's layer, which resolves the IDs, sorts by local z and renders
 * what the culling mask lets through. Hit testing walks the same registry but leaves the queue
 * alone, so it sees the set as of the last draw.
 */
#include "Runtime/IMGUI/Elements/GUIElement.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(GUIElement)
KYREL_REGISTER_BUILT_CLASS(GUIElement)
IMPLEMENT_CLASS_WITH_CALLBACKS(GUILayer, &GUILayer::InitializeClass, nullptr, &GUILayer::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(GUILayer)

namespace
{
GUIElementRegistry* g_Registry = nullptr;

// Depth is the local z, so a parent's offset does not count. An element without a game object or
// transform sorts as 0.
float LocalZ(GUIElement& element)
{
    Transform* transform = element.GetGameObject() ? element.GetGameObject()->GetTransform() : nullptr;
    return transform ? transform->GetLocalPosition().z : 0.0f;
}

// Tests one bit of the mask: layer 5 needs bit value 32. An element without a game object is in no
// mask.
bool InMask(GUIElement& element, uint32_t mask)
{
    GameObject* gameObject = element.GetGameObject();
    return gameObject && (mask & (1u << gameObject->GetLayer())) != 0;
}

// The registry holds IDs, not pointers, so an entry may outlive its element. Both callers skip a
// null result.
GUIElement* Resolve(int instanceID)
{
    PPtr<GUIElement> element;
    element.SetInstanceID(instanceID);
    return element.Get();
}

Camera* CameraOf(Behaviour& behaviour)
{
    GameObject* gameObject = behaviour.GetGameObject();
    return gameObject ? static_cast<Camera*>(gameObject->FindComponentExact(kClassID_Camera)) : nullptr;
}

void RenderCameraGUILayer(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    GUILayer* layer = gameObject ? static_cast<GUILayer*>(gameObject->FindComponentExact(kClassID_GUILayer)) : nullptr;
    if (layer && layer->GetEnabled())
        layer->RenderGUIElements();
}
} // namespace

// Created on first use, so elements can queue before the layer class is initialized. Using it
// after CleanupClass would create a new, empty one.
GUIElementRegistry& GetGUIElementRegistry()
{
    if (!g_Registry)
        g_Registry = new GUIElementRegistry();
    return *g_Registry;
}

void GUIElementRegistry::ApplyPendingChanges()
{
    // Replayed in queue order, so the last change to an ID wins: add 7 then remove 7 leaves it
    // out. Repeated adds collapse in the set, and removing an absent ID does nothing.
    for (const Change& change : m_Pending)
    {
        if (change.add)
            m_Elements.insert(change.instanceID);
        else
            m_Elements.erase(change.instanceID);
    }
    m_Pending.clear();
}

GUIElement::GUIElement(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

template<class TransferFunction>
void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUIElement)

void GUIElement::AddToManager()
{
    // Queued, not inserted, so an element enabled while a layer walks the set does not alter it
    // mid-loop.
    GetGUIElementRegistry().QueueAdd(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    GetGUIElementRegistry().QueueRemove(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& p, const Rectf& cameraRect)
{
    return GetScreenRect(cameraRect).Contains(p.x, p.y);
}

GUILayer::GUILayer(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

template<class TransferFunction>
void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
IMPLEMENT_OBJECT_SERIALIZE(GUILayer)

void GUILayer::InitializeClass()
{
    GetGUIElementRegistry();
    GetRenderingModules().renderGUILayer = &RenderCameraGUILayer;
}

void GUILayer::CleanupClass()
{
    // Clears the hook only if it is still this one, so a replacement installed elsewhere survives.
    if (GetRenderingModules().renderGUILayer == &RenderCameraGUILayer)
        GetRenderingModules().renderGUILayer = nullptr;
    delete g_Registry;
    g_Registry = nullptr;
}

void GUILayer::RenderGUIElements()
{
    GUIElementRegistry& registry = GetGUIElementRegistry();
    registry.ApplyPendingChanges();
    if (registry.GetElements().empty())
        return;
    std::vector<GUIElement*> elements;
    for (int id : registry.GetElements())
        if (GUIElement* element = Resolve(id))
            elements.push_back(element);
    // Ascending z means greater z is drawn later, on top. The stable sort keeps equal depths in
    // ascending ID order: IDs 3, 4, 9 with z 0, 5, 0 draw as 3, 9, 4.
    std::stable_sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    Camera* camera = CameraOf(*this);
    if (!camera)
        return;
    const uint32_t mask = camera->GetCullingMask();
    const Rectf rect = camera->GetPixelRect(false);
    for (GUIElement* element : elements)
        if (InMask(*element, mask))
            element->Render(rect);
}

GUIElement* GUILayer::HitTest(const Vector2f& p)
{
    Camera* camera = CameraOf(*this);
    if (!camera)
        return nullptr;
    const Vector3f v = camera->ScreenToViewportPoint(Vector3f(p.x, p.y, camera->GetNear()));
    // The far edges are excluded: 0 is inside the viewport and 1 is not.
    if (v.x < 0.0f || v.x >= 1.0f || v.y < 0.0f || v.y >= 1.0f)
        return nullptr;
    const Rectf rect = camera->GetPixelRect(false);
    ScreenManager* screen = GetScreenManagerPtr();
    const float width = screen ? float(screen->GetWidth()) : rect.width;
    const float height = screen ? float(screen->GetHeight()) : rect.height;
    // Scales the viewport position to the whole screen, not to the camera's rect: 0.5, 0.25 on an
    // 800 by 600 screen gives 400, 150. Without a screen manager the camera rect supplies the
    // size.
    const Vector2f point(width * v.x, height * v.y);
    // Layer 2 never takes part in hit tests.
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = 0.0f;
    for (int id : GetGUIElementRegistry().GetElements())
    {
        GUIElement* element = Resolve(id);
        if (!element || !InMask(*element, mask) || !element->HitTest(point, rect))
            continue;
        const float z = LocalZ(*element);
        // The test for no best yet lets a first hit at z -3 win although bestZ starts at 0. The
        // strict comparison keeps the lowest ID when depths are equal.
        if (!best || z > bestZ)
        {
            best = element;
            bestZ = z;
        }
    }
    return best;
}
