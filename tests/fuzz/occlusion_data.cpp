// libFuzzer target: the input is handed to the occlusion kit's loader as scene data; data it
// accepts is queried from inside every cell, for a few boxes, lights and shadow casters, and
// written back, so that nothing read from the bytes is indexed before it was checked.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/occlusion_data/ holds them): two rooms joined by a door, and an old one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "substitutes/occlusionkit/OcclusionKitStandIn.h"

namespace
{
std::vector<uint8_t> OcclusionFuzzSeed(uint32_t version)
{
    OcclusionDataWriter writer;
    writer.SetVersion(version);
    const int a = writer.AddCell(OcclusionBox{{-5, -5, -5}, {5, 5, 5}});
    const int b = writer.AddCell(OcclusionBox{{-5, -5, 5}, {5, 5, 15}});
    const int near = writer.AddObject(0, OcclusionBox{{-1, -1, 1}, {1, 1, 3}});
    const int far = writer.AddObject(1, OcclusionBox{{-1, -1, 9}, {1, 1, 11}});
    const int door = writer.AddPortal(2, OcclusionBox{{-1, -1, 4.9f}, {1, 1, 5.1f}});
    writer.CellSeesObject(a, near);
    writer.CellSeesObject(a, far, door);
    writer.CellSeesCell(a, b, door);
    writer.CellSeesObject(b, far);
    writer.CellSeesCell(b, a, door);
    return writer.Write();
}

void OcclusionFuzzWriteSeeds()
{
    const char* folder = std::getenv("KYREL_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return;
    const struct
    {
        const char* name;
        uint32_t version;
    } seeds[] = {{"two_rooms", kOcclusionDataVersion}, {"outdated", 1}};
    for (const auto& seed : seeds)
    {
        const std::vector<uint8_t> bytes = OcclusionFuzzSeed(seed.version);
        const std::string path = std::string(folder) + "/" + seed.name;
        if (FILE* file = std::fopen(path.c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool seeded = [] {
        OcclusionFuzzWriteSeeds();
        return true;
    }();
    (void)seeded;
    OcclusionKitStandIn& kit = GetOcclusionKitStandIn();
    OcclusionData* occlusion = nullptr;
    if (kit.LoadData(data, size, &occlusion) != kOcclusionLoadOK)
        return 0;
    const int objects = kit.GetObjectCount(*occlusion);
    const int portals = kit.GetPortalCount(*occlusion);
    for (int i = 0; i < objects; i++)
        (void)kit.GetObjectUserIndex(*occlusion, i);
    for (int i = 0; i < portals; i++)
        (void)kit.GetPortalUserIndex(*occlusion, i);
    std::vector<uint8_t> out(kit.GetSerializedSize(*occlusion));
    kit.Serialize(*occlusion, out.data());

    std::vector<uint8_t> block(kOcclusionQueryBlockSize);
    void* query = kit.ConstructQuery(block.data(), *occlusion);
    std::vector<uint32_t> bits(kit.GetPortalStateSize(*occlusion) / 4 + 1, 0x55555555u);
    kit.SetPortalState(query, bits.data());
    // A camera looking along +z; eyes at a few places of the usual room sizes.
    float camera[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.002f, 1, 0, 0, -0.2002f, 0};
    std::vector<int> visible(size_t(objects) + 1);
    for (float z : {-20.0f, 0.0f, 3.0f, 10.0f})
    {
        const float eye[3] = {0.0f, 0.0f, z};
        int count = 0;
        if (kit.RunQuery(query, camera, eye, visible.data(), int(visible.size()), &count) == 0)
        {
            const float boxMin[3] = {-1, -1, z + 1}, boxMax[3] = {1, 1, z + 2};
            (void)kit.IsBoxVisible(query, boxMin, boxMax);
            // The light and shadow-caster queries over the same cells.
            const float spheres[8] = {0, 0, z + 1, 2, 0, 0, z + 8, 1};
            int lights[2] = {0, 1};
            (void)kit.CullLightSpheres(query, spheres, lights, 2);
            const float planes[8] = {0, 0, 1, 50, 0, 0, -1, 50};
            const float boxes[6] = {-1, -1, z + 1, 1, 1, z + 2};
            const int seen[1] = {0};
            std::vector<int> statics(size_t(objects) + 1);
            int shadowBoxes[1] = {};
            OcclusionShadowCasterQuery casters;
            casters.planes = planes;
            casters.planeCount = 2;
            casters.towardsLight[1] = 1.0f;
            casters.boxes = boxes;
            casters.boxCount = 1;
            casters.cameraVisibleBoxes = seen;
            casters.cameraVisibleCount = 1;
            casters.visibleStatic = statics.data();
            casters.staticCapacity = int(statics.size());
            casters.visibleBoxes = shadowBoxes;
            (void)kit.CullShadowCasters(query, casters);
        }
    }
    kit.DestroyQuery(query);
    kit.ReleaseData(occlusion);
    return 0;
}
