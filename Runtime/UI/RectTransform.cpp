/*
 * Keeps a UI rectangle in step with its parent's. The five layout fields are the source:
 * GetRectInParentSpace combines them with the parent's cached rectangle, and RecalculateRect
 * derives both the local position and m_Rect from the result. Setters, loading and parent changes
 * go through ApplyRectChanges, which carries on to the children only when m_Rect itself changed.
 * Data also flows back: when a script moves the transform, OnTransformChanged folds the move into
 * m_AnchoredPosition. InitializeClass connects the message handler and the hooks, so moves and
 * re-parenting reach the rectangle only after it has run.
 */
#include "Runtime/UI/RectTransform.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/RectTransformHooks.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(UI::RectTransform, &UI::RectTransform::InitializeClass, nullptr, &UI::RectTransform::CleanupClass)

namespace
{
// The hierarchy's re-parenting and merging reach the rectangle through these.
class UIRectTransformHooks : public IRectTransformHooks
{
public:
    void RecordBeforeReparent(Transform& transform, RectTransformReparentRecord& record) override
    {
        Rectf rect(0, 0, 0, 0);
        // The cast is unchecked, so callers may pass only transforms that really are
        // UI::RectTransform objects; the other two hooks rely on the same.
        static_cast<UI::RectTransform&>(transform).SaveWorldPlacement(record.worldPosition, rect);
        // The record holds plain floats in the order x, y, width, height, and RestoreAfterReparent
        // rebuilds the Rectf in that order.
        record.rect[0] = rect.x;
        record.rect[1] = rect.y;
        record.rect[2] = rect.width;
        record.rect[3] = rect.height;
    }
    void RestoreAfterReparent(Transform& transform, const RectTransformReparentRecord& record) override
    {
        static_cast<UI::RectTransform&>(transform)
            .RestoreWorldPlacement(record.worldPosition, Rectf(record.rect[0], record.rect[1], record.rect[2], record.rect[3]));
    }
    void SetAnchoredPosition(Transform& transform, const Vector2f& position) override
    {
        static_cast<UI::RectTransform&>(transform).SetAnchoredPosition(position);
    }
};

UIRectTransformHooks s_UIRectTransformHooks;

void HandleRectTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // GetInt fits because InitializeClass registers this handler with kMessageArgInt; the two must
    // change together.
    static_cast<UI::RectTransform*>(receiver)->OnTransformChanged(payload.GetInt());
}

bool RectTransformNearlyEqual(float a, float b)
{
    // The fixed floor rules up to a magnitude of 80, where 1e-6 * 80 reaches 8e-5. Beyond that the
    // tolerance grows with the values: at 1000 it is 0.001.
    const float tolerance = std::fmax(1e-6f * std::fmax(std::fabs(a), std::fabs(b)), 8e-5f);
    return std::fabs(b - a) < tolerance;
}
} // namespace

namespace UI
{
bool CompareApproximately(const Vector2f& a, const Vector2f& b)
{
    return RectTransformNearlyEqual(a.x, b.x) && RectTransformNearlyEqual(a.y, b.y);
}

RectTransform* AsRectTransform(Transform* transform)
{
    if (transform == nullptr || !IsDerivedFrom(transform->GetClassID(), kClassID_RectTransform))
        return nullptr;
    return static_cast<RectTransform*>(transform);
}

// m_Rect starts all zero, which GetRect takes as not yet computed, so the first read lays the
// rectangle out.
RectTransform::RectTransform(MemLabel label, ObjectCreationMode mode)
    : Transform(label, mode), m_Rect(0, 0, 0, 0), m_AnchorMin(0.5f, 0.5f), m_AnchorMax(0.5f, 0.5f),
      m_AnchoredPosition(0, 0), m_SizeDelta(100, 100), m_Pivot(0.5f, 0.5f)
{
    // A rectangle always hears of its own moves, whatever the components want.
    Transform::SupportedMessagesChanged(8);
}

void RectTransform::InitializeClass()
{
    RegisterFieldRename("RectTransform", "m_Position", "m_AnchoredPosition");
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleRectTransformChanged, kMessageArgInt);
    SetRectTransformHooks(&s_UIRectTransformHooks);
}

void RectTransform::CleanupClass()
{
    // Other hooks may have been installed in the meantime, and those must stay.
    if (&GetRectTransformHooks() == &s_UIRectTransformHooks)
        SetRectTransformHooks(nullptr);
}

template<class TransferFunction>
void RectTransform::Transfer(TransferFunction& transfer)
{
    // m_Rect is left out because it follows from these five fields and the parent; AwakeAfterLoad
    // computes it anew.
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_AnchorMin", m_AnchorMin);
    TransferVectorField(transfer, "m_AnchorMax", m_AnchorMax);
    TransferVectorField(transfer, "m_AnchoredPosition", m_AnchoredPosition);
    TransferVectorField(transfer, "m_SizeDelta", m_SizeDelta);
    TransferVectorField(transfer, "m_Pivot", m_Pivot);
}

