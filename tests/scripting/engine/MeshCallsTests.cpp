// KyrelEngine.Mesh, MeshFilter and SkinnedMeshRenderer as compiled scripts use them, over the
// started player: channels in and out of managed arrays, the refusals of a mesh that is not
// readable, sub-mesh triangles and their errors, a filter's shared and own mesh, and bones.
#include <gtest/gtest.h>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Player/PlayerQueries.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/Mesh.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/scripting/engine/LiveObjectsFixture.h"
#include "tests/support/LiveEngine.h"

namespace meshcallstest
{
using KyrelEngine::Color;
using KyrelEngine::Color32;
using KyrelEngine::GameObject;
using KyrelEngine::Mesh;
using KyrelEngine::Vector2;
using KyrelEngine::Vector3;

// Drives the script-side mesh calls and checks them against both the managed arrays they return
// and the native objects behind them. MakeQuad builds a known mesh through the same setters that
// scripts use, ArrayOf and Ints translate between C++ data and managed arrays, and Native reaches
// the engine object for state that scripts cannot see. Refused calls are run inside a
// ConsoleCapture and through liveengine::RaisedBy, because a refusal is expected to log and not to
// raise. Objects built by the helpers are recorded in m_Made of the base fixture.
class MeshCalls : public LiveObjectsTest
{
protected:

