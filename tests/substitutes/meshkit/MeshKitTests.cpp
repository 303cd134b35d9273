// The mesh kit's mesh object in the started player: Verify rebuilds the filter's mesh from the
// kept vertices and faces when it is missing or no longer matches them, and leaves out faces it
// cannot draw.
#include <string>
#include <vector>
#include "scripting/engine/Mesh.h"
#include "scripting/engine/ObjectModel.h"
#include "substitutes/meshkit/MeshKit.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace meshkittests
{
using namespace KyrelEngine;
namespace
{
::testing::Environment* const s_MeshKitEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

TalvexArrayOf<int32_t>* Indices(const std::vector<int32_t>& values)
{
    TalvexArrayOf<int32_t>* array = TalvexArrayNewOf<int32_t>(intptr_t(values.size()));
    for (size_t i = 0; i < values.size(); ++i)
        TalvexArrayAt(array, intptr_t(i)) = values[i];
    return array;
}

// Copies the array into a plain vector, which the test macros can compare and print whole.
std::vector<int32_t> Values(TalvexArrayOf<int32_t>* array)
{
    std::vector<int32_t> values;
    for (uintptr_t i = 0; i < TalvexArrayLength(array); ++i)
        values.push_back(TalvexArrayGet(array, intptr_t(i)));
    return values;
}

class MeshKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // If the engine fails to start, the fatal assertion skips the test body, but TearDown
        // still runs, over an empty list.
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
    void TearDown() override
    {
        // The list may hold an object twice or one a test has already destroyed.
        // Object_op_Implicit is false for a destroyed object, so each is destroyed only once.
        for (KyrelEngine::Object* object : m_Made)
            if (Object_op_Implicit(object))
                Object_DestroyImmediate(object);
        m_Made.clear();
    }
    // A kit object keeping the vertices 0 .. count-1 along x and the faces.
    pb_Object* MakeKit(int vertexCount, const std::vector<std::vector<int32_t>>& faces)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew("Kit Object"));
        // Recorded straight away, so that TearDown removes the object even when a later assertion
        // ends the test.
        m_Made.push_back(gameObject);
        pb_Object* kit = GameObject_AddComponent<pb_Object>(gameObject);
        kit->vertices = TalvexArrayNewOf<Vector3>(vertexCount);
        // The y value switches between 0 and 1, so vertex 3 is (3, 1, 0). Three neighbouring
        // vertices thus never lie on one line and form a real triangle.
        for (int i = 0; i < vertexCount; ++i)
            TalvexArrayAt(kit->vertices, i) = Vector3{float(i), float(i % 2), 0.0f};
        kit->faces = TalvexArrayNewOf<pb_Face*>(intptr_t(faces.size()));
        for (size_t f = 0; f < faces.size(); ++f)
            TalvexArraySet(kit->faces, intptr_t(f), pb_Face_New(Indices(faces[f])));
        // No mesh is built here; the kit has no filter until Verify or ToMesh makes one.
        return kit;
    }
    // Gives null when the object has no filter or the filter no mesh. A mesh found is recorded as
    // well, since TearDown destroys meshes in their own right, including those a rebuild has
    // replaced.
    Mesh* FilterMesh(pb_Object* kit)
    {
        MeshFilter* filter = GameObject_GetComponent<MeshFilter>(Component_get_gameObject(kit));
        Mesh* mesh = filter != nullptr ? MeshFilter_get_sharedMesh(filter) : nullptr;
        if (mesh != nullptr)
            m_Made.push_back(mesh);
        return mesh;
    }
    TalvexGCVector<KyrelEngine::Object*> m_Made;
};

