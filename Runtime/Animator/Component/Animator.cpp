/*
 * Ties an animator component to its game object, its assets and the manager that steps it.
 * CreateBindings builds the evaluation records from the avatar and then the controller, and
 * derives from them the binding view that evaluation takes; ClearBindings takes both down again.
 * Loading rebuilds them, while deactivation and asset changes clear them, to be built again on
 * demand. Renderer events feed SetVisible, which may evaluate the animator on the spot.
 */
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"
#include "Runtime/Animator/Avatar/Avatar.h"
#include "Runtime/Animator/ClipMuscleValues.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/Component/AnimatorManager.h"
#include "Runtime/Animator/Component/AnimatorScriptCalls.h"
#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include "Runtime/Animator/Component/StridexAnimation.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Transform/Transform.h"

using stridex::float4;

namespace
{
void HandleAnimatorTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(int(payload.GetInt()));
}

// Shared by the controller, motion and avatar messages. It clears without rebuilding; the next
// IsInitialized or GetAvatarConstant builds the records from the changed asset.
void HandleAnimatorAssetModified(Object* receiver, int, const MessagePayload&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void HandleAnimatorComponentAdded(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<Animator*>(receiver)->OnAddComponent(reinterpret_cast<Component*>(payload.data));
}

float4 PositionOf(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Animator, &Animator::InitializeClass, nullptr, &Animator::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Animator)

void Animator::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleAnimatorTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnDidModifyAnimatorController, &HandleAnimatorAssetModified, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyMotion, &HandleAnimatorAssetModified, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidModifyAvatar, &HandleAnimatorAssetModified, kMessageArgNone);
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &HandleAnimatorComponentAdded, Component::kClassID);
    AnimatorManager::Initialize();
    stridex::animation::RegisterConstantFieldRenames();
    stridex::InitializeCRC32Table();
    stridex::animation::InitializeClipMuscleNames();
    RegisterAnimatorInternalCalls();
    RegisterStridexAnimation();
}

// Starts with what InitializeClass registered last, and stops the manager before the property
// tables are released.
void Animator::CleanupClass()
{
    UnregisterStridexAnimation();
    AnimatorManager::Cleanup();
    // The property tables the animators' bindings were resolved against.
    CleanupGenericAnimationBindings();
}

// A list index of -1 means the animator is not in that list; IsInManagerList relies on it.
Animator::Animator(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_NormalListIndex(-1), m_PhysicsListIndex(-1), m_Visible(false), m_CullingMode(kCullAlwaysAnimate),
      m_UpdateMode(kUpdateNormal), m_Allocator(kMemAnimation), m_DeltaPosition(0.0f, 0.0f, 0.0f), m_DeltaRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_ApplyRootMotion(true), m_Speed(1.0f), m_CullingRenderers(kMemDynamicArray), m_AvatarNode(this), m_ControllerNode(this),
      m_AllowConstantClipSamplingOptimization(true), m_HasTransformHierarchy(true)
{
}

Animator::~Animator()
{
    // An animator destroyed without deactivation (never active) still holds its records.
    ReleaseAnimatorEvaluationData(m_EvaluationData, m_Allocator);
    m_CullingRenderers.clear_dealloc();
    // Both nodes leave their assets' user lists here, so no list keeps a link to a destroyed
    // animator.
    m_ControllerNode.Disconnect();
    m_AvatarNode.Disconnect();
}

void Animator::ResetFields()
{
    Behaviour::ResetFields();
    m_CullingMode = kCullAlwaysAnimate;
    m_ApplyRootMotion = true;
    m_UpdateMode = kUpdateNormal;
    m_HasTransformHierarchy = true;
}

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    // Remapping concerns object references, so such a transfer visits just the two assets above
    // and skips the plain settings.
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_CullingMode, "m_CullingMode");
        transfer.Transfer(m_UpdateMode, "m_UpdateMode");
        transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kMetaFlag800000);
        transfer.Align();
        transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kMetaFlag800000);
        transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Animator)

void Animator::AwakeAfterLoad(AwakeMode mode)
{
    Behaviour::AwakeAfterLoad(mode);
    // A load can change the update mode of an animator that is already registered. If it went from
    // normal to physics, m_PhysicsListIndex is still -1, so the animator is removed here and
    // UpdateManagerRegistration adds it again under the new mode.
    const bool inWantedList = m_UpdateMode == kUpdateAnimatePhysics ? m_PhysicsListIndex != -1
                              : (m_UpdateMode == kUpdateNormal || m_UpdateMode == kUpdateUnscaledTime) ? m_NormalListIndex != -1
                                                                                                      : false;
    if (!inWantedList)
        RemoveFromManager();
    CreateBindings();
    InitializeVisibilityCulling();
    // Comes last, so that an animator joining the manager has had its records and visibility set
    // up first.
    UpdateManagerRegistration();
}