IMPLEMENT_OBJECT_SERIALIZE(RectTransform)

void RectTransform::AwakeAfterLoad(AwakeMode mode)
{
    Transform::AwakeAfterLoad(mode);
    // Comes before the scripting call, so scripts find a rectangle laid out from the loaded
    // fields.
    ApplyRectChanges();
    SendReapplyDrivenProperties();
}

void RectTransform::ResetFields()
{
    Transform::ResetFields();
    // The constructor's defaults, to be kept equal to them. They are written past the setters, so
    // m_Rect and the local position keep their old values until the next layout.
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    m_AnchoredPosition = Vector2f(0, 0);
    m_SizeDelta = Vector2f(100, 100);
    m_Pivot = Vector2f(0.5f, 0.5f);
}

void RectTransform::ResetWithDefaults()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    SpriteRenderer* renderer = static_cast<SpriteRenderer*>(gameObject->FindComponentDerivedFrom(kClassID_SpriteRenderer));
    if (renderer == nullptr)
        return;
    Sprite* sprite = renderer->GetSprite().Get();
    if (sprite == nullptr)
    {
        SetSizeDelta(Vector2f(1, 1));
        return;
    }
    // Pixels to units: a 200 x 100 sprite at 100 pixels per unit gives a size of 2 x 1.
    const Vector2f size(sprite->m_Rect.width / sprite->m_PixelsToUnits, sprite->m_Rect.height / sprite->m_PixelsToUnits);
    SetSizeDelta(size);
    // The pivot below divides by both sides.
    if (size.x == 0.0f || size.y == 0.0f)
        return;
    const AABB bounds = sprite->GetBounds(0, 0);
    // The pivot is the sprite's origin as a fraction of its size, measured from the lower bound.
    // With size 2, centre 0.5 and extent 1 the lower bound is -0.5, so the pivot is 0.5 / 2 =
    // 0.25.
    SetPivot(Vector2f(-(bounds.m_Center.x - bounds.m_Extent.x) / size.x, -(bounds.m_Center.y - bounds.m_Extent.y) / size.y));
}

void RectTransform::SupportedMessagesChanged(uint32_t)
{
    // The incoming mask is dropped in favour of the constructor's value, so a change of components
    // cannot switch off the notices that OnTransformChanged needs.
    Transform::SupportedMessagesChanged(8);
}

void RectTransform::Deactivate(int deactivateMode)
{
    Transform::Deactivate(deactivateMode);
    if (deactivateMode == 2)
        SendMessageToHierarchy(kOnRectTransformRemoved, MessagePayload::None());
    SendReapplyDrivenProperties();
}

const Rectf& RectTransform::GetRect()
{
    // A rectangle whose size really is zero looks the same as an uncomputed one and is worked out
    // on each read. That read can also store a local position and send a change notice.
    if (m_Rect.x == 0.0f && m_Rect.y == 0.0f && m_Rect.width == 0.0f && m_Rect.height == 0.0f)
        RecalculateRect();
    return m_Rect;
}

bool RectTransform::SetField(Vector2f& field, const Vector2f& value)
{
    // Tiny differences stop here, which saves a walk through the children when a caller keeps
    // setting the same value.
    if (CompareApproximately(field, value))
        return false;
    field = value;
    ApplyRectChanges();
    return true;
}

void RectTransform::SetAnchorMin(const Vector2f& value)
{
    SetField(m_AnchorMin, value);
}

void RectTransform::SetAnchorMax(const Vector2f& value)
{
    SetField(m_AnchorMax, value);
}

void RectTransform::SetAnchoredPosition(const Vector2f& value)
{
    SetField(m_AnchoredPosition, value);
}

void RectTransform::SetSizeDelta(const Vector2f& value)
{
    SetField(m_SizeDelta, value);
}

void RectTransform::SetPivot(const Vector2f& value)
{
    SetField(m_Pivot, value);
}

Rectf RectTransform::GetRectInParentSpace()
{
    Rectf parentRect(0, 0, 0, 0);
    // Without a RectTransform parent the rectangle stays zero, so the anchors add nothing and only
    // position, size delta and pivot count. GetRect may in turn compute the parent first.
    if (RectTransform* parent = AsRectTransform(GetParent()))
        parentRect = parent->GetRect();
    const float ax0 = parentRect.x + parentRect.width * m_AnchorMin.x;
    const float ax1 = parentRect.x + parentRect.width * m_AnchorMax.x;
    const float ay0 = parentRect.y + parentRect.height * m_AnchorMin.y;
    const float ay1 = parentRect.y + parentRect.height * m_AnchorMax.y;
    // The size is the anchor span plus the size delta. With a parent from -400 to 400, anchors 0
    // and 1, pivot 0.5 and a size delta of -20, x is -400 + 10 = -390 and the width is 800 - 20 =
    // 780.
    return Rectf(ax0 + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x, ay0 + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y,
                 ax1 - ax0 + m_SizeDelta.x, ay1 - ay0 + m_SizeDelta.y);
}

