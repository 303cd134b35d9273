// The character viewer's and the creature's demo scripts over the started player. GUI events are
// set on the native GUI state and run inside the script's GUI call; the engine calls the buttons,
// labels, windows and animation playback go through recording doubles; the repeat buttons, the
// scroll view and the procedural material are the real ones.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "game/standard-assets/demos/viewer/CharacterViewer.h"
#include "game/standard-assets/demos/viewer/CreatureDemos.h"
#include "game/standard-assets/demos/viewer/ViewerNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/Maths.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/String.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/ScriptGUIEvent.h"

namespace viewerdemotests
{
namespace KE = KyrelEngine;
namespace
{
::testing::Environment* const s_ViewerDemoEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// One recorded control. The rectangle and the text are copied at the time of the call, so a test
// can check them after the GUI event has ended.
struct Shown
{
    KE::Rect rect;
    std::string text;
};
// Both lists grow with every GUI event until they are cleared. A body run through a layout and a
// repaint event therefore leaves each of its controls in them twice.
std::vector<Shown> s_Buttons, s_Labels;
// A plain button reports a press when this point lies inside it.
KE::Vector2 s_PressAt{-1000, -1000};
// The left and top edges count as inside, the right and bottom edges do not, so two buttons that
// share an edge can't both take a press. A button at x 20 with width 70 takes 20 up to, but not
// including, 90.
bool Inside(const KE::Rect& r, KE::Vector2 p) { return p.x >= r.m_XMin && p.x < r.m_XMin + r.m_Width && p.y >= r.m_YMin && p.y < r.m_YMin + r.m_Height; }
// Content without text, or no content at all, reads as an empty string, so a recording never fails
// on a bare control.
std::string TextOf(TalvexObject* content)
{
    TalvexString* text = content != nullptr ? static_cast<KE::GUIContent*>(content)->m_Text : nullptr;
    return text != nullptr ? TalvexStringToUtf8(text) : "";
}
// The return value is what the script sees as "pressed". It depends on s_PressAt alone and not on
// the kind of event, so the point must be set for one event only, as Press does.
bool RecordButton(KE::Rect* rect, TalvexObject* content, void*)
{
    s_Buttons.push_back({*rect, TextOf(content)});
    return Inside(*rect, s_PressAt);
}
void RecordLabel(KE::Rect* rect, TalvexObject* content, void*) { s_Labels.push_back({*rect, TextOf(content)}); }

// What the scripts asked of an animation, in order: "wrap <mode>" and "fade <clip> <seconds>".
std::vector<std::string> s_Playback;
// By address: which object's animation was asked.
std::vector<uintptr_t> s_Animated;
// The object goes into s_Animated and the request into s_Playback, here and in RecordFade, so the
// same index in both lists belongs to the same call.
void RecordWrap(TalvexObject* self, int32_t mode)
{
    s_Animated.push_back(reinterpret_cast<uintptr_t>(self));
    s_Playback.push_back("wrap " + std::to_string(mode));
}
// The time is printed with one decimal, so 0.3f reads as "0.3" and tests can compare whole
// strings. The last argument is not recorded.
void RecordFade(TalvexObject* self, TalvexString* clip, float seconds, int32_t)
{
    s_Animated.push_back(reinterpret_cast<uintptr_t>(self));
    char fade[16];
    std::snprintf(fade, sizeof fade, "%.1f", double(seconds));
    s_Playback.push_back("fade " + TalvexStringToUtf8(clip) + " " + fade);
}
int s_Quits = 0;
// Counts instead of quitting, so the test process survives the script's request.
void RecordQuit() { ++s_Quits; }

struct Window
{
    int32_t id;
    KE::Rect rect;
    std::string title;
};
std::vector<Window> s_Windows;
// Hands the rectangle back unchanged, as for a window nobody dragged, and does not call the
// window's function. The body is therefore run separately, through PropertyWindow::Body.
KE::Rect RecordWindow(int32_t id, KE::Rect* rect, TalvexObject*, TalvexObject* title, TalvexObject*, TalvexObject*, bool)
{
    s_Windows.push_back({id, *rect, TextOf(title)});
    return *rect;
}

// Tests may change these in mid-run to move controls that are placed relative to the screen. SetUp
// puts them back to 1024 x 768.
int32_t s_ScreenWidth = 1024, s_ScreenHeight = 768;
int32_t ScreenWidth() { return s_ScreenWidth; }
int32_t ScreenHeight() { return s_ScreenHeight; }

class ViewerDemo : public ::testing::Test
{
protected:
    // The engine has to run before the GUI state is touched, and the doubles have to be in place
    // before any script draws. The recordings are namespace variables that outlive a test, so they
    // are emptied here.
    void SetUp() override
    {
        std::string text;
        // A failed assertion returns from this function only. Derived fixtures therefore check
        // HasFatalFailure before they build on the engine.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        KE::Event_Internal_MakeMasterEventCurrent();
        GUIState& state = GetGUIState();
        state.onGUIDepth = 0;
        state.enabled = 1;
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&RecordButton);
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoLabel">(&RecordLabel);
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoWindow">(&RecordWindow);
        m_Doubles.Install<"KyrelEngine.Animation::set_wrapMode">(&RecordWrap);
        m_Doubles.Install<"KyrelEngine.Animation::CrossFade">(&RecordFade);
        m_Doubles.Install<"KyrelEngine.Application::Quit">(&RecordQuit);
        m_Doubles.Install<"KyrelEngine.Screen::get_width">(&ScreenWidth);
        m_Doubles.Install<"KyrelEngine.Screen::get_height">(&ScreenHeight);
        s_Buttons.clear();
        s_Labels.clear();
        s_Playback.clear();
        s_Animated.clear();
        s_Windows.clear();
        s_Quits = 0;
        // Far outside every button, so nothing counts as pressed until Press moves the point.
        s_PressAt = KE::Vector2{-1000, -1000};
        s_ScreenWidth = 1024;
        s_ScreenHeight = 768;
        // A hot control left over from an earlier test would keep the real repeat buttons from
        // taking a new press, so it is reset inside a GUI event before the test begins.
        RunGUI(KE::EventType_Layout, 0, 0, [] {
            KE::GUI::set_skin(nullptr);
            KE::GUIUtility::set_hotControl(0);
        });
    }
    // Puts back what other tests could see: the hot control, the mouse button and the objects in
    // the scene. A test that stops halfway through a held press is cleaned up here too.
    void TearDown() override
    {
        RunGUI(KE::EventType_Layout, 0, 0, [] { KE::GUIUtility::set_hotControl(0); });
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
        for (KE::Object* object : m_Made)
            KE::Object::DestroyImmediate(object);
        m_Made.clear();
    }

