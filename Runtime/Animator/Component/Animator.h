#pragma once
// The Animator component: plays a controller asset on its object's transform hierarchy,
// optionally through an avatar. It builds its runtime records and bindings on first use (and
// lets them go when it is deactivated or an asset it uses changes), joins the animator manager
// while it is enabled, active and has a controller, and, with culling mode 1, computes its pose
// only while a renderer below it is visible. The evaluation itself is AnimatorUpdate.h.
#include <cstdint>
#include "Runtime/Animator/Bindings/AnimatorBindingSetup.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

class Avatar;
class Renderer;
class RuntimeAnimatorController;

// A layer's state as scripts read it.
struct AnimatorStateInfo
{
    int32_t nameHash = 0;
    int32_t pathHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    int32_t tagHash = 0;
    int32_t loop = 0;
};

// What a parameter access by identifier answers.
enum AnimatorParameterStatus
{
    kParameterDone = 0,
    kParameterTypeMismatch = 1,
    kParameterNotFound = 2,
    kParameterNoMemory = 3,
    kParameterCurveDriven = 4,
};

class Animator : public Behaviour
{
    REGISTER_CLASS(Animator, Behaviour, kClassID_Animator);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum CullingMode
    {
        kCullAlwaysAnimate = 0,
        kCullBasedOnRenderers = 1,
    };
    enum UpdateMode
    {
        kUpdateNormal = 0,
        kUpdateAnimatePhysics = 1,
        kUpdateUnscaledTime = 2,
    };

    Animator(MemLabel label, ObjectCreationMode mode);
    ~Animator() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void CheckConsistency() override {}
    void ResetFields() override;
    void Deactivate(int deactivateMode) override;

    // ---- Binding set --------------------------------------------------------------------------
    // Builds the runtime records and bindings (releasing any first); nothing without an active
    // game object. Without a controller, or one without a binding set, only the avatar half.
    void CreateBindings();
    // Releases everything CreateBindings built; a second call does nothing.
    void ClearBindings();
    // Builds the set when it has no controller memory yet; true when one exists afterwards.
    bool IsInitialized();
    // An avatar memory with a controller memory (no building).
    bool HasMemory() const { return m_EvaluationData.HasControllerMemory(); }
    AnimatorEvaluationData& GetEvaluationData() { return m_EvaluationData; }
    const AnimatorEvaluationData& GetEvaluationData() const { return m_EvaluationData; }
    // What the evaluation jobs take: the constants, clip table, defaults and node map.
    const stridex::animation::ControllerBindingData& GetEvaluationBinding() const { return m_EvaluationBinding; }
    stridex::memory::StridexAllocator& GetRuntimeAllocator() { return m_Allocator; }

    // ---- Assets ---------------------------------------------------------------------------------
    Avatar* GetAvatar() const;
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // The controller the records were built from (the one whose user list holds the animator),
    // without a look-up; null when none is bound.
    RuntimeAnimatorController* GetBoundController() const;
    // Builds the set when there is no avatar memory; the default constant when there is no
    // avatar.
    const stridex::animation::AvatarConstant* GetAvatarConstant();
    // The evaluated skeleton pose once the jobs produced one, else null.
    const stridex::skeleton::SkeletonPose* GetSkeletonPose() const;
    // The transform that stands for the avatar's root.
    Transform* GetAvatarRoot();
    void SetAvatar(Avatar* avatar);
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    int GetAvatarInstanceID() const { return m_Avatar.GetInstanceID(); }
    int GetControllerInstanceID() const { return m_Controller.GetInstanceID(); }

