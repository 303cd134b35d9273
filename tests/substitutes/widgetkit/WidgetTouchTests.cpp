// UICamera over the engine's touch table (what the host feeds from its views): taps, drags,
// the fall-through object, the target of highest depth, and the statics during each event.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/widgetkit/UICamera.h"
#include "tests/substitutes/widgetkit/WidgetKitLive.h"

// Records the kit's events it receives, with the kit's statics at that moment.
struct UITouchRecorder : KyrelEngine::TalvexBehaviour
{
    int32_t tag;
    TALVEX_OBJECT(UITouchRecorder);
};

namespace widgettouchtest
{
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

std::string NameOf(KyrelEngine::Object* object)
{
    return KyrelEngine::Object_op_Implicit(object) ? TalvexStringToUtf8(KyrelEngine::Object_get_name(object)) : std::string("none");
}

void Record(UITouchRecorder* self, const std::string& what)
{
    const KyrelEngine::Vector2 at = UICamera_get_lastTouchPosition();
    Events().push_back(NameOf(KyrelEngine::Component_get_gameObject(self)) + "#" + std::to_string(self->tag) + " " + what + " at " +
                       std::to_string(int(at.x)) + "," + std::to_string(int(at.y)) + " over " + NameOf(UICamera_get_hoveredObject()) + " by " +
                       NameOf(UICamera_get_currentCamera()));
}

void UITouchRecorder_OnPress(UITouchRecorder* self, bool down) { Record(self, down ? "OnPress(true)" : "OnPress(false)"); }
void UITouchRecorder_OnClick(UITouchRecorder* self) { Record(self, "OnClick"); }
void UITouchRecorder_OnDrag(UITouchRecorder* self, KyrelEngine::Vector2 delta)
{
    Record(self, "OnDrag(" + std::to_string(int(delta.x)) + "," + std::to_string(int(delta.y)) + ")");
}
void UITouchRecorder_OnDrop(UITouchRecorder* self, KyrelEngine::GameObject* dragged) { Record(self, "OnDrop(" + NameOf(dragged) + ")"); }
void UITouchRecorder_OnHover(UITouchRecorder* self, bool over) { Record(self, over ? "OnHover(true)" : "OnHover(false)"); }
void UITouchRecorder_OnDragOver(UITouchRecorder* self, KyrelEngine::GameObject* dragged) { Record(self, "OnDragOver(" + NameOf(dragged) + ")"); }
} // namespace widgettouchtest

TALVEX_CLASS(UITouchRecorder, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "UITouchRecorder", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(tag, kTalvexFieldPublic);
    TALVEX_METHOD("OnPress", widgettouchtest::UITouchRecorder_OnPress, kTalvexMethodPrivate);
    TALVEX_METHOD("OnClick", widgettouchtest::UITouchRecorder_OnClick, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDrag", widgettouchtest::UITouchRecorder_OnDrag, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDrop", widgettouchtest::UITouchRecorder_OnDrop, kTalvexMethodPrivate);
    TALVEX_METHOD("OnDragOver", widgettouchtest::UITouchRecorder_OnDragOver, kTalvexMethodPrivate);
    TALVEX_METHOD("OnHover", widgettouchtest::UITouchRecorder_OnHover, kTalvexMethodPrivate);
}

