// The particle tester and the mesh demo scripts in the started player. The tester's prefabs are
// scene objects its resource look-ups are answered with; its GUI runs one event at a time inside
// a script's GUI call, with the toggles and buttons answered by caption; the systems' clears and
// plays are recorded.
#include <cmath>
#include <map>
#include <string>
#include <vector>
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIState.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/demos/fx/FxDemoNames.h"
#include "game/standard-assets/demos/fx/MeshDemoScripts.h"
#include "game/standard-assets/demos/fx/ParticleTester.h"
#include "scripting/engine/GUILayoutControls.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/meshkit/MeshKit.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace fxdemotests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
::testing::Environment* const s_FxDemoEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Away from the bundled level's objects.
constexpr Vector3 kFar{900.0f, 0.0f, 900.0f};

// The prefabs each folder answers with.
std::map<std::string, std::vector<GameObject*>> s_Folders;
// Replaces the resource look-up and ignores the requested type, as the folders hold only game
// objects. A folder nobody filled gets an empty entry from the map's operator[] and so answers
// with an array of length 0, not null.
TalvexArray* AnswerLoadAll(TalvexString* path, TalvexObject*)
{
    const std::vector<GameObject*>& prefabs = s_Folders[TalvexStringToUtf8(path)];
    TalvexArrayOf<Object*>* array = TalvexArrayNewOf<Object*>(intptr_t(prefabs.size()));
    for (size_t i = 0; i < prefabs.size(); ++i)
        TalvexArraySet(array, intptr_t(i), static_cast<Object*>(prefabs[i]));
    return array;
}

// The caption whose toggle flips (or button is pressed) in the current event, and what was drawn.
std::string s_Clicked;
// Captions in drawing order. Pass empties it before each event, so after a Pass it holds what the
// repaint drew.
std::vector<std::string> s_Toggles;
// Returns the toggle's new value, as the real control does. A click on one that is off gives true,
// a click on one that is on gives false, and the others get their own value back.
bool AnswerToggle(Rect*, int32_t, bool value, TalvexObject* content, void*)
{
    const std::string caption = TalvexStringToUtf8(static_cast<GUIContent*>(content)->m_Text);
    s_Toggles.push_back(caption);
    return caption == s_Clicked ? !value : value;
}
// With no caption clicked, s_Clicked is empty and a button that has a caption counts as not
// pressed.
bool AnswerButton(Rect*, TalvexObject* content, void*) { return TalvexStringToUtf8(static_cast<GUIContent*>(content)->m_Text) == s_Clicked; }

// Clears and plays share one list, so a test can check the order between them and not just their
// number.
std::vector<std::string> s_SystemCalls;
void RecordClear(TalvexObject* system) { s_SystemCalls.push_back("clear " + TalvexStringToUtf8(static_cast<Object*>(system)->name())); }
void RecordPlay(TalvexObject* system) { s_SystemCalls.push_back("play " + TalvexStringToUtf8(static_cast<Object*>(system)->name())); }

constexpr int32_t kTesterGUIID = 5151;

