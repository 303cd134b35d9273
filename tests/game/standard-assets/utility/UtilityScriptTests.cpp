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

constexpr Vector3 kOrigin{600.0f, 0.0f, -600.0f};

template<typename T>
TalvexArrayOf<T>* ArrayOf(const std::vector<T>& values)
{
    TalvexArrayOf<T>* array = TalvexArrayNewOf<T>(intptr_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        TalvexArrayAt(array, intptr_t(i)) = values[i];
    return array;
}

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
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
        if (GameObject* anchor = GameObject_Find(TalvexStringNew("Rigidbody dragger")))
            m_Made.push_back(anchor);
        for (KyrelEngine::Object* object : m_Made)
            Object_DestroyImmediate(object);
        m_Made.clear();
    }
    template<typename T>
    T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    GameObject* Make(const char* name, Vector3 position)
    {
        GameObject* gameObject = Keep(GameObject_New(TalvexStringNew(name)));
        Transform_set_position(GameObject_get_transform(gameObject), position);
        return gameObject;
    }
    // A mesh of n vertices at x = 0 .. n-1, with normals up unless told not to, and the strip
    // (a triangle of the first three vertices without one, or no index at all).
    Mesh* MakeMesh(int vertices, const std::vector<int32_t>& strip, bool normals = true, bool indices = true)
    {
        Mesh* mesh = Keep(Mesh_New());
        std::vector<Vector3> positions, ups;
        for (int i = 0; i < vertices; ++i)
        {
            positions.push_back(Vector3{float(i), 0.0f, float(i % 2)});
            ups.push_back(Vector3{0.0f, 1.0f, 0.0f});
        }
        Mesh_set_vertices(mesh, ArrayOf(positions));
        if (normals)
            Mesh_set_normals(mesh, ArrayOf(ups));
        if (!strip.empty())
            Mesh_SetTriangleStrip(mesh, ArrayOf(strip), 0);
        else if (indices)
            Mesh_set_triangles(mesh, ArrayOf(std::vector<int32_t>{0, 1, 2}));
        return mesh;
    }
    TalvexArrayOf<MeshCombineUtilityMeshInstance>* Instances(const std::vector<Mesh*>& meshes)
    {
        std::vector<MeshCombineUtilityMeshInstance> instances;
        for (Mesh* mesh : meshes)
            instances.push_back(MeshCombineUtilityMeshInstance{mesh, 0, Matrix4x4_get_identity()});
        return ArrayOf(instances);
    }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
};

TEST_F(UtilityScripts, StripsJoinWithDegenerateTrianglesKeepingTheWinding)
{
    // 5 + 3 + 4: the fifth index again, then the second strip's first twice.
    Mesh* odd = MeshCombineUtility::Combine(Instances({MakeMesh(5, {0, 1, 2, 3, 4}), MakeMesh(4, {0, 1, 2, 3})}), true);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 4, 5, 5, 5, 6, 7, 8}), Values(Mesh_GetTriangleStrip(odd, 0)));
    EXPECT_EQ(Mesh_get_vertexCount(odd), 9);
    EXPECT_EQ("Combined Mesh", TalvexStringToUtf8(Object_get_name(odd)));
    Keep(odd);
    // 4 + 2 + 4.
    Mesh* even = Keep(MeshCombineUtility::Combine(Instances({MakeMesh(4, {0, 1, 2, 3}), nullptr, MakeMesh(4, {3, 2, 1, 0})}), true));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 3, 7, 7, 6, 5, 4}), Values(Mesh_GetTriangleStrip(even, 0))) << "a null mesh is skipped";
}

