#pragma once
// The intrusive doubly linked lists of the animation records (a clip's legacy states, the
// legacy update lists): a node lives in its owner and is in at most one list; joining and
// leaving allocate nothing. A list is circular around a head node without owner.
#include <cstddef>

template<class Owner>
class AnimationList;

template<class Owner>
class AnimationListNode
{
public:
    explicit AnimationListNode(Owner* owner = nullptr) : m_Owner(owner) {}
    ~AnimationListNode() { Unlink(); }
    AnimationListNode(const AnimationListNode&) = delete;
    AnimationListNode& operator=(const AnimationListNode&) = delete;

    // Links this node (out of any list first) in before the other; before a list's head is
    // at its end.
    void InsertBefore(AnimationListNode& other)
    {
        Unlink();
        m_Prev = other.m_Prev;
        m_Next = &other;
        m_Prev->m_Next = this;
        other.m_Prev = this;
    }
    // Leaves the list; the links are cleared. Nothing when not linked (or for a head).
    void Unlink()
    {
        if (m_Next == nullptr || m_Next == this)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }
    bool IsLinked() const { return m_Next != nullptr && m_Next != this; }
    Owner* GetOwner() const { return m_Owner; }
    AnimationListNode* GetNext() const { return m_Next; }

private:
    friend class AnimationList<Owner>;
    Owner* m_Owner;
    AnimationListNode* m_Prev = nullptr;
    AnimationListNode* m_Next = nullptr;
};

template<class Owner>
class AnimationList
{
public:
    typedef AnimationListNode<Owner> Node;

    AnimationList()
    {
        m_Head.m_Prev = &m_Head;
        m_Head.m_Next = &m_Head;
    }
    ~AnimationList() { Clear(); }
    AnimationList(const AnimationList&) = delete;
    AnimationList& operator=(const AnimationList&) = delete;

    void PushBack(Node& node) { node.InsertBefore(m_Head); }
    void PushFront(Node& node)
    {
        node.Unlink();
        node.InsertBefore(*m_Head.m_Next);
    }
    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    size_t GetSize() const
    {
        size_t count = 0;
        for (const Node* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            ++count;
        return count;
    }
    // Walks with a node's GetNext until End().
    Node* Begin() const { return m_Head.m_Next; }
    const Node* End() const { return &m_Head; }
    Node* Front() const { return IsEmpty() ? nullptr : m_Head.m_Next; }
    // Every node moves to the other list, which must be empty.
    void MoveTo(AnimationList& other)
    {
        if (IsEmpty())
            return;
        other.m_Head.m_Next = m_Head.m_Next;
        other.m_Head.m_Prev = m_Head.m_Prev;
        m_Head.m_Next->m_Prev = &other.m_Head;
        m_Head.m_Prev->m_Next = &other.m_Head;
        m_Head.m_Next = &m_Head;
        m_Head.m_Prev = &m_Head;
    }
    // Unlinks every node (their links cleared); the head stays linked to itself.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.m_Next->Unlink();
    }

private:
    Node m_Head;
};