// A test fills the folders and adds the tester through MakeTester, drives its GUI with Pass and
// its Update with RunFrames, then reads the records' states. The doubles report to file-level
// variables, which outlast a test and are therefore reset in SetUp.
class FxDemos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A failed start leaves SetUp here, and the framework then skips the test's body.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // The look-up double must be in place before a tester is added, since the tester loads its
        // prefabs at that moment.
        m_Doubles.Install<"KyrelEngine.Resources::LoadAll">(&AnswerLoadAll);
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoToggle">(&AnswerToggle);
        m_Doubles.Install<"KyrelEngine.GUI::INTERNAL_CALL_DoButton">(&AnswerButton);
        m_Doubles.Install<"KyrelEngine.ParticleSystem::Internal_Clear">(&RecordClear);
        m_Doubles.Install<"KyrelEngine.ParticleSystem::Internal_Play">(&RecordPlay);
        s_Folders.clear();
        s_Clicked.clear();
        s_SystemCalls.clear();
        Event_Internal_MakeMasterEventCurrent();
    }
    void TearDown() override
    {
        // Destroying a parent takes its children along, and both may be listed: a prefab and its
        // sparks, for example. The Alive check skips entries that went that way or ran out during
        // the test.
        for (KyrelEngine::Object* object : m_Made)
            if (Alive(object))
                Object::DestroyImmediate(object);
        m_Made.clear();
        s_Folders.clear();
    }
    GameObject* Make(const char* name, Vector3 position = kFar)
    {
        GameObject* gameObject = GameObject::New(name);
        m_Made.push_back(gameObject);
        gameObject->transform()->set_position(position);
        return gameObject;
    }
    // A prefab of a particle system with a child system ("<name> sparks").
    GameObject* MakePrefab(const std::string& name)
    {
        GameObject* prefab = Make(name.c_str());
        prefab->AddComponent<ParticleSystem>();
        // Made through Make like its parent, so it is recorded for clean-up and starts at the same
        // place, which leaves it no offset once it is attached.
        GameObject* sparks = Make((name + " sparks").c_str());
        sparks->AddComponent<ParticleSystem>();
        sparks->transform()->set_parent(prefab->transform());
        return prefab;
    }
    // Fills the folders first and adds the component last, because the tester reads them when it
    // is added. The names are appended to what the folders already hold, so a second tester in one
    // test needs s_Folders cleared before.
    ParticleTester* MakeTester(const std::vector<std::string>& explosions, const std::vector<std::string>& flares,
                               const std::vector<std::string>& flames)
    {
        for (const std::string& name : explosions)
            s_Folders[FxDemoNames::kExplosionsFolder].push_back(MakePrefab(name));
        for (const std::string& name : flares)
            s_Folders[FxDemoNames::kFlaresFolder].push_back(MakePrefab(name));
        for (const std::string& name : flames)
            s_Folders[FxDemoNames::kFlamesFolder].push_back(MakePrefab(name));
        return Make("Particle Tester")->AddComponent<ParticleTester>();
    }
    // One GUI event of the tester (after the layout event the dispatch runs first), in which the
    // caption's toggle flips or its button is pressed.
    void Pass(ParticleTester* tester, const std::string& clicked = "")
    {
        // The layout event builds the entries that the repaint draws from, so it comes first and
        // without a click. A click there could change the set of controls between the two events.
        for (int type : {EventType_Layout, EventType_Repaint})
        {
            // What the second event asks for and draws.
            s_Clicked = type == EventType_Layout ? "" : clicked;
            s_Toggles.clear();
            GUIState& state = GetGUIState();
            GUIEvent& event = state.GetEvent();
            // Starts from an empty event, so nothing from the one before, such as its having been
            // used, carries over.
            event = GUIEvent{};
            event.type = type;
            // The clip, the script's GUI state and the GUI utility are opened in this order and
            // closed in reverse after OnGUI.
            GUIClip::EnterGUIClip(state.clipState, event);
            state.BeginOnGUI(m_Script);
            GUIUtility::BeginGUI(0, kTesterGUIID, 1);
            tester->OnGUI();
            GUIUtility::EndGUI(1);
            state.EndOnGUI();
            GUIClip::ExitGUIClip(state.clipState, event);
        }
        // Leaves no click behind for GUI code that runs outside a Pass.
        s_Clicked.clear();
    }
    // Reads the object's own flag, which does not depend on whether its parents are active.
    static bool Active(FlareSystem* record) { return record->particleObject->activeSelf(); }
    // Keeps the order of the list, so position i in an expected vector is record i.
    static std::vector<bool> ActiveStates(TalvexList<FlareSystem*>* records)
    {
        std::vector<bool> states;
        for (int32_t i = 0; i < records->Count(); ++i)
            states.push_back(Active(records->Item(i)));
        return states;
    }
    // Compares the whole name: "Boom(Clone)" counts the fired instances and not the prefab "Boom".
    static int CountNamed(const std::string& name)
    {
        TalvexArrayOf<Object*>* objects = Object::FindObjectsOfType(TypeOf<GameObject>());
        int count = 0;
        for (uintptr_t i = 0; i < TalvexArrayLength(objects); ++i)
            count += TalvexStringToUtf8(TalvexArrayGet(objects, intptr_t(i))->name()) == name ? 1 : 0;
        return count;
    }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
    InternalCallDoubles m_Doubles;
    ObjectGUIState m_Script;
};

