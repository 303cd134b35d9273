/*
 * Plays legacy clips by turning requests into enabled flags, weights and fades on AnimationState
 * objects, which are built from the clip list on first use. UpdateAnimation advances those states,
 * deletes the ones pending destruction, starts queued fades that are due and then calls
 * SampleInternal, which rebinds and sorts when dirty before it blends. Code that changes the state
 * list sets a bit in m_DirtyFlags or zeroes m_ActiveStateCount, so that stale bindings, order or
 * cached pointers are not used. Renderer visibility events help decide whether the component sits
 * in an update list.
 */
#include "Runtime/Animation/Clip/Animation.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "Runtime/Animation/Clip/AnimationClipRange.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// A clone of "Run" is called "Run - Queued Clone". Several clones of one state share that name, so
// a look-up by name finds just the first of them.
const char* const kQueuedCloneSuffix = " - Queued Clone";

// Records are matched to states by list index alone, so both sides must hold their states in the
// same order for the values to land on the right ones.
class AnimationStateNetworkProvider : public IAnimationStateNetworkProvider
{
public:
    int GetStateCount(Component& animation) override { return static_cast<Animation&>(animation).GetStateCount(); }
    void Serialize(Component& component, AnimationStateNetworkRecord* records, int count) override
    {
        Animation& animation = static_cast<Animation&>(component);
        // GetStateCount also builds the states if needed, so the indices below are valid. With 8
        // records and 5 states, records 5 to 7 are left untouched.
        count = std::min(count, animation.GetStateCount());
        for (int i = 0; i < count; ++i)
        {
            AnimationState& state = *animation.GetStateAtIndex(i);
            records[i].enabled = state.GetEnabled();
            records[i].weight = state.GetWeight();
            records[i].time = float(state.GetTime());
        }
    }
    // The records come from a peer: never more states are set than exist.
    void Deserialize(Component& component, const AnimationStateNetworkRecord* records, int count) override
    {
        Animation& animation = static_cast<Animation&>(component);
        count = std::min(count, animation.GetStateCount());
        for (int i = 0; i < count; ++i)
        {
            AnimationState& state = *animation.GetStateAtIndex(i);
            state.SetEnabled(records[i].enabled);
            state.SetWeight(false, records[i].weight);
            state.SetTime(records[i].time);
        }
    }
};

// Created in InitializeClass and deleted in CleanupClass; one instance serves all components
// because it holds no state of its own.
AnimationStateNetworkProvider* s_NetworkProvider = nullptr;

// kStopAll is tested as a bit, and without it only states on the given layer match. Mode 4 covers
// layers 0 and 3 alike, while mode 0 with layer 0 covers layer 0 only.
bool InScope(int mode, const AnimationState& state, int layer)
{
    return (mode & Animation::kStopAll) != 0 || state.GetLayer() == layer;
}

// The small threshold keeps an enabled state that has faded to almost nothing from forcing a
// sample by itself.
bool SamplesState(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.GetEnabled() && state.GetWeight() > 0.0001f;
}

