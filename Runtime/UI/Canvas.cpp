/*
 * Keeps a live UI canvas attached to the nearest live canvas above it, sizes screen-space roots to
 * the screen or camera, and turns the renderers below a canvas into ordered entries, depths and
 * mesh batches. Life-cycle calls and transform messages lead to UpdateCanvasParent, which moves a
 * canvas between the manager's list and its parent's nested list. A canvas that overrides sorting
 * sits in the manager's list yet keeps its parent pointer. Changes set dirty flags, and
 * PrepareForRender settles them in a fixed order: hierarchy, renderers, batches. The pointers
 * between canvases are raw, so leaving and destruction must clear them on both sides.
 */
#include "Runtime/UI/Canvas.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Canvas, &Canvas::InitializeClass, nullptr, &Canvas::CleanupClass)

namespace
{
void HandleCanvasTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The cast relies on the handler being registered under the canvas class ID in
    // InitializeClass.
    static_cast<Canvas*>(receiver)->OnTransformChanged(payload.GetInt());
}

void HandleCanvasHierarchyChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<Canvas*>(receiver)->OnCanvasHierarchyChanged();
}

// The hide flags of engine-made objects that are neither saved nor shown.
const int kCanvasMaterialHideFlags = 13;

Material* MakeDefaultCanvasMaterial(const char* shaderName, const char* materialName)
{
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(shaderName)) : nullptr;
    // A missing mapper and an unknown shader both end here, so the caller gets null and can try
    // again later.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kCanvasMaterialHideFlags);
    if (material != nullptr)
        material->SetName(materialName);
    return material;
}

void SendToCanvasHierarchy(GameObject* gameObject, const MessageIdentifier& message)
{
    if (gameObject == nullptr)
        return;
    if (Transform* transform = gameObject->GetTransform())
        transform->SendMessageToHierarchy(message, MessagePayload::None());
}
} // namespace

Canvas::Canvas(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_RenderMode(kWorldSpace), m_ParentCanvas(nullptr), m_NestedOrderIndex(0.0f),
      m_ScaleFactor(1.0f), m_ReferencePixelsPerUnit(100.0f), m_PixelPerfect(false), m_OverridePixelPerfect(false),
      m_ReceivesEvents(true), m_PlaneDistance(100.0f), m_SortingLayerID(0), m_SortingOrder(0), m_OverrideSorting(false),
      m_BoundsDirty(true), m_Live(false), m_CachedSortingLayerValue(0)
{
}

Canvas::~Canvas()
{
    // A canvas destroyed without leaving first (its object deleted outright) must leave no
    // pointer to it behind: in the manager, in its parent, in its children or its renderers.
    if (m_Live)
        LeavePlace();
    if (CanvasManager* manager = GetCanvasManagerPtr())
    {
        manager->RemoveCanvas(*this);
        // A child that overrides sorting is in the manager's list and not in m_NestedCanvases, so
        // its parent pointer can only be found by going through the manager. The loop after this
        // one covers the ordinary nested children.
        for (Canvas* listed : manager->GetCanvases())
            if (listed->m_ParentCanvas == this)
                listed->m_ParentCanvas = nullptr;
    }
    for (Canvas* nested : m_NestedCanvases)
        if (nested->m_ParentCanvas == this)
            nested->m_ParentCanvas = nullptr;
    DetachCanvasRenderers(*this);
    ClearBatches(m_BatchStore);
    ReleaseRenderData(m_RenderData);
}

void Canvas::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleCanvasTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnCanvasHierarchyChanged, &HandleCanvasHierarchyChanged, kMessageArgNone);
    // The manager exists from here until CleanupClass, so code that may run outside that span
    // tests the pointer first.
    CreateCanvasManager();
}

void Canvas::CleanupClass()
{
    DestroyCanvasManager();
}

