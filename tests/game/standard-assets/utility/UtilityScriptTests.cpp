// The standard utility scripts in the started player: mesh combining over meshes made by
// script, the activate trigger's actions, and the rigid-body dragger with the mouse in the
// input manager.
#include <vector>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/utility/ActivateTrigger.h"
#include "game/standard-assets/utility/DragRigidbody.h"
#include "game/standard-assets/utility/MeshCombineUtility.h"
#include "scripting/engine/Material.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace utilityscripttests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
::testing::Environment* const s_UtilityScriptsEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Far from the world origin, so world and local positions cannot be confused: a piece 2 to the
// right of its group has world x 602 but local x 2.
constexpr Vector3 kOrigin{600.0f, 0.0f, -600.0f};

// Copies the values into a new managed array of the same length, the form the mesh and combine
// calls take.
template<typename T>
TalvexArrayOf<T>* ArrayOf(const std::vector<T>& values)
{
    TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(intptr_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        TalvexArrayAt(array, intptr_t(i)) = values[i];
    return array;
}

// The way back from ArrayOf: a plain copy that can be compared with == and sliced by iterators.
template<typename T>
std::vector<T> Values(TalvexArrayOf<T>* array)
{
    std::vector<T> values;
    for (uintptr_t i = 0; i < TalvexArrayLength(array); ++i)
        values.push_back(TalvexArrayGet(array, intptr_t(i)));
    return values;
}

class UtilityScripts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A fatal failure here keeps the test body from running on an engine that did not start.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        // A test that stopped early may still hold the button, and the next test would then begin
        // with it down.
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
        // The dragger script makes this anchor itself, so it never went through Keep and has to be
        // found by name.
        if (GameObject* anchor = GameObject::Find("Rigidbody dragger"))
            m_Made.push_back(anchor);
        // The loop also reaches objects that are already gone, such as the one the Replace action
        // destroyed, or pieces that went with their group.
        for (KyrelEngine::Object* object : m_Made)
            KyrelEngine::Object::DestroyImmediate(object);
        m_Made.clear();
    }
    // Registers the object for TearDown and hands it back, so it can wrap the expression that
    // makes it.
    template<typename T>
    T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    template<typename T>
    T* Keep(TalvexPtr<T> object) { return Keep(object.Get()); }
    GameObject* Make(const char* name, Vector3 position)
    {
        GameObject* gameObject = Keep(GameObject::New(name));
        gameObject->transform()->set_position(position);
        return gameObject;
    }
    // A mesh of n vertices at x = 0 .. n-1, with normals up unless told not to, and the strip
    // (a triangle of the first three vertices without one, or no index at all).
    Mesh* MakeMesh(int vertices, const std::vector<int32_t>& strip, bool normals = true, bool indices = true)
    {
        Mesh* mesh = Keep(Mesh::New());
        std::vector<Vector3> positions, ups;
        for (int i = 0; i < vertices; ++i)
        {
            // The z of 0 and 1 in turn makes the vertices zigzag. On a straight line every
            // triangle would have no area.
            positions.push_back(Vector3{float(i), 0.0f, float(i % 2)});
            ups.push_back(Vector3{0.0f, 1.0f, 0.0f});
        }
        mesh->set_vertices(ArrayOf(positions));
        if (normals)
            mesh->set_normals(ArrayOf(ups));
        // A strip wins over the indices flag. The fallback triangle 0, 1, 2 needs at least three
        // vertices, and with neither the mesh has vertices but nothing to draw.
        if (!strip.empty())
            mesh->SetTriangleStrip(ArrayOf(strip), 0);
        else if (indices)
            mesh->set_triangles(ArrayOf(std::vector<int32_t>{0, 1, 2}));
        return mesh;
    }
    // Each mesh gets the identity transform, so its vertices keep their values. A null mesh is
    // passed on as it is, for the combiner to deal with.
    TalvexArrayOf<MeshCombineUtilityMeshInstance>* Instances(const std::vector<Mesh*>& meshes)
    {
        std::vector<MeshCombineUtilityMeshInstance> instances;
        for (Mesh* mesh : meshes)
            instances.push_back(MeshCombineUtilityMeshInstance{mesh, 0, Matrix4x4::identity()});
        return ArrayOf(instances);
    }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
};