TEST_F(UtilityScripts, OneMeshWithoutAStripMakesATriangleListAndMissingNormalsStayZero)
{
    // The middle mesh has no indices, so no strip, and no normals.
    Mesh* combined = Keep(MeshCombineUtility::Combine(Instances({MakeMesh(4, {0, 1, 2, 3}), MakeMesh(3, {}, false, false), MakeMesh(3, {0, 1, 2})}), true));
    const std::vector<int32_t> triangles = Values(Mesh_get_triangles(combined));
    ASSERT_EQ(triangles.size(), 6u + 3u) << "the strips' triangles";
    EXPECT_EQ((std::vector<int32_t>{7, 8, 9}), std::vector<int32_t>(triangles.end() - 3, triangles.end()));
    const std::vector<Vector3> normals = Values(Mesh_get_normals(combined));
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
    Mesh* strip = MakeMesh(4, {0, 1, 2, 3});
    Mesh* other = MakeMesh(3, {0, 1, 2});
    auto at = [](Mesh* mesh, float x) { return MeshCombineUtilityMeshInstance{mesh, 0, Matrix4x4_TRS(Vector3{x, 0.0f, 0.0f}, Quaternion_get_identity(), Vector3_get_one())}; };
    TalvexArrayOf<MeshCombineUtilityMeshInstance>* instances =
        ArrayOf(std::vector<MeshCombineUtilityMeshInstance>{at(strip, 0.0f), at(strip, 10.0f), at(other, 20.0f), at(strip, 30.0f)});
    Mesh* strips = Keep(MeshCombineUtility::Combine(instances, true));
    Mesh* lists = Keep(MeshCombineUtility::Combine(instances, false));
    const std::vector<int32_t> triangles = Values(Mesh_get_triangles(lists));
    // The joined strip draws the same triangles as the list (its degenerate joints draw none).
    auto corners = [](const std::vector<int32_t>& list) {
        std::set<std::array<int32_t, 3>> set;
        for (size_t t = 0; t + 2 < list.size(); t += 3)
        {
            std::array<int32_t, 3> corner{list[t], list[t + 1], list[t + 2]};
            std::sort(corner.begin(), corner.end());
            set.insert(corner);
        }
        return set;
    };
    EXPECT_EQ(corners(triangles), corners(Values(Mesh_get_triangles(strips))));
    ASSERT_EQ(triangles.size(), 6u + 6u + 3u + 6u);
    EXPECT_EQ((std::vector<int32_t>{4, 5, 6}), std::vector<int32_t>(triangles.begin() + 6, triangles.begin() + 9)) << "the second copy's first triangle";
    EXPECT_EQ((std::vector<int32_t>{11, 12, 13}), std::vector<int32_t>(triangles.begin() + 15, triangles.begin() + 18)) << "the last copy after the other mesh";
    const std::vector<Vector3> vertices = Values(Mesh_get_vertices(lists));
    ASSERT_EQ(vertices.size(), 15u);
    for (const auto& [index, x] : std::vector<std::pair<int, float>>{{0, 0.0f}, {5, 11.0f}, {8, 20.0f}, {10, 22.0f}, {14, 33.0f}})
        EXPECT_FLOAT_EQ(vertices[size_t(index)].x, x) << "vertex " << index;
    const Bounds bounds = Mesh_get_bounds(lists);
    EXPECT_FLOAT_EQ(bounds.m_Center.x - bounds.m_Extents.x, 0.0f) << "the bounds hold every vertex";
    EXPECT_FLOAT_EQ(bounds.m_Center.x + bounds.m_Extents.x, 33.0f);
    EXPECT_EQ(Values(Mesh_get_normals(lists)).size(), 15u);
    EXPECT_EQ(Values(Mesh_get_uv2(lists)).size(), 15u) << "every stream of the full count";
}

// More vertices than a mesh takes: the mesh refuses them and stays empty, with the mesh's own
// error.
TEST_F(UtilityScripts, TooManyVerticesLeaveTheCombinedMeshEmpty)
{
    Mesh* large = MakeMesh(40000, {}, true, false);
    ConsoleCapture console;
    Mesh* combined = Keep(MeshCombineUtility::Combine(Instances({large, large}), false));
    EXPECT_EQ(Mesh_get_vertexCount(combined), 0);
    EXPECT_TRUE(console.Contains("Mesh.vertices is too large.")) << console.Text();
}

TEST_F(UtilityScripts, InstancesAreMovedIntoTheCombinedSpace)
{
    MeshCombineUtilityMeshInstance moved{MakeMesh(3, {}), 0, Matrix4x4_TRS(Vector3{10.0f, 0.0f, 0.0f}, Quaternion_Euler(0.0f, 0.0f, 90.0f), Vector3{2.0f, 2.0f, 2.0f})};
    Mesh* combined = Keep(MeshCombineUtility::Combine(ArrayOf(std::vector<MeshCombineUtilityMeshInstance>{moved}), false));
    const std::vector<Vector3> vertices = Values(Mesh_get_vertices(combined));
    const std::vector<Vector3> normals = Values(Mesh_get_normals(combined));
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_NEAR(vertices[2].x, 10.0f, 1e-4f);
    EXPECT_NEAR(vertices[2].y, 4.0f, 1e-4f);
    EXPECT_NEAR(normals[0].x, -1.0f, 1e-4f) << "turned and normalised";
    EXPECT_NEAR(Vector3_Magnitude(normals[0]), 1.0f, 1e-4f);
}

class CombineChildrenTest : public UtilityScripts
{
protected:
    GameObject* Child(GameObject* parent, Vector3 position, Material* material)
    {
        GameObject* child = Make("Piece", position);
        Transform_SetParent(GameObject_get_transform(child), GameObject_get_transform(parent));
        MeshFilter_set_sharedMesh(GameObject_AddComponent<MeshFilter>(child), MakeMesh(3, {0, 1, 2}));
        GameObject_AddComponent(child, TalvexStringNew("MeshRenderer"));
        Renderer_set_material(static_cast<Renderer*>(GameObject_get_renderer(child)), material);
        return child;
    }
    Material* MakeMaterial() { return Keep(Material_New(Shader_Find(TalvexStringNew("Sprites/Default")))); }
};