template<class TransferFunction>
void Canvas::Transfer(TransferFunction& transfer)
{
    // The names and the order of these calls define the stored layout, so renaming or moving one
    // breaks the reading of saved data. Scale factor and reference pixels per unit are not stored
    // here; a loaded canvas starts with the constructor's 1 and 100 until a setter changes them.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_Camera, "m_Camera", 0x800);
    transfer.Transfer(m_PlaneDistance, "m_PlaneDistance");
    transfer.Transfer(m_PixelPerfect, "m_PixelPerfect");
    transfer.Transfer(m_ReceivesEvents, "m_ReceivesEvents");
    transfer.Transfer(m_OverrideSorting, "m_OverrideSorting");
    transfer.Transfer(m_OverridePixelPerfect, "m_OverridePixelPerfect");
    transfer.Align();
    transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", 1);
    transfer.Transfer(m_SortingOrder, "m_SortingOrder", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(Canvas)

// ---- Effective settings ---------------------------------------------------------------------

Canvas* Canvas::GetRootCanvas()
{
    Canvas* canvas = this;
    // The climb passes through canvases that override sorting, since they keep their parent
    // pointer. Scale, camera and render mode therefore come from the topmost canvas even for a
    // canvas that is listed on its own.
    while (canvas->m_ParentCanvas != nullptr)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

int Canvas::GetRenderMode()
{
    Canvas* root = GetRootCanvas();
    if (root->m_RenderMode == kScreenSpaceCamera && root->m_Camera.Get() == nullptr)
        return kScreenSpaceOverlay;
    return root->m_RenderMode;
}

bool Canvas::GetPixelPerfect()
{
    Canvas* canvas = this;
    // Stops at the first canvas, this one included, that overrides the setting, or else at the
    // root. With root A, B overriding and C below B, C takes B's value and not A's.
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverridePixelPerfect)
        canvas = canvas->m_ParentCanvas;
    return canvas->m_PixelPerfect;
}

float Canvas::GetScaleFactor()
{
    return GetRootCanvas()->m_ScaleFactor;
}

float Canvas::GetReferencePixelsPerUnit()
{
    return GetRootCanvas()->m_ReferencePixelsPerUnit;
}

Camera* Canvas::GetWorldCamera()
{
    return GetRootCanvas()->m_Camera.Get();
}

Canvas* Canvas::GetSortingRoot()
{
    Canvas* canvas = this;
    // The same climb as for pixel perfect, stopped by the sorting override instead. The result is
    // the canvas from which depth numbering starts.
    while (canvas->m_ParentCanvas != nullptr && !canvas->m_OverrideSorting)
        canvas = canvas->m_ParentCanvas;
    return canvas;
}

void Canvas::SetCamera(Camera* camera)
{
    m_Camera = PPtr<Camera>(camera);
}

void Canvas::SetScaleFactor(float value)
{
    // A scaler dividing by a zero size hands in NaN or an infinity: the layout keeps its scale.
    if (!std::isfinite(value))
        return;
    Canvas* root = GetRootCanvas();
    // The layout divides the screen size by this factor, so zero and negative values are raised to
    // a small positive one before the comparison. Setting 0 twice thus returns early the second
    // time.
    if (value < 1e-4f)
        value = 1e-4f;
    if (value == root->m_ScaleFactor)
        return;
    root->m_ScaleFactor = value;
    // The rectangle is resized before the message goes out, so that receivers read the new size.
    root->UpdateCanvasRectTransform(true);
    root->SendDimensionsChangeToHierarchy();
}

void Canvas::SetReferencePixelsPerUnit(float value)
{
    // A scaler with a zero reference resolution or sprite density hands in NaN or infinity.
    if (!std::isfinite(value))
        return;
    Canvas* root = GetRootCanvas();
    if (value < 1e-4f)
        value = 1e-4f;
    if (value == root->m_ReferencePixelsPerUnit)
        return;
    root->m_ReferencePixelsPerUnit = value;
    root->SendDimensionsChangeToHierarchy();
}

void Canvas::SendDimensionsChangeToHierarchy()
{
    SendToCanvasHierarchy(GetGameObject(), kOnRectTransformDimensionsChange);
}

UI::RectTransform* Canvas::GetRectTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? UI::AsRectTransform(gameObject->GetTransform()) : nullptr;
}

// ---- Parent and place -----------------------------------------------------------------------

void Canvas::MarkBoundsDirtyUpwards()
{
    // Cached bounds include those of the nested canvases, so a change in one canvas makes the
    // bounds of its whole parent chain stale.
    for (Canvas* canvas = this; canvas != nullptr; canvas = canvas->m_ParentCanvas)
        canvas->m_BoundsDirty = true;
}

void Canvas::LeavePlace()
{
    CanvasManager* manager = GetCanvasManagerPtr();
    // This test mirrors the one in JoinPlace: a root or an overriding canvas is in the manager's
    // list, any other in its parent's nested list. It reads m_ParentCanvas, so it must run while
    // that still names the old parent.
    if (m_ParentCanvas == nullptr || m_OverrideSorting)
    {
        if (manager != nullptr)
            manager->RemoveCanvas(*this);
        return;
    }
    std::vector<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
    auto at = std::find(nested.begin(), nested.end(), this);
    if (at != nested.end())
        nested.erase(at);
    m_ParentCanvas->SetHierarchyDirty();
}

void Canvas::JoinPlace(Canvas* parent)
{
    if (parent == nullptr || m_OverrideSorting)
    {
        if (CanvasManager* manager = GetCanvasManagerPtr())
            manager->AddCanvas(*this);
        return;
    }
    // The parent pointer itself is not set here; UpdateCanvasParent stores it after this call.
    parent->m_NestedCanvases.push_back(this);
    parent->SetHierarchyDirty();
}

void Canvas::UpdateCanvasParent()
{
    Canvas* newParent = nullptr;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Transform* from = transform != nullptr ? transform->GetParent() : nullptr;
    // Canvases that are not live are stepped over and the search goes on from their parent
    // transform. With C below a disabled B below a live A, the first candidate is B, the second is
    // A, and C becomes nested in A.
    while (from != nullptr && from->GetGameObject() != nullptr)
    {
        Canvas* candidate = static_cast<Canvas*>(FindComponentInParents(*from->GetGameObject(), kClassID));
        if (candidate == nullptr)
            break;
        if (candidate->m_Live && candidate != this)
        {
            newParent = candidate;
            break;
        }
        Transform* candidateTransform = candidate->GetGameObject()->GetTransform();
        from = candidateTransform != nullptr ? candidateTransform->GetParent() : nullptr;
    }
    // Nothing is moved when the parent stays the same. This also covers a root that finds no
    // parent, which is why AddToManager has to list the canvas itself.
    if (newParent == m_ParentCanvas)
        return;

    // The order matters: the old chain is marked through the old parent pointer, LeavePlace uses
    // that same pointer to find the list to leave, and only then is the pointer replaced.
    MarkBoundsDirtyUpwards();
    if (newParent != nullptr)
        newParent->MarkBoundsDirtyUpwards();
    LeavePlace();
    JoinPlace(newParent);
    m_ParentCanvas = newParent;
}

// ---- Layout ---------------------------------------------------------------------------------

void Canvas::UpdateCanvasRectTransform(bool placeInFrontOfCamera)
{
    UI::RectTransform* rect = GetRectTransform();
    // Only a root with a screen-space mode of its own is laid out. Nested canvases fall through to
    // the recursion below, and world-space roots keep the transform they were given.
    if (rect != nullptr && m_ParentCanvas == nullptr && (m_RenderMode == kScreenSpaceOverlay || m_RenderMode == kScreenSpaceCamera))
    {
        rect->SetAnchorMin(Vector2f(0, 0));
        rect->SetAnchorMax(Vector2f(0, 0));
        rect->SetPivot(Vector2f(0.5f, 0.5f));
        // The effective mode can differ from the stored one: camera mode without a resolving
        // camera is laid out as overlay. When the result is camera mode, m_Camera is known to
        // resolve, because this canvas is its own root.
        const int mode = GetRenderMode();
        const float scale = m_ScaleFactor;
        float width = 0.0f;
        float height = 0.0f;
        float scaleValue = scale;
        if (mode == kScreenSpaceCamera)
        {
            Camera* camera = m_Camera.Get();
            const Rectf pixels = camera->GetPixelRect(true);
            width = pixels.width;
            height = pixels.height;
            float unitsPerPixel = 1.0f;
            // An empty or NaN pixel height would make the division meaningless, so one unit per
            // pixel is kept.
            if (height != 0.0f && !std::isnan(height))
            {
                if (camera->GetOrthographic())
                    unitsPerPixel = (2.0f * camera->GetOrthographicSize()) / height;
                else
                    unitsPerPixel = float((2.0 * m_PlaneDistance * std::tan(double(camera->GetFieldOfView()) * 0.5 / 360.0 * 2.0 * 3.14159265358979323846)) / height);
            }
            scaleValue = unitsPerPixel * scale;
        }
        else
        {
            if (ScreenManager* screen = GetScreenManagerPtr())
            {
                width = float(screen->GetWidth());
                height = float(screen->GetHeight());
            }
        }

        // The size is in canvas units and the scale brings it back to pixels. A 1920 x 1080 screen
        // with scale 2 gives a 960 x 540 rectangle with local scale 2, centred at (960, 540) in
        // overlay mode.
        const Vector2f size(width / scale, height / scale);
        if (size != rect->GetSizeDelta())
            rect->SetSizeDelta(size);
        // Scale, rotation and position changes are stored silently and collected in this mask, so
        // that one message at the end reports them together.
        int mask = 0;
        const Vector3f uniform(scaleValue, scaleValue, scaleValue);
        if (rect->GetLocalScale() != uniform)
        {
            rect->StoreLocalScalePending(uniform);
            mask |= kScaleChanged;
        }
        if (mode == kScreenSpaceOverlay)
        {
            rect->SetAnchoredPosition(Vector2f(width * 0.5f, height * 0.5f));
            if (rect->GetRotation() != Quaternionf::identity)
            {
                rect->SetRotationWithoutNotification(Quaternionf::identity);
                mask |= kRotationChanged;
            }
        }
        else if (placeInFrontOfCamera)
            mask = PlaceInFrontOfCamera(mask);
        if (mask != 0)
            rect->SendTransformChanged(mask);
    }
    // Copied: a nested canvas's layout may re-list canvases.
    const std::vector<Canvas*> nested = m_NestedCanvases;
    // Canvases that override sorting are not in this list, so the recursion does not reach them.
    for (Canvas* child : nested)
        child->UpdateCanvasRectTransform(true);
}

int Canvas::PlaceInFrontOfCamera(int mask)
{
    Canvas* root = GetRootCanvas();
    // Only a root in effective camera mode is placed. In the other cases the mask is handed back
    // unchanged, so changes the caller has already collected are still reported.
    if (root != this || GetRenderMode() != kScreenSpaceCamera)
        return mask;
    UI::RectTransform* rect = GetRectTransform();
    Camera* camera = m_Camera.Get();
    Transform* cameraTransform = camera != nullptr && camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    // A camera below the canvas would be carried along by the move, and every placement would push
    // both further away.
    if (rect == nullptr || cameraTransform == nullptr || cameraTransform->IsChildOf(rect))
        return mask;
    Vector3f position;
    Quaternionf rotation;
    cameraTransform->GetPositionAndRotation(position, rotation);
    // The plane lies along the camera's forward axis. A camera at (0, 1, -10) without rotation and
    // a plane distance of 100 puts the canvas at (0, 1, 90).
    const Vector3f target = position + RotateVectorByQuat(rotation, Vector3f(0, 0, 1)) * m_PlaneDistance;
    if (rect->GetPosition() != target)
    {
        rect->SetPositionWithoutNotification(target);
        mask |= kPositionChanged;
    }
    if (rect->GetRotation() != rotation)
    {
        rect->SetRotationWithoutNotification(rotation);
        mask |= kRotationChanged;
    }
    return mask;
}

void Canvas::UpdateCameraPlacement()
{
    const int mask = PlaceInFrontOfCamera(0);
    if (mask != 0)
        if (UI::RectTransform* rect = GetRectTransform())
            rect->SendTransformChanged(mask);
}

void Canvas::StoreWorldToLocal()
{
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The matrix is a snapshot, so it has to be stored again whenever the canvas transform
    // changes; OnTransformChanged and AddToManager do this.
    if (transform != nullptr)
        m_RenderData.worldToLocal = transform->GetWorldToLocalMatrix();
}

// ---- Messages and life cycle ----------------------------------------------------------------

void Canvas::MarkRenderersMovedWithCanvas()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || gameObject->GetTransform() == nullptr)
        return;
    std::vector<Transform*> pending{gameObject->GetTransform()};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        // The walk does not enter the subtree of another object that carries a canvas, so the
        // renderers there are not marked.
        if (owner != gameObject && owner->FindComponentExact(kClassID) != nullptr)
            continue;
        for (int i = 0; i < owner->GetComponentCount(); ++i)
        {
            Component* component = owner->GetComponentAtIndex(i);
            if (component != nullptr && component->GetClassID() == kClassID_CanvasRenderer)
                static_cast<UI::CanvasRenderer*>(component)->SetMovedWithCanvas(true);
        }
        // Children are pushed last to first, so the stack hands them back in sibling order.
        for (int i = transform->GetChildCount() - 1; i >= 0; --i)
            if (Transform* child = transform->GetChild(i))
                pending.push_back(child);
    }
}