TEST_F(UtilityScripts, StripsJoinWithDegenerateTrianglesKeepingTheWinding)
{
    // 5 + 3 + 4: the fifth index again, then the second strip's first twice.
    Mesh* odd = MeshCombineUtility::Combine(Instances({MakeMesh(5, {0, 1, 2, 3, 4}), MakeMesh(4, {0, 1, 2, 3})}), true);
    // A strip's triangles alternate in winding, so the second strip must start at an even
    // position. After five indices, three joining ones put its first index, 5, at position 8.
    // After four, two are enough and it starts at position 6.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 7, 8}), Values(odd->GetTriangleStrip(0)));
    // 5 + 4: the joints repeat indices and add no vertices.
    EXPECT_EQ(odd->vertexCount(), 9);
    EXPECT_EQ("Combined Mesh", TalvexStringToUtf8(odd->name()));
    Keep(odd);
    // 4 + 2 + 4.
    Mesh* even = Keep(MeshCombineUtility::Combine(Instances({MakeMesh(4, {0, 1, 2, 3}), nullptr, MakeMesh(4, {3, 2, 1, 0})}), true));
    // The null entry takes no vertex numbers either, so the last mesh is offset by 4 and its 3, 2,
    // 1, 0 become 7, 6, 5, 4.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 3, 7, 7, 6, 5, 4}), Values(even->GetTriangleStrip(0))) << "a null mesh is skipped";
}

TEST_F(UtilityScripts, OneMeshWithoutAStripMakesATriangleListAndMissingNormalsStayZero)
{
    // The middle mesh has no indices, so no strip, and no normals.
    Mesh* combined = Keep(MeshCombineUtility::Combine(Instances({MakeMesh(4, {0, 1, 2, 3}), MakeMesh(3, {}, false, false), MakeMesh(3, {0, 1, 2})}), true));
    // Strips were asked for, but one mesh without a strip turns the whole result into a list. The
    // first mesh's strip of four gives two triangles, the middle mesh none and the last one.
    const std::vector<int32_t> triangles = Values(combined->triangles());
    ASSERT_EQ(triangles.size(), 6u + 3u) << "the strips' triangles";
    // The middle mesh draws nothing but still takes vertices 4 to 6, so the last mesh starts at 4
    // + 3 = 7.
    EXPECT_EQ((std::vector<int32_t>{7, 8, 9}), std::vector<int32_t>(triangles.end() - 3, triangles.end()));
    const std::vector<Vector3> normals = Values(combined->normals());
    ASSERT_EQ(normals.size(), 10u);
    for (int i : {4, 5, 6})
        EXPECT_EQ(normals[size_t(i)].y, 0.0f) << "vertex " << i << " had no normal";
    for (int i : {0, 3, 7, 9})
        EXPECT_FLOAT_EQ(normals[size_t(i)].y, 1.0f) << "vertex " << i;
}