TEST_F(CombineChildrenTest, TwoMaterialsMakeTwoChildObjectsAndOneGivesTheCombinerTheMesh)
{
    Material* red = MakeMaterial();
    Material* blue = MakeMaterial();
    GameObject* group = Make("Two Material Group", kOrigin);
    GameObject* a = Child(group, kOrigin + Vector3{1.0f, 0.0f, 0.0f}, red);
    Child(group, kOrigin + Vector3{2.0f, 0.0f, 0.0f}, blue);
    Child(group, kOrigin + Vector3{3.0f, 0.0f, 0.0f}, red);
    GameObject_AddComponent<CombineChildren>(group);
    liveengine::RunFrames(1);
    Transform* groupTransform = GameObject_get_transform(group);
    ASSERT_EQ(Transform_get_childCount(groupTransform), 5);
    EXPECT_FALSE(Renderer_get_enabled(static_cast<Renderer*>(GameObject_get_renderer(a)))) << "sources disabled, not removed";
    int combinedVertices = 0;
    for (int i = 3; i < 5; ++i)
    {
        GameObject* combined = Component_get_gameObject(Transform_GetChild(groupTransform, i));
        EXPECT_EQ("Combined mesh", TalvexStringToUtf8(Object_get_name(combined)));
        MeshFilter* filter = TalvexCast<MeshFilter>(GameObject_GetComponent(combined, TypeOf<MeshFilter>()));
        combinedVertices += Mesh_get_vertexCount(MeshFilter_get_sharedMesh(filter));
        Keep(MeshFilter_get_sharedMesh(filter));
    }
    EXPECT_EQ(combinedVertices, 9);

    GameObject* single = Make("One Material Group", kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    Child(single, kOrigin + Vector3{1.0f, 0.0f, 10.0f}, red);
    Child(single, kOrigin + Vector3{2.0f, 0.0f, 10.0f}, red);
    GameObject_AddComponent<CombineChildren>(single);
    liveengine::RunFrames(1);
    EXPECT_EQ(Transform_get_childCount(GameObject_get_transform(single)), 2) << "no child object";
    MeshFilter* own = TalvexCast<MeshFilter>(GameObject_GetComponent(single, TypeOf<MeshFilter>()));
    ASSERT_NE(own, nullptr);
    Mesh* mesh = Keep(MeshFilter_get_sharedMesh(own));
    EXPECT_EQ(Mesh_get_vertexCount(mesh), 6);
    // The pieces in the group's space: the second one 2 to the right.
    EXPECT_NEAR(Values(Mesh_get_vertices(mesh))[3].x, 2.0f, 1e-4f);
    EXPECT_EQ(Values(Mesh_GetTriangleStrip(mesh, 0)).size(), 3u + 3u + 3u);
    EXPECT_TRUE(Renderer_get_enabled(static_cast<Renderer*>(GameObject_get_renderer(single))));
}

TEST_F(UtilityScripts, TheTriggerCountsDownToItsAction)
{
    const struct
    {
        int32_t count;
        bool repeat;
        int entries, activeAfter;
    } cases[] = {{3, false, 3, 3}, {3, false, 2, 0}, {0, false, 4, 0}, {1, true, 3, 1}};
    for (const auto& c : cases)
    {
        GameObject* gate = Make("Gate", kOrigin);
        GameObject_SetActive(gate, false);
        ActivateTrigger* trigger = GameObject_AddComponent<ActivateTrigger>(Make("Trigger", kOrigin));
        trigger->target = gate;
        trigger->triggerCount = c.count;
        trigger->repeatTrigger = c.repeat;
        int firstActive = 0;
        for (int entry = 1; entry <= c.entries; ++entry)
        {
            trigger->OnTriggerEnter(nullptr);
            if (firstActive == 0 && GameObject_get_activeSelf(gate))
                firstActive = entry;
        }
        EXPECT_EQ(firstActive, c.activeAfter) << "count " << c.count << ", " << c.entries << " entries";
    }
}

TEST_F(UtilityScripts, TheTriggerActsOnAComponentsObjectAndReplaces)
{
    GameObject* holder = Make("Holder", kOrigin);
    ActivateTrigger* script = GameObject_AddComponent<ActivateTrigger>(holder);
    Behaviour_set_enabled(script, false);
    GameObject_SetActive(holder, false);
    ActivateTrigger* trigger = GameObject_AddComponent<ActivateTrigger>(Make("Trigger", kOrigin));
    trigger->target = script;
    trigger->repeatTrigger = true;
    trigger->DoActivateTrigger();
    EXPECT_TRUE(GameObject_get_activeSelf(holder)) << "Activate: the component's game object";
    trigger->action = ActivateTriggerMode_Enable;
    trigger->DoActivateTrigger();
    EXPECT_TRUE(Behaviour_get_enabled(script));
    trigger->action = ActivateTriggerMode_Deactivate;
    trigger->DoActivateTrigger();
    EXPECT_FALSE(GameObject_get_activeSelf(holder));

    GameObject* old = Make("Old", kOrigin + Vector3{1.0f, 2.0f, 3.0f});
    Transform_set_rotation(GameObject_get_transform(old), Quaternion_Euler(0.0f, 30.0f, 0.0f));
    GameObject* prefab = Make("Prefab", kOrigin);
    trigger->action = ActivateTriggerMode_Replace;
    trigger->target = old;
    trigger->source = prefab;
    trigger->DoActivateTrigger();
    liveengine::RunFrames(1);
    EXPECT_FALSE(Object_op_Implicit(old)) << "destroyed";
    GameObject* made = GameObject_Find(TalvexStringNew("Prefab(Clone)"));
    ASSERT_TRUE(Object_op_Implicit(made));
    Keep(made);
    EXPECT_NEAR(Vector3_Distance(Transform_get_position(GameObject_get_transform(made)), kOrigin + Vector3{1.0f, 2.0f, 3.0f}), 0.0f, 1e-4f);
    EXPECT_NEAR(Transform_get_eulerAngles(GameObject_get_transform(made)).y, 30.0f, 1e-3f);
}

class Dragger : public UtilityScripts
{
protected:
    void SetUp() override
    {
        UtilityScripts::SetUp();
        GameObject* view = Make("Drag View", kOrigin);
        GameObject_AddComponent(view, TalvexStringNew("Camera"));
        m_Camera = static_cast<Camera*>(GameObject_get_camera(view));
        m_Dragger = GameObject_AddComponent<DragRigidbody>(view);
    }
    Rigidbody* MakeBody(float distance)
    {
        GameObject* box = Make("Dragged Box", kOrigin + Vector3{0.0f, 0.0f, distance});
        GameObject_AddComponent(box, TalvexStringNew("BoxCollider"));
        Rigidbody* body = static_cast<Rigidbody*>(GameObject_AddComponent(box, TalvexStringNew("Rigidbody")));
        Rigidbody_set_useGravity(body, false);
        return body;
    }
    // Presses (and holds) the left button over the point.
    void PressOver(Vector3 point)
    {
        const Vector3 screen = Camera_WorldToScreenPoint(m_Camera, point);
        GetInputManager().SetMousePosition(Vector2f(screen.x, screen.y));
        GetInputManager().SetKeyState(StringToKey("mouse 0"), true);
        liveengine::RunFrames(1);
    }
    void Release()
    {
        GetInputManager().SetKeyState(StringToKey("mouse 0"), false);
        liveengine::RunFrames(2);
    }
    Camera* m_Camera = nullptr;
    DragRigidbody* m_Dragger = nullptr;
};

TEST_F(Dragger, ABodyInReachIsDraggedWithTheHigherDragAndLetGo)
{
    Rigidbody* body = MakeBody(10.0f);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    ASSERT_TRUE(Object_op_Implicit(m_Dragger->springJoint));
    SpringJoint* joint = m_Dragger->springJoint;
    EXPECT_EQ(Joint_get_connectedBody(joint), body);
    EXPECT_FLOAT_EQ(Rigidbody_get_drag(body), 10.0f);
    EXPECT_FLOAT_EQ(Rigidbody_get_angularDrag(body), 5.0f);
    liveengine::RunFrames(3);
    EXPECT_FLOAT_EQ(Rigidbody_get_drag(body), 10.0f) << "while held";
    Release();
    EXPECT_FLOAT_EQ(Rigidbody_get_drag(body), 0.0f);
    EXPECT_EQ(Joint_get_connectedBody(joint), nullptr);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 10.0f});
    EXPECT_EQ(m_Dragger->springJoint, joint) << "the anchor is made once";
    Release();
}

TEST_F(Dragger, ABodyBeyondTheReachIsNotDragged)
{
    Rigidbody* body = MakeBody(150.0f);
    PressOver(kOrigin + Vector3{0.0f, 0.0f, 150.0f});
    EXPECT_FALSE(Object_op_Implicit(m_Dragger->springJoint));
    EXPECT_FLOAT_EQ(Rigidbody_get_drag(body), 0.0f);
    Release();
}
} // namespace
} // namespace utilityscripttests
