// The UI controls: selectables' visual states, transitions and navigation; buttons, toggles and
// toggle groups; sliders and scrollbars; and the scroll rect's dragging, springs and coasting.
#include <cmath>
#include <set>
#include <string>
#include "scripting/ui/Controls.h"
#include "tests/scripting/ui/UITestSupport.h"
#include "tests/support/InternalCallDoubles.h"

using namespace uitest;

// Static listeners of the controls' events.
struct ControlListener : TalvexObject { TALVEX_OBJECT(ControlListener); };
namespace
{
KyrelEngine::UI::Button* g_DisableOnClick = nullptr;
void ControlListener_Clicked()
{
    Notes().push_back("clicked");
    if (g_DisableOnClick != nullptr)
        KyrelEngine::Behaviour_set_enabled(g_DisableOnClick, false);
}
void ControlListener_Toggled(bool on) { Notes().push_back(on ? "true" : "false"); }
void ControlListener_Value(float value) { Notes().push_back(std::to_string(value).substr(0, 4)); }
} // namespace
TALVEX_CLASS(ControlListener, TalvexObject, "Assembly-CSharp", "UITests", "ControlListener", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Clicked", ControlListener_Clicked, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Toggled", ControlListener_Toggled, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Value", ControlListener_Value, kTalvexMethodPublic);
}

