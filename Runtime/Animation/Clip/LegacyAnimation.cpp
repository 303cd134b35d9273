#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/Animation/Clip/AnimationEventFiring.h"
#include "Runtime/Animation/Clip/AnimationState.h"

namespace
{
LegacyAnimationLists* s_Lists = nullptr;
double (*s_Clock)() = nullptr;
} // namespace

void LegacyAnimationNode::Unlink()
{
    if (m_Next == nullptr)
        return;
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = nullptr;
    m_Next = nullptr;
}

LegacyAnimationList::LegacyAnimationList() : m_Head(nullptr)
{
    m_Head.m_Prev = &m_Head;
    m_Head.m_Next = &m_Head;
}

size_t LegacyAnimationList::GetSize() const
{
    size_t count = 0;
    for (const LegacyAnimationNode* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
        ++count;
    return count;
}

void LegacyAnimationList::PushBack(LegacyAnimationNode& node)
{
    node.Unlink();
    node.m_Prev = m_Head.m_Prev;
    node.m_Next = &m_Head;
    m_Head.m_Prev->m_Next = &node;
    m_Head.m_Prev = &node;
}

void LegacyAnimationList::MoveTo(LegacyAnimationList& other)
{
    if (IsEmpty())
        return;
    LegacyAnimationNode* first = m_Head.m_Next;
    LegacyAnimationNode* last = m_Head.m_Prev;
    other.m_Head.m_Next = first;
    other.m_Head.m_Prev = last;
    first->m_Prev = &other.m_Head;
    last->m_Next = &other.m_Head;
    m_Head.m_Next = &m_Head;
    m_Head.m_Prev = &m_Head;
}

void LegacyAnimationList::Clear()
{
    while (!IsEmpty())
        m_Head.m_Next->Unlink();
}

void InitializeLegacyAnimation(double (*clock)())
{
    AnimationClip::SetStateNotifier(&NotifyAnimationStatesOfClipChange);
    InstallAnimationEventFiring();
    if (s_Lists == nullptr)
        s_Lists = new LegacyAnimationLists();
    s_Clock = clock;
}

void CleanupLegacyAnimation()
{
    if (AnimationClip::GetStateNotifier() == &NotifyAnimationStatesOfClipChange)
        AnimationClip::SetStateNotifier(nullptr);
    RemoveAnimationEventFiring();
    delete s_Lists;
    s_Lists = nullptr;
    s_Clock = nullptr;
}

LegacyAnimationLists* GetLegacyAnimationLists()
{
    return s_Lists;
}

double GetLegacyAnimationTime()
{
    return s_Clock != nullptr ? s_Clock() : 0.0;
}

void UpdateLegacyAnimations(LegacyAnimationLists& lists, double time, bool inFixedStep)
{
    LegacyAnimationList& chosen = inFixedStep ? lists.fixed : lists.frame;
    LegacyAnimationList pending;
    chosen.MoveTo(pending);
    // The local head's destructor unlinks whatever an exception left unvisited.
    while (LegacyAnimationNode* node = pending.Front())
    {
        chosen.PushBack(*node);
        node->GetOwner()->UpdateAnimation(time);
    }
}

void UpdateLegacyAnimations(double time, bool inFixedStep)
{
    if (s_Lists != nullptr)
        UpdateLegacyAnimations(*s_Lists, time, inFixedStep);
}

void NotifyAnimationStatesOfClipChange(AnimationClip* clip, AnimationClipStateList& states)
{
    for (AnimationClipStateNode* node = states.Begin(); node != states.End(); node = node->GetNext())
        if (AnimationState* state = node->GetOwner())
            state->OnClipChanged(clip);
    if (clip == nullptr)
        states.Clear();
}
