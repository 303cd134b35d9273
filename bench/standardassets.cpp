// The standard scripts against the engine work they wrap, the ratios taken inside one benchmark
// (both sides in the same iterations) on the player started over the bundled data with the null
// device:
// - BM_MotorStep: one character-motor step (FixedUpdate with its UpdateFunction) of a character
//   standing on a floor, against the CharacterController.Move of the same push-down it contains.
//   Counter x_move = motor step / Move. Goal: at most 2.
// - BM_CombineCubes: MeshCombineUtility.Combine of 500 cubes (triangle lists, and strips),
//   against fetching and copying their six vertex arrays once. Counter x_copy = Combine / copy.
//   Goal: at most 4.
#include <benchmark/benchmark.h>
#include <chrono>
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "bench/support/BenchMain.h"
#include "game/standard-assets/character/CharacterMotor.h"
#include "game/standard-assets/utility/MeshCombineUtility.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"

namespace
{
namespace KE = KyrelEngine;

// Installed as the time manager's clock through StandardBenchClock. It moves only when
// BM_MotorStep adds to it, so the length of a player frame does not depend on how fast the machine
// runs.
double g_StandardBenchClock = 0.0;
bool g_StandardBenchStarted = false;

double StandardBenchClock() { return g_StandardBenchClock; }
double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each iteration times the motor's step and then a bare Move on the same controller, so both sums
// come from one character in one place.
void BM_MotorStep(benchmark::State& state)
{
    if (!g_StandardBenchStarted)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    TalvexGCVector<KE::GameObject*> made;
    KE::GameObject* floor = KE::GameObject_New(TalvexStringNew("Bench Floor"));
    made.push_back(floor);
    KE::BoxCollider_set_size(static_cast<KE::BoxCollider*>(KE::GameObject_AddComponent(floor, TalvexStringNew("BoxCollider"))), KE::Vector3{40.0f, 1.0f, 40.0f});
    // The box is 1 high and its object sits at y = -0.5, so it spans -1 to 0 and its upper face is
    // at y = 0.
    KE::Transform_set_position(KE::GameObject_get_transform(floor), KE::Vector3{900.0f, -0.5f, 900.0f});
    KE::GameObject* character = KE::GameObject_New(TalvexStringNew("Bench Character"));
    made.push_back(character);
    KE::Transform_set_position(KE::GameObject_get_transform(character), KE::Vector3{900.0f, 1.0f, 900.0f});
    KE::CharacterController* controller =
        static_cast<KE::CharacterController*>(KE::GameObject_AddComponent(character, TalvexStringNew("CharacterController")));
    CharacterMotor* motor = KE::GameObject_AddComponent<CharacterMotor>(character);
    // Settled, with a frame time for the motor's step.
    for (int i = 0; i < 10; ++i)
    {
        // The clock has to move before the frame is run, or PlayerLoop would see no time pass. Ten
        // rounds of 0.02 s make 0.2 s.
        g_StandardBenchClock += 0.02;
        PlayerLoop();
    }
    // Worked out ahead of the loop so that reading the step offset is not timed. An offset of 0.3
    // would give a push of (0, -0.3, 0).
    const KE::Vector3 pushDown{0.0f, -KE::CharacterController_get_stepOffset(controller), 0.0f};
    double motorSeconds = 0.0, moveSeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        motor->FixedUpdate();
        const auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(KE::CharacterController_Move(controller, pushDown));
        const auto t2 = std::chrono::steady_clock::now();
        motorSeconds += Seconds(t1 - t0);
        moveSeconds += Seconds(t2 - t1);
    }
    if (!motor->grounded)
        state.SkipWithError("the character left the floor");
    state.counters["x_move"] = motorSeconds / moveSeconds;
    // The library may call this function several times while it settles on an iteration count, so
    // each call removes its own floor and character.
    for (KE::GameObject* object : made)
        KE::Object_DestroyImmediate(object);
}
BENCHMARK(BM_MotorStep)->Unit(benchmark::kMicrosecond);

