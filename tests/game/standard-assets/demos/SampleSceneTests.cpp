// The character sample scene's scripts in the started player. The mouse is answered by doubles of
// the input calls, the GUI textures' hit test by a double, the character's animation calls and
// the head material's offsets are recorded; the toolbars and buttons run one GUI event at a time
// inside a script's GUI call.
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/demos/sample/SampleSceneNames.h"
#include "game/standard-assets/demos/sample/SampleSceneScripts.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/GUIElements.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/ScriptGUIEvent.h"

namespace samplescenetests
{
using namespace KyrelEngine;
using namespace StandardAssets;
using namespace SampleSceneNames;
namespace
{
::testing::Environment* const s_SampleSceneEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The mouse as the scripts read it.
float s_MouseX = 0.0f, s_MouseY = 0.0f;
// Only button 0 can be reported as held; AnswerButton returns false for the others.
bool s_ButtonHeld = false;
bool s_OverTexture = false;
// An axis other than the two mouse axes reads as 0, so no real input gets into the scripts.
float AnswerAxis(TalvexString* name)
{
    const std::string axis = TalvexStringToUtf8(name);
    return axis == "Mouse X" ? s_MouseX : axis == "Mouse Y" ? s_MouseY : 0.0f;
}
bool AnswerButton(int32_t button) { return s_ButtonHeld && button == 0; }
// Gives one answer for whichever texture is asked about; the position passed in plays no part.
bool AnswerHitTest(TalvexObject*, Vector3*, TalvexObject*) { return s_OverTexture; }

// What reached the animation and the materials, one line a call.
std::vector<std::string> s_Calls;
// Returns true, as for a clip that was found and started.
bool RecordPlay(TalvexObject*, TalvexString* clip, int32_t) { s_Calls.push_back("play " + TalvexStringToUtf8(clip)); return true; }
bool RecordPlayDefault(TalvexObject*, int32_t) { s_Calls.push_back("play default"); return true; }
void RecordStop(TalvexObject*) { s_Calls.push_back("stop"); }
// Hands out a new state for each request, so the script has something to set the wrap mode on; the
// wrap line then follows its state line in s_Calls.
TalvexObject* AnswerState(TalvexObject*, TalvexString* name)
{
    AnimationState* state = TalvexNew<AnimationState>();
    s_Calls.push_back("state " + TalvexStringToUtf8(name));
    return state;
}
void RecordWrapMode(TalvexObject*, int32_t mode) { s_Calls.push_back("wrap " + std::to_string(mode)); }
// Starts at a value that none of the expected faces uses, so an offset that is never written
// cannot pass for a right one.
Vector2 s_Offset{-9.0f, -9.0f};
TalvexObject* s_OffsetMaterial = nullptr;
// Copies the offset out, as the pointer belongs to the caller, and keeps the material so a test
// can see which one was changed.
void RecordOffset(TalvexObject* material, TalvexString*, Vector2* offset)
{
    s_Offset = *offset;
    s_OffsetMaterial = material;
}
std::string s_PressedButton;
bool AnswerGUIButton(Rect*, TalvexObject* content, void*) { return TalvexStringToUtf8(static_cast<GUIContent*>(content)->m_Text) == s_PressedButton; }
// The tests look at state and not at pixels, so both style drawing calls do nothing.
void IgnoreDraw(TalvexObject*, Internal_DrawArguments*) {}
void IgnoreDraw2(void*, Rect*, TalvexObject*, int32_t, bool) {}

// The doubles feed the scripts from the file-level mouse variables and write to s_Calls and
// s_Offset. A test sets the input, runs a frame for Update or an Event for OnGUI, and reads the
// script's fields or the recordings.
class SampleScene : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // Comes before the doubles and the clearing of s_Calls, so nothing from the starting
        // frames shows up in a test's list.
        liveengine::PassStartFrames();
        m_Doubles.Install<"KyrelEngine.Input::GetAxis">(&AnswerAxis);
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButton">(&AnswerButton);
        m_Doubles.Install<"KyrelEngine.GUIElement::INTERNAL_CALL_HitTest">(&AnswerHitTest);
        m_Doubles.Install<"KyrelEngine.Animation::Play">(&RecordPlay);
        m_Doubles.Install<"KyrelEngine.Animation::PlayDefaultAnimation">(&RecordPlayDefault);
        m_Doubles.Install<"KyrelEngine.Animation::INTERNAL_CALL_Stop">(&RecordStop);
        m_Doubles.Install<"KyrelEngine.Animation::GetState">(&AnswerState);
        m_Doubles.Install<"KyrelEngine.AnimationState::set_wrapMode">(&RecordWrapMode);
        m_Doubles.Install<"KyrelEngine.Material::INTERNAL_CALL_SetTextureOffset">(&RecordOffset);
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&AnswerGUIButton);
        m_Doubles.Install<"KyrelEngine.GUIStyle::Internal_Draw">(&IgnoreDraw);
        m_Doubles.Install<"KyrelEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2">(&IgnoreDraw2);
        s_MouseX = s_MouseY = 0.0f;
        s_ButtonHeld = s_OverTexture = false;
        s_Calls.clear();
        s_PressedButton.clear();
        s_OffsetMaterial = nullptr;
        Event_Internal_MakeMasterEventCurrent();
    }
    void TearDown() override
    {
        for (KyrelEngine::Object* object : m_Made)
            if (Alive(object))
                Object::DestroyImmediate(object);
        m_Made.clear();
        // A test that stops in the middle of a press would otherwise leave its control holding the
        // mouse for the next test.
        GUIUtility::set_hotControl(0);
    }
    GameObject* Make(const char* name, Vector3 position = Vector3{0.0f, 0.0f, 0.0f})
    {
        GameObject* gameObject = GameObject::New(name);
        m_Made.push_back(gameObject);
        gameObject->transform()->set_position(position);
        return gameObject;
    }
    // The renderer is what tests look at for hair styles: they are shown or hidden by its enabled
    // flag.
    GameObject* MakeRendered(const char* name, GameObject* parent)
    {
        GameObject* gameObject = Make(name);
        gameObject->AddComponent("MeshRenderer");
        gameObject->transform()->set_parent(parent->transform());
        return gameObject;
    }
    // The character with its head, four hair styles, animation and Setup.
    ::Setup* MakeCharacter()
    {
        GameObject* character = Make(kCharacterName);
        character->AddComponent("Animation");
        GameObject* head = MakeRendered(kHeadName, character);
        Material* face = Material::New(Shader::Find("Sprites/Default"));
        // A material made by hand is not destroyed along with the object that uses it, so it gets
        // its own entry.
        m_Made.push_back(face);
        static_cast<Renderer*>(head->renderer())->set_material(face);
        for (const char* hair : kHairNames)
            MakeRendered(hair, character);
        // Added last, when the head, the hair styles and the animation it works on all exist.
        return character->AddComponent<::Setup>();
    }
    // Looks the styles up by name in the order of kHairNames, so position i stands for
    // CurrentHairStyle i.
    static std::vector<bool> HairShown()
    {
        std::vector<bool> shown;
        for (const char* hair : kHairNames)
            shown.push_back(static_cast<Renderer*>(GameObject::Find(hair)->renderer())->enabled());
        return shown;
    }
    // One GUI event of a script's fixed-position controls at the mouse position.
    template<typename Body>
    void Event(int type, float x, float y, Body body)
    { RunScriptGUIEvent(m_Script, type, x, y, body); }
    // Starts at height 2, six units behind the origin, which Yaw measures as 0 degrees.
    cameraViewObject* MakeView(Vector2 velocity)
    {
        GameObject* view = Make("Sample View", Vector3{0.0f, 2.0f, -6.0f});
        cameraViewObject* camera = view->AddComponent<cameraViewObject>();
        camera->rotationVelocity = velocity;
        return camera;
    }
    // The camera's angle about the vertical axis through the origin, taken from its position and
    // not its rotation. At (0, 2, -6) it is atan2(0, 6) = 0; after a turn of 6 degrees x is -0.627
    // and z is -5.967, which gives 6.
    static float Yaw(cameraViewObject* camera)
    {
        const Vector3 p = camera->transform()->position();
        return float(std::atan2(double(-p.x), double(-p.z)) * 180.0 / 3.14159265358979);
    }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
    InternalCallDoubles m_Doubles;
    ObjectGUIState m_Script;
};

