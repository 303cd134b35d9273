/*
 * Packs visible lights and shadow casters into the flat float arrays the occlusion kit takes, and
 * turns its answers back into keep flags and per-list indices. Both functions reuse the query
 * recorded by the camera's cull, so that cull has to come first. Without a usable query, lights
 * all stay and casters go through plain frustum culling. Indices that come back from the kit are
 * range-checked before they address an array.
 */
#include "Runtime/Rendering/LightCullingOcclusion.h"
#include <algorithm>
#include "Runtime/Rendering/CameraCulling.h"
#include "substitutes/occlusionkit/OcclusionKit.h"

void OcclusionCullLights(const SceneCullingParameters& parameters, const OcclusionLightSphere* spheres, int count, DynamicArray<uint8_t>& keep)
{
    keep.resize_uninitialized(size_t(count));
    IOcclusionKit* kit = GetOcclusionKit();
    // After a failed query the camera was frustum culled: there is no visibility to ask.
    if (!parameters.useOcclusionForLights || !parameters.useOcclusion || parameters.occlusionQuery == nullptr || kit == nullptr)
    {
        std::fill(keep.begin(), keep.end(), uint8_t(1));
        return;
    }
    DynamicArray<float> packed(kMemTempAlloc);
    DynamicArray<int> indices(kMemTempAlloc);
    packed.resize_uninitialized(size_t(count) * 4);
    indices.reserve(size_t(count));
    for (int i = 0; i < count; i++)
    {
        const OcclusionLightSphere& sphere = spheres[i];
        const Vector3f extent(sphere.radius, sphere.radius, sphere.radius);
        const Vector3f boxMin = sphere.center - extent;
        const Vector3f boxMax = sphere.center + extent;
        // Every sphere is packed, also one whose box fails, because the indices handed to the kit
        // are sphere numbers and so positions in this array, four floats each.
        float* out = &packed[size_t(i) * 4];
        out[0] = sphere.center.x;
        out[1] = sphere.center.y;
        out[2] = sphere.center.z;
        out[3] = sphere.radius;
        if (kit->IsBoxVisible(parameters.occlusionQuery, &boxMin.x, &boxMax.x))
            indices.push_back(i);
    }
    // The kit gets the candidates in place, and the first `kept` entries are then read as its
    // answer; with no candidate it is not called. With candidates 0, 2, 5 and an answer of 2, 5,
    // only keep[2] and keep[5] become 1.
    const int kept = indices.empty() ? 0 : kit->CullLightSpheres(parameters.occlusionQuery, packed.data(), indices.data(), int(indices.size()));
    std::fill(keep.begin(), keep.end(), uint8_t(0));
    for (int i = 0; i < kept && i < int(indices.size()); i++)
        if (indices[size_t(i)] >= 0 && indices[size_t(i)] < count)
            keep[size_t(indices[size_t(i)])] = 1;
}