    // A quad of four vertices, white byte colours and two triangles.
    Mesh* MakeQuad(const char* name)
    {
        Mesh* mesh = KyrelEngine::Mesh_New();
        m_Made.push_back(mesh);
        // The refusal messages quote this name, so the expected texts in the tests depend on it.
        Native(mesh).SetName(name);
        const Vector3 corners[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // The vertices go in first, since the four colours and the indices 0 to 3 refer to them.
        KyrelEngine::Mesh_set_vertices(mesh, ArrayOf<Vector3>(corners, 4));
        // The first colour differs from the others in each byte but blue, so a read-back can tell
        // the channels apart.
        const Color32 colors[] = {{10, 20, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
        KyrelEngine::Mesh_set_colors32(mesh, ArrayOf<Color32>(colors, 4));
        // Two triangles that share the diagonal from corner 0 to corner 2.
        const int32_t triangles[] = {0, 1, 2, 0, 2, 3};
        KyrelEngine::Mesh_set_triangles(mesh, ArrayOf<int32_t>(triangles, 6));
        return mesh;
    }
    GameObject* MakeObject(const char* name)
    {
        GameObject* gameObject = KyrelEngine::GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        return gameObject;
    }
    // The global ::Mesh is the engine's class, while the plain name means the script-side object.
    // The result is dereferenced without a check, so the mesh must not have been destroyed.
    static ::Mesh& Native(Mesh* mesh) { return *ScriptingObjectToObject<::Mesh>(mesh); }

    // Builds a managed array of the given length and copies the values in one by one.
    template<class E>
    static TalvexArrayOf<E>* ArrayOf(const E* values, int count)
    {
        TalvexArrayOf<E>* array = TalvexArrayNewOf<E>(count);
        for (int i = 0; i < count; ++i)
            TalvexArraySet(array, i, values[i]);
        return array;
    }
    // Null and an empty array both give an empty vector, so a test that cares about the difference
    // has to check the pointer itself.
    static std::vector<int32_t> Ints(TalvexArrayOf<int32_t>* array)
    {
        std::vector<int32_t> out;
        for (int i = 0; array != nullptr && i < int(array->length); ++i)
            out.push_back(TalvexArrayGet(array, i));
        return out;
    }

};

// Follows one quad through its channels: written as arrays, read back, extended by a further
// channel, measured and finally cleared.
TEST_F(MeshCalls, ChannelsComeBackAsManagedArrays)
{
    Mesh* mesh = MakeQuad("q");
    EXPECT_EQ(4, KyrelEngine::Mesh_get_vertexCount(mesh));

    TalvexArrayOf<Vector3>* vertices = KyrelEngine::Mesh_get_vertices(mesh);
    ASSERT_NE(nullptr, vertices);
    ASSERT_EQ(4u, vertices->length);
    // Corner 2 is (1, 1, 0) and corner 3 is (0, 1, 0).
    EXPECT_EQ(1.0f, TalvexArrayGet(vertices, 2).x);
    EXPECT_EQ(1.0f, TalvexArrayGet(vertices, 3).y);

    // Absent channels give empty arrays, never null.
    TalvexArrayOf<Vector3>* normals = KyrelEngine::Mesh_get_normals(mesh);
    ASSERT_NE(nullptr, normals);
    EXPECT_EQ(0u, normals->length);
    ASSERT_NE(nullptr, KyrelEngine::Mesh_get_uv2(mesh));
    EXPECT_EQ(0u, KyrelEngine::Mesh_get_uv2(mesh)->length);

    // Byte colours, as they are and over 255.
    TalvexArrayOf<Color>* colors = KyrelEngine::Mesh_get_colors(mesh);
    ASSERT_EQ(4u, colors->length);
    // Reading as Color divides the stored bytes by 255, so 255 gives exactly 1 and 0 gives exactly
    // 0. The Color32 getter below returns the byte 20 unchanged.
    const Color first = TalvexArrayGet(colors, 0);
    EXPECT_FLOAT_EQ(10.0f / 255.0f, first.r);
    EXPECT_FLOAT_EQ(20.0f / 255.0f, first.g);
    EXPECT_EQ(1.0f, first.b);
    EXPECT_EQ(0.0f, first.a);
    TalvexArrayOf<Color32>* colors32 = KyrelEngine::Mesh_get_colors32(mesh);
    ASSERT_EQ(4u, colors32->length);
    EXPECT_EQ(20, TalvexArrayGet(colors32, 0).g);

    const Vector2 uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    KyrelEngine::Mesh_set_uv(mesh, ArrayOf<Vector2>(uvs, 4));
    TalvexArrayOf<Vector2>* uv = KyrelEngine::Mesh_get_uv(mesh);
    ASSERT_EQ(4u, uv->length);
    EXPECT_EQ(1.0f, TalvexArrayGet(uv, 2).x);
    // Positions are still where they were after another channel joined the vertex layout.
    EXPECT_EQ(1.0f, TalvexArrayGet(KyrelEngine::Mesh_get_vertices(mesh), 2).y);

    // The corners span 0 to 1 in x and y and lie flat in z, so the centre is at 0.5 and the
    // extents are half the size: 0.5, 0.5 and 0.
    KyrelEngine::Mesh_RecalculateBounds(mesh);
    const KyrelEngine::Bounds bounds = KyrelEngine::Mesh_get_bounds(mesh);
    EXPECT_EQ(0.5f, bounds.m_Center.x);
    EXPECT_EQ(0.5f, bounds.m_Extents.y);
    EXPECT_EQ(0.0f, bounds.m_Extents.z);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 0, 2, 3}), Ints(KyrelEngine::Mesh_get_triangles(mesh)));

