// The GUI manager's event dispatch over the started player, with recording behaviours in place
// of scripts: which behaviours see an event and in what order, when it counts as used, focus,
// Tab, the queue after the frame's dispatch, and the keyboard state lent for one event.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Manager/GUIManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Transform/Transform.h"
#include "platform/ios/UserAuthorization.h"
#include "tests/support/LiveEngine.h"

namespace guimanagertest
{
// The level stays loaded between tests; its objects (an animator's records among them, linked by
// self-relative pointers the leak check cannot follow) are unloaded at the end.
::testing::Environment* const s_GUIManagerLevelUnload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// A recording stand-in for a script behaviour; the manager only hands its pointer back.
struct FakeScript
{
    std::string name;
    bool layout = true;
    int depth = 0;
    int usesType = -1;     // the event type it uses, -1 none
    int popEvents = 0;     // events it pops from the queue when a mouse-up reaches it
    bool focusable = false;
    std::function<void()> once;   // run in its next call, then forgotten
    void* objectGUIState = nullptr;
    BehaviourListNode node;
    FakeScript(const char* n, bool usesLayout = true) : name(n), layout(usesLayout)
    {
        node.owner = reinterpret_cast<Behaviour*>(this);
    }
    ~FakeScript()
    {
        node.Unlink();
        delete static_cast<ObjectGUIState*>(objectGUIState);
    }
};

std::vector<std::string> s_Calls;

FakeScript& FakeOf(Behaviour& behaviour)
{
    return *reinterpret_cast<FakeScript*>(&behaviour);
}

bool FakeOnGUI(Behaviour& behaviour, int layoutType, int)
{
    FakeScript& fake = FakeOf(behaviour);
    GUIState& state = GetGUIState();
    BeginOnGUIForBehaviour(&fake.objectGUIState);
    const int type = state.GetEvent().type;
    s_Calls.push_back(fake.name + ":" + std::to_string(layoutType) + ":" + std::to_string(type));
    if (fake.once)
    {
        std::function<void()> once;
        once.swap(fake.once);
        once();
    }
    if (fake.focusable)
        state.GetControlID(77, 1);
    if (type == kGUILayout)
        state.depth = fake.depth;
    for (int i = 0; i < fake.popEvents && type == kGUIMouseUp; ++i)
    {
        InputEvent popped;
        GetInputEventQueue().PopEvent(popped);
    }
    if (type == fake.usesType)
        state.GetEvent().type = kGUIUsed;
    const bool used = state.GetEvent().type == kGUIUsed;
    EndOnGUIForBehaviour(fake.objectGUIState, false);
    return used;
}

bool FakeUsesLayout(Behaviour& behaviour)
{
    return FakeOf(behaviour).layout;
}

class GUIManagerDispatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        manager = GetGUIManagerPtr();
        ASSERT_NE(nullptr, manager);
        // The bundled level's own GUI script leaves the list while the fakes are served.
        if (Transform* levelGUI = Transform::FindByRootPath("GUI"))
        {
            levelGUIObject = levelGUI->GetGameObject();
            levelGUIObject->SetActive(false);
        }
        saved = manager->GetScriptCalls();
        GUIScriptCalls calls;
        calls.onGUI = &FakeOnGUI;
        calls.usesLayout = &FakeUsesLayout;
        manager->SetScriptCalls(calls);
        s_Calls.clear();
        GetInputEventQueue().Clear();
        manager->GetKeyboardState().keyboardControl = 0;
    }
    void TearDown() override
    {
        if (manager != nullptr)
            manager->SetScriptCalls(saved);
        GetInputEventQueue().Clear();
        if (levelGUIObject != nullptr)
            levelGUIObject->SetActive(true);
    }
    static GUIEvent Event(int type, uint16_t character = 0, int modifiers = 0)
    {
        GUIEvent event;
        event.type = type;
        event.character = character;
        event.modifiers = modifiers;
        return event;
    }
    static void Queue(int type)
    {
        InputEvent event;
        event.type = type;
        GetInputEventQueue().QueueEvent(event);
    }
    GUIManager* manager = nullptr;
    GUIScriptCalls saved;
    GameObject* levelGUIObject = nullptr;
};