namespace controltest
{
using namespace KyrelEngine;
using namespace KyrelEngine::UI;
using namespace KyrelEngine::EventSystems;
using KyrelEngine::Animator;
using KyrelEngine::CanvasGroup;
using KyrelEngine::CanvasRenderer;
using KyrelEngine::Component;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::RectTransform;
using KyrelEngine::Transform;
using KyrelEngine::UI::Image;

// Canvas groups the tests forbid interaction on, by native object.
std::set<TalvexObject*>& LockedGroups()
{
    static std::set<TalvexObject*> s_Locked;
    return s_Locked;
}
bool GroupInteractable(TalvexObject* group) { return LockedGroups().count(group) == 0; }
std::set<TalvexObject*>& IgnoringGroups()
{
    static std::set<TalvexObject*> s_Ignoring;
    return s_Ignoring;
}
bool GroupIgnoresParents(TalvexObject* group) { return IgnoringGroups().count(group) != 0; }

float s_UnscaledDelta = 0.02f;
float UnscaledDelta() { return s_UnscaledDelta; }

class Controls : public UILive
{
protected:
    void SetUp() override
    {
        UILive::SetUp();
        LockedGroups().clear();
        IgnoringGroups().clear();
        g_DisableOnClick = nullptr;
        m_System = GameObject_AddComponent<EventSystem>(Make("System"));
    }
    void TearDown() override
    {
        g_DisableOnClick = nullptr;
        UILive::TearDown();
    }
    // A UI object at world (x, y) of the given size, pivot in the middle.
    GameObject* UIObject(const char* name, GameObject* parent = nullptr, Vector2 size = Vector2{100.0f, 100.0f}, Vector2 at = Vector2{0.0f, 0.0f})
    {
        GameObject* gameObject = Make(name, parent);
        GameObject_AddComponent(gameObject, TalvexStringNew("RectTransform"));
        RectTransform* rect = RectOf(gameObject);
        RectTransform_set_anchorMin(rect, Vector2{0.5f, 0.5f});
        RectTransform_set_anchorMax(rect, Vector2{0.5f, 0.5f});
        RectTransform_set_sizeDelta(rect, size);
        RectTransform_set_anchoredPosition(rect, Vector2{0.0f, 0.0f});
        if (parent == nullptr)
            Transform_set_position(rect, Vector3{at.x, at.y, 0.0f});
        else
            RectTransform_set_anchoredPosition(rect, at);
        return gameObject;
    }
    static RectTransform* RectOf(GameObject* gameObject) { return TalvexCast<RectTransform>(GameObject_get_transform(gameObject)); }
    template<typename T>
    T* Add(GameObject* gameObject) { return GameObject_AddComponent<T>(gameObject); }
    // A control with an image as its target graphic, fading at once.
    template<typename T>
    T* Control(const char* name, GameObject* parent = nullptr, Vector2 at = Vector2{0.0f, 0.0f})
    {
        GameObject* gameObject = UIObject(name, parent, Vector2{100.0f, 100.0f}, at);
        Add<Image>(gameObject);
        T* control = Add<T>(gameObject);
        control->m_Colors.m_FadeDuration = 0.0f;
        return control;
    }
    static Color Shown(Selectable* control) { return CanvasRenderer_GetColor(Graphic_get_canvasRenderer(control->m_TargetGraphic)); }
    PointerEventData* Pointer(GameObject* press = nullptr, Vector2 position = Vector2{0.0f, 0.0f}, InputButton button = InputButton_Left)
    {
        PointerEventData* data = PointerEventData_New(m_System);
        PointerEventData_set_pointerPress(data, press);
        data->position = position;
        data->button = button;
        return data;
    }
    AxisEventData* Move(MoveDirection direction)
    {
        AxisEventData* data = AxisEventData_New(m_System);
        data->moveDir = direction;
        return data;
    }
    template<auto Listener, typename Arg>
    static void Listen(KyrelEngine::Events::KyrelEventBase* event)
    {
        TalvexClass* argument = TalvexClassOf<Arg>();
        KyrelEngine::Events::KyrelEvent1_AddListener(event, KyrelEngine::Events::KyrelAction_Create(&argument, 1, nullptr, TalvexMethodOf<Listener>::method));
    }
    static void ListenClick(KyrelEngine::Events::KyrelEvent* event)
    {
        KyrelEngine::Events::KyrelEvent_AddListener(event, static_cast<KyrelEngine::Events::KyrelAction*>(KyrelEngine::Events::KyrelAction_Create(
                                                               nullptr, 0, nullptr, TalvexMethodOf<&ControlListener_Clicked>::method)));
    }
    EventSystem* m_System = nullptr;
};

void ExpectColor(Color expected, Color actual, const char* what)
{
    EXPECT_NEAR(expected.r, actual.r, 1e-5f) << what;
    EXPECT_NEAR(expected.g, actual.g, 1e-5f) << what;
    EXPECT_NEAR(expected.b, actual.b, 1e-5f) << what;
    EXPECT_NEAR(expected.a, actual.a, 1e-5f) << what;
}

// ---- Selectable -----------------------------------------------------------------------------
TEST_F(Controls, PointerStatesTrackPressHoverAndDragOff)
{
    Selectable* control = Control<Selectable>("Control");
    GameObject* own = Component_get_gameObject(control);
    const ColorBlock colors = control->m_Colors;
    struct Step
    {
        const char* event;
        SelectionState state;
        Color color;
    };
    // Pressed here, dragged off with the button held: highlighted; released outside: normal once deselected.
    const Step steps[] = {{"enter", SelectionState_Highlighted, colors.m_HighlightedColor}, {"down", SelectionState_Pressed, colors.m_PressedColor},
                          {"exit", SelectionState_Highlighted, colors.m_HighlightedColor}, {"up", SelectionState_Highlighted, colors.m_HighlightedColor},
                          {"deselect", SelectionState_Normal, colors.m_NormalColor}};
    for (const Step& step : steps)
    {
        const std::string event = step.event;
        PointerEventData* data = Pointer(own);
        if (event == "enter")
            Selectable_OnPointerEnter(control, data);
        else if (event == "down")
            Selectable_OnPointerDown(control, data);
        else if (event == "exit")
            Selectable_OnPointerExit(control, data);
        else if (event == "up")
            Selectable_OnPointerUp(control, data);
        else
            EventSystem_SetSelectedGameObject(m_System, nullptr);
        EXPECT_EQ(step.state, Selectable_get_currentSelectionState(control)) << step.event;
        ExpectColor(step.color, Shown(control), step.event);
    }
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(m_System));

    // A right button neither presses nor selects.
    Selectable_OnPointerDown(control, Pointer(own, Vector2{}, InputButton_Right));
    EXPECT_FALSE(control->isPointerDown);
    EXPECT_EQ(nullptr, EventSystem_get_currentSelectedGameObject(m_System));
}