void Canvas::OnTransformChanged(int mask)
{
    // Changes made while the canvas is not live can be ignored, because AddToManager finds the
    // parent and stores the matrix again.
    if (!m_Live)
        return;
    // The parent is settled first, so that a sibling change in the same message marks the new
    // parent and not the one just left.
    if ((mask & kParentChanged) != 0)
        UpdateCanvasParent();
    if ((mask & kSiblingOrderChanged) != 0 && m_ParentCanvas != nullptr)
        m_ParentCanvas->SetHierarchyDirty();
    MarkRenderersMovedWithCanvas();
    StoreWorldToLocal();
}

void Canvas::OnCanvasHierarchyChanged()
{
    if (m_Live)
        UpdateCanvasParent();
}

void Canvas::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    SetBatchesDirty();
    SetHierarchyDirty();
    if (m_Live && int(mode) == 0)
    {
        UpdateCanvasRectTransform(true);
        SendDimensionsChangeToHierarchy();
    }
    // Sorting compares this cached value and not the layer ID, so the ID has to be resolved again
    // after loading.
    if ((int(mode) & (0x1 | 0x4 | 0x8)) != 0)
        m_CachedSortingLayerValue = int16_t(SortingLayerValueFromUniqueId(m_SortingLayerID));
}

void Canvas::AddToManager()
{
    // Set before the message goes out: the handler ignores canvases that are not live, and the
    // parent search of the canvases below would step over this one.
    m_Live = true;
    // The canvas has no parent yet, so it is listed as a root first. If the message below finds a
    // live canvas above, UpdateCanvasParent takes it off the list and nests it, unless it
    // overrides sorting.
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->AddCanvas(*this);
    SendToCanvasHierarchy(GetGameObject(), kOnCanvasHierarchyChanged);
    StoreWorldToLocal();
    SetBatchesDirty();
    SetHierarchyDirty();
    // The parent pointer is meaningful only after the message has been handled, so this check
    // cannot move further up.
    if (m_ParentCanvas != nullptr)
    {
        m_ParentCanvas->SetBatchesDirty();
        m_ParentCanvas->SetHierarchyDirty();
    }
}