    // One GUI event of a script at fixed positions: its controls get the same identifiers in
    // every event.
    template<typename Body>
    void RunGUI(int type, float x, float y, Body body)
    { RunScriptGUIEvent(m_Script, type, x, y, body); }
    // A press of the plain button under the point, in one event.
    template<typename Body>
    void Press(float x, float y, Body body)
    {
        // The point is valid for exactly one event and then moves away again. Otherwise the next
        // layout or repaint would press the same button a second time.
        s_PressAt = KE::Vector2{x, y};
        RunGUI(KE::EventType_MouseDown, x, y, body);
        s_PressAt = KE::Vector2{-1000, -1000};
    }

    // The object is noted in m_Made before anything else happens to it, so TearDown destroys it
    // even if the test fails later.
    KE::GameObject* Make(const char* name, bool active = true)
    {
        KE::GameObject* object = KE::GameObject::New(name);
        m_Made.push_back(object);
        object->SetActive(active);
        return object;
    }
    // Puts the script on a game object of its own. Only that object is listed in m_Made, and the
    // script goes with it.
    template<typename T>
    T* Script(const char* name)
    {
        return Make(name)->AddComponent<T>();
    }
    static KE::Rect R(float x, float y, float w, float h) { return KE::Rect{x, y, w, h}; }
    // Compares field by field, so a failure names the coordinate that is off, while `what` tells
    // which control it belongs to.
    static void ExpectRect(const KE::Rect& expected, const KE::Rect& actual, const std::string& what)
    {
        EXPECT_FLOAT_EQ(expected.m_XMin, actual.m_XMin) << what;
        EXPECT_FLOAT_EQ(expected.m_YMin, actual.m_YMin) << what;
        EXPECT_FLOAT_EQ(expected.m_Width, actual.m_Width) << what;
        EXPECT_FLOAT_EQ(expected.m_Height, actual.m_Height) << what;
    }

