/*
 * Scales the opacity of UI subtrees: it multiplies the alphas of enabled groups along a transform
 * chain and sends a message down the hierarchy when a group loads, joins or leaves its manager, or
 * changes parent. The message carries no value; the product is worked out afresh by GetGroupAlpha
 * whenever it is asked for, so nothing here caches it. GetInheritedAlpha chains that walk across
 * nested canvases.
 */
#include "Runtime/UI/CanvasGroup.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(UI::CanvasGroup, &UI::CanvasGroup::InitializeClass, nullptr, nullptr)

namespace
{
void HandleCanvasGroupParentChanged(Object* receiver, int, const MessagePayload&)
{
    static_cast<UI::CanvasGroup*>(receiver)->NotifyGroupChanged();
}

Transform* CanvasGroupTransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}
} // namespace

namespace UI
{
CanvasGroup::CanvasGroup(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

void CanvasGroup::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformParentChanged, &HandleCanvasGroupParentChanged, kMessageArgNone);
}

template<class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha", 0x800);
    transfer.Transfer(m_Interactable, "m_Interactable", 0x800);
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts", 0x800);
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", 0x800);
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

void CanvasGroup::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // Stays silent only when bits 0x1 and 0x4 are both set: mode 0x1 or 0x4 alone still notifies,
    // 0x5 does not.
    if ((int(mode) & 0x5) != 0x5)
        NotifyGroupChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = std::clamp(m_Alpha, 0.0f, 1.0f);
}

void CanvasGroup::AddToManager()
{
    NotifyGroupChanged();
}

void CanvasGroup::RemoveFromManager()
{
    NotifyGroupChanged();
}

void CanvasGroup::NotifyGroupChanged()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    if (Transform* transform = gameObject->GetTransform())
        transform->SendMessageToHierarchy(kOnCanvasGroupChanged, MessagePayload::None());
}

// With start 0.5 and groups of 0.8 on t and 0.5 on its parent the result is 0.2; if the 0.8 group
// ignores its parents it is 0.8. A null t returns start.
float GetGroupAlpha(Transform* t, Transform* stop, float start)
{
    float alpha = 1.0f;
    for (Transform* u = t; u != nullptr && u != stop; u = u->GetParent())
    {
        GameObject* gameObject = u->GetGameObject();
        CanvasGroup* group = gameObject != nullptr ? static_cast<CanvasGroup*>(gameObject->FindComponentExact(CanvasGroup::kClassID)) : nullptr;
        // A disabled group counts for nothing: neither its alpha nor its ignore flag is read.
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * start;
}

float GetInheritedAlpha(Canvas& canvas)
{
    float start = 1.0f;
    Transform* stop = nullptr;
    if (Canvas* parent = canvas.GetParentCanvas())
    {
        start = GetInheritedAlpha(*parent);
        // The parent's own object is left to the recursive call, which starts there, so its group
        // is not multiplied twice.
        stop = CanvasGroupTransformOf(*parent);
    }
    return GetGroupAlpha(CanvasGroupTransformOf(canvas), stop, start);
}
} // namespace UI
