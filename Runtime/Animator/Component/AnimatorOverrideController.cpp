/*
 * Presents another controller with some of its clips replaced. The constant and the names are
 * asked of the referenced controller each time, while the clip list is that controller's with the
 * overrides put in. The binding set for those clips is built on first request in this object's own
 * allocator. A change to the referenced controller or to a linked clip is passed on to the users
 * and drops the set, so the next request builds it again.
 */
#include "Runtime/Animator/Component/AnimatorOverrideController.h"
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
void HandleOverrideReferenceModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<AnimatorOverrideController*>(receiver)->OnReferenceModified();
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(AnimatorOverrideController, &AnimatorOverrideController::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(AnimatorOverrideController)

void AnimatorOverrideController::InitializeClass()
{
    // The first message comes from the referenced controller, through m_ControllerNode in its user
    // list, the second from the clips that RelinkClips linked. Both outdate the set in the same
    // way, hence one handler.
    RegisterMessageHandler(kClassID, kOnDidModifyAnimatorController, &HandleOverrideReferenceModified, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyMotion, &HandleOverrideReferenceModified, kMessageArgNone);
}

AnimatorOverrideController::AnimatorOverrideController(MemLabel label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Clips(kMemDynamicArray), m_BindingSet(nullptr), m_Allocator(label), m_ControllerNode(this),
      m_CycleReported(false)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    // Animators hold records built on the set: they let go before it is freed.
    m_Users.SendMessage(kOnDidModifyAnimatorController);
    ReleaseBindings();
    m_ControllerNode.Disconnect();
    m_Clips.clear_dealloc();
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Controller);
    TRANSFER(m_Clips);
}

IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)

void AnimatorOverrideController::AwakeAfterLoad(AwakeMode)
{
    // Only the directly referenced controller is joined. In a chain, each override controller
    // tells its own users when its reference changes, so a change at the far end still arrives
    // here.
    if (RuntimeAnimatorController* controller = GetReferencedController())
        controller->GetUserList().AddUser(m_ControllerNode);
    m_Users.SendMessage(kOnDidModifyAnimatorController);
}

// Returns the direct reference, not the end of the chain, or null when the chain loops. For A
// referring to B and B back to A, the walk starts with A seen, adds B, then meets A again and
// gives up. A controller of another class ends the walk.
RuntimeAnimatorController* AnimatorOverrideController::GetReferencedController() const
{
    RuntimeAnimatorController* referenced = m_Controller.GetInstanceID() != 0 ? static_cast<RuntimeAnimatorController*>(m_Controller) : nullptr;
    // Follow the chain of override controllers: one that comes round again would have every
    // question asked without end.
    std::vector<const RuntimeAnimatorController*> seen{this};
    for (RuntimeAnimatorController* step = referenced; step != nullptr && step->GetClassID() == kClassID;)
    {
        for (const RuntimeAnimatorController* earlier : seen)
            if (earlier == step)
            {
                // The chain is walked on every query, so the flag keeps a loop from logging an
                // error each time.
                if (!m_CycleReported)
                {
                    m_CycleReported = true;
                    ErrorString(std::string("AnimatorOverrideController '") + GetName() + "' refers to itself.");
                }
                return nullptr;
            }
        seen.push_back(step);
        const AnimatorOverrideController& next = static_cast<const AnimatorOverrideController&>(*step);
        step = next.m_Controller.GetInstanceID() != 0 ? static_cast<RuntimeAnimatorController*>(next.m_Controller) : nullptr;
    }
    return referenced;
}

const stridex::animation::ControllerConstant* AnimatorOverrideController::GetAsset() const
{
    RuntimeAnimatorController* controller = GetReferencedController();
    return controller != nullptr ? controller->GetAsset() : nullptr;
}

std::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    RuntimeAnimatorController* controller = GetReferencedController();
    return controller != nullptr ? controller->StringFromID(id) : std::string();
}

// Replaces entries in place, so the list keeps the length and order of the referenced
// controller's. If that one is an override controller too, its substitutions are already made, and
// the entries here are matched against the result.
RuntimeAnimatorController::ClipList AnimatorOverrideController::SubstituteClips(bool forLinking) const
{
    RuntimeAnimatorController* controller = GetReferencedController();
    ClipList clips = controller != nullptr ? controller->GetAnimationClips() : ClipList();
    for (PPtr<AnimationClip>& clip : clips)
        for (const AnimationClipOverride& entry : m_Clips)
            if (entry.m_OriginalClip == clip)
            {
                // For playing, an override clip that does not exist leaves the original in place.
                // For linking the reference is taken regardless, and RelinkClips passes over it if
                // it finds no clip.
                if (forLinking || static_cast<AnimationClip*>(entry.m_OverrideClip) != nullptr)
                    clip = entry.m_OverrideClip;
                // The first matching entry decides. Going on would compare the replaced clip with
                // later entries: with A to B and B to C, A would end up as C instead of B.
                break;
            }
    return clips;
}

RuntimeAnimatorController::ClipList AnimatorOverrideController::GetAnimationClips() const
{
    return SubstituteClips(false);
}

RuntimeAnimatorController::ClipList AnimatorOverrideController::GetClipsToLink() const
{
    return SubstituteClips(true);
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings() const
{
    // Without a constant no set is built, so the result stays null and the next call tries again.
    if (m_BindingSet == nullptr)
        const_cast<AnimatorOverrideController*>(this)->BuildBindings();
    return m_BindingSet;
}

void AnimatorOverrideController::BuildBindings()
{
    ReleaseBindings();
    RuntimeAnimatorController* controller = GetReferencedController();
    const stridex::animation::ControllerConstant* constant = controller != nullptr ? controller->GetAsset() : nullptr;
    if (constant == nullptr)
    {
        m_Clips.clear_dealloc();
        return;
    }
    // The links are renewed with each build, so that a change to a clip now in use reaches
    // OnReferenceModified.
    RelinkClips();
    const ClipList clips = GetAnimationClips();
    std::vector<int32_t> ids(clips.size());
    for (size_t i = 0; i < clips.size(); ++i)
        ids[i] = clips[i].GetInstanceID();
    m_BindingSet = CreateAnimationSetBindings(constant, ids.data(), uint32_t(ids.size()), m_Allocator);
}

void AnimatorOverrideController::ReleaseBindings()
{
    // The set has to go back to the allocator it was created from. BuildBindings also comes here
    // before a first set exists, so the pointer passed can be null.
    DestroyAnimationSetBindings(m_BindingSet, m_Allocator);
    m_BindingSet = nullptr;
}

void AnimatorOverrideController::OnReferenceModified()
{
    // The users are told first, while the set their records rest on still exists. Nothing is
    // rebuilt here; that waits for GetAnimationSetBindings.
    m_Users.SendMessage(kOnDidModifyAnimatorController);
    ReleaseBindings();
}