    InternalCallDoubles m_Doubles;
    // Kept for the whole test, not per event: a repeat button pressed in one event must be
    // recognised as the same control in the next.
    ObjectGUIState m_Script;
    TalvexGCVector<KE::Object*> m_Made;
};

// ---- The clip buttons ---------------------------------------------------------------------------
TEST_F(ViewerDemo, TheClipButtonsSetTheWrapModeAndCrossFadeTheirClip)
{
    characterRotate* clips = Script<characterRotate>("Clip Buttons");
    clips->frog = Make("Frog");
    clips->frog->AddComponent("Animation");
    RunGUI(KE::EventType_Layout, 0, 0, [&] { clips->OnGUI(); });
    // One layout event draws each button once, so the count is that of the buttons themselves.
    ASSERT_EQ(s_Buttons.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(s_Buttons[size_t(i)].text, ViewerNames::kClips[i]) << "button " << i + 1;
    // Nine buttons fill the first row, 70 apart from x 20, so the ninth starts at 20 + 8 * 70 =
    // 580. The tenth begins a second row, 45 lower.
    ExpectRect(R(580, 20, 70, 40), s_Buttons[8].rect, "button 9");
    ExpectRect(R(20, 65, 70, 40), s_Buttons[9].rect, "button 10");
    EXPECT_TRUE(s_Playback.empty()) << "nothing pressed";

    struct Case { float x, y; int wrap; const char* clip; };
    // The positions are the buttons' corners. The cases take both ends of the first row, some
    // between, and the second row, with clips of both wrap modes.
    const Case cases[] = {{20, 20, 2, "Idle"}, {160, 20, 2, "Run"}, {230, 20, 1, "Attack"}, {510, 20, 1, "Die"}, {580, 20, 2, "Dance"}, {20, 65, 1, "Victory"}};
    for (const Case& c : cases)
    {
        s_Playback.clear();
        s_Animated.clear();
        // Five units in from the corner lies well inside the 70 x 40 button.
        Press(c.x + 5, c.y + 5, [&] { clips->OnGUI(); });
        // The order counts: the wrap mode is set first, then the fade is started.
        EXPECT_EQ((std::vector<std::string>{"wrap " + std::to_string(c.wrap), std::string("fade ") + c.clip + " 0.3"}), s_Playback) << c.clip;
        // One entry for the wrap mode and one for the fade.
        ASSERT_EQ(s_Animated.size(), 2u);
        EXPECT_EQ(s_Animated[0], reinterpret_cast<uintptr_t>(clips->frog->animation().Get())) << "the frog's animation";
    }
    // The creature's buttons play the clips of buttons 1, 4, 2 and 10.
    const char* const shared[4] = {ViewerNames::kClips[0], ViewerNames::kClips[3], ViewerNames::kClips[1], ViewerNames::kClips[9]};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(shared[i], ViewerNames::kCreatureClips[i]);

    // The key is set and Update is called by hand, with no frame run in between. It is let go
    // right away so that no later test finds it held.
    GetInputManager().SetKeyState(StringToKey("escape"), true);
    clips->Update();
    GetInputManager().SetKeyState(StringToKey("escape"), false);
    EXPECT_EQ(s_Quits, 1) << "escape quits";
}

// ---- The variant selector -----------------------------------------------------------------------
class VariantSelector : public ViewerDemo
{
protected:
    void SetUp() override
    {
        ViewerDemo::SetUp();
        // Without this check a failed engine start would be followed by creating objects in an
        // engine that isn't running.
        if (HasFatalFailure())
            return;
        m_Manager = Script<Elf_Manager>("Elf Manager");
        m_Manager->Elf = Make("Elf");
        // There are four variants, three wands and two pets, so a step that wrapped at another of
        // these rows' lengths would end at the wrong index.
        m_Manager->aniname = Names({"Idle", "Cast", "Dance"});
        // As the level starts: the first variant, wand and pet shown, nothing held.
        m_Manager->ElfChar = Items("Variant", 4, 0);
        m_Manager->ElfWand = Items("Held Wand", 3, -1);
        m_Manager->Wand = Items("Wand", 3, 0);
        m_Manager->ElfPet = Items("Held Pet", 2, -1);
        m_Manager->Pet = Items("Pet", 2, 0);
    }
    TalvexArrayOf<TalvexString*>* Names(std::initializer_list<const char*> names)
    {
        TalvexArrayOf<TalvexString*>* array = TalvexArrayNewOf<TalvexString*>(intptr_t(names.size()));
        intptr_t i = 0;
        for (const char* name : names)
            TalvexArraySet(array, i++, TalvexStringNew(name));
        return array;
    }
    // `count` objects "<name> <i>", only the one at `active` active.
    TalvexArrayOf<KE::GameObject*>* Items(const char* name, int count, int active)
    {
        // An `active` of -1 matches no index, which leaves every object hidden. That is how the
        // held items start out.
        TalvexArrayOf<KE::GameObject*>* array = TalvexArrayNewOf<KE::GameObject*>(count);
        for (int i = 0; i < count; ++i)
            TalvexArraySet(array, i, Make((std::string(name) + " " + std::to_string(i)).c_str(), i == active));
        return array;
    }
    // Which entries are active, as a string of 0 and 1.
    static std::string Active(TalvexArrayOf<KE::GameObject*>* array)
    {
        // The flags come in array order, so "0001" means that only the fourth entry is shown.
        std::string flags;
        for (uintptr_t i = 0; i < TalvexArrayLength(array); ++i)
            flags += TalvexArrayGet(array, intptr_t(i))->activeSelf() ? '1' : '0';
        return flags;
    }
    Elf_Manager* m_Manager = nullptr;
};

TEST_F(VariantSelector, StepsWrapAroundAndShowOnlyTheSelectedVariant)
{
    // From index 0 a step back has to wrap to the last of four, index 3. The step forward
    // afterwards wraps the other way, from 3 to 0.
    m_Manager->prevChar();
    EXPECT_EQ(m_Manager->iElf, 3);
    EXPECT_EQ(Active(m_Manager->ElfChar), "0001");
    m_Manager->nextChar();
    EXPECT_EQ(m_Manager->iElf, 0);
    EXPECT_EQ(Active(m_Manager->ElfChar), "1000");
    // Stepping the wand or pet with nothing held shows only the displayed one.
    m_Manager->prevWand();
    // Three wands, so one step back from 0 gives 2.
    EXPECT_EQ(m_Manager->iWand, 2);
    EXPECT_EQ(Active(m_Manager->Wand), "001");
    EXPECT_EQ(Active(m_Manager->ElfWand), "000");
    m_Manager->nextPet();
    EXPECT_EQ(Active(m_Manager->Pet), "01");
    EXPECT_EQ(Active(m_Manager->ElfPet), "00");
    // Stepping variants, wands or pets must not start a clip. Only the animation row does that.
    EXPECT_TRUE(s_Playback.empty());
}

TEST_F(VariantSelector, AnAnimationPastTheFirstHoldsTheItemsAndSteppingBackToItHidesThem)
{
    // Moves the wand to index 1 first, so the "010" below shows that the selected wand is held and
    // not simply the first one.
    m_Manager->nextWand();
    m_Manager->nextAni();
    EXPECT_EQ((std::vector<std::string>{"fade Cast 0.3"}), s_Playback);
    EXPECT_EQ(s_Animated[0], reinterpret_cast<uintptr_t>(m_Manager->Elf->animation().Get()));
    EXPECT_EQ(Active(m_Manager->ElfWand), "010") << "the selected wand held";
    EXPECT_EQ(Active(m_Manager->ElfPet), "10");
    // While held, a wand step moves the held wand along.
    m_Manager->nextWand();
    // The held and the displayed wand move together to index 2, and the previously held one is
    // hidden again.
    EXPECT_EQ(Active(m_Manager->ElfWand), "001");
    EXPECT_EQ(Active(m_Manager->Wand), "001");
    m_Manager->nextPet();
    EXPECT_EQ(Active(m_Manager->ElfPet), "01");

    s_Playback.clear();
    // Back from index 1 to 0. The first animation is the one in which nothing is held, so this
    // step has to hide the held items as well as play its clip.
    m_Manager->prevAni();
    EXPECT_EQ(m_Manager->iani, 0);
    EXPECT_EQ((std::vector<std::string>{"fade Idle 0.3"}), s_Playback);
    EXPECT_EQ(Active(m_Manager->ElfWand), "000") << "every held wand hidden";
    EXPECT_EQ(Active(m_Manager->ElfPet), "00");
    EXPECT_EQ(Active(m_Manager->Wand), "001") << "the displayed ones stay";
    EXPECT_EQ(Active(m_Manager->Pet), "01");
    EXPECT_EQ(Active(m_Manager->ElfChar), "1000");
}

TEST_F(VariantSelector, ResetGoesBackToTheFirstOfEverything)
{
    // Takes every index off zero, to variant 3, wand 2, pet 1 and animation 2, so that Reset has
    // something to undo in each row.
    m_Manager->prevChar();
    m_Manager->prevWand();
    m_Manager->prevPet();
    m_Manager->prevAni();
    // Drops the fade caused by prevAni, which leaves the one from Reset as the only entry.
    s_Playback.clear();
    m_Manager->Reset();
    // The steps wrap around instead of going below zero, so a sum of 0 means that all four are 0.
    EXPECT_EQ(m_Manager->iElf + m_Manager->iWand + m_Manager->iPet + m_Manager->iani, 0);
    EXPECT_EQ((std::vector<std::string>{"fade Idle 0.3"}), s_Playback);
    EXPECT_EQ(Active(m_Manager->ElfChar), "1000");
    EXPECT_EQ(Active(m_Manager->Wand), "100");
    EXPECT_EQ(Active(m_Manager->Pet), "10");
    EXPECT_EQ(Active(m_Manager->ElfWand), "000");
    EXPECT_EQ(Active(m_Manager->ElfPet), "00");
}

TEST_F(VariantSelector, ThePanelShowsTheCurrentItemsAndItsButtonsStepTheirRow)
{
    // Leaves the animation row at its second entry, so the panel must read the current index to
    // show "Cast".
    m_Manager->nextAni();
    RunGUI(KE::EventType_Layout, 0, 0, [&] { m_Manager->OnGUI(); });
    ASSERT_EQ(s_Labels.size(), 8u);
    // Each row is a heading followed by its current entry. Clips show their name from the list,
    // the other rows the name of the selected object.
    const char* const texts[8] = {"Character", "Variant 0", "Animation", "Cast", "Wand", "Wand 0", "Pet", "Pet 0"};
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(s_Labels[i].text, texts[i]);
        // Even entries are headings at x 10, odd ones values at x 110, with rows 30 apart. Entry
        // 5, "Wand 0", is in row 5 / 2 = 2 and so at y 30 + 2 * 30 = 90.
        ExpectRect(R(i % 2 == 0 ? 10.0f : 110.0f, 30.0f + 30.0f * float(i / 2), 100, 20), s_Labels[i].rect, texts[i]);
    }
    // A previous and a next button for each of four rows, then the reset button. Buttons 6 and 7
    // thus belong to the fourth row, at y 30 + 3 * 30 = 120.
    ASSERT_EQ(s_Buttons.size(), 9u);
    ExpectRect(R(80, 120, 25, 25), s_Buttons[6].rect, "the pet row's previous");
    ExpectRect(R(160, 120, 25, 25), s_Buttons[7].rect, "the pet row's next");
    EXPECT_EQ(s_Buttons[0].text, s_Buttons[6].text) << "one caption for every previous button";
    ExpectRect(R(10, 150, 60, 25), s_Buttons[8].rect, "reset");

    // The pointer to member lets one loop check a different index for each press.
    struct Case { float x, y; int Elf_Manager::*index; int expected; };
    // The cases alternate between previous and next, one row each. The animation row already
    // stands at 1 and goes to 2; the variant and wand rows wrap from 0 to 3 and 2; the pet row
    // goes from 0 to 1.
    const Case cases[] = {{85, 35, &Elf_Manager::iElf, 3}, {165, 65, &Elf_Manager::iani, 2}, {85, 95, &Elf_Manager::iWand, 2}, {165, 125, &Elf_Manager::iPet, 1}};
    for (const Case& c : cases)
    {
        Press(c.x, c.y, [&] { m_Manager->OnGUI(); });
        EXPECT_EQ(m_Manager->*c.index, c.expected) << c.x << ", " << c.y;
    }
    Press(15, 155, [&] { m_Manager->OnGUI(); });
    EXPECT_EQ(m_Manager->iElf + m_Manager->iWand + m_Manager->iPet + m_Manager->iani, 0) << "reset";
}

// The steps would index empty arrays or parallel arrays of unequal length: those entries are
// passed over.
TEST_F(VariantSelector, EmptyAndShortArraysArePassedOver)
{
    // One held wand against three displayed ones: a step to index 1 is valid for the displayed
    // wands but past the end of the held ones.
    m_Manager->ElfWand = Items("Short Held Wand", 1, -1);
    // With no pets there is no index to step to, and the panel has no current pet to name.
    m_Manager->Pet = TalvexArrayNewOf<KE::GameObject*>(0);
    m_Manager->aniname = nullptr;
    const std::string raised = liveengine::RaisedBy([&] {
        m_Manager->nextWand();
        m_Manager->nextPet();
        m_Manager->nextAni();
        // Set directly, because there are no clip names to step through. It puts the selector in
        // the state where items are held, so the next wand step has to deal with the short array.
        m_Manager->iani = 1;
        m_Manager->nextWand();
        m_Manager->Reset();
        RunGUI(KE::EventType_Layout, 0, 0, [&] { m_Manager->OnGUI(); });
    });
    // An empty text means that none of the calls raised a script exception.
    EXPECT_EQ(raised, "");
    EXPECT_EQ(m_Manager->iPet, 0);
    EXPECT_TRUE(s_Playback.empty()) << "no clip to play";
    EXPECT_EQ(Active(m_Manager->Wand), "100");
}

// ---- The viewer camera --------------------------------------------------------------------------
class ViewerCamera : public ViewerDemo
{
protected:
    // The pivot and the camera are separate objects: turning acts on the pivot, zooming on the
    // camera's field of view.
    void SetUp() override
    {
        ViewerDemo::SetUp();
        if (HasFatalFailure())
            return;
        m_Manager = Script<Manager>("Viewer Manager");
        m_Manager->CameraObj = Make("Viewer Pivot");
        KE::GameObject* view = Make("Viewer Camera");
        m_Manager->camera = static_cast<KE::Camera*>(view->AddComponent("Camera"));
        m_Manager->camera->set_fieldOfView(60.0f);
    }
    // Euler angles are reported from 0 to 360, so a small turn to the left reads as just under 360
    // and not as a negative number.
    float Yaw() { return m_Manager->CameraObj->transform()->eulerAngles().y; }
    float FieldOfView() { return m_Manager->camera->fieldOfView(); }
    // Puts the mouse button down and up again without a frame in between, so the script's next
    // Update sees a release.
    void Release()
    {
        GetInputManager().SetKeyState(StringToKey("mouse 0"), true);
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
    }
    Manager* m_Manager = nullptr;
};

TEST_F(ViewerCamera, ZoomingStepsOneDegreeAFrameAndStopsPastItsLimit)
{
    struct Case { bool Manager::*flag; float from, last; int frames; };
    // In from 60: the last step starts at 20. Out from 19: the last step starts at 60.
    const Case cases[] = {{&Manager::cameraIn, 60.0f, 19.0f, 41}, {&Manager::cameraOut, 19.0f, 61.0f, 42}};
    for (const Case& c : cases)
    {
        m_Manager->camera->set_fieldOfView(c.from);
        // The flag of the previous case is still set at this point. Left on, it would work against
        // the new one.
        m_Manager->cameraIn = m_Manager->cameraOut = false;
        m_Manager->*c.flag = true;
        for (int frame = 1; frame <= c.frames; ++frame)
        {
            m_Manager->Update();
            // Every frame is checked, not just the end, so a step of another size can't pass.
            // Zooming in, frame 3 has to give 60 - 3 = 57.
            ASSERT_FLOAT_EQ(FieldOfView(), c.from + (c.last > c.from ? 1.0f : -1.0f) * float(frame)) << "frame " << frame;
        }
        // The flag stays set during these frames, so it is the limit that stops the zoom and not
        // the lack of a request.
        for (int frame = 0; frame < 5; ++frame)
            m_Manager->Update();
        EXPECT_FLOAT_EQ(FieldOfView(), c.last) << "held at the limit";
    }
}

TEST_F(ViewerCamera, TurningGoesFiveRadiansASecondAboutTheVertical)
{
    // Update is called by hand and no frame runs in this test, so every call works with this same
    // time step.
    const float dt = TalvexICall::KyrelEngine_Time::get_deltaTime();
    // With a time step of zero the expected turn would be zero too, and the test would pass
    // without any turning.
    ASSERT_GT(dt, 0.0f);
    // 57.29578 turns radians into degrees. A step of 0.02 seconds would give 0.1 radians, about
    // 5.73 degrees.
    const float degrees = dt * 5.0f * 57.29578f;
    m_Manager->right = true;
    m_Manager->Update();
    EXPECT_NEAR(Yaw(), degrees, 1e-3f);
    m_Manager->right = false;
    m_Manager->left = true;
    // One turn to the right is already there, so two to the left end one turn to the left of the
    // start.
    m_Manager->Update();
    m_Manager->Update();
    // DeltaAngle brings the angle back to a signed one: 354.27 becomes -5.73.
    EXPECT_NEAR(KE::Mathf::DeltaAngle(0.0f, Yaw()), -degrees, 1e-3f);
}

TEST_F(ViewerCamera, TheButtonsSitAboutTheScreensMiddle)
{
    struct Case { int32_t width; float w; };
    // The odd width shows that the middle is taken in whole pixels: half of 1023 is 511, not
    // 511.5.
    for (const Case c : {Case{1024, 512}, Case{1023, 511}})
    {
        s_ScreenWidth = c.width;
        s_Buttons.clear();
        RunGUI(KE::EventType_Layout, 0, 0, [&] { m_Manager->OnGUI(); });
        ASSERT_EQ(s_Buttons.size(), 2u) << "the two plain buttons; the others repeat";
        ExpectRect(R(c.w - 50, 450, 100, 50), s_Buttons[0].rect, "reset zoom");
        ExpectRect(R(c.w - 50, 520, 100, 50), s_Buttons[1].rect, "reset turn");
    }
    // Both angles are off zero, so a reset of the vertical axis alone would not be enough.
    m_Manager->CameraObj->transform()->set_eulerAngles(KE::Vector3{10, 50, 0});
    m_Manager->camera->set_fieldOfView(25.0f);
    // The width is still 1023 from the loop's last case, so the button spans x 461 to 561 and y
    // 450 to 500.
    Press(470, 460, [&] { m_Manager->OnGUI(); });
    // The zoom resets to 40, which is neither the 60 the fixture starts with nor a limit of the
    // zoom.
    EXPECT_FLOAT_EQ(FieldOfView(), 40.0f);
    Press(470, 530, [&] { m_Manager->OnGUI(); });
    const KE::Vector3 euler = m_Manager->CameraObj->transform()->eulerAngles();
    EXPECT_NEAR(euler.x + euler.y + euler.z, 0.0f, 1e-3f);
}

// Held, a repeat button sets its flag in every GUI event; the release anywhere clears them all
// in that frame's Update, and the release over a button does not set its flag again.
TEST_F(ViewerCamera, HeldButtonsSetTheirFlagsUntilTheReleaseStopsEverythingInItsFrame)
{
    struct Case { float x, y; bool Manager::*flag; };
    // On a 1024 wide screen the middle is 512, so the left column starts 170 before it and the
    // right column 70 after it.
    const Case cases[] = {{342, 450, &Manager::cameraIn}, {582, 450, &Manager::cameraOut}, {342, 520, &Manager::left}, {582, 520, &Manager::right}};
    for (const Case& c : cases)
    {
        // Lies between the zoom's limits, so both zoom directions have room to move.
        m_Manager->camera->set_fieldOfView(40.0f);
        // The press makes the button the hot control. The repaint that follows is a later event in
        // which the button still has to count as held.
        RunGUI(KE::EventType_MouseDown, c.x + 10, c.y + 10, [&] { m_Manager->OnGUI(); });
        RunGUI(KE::EventType_Repaint, c.x + 10, c.y + 10, [&] { m_Manager->OnGUI(); });
        EXPECT_TRUE(m_Manager->*c.flag) << c.x << ", " << c.y;
        EXPECT_EQ(int(m_Manager->left) + int(m_Manager->right) + int(m_Manager->cameraIn) + int(m_Manager->cameraOut), 1) << "only its own";
        m_Manager->Update();
        // Two cases zoom and two turn, so either value may have moved. Both are kept as the
        // baseline for the checks after the release.
        const float yaw = Yaw(), view = FieldOfView();
        EXPECT_TRUE(yaw != 0.0f || view != 40.0f) << "moved while held";

        // The release comes before Update and the GUI events after it, the order within a frame.
        // Update must clear the flags before it moves anything, or the view would shift once more.
        Release();
        m_Manager->Update();
        RunGUI(KE::EventType_MouseUp, c.x + 10, c.y + 10, [&] { m_Manager->OnGUI(); });
        RunGUI(KE::EventType_Repaint, c.x + 10, c.y + 10, [&] { m_Manager->OnGUI(); });
        EXPECT_FALSE(m_Manager->left || m_Manager->right || m_Manager->cameraIn || m_Manager->cameraOut);
        EXPECT_FLOAT_EQ(Yaw(), yaw) << "no turn in the release's frame";
        EXPECT_FLOAT_EQ(FieldOfView(), view);
        // Here the engine itself runs the script for whole frames, so a flag set again by the GUI
        // events above would show as movement.
        liveengine::RunFrames(2);
        EXPECT_FLOAT_EQ(Yaw(), yaw) << "nor after it";
        EXPECT_FLOAT_EQ(FieldOfView(), view);
        // Undoes the turn, so the next case's "moved while held" check can't pass on an angle left
        // by this one.
        m_Manager->CameraObj->transform()->set_eulerAngles(KE::Vector3{0, 0, 0});
    }
}

// ---- The creature's buttons ---------------------------------------------------------------------
TEST_F(ViewerDemo, TheCreaturesButtonsSitAtTheRightEdge)
{
    PlayAnimation* buttons = Script<PlayAnimation>("Creature Buttons");
    buttons->creature = Make("Creature");
    buttons->creature->AddComponent("Animation");
    RunGUI(KE::EventType_Layout, 0, 0, [&] { buttons->OnGUI(); });
    ASSERT_EQ(s_Buttons.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The x follows the screen width: 1024 - 150 = 874, which with a width of 140 leaves 10
        // free at the edge.
        ExpectRect(R(874, 20.0f + 30.0f * float(i), 140, 25), s_Buttons[i].rect, s_Buttons[i].text);
        EXPECT_EQ(s_Buttons[i].text, ViewerNames::kCreatureClips[i]);
    }
    struct Case { float y; const char* expected[2]; };
    // Each y lies 5 below the top of its button. Attack and Victory use wrap mode 0 here, whereas
    // the character's clip buttons use 1 for the same clips.
    const Case cases[] = {{25, {"wrap 2", "fade Idle 0.3"}}, {55, {"wrap 0", "fade Attack 0.3"}}, {85, {"wrap 2", "fade Walk 0.3"}}, {115, {"wrap 0", "fade Victory 0.3"}}};
    for (const Case& c : cases)
    {
        s_Playback.clear();
        Press(900, c.y, [&] { buttons->OnGUI(); });
        EXPECT_EQ((std::vector<std::string>{c.expected[0], c.expected[1]}), s_Playback) << c.y;
    }
}

// ---- The procedural-material window -------------------------------------------------------------
struct Input
{
    const char* name;
    int type;          // of the description: 1 a float, 6 a colour
    // Decides whether the input carries the clamp flag, which is how the window tells a ranged
    // input from one without a range.
    bool range;
    // A float uses only the first number, and those left out of a case are zero. A colour uses all
    // four, from red to alpha.
    float value[4];
};

int s_FloatSets = 0, s_Rebuilds = 0;
std::vector<KE::Color> s_ColorSets;
using SetColorCall = void (*)(TalvexObject*, TalvexString*, KE::Color*);
using SetFloatCall = void (*)(TalvexObject*, TalvexString*, float);
using RebuildCall = void (*)(TalvexObject*);
// The engine's own functions, kept so that the counting doubles can pass each call on and the
// material really changes.
SetColorCall s_SetColor = nullptr;
SetFloatCall s_SetFloat = nullptr;
RebuildCall s_Rebuild = nullptr;
// Counted, then passed on to the engine.
void CountColor(TalvexObject* self, TalvexString* name, KE::Color* color)
{
    // The colour is copied before the call goes on, so later changes to the script's variable
    // don't alter the record.
    s_ColorSets.push_back(*color);
    s_SetColor(self, name, color);
}
void CountFloat(TalvexObject* self, TalvexString* name, float value)
{
    ++s_FloatSets;
    s_SetFloat(self, name, value);
}
void CountRebuild(TalvexObject* self)
{
    ++s_Rebuilds;
    s_Rebuild(self);
}

class PropertyWindow : public ViewerDemo
{
protected:
    void SetUp() override
    {
        ViewerDemo::SetUp();
        if (HasFatalFailure())
            return;
        // Has to happen before the doubles below are installed. A later lookup could return the
        // counting function, which would then call itself without end.
        s_SetColor = reinterpret_cast<SetColorCall>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.ProceduralMaterial::INTERNAL_CALL_SetProceduralColor")));
        s_SetFloat = reinterpret_cast<SetFloatCall>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.ProceduralMaterial::SetProceduralFloat")));
        s_Rebuild = reinterpret_cast<RebuildCall>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.ProceduralMaterial::RebuildTextures")));
        // The counters call these pointers without a check, so a name that isn't found has to stop
        // the test here.
        ASSERT_TRUE(s_SetColor != nullptr && s_SetFloat != nullptr && s_Rebuild != nullptr);
        m_Doubles.Install<"KyrelEngine.ProceduralMaterial::INTERNAL_CALL_SetProceduralColor">(&CountColor);
        m_Doubles.Install<"KyrelEngine.ProceduralMaterial::SetProceduralFloat">(&CountFloat);
        m_Doubles.Install<"KyrelEngine.ProceduralMaterial::RebuildTextures">(&CountRebuild);
        s_FloatSets = s_Rebuilds = 0;
        s_ColorSets.clear();
        m_Window = Script<SubstanceGUI>("Property Window");
        KE::GameObject* creature = Make("Procedural Creature");
        m_Renderer = static_cast<KE::Renderer*>(creature->AddComponent("MeshRenderer"));
        m_Window->creature = creature->transform();
    }
    // The creature's material: a procedural one with these inputs, or a plain one.
    void Carry(const std::vector<Input>& inputs, bool procedural = true)
    {
        KE::Material* material = nullptr;
        if (procedural)
        {
            auto* native = static_cast<::ProceduralMaterial*>(CreateObjectByClassId(kClassID_ProceduralMaterial, 0, kMemBaseObject, kCreateObjectDefault));
            // The inputs are changed under the lock, which is held until the end of this block.
            Mutex::AutoLock lock(::ProceduralMaterial::GetInputLock());
            for (const Input& input : inputs)
            {
                SubstanceInput made;
                made.name = input.name;
                made.type = input.type;
                made.internalType = input.type == 6 ? 3 : 0;
                for (int i = 0; i < 4; ++i)
                    made.value.scalar[i] = input.value[i];
                // Every input gets the limits 0 and 10, even one without a range. Only the flag
                // below differs between the two.
                made.minimum = 0.0f;
                made.maximum = 10.0f;
                made.flags = input.range ? uint32_t(kSubstanceInputClamp) : 0u;
                native->GetInputs().push_back(made);
            }
            material = static_cast<KE::Material*>(static_cast<TalvexObject*>(ObjectToScriptingObject(native)));
        }
        else
        {
            material = KE::Material::New(KE::Shader::Find("Sprites/Default"));
        }
        m_Made.push_back(material);
        TalvexArrayOf<KE::Material*>* materials = TalvexArrayNewOf<KE::Material*>(1);
        TalvexArraySet(materials, 0, material);
        m_Renderer->set_sharedMaterials(materials);
        // Start is where the script picks up the creature's material, so it runs by hand once the
        // material is in place. A second Carry in the same test replaces the first.
        m_Window->SubstanceGUI::Start();
    }
    // One event of the window's body, its layout event first, with automatic layout as the
    // window gives it; the scroll view's clip is recorded rather than pushed, so the pointer is
    // in the body's own coordinates.
    void Body(int type, float x, float y)
    {
        // Automatic layout works out the rectangles in the layout event and hands them out in the
        // next one. Without the first pass the second would have no positions to use.
        for (int pass : {int(KE::EventType_Layout), type})
        {
            RunGUI(pass, x, y, [&] {
                KE::GUIUtility::BeginGUI(0, 4243, 1);
                m_Window->PropertiesGUI(0);
                KE::GUIUtility::EndGUI(1);
            });
        }
    }
    // Asks the material itself, so it also shows that a counted call reached the engine.
    KE::Color Current(const char* name) { return m_Window->creatureSubstance->GetProceduralColor(name); }

