#pragma once
// Links from an asset to the objects that use it, so the asset can tell them when it
// changes. The asset owns a UserList; each user owns a UserListNode per asset it follows,
// or, between two assets that follow each other (a controller and its clips), a UserList of
// its own linked both ways. Links are removed in constant time from either side.
//
//   avatarUsers.AddUser(animator.m_AvatarNode);   // the animator takes the avatar
//   avatarUsers.SendMessage(kOnDidModifyAvatar);  // the avatar changed
//   animator.m_AvatarNode.Disconnect();           // or simply destroying the node
//
// Main thread only. Nodes and lists unlink themselves when destroyed.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class Object;
class MessageIdentifier;
class UserList;

// A user's end of a one-way link.
class UserListNode
{
public:
    explicit UserListNode(Object* owner) : m_Owner(owner), m_List(nullptr), m_Index(-1) {}
    ~UserListNode() { Disconnect(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    // Leaves the list the node is in; nothing when it is in none.
    void Disconnect();

    bool IsConnected() const { return m_List != nullptr; }
    Object* GetOwner() const { return m_Owner; }
    UserList* GetList() const { return m_List; }
    // Position of the node's entry in its list, -1 when not linked.
    int GetIndex() const { return m_Index; }

private:
    friend class UserList;

    Object* m_Owner;
    UserList* m_List;
    int32_t m_Index;
};

class UserList
{
public:
    explicit UserList(Object* owner) : m_Owner(owner) {}
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Moves the node from any list it is in to the end of this one.
    void AddUser(UserListNode& node);
    // Links this list and the other both ways: each holds an entry for the other.
    void AddMutualUser(UserList& other);
    void Reserve(size_t count) { m_Entries.reserve(count); }

    // Sends the message, with an empty payload, to the owner of every user, from the last
    // entry to the first. Users may disconnect themselves while they are notified.
    void SendMessage(const MessageIdentifier& message);
    // Unlinks every user (and this list from every two-way partner) and frees the entries.
    void Clear();

    size_t GetSize() const { return m_Entries.size(); }
    Object* GetOwner() const { return m_Owner; }
    // The owner of the user at the position: the node's owner or the partner list's owner.
    Object* GetUserOwner(size_t index) const;

private:
    friend class UserListNode;

    // One link. backIndex is -1 when the target is a node; otherwise the target is a partner
    // list and backIndex the position of the partner's entry that points back here.
    struct Entry
    {
        union
        {
            UserListNode* node;
            UserList* list;
        } target;
        int32_t backIndex;
    };

    // Fills the gap with the last entry and tells that entry's counterpart where it went.
    void RemoveAt(size_t position);

    Object* m_Owner;
    DynamicArray<Entry> m_Entries;
};