TEST_F(Controls, CanvasGroupsForbidInteractionUntilAGroupIgnoresItsParents)
{
    ScopedSlotDouble<"KyrelEngine.CanvasGroup::get_interactable", bool(TalvexObject*)> interactable(&GroupInteractable);
    ScopedSlotDouble<"KyrelEngine.CanvasGroup::get_ignoreParentGroups", bool(TalvexObject*)> ignoring(&GroupIgnoresParents);
    GameObject* outer = UIObject("Outer");
    CanvasGroup* outerGroup = TalvexCast<CanvasGroup>(GameObject_AddComponent(outer, TalvexStringNew("CanvasGroup")));
    GameObject* inner = UIObject("Inner", outer);
    CanvasGroup* innerGroup = TalvexCast<CanvasGroup>(GameObject_AddComponent(inner, TalvexStringNew("CanvasGroup")));
    Selectable* control = Control<Selectable>("Control", inner);

    LockedGroups().insert(outerGroup);
    Selectable_OnCanvasGroupChanged(control);
    EXPECT_FALSE(Selectable_IsInteractable(control));
    Selectable_OnPointerEnter(control, Pointer());
    EXPECT_EQ(SelectionState_Highlighted, Selectable_get_currentSelectionState(control));  // still tracked
    ExpectColor(control->m_Colors.m_DisabledColor, Shown(control), "disabled look");

    IgnoringGroups().insert(innerGroup);  // interactable, but the walk stops there
    Selectable_OnCanvasGroupChanged(control);
    EXPECT_TRUE(Selectable_IsInteractable(control));
    ExpectColor(control->m_Colors.m_HighlightedColor, Shown(control), "tracked state back");

    LockedGroups().insert(innerGroup);  // forbidding and ignoring on one transform: both count
    Selectable_OnCanvasGroupChanged(control);
    EXPECT_FALSE(Selectable_IsInteractable(control));
}

TEST_F(Controls, TintsMultiplyAllChannelsAndInactiveObjectsKeepTheirLook)
{
    Selectable* control = Control<Selectable>("Control");
    ColorBlock colors = control->m_Colors;
    colors.m_NormalColor = Color{0.25f, 0.25f, 0.25f, 0.25f};
    colors.m_ColorMultiplier = 2.0f;
    Selectable_set_colors(control, colors);
    ExpectColor(Color{0.5f, 0.5f, 0.5f, 0.5f}, Shown(control), "doubled");

    GameObject_SetActive(Component_get_gameObject(control), false);
    Selectable_DoStateTransition(control, SelectionState_Pressed, true);
    GameObject_SetActive(Component_get_gameObject(control), true);
    EXPECT_EQ(SelectionState_Normal, Selectable_get_currentSelectionState(control));
}

// Recording doubles of the animator's calls.
std::vector<std::string>& AnimatorCalls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
void RecordSetTrigger(TalvexObject*, TalvexString* name) { AnimatorCalls().push_back("set " + TalvexStringToUtf8(name)); }
void RecordResetTrigger(TalvexObject*, TalvexString* name) { AnimatorCalls().push_back("reset " + TalvexStringToUtf8(name)); }
TalvexObject* s_Controller = nullptr;
TalvexObject* ControllerOf(TalvexObject*) { return s_Controller; }

TEST_F(Controls, AnimationTransitionsResetEveryTriggerThenSetTheState)
{
    InternalCallDoubles doubles;
    doubles.Install<"KyrelEngine.Animator::SetTriggerString">(&RecordSetTrigger);
    doubles.Install<"KyrelEngine.Animator::ResetTriggerString">(&RecordResetTrigger);
    doubles.Install<"KyrelEngine.Animator::get_runtimeAnimatorController">(&ControllerOf);
    AnimatorCalls().clear();
    Selectable* control = Control<Selectable>("Animated");
    GameObject_AddComponent(Component_get_gameObject(control), TalvexStringNew("Animator"));
    ASSERT_NE(nullptr, Selectable_get_animator(control));
    control->m_Transition = Transition_Animation;

    s_Controller = nullptr;  // no controller: nothing
    Selectable_DoStateTransition(control, SelectionState_Pressed, false);
    EXPECT_TRUE(AnimatorCalls().empty());
    s_Controller = Selectable_get_animator(control);
    Selectable_DoStateTransition(control, SelectionState_Pressed, false);
    const std::vector<std::string> expected = {"reset Normal", "reset Pressed", "reset Highlighted", "reset Disabled", "set Pressed"};
    EXPECT_EQ(expected, AnimatorCalls());
    AnimatorCalls().clear();
    control->m_AnimationTriggers->m_PressedTrigger = TalvexStringNew("");
    Selectable_DoStateTransition(control, SelectionState_Pressed, false);
    EXPECT_TRUE(AnimatorCalls().empty());
    s_Controller = nullptr;
    control->m_Transition = Transition_None;  // the engine's animator calls go with the doubles
}