void Animator::UpdateManagerRegistration()
{
    // Tests the reference's ID without loading the controller. An animator that is both wanted and
    // registered keeps its place in the list.
    const bool wanted = m_Controller.GetInstanceID() != 0 && IsAddedToManager();
    const bool registered = IsInManagerList();
    if (registered && !wanted)
        RemoveFromManager();
    else if (wanted && !registered)
        AddToManager();
}

void Animator::Deactivate(int deactivateMode)
{
    Behaviour::Deactivate(deactivateMode);
    ClearBindings();
    // Drops the renderer callbacks too, so that renderers stop reporting to an inactive animator.
    ClearCullingRenderers();
}

void Animator::AddToManager()
{
    GameObject* gameObject = GetGameObject();
    AnimatorManager* manager = GetAnimatorManagerPtr();
    // Repeats the conditions instead of relying on the caller. A refused call is not remembered:
    // once the missing condition holds, something has to call again.
    if (manager == nullptr || !GetEnabled() || gameObject == nullptr || !gameObject->IsActive() || m_Controller.GetInstanceID() == 0)
        return;
    manager->AddAnimator(*this);
}

void Animator::RemoveFromManager()
{
    if (AnimatorManager* manager = GetAnimatorManagerPtr())
        manager->RemoveAnimator(*this);
}

// ---- Assets -----------------------------------------------------------------------------------

Avatar* Animator::GetAvatar() const
{
    return m_Avatar.GetInstanceID() != 0 ? static_cast<Avatar*>(m_Avatar) : nullptr;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller.GetInstanceID() != 0 ? static_cast<RuntimeAnimatorController*>(m_Controller) : nullptr;
}

// Follows the user list the node is linked into back to its owner. After
// SetRuntimeAnimatorController this can differ from GetRuntimeAnimatorController until the
// bindings are rebuilt.
RuntimeAnimatorController* Animator::GetBoundController() const
{
    const UserList* list = m_ControllerNode.GetList();
    return list != nullptr ? static_cast<RuntimeAnimatorController*>(list->GetOwner()) : nullptr;
}

// Changes the reference alone: existing records still come from the previous avatar until
// CreateBindings runs again.
void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = PPtr<Avatar>(avatar);
}

// Neither the records nor the manager registration follow the new reference here. CreateBindings
// and UpdateManagerRegistration bring them in line with it.
void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    m_Controller = PPtr<RuntimeAnimatorController>(controller);
}

const stridex::animation::AvatarConstant* Animator::GetAvatarConstant()
{
    // The build covers both halves, so this getter can also create controller records and link the
    // animator into the assets' user lists.
    if (m_EvaluationData.m_AvatarMemory == nullptr)
        CreateBindings();
    return m_EvaluationData.m_AvatarConstant;
}

const stridex::skeleton::SkeletonPose* Animator::GetSkeletonPose() const
{
    const AnimatorEvaluationData& data = m_EvaluationData;
    // The output may exist before it holds a pose, so the ready flag decides; SetVisible lowers it
    // before it evaluates again.
    if (data.m_AvatarConstant == nullptr || data.m_AvatarMemory == nullptr || !data.m_AvatarMemory->m_SkeletonPoseOutputReady ||
        data.m_AvatarOutput == nullptr)
        return nullptr;
    return data.m_AvatarOutput->m_SkeletonPoseOutput;
}

Transform* Animator::GetAvatarRoot()
{
    GameObject* gameObject = GetGameObject();
    Transform* start = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (start == nullptr)
        return nullptr;
    Avatar* avatar = GetAvatar();
    // The same choice CreateBindings makes, but from the current references, so it needs no
    // records.
    return &SelectAvatarRoot(avatar != nullptr ? avatar->GetAsset() : nullptr, *start, m_HasTransformHierarchy);
}

// ---- Binding set ------------------------------------------------------------------------------

bool Animator::IsInitialized()
{
    // HasMemory asks for controller memory. Without a usable controller, each call therefore
    // rebuilds the avatar half and still answers false.
    if (!HasMemory())
        CreateBindings();
    return HasMemory();
}