int RectTransform::RecalculateRect()
{
    const Rectf r = GetRectInParentSpace();
    const Vector3f& current = GetLocalPosition();
    // The local position is the pivot point in the parent's space; z is not part of the layout and
    // is kept.
    const Vector3f p(r.x + r.width * m_Pivot.x, r.y + r.height * m_Pivot.y, current.z);
    int result = 0;
    if (p.x != current.x || p.y != current.y || p.z != current.z)
    {
        StoreLocalPositionPending(p);
        // kAwakeChanged marks the move as the layout's own. OnTransformChanged ignores that
        // combination; with kPositionChanged alone it would take the move for a script's.
        // Listeners run before m_Rect is updated below.
        SendTransformChanged(kPositionChanged | kAwakeChanged);
        result |= kLocalPositionRecalculated;
    }
    // Relative to the pivot: a width of 100 with pivot 0.5 gives x = -50 wherever the parent puts
    // it.
    const Rectf rect(r.x - p.x, r.y - p.y, r.width, r.height);
    if (rect != m_Rect)
    {
        m_Rect = rect;
        result |= kRectRecalculated;
    }
    return result;
}

void RectTransform::ApplyToChildren()
{
    for (int i = 0; i < GetChildCount(); ++i)
    {
        RectTransform* child = AsRectTransform(GetChild(i));
        if (child == nullptr)
            continue;
        // RecalculateRect has already moved the child if needed. Its own children depend only on
        // its rectangle, so an unchanged one ends the walk on this branch.
        if ((child->RecalculateRect() & kRectRecalculated) == 0)
            continue;
        child->ApplyToChildren();
        if (GameObject* gameObject = child->GetGameObject())
            gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange, MessagePayload::None());
    }
}

void RectTransform::ApplyRectChanges()
{
    // A pure move ends here: children are laid out against the local rectangle, which a move
    // leaves alone.
    if ((RecalculateRect() & kRectRecalculated) == 0)
        return;
    ApplyToChildren();
    if (GameObject* gameObject = GetGameObject())
        gameObject->SendMessageToComponents(kOnRectTransformDimensionsChange, MessagePayload::None());
}

void RectTransform::OnTransformChanged(int mask)
{
    if ((mask & kParentChanged) != 0)
    {
        ApplyRectChanges();
        return;
    }
    // Only a position change without the other two bits counts as a script's move; bits outside
    // this mask do not matter.
    if ((mask & (kPositionChanged | kAwakeChanged | kSiblingOrderChanged)) != kPositionChanged)
        return;
    // A move made by a script: the anchored position takes it over.
    const Rectf r = GetRectInParentSpace();
    const Vector3f& local = GetLocalPosition();
    const float qx = r.x + r.width * m_Pivot.x;
    const float qy = r.y + r.height * m_Pivot.y;
    // Adds the gap between the actual local position and the one the fields give. If the fields
    // put the pivot at 10 and a script moved it to 25, the anchored position grows by 15.
    SetAnchoredPosition(Vector2f(local.x + m_AnchoredPosition.x - qx, local.y + m_AnchoredPosition.y - qy));
}

void RectTransform::SaveWorldPlacement(Vector3f& worldPosition, Rectf& rect)
{
    worldPosition = GetPosition();
    rect = GetRect();
}

void RectTransform::RestoreWorldPlacement(const Vector3f& worldPosition, const Rectf& rect)
{
    RecalculateRect();
    // Makes up for the new parent's anchor span. If the saved width was 200 and the stretched
    // rectangle now comes out at 500, the size delta drops by 300. The field is written directly,
    // so no child is laid out for this halfway state.
    m_SizeDelta += Vector2f(rect.width - m_Rect.width, rect.height - m_Rect.height);
    RecalculateRect();
    // Measured after the second RecalculateRect, because changing the size can shift the pivot
    // point.
    const Vector3f d = worldPosition - GetPosition();
    Transform* parent = GetParent();
    const Matrix4x4f m = parent != nullptr ? parent->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    // The gap is a direction, so only the matrix's 3x3 part applies, without translation. Under a
    // parent scaled by 2, a world gap of 10 adds 5.
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    ApplyRectChanges();
}

void RectTransform::SendReapplyDrivenProperties()
{
    if (GetScriptingManagerPtr() == nullptr)
        return;
    ScriptingInvocation invocation("KyrelEngine.dll", "KyrelEngine", "RectTransform", "SendReapplyDrivenProperties");
    if (invocation.method.IsNull())
        return;
    invocation.AddObject(ObjectToScriptingObject(this));
    invocation.logContext = GetInstanceID();
    invocation.Invoke();
}
} // namespace UI