TEST_F(FxDemos, AwakeMakesEachPersistentSystemOnceInactiveUnderTheTester)
{
    ParticleTester* tester = MakeTester({"Boom"}, {"Flare A", "Flare B"}, {"Flame A"});
    // No frame has run, so these counts show what adding the component alone has made.
    ASSERT_EQ(2, tester->flareSystems->Count());
    ASSERT_EQ(1, tester->directionalSystems->Count());
    // The explosions' array holds the prefab itself, while flares and flames have records with
    // instances.
    EXPECT_EQ(1u, TalvexArrayLength(tester->particleSystems));
    FlareSystem* first = tester->flareSystems->Item(0);
    EXPECT_EQ("Flare A", TalvexStringToUtf8(first->name));
    EXPECT_FALSE(Active(first));
    EXPECT_FALSE(first->toggleFlag);
    // The instance hangs under the tester, not at the far place where its prefab stands.
    EXPECT_EQ(tester->transform(), first->particleObject->transform()->parent());
    EXPECT_EQ(2u, TalvexArrayLength(first->particleSystems)) << "the system and its child";
    EXPECT_EQ(SystemType_None, tester->systemType);
    EXPECT_EQ(0, CountNamed("Boom(Clone)")) << "explosions are made only when fired";

    // Nothing is listed until a category is chosen; a chosen category cannot be unselected. The
    // event that chooses it still lists the old one, which its layout pass laid out (else the
    // layout raises for the controls it has no entries for).
    Pass(tester);
    // Three captions and no more: with no category chosen, no system is listed.
    EXPECT_EQ((std::vector<std::string>{FxDemoNames::kExplosionsCaption, FxDemoNames::kFlaresCaption, FxDemoNames::kFlamesCaption}), s_Toggles);
    EXPECT_EQ("", liveengine::RaisedBy([&] { Pass(tester, FxDemoNames::kFlaresCaption); }));
    // Still three in the event of the click; the flares join the list from the next Pass on.
    EXPECT_EQ(3u, s_Toggles.size());
    EXPECT_EQ(SystemType_Flares, tester->systemType);
    EXPECT_TRUE(tester->flrBool);
    // The toggle is on by now, so this click makes the double answer false.
    Pass(tester, FxDemoNames::kFlaresCaption);
    EXPECT_EQ(SystemType_Flares, tester->systemType);
    EXPECT_TRUE(tester->flrBool) << "a toggle turning off changes nothing";
    Pass(tester);
    EXPECT_EQ((std::vector<std::string>{FxDemoNames::kExplosionsCaption, FxDemoNames::kFlaresCaption, FxDemoNames::kFlamesCaption, "Flare A",
                                        "Flare B"}),
              s_Toggles);
}