TEST_F(GUIManagerDispatch, NoBehavioursCallsNothingAndKeepsTheWindows)
{
    GUIWindowList windows;
    manager->GetKeyboardState().windows = &windows;
    for (int type : {kGUIMouseDown, kGUIMouseUp, kGUIKeyDown})
    {
        GUIEvent event = Event(type);
        manager->DoGUIEvent(event, true);
        EXPECT_FALSE(manager->GetMouseUsed());
        EXPECT_EQ(&windows, manager->GetKeyboardState().windows) << "the early return gives the window list back";
    }
    EXPECT_TRUE(s_Calls.empty());
    manager->GetKeyboardState().windows = nullptr;
}

TEST_F(GUIManagerDispatch, OrderOfPassesAndUse)
{
    struct Case
    {
        const char* what;
        bool frontToBack;
        int type;
        std::vector<std::string> expected;
        bool used;
    };
    // A and C lay out at depth 0, B does not use layout, D uses mouse-downs; C and A share a depth.
    FakeScript a("A"), b("B", false), c("C"), d("D", false);
    d.usesType = kGUIMouseDown;
    for (FakeScript* fake : {&a, &b, &c, &d})
        manager->AddGUIScript(fake->node);
    const Case cases[] = {
        // The layout pass still runs; the input pass is skipped.
        {"a mouse-down is used by D before any layout", true, kGUIMouseDown, {"B:0:0", "D:0:0", "A:1:8", "C:1:8"}, true},
        {"a key goes through layout, then front to back in enabling order", true, kGUIKeyDown,
         {"B:0:4", "D:0:4", "A:1:8", "C:1:8", "A:1:4", "C:1:4"}, false},
        {"the repaint draws equal depths in reverse", false, kGUIRepaint, {"B:0:7", "D:0:7", "A:1:8", "C:1:8", "C:1:7", "A:1:7"}, false},
    };
    for (const Case& test : cases)
    {
        s_Calls.clear();
        GUIEvent event = Event(test.type);
        manager->DoGUIEvent(event, test.frontToBack);
        EXPECT_EQ(test.expected, s_Calls) << test.what;
        EXPECT_EQ(test.used, event.type == kGUIUsed) << test.what;
    }
}

// A behaviour disabled by an earlier one's call in the same event is not called; one enabled in
// it waits for the next event.
TEST_F(GUIManagerDispatch, BehavioursDisabledOrEnabledDuringAnEvent)
{
    FakeScript x("X", false), y("Y", false), z("Z"), w("W"), added("N", false), late("L");
    for (FakeScript* fake : {&x, &y, &z, &w})
        manager->AddGUIScript(fake->node);
    x.once = [&] {
        y.node.Unlink();
        manager->AddGUIScript(added.node);
    };
    GUIEvent event = Event(kGUIRepaint);
    manager->DoGUIEvent(event, false);
    EXPECT_EQ((std::vector<std::string>{"X:0:7", "Z:1:8", "W:1:8", "W:1:7", "Z:1:7"}), s_Calls);

    // Disabled by its own call, then re-enabled by a later one: served once, then again in the next event.
    s_Calls.clear();
    manager->AddGUIScript(late.node);
    added.once = [&] { added.node.Unlink(); };
    z.once = [&] { manager->AddGUIScript(added.node); };
    manager->DoGUIEvent(event = Event(kGUIRepaint), false);
    EXPECT_EQ((std::vector<std::string>{"X:0:7", "N:0:7", "Z:1:8", "W:1:8", "L:1:8", "L:1:7", "W:1:7", "Z:1:7"}), s_Calls);
    s_Calls.clear();
    manager->DoGUIEvent(event = Event(kGUIRepaint), false);
    EXPECT_EQ((std::vector<std::string>{"X:0:7", "N:0:7", "Z:1:8", "W:1:8", "L:1:8", "L:1:7", "W:1:7", "Z:1:7"}), s_Calls);

    // An event dispatched from inside a call serves those the outer event served so far.
    s_Calls.clear();
    x.once = [&] {
        GUIEvent inner = Event(kGUIRepaint);
        manager->DoGUIEvent(inner, false);
    };
    manager->DoGUIEvent(event = Event(kGUIRepaint), false);
    EXPECT_EQ((std::vector<std::string>{"X:0:7", "X:0:7", "N:0:7", "Z:1:8", "W:1:8", "L:1:8", "L:1:7", "W:1:7", "Z:1:7"}), s_Calls);
}

