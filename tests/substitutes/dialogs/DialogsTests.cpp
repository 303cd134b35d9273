// The dialog plugin's native side: alerts with the labels last set, and each pressed button
// answered as a script message to the plugin's managed object, the alert's id as text.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "platform/ios/ScriptMessageQueue.h"
#include "substitutes/dialogs/Dialogs.h"

namespace dialogstest
{
// Copies out the waiting messages. SetUp calls it just to throw away leftovers, so it counts on
// the walk emptying the queue.
std::vector<ScriptMessage> TakeQueued()
{
    std::vector<ScriptMessage> messages;
    ForEachQueuedScriptMessage([&](const ScriptMessage& message) { messages.push_back(message); });
    return messages;
}

// The manager is one shared instance, so alerts would carry over between tests without the reset
// on both sides. SetUp drains the messages after its reset, so the queue is empty when a test
// begins.
class DialogPlugin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager.reset();
        TakeQueued();
    }
    void TearDown() override { manager.reset(); }
    UNDialogManager& manager = UNDialogManager::sharedManager();
};

TEST_F(DialogPlugin, AlertsTakeTheLabelsLastSet)
{
    manager.setLabelTitleWithDecide("Yes", "No", "Close");
    const int select = manager.showSelectDialog("Title", "Message");
    const int submit = manager.showSubmitDialog("Notice", "Done");
    // Both kinds of alert draw their ids from one running sequence.
    EXPECT_EQ(select + 1, submit);
    ASSERT_EQ(2u, manager.openAlerts().size());
    // The first two labels go to the select dialog in that order, and the third is the submit
    // dialog's single button.
    EXPECT_EQ((std::vector<std::string>{"Yes", "No"}), manager.openAlerts()[0].buttons);
    EXPECT_EQ((std::vector<std::string>{"Close"}), manager.openAlerts()[1].buttons);
    EXPECT_EQ("Notice", manager.openAlerts()[1].title);
    EXPECT_EQ("Done", manager.openAlerts()[1].message);
}

TEST_F(DialogPlugin, EachButtonAnswersOnceByMessage)
{
    const int first = manager.showSelectDialog("A", "a");
    const int second = manager.showSelectDialog("B", "b");
    const int notice = manager.showSubmitDialog("C", "c");
    // The second alert is answered before the first, so the messages must follow the order of
    // presses and not that of opening. True presses the deciding button, false the cancel button.
    EXPECT_TRUE(manager.pressButton(second, false));
    EXPECT_TRUE(manager.pressButton(first, true));
    EXPECT_FALSE(manager.pressButton(first, true)) << "closed already";
    // A refused press leaves the notice open, which is why the next press on it still succeeds.
    EXPECT_FALSE(manager.pressButton(notice, false)) << "a notice has no cancel button";
    EXPECT_TRUE(manager.pressButton(notice, true));
    EXPECT_FALSE(manager.pressButton(4711, true));
    struct Expected { const char* method; int id; };
    const Expected expected[] = {{"OnCancel", second}, {"OnSubmit", first}, {"OnSubmit", notice}};
    const std::vector<ScriptMessage> messages = TakeQueued();
    // Six presses were made and three accepted; a refused press queues nothing.
    ASSERT_EQ(3u, messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ("DialogManager", messages[i].objectName);
        EXPECT_EQ(expected[i].method, messages[i].methodName);
        EXPECT_EQ(ScriptMessageArgument::kString, messages[i].argument.kind);
        EXPECT_EQ(std::to_string(expected[i].id), messages[i].argument.stringValue);
    }
    EXPECT_TRUE(manager.openAlerts().empty());
}
} // namespace dialogstest