TEST_F(MeshKit, VerifyMakesAMissingMeshFromTheKeptFacesInOrder)
{
    pb_Object* kit = MakeKit(5, {{0, 1, 2}, {2, 3, 4, 1, 2, 4}});
    ASSERT_EQ(nullptr, GameObject_GetComponent<MeshFilter>(Component_get_gameObject(kit)));
    EXPECT_TRUE(pb_Object_Verify(kit));
    Mesh* mesh = FilterMesh(kit);
    ASSERT_TRUE(Object_op_Implicit(mesh)) << "a filter is added with the mesh";
    EXPECT_EQ(5, Mesh_get_vertexCount(mesh));
    // The faces' 3 and 6 indices are joined in face order to 9, and they still point into the same
    // 5 shared vertices.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 4, 1, 2, 4}), Values(Mesh_get_triangles(mesh)));
    EXPECT_FLOAT_EQ(4.0f, TalvexArrayGet(Mesh_get_vertices(mesh), 4).x);
    EXPECT_EQ(5u, TalvexArrayLength(Mesh_get_normals(mesh))) << "normals made";
}

// Kept while it matches; made again once the kept geometry or the mesh changes.
TEST_F(MeshKit, VerifyRebuildsOnlyAMeshThatIsGoneOrOutOfDate)
{
    pb_Object* kit = MakeKit(4, {{0, 1, 2}});
    Mesh* first = pb_Object_ToMesh(kit);
    m_Made.push_back(first);
    // False means that nothing had to be rebuilt, so the filter must still hold the very same
    // mesh.
    EXPECT_FALSE(pb_Object_Verify(kit));
    EXPECT_EQ(first, FilterMesh(kit));

    // The vertices stay at 4 while the indices grow from 3 to 6, so only the faces can trigger
    // this rebuild.
    TalvexArraySet(kit->faces, 0, pb_Face_New(Indices({0, 1, 2, 1, 2, 3})));
    EXPECT_TRUE(pb_Object_Verify(kit)) << "another face count";
    Mesh* second = FilterMesh(kit);
    EXPECT_NE(first, second);
    EXPECT_EQ(6u, TalvexArrayLength(Mesh_get_triangles(second)));

    // The faces use indices 0 to 3, which remain valid among 6 vertices, so the vertex count is
    // the only mismatch.
    kit->vertices = TalvexArrayNewOf<Vector3>(6);
    EXPECT_TRUE(pb_Object_Verify(kit)) << "another vertex count";
    Mesh* third = FilterMesh(kit);
    EXPECT_EQ(6, Mesh_get_vertexCount(third));

    Object_DestroyImmediate(third);
    EXPECT_TRUE(pb_Object_Verify(kit)) << "destroyed";
    EXPECT_TRUE(Object_op_Implicit(FilterMesh(kit)));
}

TEST_F(MeshKit, FacesThatCannotBeDrawnAreLeftOutWithAnError)
{
    // With 4 vertices the valid indices are 0 to 3. Face 0 reaches 9, face 2 has four indices and
    // so no whole number of triangles, and face 3 has a negative index. Only face 1 can be drawn.
    pb_Object* kit = MakeKit(4, {{0, 1, 9}, {0, 1, 2}, {0, 1, 2, 3}, {-1, 0, 1}});
    kit->faces = [&] {
        // The new array has five slots and the loop fills four, leaving slot 4 null as one more
        // bad face.
        TalvexArrayOf<pb_Face*>* faces = TalvexArrayNewOf<pb_Face*>(5);
        for (intptr_t i = 0; i < 4; ++i)
            TalvexArraySet(faces, i, TalvexArrayGet(kit->faces, i));
        return faces;   // the last one is null
    }();
    // The capture has to exist before Verify runs, as that is when the errors are written.
    ConsoleCapture console;
    // Bad faces do not make the rebuild fail: Verify still returns true, with a mesh of the one
    // good face.
    EXPECT_TRUE(pb_Object_Verify(kit));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Values(Mesh_get_triangles(FilterMesh(kit))));
    for (const char* face : {"face 0 ", "face 2 ", "face 3 ", "face 4 "})
        EXPECT_TRUE(console.Contains(face)) << face << console.Text();
    // The space after the number keeps a longer one, such as 10, from matching.
    EXPECT_FALSE(console.Contains("face 1 "));
}
} // namespace
} // namespace meshkittests