// Without a drag each frame keeps 1 - 10 x its length of the steps; a tenth of a second or more
// stops them. The frame's own step is taken first: the view turns about the origin, rises and
// looks at the focus.
TEST_F(SampleScene, TheViewsStepsDecayWithTheFramesLength)
{
    struct Case { double step; float kept; };
    // At 1/60 s the share kept is 1 - 10/60 = 5/6 and at 0.1 s it is 0. At 0.25 s the formula
    // gives -1.5, which must end as 0, or the view would swing back.
    for (const Case& c : {Case{1.0 / 60.0, 5.0f / 6.0f}, Case{0.1, 0.0f}, Case{0.25, 0.0f}})
    {
        cameraViewObject* camera = MakeView(Vector2{6.0f, 0.6f});
        liveengine::RunFrames(1, c.step);
        EXPECT_NEAR(camera->rotationVelocity.x, 6.0f * c.kept, 1e-4f) << c.step;
        EXPECT_NEAR(camera->rotationVelocity.y, 0.6f * c.kept, 1e-5f) << c.step;
        Transform* transform = camera->transform();
        // The full 6 degrees even where nothing is kept, because the step is used before it
        // decays.
        EXPECT_NEAR(Yaw(camera), 6.0f, 1e-3f) << "about the world's up through the origin";
        // The start height of 2 plus the whole vertical step of 0.6.
        EXPECT_NEAR(transform->position().y, 2.6f, 1e-4f);
        const Vector3 toFocus = Vector3_Normalize(Vector3{0.0f, 1.0f, 0.0f} - transform->position());
        // The focus lies at height 1 above the origin; a dot product of 1 means that the view
        // points straight at it.
        EXPECT_NEAR(Vector3::Dot(transform->forward(), toFocus), 1.0f, 1e-4f);
        Object::DestroyImmediate(camera->gameObject());
    }
}