void Canvas::RemoveFromManager()
{
    if (!m_Live)
        return;
    // Cleared before the message so that nested canvases skip this one and attach to the next live
    // canvas above, or become roots.
    m_Live = false;
    LeavePlace();
    SendToCanvasHierarchy(GetGameObject(), kOnCanvasHierarchyChanged);
    // Kept until the message has been handled: a nested canvas moving away marks bounds dirty
    // through this canvas up to its old ancestors.
    m_ParentCanvas = nullptr;
    ClearBatches(m_BatchStore);
    ReleaseRenderData(m_RenderData);
    // The renderers that belonged to this canvas find their canvas again on the next
    // hierarchy rebuild; none may keep pointing here meanwhile.
    DetachCanvasRenderers(*this);
}

void Canvas::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_ScaleFactor < 0.001f)
        m_ScaleFactor = 0.001f;
    CanvasManager* manager = GetCanvasManagerPtr();
    // SetOverrideSorting only stores the flag; this step makes the lists agree with it. Switching
    // the override on moves the canvas from the parent's nested list to the manager, switching it
    // off moves it back. A canvas without a parent is in the manager's list either way.
    if (m_ParentCanvas != nullptr)
    {
        std::vector<Canvas*>& nested = m_ParentCanvas->m_NestedCanvases;
        auto at = std::find(nested.begin(), nested.end(), this);
        if (at == nested.end() && !m_OverrideSorting)
        {
            nested.push_back(this);
            m_ParentCanvas->SetHierarchyDirty();
            if (manager != nullptr)
                manager->RemoveCanvas(*this);
        }
        else if (at != nested.end() && m_OverrideSorting)
        {
            nested.erase(at);
            m_ParentCanvas->SetHierarchyDirty();
            if (manager != nullptr)
                manager->AddCanvas(*this);
        }
    }
    if (manager != nullptr && GetRenderMode() == kScreenSpaceOverlay)
        manager->SortCanvases();
}