void OcclusionCullShadowCasters(SceneCullingParameters& parameters, CullIndexList* lists)
{
    IOcclusionKit* kit = GetOcclusionKit();
    const CullResults* camera = parameters.results;
    // The query and the occlusion switch come from the camera's own cull, reached through the
    // results pointer, and not from the light's copied parameters.
    void* query = camera != nullptr ? camera->sceneCullParameters.occlusionQuery : nullptr;
    if (kit == nullptr || query == nullptr || !camera->sceneCullParameters.useOcclusion)
    {
        FrustumCullRendererLists(parameters, lists);
        return;
    }

    // The dynamic lists (1 to 4) numbered as one: list l starts after the earlier lists' nodes.
    int start[kCullListCount] = {};
    int boxCount = 0;
    for (int l = kDynamicRenderers; l < kCullListCount; l++)
    {
        // Renderer counts of 3, 0, 5 and 2 give starts 0, 3, 3 and 8 and ten boxes in all.
        start[l] = boxCount;
        boxCount += parameters.renderers[l].rendererCount;
    }
    DynamicArray<float> boxes(kMemTempAlloc);
    boxes.resize_uninitialized(size_t(boxCount) * 6);
    for (int l = kDynamicRenderers; l < kCullListCount; l++)
    {
        const RendererCullData& data = parameters.renderers[l];
        for (int i = 0; i < data.rendererCount; i++)
        {
            const Vector3f boxMin = data.bounds[i].GetMin();
            const Vector3f boxMax = data.bounds[i].GetMax();
            float* out = &boxes[size_t(start[l] + i) * 6];
            out[0] = boxMin.x;
            out[1] = boxMin.y;
            out[2] = boxMin.z;
            out[3] = boxMax.x;
            out[4] = boxMax.y;
            out[5] = boxMax.z;
        }
    }
    DynamicArray<int> cameraVisible(kMemTempAlloc);
    for (int l = kDynamicRenderers; l < kCullListCount; l++)
    {
        // The camera's indices are local to a list; adding the list's start turns them into the
        // box numbers used in this query.
        const CullIndexList& seen = camera->visibleIndices[l];
        for (int i = 0; i < seen.size; i++)
            if (seen.indices[i] >= 0 && seen.indices[i] < parameters.renderers[l].rendererCount)
                cameraVisible.push_back(start[l] + seen.indices[i]);
    }
    DynamicArray<float> planes(kMemTempAlloc);
    planes.resize_uninitialized(size_t(parameters.cullingPlaneCount) * 4);
    for (int p = 0; p < parameters.cullingPlaneCount; p++)
    {
        const Plane& plane = parameters.cullingPlanes[p];
        planes[size_t(p) * 4 + 0] = plane.a;
        planes[size_t(p) * 4 + 1] = plane.b;
        planes[size_t(p) * 4 + 2] = plane.c;
        planes[size_t(p) * 4 + 3] = plane.d;
    }
    DynamicArray<int> visibleBoxes(kMemTempAlloc);
    visibleBoxes.resize_uninitialized(size_t(boxCount));

    OcclusionShadowCasterQuery casters;
    casters.planes = planes.data();
    casters.planeCount = parameters.cullingPlaneCount;
    casters.towardsLight[0] = parameters.lightDirection.x;
    casters.towardsLight[1] = parameters.lightDirection.y;
    casters.towardsLight[2] = parameters.lightDirection.z;
    casters.boxes = boxes.data();
    casters.boxCount = boxCount;
    casters.cameraVisibleBoxes = cameraVisible.data();
    casters.cameraVisibleCount = int(cameraVisible.size());
    casters.visibleStatic = lists[kStaticRenderers].indices;
    // The kit writes static indices straight into the caller's list, so the capacity is capped by
    // the room reserved there and by the number of static nodes.
    casters.staticCapacity = std::min(lists[kStaticRenderers].reservedSize, parameters.renderers[kStaticRenderers].rendererCount);
    casters.visibleBoxes = visibleBoxes.data();
    if (kit->CullShadowCasters(query, casters) != 0)
    {
        FrustumCullRendererLists(parameters, lists);
        return;
    }

    // Only objects that have a static node can be listed.
    CullIndexList& statics = lists[kStaticRenderers];
    // Compacts in place: the write position never passes the read position, so no unread entry is
    // overwritten.
    statics.size = 0;
    for (int i = 0; i < std::min(casters.staticCount, casters.staticCapacity); i++)
        if (statics.indices[i] >= 0 && statics.indices[i] < parameters.renderers[kStaticRenderers].rendererCount)
            statics.indices[statics.size++] = statics.indices[i];
    for (int l = kDynamicRenderers; l < kCullListCount; l++)
        lists[l].size = 0;
    for (int i = 0; i < casters.visibleBoxCount && i < boxCount; i++)
    {
        const int number = visibleBoxes[size_t(i)];
        if (number < 0 || number >= boxCount)
            continue;
        // The list whose start is the greatest not above the number (empty lists share starts).
        int l = kCullListCount - 1;
        // With starts 0, 3, 3 and 8, number 3 steps down from list 4 to list 3 and becomes its
        // index 0, while number 9 stays in list 4 as index 1.
        while (l > kDynamicRenderers && (start[l] > number || parameters.renderers[l].rendererCount == 0))
            l--;
        CullIndexList& list = lists[l];
        if (list.size < list.reservedSize)
            list.indices[list.size++] = number - start[l];
    }
    for (int l = 0; l < kCullListCount; l++)
    {
        // Runs for the static list too, and only after the numbers are local again, because nodes
        // and bounds are each list's own arrays.
        const RendererCullData& data = parameters.renderers[l];
        FilterVisibleNodes(lists[l], data.nodes, data.bounds, parameters);
    }
}
