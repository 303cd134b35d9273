#include "Runtime/BaseClasses/UserList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Log/LogAssert.h"

void UserListNode::Disconnect()
{
    if (m_List == nullptr)
        return;
    m_List->RemoveAt(size_t(m_Index));
    m_List = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserListNode& node)
{
    node.Disconnect();
    node.m_List = this;
    node.m_Index = int32_t(m_Entries.size());
    Entry entry;
    entry.target.node = &node;
    entry.backIndex = -1;
    m_Entries.push_back(entry);
}

void UserList::AddMutualUser(UserList& other)
{
    if (&other == this)
    {
        // Both entries would live in one array and point at each other's moving positions.
        ErrorString("A user list cannot be linked to itself.");
        return;
    }
    const int32_t thisCount = int32_t(m_Entries.size());
    const int32_t otherCount = int32_t(other.m_Entries.size());

    Entry toOther;
    toOther.target.list = &other;
    toOther.backIndex = otherCount;
    m_Entries.push_back(toOther);

    Entry toThis;
    toThis.target.list = this;
    toThis.backIndex = thisCount;
    other.m_Entries.push_back(toThis);
}

void UserList::RemoveAt(size_t position)
{
    const size_t last = m_Entries.size() - 1;
    if (position != last)
    {
        const Entry moved = m_Entries[last];
        m_Entries[position] = moved;
        if (moved.backIndex == -1)
            moved.target.node->m_Index = int32_t(position);
        else
            moved.target.list->m_Entries[size_t(moved.backIndex)].backIndex = int32_t(position);
    }
    m_Entries.pop_back();
}

Object* UserList::GetUserOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    return entry.backIndex == -1 ? entry.target.node->m_Owner : entry.target.list->m_Owner;
}

void UserList::SendMessage(const MessageIdentifier& message)
{
    const MessagePayload payload = MessagePayload::None();
    // Re-reading the count after each call keeps the position inside the array when users
    // disconnect during the pass; a user that removes itself is replaced by an entry that
    // was already notified.
    size_t i = m_Entries.size();
    while (i > 0)
    {
        --i;
        Object* owner = GetUserOwner(i);
        if (owner != nullptr)
            SendMessageToObject(*owner, message, payload);
        if (i > m_Entries.size())
            i = m_Entries.size();
    }
}

void UserList::Clear()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (entry.backIndex == -1)
        {
            entry.target.node->m_List = nullptr;
            entry.target.node->m_Index = -1;
        }
        else
        {
            // May move one of the partner's entries that points back into this list; its
            // back index here is updated before we reach it.
            entry.target.list->RemoveAt(size_t(entry.backIndex));
        }
    }
    m_Entries.clear_dealloc();
}