void Animator::CreateBindings()
{
    GameObject* gameObject = GetGameObject();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // Tested before anything is cleared: a call on an inactive object leaves the existing records
    // alone.
    if (gameObject == nullptr || !gameObject->IsActive() || own == nullptr)
        return;
    // Old records and user-list links go before new ones are made, so neither node is linked when
    // AddUser gets it.
    ClearBindings();

    Avatar* avatar = GetAvatar();
    const stridex::animation::AvatarConstant* avatarConstant = nullptr;
    if (avatar != nullptr)
    {
        avatarConstant = avatar->GetAsset();
        avatar->GetUserList().AddUser(m_AvatarNode);
    }
    // One root search and one walk of the hierarchy from it, read by both halves.
    HierarchyPaths rootPaths;
    Transform& avatarRoot = SelectAvatarRoot(avatarConstant, *own, m_HasTransformHierarchy, &rootPaths);
    InitializeAvatarData(m_EvaluationData, avatarConstant, *own, avatarRoot, m_HasTransformHierarchy, m_Allocator, &rootPaths);

    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    // Leaving here, or at the check below, keeps m_EvaluationBinding at the defaults ClearBindings
    // gave it, since the refresh follows the controller half.
    if (controller == nullptr)
        return;
    // Linked before the asset is checked, so GetBoundController names this controller even if it
    // has no constant or binding set and the controller half is left out.
    controller->GetUserList().AddUser(m_ControllerNode);
    const stridex::animation::ControllerConstant* controllerConstant = controller->GetAsset();
    const AnimationSetBindings* clipBindings = controller->GetAnimationSetBindings();
    if (clipBindings == nullptr || controllerConstant == nullptr)
        return;
    // Same avatar, start and mode as the avatar half: the search would find the same root again.
    InitializeControllerData(m_EvaluationData, *controllerConstant, *clipBindings, avatarRoot, m_HasTransformHierarchy,
                             m_AllowConstantClipSamplingOptimization, m_Allocator, &rootPaths);
    RefreshEvaluationBinding();
}

// Copies the binding data by value, but the pointers inside still lead to the records and assets.
// The view must therefore be refreshed after a build and reset when the records go.
void Animator::RefreshEvaluationBinding()
{
    const AnimatorEvaluationData& data = m_EvaluationData;
    if (data.m_ControllerBindings != nullptr && data.m_ControllerBindings->m_Data != nullptr)
    {
        m_EvaluationBinding = *data.m_ControllerBindings->m_Data;
        // The single clip lives in the controller workspace, not in the binding data, so its
        // address is added to the copy.
        if (data.m_AvatarWorkspace != nullptr && data.m_AvatarWorkspace->m_ControllerWorkspace != nullptr)
            m_EvaluationBinding.m_SingleClip = &data.m_AvatarWorkspace->m_ControllerWorkspace->m_SingleClip;
        return;
    }
    // Without controller bindings, the view carries just the constants and animation set that
    // exist; its other fields keep their defaults.
    stridex::animation::ControllerBindingData binding;
    binding.m_Avatar = data.m_AvatarConstant;
    binding.m_Controller = data.m_ControllerConstant;
    if (data.m_ClipBindings != nullptr)
        binding.m_AnimationSet = data.m_ClipBindings->m_AnimationSet;
    m_EvaluationBinding = binding;
}

void Animator::ClearBindings()
{
    // Raised while the records still exist, so that listeners can let go of what they took from
    // them.
    if (EventManager* events = GetEventManagerPtr())
        events->InvokeObjectEvent(this, kAnimatorClearEvent);
    ReleaseAnimatorEvaluationData(m_EvaluationData, m_Allocator);
    // Reset along with the records, because the view may point into them.
    m_EvaluationBinding = stridex::animation::ControllerBindingData();
    m_ControllerNode.Disconnect();
    m_AvatarNode.Disconnect();
}

// ---- Messages ---------------------------------------------------------------------------------

void Animator::OnTransformChanged(int mask)
{
    // Without controller memory there is nothing to update, and a transform change is no reason to
    // build it.
    if (!HasMemory())
        return;
    GameObject* gameObject = GetGameObject();
    Transform* own = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (own == nullptr)
        return;
    stridex::xform& avatarX = m_EvaluationData.m_AvatarMemory->m_AvatarX;
    // The mask bits are independent: a mask of 3 refreshes position and rotation and leaves the
    // stored scale. Values are read afresh from the transform, so a repeated message does no harm.
    if ((mask & 1) != 0)
        avatarX.t = PositionOf(own->GetPosition());
    if ((mask & 2) != 0)
    {
        const Quaternionf q = own->GetRotation();
        avatarX.q = {q.x, q.y, q.z, q.w};
    }
    if ((mask & 8) != 0)
    {
        const Vector3f s = own->GetLossyScale();
        avatarX.s = {s.x, s.y, s.z, 1.0f};
    }
}