// Higher layers first; within a layer names in descending byte order.
bool StateComesFirst(const AnimationState* a, const AnimationState* b)
{
    // "Idle" on layer 2 sorts before "Walk" on layer 0, and on one layer "Walk" sorts before
    // "Idle". ComputeLayerWeights depends on the higher layers coming first. Clones with equal
    // names have no fixed order among themselves, as std::sort isn't stable.
    if (a->GetLayer() != b->GetLayer())
        return a->GetLayer() > b->GetLayer();
    return std::strcmp(a->GetName().c_str(), b->GetName().c_str()) > 0;
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(Animation, &Animation::InitializeClass, nullptr, &Animation::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(Animation)

void Animation::InitializeClass()
{
    if (s_NetworkProvider == nullptr)
    {
        s_NetworkProvider = new AnimationStateNetworkProvider();
        SetAnimationStateNetworkProvider(s_NetworkProvider);
    }
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    RegisterAnimationInternalCalls();
}

void Animation::CleanupClass()
{
    // A provider that someone else has installed since is left in place. Ours is unregistered
    // before it is deleted, so the global never points at freed memory.
    if (GetAnimationStateNetworkProvider() == s_NetworkProvider)
        SetAnimationStateNetworkProvider(nullptr);
    delete s_NetworkProvider;
    s_NetworkProvider = nullptr;
}

// m_Visible starts false, so a component culled by its renderers stays out of the update lists
// until one of them is found visible.
Animation::Animation(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_WrapMode(0), m_PlayAutomatically(true), m_AnimatePhysics(false), m_CullingType(kAlwaysAnimate),
      m_TransformChangeMask(0), m_ActiveStates{}, m_ActiveStateCount(0), m_DirtyFlags(0), m_Visible(false), m_Node(this)
{
}

Animation::~Animation()
{
    // The event callbacks hold a raw pointer to this component, so they have to go before it does.
    StopWatchingRenderers();
    DeleteStates();
    m_Node.Unlink();
}

// The component owns its states through raw pointers. The queue and the active-state cache point
// at the same objects, so they are emptied together with the list.
void Animation::DeleteStates()
{
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", kMetaFlag800);
    transfer.Transfer(m_Animations, "m_Animations", kMetaFlag800);
    // A remapping pass is concerned only with object references, and both reference fields have
    // been transferred by now.
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.Transfer(m_WrapMode, "m_WrapMode");
        transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kMetaFlag800);
        transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
        // The two bools before this take a byte each; the padding realigns the stream for the
        // 32-bit culling type.
        transfer.Align();
        transfer.Transfer(m_CullingType, "m_CullingType");
        // Stored values 2 and 3 have no enumerator here and are folded into kBasedOnRenderers, on
        // reading only.
        if constexpr (TransferFunction::kIsReading)
            if (m_CullingType == 2 || m_CullingType == 3)
                m_CullingType = kBasedOnRenderers;
    }
}

IMPLEMENT_OBJECT_SERIALIZE(Animation)

int Animation::WrapModeOf(const AnimationClip& clip) const
{
    // The clip's own mode wins, and 0 in the clip means that it has none: clip 0 with component 2
    // gives 2, clip 1 with component 2 gives 1.
    return clip.GetWrapMode() != 0 ? clip.GetWrapMode() : m_WrapMode;
}

AnimationState* Animation::NewState(const char* name, AnimationClip* clip, bool queuedClone)
{
    AnimationState* state = new AnimationState();
    state->Init(name, clip, WrapModeOf(*clip), queuedClone, GetLegacyAnimationTime());
    return state;
}

bool Animation::IsLegacyClip(const AnimationClip& clip) const
{
    if (clip.GetAnimationType() == AnimationClip::kLegacy)
        return true;
    WarningStringObject(FormatString("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip.GetName(), GetName()),
                        clip.GetInstanceID());
    return false;
}

// Does nothing once states exist, so look-ups can call it freely. Missing and non-legacy clips are
// skipped, so state indices can differ from clip indices: the list Walk, null, Run gives state 0
// for Walk and state 1 for Run. If every clip is skipped the list stays empty and the next call
// tries again.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!IsLegacyClip(*clip))
            continue;
        m_States.push_back(NewState(clip->GetName(), clip, false));
    }
    // Gathering ends in AddToManager by way of SetVisible, and AddToManager refuses a component
    // without states, so the list has to be filled first.
    if (m_CullingType == kBasedOnRenderers)
        GatherCullingRenderers();
    m_DirtyFlags |= kRebindDirty;
    AddToManager();
}

// The name and clip look-ups both go through here, so the states are built before either searches.
// The first match in list order wins.
template<class Compare>
AnimationState* Animation::FindState(Compare compare)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (compare(*state))
            return state;
    return nullptr;
}

AnimationState* Animation::GetState(const char* name)
{
    return FindState([name](const AnimationState& state) { return std::strcmp(state.GetName().c_str(), name) == 0; });
}

// The index isn't checked; callers keep it from 0 to GetStateCount() - 1.
AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildAnimationStates();
    return m_States[size_t(index)];
}

int Animation::GetStateCount()
{
    BuildAnimationStates();
    return int(m_States.size());
}

namespace
{
void ReportNotFound(const char* name, int instanceID)
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call "
                             "this function only for existing animations.",
                             name, name),
                      instanceID);
}

void ReportNotAttached(const AnimationState& state, int instanceID)
{
    ErrorStringObject(FormatString("The animation state %s could not be played because it is not attached to the animation component!\nYou have to provide an animation "
                             "state that is attached to the same animation component.",
                             state.GetName().c_str()),
                      instanceID);
}
} // namespace

