// libFuzzer target: the input is written into the physics module's memory stream and read back
// by the physics kit as a cooked triangle mesh, as a cooked convex mesh and as a cooked cloth
// mesh. Each mesh the kit accepts becomes a static shape that a few rays are cast at (or a cloth
// that takes a few steps over a sphere), and is released again, so that nothing read from the
// stream is used before it was checked.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/physics_cooked_stream/ holds them): a cooked floor, a cooked single
// triangle (twice), a cooked hull and a cooked tearable cloth square.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "substitutes/physicskit/Cloth.h"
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

    const float square[] = {0, 1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0};
    const uint16_t squareTriangles[] = {0, 2, 1, 1, 2, 3};
    ClothMeshDesc cloth;
    cloth.numVertices = 4;
    cloth.numTriangles = 2;
    cloth.points = square;
    cloth.triangles = squareTriangles;
    cloth.flags = kClothMesh16BitIndices | kClothMeshTearable;
    PhysicsMemoryStream clothStream(nullptr, 0);
    if (CookClothMesh(cloth, clothStream))
        WriteCookedSeed(std::string(folder) + "/cloth-square", clothStream);
}

// A few steps of a tearable, self-colliding cloth over the mesh, with twice its vertices' room.
void StepFuzzCloth(ClothMesh& mesh)
{
    const size_t vertices = size_t(mesh.getNbVertices()) * 2, indices = size_t(mesh.getNbTriangles()) * 6;
    std::vector<float> positions(vertices * 3), normals(vertices * 3);
    std::vector<uint16_t> triangles(indices), parents(vertices);
    uint32_t vertexCount = 0, indexCount = 0, parentCount = 0;
    ClothDesc desc;
    desc.clothMesh = &mesh;
    desc.meshData.verticesPosBegin = positions.data();
    desc.meshData.verticesNormalBegin = normals.data();
    desc.meshData.maxVertices = uint32_t(vertices);
    desc.meshData.numVerticesPtr = &vertexCount;
    desc.meshData.indicesBegin = triangles.data();
    desc.meshData.maxIndices = uint32_t(indices);
    desc.meshData.numIndicesPtr = &indexCount;
    desc.meshData.parentIndicesBegin = parents.data();
    desc.meshData.maxParentIndices = uint32_t(vertices);
    desc.meshData.numParentIndicesPtr = &parentCount;
    desc.flags = kClothGravity | kClothBending | kClothTearable | kClothSelfCollision | kClothPressure;
    desc.tearFactor = 1.1f;
    if (Cloth* cloth = s_FuzzScene->createCloth(desc))
    {
        for (int i = 0; i < 3; ++i)
        {
            s_FuzzScene->simulate(0.02f);
            s_FuzzScene->fetchResults();
        }
        s_FuzzScene->releaseCloth(*cloth);
    }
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
    SceneDesc sceneDesc;
    sceneDesc.gravity = Vec3{0.0f, -9.81f, 0.0f};
    s_FuzzScene = s_FuzzSDK != nullptr ? s_FuzzSDK->createScene(sceneDesc) : nullptr;
    // A sphere the cloths fall onto.
    if (s_FuzzScene != nullptr)
    {
        ShapeDesc ball(kShapeSphere);
        ball.radius = 0.5f;
        ShapeDesc* shapes[1] = {&ball};
        ActorDesc actor;
        actor.globalPose.t = Vec3{0.5f, -1.0f, 0.0f};
        actor.shapes = shapes;
        actor.shapeCount = 1;
        s_FuzzScene->createActor(actor);
    }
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
    stream.SetReadPosition(0);
    // Cloth steps cost more than ray casts: large meshes are read but not simulated.
    if (ClothMesh* mesh = s_FuzzSDK->createClothMesh(stream))
    {
        if (mesh->getNbVertices() <= 4096)
            StepFuzzCloth(*mesh);
        s_FuzzSDK->releaseClothMesh(*mesh);
    }
    return 0;
}
