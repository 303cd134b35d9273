/*
 * Lets engine code listen to single objects: each object heads a linked list of callback nodes,
 * reached through its event index, and one shared manager supplies the nodes. Adding takes a node
 * from the free list and puts it at the head; removing unlinks it and gives it back. For a dying
 * object, SendObjectDestroyedEvent calls the listeners first, then returns the whole list and
 * clears the head. The start-up callback must have run before GetEventManager is used.
 */
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Startup/InitCleanup.h"

// The nodes come from a small free-list pool of our own: 24-byte nodes carved from 4096-byte
// bubbles under the label PoolAlloc. A bubble starts with the link to the next bubble; the
// rest holds nodes. Bubbles are kept until the manager is destroyed.
struct EventManager::Bubble
{
    Bubble* next;
};

namespace
{
enum
{
    kBubbleSize = 4096,
    // With 8-byte pointers, (4096 - 8) / 24 gives 170 nodes, and the last 8 bytes stay unused.
    kNodesPerBubble = (kBubbleSize - sizeof(void*)) / sizeof(ObjectEventNode),
};
static_assert(sizeof(ObjectEventNode) == 24, "event nodes are three words");

EventManager* s_EventManager = nullptr;

void CreateEventManager()
{
    s_EventManager = KYREL_NEW(EventManager, kMemManager)();
    SetObjectDestroyedEventHandler(&SendObjectDestroyedEvent);
}

void DestroyEventManager()
{
    // Uninstalled before the manager goes, so that no destroyed event is sent through a pool being
    // freed.
    SetObjectDestroyedEventHandler(nullptr);
    KYREL_DELETE(s_EventManager, kMemManager);
}

InitCleanupToken s_EventManagerCallbacks(CreateEventManager, DestroyEventManager, 0);
} // namespace

EventManager::EventManager()
    : m_Bubbles(nullptr)
    , m_FreeNodes(nullptr)
    , m_LiveNodes(0)
{
}

EventManager::~EventManager()
{
    while (m_Bubbles != nullptr)
    {
        Bubble* next = m_Bubbles->next;
        KYREL_FREE(kMemPoolAlloc, m_Bubbles);
        m_Bubbles = next;
    }
}

void EventManager::AddBubble()
{
    Bubble* bubble = static_cast<Bubble*>(KYREL_MALLOC(kMemPoolAlloc, kBubbleSize));
    bubble->next = m_Bubbles;
    m_Bubbles = bubble;
    ObjectEventNode* nodes = reinterpret_cast<ObjectEventNode*>(reinterpret_cast<char*>(bubble) + sizeof(void*));
    // Pushed from last to first, so nodes[0] ends up at the head and a new bubble is handed out in
    // address order.
    for (int i = kNodesPerBubble - 1; i >= 0; --i)
    {
        nodes[i].next = m_FreeNodes;
        m_FreeNodes = &nodes[i];
    }
}

ObjectEventNode* EventManager::AllocateNode()
{
    if (m_FreeNodes == nullptr)
        AddBubble();
    ObjectEventNode* node = m_FreeNodes;
    m_FreeNodes = node->next;
    ++m_LiveNodes;
    return node;
}

void EventManager::FreeNode(ObjectEventNode* node)
{
    // Overwrites the node's list link: the caller must have unlinked the node or saved its next
    // beforehand.
    node->next = m_FreeNodes;
    node->callback = nullptr;
    node->userData = nullptr;
    m_FreeNodes = node;
    --m_LiveNodes;
}

void EventManager::AddEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    // A null callback is refused here because InvokeObjectEvent calls each node's callback without
    // a test.
    if (object == nullptr || callback == nullptr)
    {
        ErrorString("AddEventCallback needs an object and a callback");
        return;
    }
    ObjectEventNode* node = AllocateNode();
    node->userData = userData;
    node->callback = callback;
    node->next = object->GetEventIndex();
    object->SetEventIndex(node);
}

void EventManager::RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData)
{
    if (object == nullptr)
        return;
    ObjectEventNode* previous = nullptr;
    for (ObjectEventNode* node = object->GetEventIndex(); node != nullptr; previous = node, node = node->next)
    {
        if (node->callback != callback || node->userData != userData)
            continue;
        // Unlinked before FreeNode, which reuses next for the free list; the first node has no
        // predecessor, so the object's event index moves instead.
        if (previous != nullptr)
            previous->next = node->next;
        else
            object->SetEventIndex(node->next);
        FreeNode(node);
        return;
    }
}

bool EventManager::HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData) const
{
    if (object == nullptr)
        return false;
    for (const ObjectEventNode* node = object->GetEventIndex(); node != nullptr; node = node->next)
    {
        if (node->callback == callback && node->userData == userData)
            return true;
    }
    return false;
}

void EventManager::InvokeObjectEvent(Object* object, int kind)
{
    if (object == nullptr)
        return;
    ObjectEventNode* node = object->GetEventIndex();
    while (node != nullptr)
    {
        // Read first: the callback may remove its own node.
        ObjectEventNode* next = node->next;
        // A listener added during this call goes to the front, behind the walk, and is not called
        // in this pass.
        node->callback(node->userData, object, kind);
        node = next;
    }
}

void EventManager::ClearObjectEvents(ObjectEventNode* first)
{
    while (first != nullptr)
    {
        ObjectEventNode* next = first->next;
        FreeNode(first);
        first = next;
    }
}

EventManager* GetEventManagerPtr()
{
    return s_EventManager;
}

EventManager& GetEventManager()
{
    return *s_EventManager;
}

void SendObjectDestroyedEvent(Object* object)
{
    if (object == nullptr || object->GetEventIndex() == nullptr)
        return;
    EventManager* manager = s_EventManager;
    if (manager == nullptr)
    {
        // The pool is gone with its memory; only forget the list.
        object->SetEventIndex(nullptr);
        return;
    }
    manager->InvokeObjectEvent(object, kWillDestroyEvent);
    // The head is read again, since listeners may have removed themselves or added others during
    // the calls; late additions are returned without having been called.
    manager->ClearObjectEvents(object->GetEventIndex());
    object->SetEventIndex(nullptr);
}
