// The pointer, standalone and touch input modules frame by frame, over doubles of the engine's
// input and a manual unscaled clock, with a raycaster whose hits the test sets.
#include <map>
#include "tests/scripting/ui/UITestScripts.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

namespace inputmoduletest
{
// What the input doubles answer this frame.
struct FakeInput
{
    Vector3 mouse{};
    // Indexed by mouse button, 0 to 2, without a bounds check. down and up mark a change and last
    // one frame, since Frame() clears them; held is a level that stays until the test changes it.
    bool down[3] = {}, up[3] = {}, held[3] = {};
    std::vector<Touch> touches;
    std::map<std::string, float> axes;
    std::map<std::string, bool> buttonsDown;
    float time = 0.0f;
};
// A global because the doubles are plain function pointers and can carry no fixture state. SetUp()
// resets it, so no test sees the input of the one before.
FakeInput g_Input;

bool FakeGetMouseButtonDown(int32_t button) { return g_Input.down[button]; }
bool FakeGetMouseButtonUp(int32_t button) { return g_Input.up[button]; }
bool FakeGetMouseButton(int32_t button) { return g_Input.held[button]; }
Vector3 FakeMousePosition() { return g_Input.mouse; }
Vector2 FakeScrollDelta() { return Vector2{0.0f, 0.0f}; }
int32_t FakeTouchCount() { return int32_t(g_Input.touches.size()); }
// at() throws on an index past the end, so a module that asks for more touches than get_touchCount
// reported fails instead of reading stray memory.
Touch FakeGetTouch(int32_t index) { return g_Input.touches.at(size_t(index)); }
// operator[] inserts 0 for a name the test never set, so an unmentioned axis reads as idle. The
// button lookup below does the same with false.
float FakeGetAxisRaw(TalvexString* name) { return g_Input.axes[TalvexStringToUtf8(name)]; }
bool FakeGetButtonDown(TalvexString* name) { return g_Input.buttonsDown[TalvexStringToUtf8(name)]; }
float FakeUnscaledTime() { return g_Input.time; }

Touch TouchAt(int32_t finger, float x, TouchPhase phase)
{
    Touch touch{};
    touch.m_FingerId = finger;
    touch.m_Position = Vector2{x, 0.0f};
    touch.m_Phase = phase;
    return touch;
}

class InputModules : public UILive
{
protected:
    // The input is reset and the doubles are in place before any module exists, so whatever a
    // module reads comes from g_Input and never from the real engine input.
    void SetUp() override
    {
        UILive::SetUp();
        g_Input = FakeInput();
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButtonDown">(&FakeGetMouseButtonDown);
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButtonUp">(&FakeGetMouseButtonUp);
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButton">(&FakeGetMouseButton);
        m_Doubles.Install<"KyrelEngine.Input::get_mousePosition">(&FakeMousePosition);
        m_Doubles.Install<"KyrelEngine.Input::get_mouseScrollDelta">(&FakeScrollDelta);
        m_Doubles.Install<"KyrelEngine.Input::get_touchCount">(&FakeTouchCount);
        m_Doubles.Install<"KyrelEngine.Input::GetTouch">(&FakeGetTouch);
        m_Doubles.Install<"KyrelEngine.Input::GetAxisRaw">(&FakeGetAxisRaw);
        m_Doubles.Install<"KyrelEngine.Input::GetButtonDown">(&FakeGetButtonDown);
        m_Doubles.Install<"KyrelEngine.Time::get_unscaledTime">(&FakeUnscaledTime);
        GameObject_AddComponent<FakeRaycaster>(Make("Raycaster"));
    }
    void TearDown() override
    {
        // The hit list lives outside the fixture and holds raw pointers to this test's targets. It
        // is emptied before the base teardown so that no later raycast returns one of them.
        FakeHits().clear();
        UILive::TearDown();
    }
    // The object hit while the pointer's x is in [fromX, fromX + 10).
    GameObject* Target(const char* name, float fromX, GameObject* parent = nullptr)
    {
        GameObject* target = Make(name, parent);
        FakeHits().push_back({target, fromX, fromX + 10.0f, 1.0f, 0});
        return target;
    }
    // Puts the event system and the module on one host and records both, because Frame() and
    // Activate() work through m_System and m_Module. A test has to call this or Touches() before
    // either of them.
    StandaloneInputModule* Standalone()
    {
        GameObject* host = Make("Events");
        m_System = GameObject_AddComponent<EventSystem>(host);
        StandaloneInputModule* module = GameObject_AddComponent<StandaloneInputModule>(host);
        module->m_AllowActivationOnMobileDevice = true;
        m_Module = module;
        return module;
    }
    TouchInputModule* Touches()
    {
        GameObject* host = Make("Events");
        m_System = GameObject_AddComponent<EventSystem>(host);
        TouchInputModule* module = GameObject_AddComponent<TouchInputModule>(host);
        m_Module = module;
        return module;
    }
    // One frame of the event system; the one-frame input flags are cleared after it.
    void Frame()
    {
        // The update comes first so the modules see the flags the test has just set. Mouse
        // position, held buttons, axes, touches and time carry over to the next frame, so a test
        // that holds a button must release it itself.
        m_System->Update();
        for (int i = 0; i < 3; ++i)
            g_Input.down[i] = g_Input.up[i] = false;
        g_Input.buttonsDown.clear();
    }
    // The activation frame: the module becomes current and processes nothing.
    void Activate(const char* expectedNotes = "")
    {
        // x = 1000 lies outside the range of the targets used here, so activation sends no enter
        // or press. The touch module gets a stationary touch at the same place, removed again
        // before the test's own input starts.
        g_Input.mouse = Vector3{1000.0f, 0.0f, 0.0f};
        g_Input.touches = {TouchAt(9, 1000.0f, TouchPhase_Stationary)};
        Frame();
        g_Input.touches.clear();
        // A failed ASSERT in a helper returns only from the helper; the test body goes on with the
        // wrong module current.
        ASSERT_EQ(m_System->currentInputModule(), m_Module);
        EXPECT_EQ(JoinNotes(), expectedNotes);
    }
    // Sets press and release for the same frame and leaves held false. The time is set before the
    // update because click counting reads the unscaled clock.
    void Click(float x, float time)
    {
        g_Input.time = time;
        g_Input.mouse = Vector3{x, 0.0f, 0.0f};
        g_Input.down[0] = g_Input.up[0] = true;
        Frame();
    }
    InternalCallDoubles m_Doubles;
    EventSystem* m_System = nullptr;
    BaseInputModule* m_Module = nullptr;
};

TEST_F(InputModules, ExitAndEnterStopAtTheCommonRootOrGoToTheTop)
{
    Standalone();
    GameObject* parent = Make("Parent");
    GameObject* a = Make("A", parent);
    GameObject* b = Make("B", parent);
    for (GameObject* o : {parent, a, b})
        GameObject_AddComponent<EventProbe>(o);
    PointerEventData* pointer = PointerEventData_New(m_System);
    // Calls the handler directly, so no activation or raycast is needed. Entering from nothing
    // notifies A and then each ancestor upwards.
    m_Module->HandlePointerExitAndEnter(pointer, a);
    EXPECT_EQ(JoinNotes(), "A:OnPointerEnter Parent:OnPointerEnter");
    Notes().clear();
    // Parent is the common root of A and B, so it stays entered and gets neither an exit nor a
    // second enter.
    m_Module->HandlePointerExitAndEnter(pointer, b);
    EXPECT_EQ(JoinNotes(), "A:OnPointerExit B:OnPointerEnter");
    Notes().clear();
    // With no new target there is no common root to stop at: the exits run from B up to the top,
    // and pointerEnter is reset.
    m_Module->HandlePointerExitAndEnter(pointer, nullptr);
    EXPECT_EQ(JoinNotes(), "B:OnPointerExit Parent:OnPointerExit");
    EXPECT_EQ(pointer->pointerEnter, nullptr);
}

TEST(PointerRules, MoveDirectionAndDragThreshold)
{
    // The tie at (0.5, -0.5) goes to the vertical axis. (0.3, 0.4) has length 0.5 and falls inside
    // the default dead zone, while (-0.7, 0.2), about 0.73 long, is outside it and mostly
    // horizontal.
    struct { float x, y; MoveDirection expected; } moves[] = {
        {0.5f, -0.5f, MoveDirection_Down}, {0.3f, 0.4f, MoveDirection_None}, {-0.7f, 0.2f, MoveDirection_Left}, {0.0f, 0.9f, MoveDirection_Up}};
    for (const auto& move : moves)
        EXPECT_EQ(BaseInputModule::DetermineMoveDirection(move.x, move.y), move.expected) << move.x << ", " << move.y;
    const Vector2 press{10.0f, 10.0f};
    // Travel equal to the threshold starts a drag (15 - 10 = 5), and 4.9 does not. With the last
    // argument false the threshold is skipped and 0.1 is enough.
    EXPECT_TRUE(PointerInputModule::ShouldStartDrag(press, Vector2{15.0f, 10.0f}, 5.0f, true));
    EXPECT_FALSE(PointerInputModule::ShouldStartDrag(press, Vector2{14.9f, 10.0f}, 5.0f, true));
    EXPECT_TRUE(PointerInputModule::ShouldStartDrag(press, Vector2{10.1f, 10.0f}, 5.0f, false));
}

TEST_F(InputModules, APressAndReleaseInOneFrameGiveDownUpAndClick)
{
    Standalone();
    GameObject_AddComponent<EventProbe>(Target("Target", 0.0f));
    Activate();
    Click(5.0f, 1.0f);
    // On the mouse path the enter comes after the press and release have been handled. A touch, as
    // tested below, enters first.
    EXPECT_EQ(JoinNotes(), "Target:OnPointerDown Target:OnInitializePotentialDrag Target:OnPointerUp Target:OnPointerClick Target:OnPointerEnter");
}

TEST_F(InputModules, ClickCountsFollowTheInterval)
{
    StandaloneInputModule* module = Standalone();
    GameObject_AddComponent<EventProbe>(Target("Target", 0.0f));
    Activate();
    Click(5.0f, 1.0f);
    // 0.25 s after the first click still counts as a repeat, giving 2. The third click comes 0.35
    // s after the second, past the limit, so the count restarts at 1 rather than reaching 3.
    Click(5.0f, 1.25f);
    EXPECT_EQ(module->GetLastPointerEventData(kMouseLeftId)->clickCount, 2);
    Click(5.0f, 1.6f);
    EXPECT_EQ(module->GetLastPointerEventData(kMouseLeftId)->clickCount, 1);
}

TEST_F(InputModules, ADragOfAnotherObjectCancelsThePressAndTheClick)
{
    StandaloneInputModule* module = Standalone();
    GameObject* dragger = Make("Dragger");
    GameObject_AddComponent<DragProbe>(dragger);
    // Button takes the hit but only its parent handles drags, so the press and the drag end up on
    // different objects. That difference is what lets the drag cancel the press.
    GameObject* button = Target("Button", 0.0f, dragger);
    GameObject_AddComponent<ClickProbe>(button);
    Activate();
    g_Input.mouse = Vector3{2.0f, 0.0f, 0.0f};
    g_Input.down[0] = g_Input.held[0] = true;
    Frame();
    // The mouse record is kept and reused from frame to frame, so this one pointer also shows the
    // state after the later frames.
    PointerEventData* pointer = module->GetLastPointerEventData(kMouseLeftId);
    EXPECT_EQ(pointer->pointerPress(), button);
    EXPECT_EQ(pointer->pointerDrag, dragger);
    // Five units of travel start the drag while x = 7 is still over Button, so the press is lost
    // to the drag and not to leaving the object.
    g_Input.mouse = Vector3{7.0f, 0.0f, 0.0f};
    Frame();
    EXPECT_EQ(pointer->pointerPress(), nullptr);
    EXPECT_EQ(pointer->lastPress, button);
    g_Input.up[0] = true;
    g_Input.held[0] = false;
    Frame();
    EXPECT_EQ(JoinNotes(), "Dragger:OnInitializePotentialDrag Dragger:OnBeginDrag Dragger:OnDrag Dragger:OnEndDrag");
}

TEST_F(InputModules, AReleaseElsewhereDropsAndDoesNotClick)
{
    Standalone();
    GameObject_AddComponent<EventProbe>(Target("A", 0.0f));
    GameObject_AddComponent<EventProbe>(Target("B", 20.0f));
    Activate();
    g_Input.mouse = Vector3{5.0f, 0.0f, 0.0f};
    g_Input.down[0] = g_Input.held[0] = true;
    Frame();
    // Drops the notes of the press frame, so the checks below cover the release alone.
    Notes().clear();
    g_Input.mouse = Vector3{25.0f, 0.0f, 0.0f};
    g_Input.up[0] = true;
    g_Input.held[0] = false;
    Frame();
    const std::string notes = JoinNotes();
    // Searches instead of comparing the whole string, because only the drop on B and the missing
    // click matter here, not the other events of the frame.
    EXPECT_NE(notes.find("B:OnDrop"), std::string::npos) << notes;
    EXPECT_EQ(notes.find("OnPointerClick"), std::string::npos) << notes;
}

TEST_F(InputModules, NavigationRepeatsAtTheActionRateAndStopsWithNavigationOff)
{
    Standalone();
    GameObject* selected = Make("Selected");
    GameObject_AddComponent<EventProbe>(selected);
    // Must be set before activation, which is when the module selects it.
    m_System->m_FirstSelected = selected;
    Activate("Selected:OnSelect");  // the module selects the first selection as it starts
    EXPECT_EQ(m_System->currentSelectedGameObject(), selected);
    Notes().clear();
    std::vector<int> moveFrames;
    for (int frame = 1; frame <= 10; ++frame)
    {
        // Steps of 0.03 s put the moves at 0.03, 0.15 and 0.27. A gap of 0.09 s is too short to
        // repeat and 0.12 s is enough, hence every fourth frame while the axis is held.
        g_Input.time = 0.03f * float(frame);
        g_Input.axes["Horizontal"] = 1.0f;
        const size_t before = Notes().size();
        Frame();
        for (size_t i = before; i < Notes().size(); ++i)
            if (Notes()[i] == "Selected:OnMove")
                moveFrames.push_back(frame);
    }
    EXPECT_EQ(moveFrames, (std::vector<int>{1, 5, 9}));

    m_System->m_sendNavigationEvents = false;
    Notes().clear();
    // Far past the repeat interval, so timing cannot be why OnMove is missing. Only the
    // switched-off navigation holds back the move and the submit; the update event still goes out,
    // and the press on empty space still deselects.
    g_Input.time = 5.0f;
    g_Input.buttonsDown["Horizontal"] = true;
    g_Input.buttonsDown["Submit"] = true;
    g_Input.mouse = Vector3{1000.0f, 0.0f, 0.0f};
    g_Input.down[0] = true;
    Frame();
    EXPECT_EQ(JoinNotes(), "Selected:OnUpdateSelected Selected:OnDeselect");
}

TEST_F(InputModules, AFinishedTouchExitsAndLeavesNoRecord)
{
    TouchInputModule* module = Touches();
    GameObject_AddComponent<EventProbe>(Target("Target", 0.0f));
    Activate();
    g_Input.touches = {TouchAt(0, 5.0f, TouchPhase_Began)};
    Frame();
    EXPECT_EQ(JoinNotes(), "Target:OnPointerEnter Target:OnPointerDown Target:OnInitializePotentialDrag");
    Notes().clear();
    g_Input.touches = {TouchAt(0, 5.0f, TouchPhase_Ended)};
    Frame();
    EXPECT_EQ(JoinNotes(), "Target:OnPointerUp Target:OnPointerClick Target:OnPointerExit");
    // Unlike the mouse record, a touch's record is removed when the touch ends, so the finger id
    // can start afresh.
    EXPECT_EQ(module->GetLastPointerEventData(0), nullptr);
}

TEST_F(InputModules, ADragOverATouchedObjectSendsBeginDragAndEnd)
{
    Touches();
    GameObject_AddComponent<DragProbe>(Target("Target", 0.0f));
    // Widens the range from 10 to 100 so that the moves to x = 15 and x = 25 stay over the target.
    FakeHits().back().toX = 100.0f;
    Activate();
    g_Input.touches = {TouchAt(0, 5.0f, TouchPhase_Began)};
    Frame();
    g_Input.touches = {TouchAt(0, 15.0f, TouchPhase_Moved)};
    Frame();
    g_Input.touches = {TouchAt(0, 25.0f, TouchPhase_Moved)};
    Frame();
    g_Input.touches = {TouchAt(0, 25.0f, TouchPhase_Ended)};
    Frame();
    // The first move sends both the begin and a first OnDrag, the second move another OnDrag. The
    // ending touch has not moved since, so it adds only OnEndDrag.
    EXPECT_EQ(JoinNotes(), "Target:OnInitializePotentialDrag Target:OnBeginDrag Target:OnDrag Target:OnDrag Target:OnEndDrag");
}
} // namespace inputmoduletest