TEST_F(Controls, FindSelectableScoresByDirectionAndSkipsWhatCannotTakeFocus)
{
    Selectable* origin = Control<Selectable>("Origin", nullptr, Vector2{0.0f, 0.0f});
    Selectable* near = Control<Selectable>("Near", nullptr, Vector2{200.0f, 0.0f});
    Selectable* twin = Control<Selectable>("Twin", nullptr, Vector2{200.0f, 0.0f});  // same score, enabled later
    Selectable* above = Control<Selectable>("Above", nullptr, Vector2{0.0f, 200.0f});
    Selectable* perpendicular = Control<Selectable>("Level", nullptr, Vector2{50.0f, 300.0f});  // dot 0 from the right edge
    EXPECT_EQ(near, Selectable_FindSelectableOnRight(origin));
    EXPECT_EQ(above, Selectable_FindSelectableOnUp(origin));
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnLeft(origin));
    (void)perpendicular;

    Selectable_set_interactable(near, false);
    EXPECT_EQ(twin, Selectable_FindSelectableOnRight(origin));
    Navigation none = twin->m_Navigation;
    none.m_Mode = NavigationMode_None;
    Selectable_set_navigation(twin, none);
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnRight(origin));

    // Modes: horizontal answers left and right only; explicit gives the stored neighbour as it is.
    Navigation horizontal = origin->m_Navigation;
    horizontal.m_Mode = NavigationMode_Horizontal;
    Selectable_set_navigation(origin, horizontal);
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnUp(origin));
    Selectable_set_interactable(near, true);
    EXPECT_EQ(near, Selectable_FindSelectableOnRight(origin));
    Navigation vertical = horizontal;
    vertical.m_Mode = NavigationMode_Vertical;
    Selectable_set_navigation(origin, vertical);
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnRight(origin));
    EXPECT_EQ(above, Selectable_FindSelectableOnUp(origin));
    Navigation manual = vertical;
    manual.m_Mode = NavigationMode_Explicit;
    manual.m_SelectOnLeft = near;
    Selectable_set_interactable(near, false);
    Selectable_set_navigation(origin, manual);
    EXPECT_EQ(near, Selectable_FindSelectableOnLeft(origin));
    EXPECT_EQ(nullptr, Selectable_FindSelectableOnUp(origin));

    // A move event hands the found control to the event data.
    Selectable_set_interactable(near, true);
    Selectable_set_navigation(origin, Navigation_get_defaultNavigation());
    AxisEventData* move = Move(MoveDirection_Right);
    Selectable_OnMove(origin, move);
    EXPECT_EQ(Component_get_gameObject(near), BaseEventData_get_selectedObject(move));
    EXPECT_EQ(0.0f, Selectable_GetPointOnRectEdge(nullptr, Vector2{1.0f, 0.0f}).x);
}

// ---- Button and toggle ------------------------------------------------------------------------
TEST_F(Controls, ButtonsClickOnLeftClicksAndSubmitsHoldingThePressedLook)
{
    Button* button = Control<Button>("Button");
    ListenClick(button->m_OnClick);
    Button_OnPointerClick(button, Pointer(nullptr, Vector2{}, InputButton_Right));
    EXPECT_EQ("", JoinNotes());
    Button_OnPointerClick(button, Pointer());
    EXPECT_EQ("clicked", JoinNotes());

    // A submit shows the pressed look for the fade, then the tracked state.
    button->m_Colors.m_FadeDuration = 0.1f;
    Notes().clear();
    Button_OnSubmit(button, Pointer());
    EXPECT_EQ("clicked", JoinNotes());
    liveengine::RunFrames(4);  // 0.08 s into the fade towards the pressed colour
    EXPECT_NEAR(Mathf_Lerp(1.0f, button->m_Colors.m_PressedColor.r, 0.8f), Shown(button).r, 0.03f);
    liveengine::RunFrames(12);  // the fade held, then faded back
    ExpectColor(button->m_Colors.m_NormalColor, Shown(button), "after the fade");

    // A listener that disables the button: one click, no pressed look.
    button->m_Colors.m_FadeDuration = 0.0f;
    g_DisableOnClick = button;
    Notes().clear();
    Button_OnSubmit(button, Pointer());
    liveengine::RunFrames(2);
    EXPECT_EQ("clicked", JoinNotes());
    EXPECT_GT(Shown(button).r, button->m_Colors.m_PressedColor.r + 0.1f);
}
} // namespace controltest