    // A null array is an empty one: the mesh's own size check speaks.
    KyrelEngine::Mesh_Clear(mesh, false);
    // After clearing, the getter still returns an array, now of length 0.
    EXPECT_EQ(0, KyrelEngine::Mesh_get_vertexCount(mesh));
    EXPECT_EQ(0u, KyrelEngine::Mesh_get_vertices(mesh)->length);
}

// uv1 is the older name of uv2; Clear() keeps the vertex layout, Clear(false) drops it.
TEST_F(MeshCalls, Uv1IsUv2AndClearKeepsTheLayout)
{
    Mesh* mesh = MakeQuad("q");
    // The first u is 0.5 here and 0.25 in the later array. Data left over from the first write
    // could therefore not satisfy the second check, which goes the other way: written as uv2, read
    // as uv1.
    const Vector2 second[] = {{0.5f, 0}, {1, 0}, {1, 1}, {0, 1}};
    KyrelEngine::Mesh_set_uv1(mesh, ArrayOf<Vector2>(second, 4));
    ASSERT_EQ(4u, KyrelEngine::Mesh_get_uv2(mesh)->length);
    EXPECT_EQ(0.5f, TalvexArrayGet(KyrelEngine::Mesh_get_uv2(mesh), 0).x);
    const Vector2 third[] = {{0.25f, 0}, {1, 0}, {1, 1}, {0, 1}};
    KyrelEngine::Mesh_set_uv2(mesh, ArrayOf<Vector2>(third, 4));
    EXPECT_EQ(0.25f, TalvexArrayGet(KyrelEngine::Mesh_get_uv1(mesh), 0).x);

    const uint32_t layout = Native(mesh).GetAvailableChannels();
    // An empty layout would make the comparison after Clear meaningless, so it is ruled out first.
    ASSERT_NE(0u, layout);
    KyrelEngine::Mesh_Clear(mesh);
    EXPECT_EQ(0, KyrelEngine::Mesh_get_vertexCount(mesh));
    EXPECT_EQ(layout, Native(mesh).GetAvailableChannels());
    // A fresh mesh is needed because the first one has already been cleared.
    Mesh* other = MakeQuad("r");
    KyrelEngine::Mesh_Clear(other, false);
    EXPECT_EQ(0u, Native(other).GetAvailableChannels());
}

// The colour space scripts see is the player's.
TEST_F(MeshCalls, ActiveColorSpaceIsThePlayers)
{
    EXPECT_EQ(GetActiveColorSpace(), KyrelEngine::QualitySettings_get_activeColorSpace());
}

// BoneWeight's two equalities and its hash: == allows Vector4's tolerance on the weights and
// fails on NaN, Equals wants exact weights with NaN equal to NaN and a boxed BoneWeight. Boxing
// needs the started scripting runtime.
using BoneWeightValue = LiveObjectsTest;

// One table covers the operators and Equals, and a second one isolates the parts of the hash.
TEST_F(BoneWeightValue, EqualitiesAndHash)
{
    using KyrelEngine::BoneWeight;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const BoneWeight base{0.5f, 0.25f, 0.25f, 0.0f, 1, 2, 3, 4};
    // Each variant changes a single field of base, so a wrong answer points at that field. Bone
    // indices have no tolerance: 4 against 5 is enough to differ.
    BoneWeight close = base;
    close.m_Weight1 += 1e-6f;
    BoneWeight otherBone = base;
    otherBone.m_BoneIndex3 = 5;
    BoneWeight withNan = base;
    withNan.m_Weight2 = nan;
    const struct
    {
        const char* name;
        BoneWeight a, b;
        bool equality, equals;
    } cases[] = {
        {"same", base, base, true, true},
        {"1e-6 apart", base, close, true, false},
        {"another bone", base, otherBone, false, false},
        {"NaN in the same weight", withNan, withNan, false, true},
    };
    for (const auto& c : cases)
    {
        // Equals takes a pointer to a value that is not const, so the const table row is copied
        // first.
        BoneWeight a = c.a;
        EXPECT_EQ(c.equality, KyrelEngine::BoneWeight_op_Equality(c.a, c.b)) << c.name;
        // Here inequality is the plain negation of equality, also for NaN, where Vector3's two
        // operators both answer false.
        EXPECT_EQ(!c.equality, KyrelEngine::BoneWeight_op_Inequality(c.a, c.b)) << c.name;
        EXPECT_EQ(c.equals, KyrelEngine::BoneWeight_Equals(&a, TalvexBox(c.b))) << c.name;
    }
    BoneWeight a = base;
    // Null and a box of another type are refused, even when the Vector4 holds the same four
    // weights.
    EXPECT_FALSE(KyrelEngine::BoneWeight_Equals(&a, nullptr));
    EXPECT_FALSE(KyrelEngine::BoneWeight_Equals(&a, TalvexBox(KyrelEngine::Vector4{0.5f, 0.25f, 0.25f, 0.0f})));

    // A single field is set per row so that its shift can be read off. Bone index 1 is shifted
    // left by 2, so 1 gives 4. Weight 0 is shifted left by 5: the bits of 1.0f, 0x3F800000, become
    // 0xF0000000, which is -268435456. Bone index 2 is shifted right by 2, so -8 gives -2.
    const struct
    {
        BoneWeight weight;
        int32_t hash;
    } hashes[] = {
        {BoneWeight{}, 0},
        {BoneWeight{0, 0, 0, 0, 0, 1, 0, 0}, 4},
        {BoneWeight{1.0f, 0, 0, 0, 0, 0, 0, 0}, -268435456},
        // Right shifts keep the sign.
        {BoneWeight{0, 0, 0, 0, 0, 0, -8, 0}, -2},
    };
    for (const auto& c : hashes)
    {
        BoneWeight weight = c.weight;
        EXPECT_EQ(c.hash, KyrelEngine::BoneWeight_GetHashCode(&weight));
    }
}

// Every readable-only call of a locked mesh: the error with the mesh's name and an empty or
// unchanged answer; the strip calls and MarkDynamic carry no check.
TEST_F(MeshCalls, ALockedMeshRefusesWithoutRaising)
{
    Mesh* mesh = MakeQuad("q");
    // Locking comes after MakeQuad has filled the mesh, since the script setters are refused from
    // here on.
    Native(mesh).SetIsReadable(false);
    // A null message means that the call must log nothing. Properties are reported as "access" and
    // methods as "call", and both colour getters use the word colors. The getters answer with an
    // empty array, not null, so scripts can go on reading the length.
    const struct
    {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"Not allowed to access vertices on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_vertices(mesh)->length); }},
        {"Not allowed to access normals on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_normals(mesh)->length); }},
        {"Not allowed to access tangents on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_tangents(mesh)->length); }},
        {"Not allowed to access uv on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_uv(mesh)->length); }},
        {"Not allowed to access uv2 on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_uv2(mesh)->length); }},
        {"Not allowed to access colors on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_colors(mesh)->length); }},
        {"Not allowed to access colors on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_colors32(mesh)->length); }},
        {"Not allowed to access triangles on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_get_triangles(mesh)->length); }},
        {"Not allowed to call GetTriangles() on mesh 'q'", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_GetTriangles(mesh, 0)->length); }},
        {"Not allowed to access vertices on mesh 'q'", [&] { KyrelEngine::Mesh_set_vertices(mesh, TalvexArrayNewOf<Vector3>(4)); }},
        {"Not allowed to access triangles on mesh 'q'", [&] { KyrelEngine::Mesh_set_triangles(mesh, TalvexArrayNewOf<int32_t>(3)); }},
        {"Not allowed to call SetTriangles() on mesh 'q'", [&] { KyrelEngine::Mesh_SetTriangles(mesh, TalvexArrayNewOf<int32_t>(3), 0); }},
        {"Not allowed to call RecalculateBounds() on mesh 'q'", [&] { KyrelEngine::Mesh_RecalculateBounds(mesh); }},
        {"Not allowed to call RecalculateNormals() on mesh 'q'", [&] { KyrelEngine::Mesh_RecalculateNormals(mesh); }},
        {nullptr, [&] { KyrelEngine::Mesh_MarkDynamic(mesh); }},
        {nullptr, [&] { EXPECT_EQ(4u, KyrelEngine::Mesh_GetTriangleStrip(mesh, 0)->length); }},
    };
    for (const auto& c : cases)
    {
        // A new capture per row keeps a message from an earlier call from satisfying a later
        // check.
        ConsoleCapture console;
        // An empty text means that nothing was raised.
        EXPECT_EQ("", liveengine::RaisedBy(c.call));
        if (c.message != nullptr)
            EXPECT_TRUE(console.Contains(c.message)) << c.message << " in " << console.Text();
        else
            EXPECT_EQ("", console.Text());
    }
    // MarkDynamic logged nothing, yet the mesh is not dynamic. The two counts are those of the
    // quad, 4 vertices and 2 * 3 indices, so the refused setters left it as it was.
    EXPECT_FALSE(Native(mesh).IsDynamic());
    EXPECT_EQ(4u, Native(mesh).GetVertexCount());
    EXPECT_EQ(6u, Native(mesh).GetTotalIndexCount());

    // A strip goes in without the check too: one quad as a strip of four.
    const int32_t strip[] = {0, 1, 3, 2};
    KyrelEngine::Mesh_SetTriangleStrip(mesh, ArrayOf<int32_t>(strip, 4), 0);
    // A strip of n indices describes n - 2 triangles: 4 give 2 triangles, which count as 6
    // indices.
    EXPECT_EQ(6u, Native(mesh).GetTotalIndexCount());
}

// A wrong sub-mesh index or index count is logged and otherwise has no effect; an exception
// appears only once the mesh itself is gone.
TEST_F(MeshCalls, SubMeshTrianglesAndTheirErrors)
{
    Mesh* mesh = MakeQuad("q");
    KyrelEngine::Mesh_set_subMeshCount(mesh, 3);
    ASSERT_EQ(3, KyrelEngine::Mesh_get_subMeshCount(mesh));
    const int32_t upper[] = {0, 2, 3};
    // The triangles go into the last of the three sub-meshes, which the refused calls below must
    // leave alone.
    KyrelEngine::Mesh_SetTriangles(mesh, ArrayOf<int32_t>(upper, 3), 2);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), Ints(KyrelEngine::Mesh_GetTriangles(mesh, 2)));

    const struct
    {
        const char* message;
        std::function<void()> call;
    } refused[] = {
        {"Failed getting triangles. Submesh index is out of bounds.", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_GetTriangles(mesh, 3)->length); }},
        {"Failed getting triangles. Submesh index is out of bounds.", [&] { EXPECT_EQ(0u, KyrelEngine::Mesh_GetTriangles(mesh, -1)->length); }},
        {"Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.",
         [&] { KyrelEngine::Mesh_SetTriangles(mesh, TalvexArrayNewOf<int32_t>(7), 2); }},
        {"Failed setting triangles. Submesh index is out of bounds.", [&] { KyrelEngine::Mesh_SetTriangles(mesh, TalvexArrayNewOf<int32_t>(3), -2); }},
        {"subMeshCount can't be set to negative value", [&] { KyrelEngine::Mesh_set_subMeshCount(mesh, -1); }},
    };
    for (const auto& c : refused)
    {
        ConsoleCapture console;
        EXPECT_EQ("", liveengine::RaisedBy(c.call));
        EXPECT_TRUE(console.Contains(c.message)) << c.message << " in " << console.Text();
    }
    // Both the count and the content of sub-mesh 2 have survived the refused calls.
    EXPECT_EQ(3, KyrelEngine::Mesh_get_subMeshCount(mesh));
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3}), Ints(KyrelEngine::Mesh_GetTriangles(mesh, 2)));

    // The property setter leaves one sub-mesh holding the new triangles.
    const int32_t lower[] = {0, 1, 2};
    KyrelEngine::Mesh_set_triangles(mesh, ArrayOf<int32_t>(lower, 3));
    EXPECT_EQ(1, KyrelEngine::Mesh_get_subMeshCount(mesh));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), Ints(KyrelEngine::Mesh_get_triangles(mesh)));

    // The script object outlives its native mesh. Using it afterwards raises a
    // NullReferenceException, unlike the refusals above, which only log.
    KyrelEngine::Object_DestroyImmediate(mesh);
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KyrelEngine::Mesh_get_vertices(mesh); }).rfind("NullReferenceException", 0));
}