    SubstanceGUI* m_Window = nullptr;
    KE::Renderer* m_Renderer = nullptr;
};

void NoPush(KE::Rect*, KE::Vector2*, KE::Vector2*, bool) {}
void NoPop() {}

TEST_F(PropertyWindow, TheWindowTakesAQuarterOfTheScreenUnderTheTopAndOnlyWithAProceduralMaterial)
{
    Carry({{"roughness", 1, true, {0.5f}}});
    // Odd starting values show which fields the script overwrites. The x of 15 stays; the others
    // become y 40, width 1024 / 4 = 256 and height 768 - 40 = 728.
    m_Window->guiRect = R(15, 1, 2, 3);
    RunGUI(KE::EventType_Layout, 0, 0, [&] { m_Window->OnGUI(); });
    ASSERT_EQ(s_Windows.size(), 1u);
    EXPECT_EQ(s_Windows[0].id, 0);
    ExpectRect(R(15, 40, 256, 728), s_Windows[0].rect, "on 1024 x 768");
    EXPECT_EQ(s_Windows[0].title, ViewerNames::kPropertiesTitle);

    s_Windows.clear();
    // A plain material in place of the procedural one: Start must drop the old reference, or the
    // window would go on showing it.
    Carry({}, false);
    EXPECT_EQ(m_Window->creatureSubstance, nullptr);
    EXPECT_EQ(liveengine::RaisedBy([&] { RunGUI(KE::EventType_Layout, 0, 0, [&] { m_Window->OnGUI(); }); }), "");
    EXPECT_TRUE(s_Windows.empty()) << "no window without a procedural material";
    ExpectRect(R(15, 40, 256, 728), m_Window->guiRect, "the rectangle follows the screen all the same");
}

TEST_F(PropertyWindow, FloatsWithARangeGetASliderAndColoursWithoutOneAPicker)
{
    m_Doubles.Install<"KyrelEngine.GUIClip::INTERNAL_CALL_Push">(&NoPush);
    m_Doubles.Install<"KyrelEngine.GUIClip::Pop">(&NoPop);
    // Only the first and third inputs should appear. The others are a float without a range, a
    // colour with one, and an input that is neither a float nor a colour.
    Carry({{"roughness", 1, true, {0.5f}}, {"speed", 1, false, {2.0f}}, {"tint", 6, false, {0.2f, 0.4f, 0.6f, 1.0f}}, {"glow", 6, true, {1, 1, 1, 1}},
           {"$outputsize", 8, true, {6, 6}}});
    ASSERT_NE(m_Window->creatureSubstance, nullptr);
    m_Window->colorPicker = KE::Texture2D::New(16, 16);
    // The pointer is far from every control, so nothing is hovered or pressed while drawing.
    Body(KE::EventType_Repaint, -100, -100);
    std::vector<std::string> labels;
    for (const Shown& label : s_Labels)
        labels.push_back(label.text);
    EXPECT_EQ((std::vector<std::string>{"roughness", "tint", "roughness", "tint"}), labels) << "layout and repaint";
    // One rebuild for each of the two passes, although no value changed.
    EXPECT_EQ(s_Rebuilds, 2) << "after every pass";
    EXPECT_EQ(s_FloatSets, 0) << "an unmoved slider sets nothing";
    EXPECT_TRUE(s_ColorSets.empty());
}

// The picker samples the swatch under the pointer, measured from the label's corner, in every
// event while held; the same colour again is not set.
TEST_F(PropertyWindow, AHeldPickerSamplesTheSwatchAndSetsOnlyANewColour)
{
    m_Doubles.Install<"KyrelEngine.GUIClip::INTERNAL_CALL_Push">(&NoPush);
    m_Doubles.Install<"KyrelEngine.GUIClip::Pop">(&NoPop);
    Carry({{"tint", 6, false, {0.0f, 0.0f, 0.0f, 1.0f}}});
    // Each pixel tells its column in red and its row in green.
    KE::Texture2D* swatch = KE::Texture2D::New(64, 64, 5, false);
    // Neighbouring pixels differ by 1/64 in one channel, enough to tell them apart, so a sample
    // that is one column or row off gives another colour.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            swatch->SetPixel(x, y, KE::Color{float(x) / 64.0f, float(y) / 64.0f, 0.5f, 1.0f});
    swatch->Apply();
    m_Window->colorPicker = swatch;
    // This first drawing only serves to find out where the label lies, because the picker is
    // measured from it.
    Body(KE::EventType_Repaint, -100, -100);
    ASSERT_EQ(s_Labels.size(), 2u);
    // The last entry comes from the repaint. The one before it is from the layout pass, when the
    // position was not yet known.
    const KE::Rect label = s_Labels.back().rect;
    // Below the label: the picker. Its x offset 12.5 goes to the even 12; its y offset to 30.
    const float px = label.m_XMin + 22.5f;
    const float py = label.m_YMin + label.m_Height + 20.0f;
    const int expectX = 12;
    // The row runs downwards from the label's top and is therefore negative. For a label 20 high,
    // py is 40 below its top, which gives -(40 + 5) = -45. GetPixel below gets the same number, so
    // it treats the row as it does for the script. Halves round to the even number, as for the
    // column.
    const int expectY = int(std::nearbyint(-(py - label.m_YMin + 5.0f)));
    Body(KE::EventType_MouseDown, px, py);
    ASSERT_NE(KE::GUIUtility::hotControl(), 0) << "the picker took the press at " << px << ", " << py;
    EXPECT_TRUE(s_ColorSets.empty()) << "a press samples nothing yet";
    Body(KE::EventType_Repaint, px, py);
    ASSERT_EQ(s_ColorSets.size(), 1u);
    // Read back from the texture instead of computed, so any rounding in the stored pixels is the
    // same on both sides.
    const KE::Color sampled = swatch->GetPixel(expectX, expectY);
    EXPECT_FLOAT_EQ(s_ColorSets[0].r, sampled.r) << "column " << expectX;
    EXPECT_FLOAT_EQ(s_ColorSets[0].g, sampled.g) << "row " << expectY;
    EXPECT_FLOAT_EQ(Current("tint").r, sampled.r);
    Body(KE::EventType_Repaint, px, py);
    EXPECT_EQ(s_ColorSets.size(), 1u) << "the same colour is not set again";
    // Four units to the right make the offset 16.5, which rounds to the even 16, exactly four
    // columns on from 12.
    Body(KE::EventType_Repaint, px + 4.0f, py);
    ASSERT_EQ(s_ColorSets.size(), 2u) << "dragged, it samples again";
    EXPECT_FLOAT_EQ(s_ColorSets[1].r, swatch->GetPixel(expectX + 4, expectY).r);
    Body(KE::EventType_MouseUp, px + 4.0f, py);
    // Far enough along to give another colour, so a picker that was still sampling would add a
    // third entry.
    Body(KE::EventType_Repaint, px + 30.0f, py);
    EXPECT_EQ(s_ColorSets.size(), 2u) << "released, it samples no more";
}
} // namespace
} // namespace viewerdemotests