// Kept by instance ID: an engine shut-down (or a test) may destroy the material, and a
// destroyed one is made again rather than handed out.
Material* GetDefaultCanvasMaterial()
{
    static PPtr<Material> s_Material;
    // A failed attempt leaves the pointer null, so the next call looks for the shader again.
    if (s_Material.Get() == nullptr)
        s_Material = PPtr<Material>(MakeDefaultCanvasMaterial("UI/Default", "Default UI Material"));
    return s_Material.Get();
}

Material* GetDefaultCanvasTextMaterial()
{
    static PPtr<Material> s_Material;
    if (s_Material.Get() == nullptr)
        s_Material = PPtr<Material>(MakeDefaultCanvasMaterial("UI/Default Font", "Default Text Material"));
    return s_Material.Get();
}

// ---- Entries and batches --------------------------------------------------------------------

namespace
{
bool NestedCanvasLess(Canvas* a, Canvas* b)
{
    // Sorting layers are compared only outside overlay mode. Testing one side is enough, since
    // canvases nested in the same parent share a root and therefore a mode.
    if (a->GetRenderMode() != Canvas::kScreenSpaceOverlay && a->GetCachedSortingLayerValue() != b->GetCachedSortingLayerValue())
        return a->GetCachedSortingLayerValue() < b->GetCachedSortingLayerValue();
    if (a->GetSortingOrder() != b->GetSortingOrder())
        return a->GetSortingOrder() < b->GetSortingOrder();
    const float indexA = a->GetNestedOrderIndex();
    const float indexB = b->GetNestedOrderIndex();
    // An index of -1 means the canvas got no placeholder, and such canvases go last. Two of them
    // compare as equal, which keeps the ordering valid. With the same layer and order, indices 1,
    // -1, 0 sort to 0, 1, -1.
    if (indexA == -1.0f || indexB == -1.0f)
        return indexA != -1.0f && indexB == -1.0f;
    return indexA < indexB;
}

// True when ancestor is a proper ancestor of transform.
bool CanvasIsAncestorTransform(Transform* ancestor, Transform* transform)
{
    for (Transform* t = transform != nullptr ? transform->GetParent() : nullptr; t != nullptr; t = t->GetParent())
        if (t == ancestor)
            return true;
    return false;
}

Transform* CanvasTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

void Canvas::FillNestedCanvasEntry(Canvas& nested, DrawEntry& entry)
{
    entry = DrawEntry();
    entry.nestedCanvas = true;
    entry.matrix.SetIdentity();
    UI::RectTransform* rect = nested.GetRectTransform();
    // Without a RectTransform the entry stays a placeholder with an identity matrix and default
    // bounds.
    if (rect == nullptr)
        return;
    MultiplyMatrices3x4(nested.m_RenderData.worldToLocal, rect->GetLocalToWorldMatrix(), entry.matrix);
    const Rectf r = rect->GetRect();
    entry.localBounds.Init();
    entry.localBounds.Encapsulate(Vector3f(r.x, r.y, 0));
    entry.localBounds.Encapsulate(Vector3f(r.x + r.width, r.y + r.height, 0));
    entry.rect = CanvasSpaceRect(entry.localBounds, entry.matrix);
}

void Canvas::RebuildHierarchy()
{
    ComponentArray renderers;
    if (GameObject* gameObject = GetGameObject())
        GetComponentsOfExactClassInChildren(*gameObject, kClassID_CanvasRenderer, renderers);

    ResetRenderData(m_RenderData);
    // The -1 also tells the loop below that a canvas has no placeholder yet, so every index must
    // be reset before it starts.
    for (Canvas* nested : m_NestedCanvases)
        nested->m_NestedOrderIndex = -1.0f;

    int placeholders = 0;
    std::vector<UI::CanvasRenderer*> masks;
    for (Component* component : renderers)
    {
        UI::CanvasRenderer* renderer = static_cast<UI::CanvasRenderer*>(component);
        Transform* transform = CanvasTransformOf(*renderer);
        // A mask stays open while the renderers that follow are its descendants. The first one
        // outside closes it with a second attach. For mask M with children A and B and a sibling
        // C, the attach order is M, A, B, M again, then C. Nested masks close from the innermost
        // outwards.
        while (!masks.empty() && masks.back() != renderer)
        {
            UI::CanvasRenderer* mask = masks.back();
            if (CanvasIsAncestorTransform(CanvasTransformOf(*mask), transform))
                break;
            masks.pop_back();
            mask->AttachToCanvas(*this, true);
        }
        if (renderer->GetIsMask())
            masks.push_back(renderer);
        Canvas* owner = renderer->AttachToCanvas(*this, false);
        // A renderer that belongs to this canvas is done once attached. For any other, the canvas
        // directly below this one must be found.
        if (owner == nullptr || owner == this)
            continue;
        Canvas* top = owner;
        // A renderer in Q, nested in N, nested in this canvas, climbs from Q to N. N gets one
        // placeholder at its first renderer, and later renderers in N or Q find its index set and
        // add nothing.
        while (top->m_ParentCanvas != nullptr && top->m_ParentCanvas != this)
            top = top->m_ParentCanvas;
        // Only canvases drawn inside this one get a placeholder.
        if (top->m_NestedOrderIndex != -1.0f || std::find(m_NestedCanvases.begin(), m_NestedCanvases.end(), top) == m_NestedCanvases.end())
            continue;
        m_RenderData.entries.emplace_back();
        FillNestedCanvasEntry(*top, m_RenderData.entries.back());
        top->m_NestedOrderIndex = float(placeholders++);
    }
    // Masks still open after the last renderer need their closing entry too.
    while (!masks.empty())
    {
        masks.back()->AttachToCanvas(*this, true);
        masks.pop_back();
    }
    // Runs after the loop has given out the indices and before AssignDepths, which walks this list
    // in order. The stable sort keeps equal canvases in their previous order.
    std::stable_sort(m_NestedCanvases.begin(), m_NestedCanvases.end(), &NestedCanvasLess);
    AssignDepths();
    m_RenderData.batchesDirty = true;
    m_RenderData.hierarchyDirty = false;
}

void Canvas::NumberDepths(int& counter)
{
    int position = 0;
    size_t cursor = 0;
    for (DrawEntryHandle* slot : m_RenderData.handles)
    {
        // A slot whose renderer has since joined another canvas is skipped like an empty one.
        DrawEntryHandle* handle = slot != nullptr && slot->owner == &m_RenderData ? slot : nullptr;
        // An entry index ahead of the position means placeholders lie in between, and each gap is
        // filled by the next canvas of the sorted list. With slots at entries 0 and 2 and one
        // nested canvas of three slots, the first slot gets depth 0, the nested ones 1 to 3, and
        // the second slot 4.
        while (handle != nullptr && handle->entryIndex > position && cursor < m_NestedCanvases.size())
        {
            m_NestedCanvases[cursor++]->NumberDepths(counter);
            ++position;
        }
        if (handle != nullptr)
            handle->depth = counter++;
        ++position;
    }
    // Nested canvases that no gap has used are numbered after all slots of this canvas.
    while (cursor < m_NestedCanvases.size())
        m_NestedCanvases[cursor++]->NumberDepths(counter);
}

void Canvas::AssignDepths()
{
    int counter = 0;
    // Numbering restarts from the sorting root, because a changed number of renderers here shifts
    // every depth that follows in the tree. Canvases that override sorting are in no nested list,
    // so each counts from 0 on its own.
    GetSortingRoot()->NumberDepths(counter);
}

bool Canvas::PrepareForRender()
{
    const float alpha = UI::GetInheritedAlpha(*this);
    // The rebuild sets batchesDirty, so it has to come before the batch check below.
    if (m_RenderData.hierarchyDirty)
        RebuildHierarchy();
    if (CanvasManager* manager = GetCanvasManagerPtr())
        manager->SyncDirtyRenderers(this);
    if (m_RenderData.batchesDirty)
    {
        // At an inherited alpha of zero or less the builder is handed no entries, so a fully
        // transparent canvas costs no batching of its elements.
        BuildCanvasBatches(m_RenderData.entries.data(), alpha > 0.0f ? int(m_RenderData.entries.size()) : 0, m_BatchStore, alpha);
        m_RenderData.batchesDirty = false;
        MarkBoundsDirtyUpwards();
    }
    return CountBatches(m_BatchStore) > 0;
}

AABB Canvas::GetCanvasBounds()
{
    if (m_BoundsDirty)
    {
        m_Bounds.Init();
        for (const auto& [index, data] : m_BatchStore)
        {
            const Mesh* mesh = data.mesh.Get();
            if (mesh == nullptr)
            {
                // A batch whose mesh no longer resolves still adds the origin to the bounds.
                m_Bounds.Encapsulate(Vector3f(0, 0, 0));
                continue;
            }
            const AABB& box = mesh->GetBounds();
            m_Bounds.Encapsulate(box.GetMin());
            m_Bounds.Encapsulate(box.GetMax());
        }
        for (Canvas* nested : m_NestedCanvases)
        {
            // The recursion refreshes the nested canvas's own cache on the way, so clean subtrees
            // are not walked again.
            const AABB box = nested->GetCanvasBounds();
            m_Bounds.Encapsulate(box.GetMin());
            m_Bounds.Encapsulate(box.GetMax());
        }
        m_BoundsDirty = false;
    }
    return AABB(m_Bounds.GetCenter(), m_Bounds.GetExtent());
}
