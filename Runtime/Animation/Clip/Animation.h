#pragma once
// The legacy Animation component: one AnimationState per clip of its list, started,
// cross-faded, queued and stopped on request, advanced once per frame (or fixed step when it
// animates physics) by the legacy update lists, and sampled into the transforms, active flags,
// blend shapes, materials and serialized fields its clips' curves are bound to
// (AnimationBinder.h), blending the weighted states (AnimationBlend.cpp).
#include <cstdint>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"

class Renderer;
class Transform;

// One bound value. kind is the low 4 bits of bindType; the channel index of a blend shape and
// the component of a material property sit above them. The material property's ID is kept
// whole in propertyID (built-in IDs use the top bits).
struct LegacyBoundCurve
{
    enum Kind
    {
        kUnbound = 0,
        kPosition = 1,
        kRotation = 2,
        kScale = 3,
        kFloat = 5,
        kBool = 6,
        kBlendShape = 7,
        kActive = 8,
        kMaterialReference = 9,
        kSpriteReference = 10,
        kMaterialFloat = 11,
        kMaterialComponent = 12,
        kMaterialScaleOffset = 13,
    };

    int32_t targetInstanceID = 0;
    // The written value's address (transform kinds, native fields); the byte offset into the
    // managed instance for a script's field; the material index for the material kinds.
    intptr_t target = 0;
    int32_t bindType = 0;
    uint32_t stateMask = 0;
    Object* targetObject = nullptr;
    int32_t propertyID = -1;
    // Script fields are found in the component's current managed instance at each write.
    bool scriptField = false;

    int GetKind() const { return bindType & 0xF; }
};

class Animation : public Behaviour, public LegacyAnimationPlayer
{
    REGISTER_CLASS(Animation, Behaviour, kClassID_Animation);
    DECLARE_OBJECT_SERIALIZE();
public:
    enum PlayMode
    {
        kStopSameLayer = 0,
        kQueueSameLayer = 1,
        kStopAll = 4,
    };
    enum CullingType
    {
        kAlwaysAnimate = 0,
        kBasedOnRenderers = 1,
    };
    enum
    {
        kRebindDirty = 1,
        kSortDirty = 2,
    };
    static const int kActiveStateCacheSize = 32;

    struct QueuedAnimation
    {
        int32_t playMode = 0;
        int32_t reserved = 0;
        float fadeLength = 0.0f;
        AnimationState* state = nullptr;
    };
    typedef std::vector<AnimationState*> States;
    typedef std::vector<PPtr<AnimationClip>> Clips;

    Animation(MemLabel label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();
    static void CleanupClass();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int deactivateMode) override;

    bool Play(const char* name, int mode);
    void CrossFade(const char* name, float fadeLength, int mode);
    bool PlayDefaultAnimation(int mode);
    void Stop();
    void Sample();
    bool IsPlaying() const;
    bool IsPlaying(const char* name);
    AnimationState* GetState(const char* name);
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();
    void SetWrapMode(int mode);
    void AddClip(AnimationClip* clip, const char* newName, int firstFrame, int lastFrame, bool addLoopFrame);
    AnimationState* QueueCrossFade(AnimationState& state, bool playNow, int mode, float fadeLength);
    void CrossFadeState(AnimationState& target, int mode, bool clearQueue, float fadeLength);
    void UpdateAnimation(double time) override;
    void SampleInternal();
    void SetVisible(bool visible);
    void BuildAnimationStates();

    // Serialized settings.
    AnimationClip* GetClip() const { return m_Animation; }
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    Clips& GetClips() { return m_Animations; }
    int GetWrapMode() const { return m_WrapMode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool value) { m_PlayAutomatically = value; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // Moves the component to the other update list.
    void SetAnimatePhysics(bool value);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);

    // Run-time state, for the binder, the blend and tests.
    States& GetStates() { return m_States; }
    const std::vector<QueuedAnimation>& GetQueue() const { return m_Queue; }
    std::vector<LegacyBoundCurve>& GetBoundCurves() { return m_BoundCurves; }
    std::vector<Transform*>& GetAffectedTransforms() { return m_AffectedTransforms; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    void SetTransformChangeMask(int mask) { m_TransformChangeMask = mask; }
    AnimationState** GetActiveStates() { return m_ActiveStates; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }
    void SetActiveStateCount(int count) { m_ActiveStateCount = count; }
    uint32_t GetDirtyFlags() const { return m_DirtyFlags; }
    void SetDirty(uint32_t bits) { m_DirtyFlags |= bits; }
    void ClearDirty(uint32_t bits) { m_DirtyFlags &= ~bits; }
    bool GetVisible() const { return m_Visible; }
    bool IsInUpdateList() const { return m_Node.IsLinked(); }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    template<class Compare> AnimationState* FindState(Compare compare);
    void DeleteStates();
    void SortStates();
    void ProcessQueue(bool& needsSample);
    // Removes the queue entries of the state (it is being deleted).
    void ForgetQueuedState(AnimationState* state);
    void GatherCullingRenderers();
    void StopWatchingRenderers();
    void RecomputeVisibility();
    static void OnRendererEvent(void* userData, Object* sender, int kind);
    int WrapModeOf(const AnimationClip& clip) const;
    // Warns about a clip of another kind.
    bool IsLegacyClip(const AnimationClip& clip) const;
    AnimationState* NewState(const char* name, AnimationClip* clip, bool queuedClone);

    PPtr<AnimationClip> m_Animation;
    Clips m_Animations;
    int32_t m_WrapMode;
    bool m_PlayAutomatically;
    bool m_AnimatePhysics;
    int32_t m_CullingType;

    std::vector<Transform*> m_AffectedTransforms;
    int32_t m_TransformChangeMask;
    std::vector<Renderer*> m_CullingRenderers;
    std::vector<LegacyBoundCurve> m_BoundCurves;
    States m_States;
    AnimationState* m_ActiveStates[kActiveStateCacheSize];
    int32_t m_ActiveStateCount;
    uint32_t m_DirtyFlags;
    bool m_Visible;
    LegacyAnimationNode m_Node;
    std::vector<QueuedAnimation> m_Queue;
};

// The binder (AnimationBinder.cpp).
uint32_t ElfHash(const char* text);
uint32_t LegacyCurveHash(const char* path, const char* attribute);
void RebuildStateBindings(Animation& animation);
// False when a target has gone: the bindings were released and dirty bit 0 set.
bool ValidateBoundCurves(Animation& animation);
bool SetBoundCurveFloat(LegacyBoundCurve& curve, float value);
void SendAnimatedTransformsChanged(Animation& animation);
// Start-up and clean-up of the type-tree cache.
void InitializeLegacyBindingCache();
void CleanupLegacyBindingCache();

// The blend (AnimationBlend.cpp).
bool UpdateActiveStateCache(Animation& animation);
void BlendActiveStates(Animation& animation);
void BlendAllStates(Animation& animation);
void BlendAdditiveStates(Animation& animation);
// w[k] for the states with participation p[k] (list order, higher layers first).
void ComputeLayerWeights(AnimationState* const* states, const bool* participation, int count, float* weights);

// The clip-based animation calls of the scripts (AnimationBindings.cpp), installed when the
// component's class starts.
void RegisterAnimationInternalCalls();