namespace widgettouchtest
{
using widgetkitlive::UIScene;

class WidgetTouches : public UIScene
{
protected:
    void SetUp() override
    {
        UIScene::SetUp();
        ResetTouchTable();
        UpdateTouchFrame();
        Events().clear();
        m_UICamera = KyrelEngine::GameObject_AddComponent<UICamera>(m_CameraObject);
        UICamera_set_fallThrough(nullptr);
    }
    void TearDown() override
    {
        UICamera_set_fallThrough(nullptr);
        ResetTouchTable();
        UpdateTouchFrame();
        UIScene::TearDown();
    }
    // A touch target of the size at pixels from the screen's centre, with two recorders (the
    // second switched off).
    KyrelEngine::GameObject* Target(const char* name, float x, float y, int32_t depth)
    {
        UISprite* sprite = AddWidget<UISprite>(name, x, y, 60, 60, depth);
        KyrelEngine::GameObject* go = KyrelEngine::Component_get_gameObject(sprite);
        KyrelEngine::GameObject_AddComponent<UITouchBox>(go);
        KyrelEngine::GameObject_AddComponent<UITouchRecorder>(go)->tag = 1;
        UITouchRecorder* off = KyrelEngine::GameObject_AddComponent<UITouchRecorder>(go);
        off->tag = 2;
        KyrelEngine::Behaviour_set_enabled(off, false);
        return go;
    }

    // One touch event through the touch table, then a frame. x, y: pixels from the screen's
    // centre; the view's points are the screen's pixels.
    void Touch(int phase, float x, float y)
    {
        HostTouch touch;
        touch.identifier = 7;
        touch.phase = phase;
        ViewPoint(x, y, &touch.x, &touch.y);
        touch.previousX = m_LastX;
        touch.previousY = m_LastY;
        m_LastX = touch.x;
        m_LastY = touch.y;
        touch.viewWidth = touch.engineViewWidth = widgetkitlive::kScreenWidth;
        touch.viewHeight = touch.engineViewHeight = widgetkitlive::kScreenHeight;
        ProcessTouchEvents(&touch, 1, &touch, 1);
        UpdateTouchFrame();
        widgetkitlive::RunFrames(1);
    }
    // The view point whose screen position lies x, y pixels from the screen's centre.
    static void ViewPoint(float x, float y, float* outX, float* outY)
    {
        const float sx = float(widgetkitlive::kScreenWidth) / 2 + x, sy = float(widgetkitlive::kScreenHeight) / 2 + y;
        float probeX = 0.0f, probeY = 0.0f;
        TouchLocationToScreen(float(widgetkitlive::kScreenWidth), float(widgetkitlive::kScreenHeight), 0.0f, 0.0f, &probeX, &probeY);
        *outX = probeX == 0.0f ? sx : float(widgetkitlive::kScreenWidth) - sx;
        *outY = probeY == 0.0f ? sy : float(widgetkitlive::kScreenHeight) - sy;
    }
    static std::string At(float x, float y)
    {
        return std::to_string(widgetkitlive::kScreenWidth / 2 + int(x)) + "," + std::to_string(widgetkitlive::kScreenHeight / 2 + int(y));
    }