// Runs of instances of one mesh share its streams and indices; each instance keeps its own
// place, transform and vertex offset, in lists and strips alike.
TEST_F(UtilityScripts, RepeatedMeshesEachTakeTheirOwnPlace)
{
    // This mesh appears twice in a row and once more after the other mesh, giving vertex offsets
    // 0, 4, 8 and 11 and 15 vertices in all.
    Mesh* strip = MakeMesh(4, {0, 1, 2, 3});
    Mesh* other = MakeMesh(3, {0, 1, 2});
    auto at = [](Mesh* mesh, float x) { return MeshCombineUtilityMeshInstance{mesh, 0, Matrix4x4::TRS(Vector3{x, 0.0f, 0.0f}, Quaternion::identity(), Vector3::one())}; };
    TalvexArrayOf<MeshCombineUtilityMeshInstance>* instances =
        ArrayOf(std::vector<MeshCombineUtilityMeshInstance>{at(strip, 0.0f), at(strip, 10.0f), at(other, 20.0f), at(strip, 30.0f)});
    Mesh* strips = Keep(MeshCombineUtility::Combine(instances, true));
    Mesh* lists = Keep(MeshCombineUtility::Combine(instances, false));
    const std::vector<int32_t> triangles = Values(lists->triangles());
    // The joined strip draws the same triangles as the list (its degenerate joints draw none).
    auto corners = [](const std::vector<int32_t>& list) {
        // Sorted corners in a set ignore the order of triangles, their winding and repeats.
        // Degenerate triangles are not filtered here, so the sets match only if the strip's
        // triangles() leaves the joints out.
        std::set<std::array<int32_t, 3>> set;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            std::array<int32_t, 3> corner{list[t], list[t + 1], list[t + 2]};
            std::sort(corner.begin(), corner.end());
            set.insert(corner);
        }
        return set;
    };
    EXPECT_EQ(corners(triangles), corners(Values(strips->triangles())));
    // Each strip of four gives two triangles, or six indices, so the copies start at indices 0, 6,
    // 12 and 15.
    ASSERT_EQ(triangles.size(), 6u + 6u + 3u + 6u);
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), std::vector<int32_t>(triangles.begin() + 6, triangles.begin() + 9)) << "the second copy's first triangle";
    EXPECT_EQ((std::vector<int32_t>{11, 12, 13}), std::vector<int32_t>(triangles.begin() + 15, triangles.begin() + 18)) << "the last copy after the other mesh";
    const std::vector<Vector3> vertices = Values(lists->vertices());
    ASSERT_EQ(vertices.size(), 15u);
    // Each x is the instance's shift plus the vertex's own x: vertex 5 is the second copy's vertex
    // 1, at 10 + 1 = 11, and vertex 14 the last copy's vertex 3, at 30 + 3 = 33.
    for (const auto& [index, x] : std::vector<std::pair<int, float>>{{0, 0.0f}, {5, 11.0f}, {8, 20.0f}, {10, 22.0f}, {14, 33.0f}})
        EXPECT_FLOAT_EQ(vertices[size_t(index)].x, x) << "vertex " << index;
    const Bounds bounds = lists->bounds();
    EXPECT_FLOAT_EQ(bounds.m_Center.x - bounds.m_Extents.x, 0.0f) << "the bounds hold every vertex";
    EXPECT_FLOAT_EQ(bounds.m_Center.x + bounds.m_Extents.x, 33.0f);
    EXPECT_EQ(Values(lists->normals()).size(), 15u);
    // The source meshes were given no second uv set, yet the stream is as long as the vertices.
    EXPECT_EQ(Values(lists->uv2()).size(), 15u) << "every stream of the full count";
}

// More vertices than a mesh takes: the mesh refuses them and stays empty, with the mesh's own
// error.
TEST_F(UtilityScripts, TooManyVerticesLeaveTheCombinedMeshEmpty)
{
    Mesh* large = MakeMesh(40000, {}, true, false);
    // Capturing starts after the large mesh is made, so the error found below comes from combining
    // the two, 80000 vertices in all.
    ConsoleCapture console;
    Mesh* combined = Keep(MeshCombineUtility::Combine(Instances({large, large}), false));
    EXPECT_EQ(combined->vertexCount(), 0);
    EXPECT_TRUE(console.Contains("Mesh.vertices is too large.")) << console.Text();
}

