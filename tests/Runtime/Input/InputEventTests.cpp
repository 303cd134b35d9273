/*
 * Checks that an InputEvent owns its command name through copying and assignment, and that
 * InputEventQueue stores copies, hands them out in order and refuses events of the ignore type.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include "Runtime/Input/InputEvent.h"

namespace
{
TEST(InputEventTest, NewEventIsIgnoredAndRefusedByTheQueue)
{
    InputEventQueue queue;
    InputEvent event;
    EXPECT_EQ(kInputEventIgnore, event.type);
    EXPECT_EQ(nullptr, event.GetCommandName());
    queue.QueueEvent(event);
    EXPECT_EQ(0u, queue.GetCount());
    event.type = kInputEventMouseDown;
    queue.QueueEvent(event);
    EXPECT_EQ(1u, queue.GetCount());
}

TEST(InputEventTest, CopiesOwnTheirCommandNames)
{
    auto source = std::make_unique<InputEvent>();
    source->type = 5;
    source->SetCommandName("Copy");
    InputEvent copy(*source);
    InputEvent assigned;
    assigned.SetCommandName("Old");
    assigned = *source;
    EXPECT_NE(source->GetCommandName(), copy.GetCommandName());
    // The source is destroyed before the names are compared, so a copy that merely shared the
    // pointer would now read freed memory.
    source.reset();
    EXPECT_STREQ("Copy", copy.GetCommandName());
    EXPECT_STREQ("Copy", assigned.GetCommandName());
    EXPECT_EQ(5, assigned.type);

    // Assigning an event without a name drops the target's name.
    assigned = InputEvent();
    EXPECT_EQ(nullptr, assigned.GetCommandName());
}

TEST(InputEventTest, SelfAssignmentChangesNothing)
{
    InputEvent event;
    event.type = kInputEventMouseUp;
    event.SetCommandName("Paste");
    InputEvent& same = event;
    // An assignment that freed the target's name before copying the source's would lose the name
    // here, both being the same object.
    event = same;
    EXPECT_STREQ("Paste", event.GetCommandName());
    EXPECT_EQ(kInputEventMouseUp, event.type);
}

TEST(InputEventTest, PoppedEventsOutliveTheQueue)
{
    InputEventQueue queue;
    InputEvent event;
    event.type = kInputEventMouseDrag;
    event.SetCommandName("Drag");
    queue.QueueEvent(event);
    // Reusing the event does not alter the one already queued, which still pops as a drag. Clear
    // then drops this second one, so the last PopEvent finds nothing.
    event.type = kInputEventMouseUp;
    queue.QueueEvent(event);
    InputEvent popped;
    ASSERT_TRUE(queue.PopEvent(popped));
    queue.Clear();
    EXPECT_EQ(kInputEventMouseDrag, popped.type);
    EXPECT_STREQ("Drag", popped.GetCommandName());
    EXPECT_FALSE(queue.PopEvent(popped));
}
} // namespace
