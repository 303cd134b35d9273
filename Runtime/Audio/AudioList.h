#pragma once
// An intrusive circular list for the audio manager's passes: each member embeds its node, so
// linking and unlinking allocate nothing. A walk goes from the oldest member; a member may be
// unlinked (itself or others) during the walk of a copy (TakeSnapshot).
#include <vector>

template<class T>
struct AudioListNode
{
    AudioListNode* prev = this;
    AudioListNode* next = this;
    T* owner = nullptr;

    explicit AudioListNode(T* member = nullptr) : owner(member) {}
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;
    ~AudioListNode() { Unlink(); }
    bool IsLinked() const { return next != this; }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
};

template<class T>
class AudioList
{
public:
    AudioList() = default;
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    ~AudioList() { Clear(); }
    void PushBack(AudioListNode<T>& node)
    {
        node.Unlink();
        node.prev = m_Root.prev;
        node.next = &m_Root;
        m_Root.prev->next = &node;
        m_Root.prev = &node;
    }
    bool Empty() const { return m_Root.next == &m_Root; }
    T* Back() const { return Empty() ? nullptr : m_Root.prev->owner; }
    void Clear()
    {
        while (!Empty())
            m_Root.next->Unlink();
    }
    int Size() const
    {
        int n = 0;
        for (const AudioListNode<T>* p = m_Root.next; p != &m_Root; p = p->next)
            ++n;
        return n;
    }
    // The members in list order, for a pass whose work may relink them.
    std::vector<T*> TakeSnapshot() const
    {
        std::vector<T*> out;
        for (const AudioListNode<T>* p = m_Root.next; p != &m_Root; p = p->next)
            out.push_back(p->owner);
        return out;
    }
    template<class F>
    void ForEach(F&& f) const
    {
        for (const AudioListNode<T>* p = m_Root.next; p != &m_Root;)
        {
            const AudioListNode<T>* next = p->next;
            f(*p->owner);
            p = next;
        }
    }

private:
    AudioListNode<T> m_Root;
};