TEST_F(SampleScene, ADragAddsThePoweredHorizontalAxisAndTheHeightStaysWithinFive)
{
    cameraViewObject* camera = MakeView(Vector2{0.0f, 0.0f});
    s_ButtonHeld = true;
    // The power is taken of the size and the sign put back: 4 to the 1.5 is 8, so the step is -8
    // degrees.
    s_MouseX = -4.0f;
    // The vertical axis works against its sign and much more weakly: -100 gives a step of +4,
    // which would lift the view from 2 to 6.
    s_MouseY = -100.0f;
    liveengine::RunFrames(1, 1.0 / 60.0);
    EXPECT_NEAR(Yaw(camera), -8.0f, 1e-3f) << "|-4|^1.5 degrees the other way";
    EXPECT_NEAR(camera->rotationVelocity.x, -8.0f * 5.0f / 6.0f, 1e-4f);
    // The clamp applies to the height alone; the step keeps its value and decays as usual.
    EXPECT_NEAR(camera->rotationVelocity.y, 4.0f * 5.0f / 6.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera->transform()->position().y, 5.0f) << "clamped";
    // A step of about -40 from a height of 5 goes far below the lower bound, which is 0.
    s_MouseY = 1000.0f;
    liveengine::RunFrames(1, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(camera->transform()->position().y, 0.0f) << "clamped";
}

TEST_F(SampleScene, ADragOverAGUITextureDoesNotTurnButTheStepsStillDecay)
{
    cameraViewObject* camera = MakeView(Vector2{6.0f, 0.0f});
    GameObject* gui = Make("Sample GUI");
    GameObject* button = Make("Sample GUI Button");
    button->AddComponent("GUITexture");
    button->transform()->set_parent(gui->transform());
    // The texture is a child of this object, so the script has to look below it to find what
    // covers the mouse.
    camera->guiObject = gui;
    s_ButtonHeld = true;
    s_MouseX = -4.0f;
    s_OverTexture = true;
    liveengine::RunFrames(1, 1.0 / 60.0);
    // Only the decay is at work: 6 x 5/6 = 5, with nothing added from the held button.
    EXPECT_NEAR(camera->rotationVelocity.x, 5.0f, 1e-4f);
    EXPECT_NEAR(Yaw(camera), 6.0f, 1e-3f);
    s_OverTexture = false;
    liveengine::RunFrames(1, 1.0 / 60.0);
    // The drag's -8 is added to the 5 left over, and the resulting -3 decays to -2.5.
    EXPECT_NEAR(camera->rotationVelocity.x, (5.0f - 8.0f) * 5.0f / 6.0f, 1e-4f) << "off the texture the drag turns";
}

TEST_F(SampleScene, ClickingTheBackgroundTwiceRestoresItAndTheCameraAnimationToggles)
{
    GameObject* background = Make("Sample Background");
    VisibleBG* visible = Make("Background Switch")->AddComponent<VisibleBG>();
    visible->BG = background;
    EXPECT_TRUE(visible->myCheck);
    // Called directly, since there is no real mouse over the object to cause the message.
    visible->OnMouseDown();
    EXPECT_FALSE(background->activeSelf());
    EXPECT_FALSE(visible->myCheck);
    visible->OnMouseDown();
    EXPECT_TRUE(background->activeSelf());
    EXPECT_TRUE(visible->myCheck);

    GameObject* camera = Make("Sample Camera");
    StopCAM* stop = camera->AddComponent<StopCAM>();
    stop->camAnim = static_cast<Animation*>(camera->AddComponent("Animation"));
    // An odd number of clicks, so the switch ends opposite to where it began and the middle click
    // proves that it restarts.
    for (int click = 0; click < 3; ++click)
        stop->OnMouseDown();
    EXPECT_EQ((std::vector<std::string>{"stop", "play default", "stop"}), s_Calls);
    EXPECT_FALSE(stop->myCheck);
}

// Out of range the hair style shows the first for a frame and is clamped to the last; the face
// shows the first and wraps to it.
TEST_F(SampleScene, SetupAppliesHairAndFaceAfterTheFramesUpdates)
{
    ::Setup* setup = MakeCharacter();
    // The first frame asks for the five animation states, before any face or hair style is chosen
    // by the test.
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<std::string>{"state wave", "wrap 8", "state bow", "wrap 8", "state jump", "wrap 8", "state kick", "wrap 8", "state sit_down",
                                        "wrap 8"}),
              s_Calls)
        << "the last five motions hold their last pose";
    ASSERT_NE(nullptr, setup->Headm);
    EXPECT_EQ(setup->Headm, s_OffsetMaterial) << "the head's own material";

    struct Face { int32_t face; Vector2 offset; int32_t stored; };
    // The four faces lie two by two on the texture: an odd face moves x by -0.5, and faces 2 and 3
    // move y by -0.5. Face 7 shows the first and is stored as 0, while -1 shows the first but
    // stays stored as -1.
    const Face faces[] = {{0, {0, 0}, 0}, {1, {-0.5f, 0}, 1}, {2, {0, -0.5f}, 2}, {3, {-0.5f, -0.5f}, 3}, {7, {0, 0}, 0}, {-1, {0, 0}, -1}};
    for (const Face& f : faces)
    {
        setup->CurrentFace = f.face;
        liveengine::RunFrames(1);
        // Compared exactly, because 0 and -0.5 have exact float values.
        EXPECT_EQ(f.offset.x, s_Offset.x) << f.face;
        EXPECT_EQ(f.offset.y, s_Offset.y) << f.face;
        EXPECT_EQ(f.stored, setup->CurrentFace);
    }

    // A valid style first, so that the switch to the first one for style 7 is a visible change.
    setup->CurrentHairStyle = 2;
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<bool>{false, false, true, false}), HairShown());
    setup->CurrentHairStyle = 7;
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<bool>{true, false, false, false}), HairShown()) << "the first, for one frame";
    // The stored style is corrected in the same frame that still shows the first; the frame after
    // it shows the last.
    EXPECT_EQ(3, setup->CurrentHairStyle);
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<bool>{false, false, false, true}), HairShown());
}