// Switching a flare on switches the one before off: in the same pass when it stands later in
// the list, in the next when it stands earlier.
TEST_F(FxDemos, FlaresShowOneAtATimeWithinTwoGUIPasses)
{
    struct Case
    {
        const char *first, *second;
        std::vector<bool> afterFirst, afterOnePass, afterTwoPasses;
    };
    // The list is gone through from front to back. For A then C, A is passed while C is still off,
    // so both show until the next pass. For C then A, A is already on when C is reached, and C
    // goes off in the same pass.
    const Case cases[] = {
        {"Flare A", "Flare C", {true, false, false}, {true, false, true}, {false, false, true}},
        {"Flare C", "Flare A", {false, false, true}, {true, false, false}, {true, false, false}},
    };
    for (const Case& c : cases)
    {
        // Without this the second case's tester would also load the first case's three flares.
        s_Folders.clear();
        ParticleTester* tester = MakeTester({}, {"Flare A", "Flare B", "Flare C"}, {});
        Pass(tester, FxDemoNames::kFlaresCaption);
        // Lets Update take in the new category first, so that its switching off does not mix with
        // the click that follows.
        liveengine::RunFrames(1);
        Pass(tester, c.first);
        EXPECT_EQ(c.afterFirst, ActiveStates(tester->flareSystems)) << c.first;
        // Drops the calls made by the first flare, so that only the second one's restart is
        // compared.
        s_SystemCalls.clear();
        Pass(tester, c.second);
        EXPECT_EQ(c.afterOnePass, ActiveStates(tester->flareSystems)) << c.first << " then " << c.second;
        const std::string second = c.second;
        // Each system found under it is cleared and played with its children: the child twice.
        const std::string root = second + "(Clone)", child = second + " sparks";
        EXPECT_EQ((std::vector<std::string>{"clear " + root, "clear " + child, "play " + root, "play " + child, "clear " + child, "play " + child}),
                  s_SystemCalls)
            << "the new one restarts";
        // A pass without a click; it only carries out what the one before left open.
        Pass(tester);
        EXPECT_EQ(c.afterTwoPasses, ActiveStates(tester->flareSystems)) << c.first << " then " << c.second;
        for (int32_t i = 0; i < 3; ++i)
        {
            FlareSystem* record = tester->flareSystems->Item(i);
            // Equal flags mean that no change waits for a later pass.
            EXPECT_EQ(record->toggleFlag, record->savedToggleFlag) << i << ": settled";
        }
    }
}

TEST_F(FxDemos, ChoosingFlaresSwitchesEveryFlameOffAtTheNextUpdate)
{
    ParticleTester* tester = MakeTester({}, {"Flare A"}, {"Flame A", "Flame B"});
    Pass(tester, FxDemoNames::kFlamesCaption);
    // Update has to see the flames category before the flares are chosen, or there would be no
    // change from flames to notice.
    liveengine::RunFrames(1);
    Pass(tester, "Flame B");
    EXPECT_EQ((std::vector<bool>{false, true}), ActiveStates(tester->directionalSystems));
    Pass(tester, FxDemoNames::kFlaresCaption);
    EXPECT_EQ(SystemType_Flares, tester->systemType);
    // The category's own toggle goes off within the pass, while the flame's object waits for
    // Update.
    EXPECT_FALSE(tester->flmBool);
    EXPECT_EQ((std::vector<bool>{false, true}), ActiveStates(tester->directionalSystems)) << "until the next Update";
    liveengine::RunFrames(1);
    EXPECT_EQ((std::vector<bool>{false, false}), ActiveStates(tester->directionalSystems));
    FlareSystem* flame = tester->directionalSystems->Item(1);
    // Both flags go down together with the object, so the next pass sees no pending change for
    // this flame.
    EXPECT_FALSE(flame->toggleFlag);
    EXPECT_FALSE(flame->savedToggleFlag);
    // Update has caught up with the choice, so the switch counts as handled.
    EXPECT_EQ(SystemType_Flares, tester->savedSystemType);
}