// Without a GUI behaviour or an authorization request the frame's repaint sleeps; whatever could
// change what the next repaint does wakes it.
TEST_F(GUIManagerDispatch, TheRepaintSleepsWithoutGUIUntilWoken)
{
    GUIScriptCalls calls = manager->GetScriptCalls();
    calls.exclusiveBehaviour = &UpdateUserAuthorizationDialog;
    manager->SetScriptCalls(calls);
    void (*const repaint)() = GetPlayerLoopHooks().guiRepaint;
    ASSERT_NE(nullptr, repaint);
    auto asleep = [&] { return GetIdlePlayerLoopHooks().guiRepaint == repaint; };
    FakeScript a("A");
    struct Wake
    {
        const char* what;
        std::function<void()> wake;
    };
    const Wake wakes[] = {
        {"the first GUI behaviour", [&] { manager->AddGUIScript(a.node); }},
        {"a use of the GUI (any internal call, Event.current)", [] { BeginGUIFrameOnUse(); }},
        {"an input event no GUI gets", [] { Queue(kGUIMouseMove); DispatchGuiEvents(); }},
        {"an authorization request", [] { RequestUserAuthorization(1); }},
        {"a request written into the state", [] { GetUserAuthorizationState().requestedMask = 2; DispatchGuiEvents(); }},
    };
    for (const Wake& test : wakes)
    {
        repaint();
        ASSERT_TRUE(asleep()) << test.what;
        EXPECT_EQ(kGUIRepaintAsleep, g_GUIFramePending.load());
        test.wake();
        EXPECT_FALSE(asleep()) << test.what;
        EXPECT_EQ(0, g_GUIFramePending.load()) << test.what;
        GetUserAuthorizationState().requestedMask = 0;
        GetInputEventQueue().Clear();
        // Served while there is something to serve.
        repaint();
        EXPECT_FALSE(asleep() && a.node.IsLinked()) << test.what;
        a.node.Unlink();
    }
    EXPECT_EQ((std::vector<std::string>{"A:1:8", "A:1:7"}), s_Calls);
    repaint();
    EXPECT_TRUE(asleep());
}

// The request's dialog takes the repaint the hook would otherwise have slept through.
TEST_F(GUIManagerDispatch, AnAuthorizationRequestsDialogIsServedByTheWokenRepaint)
{
    struct DialogServices : IUserAuthorizationServices
    {
        FakeScript dialog{"Dialog"};
        int destroyed = 0;
        void CompleteAndReleaseOperation(AsyncOperation*) override {}
        void DestroyObject(int32_t) override { ++destroyed; }
        Behaviour* DialogBehaviour(int32_t& dialogInstanceID) override
        {
            dialogInstanceID = 1;
            return dialog.node.owner;
        }
    } services;
    IUserAuthorizationServices* const engineServices = GetUserAuthorizationServices();
    const UserAuthorizationState before = GetUserAuthorizationState();
    SetUserAuthorizationServices(&services);
    GUIScriptCalls calls = manager->GetScriptCalls();
    calls.exclusiveBehaviour = &UpdateUserAuthorizationDialog;
    manager->SetScriptCalls(calls);
    void (*const repaint)() = GetPlayerLoopHooks().guiRepaint;
    auto frameRepaint = [&] {
        // As the frame calls it: skipped while marked.
        if (GetIdlePlayerLoopHooks().guiRepaint != repaint)
            repaint();
    };
    repaint();
    ASSERT_EQ(repaint, GetIdlePlayerLoopHooks().guiRepaint);
    RequestUserAuthorization(1);
    frameRepaint();
    frameRepaint();
    EXPECT_EQ((std::vector<std::string>{"Dialog:1:8", "Dialog:1:7", "Dialog:1:8", "Dialog:1:7"}), s_Calls) << "awake while the request waits";
    ReplyToUserAuthorizationRequest(false, false);
    s_Calls.clear();
    frameRepaint();
    frameRepaint();
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(1, services.destroyed) << "the dialog goes with the reply";
    EXPECT_EQ(repaint, GetIdlePlayerLoopHooks().guiRepaint);
    SetUserAuthorizationServices(engineServices);
    GetUserAuthorizationState() = before;
}

