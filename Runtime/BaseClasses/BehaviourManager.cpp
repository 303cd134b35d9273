#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Memory/MemoryMacros.h"

void BehaviourListNode::Unlink()
{
    if (previous == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void BehaviourListNode::InsertBefore(BehaviourListNode& position)
{
    previous = position.previous;
    next = &position;
    position.previous->next = this;
    position.previous = this;
}

namespace
{
// An empty circular list: the head points to itself.
void MakeEmptyHead(BehaviourListNode& head)
{
    head.previous = &head;
    head.next = &head;
}

// Detaches every node of the list and then the head itself, so neither the nodes nor the
// head's destructor touch the other again.
void DetachList(BehaviourListNode& head)
{
    BehaviourListNode* node = head.next;
    while (node != &head)
    {
        BehaviourListNode* next = node->next;
        node->previous = nullptr;
        node->next = nullptr;
        node = next;
    }
    head.previous = nullptr;
    head.next = nullptr;
}
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        DetachList(it->second->live);
        DetachList(it->second->added);
        KYREL_DELETE(it->second, kMemNewDelete);
    }
    m_Lists.clear();
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    Lists*& lists = m_Lists[executionOrder];
    if (lists == nullptr)
    {
        lists = KYREL_NEW(Lists, kMemNewDelete)();
        MakeEmptyHead(lists->live);
        MakeEmptyHead(lists->added);
    }
    node.Unlink();
    node.InsertBefore(lists->added);
}

void BaseBehaviourManager::RemoveBehaviour(BehaviourListNode& node)
{
    node.Unlink();
}

void BaseBehaviourManager::IntegrateAddedBehaviours()
{
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode& live = it->second->live;
        BehaviourListNode& added = it->second->added;
        if (added.next == &added)
            continue;
        BehaviourListNode* first = added.next;
        BehaviourListNode* last = added.previous;
        first->previous = live.previous;
        live.previous->next = first;
        last->next = &live;
        live.previous = last;
        MakeEmptyHead(added);
    }
}

void BaseBehaviourManager::RunPass(BehaviourOperation operation)
{
    IntegrateAddedBehaviours();
    // The cursor sits just after the node being called: whatever the call unlinks, moves or
    // deletes, the cursor stays in the list and its next node is the one to call next.
    BehaviourListNode cursor;
    for (ListMap::iterator it = m_Lists.begin(); it != m_Lists.end(); ++it)
    {
        BehaviourListNode& live = it->second->live;
        cursor.InsertBefore(*live.next);
        while (cursor.next != &live)
        {
            BehaviourListNode* node = cursor.next;
            cursor.Unlink();
            cursor.InsertBefore(*node->next);
            // Cursors of enclosing passes have no owner.
            if (node->owner != nullptr)
                (node->owner->*operation)();
        }
        cursor.Unlink();
    }
}

void BehaviourManager::Update()
{
    RunPass(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    RunPass(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    RunPass(&Behaviour::LateUpdate);
}

void UpdateManager::Update()
{
    RunPass(&Behaviour::Update);
}

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
} // namespace

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

bool BehaviourManagersExist()
{
    return gBehaviourManager != nullptr;
}

void CreateBehaviourManagers()
{
    if (gBehaviourManager != nullptr)
        return;
    gBehaviourManager = KYREL_NEW(BehaviourManager, kMemNewDelete)();
    gFixedBehaviourManager = KYREL_NEW(FixedBehaviourManager, kMemNewDelete)();
    gLateBehaviourManager = KYREL_NEW(LateBehaviourManager, kMemNewDelete)();
    gUpdateManager = KYREL_NEW(UpdateManager, kMemNewDelete)();
}

void DestroyBehaviourManagers()
{
    KYREL_DELETE(gBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gFixedBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gLateBehaviourManager, kMemNewDelete);
    KYREL_DELETE(gUpdateManager, kMemNewDelete);
}