// Only kQueueSameLayer waits its turn; the other modes switch at once with no fade. True means
// that the state was found, even if it was merely queued.
bool Animation::Play(const char* name, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, GetInstanceID());
        return false;
    }
    if (mode == kQueueSameLayer)
        QueueCrossFade(*state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(*state, mode, true, 0.0f);
    return true;
}

void Animation::CrossFade(const char* name, float fadeLength, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportNotFound(name, GetInstanceID());
        return;
    }
    CrossFadeState(*state, mode, true, fadeLength);
}

// Matches on the clip object and not on its name. Having no default clip is a quiet false, whereas
// a default clip absent from the states is logged.
bool Animation::PlayDefaultAnimation(int mode)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    AnimationState* state = FindState([clip](const AnimationState& s) { return s.GetClip() == clip; });
    if (state == nullptr)
    {
        LogStringObject("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    if (mode == kQueueSameLayer)
        QueueCrossFade(*state, false, kStopSameLayer, 0.0f);
    else
        CrossFadeState(*state, mode, true, 0.0f);
    return true;
}

// Brings the target to weight 1 and the other states in scope to 0. With kStopSameLayer and a fade
// of 0.3, states on the target's layer fade over 0.3 while other layers carry on untouched. Fades
// of 0.001 or less switch immediately, and the outgoing states are then stopped as well. The
// search for the target shares this loop, so an unattached target is reported only at the end.
void Animation::CrossFadeState(AnimationState& target, int mode, bool clearQueue, float fadeLength)
{
    const int layer = target.GetLayer();
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (state == &target)
        {
            found = true;
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->Fade(false, 1.0f, fadeLength);
            else
                state->SetWeight(false, 1.0f);
            state->SetFadeOutLength(fadeLength);
        }
        else if (InScope(mode, *state, layer))
        {
            if (fadeLength > 0.001f)
                state->Fade(true, 0.0f, fadeLength);
            else
            {
                state->Stop();
                state->SetWeight(false, 0.0f);
            }
        }
    }
    // A direct request also cancels queued clones in its scope. They are only marked here, since
    // UpdateAnimation does the deleting. ProcessQueue passes false, so that starting one entry
    // doesn't throw away those waiting behind it.
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            if (InScope(mode, *clone, layer))
            {
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
                clone->Stop();
                clone->SetAutoDestroy(true);
                clone->MarkForRemoval();
            }
            else
                ++i;
        }
    }
    if (!found)
        ReportNotAttached(target, GetInstanceID());
}

// Queues a clone and not the state itself, so the original can still be playing when its repeat
// begins. The clone belongs to m_States; callers must not delete the returned pointer or count on
// it outliving the clone's removal in UpdateAnimation.
AnimationState* Animation::QueueCrossFade(AnimationState& state, bool playNow, int mode, float fadeLength)
{
    BuildAnimationStates();
    // A state can belong to another component, so membership is checked by pointer before anything
    // is cloned.
    if (std::find(m_States.begin(), m_States.end(), &state) == m_States.end())
    {
        ReportNotAttached(state, GetInstanceID());
        return nullptr;
    }
    EngineString name = state.GetName();
    name += kQueuedCloneSuffix;
    AnimationState* clone = new AnimationState();
    clone->Init(name.c_str(), state.GetClip(), state.GetWrapMode(), true, GetLegacyAnimationTime());
    clone->SetParentName(state.GetName().c_str());
    clone->SetLayer(state.GetLayer());
    clone->ShareCurves(state);
    m_States.push_back(clone);
    // Appending breaks the layer order, so a sort is requested. The curves are shared with the
    // source state, and no rebind is asked for.
    m_DirtyFlags |= kSortDirty;
    clone->SetAutoDestroy(true);
    if (playNow)
        CrossFadeState(*clone, mode, true, fadeLength);
    else
        m_Queue.push_back(QueuedAnimation{mode, 0, fadeLength, clone});
    return clone;
}