// Each press makes an instance at the origin with a life of its own.
TEST_F(FxDemos, ExplosionsAreIndependentInstancesThatGoAfterTenSeconds)
{
    ParticleTester* tester = MakeTester({"Boom", "Bang"}, {}, {});
    Pass(tester, FxDemoNames::kExplosionsCaption);
    Pass(tester, "Boom");
    GameObject* first = GameObject::Find("Boom(Clone)");
    ASSERT_NE(nullptr, first);
    // Recorded in case the test ends before the ten seconds are over; if they do pass, the Alive
    // check skips it.
    m_Made.push_back(first);
    // The prefab stands at 900, 0, 900, so the origin cannot simply have been copied from it.
    EXPECT_EQ(0.0f, Vector3::Distance(first->transform()->position(), Vector3::zero())) << "at the origin";
    liveengine::RunFrames(20, 0.25);   // 5 s
    Pass(tester, "Boom");
    EXPECT_EQ(2, CountNamed("Boom(Clone)"));
    // A press fires the explosion of its own caption and leaves the other prefab alone.
    EXPECT_EQ(0, CountNamed("Bang(Clone)"));
    // 22 frames of 0.25 s are 5.5 s, which makes the first instance 10.5 s old and the second 5.5
    // s.
    liveengine::RunFrames(22, 0.25);   // 10.5 s after the first
    EXPECT_FALSE(Alive(first));
    EXPECT_EQ(1, CountNamed("Boom(Clone)")) << "the second lives on";
    // Another 5 s bring the second to 10.5 s as well.
    liveengine::RunFrames(20, 0.25);
    EXPECT_EQ(0, CountNamed("Boom(Clone)"));
}

// The smallest turn between two rotations, in degrees. The dot product of unit quaternions is the
// cosine of half the angle: a quarter turn gives 0.7071, acos gives 45 degrees, doubled 90.
double AngleBetween(Quaternion a, Quaternion b)
{
    // The absolute value is needed because q and -q are the same rotation. Rounding can push the
    // dot just above 1, where acos gives NaN, hence the limit of 1 in the next line.
    const double dot = std::fabs(double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w);
    return 2.0 * std::acos(std::fmin(1.0, dot)) * 180.0 / 3.14159265358979;
}

TEST_F(FxDemos, RotatingTurnsAQuarterTurnPerSecondInItsSpace)
{
    for (Space space : {Space_Self, Space_World})
    {
        GameObject* spinner = Make("Spinner");
        Transform* transform = spinner->transform();
        // Without a tilt the object's own up and the world's up would be one axis, and both spaces
        // would give the same result.
        const Quaternion tilt = Quaternion::Euler(90.0f, 0.0f, 0.0f);
        transform->set_rotation(tilt);
        ParticleFX03::Rotating* rotating = spinner->AddComponent<ParticleFX03::Rotating>();
        EXPECT_EQ(Space_Self, rotating->relativeTo) << "by default";
        rotating->rotationSpeed = Vector3{0.0f, 90.0f, 0.0f};
        rotating->relativeTo = space;
        float seconds = 0.0f;
        // Adds up the frame times the script itself sees, so the expected angle follows the time
        // really passed and not an assumed second.
        for (int frame = 0; frame < 50; ++frame)
        {
            liveengine::RunFrames(1);
            seconds += DeltaTime();
        }
        ASSERT_NEAR(seconds, 1.0f, 0.05f);
        const Quaternion turn = Quaternion::Euler(0.0f, 90.0f * seconds, 0.0f);
        // The right-hand rotation applies first. With the turn on the right it acts about the
        // object's own axis, with it on the left about the world's.
        const Quaternion expected = space == Space_Self ? tilt * turn : turn * tilt;
        EXPECT_LT(AngleBetween(transform->rotation(), expected), 0.1) << space;
        // Goes at once so the next case starts alone; its entry in m_Made stays and is skipped as
        // no longer alive.
        Object::DestroyImmediate(spinner);
    }
}

// A kit object keeping a quad; its filter holds the given mesh.
pb_Object* MakeKitObject(GameObject* gameObject, Mesh* mesh)
{
    MeshFilter* filter = gameObject->AddComponent<MeshFilter>();
    filter->set_sharedMesh(mesh);
    pb_Object* kit = gameObject->AddComponent<pb_Object>();
    kit->vertices = TalvexArrayNewOf<Vector3>(4);
    const Vector3 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i)
        TalvexArrayAt(kit->vertices, i) = corners[i];
    TalvexArrayOf<int32_t>* indices = TalvexArrayNewOf<int32_t>(6);
    // Two triangles, 0-2-1 and 0-3-2, share the diagonal from corner 0 to corner 2, so six indices
    // use just four vertices.
    const int32_t quad[6] = {0, 2, 1, 0, 3, 2};
    for (int i = 0; i < 6; ++i)
        TalvexArrayAt(indices, i) = quad[i];
    // One face holds both triangles.
    kit->faces = TalvexArrayNewOf<pb_Face*>(1);
    TalvexArraySet(kit->faces, 0, pb_Face_New(indices));
    return kit;
}

