// libFuzzer target: the input is written into the physics module's memory stream and read back
// by the physics kit as a cooked triangle mesh and as a cooked convex mesh. Each mesh the kit
// accepts becomes a static shape that a few rays are cast at, and is released again, so that
// nothing read from the stream is used before it was checked.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/physics_cooked_stream/ holds them): a cooked floor, a cooked single
// triangle (twice) and a cooked hull.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "substitutes/physicskit/Cooking.h"

namespace
{
using namespace physicskit;

struct FuzzKitAllocator : UserAllocator
{
    void* mallocDebug(size_t size, const char*, int) override { return malloc(size); }
    void* malloc(size_t size) override { return std::aligned_alloc(16, (size + 15) / 16 * 16); }
    void* realloc(void*, size_t) override { return nullptr; }
    void free(void* memory) override { std::free(memory); }
};

// Damaged streams are reported here; printing every report would only slow the run.
struct QuietKitErrors : ErrorStream
{
    void reportError(int, const char*, const char*, int) override {}
    int reportAssertViolation(const char*, const char*, int) override { return 0; }
    void print(const char*) override {}
};

FuzzKitAllocator s_FuzzAllocator;
QuietKitErrors s_FuzzErrors;
PhysicsSDK* s_FuzzSDK = nullptr;
Scene* s_FuzzScene = nullptr;

void WriteCookedSeed(const std::string& path, const PhysicsMemoryStream& stream)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(stream.GetBuffer()), std::streamsize(stream.GetLength()));
}

void WriteCookedSeeds(const char* folder)
{
    const float floor[] = {-5, 0, -5, -5, 0, 5, 5, 0, 5, 5, 0, -5};
    const uint16_t floorTriangles[] = {0, 1, 2, 0, 2, 3};
    const uint16_t lone[] = {0, 1, 2, 0, 1, 2};
    TriangleMeshDesc triangles;
    triangles.numVertices = 4;
    triangles.numTriangles = 2;
    triangles.points = floor;
    triangles.triangles = floorTriangles;
    triangles.flags = kMesh16BitIndices;
    PhysicsMemoryStream floorStream(nullptr, 0);
    if (CookTriangleMesh(triangles, floorStream))
        WriteCookedSeed(std::string(folder) + "/floor", floorStream);
    triangles.numVertices = 3;
    triangles.triangles = lone;
    triangles.flags |= kMeshFlipNormals;
    PhysicsMemoryStream loneStream(nullptr, 0);
    if (CookTriangleMesh(triangles, loneStream))
        WriteCookedSeed(std::string(folder) + "/lone-triangle-flipped", loneStream);

    const float cube[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};
    ConvexMeshDesc hull;
    hull.numVertices = 8;
    hull.points = cube;
    hull.flags = kMeshComputeConvex;
    PhysicsMemoryStream hullStream(nullptr, 0);
    if (CookConvexMesh(hull, hullStream))
        WriteCookedSeed(std::string(folder) + "/cube-hull", hullStream);
}

void CastFuzzRays()
{
    RaycastHit hit;
    const Ray rays[] = {{{0, 10, 0}, {0, -1, 0}}, {{-10, 0.5f, 0.5f}, {1, 0, 0}}, {{0.3f, 0.2f, -10}, {0, 0, 1}}};
    for (const Ray& ray : rays)
        s_FuzzScene->raycastClosestShape(ray, kAllShapes, hit, 0xFFFFFFFFu, 100.0f, kRaycastAll);
}

void PlaceAndRelease(ShapeDesc& shape)
{
    ShapeDesc* shapes[1] = {&shape};
    ActorDesc actor;
    actor.shapes = shapes;
    actor.shapeCount = 1;
    if (Actor* made = s_FuzzScene->createActor(actor))
    {
        CastFuzzRays();
        s_FuzzScene->releaseActor(*made);
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    s_FuzzSDK = CreatePhysicsSDK(kSDKVersion, &s_FuzzAllocator, &s_FuzzErrors, SDKDesc());
    s_FuzzScene = s_FuzzSDK != nullptr ? s_FuzzSDK->createScene(SceneDesc()) : nullptr;
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteCookedSeeds(folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (s_FuzzScene == nullptr || size > 0xFFFFFFu)
        return 0;
    PhysicsMemoryStream stream(nullptr, 0);
    stream.storeBuffer(data, uint32_t(size));
    if (TriangleMesh* mesh = s_FuzzSDK->createTriangleMesh(stream))
    {
        ShapeDesc shape(kShapeMesh);
        shape.triangleMesh = mesh;
        PlaceAndRelease(shape);
        s_FuzzSDK->releaseTriangleMesh(*mesh);
    }
    stream.SetReadPosition(0);
    if (ConvexMesh* mesh = s_FuzzSDK->createConvexMesh(stream))
    {
        ShapeDesc shape(kShapeConvex);
        shape.convexMesh = mesh;
        PlaceAndRelease(shape);
        s_FuzzSDK->releaseConvexMesh(*mesh);
    }
    return 0;
}