    // ---- Settings -------------------------------------------------------------------------------
    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode) { m_CullingMode = mode; }
    int GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int mode) { m_UpdateMode = mode; }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    void SetAllowConstantClipSamplingOptimization(bool value) { m_AllowConstantClipSamplingOptimization = value; }
    float GetSpeed() const { return m_Speed; }
    // No clamping: negative and zero speeds evaluate as given.
    void SetSpeed(float speed) { m_Speed = speed; }

    // ---- Playback and parameters (AnimatorPlayback.cpp) ---------------------------------------
    // Script requests between evaluations, on the records the last build made: without them
    // they do nothing and are not kept for later. Layer and state errors are logged.
    bool ValidateLayerIndex(int layer) const;
    // Layer -1 picks the first unsynchronized layer that holds the state (layer 0 for hash 0);
    // a normalized time of minus infinity keeps a state that already plays as it is.
    void GotoState(int layer, int32_t stateHash, float normalizedTime, float transitionDuration, float transitionTime);
    // The current (or, during a transition, the next) state; false leaves info as it was.
    bool GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info) const;
    bool IsInTransition(int layer) const;
    bool SetLayerWeight(int layer, float weight);
    // Both phases on this animator alone, enabled and registered or not (the behaviour's own
    // per-frame Update stays as it is: the manager steps animators).
    using Behaviour::Update;
    void Update(float deltaTime);
    AnimatorParameterStatus GetFloatID(int32_t id, float& value) const;
    AnimatorParameterStatus SetFloatID(int32_t id, float value);
    AnimatorParameterStatus GetBoolID(int32_t id, bool& value) const;
    AnimatorParameterStatus SetBoolID(int32_t id, bool value);
    AnimatorParameterStatus SetTrigger(int32_t id) { return SetBoolID(id, true); }
    AnimatorParameterStatus ResetTrigger(int32_t id) { return SetBoolID(id, false); }

    // ---- Root motion of the last phase 1 ---------------------------------------------------
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    void SetRootMotionDeltas(const Vector3f& position, const Quaternionf& rotation)
    {
        m_DeltaPosition = position;
        m_DeltaRotation = rotation;
    }

    // ---- Manager lists --------------------------------------------------------------------------
    int GetNormalListIndex() const { return m_NormalListIndex; }
    int GetPhysicsListIndex() const { return m_PhysicsListIndex; }
    void SetNormalListIndex(int index) { m_NormalListIndex = index; }
    void SetPhysicsListIndex(int index) { m_PhysicsListIndex = index; }
    bool IsInManagerList() const { return m_NormalListIndex != -1 || m_PhysicsListIndex != -1; }
    // Joins or leaves the manager after a load: wanted with a non-zero controller reference
    // while the behaviour counts as added.
    void UpdateManagerRegistration();

    // ---- Messages -------------------------------------------------------------------------------
    void OnTransformChanged(int mask);
    void OnAddComponent(Component* component);

    // ---- Visibility (culling mode 1) -----------------------------------------------------------
    bool IsVisible() const { return m_Visible; }
    // Stores the flag; turning visible evaluates the animator at once when time advances.
    void SetVisible(bool visible);
    void InitializeVisibilityCulling();
    void ClearCullingRenderers();
    bool AnyRendererVisible() const;
    const DynamicArray<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    static void RendererEvent(void* userData, Object* sender, int kind);

    // Exposed for the manager, which calls them as the behaviour machinery does.
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The first layer, in order, whose state machine holds the state; -1 when none does.
    int FindStateInLayers(int32_t stateHash) const;
    // The parameter's value constant when the controller memory exists and has it.
    AnimatorParameterStatus FindParameter(int32_t id, const stridex::ValueConstant*& value) const;
    void AddCullingRenderers(Transform& transform);
    // The evaluation's view of the bindings, refreshed after every build.
    void RefreshEvaluationBinding();

    int32_t m_NormalListIndex;
    int32_t m_PhysicsListIndex;
    bool m_Visible;
    int32_t m_CullingMode;
    int32_t m_UpdateMode;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    stridex::memory::StridexAllocator m_Allocator;
    AnimatorEvaluationData m_EvaluationData;
    stridex::animation::ControllerBindingData m_EvaluationBinding;
    Vector3f m_DeltaPosition;
    Quaternionf m_DeltaRotation;
    bool m_ApplyRootMotion;
    float m_Speed;
    DynamicArray<Renderer*> m_CullingRenderers;
    UserListNode m_AvatarNode;
    UserListNode m_ControllerNode;
    bool m_AllowConstantClipSamplingOptimization;
    bool m_HasTransformHierarchy;
};
