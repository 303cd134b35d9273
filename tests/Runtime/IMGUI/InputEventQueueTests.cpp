// The input event queue as the GUI reads it.
#include <gtest/gtest.h>
#include "Runtime/Input/InputEvent.h"

namespace
{
InputEvent Event(int type, float x)
{
    InputEvent event;
    event.type = type;
    event.mousePosition = Vector2f(x, 0.0f);
    return event;
}

TEST(InputEventQueueTest, IgnoredEventsEmptyPopsAndMiddleErases)
{
    InputEventQueue queue;
    queue.QueueEvent(Event(kInputEventIgnore, 1));
    EXPECT_EQ(0u, queue.GetCount());

    // Filled with recognisable values, to show that a failed pop leaves the caller's event
    // untouched.
    InputEvent out = Event(kInputEventMouseMove, 42);
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(kInputEventMouseMove, out.type);
    EXPECT_EQ(42.0f, out.mousePosition.x);

    // Three consecutive types, the last of which is the mouse move expected below.
    for (int i = 0; i < 3; ++i)
        queue.QueueEvent(Event(kInputEventMouseDown + i, float(i)));
    // Removing the middle entry shifts the later one down, so the event from index 2 is then read
    // at index 1.
    queue.Erase(1);
    ASSERT_EQ(2u, queue.GetCount());
    EXPECT_EQ(kInputEventMouseDown, queue.Get(0).type);
    EXPECT_EQ(kInputEventMouseMove, queue.Get(1).type);
}
} // namespace