TEST_F(GUIManagerDispatch, FocusIsClearedByAnUnusedMouseDownAndMovedByTab)
{
    FakeScript a("A"), b("B");
    a.focusable = b.focusable = true;
    manager->AddGUIScript(a.node);
    manager->AddGUIScript(b.node);
    GUIEvent layout = Event(kGUIRepaint);
    manager->DoGUIEvent(layout, false);
    const int first = static_cast<ObjectGUIState*>(a.objectGUIState)->idList.entries.at(0).id;
    const int second = static_cast<ObjectGUIState*>(b.objectGUIState)->idList.entries.at(0).id;

    struct Step { GUIEvent event; int expected; };
    const Step steps[] = {
        {Event(kGUIKeyDown, 9), first},            // Tab from nothing: the first focusable control
        {Event(kGUIKeyDown, 9), second},           // then the next script's
        {Event(kGUIKeyDown, 25, 1), first},        // Shift-Tab goes back
        {Event(kGUIMouseDown), 0},                 // a mouse-down nobody used clears the focus
    };
    for (const Step& step : steps)
    {
        GUIEvent event = step.event;
        manager->DoGUIEvent(event, true);
        EXPECT_EQ(step.expected, manager->GetKeyboardState().keyboardControl) << step.event.type << " " << step.event.character;
    }
    a.usesType = kGUIMouseDown;
    manager->GetKeyboardState().keyboardControl = second;
    GUIEvent used = Event(kGUIMouseDown);
    manager->DoGUIEvent(used, true);
    EXPECT_EQ(second, manager->GetKeyboardState().keyboardControl) << "a used mouse-down keeps the focus";
    EXPECT_TRUE(manager->GetMouseUsed());
}

TEST_F(GUIManagerDispatch, TheFramesDispatchLeavesOnlyUnusedEventsQueued)
{
    FakeScript a("A", false);
    manager->AddGUIScript(a.node);
    Queue(kGUIMouseMove);
    Queue(kGUIMouseMove);
    DispatchGuiEvents();
    EXPECT_TRUE(s_Calls.empty()) << "mouse moves go to nobody";
    EXPECT_EQ(2u, GetInputEventQueue().GetCount());

    GetInputEventQueue().Clear();
    a.usesType = kGUIMouseDown;
    Queue(kGUIMouseDown);
    Queue(kGUIKeyDown);
    DispatchGuiEvents();
    ASSERT_EQ(1u, GetInputEventQueue().GetCount());
    EXPECT_EQ(kGUIKeyDown, GetInputEventQueue().Get(0).type) << "an unused key stays for the managed reader";

    // An OnGUI that pops events makes the remembered indices stale: the used key's index 0 is
    // past the end once the mouse-up's call has emptied the queue, and is skipped.
    GetInputEventQueue().Clear();
    a.usesType = kGUIKeyDown;
    a.popEvents = 2;
    Queue(kGUIKeyDown);
    Queue(kGUIMouseUp);
    DispatchGuiEvents();
    EXPECT_EQ(0u, GetInputEventQueue().GetCount());
}
} // namespace guimanagertest