// Has to run before a state is deleted, because ProcessQueue dereferences the state of each entry
// it visits.
void Animation::ForgetQueuedState(AnimationState* state)
{
    std::erase_if(m_Queue, [state](const QueuedAnimation& entry) { return entry.state == state; });
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

bool Animation::IsPlaying(const char* name)
{
    const AnimationState* named = GetState(name);
    if (named != nullptr && named->GetEnabled())
        return true;
    // A queued repeat counts as its parent playing: "Run" is reported as playing while only "Run -
    // Queued Clone" is enabled.
    for (const AnimationState* state : m_States)
        if (state->GetEnabled() && (state->GetFlags() & AnimationState::kQueuedClone) && std::strcmp(state->GetParentName().c_str(), name) == 0)
            return true;
    return false;
}

// Overwrites the mode of existing states even where the clip has its own. States built later go
// through WrapModeOf again, where the clip's mode takes precedence.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

void Animation::AddClip(AnimationClip* source, const char* newName, int firstFrame, int lastFrame, bool addLoopFrame)
{
    if (source == nullptr)
        return;
    if (!IsLegacyClip(*source))
        return;
    AnimationClip* clip = source;
    // INT_MIN and INT_MAX stand for an open start and end. Without a range, and with the name
    // unchanged, the source clip itself is listed; otherwise a copy is made, so the source keeps
    // its name and curves.
    const bool ranged = addLoopFrame || firstFrame != INT_MIN || lastFrame != INT_MAX;
    if (ranged || std::strcmp(newName, source->GetName()) != 0)
    {
        clip = static_cast<AnimationClip*>(CreateObjectByClassId(kClassID_AnimationClip, 0, source->GetMemoryLabel(), kCreateObjectDefault));
        CopySerializedData(*source, *clip);
        clip->SetName(newName);
        if (ranged)
        {
            // The copy keeps the source's other serialized settings but takes its curves only from
            // the range. Frames 15 to 45 at a rate of 30 become 0.5 to 1.5 seconds.
            clip->RemoveAllCurves();
            const float rate = source->GetSampleRate();
            CopyAnimationClipRange(*source, *clip, addLoopFrame, float(firstFrame) / rate, float(lastFrame) / rate);
        }
    }
    auto named = std::find_if(m_Animations.begin(), m_Animations.end(), [newName](const PPtr<AnimationClip>& reference) {
        const AnimationClip* listed = reference;
        return listed != nullptr && std::strcmp(listed->GetName(), newName) == 0;
    });
    // Replacing the entry in place keeps the list from gaining a second clip of this name.
    if (named != m_Animations.end())
        *named = clip;
    else
        m_Animations.push_back(clip);
    // With no states yet, the new clip waits for BuildAnimationStates. Adding its state now would
    // make the list non-empty and stop the other clips' states from ever being built.
    if (m_States.empty())
        return;
    m_DirtyFlags |= kRebindDirty;
    auto old = std::find_if(m_States.begin(), m_States.end(), [newName](const AnimationState* s) { return std::strcmp(s->GetName().c_str(), newName) == 0; });
    if (old != m_States.end())
    {
        // A queued clone of that name leaves the queue with it.
        ForgetQueuedState(*old);
        delete *old;
        m_States.erase(old);
        // The cache may still hold the pointer just deleted; a count of 0 keeps it from being
        // read.
        m_ActiveStateCount = 0;
    }
    m_States.push_back(NewState(newName, clip, false));
}

// Starts an entry once the time left in its scope is no more than its fade length, so that the
// fade ends about when the old animation does. For a state of length 2.0 at time 1.8, 0.2 is left
// and a fade of 0.3 starts; at time 1.5, 0.5 is left and it waits. With nothing enabled the time
// left is 0 and the entry starts at once.
void Animation::ProcessQueue(bool& needsSample)
{
    // A negative value means not computed yet. One pass fills both times, but layerTime holds for
    // timeLayer only, so an entry on another layer triggers a new pass.
    float layerTime = -1.0f;
    float allTime = -1.0f;
    int timeLayer = 0;
    auto compute = [this, &layerTime, &allTime, &timeLayer](int layer) {
        timeLayer = layer;
        layerTime = 0.0f;
        allTime = 0.0f;
        for (const AnimationState* state : m_States)
        {
            if (!state->GetEnabled())
                continue;
            // States in kWrapLoop or a higher mode don't run out, so an entry behind one waits
            // until that state is disabled.
            const float left = state->GetWrapMode() >= kWrapLoop ? std::numeric_limits<float>::infinity() : float(state->GetLength() - state->GetTime());
            allTime = std::max(allTime, left);
            if (state->GetLayer() == layer)
                layerTime = std::max(layerTime, left);
        }
    };
    for (size_t i = 0; i < m_Queue.size();)
    {
        // Copied by value because the entry is erased before its fields are used for the
        // cross-fade.
        const QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float time;
        if (entry.playMode == kStopAll)
        {
            if (allTime < 0.0f)
                compute(layer);
            time = allTime;
        }
        else
        {
            if (timeLayer != layer || layerTime < 0.0f)
                compute(layer);
            time = layerTime;
        }
        if (entry.fadeLength >= time)
        {
            m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            CrossFadeState(*entry.state, entry.playMode, false, entry.fadeLength);
            needsSample = true;
            // The clone just started now counts towards the time left, so the next entry is
            // measured against it and doesn't start on outdated numbers.
            layerTime = allTime = -1.0f;
        }
        else
            ++i;
    }
}

// The order matters: states advance first, dead ones are then removed, the queue is processed
// against the survivors, and sampling comes last so that it sees all of these changes.
void Animation::UpdateAnimation(double time)
{
    std::vector<AnimationState*> stopped;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        // States that return 1 get one last sample below. Those pending destruction are left out,
        // as the next loop deletes them.
        if (state->GetEnabled() && state->UpdateAnimationState(time, this) == 1 && !state->IsPendingDestroy())
            stopped.push_back(state);
    }
    bool needsSample = false;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        if (SamplesState(*state))
            needsSample = true;
        // A state's mask uses the same bits as m_DirtyFlags, so 2 asks for a sort. It is collected
        // before the state can be deleted.
        m_DirtyFlags |= uint32_t(state->GetDirtyMask());
        state->ClearDirtyMask();
        if (state->IsPendingDestroy())
        {
            // The queue and the stopped list both hold this pointer, so it is taken out of them
            // before the delete.
            ForgetQueuedState(state);
            std::erase(stopped, state);
            delete state;
            m_States.erase(m_States.begin() + std::ptrdiff_t(i));
            m_DirtyFlags |= kSortDirty;
            m_ActiveStateCount = 0;
        }
        else
            ++i;
    }
    ProcessQueue(needsSample);
    // Begin and end bracket the sample, which is forced even if no state passed SamplesState, so
    // that stopped states contribute once more.
    for (AnimationState* state : stopped)
        state->BeginFinalSample();
    if (!stopped.empty())
        needsSample = true;
    if (needsSample)
        SampleInternal();
    for (AnimationState* state : stopped)
        state->EndFinalSample();
}

