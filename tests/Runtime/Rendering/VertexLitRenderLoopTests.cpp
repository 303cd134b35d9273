// Which passes the vertex-lit loop accepts.
#include <gtest/gtest.h>
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// In the table, Vertex needs no lightmap, VertexLM a lightmap without RGBM and VertexLMRGBM both,
// while Always passes even with both set.
TEST(VertexLitLoop, PassAcceptanceByLightmapAndRGBM)
{
    struct Case
    {
        int lightMode;
        bool lightmapped, rgbm;
        uint32_t required;
        bool usable;
    } cases[] = {
        {kLightModeVertex, false, false, 0, true},        {kLightModeVertex, true, false, 0, false},
        {kLightModeVertexLM, true, false, 0, true},       {kLightModeVertexLM, true, true, 0, false},
        {kLightModeVertexLMRGBM, true, true, 0, true},    {kLightModeVertexLMRGBM, true, false, 0, false},
        {kLightModeVertexLM, false, false, 0, false},     {kLightModeAlways, true, true, 0, true},
        {kLightModeForwardBase, false, false, 0, false},  {kLightModeShadowCaster, false, false, 0, false},
        {kLightModeVertex, false, false, 1, false}, // soft vegetation asked, not available
    };
    // The first argument, the available features, is 0 for each row, so a row that requires a
    // feature bit is refused whatever its light mode.
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, IsPassUsableInVertexLit(0, c.required, c.lightMode, c.lightmapped, c.rgbm))
            << "mode " << c.lightMode << " lightmapped " << c.lightmapped << " rgbm " << c.rgbm;
    // Same as the table's last row, but with bit 1 available, which shows that the missing feature
    // alone caused the refusal.
    EXPECT_TRUE(IsPassUsableInVertexLit(1, 1, kLightModeVertex, false, false));
}
} // namespace