    UICamera* m_UICamera = nullptr;
    float m_LastX = 0.0f, m_LastY = 0.0f;
};

// A tap sends OnPress(true), OnPress(false) and OnClick to every script of the target, the
// switched-off one included, with the touch's pixel position, the target and the UI camera.
TEST_F(WidgetTouches, TapPressesAndClicksEveryScriptOfTheTarget)
{
    Target("button", 40.0f, 30.0f, 1);
    Touch(0, 45.0f, 35.0f);
    Touch(3, 45.0f, 35.0f);
    const std::string tail = " at " + At(45, 35) + " over button by UI Camera";
    const std::vector<std::string> expected = {
        "button#1 OnPress(true)" + tail, "button#2 OnPress(true)" + tail, "button#1 OnPress(false)" + tail,
        "button#2 OnPress(false)" + tail, "button#1 OnClick" + tail, "button#2 OnClick" + tail,
    };
    EXPECT_EQ(expected, Events());
}

// Overlapping targets: the one of higher depth takes the touch, whatever their order.
TEST_F(WidgetTouches, TheTargetOfHighestDepthTakesTheTouch)
{
    Target("upper", 10.0f, 0.0f, 5);
    Target("lower", -10.0f, 0.0f, 2);
    Touch(0, 0.0f, 0.0f);
    Touch(3, 0.0f, 0.0f);
    ASSERT_EQ(6u, Events().size());
    for (const std::string& event : Events())
        EXPECT_EQ(0u, event.find("upper#")) << event;
}

// A tap on no target goes to the fall-through object; with none set, nothing hears it.
TEST_F(WidgetTouches, ATapOnNoTargetReachesTheFallThroughObject)
{
    Target("button", 100.0f, 80.0f, 1);
    Touch(0, -50.0f, -50.0f);
    Touch(3, -50.0f, -50.0f);
    EXPECT_TRUE(Events().empty());

    KyrelEngine::GameObject* hud = KyrelEngine::GameObject_New(TalvexStringNew("hud"));
    m_Made.push_back(hud);
    KyrelEngine::GameObject_AddComponent<UITouchRecorder>(hud)->tag = 1;
    UICamera_set_fallThrough(hud);
    Touch(0, -50.0f, -50.0f);
    Touch(3, -50.0f, -50.0f);
    const std::string tail = " at " + At(-50, -50) + " over none by UI Camera";
    const std::vector<std::string> expected = {"hud#1 OnPress(true)" + tail, "hud#1 OnPress(false)" + tail, "hud#1 OnClick" + tail};
    EXPECT_EQ(expected, Events());
}

// A drag sends OnDrag with each move's delta to the pressed target, OnDragOver(the dragged
// object) to each target it comes over and, at the release, OnDrop(the dragged object) to the
// target under it; no click.
TEST_F(WidgetTouches, ADragSendsItsDeltasAndDropsOnTheTargetUnderTheRelease)
{
    Target("source", -60.0f, 0.0f, 1);
    Target("bin", 60.0f, 0.0f, 1);
    Touch(0, -60.0f, 0.0f);
    Touch(1, -40.0f, 0.0f);
    Touch(1, -30.0f, 5.0f);
    Touch(1, 60.0f, 5.0f);
    Touch(3, 60.0f, 5.0f);
    std::vector<std::string> mine;
    for (const std::string& event : Events())
        if (event.find("#1 ") != std::string::npos)
            mine.push_back(event.substr(0, event.find(" at ")));
    const std::vector<std::string> expected = {"source#1 OnPress(true)", "source#1 OnDrag(20,0)", "source#1 OnDrag(10,5)", "source#1 OnDrag(90,0)",
                                               "bin#1 OnDragOver(source)", "source#1 OnPress(false)", "bin#1 OnDrop(source)"};
    EXPECT_EQ(expected, mine);
}
// The free mouse (no button held) sends OnHover(true) to the target it comes over and
// OnHover(false) to the one it leaves; a frame in which it stays still sends nothing.
TEST_F(WidgetTouches, TheMovingMouseHoversOverTargets)
{
    Target("left", -60.0f, 0.0f, 1);
    Target("right", 60.0f, 0.0f, 1);
    auto moveTo = [](float x, float y) {
        GetInputManager().SetMousePosition(Vector2f(float(widgetkitlive::kScreenWidth) / 2 + x, float(widgetkitlive::kScreenHeight) / 2 + y));
        widgetkitlive::RunFrames(1);
    };
    moveTo(-150.0f, 100.0f);
    moveTo(-60.0f, 0.0f);
    moveTo(-58.0f, 2.0f);
    moveTo(-58.0f, 2.0f);
    moveTo(60.0f, 0.0f);
    moveTo(150.0f, 100.0f);
    std::vector<std::string> mine;
    for (const std::string& event : Events())
        if (event.find("#1 ") != std::string::npos)
            mine.push_back(event.substr(0, event.find(" at ")));
    const std::vector<std::string> expected = {"left#1 OnHover(true)", "left#1 OnHover(false)", "right#1 OnHover(true)", "right#1 OnHover(false)"};
    EXPECT_EQ(expected, mine);
}
} // namespace widgettouchtest