// The selections reach the character in every event, changed or not; the turn buttons change the
// character's own yaw: held ones by 1.25 degrees a repaint.
TEST_F(SampleScene, TheToolbarsDriveTheCharacterAndTheButtonsTurnIt)
{
    ::Setup* setup = MakeCharacter();
    GUIButtons* buttons = Make("Sample Buttons")->AddComponent<GUIButtons>();
    ASSERT_EQ(7u, TalvexArrayLength(buttons->MotStrings));
    EXPECT_EQ(std::string(kMotionCaptions[4]), TalvexStringToUtf8(TalvexArrayGet(buttons->MotStrings, 4)));
    // Drops whatever making the character and the buttons recorded, so only the GUI events count
    // from here.
    s_Calls.clear();
    buttons->HairInt = 2;
    buttons->FaceInt = 3;
    buttons->MotInt = 4;
    // A layout event alone already passes the three selections on; no click is needed.
    Event(EventType_Layout, 0, 0, [&] { buttons->OnGUI(); });
    EXPECT_EQ(2, setup->CurrentHairStyle);
    EXPECT_EQ(3, setup->CurrentFace);
    EXPECT_EQ((std::vector<std::string>{"play jump"}), s_Calls) << "the clip's name, not the caption";
    // Set to another style behind the buttons' back, to show that the next event overwrites it.
    setup->CurrentHairStyle = 0;
    Event(EventType_Repaint, 0, 0, [&] { buttons->OnGUI(); });
    EXPECT_EQ(2, setup->CurrentHairStyle) << "written again";
    // The repaint played the motion a second time, although the selection had not changed.
    EXPECT_EQ(2u, s_Calls.size());

    // A toolbar press picks another style.
    for (int type : {EventType_MouseDown, EventType_MouseUp})
        Event(type, 25.0f + 300.0f * 0.125f, 40.0f, [&] { buttons->OnGUI(); });
    // The press at x = 25 + 37.5 hits the middle of the first of four buttons, each 75 wide in a
    // bar of 300 that begins at 25.
    EXPECT_EQ(0, buttons->HairInt);
    EXPECT_EQ(0, setup->CurrentHairStyle);

    Transform* character = setup->transform();
    // Euler angles are read as 0 to 360; DeltaAngle brings them to -180 to 180, so a small turn
    // past zero does not read as nearly 360.
    auto yaw = [&] { return Mathf::DeltaAngle(0.0f, character->localEulerAngles().y); };
    // The press only takes hold of the button; the turning happens in the repaints, 4 x 1.25 = 5
    // degrees.
    Event(EventType_MouseDown, 585.0f, 500.0f, [&] { buttons->OnGUI(); });
    for (int repaint = 0; repaint < 4; ++repaint)
        Event(EventType_Repaint, 585.0f, 500.0f, [&] { buttons->OnGUI(); });
    EXPECT_NEAR(yaw(), 5.0f, 1e-3f) << "left, held for four repaints";
    // Let go away from the button, which must end the hold all the same.
    Event(EventType_MouseUp, 900.0f, 500.0f, [&] { buttons->OnGUI(); });
    // The mouse is over the button again but not pressed, so hovering alone must not turn the
    // character.
    Event(EventType_Repaint, 585.0f, 500.0f, [&] { buttons->OnGUI(); });
    EXPECT_NEAR(yaw(), 5.0f, 1e-3f) << "released";
    Event(EventType_MouseDown, 745.0f, 500.0f, [&] { buttons->OnGUI(); });
    Event(EventType_Repaint, 745.0f, 500.0f, [&] { buttons->OnGUI(); });
    Event(EventType_MouseUp, 900.0f, 500.0f, [&] { buttons->OnGUI(); });
    // One repaint to the right takes 1.25 off the 5 degrees.
    EXPECT_NEAR(yaw(), 3.75f, 1e-3f) << "right";
    s_PressedButton = kTurnFrontCaption;
    // This button is answered by caption through the double, so the mouse position does not
    // matter. One press sets the yaw back to 0 whatever it was.
    Event(EventType_Repaint, 0, 0, [&] { buttons->OnGUI(); });
    EXPECT_NEAR(yaw(), 0.0f, 1e-3f) << "to the front";
}
} // namespace
} // namespace samplescenetests