// Reading the mesh property has a side effect, which the order of the calls brings out: the shared
// mesh is read before it and again after it.
TEST_F(MeshCalls, AFilterHandsOutItsSharedMeshOrItsOwnCopy)
{
    Mesh* shared = MakeQuad("shared");
    GameObject* gameObject = MakeObject("Filtered");
    auto* filter = static_cast<KyrelEngine::MeshFilter*>(KyrelEngine::GameObject_AddComponent(gameObject, TalvexStringNew("MeshFilter")));
    ASSERT_NE(nullptr, filter);
    // A filter that was just added has no mesh, and the getter says so with null.
    EXPECT_EQ(nullptr, KyrelEngine::MeshFilter_get_sharedMesh(filter));

    KyrelEngine::MeshFilter_set_sharedMesh(filter, shared);
    EXPECT_EQ(shared, KyrelEngine::MeshFilter_get_sharedMesh(filter));
    // The filter's own mesh is a copy of the shared one, and the filter now holds it.
    Mesh* own = KyrelEngine::MeshFilter_get_mesh(filter);
    ASSERT_NE(nullptr, own);
    // The copy was made by the getter and not by MakeQuad, so it is recorded here by hand.
    m_Made.push_back(own);
    EXPECT_NE(shared, own);
    EXPECT_EQ(4, KyrelEngine::Mesh_get_vertexCount(own));
    EXPECT_EQ(own, KyrelEngine::MeshFilter_get_sharedMesh(filter));
    // A second read returns the same copy and does not make another one.
    EXPECT_EQ(own, KyrelEngine::MeshFilter_get_mesh(filter));

    // Assigning through the mesh property stores the given object itself, without copying it. Null
    // is accepted by both setters.
    KyrelEngine::MeshFilter_set_mesh(filter, shared);
    EXPECT_EQ(shared, KyrelEngine::MeshFilter_get_sharedMesh(filter));
    KyrelEngine::MeshFilter_set_sharedMesh(filter, nullptr);
    EXPECT_EQ(nullptr, KyrelEngine::MeshFilter_get_sharedMesh(filter));
    KyrelEngine::MeshFilter_set_mesh(filter, nullptr);
    EXPECT_EQ(nullptr, KyrelEngine::MeshFilter_get_sharedMesh(filter));
}