TEST_F(UtilityScripts, InstancesAreMovedIntoTheCombinedSpace)
{
    // Scale, then turn, then shift: vertex 2 at (2, 0, 0) becomes (4, 0, 0), then (0, 4, 0), then
    // (10, 4, 0). The quarter turn about z takes the up normal to (-1, 0, 0), and without
    // normalising, the scale would change its length.
    MeshCombineUtilityMeshInstance moved{MakeMesh(3, {}), 0, Matrix4x4::TRS(Vector3{10.0f, 0.0f, 0.0f}, Quaternion::Euler(0.0f, 0.0f, 90.0f), Vector3{2.0f, 2.0f, 2.0f})};
    Mesh* combined = Keep(MeshCombineUtility::Combine(ArrayOf(std::vector<MeshCombineUtilityMeshInstance>{moved}), false));
    const std::vector<Vector3> vertices = Values(combined->vertices());
    const std::vector<Vector3> normals = Values(combined->normals());
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_NEAR(vertices[2].x, 10.0f, 1e-4f);
    EXPECT_NEAR(vertices[2].y, 4.0f, 1e-4f);
    EXPECT_NEAR(normals[0].x, -1.0f, 1e-4f) << "turned and normalised";
    EXPECT_NEAR(Vector3::Magnitude(normals[0]), 1.0f, 1e-4f);
}

class CombineChildrenTest : public UtilityScripts
{
protected:
    GameObject* Child(GameObject* parent, Vector3 position, Material* material)
    {
        GameObject* child = Make("Piece", position);
        // The piece already stands at its world position, and parenting keeps it there, so its
        // local position is the difference from the group's.
        child->transform()->SetParent(parent->transform());
        child->AddComponent<MeshFilter>()->set_sharedMesh(MakeMesh(3, {0, 1, 2}));
        child->AddComponent("MeshRenderer");
        static_cast<Renderer*>(child->renderer())->set_material(material);
        return child;
    }
    // Each call makes a separate material from the same shader, so two of them differ as objects
    // even though they look alike.
    Material* MakeMaterial() { return Keep(Material::New(Shader::Find("Sprites/Default"))); }
};

