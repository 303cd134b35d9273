/*
 * Exercises the callback lists that the EventManager keeps per object: adding, removing, invoking,
 * and what becomes of a list when its object is destroyed. The tests register LogEvent with
 * Listener records as user data, so an invocation leaves a trace such as "A0 B0 " in an EventLog
 * that shows who was called, in which order and for which event. The fixture notes the live node
 * count before each test and compares it after the base teardown, so a node still held at that
 * point fails the test.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/EventManager.h"
#include "tests/support/ObjectTestClasses.h"

using namespace objtest;

namespace
{
// LogEvent only appends to calls, so a test clears it before an invocation whose trace it wants to
// see alone.
struct EventLog
{
    std::string calls;
    Object* lastSender = nullptr;
};

// Each listener's user data is a small record naming it and where it logs.
struct Listener
{
    const char* name;
    // Not owned: the log has to live as long as the listener can still be called.
    EventLog* log;
    Object* removeFrom = nullptr; // when set, the listener removes itself from this object
};

// Appends the name, the event number and a space, so listener "A" receiving event 0 adds "A0 ".
// The optional removal runs while InvokeObjectEvent is still walking the list this entry belongs
// to.
void LogEvent(void* userData, Object* sender, int kind)
{
    Listener& listener = *static_cast<Listener*>(userData);
    listener.log->calls += std::string(listener.name) + std::to_string(kind) + " ";
    listener.log->lastSender = sender;
    if (listener.removeFrom != nullptr)
        GetEventManager().RemoveEventCallback(listener.removeFrom, &LogEvent, userData);
}

// Never registered, so it differs from every entry in the function alone, whatever user data goes
// with it.
void OtherCallback(void*, Object*, int) {}

struct EventLists : ObjectRegistryTest
{
    void SetUp() override
    {
        ObjectRegistryTest::SetUp();
        // Other suites in this program replace the registry's hook; put ours back.
        SetObjectDestroyedEventHandler(&SendObjectDestroyedEvent);
        // A failed ASSERT leaves SetUp at once, so the manager is not dereferenced below when it
        // does not exist.
        ASSERT_NE(nullptr, GetEventManagerPtr());
        m_BaseNodes = GetEventManager().GetLiveNodeCount();
    }
    void TearDown() override
    {
        // Runs before the comparison, so nodes that the base teardown gives back are not counted
        // as leaked.
        ObjectRegistryTest::TearDown();
        EXPECT_EQ(m_BaseNodes, GetEventManager().GetLiveNodeCount()) << "event nodes leaked";
    }
    // Nodes alive before the test began; expected counts are written as offsets from it.
    int m_BaseNodes = 0;
};
} // namespace

TEST_F(EventLists, LatestListenerIsCalledFirstAndRemovalTakesTheFrontmostMatch)
{
    EventManager& events = GetEventManager();
    Object* object = NewTestObject<Mesh>();
    EventLog log;
    Listener a{"A", &log};
    Listener b{"B", &log};

    events.AddEventCallback(object, &LogEvent, &a);
    events.AddEventCallback(object, &LogEvent, &b);
    events.AddEventCallback(object, &LogEvent, &a); // the same pair twice is allowed
    EXPECT_EQ(m_BaseNodes + 3, events.GetLiveNodeCount());
    // A match needs both the function and the user data: each of the two misses below differs from
    // a registered pair in just one of them.
    EXPECT_TRUE(events.HasEventCallback(object, &LogEvent, &b));
    EXPECT_FALSE(events.HasEventCallback(object, &OtherCallback, &b));
    EXPECT_FALSE(events.HasEventCallback(object, &LogEvent, &log));

    events.InvokeObjectEvent(object, kBecameVisibleEvent);
    EXPECT_EQ("A0 B0 A0 ", log.calls);
    EXPECT_EQ(object, log.lastSender);

    // Only the frontmost A goes; a pair that is not there changes nothing.
    events.RemoveEventCallback(object, &LogEvent, &a);
    events.RemoveEventCallback(object, &OtherCallback, &a);
    events.RemoveEventCallback(object, &LogEvent, &log);
    log.calls.clear();
    events.InvokeObjectEvent(object, kAnimatorClearEvent);
    EXPECT_EQ("B3 A3 ", log.calls);

    // The list is now B, A. Removing both empties it, after which the object has no event index
    // and an invocation calls nobody.
    events.RemoveEventCallback(object, &LogEvent, &a);
    events.RemoveEventCallback(object, &LogEvent, &b);
    EXPECT_EQ(nullptr, object->GetEventIndex());
    log.calls.clear();
    events.InvokeObjectEvent(object, kBecameInvisibleEvent);
    EXPECT_EQ("", log.calls);
    EXPECT_EQ(m_BaseNodes, events.GetLiveNodeCount());
}

TEST_F(EventLists, ListenerThatRemovesItselfDoesNotStopTheWalk)
{
    EventManager& events = GetEventManager();
    Object* object = NewTestObject<Mesh>();
    EventLog log;
    Listener first{"1", &log};
    Listener middle{"2", &log, object};
    // The walk runs last, middle, first, so the front entry and then its successor vanish during
    // their own calls, and the walk must still reach first.
    Listener last{"3", &log, object};
    events.AddEventCallback(object, &LogEvent, &first);
    events.AddEventCallback(object, &LogEvent, &middle);
    events.AddEventCallback(object, &LogEvent, &last);

    events.InvokeObjectEvent(object, kBecameVisibleEvent);
    EXPECT_EQ("30 20 10 ", log.calls);
    EXPECT_FALSE(events.HasEventCallback(object, &LogEvent, &middle));
    EXPECT_FALSE(events.HasEventCallback(object, &LogEvent, &last));
    EXPECT_TRUE(events.HasEventCallback(object, &LogEvent, &first));
    EXPECT_EQ(m_BaseNodes + 1, events.GetLiveNodeCount());
    events.RemoveEventCallback(object, &LogEvent, &first);
}

TEST_F(EventLists, DestroyingAnObjectSendsTheDestroyedEventOnceAndReturnsEveryNode)
{
    EventManager& events = GetEventManager();
    Object* watched = NewTestObject<Mesh>();
    Object* bystander = NewTestObject<Mesh>();
    EventLog log;
    Listener a{"A", &log};
    Listener b{"B", &log};
    Listener c{"C", &log};
    events.AddEventCallback(watched, &LogEvent, &a);
    events.AddEventCallback(watched, &LogEvent, &b);
    events.AddEventCallback(bystander, &LogEvent, &c);

    // Read before the deletion, because the object cannot be asked for its ID afterwards.
    const int watchedID = watched->GetInstanceID();
    DeleteObject(watched);
    // The destroyed event arrives as number 2, newest listener first, and both nodes come back
    // without a RemoveEventCallback.
    EXPECT_EQ("B2 A2 ", log.calls);
    EXPECT_EQ(nullptr, FindObjectById(watchedID));
    EXPECT_EQ(m_BaseNodes + 1, events.GetLiveNodeCount());

    // The other object's list is untouched.
    log.calls.clear();
    events.InvokeObjectEvent(bystander, kBecameInvisibleEvent);
    EXPECT_EQ("C1 ", log.calls);
    events.RemoveEventCallback(bystander, &LogEvent, &c);

    // An object without listeners is destroyed without any call.
    log.calls.clear();
    DeleteObject(bystander);
    EXPECT_EQ("", log.calls);
}

TEST_F(EventLists, NodesAreRecycledAcrossManyListeners)
{
    // Enough listeners to need several pool bubbles.
    EventManager& events = GetEventManager();
    Object* objects[3] = {NewTestObject<Mesh>(), NewTestObject<Mesh>(), NewTestObject<Mesh>()};
    EventLog log;
    static Listener listeners[600];
    for (int i = 0; i < 600; ++i)
    {
        listeners[i] = Listener{"", &log};
        // The remainder deals the listeners out in turn, 200 to each object.
        events.AddEventCallback(objects[i % 3], &LogEvent, &listeners[i]);
    }
    EXPECT_EQ(m_BaseNodes + 600, events.GetLiveNodeCount());
    // Even indices 0, 2, 4 fall on objects 0, 2, 1 and so on, so each object loses 100 of its 200
    // entries, taken from all along its list.
    for (int i = 0; i < 600; i += 2)
        events.RemoveEventCallback(objects[i % 3], &LogEvent, &listeners[i]);
    EXPECT_EQ(m_BaseNodes + 300, events.GetLiveNodeCount());

    // The 100 listeners left on objects[1] are each reached once (each logs "0 ").
    log.calls.clear();
    events.InvokeObjectEvent(objects[1], kBecameVisibleEvent);
    EXPECT_EQ(100u * 2u, log.calls.size());

    // Each deletion returns the 100 nodes still on that object, bringing the count from 300 above
    // the baseline back to it.
    DeleteObject(objects[0]);
    DeleteObject(objects[1]);
    DeleteObject(objects[2]);
    EXPECT_EQ(m_BaseNodes, events.GetLiveNodeCount());
}