// A bone array keeps its length and order, whatever happens to single entries: both an entry that
// was never set and one destroyed later read as null.
TEST_F(MeshCalls, BonesGoInByInstanceAndAGoneBoneComesBackNull)
{
    GameObject* body = MakeObject("Body");
    auto* renderer = static_cast<KyrelEngine::SkinnedMeshRenderer*>(KyrelEngine::GameObject_AddComponent(body, TalvexStringNew("SkinnedMeshRenderer")));
    ASSERT_NE(nullptr, renderer);
    GameObject* kept = MakeObject("Kept");
    // Created without MakeObject, so it is not in m_Made; the test destroys it itself.
    GameObject* gone = KyrelEngine::GameObject_New(TalvexStringNew("Gone"));
    // Slot 1 is never written and stays null, as elements of a new reference array start out.
    TalvexArrayOf<KyrelEngine::Transform*>* bones = TalvexArrayNewOf<KyrelEngine::Transform*>(3);
    TalvexArraySet(bones, 0, KyrelEngine::GameObject_get_transform(kept));
    TalvexArraySet(bones, 2, KyrelEngine::GameObject_get_transform(gone));
    KyrelEngine::SkinnedMeshRenderer_set_bones(renderer, bones);
    // The native list has 3 entries, so the empty slot is kept and not skipped. Dropping it would
    // shift the bones behind it.
    EXPECT_EQ(3u, ScriptingObjectToObject<::SkinnedMeshRenderer>(renderer)->GetBones().size());

    // Destroying the object after the bones were set takes its transform with it, while the
    // renderer still has an entry for it.
    KyrelEngine::Object_DestroyImmediate(gone);
    TalvexArrayOf<KyrelEngine::Transform*>* back = KyrelEngine::SkinnedMeshRenderer_get_bones(renderer);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(3u, back->length);
    EXPECT_EQ(KyrelEngine::GameObject_get_transform(kept), TalvexArrayGet(back, 0));
    EXPECT_EQ(nullptr, TalvexArrayGet(back, 1));
    EXPECT_EQ(nullptr, TalvexArrayGet(back, 2));

    // A null array clears the bones, and the getter then returns an empty array.
    KyrelEngine::SkinnedMeshRenderer_set_bones(renderer, nullptr);
    EXPECT_EQ(0u, KyrelEngine::SkinnedMeshRenderer_get_bones(renderer)->length);
}
} // namespace meshcallstest