// A unit cube of 24 vertices (four a face) with normals, tangents, texture coordinates and
// colours, and 12 triangles.
KE::Mesh* MakeCube()
{
    TalvexArrayOf<KE::Vector3>* positions = TalvexArrayNewOf<KE::Vector3>(24);
    TalvexArrayOf<KE::Vector3>* normals = TalvexArrayNewOf<KE::Vector3>(24);
    TalvexArrayOf<KE::Vector4>* tangents = TalvexArrayNewOf<KE::Vector4>(24);
    TalvexArrayOf<KE::Vector2>* uv = TalvexArrayNewOf<KE::Vector2>(24);
    TalvexArrayOf<KE::Color>* colors = TalvexArrayNewOf<KE::Color>(24);
    TalvexArrayOf<int32_t>* triangles = TalvexArrayNewOf<int32_t>(36);
    // Faces 0 to 2 look along +x, +y and +z, faces 3 to 5 along the negatives. Face 4 takes axis 4
    // % 3 = 1 with sign -1, so its normal is (0, -1, 0).
    const KE::Vector3 axes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    for (int face = 0; face < 6; ++face)
    {
        const float sign = face < 3 ? 1.0f : -1.0f;
        const KE::Vector3 n = KE::Vector3_op_Multiply(axes[face % 3], sign);
        const KE::Vector3 u = axes[(face + 1) % 3];
        // Because v is built from the signed normal, u cross v equals n on both the positive and
        // the negative faces, and one index pattern winds all six alike. For face 4, u is (0, 0,
        // 1) and v is (-1, 0, 0).
        const KE::Vector3 v = KE::Vector3_Cross(n, u);
        for (int corner = 0; corner < 4; ++corner)
        {
            // Bit 0 of the corner picks the side along u and bit 1 the side along v: 0 is (-, -),
            // 1 is (+, -), 2 is (-, +) and 3 is (+, +).
            const float a = (corner & 1) != 0 ? 0.5f : -0.5f, b = (corner & 2) != 0 ? 0.5f : -0.5f;
            const int i = face * 4 + corner;
            // Half a unit out along the normal, then half a unit each way within the face. Face 0,
            // corner 3 gives (0.5, 0.5, 0.5).
            TalvexArrayAt(positions, i) = KE::Vector3_op_Addition(KE::Vector3_op_Multiply(n, 0.5f),
                                                                  KE::Vector3_op_Addition(KE::Vector3_op_Multiply(u, a), KE::Vector3_op_Multiply(v, b)));
            TalvexArrayAt(normals, i) = n;
            // The tangent runs along u, the direction in which the first texture coordinate grows.
            TalvexArrayAt(tangents, i) = KE::Vector4{u.x, u.y, u.z, 1.0f};
            TalvexArrayAt(uv, i) = KE::Vector2{a + 0.5f, b + 0.5f};
            TalvexArrayAt(colors, i) = KE::Color{1.0f, 1.0f, 1.0f, 1.0f};
        }
        // Two triangles share the edge between corners 1 and 2 and wind the same way. Face 2
        // starts at vertex 8, so its indices are 8, 9, 10, 10, 9, 11.
        const int32_t quad[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k)
            TalvexArrayAt(triangles, face * 6 + k) = face * 4 + quad[k];
    }
    KE::Mesh* mesh = KE::Mesh_New();
    KE::Mesh_set_vertices(mesh, positions);
    KE::Mesh_set_normals(mesh, normals);
    KE::Mesh_set_tangents(mesh, tangents);
    KE::Mesh_set_uv(mesh, uv);
    KE::Mesh_set_colors(mesh, colors);
    KE::Mesh_set_triangles(mesh, triangles);
    return mesh;
}

// One stream of every instance's mesh, fetched from the engine and copied into one array.
template<typename T>
TalvexArrayOf<T>* CopyStream(TalvexArrayOf<MeshCombineUtilityMeshInstance>* instances, int32_t vertices, TalvexArrayOf<T>* (*fetch)(KE::Mesh*))
{
    // Vertex v of instance i lands at i * vertices + v: with 24 vertices, vertex 5 of instance 2
    // goes to 53. No mesh may have more than `vertices` entries, or it would run into the next
    // instance's slots.
    const intptr_t count = intptr_t(TalvexArrayLength(instances));
    TalvexArrayOf<T>* all = TalvexArrayNewOf<T>(count * vertices);
    for (intptr_t i = 0; i < count; ++i)
    {
        // Fetched anew for every instance, even when they share a mesh, so 500 cubes cost 500
        // fetches a stream.
        TalvexArrayOf<T>* source = fetch(TalvexArrayAt(instances, i).mesh);
        // A stream the mesh lacks comes back empty.
        for (intptr_t v = 0; v < intptr_t(TalvexArrayLength(source)); ++v)
            TalvexArrayAt(all, i * vertices + v) = TalvexArrayGet(source, v);
    }
    return all;
}