void Animator::OnAddComponent(Component* component)
{
    // Rebuilds the whole list instead of appending. The rebuild removes the old callbacks first,
    // so a renderer already listed is not subscribed twice.
    if (component != nullptr && IsDerivedFrom(component->GetClassID(), kClassID_Renderer))
        InitializeVisibilityCulling();
}

// ---- Visibility -------------------------------------------------------------------------------

void Animator::InitializeVisibilityCulling()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    ClearCullingRenderers();
    // In other modes the animator counts as visible. The flag is set directly, not through
    // SetVisible, so no evaluation starts here.
    if (m_CullingMode != kCullBasedOnRenderers)
    {
        m_Visible = true;
        return;
    }
    if (Transform* transform = gameObject->GetTransform())
        AddCullingRenderers(*transform);
    // With no renderer below there is no event that could raise the flag, so it is lowered here.
    // Otherwise it keeps its value until a renderer reports.
    if (m_CullingRenderers.empty())
        m_Visible = false;
}

// Walks the start object and its descendants, taking one renderer from an object. The list entry
// and the callback are made together, because ClearCullingRenderers uses the list to find the
// callbacks to remove.
void Animator::AddCullingRenderers(Transform& transform)
{
    if (GameObject* owner = transform.GetGameObject())
        if (Renderer* renderer = static_cast<Renderer*>(owner->FindComponentDerivedFrom(kClassID_Renderer)))
        {
            m_CullingRenderers.push_back(renderer);
            if (EventManager* events = GetEventManagerPtr())
                events->AddEventCallback(renderer, &Animator::RendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            AddCullingRenderers(*child);
}

void Animator::ClearCullingRenderers()
{
    // The callbacks go before the list is emptied, since the list is the record of which renderers
    // were subscribed.
    if (EventManager* events = GetEventManagerPtr())
        for (Renderer* renderer : m_CullingRenderers)
            events->RemoveEventCallback(renderer, &Animator::RendererEvent, this);
    m_CullingRenderers.clear();
}

bool Animator::AnyRendererVisible() const
{
    for (const Renderer* renderer : m_CullingRenderers)
        if (renderer->IsVisibleInScene())
            return true;
    return false;
}

void Animator::RendererEvent(void* userData, Object* sender, int kind)
{
    Animator* animator = static_cast<Animator*>(userData);
    switch (kind)
    {
        case kBecameVisibleEvent:
            // One visible renderer is enough, so the others need no look.
            animator->SetVisible(true);
            break;
        case kBecameInvisibleEvent:
            // Others may still be in view: with two visible renderers, the first to vanish leaves
            // the animator visible and the second hides it.
            animator->SetVisible(animator->AnyRendererVisible());
            break;
        case kWillDestroyEvent:
        {
            DynamicArray<Renderer*>& list = animator->m_CullingRenderers;
            // The dying renderer leaves the list before visibility is asked for, so
            // AnyRendererVisible does not touch it. Order in the list has no meaning, so the last
            // entry fills the gap: removing A from A, B, C leaves C, B.
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i] == sender)
                {
                    list[i] = list.back();
                    list.pop_back();
                    break;
                }
            animator->SetVisible(animator->AnyRendererVisible());
            break;
        }
        default:
            break;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool was = m_Visible;
    m_Visible = visible;
    // Only a change from hidden to visible goes on. Staying visible or becoming hidden just stores
    // the flag.
    if (was || !visible)
        return;
    const float deltaTime = GetAnimatorDeltaTime();
    // IsInitialized stands last because it may build the records; the cheaper tests first avoid
    // that when no time passes or the animator is not registered.
    if (deltaTime == 0.0f || !IsInManagerList() || !IsInitialized())
        return;
    // Catch up at once rather than a frame late: phase 1 only for an animator never evaluated.
    stridex::animation::AvatarMemory& memory = *m_EvaluationData.m_AvatarMemory;
    // Read before the next line overwrites it, because the call below takes the earlier value.
    const bool firstEval = memory.m_FirstEval;
    memory.m_FirstEval = true;
    // Until the evaluation delivers a new pose, GetSkeletonPose answers null instead of the one
    // from before the animator was hidden.
    memory.m_SkeletonPoseOutputReady = false;
    // UpdateAnimators takes an array of animator pointers; the address of this local serves as an
    // array of one.
    Animator* self = this;
    UpdateAnimators(&self, 1, firstEval, true, deltaTime, 0.0f);
}