// Gives the assigned mesh itself, so the tests can tell by pointer whether it was replaced.
Mesh* FilterMesh(GameObject* gameObject) { return gameObject->GetComponent<MeshFilter>()->sharedMesh(); }

TEST_F(FxDemos, RebuildMeshOnWakeLeavesAHierarchyWithoutKitObjectsAlone)
{
    GameObject* root = Make("Plain Root");
    GameObject* child = Make("Plain Child");
    child->transform()->set_parent(root->transform());
    Mesh* mesh = Mesh::New();
    m_Made.push_back(mesh);
    child->AddComponent<MeshFilter>()->set_sharedMesh(mesh);
    // The root is active, so the script wakes inside this call and the checks need no frame.
    root->AddComponent<RebuildMeshOnWake>();
    EXPECT_EQ(mesh, FilterMesh(child));
    // The mesh was made empty; any vertex in it would mean that the script had written to it.
    EXPECT_EQ(0, mesh->vertexCount());
    EXPECT_EQ(nullptr, root->GetComponent<MeshFilter>()) << "no filter is added where no kit object is";
}

// The kit objects anywhere below the script get their meshes back; one whose mesh matches keeps it.
TEST_F(FxDemos, RebuildMeshOnWakeRebuildsMissingMeshesThroughTheHierarchy)
{
    GameObject* root = Make("Kit Root");
    // While the root is inactive an added script does not wake, so the hierarchy can be completed
    // first and the moment of waking chosen below.
    root->SetActive(false);
    GameObject* missing = Make("Missing Mesh");
    GameObject* deep = Make("Deep Destroyed Mesh");
    GameObject* intact = Make("Intact Mesh");
    missing->transform()->set_parent(root->transform());
    intact->transform()->set_parent(root->transform());
    // Two levels below the script, so a search of the direct children alone would miss it.
    deep->transform()->set_parent(missing->transform());
    MakeKitObject(missing, nullptr);
    // A second way to lack a mesh: the filter was given one that is then destroyed, where the
    // object above was given null.
    Mesh* destroyed = Mesh::New();
    MakeKitObject(deep, destroyed);
    Object::DestroyImmediate(destroyed);
    pb_Object* kept = MakeKitObject(intact, nullptr);
    // Builds the mesh from the kit's data and also puts it in the filter, which the last check of
    // this test relies on.
    Mesh* current = pb_Object_ToMesh(kept);
    m_Made.push_back(current);

    root->AddComponent<RebuildMeshOnWake>();
    EXPECT_EQ(nullptr, FilterMesh(missing)) << "nothing before the object wakes";
    // Activating the root wakes the script, which does its work within this call.
    root->SetActive(true);
    for (GameObject* rebuilt : {missing, deep})
    {
        Mesh* mesh = FilterMesh(rebuilt);
        ASSERT_TRUE(Alive(mesh)) << TalvexStringToUtf8(rebuilt->name());
        // The script made this mesh, so the test has to record it for clean-up itself.
        m_Made.push_back(mesh);
        // Four corners and six indices, as in MakeKitObject: the mesh is rebuilt from the kit's
        // stored data.
        EXPECT_EQ(4, mesh->vertexCount());
        EXPECT_EQ(6u, TalvexArrayLength(mesh->triangles()));
    }
    EXPECT_EQ(current, FilterMesh(intact)) << "an up-to-date mesh is kept";
}
} // namespace
} // namespace fxdemotests