// Applies the current times and weights without advancing them, and neither starts queued entries
// nor deletes states.
void Animation::Sample()
{
    bool any = false;
    for (AnimationState* state : m_States)
    {
        if (SamplesState(*state))
            any = true;
        m_DirtyFlags |= uint32_t(state->GetDirtyMask());
        state->ClearDirtyMask();
    }
    if (any)
        SampleInternal();
}

void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(), &StateComesFirst);
}

void Animation::SampleInternal()
{
    // Must come first: if a bound target has gone, this releases the bindings and sets
    // kRebindDirty, which the next step acts on.
    ValidateBoundCurves(*this);
    if (m_DirtyFlags & kRebindDirty)
        RebuildStateBindings(*this);
    if (m_DirtyFlags & kSortDirty)
    {
        SortStates();
        m_DirtyFlags &= ~uint32_t(kSortDirty);
        // Sorting moves the states, so the cached selection no longer matches the list order and
        // is dropped.
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    // If the cache can't be used, all states are blended directly. If it can but is empty, the
    // weighted blend is skipped, yet additive states are still applied.
    const bool cached = UpdateActiveStateCache(*this);
    if (cached && m_ActiveStateCount > 0)
        BlendActiveStates(*this);
    else if (!cached)
        BlendAllStates(*this);
    BlendAdditiveStates(*this);
    SendAnimatedTransformsChanged(*this);
}

// Unlinking first makes repeated calls harmless and lets SetAnimatePhysics move a linked component
// to the other list. The component stays unlinked unless it is enabled, active, has states and is
// either visible or always animated.
void Animation::AddToManager()
{
    m_Node.Unlink();
    LegacyAnimationLists* lists = GetLegacyAnimationLists();
    GameObject* gameObject = GetGameObject();
    if (lists == nullptr || !GetEnabled() || !(m_Visible || m_CullingType == kAlwaysAnimate) || gameObject == nullptr || !gameObject->IsActive() ||
        m_States.empty())
        return;
    (m_AnimatePhysics ? lists->fixed : lists->frame).PushBack(m_Node);
    // The frame's legacy animation step skips itself while both lists are empty.
    GetIdlePlayerLoopHooks().legacyAnimationUpdate = nullptr;
}

void Animation::RemoveFromManager()
{
    m_Node.Unlink();
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    if (m_Node.IsLinked())
        AddToManager();
}

void Animation::SetCullingType(int type)
{
    // Any value other than 0 selects renderer culling. That branch relinks through
    // GatherCullingRenderers, while the other has to call AddToManager itself.
    m_CullingType = type == 0 ? kAlwaysAnimate : kBasedOnRenderers;
    if (m_CullingType == kBasedOnRenderers)
        GatherCullingRenderers();
    else
    {
        StopWatchingRenderers();
        AddToManager();
    }
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool wasLinked = m_Node.IsLinked();
    AddToManager();
    // A component that has just joined a list is updated at once, so it doesn't appear in the pose
    // it had when it was last animated.
    if (m_Node.IsLinked() && !wasLinked)
        UpdateAnimation(GetLegacyAnimationTime());
}

void Animation::OnRendererEvent(void* userData, Object* sender, int kind)
{
    Animation* animation = static_cast<Animation*>(userData);
    switch (kind)
    {
        case kBecameVisibleEvent:
            // One visible renderer is enough, whereas when one becomes invisible the others must
            // be checked.
            animation->SetVisible(true);
            break;
        case kBecameInvisibleEvent:
            animation->RecomputeVisibility();
            break;
        case kWillDestroyEvent:
        {
            // The dying renderer leaves the list before visibility is recomputed, since that
            // dereferences each entry. Order doesn't matter here, so the last entry fills the gap.
            std::vector<Renderer*>& list = animation->m_CullingRenderers;
            auto found = std::find(list.begin(), list.end(), static_cast<Renderer*>(sender));
            if (found != list.end())
            {
                *found = list.back();
                list.pop_back();
            }
            animation->RecomputeVisibility();
            break;
        }
        default:
            break;
    }
}

// An empty list gives false, so a component culled by renderers but having none stays out of the
// update lists.
void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

// The list is cleared even when the event manager is already gone. Removal passes the same
// function and user data as the registration did.
void Animation::StopWatchingRenderers()
{
    if (EventManager* events = GetEventManagerPtr())
        for (Renderer* renderer : m_CullingRenderers)
            events->RemoveEventCallback(renderer, &Animation::OnRendererEvent, this);
    m_CullingRenderers.clear();
}

// Walks the whole hierarchy from this object down, with an explicit stack in place of recursion,
// and takes at most one renderer per object. Old registrations are dropped first, so a repeated
// call doesn't register a callback twice.
void Animation::GatherCullingRenderers()
{
    StopWatchingRenderers();
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    EventManager* events = GetEventManagerPtr();
    if (root != nullptr)
    {
        std::vector<Transform*> pending{root};
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            GameObject* owner = transform->GetGameObject();
            if (Renderer* renderer = owner != nullptr ? static_cast<Renderer*>(owner->FindComponentDerivedFrom(kClassID_Renderer)) : nullptr)
            {
                m_CullingRenderers.push_back(renderer);
                if (events != nullptr)
                    events->AddEventCallback(renderer, &Animation::OnRendererEvent, this);
            }
            // Children are pushed last to first so that they are popped in their natural order.
            for (int i = transform->GetChildCount() - 1; i >= 0; --i)
                pending.push_back(transform->GetChild(i));
        }
    }
    RecomputeVisibility();
}

void Animation::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    StopWatchingRenderers();
    // Without states there is nothing to cull yet; BuildAnimationStates gathers the renderers when
    // it creates them.
    if (m_CullingType == kBasedOnRenderers && !m_States.empty())
        GatherCullingRenderers();
    GameObject* gameObject = GetGameObject();
    // Needs a load, a copy or an activation as well as an active object, so other awakes don't
    // restart the default clip.
    if (m_PlayAutomatically && (mode & (kDidLoadFromDisk | kDidLoadFromSerializedCopy | kActivateAwake)) != 0 && gameObject != nullptr && gameObject->IsActive())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(int deactivateMode)
{
    Super::Deactivate(deactivateMode);
    if (deactivateMode == 1)
        return;
    Stop();
    // Bound curves hold raw addresses into their targets, so they aren't kept while the component
    // is inactive. The dirty bit has them rebuilt at the next sample.
    if (!m_BoundCurves.empty())
    {
        m_BoundCurves.clear();
        m_BoundCurves.shrink_to_fit();
        m_DirtyFlags |= kRebindDirty;
    }
}