TEST_F(CombineChildrenTest, TwoMaterialsMakeTwoChildObjectsAndOneGivesTheCombinerTheMesh)
{
    Material* red = MakeMaterial();
    Material* blue = MakeMaterial();
    GameObject* group = Make("Two Material Group", kOrigin);
    GameObject* a = Child(group, kOrigin + Vector3{1.0f, 0.0f, 0.0f}, red);
    Child(group, kOrigin + Vector3{2.0f, 0.0f, 0.0f}, blue);
    Child(group, kOrigin + Vector3{3.0f, 0.0f, 0.0f}, red);
    // Added once the pieces are in place. The frame run next lets the script start and combine
    // them.
    group->AddComponent<CombineChildren>();
    liveengine::RunFrames(1);
    Transform* groupTransform = group->transform();
    // The three pieces stay, and one new child is added for each of the two materials.
    ASSERT_EQ(groupTransform->childCount(), 5);
    EXPECT_FALSE(static_cast<Renderer*>(a->renderer())->enabled()) << "sources disabled, not removed";
    int combinedVertices = 0;
    // The new children follow the three pieces. Their vertices are summed, 6 red and 3 blue, so
    // the test does not depend on which material comes first.
    for (int i = 3; i < 5; ++i)
    {
        GameObject* combined = groupTransform->GetChild(i)->gameObject();
        EXPECT_EQ("Combined mesh", TalvexStringToUtf8(combined->name()));
        MeshFilter* filter = TalvexCast<MeshFilter>(combined->GetComponent(TypeOf<MeshFilter>()));
        combinedVertices += filter->sharedMesh()->vertexCount();
        // A mesh made by script does not go away with the object that shows it, so it is kept for
        // TearDown separately.
        Keep(filter->sharedMesh());
    }
    EXPECT_EQ(combinedVertices, 9);

    GameObject* single = Make("One Material Group", kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    Child(single, kOrigin + Vector3{1.0f, 0.0f, 10.0f}, red);
    Child(single, kOrigin + Vector3{2.0f, 0.0f, 10.0f}, red);
    single->AddComponent<CombineChildren>();
    liveengine::RunFrames(1);
    EXPECT_EQ(single->transform()->childCount(), 2) << "no child object";
    MeshFilter* own = TalvexCast<MeshFilter>(single->GetComponent(TypeOf<MeshFilter>()));
    ASSERT_NE(own, nullptr);
    Mesh* mesh = Keep(own->sharedMesh());
    EXPECT_EQ(mesh->vertexCount(), 6);
    // The pieces in the group's space: the second one 2 to the right.
    EXPECT_NEAR(Values(mesh->vertices())[3].x, 2.0f, 1e-4f);
    // Two strips of three with three joining indices, as the first strip's length is odd.
    EXPECT_EQ(Values(mesh->GetTriangleStrip(0)).size(), 3u + 3u + 3u);
    EXPECT_TRUE(static_cast<Renderer*>(single->renderer())->enabled());
}

TEST_F(UtilityScripts, TheTriggerCountsDownToItsAction)
{
    // activeAfter is the entry on which the gate first turns active, and 0 means it stays
    // inactive. A count of 3 acts on the third entry and not within two. A count that starts at 0
    // does not act without repeat, and a count of 1 acts at once.
    const struct
    {
        int32_t count;
        bool repeat;
        int entries, activeAfter;
    } cases[] = {{3, false, 3, 3}, {3, false, 2, 0}, {0, false, 4, 0}, {1, true, 3, 1}};
    for (const auto& c : cases)
    {
        GameObject* gate = Make("Gate", kOrigin);
        // Inactive at the start, so that the trigger's action, left at its default of activating,
        // shows as a change.
        gate->SetActive(false);
        ActivateTrigger* trigger = Make("Trigger", kOrigin)->AddComponent<ActivateTrigger>();
        trigger->target = gate;
        trigger->triggerCount = c.count;
        trigger->repeatTrigger = c.repeat;
        int firstActive = 0;
        for (int entry = 1; entry <= c.entries; ++entry)
        {
            // Called by hand with no collider, so the count does not depend on physics steps.
            trigger->OnTriggerEnter(nullptr);
            if (firstActive == 0 && gate->activeSelf())
                firstActive = entry;
        }
        EXPECT_EQ(firstActive, c.activeAfter) << "count " << c.count << ", " << c.entries << " entries";
    }
}

TEST_F(UtilityScripts, TheTriggerActsOnAComponentsObjectAndReplaces)
{
    GameObject* holder = Make("Holder", kOrigin);
    ActivateTrigger* script = holder->AddComponent<ActivateTrigger>();
    // Script and holder both start switched off, so Activate and Enable each have something to
    // change. Activate must leave the script's own flag to the later Enable step.
    script->set_enabled(false);
    holder->SetActive(false);
    ActivateTrigger* trigger = Make("Trigger", kOrigin)->AddComponent<ActivateTrigger>();
    trigger->target = script;
    // With repeat on, one trigger can act on all four calls below without its count being set
    // again.
    trigger->repeatTrigger = true;
    trigger->DoActivateTrigger();
    EXPECT_TRUE(holder->activeSelf()) << "Activate: the component's game object";
    trigger->action = ActivateTriggerMode_Enable;
    trigger->DoActivateTrigger();
    EXPECT_TRUE(script->enabled());
    trigger->action = ActivateTriggerMode_Deactivate;
    trigger->DoActivateTrigger();
    EXPECT_FALSE(holder->activeSelf());

    GameObject* old = Make("Old", kOrigin + Vector3{1.0f, 2.0f, 3.0f});
    old->transform()->set_rotation(Quaternion::Euler(0.0f, 30.0f, 0.0f));
    GameObject* prefab = Make("Prefab", kOrigin);
    trigger->action = ActivateTriggerMode_Replace;
    trigger->target = old;
    trigger->source = prefab;
    trigger->DoActivateTrigger();
    // The replaced object is destroyed at the end of a frame, so one has to pass before it counts
    // as gone.
    liveengine::RunFrames(1);
    EXPECT_FALSE(Alive(old)) << "destroyed";
    GameObject* made = GameObject::Find("Prefab(Clone)");
    // Checked before Keep and the position checks, which need a live clone.
    ASSERT_TRUE(Alive(made));
    Keep(made);
    // The clone takes the place and turn of the old object. The prefab itself stands at kOrigin,
    // unturned.
    EXPECT_NEAR(Vector3::Distance(made->transform()->position(), kOrigin + Vector3{1.0f, 2.0f, 3.0f}), 0.0f, 1e-4f);
    EXPECT_NEAR(made->transform()->eulerAngles().y, 30.0f, 1e-3f);
}

class Dragger : public UtilityScripts
{
protected:
    void SetUp() override
    {
        UtilityScripts::SetUp();
        // The view is not turned, so it looks along +z, where MakeBody places its boxes.
        GameObject* view = Make("Drag View", kOrigin);
        view->AddComponent("Camera");
        m_Camera = static_cast<Camera*>(view->camera());
        m_Dragger = view->AddComponent<DragRigidbody>();
    }
    Rigidbody* MakeBody(float distance)
    {
        GameObject* box = Make("Dragged Box", kOrigin + Vector3{0.0f, 0.0f, distance});
        box->AddComponent("BoxCollider");
        Rigidbody* body = static_cast<Rigidbody*>(box->AddComponent("Rigidbody"));
        // Without gravity the box stays in the line of sight while frames run.
        body->set_useGravity(false);
        return body;
    }
    // Presses (and holds) the left button over the point.
    void PressOver(Vector3 point)
    {
        const Vector3 screen = m_Camera->WorldToScreenPoint(point);
        // The position is set before the press, so the frame that sees the button go down already
        // has the mouse over the point. The button then stays down until Release or TearDown.
        GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
        GetInputManager().SetKeyState(StringToKey("mouse 0"), true);
        liveengine::RunFrames(1);
    }
    void Release()
    {
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
        // Two frames give the dragger time to notice the button is up and to put the body's drag
        // back.
        liveengine::RunFrames(2);
    }
    Camera* m_Camera = nullptr;
    DragRigidbody* m_Dragger = nullptr;
};

TEST_F(Dragger, ABodyInReachIsDraggedWithTheHigherDragAndLetGo)
{
    Rigidbody* body = MakeBody(10.0f);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    ASSERT_TRUE(Alive(m_Dragger->springJoint));
    // Remembered so that the second press can be compared with it. The joint outlives the release,
    // which just empties its connected body.
    SpringJoint* joint = m_Dragger->springJoint;
    EXPECT_EQ(joint->connectedBody(), body);
    EXPECT_FLOAT_EQ(body->drag(), 10.0f);
    EXPECT_FLOAT_EQ(body->angularDrag(), 5.0f);
    liveengine::RunFrames(3);
    EXPECT_FLOAT_EQ(body->drag(), 10.0f) << "while held";
    Release();
    // Back to the 0 that a new body starts with, not left at the 10 used while dragging.
    EXPECT_FLOAT_EQ(body->drag(), 0.0f);
    EXPECT_EQ(joint->connectedBody(), nullptr);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    EXPECT_EQ(m_Dragger->springJoint, joint) << "the anchor is made once";
    Release();
}

TEST_F(Dragger, ABodyBeyondTheReachIsNotDragged)
{
    // The body at 10 in the test above is caught and this one at 150 is not, so the reach lies
    // between. Without a hit no joint is made and the body's drag stays as it was.
    Rigidbody* body = MakeBody(150.0f);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 150.0f});
    EXPECT_FALSE(Alive(m_Dragger->springJoint));
    EXPECT_FLOAT_EQ(body->drag(), 0.0f);
    Release();
}
} // namespace
} // namespace utilityscripttests
