#pragma once
// Object event lists: engine code asks to be told about one specific object (a renderer that
// becomes visible or invisible, any object being destroyed, an animator clearing its
// bindings) instead of polling it. Each object heads its own singly linked list of listeners;
// the nodes come from one process-wide pool so adding and removing listeners, which renderers
// and animators do often, makes no general heap allocation. Main thread only.
#include "Runtime/BaseClasses/Object.h"

// The event kinds sent in this system.
enum ObjectEventKind
{
    kBecameVisibleEvent = 0,   // a renderer became visible
    kBecameInvisibleEvent = 1, // a renderer became invisible or has nothing left to render
    kWillDestroyEvent = 2,     // the object is being destroyed; sent once, before its destructor
    kAnimatorClearEvent = 3,   // an animator is clearing its bindings
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int kind);

struct ObjectEventNode
{
    void* userData;
    ObjectEventNode* next;
    ObjectEventCallback callback;
};

class EventManager
{
public:
    EventManager();
    ~EventManager();
    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Puts a listener at the front of the object's list, so the most recent listener is
    // called first. Adding the same pair twice adds it twice.
    void AddEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    // Removes the first (frontmost) matching listener; nothing when none matches.
    void RemoveEventCallback(Object* object, ObjectEventCallback callback, void* userData);
    bool HasEventCallback(const Object* object, ObjectEventCallback callback, void* userData) const;
    // Calls every listener front to back. A listener may remove itself (not the next one).
    void InvokeObjectEvent(Object* object, int kind);
    // Returns every node of a list to the pool (the caller forgets the head).
    void ClearObjectEvents(ObjectEventNode* first);

    // Nodes handed out and not yet returned.
    int GetLiveNodeCount() const { return m_LiveNodes; }

private:
    ObjectEventNode* AllocateNode();
    void FreeNode(ObjectEventNode* node);
    void AddBubble();

    struct Bubble;
    Bubble* m_Bubbles;
    ObjectEventNode* m_FreeNodes;
    int m_LiveNodes;
};

// The process-wide event manager: made by a start-up callback, destroyed by its clean-up.
// The pointer form answers null outside that span.
EventManager* GetEventManagerPtr();
EventManager& GetEventManager();

// What the object registry runs for a dying object whose list is not empty: sends
// kWillDestroyEvent to every listener, then returns the nodes. Installed at start-up.
void SendObjectDestroyedEvent(Object* object);