void BM_CombineCubes(benchmark::State& state)
{
    if (!g_StandardBenchStarted)
    {
        state.SkipWithError("the player did not start");
        return;
    }
    // The benchmark's argument chooses the form: 0 combines as triangle lists, 1 as strips.
    const bool strips = state.range(0) != 0;
    const int kCubes = 500;
    KE::Mesh* mesh = MakeCube();
    TalvexArrayOf<MeshCombineUtilityMeshInstance>* instances = TalvexArrayNewOf<MeshCombineUtilityMeshInstance>(kCubes);
    // The cubes stand in a grid 25 wide and 20 high, unrotated and unscaled; number 26 is at (1,
    // 1, 0). Together they have 500 * 24 = 12,000 vertices.
    for (int i = 0; i < kCubes; ++i)
        TalvexArrayAt(instances, i) = MeshCombineUtilityMeshInstance{mesh, 0, KE::Matrix4x4_TRS(KE::Vector3{float(i % 25), float(i / 25), 0.0f},
                                                                                               KE::Quaternion_get_identity(), KE::Vector3_get_one())};
    const int32_t vertices = KE::Mesh_get_vertexCount(mesh);
    double combineSeconds = 0.0, copySeconds = 0.0;
    for (auto _ : state)
    {
        const auto t0 = std::chrono::steady_clock::now();
        KE::Mesh* combined = MeshCombineUtility::Combine(instances, strips);
        const auto t1 = std::chrono::steady_clock::now();
        // The yardstick: each cube's six vertex arrays fetched and copied once into arrays of all.
        CopyStream(instances, vertices, &KE::Mesh_get_vertices);
        CopyStream(instances, vertices, &KE::Mesh_get_normals);
        CopyStream(instances, vertices, &KE::Mesh_get_tangents);
        CopyStream(instances, vertices, &KE::Mesh_get_uv);
        // MakeCube sets no second texture coordinates, so this stream costs its fetches and the
        // large array but copies no elements.
        CopyStream(instances, vertices, &KE::Mesh_get_uv2);
        TalvexArray* all = CopyStream(instances, vertices, &KE::Mesh_get_colors);
        benchmark::DoNotOptimize(all);
        const auto t2 = std::chrono::steady_clock::now();
        combineSeconds += Seconds(t1 - t0);
        copySeconds += Seconds(t2 - t1);
        // Destroying the combined mesh is kept out of the reported time. The two sums are already
        // closed at t2, so x_copy does not include it either.
        state.PauseTiming();
        KE::Object_DestroyImmediate(combined);
        state.ResumeTiming();
    }
    state.counters["x_copy"] = combineSeconds / copySeconds;
    // Every instance refers to this one mesh, so it has to live until the last iteration is over.
    KE::Object_DestroyImmediate(mesh);
}
BENCHMARK(BM_CombineCubes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

void BenchSetUp()
{
    PlayerHostCallbacks callbacks;
    callbacks.selectedRenderingAPI = [] { return 0; };
    SetPlayerHostCallbacks(callbacks);
    // Graphics is started only if the first stage succeeded. When either fails the flag stays
    // false and both benchmarks skip themselves.
    g_StandardBenchStarted = PlayerStartNoGraphics(KYREL_BENCH_APPLICATION_FOLDER, KYREL_BENCH_DATA_FOLDER) && PlayerStartGraphics();
    if (g_StandardBenchStarted)
    {
        // From here time stands still unless a benchmark moves the clock. The fixed step of 0.02
        // matches the amount BM_MotorStep adds for each frame.
        GetTimeManager().SetClock(&StandardBenchClock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
    }
}
